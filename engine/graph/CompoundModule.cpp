#include "engine/graph/CompoundModule.h"

#include "engine/Platform.h"
#include "engine/graph/DspModuleFactory.h"
#include "engine/kernel/EngineRoot.h"
#include "engine/graph/GraphIo.h"
#include "engine/kernel/MidiReceiver.h"
#include "engine/kernel/Param.h"
#include "engine/kernel/ParamKinds.h"
#include "engine/graph/ParamTweaks.h"
#include "engine/kernel/Pins.h"
#include "engine/kernel/Terminator.h"

#include <algorithm>
#include <thread>
#include <unordered_set>
#include <utility>

namespace {

template <class T>
void eraseFirst(std::vector<T>& list, const T& item) {
  auto it = std::find(list.begin(), list.end(), item);
  if (it != list.end()) list.erase(it);
}

template <class T>
bool contains(const std::vector<T>& list, const T& item) {
  return std::find(list.begin(), list.end(), item) != list.end();
}

constexpr size_t kMidiOutReserve = 1024;

}  // namespace

CompoundModule::CompoundModule(int typeId, std::string name, unsigned sampleRate,
                               CompoundModule* owner, KzoEffectBase* plugin)
    : ADspModule(typeId, std::move(name), sampleRate, ModuleOwner(owner), false),
      plugin_(plugin) {
  setHelpText("Compound");
  if (!owner) {
    EngineRoot& root = createEngineRoot();
    root.getHostTimeInfo().setMaxBlockSizeHandler([this] {
      allocateBlockBuffers();
      findInOut();
    });
    root.getHostTimeInfo().setRenderedAheadSource([this] { return framesRenderedAhead(); });
    root.getHostTimeInfo().setStartHandler([this] { restartBlockGrid(); });
    midiOutEvents_.reserve(kMidiOutReserve);
  }
}

CompoundModule::~CompoundModule() {
  // The bus leaves the router's outputs before the graph goes.
  outputBusModule_.reset();
  outputBus_ = nullptr;
  // This compound's face lists its children's pins; they are the children's to delete.
  clearConnectableLists();
  clearModules();
  clearConnectableLists();
  for (auto& [connectable, tweaks] : tweakMap_) delete tweaks;
  tweakMap_.clear();
  if (EngineRoot* root = ownEngineRoot()) {
    root->getHostTimeInfo().setMaxBlockSizeHandler(nullptr);
    root->getHostTimeInfo().setRenderedAheadSource(nullptr);
    root->getHostTimeInfo().setStartHandler(nullptr);
  }
}

ADspModule* CompoundModule::create(int typeId, const std::string& name, unsigned sampleRate,
                                   CompoundModule* owner) {
  return new CompoundModule(typeId, name, sampleRate, owner, nullptr);
}

// module slots

void CompoundModule::setSampleRate(unsigned rate) {
  if (children_.empty()) return;
  // The base stores the rate and resets; the reset reaches the children below anyway.
  ADspModule::setSampleRate(rate);
  for (ADspModule* child : std::vector<ADspModule*>(children_)) child->setSampleRate(rate);
}

void CompoundModule::setBusy(bool busy) {
  if (!busy) {
    if (isRoot() && bufferFrames_ > 0) prepareOutputBus();  // a router the edit brought
    busy_.store(false, std::memory_order_release);
    return;
  }
  // Sequentially consistent on both sides: either the audio call sees busy and bypasses,
  // or this thread sees the call and waits for it to leave.
  busy_.store(true, std::memory_order_seq_cst);
  while (audioCalls_.load(std::memory_order_seq_cst) != 0) std::this_thread::yield();
}

CompoundModule::AudioCall::AudioCall(CompoundModule& root) noexcept : root_(root) {
  root_.audioCalls_.fetch_add(1, std::memory_order_seq_cst);
  entered_ = !root_.busy_.load(std::memory_order_seq_cst);
}

CompoundModule::AudioCall::~AudioCall() { root_.audioCalls_.fetch_sub(1, std::memory_order_release); }

void CompoundModule::processBlock(int frames) {
  if (busy_) return;
  // A module found idle leaves the awake list while the engine counts no wake since. The
  // count is read before the walk and after each module that runs (which may wake
  // others); after a wake every module from there on is looked at again, and every
  // module of the list at the next block.
  const EngineRoot* engine = ownEngineRoot();
  ADspModule* const* list = perBlockList_.data();
  uint32_t* const awake = awake_.data();
  const uint32_t count = static_cast<uint32_t>(perBlockList_.size());
  const auto wokenSinceSeen = [&] {
    const unsigned wakes = engine->getBlockWakes();
    if (wakes == blockWakesSeen_) return false;
    blockWakesSeen_ = wakes;
    return true;
  };
  if (!engine || wokenSinceSeen() || awakeAll_) {
    for (uint32_t i = 0; i < count; ++i) awake[i] = i;
    awakeCount_ = count;
    awakeAll_ = !engine;  // without an engine no wake is counted
  }
  uint32_t kept = 0;
  for (uint32_t k = 0; k < awakeCount_; ++k) {
    const uint32_t i = awake[k];
    ADspModule* module = list[i];
    if (module->isBlockIdle()) continue;
    awake[kept++] = i;
    module->processBlock(frames);
    if (engine && wokenSinceSeen()) {
      // The rest of the list from here on, in order; all of it at the next block.
      awakeAll_ = true;
      for (uint32_t j = i + 1; j < count; ++j) awake[kept + (j - i - 1)] = j;
      awakeCount_ = kept + (count - i - 1);
      k = kept - 1;
    }
  }
  awakeCount_ = kept;
}

void CompoundModule::perBlockListChanged() {
  awake_.assign(perBlockList_.size(), 0);
  awakeCount_ = 0;
  awakeAll_ = true;
}

void CompoundModule::onTimer() {
  if (busy_) return;
  for (ADspModule* child : children_) child->onTimer();
  if (isRoot()) platform::releaseRequestedHeap();
}

bool CompoundModule::hasPendingLoad() const {
  for (const ADspModule* child : children_)
    if (child->hasPendingLoad()) return true;
  return false;
}

void CompoundModule::onEffectLoaded() {
  for (ADspModule* child : children_) child->onEffectLoaded();
  if (isRoot()) {
    // The graph has changed (GUI thread, processing bypassed): size the channel buffers
    // for the router the file brought.
    inputModule_ = outputRouter_ = nullptr;
    input_ = nullptr;
    router_ = nullptr;
    findInOut();
    if (router_ && static_cast<int>(outputBlockBuffers_.size()) != router_->getChannelCount())
      allocateBlockBuffers();
    else if (bufferFrames_ > 0)
      prepareOutputBus();
    // Room for every parameter to learn a controller: presets, chunks and the learn
    // itself then never move the list that the audio thread walks.
    if (EngineRoot* engine = ownEngineRoot()) engine->reserveLearnedParams(countGraphParams());
  }
}

// The root also starts its parameter clock again: the next block ticks every module, as
// the first block of a new graph does, so that no module runs on values of the defaults or
// of before the reset until its next slow tick. The restart is posted after the children's
// resets (a release store): a block that takes it on another thread sees them done.
void CompoundModule::reset() {
  if (children_.empty()) return;
  EngineRoot* engine = ownEngineRoot();
  if (engine) engine->getGlobalClock().reset();
  for (ADspModule* child : children_) child->reset();
  if (engine) engine->getParamClock().restart();
}

void CompoundModule::rearm() {
  for (ADspModule* child : children_) child->rearm();
}

void CompoundModule::update(Observable*, int code) {
  notify(code);
  incrementChangeCount();
  if (code == NotifyCode::Publication && faceHolds_ == 0) updateExposedPins();
}

// graph

CompoundModule* CompoundModule::getRootCompound() {
  auto* root = dynamic_cast<CompoundModule*>(getRoot());
  return root ? root : this;
}

void CompoundModule::addModule(ADspModule* module) {
  if (!module) return;
  children_.push_back(module);
  inOutSearched_ = false;
  if (module->wantsBlockProcessing()) {
    CompoundModule* root = getRootCompound();
    root->perBlockList_.push_back(module);
    root->perBlockListChanged();
  }
  for (ADspParam* param : module->getParamList()) {
    auto* tweaks = new ParamTweaks(param, false);
    setParamTweaks(param, tweaks);
  }
  if (faceHolds_ == 0) updateExposedPins();
}

ADspModule* CompoundModule::addModuleOfType(int typeId) {
  ADspModule* module = DspModuleFactory::instance().createModule(
      this, typeId, static_cast<unsigned>(getSampleRate()));
  addModule(module);
  return module;
}

void CompoundModule::removeModule(ADspModule* module) {
  if (!module || !contains(children_, module)) return;
  const std::vector<ADspParam*> params = module->getParamList();
  for (ADspParam* param : params)
    if (ParamTweaks* tweaks = getParamTweaks(param)) tweaks->setViews(false, {});
  for (ADspParam* param : params) removeParamTweaks(param);
  getRootCompound()->removeFromPerBlockList(module);
  eraseFirst(children_, module);
  inOutSearched_ = false;
  if (module == outputRouter_) {
    // A new router needs a new bus; the old one would stay wired to nothing.
    outputBusModule_.reset();
    outputBus_ = nullptr;
    outputRouter_ = nullptr;
    router_ = nullptr;
  }
  if (module == inputModule_) {
    inputModule_ = nullptr;
    input_ = nullptr;
  }
  // Connectables of the module may be exposed; they go with it. A nested compound's face
  // holds pins of its own children, which go with it too.
  exposed_.erase(std::remove_if(exposed_.begin(), exposed_.end(),
                                [module](ADspConnectable* c) {
                                  for (ADspModule* m = c->getOwner(); m; m = m->getOwner())
                                    if (m == module) return true;
                                  return false;
                                }),
                 exposed_.end());
  // A receiver that failed to leave the root's list would be called after its end; the
  // outgoing events may belong to the module.
  if (auto* receiver = dynamic_cast<MidiReceiver*>(module)) {
    std::vector<MidiReceiver*>& receivers = getRootCompound()->midiReceivers_;
    receivers.erase(std::remove(receivers.begin(), receivers.end(), receiver), receivers.end());
  }
  getRootCompound()->midiOutEvents_.clear();
  // The face lists may hold the module's pins; rebuild it without them first.
  clearConnectableLists();
  delete module;
  if (!getRootCompound()->removingMany_) refreshExposedPins();
}

void CompoundModule::refreshExposedPins() {
  std::vector<CompoundModule*> compounds;
  getRootCompound()->collectCompoundModules(compounds);
  for (CompoundModule* compound : compounds) compound->updateExposedPins();
  // Compounds skipped for their name still list what this one exposed.
  for (CompoundModule* c = this; c; c = c->getOwner())
    if (!contains(compounds, c)) c->updateExposedPins();
}

// The exposed pins of the whole tree are brought up to date once, after the last
// removal, not after each one (nested compounds clear theirs inside this walk): a graph
// of some hundred modules would otherwise pay for its size squared. Meanwhile the face
// lists up the tree are empty, so none lists a pin of a deleted module.
void CompoundModule::clearModules() {
  if (children_.empty()) return;
  CompoundModule* root = getRootCompound();
  const bool outermost = !root->removingMany_;
  if (outermost) {
    root->removingMany_ = true;
    for (CompoundModule* c = this; c; c = c->getOwner()) c->clearConnectableLists();
  }
  const std::vector<ADspModule*> copy = children_;
  for (ADspModule* child : copy) removeModule(child);
  children_.clear();
  inOutSearched_ = false;
  if (outermost) {
    root->removingMany_ = false;
    refreshExposedPins();
  }
}

ADspModule* CompoundModule::findModule(const std::string& name) const {
  for (ADspModule* child : children_)
    if (child->getName() == name) return child;
  return nullptr;
}

void CompoundModule::removeFromPerBlockList(ADspModule* module) {
  eraseFirst(perBlockList_, module);
  perBlockListChanged();
}

ADspModule* CompoundModule::findInputModule() const {
  for (ADspModule* child : children_)
    if (dynamic_cast<GraphInput*>(child)) return child;
  return nullptr;
}

ADspModule* CompoundModule::findMultiChannelOut() const {
  for (ADspModule* child : children_)
    if (dynamic_cast<GraphOutputRouter*>(child)) return child;
  return nullptr;
}

void CompoundModule::findInOut() {
  if (!inputModule_) {
    inputModule_ = findInputModule();
    input_ = dynamic_cast<GraphInput*>(inputModule_);
  }
  if (!outputRouter_) {
    outputRouter_ = findMultiChannelOut();
    router_ = dynamic_cast<GraphOutputRouter*>(outputRouter_);
  }
  inOutSearched_ = true;
}

void CompoundModule::collectCompoundModules(std::vector<CompoundModule*>& list) {
  const bool named = std::any_of(list.begin(), list.end(), [this](CompoundModule* c) {
    return c->getName() == getName();
  });
  if (!named) list.push_back(this);
  for (ADspModule* child : children_)
    if (auto* compound = dynamic_cast<CompoundModule*>(child)) compound->collectCompoundModules(list);
}

std::vector<ADspModule*> CompoundModule::collectAllModules() {
  std::vector<CompoundModule*> compounds;
  getRootCompound()->collectCompoundModules(compounds);
  std::vector<ADspModule*> modules;
  for (CompoundModule* compound : compounds)
    modules.insert(modules.end(), compound->children_.begin(), compound->children_.end());
  return modules;
}

size_t CompoundModule::countGraphParams() const {
  size_t count = getParamList().size() + iconList_.size();
  for (const ADspModule* child : children_) {
    if (auto* compound = dynamic_cast<const CompoundModule*>(child))
      count += compound->countGraphParams();
    else
      count += child->getParamList().size();
  }
  return count;
}

std::vector<ADspParam*> CompoundModule::collectParams(bool deep) {
  std::vector<ADspParam*> params = getParamList();
  if (!deep) return params;
  std::vector<CompoundModule*> compounds;
  collectCompoundModules(compounds);
  for (CompoundModule* compound : compounds)
    for (const auto& icon : compound->iconList_) params.push_back(icon->param);
  return params;
}

void CompoundModule::updateExposedPins() {
  clearConnectableLists();
  for (ADspModule* child : children_) {
    auto* terminator = dynamic_cast<Terminator*>(child);
    const bool ownTerminator = terminator && terminator->getOwner() == this;
    const bool ownInput = dynamic_cast<GraphInput*>(child) && child->getOwner() == this;
    const bool ownRouter = dynamic_cast<GraphOutputRouter*>(child) && child->getOwner() == this;
    const bool childCompound = dynamic_cast<CompoundModule*>(child) != nullptr;

    for (InputPinM* pin : child->getMonoInputs()) {
      if ((ownTerminator && terminator->isInputTerminator()) || isExposed(pin)) addInputPinM(pin);
      if (childCompound) pin->setPublished(false);
    }
    for (OutputPinM* pin : child->getMonoOutputs()) {
      if ((ownTerminator && !terminator->isInputTerminator()) || isExposed(pin)) addOutputPinM(pin);
      if (childCompound) pin->setPublished(false);
    }
    for (InputPinS* pin : child->getStereoInputs()) {
      if (isExposed(pin)) addInputPinS(pin);
      if (ownInput) addInputPinS(pin);
      if (childCompound) pin->setPublished(false);
    }
    for (OutputPinS* pin : child->getStereoOutputs()) {
      if (isExposed(pin)) addOutputPinS(pin);
      if (ownRouter) addOutputPinS(pin);
      if (childCompound) pin->setPublished(false);
    }
    for (ADspParam* param : child->getParamList())
      if (viewsEnabled(param)) addParam(param);
  }
}

CompoundModule::FaceUpdateHold::FaceUpdateHold(CompoundModule& compound) : compound_(compound) {
  ++compound_.faceHolds_;
}

CompoundModule::FaceUpdateHold::~FaceUpdateHold() {
  if (--compound_.faceHolds_ == 0) compound_.updateExposedPins();
}

void CompoundModule::setExposed(ADspConnectable* connectable, bool on) {
  if (on) {
    if (!isExposed(connectable)) exposed_.push_back(connectable);
  } else {
    eraseFirst(exposed_, connectable);
  }
}

bool CompoundModule::isExposed(const ADspConnectable* connectable) const {
  return std::find(exposed_.begin(), exposed_.end(), connectable) != exposed_.end();
}

// MIDI

void CompoundModule::addMidiReceiver(MidiReceiver* receiver) {
  CompoundModule* root = getRootCompound();
  root->midiReceivers_.push_back(receiver);
  root->midiScratch_.reserve(root->midiReceivers_.size());
}

void CompoundModule::removeMidiReceiver(MidiReceiver* receiver) {
  eraseFirst(getRootCompound()->midiReceivers_, receiver);
}

void CompoundModule::endAllNotes() {
  for (MidiReceiver* receiver : getRootCompound()->midiReceivers_) receiver->endAllNotes(-1);
}

std::vector<MidiReceiver*> CompoundModule::getMidiReceivers() const {
  return const_cast<CompoundModule*>(this)->getRootCompound()->midiReceivers_;
}

void CompoundModule::startMidiLearn(ADspParam* param) {
  EngineRoot* root = getEngineRoot();
  if (!root) return;
  // Make room for the target in the learned list now, so that completing the learn in
  // the audio thread's dispatch does not allocate.
  const std::vector<ADspParam*>& learned = root->getLearnedParams();
  if (param && !contains(learned, param) && learned.size() == learned.capacity()) {
    root->addLearnedParam(param);
    root->removeLearnedParam(param);
  }
  root->startMidiLearn(param);
}

bool CompoundModule::isLearnPending() const {
  EngineRoot* root = getEngineRoot();
  return root && root->isLearnPending();
}

ADspParam* CompoundModule::getLearnTarget() const {
  EngineRoot* root = getEngineRoot();
  return root ? root->getLearnTarget() : nullptr;
}

void CompoundModule::addMidiEvent(MidiEvent* event) {
  std::vector<MidiEvent*>& events = getRootCompound()->midiOutEvents_;
  // Audio thread: a full list drops the event rather than allocate.
  if (events.size() < events.capacity()) events.push_back(event);
}

std::vector<MidiEvent*> CompoundModule::getMidiOutEvents() const {
  return const_cast<CompoundModule*>(this)->getRootCompound()->midiOutEvents_;
}

void CompoundModule::clearMidiOutEvents() { getRootCompound()->midiOutEvents_.clear(); }

// root state

int CompoundModule::getOutputCount() const {
  HostTimeInfo* info = getHostTimeInfo();
  return info ? info->getOutputCount() : 0;
}

void CompoundModule::setActive(bool on) {
  CompoundModule* root = getRootCompound();
  if (EngineRoot* engine = root->ownEngineRoot()) engine->setActive(on);
  root->fifoResetPending_ = true;
  if (on && root->bufferFrames_ > 0) root->prepareOutputBus();
}

// effect and editor

std::string CompoundModule::getBackgroundName() const {
  return backgroundName_.empty() ? std::string("bg-standard-v2.bmp") : backgroundName_;
}

void CompoundModule::addUserPresetFolder(const std::string& folder, const std::string& extension,
                                         bool applyToAll) {
  userPresetFolders_.push_back({folder, extension, applyToAll});
}

void CompoundModule::addVersionTrace(int version) {
  std::vector<int>& trace = getRootCompound()->versionTrace_;
  if (!contains(trace, version)) trace.push_back(version);
}

void CompoundModule::addVersionTraces(const std::vector<int>& versions) {
  std::vector<int>& trace = getRootCompound()->versionTrace_;
  std::unordered_set<int> held(trace.begin(), trace.end());
  for (const int version : versions)
    if (held.insert(version).second) trace.push_back(version);
}

std::vector<int> CompoundModule::getVersionTrace() const {
  return const_cast<CompoundModule*>(this)->getRootCompound()->versionTrace_;
}

void CompoundModule::clearVersionTrace() { getRootCompound()->versionTrace_.clear(); }

// icons and front panel

void CompoundModule::addIconBinding(IconBinding* binding) {
  if (!binding) return;
  iconList_.emplace_back(binding);
  bindIcon(*binding);
}

void CompoundModule::bindIcon(IconBinding& binding) {
  if (!binding.param) return;
  // In graph order, not the map's (addresses): the first parameter bound gives the icon its
  // value, the same on every run.
  std::vector<std::pair<ADspParam*, ParamTweaks*>> placed;
  auto collect = [&](ADspParam* param) {
    const auto at = tweakMap_.find(param);
    if (at != tweakMap_.end() && at->second && at->second->hasPlaces()) placed.emplace_back(param, at->second);
  };
  for (ADspParam* param : getParamList()) collect(param);
  for (const ADspModule* child : children_)
    for (ADspParam* param : child->getParamList()) collect(param);
  for (const auto& [param, tweaks] : placed) {
    for (const auto& place : binding.places) {
      if (hasPlaceOfKind(tweaks, place->getPage(), place->getX(), place->getY(), place->getKind()))
        binding.param->addControlled(param);
    }
  }
}

std::vector<IconBinding*> CompoundModule::getIconList() const { return raw(iconList_); }

void CompoundModule::adoptParam(std::unique_ptr<ADspParam> param) {
  if (param) ownParams_.push_back(std::move(param));
}

void CompoundModule::addMemorySlotObject(int page, int x, int y) {
  auto image = std::make_unique<GraphicalImage>();
  image->setPage(page);
  image->setX(x);
  image->setY(y);
  memorySlots_.push_back(std::move(image));
}

CompoundModule* ModuleOwner::rootCompound() const {
  return compound_ ? compound_->getRootCompound() : nullptr;
}
