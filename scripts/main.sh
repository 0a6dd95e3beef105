#!/usr/bin/env bash
# The main job: builds the driver image and the firmware volume that holds it
# with the sample blob (firmware-tests/sample-blob.bin), and nothing more;
# boots the real firmware (QEMU, OVMF) with the volume, and shows the "nvram"
# variable the driver published after the DXE dispatcher started it from the
# volume.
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
"$top/scripts/bootstrap.sh"

# Only what the job needs: fvtool, the architecture's image and firmware
# applications, and the volume (no host tests). The build's log goes to a
# file; what matters of it is shown: the image's size, and the warning while
# the image carries the placeholder keys of variant 0.
mkdir -p "$build"
log="$build/main-build.log"
generator=()
if [ ! -f "$build/CMakeCache.txt" ] && command -v ninja >/dev/null 2>&1; then
  generator=(-G Ninja)
fi
if ! { cmake -S "$top" -B "$build" "${generator[@]}" -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_CXX_FLAGS_RELEASE=-Og &&
  cmake --build "$build" -j "$(nproc)" --target "firmware_volume_$arch"; } >"$log" 2>&1; then
  tail -n 30 "$log" >&2
  echo "main: the build failed; the whole log is $log" >&2
  exit 1
fi
grep -E '^PmicNvramDxe\.efi \((IA32|X64)\): ' "$log" || true
if grep -q 'placeholder access keys' "$log"; then
  echo "main: warning: the image is built with the placeholder access keys of PMIC variant 0;" \
    "its protected settings change nothing (set PMIC_V0_AUX_KEY1 and PMIC_V0_AUX_KEY2, see the README)" >&2
fi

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
