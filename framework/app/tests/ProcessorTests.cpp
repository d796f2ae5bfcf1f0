// The undo history: merging on the injected clock, the depth limit, undo and redo, locking,
// compound recording, and the filtered and combined processors.
#include <gtest/gtest.h>

#include "UndoFixtures.h"

namespace processor_tests {

using undo_fixtures::Clock;
using undo_fixtures::Recorder;
using undo_fixtures::UndoTest;

class ProcessorTest : public UndoTest {
 protected:
  // Adds an undoable action on the recorder at the given clock; returns it (still the
  // caller's reference, which the test releases).
  GAction* addAt(GActionProcessorBase& processor, CmObject* target, uint32_t at,
                 const char* name = "Step") {
    Clock::now = at;
    GAction* action = doneAction(target, name);
    processor.add(action);
    return action;
  }
};

TEST_F(ProcessorTest, UnitesBelow800MillisecondsOnly) {
  struct Case {
    uint32_t gap;
    int entries;
  };
  for (Case c : {Case{0, 1}, Case{799, 1}, Case{800, 2}, Case{801, 2}}) {
    SCOPED_TRACE(c.gap);
    Recorder target(log, "t");
    target.uniteAnswer = 1;
    GActionProcessor processor;
    GAction* first = addAt(processor, &target, 5000);
    GAction* second = addAt(processor, &target, 5000 + c.gap);
    EXPECT_EQ(processor.getUndoList().getCount(), c.entries);
    EXPECT_EQ(second->getRefCount(), c.entries == 1 ? 1 : 2);  // a merged step is not kept
    first->release();
    second->release();
  }
}

TEST_F(ProcessorTest, TheWindowRestartsAtEachMergeAndSurvivesTheWrap) {
  Recorder target(log, "t");
  target.uniteAnswer = 1;
  GActionProcessor processor;
  // 0xFFFFFE00 + 500 wraps past zero; the 32-bit difference still reads 500.
  uint32_t start = 0xFFFFFE00u;
  for (uint32_t at : {start, start + 500, start + 1200}) addAt(processor, &target, at)->release();
  EXPECT_EQ(processor.getUndoList().getCount(), 1);
  EXPECT_EQ(target.unites, 2);
}

TEST_F(ProcessorTest, AReceiverThatKeepsTheUniteQuestionKeepsItsAttributes) {
  class Keeper : public CmObject {
   public:
    int notify(FMessage& message) override {
      if (!message.isName("UniteActions")) return 0;
      message.addRef();
      kept.push_back(&message);
      return 0;
    }
    std::vector<FMessage*> kept;
  } keeper;
  GActionProcessor processor;
  GAction* actions[3];
  for (int i = 0; i < 3; ++i) actions[i] = addAt(processor, &keeper, 1000 + i);
  ASSERT_EQ(keeper.kept.size(), 2u);
  EXPECT_NE(keeper.kept[0], keeper.kept[1]);
  EXPECT_EQ(keeper.kept[0]->getObject("Action"), actions[1]);
  EXPECT_EQ(keeper.kept[0]->getObject("PrevAction"), actions[0]);
  EXPECT_EQ(keeper.kept[1]->getObject("Action"), actions[2]);
  for (FMessage* m : keeper.kept) m->release();
  for (GAction* a : actions) a->release();
}

TEST_F(ProcessorTest, ActionsWithChildrenOrWithoutTargetAreNeverOffered) {
  Recorder target(log, "t");
  target.uniteAnswer = 1;
  GActionProcessor processor;
  addAt(processor, &target, 1000)->release();
  GAction* parent = doneAction(&target);
  parent->addAction(CmRef<GAction>::adopt(doneAction(&target)));
  processor.add(parent);
  parent->release();
  GAction* orphan = doneAction(nullptr);
  processor.add(orphan);
  orphan->release();
  EXPECT_EQ(target.unites, 0);
  EXPECT_EQ(processor.getUndoList().getCount(), 3);
}

TEST_F(ProcessorTest, DepthLimitDropsTheOldest) {
  Recorder target(log, "t");
  struct Case {
    int32_t depth;
    int kept;
  };
  for (Case c : {Case{3, 3}, Case{1, 1}, Case{0, 0}, Case{-1, 5}}) {
    SCOPED_TRACE(c.depth);
    GUndoSettings::get().maximumUndoDepth = c.depth;
    GActionProcessor processor;
    GAction* added[5];
    for (int i = 0; i < 5; ++i) added[i] = addAt(processor, &target, 10000 * (i + 1));
    ASSERT_EQ(processor.getUndoList().getCount(), c.kept);
    // The survivors are the newest ones, newest on top; the dropped ones were released.
    for (int i = 0; i < 5; ++i) {
      bool kept = i >= 5 - c.kept;
      EXPECT_EQ(added[i]->getRefCount(), kept ? 2 : 1) << i;
      if (kept) {
        EXPECT_EQ(processor.getUndoList().at(4 - i), added[i]);
      }
    }
    for (GAction* a : added) a->release();
  }
}

TEST_F(ProcessorTest, UndoAndRedoThroughTheHistory) {
  Recorder a(log, "a"), b(log, "b");
  GActionProcessor processor;
  GAction* first = doneAction(&a);
  GAction* second = doneAction(&b);
  first->setUndoable(false);
  second->setUndoable(false);
  Clock::now = 1000;
  processor.perform(first);
  Clock::now = 5000;
  processor.perform(second);
  EXPECT_EQ(deliveredMenuUpdates(), 1);  // duplicates dropped until delivery
  processor.undo();
  processor.undo();
  processor.undo();  // nothing left
  EXPECT_EQ(processor.getUndoAction(), nullptr);
  EXPECT_EQ(processor.getRedoAction(), first);
  processor.redo();
  EXPECT_EQ(processor.getUndoAction(), first);
  EXPECT_EQ(processor.getRedoAction(), second);
  EXPECT_EQ(log, (std::vector<std::string>{"Execute:a", "Execute:b", "Undo:b", "Undo:a",
                                           "Redo:a"}));
  // A new step clears what could be redone.
  GAction* third = addAt(processor, &b, 9000);
  EXPECT_EQ(processor.getRedoAction(), nullptr);
  EXPECT_EQ(second->getRefCount(), 1);
  for (GAction* x : {first, second, third}) x->release();
  processor.clear();
  EXPECT_EQ(processor.getUndoAction(), nullptr);
}

TEST_F(ProcessorTest, ANotUndoableActionIsNotRecorded) {
  Recorder lazy(log, "lazy", false);
  GActionProcessor processor;
  auto* action = new GAction("Edit", "Step");
  action->setTarget(&lazy);
  processor.perform(action);
  EXPECT_EQ(processor.getUndoAction(), nullptr);
  EXPECT_EQ(action->getRefCount(), 1);
  action->release();
}

TEST_F(ProcessorTest, LockRefusesUndoAndPostsOnFirstLockAndLastUnlock) {
  Recorder target(log, "t");
  GActionProcessor processor;
  addAt(processor, &target, 1000)->release();
  deliveredMenuUpdates();
  processor.lock(true);
  EXPECT_EQ(deliveredMenuUpdates(), 1);
  processor.lock(true);
  processor.undo();
  EXPECT_NE(processor.getUndoAction(), nullptr);
  processor.lock(false);
  EXPECT_EQ(deliveredMenuUpdates(), 0);
  processor.lock(false);
  EXPECT_EQ(deliveredMenuUpdates(), 1);
  processor.undo();
  EXPECT_EQ(processor.getUndoAction(), nullptr);
}

TEST_F(ProcessorTest, AnOpenCompoundActionCollectsInsteadOfRecording) {
  Recorder target(log, "t");
  target.uniteAnswer = 1;
  GActionProcessor processor;
  ASSERT_TRUE(GUndoSettings::openCompound(new GAction("Edit", "Macro")));
  for (uint32_t at : {1000u, 1100u}) addAt(processor, &target, at)->release();
  EXPECT_EQ(processor.getUndoAction(), nullptr);
  EXPECT_EQ(target.unites, 0);
  GActionProcessorBase* receiver = nullptr;
  GAction* compound = GUndoSettings::closeCompound(&receiver);
  EXPECT_EQ(receiver, &processor);
  EXPECT_EQ(compound->countActions(false), 2);
  compound->setUndoable(true);
  processor.add(compound);
  compound->release();
  processor.undo();
  EXPECT_EQ(log, (std::vector<std::string>{"Undo:t", "Undo:t"}));
}

// After an undo nothing merges into the step below the undone one: the undone step stays to
// be redone on top of what came before it, and the new action is a step of its own. A redo
// restarts the unite clock the same way.
TEST_F(ProcessorTest, UndoAndRedoRestartTheUniteClock) {
  Recorder target(log, "t");
  target.uniteAnswer = 1;
  GActionProcessor processor;
  GAction* first = addAt(processor, &target, 1000, "First");
  GAction* second = addAt(processor, &target, 5000, "Second");
  ASSERT_EQ(processor.getUndoList().getCount(), 2);
  processor.undo();  // "Second" waits to be redone
  GAction* third = addAt(processor, &target, 5100, "Third");
  EXPECT_EQ(target.unites, 0) << "not offered to \"First\" within the unite time";
  ASSERT_EQ(processor.getUndoList().getCount(), 2);
  EXPECT_EQ(processor.getUndoAction(), third);
  EXPECT_EQ(processor.getRedoAction(), nullptr) << "the new step clears what could be redone";
  processor.redo();  // nothing to redo: nothing re-applied on top
  EXPECT_EQ(log, (std::vector<std::string>{"Undo:t"}));

  // An undo then a redo within the unite time: the next add is a step of its own too.
  processor.undo();
  processor.redo();
  GAction* fourth = addAt(processor, &target, 5200, "Fourth");
  EXPECT_EQ(target.unites, 0);
  EXPECT_EQ(processor.getUndoList().getCount(), 3);
  // Merging resumes from the next add on.
  GAction* fifth = addAt(processor, &target, 5300, "Fifth");
  EXPECT_EQ(target.unites, 1);
  EXPECT_EQ(processor.getUndoList().getCount(), 3);
  for (GAction* x : {first, second, third, fourth, fifth}) x->release();
}

// Opening a compound while one is open refuses the new action and gives its reference back.
TEST_F(ProcessorTest, ARefusedCompoundIsReleased) {
  ASSERT_TRUE(GUndoSettings::openCompound(new GAction("Edit", "Outer")));
  auto* refused = new GAction("Edit", "Inner");
  refused->addRef();
  EXPECT_FALSE(GUndoSettings::openCompound(refused));
  EXPECT_EQ(refused->getRefCount(), 1) << "only the test's own reference is left";
  refused->release();
  GAction* outer = GUndoSettings::closeCompound();
  ASSERT_NE(outer, nullptr);
  EXPECT_STREQ(outer->getName().text(), "Outer");
  outer->release();
}

TEST_F(ProcessorTest, RemovingActionsOfATarget) {
  Recorder a(log, "a"), b(log, "b");
  GActionProcessor processor;
  GAction* parent = doneAction(nullptr);
  parent->addAction(CmRef<GAction>::adopt(doneAction(&a)));
  processor.add(parent);
  parent->release();
  addAt(processor, &b, 5000)->release();
  addAt(processor, &a, 9000)->release();
  processor.undo();
  EXPECT_TRUE(processor.removeActionsOf(&a));
  EXPECT_EQ(processor.getUndoList().getCount(), 1);
  EXPECT_EQ(processor.getRedoList().getCount(), 0);
  EXPECT_EQ(processor.getUndoAction()->getTarget(), &b);
}

TEST_F(ProcessorTest, CombinedProcessorUndoesInTheOrderTheMembersReceived) {
  Recorder a(log, "a"), b(log, "b");
  auto* first = new GActionProcessor;
  auto* second = new GActionProcessor;
  GCombinedActionProcessor combined;
  combined.addProcessor(first);
  combined.addProcessor(second);
  uint32_t at = 1000;
  for (auto [member, target] : {std::pair{first, &a}, std::pair{second, &b},
                                std::pair{first, &a}, std::pair{second, &b}}) {
    combined.setCurrentMember(member);
    at += 5000;
    addAt(combined, target, at)->release();
  }
  EXPECT_EQ(combined.getUndoAction()->getTarget(), &b);
  for (int i = 0; i < 3; ++i) combined.undo();
  EXPECT_EQ(log, (std::vector<std::string>{"Undo:b", "Undo:a", "Undo:b"}));
  combined.redo();
  combined.redo();
  EXPECT_EQ(log.back(), "Redo:a");
  EXPECT_EQ(combined.getUndoAction()->getTarget(), &a);
  combined.clear();
  EXPECT_EQ(combined.getUndoAction(), nullptr);
  EXPECT_EQ(combined.getRedoAction(), nullptr);
  first->release();
  second->release();
}

TEST_F(ProcessorTest, CombinedWithoutCurrentMemberUsesTheDefaultProcessor) {
  Recorder a(log, "a");
  GActionProcessor fallback;
  GUndoSettings::get().defaultActionProcessor = &fallback;
  GCombinedActionProcessor combined;
  addAt(combined, &a, 1000)->release();
  EXPECT_NE(fallback.getUndoAction(), nullptr);
}

struct TargetFilter : GActionPredicate {
  explicit TargetFilter(CmObject* t) : target(t) {}
  bool test(GAction* action) override { return action->getTarget() == target; }
  GActionPredicate* clone() const override { return new TargetFilter(target); }
  CmObject* target;
};

TEST_F(ProcessorTest, FilteredProcessorUndoesItsOwnStepsOutOfOrder) {
  Recorder a(log, "a"), b(log, "b");
  auto* source = new GActionProcessor;
  GFilteredActionProcessor view(source, new TargetFilter(&a));
  addAt(view, &a, 1000)->release();
  addAt(*source, &b, 5000)->release();
  EXPECT_EQ(view.getUndoAction()->getTarget(), &a);
  view.undo();
  EXPECT_EQ(log, (std::vector<std::string>{"Undo:a"}));
  EXPECT_EQ(source->getUndoAction()->getTarget(), &b);
  EXPECT_EQ(source->getRedoAction()->getTarget(), &a);
  EXPECT_EQ(view.getUndoAction(), nullptr);
  view.redo();
  EXPECT_EQ(source->getUndoAction()->getTarget(), &a);
  EXPECT_EQ(source->getUndoList().getCount(), 2);
  CmObject* copy = view.clone();
  EXPECT_EQ(static_cast<GFilteredActionProcessor*>(copy)->getUndoAction()->getTarget(), &a);
  copy->release();
  source->release();
}

}  // namespace processor_tests
