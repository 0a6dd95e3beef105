#!/usr/bin/env bash
# The main job: builds the driver image and the firmware volume that holds it
# with the sample blob (firmware-tests/sample-blob.bin), boots the real
# firmware (QEMU, OVMF) with the volume, and shows the "nvram" variable the
# driver published after the DXE dispatcher started it from the volume.
#
#   main.sh [--arch ia32|x64]    the image and firmware of that architecture (default ia32)
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$top/build}"

arch=ia32
if [ $# -gt 0 ]; then
  if [ $# -ne 2 ] || [ "$1" != "--arch" ] || { [ "$2" != ia32 ] && [ "$2" != x64 ]; }; then
    echo "usage: main.sh [--arch ia32|x64]" >&2
    exit 2
  fi
  arch="$2"
fi
"$top/scripts/build.sh"

volume="$build/firmware/$arch/PmicNvramDxe.fv"
ls -l "$build/$arch/PmicNvramDxe.efi" "$volume"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
status=0
"$top/firmware-tests/boot.sh" --arch "$arch" "$build/$arch/firmware-tests/NvramShow.efi" \
  "$work/serial.log" "$volume" || status=$?
touch "$work/serial.log"
lines="$(tr -d '\r' <"$work/serial.log" | sed -n '/^PmicNvramDxe in the firmware$/,$p')"
printf '%s\n' "$lines"
if [ "$status" -ne 0 ]; then
  echo "main: the firmware did not finish (status $status)" >&2
  exit 1
fi
if ! printf '%s\n' "$lines" | grep -q '^nvram {.*bytes, attributes'; then
  echo "main: the driver published no nvram variable" >&2
  exit 1
fi
