/*
 * Tests custom views and their group views: how items share a group's length, how a gap is
 * dragged, which size limits reach the window, what the view creator makes, and what menus and
 * storage do. Layout tests open a real panel with an empty custom view, put a root group view in
 * it by hand and add items of known sizes, so widths can be worked out exactly. Other tests build
 * views from the skin text and let showing the window trigger the loading. Mouse, cursor and
 * pop-up menus are scripted. Stored arrangements live in a global pool, so the fixture clears them
 * around each case.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "framework/app/ContextMenu.h"
#include "framework/app/Menu.h"
#include "framework/base/ModalSeam.h"
#include "framework/io/Attributes.h"
#include "framework/io/Defaults.h"
#include "framework/io/Message.h"
#include "framework/shell/CustomView.h"
#include "framework/shell/CustomViewLayouts.h"
#include "framework/shell/CustomViewSettings.h"
#include "framework/shell/Registration.h"
#include "framework/skin/Registration.h"
#include "framework/skin/ViewFactory.h"
#include "framework/skin/Wizard.h"
#include "framework/skin/description/Description.h"
#include "framework/views/Cursor.h"
#include "framework/views/Scheme.h"
#include "framework/views/WindowKinds.h"
#include "framework/views/tests/WindowTestSupport.h"
#include "framework/views/values/ControllerBase.h"

namespace custom_view_tests {

// Plain and extended settings (groups, variants, fixed, sizable and floating items, commands)
// and the templates of their items.
const char* const kSkin =
    "<skin><resources>"
    "<customsettings name=\"cvtPlain\" title=\"Plain\" style=\"vertical\">"
    "<customitem name=\"cvtA\" title=\"A\" style=\"fixed\"/>"
    "<customitem name=\"cvtB\" title=\"B\"/>"
    "<customitem name=\"cvtC\" title=\"C\" style=\"hidden\"/>"
    "<customitem name=\"cvtV\" title=\"V\" style=\"variant\"/>"
    "</customsettings>"
    "<customsettings name=\"cvtExt\" title=\"Ext\" style=\"extended separators commands\""
    " category=\"CvtView\">"
    "<customgroup name=\"top\" style=\"vertical\"/>"
    "<customgroup name=\"row\" parent=\"top\"/>"
    "<customitem name=\"cvtA\" title=\"A\" group=\"row\" style=\"fixed\" command=\"Show A\"/>"
    "<customitem name=\"cvtS\" title=\"S\" group=\"row\" style=\"sizable\" command=\"Show S\"/>"
    "<customitem name=\"cvtB\" title=\"B\" group=\"top\" command=\"Show B\"/>"
    "<customitem name=\"cvtF\" title=\"F\" group=\"top\" style=\"floating hidden\"/>"
    "<customitem name=\"cvtV\" title=\"V\" style=\"variant\"/>"
    "</customsettings>"
    "</resources><templates>"
    "<template name=\"cvtA\" size=\"0,0,50,20\"/>"
    "<template name=\"cvtB\" size=\"0,0,40,20\"/>"
    "<template name=\"cvtC\" size=\"0,0,30,20\"/>"
    "<template name=\"cvtF\" size=\"0,0,30,20\"/>"
    "<template name=\"cvtV\" size=\"0,0,70,30\"/>"
    "<template name=\"cvtS\" size=\"0,0,60,20\" sizelimit=\"30,20,300,20\"/>"
    "<template name=\"cvtPlainHost\" size=\"0,0,200,150\">"
    "<customview name=\"cvtPlain\" size=\"0,0,200,150\"/></template>"
    "<template name=\"cvtExtHost\" size=\"0,0,200,150\">"
    "<customview name=\"cvtExt\" size=\"0,0,200,150\"/></template>"
    "</templates></skin>";

// The stored arrangements of the fixture settings.
void forgetStored() {
  // A view stores its arrangement under the settings' name when it goes, and the pool outlives the
  // test; without this a later case could start from an earlier one's arrangement.
  for (const char* name : {"cvtPlain", "cvtExt", "cvtGroups"}) FDefaultPool::global().removeGroup(name, 0);
}

// Counts the pop-up menus and keeps the first entry's text; chooses nothing.
class MenuSeam : public FModalSeam {
 public:
  // Returning 0 means no entry was chosen, so the menu changes nothing and the test sees just that
  // it popped up.
  int trackPopupMenu(void* menu, int, int, uint32_t, void*) override {
    ++popups;
    // Zeroed, so a menu without entries leaves an empty text behind.
    char text[128] = {};
    GetMenuStringA(static_cast<HMENU>(menu), 0, text, int(sizeof text), MF_BYPOSITION);
    first = text;
    return 0;
  }
  int popups = 0;
  std::string first;
};

// Mouse buttons held for a scripted number of reads, the cursor on a scripted path.
struct ScriptedMouse : window_test_support::FakeSystem {
  std::vector<UPoint> path;  // screen points, one per step
  size_t step = 0;
  // Each read moves the cursor to the next point and reports a button down; once the path is used
  // up it reports 0, the release that ends a drag loop. A path of six points therefore gives six
  // steps, and an empty one ends the drag at once.
  int readMouseButtons() override {
    if (step >= path.size()) return 0;
    cursor = path[step++];
    return 1;
  }
};

// Owns the panel, the handler and the groups; the custom view belongs to the panel once it is
// added, so view_ is only a way to reach it.
class CustomViews : public ::testing::Test {
 protected:
  void SetUp() override {
    controller_ = window_test_support::makeController();
    // The scripted system replaces the real mouse and keyboard state before any window exists.
    controller_->setSystem(&system_);
    registerFrameworkSkin();
    registerFrameworkShell();
    UScheme::setApplicationScheme(scheme_);
    // Done before the skin is loaded, so the settings start from their description and not from
    // something stored.
    forgetStored();
    UIWizard::instance()->loadDescriptionText(kSkin);
    handler_ = new FController;
    FModalSeam::install(&seam_);
  }
  // Closes the window and forgets the groups and what was stored.
  void reset() {
    // The window goes first, as its views still use the groups released below. The pointers are
    // cleared, so a second call, such as the one from TearDown, does nothing more to them.
    if (panel_) {
      panel_->close();
      panel_->release();
      panel_ = nullptr;
    }
    view_ = nullptr;
    for (UCustomSettingsGroup* group : groups_) group->release();
    groups_.clear();
    // Comes after the window is closed, because views store their arrangement on the way out.
    forgetStored();
  }
  void TearDown() override {
    reset();
    handler_->release();
    FModalSeam::install(nullptr);
    forgetStored();
    UIWizard::releaseInstance();
    UScheme::setApplicationScheme(nullptr);
    UScheme::setCurrent(nullptr);
    scheme_->release();
    // The controller lets go of the scripted system before it is destroyed itself.
    controller_->setSystem(nullptr);
    controller_.reset();
    MSG message;
    // Takes leftover WM_QUIT messages out of the thread's queue, so that they cannot end the
    // message loop of a following test.
    while (PeekMessageA(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
    }
  }

  UPanel& panel(int32_t width = 400, int32_t height = 200) {
    // The panel is made on first use and kept until reset, so width and height count only in the
    // first call.
    if (!panel_) panel_ = new UPanel(URect(120, 120, 120 + width, 120 + height), UWindow::kCaption, "cvt");
    return *panel_;
  }

  // A custom view of extended settings in a shown window, with a root group view of its own.
  UCustomGroupView& openGroup(bool separators, bool vertical = false) {
    auto* settings = new UExtCustomViewSettings("cvtGroups", "Groups", "CvtView");
    settings->setFlags(int16_t(UCustomViewSettings::kExtended |
                               (separators ? UCustomViewSettings::kSeparators : 0)));
    view_ = new UCustomView(settings, handler_, URect(0, 0, 10, 10));
    settings->release();  // the view holds its own
    panel().addSubView(view_);
    EXPECT_TRUE(panel().open());
    // The test keeps this reference in groups_, and reset releases it after the window is gone.
    auto* group = new UCustomSettingsGroup("root", "", vertical ? UCustomSettingsGroup::kVertical : 0, 0);
    groups_.push_back(group);
    auto* groupView = new UCustomGroupView(group, separators);
    view_->addSubView(groupView);
    return *groupView;
  }

  // An item with a view of that size (no reference kept by the test).
  UExtCustomSettingsItem* addItem(UCustomGroupView& group, const char* name, int16_t flags,
                                  int32_t width, int32_t height, int position = -1) {
    auto* item = new UExtCustomSettingsItem(name, name, flags);
    item->view = new UView(URect(0, 0, width, height), name);
    if (position < 0) group.addItem(item);
    else group.insertItem(item, position);
    // The group holds the item from here on, so the returned pointer is good only while the item
    // stays in the group.
    item->release();
    return item;
  }

  UPoint toScreen(UView& view, UPoint local) {
    // Converts in place; the point was passed by value, so the caller's stays local.
    view.localToScreen(local);
    return local;
  }

  std::unique_ptr<UController> controller_;
  ScriptedMouse system_;
  UScheme* scheme_ = new UScheme;
  UPanel* panel_ = nullptr;
  UCustomView* view_ = nullptr;  // a sub-view of the panel
  FController* handler_ = nullptr;
  std::vector<UCustomSettingsGroup*> groups_;
  MenuSeam seam_;
};

constexpr int16_t kSizable = UCustomSettingsItem::kSizable;

// Three items of 50, 60 and 40 make 150, and the last one is removed. Its 40 goes to S (60 to
// 100), or to A when A is sizable too and comes first (50 to 90). With no sizable item nothing can
// take it, and the group drops to 110.
TEST_F(CustomViews, AHiddenItemsLengthGoesToTheFirstSizableItemElseTheGroupShrinks) {
  struct Case {
    const char* what;
    int16_t flagsA, flagsS;
    int32_t wantA, wantS, wantGroup;
  } cases[] = {
      {"the first sizable item takes it", 0, kSizable, 50, 100, 150},
      {"the first of two sizable items takes it", kSizable, kSizable, 90, 60, 150},
      {"no sizable item: the group shrinks", 0, 0, 50, 60, 110},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    UCustomGroupView& group = openGroup(false);
    UExtCustomSettingsItem* a = addItem(group, "a", c.flagsA, 50, 20);
    UExtCustomSettingsItem* s = addItem(group, "cvtS", c.flagsS, 60, 20);
    UExtCustomSettingsItem* c3 = addItem(group, "c", 0, 40, 20);
    ASSERT_EQ(group.getFrameRect().getWidth(), 150);
    group.removeItem(c3);
    EXPECT_EQ(group.getItems().size(), 2u);
    EXPECT_EQ(group.getSubViewCount(), 2);
    EXPECT_EQ(a->view->getFrameRect().getWidth(), c.wantA);
    EXPECT_EQ(s->view->getFrameRect().getWidth(), c.wantS);
    EXPECT_EQ(group.getFrameRect().getWidth(), c.wantGroup);
    // Holds in all three cases: whoever takes the length, the items after it are moved along.
    EXPECT_EQ(s->view->getFrameRect().left, a->view->getFrameRect().right) << "no gap left";
    reset();
  }
}

// The group starts at 50 + 100 = 150. Adding d takes its 40 from S, which drops to 60, and the
// total stays. Adding e would need another 40 and leave S with 20, under its minimum of 30, so S
// gives nothing at all and the group grows to 190.
TEST_F(CustomViews, ShowingAnItemTakesSpaceFromASizableItemDownToItsMinimumElseTheGroupGrows) {
  UCustomGroupView& group = openGroup(false);
  addItem(group, "a", 0, 50, 20);
  UExtCustomSettingsItem* s = addItem(group, "cvtS", kSizable, 100, 20);
  ASSERT_EQ(group.getFrameRect().getWidth(), 150);
  // Position 1 puts it between a and S, so the space comes from an item behind the new one.
  UExtCustomSettingsItem* d = addItem(group, "d", 0, 40, 20, 1);
  EXPECT_EQ(s->view->getFrameRect().getWidth(), 60) << "gave up the new item's length";
  EXPECT_EQ(group.getFrameRect().getWidth(), 150);
  EXPECT_EQ(group.getSubView(1), d->view) << "inserted at its place";
  addItem(group, "e", 0, 40, 20);
  EXPECT_EQ(s->view->getFrameRect().getWidth(), 60) << "60 - 40 is below its minimum of 30";
  EXPECT_EQ(group.getFrameRect().getWidth(), 190) << "the group grew instead";
}

// S is 60 wide, so the gap to b lies at x = 60. The path pulls it left in steps of 10 down to 0;
// the width reaches 30 at the third step and stays there for the other three.
TEST_F(CustomViews, AGapDragStopsAtTheSizableItemsMinimum) {
  UCustomGroupView& group = openGroup(true);
  UExtCustomSettingsItem* s = addItem(group, "cvtS", kSizable, 60, 20);
  UExtCustomSettingsItem* b = addItem(group, "b", 0, 40, 20);
  const UPoint gap(60, 10);
  // The cursor is read in screen coordinates, so the points are converted before the drag starts.
  for (int i = 1; i <= 6; ++i) system_.path.push_back(toScreen(group, UPoint(60 - 10 * i, 10)));
  EXPECT_TRUE(group.onMouseDown(gap));
  EXPECT_EQ(system_.step, system_.path.size()) << "the drag ran until the button went up";
  EXPECT_EQ(s->view->getFrameRect().getWidth(), 30) << "stopped at the minimum";
  EXPECT_EQ(b->view->getFrameRect().getWidth(), 40) << "the fixed item keeps its size";
  EXPECT_EQ(b->view->getFrameRect().left, 30);
  // Dragging back right lengthens it up to its maximum of 300.
  EXPECT_TRUE(group.dragGapBy(s->view, b->view, 500));
  EXPECT_EQ(s->view->getFrameRect().getWidth(), 300);
  EXPECT_FALSE(group.dragGapBy(s->view, b->view, 10)) << "nothing left to move";
}

TEST_F(CustomViews, TheSplitterCursorShowsOnlyWithSeparators) {
  for (bool separators : {true, false}) {
    SCOPED_TRACE(separators ? "separators" : "no separators");
    UCustomGroupView& group = openGroup(separators);
    UExtCustomSettingsItem* s = addItem(group, "cvtS", kSizable, 60, 20);
    UExtCustomSettingsItem* b = addItem(group, "b", 0, 40, 20);
    const UPoint gap(60, 10);
    group.onMouseMove(gap);
    // Both are checked, the cursor and the view that set it, so a cursor left over from another
    // view does not count.
    const bool splitter = controller_->getCursorView() == &group &&
                          controller_->getCursor() ==
                              getResourceCursor(UCustomGroupView::kSplitterCursorHorizontal);
    EXPECT_EQ(splitter, separators);
    // Start as null and are filled by hitGap with the views on either side of the gap, in layout
    // order.
    UView* first = nullptr;
    UView* second = nullptr;
    EXPECT_EQ(group.hitGap(gap, first, second), separators);
    if (separators) {
      EXPECT_EQ(first, s->view);
      EXPECT_EQ(second, b->view);
      EXPECT_FALSE(group.hitGap(UPoint(30, 10), first, second)) << "inside one item";
    }
    system_.path = {toScreen(group, UPoint(50, 10))};
    // The scripted system is shared by both rounds, so the step count must go back to 0 for the
    // new path to be read.
    system_.step = 0;
    // One step from 60 to 50 makes S 50 wide. Without separators there is no gap to catch, so the
    // same press leaves it at 60.
    group.onMouseDown(gap);
    EXPECT_EQ(s->view->getFrameRect().getWidth(), separators ? 50 : 60) << "drags only on a gap";
    reset();
  }
}

TEST_F(CustomViews, TheWindowsSizeLimitsFollowTheGroup) {
  UCustomGroupView& group = openGroup(false);
  addItem(group, "a", 0, 50, 20);
  UExtCustomSettingsItem* s = addItem(group, "cvtS", kSizable, 60, 20);
  // Along the group the minimums add up, 50 + 30 = 80, but the maximum is the largest single one,
  // 300, and not the sum of 350. Across it both limits are the item height of 20.
  const UCustomSizeLimits limits = group.getLimits();
  EXPECT_EQ(limits.minWidth, 80) << "50 fixed + 30 minimum";
  EXPECT_EQ(limits.maxWidth, 300) << "the largest maximum";
  EXPECT_EQ(limits.minHeight, 20);
  EXPECT_EQ(limits.maxHeight, 20);
  FMessage update("updateSizeLimits");
  EXPECT_EQ(group.notify(update), 1);
  const URect& window = panel().getSizeLimits();
  // Compares the distance between the limits, 300 - 80 = 220, so a fixed amount the window adds to
  // both, such as for its caption and borders, cancels out.
  EXPECT_EQ(window.right - window.left, 220) << "the window's range is the group's";
  EXPECT_EQ(window.bottom - window.top, 0);
  // No message is sent this time: removing an item has to bring the window's limits up to date by
  // itself.
  group.removeItem(s);
  const URect& after = panel().getSizeLimits();
  EXPECT_EQ(after.right - after.left, 0) << "only fixed items left";
}

TEST_F(CustomViews, LimitSumsSaturate) {
  // "No limit" has to survive an addition, and a sum past the lowest 32-bit value stays there; a
  // wrapped result would turn a limit into its opposite.
  EXPECT_EQ(customLimitSum(UCustomSizeLimits::kNoLimit, 10), UCustomSizeLimits::kNoLimit);
  EXPECT_EQ(customLimitSum(INT32_MIN, -1), INT32_MIN);
  EXPECT_EQ(customLimitSum(40, 2), 42);
  UCustomGroupView& group = openGroup(false);
  addItem(group, "a", 0, 50, 20);
  auto* item = new UExtCustomSettingsItem("wide", "wide", kSizable);
  item->view = new UView(URect(0, 0, 40, 20), "wide");
  // Built by hand and not through addItem, because the attachment has to be set before the item
  // joins the group.
  item->view->setAttachment(UView::kAttachRight | UView::kAttachBottom);
  group.addItem(item);
  item->release();
  UCustomSizeLimits own;
  ASSERT_TRUE(group.getViewLimits(item->view, own));
  EXPECT_EQ(own.maxWidth, UCustomSizeLimits::kNoLimit) << "attached right: no upper limit";
  EXPECT_EQ(own.maxHeight, UCustomSizeLimits::kNoLimit);
  EXPECT_EQ(own.minWidth, 40) << "no template: its own size";
  // The unlimited item makes the group's maximum unlimited as well, while the minimums still add
  // up: 50 + 40 = 90.
  const UCustomSizeLimits limits = group.getLimits();
  EXPECT_EQ(limits.maxWidth, UCustomSizeLimits::kNoLimit);
  EXPECT_EQ(limits.minWidth, 90);
}

// The view creator: plain and extended settings give a UCustomView, a layouts object an
// extended one.
TEST_F(CustomViews, TheCreatorMakesACustomViewForSettingsAndAnExtendedOneForLayouts) {
  ASSERT_NE(findViewCreator("UCustomView"), nullptr);
  UIDescription* description = UIWizard::instance()->getDescription();
  for (const char* name : {"cvtPlain", "cvtExt"}) {
    SCOPED_TRACE(name);
    // The description hands out a reference the test has to release, done below once the view
    // holds its own.
    CmObject* settings = description->getCustomSettings(name);
    ASSERT_NE(settings, nullptr);
    UIViewMaking making;
    making.className = "UCustomView";
    making.rect = URect(0, 0, 100, 50);
    making.object = settings;
    // The spacing travels in a rectangle: left becomes the horizontal margin, here 2, and bottom
    // the vertical spacing, here 5.
    making.spacing = URect(2, 3, 4, 5);
    making.controller = handler_;
    UView* view = makeViewByName(making);
    ASSERT_NE(view, nullptr);
    EXPECT_STREQ(view->getClassName(), "UCustomView");
    auto* custom = static_cast<UCustomView*>(view);
    EXPECT_EQ(custom->getSettings(), settings);
    EXPECT_EQ(custom->getLayout().marginX, 2);
    EXPECT_EQ(custom->getLayout().spacingY, 5);
    // The link goes both ways: the settings know the view made for them.
    EXPECT_EQ(static_cast<UCustomViewSettings*>(settings)->getView(), view);
    EXPECT_EQ((view->getFlags() & UView::kRightClicks) != 0, std::string(name) == "cvtPlain")
        << "only the plain view takes right clicks itself";
    settings->release();
    // 0 means this was the last reference, so nothing made along the way still holds the view.
    EXPECT_EQ(view->release(), 0);
  }
  UIViewMaking none;
  none.className = "UCustomView";
  EXPECT_EQ(makeViewByName(none), nullptr) << "no settings, no view";
  auto* layouts = new UCustomViewLayouts("cvtExt");
  auto* record = new UCustomLayoutItem("cvtExt", "Ext");
  layouts->addLayout(record);
  record->release();
  UIViewMaking making;
  making.className = "UCustomView";
  // The same class name as before; the kind of object passed in decides which view class comes
  // out.
  making.object = layouts;
  making.controller = handler_;
  UView* view = makeViewByName(making);
  ASSERT_NE(view, nullptr);
  EXPECT_STREQ(view->getClassName(), "UExtCustomView");
  EXPECT_EQ(static_cast<UExtCustomView*>(view)->getLayouts(), layouts);
  layouts->release();
  EXPECT_EQ(view->release(), 0);
}

// A custom view of the fixture skin in a window: built on first show from the settings.
TEST_F(CustomViews, APlainCustomViewFromTheSkinBuildsItsShownItemsInAColumn) {
  UView* host = UIWizard::instance()->createViewFromTemplate("cvtPlainHost", handler_, nullptr);
  ASSERT_NE(host, nullptr);
  ASSERT_EQ(host->getSubViewCount(), 1);
  auto* custom = static_cast<UCustomView*>(host->getSubView(0));
  ASSERT_STREQ(custom->getClassName(), "UCustomView");
  EXPECT_EQ(custom->getSubViewCount(), 0) << "nothing built before the window shows";
  // The flag marks a view whose items are still to be built. Opening the panel does that and
  // clears it.
  EXPECT_TRUE(custom->getStateBits() & UCustomView::kStateToLoad);
  panel().addSubView(host);
  ASSERT_TRUE(panel().open());
  EXPECT_FALSE(custom->getStateBits() & UCustomView::kStateToLoad);
  // V is not built either: a variant is an alternative to the regular items, not one of them.
  ASSERT_EQ(custom->getSubViewCount(), 2) << "A and B; C is hidden";
  UView* a = custom->getSubView(0);
  UView* b = custom->getSubView(1);
  EXPECT_EQ(a->getFrameRect().getWidth(), 50);
  EXPECT_EQ(b->getFrameRect().top, a->getFrameRect().bottom) << "stacked top to bottom";
}

TEST_F(CustomViews, AnExtendedCustomViewFromTheSkinBuildsItsGroupsInAWindow) {
  // The groups nest by name: "row" has "top" as its parent, and A and S go into the row while B
  // goes into top directly.
  UView* host = UIWizard::instance()->createViewFromTemplate("cvtExtHost", handler_, nullptr);
  ASSERT_NE(host, nullptr);
  auto* custom = static_cast<UCustomView*>(host->getSubView(0));
  ASSERT_STREQ(custom->getClassName(), "UCustomView");
  panel().addSubView(host);
  ASSERT_TRUE(panel().open());
  ASSERT_EQ(custom->getSubViewCount(), 1) << "the root group view";
  UView* root = custom->getSubView(0);
  ASSERT_STREQ(root->getClassName(), "UCustomGroupView");
  auto* top = static_cast<UCustomGroupView*>(root);
  EXPECT_TRUE(top->isVertical());
  ASSERT_EQ(top->getSubViewCount(), 2) << "B and the row group; F is hidden";
  // B comes before the row group although the description names A and S first, so a group's own
  // items stand ahead of its nested groups.
  UView* b = top->getSubView(0);
  UView* row = top->getSubView(1);
  ASSERT_STREQ(row->getClassName(), "UCustomGroupView") << "nested groups follow the items";
  EXPECT_EQ(static_cast<UCustomGroupView*>(row)->getItems().size(), 2u) << "A and S";
  EXPECT_EQ(row->getSubViewCount(), 2);
  EXPECT_FALSE(static_cast<UCustomGroupView*>(row)->isVertical());
  EXPECT_TRUE(static_cast<UCustomGroupView*>(row)->hasSeparators());
  EXPECT_EQ(row->getFrameRect().top, b->getFrameRect().bottom) << "stacked in the vertical root";
  EXPECT_EQ(row->getFrameRect().getWidth(), 110) << "A 50 and S 60 side by side";
  // The widest part decides: the row has 50 + 60 = 110, B just 40.
  EXPECT_EQ(custom->getFrameRect().getWidth(), 110) << "the custom view fits the root";
  const URect& limits = panel().getSizeLimits();
  EXPECT_GT(limits.right, limits.left) << "S makes the window sizable in width";
}

// A right click posted to the window pops up the plain view's settings menu, unless Alt and
// Ctrl are held; the view stores its arrangement when it goes.
TEST_F(CustomViews, ARightClickOnAPlainViewPopsUpTheSettingsMenuAndTheViewStoresItsStateWhenItGoes) {
  UView* host = UIWizard::instance()->createViewFromTemplate("cvtPlainHost", handler_, nullptr);
  ASSERT_NE(host, nullptr);
  panel().addSubView(host);
  ASSERT_TRUE(panel().open());
  auto* custom = static_cast<UCustomView*>(host->getSubView(0));
  ASSERT_EQ(custom->getSubViewCount(), 2);
  // Five pixels below the top edge of the second item, so the click lands on B's view and has to
  // reach the custom view from there.
  UPoint at(10, custom->getSubView(1)->getFrameRect().top + 5);
  custom->localToWindow(at);
  HWND window = panel().getNativeWindow();
  ASSERT_NE(window, nullptr);
  struct Case {
    int modifiers;
    // Modifier value 6 stands for Alt and Ctrl held together, and no menu is expected then.
    int popups;
  } cases[] = {{0, 1}, {6, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.modifiers);
    seam_.popups = 0;
    system_.modifiers = c.modifiers;
    // Posted as real window messages, so the click takes the whole way through the window
    // procedure. Their coordinates are the window's, hence the conversion above.
    PostMessageA(window, WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(at.x, at.y));
    PostMessageA(window, WM_RBUTTONUP, 0, MAKELPARAM(at.x, at.y));
    // Ends early once a menu pops up. In the case without one it runs to its limit of 200, which
    // gives an unwanted menu time to appear.
    window_test_support::pumpUntil(*controller_, [&] { return seam_.popups > 0; }, 200);
    EXPECT_EQ(seam_.popups, c.popups);
    if (c.popups) {
      EXPECT_EQ(seam_.first, "&B") << "the fixed A has no entry";
    }
  }
  // Popping up the menu stores nothing, so what is found below comes from closing the window.
  EXPECT_EQ(FDefaultPool::global().getObject("cvtPlain", "Setup", "FAttributes"), nullptr);
  panel_->close();
  panel_->release();
  // Cleared because the panel is already released; reset would otherwise close and release it
  // again.
  panel_ = nullptr;
  CmObject* stored = FDefaultPool::global().getObject("cvtPlain", "Setup", "FAttributes");
  EXPECT_NE(stored, nullptr) << "saved when the view went";  // lent by the pool
}

// "ContextMenu": the extended view appends its settings menu (2), unless "nomenu"; a plain view
// leaves the menu alone.
TEST_F(CustomViews, TheContextMenuGetsTheSettingsMenuOfAnExtendedViewOnly) {
  struct Case {
    const char* name;
    int16_t flags;
    int answer;
    int items;
  } cases[] = {
      {"extended", UCustomViewSettings::kExtended, 2, 1},
      {"extended without menu", UCustomViewSettings::kExtended | UCustomViewSettings::kNoMenu, 0, 0},
      {"plain", 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The flags also choose the class: the two extended cases get extended settings, the plain one
    // the base class.
    UCustomViewSettings* settings = c.flags ? new UExtCustomViewSettings("cvtMenu", "Menu", "CvtView")
                                            : new UCustomViewSettings("cvtMenu", "Menu");
    settings->setFlags(c.flags);
    auto* view = new UCustomView(settings, handler_, URect(0, 0, 50, 50));
    settings->release();
    auto* menu = new UMenu("Context");
    FMessage message("ContextMenu");
    // The menu travels inside the message and the view adds its entries to it directly; the return
    // value says whether it did, 2 or 0.
    message.setObject("ContextMenu", menu, false);
    EXPECT_EQ(view->notify(message), c.answer);
    EXPECT_EQ(menu->countOwnItems(), c.items);
    // A view's context menu is a wrapper, not a menu itself, so the entries have to end up in the
    // menu it holds. The count is the same as for the bare menu.
    auto* context = new UContextMenu("Popup Menu", view);
    FMessage asked("ContextMenu");
    asked.setObject("ContextMenu", context, false);
    EXPECT_EQ(view->notify(asked), c.answer) << "a view's context menu";
    EXPECT_EQ(context->getMenu()->countOwnItems(), c.items);
    context->release();
    FMessage aware("UExpandViewAware");
    // Answered with 1 in all three cases, whatever the flags.
    EXPECT_EQ(view->notify(aware), 1);
    menu->release();
    EXPECT_EQ(view->release(), 0);
  }
}

}  // namespace custom_view_tests
