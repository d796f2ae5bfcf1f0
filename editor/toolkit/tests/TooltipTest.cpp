#include "editor/toolkit/tests/ToolkitTestKit.h"

#include "editor/toolkit/KgTooltip.h"

#include <functional>

namespace tooltiptest {
using namespace kgtest;

struct Notified {
  KgBaseObject* sender;
  const char* message;
};

class RecordingListener : public KgBaseObject {
 public:
  int notify(KgBaseObject* sender, const char* message) override {
    log.push_back({sender, message});
    return 1;
  }
  std::vector<Notified> log;
};

// Pumps this thread's messages until done() or about ms milliseconds have passed.
bool pumpUntilMs(const std::function<bool()>& done, DWORD ms) {
  const DWORD start = GetTickCount();
  while (!done() && GetTickCount() - start < ms) {
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
    pumpMessages();
  }
  return done();
}

// The same for about five seconds.
bool pumpUntil(const std::function<bool()>& done) { return pumpUntilMs(done, 5000); }

// The system's pointer onto the screen point, which must be over the window.
void restPointer(POINT at, HWND window) {
  SetCursorPos(at.x, at.y);
  pumpMessages();
  ASSERT_EQ(WindowFromPoint(at), window);
}

// The tooltip's tool text (empty when the tooltip window has none).
std::string toolText(KgTooltipSupport* support, HWND frameWindow) {
  TTTOOLINFOA tool{};
  tool.cbSize = TTTOOLINFOA_V1_SIZE;
  tool.hwnd = frameWindow;
  char text[256] = "";
  tool.lpszText = text;
  if (!SendMessageA(support->tooltipWindow(), TTM_GETTOOLINFOA, 0, reinterpret_cast<LPARAM>(&tool))) return "";
  return text;
}

class TooltipTest : public ToolkitTest {};

// A frame with a view whose tooltip shows 10 ms after the pointer enters it, in a host window
// at (120, 90); the pointer rests on the view.
struct TippedFrame {
  TippedFrame() : host(200, 150, 120, 90) {
    frame = new KgFrame(ViewRect(0, 0, 200, 150), host.handle, nullptr);
    tipped = new RecordingView(ViewRect(30, 40, 90, 70), nullptr, "tipped", kgcolor::grey);
    tipped->setAttribute(kAttrTooltip, sizeof kText, kText);
    frame->addView(tipped);
    support = new KgTooltipSupport(frame->window(), 10);
    frame->setMouseObserver(support);
    SetWindowPos(host.handle, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    restPointer(POINT{120 + 50, 90 + 50}, frame->window());
  }
  ~TippedFrame() {
    frame->setMouseObserver(nullptr);
    support->release();
    delete frame;
  }
  // The pointer enters the view anew (the system's own moves may have entered it already,
  // and its delay ended meanwhile); with `shown`, the tooltip shows.
  void enter(bool shown) {
    frame->mouseMoved(ViewPoint(180, 140), 0);
    frame->mouseMoved(ViewPoint(50, 50), 0);
    ASSERT_EQ(support->currentView(), tipped);
    ASSERT_TRUE(support->timer()->isRunning());
    if (!shown) return;
    ASSERT_TRUE(pumpUntil([&] { return !support->timer()->isRunning(); }));
    ASSERT_TRUE(IsWindowVisible(support->tooltipWindow()));
    // And stays while the pointer rests there.
    ASSERT_FALSE(pumpUntilMs([&] { return !IsWindowVisible(support->tooltipWindow()); }, 500));
  }
  // Nothing shown nor waiting, and no view hovered.
  void expectDropped() {
    EXPECT_EQ(frame->mouseOverView(), nullptr);
    EXPECT_EQ(support->currentView(), nullptr);
    EXPECT_FALSE(support->timer()->isRunning());
    EXPECT_FALSE(IsWindowVisible(support->tooltipWindow()));
  }

  static constexpr char kText[] = "Cutoff & resonance";
  HostWindow host;
  KgFrame* frame;
  RecordingView* tipped;
  KgTooltipSupport* support;
};

// The pointer's leaving as the frame window hears of it: the tooltip shown goes, and one still
// waiting to show is dropped.
TEST_F(TooltipTest, ThePointerLeavingTheFrameWindowDropsTheTooltipShownOrWaiting) {
  TippedFrame t;
  const struct Case {
    const char* what;
    UINT message;
    LPARAM lParam;
  } cases[] = {
      {"the leave the window asked for", WM_MOUSELEAVE, 0},
      {"the capture another window takes", WM_CAPTURECHANGED, reinterpret_cast<LPARAM>(t.host.handle)},
      {"a cancel of the window's mode", WM_CANCELMODE, 0},
  };
  for (const Case& c : cases)
    for (bool shown : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (shown ? ", shown" : ", waiting"));
      t.enter(shown);
      SendMessageA(t.frame->window(), c.message, 0, c.lParam);
      t.expectDropped();
    }
}

// A modal view over the hovered one, or the hovered view removed: what it armed or shows goes
// (a removed view's tooltip would read a view that is gone).
TEST_F(TooltipTest, AModalViewAndARemovedHoveredViewDropTheTooltip) {
  for (bool shown : {false, true}) {
    SCOPED_TRACE(shown ? "shown" : "waiting");
    {
      TippedFrame t;
      t.enter(shown);
      auto* modal = new RecordingView(ViewRect(0, 0, 200, 150), nullptr, "modal", kgcolor::grey);
      ASSERT_TRUE(t.frame->setModalView(modal));
      t.expectDropped();
      t.frame->setModalView(nullptr);
      modal->release();
    }
    {
      TippedFrame t;
      t.enter(shown);
      t.tipped->retain();
      ASSERT_TRUE(t.frame->removeView(t.tipped));
      t.expectDropped();
      t.tipped->release();
    }
  }
}

// A tooltip shown goes once the pointer is no longer over the frame window, though nothing
// tells the window (a menu's or a dialog's loop holds the pointer).
TEST_F(TooltipTest, ATooltipShownGoesWhenThePointerIsAwayUntold) {
  TippedFrame t;
  t.enter(true);
  TRACKMOUSEEVENT untracked{sizeof(TRACKMOUSEEVENT), TME_CANCEL | TME_LEAVE, t.frame->window(), 0};
  TrackMouseEvent(&untracked);
  SetCursorPos(20, 20);  // left of and above the host window
  EXPECT_TRUE(pumpUntilMs([&] { return !IsWindowVisible(t.support->tooltipWindow()); }, 2000));
}

// A tooltip whose delay ends with the pointer away from the frame window (a leave not told
// yet, a modal loop's window over it) shows nothing.
TEST_F(TooltipTest, ATooltipWaitingShowsNothingWhenThePointerIsAwayFromTheWindow) {
  TippedFrame t;
  SetCursorPos(20, 20);  // left of and above the host window
  t.enter(false);
  ASSERT_TRUE(pumpUntil([&] { return !t.support->timer()->isRunning(); }));
  EXPECT_FALSE(IsWindowVisible(t.support->tooltipWindow()));
  EXPECT_NE(toolText(t.support, t.frame->window()), TippedFrame::kText);
}

TEST_F(TooltipTest, ThreadTimersTellTheirListenerWhoFired) {
  auto* listener = new RecordingListener();
  auto* slow = new KgGuiTimer(100000, listener);
  auto* fast = new KgGuiTimer(10, listener);
  ASSERT_TRUE(slow->start());
  ASSERT_TRUE(fast->start());
  ASSERT_TRUE(pumpUntil([&] { return !listener->log.empty(); }));
  EXPECT_EQ(listener->log[0].sender, fast);
  EXPECT_EQ(listener->log[0].message, kMsgTimerFired);  // the shared constant itself
  EXPECT_TRUE(fast->stop());
  EXPECT_FALSE(fast->stop());
  EXPECT_FALSE(slow->setFireTime(100000));
  EXPECT_TRUE(slow->isRunning());
  EXPECT_TRUE(slow->setFireTime(20));
  EXPECT_TRUE(slow->isRunning());
  listener->log.clear();
  ASSERT_TRUE(pumpUntil([&] { return !listener->log.empty(); }));
  EXPECT_EQ(listener->log[0].sender, slow);
  EXPECT_TRUE(fast->setFireTime(30));  // stopped: stores the time only
  EXPECT_FALSE(fast->isRunning());
  slow->release();  // stops it
  fast->release();
  listener->release();
}

TEST_F(TooltipTest, ATooltipShowsOncePerEntryWithTheViewsText) {
  HostWindow host(200, 150, 120, 90);
  auto* frame = new KgFrame(ViewRect(0, 0, 200, 150), host.handle, nullptr);
  auto* tipped = new RecordingView(ViewRect(30, 40, 90, 70), nullptr, "tipped", kgcolor::grey);
  const char text[] = "Cutoff & resonance";
  tipped->setAttribute(kAttrTooltip, sizeof text, text);
  auto* plain = new RecordingView(ViewRect(100, 40, 150, 70), nullptr, "plain", kgcolor::grey);
  frame->addView(tipped);
  frame->addView(plain);
  auto* support = new KgTooltipSupport(frame->window(), 10);
  frame->setMouseObserver(support);

  // The pointer rests on the view, as a user's does.
  restPointer(POINT{120 + 50, 90 + 50}, frame->window());
  frame->mouseMoved(ViewPoint(50, 50), 0);
  EXPECT_EQ(support->currentView(), tipped);
  ASSERT_TRUE(pumpUntil([&] { return !support->timer()->isRunning(); }));

  TTTOOLINFOA tool{};
  tool.cbSize = TTTOOLINFOA_V1_SIZE;
  tool.hwnd = frame->window();
  tool.uId = 0;
  char shown[256] = "";
  tool.lpszText = shown;
  ASSERT_TRUE(SendMessageA(support->tooltipWindow(), TTM_GETTOOLINFOA, 0, reinterpret_cast<LPARAM>(&tool)));
  EXPECT_STREQ(shown, text);
  EXPECT_EQ(tool.rect.left, 120 + 30);
  EXPECT_EQ(tool.rect.top, 90 + 40);
  EXPECT_EQ(tool.rect.right, 120 + 90);
  EXPECT_EQ(tool.rect.bottom, 90 + 70);

  frame->mouseMoved(ViewPoint(51, 50), 0);  // still inside: not armed again
  EXPECT_FALSE(support->timer()->isRunning());
  frame->mouseMoved(ViewPoint(120, 50), 0);  // a view without text arms, fires, shows nothing
  EXPECT_TRUE(support->timer()->isRunning());
  ASSERT_TRUE(pumpUntil([&] { return !support->timer()->isRunning(); }));
  frame->mouseMoved(ViewPoint(180, 140), 0);
  EXPECT_EQ(support->currentView(), nullptr);

  frame->setMouseObserver(nullptr);
  support->release();
  delete frame;
}

// The tooltip pop-up is owned by the host's top-level window, which outlives frames: it
// goes with detach and with the support, never with the owner only.
TEST_F(TooltipTest, TheTooltipWindowGoesWithDetachAndWithTheSupport) {
  HostWindow host(200, 150, 120, 90);
  auto* support = new KgTooltipSupport(nullptr, 10);
  EXPECT_EQ(support->tooltipWindow(), nullptr);
  std::vector<HWND> made;
  for (int cycle = 0; cycle < 3; ++cycle) {
    auto* frame = new KgFrame(ViewRect(0, 0, 200, 150), host.handle, nullptr);
    support->attach(frame->window());
    HWND tip = support->tooltipWindow();
    ASSERT_TRUE(IsWindow(tip));
    EXPECT_EQ(GetWindow(tip, GW_OWNER), host.handle);  // not the frame: the frame going leaves it
    made.push_back(tip);
    frame->setMouseObserver(support);
    support->detach();
    EXPECT_EQ(support->tooltipWindow(), nullptr);
    EXPECT_FALSE(support->timer()->isRunning());
    frame->setMouseObserver(nullptr);
    delete frame;
  }
  for (HWND tip : made) EXPECT_FALSE(IsWindow(tip));
  auto* frame = new KgFrame(ViewRect(0, 0, 200, 150), host.handle, nullptr);
  support->attach(frame->window());
  HWND last = support->tooltipWindow();
  ASSERT_TRUE(IsWindow(last));
  support->release();
  EXPECT_FALSE(IsWindow(last));
  delete frame;
}

}  // namespace tooltiptest
