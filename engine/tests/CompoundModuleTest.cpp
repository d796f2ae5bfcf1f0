// The compound module's structure: ownership, lookups, the outer face, tweak entries.
#include "engine/graph/CompoundModule.h"
#include "engine/kernel/EngineRoot.h"
#include "engine/kernel/MidiReceiver.h"
#include "engine/kernel/ParamKinds.h"
#include "engine/graph/ParamTweaks.h"
#include "engine/kernel/Terminator.h"
#include "engine/tests/KernelFixtures.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>

namespace compound_module_test {

// Keeps the codes in the order they arrive, repeats included, so a test can compare the whole
// history.
class Counter : public Observer {
 public:
  void update(Observable*, int code) override { codes.push_back(code); }
  std::vector<int> codes;
};

// A probe that counts the module slots the compound forwards.
class SlotProbe : public kt::Probe {
 public:
  using kt::Probe::Probe;
  // The answer comes from a plain field. The tests set it before addModule and look for the module
  // on the root's per-block list right after.
  bool wantsBlockProcessing() const override { return perBlock; }
  void processBlock(int) override { ++blocks; }
  void reset() override { ++resets; }
  void onTimer() override { ++timers; }
  void setSampleRate(unsigned rate) override { lastRate = rate; }
  bool perBlock = false;
  int blocks = 0, resets = 0, timers = 0;
  unsigned lastRate = 0;
};

// The smallest nesting: a root without a parent and one compound inside it. The nested one gets
// the root as its parent and is added to it as well. Tree itself deletes nothing.
struct Tree {
  CompoundModule root{CompoundModule::kTypeId, "", 44100, nullptr};
  CompoundModule* nested = nullptr;
  Tree() {
    nested = new CompoundModule(CompoundModule::kTypeId, "inner", 44100, &root);
    root.addModule(nested);
  }
};

TEST(CompoundModule, NestedCompoundReachesTheRootsClocks) {
  Tree t;
  // Checked first, because two null clocks would also compare equal below.
  ASSERT_NE(t.root.getParamClock(), nullptr);
  EXPECT_EQ(t.nested->getEngineRoot(), t.root.getEngineRoot());
  auto* probe = new kt::Probe(t.nested);
  t.nested->addModule(probe);
  EXPECT_EQ(probe->getParamClock(), t.root.getParamClock());
  EXPECT_EQ(t.nested->getHostTimeInfo(), t.root.getHostTimeInfo());
  EXPECT_EQ(t.nested->getRootCompound(), &t.root);
}

TEST(CompoundModule, BackgroundNameDefaultsUntilSet) {
  CompoundModule c(CompoundModule::kTypeId, "", 44100, nullptr);
  EXPECT_EQ(c.getBackgroundName(), "bg-standard-v2.bmp");
  c.setBackgroundName("bg-kit.bmp");
  EXPECT_EQ(c.getBackgroundName(), "bg-kit.bmp");
  EXPECT_EQ(c.getEditorWidth(), 500);
  EXPECT_EQ(c.getEditorHeight(), 200);
  EXPECT_EQ(c.getSelectedPresetIndex(), -1);
}

TEST(CompoundModule, SetExposedAddsOnceAndRemovesOnlyWhatIsThere) {
  CompoundModule c(CompoundModule::kTypeId, "", 44100, nullptr);
  auto* probe = new kt::Probe(&c);
  c.addModule(probe);
  c.setExposed(probe->out, true);
  c.setExposed(probe->out, true);
  EXPECT_EQ(c.getExposed().size(), 1u);
  // This pin was never exposed, so removing it must leave the list as it was, with the output
  // still in it.
  c.setExposed(probe->in, false);
  EXPECT_EQ(c.getExposed().size(), 1u);
  c.updateExposedPins();
  ASSERT_EQ(c.getMonoOutputs().size(), 1u);
  EXPECT_EQ(c.getMonoOutputs()[0], probe->out);
  EXPECT_TRUE(c.getMonoInputs().empty());
}

TEST(CompoundModule, OuterFaceListsTerminatorsAndParamsWithViews) {
  Tree t;
  auto* in = new Terminator(Terminator::kInputTypeId, "Audio In", 44100, true, t.nested);
  auto* out = new Terminator(Terminator::kOutputTypeId, "Audio Out", 44100, false, t.nested);
  auto* probe = new kt::Probe(t.nested);
  auto* knob = new ADspParam(probe, "Knob", 0, 1, 0.5f, true, false);
  probe->addParam(knob);
  t.nested->addModule(in);
  t.nested->addModule(out);
  t.nested->addModule(probe);
  // The probe has pins of its own, but only the terminators' pins make up the outer face: the
  // input terminator's input and the output terminator's output.
  EXPECT_EQ(t.nested->getMonoInputs(), std::vector<InputPinM*>{in->getMonoIn()});
  EXPECT_EQ(t.nested->getMonoOutputs(), std::vector<OutputPinM*>{out->getMonoOut()});
  EXPECT_TRUE(t.nested->getParamList().empty());

  // A tweak entry that enables views notifies code 4: the face gains the parameter and the
  // compound's observers hear code 4 too.
  Counter counter;
  t.nested->addObserver(&counter);
  t.nested->getParamTweaks(knob)->setViewsEnabled(true);
  EXPECT_EQ(t.nested->getParamList(), std::vector<ADspParam*>{knob});
  EXPECT_EQ(counter.codes, std::vector<int>{NotifyCode::Publication});
  // The counter is destroyed before the tree, so it has to leave while both are alive.
  t.nested->removeObserver(&counter);
  // The root lists the nested compound's face pins and clears their published flag.
  t.root.updateExposedPins();
  EXPECT_FALSE(in->getMonoIn()->isPublished());
}

TEST(CompoundModule, CompoundWithoutChildrenIgnoresRateAndReset) {
  CompoundModule c(CompoundModule::kTypeId, "", 44100, nullptr);
  // With no modules inside, the call changes nothing and the old rate stays. The same call takes
  // effect once the probe has been added.
  c.setSampleRate(48000);
  EXPECT_EQ(c.getSampleRate(), 44100.0);
  auto* probe = new SlotProbe(&c);
  c.addModule(probe);
  c.setSampleRate(48000);
  EXPECT_EQ(c.getSampleRate(), 48000.0);
  EXPECT_EQ(probe->lastRate, 48000u);
  // Adding the module or setting the rate may already have reset it, so the test counts from here.
  const int resets = probe->resets;
  c.reset();
  EXPECT_EQ(probe->resets, resets + 1);
}

TEST(CompoundModule, PerBlockListRunsUnlessBusyAndLosesRemovedModules) {
  Tree t;
  auto* a = new SlotProbe(t.nested);
  a->perBlock = true;
  auto* b = new SlotProbe(t.nested);
  t.nested->addModule(a);
  t.nested->addModule(b);
  // The list lives on the root: a module added to the nested compound shows up here, while the
  // nested compound's own list stays empty. The second probe doesn't ask for block processing and
  // is left out.
  ASSERT_EQ(t.root.getPerBlockList(), std::vector<ADspModule*>{a});
  EXPECT_TRUE(t.nested->getPerBlockList().empty());
  t.root.processBlock(128);
  EXPECT_EQ(a->blocks, 1);
  t.root.onTimer();
  EXPECT_EQ(a->timers, 1);
  // Busy holds back both the blocks and the timer calls, so neither counter may move until it is
  // cleared.
  t.root.setBusy(true);
  t.root.processBlock(128);
  t.root.onTimer();
  EXPECT_EQ(a->blocks, 1);
  EXPECT_EQ(a->timers, 1);
  t.root.setBusy(false);
  // Removal from the nested compound must also clear the root's entry, or the next block would
  // still call the module. From here on the test doesn't touch it.
  t.nested->removeModule(a);
  EXPECT_TRUE(t.root.getPerBlockList().empty());
  EXPECT_EQ(t.nested->getModuleCount(), 1);
}

// Runs every block and wakes `target` in blocks 3 and 5.
class Waker : public SlotProbe {
 public:
  using SlotProbe::SlotProbe;
  // The test sets the block number before each walk. The wake comes from inside this module's own
  // turn, so a target later in the list can still run in the same block. A null target is allowed.
  void processBlock(int frames) override {
    SlotProbe::processBlock(frames);
    if (target && (block == 3 || block == 5)) target->setBlockIdle(false);
  }
  ADspModule* target = nullptr;
  int block = 0;
};

// Goes idle after each block it runs.
class Sleeper : public SlotProbe {
 public:
  using SlotProbe::SlotProbe;
  // Idle is set at the end of its own turn, so the module has run once for each time it was found
  // awake.
  void processBlock(int frames) override {
    SlotProbe::processBlock(frames);
    setBlockIdle(true);
  }
};

// Adds the probes to the nested compound as per-block modules, in walk order.
void addPerBlock(Tree& t, std::initializer_list<SlotProbe*> probes) {
  for (SlotProbe* p : probes) {
    // Set before the module is added, so that it is a per-block module from the start.
    p->perBlock = true;
    t.nested->addModule(p);
  }
}

// Only a wake of an idle module counts; an idle module is passed over until one, and a
// module woken by one earlier in the same walk runs in that block.
TEST(CompoundModule, IdleModulesRunAgainInTheBlockTheyAreWoken) {
  Tree t;
  auto* waker = new Waker(t.nested);
  auto* sleeper = new Sleeper(t.nested);
  auto* other = new Sleeper(t.nested);
  addPerBlock(t, {waker, sleeper, other});
  waker->target = sleeper;  // earlier in the walk than the module it wakes
  const EngineRoot& engine = *t.root.getEngineRoot();
  // The tests compare differences from this count, as building the tree may already have changed
  // it.
  const unsigned before = engine.getBlockWakes();
  waker->setBlockIdle(false);  // already awake: no wake
  waker->setBlockIdle(true);
  EXPECT_EQ(engine.getBlockWakes(), before);
  waker->setBlockIdle(false);
  EXPECT_EQ(engine.getBlockWakes(), before + 1);
  std::vector<int> sleeperRan, otherRan;
  // Block 0 finds all three awake, and both sleepers go idle after it. The waker brings the first
  // sleeper back in blocks 3 and 5, and the call below brings the other back for block 6.
  for (int b = 0; b < 8; ++b) {
    waker->block = b;
    if (b == 6) other->setBlockIdle(false);  // from outside the walk
    // Taken before the walk, so that a higher count afterwards means the module ran in this very
    // block.
    const int s = sleeper->blocks, o = other->blocks;
    t.root.processBlock(128);
    if (sleeper->blocks > s) sleeperRan.push_back(b);
    if (other->blocks > o) otherRan.push_back(b);
  }
  EXPECT_EQ(waker->blocks, 8);
  EXPECT_EQ(sleeperRan, (std::vector<int>{0, 3, 5}));
  EXPECT_EQ(otherRan, (std::vector<int>{0, 6}));
  // One wake from the call before the loop, two from the waker and one from outside in block 6
  // make four.
  EXPECT_EQ(engine.getBlockWakes(), before + 4);
}

// A module found idle is not asked again until a wake; after one the next walk asks
// every module once more.
TEST(CompoundModule, AModuleFoundIdleIsNotAskedUntilAWake) {
  Tree t;
  auto* waker = new Waker(t.nested);
  auto* first = new Sleeper(t.nested);
  auto* second = new Sleeper(t.nested);
  addPerBlock(t, {waker, first, second});
  waker->target = second;  // woken in blocks 3 and 5
  // Filled after each walk with the number of modules that walk found awake. A sleeper that ran
  // and then went idle still counts for that block, which is why block 0 gives 3 and block 3 gives
  // 2.
  std::vector<size_t> asked;
  for (int b = 0; b < 7; ++b) {
    waker->block = b;
    t.root.processBlock(128);
    asked.push_back(t.root.getAwakeCount());
  }
  // Block 0 finds all three awake; the sleepers are found idle in block 1. The wake in
  // block 3 brings the second back at once and the whole list at block 4.
  EXPECT_EQ(asked, (std::vector<size_t>{3, 1, 1, 2, 1, 2, 1}));
  EXPECT_EQ(first->blocks, 1);
  EXPECT_EQ(second->blocks, 3);
}

TEST(CompoundModule, CollectCompoundModulesSkipsNamesAlreadyListed) {
  Tree t;
  // Has the same name as the nested compound but is a different module with content of its own.
  auto* twin = new CompoundModule(CompoundModule::kTypeId, "inner", 44100, &t.root);
  t.root.addModule(twin);
  auto* deep = new CompoundModule(CompoundModule::kTypeId, "deep", 44100, twin);
  twin->addModule(deep);
  auto* probe = new kt::Probe(deep);
  deep->addModule(probe);
  std::vector<CompoundModule*> list;
  t.root.collectCompoundModules(list);
  // The twin is left out for its name, yet the search still goes into it and finds the compound it
  // holds.
  EXPECT_EQ(list, (std::vector<CompoundModule*>{&t.root, t.nested, deep}));
  const auto all = t.root.collectAllModules();
  // This list goes by module and not by name, so both namesakes are in it. The compound inside the
  // twin is absent, while the probe it contains is listed.
  EXPECT_EQ(all, (std::vector<ADspModule*>{t.nested, twin, probe}));
}

TEST(CompoundModule, TweakWrappersAnswerDefaultsWithoutEntry) {
  CompoundModule c(CompoundModule::kTypeId, "", 44100, nullptr);
  auto* probe = new kt::Probe(&c);
  auto* p = new ADspParam(probe, "P", 0, 1, 0, true, false);
  probe->addParam(p);
  // The parameter exists but its module hasn't been added, so there is no entry and the getters
  // answer 0 or an empty text. With an entry the same host value reads -1, so 0 and -1 tell the
  // two states apart.
  EXPECT_FALSE(c.hasParamTweaks(p));
  EXPECT_EQ(c.getParamHostValueA(p), 0);
  EXPECT_EQ(c.getParamTooltip(p), "");
  EXPECT_FALSE(c.hasParamPlace(p, 0, 1, 2));
  c.addModule(probe);
  ASSERT_TRUE(c.hasParamTweaks(p));
  EXPECT_EQ(c.getParamHostValueA(p), -1);
  EXPECT_TRUE(c.getParamKnobFlagA(p));
  c.setParamTooltip(p, "Level");
  EXPECT_EQ(c.getParamTooltip(p), "Level");
  EXPECT_EQ(c.getParamViewX(p, 3), 0);  // no such view
  // Creates view 3, so the setter below has something to write to. Only the second y is changed;
  // the third x and the bitmap still read their defaults.
  c.getParamTweaks(p)->setViews(true, {3});
  c.setParamViewSecondY(p, 77, 3);
  EXPECT_EQ(c.getParamViewSecondY(p, 3), 77);
  EXPECT_EQ(c.getParamViewThirdX(p, 3), 50);
  EXPECT_EQ(c.getParamViewBitmap(p, 3), "Knobs\\knob-060.bmp");
}

TEST(CompoundModule, IconBindingDrivesParametersWithAMatchingPlace) {
  CompoundModule c(CompoundModule::kTypeId, "", 44100, nullptr);
  auto* probe = new kt::Probe(&c);
  auto* p = new ADspParam(probe, "P", 0, 1, 0, true, false);
  auto* q = new ADspParam(probe, "Q", 0, 1, 0, true, false);
  auto* control = new ControlParam(probe, "Icon", 0, 1, 0, true, false);
  probe->addParam(p);
  probe->addParam(q);
  probe->addParam(control);
  c.addModule(probe);
  c.addParamPlace(p, 10, 20, 1, 3);
  // Differs from the place above only in the last number, the kind, so the kind alone decides
  // which parameter the icon drives.
  c.addParamPlace(q, 10, 20, 1, 4);
  // Mind the argument order: here the page comes first, then x and y, while addParamPlace takes x
  // and y before the page. Both calls mean page 1 at 10, 20.
  EXPECT_TRUE(c.hasParamPlaceOfKind(p, 1, 10, 20, 3));
  EXPECT_FALSE(c.hasParamPlaceOfKind(q, 1, 10, 20, 3));
  // Filled in completely before it is added, as the links are checked straight after the add. The
  // test doesn't delete it.
  auto* binding = new IconBinding;
  binding->param = control;
  auto place = std::make_unique<GraphicalObject>();
  place->setPage(1);
  place->setX(10);
  place->setY(20);
  place->setKind(3);
  binding->places.push_back(std::move(place));
  c.addIconBinding(binding);
  EXPECT_TRUE(control->controls(p));
  EXPECT_FALSE(control->controls(q));
  EXPECT_EQ(c.collectParams(true).back(), control);
}

// A stand-alone receiver with fixed answers. Its test only registers and removes it and dispatches
// no event, so these answers play no part in the result.
class Receiver : public MidiReceiver {
 public:
  bool acceptsNotes() const override { return true; }
  bool listensOnChannel(int8_t) const override { return true; }
  bool acceptsControllers() const override { return false; }
  bool receiveMidi(uint8_t, uint8_t, uint8_t, int32_t, bool) override { return true; }
};

TEST(CompoundModule, MidiListsAndVersionTraceLiveOnTheRoot) {
  Tree t;
  Receiver a, b;
  t.nested->addMidiReceiver(&a);
  t.root.addMidiReceiver(&b);
  // The same receiver may be listed twice. One removal takes out only its first entry, turning a,
  // b, a into b, a.
  t.nested->addMidiReceiver(&a);
  EXPECT_EQ(t.root.getMidiReceivers(), (std::vector<MidiReceiver*>{&a, &b, &a}));
  t.nested->removeMidiReceiver(&a);
  EXPECT_EQ(t.root.getMidiReceivers(), (std::vector<MidiReceiver*>{&b, &a}));
  MidiEvent ev;
  t.nested->addMidiEvent(&ev);
  EXPECT_EQ(t.root.getMidiOutEvents().size(), 1u);
  t.root.clearMidiOutEvents();
  EXPECT_TRUE(t.root.getMidiOutEvents().empty());
  // Traces behave differently from receivers: the second 5 adds nothing, even though one came
  // through the nested compound and the other through the root.
  t.nested->addVersionTrace(5);
  t.root.addVersionTrace(5);
  t.root.addVersionTrace(7);
  EXPECT_EQ(t.root.getVersionTrace(), (std::vector<int>{5, 7}));
  // Many at once (a chunk's): the new ones, once each, in their order.
  t.nested->addVersionTraces({9, 7, 3, 9, 5, 1, 3});
  EXPECT_EQ(t.root.getVersionTrace(), (std::vector<int>{5, 7, 9, 3, 1}));
}

TEST(CompoundModule, ClearModulesDeletesTheGraphAndItsConnections) {
  Tree t;
  auto* a = new kt::Probe(t.nested);
  auto* outside = new kt::Probe(&t.root);
  t.nested->addModule(a);
  t.root.addModule(outside);
  // The connection crosses the border of the nested compound: one end is about to be deleted, the
  // other stays.
  outside->out->connect(a->in);
  t.nested->setExposed(a->in, true);
  // The nested compound goes first because the root's update reads the face of the nested one.
  t.nested->updateExposedPins();
  t.root.updateExposedPins();
  t.nested->clearModules();
  EXPECT_EQ(t.nested->getModuleCount(), 0);
  EXPECT_TRUE(t.nested->getMonoInputs().empty());
  // Only the surviving end can be asked. Its count must be back at 0, or it would keep a
  // connection to a deleted pin.
  EXPECT_EQ(outside->out->getInputConnectionCount(), 0u);
}

}  // namespace compound_module_test
