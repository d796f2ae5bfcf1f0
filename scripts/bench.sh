#!/usr/bin/env bash
# Runs every benchmark of an optimised native build and prints its figures; exits non-zero
# when any benchmark program failed (a benchmark that measured nothing fails its program).
set -euo pipefail
build=${1:-build/bench}
failed=()
for exe in $(find "$build" -type f -perm -u+x -name '*_bench' | sort); do
  echo "== $(basename "$exe")"
  "$exe" --benchmark_min_time=0.2 || failed+=("$(basename "$exe")")
done
if ((${#failed[@]})); then
  echo "failed: ${failed[*]}" >&2
  exit 1
fi
