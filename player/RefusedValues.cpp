/*
 * Checks sample rates and tempos against the player's bounds and keeps one slot for the latest
 * refusal. note fills the slot and take empties it into a sentence for the user, so a second
 * refusal before the next take replaces the first. A remembered value per source holds back
 * repeats until accepted clears that source's flag.
 */
#include "player/RefusedValues.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace refused_values {

namespace {

// The source is published last: a reader that takes it sees the values written before it.
std::atomic<int32_t> gWaiting{0};
std::atomic<double> gRefused{0.0};
std::atomic<double> gKept{0.0};
// The last value noted per source, as bits (NaN compares equal to itself this way).
std::atomic<uint64_t> gLastNoted[4];
// Sources run from 1 to 3 and index these arrays directly; 0 stands for no source.
std::atomic<bool> gNotedOnce[4];

uint64_t bitsOf(double value) {
  uint64_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

}  // namespace

bool isUsableSampleRate(double rate) {
  // Both bounds are included: 8000 passes, 7999 does not.
  return std::isfinite(rate) && rate >= kMinSampleRate && rate <= kMaxSampleRate;
}

bool isUsableTempo(double bpm) { return std::isfinite(bpm) && bpm > 0.0 && bpm <= kMaxTempo; }

void note(Source source, double refused, double kept) noexcept {
  const int32_t index = source >= kDriverSampleRate && source <= kTempo ? source : 0;
  if (index == 0) return;
  const uint64_t bits = bitsOf(refused);
  if (gNotedOnce[index].load(std::memory_order_relaxed) && gLastNoted[index].load(std::memory_order_relaxed) == bits)
    return;
  gLastNoted[index].store(bits, std::memory_order_relaxed);
  gNotedOnce[index].store(true, std::memory_order_relaxed);
  gRefused.store(refused, std::memory_order_relaxed);
  gKept.store(kept, std::memory_order_relaxed);
  gWaiting.store(index, std::memory_order_release);
}

void accepted(Source source) noexcept {
  // Only the flag is cleared. After 4000 Hz was refused and another rate accepted, 4000 Hz is
  // noted again.
  if (source >= kDriverSampleRate && source <= kTempo) gNotedOnce[source].store(false, std::memory_order_relaxed);
}

bool take(std::string& text) {
  // Taking the source and emptying the slot is one step, so a refusal is told once.
  const int32_t source = gWaiting.exchange(0, std::memory_order_acquire);
  if (source == 0) return false;
  const double refused = gRefused.load(std::memory_order_relaxed);
  const double kept = gKept.load(std::memory_order_relaxed);
  char line[256];
  switch (source) {
    case kDriverSampleRate:
      std::snprintf(line, sizeof line,
                    "The ZEPO driver's sample rate of %g Hz was refused (%g to %g Hz are played); %g Hz is kept.",
                    refused, kMinSampleRate, kMaxSampleRate, kept);
      break;
    case kMixerSampleRate:
      std::snprintf(line, sizeof line,
                    "The ReWire mixer's sample rate of %g Hz was refused (%g to %g Hz are played); %g Hz is kept.",
                    refused, kMinSampleRate, kMaxSampleRate, kept);
      break;
    default:
      std::snprintf(line, sizeof line, "A tempo of %g BPM was refused (at most %g BPM are played); %g BPM is kept.",
                    refused, kMaxTempo, kept);
      break;
  }
  text = line;
  return true;
}

void reset() {
  gWaiting.store(0);
  // The remembered bits can stay, because note compares them only while the flag is set.
  for (int i = 0; i < 4; ++i) gNotedOnce[i].store(false);
}

}  // namespace refused_values
