// The source signals of the sample fixtures: integer PCM at a given bit depth whose
// every bit varies, left and right different, first frames at full scale. The fixture
// tool writes them and the tests compute the floats they must read back.
#pragma once

#include <cmath>
#include <cstdint>

namespace sample_signals {

constexpr int kFrames = 1000;       // WAV and AIFF fixtures
constexpr int kFlacFrames = 20000;  // several 4096-frame FLAC blocks
constexpr int kOggFrames = 44100;
constexpr int kRate = 44100;

// Frame i of channel c (0 left, 1 right) as a signed integer of bits bits.
inline std::int32_t pcm(int i, int c, int bits) {
  const std::int64_t top = (std::int64_t{1} << (bits - 1)) - 1;
  if (i == 0) return static_cast<std::int32_t>(c == 0 ? top : -top - 1);
  if (i == 1) return static_cast<std::int32_t>(c == 0 ? -top - 1 : top);
  const std::uint32_t h = (static_cast<std::uint32_t>(i) * 2654435761u) ^ (c ? 0x5bd1e995u : 0u);
  return static_cast<std::int32_t>(h) >> (32 - bits);
}

// The float a reader must give for pcm(i, c, bits).
inline float pcmFloat(int i, int c, int bits) {
  return static_cast<float>(pcm(i, c, bits)) / static_cast<float>(std::int64_t{1} << (bits - 1));
}

// The float-format fixtures: exact binary fractions in -1..1.
inline float floatSample(int i, int c) { return static_cast<float>(pcm(i, c, 16)) / 32768.0f * (c ? 0.5f : 1.0f); }

// The FLAC and Ogg tone: 441 Hz (100 frames a period) at two levels, left louder.
inline double tone(int i, int c) {
  const double pi = 3.14159265358979323846;
  return (c ? 0.25 : 0.5) * std::sin(2.0 * pi * i / 100.0);
}

// The 24-bit FLAC source: the tone with low-bit detail; the 16-bit twin drops 8 bits.
inline std::int32_t flac24(int i, int c) {
  return static_cast<std::int32_t>(std::lround(tone(i, c) * 8388607.0)) ^ (i & 0x5a);
}
inline std::int32_t flac16(int i, int c) { return flac24(i, c) >> 8; }

}  // namespace sample_signals
