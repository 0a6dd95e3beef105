#!/usr/bin/env bash
# Runs the firmware suite: boots NvramSuite.efi with the driver's volume, the
# driver image and the blob on the boot drive, in the OVMF of the images'
# architecture (default ia32), shows the suite's lines, and fails on any
# failed case, on a missing closing line and on a time-out.
#
#   run-suite.sh [--arch ia32|x64] <NvramSuite.efi> <PmicNvramDxe.fv> <PmicNvramDxe.efi> <blob>
set -euo pipefail

usage() {
  echo "usage: run-suite.sh [--arch ia32|x64] <NvramSuite.efi> <PmicNvramDxe.fv>" \
    "<PmicNvramDxe.efi> <blob>" >&2
  exit 2
}
arch=ia32
if [ "${1:-}" = "--arch" ]; then
  [ $# -ge 2 ] || usage
  arch="$2"
  shift 2
fi
if [ $# -ne 4 ]; then
  usage
fi
here="$(cd "$(dirname "$0")" && pwd)"
suite="$1"
volume="$2"
driver="$3"
blob="$4"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
# The suite reads the blob under a fixed name.
cp "$blob" "$work/blob.bin"
log="$work/serial.log"

status=0
"$here/boot.sh" --arch "$arch" "$suite" "$log" "$volume" "$driver" "$work/blob.bin" || status=$?
touch "$log"

# The suite's own lines, from its banner on, without the console's CRs.
lines="$(tr -d '\r' <"$log" | sed -n '/^PmicNvramDxe firmware suite$/,$p')"
printf '%s\n' "$lines"

if [ "$status" -eq 124 ]; then
  echo "firmware suite: timed out" >&2
  exit 1
fi
if [ "$status" -ne 0 ]; then
  echo "firmware suite: qemu exited with status $status" >&2
  exit 1
fi
closing="$(printf '%s\n' "$lines" | grep -E '^[0-9]+ passed, [0-9]+ failed$' | tail -n 1 || true)"
if [ -z "$closing" ]; then
  echo "firmware suite: no closing line; the firmware said:" >&2
  tr -d '\r' <"$log" | tail -n 20 >&2
  exit 1
fi
if printf '%s\n' "$lines" | grep -q '^FAIL '; then
  exit 1
fi
case "$closing" in
  '0 passed, '*) echo "firmware suite: no case ran" >&2; exit 1 ;;
  *', 0 failed') exit 0 ;;
  *) exit 1 ;;
esac
