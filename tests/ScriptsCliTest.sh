#!/usr/bin/env bash
# The command lines of the scripts and commands a user starts by hand:
# --help prints the usage on stdout and exits 0; an argument a script does
# not take is refused with its usage and exit 2 before anything is built.
#
#   ScriptsCliTest.sh <source-dir> <fault_matrix>
set -u
top="$1"
fault_matrix="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failed=0
fail() { echo "FAIL: $*"; failed=1; }

while IFS='|' read -r what expected pattern command; do
  # shellcheck disable=SC2086
  BUILD_DIR="$work/never-built" timeout 20 $command >"$work/out" 2>"$work/err"
  status=$?
  [ "$status" -eq "$expected" ] || fail "$what: exit $status, expected $expected"
  stream="$work/err"
  [ "$expected" -eq 0 ] && stream="$work/out"
  grep -q -- "$pattern" "$stream" || fail "$what: $(cat "$work/out" "$work/err")"
  [ ! -e "$work/never-built" ] || fail "$what: started a build"
done <<EOF
main.sh --help|0|^usage: main.sh|$top/scripts/main.sh --help
main.sh with an unknown option|2|^usage: main.sh|$top/scripts/main.sh --bogus
build.sh with an argument|2|^usage: build.sh|$top/scripts/build.sh --clean
test.sh with an argument|2|^usage: test.sh|$top/scripts/test.sh -R Nvram
doc-figures.sh --help|0|^usage: doc-figures.sh|$top/scripts/doc-figures.sh --help
doc-figures.sh with an unknown option|2|^usage: doc-figures.sh|$top/scripts/doc-figures.sh --bogus
fault_matrix --help|0|^usage: fault_matrix|$fault_matrix --help
fault_matrix with an unknown option|2|^usage: fault_matrix|$fault_matrix --bogus
EOF

[ "$failed" -eq 0 ] && echo "scripts' command lines: all checks passed"
exit "$failed"
