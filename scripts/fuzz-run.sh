#!/usr/bin/env bash
# Runs one libFuzzer target on its seed corpus, for a number of runs or of seconds, with
# the same time and memory limits for every run.
#   fuzz-run.sh FUZZER WORKDIR RUNS|SECONDSs [SEED_DIR]
set -euo pipefail
fuzzer=$1 work=$2 limit=$3 seeds=${4:-}
mkdir -p "$work/corpus"
case "$limit" in
  *s) length=(-max_total_time="${limit%s}") ;;
  *) length=(-runs="$limit") ;;
esac
args=("$work/corpus")
if [ -n "$seeds" ]; then
  [ -d "$seeds" ] || { echo "fuzz-run: seed corpus $seeds is missing" >&2; exit 1; }
  args+=("$seeds")
fi
cmd=("$fuzzer" "${length[@]}" -max_len=65536 -timeout=10 -rss_limit_mb=2048
     -artifact_prefix="$work/" -print_final_stats=1 "${args[@]}")
echo "fuzz-run: ${cmd[*]}"
exec "${cmd[@]}"
