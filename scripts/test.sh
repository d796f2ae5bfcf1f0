#!/usr/bin/env bash
# Every test of the project: the engine natively under ASan/UBSan, short fuzz runs,
# everything under Wine (x86-64), and the i686 build of the libraries and programs, which
# must link.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
repo=$(dirname "$here")
cd "$repo"
mkdir -p build
start=$(date +%s)
"$here/setup.sh" || exit 1

failed=()
passed_tests=0
failed_tests=0
log=build/test-run.log
: >"$log"
count() {  # adds up ctest's closing line "... tests failed out of N"
  local line f n
  line=$(grep -E 'tests passed, [0-9]+ tests? failed out of [0-9]+' "$log" | tail -n1)
  [ -n "$line" ] || return 0
  f=$(sed -E 's/.* ([0-9]+) tests? failed out of ([0-9]+).*/\1/' <<<"$line")
  n=$(sed -E 's/.* ([0-9]+) tests? failed out of ([0-9]+).*/\2/' <<<"$line")
  passed_tests=$((passed_tests + n - f))
  failed_tests=$((failed_tests + f))
  : >"$log"
}
run_ctest() {  # run_ctest BUILD [ctest options...]
  ctest --test-dir "$@" --output-on-failure 2>&1 | tee "$log"
  local status=${PIPESTATUS[0]}
  count
  return "$status"
}
step() {  # step NAME COMMAND...
  local name=$1
  shift
  echo "== $name"
  if ! "$@"; then
    failed+=("$name")
  fi
}

jobs=$(nproc)
export CTEST_PARALLEL_LEVEL=${CTEST_PARALLEL_LEVEL:-$jobs}
# The programs under Wine mostly wait on windows and timers: at least six run side by side.
wine_jobs=${RX_WINE_JOBS:-$(( jobs < 6 ? 6 : jobs ))}
# One Wine world (prefix copy, display, wineserver) for each program running at once.
export RX_WINE_WORLDS=$wine_jobs
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

step "native build" "$here/build.sh" native
# The cross builds run the native build's content tools instead of building their own.
[ ${#failed[@]} -eq 0 ] && export RX_HOST_TOOLS=$repo/build/native/tools/content
step "native tests" run_ctest build/native
step "fuzz build" "$here/build.sh" fuzz rx_fuzzers
step "fuzz runs" run_ctest build/fuzz
step "win64 build" "$here/build.sh" win64
step "win64 tests (Wine)" run_ctest build/win64 -j "$wine_jobs"
step "win32 build (libraries and programs, link only)" "$here/build.sh" win32 rx_deliverables

echo "== took $(( $(date +%s) - start )) s"
if [ ${#failed[@]} -gt 0 ]; then
  printf 'FAILED: %s\n' "${failed[@]}"
  [ "$failed_tests" -gt 0 ] || failed_tests=1  # a failed build counts as a failure
  echo "tests: $passed_tests passed, $failed_tests failed"
  exit 1
fi
echo "tests: $passed_tests passed, $failed_tests failed"
