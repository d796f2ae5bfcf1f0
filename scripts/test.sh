#!/usr/bin/env bash
# Every test of the project: the engine natively under ASan/UBSan, the lock-free structures'
# tests under ThreadSanitizer, short fuzz runs,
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

# The MinGW dependencies (downloads, configure runs: mostly one processor or none) are made
# beside the native build; build.sh waits for them where it needs them.
"$here/build-deps.sh" x86_64 >build/deps.log 2>&1 && "$here/build-deps.sh" i686 >>build/deps.log 2>&1 &
deps_pid=$!

step "native build" "$here/build.sh" native
# The cross builds and the fuzz build run the native build's content tools instead of building
# their own.
[ ${#failed[@]} -eq 0 ] && export RX_HOST_TOOLS=$repo/build/native/tools/content

# The i686 build runs from here on in the background, on processor time nothing else wants
# (the steps below leave some: the Wine tests wait on windows and timers), so it never slows
# a test; it is waited for at the end.
win32_step="win32 build (libraries and programs, link only)"
win32_log=build/win32-build.log
idle=()
if chrt --idle 0 true 2>/dev/null; then
  idle=(chrt --idle 0)
else
  idle=(nice -n 19)
fi
"${idle[@]}" "$here/build.sh" win32 rx_deliverables >"$win32_log" 2>&1 </dev/null &
win32_pid=$!

step "native tests" run_ctest build/native
# The lock-free structures' tests alone (a few files), under ThreadSanitizer.
step "tsan build" "$here/build.sh" tsan
step "tsan tests" run_ctest build/tsan
step "fuzz build" "$here/build.sh" fuzz rx_fuzzers
step "fuzz runs" run_ctest build/fuzz
# The Wine prefix (wineboot: half a minute, mostly waiting) is made while the win64 build runs;
# the tests' session finds it ready.
"$repo/tools/wine/wine-run" --prepare build/win64 >build/wine-prepare.log 2>&1 </dev/null &
step "win64 build" "$here/build.sh" win64
step "win64 tests (Wine)" run_ctest build/win64 -j "$wine_jobs"

echo "== $win32_step"
wait "$win32_pid"
win32_status=$?
cat "$win32_log"
[ "$win32_status" -eq 0 ] || failed+=("$win32_step")
wait "$deps_pid" || true  # a failure shows in the build that needed them

echo "== took $(( $(date +%s) - start )) s"
if [ ${#failed[@]} -gt 0 ]; then
  printf 'FAILED: %s\n' "${failed[@]}"
  [ "$failed_tests" -gt 0 ] || failed_tests=1  # a failed build counts as a failure
  echo "tests: $passed_tests passed, $failed_tests failed"
  exit 1
fi
echo "tests: $passed_tests passed, $failed_tests failed"
