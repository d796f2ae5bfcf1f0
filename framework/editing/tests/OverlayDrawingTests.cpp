// Overlay drawing and the text feedback hook, read back from the screen: the four drawing
// types draw and erase over a painted viewer in an open panel.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "framework/controls/tests/PressRig.h"
#include "framework/editing/ManipHooks.h"
#include "framework/editing/Manipulator.h"
#include "framework/editing/Viewer.h"
#include "framework/views/DrawPort.h"
#include "framework/views/WindowKinds.h"

namespace overlay_drawing_tests {

constexpr uint32_t kBackground = 0x4080C0;  // 0xRRGGBB the viewer paints
constexpr uint32_t kWindowContent = 0x20A020;  // what the overlay window gives back

COLORREF colorRef(uint32_t rgb) { return RGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF); }
COLORREF inverted(uint32_t rgb) { return colorRef(~rgb & 0xFFFFFF); }

// Paints its whole area in one colour and counts its paints.
class PaintedViewer : public GViewer {
 public:
  explicit PaintedViewer(const URect& frame) : GViewer(frame, nullptr) {}
  bool draw(const URect& /*updateRect*/) override {
    UDrawPort port(this);
    port.setBrush(UBrush(UColor::UColorFromRGB(kBackground)));
    URect all;
    getSizeRect(all);
    port.fillRect(all);
    ++paints;
    return true;
  }
  int paints = 0;
};

// An overlay window whose content is one colour; it records the rectangles it gave back.
class ContentWindow : public UTransparentWindow {
 public:
  ContentWindow() : UTransparentWindow(URect(0, 0, 10, 10), 0, 0) {}
  void drawTransparent(UDrawPort& port, const URect& rect) override {
    port.setBrush(UBrush(UColor::UColorFromRGB(kWindowContent)));
    port.fillRect(rect);
    given.push_back(rect);
  }
  std::vector<URect> given;
};

// A text source that answers a fixed text, or nothing, and counts its deletions.
class FixedText : public GFeedbackTextSource {
 public:
  FixedText(const char* text, int* deletions) : text_(text), deletions_(deletions) {}
  ~FixedText() override {
    if (deletions_) ++*deletions_;
  }
  bool getFeedbackText(GViewer* /*view*/, const UPoint& /*point*/, CmTextBase& text) override {
    if (!answer) return false;
    text.assign(text_.c_str());
    return true;
  }
  bool answer = true;

 private:
  std::string text_;
  int* deletions_;
};

class OverlayDrawing : public control_rig::Rig {
 protected:
  void SetUp() override {
    control_rig::Rig::SetUp();
    viewer_ = place(new PaintedViewer(URect(20, 20, 260, 200)));
    settle();
  }
  void settle() {
    panel_->invalidate();
    for (int i = 0; i < 10; ++i) controller_->processNextMessage();
  }
  // The screen colour at a point of the viewer.
  COLORREF pixel(const UPoint& local) {
    UPoint p(local);
    viewer_->localToWindow(p);
    HWND native = HWND(panel_->getNativeWindow());
    HDC dc = GetDC(native);
    const COLORREF colour = GetPixel(dc, p.x, p.y);
    ReleaseDC(native, dc);
    return colour;
  }
  PaintedViewer* viewer_ = nullptr;
};

TEST_F(OverlayDrawing, TheViewerShowsItsBackground) {
  ASSERT_GT(viewer_->paints, 0);
  EXPECT_EQ(pixel(UPoint(50, 50)), colorRef(kBackground));
}

// Types 1 to 3 invert a rectangle and erase it in their own way.
struct InvertingCase {
  int32_t type;
  bool immediate;
  bool restoredAtOnce;  // before the loop runs again
};

TEST_F(OverlayDrawing, InvertingTypesDrawAndEraseARectangle) {
  const InvertingCase cases[] = {
      {UOverlayDrawing::kInvalidate, true, true},
      {UOverlayDrawing::kInvalidate, false, false},
      {UOverlayDrawing::kUpdateAtOnce, true, true},
      {UOverlayDrawing::kUpdateAtOnce, false, false},
      {UOverlayDrawing::kInvert, true, true},
      {UOverlayDrawing::kInvert, false, true},
  };
  for (const InvertingCase& c : cases) {
    SCOPED_TRACE("type " + std::to_string(c.type) + (c.immediate ? " at once" : " later"));
    UOverlayDrawing overlay;
    overlay.setType(c.type);
    {
      UDrawPort port(viewer_);
      overlay.drawRect(port, URect(30, 30, 80, 70));
    }
    EXPECT_EQ(pixel(UPoint(40, 40)), inverted(kBackground));
    EXPECT_EQ(pixel(UPoint(100, 100)), colorRef(kBackground)) << "outside stays";
    EXPECT_TRUE(overlay.getDirtyRect().equals(URect(30, 30, 80, 70)));
    overlay.eraseAll(viewer_, c.immediate);
    EXPECT_TRUE(overlay.getDirtyRect().isEmpty());
    if (c.restoredAtOnce) {
      EXPECT_EQ(pixel(UPoint(40, 40)), colorRef(kBackground));
    }
    for (int i = 0; i < 10; ++i) controller_->processNextMessage();
    EXPECT_EQ(pixel(UPoint(40, 40)), colorRef(kBackground)) << "restored after the paint";
  }
}

TEST_F(OverlayDrawing, TheDirtyRectangleUnitesEverythingDrawn) {
  UOverlayDrawing overlay;
  overlay.setType(UOverlayDrawing::kInvert);
  {
    UDrawPort port(viewer_);
    overlay.drawRect(port, URect(10, 10, 20, 20));
    overlay.drawFrame(port, URect(50, 40, 60, 90));
  }
  EXPECT_TRUE(overlay.getDirtyRect().equals(URect(10, 10, 60, 90)));
  EXPECT_EQ(pixel(UPoint(55, 80)), inverted(kBackground)) << "a frame inverts in type 3";
  overlay.eraseAll(viewer_, true);  // inverts the union back: the gap between them flips
  EXPECT_EQ(pixel(UPoint(15, 15)), colorRef(kBackground));
  EXPECT_EQ(pixel(UPoint(55, 80)), colorRef(kBackground));
  EXPECT_EQ(pixel(UPoint(35, 25)), inverted(kBackground));
  EXPECT_TRUE(overlay.getDirtyRect().isEmpty());
  overlay.eraseAll(viewer_, true);  // nothing left: nothing changes
  EXPECT_EQ(pixel(UPoint(35, 25)), inverted(kBackground));
}

TEST_F(OverlayDrawing, TheOverlayWindowTypeFramesAndErasesFromTheWindow) {
  auto* window = new ContentWindow;
  UOverlayDrawing overlay;
  overlay.setType(UOverlayDrawing::kOverlayWindow);
  overlay.setWindow(window);
  EXPECT_EQ(window->getRefCount(), 2);
  {
    UDrawPort port(viewer_);
    port.setPenColor(0);
    overlay.drawRect(port, URect(30, 30, 80, 70));
  }
  EXPECT_EQ(pixel(UPoint(30, 50)), RGB(0, 0, 0)) << "the left edge framed";
  EXPECT_EQ(pixel(UPoint(50, 50)), colorRef(kBackground)) << "the inside untouched";
  // Kept in window coordinates: the viewer sits at (20, 20) of the panel's content.
  UPoint corner(30, 30);
  viewer_->localToWindow(corner);
  EXPECT_TRUE(overlay.getDirtyRect().equals(URect(corner.x, corner.y, corner.x + 50, corner.y + 40)));
  // Erasing lets the window draw its content of the rectangle into the panel.
  overlay.eraseAll(panel_, true);
  ASSERT_EQ(window->given.size(), 1u);
  EXPECT_EQ(pixel(UPoint(30, 50)), colorRef(kWindowContent));
  EXPECT_EQ(pixel(UPoint(50, 50)), colorRef(kWindowContent));
  EXPECT_TRUE(overlay.getDirtyRect().isEmpty());

  // A copy holds a reference of its own; a window that goes away is forgotten.
  {
    UOverlayDrawing copy(overlay);
    EXPECT_EQ(window->getRefCount(), 3);
  }
  EXPECT_EQ(window->getRefCount(), 2);
  overlay.update(window, 2);
  EXPECT_EQ(overlay.getWindow(), nullptr);
  window->release();
  window->release();
}

TEST_F(OverlayDrawing, TheOverlayWindowFrameIsWhiteOutsideAndDarkInside) {
  UOverlayDrawing overlay;
  overlay.setType(UOverlayDrawing::kOverlayWindow);
  {
    UDrawPort port(viewer_);
    overlay.drawFrame(port, URect(40, 40, 100, 60));
  }
  // The extra column left of the rectangle is 80 % white over the background.
  const COLORREF side = pixel(UPoint(39, 50));
  EXPECT_GT(GetRValue(side), 0xC0);
  EXPECT_GT(GetGValue(side), 0xC0);
  // Inside: the white layer, then 70 % black: darker than the background's brightest part.
  const COLORREF inside = pixel(UPoint(70, 50));
  EXPECT_LT(GetBValue(inside), 0x70);
  EXPECT_LT(GetRValue(inside), 0x70);
  EXPECT_EQ(pixel(UPoint(30, 50)), colorRef(kBackground));
}

TEST_F(OverlayDrawing, ATextBoxSitsBelowRightOfThePoint) {
  UOverlayDrawing overlay;
  overlay.setType(UOverlayDrawing::kInvalidate);
  {
    UDrawPort port(viewer_);
    overlay.drawTextBox(port, "128", UPoint(40, 40));
  }
  const URect box = overlay.getDirtyRect();
  ASSERT_FALSE(box.isEmpty());
  EXPECT_EQ(box.left, 55);
  EXPECT_EQ(box.top, 42 + box.getHeight());
  EXPECT_GT(box.getWidth(), 10) << "text width plus 5 on each side";
  EXPECT_EQ(pixel(UPoint(box.left, box.top + 2)), RGB(0, 0, 0)) << "framed in black";
  EXPECT_EQ(pixel(UPoint(box.left + 2, box.top + 1)), RGB(255, 255, 255)) << "filled white";
  overlay.eraseAll(viewer_, true);
  EXPECT_EQ(pixel(UPoint(box.left, box.top + 2)), colorRef(kBackground));
}

class TextFeedback : public OverlayDrawing {
 protected:
  // The box's left frame at a point of the viewer, as the hook places it.
  COLORREF frameLeftOf(const URect& windowBox) {
    HWND native = HWND(panel_->getNativeWindow());
    HDC dc = GetDC(native);
    const COLORREF colour = GetPixel(dc, windowBox.left, windowBox.top + 2);
    ReleaseDC(native, dc);
    return colour;
  }
};

TEST_F(TextFeedback, TheBoxFollowsThePointerAndGoesAtTheEnd) {
  int deletions = 0;
  auto* source = new FixedText("x 42", &deletions);
  GManipulator manipulator(viewer_, UPoint(30, 30), nullptr);
  auto* hook = new GStringFeedbackManipHook(source, true);
  manipulator.addHook(CmRef<GManipulationHook>::adopt(hook));

  manipulator.setPhase(1);
  hook->update(&manipulator, UPoint(30, 30));
  const URect first = hook->getTextRect();
  ASSERT_FALSE(first.isEmpty());
  UPoint window(30, 30);
  viewer_->localToWindow(window);
  EXPECT_EQ(first.left, window.x + 15) << "window coordinates, 15 right of the pointer";
  EXPECT_EQ(first.top, window.y + 2 + first.getHeight());
  EXPECT_EQ(frameLeftOf(first), RGB(0, 0, 0));

  // A step erases the old box and draws a new one at the new point.
  manipulator.setPhase(2);
  hook->update(&manipulator, UPoint(120, 90));
  const URect second = hook->getTextRect();
  EXPECT_NE(second.left, first.left);
  EXPECT_EQ(frameLeftOf(first), colorRef(kBackground)) << "the old box erased";
  EXPECT_EQ(frameLeftOf(second), RGB(0, 0, 0));

  // A source without text hides the box.
  source->answer = false;
  hook->update(&manipulator, UPoint(130, 90));
  EXPECT_TRUE(hook->getTextRect().isEmpty());
  EXPECT_EQ(frameLeftOf(second), colorRef(kBackground));

  // The end erases and draws nothing again, even with a text.
  source->answer = true;
  hook->update(&manipulator, UPoint(120, 90));
  ASSERT_FALSE(hook->getTextRect().isEmpty());
  const URect last = hook->getTextRect();
  manipulator.setPhase(3);
  hook->update(&manipulator, UPoint(120, 90));
  EXPECT_TRUE(hook->getTextRect().isEmpty());
  EXPECT_EQ(frameLeftOf(last), colorRef(kBackground));
  EXPECT_EQ(deletions, 0);
}

TEST_F(TextFeedback, AroundScrollingTheBoxIsHiddenAndDrawnAgainAtTheSamePoint) {
  auto* source = new FixedText("y 7", nullptr);
  GManipulator manipulator(viewer_, UPoint(30, 30), nullptr);
  auto* hook = new GStringFeedbackManipHook(source, true);
  manipulator.addHook(CmRef<GManipulationHook>::adopt(hook));
  manipulator.addHook(
      CmRef<GManipulationHook>::adopt(new GCrossHairCursorManipHook));  // not a text hook: left alone
  manipulator.setPhase(2);
  hook->update(&manipulator, UPoint(60, 60));
  const URect shown = hook->getTextRect();
  ASSERT_FALSE(shown.isEmpty());
  manipulator.notifyTextHooks(false, UPoint(60, 60));
  EXPECT_EQ(frameLeftOf(shown), colorRef(kBackground)) << "hidden before the scroll";
  EXPECT_TRUE(hook->getTextRect().isEmpty());
  EXPECT_EQ(manipulator.getPhase(), 2);
  manipulator.notifyTextHooks(true, UPoint(60, 60));
  EXPECT_TRUE(hook->getTextRect().equals(shown)) << "drawn again at the same point";
  EXPECT_EQ(frameLeftOf(shown), RGB(0, 0, 0));
  UPoint crossHair;
  EXPECT_FALSE(viewer_->getCrossHairPosition(crossHair)) << "the cross-hair hook was not asked";
}

TEST_F(TextFeedback, AnOwnedSourceIsDeletedOnceAndCopiesOnlyBorrowIt) {
  int deletions = 0;
  auto* hook = new GStringFeedbackManipHook(new FixedText("z", &deletions), true);
  auto* copy = static_cast<GStringFeedbackManipHook*>(hook->clone());
  EXPECT_EQ(copy->getSource(), hook->getSource());
  EXPECT_FALSE(copy->ownsSource());
  copy->release();
  EXPECT_EQ(deletions, 0);
  hook->release();
  EXPECT_EQ(deletions, 1);

  FixedText borrowed("b", &deletions);
  auto* lender = new GStringFeedbackManipHook(&borrowed, false);
  lender->release();
  EXPECT_EQ(deletions, 1) << "a source it does not own stays";
}

// The cross-hair hook drives its manipulator's viewer, or the viewer that encloses it.
struct CrossHairCase {
  const char* name;
  bool nested;
};

TEST_F(OverlayDrawing, TheCrossHairHookShowsMovesAndHidesTheViewersCrossHair) {
  for (const CrossHairCase& c : {CrossHairCase{"own viewer", false}, CrossHairCase{"nested", true}}) {
    SCOPED_TRACE(c.name);
    GViewer* inner = nullptr;
    if (c.nested) {
      inner = new GViewer(URect(50, 40, 150, 120), nullptr);
      viewer_->addSubView(inner);  // the outer viewer takes the reference
    }
    GViewer* view = c.nested ? inner : viewer_;
    const UPoint shift = c.nested ? UPoint(50, 40) : UPoint(0, 0);
    GManipulator manipulator(view, UPoint(10, 10), nullptr);
    auto* hook = new GCrossHairCursorManipHook;
    manipulator.addHook(CmRef<GManipulationHook>::adopt(hook));
    UPoint at;

    manipulator.setPhase(2);  // a step before any start: shown as at the start
    hook->update(&manipulator, UPoint(5, 6));
    ASSERT_TRUE(viewer_->getCrossHairPosition(at));
    EXPECT_EQ(at.x, 5 + shift.x);
    EXPECT_EQ(at.y, 6 + shift.y);
    viewer_->hideCrossHair(true);

    manipulator.setPhase(1);
    hook->update(&manipulator, UPoint(10, 10));
    ASSERT_TRUE(viewer_->getCrossHairPosition(at));
    EXPECT_EQ(at.x, 10 + shift.x);
    EXPECT_EQ(at.y, 10 + shift.y);
    if (inner) {
      EXPECT_FALSE(inner->getCrossHairPosition(at)) << "the nested viewer shows none";
    }

    manipulator.setPhase(2);
    hook->update(&manipulator, UPoint(30, 25));
    ASSERT_TRUE(viewer_->getCrossHairPosition(at));
    EXPECT_EQ(at.x, 30 + shift.x);
    EXPECT_EQ(at.y, 25 + shift.y);

    manipulator.setPhase(3);
    hook->update(&manipulator, UPoint(30, 25));
    EXPECT_FALSE(viewer_->getCrossHairPosition(at));
    if (inner) viewer_->removeSubView(inner);
  }
}

}  // namespace overlay_drawing_tests
