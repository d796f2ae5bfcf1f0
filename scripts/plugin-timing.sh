#!/usr/bin/env bash
# The plug-in's own path natively and through Rhyvex3.dll in the Kzo test host under Wine, in
# turns in one run: the native benchmark (modules_bench, BM_PluginPath) and
# plugin_path_timing.exe, both on the bench build's full content, at 44.1 kHz in blocks of
# 512 frames. Prints both speeds (times real time), the medians and the ratio of the DLL's
# time to the native time, and checks first that both render the same audio (the first
# 1,000 blocks, byte for byte). Fails when either side measured nothing.
#   plugin-timing.sh [BENCH-BUILD] [WIN64-BUILD]     (defaults build/bench, build/win64)
#   RX_TIMING_NO_BUILD=1   build nothing (another WIN64-BUILD than build/win64 needs it)
#   RX_TIMING_ROUNDS=N     turns of each side (default 3)
#   RX_TIMING_LIMIT=R      fail when the ratio is above R (default: only print it)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
repo=$(dirname "$here")
bench=$(cd "${1:-$repo/build/bench}" && pwd)
win64=${2:-$repo/build/win64}
[ "${win64#/}" != "$win64" ] || win64=$PWD/$win64
rounds=${RX_TIMING_ROUNDS:-3}
filter=${RX_TIMING_NATIVE:-BM_PluginPath}
fail() { echo "plugin-timing: $*" >&2; exit 1; }

# The DLL and the timing program, built in the win64 preset (these two, the other timing
# programs and the libraries they link; an existing build folder is reused), unless
# RX_TIMING_NO_BUILD is set.
# The cross build takes its content tools from where it took them before, else from the
# bench build: changing them would rebuild the test content.
if [ -z "${RX_TIMING_NO_BUILD:-}" ]; then
  if [ -z "${RX_HOST_TOOLS:-}" ]; then
    RX_HOST_TOOLS=$(sed -n 's/^RX_HOST_TOOLS:PATH=//p' "$win64/CMakeCache.txt" 2>/dev/null || true)
    [ -n "$RX_HOST_TOOLS" ] || RX_HOST_TOOLS=$bench/tools/content
    export RX_HOST_TOOLS
  fi
  # With every other timing program: `make test` leaves them out, `make bench` compiles them.
  "$here/build.sh" win64 plugin_path_timing rx_timing_programs ||
    fail "the win64 build of the DLL and the timing programs failed"
fi

native=$bench/modules/tests/modules_bench
timing=$win64/plugin/tests/plugin_path_timing.exe
dll=$win64/dll/Rhyvex3.dll
content=$bench/content-full
[ -x "$native" ] || fail "no native benchmark $native (build the bench preset)"
[ -f "$timing" ] || fail "no timing program $timing (build plugin_path_timing in the win64 preset)"
[ -f "$dll" ] || fail "no plug-in library $dll"
[ -f "$content/RX3Base.bin" ] || fail "no full content in $content (build rhyvex_content_full)"

work=$bench/plugin-timing
mkdir -p "$work"
# A Wine prefix and display of its own, apart from the tests' worlds.
export RX_WINEPREFIX=$work/wineprefix
wine_run=$repo/tools/wine/wine-run
env -u DISPLAY "$wine_run" --start "$work" || fail "Wine did not start"
trap '"$wine_run" --stop "$work"' EXIT

cpu=$(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n1)
echo "processor: $cpu, $(nproc) cores"
echo "load before: $(uptime)"

# The same audio on both sides: the first 1,000 blocks after the transport starts.
native_dump=$work/native.f32
dll_dump=$work/dll.f32
rm -f "$native_dump.plugin" "$dll_dump"
RX_RENDER_DUMP=$native_dump "$native" --benchmark_filter="^$filter\$" --benchmark_min_time=0.01 \
  >/dev/null 2>"$work/native.err" || { cat "$work/native.err" >&2; fail "the native benchmark failed"; }
"$wine_run" "$timing" "$dll" "Z:$content" --passes 0 --dump "Z:$dll_dump" >/dev/null ||
  fail "the timing program failed"
[ -s "$native_dump.plugin" ] || fail "the native benchmark wrote no render"
[ -s "$dll_dump" ] || fail "the timing program wrote no render"
if cmp -s "$native_dump.plugin" "$dll_dump"; then
  echo "render: the DLL's first 1,000 blocks equal the native ones byte for byte"
else
  echo "render: the DLL's first 1,000 blocks DIFFER from the native ones:" >&2
  cmp "$native_dump.plugin" "$dll_dump" | head -n1 >&2 || true
  exit 1
fi

native_speeds=()
dll_speeds=()
for round in $(seq 1 "$rounds"); do
  json=$work/native.json
  "$native" --benchmark_filter="^$filter\$" --benchmark_min_time=2 --benchmark_repetitions=3 \
    --benchmark_report_aggregates_only=true --benchmark_out="$json" --benchmark_out_format=json \
    >/dev/null 2>"$work/native.err" || { cat "$work/native.err" >&2; fail "the native benchmark failed"; }
  n=$(tr -d ' \n' <"$json" | grep -o '"aggregate_name":"median"[^}]*"x_realtime":[0-9.e+-]*' |
      sed 's/.*"x_realtime"://' | head -n1)
  [ -n "$n" ] || fail "the native benchmark printed no x_realtime"
  d=$("$wine_run" "$timing" "$dll" "Z:$content" --passes 5 --seconds 40 | tee "$work/dll.txt" |
      sed -n 's/^processor time: \([0-9.]*\) x real time.*/\1/p')
  [ -n "$d" ] || { cat "$work/dll.txt" >&2; fail "the timing program printed no speed"; }
  printf 'round %d: native %.1f x real time, DLL %.1f x real time\n' "$round" "$n" "$d"
  native_speeds+=("$n")
  dll_speeds+=("$d")
done
grep '^wide kernels' "$work/dll.txt" || true
echo "load after: $(uptime)"

median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
nm=$(median "${native_speeds[@]}")
dm=$(median "${dll_speeds[@]}")
awk -v n="$nm" -v d="$dm" 'BEGIN { exit !(n > 0 && d > 0) }' || fail "a side measured nothing (native $nm, DLL $dm)"
ratio=$(awk -v n="$nm" -v d="$dm" 'BEGIN { printf "%.2f", n / d }')
printf 'median of %d rounds: native %.1f x real time, DLL in the test host %.1f x real time\n' "$rounds" "$nm" "$dm"
echo "DLL time / native time: $ratio"
if [ -n "${RX_TIMING_LIMIT:-}" ] && ! awk -v r="$ratio" -v l="$RX_TIMING_LIMIT" 'BEGIN { exit !(r <= l) }'; then
  fail "the DLL takes $ratio times the native time, more than $RX_TIMING_LIMIT"
fi
