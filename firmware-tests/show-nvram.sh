#!/usr/bin/env bash
# The main job's run in the firmware: boots NvramShow.efi with the driver's
# volume in OVMF, shows what the firmware printed (the driver's dispatch and
# the start of the "nvram" variable it published), explains the image's two
# sizes, and ends with the verdict: whether the published variable holds the
# blob, byte for byte. Exits 0 only when it does.
#
#   show-nvram.sh [--arch ia32|x64] <NvramShow.efi> <PmicNvramDxe.fv> <PmicNvramDxe.efi> <blob>
set -euo pipefail

usage() {
  echo "usage: show-nvram.sh [--arch ia32|x64] <NvramShow.efi> <PmicNvramDxe.fv>" \
    "<PmicNvramDxe.efi> <blob>" >&2
  exit 2
}
arch=ia32
if [ "${1:-}" = "--arch" ]; then
  [ $# -ge 2 ] || usage
  arch="$2"
  shift 2
fi
[ $# -eq 4 ] || usage
here="$(cd "$(dirname "$0")" && pwd)"
show="$1"
volume="$2"
image="$3"
blob="$4"
for needed in "$show" "$volume" "$image" "$blob"; do
  [ -f "$needed" ] || { echo "show-nvram: missing $needed" >&2; exit 2; }
done

# A little-endian 32-bit field of a file: field FILE OFFSET.
field() { od -An -tu4 -j"$2" -N4 "$1" | tr -d ' '; }

image_bytes=$(wc -c <"$image")
echo "image $image: $image_bytes bytes"
echo "volume $volume: $(wc -c <"$volume") bytes (the driver's and the blob's files)"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
status=0
"$here/boot.sh" --arch "$arch" "$show" "$work/serial.log" "$volume" || status=$?
touch "$work/serial.log"
tr -d '\r' <"$work/serial.log" | sed -n '/^PmicNvramDxe in the firmware$/,$p' >"$work/lines"

# The firmware shows every byte of the variable; the first 128 are enough on
# the screen, and all of them are held against the blob below.
dump='^  [0-9A-F]\{6\}:'
shown=0
while IFS= read -r line; do
  if [[ "$line" =~ ^\ \ [0-9A-F]{6}: ]]; then
    shown=$((shown + 1))
    [ "$shown" -gt 8 ] || printf '%s\n' "$line"
  else
    printf '%s\n' "$line"
  fi
done <"$work/lines"
published=$(sed -n "s/$dump//p" "$work/lines" | tr -s ' ' '\n' | sed '/^$/d' | tr 'A-F' 'a-f')
published_bytes=$(printf '%s' "$published" | grep -c . || true)
[ "$shown" -le 8 ] || echo "  ... $((published_bytes - 128)) bytes more"

if [ "$status" -ne 0 ]; then
  echo "main: verdict: the firmware did not finish (status $status), nothing compared"
  exit 1
fi

# The image's two sizes: the file as built, and the memory the firmware
# loaded it into, which is the image's SizeOfImage (the optional header's
# field at 56): the headers and each section start on a 4 KiB page of their
# own, so that the firmware can protect each section by its page attributes.
loaded=$(sed -n 's/^driver file .* image at [0-9A-F]* (\([0-9]*\) bytes).*/\1/p' "$work/lines")
size_of_image=$(field "$image" $(($(field "$image" 60) + 24 + 56)))
if [ -n "$loaded" ]; then
  if [ "$loaded" = "$size_of_image" ]; then
    echo "main: the image is $image_bytes bytes as a file and $loaded bytes loaded: its" \
      "SizeOfImage, the headers and each section on 4 KiB pages of their own"
  else
    echo "main: the image is $image_bytes bytes as a file and $loaded bytes loaded, not its" \
      "SizeOfImage of $size_of_image bytes"
  fi
fi

blob_bytes=$(wc -c <"$blob")
if ! grep -q '^nvram {.*bytes, attributes' "$work/lines"; then
  echo "main: verdict: the driver published no nvram variable, nothing to compare with $blob"
  exit 1
fi
od -An -v -tx1 "$blob" | tr -s ' ' '\n' | sed '/^$/d' >"$work/blob.hex"
printf '%s\n' "$published" | sed '/^$/d' >"$work/nvram.hex"
if cmp -s "$work/blob.hex" "$work/nvram.hex"; then
  echo "main: verdict: nvram equals $blob, all $blob_bytes bytes compared"
  exit 0
fi
# The first byte that differs, counted from 0, or where the shorter ends.
first=$(paste -d ' ' "$work/nvram.hex" "$work/blob.hex" |
  awk '$1 != $2 { print NR - 1; exit }')
if [ "$published_bytes" -ne "$blob_bytes" ]; then
  echo "main: verdict: nvram differs from $blob: $published_bytes bytes published," \
    "$blob_bytes in the blob, first difference at byte ${first:-$published_bytes}"
else
  echo "main: verdict: nvram differs from $blob: first difference at byte $first of" \
    "$blob_bytes"
fi
exit 1
