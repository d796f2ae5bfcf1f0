/*
 * Keeps the pins and parameters of one graph module and links them to the engine-wide clocks.
 * Registered pins belong to the module, and the destructor unhooks both ends of every connection
 * before it deletes them. Engine objects sit in the topmost module, so the accessors look them up
 * through root_ and give null or false where none were made. Muting passes through in two steps:
 * propagateFlag hands a flag to the outputs, and outputFlagged takes their reports and decides
 * when the whole module has gone silent.
 */
#include "engine/kernel/Module.h"

#include "engine/kernel/EngineRoot.h"
#include "engine/kernel/Param.h"
#include "engine/kernel/Pins.h"

#include <utility>

// parent_ is declared before root_, so it is already set when root_ is taken from it. A child
// copies its parent's root_, which gives every depth the top module without a walk.
ADspModule::ADspModule(int typeId, std::string name, unsigned sampleRate, ModuleOwner owner,
                       bool flag)
    : owner_(owner.compound()),
      parent_(owner.module()),
      root_(parent_ ? parent_->root_ : this),
      name_(std::move(name)),
      typeId_(typeId),
      flag_(flag),
      sampleRate_(sampleRate) {}

ADspModule::~ADspModule() {
  // The clock is still reachable when the root itself is destroyed, because engineRoot_ goes only
  // after this body has run.
  if (ParamClock* clock = getParamClock()) clock->removeAll(this);
  notify(NotifyCode::Destroyed);
  // Derived parts are already gone, so an inputDisconnected call made from here reaches the empty
  // base version.
  for (size_t i = 0; i < monoInputsAndParams_.size(); ++i) monoInputsAndParams_[i]->disconnect();
  for (size_t i = 0; i < stereoInputs_.size(); ++i) stereoInputs_[i]->disconnect();
  for (OutputPinM* out : monoOutputs_)
    for (InputPinM* pin : out->getConnectedInputs()) pin->disconnect();
  for (OutputPinS* out : stereoOutputs_)
    for (InputPinS* pin : out->getConnectedInputs()) pin->disconnect();
  // monoInputsAndParams holds every mono input and every parameter once.
  for (InputPinM* pin : monoInputsAndParams_) delete pin;
  for (InputPinS* pin : stereoInputs_) delete pin;
  for (OutputPinM* pin : monoOutputs_) delete pin;
  for (OutputPinS* pin : stereoOutputs_) delete pin;
  clearConnectableLists();
}

// The extra wakeTick matters for modules with quiet ticks: no parameter was written, so their next
// tick would otherwise be skipped at the new rate.
void ADspModule::setSampleRate(unsigned rate) {
  sampleRate_ = rate;
  wakeTick();
  reset();
}

void ADspModule::propagateFlag(ADspConnectable*, bool muted) {
  for (size_t i = 0; i < monoOutputs_.size(); ++i) monoOutputs_[i]->propagateFlag(muted);
  for (size_t i = 0; i < stereoOutputs_.size(); ++i) stereoOutputs_[i]->propagateFlag(muted);
}

void ADspModule::processBlock(int) {}
bool ADspModule::wantsBlockProcessing() const { return false; }
void ADspModule::onTimer() {}
void ADspModule::onEffectLoaded() {}
void ADspModule::inputConnected(InputPinM*) {}
void ADspModule::inputDisconnected(InputPinM*) {}
void ADspModule::stereoInputConnected(InputPinS*) {}
void ADspModule::stereoInputDisconnected(InputPinS*) {}
void ADspModule::reset() {}
void ADspModule::rearm() {}
void ADspModule::silenced() {}

// With two outputs, the first muted flag returns early because the other is still on; the second
// gets through and calls silenced. silent_ then blocks repeats until an unmuted flag clears it.
// Unconnected inputs do not count, nor do signals on parameters, since monoInputs_ leaves
// parameters out.
void ADspModule::outputFlagged(bool muted) {
  if (!muted) {
    silent_ = false;
    return;
  }
  if (silent_) return;
  for (const OutputPinM* pin : monoOutputs_)
    if (!pin->isMuted()) return;
  for (const OutputPinS* pin : stereoOutputs_)
    if (!pin->isMuted()) return;
  for (const InputPinM* pin : monoInputs_)
    if (pin->isConnected() && !pin->isMuted()) return;
  for (const InputPinS* pin : stereoInputs_)
    if (pin->isConnected() && !pin->isMuted()) return;
  silent_ = true;
  silenced();
}

void ADspModule::addInputPinM(InputPinM* pin) {
  monoInputsAndParams_.push_back(pin);
  monoInputs_.push_back(pin);
  incrementChangeCount();
}

void ADspModule::addParam(ADspParam* param) {
  params_.push_back(param);
  monoInputsAndParams_.push_back(param);
  incrementChangeCount();
}

void ADspModule::addInputPinS(InputPinS* pin) {
  stereoInputs_.push_back(pin);
  incrementChangeCount();
}

void ADspModule::addOutputPinM(OutputPinM* pin) {
  monoOutputs_.push_back(pin);
  incrementChangeCount();
}

void ADspModule::addOutputPinS(OutputPinS* pin) {
  stereoOutputs_.push_back(pin);
  incrementChangeCount();
}

ADspParam* ADspModule::findParam(const std::string& name) const {
  for (ADspParam* param : params_)
    if (param->getName() == name) return param;
  return nullptr;
}

ParamClock* ADspModule::getParamClock() const {
  EngineRoot* root = getEngineRoot();
  return root ? &root->getParamClock() : nullptr;
}

GlobalClock* ADspModule::getGlobalClock() const {
  EngineRoot* root = getEngineRoot();
  return root ? &root->getGlobalClock() : nullptr;
}

HostTimeInfo* ADspModule::getHostTimeInfo() const {
  EngineRoot* root = getEngineRoot();
  return root ? &root->getHostTimeInfo() : nullptr;
}

bool ADspModule::isRootActive() const {
  EngineRoot* root = getEngineRoot();
  return root && root->isActive();
}

void ADspModule::noteBlockWake() noexcept {
  if (EngineRoot* root = getEngineRoot()) root->noteBlockWake();
}

void ADspModule::registerSlowTick() {
  if (ParamClock* clock = getParamClock()) clock->addSlowObserver(this);
}

// The clock is looked up once and kept. Without an engine root at this moment quietClock_ stays
// null, and writes are counted on the module alone.
void ADspModule::setQuietTicks() {
  quietTicks_ = true;
  quietClock_ = getParamClock();
  if (quietClock_) quietClock_->noteQuietWrite();  // the clock's walks look at it again
}

// Call this on the root module: getEngineRoot reads root_->engineRoot_, so an object made on a
// child would not be found.
EngineRoot& ADspModule::createEngineRoot() {
  if (!engineRoot_) engineRoot_ = std::make_unique<EngineRoot>(this);
  return *engineRoot_;
}

// Afterwards the destructor has nothing left to disconnect or delete, so pins that belong to
// children are not deleted twice.
void ADspModule::clearConnectableLists() {
  params_.clear();
  monoInputsAndParams_.clear();
  monoInputs_.clear();
  stereoInputs_.clear();
  monoOutputs_.clear();
  stereoOutputs_.clear();
  incrementChangeCount();
}
