#!/usr/bin/env bash
# The -m32 build's waveforms: for every example, the dump it writes is the
# 64-bit build's byte for byte, and its report traces the same transactions.
# The 64-bit build's dumps are the ones sigrok's decoder reads against their
# trace (WaveformDecodeTest.sh), so these decode to this build's trace too,
# without decoding every dump a second time.
#
#   WaveformsAsThe64BitBuild.sh <pmicsim> <the 64-bit build's pmicsim> <examples>
set -u
pmicsim="$1"
pmicsim64="$2"
examples="$3"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failed=0
fail() { echo "FAIL: $*"; failed=1; }

[ -x "$pmicsim64" ] || { echo "FAIL: no 64-bit pmicsim at $pmicsim64"; exit 1; }

compared=0
for scenario in "$examples"/*.json; do
  name="$(basename "$scenario" .json)"
  for build in 32 64; do
    program="$pmicsim"
    [ "$build" = 64 ] && program="$pmicsim64"
    if ! "$program" --vcd "$work/$name.$build.vcd" "$scenario" >"$work/$name.$build.report" \
      2>"$work/err"; then
      fail "$name: the $build-bit pmicsim failed: $(cat "$work/err")"
      continue 2
    fi
    sed -n 's/^ *\[[^]]*\] \(i2c [0-9]:.*\)$/\1/p' "$work/$name.$build.report" >"$work/$name.$build.i2c"
  done
  if ! cmp "$work/$name.64.vcd" "$work/$name.32.vcd" >"$work/cmp" 2>&1; then
    fail "$name: the dump differs from the 64-bit build's: $(cat "$work/cmp")"
  elif ! diff -u "$work/$name.64.i2c" "$work/$name.32.i2c" >"$work/$name.diff"; then
    fail "$name: the traced transactions differ from the 64-bit build's (- 64-bit, + -m32):"
    cat "$work/$name.diff"
  elif [ -s "$work/$name.32.vcd" ]; then
    compared=$((compared + 1))
    echo "$name: $(wc -c <"$work/$name.32.vcd") bytes of dump and $(wc -l <"$work/$name.32.i2c")" \
      "transactions as the 64-bit build's"
  fi
done
[ "$compared" -gt 0 ] || fail "no example's dump was compared"

[ "$failed" -eq 0 ] && echo "waveforms: every example's dump and transactions are the 64-bit build's ($compared compared)"
exit "$failed"
