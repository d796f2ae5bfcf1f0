#!/usr/bin/env bash
# Runs every fuzz target of a fuzz build for longer (FUZZ_SECONDS each, default 120).
set -euo pipefail
build=${1:-build/fuzz}
seconds=${FUZZ_SECONDS:-120}
for exe in $(find "$build" -type f -perm -u+x -name '*_fuzzer'); do
  work="$exe""_work"
  mkdir -p "$work/corpus"
  seeds=$(ls -d "$exe"_seeds 2>/dev/null || true)
  echo "== $(basename "$exe") for ${seconds}s"
  "$exe" -max_total_time="$seconds" -max_len=65536 -artifact_prefix="$work/" "$work/corpus" $seeds
done
