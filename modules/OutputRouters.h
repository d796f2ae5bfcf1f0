// DataGuard, ChannelRouteTable, MultiChannelOut and its classes MultiChannelOut2Stereo to
// MultiChannelOut24Stereo: route the graph's stereo signals to the host's output pairs.
#pragma once

#include "engine/graph/GraphIo.h"
#include "engine/kernel/Module.h"
#include "modules/BlockArrivals.h"
#include "modules/PinSlots.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

class CompoundModule;
class EnumParam;

// A stereo accumulation buffer of a fixed size.
class DataGuard {
 public:
  explicit DataGuard(int size);
  virtual ~DataGuard() = default;
  // Adds `frames` frames (at most the size) of each buffer.
  void accumulate(const float* left, const float* right, int frames) noexcept;
  // Makes the first `frames` frames readable: those nothing was added to since clear()
  // read as zero. Past the frames accumulated or prepared, left() and right() hold stale
  // values.
  void prepare(int frames) noexcept;
  // Every frame counts as zero again (nothing is written).
  void clear() noexcept;
  bool hasData() const { return hasData_; }
  const float* left() const { return left_.data(); }
  const float* right() const { return right_.data(); }
  int size() const { return static_cast<int>(left_.size()); }

 private:
  std::vector<float> left_;
  std::vector<float> right_;
  int filled_ = 0;  // frames written since the last clear(); the rest count as zero
  bool hasData_ = false;
};

// The destination channel of each input channel.
class ChannelRouteTable {
 public:
  explicit ChannelRouteTable(int channels);
  // false when the channel is outside the table or already goes there.
  bool setDestination(int channel, int destination);
  // 0 outside the table. Every input block of a router asks: inline.
  int getDestination(int channel) const {
    if (channel < 0 || channel >= static_cast<int>(destinations_.size())) return 0;
    return destinations_[static_cast<size_t>(channel)];
  }

 private:
  std::vector<int> destinations_;
};

class MultiChannelOut : public ADspModule, public GraphOutputRouter {
 public:
  static constexpr int kMaxPairs = 12;
  static constexpr int kBlockFrames = 128;
  static_assert(kMaxPairs <= BlockArrivals::kMaxInputs, "one arrival slot per input");

  // channels: N, even, 2 to 24; N = 2 is the plain pass-through router.
  MultiChannelOut(int typeId, std::string name, double sampleRate, CompoundModule* owner,
                  int channels);

  int getChannelCount() const override { return channels_; }
  bool isStereo() const override { return stereo_; }
  // Host channels in use: twice the selected "Num Outs" entry; 2 without "Num Outs".
  int getOutputChannelCount() const;
  // Bounds "Num Outs" and the routes at `pairs`; false (nothing changed) beyond the entries.
  bool setOutputCount(int pairs);
  void syncRoutes();

  void propagateFlag(ADspConnectable* input, bool muted) override;
  void onEffectLoaded() override;
  void reset() override;
  void silenced() override;  // clears the pending sums
  void tick(int frames) override;

  EnumParam* getNumOuts() const { return numOuts_; }
  EnumParam* getRoute(int k) const { return routes_.at(static_cast<size_t>(k)); }
  ADspParam* getIsInputParam() const { return isInput_; }
  const ChannelRouteTable& getRouteTable() const { return routeTable_; }
  int getExpectedCount() const { return arrivals_.expectedCount(); }

 private:
  int32_t onInput(int k, const float* left, const float* right, int frames, int32_t tag,
                  bool silent) noexcept;
  int32_t passThrough(const float* left, const float* right, int frames, int32_t tag,
                      bool silent) noexcept;
  int pairs() const { return channels_ / 2; }
  // Sends the pairs added to since the last round, then clears them.
  void sendRound(int frames, int32_t tag) noexcept;
  // A round an earlier block left open goes.
  void dropRound() noexcept;

  // What every push reads, together.
  bool stereo_ = true;
  int channels_;
  // The inputs' pushes in each engine block; an input found connected stays counted.
  BlockArrivals arrivals_;
  // Bit p: pairBuffers_[p] was added to since it was last sent or cleared.
  uint32_t filledPairs_ = 0;
  ChannelRouteTable routeTable_;
  std::vector<DataGuard> pairBuffers_;
  std::array<OutputPinS*, kMaxPairs> outputs_{};
  ADspParam* isInput_;
  std::string lastRouteLimit_;
  EnumParam* numOuts_ = nullptr;
  std::vector<EnumParam*> routes_;
  std::array<InputPinS*, kMaxPairs> inputs_{};
  std::array<PinSlot<MultiChannelOut>, kMaxPairs> slots_{};
};

// The routers by channel count, as the module factory makes them.
template <int N>
class MultiChannelOutStereo : public MultiChannelOut {
  static_assert(N >= 2 && N <= 24 && N % 2 == 0, "2 to 24 channels, even");

 public:
  MultiChannelOutStereo(int typeId, std::string name, double sampleRate, CompoundModule* owner)
      : MultiChannelOut(typeId, std::move(name), sampleRate, owner, N) {}
};

using MultiChannelOut2Stereo = MultiChannelOutStereo<2>;
using MultiChannelOut4Stereo = MultiChannelOutStereo<4>;
using MultiChannelOut6Stereo = MultiChannelOutStereo<6>;
using MultiChannelOut8Stereo = MultiChannelOutStereo<8>;
using MultiChannelOut10Stereo = MultiChannelOutStereo<10>;
using MultiChannelOut12Stereo = MultiChannelOutStereo<12>;
using MultiChannelOut14Stereo = MultiChannelOutStereo<14>;
using MultiChannelOut16Stereo = MultiChannelOutStereo<16>;
using MultiChannelOut18Stereo = MultiChannelOutStereo<18>;
using MultiChannelOut20Stereo = MultiChannelOutStereo<20>;
using MultiChannelOut22Stereo = MultiChannelOutStereo<22>;
using MultiChannelOut24Stereo = MultiChannelOutStereo<24>;
