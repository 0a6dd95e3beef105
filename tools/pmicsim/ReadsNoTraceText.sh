#!/usr/bin/env bash
# pmicsim reads what the board did from the typed trace events, never from
# their printed lines: no source of it holds a literal of the trace's
# notation ("i2c 6:5E w 12", "i2c6 r32 10 ", "sb r 04:10E -> ", "sem ...",
# "delay ", "fw ", "tpl ", "mmio w32 ", "io r32 ", " -> ", " nack", " --"),
# comments aside. The lines are made in one place, sim/SimTrace.cpp, and
# the report writers only print them. The check is tried first on a source
# that scrapes a line, which it must refuse.
set -u
top="$1"
notation='"(i2c ?[0-9]*[ :]|sb (r|w|op) |sem (acquire|release)|(delay|fw|tpl|sem) ("|[A-Z0-9])|mmio [rw]|io [rw])|" ?(->|nack|--)[ "]|" [rw][ "]'

scan() {
  # Comments are left out: they may quote the notation.
  grep -HnE "$notation" "$@" | grep -vE '^[^:]+:[0-9]+:[[:space:]]*//' |
    sed -E 's#[[:space:]]//[[:space:]].*$##' | grep -E "$notation"
}

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
printf '%s\n' '// "sb r 04:10E -> " in a comment is fine' \
  'bool Pending (const std::string &Line) { return Line.starts_with ("sb r 04:10E -> "); }' \
  >"$work/Scraper.cpp"
if [ "$(scan "$work/Scraper.cpp" | wc -l)" -ne 1 ]; then
  echo "FAIL: the check does not find the one line that scrapes the trace"
  exit 1
fi

found="$(scan "$top"/tools/pmicsim/*.cpp "$top"/tools/pmicsim/*.h)"
if [ -n "$found" ]; then
  echo "FAIL: pmicsim sources that match the trace's printed notation:"
  echo "$found"
  exit 1
fi
echo "no pmicsim source holds the trace's notation ($(ls "$top"/tools/pmicsim/*.cpp "$top"/tools/pmicsim/*.h | wc -l) files)"
