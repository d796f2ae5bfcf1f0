/*
 * Links output pins to input pins and pushes audio buffers along those links. A link is made from
 * the output: it refuses loops, records the pin and its callback in two lists, and then lets the
 * input store its source and tell its owner. It is undone from the input, which has the source
 * drop it before the owner hears. sendToAll walks only the callbacks and answers the smallest
 * result, so both lists and single_ must change together.
 */
#include "engine/kernel/Pins.h"

#include "engine/kernel/Module.h"
#include "engine/kernel/Param.h"

#include <algorithm>
#include <atomic>
#include <utility>

namespace {

template <class T>
void eraseFirst(std::vector<T>& list, const T& value) {
  // Removes one match only, so a value that was added twice keeps its other entry.
  auto it = std::find(list.begin(), list.end(), value);
  if (it != list.end()) list.erase(it);
}

// Turns the unsigned minimum back into the signed answer, with -1 when no input lowered it from
// its starting value.
int32_t pushResult(uint32_t smallest) {
  return smallest == kPushNoResult ? -1 : static_cast<int32_t>(smallest);
}

}  // namespace

// Searches depth first along the pushed connections, with its own stack instead of recursion. A
// module reaches itself, so linking a module's output to its own input is refused. A pin without
// an owner reaches nothing.
bool pushReaches(const ADspModule* from, const ADspModule* target) {
  if (!from || !target) return false;
  static std::atomic<unsigned> walks{0};
  // A fresh number for each walk means that marks left by earlier walks need no clearing.
  unsigned walk = ++walks;
  if (walk == 0) walk = ++walks;  // 0 is every module's mark before its first walk
  std::vector<const ADspModule*> pending{from};
  from->markVisited(walk);
  auto visit = [&](const ADspModule* next) {
    // Only modules that markVisited accepts for this walk are stacked, so paths that meet again
    // are not followed twice.
    if (next && next->markVisited(walk)) pending.push_back(next);
  };
  while (!pending.empty()) {
    const ADspModule* module = pending.back();
    pending.pop_back();
    if (module == target) return true;
    // Mono and stereo links are followed in the same walk, because a loop can pass through both.
    for (const OutputPinM* out : module->getMonoOutputs())
      for (const InputPinM* in : out->getPushedInputs()) visit(in->getOwner());
    for (const OutputPinS* out : module->getStereoOutputs())
      for (const InputPinS* in : out->getPushedInputs()) visit(in->getOwner());
  }
  return false;
}

// InputPinM

InputPinM::InputPinM(ADspModule* owner, std::string name, MonoBinding callback, bool published)
    : ADspConnectable(owner, std::move(name), published), callback_(callback) {
  setHelpText("InputPinM");
}

// Goes to the source directly instead of through disconnect, so the owner gets no
// inputDisconnected call from a pin that is being destroyed.
InputPinM::~InputPinM() {
  // A parameter has already left its source in its own destructor.
  if (source_ && !isParameter_) source_->removeInput(this);
}

void InputPinM::connect(OutputPinM* source) {
  // The output has already added its new entry at this point. When the source is the same as
  // before, disconnect removes the older of the two entries and one remains.
  if (source_) disconnect();
  source_ = source;
  if (getOwner()) getOwner()->inputConnected(this);
}

void InputPinM::disconnect() {
  if (!source_) return;
  source_->removeInput(this);
  // Cleared before the owner is told, so the owner finds the pin already unconnected.
  source_ = nullptr;
  if (getOwner()) getOwner()->inputDisconnected(this);
}

int32_t InputPinM::receive(const float* buffer, int frames) {
  return callback_ ? callback_(buffer, frames, 0, false) : -1;
}

// InputPinS

InputPinS::InputPinS(ADspModule* owner, std::string name, StereoBinding callback, bool published)
    : ADspConnectable(owner, std::move(name), published), callback_(callback) {
  setHelpText("InputPinS");
}

InputPinS::~InputPinS() {
  if (source_) source_->removeInput(this);
}

void InputPinS::connect(OutputPinS* source) {
  if (source_) disconnect();
  source_ = source;
  if (getOwner()) getOwner()->stereoInputConnected(this);
}

void InputPinS::disconnect() {
  if (!source_) return;
  source_->removeInput(this);
  source_ = nullptr;
  if (getOwner()) getOwner()->stereoInputDisconnected(this);
}

int32_t InputPinS::receive(const float* left, const float* right, int frames) {
  return callback_ ? callback_(left, right, frames, 0, false) : -1;
}

// OutputPinM

OutputPinM::OutputPinM(ADspModule* owner, std::string name, bool published)
    : ADspConnectable(owner, std::move(name), published) {
  setHelpText("OutputPinM");
}

OutputPinM::~OutputPinM() {
  // getConnectedInputs returns a new list, which is needed because disconnect removes pins from
  // connectedInputs_ during the loop.
  for (InputPinM* pin : getConnectedInputs()) pin->disconnect();
}

bool OutputPinM::connect(InputPinM* pin) {
  if (!pin) return false;
  // Parameters go to their own lists and skip the loop check.
  if (pin->isParameter()) {
    connectParam(static_cast<ADspParam*>(pin));
    return true;
  }
  // If A already feeds B, linking B back to A asks whether A reaches B; it does, so the link is
  // refused before anything is changed.
  if (pushReaches(pin->getOwner(), getOwner())) return false;
  connectedInputs_.push_back(pin);
  inputConnections_.push_back(pin->getCallback());
  syncSingle();
  pin->connect(this);
  return true;
}

void OutputPinM::connectParam(ADspParam* param) {
  if (!param) return;
  connectedParams_.push_back(param);
  paramConnections_.push_back(param->getBinding());
  syncSingle();
  param->connect(this);
}

void OutputPinM::syncSingle() noexcept {
  // Holds the callback only when it is the sole receiver. One input plus one parameter leaves it
  // empty, so each change to either list has to be followed by this call.
  single_ = inputConnections_.size() == 1 && paramConnections_.empty() ? inputConnections_[0]
                                                                         : MonoBinding{};
}

int32_t OutputPinM::sendToAll(const float* buffer, int frames, int32_t tag, bool silent) noexcept {
  uint32_t smallest = kPushNoResult;
  for (size_t i = 0; i < inputConnections_.size(); ++i) {
    const MonoBinding& entry = inputConnections_[i];
    if (!entry) continue;
    // As an unsigned number -1 is the largest value, so an input without a result loses to one
    // that answers 96.
    const uint32_t result = static_cast<uint32_t>(entry(buffer, frames, tag, silent));
    if (result < smallest) smallest = result;
  }
  for (size_t i = 0; i < paramConnections_.size(); ++i) {
    const MonoBinding& entry = paramConnections_[i];
    // Parameters get tag 0, and their results are ignored, so they cannot lower the answer.
    if (entry) entry(buffer, frames, 0, silent);
  }
  return pushResult(smallest);
}

void OutputPinM::propagateFlag(bool muted) {
  for (size_t i = 0; i < connectedInputs_.size(); ++i) {
    InputPinM* pin = connectedInputs_[i];
    // The pin is flagged before its owner passes the flag further downstream; this output and its
    // own owner come last. Connected parameters are not flagged.
    pin->setMuted(muted);
    if (pin->getOwner()) pin->getOwner()->propagateFlag(pin, muted);
  }
  setMuted(muted);
  if (getOwner()) getOwner()->outputFlagged(muted);
}

std::vector<InputPinM*> OutputPinM::getConnectedInputs() const {
  std::vector<InputPinM*> all(connectedInputs_);
  all.insert(all.end(), connectedParams_.begin(), connectedParams_.end());
  return all;
}

void OutputPinM::removeInput(InputPinM* pin) {
  eraseFirst(connectedInputs_, pin);
  // Found by value, so the pin's callback must still equal the one recorded in connect.
  eraseFirst(inputConnections_, pin->getCallback());
  syncSingle();
}

void OutputPinM::removeParam(ADspParam* param) {
  eraseFirst(connectedParams_, param);
  eraseFirst(paramConnections_, param->getBinding());
  syncSingle();
}

// OutputPinS

OutputPinS::OutputPinS(ADspModule* owner, std::string name, bool published)
    : ADspConnectable(owner, std::move(name), published) {
  setHelpText("OutputPinS");
}

OutputPinS::~OutputPinS() {
  for (InputPinS* pin : getConnectedInputs()) pin->disconnect();
}

bool OutputPinS::connect(InputPinS* pin) {
  // The loop check comes before any list changes, so a refused pin keeps its present source.
  if (!pin || pushReaches(pin->getOwner(), getOwner())) return false;
  connectedInputs_.push_back(pin);
  inputConnections_.push_back(pin->getCallback());
  syncSingle();
  pin->connect(this);
  return true;
}

void OutputPinS::syncSingle() noexcept {
  // Stereo outputs have no parameter list, so the number of inputs alone decides.
  single_ = inputConnections_.size() == 1 ? inputConnections_[0] : StereoBinding{};
}

int32_t OutputPinS::sendToAll(const float* left, const float* right, int frames, int32_t tag,
                              bool silent) noexcept {
  uint32_t smallest = kPushNoResult;
  for (size_t i = 0; i < inputConnections_.size(); ++i) {
    const StereoBinding& entry = inputConnections_[i];
    if (!entry) continue;
    const uint32_t result = static_cast<uint32_t>(entry(left, right, frames, tag, silent));
    if (result < smallest) smallest = result;
  }
  // Without connected inputs, or with empty callbacks only, the answer is -1.
  return pushResult(smallest);
}

void OutputPinS::propagateFlag(bool muted) {
  for (size_t i = 0; i < connectedInputs_.size(); ++i) {
    InputPinS* pin = connectedInputs_[i];
    pin->setMuted(muted);
    if (pin->getOwner()) pin->getOwner()->propagateFlag(pin, muted);
  }
  setMuted(muted);
  if (getOwner()) getOwner()->outputFlagged(muted);
}

void OutputPinS::removeInput(InputPinS* pin) {
  // Also reached from InputPinS::connect when a pin moves to another source, so the old output
  // stops pushing to it before the new source is stored.
  eraseFirst(connectedInputs_, pin);
  eraseFirst(inputConnections_, pin->getCallback());
  syncSingle();
}
