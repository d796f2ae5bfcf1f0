/*
 * Tests the frame as the link between a window, its views and the editor. Some tests send real
 * window messages to a frame inside a host window; others call a frame without a window directly.
 * Recording views note the presses, moves, releases and wheel turns that reach them, and the
 * answer they are set to give decides whether the frame tracks the mouse. The remaining tests
 * cover focus, the modal view, resizing, the shared window class, editor calls and hover.
 */
#include "editor/toolkit/tests/ToolkitTestKit.h"

namespace frametest {
using namespace kgtest;

constexpr ViewColor kGrey{90, 90, 90, 255};

class FrameTest : public ToolkitTest {};

// Packs a point as mouse messages carry it, 16 bits for each coordinate. The masks keep negative
// values intact: -290 becomes 0xFEDE, which reads back as -290 when taken as a signed 16-bit
// number.
LPARAM at(int x, int y) { return MAKELPARAM(x & 0xFFFF, y & 0xFFFF); }

TEST_F(FrameTest, APressThatTracksCapturesUntilTheRelease) {
  HostWindow host(100, 100);
  KgFrame frame(ViewRect(0, 0, 100, 100), host.handle, nullptr);
  auto* view = new RecordingView(ViewRect(10, 10, 50, 50), nullptr, "v", kGrey);
  // This answer to a press is what makes the frame capture the mouse; the later moves and the
  // release then go to the same view.
  view->answer = kMouseTracking;
  frame.addView(view);
  SendMessageA(frame.window(), WM_LBUTTONDOWN, MK_LBUTTON | MK_SHIFT, at(20, 30));
  EXPECT_EQ(GetCapture(), frame.window());
  EXPECT_EQ(view->lastDown, ViewPoint(20, 30));  // in its parent's coordinates
  EXPECT_EQ(view->lastButtons, kgmouse::left | kgmouse::shift);
  SendMessageA(frame.window(), WM_MOUSEMOVE, MK_LBUTTON, at(25, 30));
  EXPECT_EQ(view->moves, 1);
  SendMessageA(frame.window(), WM_LBUTTONUP, 0, at(25, 30));
  EXPECT_EQ(GetCapture(), nullptr);
  EXPECT_EQ(view->ups, 1);

  // A view that handles the press without tracking leaves the mouse free. The double click arrives
  // as an ordinary press with one more flag.
  view->answer = kMouseHandled;
  SendMessageA(frame.window(), WM_RBUTTONDBLCLK, MK_RBUTTON, at(20, 20));
  EXPECT_EQ(view->lastButtons, kgmouse::right | kgmouse::doubleClick);
  EXPECT_EQ(GetCapture(), nullptr);
}

// A notch is a delta of 120 and only whole notches count, so 60 still reaches the view but as 0,
// and -240 gives -2. The host at -300, -200 makes the message's screen coordinates negative.
TEST_F(FrameTest, WheelNotchesCountWholeAlsoLeftOfAndAboveTheScreen) {
  struct WheelCase {
    int hostX, hostY;
    short delta;
    float expected;
  } const cases[] = {
      {100, 100, 120, 1.0f}, {100, 100, 60, 0.0f}, {100, 100, -240, -2.0f}, {-300, -200, 120, 1.0f},
  };
  for (const WheelCase& c : cases) {
    HostWindow host(100, 100, c.hostX, c.hostY);
    KgFrame frame(ViewRect(0, 0, 100, 100), host.handle, nullptr);
    auto* view = new RecordingView(ViewRect(0, 0, 40, 40), nullptr, "v", kGrey);
    frame.addView(view);
    RECT r;
    GetWindowRect(frame.window(), &r);
    // Wheel messages carry screen coordinates, unlike the button messages above, so the point is
    // built from the window's position. The view must be told 10, 12 again.
    SendMessageA(frame.window(), WM_MOUSEWHEEL, MAKEWPARAM(0, c.delta), at(r.left + 10, r.top + 12));
    EXPECT_EQ(view->wheels, 1) << c.hostX << " " << c.delta;
    EXPECT_EQ(view->lastWheel, c.expected) << c.hostX << " " << c.delta;
    EXPECT_EQ(view->lastDown, ViewPoint(10, 12)) << c.hostX << " " << c.delta;
  }
}

TEST_F(FrameTest, TabMovesTheFocusAndShiftTabMovesBack) {
  KgFrame frame(ViewRect(0, 0, 100, 100), nullptr, nullptr);
  KgView* views[3];
  for (int i = 0; i < 3; ++i) {
    views[i] = new RecordingView(ViewRect(i * 20, 0, i * 20 + 10, 10), nullptr, "v", kGrey);
    // The middle view does not want the focus, so Tab has to go from the first straight to the
    // third.
    views[i]->setWantsFocus(i != 1);
    frame.addView(views[i]);
  }
  KzoFrame& seam = frame;  // as the editor base drives it
  // Key 2 acts as Tab here and a second argument of 1 as Shift. The answer 1 means the key was
  // used, -1 that it was not.
  EXPECT_EQ(seam.onKeyDown(key(2)), 1);
  EXPECT_EQ(frame.focusView(), views[0]);
  EXPECT_EQ(seam.onKeyDown(key(2)), 1);
  EXPECT_EQ(frame.focusView(), views[2]);
  EXPECT_EQ(seam.onKeyDown(key(2, 1)), 1);
  EXPECT_EQ(frame.focusView(), views[0]);
  EXPECT_EQ(static_cast<RecordingView*>(views[2])->focusLosses, 1);
  // Going back past the first view gives up the focus altogether and leaves the key unused.
  EXPECT_EQ(seam.onKeyDown(key(2, 1)), -1);  // nothing before the first
  EXPECT_EQ(frame.focusView(), nullptr);
  EXPECT_EQ(seam.onKeyDown(key(40)), -1);
}

// While a modal view is set, a press outside it reaches no view, not even the one lying under that
// point. Once it is taken away, the same press is handled by the view below.
TEST_F(FrameTest, ModalViewRules) {
  KgFrame frame(ViewRect(0, 0, 100, 100), nullptr, nullptr);
  auto* under = new RecordingView(ViewRect(0, 0, 100, 100), nullptr, "under", kGrey);
  frame.addView(under);
  auto* modal = new RecordingView(ViewRect(20, 20, 40, 40), nullptr, "modal", kGrey);
  auto* other = new RecordingView(ViewRect(0, 0, 10, 10), nullptr, "other", kGrey);
  EXPECT_FALSE(frame.setModalView(under));  // already attached
  ASSERT_TRUE(frame.setModalView(modal));
  EXPECT_FALSE(frame.setModalView(other));  // one at a time
  EXPECT_EQ(frame.mouseDown(ViewPoint(5, 5), kgmouse::left), kMouseNotHandled);
  EXPECT_EQ(under->downs, 0);
  EXPECT_EQ(frame.mouseDown(ViewPoint(30, 30), kgmouse::left), kMouseNotHandled);  // answered 3
  EXPECT_EQ(modal->downs, 1);
  EXPECT_EQ(modal->lastDown, ViewPoint(30, 30));
  EXPECT_TRUE(frame.setModalView(nullptr));
  EXPECT_FALSE(modal->isAttached());
  // The frame gives back only its own hold on the view. The caller's reference remains and is
  // released below, as is that of other, which the frame refused.
  EXPECT_EQ(modal->refCount(), 1);
  EXPECT_EQ(frame.mouseDown(ViewPoint(5, 5), kgmouse::left), kMouseHandled);
  EXPECT_EQ(under->downs, 1);
  modal->release();
  other->release();
}

TEST_F(FrameTest, ResizingFollowsTheWindowChainAndRefusesTheSameSize) {
  HostWindow host(120, 80);
  KgFrame frame(ViewRect(0, 0, 120, 80), host.handle, nullptr);
  // Asking for the present size answers false, so a caller can tell that nothing changed.
  EXPECT_FALSE(frame.setWindowSize(120, 80));
  ASSERT_TRUE(frame.setWindowSize(200, 150));
  EXPECT_EQ(frame.size(), ViewRect(0, 0, 200, 150));
  RECT r;
  GetClientRect(frame.window(), &r);
  EXPECT_EQ(r.right, 200);
  EXPECT_EQ(r.bottom, 150);
  // The host window has to grow along with the frame's own window, and the back buffer must take
  // the new width.
  GetWindowRect(host.handle, &r);
  EXPECT_EQ(r.right - r.left, 200);
  ASSERT_NE(frame.backBuffer(), nullptr);
  EXPECT_EQ(frame.backBuffer()->width(), 200);
}

// The registration count follows the number of living frames, while they share one class name. The
// frames are made with new so that the test decides when each goes: the class must survive the
// first and vanish with the second.
TEST_F(FrameTest, FramesShareOneWindowClassUntilTheLastGoes) {
  HostWindow host(100, 100);
  WNDCLASSA info;
  auto* first = new KgFrame(ViewRect(0, 0, 50, 50), host.handle, nullptr);
  auto* second = new KgFrame(ViewRect(0, 0, 50, 50), host.handle, nullptr);
  EXPECT_EQ(KgFrame::classRegistrations(), 2);
  char name[64];
  GetClassNameA(first->window(), name, sizeof name);
  EXPECT_STREQ(name, KgFrame::windowClassName());
  GetClassNameA(second->window(), name, sizeof name);
  EXPECT_STREQ(name, KgFrame::windowClassName());
  delete first;
  EXPECT_TRUE(GetClassInfoA(GetModuleHandleA(nullptr), KgFrame::windowClassName(), &info));
  delete second;
  EXPECT_EQ(KgFrame::classRegistrations(), 0);
  EXPECT_FALSE(GetClassInfoA(GetModuleHandleA(nullptr), KgFrame::windowClassName(), &info));
}

TEST_F(FrameTest, EditorCallsMapToTheEditorInterface) {
  // Declared before the frame, so it is destroyed after it and the frame's pointer stays valid.
  RecordingEditor editor;
  editor.log.knobStyle = 2;
  KgFrame frame(ViewRect(0, 0, 10, 10), nullptr, &editor);
  frame.beginEdit(4);
  frame.endEdit(4);
  frame.doIdleHook();
  EXPECT_EQ(frame.getKnobMode(), 2);
  EXPECT_EQ(editor.log.events, (std::vector<std::string>{"begin 4", "end 4"}));
  EXPECT_EQ(editor.log.idleHooks, 1);
  EXPECT_EQ(frame.editor(), &editor);
}

// An entry is logged as the view and an exit as null. The moves give a, then nothing for the
// second point inside a, then null and b on changing over, then null on empty ground.
TEST_F(FrameTest, HoverTellsTheObserverOfEntryAndExit) {
  struct Observer : IMouseObserver {
    void mouseEnteredView(KgView* v, KgFrame*) override { log.push_back(v); }
    void mouseExitedView(KgView*, KgFrame*) override { log.push_back(nullptr); }
    std::vector<KgView*> log;
  } observer;
  KgFrame frame(ViewRect(0, 0, 100, 100), nullptr, nullptr);
  frame.setMouseObserver(&observer);
  auto* a = new RecordingView(ViewRect(0, 0, 10, 10), nullptr, "a", kGrey);
  auto* b = new RecordingView(ViewRect(20, 0, 30, 10), nullptr, "b", kGrey);
  frame.addView(a);
  frame.addView(b);
  frame.mouseMoved(ViewPoint(5, 5), 0);
  frame.mouseMoved(ViewPoint(6, 5), 0);
  frame.mouseMoved(ViewPoint(25, 5), 0);
  frame.mouseMoved(ViewPoint(50, 50), 0);
  EXPECT_EQ(observer.log, (std::vector<KgView*>{a, nullptr, b, nullptr}));
  EXPECT_EQ(a->moves, 1);
}

}  // namespace frametest
