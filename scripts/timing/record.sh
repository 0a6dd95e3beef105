#!/bin/sh
# Runs one command and appends a line for it to $PMIC_TIMING_LOG: what it
# was, when it started (seconds since the epoch), its wall, user and system
# seconds (its children's included), its exit status, the directory it ran
# in and what it made (the argument after -o) or, for cmake and ctest, its
# arguments (a phase of the run: its command). scripts/time-tests.sh uses it as the compiler and linker
# launcher of every build and in front of cmake and ctest.
#
#   record.sh KIND COMMAND ARGUMENT...
kind="$1"
shift
output=""
previous=""
for argument in "$@"; do
  [ "$previous" = -o ] && output="$argument"
  previous="$argument"
done
case "$kind" in
compile | link) ;;
*) output="$*" ;;
esac
times="${PMIC_TIMING_LOG}.$$"
start=$(date +%s.%N)
/usr/bin/time -f '%e %U %S' -o "$times" "$@"
status=$?
printf '%s\t%s\t%s\t%s\t%s\t%s\n' "$kind" "$start" "$(tail -n 1 "$times")" "$status" \
  "$(pwd)" "$output" >>"$PMIC_TIMING_LOG"
rm -f "$times"
exit $status
