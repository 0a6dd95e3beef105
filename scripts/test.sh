#!/usr/bin/env bash
# Builds everything and runs the whole test suite.
#
#   test.sh        (no arguments; BUILD_DIR chooses the build directory)
set -euo pipefail
if [ $# -ne 0 ]; then
  echo "usage: test.sh (no arguments; BUILD_DIR=dir to build elsewhere than build/;" \
    "ctest --test-dir build -R NAME runs some tests)" >&2
  exit 2
fi
top="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$top/build}"
"$top/scripts/build.sh"
# The EDK II platform check (label "edk2") builds with the EDK II tree
# EDK2_DIR names; a clone beside the team's shared/ gets shared/edk2.
if [ -z "${EDK2_DIR:-}" ] && [ -d "$top/../shared/edk2" ]; then
  export EDK2_DIR="$(cd "$top/../shared/edk2" && pwd)"
fi
# A test that hangs fails after ten minutes instead of holding the run. The
# sanitizer build (label "sanitize") is CI's.
ctest --test-dir "$build" --output-on-failure --timeout 600 -j "$(nproc)" -LE sanitize
