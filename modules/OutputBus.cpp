/*
 * Mixes stereo blocks into channel buffers supplied by the caller. setOutputBuffers() comes first,
 * setWriteOffset() then places the writes, and each pin's push reaches onInput(), which adds its
 * pair to what the buffers already hold. Nothing here clears those buffers, so their earlier
 * contents stay in the mix.
 */
#include "modules/OutputBus.h"

#include "engine/kernel/Pins.h"
#include "modules/BlockKernels.h"

#include <algorithm>
#include <string>

using block_kernels::addPair;

MCODestinationBus::MCODestinationBus(int channels)
    : ADspModule(0, "", 44100, nullptr, false),
      channels_(std::clamp(channels & ~1, 2, kMaxChannels)) {
  const int pairs = channels_ / 2;
  for (int p = 0; p < pairs; ++p) {
    // The pin's binding gets this slot's address, so the slots live in a member array and not in a
    // local.
    slots_[static_cast<size_t>(p)] = {this, p};
    const std::string name = channels_ == 2 ? std::string("In 1+2") : "In " + std::to_string(p + 1);
    addInputPinS(new InputPinS(this, name,
                               stereoSlotBinding<&MCODestinationBus::onInput>(&slots_[static_cast<size_t>(p)]),
                               false));
  }
}

void MCODestinationBus::setOutputBuffers(float* const* buffers, int count) noexcept {
  count = std::clamp(count, 0, channels_);
  // Entries from count on are not read from the argument; they become null, which onInput() takes
  // as "no output".
  for (int i = 0; i < channels_; ++i) buffers_[static_cast<size_t>(i)] = i < count ? buffers[i] : nullptr;
  // Rewinds the offset, so setWriteOffset() has to follow this call, not precede it.
  offset_ = 0;
}

void MCODestinationBus::setWriteOffset(int offset) noexcept { offset_ = offset; }

int32_t MCODestinationBus::onInput(int p, const float* left, const float* right, int frames,
                                   int32_t tag, bool silent) noexcept {
  if (silent || frames <= 0 || !left || !right) return tag;
  float* outL = buffers_[static_cast<size_t>(2 * p)];
  float* outR = buffers_[static_cast<size_t>(2 * p + 1)];
  // A pair needs both buffers: with a count of 3, the pair on channels 2 and 3 is dropped whole.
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
