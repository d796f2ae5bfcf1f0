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

// Pumps this thread's messages until done() or about five seconds have passed.
bool pumpUntil(const std::function<bool()>& done) {
  for (int i = 0; i < 100 && !done(); ++i) {
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
    pumpMessages();
  }
  return done();
}

class TooltipTest : public ToolkitTest {};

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
