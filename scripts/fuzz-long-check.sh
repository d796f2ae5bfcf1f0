#!/usr/bin/env bash
# Checks that `make fuzz` runs every fuzzer of a fuzz build on its seed corpus and with
# its time and memory limits: one second of scripts/fuzz-long.sh each, from a fixed seed.
# The runs work in folders of their own, so the short runs of the same fuzzers go on beside.
#   fuzz-long-check.sh BUILD
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$1
scratch=$build/fuzz_long_check
rm -rf "$scratch"
out=$(FUZZ_SEED=1 FUZZ_SECONDS=1 FUZZ_WORK_ROOT=$scratch "$here/fuzz-long.sh" "$build" 2>&1) || { echo "$out"; exit 1; }
fuzzers=$(grep -c . "$build/fuzzers.txt")
limited=$(grep -cE '^fuzz-run: .* -timeout=[0-9]+ -rss_limit_mb=[0-9]+ .*_corpus$' <<<"$out")
seeded=$(grep -cE '^INFO: seed corpus: files: [1-9]' <<<"$out")
echo "fuzzers: $fuzzers, run with limits and seeds: $limited, seeded: $seeded"
[ "$fuzzers" -gt 0 ] && [ "$limited" -eq "$fuzzers" ] && [ "$seeded" -eq "$fuzzers" ]
