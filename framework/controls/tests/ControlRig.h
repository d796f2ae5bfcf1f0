// The rig of the control window tests: a controller on a turn clock, a current scheme of its own
// and a panel, with the shared control modes reset; all undone in reverse at the end.
#pragma once

#include <memory>
#include <utility>

#include "framework/controls/tests/TurnClock.h"
#include "framework/views/KnobMode.h"
#include "framework/views/Scheme.h"
#include "framework/views/WindowKinds.h"

namespace controls_test_support {

template <typename PanelType = UPanel>
class ControlRig {
 public:
  // The panel is made from the arguments once the controller and scheme stand.
  template <typename... Arguments>
  explicit ControlRig(Arguments&&... arguments) {
    controller_ = window_test_support::makeController();
    controller_->setSystem(&system_);
    scheme_ = new UScheme;
    UScheme::setCurrent(scheme_);
    panel_ = new PanelType(std::forward<Arguments>(arguments)...);
    resetControlModes();
  }
  ~ControlRig() {
    system_.onTurn = nullptr;
    resetControlModes();
    panel_->close();
    panel_->release();
    UScheme::setCurrent(nullptr);
    scheme_->release();
    controller_.reset();
    window_test_support::deletePlacement();
  }
  ControlRig(const ControlRig&) = delete;
  ControlRig& operator=(const ControlRig&) = delete;

 protected:
  TurnClock system_;
  std::unique_ptr<UController> controller_;
  UScheme* scheme_ = nullptr;
  PanelType* panel_ = nullptr;
};

}  // namespace controls_test_support
