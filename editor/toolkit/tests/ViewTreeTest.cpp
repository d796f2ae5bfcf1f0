/*
 * Exercises the view tree under a frame: repainting, mouse routing, coordinate conversion,
 * attributes and ownership. The repaint tests need a real host window, because a change travels
 * from an invalidated or dirty view through WM_PAINT into the back buffer and the window. The rest
 * run without one and call the objects directly. Recording views supply much of the evidence: they
 * log draws and count presses, and their answers steer what the frame returns and remembers.
 */
#include "editor/toolkit/tests/ToolkitTestKit.h"

namespace viewtreetest {
using namespace kgtest;

constexpr ViewColor kRed{200, 0, 0, 255}, kGreen{0, 180, 0, 255}, kBlue{0, 0, 190, 255}, kWhite{250, 250, 250, 255};

// A frame in the host window with two recording views side by side, painted once.
class ViewTreeTest : public ToolkitTest {
 protected:
  // Paints the frame once, then empties the log, so a test sees just the draws it causes itself.
  // The caller deletes the frame, which frees a and b with it.
  KgFrame* paintedFrame(HostWindow& host, KZOGUIEditorInterface* editor) {
    auto* frame = new KgFrame(ViewRect(0, 0, 200, 100), host.handle, editor);
    a = new RecordingView(ViewRect(10, 10, 60, 60), &log, "a", kRed);
    b = new RecordingView(ViewRect(100, 10, 150, 60), &log, "b", kGreen);
    frame->addView(a);
    frame->addView(b);
    UpdateWindow(frame->window());
    pumpMessages();
    log.clear();
    return frame;
  }
  std::vector<std::string> log;
  RecordingView* a = nullptr;
  RecordingView* b = nullptr;
};

TEST_F(ViewTreeTest, InvalidatingOneChildRepaintsOnlyItsRectangle) {
  HostWindow host(200, 100);
  RecordingEditor editor;
  KgFrame* frame = paintedFrame(host, &editor);
  ASSERT_NE(frame->backBuffer(), nullptr);
  EXPECT_EQ(readPixels(frame->backBuffer()).at(120, 30), rgbOf(kGreen));

  a->colour = kBlue;
  b->colour = kWhite;  // changed but not invalidated: must not show
  a->invalidate();
  UpdateWindow(frame->window());
  pumpMessages();
  EXPECT_EQ(log, std::vector<std::string>{"a"});
  Pixels p = readPixels(frame->backBuffer());
  EXPECT_EQ(p.at(30, 30), rgbOf(kBlue));
  EXPECT_EQ(p.at(120, 30), rgbOf(kGreen));
  EXPECT_EQ(p.at(5, 5), 0u);  // the frame's black background

  // The window's own pixels after the paint.
  HDC dc = GetDC(frame->window());
  // GetPixel returns a COLORREF with red in the low byte, hence RGB() here and not rgbOf(), which
  // puts blue there.
  EXPECT_EQ(GetPixel(dc, 30, 30), RGB(kBlue.red, kBlue.green, kBlue.blue));
  EXPECT_EQ(GetPixel(dc, 120, 30), RGB(kGreen.red, kGreen.green, kGreen.blue));
  ReleaseDC(frame->window(), dc);
  delete frame;
}

TEST_F(ViewTreeTest, IdleTurnsDirtyViewsIntoRepaints) {
  HostWindow host(200, 100);
  KgFrame* frame = paintedFrame(host, nullptr);
  // The flag alone paints nothing: idle() turns it into an invalid area, UpdateWindow() sends the
  // paint, and the view's draw() clears the flag again.
  b->setDirty(true);
  frame->idle();
  UpdateWindow(frame->window());
  pumpMessages();
  EXPECT_EQ(log, std::vector<std::string>{"b"});
  EXPECT_FALSE(b->isDirty());
  delete frame;
}

struct HitCase {
  const char* what;
  ViewPoint where;
  int32_t bottomAnswer;
  int32_t topAnswer;
  int expectBottomDowns;
  int expectTopDowns;
  int32_t expectResult;
};

// The bottom view covers 0 to 50 and the top one, added later, 40 to 80, so (45, 45) lies in both.
// Edges are inclusive: x = 50 still hits, 51 misses. The topmost view hit gets the press and its
// answer is the frame's result, even when that is kMouseNotHandled.
TEST_F(ViewTreeTest, MouseDownGoesToTheTopmostChildOnly) {
  const HitCase cases[] = {
      {"right edge counts", {50, 20}, kMouseHandled, kMouseHandled, 1, 0, kMouseHandled},
      {"bottom edge counts", {20, 50}, kMouseHandled, kMouseHandled, 1, 0, kMouseHandled},
      {"past the edge misses", {51, 20}, kMouseHandled, kMouseHandled, 0, 0, kMouseNotHandled},
      {"overlap: top wins", {45, 45}, kMouseHandled, kMouseTracking, 0, 1, kMouseTracking},
      {"no fall-through on 2", {45, 45}, kMouseHandled, kMouseNotHandled, 0, 1, kMouseNotHandled},
  };
  for (const HitCase& c : cases) {
    KgFrame frame(ViewRect(0, 0, 200, 100), nullptr, nullptr);
    auto* bottom = new RecordingView(ViewRect(0, 0, 50, 50), nullptr, "bottom", kRed);
    auto* top = new RecordingView(ViewRect(40, 40, 80, 80), nullptr, "top", kGreen);
    bottom->answer = c.bottomAnswer;
    top->answer = c.topAnswer;
    frame.addView(bottom);
    frame.addView(top);
    EXPECT_EQ(frame.mouseDown(c.where, kgmouse::left), c.expectResult) << c.what;
    EXPECT_EQ(bottom->downs, c.expectBottomDowns) << c.what;
    EXPECT_EQ(top->downs, c.expectTopDowns) << c.what;
    // The frame remembers the pressed view only if it answered kMouseTracking.
    EXPECT_EQ(frame.mouseDownView() == top, c.expectResult == kMouseTracking) << c.what;
  }
}

class ModifierListener : public KgControlListener {
 public:
  void valueChanged(KgControl*) override {}
  bool modifierClick(KgControl*, MouseButtons buttons) override {
    last = buttons;
    return true;
  }
  MouseButtons last = 0;
};

class TrackingControl : public KgControl {
 public:
  using KgControl::KgControl;
  int32_t mouseDown(ViewPoint, MouseButtons) override {
    ++downs;
    return kMouseTracking;
  }
  int downs = 0;
};

TEST_F(ViewTreeTest, ModifierClickAnsweredByTheListenerRemembersNoView) {
  KgFrame frame(ViewRect(0, 0, 100, 100), nullptr, nullptr);
  ModifierListener listener;
  auto* control = new TrackingControl(ViewRect(0, 0, 50, 50), &listener, 7);
  frame.addView(control);
  // The listener's true claims the click. The frame returns kMouseTracking though the control
  // never saw the press, so that result alone does not mean mouseDownView() is set.
  EXPECT_EQ(frame.mouseDown(ViewPoint(10, 10), kgmouse::left | kgmouse::shift), kMouseTracking);
  EXPECT_EQ(listener.last, kgmouse::left | kgmouse::shift);
  EXPECT_EQ(control->downs, 0);
  EXPECT_EQ(frame.mouseDownView(), nullptr);
  EXPECT_EQ(frame.mouseDown(ViewPoint(10, 10), kgmouse::left), kMouseTracking);
  EXPECT_EQ(control->downs, 1);
  EXPECT_EQ(frame.mouseDownView(), control);
}

TEST_F(ViewTreeTest, RemovingAViewClearsFocusAndMouseOver) {
  KgFrame frame(ViewRect(0, 0, 100, 100), nullptr, nullptr);
  auto* view = new RecordingView(ViewRect(0, 0, 50, 50), nullptr, "v", kRed);
  view->setWantsFocus(true);
  frame.addView(view);
  frame.mouseMoved(ViewPoint(10, 10), 0);
  frame.setFocusView(view);
  ASSERT_EQ(frame.mouseOverView(), view);
  ASSERT_EQ(frame.focusView(), view);
  // Removal can free the view, so the frame must drop its hover and focus pointers in the same
  // call.
  EXPECT_TRUE(frame.removeView(view));
  EXPECT_EQ(frame.mouseOverView(), nullptr);
  EXPECT_EQ(frame.focusView(), nullptr);
}

TEST_F(ViewTreeTest, ContainersConvertNestedPointsAndDirtiness) {
  KgFrame frame(ViewRect(0, 0, 300, 300), nullptr, nullptr);
  auto* outer = new KgViewContainer(ViewRect(100, 100, 200, 200), &frame);
  // Relative to the container: 10 to 30 here is 110 to 130 in the frame.
  auto* inner = new RecordingView(ViewRect(10, 10, 30, 30), nullptr, "inner", kRed);
  outer->addView(inner);
  frame.addView(outer);
  EXPECT_EQ(frame.viewUnder(ViewPoint(110, 130), true), inner);  // bottom edge of inner
  EXPECT_EQ(frame.viewUnder(ViewPoint(110, 131), true), outer);
  ViewPoint p(0, 0);
  // Adds the container's origin, not the view's own: a view's points are in its container's
  // coordinates, so (0, 0) becomes (100, 100) and not (110, 110).
  inner->toFrame(p);
  EXPECT_EQ(p, ViewPoint(100, 100));
  ViewRect visible;
  inner->visibleSize(visible);
  EXPECT_EQ(visible, ViewRect(10, 10, 30, 30));

  EXPECT_EQ(frame.mouseDown(ViewPoint(115, 115), kgmouse::left), kMouseHandled);
  EXPECT_EQ(inner->lastDown, ViewPoint(15, 15));
  outer->setDirty(false);
  inner->setDirty(false);
  EXPECT_FALSE(outer->isDirty());
  inner->setDirty(true);
  EXPECT_TRUE(outer->isDirty());
  inner->setSize(ViewRect(200, 200, 220, 220), true);  // outside the container: does not count
  EXPECT_FALSE(outer->isDirty());
}

TEST_F(ViewTreeTest, AttributesKeepTheirFirstSize) {
  KgView view(ViewRect(0, 0, 10, 10));
  EXPECT_TRUE(view.setAttribute(kAttrTooltip, 6, "hello"));
  // A shorter value overwrites the front and keeps the stored size: the 3 bytes of "abc" over the
  // 6 of "hello" leave a, b, c, l, o and the terminator. A value longer than the first is refused.
  EXPECT_TRUE(view.setAttribute(kAttrTooltip, 3, "abc"));
  EXPECT_FALSE(view.setAttribute(kAttrTooltip, 7, "longer"));
  int32_t size = 0;
  ASSERT_TRUE(view.attributeSize(kAttrTooltip, size));
  EXPECT_EQ(size, 6);
  char small[4];
  // The buffer has to hold the stored 6 bytes, not the 3 written last, so 4 are too few.
  EXPECT_FALSE(view.attribute(kAttrTooltip, sizeof small, small, size));
  char buffer[8];
  ASSERT_TRUE(view.attribute(kAttrTooltip, sizeof buffer, buffer, size));
  EXPECT_STREQ(buffer, "abclo");
  EXPECT_EQ(kAttrTooltip, 0x63767474);
}

TEST_F(ViewTreeTest, AddingAnAttachedViewFailsAndTheTreeFreesEverything) {
  const int before = KgBaseObject::liveCount();
  {
    auto* frame = new KgFrame(ViewRect(0, 0, 100, 100), nullptr, nullptr);
    auto* a = new KgViewContainer(ViewRect(0, 0, 50, 50), frame);
    auto* b = new KgViewContainer(ViewRect(50, 0, 100, 50), frame);
    auto* child = new RecordingView(ViewRect(0, 0, 10, 10), nullptr, "c", kRed);
    a->setUseOffscreen(true);
    frame->addView(a);
    frame->addView(b);
    EXPECT_TRUE(a->addView(child));
    EXPECT_FALSE(b->addView(child));
    EXPECT_TRUE(a->containsView(child));
    // The test releases neither reference, so deleting the frame has to give up both for the live
    // count to return to its start.
    EXPECT_EQ(child->refCount(), 2);
    auto* bitmap = new KgBitmap();
    child->setBackground(bitmap);
    // The child holds its own reference to the bitmap, so the test gives up the one from new.
    bitmap->release();
    ASSERT_NE(a->offscreen(), nullptr);
    a->setSize(ViewRect(0, 0, 60, 40), true);
    ASSERT_NE(a->offscreen(), nullptr);
    EXPECT_EQ(a->offscreen()->width(), 60);
    EXPECT_EQ(a->offscreen()->height(), 40);
    delete frame;
  }
  EXPECT_EQ(KgBaseObject::liveCount(), before);
}

}  // namespace viewtreetest
