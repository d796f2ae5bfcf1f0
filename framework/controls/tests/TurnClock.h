// A controller system whose clock moves 1 ms at each turn of a mouse loop (each read of the
// buttons), where a script moves the mouse or lets go; scripted holds on it, and a recorder of
// the changes a value reports.
#pragma once

#include <functional>
#include <utility>
#include <vector>

#include "framework/views/values/Value.h"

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

// The screen point of a view's local point.
inline UPoint screenPoint(const UView& view, int32_t x, int32_t y) {
  UPoint p(x, y);
  return view.localToScreen(p);
}

// Holds the buttons at a screen point from now: each turn runs moves(t, system), t in ms since
// now; the buttons let go at `until`. Answers the start time.
inline uint32_t holdButtons(TurnClock& system, UController& controller, const UPoint& at, int buttons,
                            uint32_t until,
                            const std::function<void(uint32_t, window_test_support::FakeSystem&)>& moves = nullptr) {
  system.cursor = at;
  system.buttons = buttons;
  controller.setEventMouseButtons(buttons);
  const uint32_t start = system.ticks;
  system.onTurn = [start, until, moves](window_test_support::FakeSystem& s) {
    const uint32_t t = s.ticks - start;
    if (moves) moves(t, s);
    if (t >= until) s.buttons = 0;
  };
  return start;
}

// Records (ms since start, value) of each change reported to the value's target.
class ValueChanges : public CmObject {
 public:
  ValueChanges(window_test_support::FakeSystem& system, uint32_t& start) : system_(system), start_(start) {}
  void update(CmObject* sender, int32_t) override {
    seen.push_back({system_.ticks - start_, static_cast<UValue*>(sender)->getValue()});
  }
  std::vector<uint32_t> times() const {
    std::vector<uint32_t> at;
    for (const auto& s : seen) at.push_back(s.first);
    return at;
  }
  std::vector<std::pair<uint32_t, int32_t>> seen;

 private:
  window_test_support::FakeSystem& system_;
  uint32_t& start_;
};

}  // namespace controls_test_support
