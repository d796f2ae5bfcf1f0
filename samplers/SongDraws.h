// SongDraws: the random values (0..32767, as the runtime's rand gives them) a style player
// or sampler draws, taken from where they sound instead of from the order of the calls that
// reach them. While the host plays, a draw is a hash of the seed, the song frame of the
// engine block it is made in and its place among that block's draws: the same song renders
// the same at any block size, on any thread, whatever played before. Stopped, it is the next
// of the module's own sequence.
#pragma once

#include "engine/kernel/HostTimeInfo.h"

#include <cmath>
#include <cstdint>
#include <string>

class SongDraws {
 public:
  static constexpr int kMax = 32767;

  bool seeded() const noexcept { return seeded_; }
  void setSeed(std::uint32_t seed) noexcept {
    seed_ = seed;
    state_ = seed;
    seeded_ = true;
  }

  // `time`: the engine's host time in the block the draw is made in; null for none.
  int next(const HostTimeInfo* time) noexcept {
    const double perBeat = time && time->getTempo() > 0.0 ? time->getSampleRate() * 60.0 / time->getTempo() : 0.0;
    if (time && time->isPlaying() && time->getMusicalPosition() > -1.0 && perBeat > 0.0) {
      // Rounded: the block's position is a whole frame, give or take the sum of its steps.
      const std::int64_t frame = std::llround(time->getMusicalPosition() * perBeat);
      if (!inSong_ || frame != blockFrame_) {
        blockFrame_ = frame;
        index_ = 0;
        inSong_ = true;
      }
      return value(seed_, frame, index_++);
    }
    inSong_ = false;
    state_ = state_ * 1103515245u + 12345u;
    return static_cast<int>((state_ >> 16) & kMax);
  }

  // Uniform over 0..32767 for any keys; the same keys, the same value.
  static int value(std::uint32_t seed, std::int64_t frame, std::uint32_t index) noexcept {
    std::uint64_t z = static_cast<std::uint64_t>(frame) ^ (static_cast<std::uint64_t>(seed) << 32);
    z += 0x9E3779B97F4A7C15ull * (index + 1ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    return static_cast<int>(z >> 49);  // the top 15 bits
  }

  // A module's seed from its compound's name and its own (FNV-1a): the twins' players draw apart.
  static std::uint32_t seedOf(const std::string& compound, const std::string& name) noexcept {
    std::uint32_t h = 2166136261u;
    auto add = [&h](const std::string& text) {
      for (const char c : text) h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
      h = (h ^ 0x2Fu) * 16777619u;
    };
    add(compound);
    add(name);
    return h;
  }

 private:
  std::uint32_t seed_ = 1;
  std::uint32_t state_ = 1;
  std::int64_t blockFrame_ = 0;
  std::uint32_t index_ = 0;
  bool inSong_ = false;
  bool seeded_ = false;
};
