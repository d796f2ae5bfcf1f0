// Shared pieces of the undo tests: a recording target, an injected clock, a counting menu
// target and simple executors.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/app/Action.h"
#include "framework/app/ActionProcessor.h"
#include "framework/app/Executor.h"
#include "framework/base/Text.h"
#include "framework/io/Message.h"

namespace undo_fixtures {

// Appends "Message:tag" to a shared log; answers "UniteActions" with uniteAnswer.
class Recorder : public CmObject {
 public:
  Recorder(std::vector<std::string>& log, const char* tag, bool setsUndoable = true)
      : log_(log), tag_(tag), setsUndoable_(setsUndoable) {}
  int notify(FMessage& message) override;

  int uniteAnswer = 0;
  int unites = 0;

 private:
  std::vector<std::string>& log_;
  std::string tag_;
  bool setsUndoable_;
};

// The processor's clock, moved by the tests.
struct Clock {
  static uint32_t now;
  static uint32_t read() { return now; }
};

// Resets the process-wide undo state and installs the clock and the menu target.
class UndoTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Delivers the posted messages; the number of "UpdateEditMenus" the menu target received.
  int deliveredMenuUpdates();
  // A new action (count 1) targeting the recorder and already marked undoable.
  static GAction* doneAction(CmObject* target, const char* name = "Step");

  std::vector<std::string> log;
};

// Adds delta to a shared total; fails on execution when asked.
class AddExecutor : public GExecutor {
  CM_CLASS_NAME(AddExecutor, GExecutor)
 public:
  AddExecutor(int& total, int delta, std::vector<std::string>* log = nullptr)
      : total_(total), delta_(delta), log_(log) {}
  CmObject* clone() const override { return new AddExecutor(*this); }
  void execute() override;
  void undo() override;
  bool describe(CmTextBase& text) override;
  bool unite(GExecutor* other) override;

  bool failsOnExecute = false;
  int getDelta() const { return delta_; }

 private:
  int& total_;
  int delta_;
  std::vector<std::string>* log_;
};

// Another class with the same effect, so that merging can be refused by class.
class OtherAddExecutor : public AddExecutor {
  CM_CLASS_NAME(OtherAddExecutor, AddExecutor)
 public:
  using AddExecutor::AddExecutor;
  CmObject* clone() const override { return new OtherAddExecutor(*this); }
};

}  // namespace undo_fixtures
