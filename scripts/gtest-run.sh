#!/usr/bin/env bash
# Runs a GoogleTest program as ctest's test and passes it only when GoogleTest's own report says
# that the program reached its end with no test failed: a program that dies on the way (under
# Wine a stack overflow in several threads ended one with status 0, its tests never run) or
# fails is counted failed, whatever its exit status.
#   gtest-run.sh [--emulator EMULATOR] PROGRAM [ARGS...]
set -u
emulator=()
if [ "${1:-}" = --emulator ]; then
  emulator=("$2")
  shift 2
fi
program=$1
shift
# In the working folder, named relative to it: the same name natively and under Wine.
report=$(mktemp -p . .gtest-report.XXXXXX) || { echo "gtest-run: no report file in $PWD" >&2; exit 1; }
trap 'rm -f "$report"' EXIT
"${emulator[@]}" "$program" "$@" --gtest_output="xml:$report"
status=$?
[ "$status" -eq 0 ] || exit "$status"
# The report's first element: <testsuites tests="N" failures="N" disabled="N" errors="N" ...>.
summary=$(grep -m1 -o '<testsuites [^>]*>' "$report")
count() { sed -n "s/.* $1=\"\\([0-9]*\\)\".*/\\1/p" <<<"$summary"; }
tests=$(count tests) failures=$(count failures) errors=$(count errors)
if [ -z "$tests" ] || [ -z "$failures" ] || [ -z "$errors" ]; then
  echo "gtest-run: $program ended with status 0 but wrote no whole report: it ended before its tests did (counted failed)" >&2
  exit 1
fi
if [ "$failures" -ne 0 ] || [ "$errors" -ne 0 ]; then
  echo "gtest-run: $program ended with status 0 but its report counts $failures failed and $errors errors of $tests tests (counted failed)" >&2
  exit 1
fi
exit 0
