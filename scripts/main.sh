#!/usr/bin/env bash
# The main job: builds the driver image and shows it.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$top/build}"
"$top/scripts/build.sh"
ls -l "$build/ia32/PmicNvramDxe.efi"
