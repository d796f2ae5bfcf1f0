#!/usr/bin/env bash
# Writes the sample fixtures into DIR: rxsample makes the source signals, FLAC, Ogg and
# the headers sox cannot write; sox wraps the signals as WAV, AIFF and AIFC files.
set -euo pipefail
dir=$1
tool=$2
mkdir -p "$dir"
"$tool" "$dir"
cd "$dir"

# wrap ENCODING BITS CHANNELS SOURCE OUTPUT [RATE] [sox output options...]
wrap() {
  local enc=$1 bits=$2 ch=$3 src=$4 out=$5 rate=${6:-44100}
  shift 6 2>/dev/null || shift $#
  sox -D -t raw -e "$enc" -b "$bits" -c "$ch" -r "$rate" "$src" "$@" "$out"
}

for bits in 8 16 24 32; do
  for layout in st mo; do
    ch=2; [ $layout = mo ] && ch=1
    wrap signed $bits $ch src_s${bits}_$layout.raw w${bits}_$layout.wav
    wrap signed $bits $ch src_s${bits}_$layout.raw a${bits}_$layout.aif
  done
done
# 24 and 32 bits come out extensible above; these are the plain-format twins.
wrap signed 24 2 src_s24_st.raw wp24_st.wav 44100 -t wavpcm
wrap signed 32 2 src_s32_st.raw wp32_st.wav 44100 -t wavpcm
wrap floating-point 32 2 src_f32_st.raw wf32_st.wav
wrap floating-point 32 1 src_f32_mo.raw wf32_mo.wav
wrap floating-point 32 2 src_f32_st.raw af32_st.aifc 44100 -t aifc
wrap signed 16 2 src_s16_st.raw an16_st.aifc 44100 -t aifc
wrap signed 16 2 src_s16_st.raw w16_48k.wav 48000
wrap signed 16 6 src_s16_6ch.raw w16_6ch.wav
rm -f src_*.raw
touch .made
