#!/usr/bin/env bash
# Boots a UEFI application under QEMU (TCG) in Debian's OVMF firmware of the
# given architecture (default ia32; x64 is the 64-bit build).
#
#   boot.sh [--arch ia32|x64] <application.efi> <serial.log> [file...]
#
# The boot drive is a FAT image built here without root (mtools): the
# application as \EFI\BOOT\BOOTIA32.EFI (BOOTX64.EFI on x64), which the boot
# manager starts on its own, and the given files in \nvram\. Everything the
# firmware writes to COM1 goes to <serial.log>. Exits 0 once the machine has
# powered off or reset, 124 when it did not within PMIC_QEMU_TIMEOUT seconds
# (default 120).
set -euo pipefail

usage() {
  echo "usage: boot.sh [--arch ia32|x64] <application.efi> <serial.log> [file...]" >&2
  exit 2
}
arch=ia32
if [ "${1:-}" = "--arch" ]; then
  [ $# -ge 2 ] || usage
  arch="$2"
  shift 2
fi
# Both are the secure-boot builds with an empty variable store: the store
# lives in SMM, and with no keys enrolled unsigned images start.
case "$arch" in
  ia32)
    firmware=/usr/share/OVMF/OVMF32_CODE_4M.secboot.fd
    vars_template=/usr/share/OVMF/OVMF32_VARS_4M.fd
    qemu=qemu-system-i386
    boot_name=BOOTIA32.EFI
    ;;
  x64)
    firmware=/usr/share/OVMF/OVMF_CODE_4M.secboot.fd
    vars_template=/usr/share/OVMF/OVMF_VARS_4M.fd
    qemu=qemu-system-x86_64
    boot_name=BOOTX64.EFI
    ;;
  *) usage ;;
esac
if [ $# -lt 2 ]; then
  usage
fi
app="$1"
log="$2"
shift 2

limit="${PMIC_QEMU_TIMEOUT:-120}"
case "$limit" in
  '' | *[!0-9]*) echo "boot.sh: PMIC_QEMU_TIMEOUT must be a number of seconds" >&2; exit 2 ;;
esac
for needed in "$app" "$firmware" "$vars_template" "$@"; do
  if [ ! -f "$needed" ]; then
    echo "boot.sh: missing $needed" >&2
    exit 2
  fi
done

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

export MTOOLS_SKIP_CHECK=1
drive="$work/drive.img"
truncate -s 16M "$drive"
mformat -i "$drive" -N 504D4943 -v PMICNVRAM ::
mmd -i "$drive" ::/EFI ::/EFI/BOOT ::/nvram
mcopy -i "$drive" "$app" "::/EFI/BOOT/$boot_name"
for file in "$@"; do
  mcopy -i "$drive" "$file" "::/nvram/$(basename "$file")"
done

# Each boot starts from an empty variable store.
cp "$vars_template" "$work/vars.fd"
chmod u+w "$work/vars.fd"

# The secure-boot build keeps its variable store in SMM: q35 with SMM and
# the flash's secure mode. -no-reboot turns a reset into an exit, so that a
# crashed boot ends as quickly as a good one.
# PMIC_QEMU_ARGS adds options, e.g. "-s -S" for gdb (docs/debugging.md).
# shellcheck disable=SC2086
status=0
timeout -k 5 "$limit" "$qemu" ${PMIC_QEMU_ARGS:-} \
  -machine q35,smm=on -accel tcg -m 256 -nodefaults -display none -no-reboot \
  -global driver=cfi.pflash01,property=secure,value=on \
  -drive if=pflash,format=raw,unit=0,readonly=on,file="$firmware" \
  -drive if=pflash,format=raw,unit=1,file="$work/vars.fd" \
  -drive if=none,id=bootdrive,format=raw,file="$drive" \
  -device ide-hd,drive=bootdrive,bus=ide.0 \
  -serial file:"$log" || status=$?
# Killed after the grace period counts as the time-out too.
if [ "$status" -eq 137 ]; then
  status=124
fi
exit $status
