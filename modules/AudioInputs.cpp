/*
 * Builds the modules through which host audio enters a graph, as one stereo pin pair or one mono
 * pair. Each constructor binds its input pin to pass(), which sends the block on from the output
 * pin within the same call, without buffering or changing it.
 */
#include "modules/AudioInputs.h"

#include "engine/graph/CompoundModule.h"
#include "engine/kernel/Param.h"
#include "engine/kernel/Pins.h"

#include <utility>

MultiChannelIn::MultiChannelIn(int typeId, std::string name, double sampleRate, ModuleOwner owner)
    : ADspModule(typeId, std::move(name), static_cast<unsigned>(sampleRate), owner, false) {
  isInput_ = new ADspParam(this, "IsInput", 0.0f, 1.0f, 1.0f, true, false);
  addParam(isInput_);
}

MultiChannelIn2Stereo::MultiChannelIn2Stereo(int typeId, std::string name, double sampleRate,
                                             CompoundModule* owner)
    : MultiChannelIn(typeId, std::move(name), sampleRate, owner) {
  // A push into this pin runs pass(), which needs out_, so both pins are made before the
  // constructor ends.
  in_ = new InputPinS(this, "St In", StereoBinding::of<&MultiChannelIn2Stereo::pass>(this), false);
  addInputPinS(in_);
  out_ = new OutputPinS(this, "St Out", false);
  addOutputPinS(out_);
}

// Silence and its tag go on as they came, and the caller gets the result of the downstream send.
int32_t MultiChannelIn2Stereo::pass(const float* left, const float* right, int frames, int32_t tag,
                                    bool silent) noexcept {
  return out_->send(left, right, frames, tag, silent);
}

MultiChannelIn1Mono::MultiChannelIn1Mono(int typeId, std::string name, double sampleRate,
                                         CompoundModule* owner)
    : MultiChannelIn(typeId, std::move(name), sampleRate, owner) {
  in_ = new InputPinM(this, "In 1", MonoBinding::of<&MultiChannelIn1Mono::pass>(this), false);
  addInputPinM(in_);
  out_ = new OutputPinM(this, "Out 1", false);
  addOutputPinM(out_);
}

int32_t MultiChannelIn1Mono::pass(const float* buffer, int frames, int32_t tag, bool silent) noexcept {
  return out_->send(buffer, frames, tag, silent);
}
