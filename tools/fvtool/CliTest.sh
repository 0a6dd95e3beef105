#!/usr/bin/env bash
# The command line of fvtool: every input it cannot use ends in one line on
# stderr and exit code 1 (the usage and exit code 2 for a wrong command
# line), and no output file is left behind, whole, partial or temporary.
set -u
fvtool="$1"
image="$2"
image_x64="$3"
failing_calls="$4"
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
refused 2 '^fvtool: unknown command "unknown"' "$work/none" unknown "$work/blob.bin" "$work/none"
refused 1 "^fvtool: cannot open $work/missing.bin: No such file or directory" "$work/a.ffs" blob-file "$work/missing.bin" "$work/a.ffs"
refused 1 "^fvtool: cannot read $work/dir: Is a directory" "$work/a.ffs" blob-file "$work/dir" "$work/a.ffs"
refused 1 '^fvtool: cannot read' "$work/v.fv" volume "$work/v.fv" "$work/dir"
refused 1 "^fvtool: $work/blob.bin: the driver image is not a PE image" "$work/d.ffs" \
  driver-file "$work/blob.bin" "$work/d.ffs"
refused 1 '^fvtool: cannot write' "$work/dir/sub/a.ffs" \
  blob-file "$work/blob.bin" "$work/dir/sub/a.ffs"
refused 1 "^fvtool: $work/blob.bin: file 1 is not a whole FFS file" "$work/v.fv" \
  volume "$work/v.fv" "$work/blob.bin"
refused 1 '^fvtool: /dev/zero: larger than 16777215 bytes' "$work/z.ffs" \
  blob-file /dev/zero "$work/z.ffs"

# Damaged inputs: a driver for another machine, one cut short, a file whose
# data checksum or state is wrong.
pe=$(od -An -tu4 -j60 -N4 "$image" | tr -d ' ')
patched "$image" "$work/x64.efi" $((pe + 4)) 6486
refused 1 "^fvtool: $work/x64.efi: the driver image is for X64 but" "$work/d.ffs" \
  driver-file "$work/x64.efi" "$work/d.ffs"
head -c 4000 "$image" >"$work/short.efi"
refused 1 "^fvtool: $work/short.efi: the driver image" "$work/d.ffs" driver-file "$work/short.efi" "$work/d.ffs"
"$fvtool" blob-file "$work/blob.bin" "$work/good.ffs" || fail "blob-file of a blob"
patched "$work/good.ffs" "$work/data.ffs" 24 00
refused 1 "^fvtool: $work/data.ffs: file 2 has a wrong data checksum" "$work/v.fv" \
  volume "$work/v.fv" "$work/good.ffs" "$work/data.ffs"
patched "$work/good.ffs" "$work/state.ffs" 23 fc
refused 1 "^fvtool: $work/state.ffs: file 1 is not in the state of a finished file" "$work/v.fv" \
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
refused 1 "^fvtool: $work/blob.bin: image 1 is not a PE image" "$work/m" \
  edk2-module "$work/m" "$work/blob.bin" "$work/blob.bin"
refused 1 "^fvtool: $work/m: image 2 is a second IA32 image" "$work/m" \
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

# An empty blob: the variable cannot hold zero bytes, the driver would
# publish nothing.
: >"$work/empty.bin"
refused 1 "^fvtool: $work/empty.bin: the blob is empty: a variable cannot hold zero bytes" \
  "$work/e.ffs" blob-file "$work/empty.bin" "$work/e.ffs"
refused 1 "^fvtool: $work/empty.bin: the blob is empty" "$work/e" \
  edk2-module "$work/e" "$work/empty.bin" "$image"

# An output that is one of the inputs, however it is spelt (another path,
# a hard link), is refused and the input stays.
cp "$work/good.ffs" "$work/same.ffs"
ln "$work/same.ffs" "$work/hard.ffs"
for output in "$work/same.ffs" "$work/./same.ffs" "$work/dir/../hard.ffs"; do
  for command in "blob-file $work/same.ffs $output" "driver-file $work/same.ffs $output" \
    "volume $output $work/blob.bin $work/same.ffs"; do
    # shellcheck disable=SC2086
    "$fvtool" $command 2>"$work/err"
    status=$?
    [ "$status" -eq 1 ] && grep -q "^fvtool: cannot write $output: it is the input $work/same.ffs$" \
      "$work/err" && [ "$(wc -l <"$work/err")" -eq 1 ] || fail "$command: exit $status, $(cat "$work/err")"
    cmp -s "$work/same.ffs" "$work/good.ffs" || fail "$command: the input was changed"
  done
done

# Past the file-size limit the write fails: one line, nothing left (the
# signal the limit raises is ignored, as a failed write is reported).
head -c 200000 /dev/zero >"$work/200k.bin"
(ulimit -f 100; exec "$fvtool" blob-file "$work/200k.bin" "$work/limit.ffs") 2>"$work/err"
[ $? -eq 1 ] && grep -q "^fvtool: cannot write $work/limit.ffs: File too large$" "$work/err" ||
  fail "blob-file past the size limit: $(cat "$work/err")"
[ ! -e "$work/limit.ffs" ] && [ -z "$(find "$work" -name '.fvtool-*')" ] ||
  fail "blob-file past the size limit left a file"

# A volume's inputs are checked as they are read, one in memory at a time:
# twenty names of one 16 MiB file are refused at the second, in well under
# the memory twenty would take. (Skipped where the limit leaves fvtool no
# room to start, as under AddressSanitizer.)
head -c $((0xFFFFFF - 28)) /dev/zero >"$work/16m.bin"
"$fvtool" blob-file "$work/16m.bin" "$work/16m.ffs" || fail "blob-file of 16 MiB"
big=()
for index in $(seq 20); do
  ln "$work/16m.ffs" "$work/16m-$index.ffs"
  big+=("$work/16m-$index.ffs")
done
if (ulimit -v 150000; exec "$fvtool" --help) >/dev/null 2>&1; then
  (ulimit -v 150000; exec "$fvtool" volume "$work/big.fv" "${big[@]}") 2>"$work/err"
  [ $? -eq 1 ] && grep -q "^fvtool: $work/16m-2.ffs: file 2 has the name of file 1" "$work/err" ||
    fail "a volume of twenty 16 MiB files: $(cat "$work/err")"
fi
rm -f "$work"/16m*

# A volume of no files, or of one name twice, is refused.
refused 1 "^fvtool: $work/v2.fv: a volume needs at least one file" "$work/v2.fv" volume "$work/v2.fv"
refused 1 "^fvtool: $work/good.ffs: file 2 has the name of file 1" "$work/v2.fv" \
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
# A module fvtool wrote is replaced, whatever files it holds: here one of
# two images by one of one image and back.
"$fvtool" edk2-module "$work/m m" "$work/b ;.ffs" "$image" || fail "edk2-module over a module"
"$fvtool" edk2-module "$work/m m" "$work/b ;.ffs" "$image" "$image_x64" ||
  fail "edk2-module of two images over a module of one"
[ -s "$work/m m/X64/PmicNvramDxe.efi" ] || fail "the module of two images has no X64 image"
"$fvtool" edk2-module "$work/m m" "$work/b ;.ffs" "$image" || fail "edk2-module over two images"
[ ! -e "$work/m m/X64" ] && [ -z "$(find "$work" -name '.fvtool-*')" ] ||
  fail "the earlier module's files outlived it"

# Anything else at the module's place is someone's work: one line, exit 1,
# and every file stays as it was, whether it is a directory of someone's
# files (even with a file of the INF's name), or a module fvtool wrote that
# has been worked in since (the board's blob dropped in, a file added or
# removed, a link planted).
tree() { (cd "$1" && find . -printf '%p %y %l\n' | sort && find . -type f -exec cksum {} + | sort); }
kept() {
  local name="$1" pattern="$2"
  tree "$work/$name" >"$work/before"
  refused 1 "^fvtool: cannot write $work/$name: $pattern; it is left as it is" "$work/none" \
    edk2-module "$work/$name" "$work/blob.bin" "$image"
  tree "$work/$name" | cmp -s - "$work/before" || fail "$name: the directory was changed"
}
mkdir -p "$work/someone/src"
printf 'x' >"$work/someone/notes.txt"
printf 'int main;' >"$work/someone/src/main.c"
: >"$work/someone/PmicNvramDxe.inf"
kept someone 'it holds files and no module fvtool wrote'
for change in blob added removed link manifest; do
  "$fvtool" edk2-module "$work/$change" "$work/blob.bin" "$image" || fail "edk2-module $change"
done
printf 'the board' >"$work/blob/NvramBlob.bin"
kept blob 'NvramBlob.bin has changed since fvtool wrote the module'
printf 'x' >"$work/added/notes.txt"
kept added 'notes.txt was added to the module fvtool wrote'
rm "$work/removed/PmicNvramDxe.depex"
kept removed 'PmicNvramDxe.depex is missing from the module fvtool wrote'
mkdir "$work/elsewhere"
rm -rf "$work/link/IA32"
ln -s ../elsewhere "$work/link/IA32"
kept link 'IA32 is not a file fvtool wrote'
[ -z "$(ls -A "$work/elsewhere")" ] || fail "the module was written through a link"
printf 'not one\n' >"$work/manifest/fvtool-module.manifest"
kept manifest 'fvtool-module.manifest is not the manifest fvtool writes'

# Failures on the way, from a file system that fails where told: each is
# one line and exit 1, and the earlier module is left where it was, whole,
# with nothing of the new one beside it. A file system without the exchange
# (renameat2 EINVAL) takes the fallback, whose steps fail in turn.
failing() {
  local plan="$1" pattern="$2"
  "$fvtool" edk2-module "$work/inj" "$work/blob.bin" "$image" || fail "edk2-module inj"
  printf 'earlier' >"$work/earlier.bin"
  tree "$work/inj" >"$work/before"
  FVTOOL_FAIL="$plan" LD_PRELOAD="$failing_calls" ASAN_OPTIONS=verify_asan_link_order=0 \
    "$fvtool" edk2-module "$work/inj" "$work/earlier.bin" "$image" >"$work/out" 2>"$work/err"
  local status=$?
  [ "$status" -eq 1 ] && [ "$(wc -l <"$work/err")" -eq 1 ] &&
    grep -q "^fvtool: cannot write $work/inj: $pattern" "$work/err" ||
    fail "$plan: exit $status, $(cat "$work/err")"
  tree "$work/inj" | cmp -s - "$work/before" || fail "$plan: the earlier module was changed"
  [ -z "$(find "$work" -name '.fvtool-*')" ] || fail "$plan: left $(find "$work" -name '.fvtool-*')"
}
failing "renameat2:EIO" 'Input/output error$'
failing "remove@1:EACCES" 'cannot remove the earlier module (.*: Permission denied); what is left of it is back in place$'
failing "renameat2:EINVAL renamedir@1:EIO" 'Input/output error$'
failing "renameat2:EINVAL renamedir@2:EIO" 'Input/output error$'
failing "renameat2:EINVAL remove@1:EACCES" 'cannot remove the earlier module (.*: Permission denied); what is left of it is back in place$'
# When even the way back fails, the line says where each module is.
"$fvtool" edk2-module "$work/inj" "$work/blob.bin" "$image" || fail "edk2-module inj"
FVTOOL_FAIL="renameat2:EINVAL renamedir@2:EIO renamedir@3:EIO" LD_PRELOAD="$failing_calls" \
  ASAN_OPTIONS=verify_asan_link_order=0 \
  "$fvtool" edk2-module "$work/inj" "$work/earlier.bin" "$image" 2>"$work/err"
[ $? -eq 1 ] && [ "$(wc -l <"$work/err")" -eq 1 ] || fail "no way back: $(cat "$work/err")"
old=$(sed -n 's/.*; the earlier module is now \(.*\.old\) and the new one .*/\1/p' "$work/err")
[ -n "$old" ] && [ -s "$old/PmicNvramDxe.inf" ] || fail "no way back: $(cat "$work/err")"
rm -rf "$work"/.fvtool-*
# A file system without the exchange, and nothing else wrong: the fallback
# puts the new module in place.
FVTOOL_FAIL="renameat2:EINVAL" LD_PRELOAD="$failing_calls" ASAN_OPTIONS=verify_asan_link_order=0 \
  "$fvtool" edk2-module "$work/inj" "$work/earlier.bin" "$image" || fail "the fallback: exit $?"
cmp -s "$work/inj/NvramBlob.bin" "$work/earlier.bin" && [ -z "$(find "$work" -name '.fvtool-*')" ] ||
  fail "the fallback did not put the new module in place"
mkdir -p "$work/made/IA32" "$work/made/X64"
"$fvtool" edk2-module "$work/made" "$work/blob.bin" "$image" ||
  fail "edk2-module into the empty directories a build makes"
[ -s "$work/made/IA32/PmicNvramDxe.efi" ] && [ ! -e "$work/made/X64" ] ||
  fail "edk2-module into empty directories: not the module alone"
refused 1 '^fvtool: cannot write .*: it exists and is not a directory' "$work/none" \
  edk2-module "$work/fifo" "$work/blob.bin" "$image"

[ "$failed" -eq 0 ] && echo "fvtool command line: all checks passed"
exit "$failed"
