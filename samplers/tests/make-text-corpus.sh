#!/usr/bin/env bash
# Seeds of the content-text fuzzers: each FILE copied as seed_N into OUT; DEF+BANK (one
# argument) gives the definition, "\0BANK" and the bank's bytes in one seed.
#   make-text-corpus.sh OUT FILE|DEF+BANK...
set -euo pipefail
out=$1
shift
rm -rf "$out"
mkdir -p "$out"
n=0
for arg in "$@"; do
  if [[ "$arg" == *+* ]]; then
    { cat "${arg%%+*}"; printf '\0BANK'; cat "${arg#*+}"; } >"$out/seed_$n"
  else
    cp "$arg" "$out/seed_$n"
  fi
  n=$((n + 1))
done
touch "$out/.made"
