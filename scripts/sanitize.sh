#!/usr/bin/env bash
# The host code, tools and tests built once more with clang under
# AddressSanitizer and UndefinedBehaviorSanitizer (every report fatal), with
# the libFuzzer targets; runs that build's tests (the firmware suite is the
# plain build's) and a short run of each fuzz target.
#   scripts/sanitize.sh [BUILD_DIR]    default: build/sanitize
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-${BUILD_DIR:-$top/build}/sanitize}"
generator=()
if [ ! -f "$build/CMakeCache.txt" ] && command -v ninja >/dev/null 2>&1; then
  generator=(-G Ninja)
fi
# -O1 keeps the sanitizers' reports exact and the simulated board fast.
CXX=clang++ cmake -S "$top" -B "$build" "${generator[@]}" -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_CXX_FLAGS_RELEASE=-O1 -DPMIC_FUZZ=ON >/dev/null
cmake --build "$build" -j "$(nproc)"
ctest --test-dir "$build" --output-on-failure --timeout 600 -j "$(nproc)" -LE firmware
