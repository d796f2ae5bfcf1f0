// The rig of the press-driven control tests: an open panel on a scripted clock, values that log
// what their target hears (presses, reports, edit brackets, "Switch Mouse Down") and every
// change, and posted clicks and keys.
#pragma once

#include <gtest/gtest.h>

#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/controls/Control.h"
#include "framework/controls/tests/TurnClock.h"
#include "framework/io/Message.h"
#include "framework/views/Scheme.h"
#include "framework/views/WindowKinds.h"
#include "framework/views/tests/WindowTestSupport.h"
#include "framework/views/values/ValueKinds.h"

namespace control_rig {

using Log = std::vector<std::string>;

// A turn clock whose pauses move the time on when asked to (the loop's own short sleeps would
// blur the turns otherwise).
struct RigClock : controls_test_support::TurnClock {
  void sleep(uint32_t milliseconds) override {
    if (pausesAdvance) ticks += milliseconds;
  }
  bool pausesAdvance = false;
};

class RecordingTarget : public CmObject, public IControlPressListener {
 public:
  RecordingTarget(Log& log, RigClock& clock) : log_(log), clock_(clock) {}
  FResult FW_COMCALL queryInterface(const FUID& id, void** object) override {
    if (id == IControlPressListener::kIid) {
      addRef();
      *object = static_cast<IControlPressListener*>(this);
      return kResultOk;
    }
    return CmObject::queryInterface(id, object);
  }
  uint32_t FW_COMCALL addRefThunk() override { return uint32_t(addRef()); }
  uint32_t FW_COMCALL releaseThunk() override { return uint32_t(release()); }
  void FW_COMCALL controlPressed(UValue*, int32_t modifiers) override {
    log_.push_back(modifiers ? "press " + std::to_string(modifiers) : "press");
  }
  void update(CmObject* sender, int32_t) override {
    log_.push_back("report " + std::to_string(static_cast<UValue*>(sender)->getValue()));
    times.push_back(clock_.ticks);
  }
  int notify(FMessage& message) override {
    if (message.isName("Switch Mouse Down")) {
      log_.push_back("mouse down " + std::to_string(message.getInt64("Tag")) +
                     (message.getObject("Control") == expectedControl ? "" : " (other control)"));
      return answer;
    }
    if (message.isName("BeginEdit") || message.isName("EndEdit")) log_.push_back(message.getName());
    return 0;
  }
  std::vector<uint32_t> times;  // clock at each report
  CmObject* expectedControl = nullptr;
  int answer = 1;

 private:
  Log& log_;
  RigClock& clock_;
};

// Logs every change of the values it depends on.
class ChangeLog : public CmObject {
 public:
  explicit ChangeLog(Log& log) : log_(log) {}
  void update(CmObject* sender, int32_t hint) override {
    if (hint == UValue::kHintChanged)
      log_.push_back("set " + std::to_string(static_cast<UValue*>(sender)->getValue()));
  }

 private:
  Log& log_;
};

class Rig : public ::testing::Test {
 protected:
  static constexpr int32_t kTag = 5;

  void SetUp() override {
    controller_ = window_test_support::makeController();
    controller_->setSystem(&clock_);
    scheme_ = new UScheme;
    scheme_->setMetric(1, 20);
    scheme_->setMetric(2, 60);
    UScheme::setCurrent(scheme_);
    panel_ = new UPanel(URect(200, 200, 520, 440), UWindow::kCaption, "switches");
    ASSERT_TRUE(panel_->open());
    for (int i = 0; i < 5; ++i) controller_->processNextMessage();
  }
  void TearDown() override {
    clock_.onTurn = nullptr;
    for (UValue* value : values_) {
      value->removeDependent(&changes_);
      value->setTarget(nullptr, 0, false);
      value->release();
    }
    panel_->close();
    panel_->release();
    UScheme::setCurrent(nullptr);
    scheme_->release();
    controller_.reset();
    window_test_support::deletePlacement();
  }

  // An integer value that tells at once, reports edit brackets and logs to the target.
  UValue* value(int32_t minimum, int32_t maximum, int32_t start) {
    auto* made = new UIntValue(minimum, maximum);
    made->setValue(start);
    return logged(made);
  }
  // Takes the new value: it tells at once, reports edit brackets and logs to the target.
  template <typename Value>
  Value* logged(Value* made) {
    made->setImmediate(true);
    made->setReportEdits(true);
    made->setTarget(&target_, kTag, false);
    made->addDependent(&changes_);
    values_.push_back(made);
    return made;
  }
  template <typename View>
  View* place(View* view) {
    panel_->addSubView(view);
    return view;
  }
  UPoint screen(UView* view, const UPoint& local) {
    UPoint p(local);
    return view->localToScreen(p);
  }
  // Holds the button at a local point from time 0; moves(t) may move or let go; released at
  // `until`.
  void hold(UView* view, const UPoint& at, uint32_t until,
            const std::function<void(uint32_t, RigClock&)>& moves = nullptr) {
    clock_.cursor = screen(view, at);
    clock_.buttons = 1;
    const uint32_t start = clock_.ticks;
    RigClock* clock = &clock_;
    clock_.onTurn = [start, until, moves, clock](window_test_support::FakeSystem&) {
      const uint32_t t = clock->ticks - start;
      if (moves) moves(t, *clock);
      if (t >= until) clock->buttons = 0;
    };
  }
  void letGo() {
    clock_.onTurn = nullptr;
    clock_.buttons = 0;
  }
  // Posts messages to the panel and runs the loop until they are taken.
  void postAndRun(UINT message, WPARAM w, LPARAM l, int count = 1) {
    HWND native = HWND(panel_->getNativeWindow());
    for (int i = 0; i < count; ++i) PostMessageA(native, message, w, l);
    MSG peek;
    window_test_support::pumpUntil(
        *controller_, [&] { return !PeekMessageA(&peek, native, message, message, PM_NOREMOVE); });
  }
  // A click posted at a local point of the view, held until `until` (count 2: a double click).
  void postClick(UView* view, const UPoint& at, uint32_t until = 3,
                 const std::function<void(uint32_t, RigClock&)>& moves = nullptr, int count = 1) {
    hold(view, at, until, moves);
    POINT client{clock_.cursor.x, clock_.cursor.y};
    ScreenToClient(HWND(panel_->getNativeWindow()), &client);
    postAndRun(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(client.x, client.y), count);
    letGo();
  }
  void postKey(UINT vk) {
    postAndRun(WM_KEYDOWN, vk, LPARAM(1 | (MapVirtualKeyA(vk, 0) << 16)));
  }
  RigClock clock_;
  Log log_;
  RecordingTarget target_{log_, clock_};
  ChangeLog changes_{log_};
  std::vector<UValue*> values_;
  std::unique_ptr<UController> controller_;
  UScheme* scheme_ = nullptr;
  UPanel* panel_ = nullptr;
};

}  // namespace control_rig
