/*
 * Tests the dialog controller that lets a user show, hide and reorder the items of a custom view.
 * The fixture builds one settings object with seven items, and most tests drive the controller
 * outside a dialog: select rows in its two lists, press a command value, then compare item order
 * and list rows as short strings of item names. Settings, lists and custom view are linked through
 * change notices, so a command on one has to appear in the others. The last test goes through the
 * real skin template, with the modal seam standing in for the user.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/base/ModalSeam.h"
#include "framework/controls/Control.h"
#include "framework/controls/ModalDialog.h"
#include "framework/io/Attributes.h"
#include "framework/lists/MatrixDef.h"
#include "framework/lists/MatrixView.h"
#include "framework/shell/CustomView.h"
#include "framework/shell/CustomViewSettings.h"
#include "framework/shell/CustomViewSetup.h"
#include "framework/shell/PresetPool.h"
#include "framework/shell/PresetValue.h"
#include "framework/shell/Registration.h"
#include "framework/shell/tests/ShellTestSupport.h"
#include "framework/skin/Registration.h"
#include "framework/skin/Wizard.h"
#include "framework/skin/description/Elements.h"
#include "framework/views/Brushes.h"
#include "framework/views/DrawPort.h"
#include "framework/views/Scheme.h"
#include "framework/views/tests/WindowTestSupport.h"
#include "framework/views/values/Value.h"

namespace custom_view_setup_tests {

// The setup template: both lists and a button for every command.
const char* const kSetupSkin =
    "<skin><templates>"
    "<template name=\"CustomViewSetup\" size=\"0,0,400,300\">"
    "<view name=\"visibleItems\" size=\"10,10,190,250\"/>"
    "<view name=\"hiddenItems\" size=\"210,10,390,250\"/>"
    "<button name=\"showItems\" title=\"Show\" size=\"10,260,90,284\"/>"
    "<button name=\"hideItems\" title=\"Hide\" size=\"100,260,180,284\"/>"
    "<button name=\"moveUp\" title=\"Up\" size=\"190,260,270,284\"/>"
    "<button name=\"moveDown\" title=\"Down\" size=\"280,260,360,284\"/>"
    "</template>"
    "<template name=\"A\" size=\"0,0,40,20\"/><template name=\"F\" size=\"0,0,40,20\"/>"
    "<template name=\"B\" size=\"0,0,40,20\"/><template name=\"C\" size=\"0,0,40,20\"/>"
    "<template name=\"D\" size=\"0,0,40,20\"/><template name=\"E\" size=\"0,0,40,20\"/>"
    "<template name=\"X\" size=\"0,0,40,20\"/>"
    "</templates></skin>";

// Items in list order: name and flags. "F" is fixed, "D" hidden, "X" never available.
struct ItemSpec {
  const char* name;
  int16_t flags;
  // Decides availability, not visibility: an item whose condition fails is still listed in the
  // setup, but a custom view builds no view for it.
  const char* condition;
};
// Joined in this order the names read "AFBCDEX", the start value of every order check. Indexes
// used below follow from it: 0 is A, 1 is F, 2 is B.
const ItemSpec kItems[] = {
    {"A", 0, ""}, {"F", UCustomSettingsItem::kFixed, ""}, {"B", 0, ""},
    {"C", 0, ""}, {"D", UCustomSettingsItem::kHidden, ""}, {"E", 0, ""},
    {"X", 0, "NOT WINDOWS"},
};

// The modal seam answers the setup dialog with a function of the test.
class Seam : public FModalSeam {
 public:
  // Installed for as long as the object lives, so a dialog started by a test comes here and does
  // not wait for input.
  Seam() { FModalSeam::install(this); }
  ~Seam() { FModalSeam::install(nullptr); }
  // Records the class and title before the answer runs, so they are known even when an assertion
  // inside the answer returns early.
  int runModal(CmObject* object) override {
    ++runs;
    dialogClass = object ? object->getClassName() : "";
    // The title is read after a kind check because the cast to UWindow is unchecked.
    if (object && object->isKindOf("UWindow")) title = static_cast<UWindow*>(object)->getName().text();
    if (answer) answer(object);
    return kOk;
  }
  std::function<void(CmObject*)> answer;
  int runs = 0;
  std::string dialogClass, title;
};

// Owns one settings object and at most one setup controller at a time. The pointers are reference
// counted by hand, so what a test creates through the helpers is released in dropSetup, reset or
// TearDown.
class Setup : public ::testing::Test {
 protected:
  // The skin and shell classes are registered before the description text is loaded and before
  // settings or controllers are made from them.
  void SetUp() override {
    controller_ = window_test_support::makeController();
    registerFrameworkSkin();
    registerFrameworkShell();
    UScheme::setApplicationScheme(scheme_);
    UIWizard::instance()->loadDescriptionText(kSetupSkin);
    makeSettings();
  }
  // Goes from the users to the used: lists and controller first, then the settings they work on,
  // then wizard and scheme, and the window controller near the end.
  void TearDown() override {
    dropSetup();
    settings_->release();
    UIWizard::releaseInstance();
    UScheme::setApplicationScheme(nullptr);
    UScheme::setCurrent(nullptr);
    scheme_->release();
    controller_.reset();
    shell_test_support::dropQuit();
  }
  void makeSettings() {
    settings_ = new UCustomViewSettings("SetupTestView", "Setup Test");
    for (const ItemSpec& spec : kItems)
      settings_->addItem(CmRef<UCustomSettingsItem>::adopt(
          new UCustomSettingsItem(spec.name, spec.name, spec.condition, spec.flags)));
  }
  // Fresh settings and no controller.
  void reset() {
    // The controller goes before the settings are replaced, since it was built over the old ones.
    dropSetup();
    settings_->release();
    makeSettings();
  }
  // Clears the pointers as well as releasing them, so calling it again, as TearDown does after a
  // reset, releases nothing twice.
  void dropSetup() {
    for (UMatrixView* list : lists_) list->release();
    lists_.clear();
    if (setup_) setup_->release();
    setup_ = nullptr;
  }
  // The controller with both lists made as the skin makes them (outside a dialog).
  UCustomViewSetup& makeSetup() {
    // Both lists come from createView, called by element name, which is how the controller learns
    // which list is the shown and which the hidden one.
    setup_ = new UCustomViewSetup(UCustomViewSetup::kTemplateName, settings_);
    lists_.push_back(makeList("visibleItems"));
    lists_.push_back(makeList("hiddenItems"));
    return *setup_;
  }
  // The null check does not end the test; it only names the list that was not made. The caller
  // owns the returned reference and puts it in lists_.
  UMatrixView* makeList(const char* name) {
    CmObject* made = setup_->createView(listElement(name), nullptr);
    EXPECT_NE(made, nullptr) << name;
    return static_cast<UMatrixView*>(made);
  }
  // A view element of that name, as the template holds.
  UIDescriptionElement* listElement(const char* name) {
    // The elements stay in the fixture until it is destroyed. Each is allocated on its own, so a
    // pointer handed out earlier stays valid when the vector grows.
    elements_.emplace_back(new UIViewElement);
    elements_.back()->setName(name);
    return elements_.back().get();
  }
  // Includes fixed, hidden and unavailable items, unlike the list rows, so it shows where a move
  // left every item.
  std::string order() {
    std::string text;
    for (int i = 0; i < settings_->countItems(); ++i) text += settings_->getItem(i)->name.text();
    return text;
  }
  // A null list gives an empty string, so a missing list appears as a failed comparison and not as
  // a crash.
  static std::string rows(UMatrixView* list) {
    std::string text;
    for (int row = 0; list && row < list->getRowCount(); ++row)
      text += list->getMatrixDef()->getRowText(row);
    return text;
  }
  static std::string selected(UMatrixView* list) {
    std::string text;
    for (int row = 0; list && row < list->getRowCount(); ++row)
      if (list->isRowSelected(row)) text += list->getMatrixDef()->getRowText(row);
    return text;
  }
  // Replaces the selection: earlier rows are dropped first, then the given ones are added one by
  // one.
  static void select(UMatrixView* list, std::initializer_list<int> rowsToSelect) {
    list->deselectAll();
    for (int row : rowsToSelect) list->selectRow(row);
  }
  // Presses the command as its button would: the value to its maximum and back.
  static void press(UCustomViewSetup& setup, const char* name) {
    // A missing value ends only this helper, as an ASSERT returns from the function it stands in;
    // the test itself goes on.
    UValue* value = setup.findValue(name);
    ASSERT_NE(value, nullptr) << name;
    value->setValueUpdating(value->getMax(), true);
    // Back to the minimum, so that the next press is a change again.
    value->setValueUpdating(value->getMin(), true);
  }

  std::unique_ptr<UController> controller_;
  UScheme* scheme_ = new UScheme;
  UCustomViewSettings* settings_ = nullptr;
  UCustomViewSetup* setup_ = nullptr;
  std::vector<UMatrixView*> lists_;  // one reference each
  std::vector<std::unique_ptr<UIViewElement>> elements_;
  Seam seam_;
};

// X counts as shown although it is unavailable: the lists sort by the hidden flag alone, and F is
// left out because it is fixed.
TEST_F(Setup, ListsHoldTheRegularItemsButNeverTheFixedOnes) {
  UCustomViewSetup& setup = makeSetup();
  EXPECT_STREQ(setup.getClassName(), "UDialogController") << "no class record of its own";
  ASSERT_NE(setup.getShownList(), nullptr);
  ASSERT_NE(setup.getHiddenList(), nullptr);
  EXPECT_EQ(rows(setup.getShownList()), "ABCEX");
  EXPECT_EQ(rows(setup.getHiddenList()), "D");
  EXPECT_EQ(setup.createView(listElement("otherItems"), nullptr), nullptr);
  for (const char* name : {"showItems", "hideItems", "moveUp", "moveDown"})
    EXPECT_NE(setup.findValue(name), nullptr) << name;
  EXPECT_EQ(setup.findValue("nothing"), nullptr);
}

// Moves of the selected shown rows: the order of all items and the shown rows after it.
struct MoveCase {
  const char* what;
  // Row numbers of the shown list "ABCEX", not item indexes: row 3 is E, which is item 5.
  std::vector<int> rowsSelected;
  bool up;
  const char* order;     // all items afterwards
  const char* selected;  // the shown rows selected afterwards
  // 0 where the move changes nothing, 1 for a whole move however many rows it takes along.
  int rebuilds;
};

// The selected rows gather next to one neighbour. With A and C moved down, the row below the last
// selected one is E, so both land behind it: without F the order goes from ABCDEX to BDEACX.
// Hidden D keeps its place before E, and F stays at index 1. Moving B and E up puts both before A
// in the same way.
TEST_F(Setup, MovesKeepFixedItemsInPlaceAndSelectedRowsInTheirOrder) {
  const MoveCase cases[] = {
      {"up on the first row", {0}, true, "AFBCDEX", "A", 0},
      {"down on the last row", {4}, false, "AFBCDEX", "X", 0},
      {"nothing selected", {}, false, "AFBCDEX", "", 0},
      {"one down past its neighbour", {0}, false, "BFACDEX", "A", 1},
      {"two apart down", {0, 2}, false, "BFDEACX", "AC", 1},
      {"two apart up", {1, 3}, true, "BFEACDX", "BE", 1},
  };
  for (const MoveCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Every case starts from the original order and a rebuild count of 0, so the cases don't
    // depend on each other.
    reset();
    UCustomViewSetup& setup = makeSetup();
    // Clears whatever selection the list starts with, so that just the rows of the case count.
    setup.getShownList()->deselectAll();
    for (int row : c.rowsSelected) setup.getShownList()->selectRow(row);
    press(setup, c.up ? "moveUp" : "moveDown");
    EXPECT_EQ(order(), c.order);
    EXPECT_EQ(selected(setup.getShownList()), c.selected);
    EXPECT_EQ(setup.countRebuilds(), c.rebuilds);
    EXPECT_STREQ(settings_->getItem(1)->name.text(), "F") << "the fixed item keeps its place";
  }
}

TEST_F(Setup, ShowAndHideFlipTheSelectedItemsAndRebuildOnlyWhenSomethingWasSelected) {
  UCustomViewSetup& setup = makeSetup();
  setup.getHiddenList()->deselectAll();
  press(setup, "showItems");
  EXPECT_EQ(setup.countRebuilds(), 0) << "nothing selected: no rebuild";
  EXPECT_EQ(rows(setup.getHiddenList()), "D");

  // Puts the settings on a variant first, so the check for -1 below proves that the command left
  // it.
  settings_->setVariant(0);
  setup.getHiddenList()->selectRow(0);
  press(setup, "showItems");
  EXPECT_EQ(setup.countRebuilds(), 1);
  EXPECT_EQ(settings_->getVariant(), -1) << "the regular items are shown again";
  EXPECT_EQ(rows(setup.getShownList()), "ABCDEX");
  EXPECT_EQ(rows(setup.getHiddenList()), "");

  // Row 0 is A and row 5 is X, now that D is back in the shown list.
  select(setup.getShownList(), {0, 5});
  press(setup, "hideItems");
  EXPECT_EQ(setup.countRebuilds(), 2);
  EXPECT_EQ(rows(setup.getShownList()), "BCDE");
  // The hidden list follows the item order too, not the order in which items were hidden.
  EXPECT_EQ(rows(setup.getHiddenList()), "AX");
  EXPECT_EQ(order(), "AFBCDEX") << "hiding moves nothing";
  EXPECT_FALSE(settings_->getItem(1)->isHidden());
}

// The item views of a custom view over the settings.
std::vector<UView*> itemViews(UView* view) {
  std::vector<UView*> views;
  for (int i = 0; i < view->getSubViewCount(); ++i) views.push_back(view->getSubView(i));
  return views;
}

// Compares the item views by address: equal vectors mean the same view objects are still in place,
// which a check of names or counts could not tell.
TEST_F(Setup, TheCustomViewIsRebuiltOnlyWhenAnItemChanged) {
  auto* view = new UCustomView(settings_, nullptr, URect(0, 0, 400, 40));
  // The view starts without item views here; the settings have to build them once before there is
  // something to compare with.
  settings_->rebuild();
  const std::vector<UView*> built = itemViews(view);
  ASSERT_EQ(built.size(), 5u) << "A, F, B, C and E: D hidden, X unavailable";
  UCustomViewSetup& setup = makeSetup();
  setup.getHiddenList()->deselectAll();
  press(setup, "showItems");
  press(setup, "hideItems");
  EXPECT_EQ(itemViews(view), built) << "nothing selected: the same item views";
  select(setup.getShownList(), {0});
  press(setup, "moveUp");
  EXPECT_EQ(itemViews(view), built) << "the first row cannot move up";

  select(setup.getHiddenList(), {0});
  press(setup, "showItems");
  EXPECT_EQ(itemViews(view).size(), 6u) << "D shown at once";
  // The shown rows are now ABCDEX, so rows 0 and 2 are A and C, and the row below the last
  // selected one is D.
  select(setup.getShownList(), {0, 2});
  press(setup, "moveDown");
  EXPECT_EQ(order(), "BFDACEX") << "A and C after D, in their order";
  EXPECT_EQ(itemViews(view).size(), 6u);
  // Released before TearDown gives up the test's reference to the settings the view works on.
  view->release();
}

// The flag is changed on the item itself, past the controller's own commands, and changed(1)
// reports it; the controller has to refill both lists from that notice.
TEST_F(Setup, ASettingsChangeBringsBothListsUpToDate) {
  UCustomViewSetup& setup = makeSetup();
  settings_->getItem(0)->setHidden(true);
  settings_->changed(1);
  EXPECT_EQ(rows(setup.getShownList()), "BCEX");
  EXPECT_EQ(rows(setup.getHiddenList()), "AD");
}

TEST_F(Setup, PresetsFollowTheSettingsName) {
  UCustomViewSetup& setup = makeSetup();
  UHandlerBase* presets = setup.getSubController("Preset");
  ASSERT_NE(presets, nullptr);
  EXPECT_EQ(setup.getSubController("Preset"), presets) << "made once";
  ASSERT_NE(presets->getObject(), nullptr);
  EXPECT_TRUE(presets->getObject()->isKindOf("UPresetController"));
  auto* value = static_cast<UPresetController*>(presets->getObject())->getListValue();
  ASSERT_NE(value, nullptr);
  // The list is the pool's own one under the settings' name, not a copy made for this dialog.
  EXPECT_EQ(value->getList(), FPresetPool::instance().getList("SetupTestView", false));
  // a stored preset holds the arrangement; applying it brings it back and tells the lists
  setPresetNameAsker([](const char*, const char*, const char*, CmTextBase& out) {
    out.assign("Everything");
    return true;
  });
  // The asker set above supplies the name in place of a prompt. It is taken out again right after,
  // so later code does not get the scripted answer.
  EXPECT_TRUE(value->storePreset(nullptr));
  setPresetNameAsker(nullptr);
  settings_->getItem(0)->setHidden(true);
  settings_->changed(1);
  EXPECT_EQ(rows(setup.getShownList()), "BCEX");
  // Choosing entry 0 applies the preset just stored, which was taken while A was still shown.
  value->setValue(0);
  EXPECT_FALSE(settings_->getItem(0)->isHidden()) << "the preset applied";
  EXPECT_EQ(rows(setup.getShownList()), "ABCEX");
  EXPECT_EQ(rows(setup.getHiddenList()), "D");
  EXPECT_EQ(setup.getSubController("Other"), nullptr);

  auto* unnamed = new UCustomViewSettings("", "No Name");
  auto* other = new UCustomViewSetup(UCustomViewSetup::kTemplateName, unnamed);
  EXPECT_EQ(other->getSubController("Preset"), nullptr) << "no name, no presets";
  other->release();
  unnamed->release();
}

// Records the texts drawn and whether the font was grey.
class TextPort : public UDrawPort {
 public:
  explicit TextPort(UView* view) : UDrawPort(view) {}
  // Hands out the port's own font, so a colour set while drawing is seen by the next text and by
  // the check that it was restored.
  UFont* getFont() override { return &font_; }
  void setFont(const UFont& font) override { font_ = font; }
  void drawStringInRect(const char* text, const URect& r, int, int) override {
    // Grey is judged by comparing RGB values with predefined colour 7.
    const bool grey = font_.getColor().toRGB() == UColor::UColorPredefined(7).toRGB();
    log.push_back(std::string(text) + "@" + std::to_string(r.left) + (grey ? " grey" : ""));
  }
  std::vector<std::string> log;
  UFont font_;
};

// Row 4 is X, the unavailable item. The expected "@13" is the cell's left edge of 10 plus an inset
// of 3. Over black text X turns grey and the font is put back; with another colour, here
// predefined 18, it keeps that colour.
TEST_F(Setup, UnavailableItemsAreDrawnGreyOnlyOverBlackText) {
  UCustomViewSetup& setup = makeSetup();
  UMatrixDef* data = setup.getShownList()->getMatrixDef();
  TextPort port(setup.getShownList());
  port.font_.setColor(UColor::UColorPredefined(0));
  const uint32_t black = port.font_.getColor().toRGB();
  ASSERT_EQ(black & 0xFFFFFF, 0u) << "predefined 0 is black";
  data->drawCell(port, URect(10, 0, 100, 16), 0, 0);
  data->drawCell(port, URect(10, 0, 100, 16), 0, 4);
  EXPECT_EQ(port.font_.getColor().toRGB(), black) << "restored";
  port.font_.setColor(UColor::UColorPredefined(18));
  data->drawCell(port, URect(10, 0, 100, 16), 0, 4);
  const std::vector<std::string> expected = {"A@13", "X@13 grey", "X@13"};
  EXPECT_EQ(port.log, expected);
}

TEST_F(Setup, TheDialogRunsFromTheSkinTemplateAndAppliesAtOnce) {
  // Start at -1, a count no list can have, so the checks after the run fail if the answer was not
  // called or stopped early.
  int rowsShown = -1, rowsHidden = -1;
  seam_.answer = [&](CmObject* dialog) {
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(dialog->isKindOf("UModalDialog"));
    CmObject* controllerObject = static_cast<UModalDialog*>(dialog)->getController();
    ASSERT_NE(controllerObject, nullptr);
    EXPECT_STREQ(controllerObject->getClassName(), "UDialogController");
    // The class name checked above is the base class's, as the setup has no record of its own, so
    // the cast relies on runFor having made this controller.
    auto* setup = static_cast<UCustomViewSetup*>(controllerObject);
    ASSERT_NE(setup->getShownList(), nullptr);
    ASSERT_NE(setup->getHiddenList(), nullptr);
    rowsShown = setup->getShownList()->getRowCount();
    rowsHidden = setup->getHiddenList()->getRowCount();
    // the template's "hideItems" button, pressed on the first shown row
    setup->getShownList()->selectRow(0);
    auto* root = static_cast<UView*>(dialog);
    // First is the value to look for, second receives the control found; the callback captures
    // nothing and gets both through its data pointer.
    std::pair<UValue*, UControl*> search(setup->findValue("hideItems"), nullptr);
    root->findDeepFirst(
        [](UView* view, void* data) {
          auto* s = static_cast<std::pair<UValue*, UControl*>*>(data);
          if (!view->isKindOf("UControl") || static_cast<UControl*>(view)->getValue() != s->first)
            return false;
          s->second = static_cast<UControl*>(view);
          return true;
        },
        &search);
    UControl* button = search.second;
    ASSERT_NE(button, nullptr) << "the template's button is bound to the command";
    button->getValue()->setValueUpdating(button->getValue()->getMax(), true);
    button->getValue()->setValueUpdating(button->getValue()->getMin(), true);
  };
  EXPECT_TRUE(UCustomViewSetup::runFor(settings_));
  EXPECT_EQ(seam_.runs, 1);
  EXPECT_EQ(seam_.title, "Setup...");
  EXPECT_EQ(rowsShown, 5);
  EXPECT_EQ(rowsHidden, 1);
  EXPECT_TRUE(settings_->getItem(0)->isHidden())
      << "the button hid the first item";

  // the settings menu's "Setup..." runs the same dialog
  settings_->runMenuEntry(UCustomViewSettings::kSetupId);
  EXPECT_EQ(seam_.runs, 2);
  EXPECT_EQ(seam_.title, "Setup...");
  EXPECT_TRUE(settings_->getItem(2)->isHidden()) << "B, the first shown row then, hidden";

  seam_.runs = 0;
  // A fresh wizard with an empty template list, as the one loaded in SetUp would still provide the
  // dialog.
  UIWizard::releaseInstance();
  UIWizard::instance()->loadDescriptionText("<skin><templates/></skin>");
  EXPECT_FALSE(UCustomViewSetup::runFor(settings_)) << "no template: nothing runs";
  EXPECT_EQ(seam_.runs, 0);
}

}  // namespace custom_view_setup_tests
