// Stored presets, selections, programs, the version trace, user-sample texts and the
// messages a compound raises for the user.
#include "engine/graph/CompoundModule.h"

#include "engine/kernel/Param.h"
#include "engine/Platform.h"
#include "engine/presets/StringParam.h"
#include "engine/presets/UserSampleSlots.h"

#include <algorithm>
#include <utility>

namespace {

// The user-sample modules of the graph below `from`, compounds in collection order.
std::vector<UserSampleSlots*> userSampleModules(CompoundModule& from) {
  // Walks the compounds first, then each one's children, so the slots come out grouped by
  // compound. The dynamic_cast skips children that are not user-sample modules.
  std::vector<CompoundModule*> compounds;
  from.collectCompoundModules(compounds);
  std::vector<UserSampleSlots*> modules;
  for (CompoundModule* compound : compounds)
    for (ADspModule* child : compound->getChildren())
      if (auto* slots = dynamic_cast<UserSampleSlots*>(child)) modules.push_back(slots);
  return modules;
}

}  // namespace

// stored presets

void CompoundModule::addPreset(const CmPreset& preset) {
  presets_.push_back(std::make_unique<CmPreset>(preset));
}

// Each preset sits in its own allocation, so pointers handed out earlier stay valid when presets_
// grows.
void CompoundModule::addPreset(CmPreset&& preset) {
  presets_.push_back(std::make_unique<CmPreset>(std::move(preset)));
}

// The index is clamped: with 3 presets, -2 inserts at the front and 9 appends.
void CompoundModule::insertPreset(int index, const CmPreset& preset) {
  index = std::clamp(index, 0, getPresetCount());
  presets_.insert(presets_.begin() + index, std::make_unique<CmPreset>(preset));
}

// The pointers are borrowed: the compound keeps ownership, and one dies with its preset.
std::vector<CmPreset*> CompoundModule::getPresetList() const {
  std::vector<CmPreset*> list;
  list.reserve(presets_.size());
  for (const auto& preset : presets_) list.push_back(preset.get());
  return list;
}

// An index out of range gives null, which is how a selection of -1 reads as no preset.
CmPreset* CompoundModule::getPreset(int index) const {
  return index >= 0 && index < getPresetCount() ? presets_[index].get() : nullptr;
}

// Ownership passes to the caller. The preset is moved out before the erase, which would otherwise
// destroy it; a bad index returns null and changes nothing.
std::unique_ptr<CmPreset> CompoundModule::removePresetAt(int index) {
  if (index < 0 || index >= getPresetCount()) return nullptr;
  std::unique_ptr<CmPreset> preset = std::move(presets_[index]);
  presets_.erase(presets_.begin() + index);
  return preset;
}

// The index is stored unchecked, and -1 means none. Observers are notified even when the selection
// stays the same.
void CompoundModule::setSelectedPreset(int index) {
  selectedPreset_ = index;
  notify(NotifyCode::PresetsApplied);
}

CmPreset* CompoundModule::getSelectedPreset() const { return getPreset(selectedPreset_); }

// The scan runs on after a match, so the last duplicate wins: looking for A in A, B, A gives 2.
// Null items are skipped, and index is left untouched when nothing matches.
bool CompoundModule::findPresetIndex(const std::vector<CmPreset*>& list, const CmPreset& preset,
                                     int& index) {
  bool found = false;
  for (size_t i = 0; i < list.size(); ++i) {
    if (list[i] && list[i]->getName() == preset.getName()) {
      index = static_cast<int>(i);
      found = true;
    }
  }
  return found;
}

void CompoundModule::storeDefaultPreset() { defaultPreset_ = capturePreset(); }

// programs

void CompoundModule::setCurrentProgram(int index) {
  currentProgram_ = index;
  notify(NotifyCode::ProgramChanged);
}

// capture and compare

void CompoundModule::captureValues(CmPreset& preset) {
  // The preset decides what is captured: only entries it already has are updated, and none are
  // added.
  for (ADspParam* param : collectParams(true)) {
    const std::string name = param->getName();
    // No early exit, because names may repeat and every entry of the name takes the value.
    for (CmPresetParam& entry : preset.getParamEntries())
      if (entry.getName() == name) entry.setValue(param->valueAt(0));
  }
}

void CompoundModule::captureSampleEntries(CmPreset& preset) {
  for (StringParam* param : collectUserSampleParams()) {
    const std::string name = param->getName();
    for (CmPresetStrParam& entry : preset.getStringEntries())
      if (entry.getName() == name) entry.setValue(param->getText());
  }
}

// One differing entry of the parameter's name is enough. A parameter the preset does not mention
// counts as equal, as does null; numbers are compared exactly, without tolerance.
bool CompoundModule::paramDiffersFromPreset(const CmPreset& preset, ADspParam* param) const {
  if (!param) return false;
  const std::string name = param->getName();
  for (const CmPresetParam& entry : preset.getParamEntries())
    if (entry.getName() == name && entry.getValue() != param->valueAt(0)) return true;
  // String entries are compared with the formatted text, which for a StringParam is its stored
  // text, so changed sample names are found here.
  std::string text;
  param->formatValue(text, false);
  for (const CmPresetStrParam& entry : preset.getStringEntries())
    if (entry.getName() == name && entry.getText() != text) return true;
  return false;
}

// The order is module, then slot, then first and second parameter, at most 54 per module; slots
// without a parameter are skipped.
std::vector<StringParam*> CompoundModule::collectUserSampleParams() {
  std::vector<StringParam*> params;
  for (UserSampleSlots* slots : userSampleModules(*this))
    for (int slot = 0; slot < UserSampleSlots::kSlotCount; ++slot)
      for (int which = 0; which < 2; ++which)
        if (StringParam* param = slots->getSlotParam(slot, which)) params.push_back(param);
  return params;
}

// applying the texts of a program

void CompoundModule::applyStringEntries(const CmPreset& preset) {
  // A string entry bearing a compound's name holds the name of the stored preset to select there.
  // Compounds that no entry names are deselected.
  std::vector<CompoundModule*> compounds;
  collectCompoundModules(compounds);
  for (CompoundModule* compound : compounds) {
    const std::string name = compound->getName();
    bool found = false;
    // With presets A and B and the text B, k = 0 does nothing and k = 1 selects 1. A text that
    // matches no stored preset still sets found, so the selection stays as it was.
    for (int k = 0; k < compound->getPresetCount(); ++k) {
      for (const CmPresetStrParam& entry : preset.getStringEntries()) {
        if (entry.getName() != name) continue;
        found = true;
        if (entry.getText() == compound->presets_[k]->getName())
          compound->setSelectedPreset(k);
        else if (entry.getText().empty())
          compound->setSelectedPreset(-1);
      }
    }
    if (!found) compound->setSelectedPreset(-1);
  }
  // Runs after the loop, so a preset named like the program has the last word on this compound's
  // selection.
  for (int k = 0; k < getPresetCount(); ++k)
    if (presets_[k]->getName() == preset.getName()) setSelectedPreset(k);
}

void CompoundModule::applySampleEntries(const CmPreset& preset) {
  const auto& entries = preset.getStringEntries();
  // Without string entries there is nothing to match, so the walk through the graph is spared.
  if (entries.empty()) return;
  for (UserSampleSlots* slots : userSampleModules(*this)) {
    for (int slot = 0; slot < UserSampleSlots::kSlotCount; ++slot) {
      for (const CmPresetStrParam& entry : entries) {
        for (int which = 0; which < 2; ++which) {
          StringParam* param = slots->getSlotParam(slot, which);
          if (!param || entry.getName() != param->getName()) continue;
          // An empty text clears the slot and an existing file is set. A missing file leaves the
          // slot's former text and raises a message instead; the remaining entries are still
          // applied.
          if (entry.getText().empty())
            param->setText("");
          else if (platform::fileExists(entry.getText()))
            param->setText(entry.getText());
          else
            postMessage("RX3 - Missing Sample", entry.getText());
        }
      }
    }
  }
}

// messages

EngineMessages& CompoundModule::getMessages() { return getRootCompound()->messages_; }

// Messages from nested compounds go to the root's collection, so one sink connected there receives
// them all.
void CompoundModule::postMessage(const std::string& caption, const std::string& text) {
  getMessages().post(caption, text);
}
