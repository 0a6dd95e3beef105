#!/usr/bin/env bash
# pmicsim --against on the command line: every example's own waveform
# agrees with its scenario, whole; captures and options it cannot use get
# exit code 2 and one line on stderr; with the shipped images (IMAGE...),
# --image compares a capture with the image's own run.
#
#   AgainstTest.sh PMICSIM EXAMPLES [IMAGE...]
set -u
pmicsim="$1"
examples="$2"
shift 2
images=("$@")
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failed=0
fail() { echo "FAIL: $*"; failed=1; }

command -v sigrok-cli >/dev/null || { echo "FAIL: sigrok-cli is not installed"; exit 1; }

for scenario in "$examples"/*.json; do
  name="$(basename "$scenario" .json)"
  "$pmicsim" --vcd "$work/$name.vcd" "$scenario" >"$work/$name.report" || fail "$name: --vcd: exit $?"
  buses=()
  for bus in $(sed -n 's/^\$var wire 1 . i2c\([0-9]\)_scl \$end$/\1/p' "$work/$name.vcd"); do
    buses+=(--bus "$bus")
  done
  "$pmicsim" --against "$work/$name.vcd" "${buses[@]}" --full "$scenario" >"$work/out" 2>"$work/err"
  status=$?
  [ "${#buses[@]}" -gt 0 ] || fail "$name: the dump shows no bus"
  traced="$(grep -c '^ *\[[^]]*\] i2c [0-9]:' "$work/$name.report")"
  if [ "$traced" -eq 0 ]; then
    # A run without a transaction compares nothing, whatever the capture.
    [ "$status" -eq 2 ] && [ "$(wc -l <"$work/err")" -eq 1 ] && grep -q 'nothing to compare' "$work/err" ||
      fail "$name: a run without transactions: exit $status: $(cat "$work/err")"
    [ -s "$work/out" ] && fail "$name: a run without transactions printed a report"
    echo "$name: nothing to compare"
    continue
  fi
  [ "$status" -eq 0 ] || { fail "$name: exit $status: $(cat "$work/err")"; cat "$work/out"; continue; }
  agreed="$(sed -n 's/^  agrees: \([0-9]*\) of the driver.s \([0-9]*\) compared, all agree$/\1/p' "$work/out" | paste -sd+ | bc)"
  [ "$agreed" = "$traced" ] || fail "$name: $agreed transactions agree of the $traced traced"
  grep -q "^the capture agrees with the driver: $traced of the driver's $traced transactions compared" "$work/out" ||
    fail "$name: the verdict does not say what it compared: $(tail -1 "$work/out")"
  grep -qE 'other masters|before the driver|after the driver|shorter|changed|only in' "$work/out" &&
    fail "$name: its own waveform shows more than agreement: $(cat "$work/out")"
  # Without --bus, every bus the driver uses is compared by its --vcd names.
  if [ "${#buses[@]}" -gt 2 ]; then
    "$pmicsim" --against "$work/$name.vcd" "$scenario" >"$work/default" 2>"$work/err" ||
      fail "$name: without --bus: exit $?: $(cat "$work/err")"
    [ "$(grep -c "^bus [0-9] " "$work/default")" -eq "$((${#buses[@]} / 2))" ] ||
      fail "$name: without --bus not every bus is compared: $(cat "$work/default")"
  fi
  echo "$name: $agreed transactions agree"
done

v0="$examples/variant0-initialize.json"
# Channels by their number in the capture.
"$pmicsim" --against "$work/variant0-initialize.vcd" --bus 6:0:1 "$v0" >"$work/out" 2>"$work/err" ||
  fail "channels by number: exit $?: $(cat "$work/err")"

printf 'not a capture\n' >"$work/garbage.vcd"
printf '{"variant": 9}' >"$work/bad.json"
while IFS='|' read -r what expected args; do
  # shellcheck disable=SC2086
  timeout 20 "$pmicsim" $args >"$work/out" 2>"$work/err"
  status=$?
  [ "$status" -eq 2 ] || fail "$what: exit $status, expected 2"
  [ "$(wc -l <"$work/err")" -eq 1 ] || fail "$what: expected one line on stderr: $(cat "$work/err")"
  grep -q -- "$expected" "$work/err" || fail "$what: $(cat "$work/err")"
done <<EOF2
a missing capture|missing.vcd: cannot read the capture|--against $work/missing.vcd $v0
a directory|not a regular file|--against $work $v0
a file sigrok-cli cannot read|garbage.vcd: sigrok-cli cannot read it|--against $work/garbage.vcd $v0
a channel the capture lacks|no channel "D0" (its channels: i2c6_scl, i2c6_sda)|--against $work/variant0-initialize.vcd --bus 6:D0:D1 $v0
a channel number past the last|no channel "2"|--against $work/variant0-initialize.vcd --bus 6:0:2 $v0
a scenario it cannot use|bad.json: variant|--against $work/variant0-initialize.vcd $work/bad.json
--full without --against|usage:|--full $v0
--against with --vcd|usage:|--against $work/variant0-initialize.vcd --vcd $work/x.vcd $v0
a bus past row 6|usage:|--against $work/variant0-initialize.vcd --bus 7 $v0
a bus without its SDA|usage:|--against $work/variant0-initialize.vcd --bus 6:a $v0
a tolerance that is no number|usage:|--against $work/variant0-initialize.vcd --tolerance 5us $v0
EOF2

# Without sigrok-cli on PATH.
PATH=/nonexistent "$pmicsim" --against "$work/variant0-initialize.vcd" "$v0" >"$work/out" 2>"$work/err"
status=$?
[ "$status" -eq 2 ] && [ "$(wc -l <"$work/err")" -eq 1 ] && grep -q 'cannot run sigrok-cli' "$work/err" ||
  fail "no sigrok-cli: exit $status: $(cat "$work/err")"

# A capture whose name looks like an option or a command stays a file name.
cp "$work/variant0-initialize.vcd" "$work/-x; echo hi.vcd"
"$pmicsim" --against "$work/-x; echo hi.vcd" "$v0" >"$work/out" 2>"$work/err" ||
  fail "a capture with an odd name: exit $?: $(cat "$work/err")"

# The command line as people write it: --opt=value as well as --opt value.
"$pmicsim" --against="$work/variant0-initialize.vcd" --bus=6 --tolerance=5 --decode-limit=60 "$v0" \
  >"$work/out" 2>"$work/err" || fail "--opt=value: exit $?: $(cat "$work/err")"
"$pmicsim" --against "$work/variant0-initialize.vcd" --json "$v0" >"$work/out" 2>"$work/err" ||
  fail "--against --json: exit $?: $(cat "$work/err")"
head -c 1 "$work/out" | grep -q '{' && grep -q '"verdict": "the capture agrees' "$work/out" ||
  fail "--against --json: $(head -5 "$work/out")"

# Captures that would hold pmicsim without end, or take its memory: each
# is stopped with exit 2 and one line, and no sigrok-cli is left running.
# The endless capture keeps sigrok-cli decoding until it is stopped, so it
# gets the shortest limit; the sigrok-cli that hangs only sleeps, and its
# other limit shows that the message names the limit given.
printf '$timescale 1 ns $end\n$scope module m $end\n$var wire 1 ! i2c6_scl $end\n$var wire 1 " i2c6_sda $end\n$upscope $end\n$enddefinitions $end\n#0\n1!\n1"\n#18446744073709551615\n0!\n' >"$work/endless.vcd"
sed 's/\$var wire 1 \. i2c6_sda \$end/$var wire 1 . i2c6_scl $end/' "$work/variant0-initialize.vcd" >"$work/twice.vcd"
mkdir "$work/hangs" "$work/talks"
printf '#!/bin/sh\nexec sleep 600\n' >"$work/hangs/sigrok-cli"
printf '#!/bin/sh\nexec head -c 2000000000 /dev/zero\n' >"$work/talks/sigrok-cli"
chmod +x "$work/hangs/sigrok-cli" "$work/talks/sigrok-cli"
# Memory is held to 1 GB where the build can run under such a limit; the
# sanitizers' shadow memory alone needs more address space than that, so
# their build checks the time bounds only.
memory=1000000
if ! { (ulimit -v "$memory"; exec "$pmicsim" --help) >/dev/null 2>&1; } 2>/dev/null; then
  memory=unlimited
  echo "this build does not run under a 1 GB address-space limit: time bounds only"
fi
while IFS='|' read -r what expected path args; do
  start=$(date +%s)
  # shellcheck disable=SC2086
  (ulimit -v "$memory"; PATH="$path" exec timeout 60 "$pmicsim" $args) >"$work/out" 2>"$work/err"
  status=$?
  took=$(($(date +%s) - start))
  [ "$status" -eq 2 ] && [ "$(wc -l <"$work/err")" -eq 1 ] && grep -q -- "$expected" "$work/err" ||
    fail "$what: exit $status: $(head -c 300 "$work/err")"
  [ "$took" -le 15 ] || fail "$what: took $took s"
done <<EOF3
a last timestamp of 2^64 - 1|did not finish reading it within 1 s|$PATH|--against $work/endless.vcd --decode-limit 1 $v0
a sigrok-cli that hangs|did not finish reading it within 2 s|$work/hangs:$PATH|--against $work/variant0-initialize.vcd --decode-limit 2 $v0
a sigrok-cli that writes 2 GB without a newline|sigrok-cli|$work/talks:$PATH|--against $work/variant0-initialize.vcd --decode-limit 3 $v0
two channels of one name|two channels named "i2c6_scl"|$PATH|--against $work/twice.vcd $v0
EOF3
pgrep -f "$work/" >/dev/null && fail "a child of pmicsim is still running: $(pgrep -af "$work/")"

# The shipped images' own runs against captures: a board whose register
# 0x62 reads 0x04 where the example says 0x00 differs in the same two
# transactions as against the host build, and the image's own waveform
# agrees whole. The report names the driver it ran.
sed 's/"0x62": "0x00"/"0x62": "0x04"/' "$v0" >"$work/board.json"
cmp -s "$v0" "$work/board.json" && fail "the example no longer sets register 0x62 to 0x00"
"$pmicsim" --vcd "$work/board.vcd" "$work/board.json" >/dev/null || fail "board.vcd: exit $?"
"$pmicsim" --against "$work/board.vcd" "$v0" >"$work/host" 2>&1
[ $? -eq 1 ] || fail "the changed board against the host build: $(tail -1 "$work/host")"
grep -q '^driver the host build$' "$work/host" || fail "the report does not name the host build"
for image in "${images[@]}"; do
  arch="$(basename "$(dirname "$image")")"
  "$pmicsim" --image "$image" --vcd "$work/$arch.vcd" "$v0" >/dev/null || fail "$arch: --vcd: exit $?"
  "$pmicsim" --against "$work/$arch.vcd" --image "$image" --full "$v0" >"$work/out" 2>"$work/err" ||
    fail "$arch: its own waveform: exit $?: $(cat "$work/err")"
  grep -q "^driver the image $image$" "$work/out" || fail "$arch: the report does not name the image"
  grep -q "^the capture agrees with the driver: 23 of the driver's 23 transactions compared" "$work/out" ||
    fail "$arch: its own waveform: $(tail -1 "$work/out")"
  "$pmicsim" --against "$work/board.vcd" --image "$image" "$v0" >"$work/out" 2>&1
  [ $? -eq 1 ] || fail "$arch: the changed board: $(tail -1 "$work/out")"
  diff <(grep -v '^driver ' "$work/host") <(grep -v '^driver ' "$work/out") >/dev/null ||
    fail "$arch: the changed board compares otherwise than against the host build: $(diff "$work/host" "$work/out")"
  "$pmicsim" --against "$work/board.vcd" --image "$image" --json "$v0" >"$work/out" 2>&1
  grep -q "\"driverUnderTest\": \"the image $image\"" "$work/out" || fail "$arch: --json does not name the image"
  # An image whose entry point faults stops the run: the comparison ran
  # that image, not the host build.
  mkdir -p "$work/$arch"
  cp "$image" "${image%.efi}.map" "$work/$arch/"
  lfanew=$(od -An -tu4 -j 60 -N 4 "$image" | tr -d ' ')
  entry=$(od -An -tu4 -j $((lfanew + 40)) -N 4 "$image" | tr -d ' ')
  printf '\x0f\x0b' | dd of="$work/$arch/$(basename "$image")" bs=1 seek="$entry" conv=notrunc 2>/dev/null
  "$pmicsim" --against "$work/$arch.vcd" --image "$work/$arch/$(basename "$image")" "$v0" >"$work/out" 2>"$work/err"
  status=$?
  [ "$status" -eq 2 ] && [ "$(wc -l <"$work/err")" -eq 1 ] && grep -q "stopped" "$work/err" ||
    fail "$arch: an image that faults at its entry point: exit $status: $(cat "$work/err")"
  echo "$arch: the image's run compared"
done

[ "$failed" -eq 0 ] && echo "pmicsim --against: all checks passed"
exit "$failed"
