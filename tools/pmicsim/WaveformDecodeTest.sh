#!/usr/bin/env bash
# The waveforms of every example, decoded by sigrok's I2C decoder, read
# transaction by transaction exactly as pmicsim's own trace: addresses,
# directions, bytes, refused addresses and bytes, reads that never
# delivered, and a bus left held.
set -u
pmicsim="$1"
examples="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failed=0
fail() { echo "FAIL: $*"; failed=1; }

command -v sigrok-cli >/dev/null || { echo "FAIL: sigrok-cli is not installed"; exit 1; }

# sigrok's annotations of one bus ("S-E i2c-1: Address write: 6E") as the
# trace's lines ("i2c 6:6E w 12 r 07"), each after the sample it starts at.
# A NACK after a byte read is the controller ending its read; after an
# address or a byte written it is the device refusing it. A read address
# taken and then a stop with no byte is a read that never delivered.
to_trace_lines() {
  awk -v bus="$1" '
    function finish(suffix) { if (open) print start, line suffix; open = 0 }
    {
      split($1, span, "-"); text = $0; sub(/^[^:]*: /, "", text)
    }
    text == "Start" { finish(" ..."); open = 1; start = span[1]; line = ""; last = ""; next }
    text ~ /^Address (read|write): / {
      direction = text ~ /read/ ? "r" : "w"
      if (line == "") line = "i2c " bus ":" substr(text, length(text) - 1)
      line = line " " direction; last = "address-" direction; next
    }
    text ~ /^Data (read|write): / { line = line " " substr(text, length(text) - 1); last = text ~ /read/ ? "read" : "write"; next }
    text == "NACK" { if (last != "read") line = line " nack"; next }
    text == "Stop" { finish(last == "address-r" ? " --" : ""); next }
    END { finish(" ...") }
  '
}

# The decoded transactions of example Name against its trace.
compare() {
  local name="$1"
  if [ ! -s "$work/$name.expected" ] && [ -s "$work/$name.actual" ]; then
    fail "$name: the waveforms carry transactions the trace does not show"
  fi
  if ! diff -u "$work/$name.expected" "$work/$name.actual" >"$work/$name.diff"; then
    fail "$name: decoded waveforms differ from the trace (- trace, + decoded):"
    cat "$work/$name.diff"
  else
    echo "$name: $(wc -l <"$work/$name.expected") transactions decode as traced"
  fi
}

for scenario in "$examples"/*.json; do
  name="$(basename "$scenario" .json)"
  if ! "$pmicsim" --vcd "$work/$name.vcd" "$scenario" >"$work/$name.report" 2>"$work/err"; then
    fail "$name: pmicsim failed: $(cat "$work/err")"
    continue
  fi
  # The decode command of docs/pmicsim.md, as it stands, reads every dump,
  # one of a run without traffic too.
  sigrok-cli -i "$work/$name.vcd" -P i2c:scl=i2c6_scl:sda=i2c6_sda -A i2c=addr-data \
    >"$work/$name.docs" 2>"$work/err" ||
    fail "$name: the decode command of docs/pmicsim.md failed: $(cat "$work/err")"
  sed -n 's/^ *\[[^]]*\] \(i2c [0-9]:.*\)$/\1/p' "$work/$name.report" >"$work/$name.expected"
  # shellcheck disable=SC2016 # the pattern's $ are sed's
  buses="$(sed -n 's/^\$var wire 1 . i2c\([0-9]\)_scl \$end$/\1/p' "$work/$name.vcd" | paste -sd' ')"
  if [ "$buses" = 6 ]; then
    # A dump of bus 6 alone: what that command printed, every sample read,
    # is its transactions in their order.
    to_trace_lines 6 <"$work/$name.docs" | cut -d' ' -f2- >"$work/$name.actual"
    compare "$name"
    continue
  fi
  : >"$work/$name.decoded"
  for bus in $buses; do
    # Idle stretches (the driver's long waits) are cut to 10 us of samples:
    # the decoder goes by edges, and millions of idle samples only cost time.
    if ! sigrok-cli -i "$work/$name.vcd" -I vcd:compress=10000 \
      -P "i2c:scl=i2c${bus}_scl:sda=i2c${bus}_sda" \
      -A i2c=addr-data --protocol-decoder-samplenum >"$work/$name.$bus.annotations" 2>"$work/err"; then
      fail "$name: sigrok-cli failed on bus $bus: $(cat "$work/err")"
    fi
    to_trace_lines "$bus" <"$work/$name.$bus.annotations" >>"$work/$name.decoded"
  done
  sort -s -n -k1,1 "$work/$name.decoded" | cut -d' ' -f2- >"$work/$name.actual"
  compare "$name"
done

# The examples between them show every kind of ending.
cat "$work"/*.expected >"$work/all"
for kind in ' w nack$' ' [0-9A-F][0-9A-F] nack$' ' r --$' ' r [0-9A-F][0-9A-F]$'; do
  grep -q -- "$kind" "$work/all" || fail "no example shows a transaction matching '$kind'"
done

[ "$failed" -eq 0 ] && echo "waveforms: every example decodes to its trace"
exit "$failed"
