#!/usr/bin/env bash
# Peak memory and time of pmicsim at its limits: a scenario at the 16 MiB
# cap in each field that grows with the file, 2000 variant-2
# initialisations with --vcd, and --cost of one initialisation on a stuck
# controller. A benchmark, not a test: it prints figures and checks nothing.
#
#   scripts/bench-tools.sh [PMICSIM] [LIMIT_SECONDS]
#
# PMICSIM defaults to the build's; each run is stopped after LIMIT_SECONDS
# (default 600) and then shows as "stopped".
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
pmicsim="${1:-$top/build/tools/pmicsim/pmicsim}"
limit="${2:-600}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# Writes the scenarios; each FIELD.json also as FIELD-document.json, which
# an unknown field at its end has refused once it is read: the memory the
# parsed document takes.
python3 - "$work" <<'EOF'
import sys
work = sys.argv[1]
cap = 16 << 20
head = '{"variant":2,'

def fill(name, before, item, after, tail="}"):
    # As many items as fit under the cap with the text around them.
    fixed = len(head) + len(before) + len(after) + len(tail) + len(',"unknown":0')
    count = (cap - fixed) // (len(item) + 1)
    text = head + before + ",".join([item] * count) + after
    with open(f"{work}/{name}.json", "w") as out:
        out.write(text + tail)
    with open(f"{work}/{name}-document.json", "w") as out:
        out.write(text + ',"unknown":0' + tail)

fill("sideband", '"sideband":[', '{"port":4,"offset":7,"value":1}', "]")
fill("memory", '"memory":[', '{"address":"0xFED030BC","value":16}', "]")
fill("controllers", '"controllers":[', '{"bus":3,"stuckActive":false}', "]")
fill("behaviours", '"devices":[{"bus":6,"address":52,"behaviours":[',
     '{"register":2,"writeOneToClear":255}', "]}]")
fill("readSequence", '"devices":[{"bus":6,"address":52,"behaviours":[{"register":2,'
     '"readSequence":[', "1", "]}]}]")
fill("devices", '"devices":[', '{"bus":6,"address":52}', "]")
# Volumes are at most 4096: each of them as big as the cap allows.
fill("volumes", '"volumes":[', '{"nvramFile":"' + "00" * 2040 + '"}', "]")
fill("calls", '"calls":[', '{"slot":"ReadRegister","register":2}', "]")
# One long byte string: the blob of the nvram file.
fill("nvramFile", '"volumes":[{"nvramFile":"', "0" * (cap - 64), '"}]')
with open(f"{work}/vcd.json", "w") as out:
    out.write(head + '"calls":[' + ",".join(['{"slot":"InitializeDevice"}'] * 2000) + "]}")
with open(f"{work}/stuck.json", "w") as out:
    out.write(head + '"controllers":[{"bus":6,"stuckActive":true}],'
              '"calls":[{"slot":"InitializeDevice"}]}')
EOF

printf '%-14s %-15s %10s %10s %6s\n' scenario option "peak MiB" seconds exit
run() {
  local name="$1"
  shift
  local status=0
  /usr/bin/time -f '%M %e' -o "$work/time" timeout "$limit" "$pmicsim" "$@" \
    >/dev/null 2>"$work/err" || status=$?
  local peak seconds
  read -r peak seconds < <(tail -n 1 "$work/time")
  [ "$status" -ne 124 ] || status=stopped
  awk -v n="$name" -v o="$option" -v p="$peak" -v s="$seconds" -v x="$status" \
    'BEGIN { printf "%-14s %-15s %10.1f %10s %6s\n", n, o, p / 1024, s, x }'
}
for field in sideband memory controllers behaviours readSequence devices volumes calls \
  nvramFile; do
  option=document run "$field" "$work/$field-document.json"
  option=--trace=results run "$field" --trace=results "$work/$field.json"
done
option=--vcd run vcd-2000 --trace=results --vcd "$work/out.vcd" "$work/vcd.json"
option=--cost run stuck-cost --cost "$work/stuck.json"
