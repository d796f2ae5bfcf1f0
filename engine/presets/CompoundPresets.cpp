// Capturing, applying, adapting and translating presets of a compound's graph.
#include "engine/graph/CompoundModule.h"

#include "engine/kernel/EngineRoot.h"
#include "engine/kernel/Param.h"
#include "engine/kernel/ParamKinds.h"
#include "engine/presets/StringParam.h"
#include "engine/presets/UserSampleSlots.h"

#include <memory>
#include <unordered_map>
#include <unordered_set>

namespace {

// The entry that stands for a parameter: its text for a text parameter, else its value
// and learned controller.
void addEntryFor(CmPreset& preset, ADspParam* param, bool applies) {
  // Text goes to the preset's string entries, which take neither a controller nor `applies`, so
  // both are dropped for a text parameter.
  if (auto* text = dynamic_cast<StringParam*>(param)) {
    std::string value;
    text->formatValue(value, false);
    preset.setStringValue(param->getName(), value);
    return;
  }
  preset.addParamEntry(param->getName(), param->valueAt(0), param->getMidiController(), applies);
}

// A name without its last two characters; shorter names stay whole.
std::string stem(const std::string& name) {
  // "Gain_1" gives "Gain", and a name of exactly two characters gives an empty stem.
  return name.size() < 2 ? name : name.substr(0, name.size() - 2);
}

// Same length and equal but for the last two characters (shorter names: equal).
bool sameButLastTwo(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  if (a.size() < 2) return a == b;
  // The lengths are equal here, so both ranges cover the same count: "Gain_1" matches "Gain_2" but
  // not "Gain_10". Two names of two characters compare zero characters and match.
  return a.compare(0, a.size() - 2, b, 0, b.size() - 2) == 0;
}

}  // namespace

// Collects in three passes: the parameters, both texts of each sample slot, and the selected
// preset of each compound, stored as a string entry under the compound's name. applyPreset looks
// selections up by that same pair of names.
CmPreset CompoundModule::capturePreset() {
  CmPreset preset("Current Preset");
  for (ADspParam* param : collectParams(true)) addEntryFor(preset, param, true);

  std::vector<CompoundModule*> compounds;
  collectCompoundModules(compounds);
  for (CompoundModule* compound : compounds) {
    for (ADspModule* child : compound->children_) {
      auto* slots = dynamic_cast<UserSampleSlots*>(child);
      if (!slots) continue;
      for (int slot = 0; slot < UserSampleSlots::kSlotCount; ++slot)
        for (int which = 0; which < 2; ++which)
          if (StringParam* param = slots->getSlotParam(slot, which))
            preset.setStringValue(param->getName(), param->getText());
    }
  }
  // A compound with nothing selected gets no entry here, so applyPreset finds nothing to select
  // for it.
  for (CompoundModule* compound : compounds)
    if (CmPreset* selected = compound->getSelectedPreset())
      preset.setStringValue(compound->getName(), selected->getName());
  return preset;
}

// Runs only the parameter pass of capturePreset, without the separate passes for sample slots and
// selected presets. Names are excluded on an exact match.
CmPreset CompoundModule::capturePresetFiltered(const std::vector<std::string>& excludedNames) {
  CmPreset preset("Current Preset");
  for (ADspParam* param : collectParams(true)) {
    const std::string name = param->getName();
    bool excluded = false;
    for (const std::string& other : excludedNames) excluded = excluded || other == name;
    if (!excluded) addEntryFor(preset, param, true);
  }
  return preset;
}

// Requested pointers are only compared with those in the graph, so one that is not in the graph is
// skipped without being dereferenced. Entries follow the order of `params`, not of the graph.
CmPreset CompoundModule::captureRequestedPreset(const std::vector<ADspParam*>& params) {
  CmPreset preset("Requested Preset");
  const std::vector<ADspParam*> graph = collectParams(true);
  for (ADspParam* requested : params)
    for (ADspParam* param : graph)
      if (param == requested) addEntryFor(preset, param, true);
  return preset;
}

// Brings only the selected-preset entries up to date; parameter values stay as captured. An
// existing entry is overwritten, with empty text when nothing is selected, while a missing one is
// added only for a compound that has a selection.
void CompoundModule::updatePreset(CmPreset& preset) {
  std::vector<CompoundModule*> compounds;
  collectCompoundModules(compounds);
  for (CompoundModule* compound : compounds) {
    const std::string name = compound->getName();
    CmPreset* selected = compound->getSelectedPreset();
    const std::string text = selected ? selected->getName() : std::string();
    bool found = false;
    for (CmPresetStrParam& entry : preset.getStringEntries()) {
      if (entry.getName() != name) continue;
      entry.setValue(text);
      found = true;
    }
    if (selected && !found) preset.setStringValue(name, text);
  }
}

void CompoundModule::applyParamEntries(const CmPreset& preset, bool learn) {
  // The modules act on the preset's values as one set, not on a part applied so far.
  const ValueSetScope valueSet(getEngineRoot());
  // Parameters may share a name, and one entry then sets each of them.
  std::unordered_map<std::string, std::vector<ADspParam*>> byName;
  for (ADspParam* param : collectParams(true)) byName[param->getName()].push_back(param);
  // Parameters of modules that set other values go in the first pass, so the entries of the values
  // they change are applied after them and prevail.
  auto leads = [](const ADspParam* param) {
    const ADspModule* owner = param->getOwner();
    return owner && owner->setsOtherValues();
  };
  // What each parameter held right after its last entry set it.
  std::unordered_map<ADspParam*, float> held;
  auto set = [&](const CmPresetParam& entry, bool leading) {
    if (!entry.getApplies()) return;
    const auto found = byName.find(entry.getName());
    if (found == byName.end()) return;
    for (ADspParam* param : found->second) {
      if (leads(param) != leading) continue;
      const auto* icon = dynamic_cast<const ControlParam*>(param);
      // A control that has controlled parameters is not given its entry's value, but the learning
      // loop below still gives it the entry's controller.
      if (icon && !icon->getControlled().empty()) continue;
      param->setValue(entry.getValue(), NotifyCode::ValueChanged);
      // Read back rather than copied from the entry: a parameter may hold something other than
      // what it was given, and would then count as moved in each round.
      held[param] = param->getValue();
    }
  };
  // Each kind in order; then, while a value set later moved one set before, the entries of
  // what moved again (a few rounds at most).
  constexpr int kRounds = 4;
  for (const bool leading : {true, false}) {
    // Each pass watches only its own parameters, so a leading one moved during the second pass is
    // not set again.
    held.clear();
    for (const CmPresetParam& entry : preset.getParamEntries()) set(entry, leading);
    // The first setting counts as round 0, leaving at most three repeats. If A is set to 0.5 and
    // setting B then moves it to 0.7, A's entry is applied again; the limit ends the loop when two
    // entries keep moving each other.
    for (int round = 1; round < kRounds; ++round) {
      std::unordered_set<std::string> moved;
      for (const auto& [param, value] : held)
        if (param->getValue() != value) moved.insert(param->getName());
      if (moved.empty()) break;
      for (const CmPresetParam& entry : preset.getParamEntries())
        if (moved.count(entry.getName()) != 0) set(entry, leading);
    }
  }
  if (!learn) return;
  for (const CmPresetParam& entry : preset.getParamEntries()) {
    const auto found = byName.find(entry.getName());
    if (!entry.getApplies() || found == byName.end()) continue;
    // "None" forgets, so unlearned parameters stay off the learned list that every
    // controller walks.
    for (ADspParam* param : found->second) {
      if (entry.getController() == CmPresetParam::kNoController)
        param->forgetMidiController();
      else
        param->learnMidiController(entry.getController());
    }
  }
}

void CompoundModule::applyPreset(const CmPreset& preset) {
  // Opened before applyParamEntries opens its own scope, so the texts, samples and selections
  // below belong to the same set as the values.
  const ValueSetScope valueSet(getEngineRoot());
  applyParamEntries(preset, true);
  const std::vector<ADspParam*> graph = collectParams(true);
  for (const CmPresetStrParam& entry : preset.getStringEntries())
    for (ADspParam* param : graph)
      if (auto* text = dynamic_cast<StringParam*>(param))
        if (param->getName() == entry.getName()) text->setText(entry.getText());

  applySampleEntries(preset);

  std::vector<CompoundModule*> compounds;
  collectCompoundModules(compounds);
  for (CompoundModule* compound : compounds) {
    const std::string name = compound->getName();
    // An entry "Reverb" with text "Hall" selects the preset "Hall" in each compound named
    // "Reverb". Without a match no selection is made here.
    for (int k = 0; k < compound->getPresetCount(); ++k)
      for (const CmPresetStrParam& entry : preset.getStringEntries())
        if (entry.getName() == name && entry.getText() == compound->presets_[k]->getName())
          compound->setSelectedPreset(k);
  }
  // Runs last, so for this compound a stored preset with the applied preset's name prevails over a
  // selection made from a string entry.
  for (int k = 0; k < getPresetCount(); ++k)
    if (presets_[k]->getName() == preset.getName()) setSelectedPreset(k);
}

void CompoundModule::applyPresetCopy(const CmPreset& preset) {
  // The preset may be a stored one, and observers told of the application may replace
  // or remove stored presets.
  const auto copy = std::make_unique<CmPreset>(preset);
  applyPreset(*copy);
}

void CompoundModule::applyPresetByIndex(int index) {
  if (index < 0 || index >= getPresetCount()) return;
  applyPreset(*presets_[index]);
}

// Refits an older or shorter entry list to the graph, walking the graph's parameters so the result
// follows their order. A preset with another owner, or with as many entries as the graph has
// parameters, comes back unchanged.
CmPreset CompoundModule::adaptPreset(const CmPreset& preset) {
  const std::vector<ADspParam*> graph = collectParams(true);
  const auto& given = preset.getParamEntries();
  if (given.size() == graph.size() || preset.getOwnerName() != getName()) return preset;

  CmPreset result(preset.getName());
  result.setOwnerName(preset.getOwnerName());
  for (ADspParam* param : graph) {
    const std::string key = stem(param->getName());
    const CmPresetParam* match = nullptr;
    // There is no early exit, so the last entry with the same stem is the one used.
    for (const CmPresetParam& entry : given)
      if (stem(entry.getName()) == key) match = &entry;
    if (match)
      result.addParamEntryCopy(*match);
    else
      addEntryFor(result, param, false);
  }
  return result;
}

bool CompoundModule::matchPresetOwner(const CmPreset& preset, CmPreset& out) const {
  const std::string self = getName();
  const std::string& owner = preset.getOwnerName();
  // Accepts names where one is the other plus two characters, such as "Comp" and "Comp_1", in
  // either direction. On false `out` is untouched.
  if (self != stem(owner) && stem(self) != owner) return false;
  out = preset;
  out.setOwnerName(self);
  return true;
}

// Pairs entries by position, not by lookup, and writes the given value and controller under the
// current parameter's name. Both lists must therefore have the same length and order.
bool CompoundModule::translatePreset(const CmPreset& given, CmPreset& out) {
  const CmPreset current = capturePreset();
  const auto& currentList = current.getParamEntries();
  const auto& givenList = given.getParamEntries();
  // A graph without numeric entries accepts whatever is given; the name is taken over only if the
  // given list is empty too.
  if (currentList.empty()) {
    if (givenList.empty()) out.setName(given.getName());
    return true;
  }
  if (currentList.size() != givenList.size()) return false;

  out.setName(given.getName());
  bool all = true;
  for (size_t i = 0; i < currentList.size(); ++i) {
    const CmPresetParam& a = givenList[i];
    const CmPresetParam& c = currentList[i];
    // "Gain_1" pairs with "Gain_2" by the first test, and "Gain" with "Main Gain" by the second,
    // which needs the given name inside the current one.
    if (sameButLastTwo(a.getName(), c.getName()) ||
        c.getName().find(a.getName()) != std::string::npos) {
      out.addParamEntry(c.getName(), a.getValue(), a.getController(), a.getApplies());
    } else {
      // The loop goes on, so on false `out` still holds the pairs that matched;
      // applyPresetToCompound then discards them.
      all = false;
    }
  }
  return all;
}

// Sets no parameter: it rewrites `preset` to fit the compound and leaves it unchanged on false.
// The owner comes first because adaptPreset refits only a preset owned by the compound's exact
// name, and adapting precedes translating because translatePreset needs equal counts.
bool CompoundModule::applyPresetToCompound(CompoundModule& compound, CmPreset& preset) {
  CmPreset current = preset;
  CmPreset owned;
  if (compound.matchPresetOwner(preset, owned)) current = owned;
  const CmPreset adapted = compound.adaptPreset(current);
  CmPreset translated("Preset");
  if (!compound.translatePreset(adapted, translated)) return false;
  preset = translated;
  return true;
}

void CompoundModule::storePreset(const CmPreset& preset) {
  int index = -1;
  // A match is assigned into the existing object, so its index and pointers to it stay valid.
  if (findPresetIndex(getPresetList(), preset, index))
    *presets_[size_t(index)] = preset;
  else
    addPreset(preset);
}
