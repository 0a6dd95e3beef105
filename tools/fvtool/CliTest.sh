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

"$fvtool" --help >"$work/out" 2>"$work/err" || fail "--help: exit $?"
grep -q '^usage: fvtool' "$work/out" && [ ! -s "$work/err" ] || fail "--help: not the usage on stdout"

# A volume of no files, or of one name twice, is refused.
refused 1 '^fvtool: a volume needs at least one file' "$work/v2.fv" volume "$work/v2.fv"
refused 1 '^fvtool: file 2 has the name of file 1' "$work/v2.fv" \
  volume "$work/v2.fv" "$work/good.ffs" "$work/good.ffs"

# An output that is there and is not a regular file (a FIFO, a link, a
# device) is left as it is: one line, exit 1.
special() {
  local what="$1" check="$2" output="$3"
  shift 3
  timeout 10 "$fvtool" "$@" >"$work/out" 2>"$work/err"
  local status=$?
  [ "$status" -eq 1 ] || fail "$what as output: exit $status"
  grep -q "^fvtool: cannot write .*: it exists and is not a regular file" "$work/err" &&
    [ "$(wc -l <"$work/err")" -eq 1 ] || fail "$what as output: stderr: $(cat "$work/err")"
  test "$check" "$output" || fail "$what as output was replaced"
  [ -z "$(find "$work" -name '.fvtool-*')" ] || fail "$what as output: left a temporary file"
}
mkfifo "$work/fifo"
ln -s "$work/target" "$work/link.ffs"
for output in fifo link.ffs; do
  check=-p
  [ "$output" = fifo ] || check=-L
  special "$output" $check "$work/$output" blob-file "$work/blob.bin" "$work/$output"
  special "$output" $check "$work/$output" driver-file "$image" "$work/$output"
  special "$output" $check "$work/$output" volume "$work/$output" "$work/good.ffs"
done
[ "$(cat "$work/target")" = keep ] || fail "the link's target was written"
# /dev/null, in a mount namespace of its own so that no system file is at
# stake: a fresh /dev there holds a null device made for the test.
if [ "$(id -u)" -eq 0 ] && unshare -m true 2>/dev/null; then
  unshare -m bash -c '
    mount --make-rprivate / && mount -t tmpfs none /dev && mknod /dev/null c 1 3 &&
      "$2" blob-file "$1/blob.bin" /dev/null 2>"$1/err"
    echo $? >"$1/status"
    [ -c /dev/null ] && echo char >"$1/kind"' _ "$work" "$fvtool"
  [ "$(cat "$work/status")" = 1 ] && [ "$(cat "$work/kind" 2>/dev/null)" = char ] &&
    grep -q "^fvtool: cannot write /dev/null: it exists and is not a regular file" "$work/err" ||
    fail "/dev/null as output: exit $(cat "$work/status"), $(cat "$work/err")"
fi

# The module is made whole beside its place and renamed into it: a failure
# on the way (here a file-size limit the blob runs into after the images)
# leaves nothing, and a link planted in an earlier module is not followed.
head -c 300000 /dev/zero >"$work/big.bin"
(trap '' XFSZ; ulimit -f 100; exec "$fvtool" edk2-module "$work/part" "$work/big.bin" "$image") \
  2>"$work/err"
[ $? -eq 1 ] && [ "$(wc -l <"$work/err")" -eq 1 ] || fail "module past the size limit: $(cat "$work/err")"
[ ! -e "$work/part" ] || fail "a failed module left $(find "$work/part" | tr '\n' ' ')"
[ -z "$(find "$work" -name '.fvtool-*')" ] || fail "a failed module left its temporary directory"
mkdir "$work/elsewhere"
rm -rf "$work/m m/IA32"
ln -s ../elsewhere "$work/m m/IA32"
"$fvtool" edk2-module "$work/m m" "$work/b ;.ffs" "$image" || fail "edk2-module over a module"
[ -z "$(ls -A "$work/elsewhere")" ] || fail "the module was written through a link"
[ ! -L "$work/m m/IA32" ] && [ -s "$work/m m/IA32/PmicNvramDxe.efi" ] ||
  fail "the module over a link is not whole"
mkdir "$work/someone"
printf 'x' >"$work/someone/notes"
refused 1 '^fvtool: cannot write .*someone: it holds files and no module' "$work/someone/IA32" \
  edk2-module "$work/someone" "$work/blob.bin" "$image"
[ "$(ls -A "$work/someone")" = notes ] || fail "a directory of someone's files was changed"
mkdir -p "$work/made/IA32" "$work/made/X64"
"$fvtool" edk2-module "$work/made" "$work/blob.bin" "$image" ||
  fail "edk2-module into the empty directories a build makes"
[ -s "$work/made/IA32/PmicNvramDxe.efi" ] && [ ! -e "$work/made/X64" ] ||
  fail "edk2-module into empty directories: not the module alone"
refused 1 '^fvtool: cannot write .*: it exists and is not a directory' "$work/none" \
  edk2-module "$work/fifo" "$work/blob.bin" "$image"

[ "$failed" -eq 0 ] && echo "fvtool command line: all checks passed"
exit "$failed"
