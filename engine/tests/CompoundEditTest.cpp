// Parameter views and taking modules out of the graph.
#include "engine/graph/ParamTweaks.h"
#include "engine/tests/PresetFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace compound_edit_test {

// Compares addresses only and never dereferences p, so it can still be asked about a parameter
// whose module has been removed.
bool listed(const std::vector<ADspParam*>& list, const ADspParam* p) {
  return std::find(list.begin(), list.end(), p) != list.end();
}

TEST(ParamViews, OnStoresEachKeyOnceAndPublishesAfterTheFaceIsRebuilt) {
  CompoundModule root(CompoundModule::kTypeId, "", 44100, nullptr);
  auto* k = new pt::Knobs(&root, {"Gain"});
  root.addModule(k);
  EXPECT_FALSE(listed(root.getParamList(), k->at(0)));

  struct FaceCheck : Observer {
    CompoundModule* root;
    ADspParam* param;
    // Sampled inside the notification, because a look at the list after setParamViews returns
    // could not show whether it was already updated when code 4 went out.
    bool listedAtCode4 = false;
    void update(Observable*, int code) override {
      if (code == 4) listedAtCode4 = listed(root->getParamList(), param);
    }
  } check;
  check.root = &root;
  check.param = k->at(0);
  root.addObserver(&check);

  // The views come back sorted with the duplicate dropped: {3, 1, 3} is read as {1, 3}.
  root.setParamViews(k->at(0), true, {3, 1, 3});
  EXPECT_EQ(root.getParamViews(k->at(0)), (std::vector<int>{1, 3}));
  EXPECT_TRUE(listed(root.getParamList(), k->at(0)));
  EXPECT_TRUE(check.listedAtCode4);

  root.setParamViews(k->at(0), false, {});
  EXPECT_TRUE(root.getParamViews(k->at(0)).empty());
  EXPECT_FALSE(listed(root.getParamList(), k->at(0)));

  // Has root as its owner but is never passed to addModule, so root holds no entry for its
  // parameter.
  pt::Knobs outside(&root, {"Loose"});
  root.setParamViews(outside.at(0), true, {1});  // no entry: nothing
  EXPECT_TRUE(root.getParamViews(outside.at(0)).empty());
  // check is declared after root and so is destroyed first; it is taken off while both still
  // exist.
  root.removeObserver(&check);
}

// A module wired on both sides, learned, learning, receiving MIDI and queueing events.
struct Removal : ::testing::Test {
  pt::Graph g;
  // Refers into g, and the probes below are built with its address, so g must stay declared first.
  CompoundModule& root = g.root;
  kt::Probe* before = new kt::Probe(&root, 0, "before");
  kt::Probe* after = new kt::Probe(&root, 0, "after");

  Removal() {
    root.addModule(before);
    root.addModule(after);
  }

  // Expects a to be the parameter that learned a controller and b the one still waiting to learn.
  // Both may be gone by now, so they serve only as addresses to look up.
  void expectNothingLeft(ADspParam* a, ADspParam* b) {
    EXPECT_TRUE(root.getMidiReceivers().empty());
    const auto& learned = root.getEngineRoot()->getLearnedParams();
    EXPECT_FALSE(listed(learned, a));
    EXPECT_FALSE(root.isLearnPending());
    EXPECT_EQ(root.getLearnTarget(), nullptr);
    EXPECT_TRUE(before->out->getConnectedParams().empty());
    EXPECT_TRUE(root.getMidiOutEventList().empty());
    EXPECT_FALSE(listed(root.getParamList(), a));
    EXPECT_FALSE(listed(root.getParamList(), b));
    EXPECT_EQ(root.getParamTweaks(a), nullptr);
    // Dispatch afterwards reaches nobody and touches no freed parameter.
    EXPECT_TRUE(root.dispatchMidiEvent(0xB0, 74, 1, 0, 0).empty());
    // The message above carries controller 74, the one a learned in both tests; this note-on would
    // find a receiver still listed.
    EXPECT_TRUE(root.dispatchMidiEvent(0x90, 36, 1, 0, 0).empty());
  }
};

// A receiver with parameters of its own.
struct KnobReceiver : pt::Receiver {
  KnobReceiver(CompoundModule* owner, bool leaves)
      : pt::Receiver(owner, "kr", true, true, -1, Always, leaves) {
    // The order of these two calls fixes the indices: at(0) is Cutoff, at(1) is Res.
    addParam(new ADspParam(this, "Cutoff", 0.0f, 1.0f, 0.0f, true, false));
    addParam(new ADspParam(this, "Res", 0.0f, 1.0f, 0.0f, true, false));
    addOutputPinM(out = new OutputPinM(this, "Out", true));
    addInputPinM(in = new InputPinM(this, "In", MonoBinding{}, true));
  }
  ADspParam* at(int i) const { return getParamList()[i]; }
  OutputPinM* out;
  InputPinM* in;
};

TEST_F(Removal, RemovedModuleLeavesNoConnectionReceiverOrLearnedParameter) {
  for (bool leaves : {true, false}) {  // also a receiver that forgets to leave the list
    auto* m = new KnobReceiver(&root, leaves);
    g.add(m);
    before->out->connect(m->in);
    m->out->connect(after->in);
    before->out->connectParam(m->at(0));
    m->at(0)->learnMidiController(74);
    // Left unfinished on purpose, so that the removal has a pending learn to cancel.
    root.startMidiLearn(m->at(1));
    MidiEvent event;
    root.addMidiEvent(&event);
    // Fetched before the removal, since m must not be dereferenced after it.
    ADspParam* a = m->at(0);
    ADspParam* b = m->at(1);

    root.removeModule(m);
    expectNothingLeft(a, b);
    EXPECT_FALSE(after->in->isConnected()) << leaves;
    EXPECT_TRUE(before->out->getConnectedInputs().empty()) << leaves;
    EXPECT_EQ(std::count(root.getChildren().begin(), root.getChildren().end(), m), 0);
  }
}

TEST_F(Removal, RemovingANestedCompoundCleansUpEverythingInside) {
  auto* inner = new CompoundModule(CompoundModule::kTypeId, "Inner", 44100, &root);
  root.addModule(inner);
  auto* m = new KnobReceiver(inner, true);
  g.add(m, inner);
  before->out->connectParam(m->at(0));
  m->at(0)->learnMidiController(74);
  root.startMidiLearn(m->at(1));
  ADspParam* a = m->at(0);
  ADspParam* b = m->at(1);
  // Shows that the nested receiver did register with the root; otherwise the empty list expected
  // after the removal would prove nothing.
  ASSERT_EQ(root.getMidiReceivers().size(), 1u);

  // Only the compound is named here, so the cleanup has to reach m inside it.
  root.removeModule(inner);
  expectNothingLeft(a, b);
}

}  // namespace compound_edit_test
