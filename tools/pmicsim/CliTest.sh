#!/usr/bin/env bash
# The command line of pmicsim: exit codes, the one-line error on stderr, and
# a clean run of every shipped example in each output form.
set -u
pmicsim="$1"
examples="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failed=0
fail() { echo "FAIL: $*"; failed=1; }

for scenario in "$examples"/*.json; do
  for options in "" "--json" "--trace=results" "--trace=all"; do
    # shellcheck disable=SC2086
    if ! "$pmicsim" $options "$scenario" >"$work/out" 2>"$work/err"; then
      fail "$(basename "$scenario") $options: exit $?: $(cat "$work/err")"
    fi
    [ -s "$work/err" ] && fail "$(basename "$scenario") $options wrote to stderr"
  done
done

"$pmicsim" "$examples/variant4-initialize.json" | grep -q '^  .*sb w 04:10E 00000000$' ||
  fail "variant 4 example does not show the write of 04:10E"

printf '{"variant": 0, "calls": [{"slot": "Nope"}]}' >"$work/bad.json"
"$pmicsim" "$work/bad.json" >"$work/out" 2>"$work/err"
status=$?
[ "$status" -eq 2 ] || fail "unknown slot: exit $status, expected 2"
[ "$(wc -l <"$work/err")" -eq 1 ] || fail "unknown slot: expected one line on stderr"
grep -q 'calls\[0\].slot: unknown slot "Nope"' "$work/err" || fail "unknown slot: $(cat "$work/err")"
grep -q '(slots: ReadRegister, WriteRegister, .*GetStatusBitF)' "$work/err" ||
  fail "unknown slot: the slots are not listed: $(cat "$work/err")"
[ -s "$work/out" ] && fail "unknown slot: wrote a report"

printf '{"variant": ' >"$work/broken.json"
"$pmicsim" "$work/broken.json" >/dev/null 2>"$work/err"
status=$?
[ "$status" -eq 2 ] || fail "malformed JSON: exit $status, expected 2"
grep -q 'malformed JSON' "$work/err" || fail "malformed JSON: $(cat "$work/err")"

# Files and options it cannot use: exit 2 and one line on stderr, at once
# (the dump's place before the run), and nothing changed.
mkfifo "$work/fifo"
cp "$examples/variant0-initialize.json" "$work/s.json"
printf 'keep' >"$work/target"
ln -s "$work/target" "$work/link.vcd"
while IFS='|' read -r what expected args; do
  # shellcheck disable=SC2086
  timeout 10 "$pmicsim" $args >"$work/out" 2>"$work/err"
  status=$?
  [ "$status" -eq 2 ] || fail "$what: exit $status, expected 2"
  [ "$(wc -l <"$work/err")" -eq 1 ] || fail "$what: expected one line on stderr"
  grep -q -- "$expected" "$work/err" || fail "$what: $(cat "$work/err")"
  [ -s "$work/out" ] && fail "$what: a report was printed before the refusal"
done <<EOF
missing file|cannot read the scenario: No such file or directory|$work/missing.json
a directory|cannot read the scenario: Is a directory|$work
a file without end|larger than 16 MiB|/dev/zero
unknown option|unknown option "--colour"; usage:|--colour $examples/variant4-initialize.json
unknown level|unknown trace level "loud" (results, wire, compact or all); usage:|--trace=loud $examples/variant4-initialize.json
two scenarios|one scenario file at a time (2 given).*; usage:|$examples/variant4-initialize.json $examples/variant4-initialize.json
no scenario|no scenario file given; usage:|--json
--vcd without its file|--vcd needs the file to write; usage:|$examples/variant4-initialize.json --vcd
--vcd twice|--vcd given twice; usage:|--vcd $work/a.vcd --vcd $work/b.vcd $examples/variant4-initialize.json
--cost with --json|--cost does not take --json; usage:|--cost --json $examples/variant4-initialize.json
--cost with --vcd|--cost does not take --vcd; usage:|--cost --vcd $work/a.vcd $examples/variant4-initialize.json
--against without its capture|--against needs the capture to compare; usage:|$examples/variant4-initialize.json --against
--bus without --against|go with --against; usage:|--bus 6 $examples/variant4-initialize.json
--vcd to a directory|cannot write the waveforms: it exists and is not a regular file|--vcd $work $examples/variant0-initialize.json
--vcd to a FIFO|cannot write the waveforms: it exists and is not a regular file|--vcd $work/fifo $examples/variant0-initialize.json
--vcd to a link|cannot write the waveforms: it exists and is not a regular file|--vcd $work/link.vcd $examples/variant0-initialize.json
--vcd in a missing directory|cannot write the waveforms: No such file|--vcd $work/none/v.vcd $examples/variant0-initialize.json
--cost on a file it cannot read|cannot read the scenario|--cost $examples/variant4-initialize.json $work/missing.json
--vcd to the scenario|s.json: cannot write the waveforms: it is the scenario|--vcd $work/s.json $work/s.json
--vcd to the scenario spelt otherwise|cannot write the waveforms: it is the scenario|--vcd $work/./s.json $work/s.json
EOF
cmp -s "$work/s.json" "$examples/variant0-initialize.json" || fail "--vcd to the scenario changed it"

# --image: what cannot be run is refused with one line, before any report.
# The 32-bit build runs no images and says so for any image.
v0="$examples/variant0-initialize.json"
"$pmicsim" --image "$v0" "$v0" >/dev/null 2>"$work/err"
if grep -q "this build runs no images" "$work/err"; then
  echo "this build runs no images: the 64-bit build checks --image's refusals"
else
  while IFS='|' read -r what expected args; do
    # shellcheck disable=SC2086
    timeout 10 "$pmicsim" $args >"$work/out" 2>"$work/err"
    status=$?
    [ "$status" -eq 2 ] || fail "$what: exit $status, expected 2"
    [ "$(wc -l <"$work/err")" -eq 1 ] || fail "$what: expected one line on stderr: $(cat "$work/err")"
    grep -q -- "$expected" "$work/err" || fail "$what: $(cat "$work/err")"
    [ -s "$work/out" ] && fail "$what: a report was printed before the refusal"
  done <<IMAGES
--image of a missing file|missing.efi: cannot open the image: No such file or directory|--image $work/missing.efi $v0
--image of a file that is no image|no MZ header|--image $v0 $v0
--image given twice|--image given twice; usage:|--image $work/a.efi --image $work/b.efi $v0
--image of a missing file with --against|missing.efi: cannot open the image|--image $work/missing.efi --against $work/a.vcd $v0
IMAGES
fi
"$pmicsim" --vcd '' "$examples/variant0-initialize.json" >"$work/out" 2>"$work/err"
status=$?
[ "$status" -eq 2 ] && [ ! -s "$work/out" ] && [ "$(wc -l <"$work/err")" -eq 1 ] &&
  grep -q -- "--vcd needs the name of the file to write, not an empty one; usage:" "$work/err" ||
  fail "--vcd '': exit $status, $(cat "$work/err")"
[ -z "$(find . "$work" -maxdepth 1 -name '.pmicsim-*')" ] || fail "--vcd '': left a temporary file"

# The waveforms: a dump with one SCL/SDA pair per bus that carried traffic.
"$pmicsim" --vcd "$work/v0.vcd" "$examples/variant0-initialize.json" >/dev/null ||
  fail "--vcd: exit $?"
grep -q '^\$timescale 1 ns \$end$' "$work/v0.vcd" || fail "--vcd: no nanosecond timescale"
[ "$(grep -c '^\$var wire 1 . i2c6_s[cd][la] \$end$' "$work/v0.vcd")" -eq 2 ] ||
  fail "--vcd: expected i2c6_scl and i2c6_sda, and no other bus"
[ "$(grep -c '^\$var' "$work/v0.vcd")" -eq 2 ] || fail "--vcd: signals of a bus without traffic"
"$pmicsim" --vcd "$work/v4.vcd" "$examples/variant4-initialize.json" >/dev/null ||
  fail "--vcd without I2C traffic: exit $?"
[ "$(grep -c '^\$var wire 1 . i2c6_s[cd][la] \$end$' "$work/v4.vcd")" -eq 2 ] ||
  fail "--vcd without I2C traffic: bus 6 is not shown idle"
[ -p "$work/fifo" ] && [ -L "$work/link.vcd" ] && [ "$(cat "$work/target")" = keep ] ||
  fail "--vcd: a FIFO or a link at the dump's place was changed"
[ -z "$(find "$work" -name '.pmicsim-*')" ] || fail "--vcd: a temporary file was left behind"
# A dump that cannot be written whole (here a file-size limit) is exit 2
# with one line, and leaves neither the dump nor its temporary file.
(trap '' XFSZ; ulimit -f 8; exec "$pmicsim" --vcd "$work/cut.vcd" \
  "$examples/variant2-initialize-profile-a.json") >/dev/null 2>"$work/err"
status=$?
[ "$status" -eq 2 ] && [ "$(wc -l <"$work/err")" -eq 1 ] &&
  grep -q 'cannot write the waveforms to' "$work/err" ||
  fail "--vcd past a size limit: exit $status: $(cat "$work/err")"
[ ! -e "$work/cut.vcd" ] && [ -z "$(find "$work" -name '.pmicsim-*')" ] ||
  fail "--vcd past a size limit left a file behind"
# A run stopped while it writes its dump (a kill, a hang-up, a closed pipe)
# leaves neither the dump nor its temporary file.
{
  printf '{"variant": 0, "calls": ['
  for index in $(seq 30000); do printf '{"slot": "ReadMeasurementA"},'; done
  printf '{"slot": "ReadMeasurementA"}]}'
} >"$work/long.json"
for signal in TERM HUP; do
  "$pmicsim" --vcd "$work/stopped.vcd" "$work/long.json" >/dev/null 2>&1 &
  runner=$!
  for _ in $(seq 100); do
    [ -n "$(find "$work" -name '.pmicsim-*')" ] && break
    sleep 0.05
  done
  kill -"$signal" "$runner"
  wait "$runner"
  status=$?
  [ "$status" -eq $((128 + $(kill -l "$signal"))) ] || fail "--vcd stopped by SIG$signal: exit $status"
  [ ! -e "$work/stopped.vcd" ] && [ -z "$(find "$work" -name '.pmicsim-*')" ] ||
    fail "--vcd stopped by SIG$signal left a file behind"
done
"$pmicsim" --vcd "$work/piped.vcd" "$work/long.json" | head -c 1 >/dev/null
[ ! -e "$work/piped.vcd" ] && [ -z "$(find "$work" -name '.pmicsim-*')" ] ||
  fail "--vcd with its report's pipe closed left a file behind"

# The boot-cost table: a row for each initialisation and each call that
# waits or polls of its own, over several scenarios.
"$pmicsim" --cost "$examples"/*.json >"$work/cost" 2>"$work/err" || fail "--cost: exit $?"
head -1 "$work/cost" | grep -q 'virtual us.*bound us.*ratio' || fail "--cost: no header"
# Each row names its call by its number in the scenario, as the report does.
grep -q '^variant0-initialize  *2: InitializeDevice ' "$work/cost" || fail "--cost: no variant 0 row"
grep -q '^variant4-initialize  *1: InitializeDevice ' "$work/cost" || fail "--cost: no variant 4 row"
grep -q '^variant0-initialize  *4: ReadMeasurementA ' "$work/cost" || fail "--cost: a poll is missing"
grep -q '^variant0-initialize  *[0-9]*: GetDeviceIdentity ' "$work/cost" && fail "--cost: a call that neither waits nor polls"

for help in --help -h; do
  "$pmicsim" "$help" >"$work/out" 2>"$work/err"
  status=$?
  [ "$status" -eq 0 ] || fail "$help: exit $status, expected 0"
  grep -q '^usage: pmicsim' "$work/out" || fail "$help: no usage on stdout"
  [ -s "$work/err" ] && fail "$help wrote to stderr"
  # Each option with what it does.
  for option in --json --trace --vcd --cost --against --bus --capture-format --full --tolerance \
    --decode-limit --help --version; do
    grep -A1 -- "^  \(-h, \)\?$option\b" "$work/out" | tail -1 | grep -q '^      [a-z]' ||
      fail "$help does not describe $option"
  done
done
"$pmicsim" --version >"$work/out" 2>&1 && grep -q '^pmicsim [0-9]' "$work/out" ||
  fail "--version: $(cat "$work/out")"
# An option's value after a space or after '='.
"$pmicsim" --trace compact "$examples/variant4-initialize.json" >"$work/a" &&
  "$pmicsim" --trace=compact "$examples/variant4-initialize.json" >"$work/b" && cmp -s "$work/a" "$work/b" ||
  fail "--trace compact and --trace=compact differ"
"$pmicsim" --json=yes "$examples/variant4-initialize.json" >/dev/null 2>"$work/err"
[ $? -eq 2 ] && grep -q -- '--json takes no value; usage:' "$work/err" || fail "--json=yes: $(cat "$work/err")"

# A report whose trace lines cannot all be kept or written is exit 1 with
# one line on stderr that says what was lost: a file-size limit of 64 KiB,
# under the 1 MiB a piece keeps in memory, stops the report on stdout; one
# of 2 MiB, the lines a long call spills to its temporary file.
never="$work/never.json"
printf '{"variant": 0, "controllers": [{"bus": 6, "stuckActive": true}], "calls": [{"slot": "ReadRegister", "register": "0x12"}]}' >"$never"
(ulimit -f 64; exec "$pmicsim" --trace=all "$never" >"$work/out" 2>"$work/err")
status=$?
[ "$status" -eq 1 ] || fail "report over the file-size limit: exit $status, expected 1"
[ "$(wc -l <"$work/err")" -eq 1 ] || fail "report over the file-size limit: expected one line on stderr"
grep -q 'lost' "$work/err" || fail "report over the file-size limit: $(cat "$work/err")"
(ulimit -f 2048; exec "$pmicsim" --trace=all "$never" >/dev/null 2>"$work/err")
status=$?
[ "$status" -eq 1 ] || fail "spill over the file-size limit: exit $status, expected 1"
grep -q 'trace lines lost, from call 1 on' "$work/err" || fail "spill over the file-size limit: $(cat "$work/err")"

[ "$failed" -eq 0 ] && echo "pmicsim command line: all checks passed"
exit "$failed"
