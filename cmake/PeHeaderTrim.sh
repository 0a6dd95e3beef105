#!/bin/sh
# Packs a linked PE32 or PE32+ image's headers in place: the PE header
# follows the 64-byte DOS header at once (no DOS program: the firmware's
# loader reads only e_magic and e_lfanew, and the image runs nowhere else),
# and the optional header ends with the last data directory in use (the
# base relocations and the debug directory), NumberOfRvaAndSizes saying how
# many there are. lld-link writes a DOS program and all 16 directories.
# Sections keep their addresses and file offsets (SizeOfHeaders is a whole
# page), so the image and its symbol file stay the same sections.
#
#   PeHeaderTrim.sh IMAGE
#
# Run on an image it has already packed, it leaves it as it is.
set -eu
image="$1"

# A little-endian field of Size bytes at Offset.
field() { # OFFSET SIZE
  od -An -v -t u1 -j "$1" -N "$2" "$image" | awk '
    { for (i = 1; i <= NF; ++i) bytes[count++] = $i }
    END { value = 0; for (i = count - 1; i >= 0; --i) value = value * 256 + bytes[i]; printf "%.0f\n", value }'
}
# Size bytes of Value, little-endian, as printf's octal escapes.
bytes() { # VALUE SIZE
  awk -v value="$1" -v size="$2" 'BEGIN {
    for (i = 0; i < size; ++i) { printf "\\%03o", value % 256; value = int(value / 256) } }'
}
copy() { # OFFSET COUNT
  dd if="$image" bs=1 skip="$1" count="$2" 2>/dev/null
}
fail() {
  echo "$image: $*" >&2
  exit 1
}

[ "$(field 0 2)" -eq 23117 ] || fail "no MZ header"
pe=$(field 60 4)
[ "$(field "$pe" 4)" -eq 17744 ] || fail "no PE signature where the DOS header points"
sections=$(field $((pe + 6)) 2)
optional_size=$(field $((pe + 20)) 2)
optional=$((pe + 24))
case $(field "$optional" 2) in
  267) fixed=96 ;;  # PE32
  523) fixed=112 ;; # PE32+
  *) fail "neither PE32 nor PE32+" ;;
esac
count=$(field $((optional + fixed - 4)) 4)
[ "$optional_size" -eq $((fixed + 8 * count)) ] ||
  fail "optional header of $optional_size bytes for $count data directories"
headers_size=$(field $((optional + 60)) 4)
table=$((optional + optional_size))
end=$((table + 40 * sections))
[ "$end" -le "$headers_size" ] || fail "section table beyond SizeOfHeaders"

used=0
index=0
while [ "$index" -lt "$count" ]; do
  directory=$((optional + fixed + 8 * index))
  if [ "$(field "$directory" 4)" -ne 0 ] || [ "$(field $((directory + 4)) 4)" -ne 0 ]; then
    used=$((index + 1))
  fi
  index=$((index + 1))
done
[ "$pe" -eq 64 ] && [ "$used" -eq "$count" ] && exit 0

packed="$image.headers"
{
  # The DOS header: its signature and where the PE header is, nothing else.
  printf 'MZ'
  head -c 58 /dev/zero
  printf "$(bytes 64 4)"
  # Signature and file header, with the optional header's new size.
  copy "$pe" 20
  printf "$(bytes $((fixed + 8 * used)) 2)"
  copy $((pe + 22)) 2
  # The optional header with the directories in use, and how many.
  copy "$optional" $((fixed - 4))
  printf "$(bytes "$used" 4)"
  copy $((optional + fixed)) $((8 * used))
  copy "$table" $((40 * sections))
} >"$packed"
length=$(wc -c <"$packed" | tr -d ' ')
# Zeros where the longer headers ended.
head -c $((end - length)) /dev/zero >>"$packed"
dd if="$packed" of="$image" bs="$end" count=1 conv=notrunc 2>/dev/null
rm -f "$packed"
