// The bounds of the sample rates and tempos the player takes from outside (the ZEPO driver,
// the ReWire mixer, the settings), and the note of the last value it refused: noted on any
// thread without allocating or locking, told on the main thread.
#pragma once

#include <cstdint>
#include <string>

namespace refused_values {

constexpr double kMinSampleRate = 8000.0;    // Hz
constexpr double kMaxSampleRate = 768000.0;  // Hz
constexpr double kMaxTempo = 999.0;          // beats per minute

// Finite and within the bounds (denormals, infinities and NaN are not).
bool isUsableSampleRate(double rate);
bool isUsableTempo(double bpm);

enum Source : int32_t {
  kDriverSampleRate = 1,
  kMixerSampleRate = 2,
  kTempo = 3,
};

// A refused value and the one kept in its place. A value refused again, unchanged and with no
// value taken in between, is not noted again: a mixer that sends it every block is told once.
void note(Source source, double refused, double kept) noexcept;
// A value of the source was taken.
void accepted(Source source) noexcept;
// The text of the refusal noted since the last take; false when none waits.
bool take(std::string& text);
// Forgets what was noted (tests).
void reset();

}  // namespace refused_values
