#!/usr/bin/env bash
# The command line of fvtool: every input it cannot use ends in one line on
# stderr and exit code 1 (the usage and exit code 2 for a wrong command
# line), and no output file is left behind, whole, partial or temporary.
set -u
fvtool="$1"
image="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failed=0
fail() { echo "FAIL: $*"; failed=1; }

# Runs fvtool with the given arguments and checks its exit code, that stderr
# holds one line matching the pattern, and that neither the named output nor
# a temporary file is left behind.
refused() {
  local expected="$1" pattern="$2" output="$3"
  shift 3
  "$fvtool" "$@" >"$work/out" 2>"$work/err"
  local status=$?
  [ "$status" -eq "$expected" ] || fail "$*: exit $status, expected $expected"
  grep -q -- "$pattern" "$work/err" || fail "$*: stderr: $(cat "$work/err")"
  [ "$expected" -ne 1 ] || [ "$(wc -l <"$work/err")" -eq 1 ] ||
    fail "$*: not one line: $(cat "$work/err")"
  [ ! -e "$output" ] && [ ! -e "$output.partial" ] || fail "$*: left $output behind"
  [ -z "$(find "$work" -name '.fvtool-*')" ] || fail "$*: left a temporary file behind"
}

# A copy of a file with bytes changed: patched FILE OUT OFFSET HEXBYTES.
patched() {
  cp "$1" "$2"
  printf "$(echo "$4" | sed 's/\(..\)/\\x\1/g')" |
    dd of="$2" bs=1 seek="$3" conv=notrunc status=none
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
refused 1 '^fvtool: /dev/zero is larger than 16777215 bytes' "$work/z.ffs" \
  blob-file /dev/zero "$work/z.ffs"

# Damaged inputs: a driver for another machine, one cut short, a file whose
# data checksum or state is wrong.
pe=$(od -An -tu4 -j60 -N4 "$image" | tr -d ' ')
patched "$image" "$work/x64.efi" $((pe + 4)) 6486
refused 1 '^fvtool: the driver image is for X64 but' "$work/d.ffs" \
  driver-file "$work/x64.efi" "$work/d.ffs"
head -c 4000 "$image" >"$work/short.efi"
refused 1 '^fvtool: the driver image' "$work/d.ffs" driver-file "$work/short.efi" "$work/d.ffs"
"$fvtool" blob-file "$work/blob.bin" "$work/good.ffs" || fail "blob-file of a blob"
patched "$work/good.ffs" "$work/data.ffs" 24 00
refused 1 '^fvtool: file 2 has a wrong data checksum' "$work/v.fv" \
  volume "$work/v.fv" "$work/good.ffs" "$work/data.ffs"
patched "$work/good.ffs" "$work/state.ffs" 23 fc
refused 1 '^fvtool: file 1 is not in the state of a finished file' "$work/v.fv" \
  volume "$work/v.fv" "$work/state.ffs"

# The output is written through a fresh temporary file: whatever waits under
# the old name OUT.partial (a link to another file, a directory) is left
# alone, and an output that cannot be replaced leaves nothing behind.
printf 'keep' >"$work/target"
ln -s "$work/target" "$work/o.ffs.partial"
mkdir "$work/p.ffs.partial"
"$fvtool" blob-file "$work/blob.bin" "$work/o.ffs" || fail "output next to a link"
"$fvtool" blob-file "$work/blob.bin" "$work/p.ffs" || fail "output next to a directory"
[ "$(cat "$work/target")" = keep ] || fail "the link was followed"
[ -d "$work/p.ffs.partial" ] || fail "the directory was removed"
cmp -s "$work/o.ffs" "$work/good.ffs" || fail "output next to a link not written whole"
refused 1 '^fvtool: cannot write' "$work/dir/none" blob-file "$work/blob.bin" "$work/dir"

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
