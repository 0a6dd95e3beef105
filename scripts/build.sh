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
# Ninja when it is there; a build directory keeps the generator and the
# compiler it was first configured with.
configure=()
if [ ! -f "$build/CMakeCache.txt" ]; then
  if command -v ninja >/dev/null 2>&1; then
    configure+=(-G Ninja)
  fi
  # The host code is built twice (64 and 32 bits), by clang unless CXX names
  # another compiler (g++ builds it as well, every warning an error under
  # either): clang 14 compiles the tests' GoogleTest and JSON templates in
  # about half the time gcc 12 takes.
  if [ -z "${CXX:-}" ]; then
    configure+=(-DCMAKE_CXX_COMPILER=clang++)
  fi
fi
# -Og without debug information compiles in about half the time of -O2 -g
# (gcc 12 at -O1 warns falsely inside the standard library; clang takes -Og
# as -O1), and the simulated board the tests drive still runs optimised. The
# image has its own flags.
cmake -S "$top" -B "$build" "${configure[@]}" -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_CXX_FLAGS_RELEASE=-Og >/dev/null
cmake --build "$build" -j "$(nproc)"
