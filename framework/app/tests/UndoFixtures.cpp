/*
 * Supports undo tests with a recorder that logs messages as "name:tag", an executor that adds a
 * number to a shared total, and a fixture that resets the undo settings around each test. Menu
 * updates arrive through the messenger, so they must be dispatched before they are counted.
 */
#include "UndoFixtures.h"

#include "framework/app/Registration.h"
#include "framework/io/Messenger.h"

namespace undo_fixtures {

uint32_t Clock::now = 0;

int Recorder::notify(FMessage& message) {
  log_.push_back(std::string(message.getName()) + ":" + tag_);
  auto* action = static_cast<GAction*>(message.getObject("Action"));
  if (message.isName("Execute") && setsUndoable_ && action) action->setUndoable(true);
  if (message.isName("UniteActions")) {
    ++unites;
    return uniteAnswer;
  }
  return 1;
}

// Counts the "UpdateEditMenus" it is told.
class MenuTarget : public CmObject {
 public:
  int notify(FMessage& message) override {
    if (message.isName("UpdateEditMenus")) ++updates;
    return 1;
  }
  int updates = 0;
};
MenuTarget menuTarget;

void UndoTest::SetUp() {
  registerFrameworkApp();
  GUndoSettings& s = GUndoSettings::get();
  s = GUndoSettings();
  s.tickSource = &Clock::read;
  s.menuTarget = &menuTarget;
  Clock::now = 100000;
  // Delivers messages left from earlier work first; only then is the counter zeroed, so a test
  // starts from 0.
  FMessenger::instance()->dispatch();
  menuTarget.updates = 0;
}

void UndoTest::TearDown() {
  // Drops updates still queued for the menu target, so none reaches the next test.
  FMessenger::instance()->removeMessages(&menuTarget, static_cast<FMessage*>(nullptr));
  GUndoSettings::get() = GUndoSettings();
}

int UndoTest::deliveredMenuUpdates() {
  FMessenger::instance()->dispatch();
  int n = menuTarget.updates;
  menuTarget.updates = 0;
  return n;
}

GAction* UndoTest::doneAction(CmObject* target, const char* name) {
  auto* action = new GAction("Edit", name);
  action->setTarget(target);
  action->setUndoable(true);
  return action;
}

void AddExecutor::execute() {
  total_ += delta_;
  if (log_) log_->push_back("execute " + std::to_string(delta_));
  // The total has already changed when the failure is set.
  if (failsOnExecute) setFailed(true);
}

void AddExecutor::undo() {
  total_ -= delta_;
  if (log_) log_->push_back("undo " + std::to_string(delta_));
}

bool AddExecutor::describe(CmTextBase& text) {
  text.append(std::to_string(delta_).c_str());
  return true;
}

bool AddExecutor::unite(GExecutor* other) {
  // The cast is unchecked, so other must be an AddExecutor. Uniting 2 with 3 gives one step of 5,
  // and undo then takes back 5.
  delta_ += static_cast<AddExecutor*>(other)->delta_;
  return true;
}

}  // namespace undo_fixtures
