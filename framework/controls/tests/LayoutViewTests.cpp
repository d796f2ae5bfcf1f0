/*
 * Checks the views that arrange their sub views, and the dialog controller record. An alternative
 * view shows the one page its value selects, moves focus and messages with it, and can pass its
 * new size on to its parents. An align view places its first sub view, or fits the second around
 * the first, whenever sub views or sizes change. The alternative view tests share one value and a
 * log written by the pages, while the others build their views on the spot.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "framework/controls/DialogController.h"
#include "framework/controls/LayoutViews.h"
#include "framework/controls/Registration.h"
#include "framework/controls/RowColumn.h"
#include "framework/controls/tests/ControlRig.h"
#include "framework/io/Message.h"
#include "framework/views/values/ValueKinds.h"

namespace layout_view_tests {

using controls_test_support::ControlRig;

// A page that records the messages and focus changes it receives.
class Page : public UView {
 public:
  Page(const URect& frame, std::vector<std::string>& log, const char* name)
      : UView(frame, name), log_(log) {}
  // Answers 1 for whatever arrives, so a 0 from the alternative view means that no page was asked.
  // The entries read like p2:KeyDown.
  int notify(FMessage& message) override {
    log_.push_back(std::string(getName().text()) + ":" + message.getName());
    return 1;
  }
  void focusLost() override { log_.push_back(std::string(getName().text()) + ":focusLost"); }

 private:
  std::vector<std::string>& log_;
};

bool shown(const UView* view) { return (view->getFlags() & UView::kVisible) != 0; }

class AlternativeViews : public ::testing::Test, protected ControlRig<> {
 protected:
  AlternativeViews() : ControlRig(URect(300, 300, 600, 500), UWindow::kCaption, "pages") {}
  void SetUp() override {
    registerFrameworkControls();
    ASSERT_TRUE(panel_->open());
    // The range 1..4 is one longer than the three pages, so 4 is a valid value that selects no
    // page.
    value_ = new UIntValue(1, 4);
    value_->setValue(1);
  }
  void TearDown() override { value_->release(); }

  // An alternative view with pages 30 x 20, 50 x 40 and 70 x 10 at (10, 10) in parent.
  UAlternateView* make(uint32_t options, UView* parent) {
    // The frame is 30 x 20, the same size as the first page, so showing page 1 with kResizeToChild
    // changes nothing.
    auto* view = new UAlternateView(URect(10, 10, 40, 30), value_, options);
    const int32_t sizes[3][2] = {{30, 20}, {50, 40}, {70, 10}};
    const char* names[3] = {"p1", "p2", "p3"};
    for (int i = 0; i < 3; ++i) {
      auto* page = new Page(URect(0, 0, sizes[i][0], sizes[i][1]), log_, names[i]);
      view->addSubView(page);
    }
    // The pages are already in place when the view joins its parent, which owns it from then on.
    parent->addSubView(view);
    return view;
  }
  void select(UAlternateView* view, int32_t value) {
    value_->setValue(value);
    // The change notice is sent by hand, so the result does not hang on how or when the value
    // reports its change.
    view->update(value_, UValue::kHintChanged);
  }

  UIntValue* value_ = nullptr;
  std::vector<std::string> log_;
};

TEST_F(AlternativeViews, TheValueShowsOneSubViewNumberedFromTheMinimum) {
  struct Row {
    int32_t value;
    uint32_t options;
    int shownIndex;  // -1: none
  };
  // The index is the value minus the minimum: 1 gives page 0 and 3 gives page 2. Value 4 gives 3,
  // past the last page, so nothing is shown unless kLimitLast holds it at page 2.
  const Row rows[] = {
      {1, 0, 0}, {2, 0, 1}, {3, 0, 2}, {4, 0, -1}, {4, UAlternateView::kLimitLast, 2},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << "value " << row.value << " options " << row.options);
    UAlternateView* view = make(row.options, panel_);
    select(view, row.value);
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(shown(view->getSubView(i)), i == row.shownIndex) << i;
      // A hidden page has to be disabled as well as invisible.
      EXPECT_EQ(view->getSubView(i)->isEnabled(), i == row.shownIndex) << i;
    }
    EXPECT_EQ(view->getShownView(), row.shownIndex < 0 ? nullptr : view->getSubView(row.shownIndex));
    panel_->removeSubView(view);
  }
}

TEST_F(AlternativeViews, ANewSubViewIsShownOrHiddenAtOnce) {
  // Value 2 selects index 1, so the first page added has to be hidden and the second shown, both
  // without a further change of the value.
  value_->setValue(2);
  auto* view = new UAlternateView(URect(0, 0, 50, 50), value_, 0);
  panel_->addSubView(view);
  auto* first = new Page(URect(0, 0, 10, 10), log_, "p1");
  view->addSubView(first);
  EXPECT_FALSE(shown(first));
  auto* second = new Page(URect(0, 0, 10, 10), log_, "p2");
  view->addSubView(second);
  EXPECT_TRUE(shown(second));
  EXPECT_TRUE(second->isEnabled());
}

TEST_F(AlternativeViews, TheWheelIsNeverTakenAndOtherMessagesReachOnlyTheShownPage) {
  UAlternateView* view = make(0, panel_);
  select(view, 2);
  FMessage wheel("Wheel");
  wheel.setInt64("Distance", 1);
  EXPECT_EQ(view->notify(wheel), 0);
  EXPECT_EQ(value_->getValue(), 2) << "the wheel leaves the selection";
  FMessage key("KeyDown");
  EXPECT_EQ(view->notify(key), 1);
  FMessage menu("MenuCommand");
  view->notify(menu);
  // The exact comparison also proves that the wheel reached no page and that p1 and p3 saw
  // nothing, since a page logs each message it gets.
  EXPECT_EQ(log_, (std::vector<std::string>{"p2:KeyDown", "p2:MenuCommand"}));
  // Value 4 selects no page, so the message has nowhere to go.
  select(view, 4);
  log_.clear();
  FMessage lost("KeyDown");
  EXPECT_EQ(view->notify(lost), 0) << "without a shown page the control's own handling answers";
  EXPECT_TRUE(log_.empty());
}

TEST_F(AlternativeViews, TheFocusLeavesAPageThatIsHidden) {
  UAlternateView* view = make(0, panel_);
  UView* page = view->getSubView(0);
  auto* field = new Page(URect(0, 0, 10, 10), log_, "field");
  field->setFocusable(true);
  page->addSubView(field);
  // The field sits in page p1, which is shown because the fixture starts at value 1.
  controller_->setFocusView(field);
  ASSERT_EQ(controller_->getFocusView(), field);
  select(view, 3);
  // Both the controller and the panel remember a focus view, and neither may keep one inside a
  // hidden page.
  EXPECT_EQ(controller_->getFocusView(), nullptr);
  EXPECT_EQ(panel_->getFocusView(), nullptr);
  // Looks for the entry instead of comparing the whole log, since other entries do not matter
  // here.
  EXPECT_NE(std::find(log_.begin(), log_.end(), "field:focusLost"), log_.end());
}

TEST_F(AlternativeViews, TheViewFollowsTheValuesEnabledStateUnlessAlwaysActive) {
  UAlternateView* follows = make(0, panel_);
  UAlternateView* active = make(UAlternateView::kAlwaysActive, panel_);
  // Both views share this value, so one change tests the two styles side by side.
  value_->setEnabled(false);
  follows->update(value_, UValue::kHintChanged);
  active->update(value_, UValue::kHintChanged);
  EXPECT_FALSE(follows->isEnabled());
  EXPECT_TRUE(active->isEnabled());
}

TEST_F(AlternativeViews, ResizeToChildTakesTheShownPagesSizeAndParentsFitKeepingTheirMargins) {
  auto* box = new UView(URect(0, 0, 100, 100), "box");
  panel_->addSubView(box);
  UAlternateView* view = make(UAlternateView::kResizeToChild | UAlternateView::kResizeParents, box);
  select(view, 1);
  // The page is 30 x 20 at (10, 10): the box keeps 60 right and 70 below.
  EXPECT_EQ(view->getFrameRect().getWidth(), 30);
  EXPECT_EQ(box->getFrameRect().getWidth(), 100);
  select(view, 2);
  EXPECT_EQ(view->getFrameRect().left, 10);
  EXPECT_EQ(view->getFrameRect().top, 10);
  EXPECT_EQ(view->getFrameRect().getWidth(), 50);
  EXPECT_EQ(view->getFrameRect().getHeight(), 40);
  EXPECT_EQ(view->getSubView(1)->getFrameRect().getWidth(), 50) << "the pages keep their sizes";
  EXPECT_EQ(view->getSubView(2)->getFrameRect().getWidth(), 70);
  // The parent keeps its margins and not its size: 100 - 40 leaves 60 to the right and 100 - 30
  // leaves 70 below. Around the 50 x 40 page that makes 120 by 120.
  EXPECT_EQ(box->getFrameRect().getWidth(), 10 + 50 + 60);
  EXPECT_EQ(box->getFrameRect().getHeight(), 10 + 40 + 70);
  select(view, 4);
  EXPECT_EQ(view->getFrameRect().getWidth(), 0) << "no page: 0 by 0";
  EXPECT_EQ(view->getFrameRect().getHeight(), 0);
}

TEST_F(AlternativeViews, ResizeToChildWithoutResizeParentsLeavesTheParent) {
  auto* box = new UView(URect(0, 0, 100, 100), "box");
  panel_->addSubView(box);
  UAlternateView* view = make(UAlternateView::kResizeToChild, box);
  select(view, 3);
  EXPECT_EQ(view->getFrameRect().getWidth(), 70);
  // The view now ends at 10 + 70 = 80, and the box around it keeps its 100.
  EXPECT_EQ(box->getFrameRect().getWidth(), 100);
}

TEST_F(AlternativeViews, ARowColumnAroundLaysOutAgain) {
  auto* column = new URowColumn(URect(0, 0, 200, 200), URowColumnLayout::kVertical);
  panel_->addSubView(column);
  UAlternateView* view = make(UAlternateView::kResizeToChild | UAlternateView::kResizeParents, column);
  auto* below = new UView(URect(0, 0, 20, 5), "below");
  column->addSubView(below);
  // Page 2 makes the view 40 high and page 3 makes it 10 high, so the row below has to move down
  // first and then back up.
  select(view, 2);
  EXPECT_EQ(below->getFrameRect().top, view->getFrameRect().bottom) << "the row below follows";
  select(view, 3);
  EXPECT_EQ(below->getFrameRect().top, view->getFrameRect().bottom);
}

TEST(AlternativeStyles, TheControlClassReadsItsStyleText) {
  EXPECT_EQ(UAlternateView::optionsFromStyleText("resizeToChild"), UAlternateView::kResizeToChild);
  // The word in the style text is resizeToParents, although the option is named kResizeParents.
  EXPECT_EQ(UAlternateView::optionsFromStyleText("resizeToChild resizeToParents"),
            UAlternateView::kResizeToChild | UAlternateView::kResizeParents);
  // This option cannot be chosen by text: the word is passed over and adds no bit. A null text
  // likewise gives no options.
  EXPECT_EQ(UAlternateView::optionsFromStyleText("limitLast"), 0u);
  EXPECT_EQ(UAlternateView::optionsFromStyleText(nullptr), 0u);
}

// ---- align views ----

TEST(AlignViews, TheFirstSubViewIsPlacedByTheOptions) {
  struct Row {
    uint32_t options;
    int32_t left, top;
  };
  // The child is 20 x 10 in a view of 100 x 50. Centred it lands at (100 - 20) / 2 = 40 and (50 -
  // 10) / 2 = 20, at the far edges at 80 and 40. An axis without an option keeps the child's own 3
  // or 4, and centring wins over right when both are set.
  const Row rows[] = {
      {0, 3, 4},
      {UAlignView::kHCenter, 40, 4},
      {UAlignView::kVCenter, 3, 20},
      {UAlignView::kHCenter | UAlignView::kVCenter, 40, 20},
      {UAlignView::kRight, 80, 4},
      {UAlignView::kBottom, 3, 40},
      {UAlignView::kRight | UAlignView::kBottom, 80, 40},
      {UAlignView::kHCenter | UAlignView::kRight, 40, 4},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.options);
    UAlignView view(URect(0, 0, 100, 50), row.options);
    auto* child = new UView(URect(3, 4, 23, 14), "child");
    view.addSubView(child);
    EXPECT_EQ(child->getFrameRect().left, row.left);
    EXPECT_EQ(child->getFrameRect().top, row.top);
    EXPECT_EQ(child->getFrameRect().getWidth(), 20);
    EXPECT_EQ(child->getFrameRect().getHeight(), 10);
  }
}

TEST(AlignViews, RightAndBottomKeepTheChildInTheCornerWhileResized) {
  UAlignView view(URect(0, 0, 100, 50), UAlignView::kRight | UAlignView::kBottom);
  auto* child = new UView(URect(0, 0, 20, 10), "child");
  view.addSubView(child);
  // Resizing the view places the child again: 150 - 20 = 130 and 80 - 10 = 70.
  view.setFrameRect(URect(0, 0, 150, 80), false);
  EXPECT_EQ(child->getFrameRect().left, 130);
  EXPECT_EQ(child->getFrameRect().top, 70);
  // A new size of the child keeps it in the corner too.
  view.setSubViewFrame(child, URect(0, 0, 30, 30), false);
  EXPECT_EQ(child->getFrameRect().left, 120);
  EXPECT_EQ(child->getFrameRect().top, 50);
}

TEST(AlignViews, AdjustLetsTheSecondFillBesideOrBelowTheFirst) {
  struct Row {
    uint32_t options;
    URect second;
  };
  // The second view takes what the first leaves free up to the right and bottom edges. With both
  // options it starts at the first one's lower right corner (40, 15), so the strips beside and
  // below the first stay empty.
  const Row rows[] = {
      {UAlignView::kHAdjust, URect(40, 0, 200, 60)},
      {UAlignView::kVAdjust, URect(0, 15, 200, 60)},
      {UAlignView::kHAdjust | UAlignView::kVAdjust, URect(40, 15, 200, 60)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.options);
    UAlignView view(URect(0, 0, 200, 60), row.options);
    auto* first = new UView(URect(0, 0, 40, 15), "first");
    // Its own frame is meant to be lost: position and size are both replaced.
    auto* second = new UView(URect(5, 5, 6, 6), "second");
    view.addSubView(first);
    view.addSubView(second);
    EXPECT_TRUE(second->getFrameRect().equals(row.second));
    EXPECT_TRUE(first->getFrameRect().equals(URect(0, 0, 40, 15))) << "the first stays";
  }
}

TEST(AlignViews, AdjustPlacesNothingWithAnotherNumberOfSubViews) {
  UAlignView view(URect(0, 0, 200, 60), UAlignView::kHAdjust);
  auto* first = new UView(URect(0, 0, 40, 15), "first");
  view.addSubView(first);
  auto* lone = new UView(URect(5, 5, 45, 20), "lone");
  view.addSubView(lone);
  EXPECT_TRUE(lone->getFrameRect().equals(URect(40, 0, 200, 60))) << "two: the second fills";
  auto* third = new UView(URect(5, 5, 45, 20), "third");
  view.addSubView(third);
  EXPECT_TRUE(third->getFrameRect().equals(URect(5, 5, 45, 20)));
  // Moves the view off its fitted place, so that align() would show if it still placed anything
  // among three sub views.
  lone->setFrameRect(URect(1, 1, 9, 9), false);
  view.align();
  EXPECT_TRUE(lone->getFrameRect().equals(URect(1, 1, 9, 9))) << "three: nothing is placed";
  UAlignView empty(URect(0, 0, 10, 10), UAlignView::kRight);
  // Without a first sub view there is no frame to place, and the call has to return without
  // touching anything.
  empty.align();  // nothing to place
  EXPECT_EQ(empty.getSubViewCount(), 0);
}

// ---- dialog controller record ----

class NamedValues : public UDialogController {
 public:
  UValue* findValueNamed(const char* name, int flags) override {
    asked = std::string(name) + "/" + std::to_string(flags);
    return &value;
  }
  std::string asked;
  UIntValue value;
};

// The control sits in inner, which sits in outer, so the search has to go below the window's
// direct sub views. An unknown tag gives null.
TEST(DialogControllerRecord, CopiesItsFieldsAndFindsControlsByTagTwoLevelsDeep) {
  UDialogController record("Setup", 0x40003);
  EXPECT_STREQ(record.getClassName(), "UDialogController");
  EXPECT_TRUE(record.isKindOf("CmObject"));
  // The plain record knows no values, so each name gives null until a derived class answers.
  EXPECT_EQ(record.findValue("anything"), nullptr);
  UWindow window(URect(0, 0, 100, 100), "dialog");
  auto* outer = new UView(URect(0, 0, 50, 50), "outer");
  auto* inner = new UView(URect(0, 0, 40, 40), "inner");
  auto* control = new UControl(URect(0, 0, 10, 10), "five", nullptr);
  control->setTag(5);
  inner->addSubView(control);
  outer->addSubView(inner);
  window.addSubView(outer);
  EXPECT_EQ(UDialogController::findControlByTag(&window, 5), control);
  EXPECT_EQ(UDialogController::findControlByTag(&window, 6), nullptr);
  // The copy comes back as the base type with a reference of its own, which the test has to
  // release.
  CmObject* copy = record.clone();
  auto* same = static_cast<UDialogController*>(copy);
  EXPECT_STREQ(same->getTemplateName().text(), "Setup");
  EXPECT_EQ(same->getFlags(), 0x40003);
  copy->release();
}

TEST(DialogControllerRecord, AValueRequestGoesToTheVirtualLookup) {
  NamedValues values;
  // Calling through the base class shows that overriding findValueNamed() is enough. The
  // one-argument request arrives there with flags 0.
  UHandlerBase& handler = values;
  EXPECT_EQ(handler.findValue("volume"), &values.value);
  EXPECT_EQ(values.asked, "volume/0");
}

}  // namespace layout_view_tests
