/*
 * Builds a pass-through module with one mono input and one mono output: a block pushed into the
 * input leaves through the output within the same call, and the receivers' answer comes back as
 * the result.
 */
#include "engine/kernel/Terminator.h"

#include "engine/kernel/Param.h"
#include "engine/kernel/Pins.h"

#include <utility>

Terminator::Terminator(int typeId, std::string name, double sampleRate, bool isInput,
                       ModuleOwner owner)
    : ADspModule(typeId, std::move(name), static_cast<unsigned>(sampleRate), owner, false) {
  setHelpText(isInput ? "Terminator" : "TerminatorA");
  // Exactly one of the two pins is published: the input when isInput is true, the output
  // otherwise.
  monoOut_ = new OutputPinM(this, "Mono Out", !isInput);
  addOutputPinM(monoOut_);
  monoIn_ = new InputPinM(this, "Mono In", MonoBinding::of<&Terminator::process>(this), isInput);
  addInputPinM(monoIn_);
  isInput_ = new ADspParam(this, "IsInput", 0.0f, 1.0f, isInput ? 1.0f : 0.0f, true, false);
  addParam(isInput_);
}

bool Terminator::isInputTerminator() const { return isInput_->valueAt(0) == 1.0f; }

int32_t Terminator::process(const float* buffer, int frames, int32_t tag, bool silent) noexcept {
  return monoOut_->send(buffer, frames, tag, silent);
}
