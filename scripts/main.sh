#!/usr/bin/env bash
# The main job: builds the driver image and the firmware volume that holds it
# with the sample blob (firmware-tests/sample-blob.bin), and nothing more;
# boots the real firmware (QEMU, OVMF) with the volume, and shows the "nvram"
# variable the driver published after the DXE dispatcher started it from the
# volume. Its last line is the verdict: whether that variable holds the
# blob, every byte compared; the exit code is 0 only when it does.
#
#   main.sh [--arch ia32|x64]    the image and firmware of that architecture (default ia32)
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$top/build}"

usage="usage: main.sh [--arch ia32|x64]"
arch=ia32
if [ $# -eq 1 ] && [ "$1" = "--help" ]; then
  echo "$usage"
  echo "Builds the driver image and a volume with the sample blob, boots them in OVMF and"
  echo "ends with whether the published nvram variable equals the blob (exit 0 only then)."
  exit 0
fi
if [ $# -gt 0 ]; then
  if [ $# -ne 2 ] || [ "$1" != "--arch" ] || { [ "$2" != ia32 ] && [ "$2" != x64 ]; }; then
    echo "$usage" >&2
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
    "its protected settings change nothing (set PMIC_V0_AUX_KEY1 and PMIC_V0_AUX_KEY2, see docs/build-options.md)" >&2
fi

exec "$top/firmware-tests/show-nvram.sh" --arch "$arch" \
  "$build/$arch/firmware-tests/NvramShow.efi" "$build/firmware/$arch/PmicNvramDxe.fv" \
  "$build/$arch/PmicNvramDxe.efi" "$top/firmware-tests/sample-blob.bin"
