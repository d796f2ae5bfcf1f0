/*
 * Keeps a fixed bank of program slots in step with an engine's parameters and answers the host
 * about names, versions, pins and events. loadPrograms needs an engine: it rebuilds the host
 * parameter map and fills the slots, and selectProgram then pushes a slot's values through that
 * map. Changes made in the engine come back through notifyParameterChanged, which finds the bound
 * host parameter and remembers it for the next report.
 */
#include "plugin/KZOPlugin.h"

#include "engine/content/ContentFolder.h"
#include "engine/graph/CompoundModule.h"
#include "engine/kernel/Param.h"
#include "plugin/HostParam.h"
#include "plugin/KzoEditorBase.h"
#include "plugin/PluginUtils.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

bool validSlot(int32_t index) { return index >= 0 && index < KZOPlugin::kProgramSlots; }

}  // namespace

// ---- MyPlugProgram ----

MyPlugProgram::MyPlugProgram() {
  std::memset(name, 0, sizeof(name));
  setName("Default");
  std::fill(std::begin(values), std::end(values), 0.0f);
}

void MyPlugProgram::setName(const char* text) { copyText(name, kNameSize, text); }

// ---- KZOPlugin ----

KZOPlugin::KZOPlugin(KzoHostCallback host, int32_t programCount, int32_t parameterCount)
    : KzoEffectBaseX(host, programCount, parameterCount), messages_(new MessageQueue) {}

KZOPlugin::~KZOPlugin() {
  deleteEditor();  // the editor observes the engine
  messages_.reset();
  // The host parameters were built with pointers to the engine and its parameters, so they go
  // before the engine is deleted.
  clearParams();
  if (engine_) {
    engine_->removeObserver(this);
    delete engine_;
    engine_ = nullptr;
  }
  chunkBuffer_.clear();
}

void KZOPlugin::clearParams() {
  for (auto& entry : params_) delete entry.second;
  params_.clear();
  // The remembered pointer refers to one of the objects just deleted, so it must not outlive them.
  lastNotified_.store(nullptr, std::memory_order_release);
}

// ---- programs ----

MyPlugProgram* KZOPlugin::getProgram(int32_t index) {
  return validSlot(index) ? &programs_[index] : nullptr;
}

void KZOPlugin::getCurrentProgramName(char* name) {
  const int32_t current = currentProgram_;
  const MyPlugProgram* program = getProgram(current);
  if (!name || !program) return;
  showProgramName(program->name, current, name);
}

// Only an exact "Init" gets a number, counted from 1: slot 4 reads "Init 5". getProgramNameAt
// hands out the stored text without it.
void KZOPlugin::showProgramName(const char* stored, int32_t program, char* name) {
  if (std::strcmp(stored, "Init") == 0) {
    std::snprintf(name, kzo::kProgramNameSize, "%s %d", stored, program + 1);
  } else {
    copyText(name, kzo::kProgramNameSize, stored);
  }
}

void KZOPlugin::renameProgram(const char* name) {
  if (MyPlugProgram* program = getProgram(currentProgram_)) program->setName(name);
}

bool KZOPlugin::getProgramNameAt(int32_t /*category*/, int32_t index, char* name) {
  if (!validSlot(index) || !name) return false;
  copyText(name, kzo::kProgramNameSize, programs_[index].name);
  return true;
}

bool KZOPlugin::copyCurrentProgramTo(int32_t index) { return copyProgram(currentProgram_, index); }

// Copies name and values as one block. Only the stored slot changes: neither the host parameters
// nor the engine is touched, even when the target is the current program.
bool KZOPlugin::copyProgram(int32_t from, int32_t to) {
  if (!validSlot(from) || !validSlot(to)) return false;
  programs_[to] = programs_[from];
  return true;
}

// Reselecting the current program pushes no values. Parameters from index 1024 up have no place in
// a slot and are left alone.
void KZOPlugin::selectProgram(int32_t index) {
  if (index == currentProgram_ || !validSlot(index)) return;
  // The engine is on program -1 while the values arrive one by one, and gets the real index only
  // after the last.
  if (engine_) engine_->setCurrentProgram(-1);
  currentProgram_ = index;
  for (const auto& entry : params_) {
    if (entry.first >= 0 && entry.first < MyPlugProgram::kValueCount)
      setParameterValue(entry.first, programs_[index].values[entry.first]);
  }
  if (engine_) engine_->setCurrentProgram(index);
}

bool KZOPlugin::loadPrograms() {
  if (!engine_) return false;
  clearParams();
  const std::vector<ADspParam*> list = engine_->collectParams(false);
  const int count = static_cast<int>(list.size());
  for (int i = 0; i < count; ++i) params_[i] = new VtlParam(this, i, engine_, list[static_cast<size_t>(i)]);
  setParameterCountField(count);

  // With 1500 engine parameters all get a host parameter, but a slot keeps the first 1024; with
  // 300, values 300 to 1023 stay as they were.
  const int stored = std::min(count, MyPlugProgram::kValueCount);
  for (int a = 0; a < kProgramSlots; ++a) {
    char name[MyPlugProgram::kNameSize];
    std::snprintf(name, sizeof(name), "Memory %d", a + 1);
    programs_[a].setName(name);
    // Each slot starts from the engine's present values, which remain where a slot has no preset
    // or its preset has fewer entries.
    for (int i = 0; i < stored; ++i) programs_[a].values[i] = params_[i]->getValue();
  }

  // Presets beyond the slots and entries beyond the host parameters are left out.
  const std::vector<CmPreset*> presets = engine_->getPresetList();
  for (size_t p = 0; p < presets.size() && p < static_cast<size_t>(kProgramSlots); ++p) {
    MyPlugProgram& slot = programs_[p];
    slot.setName(presets[p]->getName().c_str());
    const auto& entries = presets[p]->getParamEntries();
    for (size_t j = 0; j < entries.size() && j < static_cast<size_t>(stored); ++j) {
      // Entries are matched by position, not by name: entry j must belong to engine parameter j,
      // which does the conversion.
      slot.values[j] = list[j]->toNormalized(entries[j].getValue());
    }
  }
  return true;
}

// ---- texts and numbers ----

bool KZOPlugin::getPluginName(char* name) {
  copyText(name, kzo::kNameTextSize, kRhyvexProductName);
  return true;
}

bool KZOPlugin::getProductText(char* text) {
  copyText(text, kzo::kNameTextSize, kRhyvexProductName);
  return true;
}

int32_t KZOPlugin::getVersionNumber() {
  const uint32_t number = (static_cast<uint32_t>(getVersionMajor() & 0xFF) << 24) |
                          (static_cast<uint32_t>(getVersionMinor() & 0xFF) << 16) |
                          (static_cast<uint32_t>(getVersionRelease() & 0xFF) << 8) |
                          static_cast<uint32_t>(getVersionBuild() & 0xFF);
  return static_cast<int32_t>(number);
}

std::string KZOPlugin::getVersionText() {
  return intToString(getVersionMajor()) + "." + intToString(getVersionMinor()) + "." +
         intToString(getVersionRelease()) + "." + intToString(getVersionBuild());
}

// Reverses the packing. The unsigned copy matters: a major part of 128 or more makes the int
// negative, and shifting that would carry the sign along.
std::string KZOPlugin::versionNumberToText(int32_t number) {
  const auto n = static_cast<uint32_t>(number);
  return intToString(static_cast<int>(n >> 24)) + "." + intToString(static_cast<int>((n >> 16) & 0xFF)) +
         "." + intToString(static_cast<int>((n >> 8) & 0xFF)) + "." +
         intToString(static_cast<int>(n & 0xFF));
}

bool KZOPlugin::getInputPinInfo(int32_t index, KzoPinInfo* info) {
  if (!info || index < 0 || index > 1) return false;
  std::snprintf(info->label, sizeof(info->label), "%s %1d In", pinLabelPrefix_, index + 1);
  info->flags = kzo::pin::Active | kzo::pin::Stereo;
  return true;
}

bool KZOPlugin::getOutputPinInfo(int32_t index, KzoPinInfo* info) {
  if (!info || index < 0 || index > 1) return false;
  std::snprintf(info->label, sizeof(info->label), "%s %1d Out", pinLabelPrefix_, index + 1);
  info->flags = kzo::pin::Active | kzo::pin::Stereo;
  return true;
}

intptr_t KZOPlugin::vendorRequest(int32_t index, intptr_t value, void* /*ptr*/, float opt) {
  // Both codes must match and an editor must exist; opt is then the wheel distance, and 1 means
  // the editor used it.
  if (!editor_ || index != kzo::fourCC("stCA") || value != kzo::fourCC("Whee")) return 0;
  return editor_->wheelTurned(opt) ? 1 : 0;
}

// ---- events ----

int32_t KZOPlugin::receiveEvents(KzoEventList* events) {
  // The answer is 1 even without a list or engine. Null entries and events of other kinds are
  // passed over.
  if (!events || !engine_) return 1;
  for (int32_t i = 0; i < events->eventCount; ++i) {
    const KzoMidiEvent* e = events->events[i];
    if (!e || e->eventKind != kzo::kMidiEventKind) continue;
    engine_->queueMidiEvent(e->midiBytes[0], e->midiBytes[1], e->midiBytes[2], e->frameOffset, 0);
  }
  return 1;
}

void KZOPlugin::update(Observable* /*source*/, int /*code*/) {}

void KZOPlugin::notifyParameterChanged(ADspParam* param) { refreshBoundParameter(param); }

bool KZOPlugin::refreshBoundParameter(ADspParam* param) {
  if (!param) return false;
  // The pair is one word: a thread never reads one call's engine parameter with another's.
  VtlParam* last = lastNotified_.load(std::memory_order_acquire);
  // Repeated reports for one parameter, as in a knob drag, skip the map walk here.
  if (last && last->getEngineParam() == param) {
    last->refreshFromEngine();
    return true;
  }
  for (const auto& entry : params_) {
    auto* host = dynamic_cast<VtlParam*>(entry.second);
    if (!host || host->getEngineParam() != param) continue;
    lastNotified_.store(host, std::memory_order_release);
    host->refreshFromEngine();
    return true;
  }
  return false;
}

// ---- messages ----

void KZOPlugin::addMessage(const std::string& caption, const std::string& message) {
  messages_->add(caption, message);
}

int KZOPlugin::showQueuedMessages() { return messages_->showAll(); }
