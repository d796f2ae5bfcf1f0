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
# The cold open once more with the whole process on one core (the loop above gives all cores).
load=$(find "$build" -type f -perm -u+x -name content_load_bench | head -n 1)
if [[ -z $load ]]; then
  failed+=("content_load_bench (not built)")
elif ! command -v taskset >/dev/null; then
  failed+=("content_load_bench on one core (no taskset)")
else
  echo "== content_load_bench on one core"
  taskset -c 0 "$load" --benchmark_filter='^BM_ContentOpenCold/' || failed+=("content_load_bench on one core")
fi
if ((${#failed[@]})); then
  echo "failed: ${failed[*]}" >&2
  exit 1
fi
