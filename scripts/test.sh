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
# A test that hangs fails after ten minutes instead of holding the run. The
# sanitizer build (label "sanitize") is CI's: scripts/sanitize.sh.
ctest --test-dir "$build" --output-on-failure --timeout 600 -j "$(nproc)" -LE sanitize
