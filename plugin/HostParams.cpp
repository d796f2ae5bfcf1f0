// Host parameters and programs: Param and VtlParam, the parameter calls of KZOPlugin and
// Rhyvex (a write decided once as an audio thread's or a worker's), program changes applied
// in the worker's call that asks for them (an audio thread's wait for a worker, see "Threads"
// in Rhyvex.h), and engine-made changes reported back to the host. Memory notes are in
// MemoryNotes.cpp.
//
// Values set by the host reach the engine parameter directly (setValue); nothing runs
// the engine's smoothing step, so the audio thread sees the new value at its next read.
#include "engine/graph/CompoundModule.h"
#include "engine/kernel/EngineRoot.h"
#include "engine/kernel/Param.h"
#include "engine/kernel/ParamKinds.h"
#include "engine/presets/StringParam.h"
#include "plugin/HostParam.h"
#include "plugin/PluginUtils.h"
#include "plugin/Rhyvex.h"
#include "samplers/MidiFilePlayer.h"

#include <windows.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace {

// The choices that load content the other values refer to: the host hears of them first.
constexpr const char* kLeadingProgramNames[] = {"Linked Style & Kit", "Linked Style & Kit L", "Style",
                                                "Kit", "Style RX L", "Kit RX L"};
// Applied last and always, so a mute follows the program even when the value is unchanged.
constexpr const char* kForcedProgramNames[] = {"Mute Perc1", "Mute Perc2", "Mute Perc1 RX L",
                                               "Mute Perc2 RX L"};
// Byte offset of the 32-bit switch marker in the host's parameter-details record.
constexpr size_t kDetailsSwitchOffset = 76;

// Two states: a two-entry choice, or a whole number from 0 to 1 (a solo button).
bool isTwoState(const ADspParam* param) {
  if (const auto* e = dynamic_cast<const EnumParam*>(param)) return e->getEntryCount() == 2;
  return dynamic_cast<const IntegerParam*>(param) && param->getMin() == 0.0f && param->getMax() == 1.0f;
}

// The icon over targets, or null for a parameter that holds its own value.
const ControlParam* iconOf(const ADspParam* param) {
  const auto* icon = dynamic_cast<const ControlParam*>(param);
  return icon && !icon->getControlled().empty() ? icon : nullptr;
}

// The choice whose entries the host reads: the parameter's own, or an icon's first target's.
const EnumParam* choiceOf(const ADspParam* param) {
  if (const ControlParam* icon = iconOf(param)) param = icon->getControlled().front();
  const auto* e = dynamic_cast<const EnumParam*>(param);
  return e && e->getEntryCount() > 0 ? e : nullptr;
}

// What the host reads of an engine parameter. An icon reads its targets' value while they
// agree and the lowest of them when they differ, so a group switch reads on only while every
// target is on. Written back, a reading moves nothing; another value goes to every target.
float engineReading(const ADspParam* param) {
  const ControlParam* icon = iconOf(param);
  if (!icon) return param->getValue();
  float lowest = param->getValue();
  for (const ADspParam* target : icon->getControlled()) lowest = std::min(lowest, target->getValue());
  return lowest;
}

// Whether the engine parameter holds what a program's entry set it to: the value itself,
// bounded, a whole number's truncation, or the entry a choice selects. Otherwise the engine
// moved it on by itself (a style player lit "Run" as it follows the playing host).
bool holdsEntry(const ADspParam* param, float entry) {
  const float value = param->getValue();
  const float low = std::min(param->getMin(), param->getMax()), high = std::max(param->getMin(), param->getMax());
  const float bounded = entry >= low ? std::min(entry, high) : low;
  if (value == entry || value == bounded) return true;
  if (const auto* e = dynamic_cast<const EnumParam*>(param))
    return e->getEntryCount() > 0 && e->indexOf(bounded) == e->getSelectedIndex();
  return dynamic_cast<const IntegerParam*>(param) && std::fabs(value - bounded) < 1.0f;
}

bool isPauseActive(const Param& param) { return param.getName().find("Pause Active") != std::string::npos; }

// An enumerated parameter set to the entry it already shows keeps its value: a switch's
// value read back (0 or 1) and set again leaves the state and the chunk as they were. An
// icon likewise when every target shows that entry.
bool showsEntryOf(const ADspParam* param, float value) {
  const auto* e = dynamic_cast<const EnumParam*>(param);
  if (!e || e->getEntryCount() == 0) return false;
  const float low = std::min(e->getMin(), e->getMax()), high = std::max(e->getMin(), e->getMax());
  const float v = value >= low ? std::min(value, high) : low;  // NaN too
  return e->indexOf(v) == e->getSelectedIndex();
}

// The host's write as its parameter takes it (0 to 1, a switch's state), as the engine value.
float writtenEngineValue(const Param& host, const ADspParam* engine, float value) {
  float written = value >= 0.0f ? std::min(value, 1.0f) : 0.0f;  // NaN too
  if (host.isSwitch()) written = Param::switchState(written);
  return engine->getMin() + (engine->getMax() - engine->getMin()) * written;
}

void setEngineValue(ADspParam* param, float value) {
  if (showsEntryOf(param, value)) return;
  if (const auto* icon = dynamic_cast<const ControlParam*>(param)) {
    const auto& targets = icon->getControlled();
    if (!targets.empty() &&
        std::all_of(targets.begin(), targets.end(), [value](const ADspParam* t) { return showsEntryOf(t, value); }))
      return;
  }
  param->setValue(value, NotifyCode::ValueChanged);
}

}  // namespace

CompoundModule* Rhyvex::compoundOf(const ADspParam* param) {
  const ADspModule* module = param ? param->getOwner() : nullptr;
  return module ? module->getOwner() : nullptr;
}

// ---- Param ----

void Param::getDisplayText(std::string& text) const {
  const float v = min_ + (max_ - min_) * value_;
  char buffer[48];
  std::snprintf(buffer, sizeof(buffer), v < 10.0f ? "%.2f" : v < 100.0f ? "%.1f" : "%.0f", v);
  text = buffer;
}

void Param::setNormalized(float value, bool notify) {
  if (!(value >= 0.0f)) value = 0.0f;  // NaN too
  value = std::min(value, 1.0f);
  if (switch_) value = switchState(value);
  const bool changed = value != value_;
  value_ = value;
  if (notify && changed) pushToEngine();
}

float Param::switchState(float value) { return value >= 0.5f ? 1.0f : 0.0f; }

float Param::getHostValue() const {
  const float value = value_;
  return switch_ ? switchState(value) : value;
}

// ---- VtlParam ----

VtlParam::VtlParam(KZOPlugin* plugin, int32_t hostIndex, CompoundModule* engine, ADspParam* param)
    : engine_(engine), param_(param), hostIndex_(hostIndex), plugin_(plugin) {
  name_ = param->getName();
  unit_ = name_;
  min_ = param->getMin();
  max_ = param->getMax();
  param->setHostIndex(hostIndex);
  const ControlParam* icon = iconOf(param);
  switch_ = isTwoState(icon ? icon->getControlled().front() : param);
  takeEngineValue();
}

void VtlParam::pushToEngine() {
  const float pushed = min_ + (max_ - min_) * value_;
  setEngineValue(param_, pushed);
  // The host reads what plays: the entry a choice selects (kept or taken), a bound, a whole
  // number, an icon whose targets did not all take the value.
  if (choiceOf(param_) || engineReading() != pushed)
    takeEngineValue();
  else
    noteEngineValue();
}

float VtlParam::engineReading() const { return ::engineReading(param_); }

bool VtlParam::engineMoved() const { return engineReading() != engineValue_; }

void VtlParam::noteEngineValue() { engineValue_ = engineReading(); }

void VtlParam::takeEngineValue() { setFromEngineValue(engineReading(), false); }

void VtlParam::showEngineValue() {
  const float taken = engineValue_;
  takeEngineValue();
  engineValue_ = taken;
}

void VtlParam::refreshFromEngine() {
  takeEngineValue();
  plugin_->setParameterAndNotify(hostIndex_, getHostValue());
}

void VtlParam::setFromEngineValue(float engineValue, bool notify) {
  const float low = std::min(min_, max_), high = std::max(min_, max_);
  // A choice reads the middle of the entry it selects: written back, it selects that entry
  // and reads the same.
  const EnumParam* choice = switch_ ? nullptr : choiceOf(param_);
  if (choice && !std::isnan(engineValue)) engineValue = choice->normalisedValueOf(choice->indexOf(engineValue));
  const float v = std::clamp(engineValue, low, high);
  engineValue_ = engineReading();
  setNormalized(max_ != min_ ? (v - min_) / (max_ - min_) : 0.0f, notify);
}

void VtlParam::setHostIndex(int32_t index) {
  hostIndex_ = index;
  param_->setHostIndex(index);
}

// ---- KZOPlugin: the contract's parameter calls ----

Param* KZOPlugin::getParam(int32_t index) const {
  auto it = params_.find(index);
  return it == params_.end() ? nullptr : it->second;
}

void KZOPlugin::setParameterValue(int32_t index, float value) {
  Param* param = getParam(index);
  if (!param) return;
  MyPlugProgram* program = getProgram(currentProgram_);
  if (program && index < MyPlugProgram::kValueCount) program->values[index] = value;
  param->setNormalized(value, true);
}

float KZOPlugin::getParameterValue(int32_t index) {
  Param* param = getParam(index);
  return param ? param->getHostValue() : 0.0f;
}

void KZOPlugin::getParameterTitle(int32_t index, char* text) {
  if (!text) return;
  if (Param* param = getParam(index)) {
    copyText(text, kzo::kParamTextSize, param->getName().c_str());
  } else {
    std::snprintf(text, kzo::kParamTextSize, "Unused %d", index + 1);
  }
}

void KZOPlugin::getParameterText(int32_t index, char* text) {
  if (!text) return;
  std::string shown = "---";
  if (Param* param = getParam(index)) param->getDisplayText(shown);
  copyText(text, kzo::kParamTextSize, shown.c_str());
}

void KZOPlugin::getParameterUnit(int32_t index, char* text) {
  if (!text) return;
  Param* param = getParam(index);
  copyText(text, kzo::kParamTextSize, param ? param->getUnit().c_str() : "---");
}

bool KZOPlugin::getParameterDetails(int32_t index, void* details) {
  Param* param = getParam(index);
  if (!details || !param || !param->isSwitch()) return false;
  const int32_t one = 1;
  std::memcpy(static_cast<char*>(details) + kDetailsSwitchOffset, &one, sizeof(one));
  return true;
}

void KZOPlugin::setParameterFromEditor(int32_t index, float value) {
  announceEditStart(index);
  setParameterAndNotify(index, value);
  announceEditEnd(index);
}

bool KZOPlugin::findHostIndexByName(const std::string& name, int32_t& index) const {
  bool found = false;
  for (const auto& entry : params_) {
    if (entry.second->getName() != name) continue;
    index = entry.first;
    found = true;
  }
  return found;
}

void KZOPlugin::transferProgramValue(const MyPlugProgram& program, int32_t index, bool force) {
  if (index < 0 || index >= MyPlugProgram::kValueCount) return;
  const float value = program.values[index];
  if (force || value != getParameterValue(index)) setParameterFromEditor(index, value);
}

// ---- Rhyvex ----

void Rhyvex::setParameterValue(int32_t index, float value) {
  const WorkScope work(*this);
  auto* param = dynamic_cast<VtlParam*>(getParam(index));
  if (!param) return;
  if (work.held())
    workerWrite(*param, index, value);
  else
    audioThreadWrite(*param, index, value);
}

void Rhyvex::workerWrite(VtlParam& param, int32_t index, float value) {
  settleMemoryNotes();  // the write comes after a memory note before it
  const int32_t current = currentProgram_;
  CmPreset* preset = current >= 0 && current < static_cast<int32_t>(programPresets_.size()) && current < kProgramSlots
                         ? programPresets_[static_cast<size_t>(current)].get()
                         : nullptr;
  writeValue(param, index, value, getProgram(current), preset);
  // A choice that loads content ("Style", "Kit", a link of them) loads in the call.
  runAskedLoads();
}

void Rhyvex::audioThreadWrite(VtlParam& param, int32_t index, float value) {
  // A call it asked before still waits: the write waits in the meeting with it, for the
  // worker that makes the call and then the write (the program chosen keeps its own values,
  // the one before keeps what came before the call).
  const bool callWaits = callsWait();
  const uint32_t after = callsAsked_.load(std::memory_order_acquire) + 1;
  // Host callbacks made inside go out as it ends, after the meeting's mark.
  const CallRole::Write call;
  // A worker's changes and a chunk it captures meet the write before or after, never
  // halfway: while a worker works the write waits in the meeting for it. A worker that begins
  // meanwhile waits for this write: nothing in it waits.
  const AudioWriteMeeting::Writing write(writes_, index, value, after, callWaits);
  if (write.held()) return;
  // A memory note's program that comes later sets it again: the write came after the note.
  keepNoteWrite(index, value, param.getEngineParam());
  // The program's preset is the workers': the write leaves the program's plain values, and
  // the preset takes the engine's when it is next captured.
  writeValue(param, index, value, getProgram(currentProgram_), nullptr);
}

void Rhyvex::writeValue(VtlParam& param, int32_t index, float value, MyPlugProgram* program, CmPreset* preset) {
  noteStateChange();  // the program and its preset (the engine counts its own)
  ADspParam* engineParam = param.getEngineParam();
  const auto group = hostParamsByCompound_.find(compoundOf(engineParam));
  // What the engine changed by itself since (a style player's variation, run or fill) is
  // taken first: the host hears of it as a display update, and the write is weighed against
  // what the host reads now.
  bool othersMoved = group != hostParamsByCompound_.end() && takeMovedValues(group->second, nullptr);
  othersMoved = takeMovedValues(icons_, nullptr) || othersMoved;

  float written = value >= 0.0f ? std::min(value, 1.0f) : 0.0f;  // NaN too
  if (param.isSwitch()) written = Param::switchState(written);
  if (isPauseActive(param)) {
    setEngineValue(engineParam, engineParam->getMin() + (engineParam->getMax() - engineParam->getMin()) * written);
    param.noteEngineValue();
  } else {
    param.setNormalized(value, true);
  }
  if (program && index < MyPlugProgram::kValueCount) program->values[index] = getParameterValue(index);
  // The engine took another value than the host wrote (an entry's, a bound, one set back).
  othersMoved = othersMoved || getParameterValue(index) != written;
  if (preset) preset->setParamValue(param.getName(), engineParam->valueAt(0));
  // An icon and its targets move together: the program and its preset keep what the
  // engine now holds for each of them. One whose reading did not move keeps its value as
  // the host wrote it.
  auto keep = [&](VtlParam* other) {
    ADspParam* engineOther = other->getEngineParam();
    if (other->engineMoved()) {
      const float before = other->getHostValue();
      other->takeEngineValue();
      othersMoved = othersMoved || other->getHostValue() != before;
    }
    const int32_t at = other->getHostIndex();
    if (program && at >= 0 && at < MyPlugProgram::kValueCount) program->values[at] = other->getHostValue();
    if (preset) preset->setParamValue(engineOther->getName(), engineOther->valueAt(0));
  };
  // A choice may move other values of its compound (a kit's drum values, a style's kit),
  // and with them the icons over them: the engine's doing, not the host's edit.
  if (group != hostParamsByCompound_.end()) othersMoved = takeMovedValues(group->second, &param) || othersMoved;
  othersMoved = takeMovedValues(icons_, &param) || othersMoved;
  if (auto* icon = dynamic_cast<ControlParam*>(engineParam)) {
    // An icon: every parameter it moves, and any icon that moves it.
    for (const auto& entry : params_) {
      auto* other = dynamic_cast<VtlParam*>(entry.second);
      if (!other || entry.first == index) continue;
      ADspParam* engineOther = other->getEngineParam();
      auto* otherIcon = dynamic_cast<ControlParam*>(engineOther);
      if (icon->controls(engineOther) || (otherIcon && otherIcon->controls(engineParam))) keep(other);
    }
  } else {
    // Any other parameter: only the icons (few) can move it.
    for (VtlParam* other : icons_)
      if (other->getHostIndex() != index &&
          static_cast<ControlParam*>(other->getEngineParam())->controls(engineParam))
        keep(other);
  }
  if (othersMoved) askDisplayUpdate();
}

const std::vector<bool>& Rhyvex::lastWriteCounts() {
  if (!lastWriteCounts_.empty()) return lastWriteCounts_;
  std::vector<bool> plain(valueParams_.size(), false);
  for (const uint32_t i : notePlain_) plain[i] = true;
  std::unordered_map<const ADspParam*, size_t> valueIndex;
  for (size_t i = 0; i < valueParams_.size(); ++i) valueIndex[valueParams_[i]] = i;
  lastWriteCounts_.assign(static_cast<size_t>(std::max(getParameterCount(), 0)), false);
  for (const auto& [index, host] : params_) {
    const auto* param = dynamic_cast<const VtlParam*>(host);
    if (!param || index < 0 || static_cast<size_t>(index) >= lastWriteCounts_.size()) continue;
    const ADspParam* engineParam = param->getEngineParam();
    bool counts = false;
    if (const auto icon = std::find(icons_.begin(), icons_.end(), param); icon != icons_.end()) {
      const size_t k = static_cast<size_t>(icon - icons_.begin());
      counts = k < iconValues_.size() &&
               std::all_of(iconValues_[k].begin(), iconValues_[k].end(), [&](uint32_t v) { return plain[v]; });
    } else if (const auto found = valueIndex.find(engineParam); found != valueIndex.end()) {
      // Or a number its module derives others from (a drum's pitch): the module takes the last.
      const ADspModule* owner = engineParam->getOwner();
      const bool derived =
          owner && !owner->setsOtherValues() && !dynamic_cast<const EnumParam*>(engineParam) &&
          !dynamic_cast<const IntegerParam*>(engineParam) &&
          std::none_of(stylePlayers_.begin(), stylePlayers_.end(),
                       [&](const MidiFilePlayer* player) { return player->ownsSwitch(engineParam); });
      counts = (plain[found->second] || derived) && !isPauseActive(*param);
    }
    lastWriteCounts_[static_cast<size_t>(index)] = counts;
  }
  return lastWriteCounts_;
}

bool Rhyvex::writeChangesNothing(int32_t index, float value) {
  const auto* param = dynamic_cast<const VtlParam*>(getParam(index));
  if (!param || isPauseActive(*param)) return false;
  ADspParam* engineParam = param->getEngineParam();
  if (iconOf(engineParam)) return false;
  const float engineValue = writtenEngineValue(*param, engineParam, value);
  return engineParam->getValue() == engineValue || showsEntryOf(engineParam, engineValue);
}

float Rhyvex::getParameterValue(int32_t index) {
  // A worker reads what the calls audio threads left make of it.
  const WorkScope work(*this);
  auto* param = dynamic_cast<VtlParam*>(getParam(index));
  if (!param) return 0.0f;
  // A lamp the style player lights and darkens by itself reads as the engine shows it, so a
  // block that showed it between two writes of a program's load leaves no stale reading.
  const ADspParam* engineParam = param->getEngineParam();
  const bool playerRun = std::any_of(stylePlayers_.begin(), stylePlayers_.end(), [&](const MidiFilePlayer* player) {
    return static_cast<const ADspParam*>(player->getRunParam()) == engineParam;
  });
  if (isPauseActive(*param) || playerRun) return engineParam->normalizedAt(0) >= 0.5f ? 1.0f : 0.0f;
  return param->getHostValue();
}

void Rhyvex::selectProgram(int32_t index) {
  if (index < 0 || index >= kProgramSlots) return;
  const WorkScope work(*this);
  if (!work.held()) {
    HostCall call;
    call.kind = HostCall::Program;
    call.index = index;
    if (!askWorker(call)) {
      lateProgram_.store(index, std::memory_order_seq_cst);
      callsAsked_.fetch_add(1, std::memory_order_seq_cst);  // later writes come after it
    }
    return;
  }
  settleMemoryNotes();
  refreshCurrentPreset();
  requestProgram(index, true);
  applyRequestedPrograms();
}

void Rhyvex::makeAskedProgram(int32_t index, unsigned notes) {
  const unsigned received = memoryNotesReceived_.load(std::memory_order_acquire);
  if (received <= notes || stylePlayers_.empty()) {
    selectProgram(index);
    return;
  }
  // The engine never held the host's program: the note that played after the change left
  // the one it held, which keeps what it held then when the note's program is applied.
  if (stylePlayers_.front()->memoryNotesPlayed() > notes) return;
  settleMemoryNotes(notes);
  refreshCurrentPreset();
  requestProgram(index, true);
  applyRequestedPrograms();
  settleMemoryNotes();
}

void Rhyvex::keepNoteWrite(int32_t index, float value, const ADspParam* engineParam) {
  const unsigned received = memoryNotesReceived_.load(std::memory_order_acquire);
  const unsigned played = stylePlayers_.empty() ? received : stylePlayers_.front()->memoryNotesPlayed();
  if (received <= played || !engineParam) return;
  // A full queue loses the write's standing over the note's program, never the write.
  for (size_t k = 0; k < icons_.size() && k < iconValues_.size(); ++k) {
    if (icons_[k]->getEngineParam() != engineParam) continue;
    for (const uint32_t moved : iconValues_[k])
      noteWrites_->push({-1, 0.0f, received, valueParams_[moved]->valueAt(0), moved});
  }
  noteWrites_->push({index, value, received, engineParam->valueAt(0), 0});
}

void Rhyvex::takeNoteWrites() {
  NoteWrite write;
  while (noteWrites_->pop(write)) {
    if (heldNoteWrites_.size() == kNoteWrites) heldNoteWrites_.erase(heldNoteWrites_.begin());
    heldNoteWrites_.push_back(write);
  }
}

void Rhyvex::undoNoteWrites(unsigned from, float* left) const {
  // The first write of a parameter after the note replaced the program's value.
  for (auto w = heldNoteWrites_.rbegin(); w != heldNoteWrites_.rend(); ++w) {
    if (w->ordinal < from) continue;
    if (w->index < 0) {  // a value an icon's write moved
      if (w->moved < valueParams_.size()) left[w->moved] = w->before;
      continue;
    }
    const auto* param = dynamic_cast<const VtlParam*>(getParam(w->index));
    if (!param) continue;
    const auto found = valueIndexByName_.find(param->getEngineParam()->getName());
    if (found != valueIndexByName_.end()) left[found->second] = w->before;
  }
}

void Rhyvex::setNoteWritesAgain(unsigned from) {
  takeNoteWrites();  // those made during the apply too: they may have met its values
  for (NoteWrite& w : heldNoteWrites_) {
    if (w.ordinal < from) continue;
    // What an icon's write moves, as the note's program holds it, before the icon is set again.
    if (w.index < 0) {
      if (w.moved < valueParams_.size()) w.before = valueParams_[w.moved]->valueAt(0);
      continue;
    }
    const auto* param = dynamic_cast<const VtlParam*>(getParam(w.index));
    if (!param) continue;
    ADspParam* engineParam = param->getEngineParam();
    w.before = engineParam->valueAt(0);
    setEngineValue(engineParam, writtenEngineValue(*param, engineParam, w.value));
  }
  heldNoteWrites_.erase(std::remove_if(heldNoteWrites_.begin(), heldNoteWrites_.end(),
                                       [from](const NoteWrite& w) { return w.ordinal <= from; }),
                        heldNoteWrites_.end());
}

void Rhyvex::applyRequestedPrograms() {
  // Inside an apply (a host answering its automation) or inside the engine's idle call (a
  // memory note passed on), the caller's loop takes the request when it is done.
  if (!programTransferAllowed_ || inEngineIdle_ || !engine_ || !programCopy_) return;
  // Bounded: a host that selects a program from every apply's automation does not hold
  // the call for ever; what is left waits for the timer.
  for (int32_t turns = 0; programChangePending_ && turns < kProgramSlots; ++turns) {
    applyPendingProgram();
    runEngineIdle();
  }
}

bool Rhyvex::runEngineIdle() {
  if (!engine_) return false;
  const bool here = holdsHostLock();
  return engineIdle_.tryRun([&] {
    // Cleared however the idle work ends (a load that throws reaches the call's guard).
    struct InIdle {
      bool* flag;
      explicit InIdle(bool* f) : flag(f) {
        if (flag) *flag = true;
      }
      ~InIdle() {
        if (flag) *flag = false;
      }
    } inIdle(here ? &inEngineIdle_ : nullptr);
    engine_->onTimer();
  });
}

void Rhyvex::runAskedLoads() {
  // Inside an apply or the idle work, the caller's own idle call follows.
  if (!engine_ || !programTransferAllowed_ || !holdsHostLock() || !engine_->hasPendingLoad()) return;
  if (!runEngineIdle()) return;
  tickAllAtNextBlock();
  // As the timer does: a memory note's program the idle work passes on is applied after it.
  applyRequestedPrograms();
}

void Rhyvex::tickAllAtNextBlock() {
  if (ParamClock* clock = engine_ ? engine_->getParamClock() : nullptr) clock->restart();
}

void Rhyvex::requestProgram(int32_t index, bool announce) {
  if (index < 0 || index >= kProgramSlots) return;
  if (programCopy_) *programCopy_ = programs_[index];
  currentProgram_ = index;
  noteStateChange();
  programChangePending_ = true;
  announceProgram_ = announce;
  noteProgram_ = false;
  noteShown_ = false;
  noteValuesDue_ = false;
  noteWritesFrom_ = 0;
}

// While a program change waits (asked for inside another apply) the engine still holds the
// program that was current before, which is not the current one's to keep. Until a program
// is applied the engine holds the values it loaded with, not the current program's: the
// program keeps its own values (with every change the host or the editor made to them since).
void Rhyvex::refreshCurrentPreset(const float* values) {
  if (!engine_ || programChangePending_) return;
  if (currentProgram_ < 0 || currentProgram_ >= static_cast<int32_t>(programPresets_.size())) return;
  CmPreset& current = *programPresets_[static_cast<size_t>(currentProgram_)];
  engine_->captureSampleEntries(current);
  // The root selects the preset named like the program whenever the program applies: an
  // entry for that selection tells nothing, and one the program lacked is not added, so
  // that a bank reads back as it was set.
  const std::string& root = engine_->getName();
  auto rootEntry = [&] {
    auto& entries = current.getStringEntries();
    return std::find_if(entries.begin(), entries.end(), [&](const CmPresetStrParam& e) { return e.getName() == root; });
  };
  const bool rootHeld = rootEntry() != current.getStringEntries().end();
  engine_->updatePreset(current);
  if (!rootHeld) {
    const auto added = rootEntry();
    if (added != current.getStringEntries().end() && added->getText() == current.getName())
      current.getStringEntries().erase(added);
  }
  if (programApplied_) captureEngineValues(current, values);
}

void Rhyvex::cleanProgramName(const char* name, char* cleaned) {
  size_t n = 0;
  for (; n + 1 < MyPlugProgram::kNameSize && n < kzo::kProgramNameSize && name[n] != '\0'; ++n)
    cleaned[n] = name[n] == '\n' ? ' ' : name[n];
  cleaned[n] = '\0';
}

void Rhyvex::renameProgram(const char* name) {
  if (!name) return;
  // A line feed would end the name's line in a chunk: cleaned here, once, so that a save
  // and a load give the name back as it shows.
  const WorkScope work(*this);
  if (!work.held()) {
    HostCall call;
    call.kind = HostCall::Rename;
    cleanProgramName(name, call.name);
    askWorker(call);
    return;
  }
  char cleaned[MyPlugProgram::kNameSize];
  cleanProgramName(name, cleaned);
  KZOPlugin::renameProgram(cleaned);
  noteStateChange();
  const MyPlugProgram* program = getProgram(currentProgram_);
  if (program && currentProgram_ < static_cast<int32_t>(programPresets_.size()))
    programPresets_[static_cast<size_t>(currentProgram_)]->setName(program->name);
  publishProgramNames();
}

bool Rhyvex::copyCurrentProgramTo(int32_t index) {
  const WorkScope work(*this);
  if (work.held()) return copyProgram(currentProgram_, index);
  if (!getProgram(index)) return false;
  HostCall call;
  call.kind = HostCall::Copy;
  call.index = index;
  call.size = -1;  // the program current when a worker makes it
  askWorker(call);
  return true;
}

bool Rhyvex::copyProgram(int32_t from, int32_t to) {
  if (!getProgram(from) || !getProgram(to)) return false;
  if (from == to) return true;
  const WorkScope work(*this);
  if (!work.held()) {
    HostCall call;
    call.kind = HostCall::Copy;
    call.index = to;
    call.size = from;
    askWorker(call);
    return true;
  }
  // The program the engine holds is kept as it plays before it is copied.
  if (from == currentProgram_) refreshCurrentPreset();
  noteStateChange();
  programs_[to] = programs_[from];
  if (programPresets_.size() == static_cast<size_t>(kProgramSlots))
    *programPresets_[static_cast<size_t>(to)] = *programPresets_[static_cast<size_t>(from)];
  publishProgramNames();
  if (to == currentProgram_) {
    requestProgram(to, true);
    applyRequestedPrograms();
  } else {
    publishProgramSwitches();
  }
  return true;
}

void Rhyvex::applyPendingProgram() {
  noteStateChange();
  programTransferAllowed_ = false;
  programChangePending_ = false;
  if (!programCopy_ || !engine_ || currentProgram_ < 0 ||
      currentProgram_ >= static_cast<int32_t>(programPresets_.size())) {
    programTransferAllowed_ = true;
    return;
  }
  // A copy: a host answering the automation requests may select another program.
  const CmPreset preset = *programPresets_[static_cast<size_t>(currentProgram_)];
  // A memory note's program: the players whose switches the note decided at its frame keep
  // them.
  const int note = noteProgram_ ? currentProgram_.load() : -1;
  noteProgram_ = false;
  // A played note's players show what the note decided, not the program's entries: the
  // host reads that at once, and the program keeps it, as after the host's own change at
  // the note's frame once a block has shown it.
  std::vector<std::array<float, 3>> shown;
  if (note >= 0 && noteShown_)
    for (const MidiFilePlayer* player : stylePlayers_) {
      const ADspParam* fill = player->getFillParam();
      shown.push_back({player->getRunParam()->getValue(), player->getPauseParam()->getValue(),
                       fill ? fill->getValue() : 0.0f});
    }
  noteShown_ = false;
  // What changed after the note comes after its program.
  std::vector<std::pair<ADspParam*, float>> later;
  if (note >= 0 && noteValuesDue_) noteValuesMovedSince(later);
  noteValuesDue_ = false;
  const unsigned writesFrom = note >= 0 ? noteWritesFrom_ : 0;
  noteWritesFrom_ = 0;
  for (MidiFilePlayer* player : stylePlayers_) player->markNoteApply(note);
  {
    // One set with the program's values: a player's switch the program has no entry for is
    // set as the graph loaded it, not left as a run the player armed by itself since.
    const ValueSetScope set(engine_->getEngineRoot());
    setUnstoredSwitches(preset);
    setEngineValues(preset);
  }
  for (size_t i = 0; i < shown.size() && i < stylePlayers_.size(); ++i)
    stylePlayers_[i]->showAgain(shown[i][0], shown[i][1], shown[i][2]);
  // An audio thread's writes after the note, then what moved after it was played.
  if (writesFrom > 0) setNoteWritesAgain(writesFrom);
  for (const auto& [param, value] : later) param->setValue(value, NotifyCode::ValueChanged);
  for (MidiFilePlayer* player : stylePlayers_) player->markNoteApply(-1);
  takeEngineValues(announceProgram_, &preset);
  engine_->applySampleEntries(preset);
  engine_->applyStringEntries(preset);
  programApplied_ = true;
  programTransferAllowed_ = true;
  publishProgramSwitches();
}

void Rhyvex::setUnstoredSwitches(const CmPreset& preset) {
  std::unordered_set<std::string> named;
  for (const CmPresetParam& entry : preset.getParamEntries()) named.insert(entry.getName());
  for (size_t i = 0; i < stylePlayers_.size() && i < loadedSwitches_.size(); ++i) {
    const MidiFilePlayer* player = stylePlayers_[i];
    EnumParam* switches[3] = {player->getRunParam(), player->getPauseParam(), player->getFillParam()};
    for (int k = 0; k < 3; ++k)
      if (switches[k] && named.count(switches[k]->getName()) == 0)
        switches[k]->setValue(loadedSwitches_[i][static_cast<size_t>(k)], NotifyCode::ValueChanged);
  }
}

void Rhyvex::setEngineValues(const CmPreset& preset) {
  if (engine_) engine_->applyParamEntries(preset, false);
}

bool Rhyvex::takeMovedValues(const std::vector<VtlParam*>& params, const VtlParam* except) {
  // While a program change waits, the engine holds the program before, which the new one
  // must not take; the host still reads what plays.
  // The program's preset only by the worker holding the lock (an audio thread's write leaves
  // it to the worker that sets the write again).
  const int32_t current = currentProgram_;
  const bool here = holdsHostLock();
  const bool keep = !programChangePending_ && (here || !callsWait()) && current >= 0 &&
                    current < static_cast<int32_t>(programPresets_.size());
  MyPlugProgram* program = keep ? getProgram(current) : nullptr;
  CmPreset* preset = keep && here ? programPresets_[static_cast<size_t>(current)].get() : nullptr;
  bool moved = false;
  for (VtlParam* host : params) {
    if (host == except || !host->engineMoved()) continue;
    const float before = host->getHostValue();
    ADspParam* engineParam = host->getEngineParam();
    host->takeEngineValue();
    noteStateChange();  // the program takes it
    const int32_t index = host->getHostIndex();
    const float value = getParameterValue(index);
    moved = moved || host->getHostValue() != before;
    if (program && index >= 0 && index < MyPlugProgram::kValueCount) program->values[index] = value;
    if (preset) preset->setParamValue(engineParam->getName(), engineParam->valueAt(0));
  }
  return moved;
}

void Rhyvex::takeEngineValues(bool announce, const CmPreset* applied) {
  noteStateChange();
  MyPlugProgram* program = getProgram(currentProgram_);
  std::unordered_map<std::string, float> entries;
  if (announce && applied)
    for (const CmPresetParam& entry : applied->getParamEntries()) entries[entry.getName()] = entry.getValue();
  // What the engine set by itself is no edit of the program's: the host reads it by a
  // display update, as every value the plug-in changes by itself.
  auto engineMade = [&](const ADspParam* param) {
    const auto entry = entries.find(param->getName());
    return entry != entries.end() && !holdsEntry(param, entry->second);
  };
  auto take = [&](int32_t index, bool forced) {
    auto* host = dynamic_cast<VtlParam*>(getParam(index));
    if (!host) return;
    const bool moved = host->engineMoved();
    if (moved) host->takeEngineValue();
    const float value = getParameterValue(index);
    if (program && index < MyPlugProgram::kValueCount) program->values[index] = value;
    // An icon follows its targets: the host hears of the targets.
    if (!announce || !(moved || forced) || iconOf(host->getEngineParam())) return;
    if (engineMade(host->getEngineParam())) {
      askDisplayUpdate();
      return;
    }
    announceEditStart(index);
    callHost(kzo::host::Automate, index, 0, nullptr, value);
    announceEditEnd(index);
  };
  // The host hears of the choices first, then of the values in index order, then of the
  // mutes again whatever they hold.
  std::vector<int32_t> leading;
  int32_t index = 0;
  for (const char* name : kLeadingProgramNames)
    if (findHostIndexByName(name, index)) {
      take(index, false);
      leading.push_back(index);
    }
  for (parameterCounter_ = 0; parameterCounter_ < getParameterCount(); ++parameterCounter_)
    if (std::find(leading.begin(), leading.end(), parameterCounter_) == leading.end()) take(parameterCounter_, false);
  for (const char* name : kForcedProgramNames)
    if (findHostIndexByName(name, index)) take(index, true);
}

// The host hears of the parameter bound directly to the engine one; an icon that moves it
// speaks for it only when nothing is bound to it directly.
void Rhyvex::notifyParameterChanged(ADspParam* param) {
  if (!param || refreshBoundParameter(param)) return;
  for (VtlParam* icon : icons_)
    if (static_cast<const ControlParam*>(icon->getEngineParam())->controls(param)) icon->refreshFromEngine();
}

void Rhyvex::update(Observable* source, int code) {
  if (!engine_) return;
  // A program chosen inside the graph (a style player's memory note, passed on by its idle
  // call on the timer's thread) is changed to as the host's choice is.
  if (code == NotifyCode::ProgramChanged) {
    const auto* compound = dynamic_cast<const CompoundModule*>(source);
    if (compound && holdsHostLock()) {
      selectProgramFromEngine(compound->getCurrentProgram());
    } else if (compound) {
      // Passed on outside a worker's turn: the next one makes the change.
      HostCall call;
      call.kind = HostCall::EngineProgram;
      call.index = compound->getCurrentProgram();
      askWorker(call);
    }
    return;
  }
  auto* param = dynamic_cast<ADspParam*>(source);
  if (!param) return;
  if (code == NotifyCode::ValueChanged) {
    // A change outside a worker's turn reaches the preset when a worker next captures the
    // sample texts.
    auto* text = dynamic_cast<StringParam*>(param);
    if (text) noteStateChange();
    if (!text || !holdsHostLock() || currentProgram_ < 0 ||
        currentProgram_ >= static_cast<int32_t>(programPresets_.size()))
      return;
    const std::string name = text->getName();
    for (CmPresetStrParam& entry : programPresets_[static_cast<size_t>(currentProgram_)]->getStringEntries())
      if (entry.getName() == name) entry.setValue(text->getText());
  } else if (code == NotifyCode::EngineChange) {
    notifyParameterChanged(param);
  }
}
