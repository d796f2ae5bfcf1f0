/*
 * Runs modal dialogs on a real Win32 message loop and checks how they take keys, nest, close,
 * report their result and lay out their buttons. Since runModal() blocks, a test hands its actions
 * to a Steps object before the call; a timer runs one action per tick inside whichever loop is
 * pumping, and the test reads the outcome once the call has returned. DialogRig has to exist
 * before a dialog is built, because it supplies the controller, the registered controls and the
 * scheme metrics from which the expected sizes are computed. The last test checks integer
 * transform arithmetic and needs no window.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "framework/base/ModalSeam.h"
#include "framework/controls/Control.h"
#include "framework/controls/ModalDialog.h"
#include "framework/controls/Registration.h"
#include "framework/controls/RowColumn.h"
#include "framework/io/Message.h"
#include "framework/io/Messenger.h"
#include "framework/views/Desktop.h"
#include "framework/views/DrawPort.h"
#include "framework/views/KeyCode.h"
#include "framework/views/Scheme.h"
#include "framework/views/tests/WindowTestSupport.h"
#include "framework/views/values/Value.h"

namespace modal_dialog_tests {

// The layout expectations are computed from these three. Two buttons, for example, need at least 2
// * 100 + 3 * 8 = 224 across.
constexpr int32_t kMargin = 8, kButtonHeight = 22, kButtonWidth = 100;

// A controller on the real loop, an application scheme with known metrics and the controls
// registered (text buttons, the seam's modal runner).
struct DialogRig {
  std::unique_ptr<UController> controller;
  // Holds the creating reference, which the destructor gives back.
  UScheme* scheme = new UScheme;
  explicit DialogRig(int mode = UController::kSingleFrame) {
    controller = window_test_support::makeController(mode);
    registerFrameworkControls();
    scheme->setMetric(UScheme::kMargin, kMargin);
    scheme->setMetric(1, kButtonHeight);
    scheme->setMetric(2, kButtonWidth);
    UScheme::setApplicationScheme(scheme);
  }
  // Both global scheme pointers are cleared before the scheme is released, so neither is left
  // pointing at it. The controller is a member and is destroyed after this body, so it still
  // exists during the whole clean-up.
  ~DialogRig() {
    UScheme::setApplicationScheme(nullptr);
    UScheme::setCurrent(nullptr);
    scheme->release();
  }
};

// The dialog whose loop runs in front, or null.
UModalDialog* frontDialog() {
  // The modal plane may be empty or have another kind of window in front, so the kind is checked
  // before the cast.
  UWindow* front = UDesktop::get().getFront(UWindow::kModalPlane);
  return front && front->isKindOf("UModalDialog") ? static_cast<UModalDialog*>(front) : nullptr;
}

// Runs one step per timer tick inside whatever loop runs (nested loops included); as a guard
// after 200 ticks it closes the front dialog, or, with none in front, ends the loop that runs
// without one, so that a failing test still ends.
class Steps {
 public:
  // One object at a time: the constructor overwrites the shared current_ pointer and the
  // destructor clears it.
  explicit Steps(std::vector<std::function<void()>> steps) : steps_(std::move(steps)) {
    current_ = this;
    // A timer without a window belongs to the thread, and DispatchMessage calls tick() for it, so
    // whichever loop of this thread is dispatching drives the steps. At 20 ms a tick, the guard of
    // 200 ticks comes to about four seconds.
    timer_ = SetTimer(nullptr, 0, 20, &tick);
  }
  ~Steps() {
    KillTimer(nullptr, timer_);
    current_ = nullptr;
  }
  // Counts steps that were started. A step blocked in a nested loop is already included.
  size_t done() const { return next_; }
  bool guarded() const { return guarded_; }

 private:
  // A timer callback gets no user pointer, which is why the running object is found through the
  // static current_.
  static void CALLBACK tick(HWND, UINT, UINT_PTR, DWORD) {
    Steps* self = current_;
    // KillTimer does not remove a WM_TIMER that is already queued, so a tick can still arrive
    // after the destructor.
    if (!self) return;
    // The count keeps rising past 200, so each later tick lands here again and closes one more
    // dialog. Nested loops therefore unwind one by one, and no further step is started.
    if (++self->ticks_ > 200) {
      self->guarded_ = true;
      if (UModalDialog* dialog = frontDialog())
        dialog->close();
      else if (UController* controller = UController::get())
        controller->endModal(nullptr);
      return;
    }
    if (self->next_ < self->steps_.size()) {
      // The index moves on before the call. If it moved afterwards, a tick inside a nested loop
      // would start the same step again.
      const size_t index = self->next_++;
      self->steps_[index]();  // may run a nested loop that ticks again
    }
  }
  static Steps* current_;
  std::vector<std::function<void()>> steps_;
  UINT_PTR timer_ = 0;
  size_t next_ = 0;
  int ticks_ = 0;
  bool guarded_ = false;
};
Steps* Steps::current_ = nullptr;

void postKey(UModalDialog* dialog, WPARAM key) {
  // A WM_KEYDOWN lParam carries the scan code from bit 16 up and the repeat count in the low word.
  // Escape has scan code 1, which gives 0x00010001.
  const LPARAM lParam = LPARAM(MapVirtualKeyA(UINT(key), 0) << 16) | 1;
  // Posted, not sent, so the key passes through the message queue and the modal loop has to pick
  // it up.
  PostMessageA(HWND(dialog->getNativeWindow()), WM_KEYDOWN, key, lParam);
}

// Records what its values tell it and answers "modal apply" as told.
struct Recorder : CmObject {
  std::vector<int32_t> tags;
  std::vector<std::string> messages;
  // The apply test uses -1 to refuse and 0 to accept, and switches between them while the dialog
  // is open.
  int applyAnswer = 0;
  bool ownButtons = false;
  // Stores the tag, which identifies the value that changed; a null or other kind of object is
  // ignored.
  void update(CmObject* changed, int32_t) override {
    if (changed && changed->isKindOf("UValue")) tags.push_back(static_cast<UValue*>(changed)->getTag());
  }
  int notify(FMessage& message) override {
    // Logged before an answer is chosen, so messages also holds the names that get a plain 0.
    messages.push_back(message.getName());
    if (message.isName("modal apply")) return applyAnswer;
    if (message.isName("hasOwnButtons")) return ownButtons ? 1 : 0;
    return 0;
  }
};

int countControls(UView* root) {
  int count = 0;
  // The visitor returns false to keep the search going, so it visits the whole tree and the search
  // result is of no use. The lambda captures nothing because it is passed as a plain function; the
  // counter travels through the user pointer instead.
  root->findDeepFirst(
      [](UView* view, void* user) {
        if (view->isKindOf("UControl")) ++*static_cast<int*>(user);
        return false;
      },
      &count);
  return count;
}

// The name matters: a standard dialog built with a null title takes "Content" as its own name.
UView* content(int width, int height) { return new UView(URect(0, 0, width, height), "Content"); }

TEST(UModalDialog, StylesBecomeNativeStyles) {
  DialogRig rig;
  struct Case {
    int style;
    uint32_t stored;
    uint32_t present, absent;
  };
  // The last three rows follow one rule, style | 0x400f2: 0x1 becomes 0x400f3 and 0x4 | 0x8
  // becomes 0x400fe. The first two differ: -2 is replaced by 0x40040 with none of its other bits
  // kept, and 0x10000000 gains just 0x40002.
  const Case cases[] = {
      {-2, 0x40040, WS_POPUP | WS_CAPTION, WS_SYSMENU | WS_THICKFRAME},
      {0x10000000, 0x10040002, WS_POPUP, WS_CAPTION | WS_DLGFRAME | WS_SYSMENU},
      {0x20, 0x400f2, WS_POPUP | WS_DLGFRAME | WS_CAPTION | WS_SYSMENU, WS_THICKFRAME},
      {0x1, 0x400f3, WS_THICKFRAME | WS_CAPTION, WS_MAXIMIZEBOX},
      {0x4 | 0x8, 0x400fe, WS_MAXIMIZEBOX | WS_MINIMIZEBOX, WS_THICKFRAME},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.style);
    auto* dialog = new UModalDialog(URect(0, 0, 120, 80), c.style, "Styled");
    EXPECT_EQ(dialog->getStyleFlags(), c.stored);
    HWND native = HWND(dialog->getNativeWindow());
    ASSERT_NE(native, nullptr);
    const uint32_t ws = uint32_t(GetWindowLongA(native, GWL_STYLE));
    // Compared with the whole mask because WS_CAPTION is two bits, WS_BORDER and WS_DLGFRAME; a
    // test for nonzero would pass with one of them.
    EXPECT_EQ(ws & c.present, c.present);
    EXPECT_EQ(ws & c.absent, 0u);
    // The two border bits may be set or clear. Any other extended style, such as WS_EX_TOPMOST,
    // fails the test.
    EXPECT_EQ(GetWindowLongA(native, GWL_EXSTYLE) & ~WS_EX_WINDOWEDGE & ~WS_EX_DLGMODALFRAME, 0);
    char className[64] = {};
    GetClassNameA(native, className, sizeof className);
    EXPECT_STREQ(className, "QuorvanixModalWindowClass");
    EXPECT_NE(dialog->getToolTipWindow(), nullptr);
    // With this answer a surrounding IsDialogMessage loop leaves Return, Escape and Tab to the
    // dialog.
    EXPECT_EQ(SendMessageA(native, WM_GETDLGCODE, 0, 0), DLGC_WANTALLKEYS);
    EXPECT_EQ(dialog->getScheme(), rig.scheme);
    dialog->release();
  }
}

TEST(UModalDialog, TheSchemeIsTheApplicationsWhileADialogLives) {
  DialogRig rig;
  auto* other = new UScheme;
  UScheme::setCurrent(other);
  auto* dialog = new UModalDialog(URect(0, 0, 100, 60), 0, nullptr);
  // The dialog has not been opened, so constructing it is enough to switch the current scheme. Its
  // last release switches back to the scheme that was current before.
  EXPECT_EQ(UScheme::getCurrent(), rig.scheme);
  dialog->release();
  EXPECT_EQ(UScheme::getCurrent(), other);
  // Cleared before the release, so the global pointer does not outlast the scheme.
  UScheme::setCurrent(nullptr);
  other->release();
}

// Calls onKeyDown() directly with no loop running, so whatever the key causes must have happened
// by the time the call returns. The result tells whether the dialog used the key.
TEST(UModalDialog, ReturnPressesTheDefaultButtonElseGoesOn) {
  DialogRig rig;
  Recorder target;
  auto* dialog = new UModalDialog(URect(0, 0, 200, 100), 0, "Keys");
  EXPECT_FALSE(dialog->onKeyDown(UKeyCode(0, UModalDialog::kReturnKey, 0)))
      << "no default button: the window's own handling, which leaves it";
  auto* button = new UControl(URect(10, 10, 60, 30), "button", nullptr);
  button->setTarget(&target, 7);
  dialog->addSubView(button);
  dialog->setDefaultButton(button);
  for (uint8_t key : {UModalDialog::kReturnKey, UModalDialog::kEnterKey}) {
    target.tags.clear();
    // Back to 0 before each key. Otherwise the maximum left by Return would also satisfy the check
    // for Enter.
    button->setIntValue(0);
    EXPECT_TRUE(dialog->onKeyDown(UKeyCode(0, key, 0)));
    EXPECT_EQ(target.tags, std::vector<int32_t>{7}) << "the target told at once";
    EXPECT_EQ(button->getIntValue(), button->getMaximum());
  }
  // The button is still a subview here; it has just lost its role as default, and that alone makes
  // Return go unused again.
  dialog->setDefaultButton(nullptr);
  target.tags.clear();
  EXPECT_FALSE(dialog->onKeyDown(UKeyCode(0, UModalDialog::kReturnKey, 0)));
  EXPECT_TRUE(target.tags.empty());
  dialog->release();
}

// Looks up the front dialog when the step runs, not when the list is built. The same call thus
// reaches the inner dialog while it is nested and the outer one afterwards, and does nothing when
// no dialog is in front.
void postToFront(WPARAM key) {
  if (UModalDialog* dialog = frontDialog()) postKey(dialog, key);
}

TEST(UModalDialog, PostedKeysInsideTheLoopAcceptOrCancel) {
  DialogRig rig;
  struct Case {
    bool withCancel;
    WPARAM key;
    bool result;
  };
  // Without a Cancel button Escape gives true as well, so the caller of a one-button dialog cannot
  // tell the two keys apart by the result.
  const Case cases[] = {
      {true, VK_RETURN, true}, {true, VK_ESCAPE, false}, {false, VK_ESCAPE, true},
      {false, VK_RETURN, true}};
  for (const Case& c : cases) {
    // Packs both inputs into one number: Return with Cancel shows as 131, Escape without Cancel as
    // 270.
    SCOPED_TRACE(int(c.key) * 10 + c.withCancel);
    // The empty first step lets one tick pass in the loop before the key is posted.
    Steps steps({[] {}, [&] { postToFront(c.key); }});
    EXPECT_EQ(runStandardDialog(content(200, 50), 0, c.withCancel, "Loop"), c.result);
    EXPECT_EQ(steps.done(), 2u);
    EXPECT_EQ(frontDialog(), nullptr);
  }
}

TEST(UModalDialog, HostedProgramsTakeKeysThroughTheWindowProcedure) {
  DialogRig rig(UController::kHosted);
  auto* dialog = new UStandardDialog(content(150, 40), 0, true, "Hosted", nullptr, nullptr);
  HWND native = HWND(dialog->getNativeWindow());
  bool answered = false;
  Steps steps({[] {}, [&] {
                 // SendMessage to a window of the same thread calls its procedure directly and
                 // bypasses the loop, so the key has to be handled there and its answer comes back
                 // as the result.
                 answered = SendMessageA(native, WM_KEYDOWN, VK_ESCAPE,
                                         LPARAM(MapVirtualKeyA(VK_ESCAPE, 0) << 16) | 1) != 0;
               }});
  // The result of runModal() says that the dialog ran, not that it was accepted: it is true here
  // although Escape cancelled the dialog. isCancelled() holds the user's choice.
  EXPECT_TRUE(dialog->runModal());
  EXPECT_TRUE(answered) << "the key dispatch's answer";
  EXPECT_TRUE(dialog->isCancelled());
  EXPECT_FALSE(dialog->isVisible());
  dialog->release();
}

TEST(UModalDialog, TheCloseBoxEndsTheLoop) {
  DialogRig rig;
  auto* dialog = new UStandardDialog(content(150, 40), 0, true, "Close box", nullptr, nullptr);
  // WM_CLOSE is what a click on the close box leads to, and it counts as cancelling.
  Steps steps({[] {}, [&] { PostMessageA(HWND(dialog->getNativeWindow()), WM_CLOSE, 0, 0); }});
  EXPECT_TRUE(dialog->runModal());
  EXPECT_TRUE(dialog->isCancelled());
  dialog->release();
}

TEST(UModalDialog, ANestedDialogRunsItsOwnLoop) {
  DialogRig rig;
  auto* outer = new UStandardDialog(content(200, 60), 0, true, "Outer", nullptr, nullptr);
  UStandardDialog* inner = nullptr;
  bool outerRanDuringInner = false, outerRunsAfterInner = false, innerAccepted = false;
  // Steps 1 and 2 tick in the outer loop, and step 2 then blocks in the inner runModal(). Step 3
  // ticks inside that inner loop and ends it, step 2 resumes, and steps 4 and 5 tick in the outer
  // loop again.
  Steps steps({[] {},
               [&] {
                 inner = new UStandardDialog(content(100, 40), 0, true, "Inner", nullptr, nullptr);
                 outerRanDuringInner = outer->isRunning();
                 inner->runModal();  // the next steps tick inside this loop
                 innerAccepted = !inner->isCancelled();
                 inner->release();
                 // Read straight after the inner loop has returned, before the outer loop gets
                 // another message.
                 outerRunsAfterInner = outer->isRunning() && outer->isVisible();
               },
               [&] { postToFront(VK_RETURN); },  // the inner one
               [] {},
               [&] { postToFront(VK_ESCAPE); }});  // the outer one
  EXPECT_TRUE(outer->runModal());
  EXPECT_EQ(steps.done(), 5u);
  EXPECT_TRUE(outerRanDuringInner);
  EXPECT_TRUE(innerAccepted);
  EXPECT_TRUE(outerRunsAfterInner) << "the inner close ends only the inner loop";
  EXPECT_TRUE(outer->isCancelled());
  outer->release();
}

// Hears "Before Close" of the dialog it controls and logs the dialog's name.
struct CloseLog : CmObject {
  // Must be set before the object becomes a controller, because notify() writes through it without
  // a check.
  std::vector<std::string>* log = nullptr;
  std::string name;
  int notify(FMessage& message) override {
    if (message.isName("Before Close")) log->push_back(name);
    return 0;
  }
};

enum class CloseBy { kCloseBox, kPostedCloseWindow, kClose, kDestroyedWindow };

// The first two ways just queue something, so the dialog closes on a later pass of the innermost
// loop. The last two act during the call, while the loops of the dialogs above are still on the
// stack.
void closeDialog(UModalDialog* dialog, CloseBy how) {
  switch (how) {
    case CloseBy::kCloseBox:
      PostMessageA(HWND(dialog->getNativeWindow()), WM_CLOSE, 0, 0);
      break;
    case CloseBy::kPostedCloseWindow:
      FMessenger::instance()->postMessage(dialog, CmRef<FMessage>::adopt(new FMessage("closeWindow")));
      break;
    case CloseBy::kClose:
      dialog->close();
      break;
    case CloseBy::kDestroyedWindow:
      DestroyWindow(HWND(dialog->getNativeWindow()));
      break;
  }
}

// Stacks three loops, outer, middle and inner, then closes one dialog in one of four ways. The
// dialogs above it must close too, from the top down, and those below must keep running until
// their own Escape.
TEST(UModalDialog, ClosingANestedDialogEndsTheLoopsAboveItFirstAndLeavesTheOnesBelowRunning) {
  DialogRig rig;
  HWND frame = rig.controller->getFrameWindow();
  struct Case {
    int closed;  // 0 the outer dialog, 1 the middle one, 2 the inner one
    CloseBy how;
  };
  const Case cases[] = {
      {0, CloseBy::kCloseBox},         {1, CloseBy::kCloseBox},
      {2, CloseBy::kCloseBox},         {0, CloseBy::kPostedCloseWindow},
      {1, CloseBy::kPostedCloseWindow}, {0, CloseBy::kClose},
      {1, CloseBy::kClose},            {0, CloseBy::kDestroyedWindow},
      {1, CloseBy::kDestroyedWindow},  {2, CloseBy::kDestroyedWindow},
  };
  const char* const names[] = {"outer", "middle", "inner"};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(names[c.closed]) + " closed by way " + std::to_string(int(c.how)));
    std::vector<std::string> closes, returns;
    CloseLog logs[3];
    UStandardDialog* dialogs[3] = {};
    // At the return of each dialog's loop: which dialogs still ran, and whether it still showed.
    std::vector<std::vector<bool>> runningAtReturn(3);
    bool shownAtReturn[3] = {true, true, true};
    auto make = [&](int i) {
      // The contents shrink with the index: 220 x 80, 180 x 70, 140 x 60.
      dialogs[i] = new UStandardDialog(content(220 - 40 * i, 80 - 10 * i), 0, true, names[i],
                                       nullptr, nullptr);
      logs[i].log = &closes;
      logs[i].name = names[i];
      dialogs[i]->setController(&logs[i]);
    };
    auto run = [&](int i) {
      // Blocks until this dialog's loop returns. The lines after it record the state at that
      // moment, before the loop below goes on.
      dialogs[i]->runModal();
      returns.push_back(names[i]);
      for (UStandardDialog* d : dialogs) runningAtReturn[size_t(i)].push_back(d->isRunning());
      shownAtReturn[i] = dialogs[i]->isVisible();
    };
    // All three are built before the first one runs because run() asks every dialog whether it is
    // running.
    make(0);
    make(1);
    make(2);
    // Steps 2 and 3 block in the loops they start, and step 4 ticks inside the innermost one.
    // Closing the inner dialog leaves two for the Escapes, closing the middle one leaves one, and
    // closing the outer one leaves none, so the number of steps done differs by case.
    Steps steps({[] {}, [&] { run(1); }, [&] { run(2); },
                 [&] { closeDialog(dialogs[c.closed], c.how); },
                 // the dialogs left below the closed one, one Escape each
                 [&] { postToFront(VK_ESCAPE); }, [] {}, [&] { postToFront(VK_ESCAPE); }});
    run(0);
    EXPECT_FALSE(steps.guarded()) << "every loop ended with its own dialog";
    // This order follows from the nested calls. The order of "Before Close" below does not, and it
    // is what shows that the upper dialogs closed first.
    EXPECT_EQ(returns, (std::vector<std::string>{"inner", "middle", "outer"}));
    EXPECT_EQ(closes, (std::vector<std::string>{"inner", "middle", "outer"}))
        << "the dialogs above close before the one below them";
    for (int j = 0; j < 3; ++j) {
      SCOPED_TRACE(names[j]);
      EXPECT_FALSE(shownAtReturn[j]) << "its loop returned while it was still on screen";
      std::vector<bool> expected;
      // Dialog i still runs when dialog j returns if it lies below both j and the closed one. With
      // the middle dialog closed, the inner return gives min(2, 1) = 1, so just the outer one
      // runs; with the outer one closed, none does at any return.
      for (int i = 0; i < 3; ++i) expected.push_back(i < std::min(j, c.closed));
      EXPECT_EQ(runningAtReturn[size_t(j)], expected);
    }
    EXPECT_TRUE(IsWindowEnabled(frame)) << "the frame is enabled again";
    EXPECT_FALSE(rig.controller->isModal());
    EXPECT_EQ(frontDialog(), nullptr);
    for (UStandardDialog* d : dialogs) {
      // The log is a local of this iteration, so the dialog lets go of it before being released.
      d->setController(nullptr);
      d->release();
    }
  }
}

TEST(UModalDialog, AnAlertOverADialogThatGetsAPostedCloseWindowClosesBeforeItReturns) {
  DialogRig rig;
  auto* dialog = new UStandardDialog(content(220, 80), 0, true, "Under the alert", nullptr, nullptr);
  UModalDialog* alert = nullptr;
  int answer = -1;
  // These start at the failing value, so the test also fails if the step blocked in showAlert()
  // never resumes.
  bool alertShownAtReturn = true, alertRunningAtReturn = true;
  Steps steps({[] {},
               [&] {
                 // Blocks in the alert's own loop. The next step ticks there and posts the close
                 // to the dialog underneath, not to the alert.
                 answer = showAlert("Over the dialog");
                 alertShownAtReturn = alert && alert->isVisible();
                 alertRunningAtReturn = alert && alert->isRunning();
               },
               [&] {
                 alert = frontDialog();
                 if (alert) alert->addRef();  // kept past the alert's own release to look at it
                 FMessenger::instance()->postMessage(dialog,
                                                     CmRef<FMessage>::adopt(new FMessage("closeWindow")));
               }});
  EXPECT_TRUE(dialog->runModal());
  EXPECT_FALSE(steps.guarded()) << "the dialog's loop ended";
  ASSERT_NE(alert, nullptr);
  EXPECT_TRUE(alert->isKindOf("UAlert"));
  EXPECT_EQ(answer, 0) << "no button was pressed";
  EXPECT_FALSE(alertShownAtReturn) << "the alert went off the screen before it returned";
  EXPECT_FALSE(alertRunningAtReturn);
  EXPECT_FALSE(dialog->isVisible());
  EXPECT_TRUE(dialog->isCancelled());
  EXPECT_TRUE(IsWindowEnabled(rig.controller->getFrameWindow()));
  // release() returns the references left, so 0 shows that the test held the last one.
  EXPECT_EQ(alert->release(), 0);
  dialog->release();
}

TEST(UModalDialog, ADialogWhoseNativeWindowIsDestroyedEndsItsLoop) {
  DialogRig rig;
  auto* dialog = new UStandardDialog(content(150, 40), 0, true, "Destroyed", nullptr, nullptr);
  HWND native = HWND(dialog->getNativeWindow());
  // DestroyWindow skips WM_CLOSE, so the dialog has to end its loop, forget the handle and get the
  // frame enabled again from the destruction alone.
  Steps steps({[] {}, [&] { DestroyWindow(native); }});
  EXPECT_TRUE(dialog->runModal());
  EXPECT_FALSE(steps.guarded()) << "the loop ended with the window";
  EXPECT_EQ(steps.done(), 2u);
  EXPECT_FALSE(dialog->isRunning());
  EXPECT_FALSE(dialog->isInShownWindow()) << "closed";
  EXPECT_EQ(dialog->getNativeWindow(), nullptr) << "the destroyed handle is forgotten";
  EXPECT_FALSE(rig.controller->isModal());
  EXPECT_TRUE(IsWindowEnabled(rig.controller->getFrameWindow()));
  EXPECT_EQ(frontDialog(), nullptr);
  dialog->release();
}

TEST(UModalDialog, ADialogWithoutNativeWindowIsNotRun) {
  DialogRig rig;
  auto* dialog = new UStandardDialog(content(100, 40), 0, true, "Lost", nullptr, nullptr);
  HWND native = HWND(dialog->getNativeWindow());
  // Unlike in the test above, the dialog is cut off from its window before the window goes, and
  // the handle is then cleared by hand.
  dialog->unbindNativeWindow();
  DestroyWindow(native);
  dialog->setNativeWindow(nullptr);
  EXPECT_FALSE(dialog->runModal()) << "its loop could never end";
  // The seam reports a dialog that cannot run as cancelled, so its caller still gets a definite
  // answer.
  EXPECT_EQ(FModalSeam::instance().runModal(dialog), FModalSeam::kCancel);
  EXPECT_FALSE(dialog->isRunning());
  dialog->release();
  // The seam accepts objects that are not dialogs and must answer kCancel for them as well.
  UValue other;
  EXPECT_EQ(FModalSeam::instance().runModal(&other), FModalSeam::kCancel) << "not a dialog";
}

TEST(UModalDialog, OkCancelRowPlacesTagsAndWidens) {
  DialogRig rig;
  {  // wide: OK then Cancel flush right at the margin, OK the default button
    auto* dialog = new UModalDialog(URect(0, 0, 300, 120), 0, "Row");
    UPoint okAt;
    dialog->addOkCancelButtons(11, 12, &okAt);
    ASSERT_EQ(countControls(dialog), 2);
    UControl* ok = UModalDialog::findControlByTag(dialog, 11);
    UControl* cancel = UModalDialog::findControlByTag(dialog, 12);
    ASSERT_NE(ok, nullptr);
    ASSERT_NE(cancel, nullptr);
    EXPECT_EQ(dialog->getDefaultButton(), ok);
    UView* row = ok->getParent();
    ASSERT_TRUE(row->isKindOf("URowColumn"));
    // 120 - 8 - 22 puts the row at y = 90.
    EXPECT_EQ(okAt.y, 120 - kMargin - kButtonHeight);
    // okAt is in dialog coordinates, and OK is the first button in the row, so adding the row's
    // width gives the row's right edge: 300 - 8 = 292.
    EXPECT_EQ(okAt.x + row->getFrameRect().getWidth(), 300 - kMargin);
    EXPECT_EQ(cancel->getFrameRect().left - ok->getFrameRect().right, kMargin) << "the gap";
    EXPECT_EQ(dialog->getSize().x, 300);
    dialog->release();
  }
  {  // Cancel tag -2: OK alone; narrow: widened until 4m are left beside the row
    auto* dialog = new UModalDialog(URect(0, 0, 50, 120), 0, "Narrow");
    dialog->addOkCancelButtons(1, -2, nullptr);
    ASSERT_EQ(countControls(dialog), 1);
    UControl* ok = UModalDialog::findControlByTag(dialog, 1);
    ASSERT_NE(ok, nullptr);
    UView* row = ok->getParent();
    UView* holder = row->getParent();
    const int32_t rowWidth = row->getFrameRect().getWidth();
    // The holder starts 50 - 32 = 18 wide and must end 32 wider than the row, so the dialog grows
    // by row + 14 to row + 64. A row of 100 would make it 164.
    EXPECT_EQ(dialog->getSize().x, 50 + 4 * kMargin - ((50 - 4 * kMargin) - rowWidth));
    EXPECT_EQ(holder->getFrameRect().getWidth() - rowWidth, 4 * kMargin);
    dialog->release();
  }
  {  // skin-drawn: the buttons touch (gap -2) and the row sits 2 below the bottom margin area
    auto* dialog = new UModalDialog(URect(0, 0, 300, 120), 0x8000, "Skin");
    ASSERT_TRUE(dialog->isSkinDrawn());
    UPoint okAt;
    // Tag -1 still creates a Cancel button; it is -2 that leaves it out.
    dialog->addOkCancelButtons(1, -1, &okAt);
    UControl* ok = UModalDialog::findControlByTag(dialog, 1);
    UControl* cancel = UModalDialog::findControlByTag(dialog, -1);
    ASSERT_NE(ok, nullptr);
    ASSERT_NE(cancel, nullptr);
    EXPECT_EQ(cancel->getFrameRect().left - ok->getFrameRect().right, -2);
    // Positions are measured from the size the dialog reports, not from the 300 x 120 passed in.
    // OK starts 16 + 22 - 2 = 36 above the bottom, and the row ends 16 from the right.
    const UPoint client = dialog->getSize();
    EXPECT_EQ(okAt.y, client.y - 2 * kMargin - kButtonHeight + 2);
    EXPECT_EQ(okAt.x + ok->getParent()->getFrameRect().getWidth(), client.x - 2 * kMargin);
    dialog->release();
  }
  {  // a controller with its own buttons gets none
    Recorder controller;
    controller.ownButtons = true;
    auto* dialog = new UModalDialog(URect(0, 0, 300, 120), 0, "Own");
    // Set before the buttons are requested, because the controller is asked "hasOwnButtons" at
    // that point.
    dialog->setController(&controller);
    dialog->addOkCancelButtons(1, -1, nullptr);
    EXPECT_EQ(dialog->getSubViewCount(), 0);
    EXPECT_EQ(dialog->getDefaultButton(), nullptr);
    dialog->setController(nullptr);
    dialog->release();
  }
}

TEST(UStandardDialog, ARefusedApplyKeepsItOpenAndCancelled) {
  DialogRig rig;
  Recorder controller;
  controller.applyAnswer = -1;
  auto* dialog = new UStandardDialog(content(150, 40), 0, true, "Apply", nullptr, &controller);
  bool openAfterRefusal = false, cancelledAfterRefusal = false;
  // Step 2 presses Return and is refused. Step 4 looks at the dialog, still open, then changes the
  // answer to 0 and presses Return again.
  Steps steps({[] {}, [&] { postToFront(VK_RETURN); }, [] {},
               [&] {
                 openAfterRefusal = dialog->isRunning() && dialog->isVisible();
                 cancelledAfterRefusal = dialog->isCancelled();
                 controller.applyAnswer = 0;
                 postToFront(VK_RETURN);
               }});
  EXPECT_TRUE(dialog->runModal());
  EXPECT_TRUE(openAfterRefusal);
  EXPECT_TRUE(cancelledAfterRefusal);
  EXPECT_FALSE(dialog->isCancelled()) << "accepted the second time";
  int applies = 0;
  // Adds 1 for each match. Exactly two means one question per Return and no further one when the
  // dialog closes.
  for (const std::string& name : controller.messages) applies += name == "modal apply";
  EXPECT_EQ(applies, 2);
  dialog->setController(nullptr);
  dialog->release();
}

// Both messages clear the cancelled flag, "modal cancel" included, and both are answered with 1.
// The dialog was opened without a loop, so the test closes it itself.
TEST(UStandardDialog, ModalOkAndCancelMessagesClearCancelledWithoutClosing) {
  DialogRig rig;
  for (const char* name : {"modal cancel", "modal ok"}) {
    auto* dialog = new UStandardDialog(content(150, 40), 0, true, "Messages", nullptr, nullptr);
    dialog->open();
    FMessage message(name);
    EXPECT_EQ(dialog->notify(message), 1);
    EXPECT_FALSE(dialog->isCancelled()) << name;
    EXPECT_TRUE(dialog->isVisible()) << name;
    dialog->close();
    dialog->release();
  }
}

TEST(UStandardDialog, NarrowContentWidensToItsButtons) {
  DialogRig rig;
  struct Case {
    bool withCancel;
    int buttons;
  };
  for (const Case& c : {Case{false, 1}, Case{true, 2}}) {
    auto* dialog = new UStandardDialog(content(10, 10), 0, c.withCancel, nullptr, nullptr, nullptr);
    // n buttons need n x width + (n + 1) x margin; the row then keeps 4 margins beside it
    // (its holder starts 2 margins in from each side).
    UControl* ok = UModalDialog::findControlByTag(dialog, 1);
    ASSERT_NE(ok, nullptr);
    const int32_t row = ok->getParent()->getFrameRect().getWidth();
    const int32_t needed = c.buttons * kButtonWidth + (c.buttons + 1) * kMargin;
    // If the single-button row is 100 wide, this is max(116, 164) = 164: the row's surroundings
    // decide, not the bare minimum.
    EXPECT_EQ(dialog->getSize().x, std::max(needed, row + 8 * kMargin));
    EXPECT_GE(dialog->getSize().x, needed);
    // 8 + 10 + 22 + 16 = 56: one margin, the content, the buttons and two more margins.
    EXPECT_EQ(dialog->getSize().y, kMargin + 10 + kButtonHeight + 2 * kMargin);
    EXPECT_EQ(countControls(dialog), c.buttons);
    EXPECT_STREQ(dialog->getName().text(), "Content") << "the content's name titles it";
    EXPECT_EQ(dialog->getSizeLimits().left, dialog->getSize().x);
    dialog->release();
  }
  auto* wide = new UStandardDialog(content(400, 10), 0, true, "Wide", nullptr, nullptr);
  // 400 + 16 = 416.
  EXPECT_EQ(wide->getSize().x, 400 + 2 * kMargin) << "wide content is not widened";
  wide->release();
}

// The two ways back differ once a scale is set. untransform divides and then subtracts the offset,
// whereas inverseTransform subtracts first and is the one that undoes transformRect().
TEST(UTransform2D, ScalesAndMapsBackDividingFirst) {
  UTransform2D t(UPoint(10, 20));
  UPoint p(15, 25);
  t.untransformPoint(p);
  EXPECT_EQ(p.x, 5);
  EXPECT_EQ(p.y, 5);
  t.reset();
  t.scaleBy(UPoint(2, 2));
  t.translate(UPoint(10, 20));
  p = UPoint(30, 40);
  // 30 / 2 - 10 = 5 and 40 / 2 - 20 = 0.
  t.untransformPoint(p);
  EXPECT_EQ(p.x, 5);
  EXPECT_EQ(p.y, 0);
  URect r(30, 40, 50, 60);
  t.untransformRect(r);
  EXPECT_TRUE(r.equals(URect(5, 0, 15, 10)));
  URect exact(30, 40, 50, 60);
  // (30 - 10) / 2 = 10 and (50 - 10) / 2 = 20; transformRect() then leads back with 10 * 2 + 10 =
  // 30.
  t.inverseTransformRect(exact);
  EXPECT_TRUE(exact.equals(URect(10, 10, 20, 20))) << "subtract, then divide";
  t.transformRect(exact);
  EXPECT_TRUE(exact.equals(URect(30, 40, 50, 60)));
  // Scales multiply, 2 * 3 = 6 and 2 * 0 = 0, while the offset stays as it was.
  t.scaleBy(UPoint(3, 0));
  EXPECT_EQ(t.xScale, 6);
  EXPECT_EQ(t.yScale, 0);
  p = UPoint(7, 7);
  t.untransformPoint(p);
  EXPECT_EQ(p.y, 7 - 20) << "a zero scale divides nothing";
}

}  // namespace modal_dialog_tests
