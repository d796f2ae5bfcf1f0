// mixers::DelayRing, AMixer, AMixerS and their members Mixer2 ... Mixer12SV: sum up to
// twelve mono or stereo signals. Mono mixers and stereo mixers with volumes use the delay
// scheme (a 256-frame ring: what a block adds goes out two blocks later); stereo mixers
// without volumes use the counting scheme (sent when every active input has arrived).
#pragma once

#include "engine/kernel/Module.h"
#include "modules/BlockArrivals.h"
#include "modules/PinSlots.h"

#include <array>
#include <cstdint>
#include <string>

class CompoundModule;
class HostTimeInfo;

namespace mixers {

// The delay scheme's ring of 256 frames a channel. Its positions follow the blocks, not the
// data: the first push of each block sends the frames due and moves the read position on by
// them, and every push of the block adds 128 frames ahead of that, so that every input
// comes out 256 frames after its push (at 128-frame blocks) whatever it did before. A block
// is the engine's; without an engine root it ends when an input pushes again.
template <int Channels>
class DelayRing {
 public:
  static constexpr int kRing = 256;
  static constexpr int kBlockFrames = 128;

  // Input k (0 to 15) pushes `frames` frames (1 to 128) of `in` times `gain`, or none when
  // silent. send(channels, frames, tag, silent) sends the frames due first when the push
  // starts a block: silent only while nothing is in the ring.
  template <class Send>
  void push(int k, const float* const* in, float gain, int frames, int32_t tag, bool silent,
            const HostTimeInfo* time, Send&& send) noexcept;
  // Empties the ring; the next push starts a block.
  void reset() noexcept;
  // The ring's frames of a channel (the counting scheme's plain sums from position 0).
  float* samples(int channel) noexcept { return sum_[channel]; }

 private:
  template <class Send>
  void sendDue(int frames, int32_t tag, Send&& send) noexcept;
  // Blocks in which nothing pushed: what fell due in them goes.
  void skip(unsigned long long blocks, int frames) noexcept;

  alignas(64) float sum_[Channels][kRing] = {};
  int readPos_ = 0;
  int writePos_ = kBlockFrames;  // where the current block's pushes add
  int ahead_ = 0;  // frames from readPos_ to the end of what was added; nothing in the ring at 0
  uint16_t arrivedMask_ = 0xffff;  // inputs that pushed in the current block
  unsigned long long block_ = ~0ull;  // the engine block of the current block
  alignas(64) float wrapped_[Channels][kBlockFrames] = {};  // a run sent across the ring's end
};

}  // namespace mixers

class AMixer : public ADspModule {
 public:
  static constexpr int kRing = 256;
  static constexpr int kBlockFrames = 128;
  static constexpr int kMaxInputs = 8;

  AMixer(int typeId, std::string name, double sampleRate, int inputs, CompoundModule* owner,
         bool volumes);

  void reset() override;
  void silenced() override;  // clears the signal memory
  void rearm() override;
  void tick(int frames) override;

  int getInputCount() const { return inputCount_; }
  float getInputGain(int k) const { return gain_[static_cast<size_t>(k)]; }

 protected:
  // Members create their input pins "In 1" to "In N" with this.
  void addInputs();

 private:
  int32_t onInput(int k, const float* buffer, int frames, int32_t tag, bool silent) noexcept;

  mixers::DelayRing<1> ring_;
  std::array<float, kMaxInputs> gain_{};
  std::array<float, kMaxInputs> lastDb_{};
  std::array<ADspParam*, kMaxInputs> vol_{};
  uint16_t fullMask_ = 0;
  uint16_t probeMask_ = 0;
  OutputPinM* out_;
  int inputCount_;
  int volumeCount_ = 0;
  std::array<PinSlot<AMixer>, kMaxInputs> slots_{};
};

class AMixerS : public ADspModule {
 public:
  static constexpr int kRing = 256;
  static constexpr int kBlockFrames = 128;
  // Twelve for the 12-input mixer; every input has its own state slot.
  static constexpr int kMaxInputs = 12;
  static_assert(kMaxInputs <= BlockArrivals::kMaxInputs, "one arrival slot per input");

  // volumeCount: inputs with a volume parameter (0 without volumes); inputs: input pins.
  AMixerS(int typeId, std::string name, double sampleRate, int inputs, CompoundModule* owner,
          bool volumes, int volumeCount);

  void propagateFlag(ADspConnectable* input, bool muted) override;
  void onEffectLoaded() override;
  void reset() override;
  void silenced() override;  // clears the signal memory
  void rearm() override;
  void tick(int frames) override;

  int getInputCount() const { return inputCount_; }
  int getExpectedCount() const { return arrivals_.expectedCount(); }
  bool usesCountingScheme() const { return !volumes_; }
  float getInputGain(int k) const { return gain_[static_cast<size_t>(k)]; }

 protected:
  void addInputs();

 private:
  int32_t onInput(int k, const float* left, const float* right, int frames, int32_t tag,
                  bool silent) noexcept;
  int32_t delayScheme(int k, const float* left, const float* right, int frames, int32_t tag,
                      bool silent) noexcept;
  int32_t countingScheme(int k, const float* left, const float* right, int frames, int32_t tag,
                         bool silent) noexcept;
  void sendRound(int frames, int32_t tag) noexcept;
  float* sumLeft() noexcept { return ring_.samples(0); }
  float* sumRight() noexcept { return ring_.samples(1); }
  // Counting scheme: a round an earlier block left open goes.
  void dropRound() noexcept;

  // What every push reads, together at the front (one cache line with the base's end).
  OutputPinS* out_;
  int filled_ = 0;  // counting scheme: frames of the sum written since it was last all zero
  uint16_t probeMask_ = 0;
  bool volumes_;
  bool hasData_ = false;  // counting scheme: the sum holds a push with sound
  uint16_t fullMask_ = 0;
  // Counting scheme: the inputs' pushes in each engine block; the connections and mutes
  // also give the output's flag in both schemes.
  BlockArrivals arrivals_;
  // Delay scheme: the ring; counting scheme: the sums, in its first frames.
  mixers::DelayRing<2> ring_;
  std::array<float, kMaxInputs> gain_{};
  std::array<float, kMaxInputs> lastDb_{};
  std::array<ADspParam*, kMaxInputs> vol_{};
  int inputCount_;
  int volumeCount_;
  std::array<InputPinS*, kMaxInputs> inputs_{};
  std::array<PinSlot<AMixerS>, kMaxInputs> slots_{};
};

// Mono members: N inputs, with or without volumes.
template <int N, bool Volumes>
class MonoMixer : public AMixer {
 public:
  MonoMixer(int typeId, std::string name, double sampleRate, CompoundModule* owner)
      : AMixer(typeId, std::move(name), sampleRate, N, owner, Volumes) {
    addInputs();
  }
};

// Stereo members: N input pins, the first V of them with a volume parameter.
template <int N, bool Volumes, int V = (Volumes ? N : 0)>
class StereoMixer : public AMixerS {
 public:
  StereoMixer(int typeId, std::string name, double sampleRate, CompoundModule* owner)
      : AMixerS(typeId, std::move(name), sampleRate, N, owner, Volumes, V) {
    addInputs();
  }
};

using Mixer2 = MonoMixer<2, false>;
using Mixer3 = MonoMixer<3, false>;
using Mixer4 = MonoMixer<4, false>;
using Mixer5 = MonoMixer<5, false>;
using Mixer6 = MonoMixer<6, false>;
using Mixer8 = MonoMixer<8, false>;
using Mixer2V = MonoMixer<2, true>;
using Mixer3V = MonoMixer<3, true>;
using Mixer4V = MonoMixer<4, true>;
using Mixer5V = MonoMixer<5, true>;
using Mixer6V = MonoMixer<6, true>;
using Mixer8V = MonoMixer<8, true>;
using Mixer2S = StereoMixer<2, false>;
using Mixer3S = StereoMixer<3, false>;
using Mixer4S = StereoMixer<4, false>;
using Mixer5S = StereoMixer<5, false>;
using Mixer6S = StereoMixer<6, false>;
using Mixer8S = StereoMixer<8, false>;
using Mixer2SV = StereoMixer<2, true>;
using Mixer3SV = StereoMixer<3, true>;
using Mixer4SV = StereoMixer<4, true>;
using Mixer5SV = StereoMixer<5, true>;
using Mixer6SV = StereoMixer<6, true>;
using Mixer8SV = StereoMixer<8, true>;
// Twelve inputs; volume parameters for the first eight.
using Mixer12SV = StereoMixer<12, true, 8>;
