/*
 * Exercises the controls that draw themselves from bitmaps: knobs, a scroll bar and text displays.
 * Bitmaps in plain, distinct colours are built in memory, a control draws into a DIB canvas, and
 * single pixels then tell which part was painted where. The scroll bar's mouse tracking runs
 * against a fake system clock whose turns move the cursor and let go of the button, so repeat
 * times can be checked to the millisecond. Reference counts before and after cover the ownership
 * of bitmaps, film strips and fonts.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/controls/tests/TurnClock.h"
#include "framework/io/Message.h"
#include "framework/skin/BitmapFont.h"
#include "framework/skin/BitmapScrollBar.h"
#include "framework/skin/BitmapTextDisplay.h"
#include "framework/skin/DIBitmap.h"
#include "framework/skin/FilmStrip.h"
#include "framework/skin/Registration.h"
#include "framework/skin/SkinKnobs.h"
#include "framework/views/BitmapCollection.h"
#include "framework/views/DrawPort.h"
#include "framework/views/KnobMode.h"
#include "framework/views/Window.h"
#include "framework/views/WindowKinds.h"
#include "framework/views/tests/DrawFixture.h"
#include "framework/views/values/ScrollValue.h"
#include "framework/views/values/ValueKinds.h"

namespace skin_control_tests {

using namespace window_test_support;
using controls_test_support::TurnClock;

// A solid 32-bit bitmap, one reference for the caller.
UDIBitmap* solid(int32_t width, int32_t height, uint32_t rgb) {
  auto* bitmap = new UDIBitmap(UPoint(width, height), 32, nullptr);
  bitmap->fill(UColor::UColorFromRGB(rgb));
  return bitmap;
}

// A window drawing into a white canvas.
struct Canvas {
  explicit Canvas(int width, int height) : canvas(width, height) {
    window->setDrawDevice(device);
  }
  ~Canvas() {
    // This body runs before the canvas member is destroyed, so the device goes while the DC it
    // draws into still exists.
    device->release();
    window->release();
  }
  // Must stay declared before device, whose initializer calls canvas.dc(); members are initialized
  // in the order of their declaration.
  DibCanvas canvas;
  UWindow* window = new UWindow(URect(0, 0, 300, 300), nullptr);
  UPhysicalDrawDevice* device = new UPhysicalDrawDevice(canvas.dc());
};

// Knobs ------------------------------------------------------------------------------------------

constexpr uint32_t kBackground = 0x2040A0, kHandle = 0xC02010;

TEST(BitmapKnobs, ARotatedHandleOnAnEmptyRangeSitsAtTheMinimumsAngle) {
  UDIBitmap* handle = solid(10, 4, kHandle);
  // The angle is in radians: the start angle plus the value's share of the range times a sweep of
  // 4.712389. For 50 in 0..100 that is half the sweep, 2.3561945. With maximum = minimum the share
  // would be 0 / 0, so those cases expect the bare start angle and a finite number.
  const struct {
    int32_t value, minimum, maximum;
    float angle;
  } cases[] = {
      {0, 0, 100, 3.9269907f},
      {100, 0, 100, 3.9269907f + 4.712389f},
      {50, 0, 100, 3.9269907f + 2.3561945f},
      {7, 7, 7, 3.9269907f},  // maximum = minimum
      {-3, -3, -3, 3.9269907f},
  };
  for (const auto& c : cases) {
    UBitmapKnob knob(URect(0, 0, 40, 40), UKnob::kRotateHandle, c.value, c.minimum, c.maximum, handle, nullptr,
                     UPoint());
    EXPECT_TRUE(std::isfinite(knob.handleAngle())) << c.minimum << ".." << c.maximum;
    EXPECT_NEAR(knob.handleAngle(), c.angle, 1e-5) << c.value << " in " << c.minimum << ".." << c.maximum;
  }
  // Drawn: the empty range draws exactly what the minimum of a real range draws.
  std::vector<PixelSet> drawn;
  // The value and the minimum are 0 both times, so drawn[0] comes from a real range and drawn[1]
  // from an empty one.
  for (int32_t maximum : {100, 0}) {
    Canvas rig(40, 40);
    auto* knob = new UBitmapKnob(URect(0, 0, 40, 40), UKnob::kRotateHandle, 0, 0, maximum, handle, nullptr, UPoint());
    rig.window->addSubView(knob);
    knob->draw(URect(0, 0, 40, 40));
    drawn.push_back(rig.canvas.marked());
  }
  // Without this check two knobs that draw nothing at all would pass as equal.
  EXPECT_FALSE(drawn[0].empty());
  EXPECT_EQ(drawn[0], drawn[1]);
  handle->release();
}

TEST(BitmapKnobs, KnobsAndTheirCopiesHoldReferencesToTheirBitmaps) {
  UDIBitmap* handle = solid(10, 10, kHandle);
  UDIBitmap* background = solid(60, 60, kBackground);
  const int handleBefore = handle->getRefCount(), backgroundBefore = background->getRefCount();
  // The handle goes in as a plain pointer and the background through a CmRef; either way the knob
  // ends up with exactly one reference of its own.
  auto* knob = new UBitmapKnob(URect(0, 0, 40, 40), UKnob::kRotateHandle, 0, 0, 10, handle,
                               CmRef<UBitmap>::retain(background), UPoint());
  EXPECT_EQ(handle->getRefCount(), handleBefore + 1);
  EXPECT_EQ(background->getRefCount(), backgroundBefore + 1);
  EXPECT_EQ(knob->getRadius(), 15) << "(40 - 10) / 2";
  auto* copy = static_cast<UBitmapKnob*>(knob->clone());
  EXPECT_EQ(handle->getRefCount(), handleBefore + 2);
  EXPECT_EQ(background->getRefCount(), backgroundBefore + 2);
  // This constructor takes an existing value object instead of three numbers, here the one of the
  // first knob. The plain background pointer has to be retained just as the CmRef was.
  auto* bound = new UBitmapKnob(URect(0, 0, 40, 40), 0, knob->getValue(), handle, background, UPoint());
  EXPECT_EQ(background->getRefCount(), backgroundBefore + 3) << "its own reference";
  bound->release();
  knob->release();
  copy->release();
  EXPECT_EQ(handle->getRefCount(), handleBefore);
  EXPECT_EQ(background->getRefCount(), backgroundBefore);
  UDIBitmap* frames = solid(20, 60, kHandle);
  // Three frames of 20 x 20, one above the other. The count is taken after construction, so the +
  // 2 below is the knob and its copy.
  auto* strip = new UFilmStrip(frames, 3, 0, 0, 0);
  const int stripBefore = strip->getRefCount();
  auto* animated = new UAnimatedKnob(URect(0, 0, 20, 20), 0, nullptr, strip);
  auto* animatedCopy = static_cast<UAnimatedKnob*>(animated->clone());
  EXPECT_EQ(strip->getRefCount(), stripBefore + 2);
  animated->release();
  animatedCopy->release();
  EXPECT_EQ(strip->getRefCount(), stripBefore);
  strip->release();
  frames->release();
  handle->release();
  background->release();
}

TEST(BitmapKnobs, AKnobAttachedToTheBottomSkipsItsBackground) {
  UDIBitmap* background = solid(60, 60, kBackground);
  for (bool bottom : {false, true}) {
    Canvas rig(40, 40);
    // There is no handle, so the background alone can colour the pixel. It is a single colour and
    // larger than the view, so the offset of (5, 5) doesn't change what is seen at (2, 2).
    auto* knob = new UBitmapKnob(URect(0, 0, 40, 40), 0, 0, 0, 10, nullptr,
                                 CmRef<UBitmap>::retain(background), UPoint(5, 5));
    if (bottom) knob->setAttachment(UView::kAttachBottom | UView::kAttachLeft);
    rig.window->addSubView(knob);
    knob->draw(URect(0, 0, 40, 40));
    EXPECT_EQ(rig.canvas.at(2, 2) == kBackground, !bottom) << (bottom ? "bottom" : "free");
    UDrawPort port(knob);
    // Wiped first, or the free knob would pass with the pixel left from its first draw. The second
    // argument forces the background even on a knob attached to the bottom.
    rig.canvas.clear();
    knob->drawBackground(port, true);
    EXPECT_EQ(rig.canvas.at(2, 2), kBackground) << "forced";
  }
  background->release();
}

TEST(BitmapKnobs, AnAnimatedKnobShowsTheFrameOfItsValue) {
  auto* frames = new UDIBitmap(UPoint(10, 30), 32, nullptr);
  const uint32_t colours[] = {0x800000, 0x008000, 0x000080};
  for (int f = 0; f < 3; ++f) {
    UDIBitmap* part = solid(10, 10, colours[f]);
    // Frame f fills the rows from f * 10 up to f * 10 + 10 of the 10 x 30 picture.
    frames->copyFromBitmap(part, URect(0, 0, 10, 10), URect(0, f * 10, 10, f * 10 + 10));
    part->release();
  }
  auto* strip = new UFilmStrip(frames, 3, 0, 0, 0);
  for (int32_t value : {0, 50, 100}) {
    Canvas rig(10, 10);
    auto* own = new UIntValue(0, 100);
    own->setValue(value);
    auto* knob = new UAnimatedKnob(URect(0, 0, 10, 10), 0, own, strip);
    // The knob keeps its own reference to the value, so the test can give its own up before
    // drawing.
    own->release();
    rig.window->addSubView(knob);
    knob->draw(URect(0, 0, 10, 10));
    // The three values spread evenly over the three frames: 0 / 50 = 0, 50 / 50 = 1 and 100 / 50 =
    // 2 pick the expected colour.
    EXPECT_EQ(rig.canvas.at(5, 5), colours[value / 50]) << value;
  }
  strip->release();
  frames->release();
}

// Bitmap scroll bar ----------------------------------------------------------------------------

constexpr uint32_t kArrow = 0x101010, kArrowPressed = 0x202020, kTrackColour = 0x30A030, kMiddle = 0x4040C0,
                   kCap = 0x505050, kDecoration = 0xE0E000;

// Arrows 12 x 20 (two states of 10), track 12 x 8, thumb middle 12 x 4, caps 12 x 3 and their
// horizontal twins; decorations of 5 px from the 13th bitmap on.
UBitmapCollection* makeCollection(int count) {
  auto* collection = new UBitmapCollection;
  for (int i = 0; i < count; ++i) {
    // Bitmaps 0 to 5 serve the vertical bar, 6 to 11 the horizontal one, and i % 6 gives the part.
    // Bitmap 9, for example, has 9 % 6 = 3 and is the horizontal thumb middle, 4 x 12. From 12 on
    // each bitmap is a decoration, of which 12 and 13 are vertical.
    const bool vertical = i < 6 || i == 12 || i == 13;
    const int kind = i >= 12 ? 6 : i % 6;
    int32_t along = 0;
    uint32_t colour = kDecoration;
    switch (kind) {
      case 0: case 1: along = 20; colour = kArrow; break;
      case 2: along = 8; colour = kTrackColour; break;
      case 3: along = 4; colour = kMiddle; break;
      case 4: case 5: along = 3; colour = kCap; break;
      default: along = 5; break;
    }
    UDIBitmap* bitmap = vertical ? solid(12, along, colour) : solid(along, 12, colour);
    if (kind <= 1) {
      // The pressed state in the second half.
      UDIBitmap* pressed = solid(12, 10, kArrowPressed);
      if (vertical)
        bitmap->copyFromBitmap(pressed, URect(0, 0, 12, 10), URect(0, 10, 12, 20));
      else
        bitmap->copyFromBitmap(pressed, URect(0, 0, 10, 12), URect(10, 0, 20, 12));
      pressed->release();
    }
    collection->add(bitmap);
    // The collection holds its own reference after add, so the one from solid is given back.
    bitmap->release();
  }
  return collection;
}

// A panel that notes the name of each message before passing it on to UPanel. The scroll bars are
// its subviews and report to it, so a test can count how often they announced a scroll and its
// end.
class Recorded : public UPanel {
 public:
  Recorded() : UPanel(URect(200, 200, 500, 400), UWindow::kCaption, "bars") {}
  int notify(FMessage& message) override {
    names.push_back(message.getName());
    return UPanel::notify(message);
  }
  std::vector<std::string> names;
};

// Records (time, value) of each change the bar reports to the value's target.
class Changes : public CmObject {
 public:
  explicit Changes(FakeSystem& system) : system_(system), start_(system.ticks) {}
  void update(CmObject* sender, int32_t) override {
    // The cast holds as long as this object is set as the target of values alone. Times count from
    // the construction of the object, so it has to be created right before the press whose timing
    // is checked.
    seen.push_back({system_.ticks - start_, static_cast<UValue*>(sender)->getValue()});
  }
  std::vector<std::pair<uint32_t, int32_t>> seen;

 private:
  FakeSystem& system_;
  uint32_t start_;
};

// Gives each scroll bar test a controller driven by the fake clock, a recording panel and a
// collection of twelve bitmaps. A test places a bar, calls hold to script the mouse and then calls
// onMouseDown, which tracks the mouse until the script lets go of the button.
class BitmapScrollBars : public ::testing::Test {
 protected:
  void SetUp() override {
    controller_ = makeController();
    controller_->setSystem(&system_);
    panel_ = new Recorded;
    collection_ = makeCollection(12);
  }
  void TearDown() override {
    // The script may refer to locals of the test body, which are gone by now, so it is dropped
    // before closing the panel can cause another turn.
    system_.onTurn = nullptr;
    collection_->release();
    panel_->close();
    panel_->release();
    controller_.reset();
    deletePlacement();
  }
  // A vertical bar 120 px long: arrows of 10, a track of 100.
  UBitmapScrollBar* place(UValue* value, int32_t style = UBitmapScrollBar::kVertical,
                          const URect& frame = URect(10, 10, 40, 130)) {
    // The frame is 30 px wide on purpose; the bar narrows itself to the 12 px of its arrows. The
    // panel takes the bar over, so callers get a pointer they must not release.
    auto* bar = new UBitmapScrollBar(frame, "bar", collection_, style, value, true, 2, 4);
    panel_->addSubView(bar);
    return bar;
  }
  UPoint screen(UView* view, int32_t x, int32_t y) {
    UPoint p(x, y);
    return view->localToScreen(p);
  }
  // Holds at a local point from now; moves(t) may move the mouse; released at `until`.
  void hold(UView* view, const UPoint& at, uint32_t until,
            const std::function<void(uint32_t, FakeSystem&)>& moves = nullptr) {
    system_.cursor = screen(view, at.x, at.y);
    system_.buttons = 1;
    // The button is set both in the fake system and in the controller, so the two agree when
    // tracking starts.
    controller_->setEventMouseButtons(1);
    const uint32_t start = system_.ticks;
    system_.onTurn = [start, until, moves](FakeSystem& s) {
      const uint32_t t = s.ticks - start;
      // The move comes before the release, so a move due in the last turn still takes place with
      // the button down.
      if (moves) moves(t, s);
      if (t >= until) s.buttons = 0;
    };
  }

  TurnClock system_;
  std::unique_ptr<UController> controller_;
  Recorded* panel_ = nullptr;
  UBitmapCollection* collection_ = nullptr;
};

TEST_F(BitmapScrollBars, ArrowsStepByATenthAndTheTrackByFiveOverAHundredPixels) {
  auto* value = new UIntValue(0, 1000);
  auto* bar = place(value);
  EXPECT_EQ(bar->getThickness(), 12);
  EXPECT_EQ(bar->getFrameRect().getWidth(), 12) << "narrowed to the arrows' width";
  EXPECT_EQ(bar->getArrowLength(), 10);
  EXPECT_EQ(bar->getTrackLength(), 100);
  // The range of 1000 over a track of 100 px makes one pixel worth 10. An arrow moves by one
  // pixel's worth, the track by five.
  EXPECT_EQ(bar->getLineStep(), 10);
  EXPECT_EQ(bar->getPageStep(), 50);
  // The arrows cover y 0 to 10 and 110 to 120, with the track in between. At value 60 the 8 px
  // thumb starts at about 10 + 60 x 92 / 1000 = 15.5, so a press at 12 lies above it and pages
  // back to 10. The last press is on the upper arrow at the minimum and changes nothing.
  const struct {
    int32_t y;
    int32_t from, to;
  } presses[] = {{115, 0, 10}, {115, 10, 20}, {5, 20, 10}, {80, 10, 60}, {12, 60, 10}, {5, 0, 0}};
  for (const auto& p : presses) {
    value->setValue(p.from);
    // Released after 1 ms, long before the first repeat, so each press makes a single step.
    hold(bar, UPoint(5, p.y), 1);
    bar->onMouseDown(UPoint(5, p.y));
    EXPECT_EQ(value->getValue(), p.to) << "press at " << p.y << " from " << p.from;
  }
  EXPECT_EQ(bar->getPressedPart(), 0);
  int scrolls = 0, dones = 0;
  for (const std::string& name : panel_->names) {
    scrolls += name == "VerticalScroll";
    dones += name == "ScrollDone";
  }
  // Six presses, six of each message: the press that left the value at 0 is reported as well.
  EXPECT_EQ(scrolls, 6);
  EXPECT_EQ(dones, 6);
  value->release();
}

TEST_F(BitmapScrollBars, HoldingTheTrackRepeatsUntilTheThumbReachesTheMouse) {
  auto* value = new UIntValue(0, 1000);
  auto* bar = place(value);
  Changes changes(system_);
  value->setTarget(&changes, 1, false);
  // Held at y 60 until 700 ms, then dragged to y 100.
  hold(bar, UPoint(5, 60), 800, [&](uint32_t t, FakeSystem& s) {
    if (t == 700) s.cursor = screen(bar, 5, 100);
  });
  bar->onMouseDown(UPoint(5, 60));
  system_.onTurn = nullptr;
  // changes is a local object, so the value must stop pointing to it before the test body ends.
  value->setTarget(nullptr, 0, false);
  std::vector<uint32_t> times;
  std::vector<int32_t> values;
  for (const auto& change : changes.seen) {
    times.push_back(change.first);
    values.push_back(change.second);
  }
  ASSERT_GE(times.size(), 4u);
  EXPECT_EQ(times[0], 0u);
  EXPECT_EQ(times[1], 500u);
  EXPECT_EQ(times[2], 520u);
  // The last entry is left out because it comes from the drag. At 450 the thumb covers about 51.4
  // to 59.4 and misses y 60; at 500 it starts at 10 + 500 x 92 / 1000 = 56 and reaches 64, so
  // paging stops there.
  EXPECT_EQ((std::vector<int32_t>(values.begin(), values.end() - 1)),
            (std::vector<int32_t>{50, 100, 150, 200, 250, 300, 350, 400, 450, 500}))
      << "pages until the thumb is under the mouse, then no more";
  // 4 is half the 8 px thumb, 10 the upper arrow and 92 the track less the thumb: 86000 / 92 =
  // 934.8, rounded to 935.
  EXPECT_EQ(values.back(), 935) << "then the thumb follows the mouse: (100 - 4 - 10) x 1000 / 92";
  EXPECT_EQ(bar->getPressedPart(), 0);
  value->release();
}

TEST_F(BitmapScrollBars, ARangeOfZeroFillsTheTrackAndIgnoresDrags) {
  auto* value = new UIntValue(0, 0);
  auto* bar = place(value);
  // Nothing has been drawn yet, so the thumb rectangle is computed explicitly before it is
  // queried.
  bar->computeThumbRect();
  EXPECT_TRUE(bar->thumbFillsTrack());
  EXPECT_EQ(bar->getThumbLength(), 100);
  hold(bar, UPoint(5, 50), 10, [&](uint32_t t, FakeSystem& s) {
    if (t == 5) s.cursor = screen(bar, 5, 110);
  });
  bar->onMouseDown(UPoint(5, 50));
  EXPECT_EQ(value->getValue(), 0);
  Canvas rig(12, 120);
  // A second bar at the origin, so that canvas and bar coordinates are the same. The filled track
  // runs from y 10 to 109 and has a cap at either end.
  auto* drawn = new UBitmapScrollBar(URect(0, 0, 12, 120), "bar", collection_, UBitmapScrollBar::kVertical, value,
                                     true, 2, 4);
  rig.window->addSubView(drawn);
  drawn->draw(URect(0, 0, 12, 120));
  EXPECT_EQ(rig.canvas.at(5, 10), kCap) << "the thumb starts at the track's start";
  EXPECT_EQ(rig.canvas.at(5, 60), kMiddle);
  EXPECT_EQ(rig.canvas.at(5, 109), kCap);
  value->release();
}

TEST_F(BitmapScrollBars, ThirteenBitmapsAddTheEndDecorations) {
  for (int count : {12, 13}) {
    UBitmapCollection* collection = makeCollection(count);
    auto* value = new UIntValue(0, 1000);
    // At the maximum the thumb sits at the far end of the track, which keeps the start of the
    // track free for the decoration at y 10 to 14.
    value->setValue(1000);
    Canvas rig(12, 120);
    auto* bar = new UBitmapScrollBar(URect(0, 0, 12, 120), "bar", collection, UBitmapScrollBar::kVertical, value,
                                     true, 2, 4);
    rig.window->addSubView(bar);
    bar->draw(URect(0, 0, 12, 120));
    EXPECT_EQ((bar->getStyle() & UBitmapScrollBar::kEndDecorations) != 0, count == 13) << count;
    EXPECT_EQ(rig.canvas.at(5, 12) == kDecoration, count == 13) << count;
    EXPECT_EQ(rig.canvas.at(5, 10), count == 13 ? kDecoration : kTrackColour) << count;
    EXPECT_EQ(rig.canvas.at(5, 5), kArrow);
    value->release();
    collection->release();
  }
}

TEST_F(BitmapScrollBars, TheWheelMovesAHundredthAFifthOfThatWithShiftOrOneStep) {
  // Each case starts in the middle. For 1000 that is 500: a hundredth is 10, and a fifth of it
  // with modifier 1 is 2, giving 490 and 498 on a vertical bar. For 100 a hundredth is 1, whose
  // fifth would be less than a step, so the bar still moves by one, from 50 to 51.
  const struct {
    int32_t maximum;
    int32_t style;
    int modifiers;
    int64_t distance;
    int32_t expected;
  } cases[] = {
      {1000, UBitmapScrollBar::kVertical, 0, 1, 490},  // up on a vertical bar scrolls back
      {1000, UBitmapScrollBar::kVertical, 1, 1, 498},
      {1000, UBitmapScrollBar::kVertical, 0, -1, 510},
      {1000, 0, 0, 1, 510},
      {1000, 0, 1, 1, 502},
      {100, UBitmapScrollBar::kVertical, 0, 1, 49},
      {100, 0, 1, 1, 51},
  };
  for (const auto& c : cases) {
    auto* value = new UIntValue(0, c.maximum);
    value->setValue(c.maximum / 2);
    // The horizontal style is 0, so a non-zero style stands for vertical here and below, where it
    // selects the wheel's axis.
    auto* bar = place(value, c.style, c.style ? URect(10, 10, 40, 130) : URect(10, 10, 130, 40));
    controller_->setModifiers(c.modifiers);
    FMessage wheel("Wheel");
    wheel.setInt64("Distance", c.distance);
    wheel.setInt64("Axis", c.style ? 1 : 2);
    EXPECT_EQ(bar->notify(wheel), 1);
    EXPECT_EQ(value->getValue(), c.expected) << c.maximum << " style " << c.style << " modifiers " << c.modifiers;
    // Taken out again so that the next case has the panel to itself.
    panel_->removeSubView(bar);
    value->release();
  }
  controller_->setModifiers(0);
}

TEST_F(BitmapScrollBars, SmallPageSizesAndShortCollectionsAreSafe) {
  // The range is 0..1. With the page counted as 1 the thumb gets 1 / (1 + 1) of the 100 px track.
  for (int32_t page : {-1, 0}) {
    auto* value = new UScrollValue;
    value->setMax(1);
    value->setPageSize(page);
    auto* bar = place(value);
    bar->computeThumbRect();
    EXPECT_FALSE(bar->thumbFillsTrack());
    EXPECT_EQ(bar->getThumbLength(), 50) << "a page of " << page << " counts as 1: 1 x 100 / 2";
    panel_->removeSubView(bar);
    value->release();
  }
  // Collections that stop partway through the parts, combined with a bar that has no value. An
  // index past the end must give a null bitmap and a width of 0, and drawing has to get by without
  // the missing parts.
  for (int count : {0, 1, 3, 7}) {
    UBitmapCollection* collection = makeCollection(count);
    for (int32_t style : {0, int32_t(UBitmapScrollBar::kVertical)}) {
      Canvas rig(40, 40);
      auto* bar = new UBitmapScrollBar(URect(0, 0, 40, 40), "bar", collection, style, nullptr, false, 2, 4);
      rig.window->addSubView(bar);
      EXPECT_EQ(bar->partBitmap(count), nullptr);
      EXPECT_EQ(bar->partWidth(11), 0);
      bar->draw(URect(0, 0, 40, 40));
      // The horizontal parts begin at index 6, so up to six bitmaps hold none of them. With seven
      // there is one horizontal arrow to draw, hence no such check.
      if (style == 0 && count <= 6) {
        EXPECT_TRUE(rig.canvas.marked().empty()) << count << ": a horizontal bar without its bitmaps draws nothing";
      }
    }
    collection->release();
  }
}

// Bitmap texts ---------------------------------------------------------------------------------

constexpr uint32_t kGlyphA = 0xD01010, kGlyphB = 0x1010D0;

// "AB" and "ABCDEFGHIJKLMNOPQRSTUVWXYZ": cells of 5 x 10, A red, B blue, the rest grey; every
// glyph 5 px wide.
UBitmapFont* makeFont() {
  // The full stop is included because shortened texts contain "...", which is drawn and measured
  // with this font as well.
  const char* characters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ.";
  const int columns = 27;
  UDIBitmap* picture = solid(5 * columns, 10, 0x808080);
  UDIBitmap* a = solid(5, 10, kGlyphA);
  UDIBitmap* b = solid(5, 10, kGlyphB);
  picture->copyFromBitmap(a, URect(0, 0, 5, 10), URect(0, 0, 5, 10));
  picture->copyFromBitmap(b, URect(0, 0, 5, 10), URect(5, 0, 10, 10));
  a->release();
  b->release();
  // All 27 cells lie in one row, and the font holds its own reference to the picture, so the
  // test's can go right after.
  auto* font = new UBitmapFont(picture, characters, columns, 5);
  picture->release();
  return font;
}

TEST(BitmapTexts, LongTextsAreShortenedInTheMiddle) {
  UBitmapFont* font = makeFont();
  UBitmapTextDisplay display(URect(0, 0, 100, 12), 0, nullptr, font, "", 0);
  // Each character is 5 px wide, so 20 of them need 100. At 99 the text becomes 8 + 3 + 8
  // characters, 95 px; at 90 that is too wide and 7 + 3 + 7, 85 px, is taken. The answer is false
  // just for the short text and stays true when no candidate fits, so it does not tell whether the
  // text fits.
  const struct {
    const char* text;
    int32_t width;
    bool answer;
    const char* expected;
  } cases[] = {
      {"ABCDEFG", 10, false, "ABCDEFG"},  // 7 characters stay
      {"ABCDEFGHIJKLMNOPQRST", 100, true, "ABCDEFGHIJKLMNOPQRST"},  // fits
      {"ABCDEFGHIJKLMNOPQRST", 99, true, "ABCDEFGH...MNOPQRST"},    // first candidate
      {"ABCDEFGHIJKLMNOPQRST", 90, true, "ABCDEFG...NOPQRST"},      // one less on each side
      {"ABCDEFGHIJKLMNOPQRST", 10, true, "ABCDEFGHIJKLMNOPQRST"},   // none fits
  };
  for (const auto& c : cases) {
    // fitText changes the string in place, so each case works on a copy.
    std::string text(c.text);
    EXPECT_EQ(display.fitText(text, URect(0, 0, c.width, 12)), c.answer) << c.text << " in " << c.width;
    EXPECT_EQ(text, c.expected) << c.text << " in " << c.width;
  }
  font->release();
}

TEST(BitmapTexts, ADisplayWithoutAValueShowsItsTitle) {
  UBitmapFont* font = makeFont();
  const int before = font->getRefCount();
  {
    // The block ends the life of the display, the canvas and the clone before the font is counted
    // again.
    UBitmapTextDisplay display(URect(0, 0, 100, 12), 0, nullptr, font, "AB", 0);
    EXPECT_EQ(font->getRefCount(), before + 1);
    CmText text;
    display.getDisplayText(text);
    EXPECT_STREQ(text.text(), "AB");
    EXPECT_TRUE(display.getBounds().equals(URect(0, 0, 100, 12))) << "the whole frame";
    Canvas rig(100, 12);
    auto* drawn = static_cast<UBitmapTextDisplay*>(display.clone());
    EXPECT_EQ(font->getRefCount(), before + 2);
    drawn->setTextAlignment(UBitmapFont::kLeft | UBitmapFont::kTop);
    // The window takes over the clone's reference. The test never releases the clone, yet the
    // font's count is back at its old value once the window is gone.
    rig.window->addSubView(drawn);
    drawn->draw(URect(0, 0, 100, 12));
    bool red = false, blue = false;
    for (const auto& p : rig.canvas.marked()) {
      red |= rig.canvas.at(p.first, p.second) == kGlyphA;
      blue |= rig.canvas.at(p.first, p.second) == kGlyphB;
    }
    EXPECT_TRUE(red && blue) << "both glyphs of the title";
  }
  EXPECT_EQ(font->getRefCount(), before);
  font->release();
}

TEST(BitmapTexts, ATurnedDisplayReadsFromBottomToTop) {
  registerFrameworkSkin();
  UBitmapFont* font = makeFont();
  Canvas rig(20, 100);
  // A window of its own, with the size of the canvas, because the display gets its image only when
  // its window is opened. It borrows the rig's device to draw into the same canvas.
  auto* window = new UWindow(URect(0, 0, 20, 100), "window");
  window->setDrawDevice(rig.device);
  auto* display = new UBitmapRotateTextDisplay(URect(0, 0, 20, 100), UBitmapRotateTextDisplay::kTurnCcw, nullptr,
                                               font, "AB", 0);
  display->setTextAlignment(UBitmapFont::kLeft | UBitmapFont::kTop);
  EXPECT_EQ(display->getImage(), nullptr) << "no image before the first attachment";
  window->addSubView(display);
  ASSERT_TRUE(window->open());
  ASSERT_NE(display->getImage(), nullptr);
  EXPECT_EQ(display->getImage()->getWidth(), 20);
  EXPECT_EQ(display->getImage()->getHeight(), 100);
  display->draw(URect(0, 0, 20, 100));
  // The start values lie outside any possible result, so a glyph that was not drawn at all fails
  // the checks below.
  int lowestRed = -1, lowestBlue = -1, highest = 100;
  for (const auto& p : rig.canvas.marked()) {
    const uint32_t c = rig.canvas.at(p.first, p.second);
    // Turned this way, the text starts at the bottom: A covers y 91 to 95 and B, the next glyph, y
    // 86 to 90. The larger y is the lower pixel.
    if (c == kGlyphA) lowestRed = std::max(lowestRed, p.second);
    if (c == kGlyphB) lowestBlue = std::max(lowestBlue, p.second);
    if (c == kGlyphA || c == kGlyphB) highest = std::min(highest, p.second);
  }
  EXPECT_EQ(lowestRed, 95) << "the first glyph ends 4 px above the bottom";
  EXPECT_EQ(lowestBlue, 90);
  EXPECT_EQ(highest, 86) << "two glyphs of 5 px";
  // Closed and released while rig still exists, since the window draws through the rig's device.
  window->close();
  window->release();
  font->release();
}

}  // namespace skin_control_tests
