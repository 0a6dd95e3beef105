#!/usr/bin/env bash
# Where the test command's time goes. Clones this repository's committed
# HEAD (or REVISION) afresh, runs the test command (./scripts/test.sh) or,
# with --ci, CI (.ci/run) in it on the given cores, every compiler, linker,
# cmake and ctest run recorded (scripts/timing/record.sh), and prints the
# wall and CPU (user + system) seconds of each phase: bootstrap, configure,
# each sub-build (64-bit host, -m32 host and its GoogleTest, the images,
# the sanitizer build), the tests by label, the slowest compiles and tests.
#
#   scripts/time-tests.sh [--ci] [--cores LIST] [--keep] [REVISION]
#
# --cores takes a taskset list (default 0,1: the two cores the README's
# figures are for). CPU time is what other load on the machine disturbs
# least; wall time is only as good as the machine is idle (the load average
# is printed before and after). An empty build directory and no compiler
# cache: the figures are those of a fresh clone.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
ci=0
cores=0,1
keep=0
revision=HEAD
while [ $# -gt 0 ]; do
  case "$1" in
  --ci) ci=1 ;;
  --cores) cores="$2"; shift ;;
  --keep) keep=1 ;;
  -*) echo "usage: $0 [--ci] [--cores LIST] [--keep] [REVISION]" >&2; exit 2 ;;
  *) revision="$1" ;;
  esac
  shift
done

work="$(mktemp -d "${TMPDIR:-/tmp}/pmic-time.XXXXXX")"
trap '[ $keep -eq 1 ] || rm -rf "$work"' EXIT
git clone -q "$top" "$work/src"
git -C "$work/src" checkout -q "$revision"
# The test command takes the EDK II tree beside its clone (shared/edk2):
# the clone gets the one beside this tree.
if [ -d "$top/../shared" ]; then
  ln -s "$(cd "$top/../shared" && pwd)" "$work/shared"
fi

# cmake and ctest found on PATH (the scripts', sanitize.sh's, the tests')
# and every compile and link (CMake's launchers, taken from the
# environment by each build and sub-build) go through the recorder.
record="$top/scripts/timing/record.sh"
shims="$work/shims"
mkdir -p "$shims"
printf '#!/bin/sh\nexec "%s" cmake "%s" "$@"\n' "$record" "$(command -v cmake)" >"$shims/cmake"
# Each test's time, from each CTest run's JUnit file.
printf '#!/bin/sh\nexec "%s" ctest "%s" "$@" --output-junit "%s/ctest.$$.xml"\n' "$record" \
  "$(command -v ctest)" "$work" >"$shims/ctest"
for kind in compile link; do
  printf '#!/bin/sh\nexec "%s" %s "$@"\n' "$record" "$kind" >"$shims/$kind"
done
chmod +x "$shims"/*
export PMIC_TIMING_LOG="$work/timing.log"
export CMAKE_CXX_COMPILER_LAUNCHER="$shims/compile"
export CMAKE_CXX_LINKER_LAUNCHER="$shims/link"
real_ctest="$(command -v ctest)"

load_before="$(cut -d' ' -f1-3 /proc/loadavg)"
status=0
(
  cd "$work/src"
  export PATH="$shims:$PATH"
  taskset -c "$cores" "$record" bootstrap ./scripts/bootstrap.sh
  if [ $ci -eq 1 ]; then
    taskset -c "$cores" "$record" ci ./.ci/run
  else
    taskset -c "$cores" "$record" test-command ./scripts/test.sh
  fi
) >"$work/run.log" 2>&1 || status=$?
load_after="$(cut -d' ' -f1-3 /proc/loadavg)"

echo "revision $(git -C "$work/src" rev-parse --short HEAD), cores $cores," \
  "load average before $load_before, after $load_after"
if [ $status -ne 0 ]; then
  tail -n 40 "$work/run.log"
  echo "the run failed ($status)" >&2
  keep=1
fi
python3 "$top/scripts/timing/report.py" "$PMIC_TIMING_LOG" "$work/src" "$real_ctest"
[ $keep -eq 1 ] && echo "kept: $work (run.log, timing.log, src/build)"
exit $status
