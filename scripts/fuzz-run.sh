#!/usr/bin/env bash
# Runs one libFuzzer target on its seed corpus, for a number of runs or of seconds, with
# the same time and memory limits for every run. A run count is a check (`make test`): it
# runs from a fixed seed (FUZZ_SEED, default 1), so that it finds the same on every machine;
# timed runs are random unless FUZZ_SEED is set.
#   fuzz-run.sh FUZZER WORKDIR RUNS|SECONDSs [SEED_DIR]
set -euo pipefail
fuzzer=$1 work=$2 limit=$3 seeds=${4:-}
mkdir -p "$work/corpus"
case "$limit" in
  *s) length=(-max_total_time="${limit%s}") ;;
  *) length=(-runs="$limit" -seed="${FUZZ_SEED:-1}") ;;
esac
if [ -n "${FUZZ_SEED:-}" ] && [ "${limit%s}" != "$limit" ]; then length+=(-seed="$FUZZ_SEED"); fi
args=("$work/corpus")
if [ -n "$seeds" ]; then
  [ -d "$seeds" ] || { echo "fuzz-run: seed corpus $seeds is missing" >&2; exit 1; }
  args+=("$seeds")
fi
cmd=("$fuzzer" "${length[@]}" -max_len=65536 -timeout=10 -rss_limit_mb=2048
     -artifact_prefix="$work/" -print_final_stats=1 "${args[@]}")
echo "fuzz-run: ${cmd[*]}"
exec "${cmd[@]}"
