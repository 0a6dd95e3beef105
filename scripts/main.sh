#!/usr/bin/env bash
# The main job: builds the driver image and the firmware volume that holds it
# with the sample blob (firmware-tests/sample-blob.bin), boots the real IA32
# firmware (QEMU, OVMF) with the volume, and shows the "nvram" variable the
# driver published after the DXE dispatcher started it from the volume.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$top/build}"
"$top/scripts/build.sh"

volume="$build/firmware/PmicNvramDxe.fv"
ls -l "$build/ia32/PmicNvramDxe.efi" "$volume"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
status=0
"$top/firmware-tests/boot.sh" "$build/ia32/firmware-tests/NvramShow.efi" "$work/serial.log" \
  "$volume" || status=$?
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
