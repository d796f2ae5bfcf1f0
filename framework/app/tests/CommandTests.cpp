// The dispatch chain, firing commands and keys, macros and the key-command table.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "CommandFixtures.h"
#include "framework/io/Messenger.h"
#include "framework/views/values/CommandValue.h"
#include "framework/views/tests/WindowTestSupport.h"

namespace command_tests {

using command_fixtures::CommandTest;
using command_fixtures::Handler;
using command_fixtures::PlaneWindow;
using Log = std::vector<std::string>;

class Dispatch : public CommandTest {};

// The modal window answers 0, which elsewhere passes the question on, yet the document behind it
// is not asked.
TEST_F(Dispatch, ModalWindowAloneAnswersEvenWithZero) {
  Handler handler(log, "handler");
  addHandler(&handler);
  PlaneWindow document(log, "document", 1, UWindow::kDocumentPlane);
  {
    // The inner block ends the modal window's life; after it the same action reaches the document,
    // which answers 1.
    PlaneWindow modal(log, "modal", 0, UWindow::kModalPlane);
    GAction action("Test", "Go");
    EXPECT_EQ(manager().interpret(&action), 0);
    EXPECT_EQ(log, (Log{"modal:Interpret:Go"}));
  }
  log.clear();
  GAction action("Test", "Go");
  EXPECT_EQ(manager().interpret(&action), 1);
  EXPECT_EQ(log, (Log{"document:Interpret:Go"}));
}

// An answer of 0 passes the action to the next in the chain, and any other answer ends the walk.
// Here the second handler's -1 ends it, so the third is not asked.
TEST_F(Dispatch, ChainRunsPanelDocumentThenHandlersEachOnce) {
  PlaneWindow panel(log, "panel", 0, UWindow::kPanelPlane);
  PlaneWindow document(log, "document", 0, UWindow::kDocumentPlane);
  Handler first(log, "first", 0), second(log, "second", -1), third(log, "third", 1);
  addHandler(&first);
  addHandler(&second);
  addHandler(&first);  // asked once all the same
  addHandler(&third);
  GAction action("Test", "Go");
  EXPECT_EQ(manager().interpret(&action), -1);
  EXPECT_EQ(log, (Log{"panel:Interpret:Go", "document:Interpret:Go", "first:Interpret:Go",
                      "second:Interpret:Go"}));
  // "CanInterpret" is true only above 0.
  EXPECT_FALSE(manager().canInterpret(&action));
  // Without the handler that refused, the walk gets past the zeros to the third handler, whose 1
  // makes the action possible.
  manager().removeHandler(&second);
  EXPECT_TRUE(manager().canInterpret(&action));
}

TEST_F(Dispatch, SuspendedMessengerRefusesWithoutAsking) {
  Handler handler(log, "handler");
  addHandler(&handler);
  // The messenger is shared by the whole process, so the suspension is lifted before the checks
  // below and does not leak into later tests.
  FMessenger::instance()->setSuspended(true);
  GAction action("Test", "Go");
  EXPECT_EQ(manager().interpret(&action), -1);
  FMessenger::instance()->setSuspended(false);
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(manager().interpret(&action), 1);
}

// The toggle is the manager's own command: canInterpret() is true although interpret() answers -1,
// and the application is asked in neither case. An action the manager does not know goes on to the
// application, whose 0 becomes the result.
TEST_F(Dispatch, ApplicationAnswersLastAndAlternateKeysWaitForTheirFiles) {
  Handler application(log, "application", 0);
  manager().setApplication(&application);
  GAction toggle("Options", "Toggle Alternate Key Commands");
  EXPECT_TRUE(manager().canInterpret(&toggle));
  EXPECT_EQ(manager().interpret(&toggle), -1);
  EXPECT_TRUE(log.empty());  // the manager answered first
  GAction other("Test", "Go");
  EXPECT_EQ(manager().interpret(&other), 0);
  EXPECT_EQ(log, (Log{"application:Interpret:Go"}));
}

class Firing : public CommandTest {};

TEST_F(Firing, FireBuildsTheActionAndRecordsTheLastCommand) {
  Handler handler(log, "handler");
  std::string description;
  int64_t key = -1;
  // Copies the values out during the call, while the action is there; the checks run after fire()
  // has returned.
  handler.onInterpret = [&](GAction& a) {
    description = a.getDescription().text();
    key = a.getInt64("KeyCommand");
    return 1;
  };
  addHandler(&handler);
  GCommand* undo = command("Edit", "Undo");
  // The key given to fire() travels unchanged in the action's "KeyCommand" attribute, and the
  // handler's answer comes back as the result.
  EXPECT_EQ(undo->fire(0x04000073), 1);
  EXPECT_EQ(description, "Undo");
  EXPECT_EQ(key, 0x04000073);
  EXPECT_TRUE(GCommand::getLastCommand().is("Edit", "Undo"));
  // "File" commands and "Key Commands" are not recorded.
  command("File", "Save")->fire(0);
  // Both fires come after Undo, so the check below would see either of them if it had been
  // recorded.
  command("Options", "Key Commands")->fire(0);
  EXPECT_TRUE(GCommand::getLastCommand().is("Edit", "Undo"));
  // A hidden command refuses and asks nobody.
  GCommand* hidden = command("View", "Hidden");
  hidden->setVisible(false);
  log.clear();
  EXPECT_EQ(hidden->fire(0), -1);
  EXPECT_TRUE(log.empty());
}

// What the application's usage profile was asked to count: "label|group|count".
std::vector<std::string> gCounted;
// Joins the three arguments into one string, so that a whole call can be compared at once. The
// category is part of the label and the command's name arrives as the group: firing Edit/Undo
// gives "GCommandFire-Edit|Undo|1".
void countForTest(const char* label, const char* group, int32_t count) {
  gCounted.push_back(std::string(label) + "|" + group + "|" + std::to_string(count));
}

// Four visible fires and one hidden one, but two counts: the first fire comes before the counter
// is set, the last after it is taken out, and the hidden command refuses before it is counted.
TEST_F(Firing, EachFireIsCountedByTheApplicationsUsageProfileOnceOneIsInstalled) {
  Handler handler(log, "handler");
  addHandler(&handler);
  gCounted.clear();
  command("Edit", "Undo")->fire(0);
  EXPECT_TRUE(gCounted.empty()) << "no application";
  EXPECT_EQ(log, (Log{"handler:Interpret:Undo"}));

  GCommand::setUsageCounter(&countForTest);
  command("Edit", "Undo")->fire(0x04000073);
  command("File", "Save")->fire(0);  // counted, though not recorded as the last command
  GCommand* hidden = command("View", "Hidden");
  hidden->setVisible(false);
  hidden->fire(0);
  // The counter is shared by all commands, so it must be taken out again or later tests would go
  // on counting.
  GCommand::setUsageCounter(nullptr);
  command("Edit", "Undo")->fire(0);
  EXPECT_EQ(gCounted, (Log{"GCommandFire-Edit|Undo|1", "GCommandFire-File|Save|1"}));
}

TEST_F(Firing, ACommandValueFiresItsCommandWhenSwitchedOn) {
  Handler handler(log, "handler");
  addHandler(&handler);
  GCommand* go = command("Test", "Go");
  GCommandValue value("Test", "Go");
  EXPECT_EQ(value.getCommand(), go);
  value.setValue(0);
  // Setting the value does not fire by itself; updateTarget() does, and only when the value is
  // switched on. With 0 the handler hears nothing.
  value.updateTarget();
  EXPECT_TRUE(log.empty());
  value.setValue(1);
  value.updateTarget();
  EXPECT_EQ(log, (Log{"handler:Interpret:Go"}));
  // Looking up a missing command through a value gives null and does not create the command.
  EXPECT_EQ(GCommandValue("Test", "Absent").getCommand(), nullptr);
}

TEST_F(Firing, TitleIsGivenOrTheName) {
  GCommand titled("Cat", "Name", "Shown Title");
  // The cast gives the null a type, so that the constructor taking a const char* title is chosen.
  GCommand untitled("Cat", "Name", static_cast<const char*>(nullptr));
  EXPECT_STREQ(titled.getTitle().text(), "Shown Title");
  EXPECT_STREQ(untitled.getTitle().text(), "Name");
}

// A command fired inside the idle tick answers 1 at once, before any handler has seen the action.
// The handler hears of it at the next dispatch(), so that 1 means accepted, not done.
TEST_F(Firing, FireDuringTheIdleTickIsInterpretedAtTheNextDispatch) {
  using namespace window_test_support;
  std::unique_ptr<UController> controller = command_fixtures::makeController();
  FakeSystem system;
  controller->setSystem(&system);
  Handler handler(log, "handler");
  addHandler(&handler);
  GCommand* go = command("Test", "Go");
  Recorder idle;
  int answer = 0;
  idle.handler = [&](FMessage& m) {
    if (m.isName("Idle")) answer = go->fire(0);
    return 1;
  };
  controller->addIdleReceiver(&idle);
  controller->idleTick();
  // The receiver and the system are declared after the controller and so are destroyed before it;
  // both are detached by hand so that the controller does not keep pointers to them.
  controller->removeIdleReceiver(&idle);
  EXPECT_EQ(answer, 1);
  EXPECT_TRUE(log.empty());  // the tick's own delivery waited
  FMessenger::instance()->dispatch();
  EXPECT_EQ(log, (Log{"handler:Interpret:Go"}));
  controller->setSystem(nullptr);
}

// Handled means consumed, which is not the same as asked. A bound key whose handlers all answer 0
// is asked but not consumed, while a key bound to a command that does not exist is consumed
// without asking.
TEST_F(Firing, HandleKeyAnswers) {
  Handler handler(log, "handler", 0);
  addHandler(&handler);
  const UKeyCode ctrlS('s', 0, UKeyCode::kCtrl);
  manager().defineCommandKey("File", "Save", ctrlS);
  // Binds a key to a command that was never registered; the table accepts it, which the last case
  // relies on.
  manager().addKeyCommand("Ghost", "Unregistered", UKeyCode('g', 0, UKeyCode::kCtrl));
  // The count of log lines tells a key that found no binding (0) from one that was offered to the
  // handler and declined (1).
  struct Case {
    UKeyCode key;
    bool handled;
    size_t asked;
  };
  const Case cases[] = {
      {UKeyCode(0, 0x36, UKeyCode::kShift), false, 0},  // Shift alone
      {ctrlS, false, 1},                                // nobody took it
      {UKeyCode('S', 0, UKeyCode::kCtrl), false, 1},    // same key, upper case
      {UKeyCode('s', 0, UKeyCode::kCtrl | UKeyCode::kShift), false, 0},  // another key
      {UKeyCode('g', 0, UKeyCode::kCtrl), true, 0},     // no command: consumed
  };
  for (const Case& c : cases) {
    log.clear();
    EXPECT_EQ(manager().handleKey(c.key), c.handled) << int(c.key.character);
    EXPECT_EQ(log.size(), c.asked) << int(c.key.character);
  }
  // With Alt an answer 0 still consumes the key.
  manager().addKeyCommand("File", "Save", UKeyCode('s', 0, UKeyCode::kAlt));
  EXPECT_TRUE(manager().handleKey(UKeyCode('s', 0, UKeyCode::kAlt)));
}

// Each macro step is sent to one handler that plays the part of a document: it looks up its answer
// by the action's name and, when that is 1, adds a finished action to the processor. The undo list
// then shows how the run was grouped.
class Macros : public CommandTest {
 protected:
  void SetUp() override {
    CommandTest::SetUp();
    manager().setMacrosEnabled(true);
    handler_.onInterpret = [this](GAction& a) {
      // Names missing from answers_ count as 1, so a test lists only the steps that should decline
      // or refuse.
      const int answer = answers_.count(a.getName().text()) ? answers_[a.getName().text()] : 1;
      if (answer == 1) processor_.add(doneAction(&target_, a.getName()));
      return answer;
    };
    addHandler(&handler_);
  }
  void TearDown() override {
    // The history is emptied before the base class tears down, while the target of its actions
    // still exists.
    processor_.clear();
    CommandTest::TearDown();
  }
  // Finds or creates the macro, so a second call with the same name would append to the first
  // one's steps. All steps go to the "Test" category.
  GMacroCommand* macro(const char* name, std::initializer_list<const char*> steps) {
    GMacroCommand* m = manager().findOrCreateMacro(name, nullptr);
    for (const char* step : steps) m->addCommand("Test", step, nullptr);
    return m;
  }

  Handler handler_{log, "handler"};
  std::map<std::string, int> answers_;
  // Declared before the processor, so it is destroyed after it; the actions in the history point
  // to it.
  undo_fixtures::Recorder target_{log, "target"};
  GActionProcessor processor_;
};

TEST_F(Macros, CommandsMakeOneUndoStepOnTheFirstProcessor) {
  GMacroCommand* m = macro("Three", {"A", "B", "C"});
  EXPECT_EQ(m->fire(0), 1);
  ASSERT_EQ(processor_.getUndoList().getCount(), 1);
  GAction* step = processor_.getUndoAction();
  EXPECT_STREQ(step->getName().text(), "Three");
  // Three actions were added one by one, yet the list holds a single step that bears the macro's
  // name.
  EXPECT_EQ(step->countActions(false), 3);
  // The compound is open only during the run. Were it still set, later actions would have a
  // finished step to join.
  EXPECT_EQ(GUndoSettings::get().openCompoundAction, nullptr);
}

TEST_F(Macros, NestedMacroAddsToTheOuterCompound) {
  GMacroCommand* inner = macro("Inner", {"B", "C"});
  GMacroCommand* outer = macro("Outer", {"A"});
  // The inner macro is appended as a command of its own, so firing the outer one runs A, then B
  // and C.
  outer->appendCommand(inner);
  EXPECT_EQ(outer->fire(0), 1);
  ASSERT_EQ(processor_.getUndoList().getCount(), 1);
  EXPECT_STREQ(processor_.getUndoAction()->getName().text(), "Outer");
  // A from the outer macro and B and C from the inner one are all found under the one step.
  EXPECT_EQ(processor_.getUndoAction()->countActions(true), 3);
  EXPECT_EQ(processor_.getUndoAction()->getRefCount(), 1);
}

// The step a macro run makes is held by the history alone: clearing the history frees it.
TEST_F(Macros, TheRunsStepIsHeldByTheHistoryAlone) {
  GMacroCommand* m = macro("Two", {"A", "B"});
  // Repeated so that a reference left over from one run would show in the next; each run has to
  // add a step of its own.
  for (int run = 0; run < 3; ++run) {
    SCOPED_TRACE(run);
    EXPECT_EQ(m->fire(0), 1);
    GAction* step = processor_.getUndoAction();
    ASSERT_NE(step, nullptr);
    EXPECT_EQ(step->getRefCount(), 1) << "the undo list's reference only";
  }
  EXPECT_EQ(processor_.getUndoList().getCount(), 3);
}

TEST_F(Macros, AnswersOfItsCommandsDecide) {
  // Sets the answers by step name; A and B are not listed and so succeed.
  answers_ = {{"Z1", 0}, {"Z2", 0}, {"No", -1}};
  EXPECT_EQ(macro("Zeros", {"Z1", "Z2"})->fire(0), 0);
  // No step added an action, so no empty entry is left in the undo history.
  EXPECT_EQ(processor_.getUndoList().getCount(), 0);
  // A refusal stops the run; what came before is still one step.
  log.clear();
  // A succeeds and No refuses: the run answers 1 for what was done, the step holds A alone and B
  // is not asked.
  EXPECT_EQ(macro("Stops", {"A", "No", "B"})->fire(0), 1);
  EXPECT_EQ(processor_.getUndoAction()->countActions(false), 1);
  EXPECT_EQ(std::count(log.begin(), log.end(), "handler:Interpret:B"), 0);
}

// Covers a macro that contains itself and two that contain each other. Appending is allowed in
// both cases; the loop is found when the macro is fired, which answers -1 instead of recursing
// without end.
TEST_F(Macros, SelfReferenceAnswersMinusOne) {
  GMacroCommand* self = macro("Self", {});
  self->appendCommand(self);
  EXPECT_EQ(self->fire(0), -1);
  GMacroCommand* one = macro("One", {});
  GMacroCommand* two = macro("Two", {});
  one->appendCommand(two);
  two->appendCommand(one);
  EXPECT_EQ(one->fire(0), -1);
  // The reference is followed through the other macro: two holds one, and one holds two.
  EXPECT_TRUE(two->refersTo(two));
}

TEST_F(Macros, RegistryRulesForMacros) {
  // A plain command in "Macro" is no macro; nothing is made in its place.
  manager().findOrCreateCommand("Macro", "Plain", nullptr);
  // The name is taken by a command of another type, so the answer is null, and the count below
  // shows that no second entry was made.
  EXPECT_EQ(manager().findOrCreateMacro("Plain", nullptr), nullptr);
  EXPECT_EQ(manager().findCategory("Macro")->countCommands(), 1);
  // With macros off, both ways of making one answer null.
  manager().setMacrosEnabled(false);
  EXPECT_EQ(manager().findOrCreateMacro("Other", nullptr), nullptr);
  EXPECT_EQ(manager().addMacro("Other", UKeyCode('m', 0, UKeyCode::kCtrl)), nullptr);
}

class KeyTable : public CommandTest {};

TEST_F(KeyTable, AKeyBelongsToOneCommand) {
  const UKeyCode key('k', 0, UKeyCode::kCtrl);
  GCommand* first = manager().defineCommandKey("Cat", "First", key);
  ASSERT_NE(first, nullptr);
  // defineCommandKey() also records the key as a default of the command, which
  // resetToDefaultKeys() goes back to.
  EXPECT_EQ(first->countDefaultKeys(), 1);
  // Taken: the second command is made without the key command.
  GCommand* second = manager().defineCommandKey("Other", "Second", UKeyCode('K', 0, UKeyCode::kCtrl));
  // The command exists although its key was refused: upper-case K with Ctrl is the same key as
  // lower-case k.
  ASSERT_NE(second, nullptr);
  GKeyCommand* owner = manager().findKeyCommand(key);
  ASSERT_NE(owner, nullptr);
  EXPECT_STREQ(owner->getCommandName().text(), "First");
  // An attempt on a taken key is refused and does not move the key, even when both commands exist.
  EXPECT_FALSE(manager().addKeyCommand("Other", "Second", key));
  // An empty key is accepted and adds nothing.
  EXPECT_TRUE(manager().addKeyCommand("Other", "Second", UKeyCode()));
  // Still the one key of "First"; neither the refused keys nor the empty one left an entry.
  EXPECT_EQ(manager().countKeyCommands(), 1);
  CmText text;
  EXPECT_TRUE(manager().describeKeys("Cat", "First", text));
  EXPECT_EQ(text.text()[0], '(');
  // A command without keys has nothing to describe, so the answer is false.
  EXPECT_FALSE(manager().describeKeys("Other", "Second", text));
  // Under noCreate nothing is made.
  manager().setNoCreate(true);
  EXPECT_EQ(manager().findOrCreateCommand("New", "One", nullptr), nullptr);
  EXPECT_FALSE(manager().addCategory("New"));
  // The switch belongs to the manager and would otherwise block creation in whatever runs next.
  manager().setNoCreate(false);
}

TEST_F(KeyTable, TableStaysSortedAndResetRestoresDefaults) {
  // Defined out of order on purpose: the table sorts by category and then by command name, and
  // "A/one" appears twice because it has two keys.
  manager().defineCommandKey("B", "two", UKeyCode('2', 0, UKeyCode::kCtrl));
  manager().defineCommandKey("A", "one", UKeyCode('1', 0, UKeyCode::kCtrl));
  manager().defineCommandKey("B", "one", UKeyCode('3', 0, UKeyCode::kCtrl));
  manager().defineCommandKey("A", "one", UKeyCode('4', 0, UKeyCode::kCtrl));
  std::vector<std::string> order;
  for (int i = 0; i < manager().countKeyCommands(); ++i) {
    GKeyCommand* k = manager().getKeyCommand(i);
    order.push_back(std::string(k->getCategory()) + "/" + k->getCommandName().text());
  }
  EXPECT_EQ(order, (Log{"A/one", "A/one", "B/one", "B/two"}));
  // Takes both keys of A/one in one call; with the single key of B/one gone as well, 4 - 2 - 1
  // leaves B/two.
  manager().removeKeyCommandsOf("A", "one");
  manager().removeKeyCommand(UKeyCode('3', 0, UKeyCode::kCtrl));
  EXPECT_EQ(manager().countKeyCommands(), 1);
  manager().resetToDefaultKeys();
  // The commands kept their default keys while the table lost them, so the reset brings all four
  // back.
  EXPECT_EQ(manager().countKeyCommands(), 4);
}

TEST_F(KeyTable, RemovingACommandTakesItsKeysAndItsPlaceInMacros) {
  manager().setMacrosEnabled(true);
  manager().defineCommandKey("Cat", "Gone", UKeyCode('q', 0, UKeyCode::kCtrl));
  GMacroCommand* m = manager().findOrCreateMacro("M", nullptr);
  m->addCommand("Cat", "Gone", nullptr);
  // One call has to clear three places: the registry, the key table and the steps of each macro
  // that uses the command.
  manager().removeCommand("Cat", "Gone");
  EXPECT_EQ(manager().findCommand("Cat", "Gone"), nullptr);
  EXPECT_EQ(manager().countKeyCommands(), 0);
  EXPECT_EQ(m->countCommands(), 0);
}

}  // namespace command_tests
