// The window browser over real document windows: the tree of windows under their parents and
// its reload when a window opens; "Close Windows" with "All" inside a modal loop; the commands
// with nothing selected; "Minimize" of one maximized window and of two; "Restore" and the
// cascade flag; a double click activating; the first opening centred, later ones at the stored
// place; the defaults hook; the dialog's OK.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "framework/base/Dependencies.h"
#include "framework/base/Lists.h"
#include "framework/io/Defaults.h"
#include "framework/io/Message.h"
#include "framework/io/Messenger.h"
#include "framework/lists/Tree.h"
#include "framework/lists/TreeViewer.h"
#include "framework/shell/Registration.h"
#include "framework/shell/WindowBrowser.h"
#include "framework/shell/tests/ShellTestSupport.h"
#include "framework/views/Desktop.h"
#include "framework/views/Scheme.h"
#include "framework/views/Timer.h"
#include "framework/views/tests/WindowTestSupport.h"
#include "framework/views/values/StringListValue.h"
#include "framework/views/values/Value.h"

namespace window_browser_tests {

using window_test_support::FakeSystem;
using window_test_support::Recorder;

// A document window that logs the browser's minimize and maximize calls.
class LoggingWindow : public UDocWindow {
 public:
  // The window keeps references to both logs, so they must outlive it. In the fixture they do,
  // because TearDown releases the windows before the vectors are destroyed.
  LoggingWindow(const URect& frame, const char* title, std::vector<std::string>& log,
                std::vector<std::string>& activations)
      : UDocWindow(frame, kCaption | kSizable | kMinimizable | kMaximizable, title),
        log_(log),
        activations_(activations) {}
  void minimize(bool state) override {
    // The entry is written before the base class runs. When a minimize is passed on to child
    // windows, the parent's entry therefore comes ahead of theirs, which the cascade test relies
    // on.
    log_.push_back(getName().text() + std::string(state ? " minimize" : " restore"));
    UDocWindow::minimize(state);
  }
  void maximize(bool state) override {
    log_.push_back(getName().text() + std::string(state ? " maximize" : " unmaximize"));
    UDocWindow::maximize(state);
  }
  // Logged apart (the window system activates too) rather than read back from the desktop:
  // programs beside this one move the system's activation.
  void activate() override {
    activations_.push_back(getName().text() + std::string(" activate"));
    UDocWindow::activate();
  }
  void toFront() override {
    activations_.push_back(getName().text() + std::string(" to front"));
    UDocWindow::toFront();
  }

 private:
  std::vector<std::string>& log_;
  std::vector<std::string>& activations_;
};

// The fixture provides a controller over a fake system, a scheme and a browser without stored
// placement. windows_ holds one reference for each window put in it, and TearDown closes and
// releases them. A test that releases a window itself must first take it out of windows_, or it
// would be released twice.
class WindowBrowser : public ::testing::Test {
 protected:
  void SetUp() override {
    FDependencies::instance();
    registerFrameworkShell();
    controller_ = window_test_support::makeController();
    controller_->setSystem(&system_);
    scheme_ = new UScheme;
    scheme_->setMetric(0, 6);
    scheme_->setMetric(1, 20);
    scheme_->setMetric(2, 60);
    UScheme::setApplicationScheme(scheme_);
    UScheme::setCurrent(scheme_);
    // A placement left in the defaults by an earlier browser would decide where the next one
    // opens, so the four keys are removed. Without a group there is nothing to remove.
    if (FDefaults* group = FDefaultPool::global().getGroup(GWindowsBrowserWindow::kGroup, 0, false))
      for (const char* key : {"Width", "Height", "XPos", "YPos"}) group->remove(key);
  }
  void TearDown() override {
    // The windows go first, while the controller and the scheme they were opened under still
    // exist.
    for (UWindow* window : windows_) {
      window->close();
      window->release();
    }
    windows_.clear();
    // The cascade flag is static, so one left on by a failed check would carry over into the next
    // test.
    UWindow::setCascade(false);
    UScheme::setCurrent(nullptr);
    UScheme::setApplicationScheme(nullptr);
    scheme_->release();
    controller_.reset();
    window_test_support::deletePlacement();
  }

  // The returned pointer is borrowed; the reference stays in windows_. Only the left edge varies:
  // x = 90 gives a frame from 90 to 290, still 200 wide and 150 high.
  LoggingWindow* window(const char* title, int32_t x = 40) {
    auto* made = new LoggingWindow(URect(x, 40, x + 200, 190), title, log_, activations_);
    EXPECT_TRUE(made->open());
    windows_.push_back(made);
    return made;
  }
  // Unlike window(), this makes no open() call; the tests use the browser after its construction
  // and one pump.
  GWindowsBrowserWindow* browser() {
    auto* made = new GWindowsBrowserWindow;
    windows_.push_back(made);
    pump();
    return made;
  }
  void pump() {
    // The number of passes is fixed, so pumping ends even if messages keep arriving. Work that
    // needs more than ten passes needs another pump.
    for (int i = 0; i < 10; ++i) controller_->processNextMessage();
  }
  static GTree* treeOf(GWindowsBrowserView* view) { return view->getInformer()->getTree(); }
  // The titles of the entries below the entry, each with its children in brackets.
  static std::string outline(const GTreeEntry* entry) {
    std::string text;
    // The entry passed in is not printed itself, which matters for the root: its data is the
    // desktop, while the cast below expects a window. A parent with one child gives
    // "Parent[Child]", and siblings are separated by a space.
    for (GTreeEntry* child = entry->firstChild(); child; child = child->nextSibling()) {
      if (!text.empty()) text += ' ';
      text += static_cast<UWindow*>(child->getData())->getName().text();
      if (child->hasChildren()) text += "[" + outline(child) + "]";
    }
    return text;
  }
  static void select(GWindowsBrowserView* view, std::initializer_list<UWindow*> windows) {
    CmLinkedList entries;
    // Entries are looked up by window pointer on every call, so callers need not keep entry
    // pointers across a reload of the tree.
    for (UWindow* w : windows) entries.add(treeOf(view)->findEntryByPointer(w));
    // A failed assertion leaves only this helper, not the calling test, which then goes on without
    // the selection it asked for.
    ASSERT_TRUE(view->getViewer()->selectEntries(entries));
    entries.removeAll();
  }
  static void press(GWindowsBrowserView* view, int32_t tag, int32_t mode, int32_t value = 1) {
    // The mode is set before the command is sent, since the command acts according to it. A
    // temporary value carrying the tag takes the place of a real button and is gone when the
    // helper returns. The value matters for the cascade tag, where 0 switches off.
    view->getModeValue()->setValue(mode);
    UValue pressed;
    pressed.setTag(tag);
    pressed.setValue(value);
    view->update(&pressed, 1);
  }

  FakeSystem system_;
  std::unique_ptr<UController> controller_;
  UScheme* scheme_ = nullptr;
  std::vector<UWindow*> windows_;
  std::vector<std::string> log_;          // minimize and maximize calls
  std::vector<std::string> activations_;  // activate and toFront calls
};

TEST_F(WindowBrowser, ShowsWindowsUnderTheirParentsAndReloadsWhenOneOpens) {
  LoggingWindow* parent = window("Parent");
  LoggingWindow* child = window("Child", 80);
  parent->addChildWindow(child);
  GWindowsBrowserWindow* shown = browser();
  GWindowsBrowserView* view = shown->getBrowserView();
  GTree* tree = treeOf(view);
  EXPECT_EQ(tree->getRoot()->getData(), &UDesktop::get());
  // The browser lists itself, under the title "Windows". The latest opened window stands first,
  // and the child appears only under its parent, not beside it.
  EXPECT_EQ(outline(tree->getRoot()), "Windows Parent[Child]");
  EXPECT_STREQ(view->getInformer()->getTitle(parent), "Parent");
  EXPECT_EQ(view->getInformer()->getTitle(view), nullptr) << "a view is no window";
  // Starting from 0 lets the check on icon show that the call wrote -1 and did not leave the
  // variable alone.
  int32_t icon = 0;
  EXPECT_EQ(view->getInformer()->getObjectIcon(parent, false, icon), -1);
  EXPECT_EQ(icon, -1);

  // Something must be selected before the next window opens, or the empty selection checked
  // afterwards would prove nothing.
  select(view, {parent});
  LoggingWindow* later = window("Later", 120);
  // There is no pump after the opening, so the tree has to be reloaded by the time open() returns.
  EXPECT_EQ(outline(tree->getRoot()), "Later Windows Parent[Child]");
  EXPECT_TRUE(view->getViewer()->getSelection()->isEmpty()) << "a reload clears the selection";
  for (GTreeEntry* entry = tree->getRoot()->firstChild(); entry; entry = entry->nextSibling()) {
    if (entry->hasChildren()) {
      EXPECT_TRUE(entry->isExpanded()) << "expanded completely";
    }
  }

  later->close();
  // The window opened last is the last in the list, so this drops the right one and leaves its
  // reference to the release below.
  windows_.pop_back();
  later->release();
  EXPECT_EQ(outline(tree->getRoot()), "Windows Parent[Child]") << "a window that goes leaves";
}

TEST_F(WindowBrowser, AChildWindowDestroyedWithoutClosingLeavesTheTree) {
  LoggingWindow* parent = window("Parent");
  LoggingWindow* child = window("Child", 80);
  parent->addChildWindow(child);
  GTree* tree = treeOf(browser()->getBrowserView());
  EXPECT_EQ(outline(tree->getRoot()), "Windows Parent[Child]");
  // The child leaves the list first because the test gives up its reference itself. No close() is
  // called: the tree has to learn of the loss from the destruction alone.
  windows_.erase(std::find(windows_.begin(), windows_.end(), child));
  child->release();  // still in its parent's list while its destructor leaves the desktop
  EXPECT_EQ(outline(tree->getRoot()), "Windows Parent");
}

TEST_F(WindowBrowser, AllClosesEveryWindowInsideAModalLoop) {
  LoggingWindow* first = window("First");
  LoggingWindow* second = window("Second", 90);
  GWindowsBrowserView* view = browser()->getBrowserView();
  UWindow dialog(URect(0, 0, 10, 10), "modal");
  Recorder target;
  bool refusedPlainly = false;
  target.handler = [&](FMessage& message) {
    // Messages other than the timer's are passed over with 0, so the commands run from inside the
    // modal loop and not before it.
    if (!message.isName("Timer")) return 0;
    // The timer is stopped first so that the body runs once; it could otherwise fire again while
    // the loop is still running.
    controller_->stopTimer(static_cast<UTimer*>(message.getObject("Timer")));
    // The plain request comes before the command. It must be refused for "All" to have this window
    // left to close, which shows that the command gets past a refusal that is really in force.
    refusedPlainly = !first->requestClose();
    press(view, GWindowsBrowserView::kCloseTag, GWindowsBrowserView::kAll);
    controller_->endModal(&dialog);
    return 1;
  };
  // The timer has to be started beforehand, because runModal keeps control until the handler calls
  // endModal.
  controller_->startTimer(&target, 1, 1);
  EXPECT_TRUE(controller_->runModal(&dialog));
  EXPECT_TRUE(refusedPlainly) << "without the force-close flag the loop keeps windows open";
  // Closing takes the windows off the screen, but windows_ still holds them, so these pointers
  // remain valid until TearDown.
  EXPECT_FALSE(first->isInShownWindow());
  EXPECT_FALSE(second->isInShownWindow());
  EXPECT_FALSE(view->getWindow()->isInShownWindow()) << "the browser is a window too";
  EXPECT_FALSE(UWindow::isCloseDuringModal()) << "the force-close flag is put back";
}

TEST_F(WindowBrowser, SelectedWithNothingSelectedDoesNothing) {
  LoggingWindow* only = window("Only");
  GWindowsBrowserView* view = browser()->getBrowserView();
  for (int32_t tag : {GWindowsBrowserView::kMinimizeTag, GWindowsBrowserView::kRestoreTag,
                      GWindowsBrowserView::kCloseTag}) {
    SCOPED_TRACE(tag);
    press(view, tag, GWindowsBrowserView::kSelected);
    pump();
    // The log is not cleared between the rounds, so it must remain empty across all three
    // commands.
    EXPECT_TRUE(log_.empty());
    EXPECT_TRUE(only->isInShownWindow());
    EXPECT_FALSE(only->isMinimized());
  }
}

TEST_F(WindowBrowser, MinimizesOneMaximizedWindowAsItIsAndUnmaximizesTwoFirst) {
  LoggingWindow* big = window("Big");
  LoggingWindow* other = window("Other", 90);
  GWindowsBrowserView* view = browser()->getBrowserView();
  big->maximize(true);
  other->maximize(true);
  pump();
  ASSERT_TRUE(big->isMaximized());
  // The two maximize calls above were logged as well; clearing them leaves only what the browser
  // does.
  log_.clear();

  select(view, {big});
  press(view, GWindowsBrowserView::kMinimizeTag, GWindowsBrowserView::kSelected);
  pump();
  EXPECT_EQ(log_, std::vector<std::string>{"Big minimize"});
  // This asks Windows itself, so a state kept only inside the framework would not pass.
  EXPECT_TRUE(IsIconic(HWND(big->getNativeWindow())));

  // No new selection is made: the restore works on the one from before the minimize, which
  // therefore has to survive it.
  press(view, GWindowsBrowserView::kRestoreTag, GWindowsBrowserView::kSelected);
  pump();
  EXPECT_FALSE(big->isMinimized());
  log_.clear();

  select(view, {big, other});
  press(view, GWindowsBrowserView::kMinimizeTag, GWindowsBrowserView::kSelected);
  pump();
  // With two windows selected, each is unmaximized and then minimized before the next one is
  // touched, in the order of selection. A single window is minimized without the first step.
  EXPECT_EQ(log_, (std::vector<std::string>{"Big unmaximize", "Big minimize", "Other unmaximize",
                                            "Other minimize"}));
  EXPECT_TRUE(big->isMinimized());
  EXPECT_TRUE(other->isMinimized());
}

TEST_F(WindowBrowser, CascadedModeCarriesMinimizeToChildWindowsOnlyWhileItRuns) {
  LoggingWindow* parent = window("Parent");
  LoggingWindow* child = window("Child", 90);
  parent->addChildWindow(child);
  GWindowsBrowserView* view = browser()->getBrowserView();
  struct Case {
    int32_t mode;
    std::vector<std::string> log;
  };
  // Only the parent is selected in both rows. In the first the child stays out of the log; in the
  // second each command reaches it after the parent.
  const Case cases[] = {
      {GWindowsBrowserView::kSelected, {"Parent minimize", "Parent restore"}},
      {GWindowsBrowserView::kCascaded,
       {"Parent minimize", "Child minimize", "Parent restore", "Child restore"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    log_.clear();
    select(view, {parent});
    press(view, GWindowsBrowserView::kMinimizeTag, c.mode);
    pump();
    // A reload clears the selection, so selecting again makes the restore independent of whether
    // the minimize caused one.
    select(view, {parent});
    press(view, GWindowsBrowserView::kRestoreTag, c.mode);
    pump();
    EXPECT_EQ(log_, c.log);
    EXPECT_FALSE(UWindow::isCascade()) << "the flag is put back after the command";
  }
  // Tag 1003 sets the flag itself.
  press(view, GWindowsBrowserView::kCascadeTag, GWindowsBrowserView::kSelected, 1);
  EXPECT_TRUE(UWindow::isCascade());
  // The pressed value decides here, 1 for on and 0 for off. Unlike the flag set by the cascaded
  // mode, this one stays on after the command until it is switched off.
  press(view, GWindowsBrowserView::kCascadeTag, GWindowsBrowserView::kSelected, 0);
  EXPECT_FALSE(UWindow::isCascade());
}

TEST_F(WindowBrowser, DoubleClickActivatesTheWindowAndOtherEditsAreRefused) {
  LoggingWindow* target = window("Target");
  GWindowsBrowserView* view = browser()->getBrowserView();
  GTreeEntry* entry = treeOf(view)->findEntryByPointer(target);
  ASSERT_NE(entry, nullptr);
  GWindowsInformer* informer = view->getInformer();
  // The three calls differ only in their last argument: 0 and 3 are refused, and 1 is taken as the
  // double click.
  EXPECT_FALSE(informer->beginEdit(entry, URect(), 0, view->getViewer(), 0));
  EXPECT_FALSE(informer->beginEdit(entry, URect(), 0, view->getViewer(), 3));
  // Opening the windows may already have logged activations, which would otherwise be taken for
  // the result of the double click.
  activations_.clear();
  EXPECT_TRUE(informer->beginEdit(entry, URect(), 0, view->getViewer(), 1));
  ASSERT_FALSE(activations_.empty());
  // Only the first entry is compared, because the window system may add activations of its own
  // after it.
  EXPECT_EQ(activations_.front(), "Target activate");
  EXPECT_EQ(controller_->getFocusView(), view->getViewer()) << "the focus goes back to the tree";
}

TEST_F(WindowBrowser, FirstOpeningIsCentredLaterOnesTakeTheStoredPlace) {
  EXPECT_TRUE(GWindowsBrowserWindow::createDefaults());
  FDefaults* group = FDefaultPool::global().getGroup(GWindowsBrowserWindow::kGroup, 0, false);
  ASSERT_NE(group, nullptr);
  EXPECT_EQ(group->getIntValue("Width"), 350);
  // With -1 stored as the position the browser opens centred, as the comparison below shows.
  EXPECT_EQ(group->getIntValue("XPos"), -1);

  GWindowsBrowserWindow* first = browser();
  // A window of the same style and size, centred by hand.
  auto* centred = new UDocWindow(URect(0, 0, 350, 350), GWindowsBrowserWindow::kStyle, "Centred");
  windows_.push_back(centred);
  // The window is never opened; it is only placed, to give the position that centring yields for
  // this size and style on the current desktop.
  centred->centerOnDesktop();
  EXPECT_EQ(first->getPosition().x, centred->getPosition().x);
  EXPECT_EQ(first->getPosition().y, centred->getPosition().y);

  first->moveTo(UPoint(70, 60));
  first->setSize(UPoint(320, 300));
  pump();
  // The position is read back after the pump instead of assuming 70 and 60, so the later checks
  // hold even if the window system adjusts the move.
  const UPoint place = first->getPosition();
  // The test ends this browser itself, because its placement must be in the defaults before the
  // second one is made. It leaves windows_ first so that TearDown does not release it again.
  windows_.erase(std::find(windows_.begin(), windows_.end(), first));
  first->close();
  first->release();
  EXPECT_EQ(group->getIntValue("XPos"), place.x);
  EXPECT_EQ(group->getIntValue("Width"), 320);
  EXPECT_EQ(group->getIntValue("Height"), 300);
  // The stored width is now 320 and the default is 350, so a hook that overwrote existing values
  // would show here.
  EXPECT_TRUE(GWindowsBrowserWindow::createDefaults());
  EXPECT_EQ(group->getIntValue("Width"), 320) << "the hook keeps what is stored";

  GWindowsBrowserWindow* second = browser();
  EXPECT_EQ(second->getPosition().x, place.x);
  EXPECT_EQ(second->getPosition().y, place.y);
  EXPECT_EQ(second->getSize().x, 320);
  EXPECT_EQ(second->getSize().y, 300);
}

TEST_F(WindowBrowser, DialogOkActivatesTheFirstSelectedWindow) {
  LoggingWindow* wanted = window("Wanted");
  // This window opens after the wanted one, so that the OK command has another window to bring it
  // in front of.
  window("Front", 90);
  auto* dialog = new GWindowsBrowserDialog;
  // The dialog joins windows_ before it is opened, so TearDown releases it even when an assertion
  // below ends the test early.
  windows_.push_back(dialog);
  GWindowsBrowserView* view = dialog->getBrowserView();
  EXPECT_EQ(view->getMode(), GWindowsBrowserView::kSelected);
  ASSERT_TRUE(dialog->open());
  pump();
  select(view, {wanted});
  activations_.clear();
  press(view, GWindowsBrowserView::kOkTag, GWindowsBrowserView::kSelected);
  // The count is taken anew at each call: 0 right after the press, then exactly 1 once the posted
  // request has been delivered by the pump.
  auto toFront = [&] {
    return std::count(activations_.begin(), activations_.end(), "Wanted to front");
  };
  EXPECT_EQ(toFront(), 0) << "posted, not called";
  EXPECT_FALSE(dialog->isInShownWindow()) << "the dialog requests close";
  pump();
  shell_test_support::dropQuit();
  EXPECT_EQ(toFront(), 1);
}

}  // namespace window_browser_tests
