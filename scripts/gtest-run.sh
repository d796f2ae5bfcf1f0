#!/usr/bin/env bash
# Runs a GoogleTest program as ctest's test and passes it only when GoogleTest's own report says
# that the program reached its end, ran at least one test and none failed: a program that dies
# on the way (under Wine a stack overflow in several threads ended one with status 0, its tests
# never run), fails, ran no test or skipped every test it ran is counted failed, whatever its
# exit status. --may-skip: the program is meant to skip whole where its subject is missing (its
# test list says so), and passes with every test skipped; still not with none run.
#   gtest-run.sh [--emulator EMULATOR] [--may-skip] PROGRAM [ARGS...]
set -u
emulator=()
may_skip=0
while [ $# -gt 0 ]; do
  case "$1" in
    --emulator) emulator=("$2"); shift 2 ;;
    --may-skip) may_skip=1; shift ;;
    *) break ;;
  esac
done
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
# Each test run: <testcase ... status="run" result="completed|skipped" ...>.
ran=$(grep -c '<testcase [^>]*status="run"' "$report")
completed=$(grep -c '<testcase [^>]*result="completed"' "$report")
if [ "$ran" -eq 0 ]; then
  echo "gtest-run: $program ran no test (counted failed)" >&2
  exit 1
fi
if [ "$completed" -eq 0 ] && [ "$may_skip" -eq 0 ]; then
  echo "gtest-run: $program skipped every one of its $ran tests (counted failed)" >&2
  exit 1
fi
exit 0
