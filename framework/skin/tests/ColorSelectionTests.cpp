// Colour cells drawn into a DIB (selection, border, outline, radius), made from a skin (the
// value by name or the scheme's colour), clicked; the cell array's picks and its narrow case;
// the colour selector by name, its system dialog and its framework dialog.
#include <gtest/gtest.h>

#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/base/Hooks.h"
#include "framework/base/MetaClass.h"
#include "framework/base/ModalSeam.h"
#include "framework/controls/ModalDialog.h"
#include "framework/controls/Registration.h"
#include "framework/io/Defaults.h"
#include "framework/io/Message.h"
#include "framework/skin/ColorSelection.h"
#include "framework/skin/Registration.h"
#include "framework/skin/Wizard.h"
#include "framework/skin/description/Description.h"
#include "framework/views/Desktop.h"
#include "framework/views/Geometry.h"
#include "framework/views/Scheme.h"
#include "framework/views/Window.h"
#include "framework/views/tests/DrawFixture.h"
#include "framework/skin/tests/ViewDibRig.h"
#include "framework/views/tests/WindowTestSupport.h"
#include "framework/views/values/Handler.h"
#include "framework/views/values/ValueKinds.h"

namespace color_selection_tests {

// Must stay equal to the "dialogback" value in kSkin. It is also the colour expected in the outer
// ring of an unselected cell drawn with the selection style.
constexpr uint32_t kBack = 0x102030;  // the fixture skin's "dialogback"
constexpr uint32_t kRed = 0xFF0000, kBlack = 0x000000, kWhite = 0xFFFFFF;

// Looks the colour up at run time, so the edge probes in DrawnByPixels follow the predefined table
// instead of repeating its RGB numbers.
uint32_t predefined(int i) { return UColor::UColorPredefined(i).toRGB(); }

// The fixture skin: "dialogback", and colour cells by value name and by scheme colour.
const char kSkin[] =
    "<skin><scheme><color name=\"dialogback\" value=\"#102030\"/></scheme>"
    "<templates><template name=\"t\">"
    "<control class=\"colorcell\" name=\"swatch\" size=\"0,0,20,10\" style=\"outline dblclick\" radius=\"3\"/>"
    "<control class=\"colorcell\" name=\"number\" size=\"0,0,20,10\"/>"
    "<control class=\"colorcell\" name=\"missing\" size=\"0,0,20,10\"/>"
    "<control class=\"colorcell\" name=\"windowback\" size=\"5,6,25,16\" style=\"schemelookup clickthrough\"/>"
    "<control class=\"colorcell\" name=\"nonsense\" size=\"0,0,20,10\" style=\"schemelookup\"/>"
    "</template></templates></skin>";

// The handler the wizard asks for a control's value by name. "swatch" is a colour, "number" exists
// but has the wrong kind, and other names give null, which makes the three outcomes the skin test
// tells apart. It holds one reference to each value until it is destroyed.
class Values : public UHandlerBase {
 public:
  Values() {
    swatch->setColor(UColor::UColorFromRGB(0x00FF00));
    number->setValue(3);
  }
  ~Values() override {
    swatch->release();
    number->release();
  }
  // Returns the handler's own pointer without adding a reference, so the result must not be
  // released on the strength of this call alone.
  UValue* findValue(const char* name) override {
    if (std::string(name) == "swatch") return swatch;
    if (std::string(name) == "number") return number;
    return nullptr;
  }
  UColorValue* swatch = new UColorValue;
  UIntValue* number = new UIntValue(0, 10);
};

// Records the messages sent to it.
class Owner : public CmObject {
 public:
  // Each message is recorded by name, but only a cell selection updates the other fields. The
  // result 1 reports the message as handled.
  int notify(FMessage& message) override {
    names.push_back(message.getName());
    if (message.isName("ColorCell Selected")) {
      cell = message.getObject("ColorCell");
      // The point is copied out while the message is at hand, so the test can compare it after the
      // click has returned. A message without "where" leaves the previous corner in place.
      if (auto* where = message.getObject("where")) corner = *static_cast<UPoint*>(where);
      // Overwritten by each selection, so it describes the latest click only. The click test
      // relies on that when a second cell clears it.
      hasDouble = message.hasAttribute("Dbl Click");
    }
    return 1;
  }
  std::vector<std::string> names;
  CmObject* cell = nullptr;
  UPoint corner{-1, -1};
  bool hasDouble = false;
};

// The skin loaded into the global wizard, the start-up hook run, the scheme's "windowback".
class Cells : public ::testing::Test {
 protected:
  // The order matters: the classes are registered before the description text is loaded, and the
  // text is loaded before the start-up hook, which takes "dialogback" from it. If the hook's
  // assertion fails, the test body is skipped but TearDown still runs.
  void SetUp() override {
    registerFrameworkSkin();
    UIWizard::instance()->loadDescriptionText(kSkin);
    ASSERT_TRUE(UColorCell::startUp());
    scheme_->setNamedColor("windowback", UColor::UColorFromRGB(0x334455));
    UScheme::setApplicationScheme(scheme_);
  }
  // The application scheme is cleared before the fixture gives up its reference, so the global
  // does not point at a released scheme. Dropping the wizard keeps this description from reaching
  // the next test.
  void TearDown() override {
    UScheme::setApplicationScheme(nullptr);
    scheme_->release();
    UIWizard::releaseInstance();
  }
  // The index is the control's place in template "t": 0 swatch, 1 number, 2 missing, 3 windowback,
  // 4 nonsense. Null means either that the template was not found or that the wizard made no view,
  // so the null results for 1, 2 and 4 count only because 0 and 3 succeed. The caller releases the
  // view.
  UView* make(int index) {
    UIWizard* wizard = UIWizard::instance();
    UIDescriptionElement* t = wizard->getDescription()->findTemplate("t");
    return t ? wizard->createViewFromElement(nullptr, t->childAt(index), &values_) : nullptr;
  }
  Values values_;
  UScheme* scheme_ = new UScheme;
};

// A window drawing into a white DIB holding one cell at the origin.
using CellRig = skin_test_support::ViewDibRig;

TEST_F(Cells, TheStartUpHookRegistersTheClassAndTakesDialogBack) {
  EXPECT_NE(findControlClass("colorcell"), nullptr);
  EXPECT_EQ(colorCellDialogBack().toRGB(), kBack);
}

// Each case puts a 20 by 20 cell at the origin of the white window, so pixel 19 is the last one
// inside and (20, 20) must still be white.
TEST_F(Cells, DrawnByPixels) {
  struct Probe {
    int x, y;
    uint32_t rgb;
  };
  struct Case {
    const char* what;
    uint32_t style;
    int32_t radius;
    bool selected;
    std::vector<Probe> probes;
  };
  // Names for the edge colours: a border has 9 outside and 11 inside on the left and top, and 1
  // outside and 5 inside on the right.
  const uint32_t g6 = predefined(6), g9 = predefined(9), g11 = predefined(11), g5 = predefined(5);
  // The rings add up from the edge inwards. Selection alone uses pixel 0 for the dialog back, or
  // black when selected, and pixel 1 for colour 6, so the fill starts at 2. A border alone also
  // takes two pixels. Together the border replaces the colour 6 ring and moves in by one: pixels 1
  // and 2 on the left, 18 and 17 on the right, fill from 3. With a radius of 8 the corner pixels
  // stay white.
  const Case cases[] = {
      {"plain", 0, 0, false, {{0, 0, kRed}, {19, 19, kRed}, {20, 20, kWhite}}},
      {"outline", UColorCell::kOutline, 0, false, {{0, 0, kBlack}, {19, 10, kBlack}, {1, 1, kRed}}},
      {"selection", UColorCell::kSelection, 0, false, {{0, 0, kBack}, {1, 1, g6}, {2, 2, kRed}}},
      {"selection, selected", UColorCell::kSelection, 0, true, {{0, 0, kBlack}, {19, 5, kBlack}, {1, 1, g6}, {2, 2, kRed}}},
      {"selection and border, selected", UColorCell::kSelection | UColorCell::kBorder, 0, true,
       {{0, 5, kBlack}, {1, 5, g9}, {18, 5, predefined(1)}, {2, 5, g11}, {17, 5, g5}, {5, 2, g11}, {3, 3, kRed}}},
      {"border", UColorCell::kBorder, 0, false, {{0, 5, g9}, {5, 0, g9}, {19, 5, predefined(1)}, {1, 5, g11}, {18, 5, g5}, {2, 2, kRed}}},
      {"radius", 0, 8, false, {{0, 0, kWhite}, {10, 10, kRed}, {10, 1, kRed}, {1, 10, kRed}}},
      {"outline and radius", UColorCell::kOutline, 8, false, {{10, 0, kBlack}, {1, 1, kWhite}, {10, 10, kRed}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto* cell = new UColorCell(URect(0, 0, 20, 20), UColor::UColorFromRGB(kRed), c.style, c.radius);
    // Set before the cell goes into the rig, so whenever the rig draws, the picture already shows
    // the selected state.
    cell->setSelected(c.selected);
    CellRig rig(cell);
    for (const Probe& p : c.probes)
      EXPECT_EQ(rig.canvas.at(p.x, p.y), p.rgb) << p.x << "," << p.y;
  }
}

// Covers both sources of a colour. Without "schemelookup" the handler must supply a colour value
// under the control's name; with it the name is looked up in the scheme. When neither gives a
// colour, no view is made at all.
TEST_F(Cells, TheSkinMakesCellsOnlyForColours) {
  UView* swatch = make(0);
  ASSERT_NE(swatch, nullptr);
  ASSERT_TRUE(swatch->isKindOf("UColorCell"));
  auto* cell = static_cast<UColorCell*>(swatch);
  EXPECT_EQ(cell->getValue(), values_.swatch) << "the controller's value";
  EXPECT_EQ(cell->getStyle(), UColorCell::kOutline | UColorCell::kDblClick);
  EXPECT_EQ(cell->getRadius(), 3);
  EXPECT_TRUE(cell->wantsFocus());
  swatch->release();
  EXPECT_EQ(make(1), nullptr) << "a value that is no colour";
  EXPECT_EQ(make(2), nullptr) << "no value of the name";

  // Values knows no "windowback", so this cell can only get its 0x334455 from the scheme filled in
  // SetUp.
  UView* looked = make(3);
  ASSERT_NE(looked, nullptr) << "schemelookup: the scheme's colour";
  auto* fromScheme = static_cast<UColorCell*>(looked);
  EXPECT_EQ(fromScheme->getColor().toRGB(), 0x334455u);
  // "clickthrough" contains "click", so a substring search would set kClick as well.
  // "schemelookup" adds no style bit.
  EXPECT_EQ(fromScheme->getStyle(), UColorCell::kClickThrough) << "whole words only";
  EXPECT_EQ(fromScheme->getFrameRect().left, 5);
  // The size "5,6,25,16" puts the top at 6 with a height of 16, so the bottom is 6 + 16 = 22. Read
  // as left, top, right, bottom it would have been 16.
  EXPECT_EQ(fromScheme->getFrameRect().bottom, 22) << "size: left, top, width, height";
  looked->release();
  EXPECT_EQ(make(4), nullptr) << "a colour the scheme lacks";
}

// Words may be separated by spaces or commas. Longer words that merely begin with a style name
// give no bits, and a null string gives 0 like an empty set of styles.
TEST_F(Cells, StyleWordsAreWholeWords) {
  EXPECT_EQ(UColorCell::parseStyle("dblclick"), uint32_t(UColorCell::kDblClick));
  EXPECT_EQ(UColorCell::parseStyle("click clickthrough"), uint32_t(UColorCell::kClick | UColorCell::kClickThrough));
  EXPECT_EQ(UColorCell::parseStyle("offscreen,border selection"),
            uint32_t(UColorCell::kOffscreen | UColorCell::kBorder | UColorCell::kSelection));
  EXPECT_EQ(UColorCell::parseStyle("borders outlined"), 0u);
  EXPECT_EQ(UColorCell::parseStyle(nullptr), 0u);
}

// Three cells share one value and therefore one owner, so the messages collected in owner can be
// compared across styles: pass-through, double click and plain.
TEST_F(Cells, AClickTellsTheValuesOwnerUnlessItPassesThrough) {
  Owner owner;
  auto* value = new UColorValue;
  value->setTarget(&owner, 0, false);
  auto* parent = new UView(URect(0, 0, 100, 100), "parent");
  auto* cell = new UColorCell(URect(10, 20, 30, 32), value, UColorCell::kDblClick, 0);
  auto* through = new UColorCell(URect(40, 20, 60, 32), value, UColorCell::kClickThrough, 0);
  auto* single = new UColorCell(URect(40, 40, 60, 52), value, 0, 0);
  parent->addSubView(cell);
  parent->addSubView(through);
  parent->addSubView(single);

  // A pass-through cell returns false and sends nothing, which leaves the click for whatever
  // handles it next.
  EXPECT_FALSE(through->onMouseDown(UPoint(1, 1)));
  EXPECT_TRUE(owner.names.empty());

  EXPECT_TRUE(cell->onMouseDown(UPoint(1, 1)));
  ASSERT_EQ(owner.names, std::vector<std::string>{"ColorCell Selected"});
  EXPECT_EQ(owner.cell, cell);
  // The cell's frame runs from 20 to 32, so its height is 12 and (0, 12) is its bottom-left corner
  // in local coordinates. The owner receives that corner in screen coordinates.
  UPoint bottomLeft(0, 12);
  cell->localToScreen(bottomLeft);
  EXPECT_EQ(owner.corner.x, bottomLeft.x);
  EXPECT_EQ(owner.corner.y, bottomLeft.y) << "the bottom-left corner";
  EXPECT_TRUE(owner.hasDouble);
  EXPECT_TRUE(single->onMouseDown(UPoint(1, 1)));
  EXPECT_FALSE(owner.hasDouble) << "without dblclick";

  // A message the cell does not know yields -1, which differs from the 1 that Owner gives for a
  // handled one.
  FMessage wheel("Wheel");
  EXPECT_EQ(cell->notify(wheel), -1);

  auto* lone = new UColorValue;
  UColorCell ownerless(URect(0, 0, 5, 5), lone, 0, 0);
  EXPECT_TRUE(ownerless.onMouseDown(UPoint(1, 1))) << "handled without an owner";
  // Two messages in all, from cell and single. The pass-through and the ownerless click added
  // none.
  EXPECT_EQ(owner.names.size(), 2u);
  lone->release();
  // The owner lives on the stack, so the value is detached from it before the value and the views
  // are released.
  value->setTarget(nullptr, 0, false);
  value->release();
  parent->release();
}

// The 33 cells lie in two rows, 16 above and 17 below. A click in the upper half picks x / pitch,
// one in the lower half 16 + x / pitch: (103, 30) gives 16 + 103 / 20 = 21. Row 20 still counts as
// upper, and row 21 is the first that picks from 16 on.
TEST(ColorCellArray, ClicksPickByPitchAndHalf) {
  registerFrameworkSkin();
  auto* value = new UIntValue(0, 32);
  UColorCellArray array(URect(0, 0, 330, 40), value);
  const int32_t p = array.getPitch();
  ASSERT_EQ(p, 20);
  EXPECT_EQ(array.getSubViewCount(), 33);
  const struct {
    // The point (339, 39) lies beyond the array's width of 330 and must still give the last index,
    // 32.
    int x, y;
    int32_t picked;
  } clicks[] = {{0, 0, 0}, {15 * p, 20, 15}, {0, 21, 16}, {16 * p, 21, 32}, {16 * p + p - 1, 39, 32}, {5 * p + 3, 30, 21}};
  for (const auto& c : clicks) {
    EXPECT_TRUE(array.onMouseDown(UPoint(c.x, c.y)));
    EXPECT_EQ(value->getValue(), c.picked) << c.x << "," << c.y;
  }
  UView* last = array.getSubView(32);
  EXPECT_EQ(last->getFrameRect().left, 16 * p);
  EXPECT_EQ(last->getFrameRect().top, 20);
  // The view inside a cell is five pixels narrower than the pitch, here 15, which leaves a gap
  // between neighbours.
  EXPECT_EQ(last->getFirstSubView()->getFrameRect().getWidth(), p - 5);
  value->release();
}

// Narrower than 17 pixels the pitch is 0: no cells, and a click changes nothing.
TEST(ColorCellArray, UnderSeventeenPixelsThereAreNoCellsAndClicksAreIgnored) {
  // Width 17 is the smallest that gives a pitch, and then all 33 cells appear at once. There the
  // click at (3, 30) falls in the lower half and picks 16 + 3 / 1 = 19.
  const struct {
    int32_t width;
    int32_t pitch;
    int cells;
  } cases[] = {{0, 0, 0}, {16, 0, 0}, {17, 1, 33}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.width);
    auto* value = new UIntValue(0, 32);
    // Starts at 7 so that an ignored click cannot be mistaken for a pick of cell 0.
    value->setValue(7);
    UColorCellArray array(URect(0, 0, c.width, 40), value);
    EXPECT_EQ(array.getPitch(), c.pitch);
    EXPECT_EQ(array.getSubViewCount(), c.cells);
    EXPECT_EQ(array.onMouseDown(UPoint(3, 30)), c.cells > 0);
    EXPECT_EQ(value->getValue(), c.cells > 0 ? 16 + 3 : 7);
    value->release();
  }
}

// ---------------------------------------------------------------- the selector

TEST(ColorSelector, MadeByNameItTakesAndGivesColoursAsRgb) {
  // A selector made through the registry starts out with the system dialog. Colours travel in the
  // "Color" attribute as 0xRRGGBB, and "Get Color" writes its answer into the message that asked.
  registerFrameworkSkin();
  CmObject* made = CmClassRegistry::createObject("UColorSelector");
  ASSERT_NE(made, nullptr);
  ASSERT_TRUE(made->isKindOf("UColorSelector"));
  EXPECT_TRUE(static_cast<UColorSelector*>(made)->usesSystemDialog());
  FMessage offer("Set Color");
  offer.setInt64("Color", 0x123456);
  EXPECT_EQ(made->notify(offer), 1);
  FMessage asked("Get Color");
  EXPECT_EQ(made->notify(asked), 1);
  EXPECT_EQ(asked.getInt64("Color"), 0x123456);
  // Without a "Color" attribute the message is refused with 0, not taken as black.
  FMessage empty("Set Color");
  EXPECT_EQ(made->notify(empty), 0);
  made->release();
}

// The replacement dialog is a plain function pointer and cannot carry state, so what it was
// offered and how it must answer pass through these globals. A test sets gConfirm and gAnswer
// before it calls select.
uint32_t gOffered = 0;
uint32_t gAnswer = 0;
bool gConfirm = false;
bool fakeSystemDialog(uint32_t& colorRef) {
  gOffered = colorRef;
  // The argument is both input and output. On a cancel it is left alone, as the caller must not
  // take a colour from it then.
  if (gConfirm) colorRef = gAnswer;
  return gConfirm;
}

// Keeps only the hints, so the size of the list is the number of change notices received.
class Dependant : public CmObject {
 public:
  void update(CmObject*, int32_t hint) override { hints.push_back(hint); }
  std::vector<int32_t> hints;
};

// The selector swaps red and blue on the way in and out. 0x102030 is offered as 0x302010, and the
// answer 0x0000FF means red, so it comes back as 0xFF0000.
TEST(ColorSelector, TheSystemDialogGetsBgrAndConfirmationCopiesTheChoice) {
  registerFrameworkSkin();
  UColorSelector::setSystemDialog(&fakeSystemDialog);
  UColorSelector selector(UColor::UColorFromRGB(0x102030), true);
  gConfirm = false;
  EXPECT_FALSE(selector.select());
  EXPECT_EQ(gOffered, 0x302010u) << "0x00BBGGRR";
  EXPECT_EQ(selector.getColor().toRGB(), 0x102030u) << "cancelled: unchanged";
  gConfirm = true;
  gAnswer = 0x0000FF;
  EXPECT_TRUE(selector.select());
  EXPECT_EQ(selector.getColor().toRGB(), 0xFF0000u);
  // The hook is global, so it is reset or later tests would get the fake dialog too.
  UColorSelector::setSystemDialog(nullptr);
}

// startUp makes the seam run a selector by calling its select, so the true or false of select
// comes back as kOk or kCancel. The answer 0x00FF00 reads the same in both byte orders; the swap
// is checked in the test above.
TEST(ColorSelector, TheSeamRunsASelectorThroughItsSelect) {
  registerFrameworkSkin();
  UColorSelector::startUp();
  UColorSelector::setSystemDialog(&fakeSystemDialog);
  FModalSeam::install(nullptr);
  UColorSelector selector(UColor::UColorFromRGB(0x102030), true);
  gConfirm = true;
  gAnswer = 0x00FF00;
  EXPECT_EQ(FModalSeam::instance().runModal(&selector), FModalSeam::kOk);
  EXPECT_EQ(selector.getColor().toRGB(), 0x00FF00u);
  gConfirm = false;
  EXPECT_EQ(FModalSeam::instance().runModal(&selector), FModalSeam::kCancel);
  UColorSelector::setSystemDialog(nullptr);
}

TEST(ColorSelector, TheStartUpHookStoresTheLocationOnlyInAnEmptyGroup) {
  registerFrameworkSkin();
  FDefaultPool& pool = FDefaultPool::global();
  // The pool is shared by the whole process, so a location left by another test is removed first.
  // Otherwise the hook would find the group filled and store nothing.
  pool.removeGroup("UColorSelector", 0);
  EXPECT_TRUE(UColorSelector::startUp());
  auto* stored = static_cast<UPoint*>(pool.getObject("UColorSelector", "Window Location", "UPoint"));
  ASSERT_NE(stored, nullptr);
  EXPECT_EQ(stored->x, 300);
  EXPECT_EQ(stored->y, 300);
  // A place that differs from the default shows that the second startUp leaves existing entries
  // alone. The pointer is fetched again afterwards because the old one referred to the object just
  // replaced.
  pool.getGroup("UColorSelector", 0, true)
      ->setObject("Window Location", CmRef<CmObject>::adopt(new UPoint(40, 50)));
  EXPECT_TRUE(UColorSelector::startUp());
  stored = static_cast<UPoint*>(pool.getObject("UColorSelector", "Window Location", "UPoint"));
  EXPECT_EQ(stored->x, 40);
  pool.removeGroup("UColorSelector", 0);
}

// The real system dialog: the observer records where it opened, moves it and closes it.
struct SeenDialog {
  RECT opened{};
  bool initialised = false;
  bool destroyed = false;
  WPARAM button = IDCANCEL;
};
SeenDialog gSeen;
// The opening rectangle is read before the window is moved, so it shows where the selector had
// already placed the dialog by WM_INITDIALOG.
void observeDialog(void* window, uint32_t message) {
  HWND hwnd = HWND(window);
  if (message == WM_INITDIALOG) {
    gSeen.initialised = true;
    GetWindowRect(hwnd, &gSeen.opened);
    SetWindowPos(hwnd, nullptr, 120, 130, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    // Posted rather than sent, so the button command is handled by the dialog's message loop after
    // initialisation has finished and not in the middle of it.
    PostMessageA(hwnd, WM_COMMAND, gSeen.button, 0);
  } else if (message == WM_DESTROY) {
    gSeen.destroyed = true;
  }
}

// Two runs of the real dialog. The first has a stored place and is cancelled: the place it was
// moved to is stored all the same, but no dependant is told. The second has no stored place and is
// confirmed, and its one notice comes even though the colour did not change.
TEST(ColorSelector, TheSystemDialogOpensAtTheStoredLocationAndStoresItsPlace) {
  registerFrameworkSkin();
  FDefaultPool& pool = FDefaultPool::global();
  pool.removeGroup("UColorSelector", 0);
  pool.getGroup("UColorSelector", 0, true)
      ->setObject("Window Location", CmRef<CmObject>::adopt(new UPoint(210, 220)));
  UColorSelector::setSystemDialog(nullptr);
  UColorSelector::setDialogObserver(&observeDialog);
  UColorSelector selector(UColor::UColorFromRGB(0x102030), true);
  Dependant dependant;
  selector.addDependent(&dependant);

  gSeen = SeenDialog();
  EXPECT_FALSE(selector.select()) << "cancelled";
  EXPECT_TRUE(gSeen.initialised);
  EXPECT_TRUE(gSeen.destroyed);
  EXPECT_EQ(gSeen.opened.left, 210);
  EXPECT_EQ(gSeen.opened.top, 220);
  auto* stored = static_cast<UPoint*>(pool.getObject("UColorSelector", "Window Location", "UPoint"));
  ASSERT_NE(stored, nullptr);
  EXPECT_EQ(stored->x, 120);
  EXPECT_EQ(stored->y, 130);
  EXPECT_TRUE(dependant.hints.empty());

  gSeen = SeenDialog();
  gSeen.button = IDOK;
  // Discards the 120, 130 stored by the first run, so the second has to fall back to 300, 300.
  pool.removeGroup("UColorSelector", 0);
  EXPECT_TRUE(selector.select()) << "confirmed with the initial colour";
  EXPECT_EQ(gSeen.opened.left, 300) << "no stored place: 300, 300";
  EXPECT_EQ(gSeen.opened.top, 300);
  EXPECT_EQ(selector.getColor().toRGB(), 0x102030u);
  EXPECT_EQ(dependant.hints, std::vector<int32_t>{1});
  // The dependant is destroyed before the selector, being declared after it, so it must be taken
  // off the list first.
  selector.removeDependent(&dependant);
  // Left in place, the observer would go on moving and closing every system dialog that later
  // tests open.
  UColorSelector::setDialogObserver(nullptr);
  pool.removeGroup("UColorSelector", 0);
}

// ---------------------------------------------------------------- the selector dialog

// Answers the dialog run: the test's steps run on the dialog, shown, instead of a loop.
class StepSeam : public FModalSeam {
 public:
  // The result is kOk however the steps closed the dialog, so select returns true even after
  // Cancel. Tests must judge a run by the selector's colour and the dialog's state. Anything that
  // is not a selector dialog is answered with kCancel.
  int runModal(CmObject* dialog) override {
    if (!dialog || !dialog->isKindOf("UColorSelectorDialog")) return kCancel;
    auto* d = static_cast<UColorSelectorDialog*>(dialog);
    d->show();
    if (steps) steps(*d);
    return kOk;
  }
  std::function<void(UColorSelectorDialog&)> steps;
};

// Runs the framework's own dialog, since selector_ is built with false, and seam_ replaces the
// modal loop with the test's steps.
class SelectorDialog : public ::testing::Test {
 protected:
  void SetUp() override {
    controller_ = window_test_support::makeController();
    registerFrameworkControls();
    registerFrameworkSkin();
    scheme_->setMetric(UScheme::kMargin, 8);
    scheme_->setMetric(1, 22);
    scheme_->setMetric(2, 60);
    scheme_->setMetric(3, 18);
    UScheme::setApplicationScheme(scheme_);
    FModalSeam::install(&seam_);
  }
  // The seam and both scheme globals refer to things owned by the fixture, so they are cleared
  // before the scheme is released and the members are destroyed.
  void TearDown() override {
    FModalSeam::install(nullptr);
    UScheme::setApplicationScheme(nullptr);
    UScheme::setCurrent(nullptr);
    scheme_->release();
  }
  // Presses a button without mouse input by driving its value to the maximum with notification.
  // The assertion only leaves this helper; the calling test goes on.
  static void press(UColorSelectorDialog& d, int tag) {
    UControl* button = d.getButton(tag);
    ASSERT_NE(button, nullptr) << tag;
    button->getValue()->setValueUpdating(button->getValue()->getMax(), true);
  }
  static std::vector<int32_t> channels(UColorSelectorDialog& d) {
    return {d.getChannelValue(0)->getValue(), d.getChannelValue(1)->getValue(), d.getChannelValue(2)->getValue()};
  }
  // A run of the dialog on a selector of that colour.
  void run(uint32_t rgb, const std::function<void(UColorSelectorDialog&)>& steps) {
    // Setting the colour tells the dependants by itself, even when it equals the present one. The
    // Cancel test counts that notice.
    selector_.setColor(UColor::UColorFromRGB(rgb));
    seam_.steps = steps;
    EXPECT_TRUE(selector_.select());
  }

  std::unique_ptr<UController> controller_;
  UScheme* scheme_ = new UScheme;
  StepSeam seam_;
  UColorSelector selector_{false};
};

TEST_F(SelectorDialog, OpensWithTheColourAndAWhiteReference) {
  // The expectations sit inside the callback, so without this flag the test would pass if the
  // dialog were never run.
  bool ran = false;
  run(0x4080C0, [&](UColorSelectorDialog& d) {
    ran = true;
    EXPECT_EQ(channels(d), (std::vector<int32_t>{0x40, 0x80, 0xC0}));
    // Value is the largest of the three channels, here 0xC0.
    EXPECT_EQ(d.getValueValue()->getValue(), 0xC0);
    EXPECT_EQ(d.getValueSliderValue()->getValue(), 0xC0);
    EXPECT_EQ(d.getReference().toRGB(), kWhite);
    EXPECT_EQ(d.getPreview()->getColor().toRGB(), 0x4080C0u);
    EXPECT_NE(d.getDefaultButton(), nullptr);
    EXPECT_EQ(d.getDefaultButton(), d.getButton(UColorSelectorDialog::kOk));
    for (int tag : {UColorSelectorDialog::kApply, UColorSelectorDialog::kCancel})
      EXPECT_EQ(UModalDialog::findControlByTag(&d, tag), d.getButton(tag));
    EXPECT_LT(d.getButton(UColorSelectorDialog::kApply)->getFrameRect().left,
              d.getButton(UColorSelectorDialog::kOk)->getFrameRect().left);
    EXPECT_LT(d.getButton(UColorSelectorDialog::kOk)->getFrameRect().left,
              d.getButton(UColorSelectorDialog::kCancel)->getFrameRect().left) << "Cancel at the right";
    EXPECT_STREQ(d.getName().text(), "Color Selector");
  });
  EXPECT_TRUE(ran);
}

// Scaling a black reference would give black for every Value. Keeping white instead makes Value
// 100 give 255 * 100 / 255 = 100 in each channel, which is 0x646464.
TEST_F(SelectorDialog, BlackKeepsTheWhiteReferenceSoValueGivesGreys) {
  run(0xFF0000, [&](UColorSelectorDialog& d) {
    d.getStandardValue()->writeValue(0);
    EXPECT_EQ(channels(d), (std::vector<int32_t>{0, 0, 0}));
    EXPECT_EQ(d.getReference().toRGB(), kWhite);
    d.getValueSliderValue()->writeValue(100);
    EXPECT_EQ(channels(d), (std::vector<int32_t>{100, 100, 100}));
    EXPECT_EQ(d.getValueValue()->getValue(), 100) << "the box follows the slider";
    EXPECT_EQ(d.getPreview()->getColor().toRGB(), 0x646464u);
    EXPECT_EQ(d.getReference().toRGB(), kWhite) << "a Value change keeps the reference";
  });
}

// The dialog opens on a reddish colour but with a white reference, so moving Value first gives
// grey 128 rather than a darker red. The slider and the box are each tried in a fresh run and must
// end up equal.
TEST_F(SelectorDialog, ValueMovedFirstScalesWhite) {
  for (int tag : {UColorSelectorDialog::kValueSlider, UColorSelectorDialog::kValueBox}) {
    SCOPED_TRACE(tag);
    run(0xC02010, [&](UColorSelectorDialog& d) {
      (tag == UColorSelectorDialog::kValueSlider ? d.getValueSliderValue() : d.getValueValue())->writeValue(128);
      EXPECT_EQ(channels(d), (std::vector<int32_t>{128, 128, 128}));
      EXPECT_EQ(d.getValueSliderValue()->getValue(), 128);
      EXPECT_EQ(d.getValueValue()->getValue(), 128);
    });
  }
}

TEST_F(SelectorDialog, StandardColoursChannelsAndTheColourTextFollowEachOther) {
  run(0x000000, [&](UColorSelectorDialog& d) {
    d.getStandardValue()->writeValue(12);  // red
    EXPECT_EQ(channels(d), (std::vector<int32_t>{255, 0, 0}));
    EXPECT_EQ(d.getReference().toRGB(), kRed);
    // The reference is pure red, so 51 gives 255 * 51 / 255 = 51 for red and 0 for the others.
    d.getValueSliderValue()->writeValue(51);
    EXPECT_EQ(channels(d), (std::vector<int32_t>{51, 0, 0})) << "scales the red reference";

    // Red is still 51 (0x33) from the slider, so green 204 (0xCC) makes 0x33CC00. That becomes the
    // new reference, and Value rises to the larger channel, 204.
    d.getChannelValue(1)->writeValue(204);
    EXPECT_EQ(d.getReference().toRGB(), 0x33CC00u) << "a channel change sets the reference";
    EXPECT_EQ(d.getValueValue()->getValue(), 204);
    EXPECT_EQ(d.getColorValue()->getColor().toRGB(), 0x33CC00u);

    d.getColorValue()->setText("#204080");
    // Passes the new text on to the dialog, which then updates the channels, Value and the preview
    // from it.
    d.getColorValue()->notifyTarget();
    EXPECT_EQ(channels(d), (std::vector<int32_t>{0x20, 0x40, 0x80}));
    EXPECT_EQ(d.getValueValue()->getValue(), 0x80);
    EXPECT_EQ(d.getPreview()->getColor().toRGB(), 0x204080u);
    EXPECT_EQ(selector_.getColor().toRGB(), 0u) << "nothing applied yet";
  });
}

TEST_F(SelectorDialog, ApplyStaysOpenOkAppliesAndClosesCancelCloses) {
  Dependant dependant;
  selector_.addDependent(&dependant);
  run(0x000000, [&](UColorSelectorDialog& d) {
    EXPECT_TRUE(d.isVisible());
    d.getChannelValue(0)->writeValue(0x11);
    press(d, UColorSelectorDialog::kApply);
    EXPECT_EQ(selector_.getColor().toRGB(), 0x110000u);
    EXPECT_TRUE(d.isVisible()) << "Apply keeps it open";
    EXPECT_FALSE(d.isClosed());
    d.getChannelValue(2)->writeValue(0x22);
    press(d, UColorSelectorDialog::kOk);
    EXPECT_EQ(selector_.getColor().toRGB(), 0x110022u);
    EXPECT_TRUE(d.isClosed());
    EXPECT_FALSE(d.isVisible());
  });
  // Counted after the first run, because Apply and OK there have sent notices of their own.
  const size_t told = dependant.hints.size();
  run(0x110022, [&](UColorSelectorDialog& d) {
    d.getChannelValue(1)->writeValue(0x33);
    press(d, UColorSelectorDialog::kCancel);
    EXPECT_TRUE(d.isClosed());
    EXPECT_FALSE(d.isVisible());
  });
  EXPECT_EQ(selector_.getColor().toRGB(), 0x110022u) << "Cancel applies nothing";
  EXPECT_EQ(dependant.hints.size(), told + 1) << "only the run's setColor";
  // selector_ belongs to the fixture and outlives this stack object, so it must not keep a pointer
  // to it.
  selector_.removeDependent(&dependant);
}

// The real loop: Apply then OK pressed from a timer end the run with the colour applied.
UColorSelectorDialog* frontSelectorDialog() {
  // Null when no modal window is open or the front one is of another kind, so the timer can fire
  // before the dialog appears.
  UWindow* front = UDesktop::get().getFront(UWindow::kModalPlane);
  return front && front->isKindOf("UColorSelectorDialog") ? static_cast<UColorSelectorDialog*>(front) : nullptr;
}
int gTicks = 0;
// Runs from the dialog's own message loop, one step per tick. The red channel serves as the state:
// until it is 0x44 the tick sets it and presses Apply, and a later tick presses OK. Two separate
// ticks show that the loop keeps running after Apply.
void CALLBACK pressInLoop(HWND, UINT, UINT_PTR, DWORD) {
  UColorSelectorDialog* d = frontSelectorDialog();
  ++gTicks;
  if (!d) return;
  // At 20 milliseconds a tick this closes the dialog after about four seconds, so a loop that
  // ignores OK fails the test instead of hanging it.
  if (gTicks > 200) {
    d->close();
    return;
  }
  if (d->getChannelValue(0)->getValue() != 0x44) {
    d->getChannelValue(0)->writeValue(0x44);
    UControl* apply = d->getButton(UColorSelectorDialog::kApply);
    if (apply) apply->getValue()->setValueUpdating(1, true);
    return;
  }
  UControl* ok = d->getButton(UColorSelectorDialog::kOk);
  if (ok) ok->getValue()->setValueUpdating(1, true);
}

TEST_F(SelectorDialog, TheRealLoopEndsWithOk) {
  // Takes away the StepSeam that SetUp installed, so runModal enters a real loop.
  FModalSeam::install(nullptr);
  UColorSelector::startUp();
  registerModalDialogs();
  // registerModalDialogs puts in a runner of its own, so the selector's hook has to run again
  // after it for the seam to go through select.
  UColorSelector::startUp();  // over the controls' runner
  // The start colour must not have red 0x44, or the first tick would skip Apply and go straight to
  // OK.
  selector_.setColor(UColor::UColorFromRGB(0));
  gTicks = 0;
  const UINT_PTR timer = SetTimer(nullptr, 0, 20, &pressInLoop);
  EXPECT_EQ(FModalSeam::instance().runModal(&selector_), FModalSeam::kOk);
  // A timer without a window is known only by the returned id. It is stopped before the checks so
  // that it cannot press buttons in a later test's dialog.
  KillTimer(nullptr, timer);
  EXPECT_LE(gTicks, 200) << "ended by OK, not by the guard";
  EXPECT_EQ(selector_.getColor().toRGB(), 0x440000u);
}

}  // namespace color_selection_tests
