#include "modules/OutputBus.h"

#include "engine/kernel/Pins.h"
#include "engine/kernel/WideKernels.h"

#include <algorithm>
#include <string>

namespace {

// outL += left, outR += right; the four blocks do not overlap.
[[gnu::always_inline]] inline void addPairLoop(const float* __restrict left, const float* __restrict right,
                                               float* __restrict outL, float* __restrict outR, int frames) noexcept {
  for (int i = 0; i < frames; ++i) {
    outL[i] += left[i];
    outR[i] += right[i];
  }
}

#ifdef RX_WIDE_KERNELS
// The same loop in 256-bit vectors.
RX_WIDE_TARGET_EXACT void addPairWide(const float* left, const float* right, float* outL, float* outR,
                                      int frames) noexcept {
  addPairLoop(left, right, outL, outR, frames);
}
#endif

void addPair(const float* left, const float* right, float* outL, float* outR, int frames) noexcept {
#ifdef RX_WIDE_KERNELS
  if (wide_kernels::enabled()) return addPairWide(left, right, outL, outR, frames);
#endif
  addPairLoop(left, right, outL, outR, frames);
}

}  // namespace

MCODestinationBus::MCODestinationBus(int channels)
    : ADspModule(0, "", 44100, nullptr, false),
      channels_(std::clamp(channels & ~1, 2, kMaxChannels)) {
  const int pairs = channels_ / 2;
  for (int p = 0; p < pairs; ++p) {
    slots_[static_cast<size_t>(p)] = {this, p};
    const std::string name = channels_ == 2 ? std::string("In 1+2") : "In " + std::to_string(p + 1);
    addInputPinS(new InputPinS(this, name,
                               stereoSlotBinding<&MCODestinationBus::onInput>(&slots_[static_cast<size_t>(p)]),
                               false));
  }
}

void MCODestinationBus::setOutputBuffers(float* const* buffers, int count) noexcept {
  count = std::clamp(count, 0, channels_);
  for (int i = 0; i < channels_; ++i) buffers_[static_cast<size_t>(i)] = i < count ? buffers[i] : nullptr;
  offset_ = 0;
}

void MCODestinationBus::setWriteOffset(int offset) noexcept { offset_ = offset; }

int32_t MCODestinationBus::onInput(int p, const float* left, const float* right, int frames,
                                   int32_t tag, bool silent) noexcept {
  if (silent || frames <= 0 || !left || !right) return tag;
  float* outL = buffers_[static_cast<size_t>(2 * p)];
  float* outR = buffers_[static_cast<size_t>(2 * p + 1)];
  if (!outL || !outR) return tag;
  outL += offset_;
  outR += offset_;
  addPair(left, right, outL, outR, frames);
  return tag;
}

ADspModule* createOutputBus(int channels) {
  switch (channels) {
    case 2: return new MCODestinationBus2Stereo();
    case 4: return new MCODestinationBus4Stereo();
    case 6: return new MCODestinationBus6Stereo();
    case 8: return new MCODestinationBus8Stereo();
    case 10: return new MCODestinationBus10Stereo();
    case 12: return new MCODestinationBus12Stereo();
    case 14: return new MCODestinationBus14Stereo();
    case 16: return new MCODestinationBus16Stereo();
    case 18: return new MCODestinationBus18Stereo();
    case 20: return new MCODestinationBus20Stereo();
    case 22: return new MCODestinationBus22Stereo();
    case 24: return new MCODestinationBus24Stereo();
    default: return nullptr;
  }
}
