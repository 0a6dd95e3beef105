#!/usr/bin/env bash
# The measured figures of README.md and docs/*.md against what the tools
# print now, so that none goes stale unseen. Each figure stands between
#
#   <!-- figures: KIND [ARGUMENTS] -->   and   <!-- end figures -->
#
# and KIND says where it comes from:
#
#   size-report     the IA32 image's size report, as the build printed it
#   boot-cost       pmicsim --cost examples/*.json
#   fault-matrix    fault_matrix --worst
#   bring-up EXAMPLE  pmicsim --against EXAMPLE.json of a capture drawn by
#                   pmicsim --vcd from a board whose register 0x62 reads 0x04
#                   where examples/variant0-initialize.json says 0x00
#   main-job        the main job's lines that carry figures: the image's size
#                   line, and the sample blob's size and first bytes
#   variants        the variants table's times: each "X ms (`example`)" or
#                   "X to Y ms (`a`, `b`)" is the least and the most
#                   InitializeDevice takes in pmicsim --cost on the examples
#   excerpt CMD     each line is in CMD's output (pmicsim, run in the source
#                   tree), in order; "..." lines stand for the lines left out
#   measured        figures of a machine (wall times): only their form is
#                   checked, "measured on MACHINE, YYYY-MM-DD" and "N s"
#
# --update rewrites every block that is generated (all kinds but excerpt
# and measured) with what the tools print now; without it, a block that
# differs fails with its difference and exit 1.
#
#   doc-figures.sh [--update] [BUILD_DIR]
set -euo pipefail
usage="usage: doc-figures.sh [--update] [BUILD_DIR]"
if [ $# -ge 1 ] && [ "$1" = "--help" ]; then
  echo "$usage"
  echo "Checks the figures of README.md and docs/*.md against what the tools print now;"
  echo "--update rewrites the generated ones."
  exit 0
fi
update=0
if [ $# -ge 1 ] && [ "$1" = "--update" ]; then
  update=1
  shift
fi
if [ $# -gt 1 ] || { [ $# -eq 1 ] && [[ "$1" == -* ]]; }; then
  echo "$usage" >&2
  exit 2
fi
top="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-${BUILD_DIR:-$top/build}}"
pmicsim="$build/tools/pmicsim/pmicsim"
fault_matrix="$build/tests/fault_matrix"
size_report="$build/ia32/PmicNvramDxe.size.txt"
blob="$top/firmware-tests/sample-blob.bin"
for needed in "$pmicsim" "$fault_matrix" "$size_report"; do
  [ -e "$needed" ] || { echo "doc-figures: $needed is not built (./scripts/build.sh)" >&2; exit 2; }
done

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$top"
failed=0
fail() {
  echo "FAIL: $*"
  failed=1
}

fenced() {
  echo '```text'
  cat
  echo '```'
}

# InitializeDevice's virtual microseconds, "example us" a line, of every
# InitializeDevice of the examples.
initialize_times() {
  "$pmicsim" --cost examples/*.json | awk '$3 == "InitializeDevice" { print $1, $4 }'
}

# The variants table with each time worked out again from the examples.
variants() {
  initialize_times >"$work/times"
  awk -v times="$work/times" '
    BEGIN { while ((getline line < times) > 0) { split(line, f, " "); list[f[1]] = list[f[1]] " " f[2] } }
    function ms(us) { return sprintf("%.1f", us / 1000) }
    function worked(piece,   names, n, i, k, t, count, v, least, most) {
      n = split(piece, names, "`")
      count = 0
      for (i = 2; i <= n; i += 2) {
        if (!(names[i] in list)) { bad = bad " " names[i]; continue }
        k = split(list[names[i]], t, " ")
        for (v = 1; v <= k; ++v) {
          if (count == 0 || t[v] + 0 < least) least = t[v] + 0
          if (count == 0 || t[v] + 0 > most) most = t[v] + 0
          ++count
        }
      }
      if (count == 0) return piece
      sub(/^[0-9.]+( to [0-9.]+)? ms/, ms(least) == ms(most) ? ms(least) " ms" : ms(least) " to " ms(most) " ms", piece)
      return piece
    }
    {
      line = $0
      out = ""
      while (match(line, /[0-9.]+( to [0-9.]+)? ms \([^)]*\)/)) {
        out = out substr(line, 1, RSTART - 1) worked(substr(line, RSTART, RLENGTH))
        line = substr(line, RSTART + RLENGTH)
      }
      print out line
    }
    END { if (bad != "") print "doc-figures: no InitializeDevice in examples" bad > "/dev/stderr" }' "$1"
}

bring_up() {
  sed 's/"0x62": "0x00"/"0x62": "0x04"/' examples/variant0-initialize.json >"$work/board.json"
  cmp -s examples/variant0-initialize.json "$work/board.json" &&
    fail "bring-up: examples/variant0-initialize.json no longer sets register 0x62 to 0x00"
  cp "examples/$1.json" "$work/$1.json"
  "$pmicsim" --vcd "$work/board.vcd" "$work/board.json" >/dev/null
  echo "\$ pmicsim --against board.vcd $1.json"
  (cd "$work" && "$pmicsim" --against board.vcd "$1.json" 2>&1) || true
}

main_job() {
  local bytes first
  bytes=$(wc -c <"$blob" | tr -d ' ')
  first=$(od -An -tx1 -N16 "$blob" | tr 'a-f' 'A-F' | sed 's/^ *//')
  head -n 1 "$size_report"
  echo "main: warning: the image is built with the placeholder access keys of PMIC variant 0; ..."
  echo "nvram {74B00BD9-805A-4D61-B51F-43268123D113}: $bytes bytes, attributes 7 (NV+BS+RT)"
  echo "  000000: $first"
  sed -n 's/^  file: \([0-9]*\) bytes, loaded: \([0-9]*\) bytes.*/main: the image is \1 bytes as a file and \2 bytes loaded: its SizeOfImage, the headers and each section on 4 KiB pages of their own/p' "$size_report"
  echo "main: verdict: nvram equals .../firmware-tests/sample-blob.bin, all $bytes bytes compared"
}

# Each line of the block (fences and "..." left out) in the output, in order.
excerpt() {
  local block="$1" where="$2"
  shift 2
  [ "$1" = pmicsim ] || { fail "$where: an excerpt is of pmicsim's output, not of $1"; return; }
  shift
  "$pmicsim" "$@" >"$work/output" 2>&1 || true
  grep -v -e '^```' -e '^ *\.\.\.$' "$block" | awk -v output="$work/output" -v where="$where" '
    function trim(s) { sub(/^[ \t]+/, "", s); sub(/[ \t]+$/, "", s); return s }
    {
      wanted = trim($0)
      while ((getline line < output) > 0) if (index(line, wanted) > 0) next
      print "FAIL: " where ": not in the output (in order): " wanted
      exit 1
    }' || failed=1
}

measured() {
  local block="$1" where="$2" text
  text=$(tr '\n' ' ' <"$block")
  [[ "$text" =~ [Mm]easured\ on\ [^.]+,\ [0-9]{4}-[0-9]{2}-[0-9]{2} ]] ||
    fail "$where: the figures do not say \"measured on MACHINE, YYYY-MM-DD\""
  [[ "$text" =~ [0-9]+(\.[0-9]+)?\ (s|min|ms|calls/s) ]] || fail "$where: no measured figure"
}

blocks=0
for page in README.md docs/*.md; do
  # "start end kind arguments" for each block of the page.
  awk '
    /^<!-- figures: .* -->$/ { start = NR; spec = $0; sub(/^<!-- figures: /, "", spec); sub(/ -->$/, "", spec); next }
    /^<!-- end figures -->$/ && start { print start, NR, spec; start = 0 }
    END { if (start) print start, "unended", spec }' "$page" >"$work/blocks"
  : >"$work/replacements"
  while read -r start end kind arguments; do
    blocks=$((blocks + 1))
    where="$page:$start ($kind)"
    if [ "$end" = unended ]; then
      fail "$where: no <!-- end figures --> after it"
      continue
    fi
    block="$work/block.$start"
    sed -n "$((start + 1)),$((end - 1))p" "$page" >"$block"
    expected="$work/expected.$start"
    case "$kind" in
    size-report) fenced <"$size_report" >"$expected" ;;
    boot-cost) "$pmicsim" --cost examples/*.json | fenced >"$expected" ;;
    fault-matrix) "$fault_matrix" --worst | sed '${/^$/d}' >"$expected" ;;
    # shellcheck disable=SC2086
    bring-up) bring_up $arguments | fenced >"$expected" ;;
    main-job) main_job | fenced >"$expected" ;;
    variants) variants "$block" >"$expected" ;;
    # shellcheck disable=SC2086
    excerpt) excerpt "$block" "$where" $arguments; continue ;;
    measured) measured "$block" "$where"; continue ;;
    *) fail "$where: no such kind of figures"; continue ;;
    esac
    if ! cmp -s "$block" "$expected"; then
      if [ "$update" -eq 1 ]; then
        echo "$start $end $expected" >>"$work/replacements"
        echo "doc-figures: $where rewritten"
      else
        fail "$where differs from what the tools print now (scripts/doc-figures.sh --update rewrites it):"
        diff "$block" "$expected" | sed 's/^/  /' || true
      fi
    fi
  done <"$work/blocks"
  if [ -s "$work/replacements" ]; then
    awk -v list="$work/replacements" '
      BEGIN { while ((getline line < list) > 0) { split(line, f, " "); from[f[1]] = f[2]; with[f[1]] = f[3] } }
      skip && FNR < skip { next }
      { skip = 0; print }
      FNR in from {
        while ((getline line < with[FNR]) > 0) print line
        skip = from[FNR]
      }' "$page" >"$work/page"
    cat "$work/page" >"$page"
  fi
done
[ "$blocks" -gt 0 ] || fail "no figures found in README.md or docs/*.md"
[ "$failed" -eq 0 ] && echo "doc-figures: the figures of README.md and docs/ are what the tools print now"
exit "$failed"
