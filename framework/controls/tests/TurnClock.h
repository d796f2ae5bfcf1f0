// A controller system whose clock moves 1 ms at each turn of a mouse loop (each read of the
// buttons), where a script moves the mouse or lets go.
#pragma once

#include <functional>

#include "framework/views/tests/WindowTestSupport.h"

namespace controls_test_support {

struct TurnClock : window_test_support::FakeSystem {
  std::function<void(FakeSystem&)> onTurn;
  int readMouseButtons() override {
    if (onTurn) {
      ticks += 1;
      onTurn(*this);
    }
    return buttons;
  }
  void sleep(uint32_t) override {}
};

}  // namespace controls_test_support
