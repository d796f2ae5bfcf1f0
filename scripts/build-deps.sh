#!/usr/bin/env bash
# Builds libogg, FLAC (libFLAC, libFLAC++), libvorbis (libvorbis, libvorbisfile) and libpng as
# static MinGW libraries from Debian's source packages, into a cache outside the
# clone keyed by target and upstream versions, and prints the prefix.
#   build-deps.sh x86_64|i686
# Only the upstream .orig tarball of each package is used. The machine's own apt
# configuration is left alone: a private source list is derived at run time from
# its "Types: deb" entries, with a private lists folder.
set -euo pipefail

arch=${1:?usage: build-deps.sh x86_64|i686}
triple=$arch-w64-mingw32
here=$(cd "$(dirname "$0")" && pwd)
repo=$(dirname "$here")
cache=${RX_DEPS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/rhyvex-deps}
packages=(libogg flac libvorbis libpng1.6)
jobs=$(nproc)

mkdir -p "$cache/src" "$cache/apt/lists/partial" "$cache/apt/cache/archives/partial" "$cache/apt/sources.list.d"
exec 8>"$cache/.lock"
flock 8

apt_opts=(-o Dir::Etc::SourceList=/dev/null
          -o "Dir::Etc::SourceParts=$cache/apt/sources.list.d"
          -o "Dir::State::Lists=$cache/apt/lists"
          -o "Dir::Cache=$cache/apt/cache")

orig_of() {  # the upstream tarball of a source package already in the cache
  local name
  case "$1" in
    libogg) name=libogg ;;
    flac) name=flac ;;
    libvorbis) name=libvorbis ;;
    libpng1.6) name=libpng1.6 ;;
  esac
  ls "$cache/src/${name}_"*.orig.tar.* 2>/dev/null | sort -V | tail -n1
}

fetch_sources() {
  local missing=()
  for p in "${packages[@]}"; do
    [ -n "$(orig_of "$p")" ] || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return
  local src_list="$cache/apt/sources.list.d/rx-src.sources"
  : >"$src_list"
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    awk 'BEGIN{RS="";ORS="\n\n"} /(^|\n)Types:[ \t]*deb([ \t\n]|$)/ {sub(/Types:[ \t]*deb/,"Types: deb-src"); print}' "$f" >>"$src_list"
  done
  if [ -f /etc/apt/sources.list ]; then
    grep -E '^[[:space:]]*deb[[:space:]]' /etc/apt/sources.list | sed -E 's/^[[:space:]]*deb[[:space:]]/deb-src /' \
      >"$cache/apt/sources.list.d/rx-src.list" || true
  fi
  echo "build-deps: fetching source packages: ${missing[*]}" >&2
  apt-get "${apt_opts[@]}" -qq update >"$cache/apt/update.log" 2>&1 \
    || { cat "$cache/apt/update.log" >&2; exit 1; }
  for p in "${missing[@]}"; do
    # A missing Debian patch or .dsc does not matter: only the .orig tarball is used.
    (cd "$cache/src" && apt-get "${apt_opts[@]}" -qq source --download-only "$p" >"$cache/apt/source-$p.log" 2>&1) || true
    [ -n "$(orig_of "$p")" ] || { echo "build-deps: no upstream tarball for $p" >&2; exit 1; }
  done
}

version_of() {  # upstream version from the tarball name
  basename "$1" | sed -E 's/^[^_]+_//; s/\.orig\.tar\..*$//'
}

fetch_sources
ogg_tar=$(orig_of libogg); flac_tar=$(orig_of flac); vorbis_tar=$(orig_of libvorbis); png_tar=$(orig_of libpng1.6)
key="$triple-ogg$(version_of "$ogg_tar")-flac$(version_of "$flac_tar")-vorbis$(version_of "$vorbis_tar")-png$(version_of "$png_tar")-r1"
prefix="$cache/$key"
# The sources are shared; each target builds under a lock of its own, so that one target's
# build does not hold up a run that wants the other (test.sh builds both side by side).
exec 9>"$cache/.lock-$triple"
flock 9
exec 8>&-
if [ -f "$prefix/.complete" ]; then
  echo "$prefix"
  exit 0
fi

echo "build-deps: building $key" >&2
work="$cache/work-$triple"
rm -rf "$work" "$prefix"
mkdir -p "$work"
common=(-G Ninja -DCMAKE_TOOLCHAIN_FILE="$repo/cmake/toolchain-mingw-$arch.cmake"
        -DCMAKE_CROSSCOMPILING_EMULATOR= -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=OFF
        -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_FIND_ROOT_PATH="$prefix;/usr/$triple"
        -DCMAKE_POLICY_DEFAULT_CMP0074=NEW -Wno-dev)

unpack() {  # unpack TARBALL into DIR (strip the top folder when there is one)
  mkdir -p "$2"
  local list top
  list=$(tar tf "$1")
  top=${list%%/*}
  if grep -qv "^$top/" <<<"$list"; then
    tar xf "$1" -C "$2"
  else
    tar xf "$1" -C "$2" --strip-components=1
  fi
}

build() {  # build NAME SOURCE_DIR cmake-args...
  local name=$1 src=$2
  shift 2
  cmake -S "$src" -B "$work/$name-build" "${common[@]}" "$@" >"$work/$name.log" 2>&1 \
    && cmake --build "$work/$name-build" -j "$jobs" >>"$work/$name.log" 2>&1 \
    && cmake --install "$work/$name-build" >>"$work/$name.log" 2>&1 \
    || { echo "build-deps: $name failed, log: $work/$name.log" >&2; tail -30 "$work/$name.log" >&2; exit 1; }
}

unpack "$ogg_tar" "$work/ogg"
build ogg "$work/ogg" -DINSTALL_DOCS=OFF -DBUILD_TESTING=OFF

unpack "$flac_tar" "$work/flac"
build flac "$work/flac" -DBUILD_CXXLIBS=ON -DBUILD_PROGRAMS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_TESTING=OFF \
  -DBUILD_DOCS=OFF -DINSTALL_MANPAGES=OFF -DWITH_OGG=ON -DWITH_STACK_PROTECTOR=OFF -DWITH_FORTIFY_SOURCE=OFF \
  -DOGG_ROOT="$prefix"

unpack "$vorbis_tar" "$work/vorbis"
build vorbis "$work/vorbis" -DINSTALL_CMAKE_PACKAGE_MODULE=OFF -DOGG_ROOT="$prefix"

unpack "$png_tar" "$work/png"
build png "$work/png" -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF \
  -DZLIB_LIBRARY="/usr/$triple/lib/libz.a" -DZLIB_INCLUDE_DIR="/usr/$triple/include"

rm -rf "$work"
touch "$prefix/.complete"
echo "$prefix"
