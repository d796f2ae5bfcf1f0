#!/usr/bin/env bash
# Runs one libFuzzer target for a fixed number of runs on its seed corpus.
#   fuzz-run.sh FUZZER WORKDIR RUNS [SEED_DIR]
set -euo pipefail
fuzzer=$1 work=$2 runs=$3 seeds=${4:-}
mkdir -p "$work/corpus"
args=("$work/corpus")
[ -n "$seeds" ] && [ -d "$seeds" ] && args+=("$seeds")
exec "$fuzzer" -runs="$runs" -max_len=65536 -timeout=10 -rss_limit_mb=2048 \
  -artifact_prefix="$work/" -print_final_stats=1 "${args[@]}"
