#!/usr/bin/env bash
# The command line of fvtool: every input it cannot use ends in one line on
# stderr and exit code 1 (2 for a wrong command line), and no output file is
# left behind, whole or partial.
set -u
fvtool="$1"
image="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failed=0
fail() { echo "FAIL: $*"; failed=1; }

# Runs fvtool with the given arguments and checks its exit code, that stderr
# holds one line matching the pattern, and that the named output is absent.
refused() {
  local expected="$1" pattern="$2" output="$3"
  shift 3
  "$fvtool" "$@" >"$work/out" 2>"$work/err"
  local status=$?
  [ "$status" -eq "$expected" ] || fail "$*: exit $status, expected $expected"
  grep -q -- "$pattern" "$work/err" || fail "$*: stderr: $(cat "$work/err")"
  [ ! -e "$output" ] && [ ! -e "$output.partial" ] || fail "$*: left $output behind"
}

printf 'blob' >"$work/blob.bin"
mkdir "$work/dir"

refused 2 '^usage: fvtool' "$work/none" blob-file "$work/blob.bin"
refused 2 '^usage: fvtool' "$work/none" unknown "$work/blob.bin" "$work/none"
refused 1 '^fvtool: cannot open' "$work/a.ffs" blob-file "$work/missing.bin" "$work/a.ffs"
refused 1 '^fvtool: cannot read' "$work/a.ffs" blob-file "$work/dir" "$work/a.ffs"
refused 1 '^fvtool: cannot read' "$work/v.fv" volume "$work/v.fv" "$work/dir"
refused 1 '^fvtool: the driver image is not a PE image' "$work/d.ffs" \
  driver-file "$work/blob.bin" "$work/d.ffs"
refused 1 '^fvtool: cannot write' "$work/dir/sub/a.ffs" \
  blob-file "$work/blob.bin" "$work/dir/sub/a.ffs"
refused 1 '^fvtool: file 1 is not a whole FFS file' "$work/v.fv" \
  volume "$work/v.fv" "$work/blob.bin"

refused 2 '^usage: fvtool' "$work/m" edk2-module "$work/m" "$work/blob.bin"
refused 1 '^fvtool: image 1 is not a PE image' "$work/m" \
  edk2-module "$work/m" "$work/blob.bin" "$work/blob.bin"
refused 1 '^fvtool: image 2 is a second IA32 image' "$work/m" \
  edk2-module "$work/m" "$work/blob.bin" "$image" "$image"

# Names are used as given: spaces and a leading dash are part of the name.
cp "$work/blob.bin" "$work/-a blob;.bin"
(cd "$work" && "$fvtool" blob-file "-a blob;.bin" "b ;.ffs") || fail "names with spaces and dashes"
"$fvtool" driver-file "$image" "$work/d.ffs" || fail "driver-file of the driver image"
"$fvtool" volume "$work/v.fv" "$work/b ;.ffs" "$work/d.ffs" || fail "volume of both files"
[ -s "$work/v.fv" ] && [ ! -e "$work/v.fv.partial" ] || fail "volume not written whole"
"$fvtool" edk2-module "$work/m m" "$work/b ;.ffs" "$image" || fail "edk2-module of the driver image"
[ -s "$work/m m/IA32/PmicNvramDxe.efi" ] && [ -s "$work/m m/PmicNvramDxe.inf" ] ||
  fail "edk2-module wrote no INF and image"

[ "$failed" -eq 0 ] && echo "fvtool command line: all checks passed"
exit "$failed"
