// The window manager: workspace switching and locking, the workspaces menu and its key
// commands, menu and key-command messages, the binary form, the "Window Layouts" settings file
// and the layout-restore switch windows read.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "framework/app/Action.h"
#include "framework/app/CommandManager.h"
#include "framework/app/Menu.h"
#include "framework/io/Attributes.h"
#include "framework/io/BinaryArchive.h"
#include "framework/io/MemoryStream.h"
#include "framework/io/Message.h"
#include "framework/io/tests/TempSettingsFolders.h"
#include "framework/shell/Registration.h"
#include "framework/shell/WindowLayout.h"
#include "framework/shell/WindowManager.h"
#include "framework/views/WindowKinds.h"
#include "framework/views/tests/WindowTestSupport.h"

namespace window_manager_tests {

using namespace window_test_support;

// Makes nothing; answers for the panels the test registers and records restore calls.
class FakeFactory : public UWindowFactory {
 public:
  // findFactory is later asked for this text and for "fakepanel"; only the exact spelling finds
  // the factory, so the ID is case-sensitive.
  const char* getFactoryID() override { return "FakePanel"; }
  // Matches by address alone and never dereferences an entry, so a pointer left in the list after
  // its window is gone does no harm. A window that was not put in the list is not answered for.
  bool isFactoryOf(UWindow* window) override {
    for (UWindow* w : windows) {
      if (w == window) return true;
    }
    return false;
  }
  bool closesForLayout(UWindow*, int32_t) override { return false; }
  // Returns null, so a restore makes no new window. What a test can observe is the recorded
  // context: one entry per state handed to the factory, in call order.
  UWindow* restoreWindow(FAttributes*, int32_t context) override {
    contexts.push_back(context);
    return nullptr;
  }
  // Borrowed pointers, filled by openPanel. The fixture's windows_ holds the references that are
  // released.
  std::vector<UWindow*> windows;
  std::vector<int32_t> contexts;
};

// Gives each test a fresh manager instance, one factory and scripted dialogs. Nothing here
// registers the factory by an explicit call, yet findFactory returns it, so constructing it is
// enough.
class Manager : public ::testing::Test {
 protected:
  void SetUp() override {
    registerFrameworkShell();
    controller_ = makeController();
    controller_->setSystem(&system_);
    manager = UWindowManager::getInstance();
    factory = new FakeFactory;
    UWindowManager::Dialogs dialogs;
    // Stands in for the name dialog. False plays Cancel; true with an empty gNameToGive leaves the
    // layout's name as the manager set it; true with a text renames it. The title is recorded
    // first, so a cancelled call still shows up in gTitles.
    dialogs.askLayoutName = [](UWindowLayout& layout, const char* title) {
      gTitles().push_back(title);
      if (!gAnswerName()) return false;
      if (!gNameToGive().empty()) layout.setName(gNameToGive().c_str());
      return true;
    };
    dialogs.createOrganizer = [] { ++gOrganizerOpens(); };
    UWindowManager::setDialogs(dialogs);
    // These values are static and outlast a fixture object, so each test starts by putting them
    // back: dialogs answer yes, no name is given, and no titles or opens are counted.
    gTitles().clear();
    gAnswerName() = true;
    gNameToGive().clear();
    gOrganizerOpens() = 0;
  }
  // Order matters: windows are closed while the manager, factory and controller still exist, the
  // manager goes next, then the test's reference to the factory, and the controller last.
  void TearDown() override {
    for (UWindow* w : windows_) {
      w->close();
      w->release();
    }
    // The binder and the dialogs are set through static functions, so they are reset here rather
    // than left in force for the next test.
    UWindowManager::setMenuBinder(nullptr);
    UWindowManager::setDialogs(UWindowManager::Dialogs());
    UWindowManager::uninstall();
    UWindowManager::deleteInstance();
    factory->release();
    controller_.reset();
    deletePlacement();
  }

  // The dialog lambdas capture nothing and cannot reach fixture members, which is why the scripted
  // answers and records live in function-local statics.
  static std::vector<std::string>& gTitles() {
    static std::vector<std::string> titles;
    return titles;
  }
  static bool& gAnswerName() {
    static bool answer = true;
    return answer;
  }
  static std::string& gNameToGive() {
    static std::string name;
    return name;
  }
  static int& gOrganizerOpens() {
    static int opens = 0;
    return opens;
  }

  // An open panel the fake factory answers for.
  UPanel* openPanel(const char* name) {
    // The panel goes into both lists before it opens: windows_ so that TearDown closes and
    // releases it, factory->windows so that the manager finds a factory for it. A panel missing
    // from the second list would have no factory answering for it here.
    auto* panel = new UPanel(URect(100, 100, 300, 250), UWindow::kCaption, name);
    windows_.push_back(panel);
    factory->windows.push_back(panel);
    panel->open();
    return panel;
  }

  // Workspaces named "W1"... with the given lock states; none active.
  void makeWorkspaces(std::initializer_list<bool> locks) {
    // Numbers start at 1, so {false, true} gives W1 with ID 101, unlocked, and W2 with ID 102,
    // locked.
    int k = 1;
    for (bool locked : locks) {
      auto* layout = new UWindowLayout;
      layout->setName(("W" + std::to_string(k)).c_str());
      layout->setID(100 + k);
      layout->setFlag(UWindowLayout::kWorkspace, true);
      layout->setFlag(UWindowLayout::kLocked, locked);
      ++k;
      workspaces_.push_back(layout);
    }
    CmLinkedList list;
    // The layouts belong to the owning list from here on. workspaces_ is only a staging place and
    // is cleared below, so that no pointer is appended a second time by the next call.
    list.setOwnership(CmContainer::kOwning);
    for (UWindowLayout* layout : workspaces_) list.append(layout);
    // Position 0 is the active workspace after this call; the tables below rely on it when they
    // expect 0 for commands that change nothing.
    manager->setProjectWorkspaces(list);
    workspaces_.clear();
  }

  // Sends a key command as a message and returns the manager's answer: 1 for a command it accepts,
  // even when nothing changes, 0 for one that is not its own, -1 for a refusal. The action lives
  // on the stack, so it is valid only during the notify call.
  int interpret(const char* category, const char* name) {
    GAction action(category, name);
    FMessage message("Interpret");
    message.setObject("Action", &action, false);
    return manager->notify(message);
  }

  // Sends the tag a menu item carries. Workspace tags start at 1026 for position 0, so 1028
  // selects position 2.
  int menuSelect(int32_t tag) {
    FMessage message("MenuSelect");
    message.setInt64("Tag", tag);
    return manager->notify(message);
  }

  // Both steps are needed for commands to work: without install they answer -1, and with
  // workspaces disabled a key command answers 0.
  void installEnabled() {
    UWindowManager::install();
    manager->enableWorkspaces();
  }

  // Declared before controller_, which is given its address, so it is destroyed after it.
  FakeSystem system_;
  std::unique_ptr<UController> controller_;
  std::vector<UWindow*> windows_;
  std::vector<UWindowLayout*> workspaces_;
  UWindowManager* manager = nullptr;
  // The test holds one reference, given back in TearDown once the manager is deleted.
  FakeFactory* factory = nullptr;
};

// Each row builds its workspaces, performs one action and compares answer, active position, locks
// and object identity. Identity shows whether a capture took place, because capturing puts a new
// layout object in the workspace's position.
TEST_F(Manager, ActivatingAndLockingWorkspaces) {
  struct Row {
    const char* what;
    std::vector<bool> locks;
    int active;  // made active first (-1: none)
    std::function<bool(UWindowManager&)> act;
    bool result;
    int activeAfter;
    std::vector<bool> locksAfter;
    std::vector<bool> replaced;  // a new layout object in that position
  };
  // The lock decides what leaving a workspace does: an unlocked one is captured anew, a locked one
  // keeps its object. It also decides what choosing the active one does: refused when unlocked,
  // restored again when locked. Locking the active workspace captures it first, while locking an
  // inactive one or unlocking only changes the flag.
  const Row rows[] = {
      {"the active unlocked one is refused", {false, false}, 0,
       [](UWindowManager& m) { return m.activateWorkspace(0); }, false, 0, {false, false},
       {false, false}},
      {"switching captures the unlocked one left", {false, false}, 0,
       [](UWindowManager& m) { return m.activateWorkspace(1); }, true, 1, {false, false},
       {true, false}},
      {"switching away from a locked one keeps it", {true, false}, 0,
       [](UWindowManager& m) { return m.activateWorkspace(1); }, true, 1, {true, false},
       {false, false}},
      {"the active locked one restores again", {true, false}, 0,
       [](UWindowManager& m) { return m.activateWorkspace(0); }, true, 0, {true, false},
       {false, false}},
      {"a bad position", {false}, 0, [](UWindowManager& m) { return m.activateWorkspace(3); },
       false, 0, {false}, {false}},
      {"lock: a bad position", {false}, 0,
       [](UWindowManager& m) { return m.toggleWorkspaceLock(-1); }, false, 0, {false}, {false}},
      {"lock: a locked one unlocks", {false, true}, 0,
       [](UWindowManager& m) { return m.toggleWorkspaceLock(1); }, true, 0, {false, false},
       {false, false}},
      {"lock: an inactive one locks", {false, false}, 0,
       [](UWindowManager& m) { return m.toggleWorkspaceLock(1); }, true, 0, {false, true},
       {false, false}},
      {"lock: the active one is captured locked", {false, false}, 1,
       [](UWindowManager& m) { return m.toggleWorkspaceLock(1); }, true, 1, {false, true},
       {false, true}},
  };
  // One open panel with a factory behind it gives each capture exactly one state, which the count
  // at the end of the loop checks.
  openPanel("kept");
  manager->setContext(7);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    std::vector<bool> locks = row.locks;
    CmLinkedList list;
    list.setOwnership(CmContainer::kOwning);
    int k = 1;
    for (bool locked : locks) {
      auto* layout = new UWindowLayout;
      layout->setName(("W" + std::to_string(k)).c_str());
      // The name has already used k, and the increment comes after the ID is computed, so W1 gets
      // 101 and W2 gets 102.
      layout->setID(100 + k++);
      layout->setFlag(UWindowLayout::kWorkspace | (locked ? UWindowLayout::kLocked : 0), true);
      list.append(layout);
    }
    manager->setProjectWorkspaces(list);
    // Position 0 is active already, and activating it while unlocked would be refused, so only
    // higher positions need the switch.
    if (row.active > 0) {
      // Locked for the moment of the switch, so that this setup step does not capture and replace
      // W1. The row's own lock state is put back right after.
      manager->getWorkspace(0)->setFlag(UWindowLayout::kLocked, true);
      ASSERT_TRUE(manager->activateWorkspace(row.active));
      manager->getWorkspace(0)->setFlag(UWindowLayout::kLocked, locks[0]);
    }
    std::vector<UWindowLayout*> before;
    // Addresses are taken after the setup switch, so a difference found later comes from the row's
    // action alone.
    for (int i = 0; i < manager->countWorkspaces(); ++i) before.push_back(manager->getWorkspace(i));
    factory->contexts.clear();

    EXPECT_EQ(row.act(*manager), row.result);
    EXPECT_EQ(manager->getActiveWorkspacePosition(), row.activeAfter);
    // A captured layout has a screen width, yet the switch that asks for it must read off again
    // after the action.
    EXPECT_FALSE(manager->isScreenSizeCapture());
    ASSERT_EQ(manager->countWorkspaces(), int(row.locksAfter.size()));
    for (int i = 0; i < manager->countWorkspaces(); ++i) {
      UWindowLayout* w = manager->getWorkspace(i);
      EXPECT_EQ(w->isLocked(), row.locksAfter[i]) << i;
      // Replacement must not cost a workspace its identity: the checks after this one expect the
      // workspace flag, the ID and the name to be carried over to the new object.
      EXPECT_EQ(w != before[i], row.replaced[i]) << i;
      EXPECT_TRUE(w->isWorkspace()) << i;
      EXPECT_EQ(w->getID(), 101 + i) << i;
      EXPECT_EQ(std::string(w->getName().text()), "W" + std::to_string(i + 1)) << i;
      // A new layout holds the open panel, captured with the screen size.
      if (row.replaced[i]) {
        EXPECT_EQ(w->getStateCount(), 1) << i;
        EXPECT_GT(w->getScreenWidth(), 0) << i;
      }
    }
  }
}

// Follows one captured workspace through leaving, returning and removal, and shows that the
// manager's context reaches the factory.
TEST_F(Manager, ReturningToACapturedWorkspaceRestoresItWithTheContext) {
  openPanel("kept");
  manager->setContext(42);
  makeWorkspaces({false, false});
  ASSERT_TRUE(manager->activateWorkspace(1));  // W1 captured with the panel
  ASSERT_TRUE(manager->activateWorkspace(0));  // W1 restored through the factory
  // Exactly one call: W2 held no states when it was activated first, so nothing was restored, and
  // W1 then held the one captured panel.
  EXPECT_EQ(factory->contexts, (std::vector<int32_t>{42}));
  // newWorkspace does not capture: the new one is empty and active.
  EXPECT_EQ(manager->newWorkspace(false), 2);
  EXPECT_EQ(manager->getActiveWorkspacePosition(), 2);
  EXPECT_EQ(manager->getWorkspace(2)->getStateCount(), 0);
  // The default name counts from 1, so position 2 becomes "Workspace 3".
  EXPECT_STREQ(manager->getWorkspace(2)->getName().text(), "Workspace 3");
  EXPECT_TRUE(manager->isModified());
  // The active one cannot be removed; another can.
  EXPECT_FALSE(manager->removeWorkspace(2));
  EXPECT_TRUE(manager->removeWorkspace(0));
  EXPECT_EQ(manager->countWorkspaces(), 2);
  // Removing position 0 shifts the rest down: the same workspace stays active, now at position 1
  // instead of 2.
  EXPECT_EQ(manager->getActiveWorkspacePosition(), 1);
  // Positions out of range are answered, not refused: a fixed text for the name and -1 for the ID.
  EXPECT_STREQ(manager->getWorkspaceName(5), "Not found");
  EXPECT_EQ(manager->getWorkspaceID(-1), -1);
}

// The titles, tags, checks and enabling of a workspaces menu.
struct MenuRow {
  std::string title;
  int32_t tag;
  bool checked;
  bool enabled;
};

// Reads the items as they stand now, so calling it again on the same menu shows what the manager
// has changed in between. A separator becomes "-", which keeps row numbers equal to item
// positions.
std::vector<MenuRow> readMenu(UMenu* menu) {
  std::vector<MenuRow> rows;
  for (int i = 0; i < menu->countOwnItems(); ++i) {
    UMenuItem* item = menu->getItem(i);
    rows.push_back({item->isSeparator() ? std::string("-") : std::string(item->title().text()),
                    item->getItemTag(), item->isChecked(), item->isEnabled()});
  }
  return rows;
}

// Ten workspaces with the second locked: one more than the menu lists, so the limit and the lock
// mark are both visible.
TEST_F(Manager, TheMenuListsNineWorkspacesAndThenMore) {
  installEnabled();
  makeWorkspaces({false, true, false, false, false, false, false, false, false, false});
  UMenu* menu = manager->createWorkspacesMenu();
  ASSERT_NE(menu, nullptr);
  EXPECT_STREQ(menu->title().text(), "Workspaces");
  EXPECT_TRUE(menu->hasFlag(0x100));
  std::vector<MenuRow> rows = readMenu(menu);
  // Three commands, a separator, nine workspaces and "More..." make 14.
  ASSERT_EQ(rows.size(), 14u);
  EXPECT_EQ(rows[0].title, "Lock Active Workspace");
  EXPECT_EQ(rows[0].tag, 2048);
  EXPECT_TRUE(rows[0].enabled);
  EXPECT_EQ(rows[1].title, "New Workspace");
  EXPECT_EQ(rows[1].tag, 1025);
  EXPECT_EQ(rows[2].title, "Organize...");
  EXPECT_EQ(rows[2].tag, 2046);
  EXPECT_EQ(rows[3].title, "-");
  EXPECT_EQ(rows[4].title, "(1) - W1");
  EXPECT_TRUE(rows[4].checked);
  // The dot after the number marks a locked workspace; the check mark is separate and belongs to
  // the active one.
  EXPECT_EQ(rows[5].title, "(2.) - W2");
  EXPECT_FALSE(rows[5].checked);
  // Workspace k sits in row 3 + k with tag 1025 + k: W1 is row 4 with 1026, W9 is row 12 with
  // 1034. Tag 1025 itself is "New Workspace".
  for (int k = 1; k <= 9; ++k) EXPECT_EQ(rows[3 + k].tag, 1025 + k) << k;
  EXPECT_EQ(rows[12].title, "(9) - W9");
  EXPECT_EQ(rows[13].title, "More...");
  // The same tag as "Organize...", so choosing either item sends the same command.
  EXPECT_EQ(rows[13].tag, 2046);

  // Nine: no "More..."; the lock item follows the active workspace; disabled menus stay empty.
  EXPECT_TRUE(manager->removeWorkspace(9));
  // Position 0 is active, so this locks W1 and turns both the first item's title and W1's own
  // number mark.
  EXPECT_TRUE(manager->toggleWorkspaceLock(0));
  // The menu object is the one created earlier. The manager keeps the menus it made up to date, so
  // it need not be created again.
  rows = readMenu(menu);
  ASSERT_EQ(rows.size(), 13u);
  EXPECT_EQ(rows[0].title, "Unlock Active Workspace");
  EXPECT_EQ(rows[4].title, "(1.) - W1");
  EXPECT_EQ(rows[12].title, "(9) - W9");
  manager->disableWorkspaces();
  EXPECT_EQ(menu->countOwnItems(), 0);
  EXPECT_FALSE(menu->isEnabled());
  CmText title;
  // The window menu's title follows the same state: plain while workspaces are disabled, otherwise
  // with the active number and its lock dot, here "(1.)" for the locked W1.
  manager->getWindowMenuTitle(title);
  EXPECT_STREQ(title.text(), "Window");
  manager->enableWorkspaces();
  manager->getWindowMenuTitle(title);
  EXPECT_STREQ(title.text(), "Window (1.)");

  // Without an active workspace the lock item is disabled.
  manager->setProjectWorkspaces(CmLinkedList());
  // Two separate steps: removeMenu takes the menu off the manager's list, and release gives back
  // the reference the caller got from createWorkspacesMenu.
  manager->removeMenu(menu);
  EXPECT_EQ(manager->countMenus(), 0);
  menu->release();
  UMenu* single = manager->createWorkspacesMenu();
  // An empty workspace list, with no global layouts to copy, leaves one workspace called "Main",
  // so row 4 is filled even here.
  EXPECT_EQ(readMenu(single)[4].title, "(1) - Main");
  manager->removeMenu(single);
  single->release();
}

TEST_F(Manager, KeyCommandsOfTheMenuByPositionOrByID) {
  installEnabled();
  // The twelve default keys.
  UKeyCode key;
  ASSERT_TRUE(GCommandManager::get().firstKeyOf("Workspaces", "Workspace 3", key));
  EXPECT_EQ(key.keyCode, 27);
  EXPECT_EQ(key.modifiers, 2);
  ASSERT_TRUE(GCommandManager::get().firstKeyOf("Workspaces", "New", key));
  EXPECT_EQ(key.keyCode, 24);
  EXPECT_EQ(key.modifiers, 4);
  ASSERT_TRUE(GCommandManager::get().firstKeyOf("Workspaces", "Organize", key));
  EXPECT_EQ(packKeyCode(key), packKeyCode(UKeyCode('W', 0, 0)));

  // Static because the binder lambda captures nothing. It is cleared at once, as it would keep
  // entries from an earlier run of this test.
  static std::vector<std::pair<int32_t, std::string>> bound;
  bound.clear();
  // Called while a menu is being created, with the item and the command whose key belongs to it.
  // Recording tag and name shows which items get a key and in what order.
  UWindowManager::setMenuBinder([](UMenuItem* item, const char* category, const char* name) {
    EXPECT_STREQ(category, "Workspaces");
    bound.emplace_back(item->getItemTag(), name);
  });
  makeWorkspaces({false, false, false, false});
  // Chosen around the range of the nine numbered commands: 0 and 12 fall outside and get no key, 3
  // and 9 fall inside.
  const int32_t ids[] = {0, 3, 12, 9};
  for (int i = 0; i < 4; ++i) manager->setWorkspaceID(i, ids[i]);
  const std::vector<std::pair<int32_t, std::string>> fixed = {
      {2048, "Lock/Unlock Active Workspace"}, {1025, "New"}, {2046, "Organize"}};
  struct Row {
    bool useIDs;
    std::vector<std::pair<int32_t, std::string>> workspaces;
  };
  // By position, "Workspace n" belongs to tag 1025 + n. By ID, the tag still tells the position
  // but the name tells the ID: ID 3 at position 1 gives 1027 with "Workspace 3", and ID 9 at
  // position 3 gives 1029 with "Workspace 9".
  const Row rows[] = {
      {false, {{1026, "Workspace 1"}, {1027, "Workspace 2"}, {1028, "Workspace 3"},
               {1029, "Workspace 4"}}},
      {true, {{1027, "Workspace 3"}, {1029, "Workspace 9"}}},
  };
  // The last row leaves layout IDs switched on, and the key commands after the loop depend on
  // that.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.useIDs);
    manager->setUseLayoutIDs(row.useIDs);
    bound.clear();
    // Keys are bound at creation, so each row makes its own menu and drops it again.
    UMenu* menu = manager->createWorkspacesMenu();
    std::vector<std::pair<int32_t, std::string>> expected = fixed;
    expected.insert(expected.end(), row.workspaces.begin(), row.workspaces.end());
    EXPECT_EQ(bound, expected);
    manager->removeMenu(menu);
    menu->release();
  }
  // By ID: "Workspace 3" is the workspace whose ID is 3; no ID 5 leaves things alone.
  EXPECT_EQ(interpret("Workspaces", "Workspace 3"), 1);
  // Position 1 holds ID 3. Counting by position would have made it 2.
  EXPECT_EQ(manager->getActiveWorkspacePosition(), 1);
  EXPECT_EQ(interpret("Workspaces", "Workspace 5"), 1);
  EXPECT_EQ(manager->getActiveWorkspacePosition(), 1);
}

TEST_F(Manager, InterpretAndMenuSelect) {
  struct Row {
    const char* category;
    const char* name;
    int answer;
    int active;      // active workspace after
    int workspaces;  // count after
    int current;     // current layout position after
  };
  // Command numbers count from 1, positions from 0, so "Workspace 2" makes position 1 active. A
  // missing number, 0 or one beyond the end is still answered 1 but changes nothing. An unknown
  // name or category is answered 0. "New" in "Workspaces" adds a fourth at position 3, and in
  // "Window Layout" a third at position 2.
  const Row rows[] = {
      {"Workspaces", "Workspace 2", 1, 1, 3, -1},
      {"Workspaces", "Workspace 0", 1, 0, 3, -1},
      {"Workspaces", "Workspace 3", 1, 2, 3, -1},
      {"Workspaces", "Workspace", 1, 0, 3, -1},
      {"Workspaces", "Workspace 9", 1, 0, 3, -1},
      {"Workspaces", "New", 1, 3, 4, -1},
      {"Workspaces", "Lock/Unlock Active Workspace", 1, 0, 3, -1},
      {"Workspaces", "Organize", 1, 0, 3, -1},
      {"Workspaces", "Unknown", 0, 0, 3, -1},
      {"Window Layout", "Layout 2", 1, 0, 3, 1},
      {"Window Layout", "Layout 0", 1, 0, 3, -1},
      {"Window Layout", "Layout 7", 1, 0, 3, -1},
      {"Window Layout", "New", 1, 0, 3, 2},
      {"Window Layout", "Organize", 1, 0, 3, -1},
      {"Other", "Workspace 2", 0, 0, 3, -1},
  };
  installEnabled();
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.category) + "/" + row.name);
    // State is rebuilt for every row, so rows do not depend on their order.
    makeWorkspaces({false, false, false});
    // Layout commands act on the project list from here on, which is why that list gets the two
    // layouts.
    manager->setUseProjectLayouts(true);
    CmLinkedList& layouts = const_cast<CmLinkedList&>(manager->getProjectLayouts());
    layouts.removeAll();
    for (int i = 0; i < 2; ++i) layouts.append(new UWindowLayout);
    // A row such as "Layout 2" leaves a current layout from the list just emptied. Clearing it
    // makes -1 the starting value of the last column.
    manager->setCurrentLayout(nullptr);
    gOrganizerOpens() = 0;
    EXPECT_EQ(interpret(row.category, row.name), row.answer);
    EXPECT_EQ(manager->getActiveWorkspacePosition(), row.active);
    EXPECT_EQ(manager->countWorkspaces(), row.workspaces);
    EXPECT_EQ(manager->getCurrentLayoutPosition(), row.current);
    EXPECT_EQ(gOrganizerOpens(), std::string(row.name) == "Organize" ? 1 : 0);
  }

  // No action: refused. Disabled: not for the manager. Not installed: refused.
  FMessage bare("Interpret");
  EXPECT_EQ(manager->notify(bare), -1);
  // While workspaces are disabled the two kinds of message are answered differently: 0 for a key
  // command, -1 for a menu tag.
  manager->disableWorkspaces();
  EXPECT_EQ(interpret("Workspaces", "Workspace 2"), 0);
  EXPECT_EQ(menuSelect(1027), -1);
  manager->enableWorkspaces();

  // Menu ids.
  makeWorkspaces({false, false, false});
  for (int i = 0; i < 2; ++i)
    const_cast<CmLinkedList&>(manager->getProjectLayouts()).append(new UWindowLayout);
  EXPECT_EQ(menuSelect(1028), 1);
  EXPECT_EQ(manager->getActiveWorkspacePosition(), 2);
  EXPECT_EQ(menuSelect(2048), 1);
  EXPECT_TRUE(manager->getWorkspace(2)->isLocked());
  EXPECT_EQ(menuSelect(2046), 1);
  EXPECT_EQ(menuSelect(3), 1);
  // Two opens: 2046 and 3 each reach the organizer. The count starts from 0, as the last table row
  // reset it and opened nothing.
  EXPECT_EQ(gOrganizerOpens(), 2);
  EXPECT_EQ(menuSelect(5), 1);
  // Tag 5 picks layout position 1, so these tags count on from 4 for position 0.
  EXPECT_EQ(manager->getCurrentLayoutPosition(), 1);
  // A tag that names nothing is still answered 1.
  EXPECT_EQ(menuSelect(9999), 1);

  // The dialog's Cancel abandons a new workspace; its title names the operation.
  gAnswerName() = false;
  gTitles().clear();
  EXPECT_EQ(menuSelect(1025), 1);
  // The count stays at three, so the layout prepared for the dialog does not remain after a
  // Cancel.
  EXPECT_EQ(manager->countWorkspaces(), 3);
  EXPECT_EQ(manager->newLayout(true), -1);
  EXPECT_EQ(gTitles(), (std::vector<std::string>{"New Workspace", "New Window Layout"}));
  gAnswerName() = true;
  gNameToGive() = "Named";
  // The answer 1 is not the position: two layouts were there, so the new one is at position 2, as
  // the next check shows. newWorkspace, in contrast, returns the position.
  EXPECT_EQ(manager->newLayout(true), 1);
  EXPECT_STREQ(manager->getLayoutName(2), "Named");

  UWindowManager::uninstall();
  // The same well-formed command that was answered 0 while disabled is refused with -1 once the
  // manager is uninstalled.
  EXPECT_EQ(interpret("Workspaces", "Workspace 1"), -1);
}

// The manager's binary form into bytes.
std::vector<uint8_t> writeManager(UWindowManager& manager) {
  // The bytes are copied out before the stream goes out of scope, since its buffer is used only
  // through pointers here.
  FMemoryStream stream;
  FBinaryArchive archive(&stream, true);
  EXPECT_TRUE(manager.writeBinary(archive));
  return std::vector<uint8_t>(stream.getBuffer(), stream.getBuffer() + stream.getSize());
}

// Takes its own copy of the bytes, which must stay alive until readBinary returns because the
// stream is built on their address.
bool readManager(UWindowManager& manager, std::vector<uint8_t> bytes) {
  FMemoryStream stream(bytes.data(), int32_t(bytes.size()));
  FBinaryArchive archive(&stream, false);
  return manager.readBinary(archive);
}

void addGlobal(UWindowManager& manager, const char* name, int32_t id) {
  // Appended straight to the manager's list through a const_cast, so no dialog or command is
  // involved and the test fixes name and ID exactly. The helper keeps no pointer.
  auto* layout = new UWindowLayout;
  layout->setName(name);
  layout->setID(id);
  layout->setFlag(UWindowLayout::kCaptured, true);
  const_cast<CmLinkedList&>(manager.getGlobalLayouts()).append(layout);
}

// As the patches use it, the form is a 4-byte version, 2 bytes of flags at offset 4, the list from
// offset 6 with its count at offset 10, and a 2-byte trailer. Numbers are stored low byte first.
TEST_F(Manager, BinaryFormVersionsAndLimits) {
  addGlobal(*manager, "One", 1);
  addGlobal(*manager, "Two", 2);
  manager->setUseLayoutIDs(true);
  const std::vector<uint8_t> bytes = writeManager(*manager);
  // Guards the patches below: the furthest one writes four bytes from offset 10, so it ends at 14.
  ASSERT_GE(bytes.size(), 16u);
  EXPECT_EQ(bytes[0], 1);
  EXPECT_EQ(bytes[4], 0x50);  // UseLayoutIDs | AutoInstantiate

  UWindowManager copy;
  // Turned off first, so that finding it on afterwards proves the value came from the bytes.
  copy.setAutoInstantiate(false);
  ASSERT_TRUE(readManager(copy, bytes));
  ASSERT_EQ(copy.getGlobalLayouts().getCount(), 2);
  EXPECT_STREQ(copy.getLayoutName(1), "Two");
  EXPECT_TRUE(copy.usesLayoutIDs());
  EXPECT_TRUE(copy.autoInstantiates());
  EXPECT_EQ(copy.getBinaryTrailer(), -1);
  // Writing the copy must give identical bytes, which also covers fields that are not checked one
  // by one.
  EXPECT_EQ(writeManager(copy), bytes);

  struct Row {
    const char* what;
    std::function<std::vector<uint8_t>()> make;
    bool result;
    int layoutsAfter;
  };
  // Overwrites bytes in place and keeps the length, so a row differs from a valid form only in the
  // field it names. For example, patched(0, {2, 0, 0, 0}) changes the version alone.
  auto patched = [&](size_t at, std::vector<uint8_t> with) {
    std::vector<uint8_t> b = bytes;
    for (size_t i = 0; i < with.size(); ++i) b[at + i] = with[i];
    return b;
  };
  // An unsupported version counts as success and leaves the manager as it was. A count that cannot
  // be right, or data that ends early, counts as failure and must leave the manager just as
  // untouched: no layout is replaced until the whole list has been read.
  const Row rows[] = {
      {"version 2: unchanged, success", [&] { return patched(0, {2, 0, 0, 0}); }, true, 2},
      {"version 0: unchanged, success", [&] { return patched(0, {0, 0, 0, 0}); }, true, 2},
      {"no list (-1)",
       [&] { return std::vector<uint8_t>{1, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 5, 0}; }, true,
       2},
      {"a huge count fails before anything is made",
       [&] { return patched(10, {0xFF, 0xFF, 0xFF, 0x3F}); }, false, 2},
      {"a negative count", [&] { return patched(10, {0xFE, 0xFF, 0xFF, 0xFF}); }, false, 2},
      {"a truncated layout", [&] { return std::vector<uint8_t>(bytes.begin(), bytes.end() - 9); },
       false, 2},
      {"an empty stream", [] { return std::vector<uint8_t>(); }, false, 2},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    UWindowManager target;
    // Two layouts, the same number as in the bytes, so the count alone could not reveal a
    // replacement. The name check on position 0 does.
    addGlobal(target, "Kept", 9);
    addGlobal(target, "Kept too", 10);
    const uint16_t flags = target.getFlags();
    EXPECT_EQ(readManager(target, row.make()), row.result);
    EXPECT_EQ(target.getGlobalLayouts().getCount(), row.layoutsAfter);
    EXPECT_STREQ(target.getLayoutName(0), "Kept");
    // The "no list" row is left out because its stream is of the supported version and carries
    // flags of its own, all zero.
    if (!row.result || std::string(row.what).find("version") != std::string::npos) {
      EXPECT_EQ(target.getFlags(), flags);
    }
  }

  // A selection: a list, then a position.
  std::vector<uint8_t> selection(bytes.begin() + 6, bytes.end() - 2);
  // Position 1 as four bytes, low byte first, which picks the second layout, "Two". The list
  // before it is the manager's own, cut out without version, flags and trailer.
  for (uint8_t b : {1, 0, 0, 0}) selection.push_back(b);
  FMemoryStream stream(selection.data(), int32_t(selection.size()));
  FBinaryArchive archive(&stream, false);
  UWindowLayout* picked = UWindowManager::readLayoutSelection(archive);
  ASSERT_NE(picked, nullptr);
  EXPECT_STREQ(picked->getName().text(), "Two");
  // Reaching 0 shows that the caller held the only reference, so the picked layout outlives the
  // list it was read with and must be released by the caller.
  EXPECT_EQ(picked->release(), 0);
}

std::string readFile(const std::string& path) {
  // Binary mode keeps the "\r\n" line ends, which the expected text contains. A file that cannot
  // be opened gives an empty string.
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The file's bytes: one "Layouts" member per global layout, then the three options.
const char* const kExpectedWindowLayouts =
    "<Layouts>\r\n"
    "   <list name=\"Layouts\" type=\"list\">\r\n"
    "      <item>\r\n"
    "         <string name=\"Name\" value=\"Edit\"/>\r\n"
    "         <int name=\"ID\" value=\"4\"/>\r\n"
    "      </item>\r\n"
    "      <item>\r\n"
    "         <string name=\"Name\" value=\"Mix\"/>\r\n"
    "         <int name=\"Locked\" value=\"1\"/>\r\n"
    "         <int name=\"ID\" value=\"-1\"/>\r\n"
    "      </item>\r\n"
    "   </list>\r\n"
    "   <int name=\"UseLayoutIDs\" value=\"1\"/>\r\n"
    "   <int name=\"UseProjectLayouts\" value=\"0\"/>\r\n"
    "   <int name=\"AutoInstantiate\" value=\"0\"/>\r\n"
    "</Layouts>\r\n";

// Checks the exact bytes written first, then changes layouts and options in memory so that a load
// has something to undo.
TEST_F(Manager, WindowLayoutsSettingsFile) {
  test_files::TempSettingsFolders folders{"rx_wm_"};
  // Neither loads nor saves before install.
  EXPECT_FALSE(UWindowManager::saveSettings());
  // The same save call succeeds further down, so installing is what makes the difference.
  UWindowManager::install();
  addGlobal(*manager, "Edit", 4);
  addGlobal(*manager, "Mix", -1);
  manager->getLayout(1)->setFlag(UWindowLayout::kLocked, true);
  manager->setUseLayoutIDs(true);
  manager->setAutoInstantiate(false);
  ASSERT_TRUE(UWindowManager::saveSettings());
  const std::string written = readFile(folders.user + "Window Layouts.xml");
  // "Edit" has no "Locked" member because the flag is off, while an ID is written even when it is
  // -1. The file text is printed on a mismatch.
  EXPECT_EQ(written, kExpectedWindowLayouts) << written;

  // Read back: layouts and options replace what is there; the current layout, one of the
  // replaced layouts, is forgotten rather than left pointing at a released one.
  manager->setCurrentLayout(manager->getLayout(0));
  // An extra layout and two flipped options: if loading added to the list there would be more than
  // two layouts, and if it skipped the options they would keep the flipped values.
  addGlobal(*manager, "Gone", 9);
  manager->setUseLayoutIDs(false);
  manager->setAutoInstantiate(true);
  ASSERT_TRUE(UWindowManager::loadSettings());
  EXPECT_EQ(manager->getCurrentLayout(), nullptr);
  ASSERT_EQ(manager->countLayouts(), 2);
  EXPECT_STREQ(manager->getLayoutName(0), "Edit");
  EXPECT_EQ(manager->getLayoutID(0), 4);
  EXPECT_TRUE(manager->getLayout(1)->isLocked());
  EXPECT_TRUE(manager->usesLayoutIDs());
  EXPECT_FALSE(manager->autoInstantiates());
}

// Uses the manager's capture and restore directly, without workspaces, and shows who owns the
// captured layout.
TEST_F(Manager, CaptureAndRestoreThroughTheManager) {
  UPanel* panel = openPanel("captured");
  manager->setContext(5);
  UWindowLayout* layout = manager->captureLayout();
  ASSERT_NE(layout, nullptr);
  EXPECT_EQ(layout->getStateCount(), 1);
  EXPECT_GT(layout->getScreenWidth(), 0);  // captured with the screen size
  EXPECT_FALSE(manager->isScreenSizeCapture());
  EXPECT_TRUE(manager->restoreLayout(layout));
  // One state in the layout means one factory call, carrying the context set above.
  EXPECT_EQ(factory->contexts, (std::vector<int32_t>{5}));
  EXPECT_FALSE(manager->isRestoring());
  // Any object may be passed in, so one of another type has to be refused, just like null.
  FMessage notALayout("x");
  EXPECT_FALSE(manager->restoreLayout(&notALayout));
  EXPECT_FALSE(manager->restoreLayout(nullptr));
  // Without a layout the window opens normally.
  panel->hide();
  // False says that no layout was applied, not that opening failed: the window is visible
  // afterwards.
  EXPECT_FALSE(manager->restoreWindowFromLayout(panel, nullptr));
  EXPECT_TRUE(panel->isVisible());
  // The caller owns what captureLayout returns. The count reaches 0 here, so the manager kept no
  // reference, not even after restoring from it.
  EXPECT_EQ(layout->release(), 0);
  EXPECT_EQ(manager->findFactory("FakePanel"), factory);
  EXPECT_EQ(manager->findFactory("fakepanel"), nullptr);
  EXPECT_EQ(manager->findFactoryForWindow(panel), factory);
}

TEST_F(Manager, ProjectStateAndCopies) {
  addGlobal(*manager, "G1", 1);
  addGlobal(*manager, "G2", 2);
  addGlobal(*manager, "G3", 3);
  // A project without workspaces gets copies of the global layouts when auto-instantiating.
  manager->setProjectWorkspaces(CmLinkedList());
  // The three global layouts become three workspaces, and the project's own layout list gets three
  // as well.
  ASSERT_EQ(manager->countWorkspaces(), 3);
  EXPECT_TRUE(manager->getWorkspace(2)->isWorkspace());
  EXPECT_EQ(manager->getActiveWorkspacePosition(), 0);
  EXPECT_EQ(manager->getProjectLayouts().getCount(), 3);
  // With copying off, the same empty list gives a single workspace, "Main", although the global
  // layouts are still there.
  manager->setAutoInstantiate(false);
  manager->setProjectWorkspaces(CmLinkedList());
  ASSERT_EQ(manager->countWorkspaces(), 1);
  EXPECT_STREQ(manager->getWorkspaceName(0), "Main");

  // Stored and read back: workspaces, the active one, the project layouts.
  manager->setAutoInstantiate(true);
  // Position 1 of the global layouts is "G2", since project layouts are not in use yet. It becomes
  // the second workspace, after "Main".
  EXPECT_TRUE(manager->layoutToWorkspace(1));
  EXPECT_TRUE(manager->activateWorkspace(1));
  manager->setUseProjectLayouts(true);
  FAttributes stored;
  ASSERT_TRUE(manager->storeProjectState(stored));
  // A second manager with nothing in it, so whatever it shows after the restore came from the
  // stored attributes.
  UWindowManager other;
  // Makes countLayouts report the project list, the one that is stored with the project.
  other.setUseProjectLayouts(true);
  FAttributes empty;
  // Attributes without project state are refused, and the manager can still restore proper ones
  // afterwards.
  EXPECT_FALSE(other.restoreProjectState(empty));
  ASSERT_TRUE(other.restoreProjectState(stored));
  ASSERT_EQ(other.countWorkspaces(), 2);
  EXPECT_STREQ(other.getWorkspaceName(1), "G2");
  EXPECT_TRUE(other.getWorkspace(1)->isWorkspace());
  EXPECT_EQ(other.getActiveWorkspacePosition(), 1);
  EXPECT_EQ(other.countLayouts(), 3);
  EXPECT_EQ(other.getCurrentLayout(), nullptr);

  // A copy has lists of its own and the same active position.
  manager->setCurrentLayout(manager->getLayout(2));
  auto* copy = static_cast<UWindowManager*>(manager->clone());
  EXPECT_EQ(copy->countWorkspaces(), 2);
  // Different addresses show that the workspaces were copied, so a change to one manager's
  // workspace does not touch the other's.
  EXPECT_NE(copy->getWorkspace(1), manager->getWorkspace(1));
  EXPECT_EQ(copy->getActiveWorkspacePosition(), 1);
  EXPECT_EQ(copy->getCurrentLayoutPosition(), 2);
  EXPECT_EQ(copy->countFactories(), manager->countFactories());
  // The test held the only reference, so the copy is gone here. The next line shows that neither
  // making nor deleting it disturbed the shared instance.
  EXPECT_EQ(copy->release(), 0);
  EXPECT_EQ(UWindowManager::peekInstance(), manager);
}

// The windows of this thread sent an activating WM_NCACTIVATE, while the hook below is set.
std::vector<HWND> ncActivated;

// Sees messages before the window procedure does, and only sent ones, not posted. Windows passes
// no user pointer to such a hook, which is why the results go into a variable outside the fixture.
LRESULT CALLBACK recordNcActivate(int code, WPARAM w, LPARAM l) {
  auto* message = reinterpret_cast<CWPSTRUCT*>(l);
  // The code is tested first, so the message structure is read only when Windows says it should be
  // processed. A nonzero wParam means the frame is becoming active; deactivations are skipped.
  if (code == HC_ACTION && message->message == WM_NCACTIVATE && message->wParam)
    ncActivated.push_back(message->hwnd);
  return CallNextHookEx(nullptr, code, w, l);
}

// Opens one panel before, one during and one after a restore, and compares the activation each
// receives.
TEST_F(Manager, ARestoringWindowOpensWithoutActivation) {
  ncActivated.clear();
  // Limited to the current thread, so windows of other threads are not recorded. No module handle
  // is needed for a thread of this process.
  HHOOK hook = SetWindowsHookExA(WH_CALLWNDPROC, recordNcActivate, nullptr, GetCurrentThreadId());
  ASSERT_NE(hook, nullptr);

  UPanel* first = openPanel("first");
  const HWND firstNative = first->getNativeWindow();
  // Proves that the hook notices a normal opening. Without this, the absence checked for the
  // restored panel would mean nothing.
  EXPECT_NE(std::find(ncActivated.begin(), ncActivated.end(), firstNative), ncActivated.end());
  const HWND activeBefore = GetActiveWindow();

  // The manager's switch is what UWindow::isLayoutRestoring reads, so windows can ask without
  // knowing the manager.
  manager->setRestoring(true);
  EXPECT_TRUE(UWindow::isLayoutRestoring());
  UPanel* restored = openPanel("restored");
  const HWND restoredNative = restored->getNativeWindow();
  EXPECT_TRUE(IsWindowVisible(restoredNative));
  EXPECT_EQ(std::find(ncActivated.begin(), ncActivated.end(), restoredNative), ncActivated.end());
  EXPECT_EQ(GetActiveWindow(), activeBefore);
  EXPECT_NE(GetActiveWindow(), restoredNative);
  // The active-look change posts nothing while restoring.
  MSG pending;
  // Empties the queue of such messages first, so the next check speaks only about drawActive.
  while (PeekMessageA(&pending, restoredNative, WM_NCACTIVATE, WM_NCACTIVATE, PM_REMOVE)) {
  }
  restored->drawActive(true);
  EXPECT_FALSE(PeekMessageA(&pending, restoredNative, WM_NCACTIVATE, WM_NCACTIVATE, PM_REMOVE));
  manager->setRestoring(false);
  EXPECT_FALSE(UWindow::isLayoutRestoring());
  restored->drawActive(true);
  // The same call on the same window now does post the message, so it was the restoring switch
  // that held it back.
  EXPECT_TRUE(PeekMessageA(&pending, restoredNative, WM_NCACTIVATE, WM_NCACTIVATE, PM_REMOVE));

  // Opened outside a restore, a window is activated again.
  UPanel* later = openPanel("later");
  EXPECT_NE(std::find(ncActivated.begin(), ncActivated.end(), later->getNativeWindow()),
            ncActivated.end());
  // Only EXPECT checks follow the successful hook call, so a failure does not leave the test early
  // and this line is still reached.
  UnhookWindowsHookEx(hook);
}

}  // namespace window_manager_tests
