#!/usr/bin/env bash
# The command line of pmicsim: exit codes, the one-line error on stderr, and
# a clean run of every shipped example in each output form.
set -u
pmicsim="$1"
examples="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failed=0
fail() { echo "FAIL: $*"; failed=1; }

for scenario in "$examples"/*.json; do
  for options in "" "--json" "--trace=results" "--trace=all"; do
    # shellcheck disable=SC2086
    if ! "$pmicsim" $options "$scenario" >"$work/out" 2>"$work/err"; then
      fail "$(basename "$scenario") $options: exit $?: $(cat "$work/err")"
    fi
    [ -s "$work/err" ] && fail "$(basename "$scenario") $options wrote to stderr"
  done
done

"$pmicsim" "$examples/variant4-initialize.json" | grep -q '^  .*sb w 04:10E 00000000$' ||
  fail "variant 4 example does not show the write of 04:10E"

printf '{"variant": 0, "calls": [{"slot": "Nope"}]}' >"$work/bad.json"
"$pmicsim" "$work/bad.json" >"$work/out" 2>"$work/err"
status=$?
[ "$status" -eq 2 ] || fail "unknown slot: exit $status, expected 2"
[ "$(wc -l <"$work/err")" -eq 1 ] || fail "unknown slot: expected one line on stderr"
grep -q 'calls\[0\].slot: unknown slot "Nope"' "$work/err" || fail "unknown slot: $(cat "$work/err")"
[ -s "$work/out" ] && fail "unknown slot: wrote a report"

printf '{"variant": ' >"$work/broken.json"
"$pmicsim" "$work/broken.json" >/dev/null 2>"$work/err"
status=$?
[ "$status" -eq 2 ] || fail "malformed JSON: exit $status, expected 2"
grep -q 'malformed JSON' "$work/err" || fail "malformed JSON: $(cat "$work/err")"

"$pmicsim" "$work/missing.json" >/dev/null 2>&1
[ $? -eq 2 ] || fail "missing file: expected exit 2"
"$pmicsim" --colour "$examples/variant4-initialize.json" >/dev/null 2>&1
[ $? -eq 2 ] || fail "unknown option: expected exit 2"

[ "$failed" -eq 0 ] && echo "pmicsim command line: all checks passed"
exit "$failed"
