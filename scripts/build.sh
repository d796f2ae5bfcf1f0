#!/usr/bin/env bash
# Configures and builds one preset (native, tsan, win64, win32, fuzz or bench).
#   build.sh PRESET [TARGET...]
set -euo pipefail
preset=$1
shift
here=$(cd "$(dirname "$0")" && pwd)
repo=$(dirname "$here")
export CMAKE_C_COMPILER_LAUNCHER=${CMAKE_C_COMPILER_LAUNCHER:-ccache}
export CMAKE_CXX_COMPILER_LAUNCHER=${CMAKE_CXX_COMPILER_LAUNCHER:-ccache}
# The test programs share a precompiled header; ccache caches them only with these.
export CCACHE_SLOPPINESS=${CCACHE_SLOPPINESS:-pch_defines,time_macros,include_file_mtime,include_file_ctime}
# Paths relative to the clone, so that other clones and worktrees of it share the cache.
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$repo}
export CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-1}
# On a miss the compiler's own dependency list stands in for a preprocessor run, and each
# header's hash is kept between compilations (a fresh cache misses on every file, and every
# file reads the same headers and the 170 MB precompiled one); hits are found as before.
export CCACHE_DEPEND=${CCACHE_DEPEND:-1}
export CCACHE_INODECACHE=${CCACHE_INODECACHE:-1}
case "$preset" in
  win64) export RX_DEPS_X86_64=$("$here/build-deps.sh" x86_64) ;;
  win32) export RX_DEPS_I686=$("$here/build-deps.sh" i686) ;;
esac
cd "$repo"
mkdir -p build
cmake --preset "$preset" >"build/configure-$preset.log" 2>&1 || { cat "build/configure-$preset.log" >&2; exit 1; }
targets=()
for t in "$@"; do targets+=(--target "$t"); done
cmake --build "build/$preset" "${targets[@]}"
