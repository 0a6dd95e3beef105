#!/usr/bin/env bash
# Configures and builds everything: host code (64-bit, and once more with
# 32-bit pointers as the IA32 image has them), tools, tests and the IA32 and
# X64 images.
#
#   build.sh       (no arguments; BUILD_DIR chooses the build directory)
set -euo pipefail
if [ $# -ne 0 ]; then
  echo "usage: build.sh (no arguments; BUILD_DIR=dir to build elsewhere than build/)" >&2
  exit 2
fi
top="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$top/build}"
"$top/scripts/bootstrap.sh"
# Ninja when it is there; a build directory keeps the generator it was
# first configured with.
generator=()
if [ ! -f "$build/CMakeCache.txt" ] && command -v ninja >/dev/null 2>&1; then
  generator=(-G Ninja)
fi
# The host code is built twice (64 and 32 bits). -Og without debug
# information compiles in about half the time of -O2 -g (gcc 12 at -O1 warns
# falsely inside the standard library), and the simulated board the tests
# drive still runs optimised. The image has its own flags.
cmake -S "$top" -B "$build" "${generator[@]}" -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_CXX_FLAGS_RELEASE=-Og >/dev/null
cmake --build "$build" -j "$(nproc)"
