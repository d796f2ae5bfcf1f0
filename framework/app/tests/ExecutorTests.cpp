// Executors as action targets, merging by class, and the macro executor's rollback.
#include <gtest/gtest.h>

#include "UndoFixtures.h"

namespace executor_tests {

using undo_fixtures::AddExecutor;
using undo_fixtures::Clock;
using undo_fixtures::OtherAddExecutor;
using undo_fixtures::UndoTest;
using Log = std::vector<std::string>;

class ExecutorTest : public UndoTest {};

// perform runs the executor and records it in one call: the action the processor now holds carries
// the description and, under "Executor", the executor itself, which is how undo and redo reach it
// later.
TEST_F(ExecutorTest, PerformedExecutorUndoesAndRedoesThroughTheProcessor) {
  int total = 0;
  GActionProcessor processor;
  auto* executor = new AddExecutor(total, 5);
  executor->perform("add five", processor);
  EXPECT_EQ(total, 5);
  EXPECT_EQ(executor->getState(), GExecutor::kExecuted);
  GAction* recorded = processor.getUndoAction();
  ASSERT_NE(recorded, nullptr);
  EXPECT_STREQ(recorded->getDescription().text(), "add five");
  EXPECT_EQ(recorded->getObject("Executor"), executor);
  executor->release();  // the action keeps it alive
  processor.undo();
  EXPECT_EQ(total, 0);
  processor.redo();
  EXPECT_EQ(total, 5);
  processor.clear();
}

TEST_F(ExecutorTest, SuccessiveExecutorsMergeOnlyWithinTheirOwnClass) {
  int total = 0;
  GActionProcessor processor;
  struct Step {
    bool other;
    uint32_t at;
    int entries;
  };
  // Same class 300 ms apart merges; another class never does, however close.
  for (Step s : {Step{false, 1000, 1}, Step{false, 1300, 1}, Step{true, 1400, 2},
                 Step{false, 1500, 3}}) {
    // The clock is set before each perform because merging depends on the time between steps. The
    // calls at 1000 and 1300 share one entry and the other class at 1400 opens a second. At 1500 a
    // third opens although the last step of the same class is only 200 ms old, since the entry
    // before it belongs to the other class.
    Clock::now = s.at;
    GExecutor* e = s.other ? new OtherAddExecutor(total, 1) : new AddExecutor(total, 1);
    e->perform("", processor);
    e->release();
    EXPECT_EQ(processor.getUndoList().getCount(), s.entries) << s.at;
  }
  EXPECT_EQ(total, 4);
  // Three undos take back four additions: 4 to 3, 3 to 2, then the merged entry from 2 to 0.
  processor.undo();
  processor.undo();
  processor.undo();
  EXPECT_EQ(total, 0);  // the merged first step undid both of its additions
}

TEST_F(ExecutorTest, MacroRollsBackWhenAStepFails) {
  int total = 0;
  Log log;
  // The macro can live on the stack because it is executed directly and no action is made that
  // would hold a reference to it.
  GMacroExecutor macro;
  auto* third = new AddExecutor(total, 100, &log);
  third->failsOnExecute = true;
  macro.appendExecutor(CmRef<GExecutor>::adopt(new AddExecutor(total, 1, &log)));
  macro.appendExecutor(CmRef<GExecutor>::adopt(new AddExecutor(total, 10, &log)));
  macro.appendExecutor(CmRef<GExecutor>::adopt(third));
  macro.execute();
  // Steps that succeeded are undone in reverse order and the failed one is not undone: 1 + 10 +
  // 100 is 111, less 10 and less 1 leaves 100.
  EXPECT_EQ(log, (Log{"execute 1", "execute 10", "execute 100", "undo 10", "undo 1"}));
  EXPECT_EQ(total, 100);  // the failed step's own effect is the step's business
  EXPECT_TRUE(macro.getExecutors().isEmpty());
  EXPECT_TRUE(macro.hasFailed());
  EXPECT_FALSE(macro.hasUndo());
}

TEST_F(ExecutorTest, MacroOfStepsWithoutUndoIsNotRecorded) {
  int total = 0;
  GActionProcessor processor;
  auto* macro = new GMacroExecutor;
  for (int i = 0; i < 2; ++i) {
    auto* step = new AddExecutor(total, 1);
    // A step without undo still runs, so the total reaches 2, but the macro does not keep it; left
    // empty, it has nothing to undo and no action is recorded.
    step->setHasUndo(false);
    macro->appendExecutor(CmRef<GExecutor>::adopt(step));
  }
  macro->perform("", processor);
  EXPECT_EQ(total, 2);
  EXPECT_TRUE(macro->getExecutors().isEmpty());
  EXPECT_FALSE(macro->hasUndo());
  EXPECT_EQ(processor.getUndoAction(), nullptr);
  macro->release();
}

TEST_F(ExecutorTest, MacroUndoesBackwardsAndRedoesForwards) {
  int total = 0;
  Log log;
  GActionProcessor processor;
  auto* macro = new GMacroExecutor;
  macro->appendExecutor(CmRef<GExecutor>::adopt(new AddExecutor(total, 1, &log)));
  macro->appendExecutor(CmRef<GExecutor>::adopt(new AddExecutor(total, 2, &log)));
  macro->perform("", processor);
  macro->release();
  // Drops the two entries of the first run, so that the comparison below sees the undo and redo
  // order alone.
  log.clear();
  processor.undo();
  processor.redo();
  EXPECT_EQ(log, (Log{"undo 2", "undo 1", "execute 1", "execute 2"}));
  EXPECT_EQ(total, 3);
}

TEST_F(ExecutorTest, MacroTakesOverAnActionsExecutorAndGrows) {
  int total = 0;
  GActionProcessor processor;
  auto* first = new AddExecutor(total, 1);
  auto* action = new GAction("Edit", "Command");
  first->performWith(*action, "", processor);
  // The action still refers to the executor, so the test can give up its own reference before the
  // macro takes over.
  first->release();
  // Built from an action, the macro takes the place of the action's executor and keeps that one as
  // a member. It starts in the executed state, so the 1 already added is not added again and
  // addAndExecute brings the total to 11.
  auto* macro = new GMacroExecutor(*action);
  EXPECT_EQ(action->getObject("Executor"), macro);
  EXPECT_EQ(macro->getState(), GExecutor::kExecuted);
  macro->addAndExecute(CmRef<GExecutor>::adopt(new AddExecutor(total, 10)));
  EXPECT_TRUE(macro->containsExecutor(first));
  macro->release();
  action->release();
  EXPECT_EQ(total, 11);
  // The processor still holds the one action, whose executor is now the macro, so a single undo
  // takes back both 10 and 1.
  processor.undo();
  EXPECT_EQ(total, 0);
}

TEST_F(ExecutorTest, DescriptionListsTenMembersThenEllipsis) {
  int total = 0;
  GMacroExecutor macro;
  for (int i = 1; i <= 12; ++i) macro.appendExecutor(CmRef<GExecutor>::adopt(new AddExecutor(total, i)));
  CmText text;
  EXPECT_TRUE(macro.describe(text));
  EXPECT_STREQ(text.text(), "1, 2, 3, 4, 5, 6, 7, 8, 9, 10...");
  GMacroExecutor empty;
  EXPECT_FALSE(empty.describe(text));
}

}  // namespace executor_tests
