#!/usr/bin/env bash
# The driver's layers include downward only: uefi/ <- soc/ <- pmic/ <- driver/.
# Each quoted include of a file in one of them is resolved against the
# including file's directory (or the tree's top) and must land in its own
# layer or one below it.
set -euo pipefail
top="$1"
cd "$top"
rank() {
  case "$1" in
    uefi/*) echo 0 ;;
    soc/*) echo 1 ;;
    pmic/*) echo 2 ;;
    driver/*) echo 3 ;;
    *) echo 9 ;;
  esac
}
failed=0
while IFS= read -r file; do
  from=$(rank "$file")
  while IFS= read -r included; do
    if [ -e "$(dirname "$file")/$included" ]; then
      target=$(realpath --relative-to=. "$(dirname "$file")/$included")
    else
      target=$(realpath --relative-to=. "$included")
    fi
    to=$(rank "$target")
    if [ "$to" -gt "$from" ]; then
      echo "$file includes $target, a layer above it"
      failed=1
    fi
  done < <(sed -n 's/^#include "\(.*\)"/\1/p' "$file")
done < <(find uefi soc pmic driver -name '*.h' -o -name '*.cpp' | sort)
exit "$failed"
