#!/usr/bin/env bash
# Runs one fuzz target: run.sh TARGET SEEDS WORK [libFuzzer options...].
# New inputs go to WORK/corpus, never into the seeds in the tree; a crash is
# kept as WORK/crash-* and fails the run. A dictionary next to the seeds
# (SEEDS.dict) is used when there is one.
set -euo pipefail
target="$1" seeds="$2" work="$3"
shift 3
mkdir -p "$work/corpus"
dict=()
[ -f "$seeds.dict" ] && dict=("-dict=$seeds.dict")
exec "$target" "$work/corpus" "$seeds" "${dict[@]}" -artifact_prefix="$work/" \
  -timeout=10 -rss_limit_mb=1024 -print_final_stats=1 "$@"
