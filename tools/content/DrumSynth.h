// Drum sounds made in code for the default kits: swept sines and clicks for kicks and
// toms, modes with noise for snares, inharmonic metal for hats and cymbals, noise bursts
// for shakers and claps. Every sound is a one-shot of fixed length; a fixed seed gives
// the same samples on every run.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace drum_synth {

enum class Kind {
  Kick,
  Snare,
  SideStick,
  Roll,
  Rim,
  Tom,
  HatClosed,
  HatPedal,
  HatOpen,
  HatHalf,
  Ride,
  RideBell,
  Crash,
  China,
  Splash,
  Tambourine,
  Shaker,
  Cabasa,
  Cowbell,
  Clap,
  WoodBlock,
};

// Kit characters: the same drum built a little differently.
enum class Character { Studio, Vintage, Electro };

struct Voice {
  Kind kind = Kind::Kick;
  Character character = Character::Studio;
  double velocity = 1.0;  // 0..1: level and brightness
  double pitch = 1.0;     // frequency factor (round robins vary it by about 1 %)
  double tune = 1.0;      // the drum's own tuning (which tom, which crash)
  double length = 1.0;    // factor on the sound's length (short tails for the lite kits)
  std::uint32_t seed = 1;
  int rate = 44100;
  bool stereo = false;
};

struct Sound {
  std::vector<float> left;
  std::vector<float> right;  // empty for mono
  int channels() const { return right.empty() ? 1 : 2; }
  size_t frames() const { return left.size(); }
};

Sound synthesize(const Voice& voice);

// A seed from a name (FNV-1a), so every sample's noise follows from what it is called.
std::uint32_t seedOf(const std::string& name);

// The stereo ambience of a dry sound: the sound in a generated room of the given decay
// time (seconds to -60 dB), wet only.
Sound ambience(const Sound& dry, int rate, double decaySeconds, std::uint32_t seed);

// Integers of `bits` bits, interleaved, with TPDF dither from the seed.
std::vector<std::int32_t> quantize(const Sound& sound, int bits, std::uint32_t seed);

// Peak absolute sample.
float peakOf(const Sound& sound);

}  // namespace drum_synth
