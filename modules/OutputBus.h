// MCODestinationBus and MCODestinationBus2Stereo to MCODestinationBus24Stereo: add the
// router's stereo pairs into the root compound's per-channel output buffers.
#pragma once

#include "engine/graph/GraphIo.h"
#include "engine/kernel/Module.h"
#include "modules/PinSlots.h"

#include <array>
#include <cstdint>

class MCODestinationBus : public ADspModule, public GraphOutputBus {
 public:
  static constexpr int kMaxChannels = 24;

  // channels: N, even, 2 to 24. The bus has no owner, no name and no parameters.
  explicit MCODestinationBus(int channels);

  // Buffers for channels below count (clamped to N); the rest get none.
  void setOutputBuffers(float* const* buffers, int count) noexcept override;
  void setWriteOffset(int offset) noexcept override;
  int getChannelCount() const { return channels_; }

 private:
  int32_t onInput(int p, const float* left, const float* right, int frames, int32_t tag,
                  bool silent) noexcept;

  std::array<float*, kMaxChannels> buffers_{};
  int offset_ = 0;  // frames into every buffer
  int channels_;
  std::array<PinSlot<MCODestinationBus>, kMaxChannels / 2> slots_{};
};

template <int N>
class MCODestinationBusStereo : public MCODestinationBus {
  static_assert(N >= 2 && N <= 24 && N % 2 == 0, "2 to 24 channels, even");

 public:
  MCODestinationBusStereo() : MCODestinationBus(N) {}
};

using MCODestinationBus2Stereo = MCODestinationBusStereo<2>;
using MCODestinationBus4Stereo = MCODestinationBusStereo<4>;
using MCODestinationBus6Stereo = MCODestinationBusStereo<6>;
using MCODestinationBus8Stereo = MCODestinationBusStereo<8>;
using MCODestinationBus10Stereo = MCODestinationBusStereo<10>;
using MCODestinationBus12Stereo = MCODestinationBusStereo<12>;
using MCODestinationBus14Stereo = MCODestinationBusStereo<14>;
using MCODestinationBus16Stereo = MCODestinationBusStereo<16>;
using MCODestinationBus18Stereo = MCODestinationBusStereo<18>;
using MCODestinationBus20Stereo = MCODestinationBusStereo<20>;
using MCODestinationBus22Stereo = MCODestinationBusStereo<22>;
using MCODestinationBus24Stereo = MCODestinationBusStereo<24>;

// The bus for a router of `channels` channels (2 to 24, even); null otherwise.
ADspModule* createOutputBus(int channels);
