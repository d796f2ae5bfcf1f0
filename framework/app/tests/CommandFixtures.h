// Shared pieces of the command tests: a clean command manager per test, a handler that answers
// commands from a table and records what it was asked, and a window that answers the same way.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "UndoFixtures.h"
#include "framework/app/Action.h"
#include "framework/app/CommandManager.h"
#include "framework/views/Controller.h"
#include "framework/io/Message.h"
#include "framework/views/Window.h"

namespace command_fixtures {

// Answers "Interpret"/"CanInterpret" with answer(action) and logs "<tag>:<Message>:<name>".
class Handler : public CmObject {
 public:
  Handler(std::vector<std::string>& log, const char* tag, int answer = 1)
      : log_(log), tag_(tag), answer_(answer) {}
  int notify(FMessage& message) override;

  std::function<int(GAction&)> onInterpret;

 private:
  std::vector<std::string>& log_;
  std::string tag_;
  int answer_;
};

// A window filed in a desktop plane for the test's lifetime that answers like a handler.
class PlaneWindow : public UWindow {
 public:
  PlaneWindow(std::vector<std::string>& log, const char* tag, int answer, int plane);
  ~PlaneWindow() override;
  int notify(FMessage& message) override { return handler_.notify(message); }

 private:
  Handler handler_;
  int plane_;
};

// A controller with a frame under this program's own name (a test program of another name
// running at the same time is no first instance to it).
inline std::unique_ptr<UController> makeController(const char* programName = "RxAppTests") {
  UController::setApplicationName(programName);
  return std::unique_ptr<UController>(new UController(UController::kSingleFrame));
}

// Empties the global command manager before and after each test.
class CommandTest : public undo_fixtures::UndoTest {
 protected:
  void SetUp() override;
  void TearDown() override;
  GCommandManager& manager() { return GCommandManager::get(); }
  // A registered command; the manager owns it.
  GCommand* command(const char* category, const char* name) {
    return manager().findOrCreateCommand(category, name, nullptr);
  }
  void addHandler(CmObject* handler) {
    manager().addHandler(handler);
    added_.push_back(handler);
  }

  std::vector<CmObject*> added_;
};

}  // namespace command_fixtures
