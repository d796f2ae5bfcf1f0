// Capturing, applying, adapting and translating presets; stored presets, selections,
// versions and user-sample texts.
#include "engine/Platform.h"
#include "engine/kernel/ParamKinds.h"
#include "engine/tests/PresetFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace preset_ops_test {

using pt::Graph;

// Adds the module but, unlike Graph::add, makes no setParamViews call, so its 54 texts are not on
// the root's face and must be found by another way than the published parameters.
pt::UserSamples* addUnpublished(Graph& g) {
  auto* samples = new pt::UserSamples(&g.root);
  g.root.addModule(samples);
  return samples;
}

// Keeps order and repeated names, so a comparison with a literal list checks both.
std::vector<std::string> names(const std::vector<CmPresetParam>& entries) {
  std::vector<std::string> out;
  for (const auto& e : entries) out.push_back(e.getName());
  return out;
}

TEST(PresetCapture, CapturesParametersTextsUserSamplesAndSelections) {
  Graph g;
  pt::Knobs* k = g.knobs({"Gain 1", "$Title", "Pan 1"});
  k->at(0)->setValue(12.0f, 1);
  // Gives Pan 1 a controller while Gain 1 keeps none, so the capture shows both cases: 74, and 255
  // for no controller.
  k->at(2)->learnMidiController(74);
  static_cast<StringParam*>(k->at(1))->setText("Rock");
  auto* samples = new pt::UserSamples(&g.root);
  g.root.addModule(samples);  // not on the face
  samples->getSlotParam(0, 0)->setText("C:/kick.wav");
  g.root.addPreset(CmPreset("A"));
  g.root.addPreset(CmPreset("B"));
  // Selects "B", which the capture records as a text entry: the compound's name as the entry's
  // name and the selected preset's name as its text.
  g.root.setSelectedPreset(1);

  const CmPreset p = g.root.capturePreset();
  EXPECT_EQ(p.getName(), "Current Preset");
  EXPECT_EQ(p.getOwnerName(), "");
  // $Title is missing here because text parameters go to the string entries, not to the numeric
  // ones.
  EXPECT_EQ(names(p.getParamEntries()), (std::vector<std::string>{"Gain 1", "Pan 1"}));
  EXPECT_FLOAT_EQ(p.getParamEntries()[0].getValue(), 12.0f);
  EXPECT_EQ(p.getParamEntries()[0].getController(), 255);
  EXPECT_EQ(p.getParamEntries()[1].getController(), 74);
  const auto& s = p.getStringEntries();
  // Title, the 54 user-sample texts in slot order, the root's selection.
  ASSERT_EQ(s.size(), 1u + 54u + 1u);
  EXPECT_EQ(s[0].getName(), "Title");
  EXPECT_EQ(s[0].getText(), "Rock");
  EXPECT_EQ(s[1].getName(), "Dry 35");
  EXPECT_EQ(s[1].getText(), "C:/kick.wav");
  EXPECT_EQ(s[2].getName(), "Wet 35");
  // After Title at index 0, slot i has its dry text at 1 + 2i and its wet text at 2 + 2i. The last
  // slot, 26, is note 69, so its wet text stands at 54.
  EXPECT_EQ(s[54].getName(), "Wet 69");
  EXPECT_EQ(s.back().getName(), "Drums");
  EXPECT_EQ(s.back().getText(), "B");
}

TEST(PresetCapture, FilteredAndRequestedCapturesTakeWhatTheyAreAskedFor) {
  Graph g;
  pt::Knobs* k = g.knobs({"A", "B", "C"});
  EXPECT_EQ(names(g.root.capturePresetFiltered({"B", "X"}).getParamEntries()),
            (std::vector<std::string>{"A", "C"}));

  // Names the root as its owner but is never added to it, so a request for its Z must be skipped.
  // Declared after g, it is destroyed before the root it refers to.
  pt::Knobs outside(&g.root, {"Z"});
  // The request sets the order and may repeat a parameter: C, Z, A, C gives C, A, C, without the
  // order of the face and without dropping the second C.
  const CmPreset r = g.root.captureRequestedPreset({k->at(2), outside.at(0), k->at(0), k->at(2)});
  EXPECT_EQ(r.getName(), "Requested Preset");
  EXPECT_EQ(names(r.getParamEntries()), (std::vector<std::string>{"C", "A", "C"}));
}

TEST(PresetApply, SetsValuesInOrderAndLearnsControllers) {
  // Declared before the graph because locals are destroyed in reverse order: the recorder must
  // outlive Gain, which it observes and is never removed from.
  kt::Recorder gain;
  Graph g;
  pt::Knobs* k = g.knobs({"Gain", "Pan", "$Title"});
  k->at(0)->addObserver(&gain);
  k->at(1)->learnMidiController(20);

  CmPreset p("P");
  // Two entries for one name are both applied, in order. Gain goes from 0 to 100 to 300, so the
  // recorder counts two value notifications (code 1) and 300 stays.
  p.addParamEntry("Gain", 100.0f, 7, true);
  p.addParamEntry("Gain", 300.0f, 7, true);
  p.addParamEntry("Pan", 50.0f, 255, false);  // a filler: not applied
  // No parameter has this name, and the entry is passed over without stopping the ones after it.
  p.addParamEntry("Nobody", 1.0f, 1, true);
  p.setStringValue("Title", "Jazz");
  // Gain is a plain parameter, so a text under its name must leave its 300 as it is.
  p.setStringValue("Gain", "not a text parameter");
  g.root.applyPreset(p);

  EXPECT_FLOAT_EQ(k->at(0)->getValue(), 300.0f);
  EXPECT_EQ(std::count(gain.codes.begin(), gain.codes.end(), 1), 2);
  EXPECT_EQ(k->at(0)->getMidiController(), 7);
  EXPECT_FLOAT_EQ(k->at(1)->getValue(), 0.0f);
  // The filler carried 255, which in an applied entry would forget the controller. As it does not
  // apply, Pan keeps 20 as well as its value.
  EXPECT_EQ(k->at(1)->getMidiController(), 20);
  EXPECT_EQ(static_cast<StringParam*>(k->at(2))->getText(), "Jazz");
  // A reference to the live list, so the count after the second applyPreset below sees the change
  // without fetching it again.
  const auto& learned = g.root.getEngineRoot()->getLearnedParams();
  // Both Gain entries learn controller 7, yet the parameter may stand in the learned list only
  // once.
  EXPECT_EQ(std::count(learned.begin(), learned.end(), k->at(0)), 1);

  // An entry without controller forgets a learned one.
  CmPreset forget("F");
  forget.addParamEntry("Pan", 10.0f, 255, true);
  g.root.applyPreset(forget);
  EXPECT_EQ(k->at(1)->getMidiController(), 255);
  EXPECT_EQ(std::count(learned.begin(), learned.end(), k->at(1)), 0);
}

// Knobs and an icon that moves the first two.
class IconKnobs : public pt::Knobs {
 public:
  explicit IconKnobs(CompoundModule* owner) : Knobs(owner, {"Kick Pan", "Snare Pan"}) {
    icon = new ControlParam(this, "All Pan", 0.0f, 1000.0f, 0.0f, true, false);
    // Added after its two targets, so a capture lists it last. That is the order in which its
    // entry would overwrite theirs if entries were simply applied one after another.
    addParam(icon);
    icon->addControlled(at(0));
    icon->addControlled(at(1));
  }
  ControlParam* icon = nullptr;
};

// A choice that sets other values, as a kit choice loads its set-up: "Row" and "Row B"
// set the knobs' "Level" to ten times them, and follow each other while "Linked" is on.
class Chooser : public ADspModule, public Observer {
 public:
  // The chooser does not own the level: it keeps a plain pointer to another module's parameter,
  // which must exist for as long as Row or Row B can change.
  Chooser(CompoundModule* owner, ADspParam* level)
      : ADspModule(7, "chooser", 44100, owner, false), level_(level) {
    // The order matters, since update() finds the parameters by index: 0 is Row, 1 is Row B and 2
    // is Linked.
    for (const char* name : {"Row", "Row B", "Linked"}) {
      auto* param = new ADspParam(this, name, 0.0f, 1000.0f, 0.0f, true, false);
      addParam(param);
      param->addObserver(this);
    }
  }
  // Takes the chooser off its parameters so that none is left with a pointer to a destroyed
  // observer.
  ~Chooser() override {
    for (ADspParam* param : getParamList()) param->removeObserver(this);
  }
  // Declares that changing this module's values writes to others. The test below relies on such
  // values being applied before the preset's remaining ones.
  bool setsOtherValues() const override { return true; }
  void update(Observable* source, int) override {
    ADspParam* const row = getParamList()[0];
    ADspParam* const rowB = getParamList()[1];
    // Returns for a change of Linked, which sets nothing itself, and for the notification caused
    // by the write to the partner further down.
    if (following_ || (source != row && source != rowB)) return;
    const float value = static_cast<ADspParam*>(source)->getValue();
    level_->setValue(10.0f * value, 1);
    // Raised around the write to the partner because that write notifies this observer again. With
    // Linked on, Row = 3 sets Level to 30 and Row B to 3, and the nested call ends at the check
    // above.
    following_ = true;
    if (getParamList()[2]->getValue() >= 0.5f) (source == row ? rowB : row)->setValue(value, 1);
    following_ = false;
  }

 private:
  ADspParam* level_;
  bool following_ = false;
};

// What a preset records stays, wherever its choices stand among its entries and whatever
// the choices before linked.
TEST(PresetApply, ValuesThatSetOthersGoFirstAndThePresetsOwnValuesStay) {
  // Applying the entries simply in order would fail three of the four cases. With the choices
  // last, Row B = 5 leaves Level at 50 instead of 7. With Linked on before, Row B = 5 also pulls
  // Row from 3 to 5, wherever the choices stand.
  for (const bool choicesLast : {false, true}) {
    for (const bool linkedBefore : {false, true}) {
      SCOPED_TRACE(std::string(choicesLast ? "choices last" : "choices first") +
                   (linkedBefore ? ", linked before" : ""));
      Graph g;
      pt::Knobs* k = g.knobs({"Level"});
      Chooser* c = g.add(new Chooser(&g.root, k->at(0)));
      // Sets the link as it is before the preset is applied. The preset itself records Linked = 0,
      // so the old link must not act on the recorded Row and Row B.
      c->getParamList()[2]->setValue(linkedBefore ? 1.0f : 0.0f, 1);
      CmPreset p("P");
      // Captures p by reference and adds the three entries where it is called, so the same choices
      // can go before or after Level.
      auto choices = [&p] {
        p.addParamEntry("Row", 3.0f, CmPresetParam::kNoController, true);
        p.addParamEntry("Row B", 5.0f, CmPresetParam::kNoController, true);
        p.addParamEntry("Linked", 0.0f, CmPresetParam::kNoController, true);
      };
      if (!choicesLast) choices();
      p.addParamEntry("Level", 7.0f, CmPresetParam::kNoController, true);
      if (choicesLast) choices();
      g.root.applyPreset(p);
      EXPECT_FLOAT_EQ(c->getParamList()[0]->getValue(), 3.0f);
      EXPECT_FLOAT_EQ(c->getParamList()[1]->getValue(), 5.0f);
      EXPECT_FLOAT_EQ(c->getParamList()[2]->getValue(), 0.0f);
      EXPECT_FLOAT_EQ(k->at(0)->getValue(), 7.0f);
    }
  }
}

// A preset captured with targets of one icon at different values gives each its own back:
// the icon's entry (its first target's value) does not overwrite them.
TEST(PresetApply, AnIconsEntryLeavesItsTargetsTheirOwnValues) {
  Graph g;
  IconKnobs* k = g.add(new IconKnobs(&g.root));
  k->at(0)->setValue(690.0f, 1);
  k->at(1)->setValue(500.0f, 1);
  const CmPreset saved = g.root.capturePreset();
  EXPECT_EQ(names(saved.getParamEntries()), (std::vector<std::string>{"Kick Pan", "Snare Pan", "All Pan"}));
  // Moves both targets away from their saved values, so the checks after applyPreset cannot pass
  // just because nothing changed.
  k->icon->setValue(100.0f, 1);
  EXPECT_FLOAT_EQ(k->at(1)->getValue(), 100.0f);
  // Applied plainly in order, the entries would set 690 and 500, and then the All Pan entry,
  // holding 690, would move Snare Pan to 690 as well.
  g.root.applyPreset(saved);
  EXPECT_FLOAT_EQ(k->at(0)->getValue(), 690.0f);
  EXPECT_FLOAT_EQ(k->at(1)->getValue(), 500.0f);
  // Captured again: the same entries.
  const CmPreset again = g.root.capturePreset();
  ASSERT_EQ(again.getParamEntries().size(), saved.getParamEntries().size());
  for (size_t i = 0; i < again.getParamEntries().size(); ++i)
    EXPECT_EQ(again.getParamEntries()[i].getValue(), saved.getParamEntries()[i].getValue()) << i;
}

// The audio thread walks the learned list on every controller: loading makes room for
// every parameter, so applying presets later never moves it.
TEST(PresetApply, LearningEveryParameterNeverMovesTheLearnedList) {
  Graph g;
  std::vector<std::string> names;
  for (int i = 0; i < 40; ++i) names.push_back("K" + std::to_string(i));
  pt::Knobs* k = g.knobs(names);
  // This call makes the room. The capacity and the data pointer are read after it, as the
  // guarantee starts here.
  g.root.onEffectLoaded();
  const auto& learned = g.root.getEngineRoot()->getLearnedParams();
  ASSERT_GE(learned.capacity(), names.size());
  // The address of the first element changes if the vector reallocates, so comparing it at the end
  // shows whether the list ever moved.
  ADspParam* const* before = learned.data();

  CmPreset all("All");
  // Each of the 40 parameters gets a controller of its own, 0 to 39, so the list reaches its full
  // size.
  for (int i = 0; i < 40; ++i) all.addParamEntry(names[static_cast<size_t>(i)], 1.0f, i, true);
  CmPreset none("None");
  for (const std::string& name : names) none.addParamEntry(name, 2.0f, 255, true);
  // Fills and empties the list three times, because both growing and shrinking must leave the
  // storage where it is.
  for (int round = 0; round < 3; ++round) {
    g.root.applyPreset(all);
    ASSERT_EQ(learned.size(), names.size());
    g.root.applyPreset(none);
    EXPECT_TRUE(learned.empty());
  }
  // The other way into the list: learning from an incoming event. 0xB0 is a control change on the
  // first MIDI channel, here controller 9 with value 64, and the waiting parameter takes the 9.
  g.root.startMidiLearn(k->at(3));
  g.root.dispatchMidiEvent(0xB0, 9, 64, 0, 0);
  EXPECT_EQ(k->at(3)->getMidiController(), 9);
  EXPECT_EQ(learned.data(), before);
}

TEST(PresetApply, SelectsStoredPresetsByNameTheLastEqualOneWinning) {
  kt::Recorder rec;
  Graph g;
  g.knobs({"Gain"});
  for (const char* n : {"Soft", "Hard", "Soft"}) g.root.addPreset(CmPreset(n));
  g.root.addObserver(&rec);

  // The preset has no entries, so its name alone selects. "Soft" is stored at 0 and 2, and the
  // later one wins.
  g.root.applyPreset(CmPreset("Soft"));
  EXPECT_EQ(g.root.getSelectedPresetIndex(), 2);
  // Code 8 is the notification of a changed selection, the same one that setSelectedPreset sends.
  EXPECT_NE(std::find(rec.codes.begin(), rec.codes.end(), 8), rec.codes.end());

  CmPreset byEntry("Other");
  // An entry under the root's own name selects by its text, although no stored preset is called
  // "Other".
  byEntry.setStringValue("Drums", "Hard");
  g.root.applyPreset(byEntry);
  EXPECT_EQ(g.root.getSelectedPresetIndex(), 1);

  // With three presets stored, -1 and 3 lie just outside the valid 0 to 2. Both calls are ignored
  // and the selection stays at 1.
  g.root.applyPresetByIndex(-1);
  g.root.applyPresetByIndex(3);
  EXPECT_EQ(g.root.getSelectedPresetIndex(), 1);
  g.root.applyPresetByIndex(0);
  EXPECT_EQ(g.root.getSelectedPresetIndex(), 2);  // applying "Soft" selects the last "Soft"
}

TEST(PresetApply, StringEntriesSetOrClearEachCompoundsSelection) {
  Graph g;
  auto* inner = g.add(new CompoundModule(CompoundModule::kTypeId, "Inner", 44100, &g.root));
  inner->addPreset(CmPreset("I0"));
  inner->addPreset(CmPreset("I1"));
  g.root.addPreset(CmPreset("R0"));
  g.root.setSelectedPreset(0);
  inner->setSelectedPreset(0);

  // Names a selection for Inner only. Both compounds have one beforehand, so the root's must be
  // cleared and Inner's moved from 0 to 1.
  CmPreset p("Program");
  p.setStringValue("Inner", "I1");
  g.root.applyStringEntries(p);
  EXPECT_EQ(inner->getSelectedPresetIndex(), 1);
  EXPECT_EQ(g.root.getSelectedPresetIndex(), -1);  // no entry for the root

  g.root.applyStringEntries(CmPreset("Bare"));
  EXPECT_EQ(inner->getSelectedPresetIndex(), -1);
}

TEST(PresetUpdate, RecordsSelectionsAndEmptiesTheUnselected) {
  Graph g;
  auto* inner = g.add(new CompoundModule(CompoundModule::kTypeId, "Inner", 44100, &g.root));
  inner->addPreset(CmPreset("I0"));
  inner->setSelectedPreset(0);
  CmPreset p("P");
  // setStringValue adds an entry even when the name is already there, so the preset now holds two
  // for the root.
  p.setStringValue("Drums", "stale");
  p.setStringValue("Drums", "stale too");
  g.root.updatePreset(p);
  const auto& s = p.getStringEntries();
  // The root has nothing selected, so both of its entries are kept but emptied. Inner had no
  // entry, and one is added at the end.
  ASSERT_EQ(s.size(), 3u);
  EXPECT_EQ(s[0].getText(), "");
  EXPECT_EQ(s[1].getText(), "");
  EXPECT_EQ(s[2].getName(), "Inner");
  EXPECT_EQ(s[2].getText(), "I0");
}

TEST(PresetAdapt, FillsMissingParametersWithEntriesThatDoNotApply) {
  Graph g;
  pt::Knobs* k = g.knobs({"Gain 1", "Pan 1"});
  k->at(1)->setValue(40.0f, 1);

  CmPreset given("G");
  given.setOwnerName("Drums");
  // One entry against two parameters, with a matching owner, leads to the filling path. The entry
  // is marked as not applying to show that the result turns this on.
  given.addParamEntry("Gain 2", 0.5f, 255, false);
  given.setStringValue("S", "t");
  const CmPreset r = g.root.adaptPreset(given);
  EXPECT_EQ(r.getName(), "G");
  EXPECT_EQ(r.getOwnerName(), "Drums");
  ASSERT_EQ(r.getParamEntries().size(), 2u);
  // "Gain 2" stands for the graph's "Gain 1" and keeps the name and value it was given.
  EXPECT_EQ(r.getParamEntries()[0].getName(), "Gain 2");
  EXPECT_FLOAT_EQ(r.getParamEntries()[0].getValue(), 0.5f);
  EXPECT_TRUE(r.getParamEntries()[0].getApplies());
  // The filler takes the parameter's current value, 40, but does not apply, so it completes the
  // list without changing the sound later.
  EXPECT_EQ(r.getParamEntries()[1].getName(), "Pan 1");
  EXPECT_FLOAT_EQ(r.getParamEntries()[1].getValue(), 40.0f);
  EXPECT_FALSE(r.getParamEntries()[1].getApplies());
  // The filling path drops the texts, whereas a whole copy keeps them, as the next test shows.
  EXPECT_TRUE(r.getStringEntries().empty());

  // Applying the result leaves the parameter that the preset did not know.
  k->at(1)->setValue(60.0f, 1);
  g.root.applyPreset(r);
  EXPECT_FLOAT_EQ(k->at(1)->getValue(), 60.0f);
}

TEST(PresetAdapt, CopiesWholeWhenCountsAgreeOrTheOwnerDiffers) {
  Graph g;
  g.knobs({"Gain 1", "Pan 1"});
  const struct {
    const char* owner;
    int entries;
  } cases[] = {{"Drums", 2}, {"Other", 1}, {"Other", 5}};
  // The graph has two parameters. The first case is copied because its count is also two, the
  // other two because "Other" is not the root's name, whatever their count.
  for (const auto& c : cases) {
    CmPreset given("G");
    given.setOwnerName(c.owner);
    // The first entry does not apply. The filling path would turn that on, so finding it still off
    // proves a plain copy.
    for (int i = 0; i < c.entries; ++i) given.addParamEntry("X" + std::to_string(i), 1.0f, 255, i != 0);
    given.setStringValue("S", "t");
    const CmPreset r = g.root.adaptPreset(given);
    EXPECT_EQ(r.getParamEntries().size(), static_cast<size_t>(c.entries)) << c.owner;
    EXPECT_FALSE(r.getParamEntries()[0].getApplies()) << c.owner;
    EXPECT_EQ(r.getStringEntries().size(), 1u) << c.owner;
  }
}

TEST(PresetOwner, MatchesNamesThatDifferInTheirLastTwoCharacters) {
  CompoundModule drums(CompoundModule::kTypeId, "Drums", 44100, nullptr);
  const struct {
    const char* owner;
    bool match;
  } cases[] = {{"Drums01", true}, {"Dru", true}, {"Drum", false}, {"Drums", false}, {"", false}};
  // "Drums01" is the compound's name with two characters more and "Dru" is it with two fewer, so
  // both match. "Drum" is one character off, and the equal name is refused too.
  for (const auto& c : cases) {
    CmPreset given("G");
    given.setOwnerName(c.owner);
    given.addParamEntry("A", 1.0f, 255, true);
    CmPreset out("untouched");
    EXPECT_EQ(drums.matchPresetOwner(given, out), c.match) << c.owner;
    EXPECT_EQ(out.getName(), c.match ? "G" : "untouched") << c.owner;
    if (c.match) {
      // A match hands the preset over under the compound's own name instead of the one it came
      // with.
      EXPECT_EQ(out.getOwnerName(), "Drums");
      EXPECT_EQ(out.getParamEntries().size(), 1u);
    }
  }
}

TEST(PresetTranslate, PairsEntriesByPositionAndName) {
  const struct {
    std::vector<std::string> current, given;
    bool result;
    std::vector<std::string> out;
  } cases[] = {
      {{"CutoffB"}, {"CutoffA"}, true, {"CutoffB"}},
      {{"Filter Cutoff"}, {"Cutoff"}, true, {"Filter Cutoff"}},
      {{"Gain"}, {"Cutoff"}, false, {}},
      {{"Gain", "Pan"}, {"Pan", "Gain"}, false, {}},
      {{"Gain", "Pan"}, {"Gain", "Width"}, false, {"Gain"}},
  };
  // CutoffA pairs with CutoffB, and Cutoff with the longer Filter Cutoff. Swapped names fail
  // because entries are paired by position. Pairs made before the first mismatch stay in the
  // output, so the last row returns false and still leaves Gain.
  for (const auto& c : cases) {
    Graph g;
    g.knobs(c.current);
    CmPreset given("Given");
    for (const auto& n : c.given) given.addParamEntry(n, 42.0f, 9, true);
    CmPreset out("Preset");
    EXPECT_EQ(g.root.translatePreset(given, out), c.result) << c.given[0];
    // The name is taken over even when the translation fails, as long as the counts agree.
    EXPECT_EQ(out.getName(), "Given");
    EXPECT_EQ(names(out.getParamEntries()), c.out) << c.given[0];
    // Only the names come from the graph. Value and controller are those of the given entry.
    for (const auto& e : out.getParamEntries()) {
      EXPECT_FLOAT_EQ(e.getValue(), 42.0f);
      EXPECT_EQ(e.getController(), 9);
    }
  }
}

TEST(PresetTranslate, DifferentCountsFailAndLeaveTheOutputAlone) {
  Graph g;
  g.knobs({"Gain", "Pan"});
  CmPreset given("Given");
  given.addParamEntry("Gain", 1.0f, 255, true);
  CmPreset out("Old");
  // One entry against two parameters: the counts are compared before anything is written, so the
  // output keeps even its name.
  EXPECT_FALSE(g.root.translatePreset(given, out));
  EXPECT_EQ(out.getName(), "Old");
  EXPECT_TRUE(out.getParamEntries().empty());

  CompoundModule empty(CompoundModule::kTypeId, "E", 44100, nullptr);
  // A compound without parameters is the exception: it reports success although the given preset
  // has an entry.
  EXPECT_TRUE(empty.translatePreset(given, out));
}

TEST(StoredPresets, InsertRemoveFindAndDefault) {
  Graph g;
  g.knobs({"Gain", "$Title"});
  EXPECT_EQ(g.root.getDefaultPreset().getName(), "Default");
  g.root.addPreset(CmPreset("B"));
  g.root.insertPreset(0, CmPreset("A"));
  // Index 2 equals the number stored at this point, so inserting there appends. The list goes from
  // B to A, B and then A, B, C.
  g.root.insertPreset(2, CmPreset("C"));
  auto list = g.root.getPresetList();
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0]->getName(), "A");
  EXPECT_EQ(list[2]->getName(), "C");

  int index = -1;
  // The preset searched for is a separate object that shares only its name with the stored one.
  EXPECT_TRUE(CompoundModule::findPresetIndex(list, CmPreset("C"), index));
  EXPECT_EQ(index, 2);
  EXPECT_FALSE(CompoundModule::findPresetIndex(list, CmPreset("D"), index));

  // An index outside the list removes nothing and gives null. A valid one hands back the removed
  // preset.
  EXPECT_EQ(g.root.removePresetAt(-1), nullptr);
  EXPECT_EQ(g.root.removePresetAt(3), nullptr);
  EXPECT_EQ(g.root.removePresetAt(1)->getName(), "B");
  EXPECT_EQ(g.root.getPresetCount(), 2);
  EXPECT_EQ(g.root.getSelectedPreset(), nullptr);

  // Replaces the empty "Default" with a capture of the current state: Gain as the numeric entry
  // and Title as the text. Nothing is selected, so no selection entry is added.
  g.root.storeDefaultPreset();
  EXPECT_EQ(g.root.getDefaultPreset().getName(), "Current Preset");
  EXPECT_EQ(g.root.getDefaultPreset().getParamEntries().size(), 1u);
  EXPECT_EQ(g.root.getDefaultPreset().getStringEntries().size(), 1u);
}

TEST(StoredPresets, StoringReplacesTheSameNamedPresetInPlace) {
  Graph g;
  g.root.addPreset(CmPreset("A"));
  g.root.addPreset(CmPreset("Rock"));
  CmPreset rock("Rock");
  rock.addParamEntry("Gain", 3.0f, 255, true);
  // "Rock" is already stored at 1 and is replaced there, so the indices of the others do not
  // shift. "Jazz" is new and goes to the end.
  g.root.storePreset(rock);
  g.root.storePreset(CmPreset("Jazz"));
  const auto list = g.root.getPresetList();
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[1]->getName(), "Rock");
  EXPECT_EQ(list[1]->getParamEntries().size(), 1u);
  EXPECT_EQ(list[2]->getName(), "Jazz");
}

// A graph's preset prepared for one compound: the entries take the compound's names by
// position; a compound of another size does not take it.
TEST(PresetTranslate, APresetIsPreparedOnlyForTheCompoundsItFits) {
  Graph g;
  auto* one = new CompoundModule(CompoundModule::kTypeId, "Kit 1", 44100, &g.root);
  g.root.addModule(one);
  // Publishes the knobs on the face of "one" instead of the root's, since the preset is matched
  // against that compound's own parameters.
  g.add(new pt::Knobs(one, {"Gain 1", "Pan 1"}), one);
  auto* big = new CompoundModule(CompoundModule::kTypeId, "Big", 44100, &g.root);
  g.root.addModule(big);
  g.add(new pt::Knobs(big, {"Gain 1", "Pan 1", "Tune 1"}), big);

  CmPreset given("Rock");
  given.setOwnerName("Kit 2");
  given.addParamEntry("Gain 2", 7.0f, 255, true);
  given.addParamEntry("Pan 2", 3.0f, 255, true);

  // Works on a copy because applyPresetToCompound rewrites the preset it is given. A second copy
  // is made for the other compound.
  CmPreset forOne = given;
  ASSERT_TRUE(CompoundModule::applyPresetToCompound(*one, forOne));
  EXPECT_EQ(forOne.getName(), "Rock");
  EXPECT_EQ(names(forOne.getParamEntries()), (std::vector<std::string>{"Gain 1", "Pan 1"}));
  EXPECT_FLOAT_EQ(forOne.getParamEntries()[0].getValue(), 7.0f);

  CmPreset forBig = given;
  // Two entries do not fit three parameters. The refusal leaves the names as given, with nothing
  // half renamed.
  EXPECT_FALSE(CompoundModule::applyPresetToCompound(*big, forBig));
  EXPECT_EQ(names(forBig.getParamEntries()), (std::vector<std::string>{"Gain 2", "Pan 2"}));
}

TEST(StoredPresets, ProgramAndSelectionChangesNotify) {
  kt::Recorder rec;
  CompoundModule root(CompoundModule::kTypeId, "", 44100, nullptr);
  root.addObserver(&rec);
  root.setCurrentProgram(-1);
  root.setSelectedPreset(-1);
  // Both setters notify even for -1 on a compound without presets, 10 for the program and 8 for
  // the selection, in the order of the calls.
  EXPECT_EQ(rec.codes, (std::vector<int>{10, 8}));
}

// The trace a chunk carries: each version once, in the order first added.
TEST(VersionTrace, KeepsEachVersionOnceInOrder) {
  CompoundModule root(CompoundModule::kTypeId, "", 44100, nullptr);
  EXPECT_TRUE(root.getVersionTrace().empty());
  // The second 9 and the second 5 are dropped, while -1 is kept like any other version.
  for (int v : {9, 5, 9, -1, 5}) root.addVersionTrace(v);
  EXPECT_EQ(root.getVersionTrace(), (std::vector<int>{9, 5, -1}));
  root.clearVersionTrace();
  EXPECT_TRUE(root.getVersionTrace().empty());
}

// Applying texts for user samples: a missing file is reported through the message
// seam, never a modal box, and leaves the slot as it was.
struct SampleFiles : ::testing::Test {
  Graph g;
  pt::UserSamples* samples = addUnpublished(g);
  std::string existing = (std::filesystem::temp_directory_path() / "rx-preset-kick.wav").string();

  // Put in place of the real message box, so a box opened by the code under test fails the test
  // instead of waiting for a click.
  static int failBox(const char*, const char* caption, unsigned) {
    ADD_FAILURE() << "modal box: " << caption;
    return 1;
  }
  // Installs the hook while the fixture is built and keeps the previous one, which the destructor
  // puts back so that later tests are not affected.
  platform::MessageBoxHook old = platform::setMessageBoxHook(&failBox);

  // The temporary stream closes at the end of the statement, so the file is on disk before the
  // test body runs. Its four bytes are enough here, as only the slot's text is checked.
  SampleFiles() { std::ofstream(existing) << "RIFF"; }
  ~SampleFiles() override {
    platform::setMessageBoxHook(old);
    std::remove(existing.c_str());
  }
};

TEST_F(SampleFiles, MissingFileIsQueuedOnceAndTheSlotKeepsItsText) {
  // Slot 1 is note 36 and slot 2 is note 37, so these are the parameters "Dry 36" and "Wet 37"
  // that the preset names below.
  samples->getSlotParam(1, 0)->setText("old.wav");
  samples->getSlotParam(2, 1)->setText("wet.wav");
  CmPreset p("P");
  p.setStringValue("Dry 36", "C:/gone/snare.wav");
  p.setStringValue("Dry 35", existing);
  // An empty text means no sample: it clears the slot and must not be reported as a missing file.
  p.setStringValue("Wet 37", "");
  g.root.applySampleEntries(p);

  EXPECT_EQ(samples->getSlotParam(1, 0)->getText(), "old.wav");
  EXPECT_EQ(samples->getSlotParam(0, 0)->getText(), existing);
  EXPECT_EQ(samples->getSlotParam(2, 1)->getText(), "");
  const auto& collected = g.root.getMessages().getCollected();
  ASSERT_EQ(collected.size(), 1u);
  EXPECT_EQ(collected[0].caption, "RX3 - Missing Sample");
  EXPECT_EQ(collected[0].text, "C:/gone/snare.wav");
}

TEST_F(SampleFiles, ConnectedSinkGetsCollectedMessagesFirstThenNewOnes) {
  CmPreset p("P");
  p.setStringValue("Dry 36", "a.wav");
  // No sink is connected yet, so the message about a.wav is collected and waits.
  g.root.applyPreset(p);  // the preset code reaches the samples through applyPreset too
  std::vector<std::string> seen;
  g.root.getMessages().setSink(
      [&seen](const std::string& caption, const std::string& text) { seen.push_back(caption + ":" + text); });
  // Changes the entry already there. setStringValue would add a second "Dry 36" and leave a.wav in
  // the preset.
  p.setStringEntryValue("Dry 36", "b.wav");
  g.root.applyPreset(p);
  // a.wav arrives when the sink is connected, b.wav directly, and each only once. Nothing stays
  // collected afterwards.
  EXPECT_EQ(seen, (std::vector<std::string>{"RX3 - Missing Sample:a.wav", "RX3 - Missing Sample:b.wav"}));
  EXPECT_TRUE(g.root.getMessages().takeCollected().empty());
}

TEST(PresetValues, CaptureValuesAndSampleEntriesUpdateOnlyNamedEntries) {
  Graph g;
  pt::Knobs* k = g.knobs({"Gain"});
  pt::UserSamples* samples = addUnpublished(g);
  k->at(0)->setValue(33.0f, 1);
  samples->getSlotParam(3, 1)->setText("x.wav");
  CmPreset p("P");
  p.addParamEntry("Gain", 1.0f, 255, true);
  // The graph has no parameter of this name, so captureValues must leave its 2 alone instead of
  // removing or zeroing it.
  p.addParamEntry("Other", 2.0f, 255, true);
  p.setStringValue("Wet 38", "");
  // Refreshes the numeric entries, and the next call the user-sample texts. Neither adds entries,
  // so p keeps only the names it had.
  g.root.captureValues(p);
  g.root.captureSampleEntries(p);
  EXPECT_FLOAT_EQ(p.getParamEntries()[0].getValue(), 33.0f);
  EXPECT_FLOAT_EQ(p.getParamEntries()[1].getValue(), 2.0f);
  EXPECT_EQ(p.getStringEntries()[0].getText(), "x.wav");

  EXPECT_FALSE(g.root.paramDiffersFromPreset(p, k->at(0)));
  k->at(0)->setValue(34.0f, 1);
  EXPECT_TRUE(g.root.paramDiffersFromPreset(p, k->at(0)));
  // Texts are compared as well: slot 3 is note 38, whose wet text was just captured as x.wav, so
  // it differs only after the change below.
  EXPECT_FALSE(g.root.paramDiffersFromPreset(p, samples->getSlotParam(3, 1)));
  samples->getSlotParam(3, 1)->setText("y.wav");
  EXPECT_TRUE(g.root.paramDiffersFromPreset(p, samples->getSlotParam(3, 1)));
  // 27 slots with a dry and a wet text each give 54, found although the module is not on the face.
  EXPECT_EQ(g.root.collectUserSampleParams().size(), 54u);
}

}  // namespace preset_ops_test
