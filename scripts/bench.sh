#!/usr/bin/env bash
# Runs every benchmark of an optimised native build and prints its figures.
set -euo pipefail
build=${1:-build/bench}
for exe in $(find "$build" -type f -perm -u+x -name '*_bench'); do
  echo "== $(basename "$exe")"
  "$exe" --benchmark_min_time=0.2
done
