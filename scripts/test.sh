#!/usr/bin/env bash
# Every test of the project: the engine natively under ASan/UBSan, short fuzz runs,
# everything under Wine (x86-64), and the i686 build, which must link.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
repo=$(dirname "$here")
cd "$repo"
mkdir -p build
start=$(date +%s)
"$here/setup.sh" || exit 1

failed=()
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
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

step "native build" "$here/build.sh" native
step "native tests" ctest --test-dir build/native --output-on-failure
step "fuzz build" "$here/build.sh" fuzz
step "fuzz runs" ctest --test-dir build/fuzz --output-on-failure
step "win64 build" "$here/build.sh" win64
step "win64 tests (Wine)" ctest --test-dir build/win64 --output-on-failure
step "win32 build (link only)" "$here/build.sh" win32

echo "== took $(( $(date +%s) - start )) s"
if [ ${#failed[@]} -gt 0 ]; then
  printf 'FAILED: %s\n' "${failed[@]}"
  exit 1
fi
echo "all steps passed"
