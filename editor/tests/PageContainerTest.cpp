/*
 * Checks how a page container drives parameters when it is shown or hidden, when it lets the hide
 * actions of the page being left run, and how it finds child views by rectangle; the last test
 * covers the plain storage of AGraphicObj. Parameters come from a Rig declared before the
 * containers that point at them, so it outlives them. The table-driven tests build a new Rig for
 * each row, so a value written by one row cannot satisfy the next.
 */
#include "editor/tests/EditorTestKit.h"

namespace pagecontainertest {
using namespace edtest;

struct ActiveCase {
  const char* what;
  bool active;
  bool run;
  float expectShow;  // value of the show-action parameter afterwards
  float expectHide;
};

TEST_F(EditorTest, SetActiveRunsTheActionsOfItsTrigger) {
  const ActiveCase cases[] = {
      {"shown without actions", true, false, 0, 0},
      {"shown", true, true, 1, 0},
      {"hidden", false, true, 0, 1},
  };
  for (const ActiveCase& c : cases) {
    SCOPED_TRACE(c.what);
    Rig rig;
    ADspParam* show = rig.param(0);
    ADspParam* hide = rig.param(1);
    KgMyViewContainer page(ViewRect(0, 0, 100, 100), nullptr, nullptr, 2);
    // Both triggers are wired in each row, so the parameter of the other trigger staying at 0 is
    // checked too.
    page.addPageAction(show, PageAction::kOnShow);
    page.addPageAction(hide, PageAction::kOnHide);
    page.setActive(c.active, c.run);
    EXPECT_EQ(page.isActive(), c.active);
    EXPECT_FLOAT_EQ(show->getValue(), c.expectShow);
    EXPECT_FLOAT_EQ(hide->getValue(), c.expectHide);
  }
}

TEST_F(EditorTest, AnActionClampsToAnUpperBoundBelowOne) {
  Rig rig;
  ADspParam* low = rig.param(0);
  // The show action above leaves 1 in its parameter; with a maximum of 0.25 the same action has to
  // end at 0.25.
  low->setMax(0.25f);
  KgMyViewContainer page(ViewRect(0, 0, 10, 10), nullptr, nullptr, 0);
  page.addPageAction(low, PageAction::kOnShow);
  page.setActive(true, true);
  EXPECT_FLOAT_EQ(low->getValue(), 0.25f);
}

TEST_F(EditorTest, HideActionsAreAllowedUnlessSharedOrDisabled) {
  struct Case {
    const char* what;
    bool shared;
    bool enabled;
    bool allowed;
  } cases[] = {
      {"separate parameters", false, true, true},
      {"a shared parameter", true, true, false},
      {"hide actions disabled", false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Rig rig;
    KgMyViewContainer leaving(ViewRect(0, 0, 10, 10), nullptr, nullptr, 0);
    KgMyViewContainer entering(ViewRect(0, 0, 10, 10), nullptr, nullptr, 1);
    leaving.addPageAction(rig.param(0), PageAction::kOnHide);
    // In the shared row both pages act on parameter 0: hiding the old page would write to what the
    // new page has just set, so it is refused.
    entering.addPageAction(rig.param(c.shared ? 0 : 1), PageAction::kOnShow);
    entering.setHideActionsEnabled(c.enabled);
    EXPECT_EQ(entering.hideActionsAllowed(leaving), c.allowed);
  }
}

TEST_F(EditorTest, PageDescriptorsCarryThePageAndViewsInRectSkipTouchingEdges) {
  KgMyViewContainer page(ViewRect(0, 0, 100, 100), nullptr, nullptr, 3);
  EXPECT_EQ(page.getBackground()->getPage(), 3);
  EXPECT_EQ(page.getPageObject()->getPage(), 3);
  KgView* a = new KgView(ViewRect(0, 0, 10, 10));
  KgView* b = new KgView(ViewRect(10, 0, 20, 10));  // touches a's right edge
  KgView* c = new KgView(ViewRect(5, 5, 15, 15));
  page.addView(a);
  page.addView(b);
  page.addView(c);
  // Views come back in the order they were added. View b starts at x 10, where the rectangle ends,
  // so it is left out, while c overlaps from 5 to 10.
  EXPECT_EQ(page.collectViewsInRect(ViewRect(0, 0, 10, 10)), (std::vector<KgView*>{a, c}));
  EXPECT_EQ(page.collectViewsInRect(ViewRect(12, 12, 30, 30)), (std::vector<KgView*>{c}));
}

TEST_F(EditorTest, GraphicObjectKeepsItsNumbersAndAreasInOrder) {
  AGraphicObj object(2, 10, 20, 30, 40, "knob");
  EXPECT_EQ(object.page(), 2);
  EXPECT_EQ(object.graphicX(), 10);
  EXPECT_EQ(object.graphicY(), 20);
  EXPECT_EQ(object.graphicWidth(), 30);
  EXPECT_EQ(object.graphicHeight(), 40);
  object.setPosition(5, 6);
  object.addArea(1, 2, 3);
  object.addArea(4, 5, 6);
  EXPECT_EQ(object.graphicX(), 5);
  EXPECT_EQ(object.graphicY(), 6);
  ASSERT_EQ(object.areas().size(), 2u);
  // Index 1 is the second area added, whose first number is 4.
  EXPECT_EQ(object.areas()[1].a, 4);
}

}  // namespace pagecontainertest
