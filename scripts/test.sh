#!/usr/bin/env bash
# Builds everything and runs the whole test suite.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$top/build}"
"$top/scripts/build.sh"
# A test that hangs fails after ten minutes instead of holding the run. The
# sanitizer build (label "sanitize") and the images' fault-matrix cells that
# wait out their time bounds (label "image-waits") are CI's.
ctest --test-dir "$build" --output-on-failure --timeout 600 -j "$(nproc)" -LE 'sanitize|image-waits'
