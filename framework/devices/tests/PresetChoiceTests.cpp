// The preset choice: the value's index across bank changes and its text, the browser's
// informer (children, filter matching, reports), the box's menu and browser on posted clicks,
// and where the browser opens.
#include <gtest/gtest.h>

#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/app/tests/MenuSeam.h"
#include "framework/app/Menu.h"
#include "framework/base/Dependencies.h"
#include "framework/base/Text.h"
#include "framework/controls/PopupWindow.h"
#include "framework/controls/TextEdit.h"
#include "framework/devices/DeviceTree.h"
#include "framework/devices/HostPresets.h"
#include "framework/devices/PresetChoice.h"
#include "framework/io/Message.h"
#include "framework/devices/Registration.h"
#include "framework/lists/Tree.h"
#include "framework/lists/TreeViewer.h"
#include "framework/shell/Registration.h"
#include "framework/skin/Registration.h"
#include "framework/skin/Wizard.h"
#include "framework/views/Desktop.h"
#include "framework/views/Scheme.h"
#include "framework/views/WindowKinds.h"
#include "framework/views/tests/WindowTestSupport.h"
#include "framework/views/values/ValueKinds.h"

namespace preset_choice_tests {

using namespace window_test_support;
using menu_seam::Texts;
using menu_seam::TrackSeam;

// The browser template: the filter field above the tree.
const char* const kBrowserSkin =
    "<skin><templates>"
    "<template name=\"PopupPresetBrowser\" size=\"0,0,230,300\">"
    "<edit name=\"filter\" size=\"0,0,230,20\"/>"
    "<view name=\"tree\" size=\"0,22,230,300\"/>"
    "</template>"
    "</templates></skin>";

// A bank of named presets; a sub-bank joins its parent's children at once.
class TestBank : public PPresetBank {
 public:
  // Flat indexes count a bank's own presets first, then those of its sub-banks in the order they
  // were added: with three presets in the parent and two in its first sub-bank, that sub-bank
  // holds 3 and 4. Because the parent owns its children, the tests create sub-banks with a bare
  // new and release the top bank alone.
  TestBank(const char* name, PPresetBank* parent, std::vector<std::string> names)
      : PPresetBank(name, parent), names_(std::move(names)) {
    if (parent) parent->addChild(this);  // the parent takes the reference
  }
  CmObject* clone() const override { return nullptr; }
  int32_t getBankKind() override { return 1; }
  int32_t countPresets() override { return int32_t(names_.size()); }
  // An index outside the list gives null rather than a name.
  const char* getPresetName(int32_t index) override {
    return index >= 0 && index < countPresets() ? names_[size_t(index)].c_str() : nullptr;
  }
  // The index a value falls back to when the preset it points at is removed.
  int32_t getDefaultIndex(PDeviceNode*) override { return defaultIndex; }
  // A refusal comes before the log, so a refused preset leaves no trace there. The index passed in
  // is the bank's own and is logged as the flat one: index 1 of a sub-bank that starts at 3 is
  // logged as 4.
  bool selectPreset(int32_t index, PDeviceNode* node) override {
    if (refuse) return false;
    if (log) log->push_back(getFlatIndex(index));
    return PPresetBank::selectPreset(index, node);
  }
  // Takes presets out (count > 0) and tells the dependents the removed range.
  void removeRange(int32_t start, int32_t count) {
    // The names go first, so that dependents asking for the count during the report already get
    // the new one. The removal is reported as a negative count. The range must lie inside the
    // list; it is not checked here.
    names_.erase(names_.begin() + start, names_.begin() + start + count);
    reportContentChange(start, -count);
  }
  void insertRange(int32_t start, int32_t count) {
    names_.insert(names_.begin() + start, size_t(count), "New");
    reportContentChange(start, count);
  }

  int32_t defaultIndex = 0;
  bool refuse = false;
  // Not owned. A test that points this at a local vector sets it back to null before it ends,
  // because the bank lives on until TearDown.
  std::vector<int32_t>* log = nullptr;  // flat indexes selected

 private:
  std::vector<std::string> names_;
};

// A device node with one bank, or none when given null. It keeps a plain pointer and takes no
// reference, so the creator of the bank has to release it.
class TestNode : public PDeviceNode {
 public:
  explicit TestNode(PPresetBank* bank) : PDeviceNode("Drums", "Drums", nullptr), bank_(bank) {}
  int32_t countPresetBanks() override { return bank_ ? 1 : 0; }
  PPresetBank* getPresetBank(int32_t index) override { return index == 0 ? bank_ : nullptr; }
  int32_t countBankHook() override { return bankCount; }
  int32_t bankCount = 0;

 private:
  PPresetBank* bank_;
};

// Names count from 1 while indexes count from 0: index 4 of numbered("Kit", 30) is "Kit 5".
std::vector<std::string> numbered(const char* stem, int count) {
  std::vector<std::string> names;
  for (int i = 0; i < count; ++i) names.push_back(std::string(stem) + " " + std::to_string(i + 1));
  return names;
}

// Global because the reporter is a plain function and carries no context; SetUp empties it for
// each test.
std::vector<std::pair<std::string, std::string>> gReports;
void recordUse(const char* category, const char* name, int32_t) {
  gReports.emplace_back(category, name);
}

// Titles of an entry's children, loading them.
std::vector<std::string> childTitles(PPresetInformerBase& informer, GTreeEntry* entry) {
  // Entries for the children exist only after loading, so the walk below would otherwise miss
  // them. Tests also call this just for the loading and ignore the titles.
  informer.getTree()->loadChildren(entry);
  std::vector<std::string> titles;
  for (GTreeEntry* child = entry->firstChild(); child; child = child->nextSibling())
    titles.emplace_back(informer.getTitle(child->getData()));
  return titles;
}

// Finds the entry by the identity of its bank, not by title. It loads nothing itself, so null
// means either that the filter left the bank out or that the parent's children are not loaded yet;
// call childTitles on the parent first.
GTreeEntry* childNamed(PPresetBank* bank, GTreeEntry* parent) {
  for (GTreeEntry* child = parent->firstChild(); child; child = child->nextSibling())
    if (child->getData() == bank) return child;
  return nullptr;
}

class PresetChoiceModel : public ::testing::Test {
 protected:
  void SetUp() override {
    FDependencies::instance();
    registerFrameworkDevices();
    setPresetUsageReporter(&recordUse);
    gReports.clear();
  }
  void TearDown() override {
    // The filter text is the program's: the next test starts without one.
    auto* reset = new PPresetChoiceInformer(nullptr, nullptr);
    // An informer without bank or node is enough to reach the shared filter text. The reporter is
    // still installed at this point, but what it records is cleared by the next SetUp.
    reset->setFilter("");
    reset->release();
    setPresetUsageReporter(nullptr);
    FDependencies::instance()->flushDeferred(nullptr);
  }
};

// Checks how a stored index follows its preset: an index behind the change shifts by the count,
// one in front of it stays, and one inside a removed range falls back to the bank's default.
TEST_F(PresetChoiceModel, RemovedOrInsertedPresetsMoveOrResetTheIndex) {
  struct Case {
    const char* what;
    int32_t start, count, index, expected;
  };
  // A negative count removes. Taking out 2 to 4 turns index 6 into 6 - 3 = 3 and 5 into 2, while 3
  // and 4 lie in the gap and give the default 7. Inserting two at 5 turns 6 into 8.
  const Case cases[] = {
      {"2 to 4 removed with the index at 3: the default index", 2, -3, 3, 7},
      {"2 to 4 removed with the index at 6: moves to 3", 2, -3, 6, 3},
      {"2 to 4 removed with the index at 4: the default index", 2, -3, 4, 7},
      {"2 to 4 removed with the index at 5: moves to 2", 2, -3, 5, 2},
      {"2 to 4 removed with the index at 1: stays", 2, -3, 1, 1},
      {"two inserted at 5 with the index at 6: moves to 8", 5, 2, 6, 8},
      {"two inserted at 5 with the index at 4: stays", 5, 2, 4, 4},
      {"no count: nothing", 3, 0, 3, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Twelve presets leave nine after a removal, so the default index 7 is still within 0 to 8 and
    // is not altered by a limit.
    auto* bank = new TestBank("Top", nullptr, numbered("Kit", 12));
    bank->defaultIndex = 7;
    TestNode node(bank);
    auto* value = new PPresetChoiceValue(&node, bank, c.index);
    // The table holds signed counts, while removeRange takes a positive one and negates it for its
    // report. The case without a count sends a plain change hint straight to the value, which must
    // not touch the index.
    if (c.count < 0)
      bank->removeRange(c.start, -c.count);
    else if (c.count > 0)
      bank->insertRange(c.start, c.count);
    else
      value->update(bank, UValue::kHintChanged);
    // Read straight after the report with no flush of deferred messages, so the index has to move
    // within the report itself.
    EXPECT_EQ(value->getValue(), c.expected);
    value->release();
    bank->release();
  }
}

// The flat indexes here are 0 to 2 for Top, 3 and 4 for Kits, and 5 to 8 for Leads.
TEST_F(PresetChoiceModel, TheValueNamesThePresetAtItsFlatIndexAndForgetsAGoneBank) {
  auto* top = new TestBank("Top", nullptr, {"Rock Kit", "Jazz Brush", "Pad"});
  new TestBank("Kits", top, {"Alpha", "Beta"});
  new TestBank("Leads", top, {"Kit Lead", "Saw", "Square", "Sine"});
  TestNode node(top);
  auto* value = new PPresetChoiceValue(&node, top, 0);
  struct Case {
    int32_t set, index;
    const char* text;
  };
  // The last two cases go past the ends: 9 is limited to 8 and -1 to 0. The others show the
  // crossing into sub-banks, such as 6, which is Leads' second preset because Leads starts at 5.
  const Case cases[] = {{1, 1, "Jazz Brush"}, {4, 4, "Beta"}, {6, 6, "Saw"},
                        {8, 8, "Sine"},       {9, 8, "Sine"}, {-1, 0, "Rock Kit"}};
  for (const Case& c : cases) {
    value->setValue(c.set);
    CmText text;
    value->getText(text);
    EXPECT_EQ(value->getValue(), c.index) << c.set;
    EXPECT_STREQ(text.text(), c.text) << c.set;
  }
  // 3 + 2 + 4 presets make nine, so the highest index is 8.
  EXPECT_EQ(value->getMax(), 8);
  value->setTextOverride("Edited");
  CmText shown;
  value->getText(shown);
  EXPECT_STREQ(shown.text(), "Edited");
  // The loop above left the value at 0, so this is a real change of index.
  value->setValue(2);
  value->getText(shown);
  EXPECT_STREQ(shown.text(), "Pad") << "a new index clears the override";
  // The bank goes away while the value still exists. The value must drop its pointer and then
  // answer with a maximum of 0 and an empty text instead of reaching into the bank.
  top->release();
  EXPECT_EQ(value->getBank(), nullptr);
  EXPECT_EQ(value->getMax(), 0);
  value->getText(shown);
  EXPECT_STREQ(shown.text(), "");
  value->release();
}

// The top bank, a sub-bank "Kits" and a sub-bank "Leads" (whose sub-bank "Mono" holds more).
class BrowserTree : public PresetChoiceModel {
 protected:
  // Kits holds the flat indexes 3 and 4, behind the top bank's three own presets. The pointers to
  // the sub-banks are for lookups; the references belong to their parents.
  void SetUp() override {
    PresetChoiceModel::SetUp();
    top_ = new TestBank("Top Kit", nullptr, {"Rock Kit", "Jazz Brush", "Pad"});
    kits_ = new TestBank("Kits", top_, {"Alpha", "Beta"});
    leads_ = new TestBank("Leads", top_, {"KIT Lead", "Saw"});
    mono_ = new TestBank("Mono", leads_, {"Bass", "Reed"});
    node_ = new TestNode(top_);
  }
  void TearDown() override {
    // The base class goes first, so the filter is reset and deferred messages are flushed while
    // the node and banks still exist. Releasing the top bank then covers the sub-banks as well.
    PresetChoiceModel::TearDown();
    node_->release();
    top_->release();
  }
  TestBank* top_ = nullptr;
  TestBank* kits_ = nullptr;
  TestBank* leads_ = nullptr;
  TestBank* mono_ = nullptr;
  TestNode* node_ = nullptr;
};

// The display order differs from the flat order: sub-banks are listed first, although the top
// bank's own presets have the lowest flat indexes.
TEST_F(BrowserTree, WithoutFilterSubBanksComeBeforeTheBanksOwnPresets) {
  auto* informer = new PPresetChoiceInformer(top_, node_);
  GTreeEntry* root = informer->getTree()->getRoot();
  EXPECT_EQ(childTitles(*informer, root),
            (std::vector<std::string>{"Kits", "Leads", "Rock Kit", "Jazz Brush", "Pad"}));
  // Looking up Leads works because the check above has already loaded the root's children.
  EXPECT_EQ(childTitles(*informer, childNamed(leads_, root)),
            (std::vector<std::string>{"Mono", "KIT Lead", "Saw"}));
  EXPECT_FALSE(informer->canRemoveObject(kits_, 0));
  informer->release();
}

TEST_F(BrowserTree, TheFilterKeepsMatchingPresetsAndBanksWhoseNameOnTheLineMatches) {
  struct Case {
    const char* filter;
    std::vector<std::string> top, kits, leads;
  };
  // Kits passes by its name, so both its presets show though neither contains "kit". Upper and
  // lower case make no difference. With "ree" the match is Reed in Mono: Leads has no match of its
  // own and gets no entry, so Mono appears directly under the root.
  const Case cases[] = {
      // "Kits" matches by name; "Leads" holds a matching preset; the top bank's own name
      // ("Top Kit") never counts.
      {"kit", {"Kits", "Leads", "Rock Kit"}, {"Alpha", "Beta"}, {"Mono", "KIT Lead"}},
      {"KIT", {"Kits", "Leads", "Rock Kit"}, {"Alpha", "Beta"}, {"Mono", "KIT Lead"}},
      {"ree", {"Mono"}, {}, {}},
      {"top", {}, {}, {}},
      {"", {"Kits", "Leads", "Rock Kit", "Jazz Brush", "Pad"}, {"Alpha", "Beta"},
       {"Mono", "KIT Lead", "Saw"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.filter);
    auto* informer = new PPresetChoiceInformer(top_, node_);
    informer->setFilter(c.filter);
    GTreeEntry* root = informer->getTree()->getRoot();
    EXPECT_EQ(childTitles(*informer, root), c.top);
    // A bank the filter left out has no entry, and the table then expects an empty list for it.
    if (GTreeEntry* kits = childNamed(kits_, root)) {
      EXPECT_EQ(childTitles(*informer, kits), c.kits);
    } else {
      EXPECT_TRUE(c.kits.empty());
    }
    if (GTreeEntry* leads = childNamed(leads_, root)) {
      EXPECT_EQ(childTitles(*informer, leads), c.leads);
    } else {
      EXPECT_TRUE(c.leads.empty());
    }
    informer->release();
  }
}

TEST_F(BrowserTree, ASubBankNameCountsOnlyOnceItHasAnEntry) {
  // The filter is the program's: another browser sets it, this one has loaded nothing yet.
  auto* other = new PPresetChoiceInformer(top_, node_);
  other->setFilter("kit");
  other->release();
  auto* informer = new PPresetChoiceInformer(top_, node_);
  // Before the top entry's children are loaded, "Kits" has no entry: only names count.
  PBrowsePreset* before = informer->findPassingPreset(kits_, 0);
  EXPECT_EQ(before, nullptr);
  if (before) before->release();
  informer->getTree()->loadChildren(informer->getTree()->getRoot());
  // Now that Kits has an entry its name lets both presets pass, and index 1 is Beta. Its flat
  // index is 3 + 1 = 4.
  PBrowsePreset* after = informer->findPassingPreset(kits_, 1);
  ASSERT_NE(after, nullptr);
  EXPECT_STREQ(after->getName().text(), "Beta");
  EXPECT_EQ(after->getIndex(), 1);
  EXPECT_EQ(after->getFlatIndex(), 4);
  after->release();
  informer->release();
}

TEST_F(BrowserTree, TheSameFilterTwiceIsReportedOnce) {
  auto* informer = new PPresetChoiceInformer(top_, node_);
  informer->setFilter("kit");
  informer->setFilter("kit");
  informer->setFilter("");
  // Three calls give two reports: the first "kit" and the change back to an empty text. The
  // repeated "kit" changes nothing and is not reported.
  EXPECT_EQ(gReports, (std::vector<std::pair<std::string, std::string>>{
                          {"DevicePresetChoice", "Set filter"}, {"DevicePresetChoice", "Set filter"}}));
  informer->release();
}

// Follows one opening from the tree entry through the bank's selectPreset to the node's choice
// value, then repeats it with a bank that refuses.
TEST_F(BrowserTree, OpeningAPresetAppliesItAndARefusedOneFails) {
  std::vector<int32_t> selected;
  kits_->log = &selected;
  auto* informer = new PPresetChoiceInformer(top_, node_);
  GTreeEntry* root = informer->getTree()->getRoot();
  // Called for the loading alone: root first, then Kits, since childNamed and childAt find just
  // the entries that exist.
  childTitles(*informer, root);
  GTreeEntry* kits = childNamed(kits_, root);
  ASSERT_NE(kits, nullptr);
  childTitles(*informer, kits);
  GTreeEntry* beta = kits->childAt(1);
  ASSERT_NE(beta, nullptr);
  EXPECT_TRUE(informer->openEntry(beta, 0));
  ASSERT_FALSE(selected.empty());
  EXPECT_EQ(selected[0], 4);
  UValue* choice = node_->getPresetChoice();
  ASSERT_NE(choice, nullptr);
  EXPECT_EQ(choice->getValue(), 4);
  EXPECT_TRUE(informer->isCurrentPreset(beta->getData()));
  kits_->refuse = true;
  EXPECT_FALSE(informer->openEntry(kits->childAt(0), 1));
  EXPECT_EQ(choice->getValue(), 4) << "a refused preset changes nothing";
  // A bank entry toggles its expansion.
  EXPECT_TRUE(informer->openEntry(kits, 0));
  EXPECT_EQ(kits->isExpanded(), true);
  EXPECT_TRUE(informer->openEntry(kits, 0));
  EXPECT_EQ(kits->isExpanded(), false);
  kits_->log = nullptr;
  informer->release();
}

// Needs no fixture because browserRect works purely on the numbers it is given. On a screen 800
// high, 30 % is 240 and the browser's full height is half the screen, 400.
TEST(PresetChoiceGeometry, TheBrowserOpensUpwardsWhenLessThan30PercentIsBelow) {
  struct Case {
    int32_t y;
    URect expected;
  };
  const URect screen(0, 0, 1000, 800);
  // At 500 there are 300 left below, fewer than 400 but enough to stay downwards, so the height is
  // cut to 300. At 561 only 239 are left: the bottom edge goes to 561 - 18 = 543 and the top to
  // 543 - 400 = 143.
  const Case cases[] = {
      {100, URect(50, 100, 280, 500)},   // half the screen fits below
      {500, URect(50, 500, 280, 800)},   // the space below, 300 >= 240
      {560, URect(50, 560, 280, 800)},   // exactly 30 %
      {561, URect(50, 143, 280, 543)},   // 239 below: upwards, half the screen, 18 above
      {790, URect(50, 372, 280, 772)},
  };
  for (const Case& c : cases) {
    const URect rect = PPresetChoice::browserRect(UPoint(50, c.y), screen);
    EXPECT_TRUE(rect.left == c.expected.left && rect.top == c.expected.top &&
                rect.right == c.expected.right && rect.bottom == c.expected.bottom)
        << c.y << ": " << rect.left << "," << rect.top << "," << rect.right << "," << rect.bottom;
  }
}

// The flat indexes are 0 and 1 for the own presets, 2 and 3 for Sub A and 4 for Sub B. The bank
// without presets gets no menu item.
TEST_F(PresetChoiceModel, TheMenuListsSubBanksFirstAndFindsTheChosenPreset) {
  auto* top = new TestBank("Top", nullptr, {"Own 1", "Own 2"});
  new TestBank("Sub A", top, {"A1", "A2"});
  new TestBank("Empty", top, {});
  new TestBank("Sub B", top, {"B1"});
  UMenu* menu = PPresetChoice::buildPresetMenu(top, 3);  // "A2" is flat index 3
  std::vector<std::string> titles;
  for (int i = 0; i < menu->countOwnItems(); ++i) titles.emplace_back(menu->getItem(i)->title().text());
  EXPECT_EQ(titles, (std::vector<std::string>{"Sub A", "Sub B", "Own 1", "Own 2"}));
  UMenu* subA = menu->getItem(0)->getSubMenu();
  ASSERT_NE(subA, nullptr);
  EXPECT_TRUE(subA->getItem(1)->isChecked());
  // Item tags are the menu ids, which start at 1 and run on through the submenus: A1 is 1, B1 is 3
  // and Own 1 is 4. They are not flat indexes, so a chosen id has to be translated by
  // presetOfMenuId.
  EXPECT_EQ(subA->getItem(0)->getItemTag(), 1);
  EXPECT_EQ(menu->getItem(1)->getSubMenu()->getItem(0)->getItemTag(), 3);
  EXPECT_EQ(menu->getItem(2)->getItemTag(), 4);
  menu->release();
  // Ids 1..5 in walk order: A1, A2, B1, Own 1, Own 2.
  const int32_t flat[] = {-1, 2, 3, 4, 0, 1, -1};
  for (int32_t id = 0; id <= 6; ++id) EXPECT_EQ(PPresetChoice::presetOfMenuId(top, id), flat[id]) << id;
  top->release();
}

// A preset choice box in an open panel, clicked through posted mouse messages.
class PresetChoiceClicks : public PresetChoiceModel {
 protected:
  // The seam stands in for the tracking of menus: it records the titles shown and answers with the
  // item set in choose. The panel is created here but stays closed until makeBox opens it.
  void SetUp() override {
    PresetChoiceModel::SetUp();
    controller_ = makeController();
    controller_->setSystem(&system_);
    registerFrameworkSkin();
    registerFrameworkShell();
    UIWizard::instance()->loadDescriptionText(kBrowserSkin);
    FModalSeam::install(&seam_);
    panel_ = new UPanel(URect(200, 200, 500, 420), UWindow::kCaption, "presets");
  }
  // The box and its browser go before the panel that holds them, and the controller goes after
  // both. The seam is a member of the fixture, so it must be uninstalled before the fixture is
  // destroyed.
  void TearDown() override {
    dropBox();
    panel_->close();
    panel_->release();
    FModalSeam::install(nullptr);
    UIWizard::releaseInstance();
    controller_.reset();
    deletePlacement();
    PresetChoiceModel::TearDown();
  }
  // Closes the box's browser, takes the box out of the panel and releases box, node and bank.
  void dropBox() {
    if (box_) {
      if (UPopupWindow* popup = box_->getPopup()) popup->close();
      panel_->removeSubView(box_);
    }
    if (node_) node_->release();
    if (bank_) bank_->release();
    box_ = nullptr, node_ = nullptr, bank_ = nullptr;
  }
  // The fixture takes over the caller's reference to the bank. A failed ASSERT in here ends just
  // this helper, not the test that called it.
  void makeBox(TestBank* bank) {
    bank_ = bank;
    node_ = new TestNode(bank_);
    box_ = new PPresetChoice(URect(10, 10, 150, 30), 0, node_);
    panel_->addSubView(box_);  // removeSubView hands the reference back
    // The panel is opened for the first box; later boxes of the same test find it already shown.
    ASSERT_TRUE(panel_->isInShownWindow() || panel_->open());
  }
  // Clicks 5 units inside the box's upper left corner, converted to window coordinates because the
  // messages go to the panel's native window.
  void click() {
    UPoint at(box_->getBounds().left + 5, box_->getBounds().top + 5);
    box_->localToWindow(at);
    HWND native = HWND(panel_->getNativeWindow());
    PostMessageA(native, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(at.x, at.y));
    PostMessageA(native, WM_LBUTTONUP, 0, MAKELPARAM(at.x, at.y));
    MSG peek;
    // Pumps until neither button message is left in the queue. PM_NOREMOVE makes the check a mere
    // look, so the messages are still dispatched normally.
    pumpUntil(*controller_, [&] { return !PeekMessageA(&peek, native, WM_LBUTTONDOWN, WM_LBUTTONUP, PM_NOREMOVE); });
  }

  // Declared before the controller, which keeps its address, and therefore destroyed after it.
  FakeSystem system_;
  std::unique_ptr<UController> controller_;
  TrackSeam seam_;
  UPanel* panel_ = nullptr;
  TestBank* bank_ = nullptr;
  TestNode* node_ = nullptr;
  PPresetChoice* box_ = nullptr;
};

// Thirty presets without a sub-bank are the most that still give a menu. The seam marks the
// checked item with a star: the default index 2 is "Kit 3". Choosing item 4, counted from 0, makes
// the value 4.
TEST_F(PresetChoiceClicks, ThirtyPresetsGiveAMenuAndTheChosenOneBecomesTheValue) {
  auto* bank = new TestBank("Top", nullptr, numbered("Kit", 30));
  bank->defaultIndex = 2;
  makeBox(bank);
  seam_.choose = 4;
  click();
  ASSERT_EQ(seam_.shown.size(), 1u);
  ASSERT_EQ(seam_.shown[0].size(), 30u);
  EXPECT_EQ(seam_.shown[0][2], "*Kit 3") << "the node's current preset";
  EXPECT_EQ(seam_.shown[0][4], "Kit 5");
  EXPECT_EQ(box_->getPopup(), nullptr);
  EXPECT_EQ(box_->getValue()->getValue(), 4);
  EXPECT_EQ(gReports.size(), 1u);
  // A cancelled menu leaves the value.
  seam_.choose = -1;
  // Called directly instead of through a click; -1 stands for a menu closed without a choice.
  box_->doPresetChoice();
  EXPECT_EQ(seam_.shown.size(), 2u);
  EXPECT_EQ(box_->getValue()->getValue(), 4);
}

// The two conditions are tried separately: one preset more than a menu takes, and a small bank
// that has a sub-bank.
TEST_F(PresetChoiceClicks, ThirtyOneOrASubBankOpenTheBrowser) {
  struct Case {
    const char* what;
    int presets;
    bool subBank;
  };
  const Case cases[] = {{"31 presets", 31, false}, {"one sub-bank", 2, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto* bank = new TestBank("Top", nullptr, numbered("Kit", c.presets));
    if (c.subBank) new TestBank("Sub", bank, {"S1"});
    makeBox(bank);
    click();
    EXPECT_TRUE(seam_.shown.empty()) << "no menu";
    UPopupWindow* popup = box_->getPopup();
    ASSERT_NE(popup, nullptr);
    ASSERT_NE(box_->getInformer(), nullptr);
    ASSERT_NE(box_->getTreeViewer(), nullptr);
    auto* viewer = static_cast<GTreeViewer*>(box_->getTreeViewer());
    ASSERT_NE(viewer->getCurrent(), nullptr);
    EXPECT_TRUE(box_->getInformer()->isCurrentPreset(viewer->getCurrent()->getData()))
        << "the current preset is selected";
    dropBox();
    seam_.shown.clear();
  }
}

// The first entry under `from` whose object passes `match`, depth first.
GTreeEntry* findEntryWhere(GTreeEntry* from, const std::function<bool(CmObject*)>& match) {
  for (int i = 0; from && i < from->countChildren(false); ++i) {
    GTreeEntry* child = from->childAt(i);
    if (match(child->getData())) return child;
    if (GTreeEntry* found = findEntryWhere(child, match)) return found;
  }
  return nullptr;
}

// The controller's idle message at `now` milliseconds.
void idleAt(PPresetChoiceInformer* informer, uint32_t now) {
  FMessage idle("Idle");
  idle.setInt64("CurrentTicks", now);
  informer->notify(idle);
}

// The sub-bank makes the click open the browser and also serves as the bank entry of the second
// half. Just the top bank writes to the log.
TEST_F(PresetChoiceClicks, ASelectedPresetAppliesAfterAPauseAndABankOpensAfterALongerOne) {
  auto* bank = new TestBank("Top", nullptr, numbered("Kit", 31));
  auto* sub = new TestBank("Sub", bank, {"S1"});
  std::vector<int32_t> log;
  bank->log = &log;
  makeBox(bank);
  click();
  ASSERT_NE(box_->getPopup(), nullptr);
  PPresetChoiceInformer* informer = box_->getInformer();
  auto* viewer = static_cast<GTreeViewer*>(box_->getTreeViewer());
  GTree* tree = informer->getTree();
  ASSERT_NE(tree, nullptr);

  // The tree holds both banks and presets, so the cast filters out the banks. Index 4 together
  // with the name "Kit 5" singles out the entry.
  GTreeEntry* fifth = findEntryWhere(tree->getRoot(), [](CmObject* o) {
    auto* preset = dynamic_cast<PBrowsePreset*>(o);
    return preset && preset->getIndex() == 4 && std::string(preset->getName().text()) == "Kit 5";
  });
  ASSERT_NE(fifth, nullptr);
  // The clock is set before the selection is announced, as the pause is measured from there: idle
  // at 200050 is 50 ms later and too early, at 200101 it is 101 ms and the preset is applied.
  system_.ticks = 200000;
  viewer->selectEntry(fifth, false, true);
  informer->selectionChanged(viewer);  // as a click or a key announces it
  ASSERT_TRUE(informer->isSelectionChanged());
  idleAt(informer, 200050);
  EXPECT_TRUE(log.empty()) << "not before 100 ms";
  idleAt(informer, 200101);
  EXPECT_EQ(log, (std::vector<int32_t>{4}));
  EXPECT_FALSE(informer->isSelectionChanged());

  GTreeEntry* subEntry = findEntryWhere(tree->getRoot(), [sub](CmObject* o) { return o == sub; });
  ASSERT_NE(subEntry, nullptr);
  // Makes sure the bank starts collapsed, whether it had to be closed or already was; otherwise
  // the expansion checked below would prove nothing.
  ASSERT_TRUE(tree->setExpanded(subEntry, false) || !subEntry->isExpanded());
  system_.ticks = 300000;
  viewer->selectEntry(subEntry, false, true);
  informer->selectionChanged(viewer);
  ASSERT_TRUE(informer->isSelectionChanged());
  // 200 ms would have been enough for a preset but not for a bank, which is open by 601 ms.
  idleAt(informer, 300200);
  EXPECT_FALSE(subEntry->isExpanded()) << "a bank waits longer";
  EXPECT_TRUE(informer->isSelectionChanged()) << "and keeps waiting";
  idleAt(informer, 300601);
  EXPECT_TRUE(subEntry->isExpanded());
  EXPECT_FALSE(informer->isSelectionChanged());
  EXPECT_EQ(log.size(), 1u) << "a bank applies nothing";
  bank->log = nullptr;
}

TEST_F(PresetChoiceClicks, NearTheScreensBottomTheBrowserOpensUpwards) {
  const URect screen = UDesktop::getScreenRect();
  struct Case {
    const char* what;
    int32_t below;  // space from the box's lower left corner to the screen's bottom
    bool upwards;
  };
  // The two cases lie on either side of the 30 % limit, as shares of the real screen's height.
  const Case cases[] = {{"40 % below", screen.getHeight() * 4 / 10, false},
                        {"20 % below", screen.getHeight() * 2 / 10, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    makeBox(new TestBank("Top", nullptr, numbered("Kit", 40)));
    UPoint corner(box_->getBounds().left, box_->getBounds().bottom);
    box_->localToScreen(corner);
    const UPoint at = panel_->getPosition();
    UWindow::setNoClamp(true);  // the panel may reach below the screen's bottom
    // Shifts the panel by the distance between the wanted and the present height of the box's
    // lower corner. With a screen bottom of 1000, 200 wanted below and the corner at 300, it moves
    // down by 800 - 300 = 500.
    panel_->moveTo(UPoint(at.x, at.y + (screen.bottom - c.below) - corner.y));
    UWindow::setNoClamp(false);
    int steps = 0;
    // The condition ignores the window and turns true on its 21st call, which gives the messages
    // caused by the move a chance to be handled.
    pumpUntil(*controller_, [&] { return ++steps > 20; });
    corner = UPoint(box_->getBounds().left, box_->getBounds().bottom);
    box_->localToScreen(corner);
    // Checks where the panel really ended up, so a move that did not take effect fails here and
    // not as a wrong browser position.
    ASSERT_EQ(screen.bottom - corner.y < screen.getHeight() * 3 / 10, c.upwards)
        << "below: " << screen.bottom - corner.y;
    click();
    UPopupWindow* popup = box_->getPopup();
    ASSERT_NE(popup, nullptr);
    // Computed from the measured corner, so rounding of the percentages does not matter.
    const URect expected = PPresetChoice::browserRect(corner, screen);
    EXPECT_EQ(expected.top < corner.y, c.upwards);
    EXPECT_EQ(popup->getPosition().y, expected.top);
    if (c.upwards) {
      EXPECT_EQ(popup->getFrameRect().getHeight(), expected.getHeight()) << "half the screen";
    }
    dropBox();
  }
}

// Runs the whole path: text in the edit field, the program's filter, then the tree of the open
// browser.
TEST_F(PresetChoiceClicks, TheFilterFieldFiltersTheBrowsersTree) {
  auto* bank = new TestBank("Top", nullptr, numbered("Pad", 20));
  new TestBank("Kits", bank, {"Alpha"});
  new TestBank("Leads", bank, {"Rock Kit", "Saw"});
  makeBox(bank);
  click();
  ASSERT_NE(box_->getPopup(), nullptr);
  // The template has a single edit field, so the first text edit found is the filter.
  auto* edit = dynamic_cast<UTextEdit*>(
      box_->getPopup()->findDeepFirst([](UView* view, void*) { return view->isKindOf("UTextEdit"); }, nullptr));
  ASSERT_NE(edit, nullptr);
  // Drops whatever opening the browser reported, so the count at the end covers the filter change
  // alone.
  gReports.clear();
  edit->getValue()->setText("kit");
  EXPECT_STREQ(getPresetFilterText().text(), "kit");
  GTreeEntry* root = box_->getInformer()->getTree()->getRoot();
  // Kits stays because of its name and Leads because of "Rock Kit"; the twenty pads of the top
  // bank match nothing and disappear.
  EXPECT_EQ(childTitles(*box_->getInformer(), root), (std::vector<std::string>{"Kits", "Leads"}));
  EXPECT_EQ(gReports.size(), 1u);
}

}  // namespace preset_choice_tests
