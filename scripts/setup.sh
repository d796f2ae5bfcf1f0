#!/usr/bin/env bash
# Installs what the build needs on a fresh Debian 12 machine (as root) and builds
# the MinGW dependency cache. Safe to run again: it installs only what is missing.
set -euo pipefail

packages=(
  make cmake ninja-build ccache pkg-config xz-utils git
  gcc g++ googletest
  g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix libz-mingw-w64-dev
  wine64 wine64-preloader xvfb fonts-liberation
  clang libclang-rt-14-dev lld
  libflac++-dev libogg-dev libpng-dev zlib1g-dev libbenchmark-dev
  libvorbis-dev sox
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# The -posix thread model (std::thread, std::mutex) for both MinGW targets.
for a in x86_64 i686; do
  command -v $a-w64-mingw32-g++-posix >/dev/null || { echo "setup: $a-w64-mingw32-g++-posix missing" >&2; exit 1; }
done
[ -x /usr/lib/wine/wine64 ] || command -v wine64 >/dev/null || { echo "setup: wine64 missing" >&2; exit 1; }
