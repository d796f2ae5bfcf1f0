// Separators: the gap they open between two views, drags within the limits (live and with a
// sprite), the double-click reset, the saved "Position", linked groups and parent resizes.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "framework/controls/Registration.h"
#include "framework/controls/SeparatorView.h"
#include "framework/controls/tests/ControlRig.h"
#include "framework/io/Attributes.h"
#include "framework/io/Message.h"
#include "framework/views/Bitmap.h"
#include "framework/views/Controller.h"
#include "framework/views/Scheme.h"
#include "framework/views/WindowKinds.h"
#include "framework/views/tests/DrawFixture.h"

namespace separator_view_tests {

using namespace window_test_support;
using controls_test_support::TurnClock;
using S = USeparatorView;

// A plain vector can be compared and printed by the test macros, so a failure shows the four
// numbers.
std::vector<int32_t> coords(const URect& r) { return {r.left, r.top, r.right, r.bottom}; }

// Counts its frame changes.
class Pane : public UView {
 public:
  Pane(const URect& frame, const char* name) : UView(frame, name) {}
  bool setFrameRect(const URect& rect, bool redraw) override {
    // Compared before the base call, since afterwards the frame is already the new one. Setting an
    // equal frame is not counted, so the tests can tell a real move from a repeated one.
    if (rect.differs(getFrameRect())) ++frameChanges;
    return UView::setFrameRect(rect, redraw);
  }
  int frameChanges = 0;
};

// A parent that may take "Reset Position" itself.
class Holder : public UView {
 public:
  explicit Holder(const URect& frame) : UView(frame, "holder") {}
  // "Reset Position" is counted and answered with the test's choice: 1 means the holder has dealt
  // with it and the bar stays, 0 lets the separator go back by itself. Other messages take the
  // usual way through UView.
  int notify(FMessage& message) override {
    if (message.isName("Reset Position")) {
      ++resets;
      separator = message.getObject("Separator");
      return answer;
    }
    return UView::notify(message);
  }
  int answer = 0;
  int resets = 0;
  CmObject* separator = nullptr;
};

// Two panes and the separator between them in a holder (no window).
struct Pair {
  Holder* holder;
  Pane* first;
  Pane* second;
  S* separator;
  Pair(const URect& f, const URect& s, uint32_t flags, UBitmap* grip = nullptr,
       const URect& all = URect(0, 0, 200, 400))
      : holder(new Holder(all)), first(new Pane(f, "first")), second(new Pane(s, "second")) {
    holder->addSubView(first);
    holder->addSubView(second);
    // The constructor already changes the frames of both panes to open the gap, so their frames
    // differ from those passed in before the separator joins the holder.
    separator = new S(first, second, flags, grip);
    holder->addSubView(separator);
  }
  // The holder owns the three views, so one release takes them down together. A copied Pair would
  // release the same holder twice, which is why copying is deleted below.
  ~Pair() { holder->release(); }
  Pair(const Pair&) = delete;
  Pair& operator=(const Pair&) = delete;
};

TEST(SeparatorViews, TheConstructorOpensTheGapAndPlacesTheBar) {
  struct Case {
    const char* what;
    uint32_t flags;
    URect first, second;
    int32_t gripHeight;  // 0: no grip
    std::vector<int32_t> firstAfter, secondAfter, bar;
  };
  const URect top(0, 0, 200, 100), below(0, 100, 200, 300);
  // A plain gap is 4, half taken from each pane: 100 becomes 98 and 102. A thin one is 2. Keeping
  // one pane leaves its edge at 100 and takes 5 from the other. Overlapping panes meet in the
  // middle first, (110 + 100) / 2 = 105, and open to 103 and 107. A gap of 10 that is already wide
  // enough stays. A grip sets the gap to its height of 8. Across its direction the bar spans what
  // both panes share, as 20 to 150 shows.
  const Case cases[] = {
      {"touching", S::kHorizontal, top, below, 0, {0, 0, 200, 98}, {0, 102, 200, 300}, {0, 98, 200, 102}},
      {"thin", S::kHorizontal | S::kThin, top, below, 0, {0, 0, 200, 99}, {0, 101, 200, 300}, {0, 99, 200, 101}},
      {"keep first", S::kHorizontal | S::kKeepFirst, top, below, 0, {0, 0, 200, 100}, {0, 105, 200, 300}, {0, 100, 200, 105}},
      {"keep second", S::kHorizontal | S::kKeepSecond, top, below, 0, {0, 0, 200, 95}, {0, 100, 200, 300}, {0, 95, 200, 100}},
      {"overlap removed first", S::kHorizontal, URect(0, 0, 200, 110), below, 0, {0, 0, 200, 103}, {0, 107, 200, 300}, {0, 103, 200, 107}},
      {"wide gap kept", S::kHorizontal, URect(0, 0, 200, 90), below, 0, {0, 0, 200, 90}, {0, 100, 200, 300}, {0, 90, 200, 100}},
      {"narrower second", S::kHorizontal, top, URect(20, 100, 150, 300), 0, {0, 0, 200, 98}, {20, 102, 150, 300}, {20, 98, 150, 102}},
      {"grip height", S::kHorizontal, top, below, 8, {0, 0, 200, 96}, {0, 104, 200, 300}, {0, 96, 200, 104}},
      {"grip, keep first", S::kHorizontal | S::kKeepFirst, top, below, 8, {0, 0, 200, 100}, {0, 108, 200, 300}, {0, 100, 200, 108}},
      {"vertical", 0, URect(0, 0, 100, 50), URect(100, 0, 300, 60), 0, {0, 0, 98, 50}, {102, 0, 300, 60}, {98, 0, 102, 50}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    UBitmap* grip = c.gripHeight ? UBitmap::createDibSection(12, c.gripHeight) : nullptr;
    // Only the bitmap's height varies in this table, and a vertical bar would take its gap from
    // the other dimension, so a vertical row with a grip is refused.
    if (grip && !(c.flags & S::kHorizontal)) FAIL() << "the table's grips are horizontal";
    Pair pair(c.first, c.second, c.flags, grip);
    EXPECT_EQ(coords(pair.first->getFrameRect()), c.firstAfter);
    EXPECT_EQ(coords(pair.second->getFrameRect()), c.secondAfter);
    EXPECT_EQ(coords(pair.separator->getFrameRect()), c.bar);
    // The limit is 35 on both sides when nothing else is set, whatever the flags of the row.
    EXPECT_EQ(pair.separator->getFirstLimit(), 35);
    EXPECT_EQ(pair.separator->getSecondLimit(), 35);
    if (grip) {
      // One reference comes from creating the bitmap and belongs to the test; the other is the
      // separator's, which lasts until pair goes out of scope.
      EXPECT_EQ(grip->getRefCount(), 2) << "the separator holds one";
      grip->release();
    }
  }
}

TEST(SeparatorViews, AttachmentsMakeOneSideStickAndCopiesHoldTheirOwnGrip) {
  struct Case {
    uint32_t flags;
    uint32_t first, second, bar;
  };
  // The bar carries the same attachment as one of its panes: the first by default, the second with
  // kSecondSticks. The remaining pane has 0xF00 in each row.
  const Case cases[] = {
      {S::kHorizontal, 0x700, 0xF00, 0x700},
      {S::kHorizontal | S::kSecondSticks, 0xF00, 0xD00, 0xD00},
      {0, 0xB00, 0xF00, 0xB00},
      {S::kSecondSticks, 0xF00, 0xE00, 0xE00},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    // The second pane lies below or to the right according to the flags, so that the panes touch
    // in the direction the bar divides.
    Pair pair(URect(0, 0, 100, 100), c.flags & S::kHorizontal ? URect(0, 100, 100, 300) : URect(100, 0, 300, 100),
              c.flags);
    EXPECT_EQ(pair.first->getAttachment(), c.first);
    EXPECT_EQ(pair.second->getAttachment(), c.second);
    EXPECT_EQ(pair.separator->getAttachment(), c.bar);
    EXPECT_TRUE(pair.separator->getFlags() & UView::kSaveState);
  }

  UBitmap* grip = UBitmap::createDibSection(4, 4);
  {
    Pair pair(URect(0, 0, 100, 100), URect(0, 100, 100, 300), S::kHorizontal | S::kResetOnDoubleClick, grip);
    CmText tip;
    pair.separator->getTooltip(tip);
    EXPECT_EQ(std::string(tip.text()), "Reset Position with a Double Click");
    // The grip's count follows the owners: 1 from its creation, 2 with the separator, 3 with the
    // clone, back to 2 when the clone goes, and 1 when the pair leaves this block.
    CmObject* copy = pair.separator->clone();
    EXPECT_EQ(grip->getRefCount(), 3);
    EXPECT_STREQ(copy->getClassName(), "USeparatorView");
    EXPECT_EQ(static_cast<S*>(copy)->getSeparatorFlags(), pair.separator->getSeparatorFlags());
    copy->release();
    EXPECT_EQ(grip->getRefCount(), 2);
  }
  EXPECT_EQ(grip->getRefCount(), 1);
  grip->release();

  // Each limit is fixed from the other view's width by its flag.
  Pair fromFirst(URect(0, 0, 60, 100), URect(0, 100, 90, 300), S::kHorizontal | S::kSecondFromFirst);
  // With kSecondFromFirst the second limit is the first pane's width, 60, although the bar is
  // horizontal. Setting it by hand has no effect, while the first limit can still be set.
  EXPECT_EQ(fromFirst.separator->getSecondLimit(), 60);
  fromFirst.separator->setSecondLimit(10);
  fromFirst.separator->setFirstLimit(12);
  EXPECT_EQ(fromFirst.separator->getSecondLimit(), 60);
  EXPECT_EQ(fromFirst.separator->getFirstLimit(), 12);
  Pair fromSecond(URect(0, 0, 60, 100), URect(0, 100, 90, 300), S::kHorizontal | S::kFirstFromSecond);
  // The same rule the other way round: the first limit is the second pane's width, 90.
  EXPECT_EQ(fromSecond.separator->getFirstLimit(), 90);
  fromSecond.separator->setFirstLimit(10);
  EXPECT_EQ(fromSecond.separator->getFirstLimit(), 90);
}

TEST(SeparatorViews, MovingShiftsTheEdgesTheMovedViewsAndTheBar) {
  Pair pair(URect(0, 0, 200, 100), URect(0, 100, 200, 300), S::kHorizontal);
  // These start away from the gap: the bottom at 80 and the top at 130. Joining a side with true
  // pulls the edge that faces the bar to the gap, to 98 and 102, and leaves the far edge alone.
  auto* extraFirst = new Pane(URect(0, 0, 50, 80), "extra first");
  auto* extraSecond = new Pane(URect(0, 130, 50, 200), "extra second");
  auto* riding = new Pane(URect(60, 90, 80, 110), "riding");
  for (UView* v : {static_cast<UView*>(extraFirst), static_cast<UView*>(extraSecond), static_cast<UView*>(riding)})
    pair.holder->addSubView(v);
  pair.separator->addFirstView(extraFirst, true);
  pair.separator->addSecondView(extraSecond, true);
  pair.separator->addMovedView(riding);
  EXPECT_EQ(coords(extraFirst->getFrameRect()), (std::vector<int32_t>{0, 0, 50, 98})) << "aligned";
  EXPECT_EQ(coords(extraSecond->getFrameRect()), (std::vector<int32_t>{0, 102, 50, 200}));
  // A move of -20 shifts the edges facing the bar, 98 to 78 and 102 to 82, so views on the first
  // side shrink and views on the second grow. A moved view keeps its size and shifts as a whole,
  // from 90..110 to 70..90.
  EXPECT_TRUE(pair.separator->moveBy(-20, false));
  EXPECT_EQ(coords(pair.first->getFrameRect()), (std::vector<int32_t>{0, 0, 200, 78}));
  EXPECT_EQ(coords(extraFirst->getFrameRect()), (std::vector<int32_t>{0, 0, 50, 78}));
  EXPECT_EQ(coords(pair.second->getFrameRect()), (std::vector<int32_t>{0, 82, 200, 300}));
  EXPECT_EQ(coords(extraSecond->getFrameRect()), (std::vector<int32_t>{0, 82, 50, 200}));
  EXPECT_EQ(coords(riding->getFrameRect()), (std::vector<int32_t>{60, 70, 80, 90}));
  EXPECT_EQ(coords(pair.separator->getFrameRect()), (std::vector<int32_t>{0, 78, 200, 82}));
  // The position is the near edge of the bar, here its top, not its middle.
  EXPECT_EQ(pair.separator->getPosition(), 78);
}

TEST(SeparatorViews, ARestoredPositionMovesTheBarWithinTheDragRange) {
  struct Case {
    const char* what;
    bool stored;
    int64_t position;
    int32_t expected;
  };
  // The panes meet at 122, so the bar starts at 120. The range for its top runs from the first
  // limit, 35, to 400 - 35 = 365. The low 32 bits of 1 << 40 are zero, so a position cut to 32
  // bits would end at 35 instead of 365.
  const Case cases[] = {
      {"150 from 120", true, 150, 150},
      {"the same", true, 120, 120},
      {"missing", false, 0, 120},
      {"below the first limit", true, -50, 35},
      {"beyond the second limit", true, 100000, 365},
      {"far outside 32 bits", true, int64_t(1) << 40, 365},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Pair pair(URect(0, 0, 200, 122), URect(0, 122, 200, 400), S::kHorizontal);
    ASSERT_EQ(pair.separator->getPosition(), 120);
    auto* attributes = new FAttributes;
    if (c.stored) attributes->setInt("Position", c.position);
    // Restoring succeeds even without a stored "Position"; the bar then stays where the
    // constructor put it.
    EXPECT_TRUE(pair.separator->restoreState(*attributes));
    EXPECT_EQ(pair.separator->getPosition(), c.expected);
    EXPECT_EQ(pair.first->getFrameRect().bottom, c.expected);
    EXPECT_EQ(pair.second->getFrameRect().top, c.expected + 4);
    // Building the pair changes the first pane once, from 122 to 120. A position that is missing
    // or the same must add no second change.
    EXPECT_EQ(pair.first->frameChanges, c.expected == 120 ? 1 : 2) << "the construction, then one move";
    attributes->release();

    // What is saved afterwards is the clamped position, not the number that was read: 100000 comes
    // back as 365.
    auto* saved = new FAttributes;
    EXPECT_TRUE(pair.separator->storeState(*saved));
    int64_t position = 0;
    EXPECT_TRUE(saved->getInt64("Position", position));
    EXPECT_EQ(position, c.expected);
    saved->release();
  }
}

TEST(SeparatorViews, ALinkedGroupMovesTheSeparatorsAboveAlong) {
  auto* holder = new Holder(URect(0, 0, 200, 600));
  std::vector<Pane*> panes;
  for (int i = 0; i < 4; ++i) {
    // Panes of 100 each with a last one of 300, so the three bars come to lie at 98, 198 and 298.
    panes.push_back(new Pane(URect(0, i * 100, 200, i == 3 ? 600 : (i + 1) * 100), "pane"));
    holder->addSubView(panes.back());
  }
  std::vector<S*> bars;
  for (int i = 0; i < 3; ++i) bars.push_back(new S(panes[i], panes[i + 1], S::kHorizontal | S::kLinked, nullptr));
  // Added bottom first: the group is sorted by top, not by the list's order.
  for (int i = 2; i >= 0; --i) holder->addSubView(bars[i]);
  // A group holds the separators above the bar and not the bar itself, so the topmost has an empty
  // one.
  EXPECT_EQ(bars[2]->getLinkedGroup(), (std::vector<S*>{bars[0], bars[1]}));
  EXPECT_TRUE(bars[0]->getLinkedGroup().empty());

  // The lower bound leaves the top pane its limit: 298 - (98 - 35).
  int32_t lo = 0, hi = 0;
  ASSERT_TRUE(bars[2]->getDragRange(lo, hi));
  EXPECT_EQ(lo, 235);
  // The upper end looks at the bar's own second pane: 600 - 35 = 565.
  EXPECT_EQ(hi, 565);

  // The whole group moves by the same amount, so a pane between two bars keeps its size: the
  // second one goes from 102..198 to 82..178. The bottom pane takes up the difference.
  bars[2]->moveBy(-20, false);
  EXPECT_EQ(bars[0]->getPosition(), 78);
  EXPECT_EQ(bars[1]->getPosition(), 178);
  EXPECT_EQ(bars[2]->getPosition(), 278);
  EXPECT_EQ(coords(panes[1]->getFrameRect()), (std::vector<int32_t>{0, 82, 200, 178}));
  bars[2]->moveBy(30, false);
  EXPECT_EQ(bars[0]->getPosition(), 108);
  EXPECT_EQ(bars[1]->getPosition(), 208);
  EXPECT_EQ(bars[2]->getPosition(), 308);
  // The link works upwards only: moving the top bar leaves those below it alone, and the pane
  // under it grows from 112..208 to 102..208.
  bars[0]->moveBy(-10, false);
  EXPECT_EQ(bars[0]->getPosition(), 98) << "nothing above the top one";
  EXPECT_EQ(bars[1]->getPosition(), 208);
  holder->release();
}

TEST(SeparatorViews, AParentResizeKeepsTheLimitsWhenBothCanBeMet) {
  struct Case {
    const char* what;
    uint32_t flags;
    int32_t height;  // the holder's new height (from 300)
    int32_t position;
  };
  // At height 120 the second pane would keep 120 - 102 = 18, so the bar goes up to 120 - 35 - 4 =
  // 81. At 60 both limits and the bar need 35 + 4 + 35 = 74, so nothing is corrected and 98 stays.
  // With kSecondSticks the bar follows the bottom edge, 98 - 100 = -2, and is brought back to 35.
  const Case cases[] = {
      {"second below its limit", S::kHorizontal, 120, 81},
      {"both limits cannot be met", S::kHorizontal, 60, 98},
      {"first below its limit", S::kHorizontal | S::kSecondSticks, 200, 35},
      {"room enough", S::kHorizontal, 250, 98},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Pair pair(URect(0, 0, 200, 100), URect(0, 100, 200, 300), c.flags, nullptr, URect(0, 0, 200, 300));
    pair.holder->setFrameRect(URect(0, 0, 200, c.height), false);
    EXPECT_EQ(pair.separator->getPosition(), c.position);
    EXPECT_EQ(pair.first->getFrameRect().bottom, c.position);
    // The gap of 4 must survive the correction, so the second pane's edge has to move together
    // with the bar.
    EXPECT_EQ(pair.second->getFrameRect().top, c.position + 4);
  }
}

// Records the separator bars the views ask for.
class BarScheme : public UScheme {
 public:
  // Draws nothing: it keeps the rectangle and the direction it was asked for, so the test can
  // compare the requests instead of pixels.
  void drawSeparatorBar(UDrawPort&, const URect& rect, bool vertical) override {
    bars.push_back({coords(rect), vertical});
  }
  std::vector<std::pair<std::vector<int32_t>, bool>> bars;
};

TEST(SeparatorViews, TheSchemeDrawsTheBarUnlessItIsThin) {
  auto* scheme = new BarScheme;
  UScheme::setCurrent(scheme);
  Pair horizontal(URect(0, 0, 200, 100), URect(0, 100, 200, 300), S::kHorizontal);
  horizontal.separator->draw(URect(0, 0, 200, 4));
  Pair vertical(URect(0, 0, 100, 50), URect(100, 0, 300, 50), 0);
  vertical.separator->draw(URect(0, 0, 4, 50));
  // The thin bar is drawn last and must add nothing, so the expected list ends after two entries.
  Pair thin(URect(0, 0, 200, 100), URect(0, 100, 200, 300), S::kHorizontal | S::kThin);
  thin.separator->draw(URect(0, 0, 200, 2));
  // The current scheme is shared by the whole program, so it is put back before the test gives up
  // its reference. The recorded bars are read in between, while the scheme is still alive.
  UScheme::setCurrent(nullptr);
  EXPECT_EQ(scheme->bars, (std::vector<std::pair<std::vector<int32_t>, bool>>{
                              {{0, 0, 200, 4}, false}, {{0, 0, 4, 50}, true}}));
  scheme->release();
}

// A window drawing into a white DIB, with panes 0..20 and 20..40 (ten wide) and the separator
// between them, its grip four high: the bar is (0, 18, 10, 22).
struct GripRig {
  // Members are built in this order, and the device needs the canvas's DC, so canvas has to stay
  // first. It is also destroyed last, after the destructor's body has released the device and the
  // window.
  DibCanvas canvas{16, 48};
  UWindow* window = new UWindow(URect(0, 0, 16, 48), nullptr);
  UPhysicalDrawDevice* device = new UPhysicalDrawDevice(canvas.dc());
  S* separator = nullptr;
  GripRig(uint32_t flags, UBitmap* grip) {
    window->setDrawDevice(device);
    auto* first = new UView(URect(0, 0, 10, 20), "first");
    auto* second = new UView(URect(0, 20, 10, 40), "second");
    window->addSubView(first);
    window->addSubView(second);
    separator = new S(first, second, flags, grip);
    window->addSubView(separator);
  }
  ~GripRig() {
    device->release();
    window->release();
  }
  GripRig(const GripRig&) = delete;
  GripRig& operator=(const GripRig&) = delete;
  // The bar's middle row after drawing the update, x 0..10 (one beyond the bar).
  std::vector<uint32_t> drawnRow(const URect& update) {
    // The update is given in the separator's own coordinates, while the pixels are read in the
    // canvas's: the bar starts at 18 there, so row 20 is local row 2.
    separator->draw(update);
    std::vector<uint32_t> row;
    for (int x = 0; x <= 10; ++x) row.push_back(canvas.at(x, 20));
    return row;
  }
};

TEST(SeparatorViews, AGripIsStretchedOrTiledAlongTheBarWhereTheUpdateMeetsIt) {
  // Four columns of their own colour, four pixels high: the bar between the panes is as high.
  const uint32_t c0 = 0x102030, c1 = 0x405060, c2 = 0x708090, c3 = 0xA0B0C0, W = 0xFFFFFF;
  const uint32_t columns[4] = {c0, c1, c2, c3};
  UBitmap* grip = UBitmap::createDibSection(4, 4);
  // The bitmap is four pixels wide, so i % 4 is the column and every row gets the same four
  // colours.
  for (int i = 0; i < 16; ++i) grip->bits()[i] = columns[i % 4];
  struct Case {
    const char* what;
    uint32_t flags;
    URect update;
    std::vector<uint32_t> row;  // 0 where any colour will do
  };
  // Tiles start over every 4 pixels, so a bar of 10 takes two whole ones and two columns of a
  // third. The update chooses tiles and does not cut them: 0..3 meets the first tile, which is
  // drawn whole up to c3 at x = 3. In each row x = 10 stays white because it lies outside the bar.
  const Case cases[] = {
      {"tiled", S::kHorizontal | S::kTiledGrip, URect(0, 0, 10, 4), {c0, c1, c2, c3, c0, c1, c2, c3, c0, c1, W}},
      {"tiled, the first tile's update", S::kHorizontal | S::kTiledGrip, URect(0, 0, 3, 4),
       {c0, c1, c2, c3, W, W, W, W, W, W, W}},
      {"stretched: the ends keep the end columns", S::kHorizontal, URect(0, 0, 10, 4), {c0, 0, 0, 0, 0, 0, 0, 0, 0, c3, W}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GripRig rig(c.flags, grip);
    ASSERT_EQ(coords(rig.separator->getFrameRect()), (std::vector<int32_t>{0, 18, 10, 22}));
    std::vector<uint32_t> row = rig.drawnRow(c.update);
    // Where the row expects 0 the drawn pixel is blanked as well, so the mixed colours inside a
    // stretched grip do not matter. The end columns and the white pixel beyond the bar are still
    // compared.
    for (size_t x = 0; x < row.size(); ++x)
      if (c.row[x] == 0) row[x] = 0;
    EXPECT_EQ(row, c.row);
  }
  // Each rig has released its separator by now, so the test's own reference is the one left.
  EXPECT_EQ(grip->getRefCount(), 1);
  grip->release();
}

// Hears the manipulation messages.
class Panel : public UPanel {
 public:
  Panel() : UPanel(URect(200, 200, 560, 560), UWindow::kCaption, "separators") {}
  // Notes the name first and then lets UPanel answer, so listening does not change how the
  // separator is treated.
  int notify(FMessage& message) override {
    names.push_back(message.getName());
    return UPanel::notify(message);
  }
  std::vector<std::string> names;
};

class SeparatorDrags : public ::testing::Test, protected controls_test_support::ControlRig<Panel> {
 protected:
  SeparatorDrags() { registerFrameworkControls(); }
  void open() { ASSERT_TRUE(panel_->open()); }
  // Builds the usual pair in the panel, with the bar at 98..102. The names are cleared at the end,
  // so a test sees the messages of its own actions and none from the setting up.
  void place(uint32_t flags) {
    first_ = new Pane(URect(0, 0, 200, 100), "first");
    second_ = new Pane(URect(0, 100, 200, 300), "second");
    panel_->addSubView(first_);
    panel_->addSubView(second_);
    separator_ = new S(first_, second_, flags, nullptr);
    panel_->addSubView(separator_);
    panel_->names.clear();
  }
  void unplace() {
    // The separator goes first, as it works on the two panes. The three pointers are not reset, so
    // place() has to run before they are used again.
    for (UView* v : {static_cast<UView*>(separator_), static_cast<UView*>(first_), static_cast<UView*>(second_)}) {
      panel_->removeSubView(v);
    }
  }
  // Holds the left button on the bar at local (50, 2) and moves the mouse through the panel
  // heights ys, one a turn; lets go after the last one. Records the first pane's bottom each turn.
  void drag(const std::vector<int32_t>& ys) {
    const UPoint at = controls_test_support::screenPoint(*separator_, 50, 2);
    seen_.clear();
    // The button is held one turn longer than there are heights, so the last height is still seen
    // before the release. Turns count from 1 for the movement, hence ys[t - 1], and the pane's
    // bottom is noted before the cursor moves on.
    controls_test_support::holdButtons(system_, *controller_, at, 1, uint32_t(ys.size() + 1),
                                       [this, ys](uint32_t t, FakeSystem& s) {
                                         seen_.push_back(first_->getFrameRect().bottom);
                                         if (t >= 1 && t <= ys.size())
                                           s.cursor = controls_test_support::screenPoint(*panel_, 50, ys[t - 1]);
                                       });
    EXPECT_TRUE(separator_->onMouseDown(UPoint(50, 2)));
    // Taken out again so that later turns of the loop neither move the cursor nor add to seen_.
    system_.onTurn = nullptr;
  }
  Pane* first_ = nullptr;
  Pane* second_ = nullptr;
  S* separator_ = nullptr;
  std::vector<int32_t> seen_;
};

TEST_F(SeparatorDrags, DragsStopAtTheLimitsLiveOrOnceAtTheRelease) {
  struct Case {
    const char* what;
    uint32_t flags;
    std::vector<int32_t> ys;  // mouse heights in the panel; the bar's top is 2 above
    int32_t end;
  };
  // The press is 2 below the bar's top, so a mouse height y asks for y - 2, held between 35 and
  // 300 - 35 = 265. The way 60, 10, 200, 500, 120 thus passes 58, 35, 198 and 265 and ends at 118.
  const Case cases[] = {
      {"up to the first limit", S::kHorizontal | S::kLiveDrag, {60, 10, 0}, 35},
      {"down to the second limit", S::kHorizontal | S::kLiveDrag, {200, 500}, 265},
      {"there and back", S::kHorizontal | S::kLiveDrag, {60, 10, 200, 500, 120}, 118},
      {"sprite up", S::kHorizontal, {60, 10, 0}, 35},
      {"sprite there and back", S::kHorizontal, {60, 10, 200, 500, 120}, 118},
      {"sprite back where it was", S::kHorizontal, {60, 100}, 98},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    place(c.flags);
    // Taken after place(), so that the change made by the separator's constructor is not counted
    // as part of the drag.
    const int before = first_->frameChanges;
    drag(c.ys);
    EXPECT_EQ(separator_->getPosition(), c.end);
    EXPECT_EQ(first_->getFrameRect().bottom, c.end);
    EXPECT_EQ(second_->getFrameRect().top, c.end + 4);
    // A drag is bracketed by one pair of messages, however many steps it has and whether it is
    // live or not.
    EXPECT_EQ(panel_->names, (std::vector<std::string>{"Begin Manipulation", "End Manipulation"}));
    EXPECT_FALSE(separator_->getSeparatorFlags() & S::kDragging);
    // Distinct clamped positions the drag passed through.
    std::vector<int32_t> stops;
    int32_t last = 98;
    for (int32_t y : c.ys) {
      const int32_t q = std::min(std::max(y - 2, 35), 265);
      // A step that is clamped to the same position as the one before moves nothing: 60, 10, 0
      // gives 58, 35, 35 and so two moves, not three.
      if (q != last) stops.push_back(q);
      last = q;
    }
    if (c.flags & S::kLiveDrag) {
      EXPECT_EQ(first_->frameChanges - before, int(stops.size())) << "one move a mouse step";
    } else {
      // With a sprite the panes wait for the release and then change once, or not at all when the
      // bar ends where it began.
      EXPECT_EQ(first_->frameChanges - before, c.end == 98 ? 0 : 1) << "one move at the release";
      for (int32_t bottom : seen_) EXPECT_EQ(bottom, 98) << "only the sprite moves while dragging";
    }
    unplace();
  }
}

TEST_F(SeparatorDrags, ADoubleClickResetsUnlessTheParentTakesIt) {
  open();  // the home position is taken when the bar comes into a shown window
  place(S::kHorizontal | S::kLiveDrag | S::kResetOnDoubleClick);
  EXPECT_EQ(separator_->getHomePosition(), 98);
  // Moved away from the home position, since a reset from 98 to 98 would show nothing.
  separator_->moveBy(40, false);
  ASSERT_EQ(separator_->getPosition(), 138);
  // A double click: the second press waits in the queue where the first one was.
  auto doubleClick = [this] {
    system_.cursor = controls_test_support::screenPoint(*separator_, 5, 2);
    system_.buttons = 1;
    controller_->setMouseDownPosition(system_.cursor, system_.ticks);
    // The point is in the panel's coordinates: the bar was moved to 138 and the press is 2 below
    // its top, so 140. The holder used later lies at the panel's origin, so the same numbers fit
    // there too.
    PostMessageA(HWND(panel_->getNativeWindow()), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 140));
    EXPECT_TRUE(separator_->onMouseDown(UPoint(5, 2)));
    // The button is up again, so the next double click starts from a fresh press.
    system_.buttons = 0;
  };
  doubleClick();
  EXPECT_EQ(separator_->getPosition(), 98);
  EXPECT_EQ(panel_->names, std::vector<std::string>{"Reset Position"}) << "asked, and no drag";
  unplace();

  // Inside a holder that answers 1 the bar stays.
  auto* holder = new Holder(URect(0, 0, 300, 340));
  // The holder joins the open panel before it is filled, so the new separator takes its home
  // position, 98, when it is added and before it is moved.
  panel_->addSubView(holder);
  first_ = new Pane(URect(0, 0, 200, 100), "first");
  second_ = new Pane(URect(0, 100, 200, 300), "second");
  holder->addSubView(first_);
  holder->addSubView(second_);
  separator_ = new S(first_, second_, S::kHorizontal | S::kResetOnDoubleClick, nullptr);
  holder->addSubView(separator_);
  separator_->moveBy(40, false);
  holder->answer = 1;
  doubleClick();
  EXPECT_EQ(holder->resets, 1);
  EXPECT_EQ(holder->separator, separator_);
  EXPECT_EQ(separator_->getPosition(), 138);
  // The bar is still at 138 after the refusal, so the same double click can now show the other
  // answer.
  holder->answer = 0;
  doubleClick();
  EXPECT_EQ(holder->resets, 2);
  EXPECT_EQ(separator_->getPosition(), 98);
  // Removing the holder takes the panes and the separator with it, so unplace() is not used here.
  panel_->removeSubView(holder);
}

TEST_F(SeparatorDrags, ALockedBarTakesNoClickAndShowsNoCursor) {
  place(S::kHorizontal | S::kLocked);
  // A locked bar answers false to entering and pressing alike, and the panel hears of no
  // manipulation.
  EXPECT_FALSE(separator_->onMouseEnter(UPoint(1, 1)));
  EXPECT_FALSE(separator_->onMouseDown(UPoint(1, 1)));
  EXPECT_TRUE(panel_->names.empty());
  unplace();

  place(S::kHorizontal);
  EXPECT_TRUE(separator_->onMouseEnter(UPoint(1, 1)));
  // Entering an unlocked bar makes it the controller's cursor view and sets a cursor; leaving puts
  // the cursor back to null.
  EXPECT_EQ(controller_->getCursorView(), separator_);
  EXPECT_NE(controller_->getCursor(), nullptr);
  EXPECT_TRUE(separator_->onMouseLeave(UPoint(1, 1)));
  EXPECT_EQ(controller_->getCursor(), nullptr) << "the arrow again";
  unplace();

  // Without a window a click is not taken.
  Pair loose(URect(0, 0, 200, 100), URect(0, 100, 200, 300), S::kHorizontal);
  EXPECT_FALSE(loose.separator->onMouseDown(UPoint(1, 1)));
}

}  // namespace separator_view_tests
