#!/usr/bin/env bash
# Builds minimal EDK II platforms around the binary module exactly as the
# module's README tells an integrator, with EDK II's own build command, and
# checks each flash image the builds make with fvcompare: the driver file's
# DXE_DEPEX and PE32 sections (GenFv's rebase undone) and the blob's RAW
# section byte for byte against the module's files. Each wrong form of the
# FDF lines the README warns about must stop the build with the message the
# README quotes for it.
#
#   scripts/edk2-check.sh <module-dir> <fvcompare> <work-dir>
#
# EDK2_DIR names the EDK II tree (BaseTools/, MdePkg/, edksetup.sh). Its
# BaseTools, MdePkg/Include and MdePkg/MdePkg.dec are copied into
# <work-dir>/edk2 once, where the C tools GenFds runs are built; a changed
# EDK2_DIR copies afresh. Without EDK2_DIR the check says so and exits 77
# (skipped).
set -euo pipefail

if [ $# -ne 3 ]; then
  echo "usage: $0 <module-dir> <fvcompare> <work-dir>" >&2
  exit 2
fi
module="$(cd "$1" && pwd)"
fvcompare="$2"
work="$3"
readme="$module/README.md"

if [ -z "${EDK2_DIR:-}" ]; then
  echo "edk2-check: skipped, no EDK II tree: set EDK2_DIR to an EDK II checkout"
  exit 77
fi
if [ ! -f "$EDK2_DIR/edksetup.sh" ] || [ ! -d "$EDK2_DIR/BaseTools" ] ||
  [ ! -f "$EDK2_DIR/MdePkg/MdePkg.dec" ]; then
  echo "edk2-check: EDK2_DIR=$EDK2_DIR is no EDK II tree (edksetup.sh, BaseTools/, MdePkg/)"
  exit 1
fi
source_tree="$(cd "$EDK2_DIR" && pwd)"
mkdir -p "$work"
work="$(cd "$work" && pwd)"
tree="$work/edk2"

# ---------------------------------------------------------------------------
# The cases, one row each:
#   name; architectures; target; volume; DSC; FDF lines; expected
# volume: "placed", an FV at a base address in the FD, which GenFv rebases;
#   "unrebased", the same with FvForceRebase = FALSE.
# DSC: "fdf-only" as the README says, or "listed" (also in [Components]).
# FDF lines: "readme", the README's lines for the platform's architectures;
#   the wrong forms: "no-use" (the one-architecture lines in a platform of
#   two), "use-first" (USE before RuleOverride), "no-override" (without
#   RuleOverride = BINARY), "no-rule" (the README's lines in an FDF without
#   the rule block).
# expected: "rebased ARCH" or "unrebased ARCH", the FD holds the module's
#   files for ARCH; otherwise the first column of the README's row of wrong
#   forms whose quoted messages the build must print.
cases=(
  "ia32-debug;IA32;DEBUG;placed;fdf-only;readme;rebased IA32"
  "ia32-release;IA32;RELEASE;placed;fdf-only;readme;rebased IA32"
  "x64-debug;X64;DEBUG;placed;fdf-only;readme;rebased X64"
  "x64-release;X64;RELEASE;placed;fdf-only;readme;rebased X64"
  "ia32-unrebased;IA32;DEBUG;unrebased;fdf-only;readme;unrebased IA32"
  "x64-unrebased;X64;RELEASE;unrebased;fdf-only;readme;unrebased X64"
  "two-archs;IA32 X64;DEBUG;placed;fdf-only;readme;rebased X64"
  "listed-in-dsc;X64;DEBUG;placed;listed;readme;rebased X64"
  "two-archs-listed-in-dsc;IA32 X64;RELEASE;placed;listed;readme;rebased X64"
  "two-archs-no-use;IA32 X64;DEBUG;placed;fdf-only;no-use;\`-a IA32 -a X64\` without \`USE\`"
  "two-archs-no-use-listed;IA32 X64;DEBUG;placed;listed;no-use;the same, the module also listed in the DSC"
  "use-first;IA32 X64;DEBUG;placed;fdf-only;use-first;\`USE\` before \`RuleOverride\`"
  "no-override;X64;DEBUG;placed;fdf-only;no-override;no \`RuleOverride = BINARY\` and no rule for DXE drivers"
  "no-rule;X64;DEBUG;placed;fdf-only;no-rule;no \`[Rule.Common.DXE_DRIVER.BINARY]\`"
)

# ---------------------------------------------------------------------------
# What the module's README says: its code blocks (the FDF lines for one
# architecture, for two, the rule block) and its quoted messages.

# The code block of the README whose first line matches Pattern (awk).
readme_block() {
  awk -v pattern="$1" '
    /^```/ { if (inside) { if (match_first) { printf "%s", text; found++ } inside = 0; next }
             inside = 1; text = ""; first = 1; next }
    inside { if (first) { match_first = ($0 ~ pattern); first = 0 } text = text $0 "\n" }
    END { exit found == 1 ? 0 : 1 }' "$readme"
}

# The quoted messages ("...") of the README's table row whose first cell is Form.
readme_messages() {
  awk -F'|' -v form="$1" '
    { cell = $2; gsub(/^ +| +$/, "", cell) }
    NF >= 4 && cell == form {
      rest = $3
      while (match(rest, /"[^"]+"/)) { print substr(rest, RSTART + 1, RLENGTH - 2); rest = substr(rest, RSTART + RLENGTH) }
      found++
    }
    END { exit found == 1 ? 0 : 1 }' "$readme"
}

one_arch_lines="$(readme_block '^INF RuleOverride = BINARY [^U]')" ||
  { echo "edk2-check: $readme shows no one block of FDF lines for one architecture"; exit 1; }
two_arch_lines="$(readme_block '^INF .*USE = X64')" ||
  { echo "edk2-check: $readme shows no one block of FDF lines with USE = X64"; exit 1; }
rule_block="$(readme_block '^\[Rule\.Common\.DXE_DRIVER\.BINARY\]')" ||
  { echo "edk2-check: $readme shows no one rule block"; exit 1; }

# ---------------------------------------------------------------------------
# The EDK II tree, copied once, with the C tools GenFds runs.
if [ "$(cat "$tree/.copied-from" 2>/dev/null)" != "$source_tree" ]; then
  rm -rf "$tree"
  mkdir -p "$tree/MdePkg"
  cp -r "$source_tree/BaseTools" "$source_tree/edksetup.sh" "$tree/"
  cp -r "$source_tree/MdePkg/Include" "$source_tree/MdePkg/MdePkg.dec" "$tree/MdePkg/"
  if ! make -C "$tree/BaseTools/Source/C" -j"$(nproc)" APPLICATIONS="GenFfs GenFv GenSec" \
    >"$work/basetools.log" 2>&1; then
    echo "edk2-check: building EDK II's C tools failed ($work/basetools.log):"
    tail -n 20 "$work/basetools.log"
    exit 1
  fi
  # BaseTools' Python, compiled once: each case's build command would
  # otherwise compile every module it imports afresh, half its time (the
  # cases start side by side, and with PYTHONDONTWRITEBYTECODE set no
  # build keeps what it compiled).
  if ! python3 -m compileall -q "$tree/BaseTools/Source/Python" >>"$work/basetools.log" 2>&1; then
    echo "edk2-check: compiling EDK II's Python tools failed ($work/basetools.log):"
    tail -n 20 "$work/basetools.log"
    exit 1
  fi
  echo "$source_tree" >"$tree/.copied-from"
fi

# ---------------------------------------------------------------------------
# One case: its workspace (the module copied to the top, as the README
# says, and the platform), the build, and the verdict in <case>/verdict.

platform_guid=7D2C4E6A-1B3F-4A59-8E0D-C61F2B9A4E37

write_platform() {
  local dir="$1" archs="$2" volume="$3" dsc="$4" form="$5"
  mkdir -p "$dir/CheckPlatform"
  local supported="${archs// /|}"
  cat >"$dir/CheckPlatform/CheckPlatform.dsc" <<EOF
[Defines]
  PLATFORM_NAME           = CheckPlatform
  PLATFORM_GUID           = $platform_guid
  PLATFORM_VERSION        = 0.1
  DSC_SPECIFICATION       = 0x00010005
  OUTPUT_DIRECTORY        = Build/CheckPlatform
  SUPPORTED_ARCHITECTURES = $supported
  BUILD_TARGETS           = DEBUG|RELEASE
  SKUID_IDENTIFIER        = DEFAULT
  FLASH_DEFINITION        = CheckPlatform/CheckPlatform.fdf
EOF
  if [ "$dsc" = listed ]; then
    printf '\n[Components]\n  PmicNvramDxe/PmicNvramDxe.inf\n' >>"$dir/CheckPlatform/CheckPlatform.dsc"
  fi
  local lines
  case "$form" in
  readme) [ "$archs" = "IA32 X64" ] && lines="$two_arch_lines" || lines="$one_arch_lines" ;;
  no-use | no-rule) lines="$one_arch_lines" ;;
  use-first) lines="$(sed 's/RuleOverride = BINARY USE = X64/USE = X64 RuleOverride = BINARY/' <<<"$two_arch_lines")" ;;
  no-override) lines="$(sed 's/RuleOverride = BINARY //' <<<"$one_arch_lines")" ;;
  esac
  {
    cat <<EOF
[FD.CHECKPLATFORM]
BaseAddress   = 0xFF000000
Size          = 0x00100000
ErasePolarity = 1
BlockSize     = 0x1000
NumBlocks     = 0x100

0x00000000|0x00100000
FV = DXEFV

[FV.DXEFV]
FvAlignment        = 16
$([ "$volume" = unrebased ] && echo "FvForceRebase      = FALSE")
ERASE_POLARITY     = 1
MEMORY_MAPPED      = TRUE
STICKY_WRITE       = TRUE
LOCK_CAP           = TRUE
LOCK_STATUS        = TRUE
WRITE_DISABLED_CAP = TRUE
WRITE_ENABLED_CAP  = TRUE
WRITE_STATUS       = TRUE
WRITE_LOCK_CAP     = TRUE
WRITE_LOCK_STATUS  = TRUE
READ_DISABLED_CAP  = TRUE
READ_ENABLED_CAP   = TRUE
READ_STATUS        = TRUE
READ_LOCK_CAP      = TRUE
READ_LOCK_STATUS   = TRUE
EOF
    printf '\n%s\n' "$lines"
    [ "$form" = no-rule ] || printf '\n%s\n' "$rule_block"
  } >"$dir/CheckPlatform/CheckPlatform.fdf"
}

# What a build that stopped printed about why, indented.
build_errors() {
  grep -E -A2 'Warning: |ERROR [0-9]+:|error [0-9A-F]{4}:' "$1" |
    grep -vE '^--$|^[[:space:]]*$|Please send email|^build\.py\.\.\.' | head -n 8 | sed 's/^/    /'
}

run_case() {
  local name archs target volume dsc form expected
  IFS=';' read -r name archs target volume dsc form expected <<<"$1"
  local dir="$work/cases/$name"
  rm -rf "$dir"
  mkdir -p "$dir/Conf"
  cp -r "$module" "$dir/PmicNvramDxe"
  write_platform "$dir" "$archs" "$volume" "$dsc" "$form"
  local arch_options=() arch
  for arch in $archs; do arch_options+=(-a "$arch"); done
  local status=0
  (
    cd "$dir"
    export WORKSPACE="$dir" EDK_TOOLS_PATH="$tree/BaseTools" PACKAGES_PATH="$dir:$tree" \
      CONF_PATH="$dir/Conf" PYTHON_COMMAND=python3
    set +eu --
    . "$tree/edksetup.sh" >/dev/null || exit 125
    # One build thread: the cases run side by side.
    build -n 1 -p CheckPlatform/CheckPlatform.dsc -t GCC "${arch_options[@]}" -b "$target"
  ) >"$dir/build.log" 2>&1 || status=$?
  local verdict
  case "$expected" in
  rebased\ * | unrebased\ *)
    local fd="$dir/Build/CheckPlatform/${target}_GCC/FV/CHECKPLATFORM.FD"
    [ -f "$fd" ] || fd="$dir/Build/CheckPlatform/${target}_GCC/FV/CHECKPLATFORM.fd"
    if [ "$status" -ne 0 ]; then
      verdict="FAIL: the build stopped (exit $status):"$'\n'"$(build_errors "$dir/build.log")"
    elif ! "$fvcompare" "$fd" "$dir/PmicNvramDxe" "${expected#* }" >"$dir/compare.log" 2>&1; then
      verdict="FAIL: the FD differs from the module:"$'\n'"$(cat "$dir/compare.log")"
    elif [ "${expected%% *}" = rebased ] && ! grep -q "after undoing its rebase" "$dir/compare.log"; then
      verdict="FAIL: GenFv was to rebase the image, the FD holds it unrebased:"$'\n'"$(cat "$dir/compare.log")"
    elif [ "${expected%% *}" = unrebased ] && ! grep -q "not rebased" "$dir/compare.log"; then
      verdict="FAIL: GenFv was not to rebase the image:"$'\n'"$(cat "$dir/compare.log")"
    else
      verdict="ok: $(sed -n 's/^[^:]*\.efi: equal to the driver file.s PE32 section,* *//p' "$dir/compare.log"); depex, image and blob equal"
    fi
    ;;
  *)
    local messages missing=""
    messages="$(readme_messages "$expected")" ||
      { echo "FAIL: the README has no one row \"$expected\" of wrong forms" >"$dir/verdict"; return; }
    while IFS= read -r message; do
      grep -qF -- "$message" "$dir/build.log" || missing+="    \"$message\""$'\n'
    done <<<"$messages"
    if [ "$status" -eq 0 ]; then
      verdict="FAIL: the build went through; it was to stop with the README's message"
    elif [ -n "$missing" ]; then
      verdict="FAIL: the build stopped without the README's message"$'\n'"$missing  it printed:"$'\n'"$(build_errors "$dir/build.log")"
    else
      verdict="ok: stopped with $(sed 's/.*/"&"/' <<<"$messages" | paste -sd' ')"
    fi
    ;;
  esac
  echo "$verdict" >"$dir/verdict"
}

start=$SECONDS
for row in "${cases[@]}"; do
  run_case "$row" &
done
wait

failed=0
for row in "${cases[@]}"; do
  IFS=';' read -r name archs target volume dsc form expected <<<"$row"
  verdict="$(cat "$work/cases/$name/verdict" 2>/dev/null || echo "FAIL: no verdict")"
  printf '%-26s %-9s %-8s %-10s %-9s %-12s %s\n' "$name" "${archs// /+}" "$target" "$volume" \
    "$dsc" "$form" "$verdict"
  [[ "$verdict" == ok:* ]] || failed=$((failed + 1))
done
echo "edk2-check: ${#cases[@]} platforms built with EDK II from $source_tree in $((SECONDS - start)) s;" \
  "$failed failed (logs in $work/cases/)"
[ "$failed" -eq 0 ]
