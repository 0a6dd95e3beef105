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

# Files and options it cannot use: exit 2 and one line on stderr, at once.
while IFS='|' read -r what expected args; do
  # shellcheck disable=SC2086
  timeout 10 "$pmicsim" $args >"$work/out" 2>"$work/err"
  status=$?
  [ "$status" -eq 2 ] || fail "$what: exit $status, expected 2"
  [ "$(wc -l <"$work/err")" -eq 1 ] || fail "$what: expected one line on stderr"
  grep -q -- "$expected" "$work/err" || fail "$what: $(cat "$work/err")"
done <<EOF
missing file|cannot read the scenario|$work/missing.json
a directory|cannot read the scenario|$work
a file without end|larger than 16 MiB|/dev/zero
unknown option|usage:|--colour $examples/variant4-initialize.json
two scenarios|usage:|$examples/variant4-initialize.json $examples/variant4-initialize.json
no scenario|usage:|--json
EOF

"$pmicsim" --help | grep -q '^usage: pmicsim' || fail "--help: no usage on stdout"

[ "$failed" -eq 0 ] && echo "pmicsim command line: all checks passed"
exit "$failed"
