#!/usr/bin/env bash
# The main job's verdict in the real firmware: with the blob the volume
# carries it says the variable equals it and exits 0; with a blob one byte
# or one byte longer than that, it names where they part and exits 1.
#
#   ShowNvramTest.sh <NvramShow.efi> <PmicNvramDxe.fv> <PmicNvramDxe.efi> <blob>
set -u
here="$(cd "$(dirname "$0")" && pwd)"
show="$1" volume="$2" image="$3" blob="$4"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failed=0
fail() { echo "FAIL: $*"; failed=1; }

size=$(wc -c <"$blob")
cp "$blob" "$work/changed.bin"
printf '\377' | dd of="$work/changed.bin" bs=1 seek=$((size - 1)) conv=notrunc status=none
cmp -s "$blob" "$work/changed.bin" && printf '\376' |
  dd of="$work/changed.bin" bs=1 seek=$((size - 1)) conv=notrunc status=none
{ cat "$blob"; printf 'x'; } >"$work/longer.bin"

# What the firmware prints does not depend on the blob it is held against
# (each run boots the same volume, which carries the sample blob), so the
# firmware is booted once: show-nvram.sh runs from a copy beside a boot.sh
# that boots the real firmware the first time and hands that boot's serial
# output and status to the runs after it. A boot of anything else (other
# arguments, other bytes in a file it boots) boots for real.
cp "$here/show-nvram.sh" "$work/show-nvram.sh"
cat >"$work/boot.sh" <<'EOF'
#!/usr/bin/env bash
# boot.sh [--arch ARCH] <application.efi> <serial.log> [file...]
log="$2"
[ "$1" = --arch ] && log="$4"
inputs() {
  for argument in "$@"; do
    [ "$argument" = "$log" ] && continue
    echo "$argument"
    [ -f "$argument" ] && sha256sum <"$argument"
  done
}
if [ ! -f "$BOOTED/status" ] || ! inputs "$@" | cmp -s - "$BOOTED/inputs"; then
  status=0
  "$REAL_BOOT" "$@" || status=$?
  cp "$log" "$BOOTED/serial.log" 2>/dev/null || : >"$BOOTED/serial.log"
  echo "$status" >"$BOOTED/status"
  inputs "$@" >"$BOOTED/inputs"
fi
cp "$BOOTED/serial.log" "$log"
exit "$(cat "$BOOTED/status")"
EOF
chmod +x "$work/boot.sh"
mkdir "$work/booted"
export BOOTED="$work/booted" REAL_BOOT="$here/boot.sh"

# verdict BLOB EXIT PATTERN: the last line of the run against BLOB.
verdict() {
  "$work/show-nvram.sh" "$show" "$volume" "$image" "$1" >"$work/out" 2>&1
  local status=$?
  [ "$status" -eq "$2" ] || fail "$1: exit $status, expected $2"
  tail -n 1 "$work/out" | grep -q -- "$3" || fail "$1: last line: $(tail -n 1 "$work/out")"
}
verdict "$blob" 0 "^main: verdict: nvram equals .*, all $size bytes compared$"
verdict "$work/changed.bin" 1 \
  "^main: verdict: nvram differs from .*: first difference at byte $((size - 1)) of $size$"
verdict "$work/longer.bin" 1 \
  "^main: verdict: nvram differs from .*: $size bytes published, $((size + 1)) in the blob"
grep -q "^main: the image is $(wc -c <"$image") bytes as a file and [0-9]* bytes loaded: its SizeOfImage" \
  "$work/out" || fail "the two sizes are not explained: $(cat "$work/out")"

[ "$failed" -eq 0 ] && echo "main job's verdict: all checks passed"
exit "$failed"
