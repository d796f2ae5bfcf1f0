// The block size and the small constants the module and sampler code share.
#pragma once

#include <algorithm>

namespace blocks {

// The engine pushes at most this many frames per call.
constexpr int kBlock = 128;

constexpr double kPi = 3.14159265358979323846;

// ln(2) / 12: exp(semitones * kSemitone) is the speed of a pitch shift.
constexpr double kSemitone = 0.057762267136;

// The two names of an on/off switch.
inline const char* const kOffOn[] = {"OFF", "ON"};

// The frame count of a call, held to what a block buffer can take.
inline int blockFrames(int frames) noexcept { return std::clamp(frames, 0, kBlock); }

// A module's sample rate from the factory's: zero, negative or NaN rates give 0.
inline unsigned toRate(double rate) noexcept { return rate > 0.0 ? static_cast<unsigned>(rate) : 0u; }

}  // namespace blocks
