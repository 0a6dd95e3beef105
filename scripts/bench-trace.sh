#!/usr/bin/env bash
# How fast pmicsim runs at each trace level: 5000 calls of variant 0's
# ReadMeasurementA (the example's board), each level timed in one run and
# shown in calls per second. Not a test: the figures depend on the machine.
#
#   bench-trace.sh [PMICSIM] [CALLS]
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
pmicsim="${1:-$top/build/tools/pmicsim/pmicsim}"
calls="${2:-5000}"
if [ ! -x "$pmicsim" ]; then
  echo "bench-trace: $pmicsim is not built (./scripts/build.sh)" >&2
  exit 2
fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
scenario="$work/bench.json"
{
  echo '{"name": "bench", "variant": 0, "revision": "0x08",'
  echo ' "sideband": [{"port": "0x04", "offset": "0x104", "value": "0x100"}],'
  echo ' "semaphore": {"grant": "afterPolls", "polls": 2},'
  echo ' "devices": [{"bus": 6, "address": "0x6E", "registers": {"0x72": "0x00"},'
  echo '   "behaviours": [{"register": "0x72", "clearAfterReads": {"mask": "0x02", "reads": 2}}]}],'
  printf ' "calls": ['
  for ((call = 1; call <= calls; ++call)); do
    printf '%s{"slot": "ReadMeasurementA"}' "$([ "$call" -eq 1 ] || echo ,)"
  done
  echo ']}'
} >"$scenario"

printf '%-8s %10s %12s %12s\n' level seconds calls/s lines
for level in results wire all; do
  start=$(date +%s.%N)
  lines=$("$pmicsim" --trace=$level "$scenario" | wc -l)
  end=$(date +%s.%N)
  awk -v level=$level -v s="$start" -v e="$end" -v n="$calls" -v l="$lines" \
    'BEGIN { t = e - s; printf "%-8s %10.2f %12.0f %12d\n", level, t, n / t, l }'
done
