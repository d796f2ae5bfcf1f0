/*
 * Records what command tests ask and keeps their shared state apart. A question reaches
 * Handler::notify directly or through a PlaneWindow, which forwards to its own handler, and is
 * logged before it is answered. CommandTest resets the global manager around each test, inside the
 * set-up and tear-down of UndoTest.
 */
#include "CommandFixtures.h"

#include "framework/io/Messenger.h"
#include "framework/views/Desktop.h"

namespace command_fixtures {

int Handler::notify(FMessage& message) {
  const bool interpret = message.isName("Interpret");
  if (!interpret && !message.isName("CanInterpret")) return 0;
  CmObject* object = message.getObject("Action");
  auto* action = static_cast<GAction*>(object);
  log_.push_back(tag_ + ":" + message.getName() + ":" + (action ? action->getName().text() : ""));
  // Only "Interpret" consults the callback; "CanInterpret" gets the fixed answer even when a
  // callback is set.
  if (interpret && onInterpret && action) return onInterpret(*action);
  return answer_;
}

PlaneWindow::PlaneWindow(std::vector<std::string>& log, const char* tag, int answer, int plane)
    : UWindow(URect(0, 0, 10, 10), tag, plane), handler_(log, tag, answer), plane_(plane) {
  UDesktop::get().add(this, plane);
}

// Uses the plane number kept from construction, so the window leaves the plane it was added to.
PlaneWindow::~PlaneWindow() { UDesktop::get().remove(this, plane_); }

void CommandTest::SetUp() {
  UndoTest::SetUp();
  GCommandManager& m = manager();
  m.removeAllCommands();
  m.setNoCreate(false);
  m.setMacrosEnabled(false);
  m.setApplication(nullptr);
  m.setEditorSelection("", "");
  FMessenger::instance()->setSuspended(false);
}

void CommandTest::TearDown() {
  for (CmObject* handler : added_) manager().removeHandler(handler);
  manager().removeAllCommands();
  manager().setMacrosEnabled(false);
  FMessenger::instance()->dispatch();
  UndoTest::TearDown();
}

}  // namespace command_fixtures
