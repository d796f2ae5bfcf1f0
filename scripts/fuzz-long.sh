#!/usr/bin/env bash
# Runs every fuzz target of a fuzz build for longer (FUZZ_SECONDS each, default 120), on
# the seed corpus the build made for it (the build's fuzzers.txt lists them).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-build/fuzz}
seconds=${FUZZ_SECONDS:-120}
list="$build/fuzzers.txt"
[ -s "$list" ] || { echo "fuzz-long: no $list; build the fuzz preset first" >&2; exit 1; }
while IFS='|' read -r exe work corpus; do
  [ -n "$exe" ] || continue
  echo "== $(basename "$exe") for ${seconds}s"
  "$here/fuzz-run.sh" "$exe" "$work" "${seconds}s" "$corpus" </dev/null
done <"$list"
