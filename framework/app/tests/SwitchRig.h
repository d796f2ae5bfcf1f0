// The rig of the switch, text switch and radio group tests: the control rig with the
// application's classes registered and a skin event handler that logs its runs.
#pragma once

#include <string>

#include "framework/app/Registration.h"
#include "framework/controls/tests/PressRig.h"
#include "framework/skin/EventHandlers.h"

namespace switch_rig {

using control_rig::Log;
using control_rig::RigClock;

// A skin event handler that logs its event.
class EventLog : public UIEventHandler {
 public:
  EventLog(Log& log, int index) : log_(log), index_(index) {}
  void execute() override {
    log_.push_back("event " + std::to_string(index_));
    finished();
  }

 private:
  Log& log_;
  int index_;
};

class Rig : public control_rig::Rig {
 protected:
  void SetUp() override {
    registerFrameworkApp();
    control_rig::Rig::SetUp();
  }
  void takeEvents(UView* view) {
    UIEventCollection& events = UIEventCollection::instance();
    events.setHandler(view, 4, new EventLog(log_, 4));
    events.setHandler(view, 5, new EventLog(log_, 5));
  }
};

}  // namespace switch_rig
