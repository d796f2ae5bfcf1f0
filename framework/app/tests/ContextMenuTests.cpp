// Context menus: the walk from the deepest view up to the window (items, answers, separators),
// action items coming back as "Interpret", and a posted right click and the context-menu key.
#include <gtest/gtest.h>

#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/app/Action.h"
#include "framework/app/ContextMenu.h"
#include "framework/io/Message.h"
#include "framework/io/Messenger.h"
#include "framework/views/WindowKinds.h"
#include "framework/views/tests/WindowTestSupport.h"
#include "MenuSeam.h"

namespace context_menu_tests {

using namespace window_test_support;
using menu_seam::Texts;
using menu_seam::TrackSeam;

// A view that adds its items when asked for the context menu and answers as told.
class Asked : public UView {
 public:
  // The views write to one shared list, so it shows the order in which they were asked. The list
  // must outlive them, as only a reference is kept.
  Asked(const URect& frame, const char* name, std::vector<std::string>& asked)
      : UView(frame, name), asked_(asked) {}
  int notify(FMessage& message) override {
    if (message.isName("ContextMenu")) {
      // Recorded before any item is added, so a view that adds nothing still shows that the walk
      // reached it.
      asked_.emplace_back(getName().text());
      // The object in the message is the collector for the items; each item names this view as its
      // target, so a choice comes back here as "MenuSelect".
      auto* menu = dynamic_cast<UContextMenuItems*>(message.getObject("ContextMenu"));
      if (menu)
        for (const std::string& item : items) menu->addItem(item.c_str(), 1, this, 0);
      // The answer steers the walk: 0 goes on to the parent view, 1 stops and shows what there is,
      // and -1 cancels the menu.
      return answer;
    }
    if (message.isName("MenuSelect")) {
      ++selects;
      return 1;
    }
    if (message.isName("Interpret")) {
      auto* action = static_cast<GAction*>(message.getObject("Action"));
      interpreted.emplace_back(action ? action->getName().text() : "");
      return 1;
    }
    return 0;
  }
  bool onMouseDown(const UPoint& point) override {
    // Counted even when the view declines, so a test can tell a click that was refused from one
    // that never arrived.
    ++downs;
    return takesDown || UView::onMouseDown(point);
  }
  void takeRightClicks() { setFlag(kRightClicks, true); }

  Texts items;
  int answer = 0;
  bool takesDown = false;
  int downs = 0;
  int selects = 0;
  Texts interpreted;

 private:
  std::vector<std::string>& asked_;
};

// A panel holds the parent view, which holds the child. The controller runs on a fake system, and
// the modal seam records the menus instead of showing them. The panel's controller is a recorder,
// which notes each "RightMouseClick" and the view it names.
class ContextMenus : public ::testing::Test {
 protected:
  void SetUp() override {
    controller_ = makeController();
    controller_->setSystem(&system_);
    installContextMenuService();
    FModalSeam::install(&seam_);
    panel_ = new UPanel(URect(200, 200, 500, 420), UWindow::kCaption, "menus");
    parent_ = new Asked(URect(10, 10, 210, 160), "parent", asked_);
    child_ = new Asked(URect(20, 20, 120, 80), "child", asked_);
    parent_->addSubView(child_);
    panel_->addSubView(parent_);
    recorder_.handler = [this](FMessage& m) {
      if (!m.isName("RightMouseClick")) return 0;
      rightClicks_.push_back(m.getObject("MouseView"));
      // A non-zero answer takes the click, and then no menu is run.
      return controllerAnswer_;
    };
    panel_->setController(&recorder_);
  }
  // The panel lets go of the recorder and is closed before the test's reference is released. The
  // seam is taken out as well, because it is a member of this fixture and ends with it.
  void TearDown() override {
    panel_->setController(nullptr);
    panel_->close();
    panel_->release();
    FModalSeam::install(nullptr);
    controller_.reset();
    deletePlacement();
  }
  // A fixed number of rounds rather than a wait for a result, so a test that expects nothing to
  // happen also comes to an end.
  void pump() {
    for (int i = 0; i < 20; ++i) controller_->processNextMessage();
  }

  FakeSystem system_;
  std::unique_ptr<UController> controller_;
  TrackSeam seam_;
  UPanel* panel_ = nullptr;
  Asked* parent_ = nullptr;
  Asked* child_ = nullptr;
  std::vector<std::string> asked_;
  Recorder recorder_;
  std::vector<CmObject*> rightClicks_;
  int controllerAnswer_ = 0;
};

TEST_F(ContextMenus, TheWalkCollectsItemsUpwardsWithSeparatorsOnlyBetweenGroups) {
  // The child is asked first and then the parent. popup()'s result is not the same as "shown": a
  // view that stops the walk without adding an item gives true with no menu.
  struct Case {
    const char* what;
    Texts childItems;
    int childAnswer;
    Texts parentItems;
    int parentAnswer;
    Texts asked;
    bool shown;
    Texts texts;
    bool answer;
  };
  const Case cases[] = {
      {"two items, then one and stop", {"a", "b"}, 0, {"c"}, 1, {"child", "parent"}, true,
       {"a", "b", "-", "c"}, true},
      {"nothing below adds no separator", {}, 0, {"c"}, 1, {"child", "parent"}, true, {"c"}, true},
      {"-1 cancels even with items", {"a", "b"}, -1, {"c"}, 1, {"child"}, false, {}, false},
      {"a stop without items shows nothing", {}, 1, {"c"}, 1, {"child"}, false, {}, true},
      {"up to the window; the trailing separator goes", {"a"}, 0, {}, 0,
       {"child", "parent"}, true, {"a"}, true},
      {"nobody adds anything", {}, 0, {}, 0, {"child", "parent"}, false, {}, false},
      {"a cancel above drops what the child added", {"a"}, 0, {"c"}, -1, {"child", "parent"},
       false, {}, false},
  };
  ASSERT_TRUE(panel_->open());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    child_->items = c.childItems;
    child_->answer = c.childAnswer;
    parent_->items = c.parentItems;
    parent_->answer = c.parentAnswer;
    asked_.clear();
    seam_.shown.clear();
    // A new menu for each case, so no items carry over from the case before.
    auto* menu = new UContextMenu("Popup Menu", panel_);
    EXPECT_EQ(menu->popup(child_, false), c.answer);
    EXPECT_EQ(asked_, c.asked);
    ASSERT_EQ(seam_.shown.size(), c.shown ? 1u : 0u);
    if (c.shown) {
      EXPECT_EQ(seam_.shown[0], c.texts);
      UPoint origin(0, 0);
      // The child's own origin turned into screen coordinates, which is where the menu should
      // open.
      child_->localToScreen(origin);
      EXPECT_TRUE(seam_.at.x == origin.x && seam_.at.y == origin.y) << "at the view's origin";
    }
    // Zero means that popup() kept no reference to the menu.
    EXPECT_EQ(menu->release(), 0);
  }
}

TEST_F(ContextMenus, ActionItemsComeBackAsInterpretToTheBaseView) {
  auto* menu = new UContextMenu("Popup Menu", parent_);
  auto* first = new GAction("Edit", "Cut");
  auto* second = new GAction("Edit", "Copy");
  ASSERT_NE(menu->addActionItem(first, "Cut", UKeyCode(), 0), nullptr);
  ASSERT_NE(menu->addActionItem(second, "Copy", UKeyCode(), 0), nullptr);
  EXPECT_EQ(first->getRefCount(), 2) << "the menu holds each action";
  // A null action is refused and takes no place, so the count below stays at 2.
  EXPECT_EQ(menu->addActionItem(nullptr, "none", UKeyCode(), 0), nullptr);
  EXPECT_EQ(menu->getItemCount(), 2);
  struct Case {
    int64_t tag;
    int answer;
    Texts interpreted;
  };
  // The tag is the index of the action, taken from its low 16 bits: 0x10000 becomes 0 and picks
  // Cut, while -1 becomes 0xFFFF, which is past the last action and is not taken.
  const Case cases[] = {{1, 1, {"Copy"}}, {0, 1, {"Cut"}}, {-1, 0, {}}, {2, 0, {}}, {0xFFFF, 0, {}},
                        {0x10000, 1, {"Cut"}}};
  for (const Case& c : cases) {
    parent_->interpreted.clear();
    FMessage select("MenuSelect");
    select.setInt64("Tag", c.tag);
    EXPECT_EQ(menu->notify(select), c.answer) << c.tag;
    EXPECT_EQ(parent_->interpreted, c.interpreted) << c.tag;
    FMessage other("MenuCanSelect");
    other.setInt64("Tag", c.tag);
    // Only "MenuSelect" is handled; "MenuCanSelect" gets 0 even with a valid tag.
    EXPECT_EQ(menu->notify(other), 0);
  }
  // Chosen from the shown menu: the second action.
  parent_->interpreted.clear();
  seam_.choose = 1;
  // With no view to start from there is no walk, and the menu shows just the action items it
  // already has.
  EXPECT_TRUE(menu->popup(nullptr, false));
  EXPECT_EQ(menu->getLastChoice(), 1);
  EXPECT_EQ(parent_->interpreted, Texts{"Copy"});
  // A copy shares the menu and holds the actions too.
  auto* copy = static_cast<UContextMenu*>(menu->clone());
  EXPECT_EQ(copy->getMenu(), menu->getMenu());
  // One reference each for the test, the menu and the copy.
  EXPECT_EQ(first->getRefCount(), 3);
  copy->release();
  menu->release();
  // Zero shows that the menu and its copy both gave their references back.
  EXPECT_EQ(first->release(), 0);
  EXPECT_EQ(second->release(), 0);
}

// A click goes first to a view that asked for right clicks, then to the controller as
// "RightMouseClick", and then to the menu. Whoever takes it keeps it from the later ones, which
// the counts in each case show.
TEST_F(ContextMenus, APostedRightClickWalksToTheDeepestViewOrStopsWhereItIsTaken) {
  ASSERT_TRUE(panel_->open());
  struct Case {
    const char* what;
    bool childTakesRight, childTakesDown;
    int controllerAnswer;
    int menus;
    int rightClickMessages;
    int childDowns;
  };
  const Case cases[] = {
      {"the menu of the deepest view", false, false, 0, 1, 1, 0},
      {"the controller takes it", false, false, 1, 0, 1, 0},
      {"a view taking right clicks takes it", true, true, 0, 0, 0, 1},
      {"a right-click view that declines: the menu still runs", true, false, 0, 1, 1, 1},
  };
  // The child's middle in the window's client area.
  UPoint at(50, 30);
  // The mouse message carries client coordinates of the window, so the child's point is converted
  // first.
  child_->localToWindow(at);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    child_->items = {"child item"};
    child_->answer = 1;
    child_->downs = 0;
    // The flag is set here and not cleared again, so the cases without it have to come before
    // those with it.
    if (c.childTakesRight) child_->takeRightClicks();
    child_->takesDown = c.childTakesDown;
    controllerAnswer_ = c.controllerAnswer;
    rightClicks_.clear();
    seam_.shown.clear();
    PostMessageA(panel_->getNativeWindow(), WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(at.x, at.y));
    pump();
    ASSERT_EQ(int(seam_.shown.size()), c.menus);
    if (c.menus) {
      EXPECT_EQ(seam_.shown[0], Texts{"child item"});
    }
    EXPECT_EQ(int(rightClicks_.size()), c.rightClickMessages);
    // In the cases where the view took the click the controller hears nothing, so there is no
    // entry to look at.
    if (!rightClicks_.empty()) {
      EXPECT_EQ(rightClicks_[0], child_) << "the deepest view";
    }
    EXPECT_EQ(child_->downs, c.childDowns);
  }
  // A left click never opens the menu.
  seam_.shown.clear();
  PostMessageA(panel_->getNativeWindow(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(at.x, at.y));
  pump();
  EXPECT_TRUE(seam_.shown.empty());
}

TEST_F(ContextMenus, TheContextMenuKeyRunsTheMenuOfTheFocusView) {
  ASSERT_TRUE(panel_->open());
  child_->items = {"from the key"};
  child_->answer = 1;
  // The key has no position to find a view by, so the walk starts at the focus view, and the menu
  // opens at the cursor.
  panel_->setFocusView(child_);
  system_.cursor = UPoint(260, 260);
  EXPECT_TRUE(panel_->onKeyDown(UKeyCode(0, 58, 0)));
  ASSERT_EQ(seam_.shown.size(), 1u);
  EXPECT_EQ(seam_.shown[0], Texts{"from the key"});
  EXPECT_TRUE(seam_.at.x == 260 && seam_.at.y == 260) << "at the cursor";
  // Nothing to show: the key is not taken.
  child_->items.clear();
  child_->answer = 0;
  // With no focus view and no items left, no menu comes up, so the count below stays at 1.
  panel_->setFocusView(nullptr);
  EXPECT_FALSE(panel_->onKeyDown(UKeyCode(0, 58, 0)));
  EXPECT_EQ(seam_.shown.size(), 1u);
}

// Tells when it goes.
class WatchedPanel : public UPanel {
 public:
  // The flag is held by reference and written in the destructor, so it must outlive the panel. It
  // lets the test learn of the deletion without touching the panel.
  explicit WatchedPanel(bool& gone)
      : UPanel(URect(220, 220, 480, 400), UWindow::kCaption, "watched"), gone_(gone) {}
  ~WatchedPanel() override { gone_ = true; }

 private:
  bool& gone_;
};

// Steps of a thread timer, which the system's menu loop dispatches like any timer.
struct MenuLoopScript {
  // The timer callback has no parameter for user data, so the running script is reached through
  // this pointer.
  static MenuLoopScript* current;
  std::function<bool()> step;  // true: done, the timer stops
  // Runs one step per tick. When the step reports that it is done, the timer is killed by the id
  // the system passed in and the pointer is cleared, so a late tick does nothing.
  static void CALLBACK tick(HWND, UINT, UINT_PTR id, DWORD) {
    if (current && current->step && current->step()) {
      KillTimer(nullptr, id);
      current = nullptr;
    }
  }
};
MenuLoopScript* MenuLoopScript::current = nullptr;

// The script closes and releases the panel while the menu is up, waits until both have been
// delivered, and then picks the item by keyboard. The menu has to hold the panel and the view
// until the choice has been handled.
TEST_F(ContextMenus, AWindowClosedAndReleasedWhileItsMenuIsUpStaysUntilTheChoiceIsMade) {
  FModalSeam::install(nullptr);  // the system's own TrackPopupMenu and its loop
  bool panelGone = false;
  auto* panel = new WatchedPanel(panelGone);
  std::vector<std::string> asked;
  auto* view = new Asked(URect(10, 10, 110, 60), "view", asked);
  view->items = {"Pick"};
  view->answer = 1;
  panel->addSubView(view);
  ASSERT_TRUE(panel->open());
  panel->setFocusView(view);
  system_.cursor = UPoint(260, 260);
  HWND frame = controller_->getFrameWindow();

  enum { kStart, kWaiting, kChosen } phase = kStart;
  int ticks = 0;
  bool goneWhileUp = false, closedWhileUp = false;
  int32_t panelRefs = 0, viewRefs = 0, panelRefsAfterRelease = 0, viewRefsAfterRelease = 0;
  MenuLoopScript script;
  script.step = [&] {
    ++ticks;
    if (phase == kStart) {
      // Taken while the menu is up, before the close is asked for, as the values to compare with
      // later.
      panelRefs = panel->getRefCount();
      viewRefs = view->getRefCount();
      // The close comes through the messenger and the release through the controller's queue;
      // the menu loop dispatches the idle timer that delivers both.
      FMessenger::instance()->postMessage(panel, CmRef<FMessage>::adopt(new FMessage("closeWindow")));
      // This hands over the test's own reference, so the test does not release the panel again at
      // the end.
      controller_->deferRelease(panel);
      phase = kWaiting;
      return false;
    }
    if (phase == kWaiting) {
      // Must come before the check below, which reads the panel and may not do so once it is
      // deleted.
      if (panelGone) {
        goneWhileUp = true;
        EndMenu();
        return true;
      }
      // One reference fewer shows that the release was delivered, and being out of a shown window
      // shows the close. The script goes on only when both are true.
      if (panel->getRefCount() == panelRefs - 1 && !panel->isInShownWindow()) {
        closedWhileUp = true;
        panelRefsAfterRelease = panel->getRefCount();
        viewRefsAfterRelease = view->getRefCount();
        // Down marks the first item and Return chooses it; the menu's own loop reads both keys
        // from the thread's queue.
        PostMessageA(frame, WM_KEYDOWN, VK_DOWN, 0);
        PostMessageA(frame, WM_KEYDOWN, VK_RETURN, 0);
        phase = kChosen;
        return true;
      }
      // The way out if the close or the release does not arrive: 500 ticks of 10 ms are at least
      // five seconds, after which the menu is ended and the checks below fail instead of hanging.
      if (ticks > 500) {
        EndMenu();
        return true;
      }
    }
    return false;
  };
  MenuLoopScript::current = &script;
  // Started before the menu is opened, because onKeyDown() does not return until the menu has
  // ended, and the script can run only inside the menu's loop.
  SetTimer(nullptr, 0, 10, &MenuLoopScript::tick);
  const bool taken = panel->onKeyDown(UKeyCode(0, 58, 0));  // the context-menu key
  // The script is a local variable, so the pointer is cleared in case the script did not finish.
  MenuLoopScript::current = nullptr;
  ASSERT_FALSE(goneWhileUp) << "the window went while its menu was up";
  ASSERT_TRUE(closedWhileUp) << "the close and the release were delivered inside the menu";
  EXPECT_TRUE(taken);
  EXPECT_EQ(phase, kChosen);
  EXPECT_EQ(view->selects, 1) << "the choice reached the view";
  EXPECT_GE(panelRefs, 2) << "the test's reference and the menu's";
  EXPECT_GE(panelRefsAfterRelease, 1);
  EXPECT_GE(viewRefs, 2) << "the window's reference and the menu's";
  // The view lost no reference when its window was closed and released, so it was still there to
  // receive the choice.
  EXPECT_EQ(viewRefsAfterRelease, viewRefs);
  EXPECT_TRUE(panelGone) << "released once the menu was done";
}

}  // namespace context_menu_tests
