#!/usr/bin/env bash
# gdb loads each image's symbol file at a load address as the DXE core's
# "Loading driver at" line gives it and finds DriverEntry at the entry point
# the image's PE header names, in a source file of this tree.
#
#   ImageSymbols.sh SOURCE_DIR GDB IMAGE...
set -euo pipefail
source_dir="$1"
gdb="$2"
shift 2
# A page-aligned address in RAM, as the DXE core picks one.
load=0x7E6C4000

# The little-endian number of WIDTH bytes at OFFSET of FILE.
number() {
  od -An -tu1 -j "$2" -N "$3" "$1" | awk '{ for (i = NF; i >= 1; --i) v = v * 256 + $i } END { print v }'
}

status=0
for image in "$@"; do
  symbols="${image%.efi}.debug"
  header=$(number "$image" 60 4)
  entry=$(number "$image" $((header + 24 + 16)) 4)
  address=$(printf '0x%x' $((load + entry)))
  out=$("$gdb" -nx -batch -ex "add-symbol-file $symbols -o $load" -ex "info line *$address" 2>&1)
  line=$(printf '%s\n' "$out" | grep '^Line ' || true)
  # Line 7 of "./driver/DriverEntry.cpp" starts at address 0x7e6c5034 <DriverEntry()> ...
  source=$(printf '%s\n' "$line" | sed -n 's/^Line [0-9]* of "\([^"]*\)".*/\1/p')
  if ! printf '%s\n' "$line" | grep -q "starts at address $address <DriverEntry("; then
    echo "$symbols: gdb does not place DriverEntry at the entry point $address:" >&2
    printf '%s\n' "$out" >&2
    status=1
  elif [ ! -f "$source_dir/$source" ]; then
    echo "$symbols: the entry point's source \"$source\" is not a file of the source tree" >&2
    status=1
  else
    echo "$symbols: entry point $address is DriverEntry, $source"
  fi
done
exit $status
