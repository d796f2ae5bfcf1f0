#!/usr/bin/env bash
# Runs every fuzz target of a fuzz build for longer (FUZZ_SECONDS each, default 120), on
# the seed corpus the build made for it (the build's fuzzers.txt lists them). With
# FUZZ_WORK_ROOT set, each fuzzer works in a folder of that name under it instead of its own.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-build/fuzz}
seconds=${FUZZ_SECONDS:-120}
list="$build/fuzzers.txt"
[ -s "$list" ] || { echo "fuzz-long: no $list; build the fuzz preset first" >&2; exit 1; }
while IFS='|' read -r exe work corpus; do
  [ -n "$exe" ] || continue
  [ -z "${FUZZ_WORK_ROOT:-}" ] || work=$FUZZ_WORK_ROOT/$(basename "$work")
  echo "== $(basename "$exe") for ${seconds}s"
  "$here/fuzz-run.sh" "$exe" "$work" "${seconds}s" "$corpus" </dev/null
done <"$list"
