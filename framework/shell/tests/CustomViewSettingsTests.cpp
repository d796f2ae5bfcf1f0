#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "framework/app/Action.h"
#include "framework/app/CommandManager.h"
#include "framework/app/Menu.h"
#include "framework/base/ModalSeam.h"
#include "framework/controls/Control.h"
#include "framework/io/Attributes.h"
#include "framework/io/Defaults.h"
#include "framework/io/Message.h"
#include "framework/shell/CustomView.h"
#include "framework/shell/CustomViewSettings.h"
#include "framework/shell/PresetPool.h"
#include "framework/shell/Presets.h"
#include "framework/shell/Registration.h"
#include "framework/shell/tests/ShellTestSupport.h"
#include "framework/skin/Registration.h"
#include "framework/skin/Wizard.h"
#include "framework/skin/description/Description.h"
#include "framework/views/Scheme.h"
#include "framework/views/View.h"
#include "framework/views/tests/WindowTestSupport.h"

namespace custom_view_settings_tests {

// Item templates of known sizes; "plain" has a fixed item, a hidden one and one whose
// condition needs another; "ext" has item commands and variants; "variants" only variants.
const char* const kSkinBody =
    "<templates>"
    "<template name=\"A\" size=\"0,0,40,20\"/>"
    "<template name=\"B\" size=\"0,0,30,20\"/>"
    "<template name=\"C\" size=\"0,0,20,20\"/>"
    "<template name=\"D\" size=\"0,0,10,20\"/>"
    "<template name=\"V0\" size=\"0,0,70,25\"/>"
    "<template name=\"V1\" size=\"0,0,80,30\"/>"
    "<template name=\"Switches\" size=\"0,0,100,20\">"
    "<checkbox name=\"customview.visible.B\" size=\"0,0,20,20\"/></template>"
    "</templates><resources>"
    "<customsettings name=\"cvs.plain\" title=\"Plain\" style=\"reorder\">"
    "<customitem name=\"A\" title=\"Item A\" style=\"fixed\"/>"
    "<customitem name=\"B\" title=\"Item B\"/>"
    "<customitem name=\"C\" title=\"Item C\"/>"
    "<customitem name=\"D\" title=\"Item D\" style=\"hidden\"/>"
    "<customitem name=\"V0\" title=\"Wide\" style=\"variant\"/>"
    "<customitem name=\"V1\" title=\"Tall\" style=\"variant\"/>"
    "</customsettings>"
    "<customsettings name=\"cvs.ext\" title=\"Ext\" style=\"extended|commands\" category=\"CVS\">"
    "<customitem name=\"A\" title=\"Item A\" style=\"fixed\"/>"
    "<customitem name=\"B\" title=\"Item B\" command=\"Show B\" shortcut=\"Ctrl+B\"/>"
    "<customitem name=\"C\" title=\"Item C\" command=\"Show C\" condition=\"B\"/>"
    "<customitem name=\"D\" title=\"Item D\" command=\"Show D\" style=\"hidden\"/>"
    "<customitem name=\"V0\" title=\"Wide\" style=\"variant\"/>"
    "<customitem name=\"V1\" title=\"Tall\" style=\"variant\"/>"
    "</customsettings>"
    "<customsettings name=\"cvs.groups\" title=\"Groups\" style=\"extended\" category=\"CVS\">"
    "<customgroup name=\"top\"/>"
    "<customgroup name=\"left\" parent=\"top\" style=\"vertical\"/>"
    "<customgroup name=\"loop1\" parent=\"loop2\"/>"
    "<customgroup name=\"loop2\" parent=\"loop1\"/>"
    "<customitem name=\"A\" title=\"Item A\" group=\"top\" style=\"fixed\"/>"
    "<customitem name=\"B\" title=\"Item B\" group=\"left\"/>"
    "<customitem name=\"C\" title=\"Item C\" group=\"left\" condition=\"B\"/>"
    "<customitem name=\"D\" title=\"Item D\" group=\"left\"/>"
    "<customitem name=\"V0\" title=\"Wide\" group=\"loop1\"/>"
    "</customsettings>"
    "<customsettings name=\"cvs.variants\" title=\"Variants\">"
    "<customitem name=\"V0\" title=\"Wide\" style=\"variant\"/>"
    "<customitem name=\"V1\" title=\"Tall\" style=\"variant\"/>"
    "</customsettings>"
    "</resources>";

// Kept apart from kSkinBody because its presence alone decides whether the menu ends with the
// "Setup..." entry. With it the skin text holds a second "templates" element after the resources.
const char* const kSetupTemplate =
    "<templates><template name=\"CustomViewSetup\" size=\"0,0,200,100\"/></templates>";

// The leading std::string matters: it turns the chain into string concatenation, as two char
// pointers cannot be added.
std::string skinText(bool withSetup) {
  return std::string("<skin>") + kSkinBody + (withSetup ? kSetupTemplate : "") + "</skin>";
}

// Counts the changes it is told of by hint.
class Dependent : public CmObject {
 public:
  // The sender is ignored and hints are kept in order of arrival, so a test can look at the last
  // one after several changes.
  void update(CmObject*, int32_t hint) override { hints.push_back(hint); }
  std::vector<int32_t> hints;
};

// Answers the pop-up with the entry of a title and records the entries' texts and states.
class PopupSeam : public FModalSeam {
 public:
  // Stands in for the modal pop-up, so no test waits for a user. It returns the id of the entry
  // whose title equals `answer`, or 0 when none does, which the settings receive as no choice.
  // `entries` is refilled on each call and records the menu as it was opened, before the chosen
  // entry runs.
  int trackPopupMenu(void* menu, int, int, uint32_t, void*) override {
    auto* handle = static_cast<HMENU>(menu);
    entries.clear();
    int chosen = 0;
    for (int i = 0; i < GetMenuItemCount(handle); ++i) {
      char text[128] = {};
      GetMenuStringA(handle, UINT(i), text, int(sizeof(text)), MF_BYPOSITION);
      std::string line;
      // Mnemonic marks are dropped, so answers and expected texts are written without '&'.
      for (const char* c = text; *c; ++c)
        if (*c != '&') line += *c;
      MENUITEMINFOA info{};
      info.cbSize = sizeof(info);
      info.fMask = MIIM_STATE;
      GetMenuItemInfoA(handle, UINT(i), TRUE, &info);
      // Copied before the state marks are appended, so "Item B" matches an entry that is recorded
      // as "Item B [x]".
      const std::string title = line;
      // Entries with a target show their tick as the default mark.
      if (info.fState & (MFS_CHECKED | MFS_DEFAULT)) line += " [x]";
      if (info.fState & MFS_DISABLED) line += " (off)";
      entries.push_back(line);
      // Separators have an empty text, and without the first check an empty `answer` would match
      // one of them and pick its id.
      if (!answer.empty() && answer == title) chosen = int(GetMenuItemID(handle, i));
    }
    return chosen;
  }
  std::string answer;
  std::vector<std::string> entries;
};

// Owns what the tests make: one reference to each entry of made_ and views_, and one to scheme_,
// all given back in TearDown. A test that releases such an object itself must first take it out of
// its vector, or it would be released twice.
class CustomViewSettings : public ::testing::Test {
 protected:
  void SetUp() override {
    controller_ = window_test_support::makeController();
    registerFrameworkSkin();
    registerFrameworkShell();
    UScheme::setApplicationScheme(scheme_);
    FModalSeam::install(&seam_);
    // Most tests start from the skin without the setup template; one that wants it calls
    // useSkin(true) before make(), as settings are read from the description loaded at that time.
    useSkin(false);
    FPresetPool::instance().clear();
  }
  void TearDown() override {
    // Views go first, then the settings, and only after both the wizard and the scheme. The
    // default groups, presets and "CVS" commands live in process-wide singletons, so leaving them
    // would let one test's stored arrangement change the next test's result.
    for (auto* view : views_) view->release();
    for (auto* settings : made_) settings->release();
    FDefaultPool::global().removeGroup("cvs.plain", 0);
    FDefaultPool::global().removeGroup("cvs.ext", 0);
    FDefaultPool::global().removeGroup("cvs.variants", 0);
    FDefaultPool::global().removeGroup("cvs.groups", 0);
    FPresetPool::instance().clear();
    GCommandManager::get().removeCategory("CVS");
    FModalSeam::install(nullptr);
    UIWizard::releaseInstance();
    UScheme::setApplicationScheme(nullptr);
    UScheme::setCurrent(nullptr);
    scheme_->release();
    controller_.reset();
    shell_test_support::dropQuit();
  }
  void useSkin(bool withSetup) {
    // The old instance is dropped so that the text is loaded into a new wizard instead of being
    // added to the description of the previous skin.
    UIWizard::releaseInstance();
    UIWizard::instance()->loadDescriptionText(skinText(withSetup).c_str());
  }
  // Fresh settings from the skin, held by the test; with a view, shown in a plain view.
  UCustomViewSettings* make(const char* name, bool withView = true) {
    // The reference obtained here is the one made_ gives back, so callers must not release the
    // result. A name the skin lacks fails the test and yields null, which callers check before use
    // where they go on to dereference it.
    CmObject* object = UIWizard::instance()->getDescription()->getCustomSettings(name);
    EXPECT_NE(object, nullptr);
    if (!object) return nullptr;
    auto* settings = static_cast<UCustomViewSettings*>(object);
    made_.push_back(settings);
    if (withView) {
      auto* view = new UView(URect(0, 0, 300, 40), "custom");
      views_.push_back(view);
      settings->setView(view);
    }
    return settings;
  }
  // Names follow the list order and a hidden item gets a trailing '-': A, B, C shown and D hidden
  // reads "ABCD-". Only the item's own flag counts, so an item can lack the '-' and still have no
  // view.
  static std::string order(const UCustomViewSettings& settings) {
    std::string out;
    for (int i = 0; i < settings.countItems(); ++i) {
      out += settings.getItem(i)->name.text();
      if (settings.getItem(i)->isHidden()) out += "-";
    }
    return out;
  }
  // The names of the templates the view shows, by their sizes.
  static std::string shown(const UCustomViewSettings& settings) {
    // The template widths are all different, which makes them stand for names: 40, 30, 20, 10 are
    // A to D, 70 and 80 are V0 and V1. Each width is followed by a space, the last one too, so
    // expected strings end in a space.
    std::string out;
    UView* view = settings.getView();
    for (int i = 0; i < view->getSubViewCount(); ++i)
      out += std::to_string(view->getSubView(i)->getWidth()) + " ";
    return out;
  }
  // The number of steps is fixed, so a message that is never posted makes the following check fail
  // instead of hanging the run.
  void pump(int steps = 30) {
    for (int i = 0; i < steps; ++i) controller_->processNextMessage();
  }

  std::unique_ptr<UController> controller_;
  UScheme* scheme_ = new UScheme;
  PopupSeam seam_;
  std::vector<UCustomViewSettings*> made_;
  std::vector<UView*> views_;
};

// One stored member: order (-99: none) and hidden (-1: none).
struct Member {
  const char* name;
  int order;
  int hidden;
};

// Returns a new object that the caller must adopt or release. Only -99 leaves "Order" out, so
// other negative orders such as -4 are really stored. {"B", 3, -1} gives a member "B" with "Order"
// 3 and no "Hidden".
FAttributes* setupOf(std::initializer_list<Member> members, int variant = -99) {
  auto* setup = new FAttributes();
  for (const Member& m : members) {
    auto* member = new FAttributes();
    if (m.order != -99) member->setInt("Order", m.order);
    if (m.hidden >= 0) member->setInt("Hidden", m.hidden);
    setup->setObject(m.name, member, true);
  }
  if (variant != -99) setup->setInt("Variant", variant);
  return setup;
}

// Order and hidden flags are judged separately. When the orders do not fit, the skin order ABCD
// stays, yet the "Hidden" values are still taken: B with 1 is hidden, and D, whose member has no
// "Hidden", becomes shown, giving "AB-CD". An item with no member at all keeps its skin flag,
// hence "AB-CD-" for the missing D.
TEST_F(CustomViewSettings, StoredSetupIsAppliedOnlyWhenItsOrderFits) {
  struct Case {
    const char* what;
    std::initializer_list<Member> members;
    const char* expected;
  };
  // The first case traced: orders A 0, C 1, D 2, B 3 are a full set of places with the fixed A
  // unmoved, so the list becomes A, C, D, B; C has "Hidden" 1, giving "AC-DB".
  const Case cases[] = {
      {"applied", {{"A", 0, -1}, {"B", 3, -1}, {"C", 1, 1}, {"D", 2, 0}}, "AC-DB"},
      {"negative order counts as 0 (taken by A)", {{"A", 0, -1}, {"B", -4, 1}, {"C", 1, -1}, {"D", 2, -1}}, "AB-CD"},
      {"extra member", {{"A", 0, -1}, {"B", 3, 1}, {"C", 1, -1}, {"D", 2, -1}, {"X", 4, -1}}, "AB-CD"},
      {"missing member", {{"A", 0, -1}, {"B", 2, 1}, {"C", 1, -1}}, "AB-CD-"},
      {"member without Order", {{"A", 0, -1}, {"B", -99, 1}, {"C", 1, -1}, {"D", 2, -1}}, "AB-CD"},
      {"two items on one place", {{"A", 0, -1}, {"B", 1, 1}, {"C", 1, -1}, {"D", 2, -1}}, "AB-CD"},
      {"moved fixed item", {{"A", 1, -1}, {"B", 0, 1}, {"C", 2, -1}, {"D", 3, -1}}, "AB-CD"},
      {"order past the end", {{"A", 0, -1}, {"B", 1, 1}, {"C", 2, -1}, {"D", 9, -1}}, "AB-CD"},
      {"order at the count", {{"A", 0, -1}, {"B", 1, 1}, {"C", 2, -1}, {"D", 4, -1}}, "AB-CD"},
      {"Hidden 1 on a fixed item shows it", {{"A", 0, 1}, {"B", 2, -1}, {"C", 1, -1}, {"D", 3, -1}}, "ACBD"},
  };
  for (const Case& c : cases) {
    // New settings for each case, so that flags and order left by the previous one cannot make a
    // later case pass; the check for "ABCD-" confirms the start.
    UCustomViewSettings* settings = make("cvs.plain", false);
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(order(*settings), "ABCD-");
    FDefaultPool::global().setObject("cvs.plain", "Setup", CmRef<CmObject>::adopt(setupOf(c.members, 1)));
    settings->loadState();
    EXPECT_EQ(order(*settings), c.expected) << c.what;
    EXPECT_EQ(settings->getVariant(), 1) << c.what << ": \"Variant\" is read back";
  }
}

TEST_F(CustomViewSettings, SavedSetupRoundTripsAndNeedsAName) {
  UCustomViewSettings* settings = make("cvs.plain", false);
  ASSERT_NE(settings, nullptr);
  FDefaultPool::global().setObject(
      "cvs.plain", "Setup",
      CmRef<CmObject>::adopt(setupOf({{"A", 0, -1}, {"B", 3, -1}, {"C", 1, 1}, {"D", 2, -1}}, 0)));
  settings->loadState();
  settings->saveState();
  // A second object starts from the skin's "ABCD-" and can only reach "AC-DB" through what the
  // first one stored.
  UCustomViewSettings* again = make("cvs.plain", false);
  again->loadState();
  EXPECT_EQ(order(*again), "AC-DB");
  EXPECT_EQ(again->getVariant(), 0);

  // A stored variant the skin lacks shows the regular items.
  FDefaultPool::global().setObject("cvs.plain", "Setup", CmRef<CmObject>::adopt(setupOf({}, 7)));
  again->loadState();
  EXPECT_EQ(again->getVariant(), -1);

  auto* nameless = new UCustomViewSettings(nullptr, "No name");
  nameless->addItem(CmRef<UCustomSettingsItem>::adopt(new UCustomSettingsItem("B", "Item B")));
  // Counted after "cvs.plain" has its group, so the two comparisons below notice just a group
  // added by the nameless settings or by loading "cvs.variants".
  const int32_t groups = FDefaultPool::global().getGroupCount();
  nameless->saveState();
  EXPECT_EQ(FDefaultPool::global().getGroupCount(), groups) << "no name, nothing stored";
  nameless->loadState();
  EXPECT_EQ(order(*nameless), "B");
  UCustomViewSettings* unsaved = make("cvs.variants", false);
  unsaved->loadState();
  EXPECT_EQ(FDefaultPool::global().getGroupCount(), groups) << "loading makes no group";
  nameless->release();
}

// With no regular items to show, -1 would leave the view empty, so variant 0 is expected instead.
// V0 measures 70 by 25, and the view's own 300 by 40 gives way to that.
TEST_F(CustomViewSettings, OnlyVariantsAndNothingStoredShowVariantZero) {
  UCustomViewSettings* settings = make("cvs.variants");
  ASSERT_NE(settings, nullptr);
  settings->loadState();
  settings->rebuild();
  EXPECT_EQ(settings->getVariant(), 0);
  ASSERT_EQ(settings->getView()->getSubViewCount(), 1);
  EXPECT_EQ(settings->getView()->getWidth(), 70) << "the view takes the variant's size";
  EXPECT_EQ(settings->getView()->getHeight(), 25);
}

TEST_F(CustomViewSettings, RebuildShowsTheItemsNotHiddenSideBySide) {
  UCustomViewSettings* settings = make("cvs.plain");
  settings->rebuild();
  EXPECT_EQ(shown(*settings), "40 30 20 ");
  // C starts where A and B end: 40 + 30 = 70.
  EXPECT_EQ(settings->getView()->getSubView(2)->getFrameRect().left, 70);
  settings->runMenuEntry(UCustomViewSettings::kFirstVariantId + 1);
  EXPECT_EQ(shown(*settings), "80 ");
  settings->runMenuEntry(UCustomViewSettings::kFirstVariantId + 1);
  EXPECT_EQ(settings->getVariant(), 1) << "choosing the selected variant keeps it";
  // "Show All" does two things here: it leaves the variant and clears D's hidden flag, so a fourth
  // width of 10 appears that was not there before the variant was chosen.
  settings->runMenuEntry(UCustomViewSettings::kShowAllId);
  EXPECT_EQ(settings->getVariant(), -1);
  EXPECT_EQ(shown(*settings), "40 30 20 10 ");
}

// The entries' title, id, tick and enabling.
std::string describe(UMenu& menu) {
  // Separators become "| " and the ids are written out, so one comparison covers the order,
  // grouping, numbering and state of the entries.
  std::string out;
  for (int i = 0; i < menu.countOwnItems(); ++i) {
    UMenuItem* item = menu.getItem(i);
    if (item->isSeparator()) {
      out += "| ";
      continue;
    }
    out += std::string(item->getTitle()) + "=" + std::to_string(item->getItemTag());
    if (item->isChecked()) out += "[x]";
    if (!item->isEnabled()) out += "(off)";
    out += " ";
  }
  return out;
}

TEST_F(CustomViewSettings, MenuListsItemsShowAllDefaultAndVariants) {
  UCustomViewSettings* settings = make("cvs.plain");
  settings->rebuild();
  // The caller owns the menu and releases it. An item's id is its list index plus one: B at index
  // 1 has id 2. The fixed A would be 1 but gets no entry, as it cannot be hidden.
  UMenu* menu = settings->buildMenu();
  EXPECT_EQ(describe(*menu),
            "Item B=2[x] Item C=3[x] Item D=4 | Show All=1001 Default=2001 | Wide=1002 Tall=1003 ");
  menu->release();

  settings->runMenuEntry(4);  // D shown: all show
  menu = settings->buildMenu();
  EXPECT_EQ(describe(*menu), "Item B=2[x] Item C=3[x] Item D=4[x] | Show All=1001(off) "
                             "Default=2001 | Wide=1002 Tall=1003 ");
  menu->release();

  // While a variant shows, the items lose their ticks although none is hidden, and "Show All" is
  // enabled again because it is the way back to the regular items.
  settings->runMenuEntry(1003);
  menu = settings->buildMenu();
  EXPECT_EQ(describe(*menu), "Item B=2 Item C=3 Item D=4 | Show All=1001 Default=2001 | "
                             "Wide=1002 Tall=1003[x] ");
  menu->release();
}

TEST_F(CustomViewSettings, PopupRunsTheChosenEntry) {
  UCustomViewSettings* settings = make("cvs.plain");
  settings->rebuild();
  seam_.answer = "Item B";
  settings->showMenu(UPoint(10, 10));
  EXPECT_EQ(order(*settings), "AB-CD-");
  // Nine entries: three items, a separator, "Show All", "Default", a separator and two variants.
  // Separators count, which puts "Show All" at index 4.
  EXPECT_EQ(seam_.entries.size(), 9u);
  EXPECT_EQ(seam_.entries[0], "Item B [x]");
  seam_.answer = "Show All";
  settings->showMenu(UPoint(10, 10));
  EXPECT_EQ(order(*settings), "ABCD");
  // No "(off)" yet, because the entry was recorded while D was still hidden; the next pop-up shows
  // it disabled.
  EXPECT_EQ(seam_.entries[4], "Show All");
  seam_.answer = "";
  settings->showMenu(UPoint(10, 10));
  EXPECT_EQ(seam_.entries[4], "Show All (off)") << "disabled while all show";
  EXPECT_EQ(order(*settings), "ABCD");
}

TEST_F(CustomViewSettings, SetupEntryOnlyWithTheTemplate) {
  for (bool withSetup : {false, true}) {
    useSkin(withSetup);
    UCustomViewSettings* settings = make("cvs.plain", false);
    UMenu* menu = settings->buildMenu();
    UMenuItem* last = menu->getItem(menu->countOwnItems() - 1);
    EXPECT_EQ(last->getItemTag() == UCustomViewSettings::kSetupId, withSetup);
    if (withSetup) {
      EXPECT_STREQ(last->getTitle(), "Setup...");
      EXPECT_TRUE(menu->getItem(menu->countOwnItems() - 2)->isSeparator());
    }
    menu->release();
  }
}

// Ids 2002 to 2022 make room for 21 presets, so of the 30 added here the last nine get no entry.
TEST_F(CustomViewSettings, ThirtyPresetsGiveTwentyOneEntriesAndOneApplies) {
  UCustomViewSettings* settings = make("cvs.plain");
  settings->rebuild();
  FPresetList* list = FPresetPool::instance().getList("cvs.plain", false);
  for (int i = 0; i < 30; ++i) {
    // Preset 3 alone differs: A 0, D 1, C 2 and B 3 hidden. Its result "ADCB-" therefore proves
    // that id 2002 + 3 reached this preset and not a neighbour.
    const bool reversed = i == 3;
    list->addPreset(setupOf({{"A", 0, -1}, {"B", reversed ? 3 : 1, reversed ? 1 : -1},
                             {"C", 2, -1}, {"D", reversed ? 1 : 3, -1}}),
                    ("P" + std::to_string(i)).c_str(), true, -1);
  }
  UMenu* menu = settings->buildMenu();
  int presets = 0, first = 0, last = 0;
  for (UMenuItem* item : menu->items()) {
    const int32_t tag = item->getItemTag();
    if (tag < UCustomViewSettings::kFirstPresetId || tag > UCustomViewSettings::kLastPresetId) continue;
    if (!presets++) first = tag;
    last = tag;
  }
  menu->release();
  EXPECT_EQ(presets, 21);
  EXPECT_EQ(first, 2002);
  EXPECT_EQ(last, 2022);

  Dependent dependent;
  settings->addDependent(&dependent);
  // A variant is selected first so that the later check for -1 shows a change made by the preset.
  settings->runMenuEntry(UCustomViewSettings::kFirstVariantId);
  settings->runMenuEntry(2002 + 3);
  EXPECT_EQ(order(*settings), "ADCB-");
  EXPECT_EQ(settings->getVariant(), -1) << "a preset resets the variant";
  EXPECT_EQ(shown(*settings), "40 10 20 ");
  ASSERT_FALSE(dependent.hints.empty());
  EXPECT_EQ(dependent.hints.back(), 1);

  settings->runMenuEntry(UCustomViewSettings::kDefaultId);
  EXPECT_EQ(order(*settings), "ABCD-") << "\"Default\" restores the skin order";
  settings->removeDependent(&dependent);
}

TEST_F(CustomViewSettings, SetStateTakesOnlyAttributes) {
  UCustomViewSettings* settings = make("cvs.plain");
  // A UPoint can be passed as a CmObject but is no FAttributes, so it tests the refusal by type;
  // null must be refused as well.
  UPoint notAttributes(1, 2);
  EXPECT_FALSE(settings->setState(&notAttributes));
  EXPECT_FALSE(settings->setState(nullptr));
  FAttributes* state = settings->getState();
  ASSERT_NE(state, nullptr);
  FAttributes* member = state->getMember("D");
  ASSERT_NE(member, nullptr);
  // "Order" is the zero-based list index, so D as fourth item has 3. "Hidden" is written for
  // hidden items only, which is why B's member lacks it.
  EXPECT_EQ(member->getInt64("Order"), 3);
  EXPECT_EQ(member->getInt64("Hidden"), 1);
  EXPECT_FALSE(state->getMember("B")->contains("Hidden"));
  EXPECT_TRUE(settings->setState(state));
  state->release();
}

// ---- the extended settings

GAction* actionOf(const char* category, const char* name) { return new GAction(category, name); }

TEST_F(CustomViewSettings, InterpretShowsAHiddenItemAndHidesAShownOne) {
  auto* settings = static_cast<UExtCustomViewSettings*>(make("cvs.ext"));
  ASSERT_TRUE(settings->isKindOf("UExtCustomViewSettings"));
  settings->rebuild();
  EXPECT_EQ(shown(*settings), "40 30 20 ");
  GCommandManager& manager = GCommandManager::get();
  EXPECT_NE(manager.findCommand("CVS", "Show B"), nullptr);
  UKeyCode key;
  EXPECT_TRUE(settings->getItemShortcut(settings->getItem(1), key));
  EXPECT_EQ(key.character, 'B');

  GAction* showD = actionOf("CVS", "Show D");
  EXPECT_TRUE(manager.canInterpret(showD));
  EXPECT_EQ(manager.interpret(showD), 1);
  EXPECT_EQ(order(*settings), "ABCD");
  EXPECT_EQ(shown(*settings), "40 30 20 10 ");
  // The same command toggles: the first run showed D, the second hides it again.
  EXPECT_EQ(manager.interpret(showD), 1);
  EXPECT_EQ(order(*settings), "ABCD-");
  showD->release();

  GAction* other = actionOf("Other", "Show D");
  FMessage message("Interpret");
  message.setObject("Action", other, false);
  // Two different refusals: 0 for an action of another category, -1 for an "Interpret" message
  // that carries no action.
  EXPECT_EQ(settings->notify(message), 0) << "another category";
  other->release();
  FMessage bare("Interpret");
  EXPECT_EQ(settings->notify(bare), -1);

  // Without groups C, whose condition needs B, goes with the rebuild but keeps its flag.
  GAction* showB = actionOf("CVS", "Show B");
  EXPECT_EQ(manager.interpret(showB), 1);
  EXPECT_EQ(order(*settings), "AB-CD-");
  // Hiding B leaves C without its condition, so only A's 40 remains, while order() still prints C
  // without a '-'. Because the flag survives, C can come back when B does.
  EXPECT_EQ(shown(*settings), "40 ");
  GAction* showC = actionOf("CVS", "Show C");
  EXPECT_FALSE(manager.canInterpret(showC)) << "C is neither shown nor available";
  showC->release();
  showB->release();
}

TEST_F(CustomViewSettings, CheckBoxOnTheVisibleValueTogglesTheItemAfterThePost) {
  auto* settings = static_cast<UExtCustomViewSettings*>(make("cvs.ext"));
  settings->rebuild();
  // The settings' handler acts as the controller, and the check box finds its value there by its
  // own name, "customview.visible.B".
  UView* panel = UIWizard::instance()->createViewFromTemplate("Switches", settings->getHandler(), nullptr);
  ASSERT_NE(panel, nullptr);
  ASSERT_EQ(panel->getSubViewCount(), 1);
  auto* box = static_cast<UControl*>(panel->getSubView(0));
  ASSERT_TRUE(box->isKindOf("UControl"));
  UValue* value = box->getValue();
  ASSERT_NE(value, nullptr);
  EXPECT_EQ(value->getValue(), 1);
  // Acts as a user's click would: the value changes at once, the item only when the posted message
  // is handled.
  value->setValueUpdating(0, true);
  EXPECT_EQ(order(*settings), "ABCD-") << "nothing before the posted message";
  pump();
  EXPECT_EQ(order(*settings), "AB-CD-");
  EXPECT_EQ(value->getValue(), 0);
  value->setValueUpdating(1, true);
  pump();
  EXPECT_EQ(order(*settings), "ABCD-");
  // C is back along with B, since its own flag was never cleared.
  EXPECT_EQ(shown(*settings), "40 30 20 ");
  panel->release();
}

TEST_F(CustomViewSettings, AVariantSwitchedOffComesBackOn) {
  auto* settings = static_cast<UExtCustomViewSettings*>(make("cvs.ext"));
  settings->rebuild();
  UValue* wide = settings->getHandler()->findValue("customview.visible.V0");
  ASSERT_NE(wide, nullptr);
  wide->setValueUpdating(1, true);
  pump();
  EXPECT_EQ(settings->getVariant(), 0);
  EXPECT_EQ(shown(*settings), "70 ");
  // Switching off the selected variant does not lead back to the regular items. After the post the
  // value is set to 1 again, to agree with the variant that is still selected.
  wide->setValueUpdating(0, true);
  pump();
  EXPECT_EQ(wide->getValue(), 1);
  EXPECT_EQ(settings->getVariant(), 0);
  EXPECT_EQ(settings->getHandler()->findValue("customview.visible.V1")->getValue(), 0);
  EXPECT_EQ(settings->getHandler()->findValue("customview.visible.nothing"), nullptr);
}

// The item names in a group view, in order.
std::string groupItems(UView* view) {
  // "?" sets a missing or wrong view apart from an empty group, which gives an empty string.
  if (!view || !view->isKindOf("UCustomGroupView")) return "?";
  std::string out;
  for (UExtCustomSettingsItem* item : static_cast<UCustomGroupView*>(view)->getItems())
    out += item->name.text();
  return out;
}

TEST_F(CustomViewSettings, GroupsNestHideDependentsAndShowItemsInPlace) {
  // Made without the plain view because groups are built into a UCustomView, which the test
  // creates over the same settings.
  auto* settings = static_cast<UExtCustomViewSettings*>(make("cvs.groups", false));
  ASSERT_NE(settings, nullptr);
  auto* view = new UCustomView(settings, nullptr, URect(0, 0, 50, 50));
  views_.push_back(view);
  settings->rebuild();
  UCustomSettingsGroup* top = settings->findGroup("top");
  UCustomSettingsGroup* left = settings->findGroup("left");
  ASSERT_NE(top->view, nullptr);
  ASSERT_EQ(view->getSubViewCount(), 1);
  EXPECT_EQ(view->getSubView(0), top->view) << "the group without a parent is the root";
  EXPECT_EQ(left->view->getParent(), top->view);
  EXPECT_EQ(groupItems(top->view), "A");
  EXPECT_EQ(groupItems(left->view), "BCD");
  // Groups naming each other end up in the root, not in each other.
  UView* loop1 = settings->findGroup("loop1")->view;
  UView* loop2 = settings->findGroup("loop2")->view;
  // loop1 and loop2 name each other as parent. Which of the two is hung into the root is left
  // open; what matters is that the cycle is cut, as a view cycle would have no way up to the
  // custom view.
  EXPECT_TRUE(loop1->getParent() == top->view || loop2->getParent() == top->view);
  EXPECT_FALSE(loop1->getParent() == loop2 && loop2->getParent() == loop1);
  EXPECT_EQ(settings->countGroups(), 4) << "no extra root while one group has no parent";

  settings->setItemVisible(settings->findItem("B"), false);
  EXPECT_EQ(groupItems(left->view), "D") << "C needs B and goes with it";
  // Unlike the settings without groups, here C's hidden flag is set together with B's, so both
  // carry a '-'.
  EXPECT_EQ(order(*settings), "AB-C-DV0");
  EXPECT_EQ(settings->getHandler()->findValue("customview.visible.C")->getValue(), 0);
  EXPECT_FALSE(settings->getHandler()->findValue("customview.visible.C")->isEnabled());
  EXPECT_FALSE(settings->getHandler()->findValue("customview.visible.A")->isEnabled()) << "fixed";

  settings->setItemVisible(settings->findItem("C"), true);  // needs B: shown where it belongs
  settings->setItemVisible(settings->findItem("B"), true);
  EXPECT_EQ(groupItems(left->view), "BCD");
  EXPECT_EQ(order(*settings), "ABCDV0");
  // B must return to index 0, ahead of C and D, and not be appended at the end of its group.
  EXPECT_EQ(left->view->getSubView(0), static_cast<UExtCustomSettingsItem*>(settings->findItem("B"))->view);

  settings->rebuild();  // a second build replaces the group views
  EXPECT_EQ(groupItems(settings->findGroup("left")->view), "BCD");
  EXPECT_EQ(view->getSubViewCount(), 1);
}

TEST_F(CustomViewSettings, GroupsWithoutARootGetOne) {
  auto* settings = new UExtCustomViewSettings("cvs.rootless", "Rootless", "CVS");
  made_.push_back(settings);
  // The only group names a parent that does not exist, so no group qualifies as root and the
  // rebuild has to add one, at index 1.
  settings->addGroup(CmRef<UCustomSettingsGroup>::adopt(new UCustomSettingsGroup("g", "elsewhere", 0, 0)));
  auto* item = new UExtCustomSettingsItem("A", "Item A", 0, nullptr);
  item->groupName.assign("g");
  settings->addItem(CmRef<UCustomSettingsItem>::adopt(item));
  auto* view = new UCustomView(settings, nullptr, URect(0, 0, 10, 10));
  views_.push_back(view);
  settings->rebuild();
  ASSERT_EQ(settings->countGroups(), 2);
  UCustomSettingsGroup* root = settings->getGroup(1);
  EXPECT_STREQ(root->name.text(), "root");
  EXPECT_EQ(root->view->getAttachment(), uint32_t(UCustomSettingsGroup::kAttachAll));
  EXPECT_EQ(settings->getGroup(0)->view->getParent(), root->view) << "a missing parent: the root";
  EXPECT_EQ(groupItems(settings->getGroup(0)->view), "A");
  settings->rebuild();
  // The second rebuild finds the root added by the first and does not add another, so repeated
  // rebuilds do not grow the list.
  EXPECT_EQ(settings->countGroups(), 2);
}

TEST_F(CustomViewSettings, HidingAnItemOutsideTheGroupsReleasesItsView) {
  auto* settings = static_cast<UExtCustomViewSettings*>(make("cvs.ext"));
  ASSERT_NE(settings, nullptr);
  settings->rebuild();
  auto* item = static_cast<UExtCustomSettingsItem*>(settings->findItem("B"));
  // Kept as plain pointers because item->view is cleared by the hiding; the references added below
  // keep both views alive for the final checks.
  UView* hidden = item->view;
  UView* shown = static_cast<UExtCustomSettingsItem*>(settings->findItem("A"))->view;
  ASSERT_NE(hidden, nullptr);
  ASSERT_NE(shown, nullptr);
  ASSERT_EQ(hidden->getParent(), settings->getView());
  // A group that came after the build: the item's view sits in the custom view itself.
  settings->addGroup(CmRef<UCustomSettingsGroup>::adopt(new UCustomSettingsGroup("late", nullptr, 0, 0)));
  hidden->addRef();  // the test's, to read the counts back
  shown->addRef();
  settings->setItemVisible(item, false);
  EXPECT_EQ(item->view, nullptr);
  EXPECT_EQ(hidden->getParent(), nullptr);
  // The settings and the view they filled go.
  UView* view = settings->getView();
  // Both are taken out of the fixture's vectors since the test releases them itself, here the
  // settings before the view, the reverse of TearDown.
  made_.erase(std::find(made_.begin(), made_.end(), settings));
  views_.erase(std::find(views_.begin(), views_.end(), view));
  settings->release();
  view->release();
  // A count above 1 would mean that the settings, the item or the custom view still held a
  // reference, to the hidden view or to the one shown until the end.
  EXPECT_EQ(hidden->getRefCount(), 1) << "only the test's";
  EXPECT_EQ(shown->getRefCount(), 1) << "only the test's";
  hidden->release();
  shown->release();
}

}  // namespace custom_view_settings_tests
