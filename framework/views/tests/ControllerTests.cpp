/*
 * Exercises UController against real Win32 windows: idle passes, timers, modal loops, quitting,
 * key and menu routing, owner-drawn menu items, drop targets, saved frame placement and the
 * handover from a second instance. A message sent to the frame is handled in its window procedure
 * before the call returns, while a posted one waits until processNextMessage, pumpUntil or run
 * takes it from the queue. The effects are observed through small recording doubles (receivers,
 * hooks, modal seams, menu bars), whose logs are compared with the expected sequence. Hooks and
 * modal seams are installed through static calls and outlast a single controller, so the tests
 * that install them take them out again before the local objects leave scope.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>

#include "framework/base/CrashReporter.h"
#include "framework/base/Hooks.h"
#include "framework/base/HostClassRegistry.h"
#include "framework/base/ModalSeam.h"
#include "framework/base/String.h"
#include "framework/io/Message.h"
#include "framework/io/Messenger.h"
#include "framework/io/ProgramLocation.h"
#include "framework/views/Bitmap.h"
#include "framework/views/Colors.h"
#include "framework/views/Desktop.h"
#include "framework/views/DrawDevice.h"
#include "framework/views/Timer.h"
#include "framework/views/tests/WindowTestSupport.h"

namespace controller_tests {

using namespace window_test_support;

// Gives each test a fresh controller with a frame window and a settable clock. The stored
// placement is deleted on both sides, so the frame position of one test cannot shape the next.
class Controller : public ::testing::Test {
 protected:
  void SetUp() override {
    deletePlacement();
    controller_ = makeController();
    ASSERT_NE(controller_->getFrameWindow(), nullptr);
    // From here on the controller reads the time from system_, so a test moves the clock by
    // assigning ticks.
    controller_->setSystem(&system_);
  }
  void TearDown() override {
    // The controller has to go first: a frame saves its placement when its controller is
    // destroyed, so deleting the record earlier would leave a new one behind.
    controller_.reset();
    deletePlacement();
  }
  // Runs one tick through the message loop. Posting matters, since the loop's path paces its
  // passes with a sleep, while a timer message sent to the window procedure does not.
  void idleTick() {
    PostMessageA(controller_->getFrameWindow(), WM_TIMER, UController::kIdleTimerId, 0);
    // The posted tick is the first message unless the real idle timer came first; both tick.
    controller_->processNextMessage();
  }

  // Declared before controller_ and therefore destroyed after it, as the controller keeps a
  // pointer to this clock.
  FakeSystem system_;
  std::unique_ptr<UController> controller_;
};

TEST_F(Controller, IdleTickDeliversIdleWithTheInjectedClock) {
  Recorder first, second;
  std::vector<int64_t> seen;
  // Answers 0 to other messages and records the clock value that the Idle message carries, which
  // is how the sleep between passes becomes visible.
  first.handler = [&](FMessage& m) {
    if (!m.isName("Idle")) return 0;
    seen.push_back(m.getInt64("CurrentTicks"));
    return 1;
  };
  // The second receiver takes itself out while being served.
  int secondCalls = 0;
  // Removing a receiver in the middle of a delivery changes the list that is being served; the
  // pass has to survive that and must not call this receiver again.
  second.handler = [&](FMessage& m) {
    if (m.isName("Idle")) ++secondCalls;
    controller_->removeIdleReceiver(&second);
    return 1;
  };
  controller_->addIdleReceiver(&first);
  controller_->addIdleReceiver(&second);
  system_.ticks = 12345;
  // This is the controller's own idleTick, called directly; the fixture's helper of the same name
  // goes through a posted timer message. The clock stands at 12345 for both calls, so the 5 ms
  // sleep of the second makes it 12350.
  controller_->idleTick();
  controller_->idleTick();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0], 12345);
  // The second tick came too early: paced by a 5 ms sleep on the injected clock.
  EXPECT_EQ(seen[1], 12350);
  EXPECT_EQ(secondCalls, 1);
  // The receiver lives on the stack while the controller lives until TearDown, so it must leave
  // the list before this function returns.
  controller_->removeIdleReceiver(&first);
}

TEST_F(Controller, TheFrameTimersTicksRunTheirPassesAndNeverSleep) {
  // The frame's timer ticks straight into its window procedure; the clock stands still, as
  // it does for a tick that comes early.
  Recorder receiver;
  std::vector<int64_t> seen;
  receiver.handler = [&](FMessage& m) {
    if (m.isName("Idle")) seen.push_back(m.getInt64("CurrentTicks"));
    return 1;
  };
  controller_->addIdleReceiver(&receiver);
  system_.ticks += 1000;
  const int64_t start = system_.ticks;
  // SendMessageA on the window's own thread calls the window procedure directly, so each pass has
  // finished before the next one is sent.
  for (int i = 0; i < 3; ++i) SendMessageA(controller_->getFrameWindow(), WM_TIMER, UController::kIdleTimerId, 0);
  EXPECT_EQ(seen, (std::vector<int64_t>{start, start, start})) << "each tick runs its pass";
  EXPECT_EQ(int64_t(system_.ticks), start) << "and none sleeps: a click queued behind them is taken at once";
  // Driven faster otherwise (a mouse-tracking loop), a pass is still paced by the sleep.
  controller_->idleTick();
  // The last pass ran at start and the clock has not moved since, so the 5 ms sleep puts this one
  // at start + 5.
  EXPECT_EQ(seen.back(), start + 5);
  controller_->removeIdleReceiver(&receiver);
}

// Nothing is posted here, so the tick has to come from the timer that the frame runs by itself.
TEST_F(Controller, FrameTimerOneRunsTheIdleTick) {
  Recorder receiver;
  int ticks = 0;
  receiver.handler = [&](FMessage& m) { return m.isName("Idle") ? ++ticks : 0; };
  controller_->addIdleReceiver(&receiver);
  EXPECT_TRUE(pumpUntil(*controller_, [&] { return ticks > 0; }));
  controller_->removeIdleReceiver(&receiver);
}

TEST_F(Controller, TimersDeliverUntilStoppedEvenFromTheirOwnHandling) {
  Recorder target;
  // Captured by reference, because the handler is built before startTimer returns the record that
  // it compares with.
  UTimer* timer = nullptr;
  int calls = 0;
  target.handler = [&](FMessage& m) {
    if (!m.isName("Timer")) return 0;
    EXPECT_EQ(m.getObject("Timer"), timer);
    // The stop comes from inside the second delivery, so the controller has to drop the record
    // while it is still delivering that record's message.
    if (++calls == 2) {
      timer->addRef();  // kept alive past the stop to post a late expiry below
      controller_->stopTimer(timer);
    }
    return 1;
  };
  timer = controller_->startTimer(&target, 7, 1);
  ASSERT_TRUE(timer->isRunning());
  EXPECT_EQ(timer->id, 7);
  EXPECT_TRUE(pumpUntil(*controller_, [&] { return calls == 2; }));
  EXPECT_FALSE(controller_->isTimerListed(timer));
  EXPECT_FALSE(timer->isRunning());
  // An expiry already queued after the stop is ignored.
  PostMessageA(controller_->getFrameWindow(), WM_TIMER, reinterpret_cast<WPARAM>(timer), 0);
  // Each idleTick takes one message from the queue, so five of them reach the late expiry even if
  // real timer ticks come in between. The expiry names its record by address, and that address is
  // no longer listed.
  for (int i = 0; i < 5; ++i) idleTick();
  EXPECT_EQ(calls, 2);
  // Gives back the reference taken in the handler. It kept the record valid for the checks above
  // and for the late expiry.
  timer->release();
}

// One timer handler drives both levels. The first timer fires in the outer loop and starts the
// inner one; the second fires in the inner loop and ends it; the first handler then resumes and
// ends the outer loop.
TEST_F(Controller, RunModalNestsAndEnablesTheFrameOnlyAtTheOutermostEnd) {
  UWindow outer(URect(0, 0, 10, 10), "outer"), inner(URect(0, 0, 10, 10), "inner");
  Recorder target;
  std::vector<std::string> log;
  HWND frame = controller_->getFrameWindow();
  UTimer* first = nullptr;
  UTimer* second = nullptr;
  target.handler = [&](FMessage& m) {
    if (!m.isName("Timer")) return 0;
    UTimer* timer = static_cast<UTimer*>(m.getObject("Timer"));
    if (timer == first) {
      // Stopped before the inner loop starts. A further expiry would otherwise be delivered inside
      // that loop and enter this branch again.
      controller_->stopTimer(first);
      log.push_back(IsWindowEnabled(frame) ? "outer: enabled" : "outer: disabled");
      second = controller_->startTimer(&target, 2, 1);
      // Blocks here until the second timer's branch calls endModal(&inner). The next line
      // therefore sees the state after the inner loop has ended and while the outer one still
      // runs.
      controller_->runModal(&inner);
      log.push_back(IsWindowEnabled(frame) ? "after inner: enabled" : "after inner: disabled");
      EXPECT_TRUE(controller_->isModal());
      controller_->endModal(&outer);
    } else if (timer == second) {
      controller_->stopTimer(second);
      // Checks that the window of the innermost loop is the front one on the modal plane, with
      // outer still open behind it.
      log.push_back(UDesktop::get().getFront(UWindow::kModalPlane) == &inner ? "inner in front"
                                                                              : "inner missing");
      controller_->endModal(&inner);
    }
    return 1;
  };
  first = controller_->startTimer(&target, 1, 1);
  EXPECT_TRUE(controller_->runModal(&outer));
  // The third entry is the point of the test: ending the inner loop must leave the frame disabled,
  // because the outer window is still modal.
  EXPECT_EQ(log, (std::vector<std::string>{"outer: disabled", "inner in front",
                                           "after inner: disabled"}));
  EXPECT_TRUE(IsWindowEnabled(frame));
  EXPECT_FALSE(controller_->isModal());
  EXPECT_EQ(UDesktop::get().getFront(UWindow::kModalPlane), nullptr);
  outer.close();
  inner.close();
}

TEST_F(Controller, PostsFromAWorkerThreadArriveInOrder) {
  Recorder target;
  std::vector<int64_t> received;
  // Runs on the test's thread while it pumps, and the worker only posts, so the vector needs no
  // lock.
  target.handler = [&](FMessage& m) {
    received.push_back(m.getInt64("n"));
    return 1;
  };
  constexpr int kCount = 200;
  std::thread worker([&] {
    for (int i = 0; i < kCount; ++i) {
      FMessage* message = new FMessage("Numbered");
      message->setInt64("n", i);
      // The message is created with one reference and adopt passes that one on, so the worker must
      // not release it or use it after the post.
      FMessenger::instance()->postMessage(&target, CmRef<FMessage>::adopt(message));
    }
  });
  // Joined before pumping starts, so all 200 messages are already queued and the order seen is the
  // order in which they were posted.
  worker.join();
  ASSERT_TRUE(pumpUntil(*controller_, [&] { return received.size() == size_t(kCount); }));
  for (int i = 0; i < kCount; ++i) ASSERT_EQ(received[size_t(i)], i);
}

// Refuses the first quit question and accepts the ones after it. asked is both the count and the
// index into answers, so a test may raise at most four questions.
class QuitAnswers : public FModalSeam {
 public:
  int alert(const char*, const char*, uint32_t) override { return answers[asked++]; }
  int answers[4] = {kCancel, kOk, kOk, kOk};
  int asked = 0;
};

TEST_F(Controller, QuitIsConfirmedAndARefusalKeepsTheLoopRunning) {
  QuitAnswers seam;
  FModalSeam::install(&seam);
  PostMessageA(controller_->getFrameWindow(), WM_CLOSE, 0, 0);
  Recorder target;
  // The second close comes once the first was refused.
  target.handler = [&](FMessage& m) {
    // Holds only between the first question and the second, so further closes stop being posted
    // once asked has reached 2.
    if (m.isName("Idle") && seam.asked == 1) PostMessageA(controller_->getFrameWindow(), WM_CLOSE, 0, 0);
    return 1;
  };
  controller_->addIdleReceiver(&target);
  // Returns only after a close was accepted. Had the refusal ended the loop, asked would have
  // stayed at 1.
  controller_->run(nullptr);
  controller_->removeIdleReceiver(&target);
  FModalSeam::install(nullptr);
  EXPECT_EQ(seam.asked, 2);
  EXPECT_TRUE(controller_->isQuitting());
}

// Collects the texts of both kinds of question in one list, in the order they were shown, and
// answers at once so that no dialog blocks the run.
class Alerts : public FModalSeam {
 public:
  int alert(const char* text, const char*, uint32_t) override {
    texts.push_back(text);
    return kOk;
  }
  int askAlert(const char* text, const char*, const char*, const char*, bool*) override {
    texts.push_back(text);
    return 1;
  }
  std::vector<std::string> texts;
};

TEST_F(Controller, AnExceptionOutOfAStepIsShownAndTheLoopGoesOn) {
  Alerts seam;
  FModalSeam::install(&seam);
  Recorder thrower;
  thrower.handler = [&](FMessage&) -> int {
    // Posted before the throw, as nothing else would end run(). The close is reached only if the
    // loop goes on after the exception.
    PostMessageA(controller_->getFrameWindow(), WM_CLOSE, 0, 0);
    throw FException(3, "broken step");
  };
  // Queued before run() starts, so the exception comes out of a step of the loop and not out of
  // the test body.
  FMessenger::instance()->postMessage(&thrower, CmRef<FMessage>::adopt(new FMessage("Throw")));
  controller_->run(nullptr);
  FModalSeam::install(nullptr);
  // The exception's text, then the quit question that the close asked.
  ASSERT_EQ(seam.texts.size(), 2u);
  EXPECT_EQ(seam.texts[0], "broken step");
}

TEST_F(Controller, HostWindowSystemIsCreatableByBothIdsAndChecksPollers) {
  UController::registerHostClasses();
  for (const FUID* id : {&UHostWindowSystem::kInterfaceId, &UHostWindowSystem::kInterfaceId2}) {
    FUnknown* object = createHostObject(*id);
    ASSERT_NE(object, nullptr);
    // Proves that the factory hands out the existing controller. Both sides are cast to the same
    // base, because the base parts of one object can lie at different addresses.
    EXPECT_EQ(static_cast<UHostWindowSystem*>(object), static_cast<UHostWindowSystem*>(controller_.get()));
  }
  UHostWindowSystem& host = *controller_;
  system_.ticks = 4242;
  EXPECT_EQ(host.getTickCount(), 4242u);
  EXPECT_TRUE(host.isMainThread());
  // The refusals: a null poller and a null progress window are invalid arguments, and ending a
  // progress window that was never begun fails.
  EXPECT_EQ(host.removeIdlePoller(nullptr), FResult(E_INVALIDARG));
  EXPECT_EQ(host.endProgressWindow(), FResult(E_FAIL));
  EXPECT_EQ(host.beginProgressWindow(nullptr), FResult(E_INVALIDARG));
}

// Records a key before answering, so a key that it declines is counted too. take decides whether
// the controller treats the key as consumed.
class KeyLog : public UKeyHook {
 public:
  bool onKeyDown(const UKeyCode& key) override {
    downs.push_back(key.keyCode);
    return take;
  }
  bool onKeyUp(const UKeyCode&) override { return false; }
  std::vector<int> downs;
  bool take = true;
};

// Counts the key messages that reach the native window procedure.
LRESULT CALLBACK countingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // Left-button presses count as well. The number is kept as a window property, so each window has
  // its own count; a missing property reads as null, so the first message stores 1 and the next 2.
  if (message == WM_KEYDOWN || message == WM_LBUTTONDOWN)
    SetPropA(window, "count", HANDLE(uintptr_t(GetPropA(window, "count")) + 1));
  return DefWindowProcA(window, message, wParam, lParam);
}

// A window that has received none of the counted messages has no property yet and gives 0.
int countOf(HWND window) { return int(uintptr_t(GetPropA(window, "count"))); }

TEST_F(Controller, KeysGoToTheFrameworkFirstButNotFromNativeEditFields) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = countingProc;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.lpszClassName = "RxCountingWindow";
  RegisterClassA(&wc);
  HWND native = CreateWindowA("RxCountingWindow", "", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 100,
                              100, nullptr, nullptr, wc.hInstance, nullptr);
  HWND edit = CreateWindowA("EDIT", "", WS_CHILD | WS_VISIBLE, 0, 0, 50, 20, native, nullptr,
                            wc.hInstance, nullptr);
  UWindow* window = new UWindow(URect(0, 0, 100, 100), "native");
  // Ties the framework window to the native one, which is what makes keys sent to that native
  // window count as the framework's.
  window->setNativeWindow(native);
  window->open();
  KeyLog hook;
  controller_->setKeyHook(&hook);
  // Builds the lParam of a genuine key press: the scan code from bit 16 on and a repeat count of 1
  // in the low bits. With F1's usual scan code 0x3B this gives 0x003B0001.
  const LPARAM f1 = LPARAM(MapVirtualKeyA(VK_F1, 0) << 16) | 1;
  // A framework window: offered, taken, never dispatched.
  PostMessageA(native, WM_KEYDOWN, VK_F1, f1);
  pumpUntil(*controller_, [&] { return !hook.downs.empty(); });
  // The hook sees the framework's code for F1, which is 40, and not the Windows virtual key.
  EXPECT_EQ(hook.downs, std::vector<int>{40});
  EXPECT_EQ(countOf(native), 0);
  // Not taken: dispatched natively, and the window procedures do not offer it again.
  hook.take = false;
  PostMessageA(native, WM_KEYDOWN, VK_F1, f1);
  pumpUntil(*controller_, [&] { return countOf(native) == 1; });
  // Two in all, one for each posted key. A second offer from the window procedure would make it
  // three.
  EXPECT_EQ(hook.downs.size(), 2u);
  // A native edit field gets its keys without the framework seeing them.
  PostMessageA(edit, WM_KEYDOWN, VK_F1, f1);
  // Something that must not happen cannot be waited for, so the loop gets five more messages to
  // run before the unchanged count is checked.
  for (int i = 0; i < 5; ++i) idleTick();
  EXPECT_EQ(hook.downs.size(), 2u);
  controller_->setKeyHook(nullptr);
  window->close();
  window->release();
  DestroyWindow(native);
  // Works only once the windows of the class are destroyed. The next test registers the same class
  // name, so it must be free again.
  UnregisterClassA("RxCountingWindow", wc.hInstance);
}

TEST_F(Controller, AModalWindowPhaseDropsClicksOnOtherWindows) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = countingProc;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.lpszClassName = "RxCountingWindow";
  RegisterClassA(&wc);
  HWND modalNative = CreateWindowA("RxCountingWindow", "", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0,
                                   100, 100, nullptr, nullptr, wc.hInstance, nullptr);
  HWND other = CreateWindowA("RxCountingWindow", "", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 200, 0,
                             100, 100, nullptr, nullptr, wc.hInstance, nullptr);
  UWindow* modal = new UWindow(URect(0, 0, 100, 100), "modal");
  modal->setNativeWindow(modalNative);
  // Marks the window as modal and returns at once, unlike runModal, which runs its own loop. The
  // test pumps the messages itself.
  controller_->beginModalWindow(modal);
  EXPECT_TRUE(controller_->isModal());
  // Posted before the click on the modal window, so once that second click has been counted this
  // one has already been taken from the queue and dropped.
  PostMessageA(other, WM_LBUTTONDOWN, MK_LBUTTON, 0);
  PostMessageA(modalNative, WM_LBUTTONDOWN, MK_LBUTTON, 0);
  pumpUntil(*controller_, [&] { return countOf(modalNative) == 1; });
  for (int i = 0; i < 3; ++i) idleTick();
  EXPECT_EQ(countOf(modalNative), 1);
  EXPECT_EQ(countOf(other), 0);
  controller_->endModalWindow(modal);
  EXPECT_FALSE(controller_->isModal());
  // The same click now gets through, which shows that the modal phase had held it back and not
  // something about the window itself.
  PostMessageA(other, WM_LBUTTONDOWN, MK_LBUTTON, 0);
  pumpUntil(*controller_, [&] { return countOf(other) == 1; });
  EXPECT_EQ(countOf(other), 1);
  modal->release();
  DestroyWindow(modalNative);
  DestroyWindow(other);
  UnregisterClassA("RxCountingWindow", wc.hInstance);
}

// Records what the controller asks of the layers above it and answers as told.
class Hooks : public UControllerHooks {
 public:
  bool canQuit() override {
    ++quitAsked;
    return true;
  }
  bool keyCommand(const UKeyCode& key) override {
    keys.push_back(key.keyCode);
    return takeKeys;
  }
  bool windowsMayClose() override {
    ++closeAsked;
    // closeAsked has already been raised, so the first question reads entry 0. A list that is not
    // empty needs an entry for each question asked; an empty one means yes every time.
    return closeAnswers.empty() ? true : closeAnswers[size_t(closeAsked - 1)];
  }
  void systemColorsChanged() override { ++colorChanges; }
  void displayChanged() override { ++displayChanges; }
  int quitAsked = 0, closeAsked = 0, colorChanges = 0, displayChanges = 0;
  std::vector<bool> closeAnswers;
  std::vector<int> keys;
  bool takeKeys = false;
};

// Keeps two logs: log for the native menu's traffic and windows for the news about child windows.
// They are apart so that a test can compare either one exactly.
class MenuBar : public UMenuBarLink {
 public:
  void buildNativeMenu() override { log.push_back("build"); }
  void releaseNativeMenu() override { log.push_back("release"); }
  void handleCommand(intptr_t control, int id) override {
    log.push_back("command " + std::to_string(id) + " " + std::to_string(control));
  }
  void handleMenuSelect(void* menu, void* subMenu) override {
    log.push_back(std::string("select ") + (menu ? "menu" : "none") + (subMenu ? " sub" : ""));
  }
  bool runShortcut(const UKeyCode& key) override {
    log.push_back("shortcut " + std::to_string(key.keyCode));
    // Takes only key code 40, so other keys are looked up, logged and then passed on to the
    // application.
    return key.keyCode == 40;
  }
  void windowOpened(UWindow* w) override { windows.push_back("opened " + name(w)); }
  void windowClosed(UWindow* w) override { windows.push_back("closed " + name(w)); }
  void windowTitleChanged(UWindow* w) override { windows.push_back("title " + name(w)); }
  static std::string name(UWindow* w) { return w->getName().text(); }
  std::vector<std::string> log;
  std::vector<std::string> windows;  // what the window list heard
};

TEST_F(Controller, TheMenuBarGetsCommandsSelectionsAndOneRebuildPerQueueing) {
  MenuBar first, second;
  controller_->setMenuBar(&first);
  EXPECT_TRUE(first.log.empty()) << "the first menu bar builds when the loop starts";
  HWND frame = controller_->getFrameWindow();
  // The low word of wParam is the command id and lParam the control, which is how the entry
  // "command 1234 77" comes about.
  SendMessageA(frame, WM_COMMAND, MAKEWPARAM(1234, 0), 77);
  HMENU menu = CreateMenu();
  HMENU sub = CreatePopupMenu();
  AppendMenuA(menu, MF_POPUP, UINT_PTR(sub), "File");
  // With MF_POPUP set the low word is the position of the item and not an id. Position 0 of menu
  // is the popup added above, hence "select menu sub".
  SendMessageA(frame, WM_MENUSELECT, MAKEWPARAM(0, MF_POPUP), LPARAM(menu));
  controller_->invalidateMenuBar(nullptr);
  controller_->invalidateMenuBar(&first);
  // Two requests, one with null and one naming the bar, leave it queued once. The idle tick then
  // takes it out of the queue and adds a single "build".
  EXPECT_TRUE(first.isQueued());
  idleTick();
  EXPECT_FALSE(first.isQueued());
  EXPECT_EQ(first.log, (std::vector<std::string>{"command 1234 77", "select menu sub", "build"}));
  // While a modal window is up, selections are not the menu bar's.
  UWindow modal(URect(0, 0, 10, 10), "modal");
  controller_->beginModalWindow(&modal);
  SendMessageA(frame, WM_MENUSELECT, MAKEWPARAM(0, MF_POPUP), LPARAM(menu));
  controller_->endModalWindow(&modal);
  EXPECT_EQ(first.log.size(), 3u);
  // A replacing menu bar: the old one lets its native menu go, the new one builds.
  controller_->setMenuBar(&second);
  EXPECT_EQ(first.log.back(), "release");
  EXPECT_EQ(second.log, std::vector<std::string>{"build"});
  // Queued on purpose just before it is reported destroyed; an entry left in the queue would make
  // the next idle tick call a bar that is gone.
  controller_->invalidateMenuBar(&second);
  controller_->menuBarDestroyed(&second);
  EXPECT_EQ(controller_->getMenuBar(), nullptr);
  idleTick();
  EXPECT_EQ(second.log.size(), 1u) << "a destroyed menu bar leaves the queue";
  // Also destroys sub, which became part of this menu when it was appended.
  DestroyMenu(menu);
}

// A child joining and leaving its parent and title changes reach the window list: the
// parent's own bar in the single-frame mode, the application's bar in the others.
TEST_F(Controller, TheWindowListHearsOfChildWindowsAndTitles) {
  using Heard = std::vector<std::string>;
  // The logs expected in one frame mode: what the application's bar hears and what the parent's
  // own bar hears.
  struct Case {
    int mode;
    Heard application, own;
  };
  const Heard inList{"opened child", "title renamed", "closed renamed"};
  const Case cases[] = {
      {UController::kSingleFrame, {}, inList},
      {UController::kMdiFrame, {"opened child", "title renamed", "closed renamed", "title alone"}, {}},
  };
  for (const Case& c : cases) {
    // The old controller must be gone first. A plain assignment would build the new one while the
    // old one still existed.
    controller_.reset();
    controller_ = makeController(c.mode);
    MenuBar application, own;
    controller_->setMenuBar(&application);
    {
      UWindow parent(URect(0, 0, 10, 10), "parent"), child(URect(0, 0, 10, 10), "child");
      parent.setMenuBar(&own);
      parent.addChildWindow(&child);
      parent.addChildWindow(&child);  // once
      child.setName("renamed");
      parent.removeChildWindow(&child);
      parent.removeChildWindow(&child);  // no longer a child: nothing
      // The child has no parent any more. The parent's bar hears nothing of this title, while in
      // the MDI mode the application's bar still gets "title alone".
      child.setName("alone");
      parent.setMenuBar(nullptr);
    }
    EXPECT_EQ(application.windows, c.application) << c.mode;
    EXPECT_EQ(own.windows, c.own) << c.mode;
    controller_->setMenuBar(nullptr);
  }
}

TEST_F(Controller, KeysNobodyTakesEndAtTheApplicationAfterTheMenuShortcuts) {
  Hooks hooks;
  UController::setHooks(&hooks);
  MenuBar menuBar;
  controller_->setMenuBar(&menuBar);
  EXPECT_FALSE(controller_->dispatchKeyDown(UKeyCode(0, 41, 0)));
  EXPECT_EQ(hooks.keys, std::vector<int>{41});
  EXPECT_TRUE(menuBar.log.empty()) << "no document window, no shortcut lookup";
  UWindow* document = new UWindow(URect(0, 0, 10, 10), "document");
  document->open();
  // An open document window brings the menu bar in ahead of the application. The bar takes 40, so
  // the hook is not asked and 40 is missing from its list below.
  EXPECT_TRUE(controller_->dispatchKeyDown(UKeyCode(0, 40, 0)));
  hooks.takeKeys = true;
  // The bar declines 42 after logging it, and the application then takes it, so this key shows up
  // in both lists.
  EXPECT_TRUE(controller_->dispatchKeyDown(UKeyCode(0, 42, 0)));
  EXPECT_EQ(menuBar.log, (std::vector<std::string>{"shortcut 40", "shortcut 42"}));
  EXPECT_EQ(hooks.keys, (std::vector<int>{41, 42}));
  document->close();
  document->release();
  // Inside a runModal loop the application answers directly.
  UWindow dialog(URect(0, 0, 10, 10), "dialog");
  Recorder target;
  bool answered = false;
  target.handler = [&](FMessage& m) {
    if (!m.isName("Timer")) return 0;
    controller_->stopTimer(static_cast<UTimer*>(m.getObject("Timer")));
    hooks.takeKeys = false;
    // The application declines 43 and dispatchKeyDown passes that refusal on as false. The menu
    // bar's log stays at two entries although the bar is still installed.
    answered = !controller_->dispatchKeyDown(UKeyCode(0, 43, 0));
    controller_->endModal(&dialog);
    return 1;
  };
  controller_->startTimer(&target, 1, 1);
  controller_->runModal(&dialog);
  dialog.close();
  EXPECT_TRUE(answered);
  EXPECT_EQ(hooks.keys.back(), 43);
  EXPECT_EQ(menuBar.log.size(), 2u);
  controller_->setMenuBar(nullptr);
  UController::setHooks(nullptr);
}

TEST_F(Controller, EndOfSessionAndQuitAskTheWindowsWhichMayRefuse) {
  Hooks hooks;
  UController::setHooks(&hooks);
  HWND frame = controller_->getFrameWindow();
  // The two session queries use up the first two entries. A third question would be refused by the
  // next entry and would also show in closeAsked.
  hooks.closeAnswers = {false, true, false, true};
  // An answer of 0 to WM_QUERYENDSESSION objects to the end of the session. The refusal must leave
  // no trace of quitting behind, so that a later query starts afresh.
  EXPECT_EQ(SendMessageA(frame, WM_QUERYENDSESSION, 0, 0), 0);
  EXPECT_FALSE(controller_->isQuitting());
  EXPECT_FALSE(controller_->isClosingAsked());
  EXPECT_EQ(SendMessageA(frame, WM_QUERYENDSESSION, 0, 0), 1);
  EXPECT_TRUE(controller_->isQuitting());
  EXPECT_TRUE(controller_->isClosingAsked());
  // The windows agreed already: the loop ends without asking anyone again.
  controller_->run(nullptr);
  EXPECT_EQ(hooks.quitAsked, 0);
  EXPECT_EQ(hooks.closeAsked, 2);
  UController::setHooks(nullptr);
}

TEST_F(Controller, AWindowRefusingToCloseKeepsTheLoopRunning) {
  Hooks hooks;
  UController::setHooks(&hooks);
  MenuBar menuBar;
  controller_->setMenuBar(&menuBar);
  hooks.closeAnswers = {false, true};
  PostMessageA(controller_->getFrameWindow(), WM_CLOSE, 0, 0);
  Recorder target;
  target.handler = [&](FMessage& m) {
    // Posts the next close only after the windows have refused once, and stops as soon as the
    // controller is quitting.
    if (m.isName("Idle") && hooks.closeAsked == 1 && !controller_->isQuitting())
      PostMessageA(controller_->getFrameWindow(), WM_CLOSE, 0, 0);
    return 1;
  };
  controller_->addIdleReceiver(&target);
  controller_->run(nullptr);
  controller_->removeIdleReceiver(&target);
  EXPECT_EQ(hooks.quitAsked, 2);
  EXPECT_EQ(hooks.closeAsked, 2);
  EXPECT_TRUE(controller_->isQuitting());
  EXPECT_FALSE(controller_->isClosingAsked());
  // The refused close in between causes no extra entry: the native menu is built once for the loop
  // and let go once at its end.
  EXPECT_EQ(menuBar.log, (std::vector<std::string>{"build", "release"}));
  controller_->setMenuBar(nullptr);
  UController::setHooks(nullptr);
}

TEST_F(Controller, SystemColourAndDisplayChangesReachTheFrameAndTheLayersAbove) {
  Hooks hooks;
  UController::setHooks(&hooks);
  HWND frame = controller_->getFrameWindow();
  // The second round replaces the brush that the first one installed, so both putting a brush in
  // place and exchanging it are covered.
  for (int round = 0; round < 2; ++round) {
    SendMessageA(frame, WM_SYSCOLORCHANGE, 0, 0);
    HBRUSH brush = reinterpret_cast<HBRUSH>(GetClassLongPtrA(frame, GCLP_HBRBACKGROUND));
    LOGBRUSH info{};
    // GetObjectA returns the number of bytes written, and 0 for a handle that is no longer valid,
    // so this also shows that the class holds a live brush.
    ASSERT_EQ(GetObjectA(brush, sizeof info, &info), int(sizeof info)) << round;
    EXPECT_EQ(info.lbStyle, UINT(BS_SOLID));
    EXPECT_EQ(info.lbColor, GetSysColor(COLOR_BTNFACE));
  }
  SendMessageA(frame, WM_DISPLAYCHANGE, 32, MAKELPARAM(800, 600));
  EXPECT_EQ(hooks.colorChanges, 2);
  EXPECT_EQ(hooks.displayChanges, 1);
  UController::setHooks(nullptr);
}

// Draws owner-drawn menu items that are not bitmaps and records them.
class MenuScheme : public UControllerHooks {
 public:
  void measureMenuItem(CmObject* item, int32_t& width, int32_t& height) override {
    measured = item;
    // Differs from the 12 by 9 bitmap in the test, so the measured size tells which path answered.
    width = 70;
    height = 18;
  }
  void drawMenuItem(UPhysicalDrawDevice&, CmObject* item, const URect& rect, int state) override {
    drawn = item;
    drawnRect = rect;
    drawnState = state;
  }
  CmObject* measured = nullptr;
  CmObject* drawn = nullptr;
  URect drawnRect;
  int drawnState = 0;
};

// Reads one pixel of a 32-bit DIB as 0x00RRGGBB.
uint32_t pixelAt(UBitmap& target, int x, int y) { return target.bits()[y * target.getWidth() + x] & 0xFFFFFF; }

// COLORREF keeps red in the low byte and the DIB keeps it in the high one of its three, so red and
// blue change places: 0x00332211 becomes 0x00112233.
uint32_t rgbOf(COLORREF ref) {
  return (uint32_t(GetRValue(ref)) << 16) | (uint32_t(GetGValue(ref)) << 8) | GetBValue(ref);
}

TEST_F(Controller, OwnerDrawnMenuItemsBitmapsHereTheRestByTheMenuScheme) {
  MenuScheme scheme;
  UController::setHooks(&scheme);
  HWND frame = controller_->getFrameWindow();
  std::unique_ptr<UBitmap> icon(UBitmap::createDibSection(12, 9));
  ASSERT_NE(icon, nullptr);
  for (int i = 0; i < 12 * 9; ++i) icon->bits()[i] = 0x00FF0000;
  CmObject text;
  // itemData carries a pointer to the item's object. The controller measures a bitmap itself and
  // passes other objects on to the menu scheme.
  MEASUREITEMSTRUCT measure{ODT_MENU, 0, 5, 0, 0, ULONG_PTR(icon.get())};
  EXPECT_EQ(SendMessageA(frame, WM_MEASUREITEM, 0, LPARAM(&measure)), 1);
  EXPECT_EQ(measure.itemWidth, 12u);
  EXPECT_EQ(measure.itemHeight, 9u);
  MEASUREITEMSTRUCT other{ODT_MENU, 0, 6, 0, 0, ULONG_PTR(&text)};
  EXPECT_EQ(SendMessageA(frame, WM_MEASUREITEM, 0, LPARAM(&other)), 1);
  EXPECT_EQ(other.itemWidth, 70u);
  EXPECT_EQ(scheme.measured, &text);

  std::unique_ptr<UBitmap> target(UBitmap::createDibSection(40, 20));
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, target->getHandle());
  const COLORREF menu = GetSysColor(COLOR_MENU);
  const COLORREF highlight = GetSysColor(COLOR_HIGHLIGHT);
  struct Case {
    UINT state;
    uint32_t fill;
  };
  const Case cases[] = {
      {0, rgbOf(menu)},
      {ODS_SELECTED, UColor(UColor::UColorFromRGB(rgbOf(menu)), UColor::UColorFromRGB(rgbOf(highlight)),
                            0.25f).toRGB()},
  };
  for (const Case& c : cases) {
    // Fills the target with a marker colour before each case, so that pixels the drawing did not
    // touch can be told from filled ones.
    for (int i = 0; i < 40 * 20; ++i) target->bits()[i] = 0x00123456;
    // Grown by one on each side, {2, 2, 30, 15} becomes {1, 1, 31, 16}, which would cover column
    // 30. That column has to keep the marker colour, which is how the move to the left is seen.
    DRAWITEMSTRUCT draw{ODT_MENU, 0, 5, ODA_DRAWENTIRE, c.state, nullptr, dc, {2, 2, 30, 15},
                        ULONG_PTR(icon.get())};
    SendMessageA(frame, WM_DRAWITEM, 0, LPARAM(&draw));
    // GDI may hold drawing calls back in a batch, so they are flushed before the pixels are read
    // straight from memory.
    GdiFlush();
    EXPECT_EQ(pixelAt(*target, 28, 14), c.fill) << c.state;           // filled, not the bitmap
    EXPECT_EQ(pixelAt(*target, 1, 1), c.fill) << "grown by one, moved left";
    EXPECT_EQ(pixelAt(*target, 30, 10), 0x00123456u) << "nothing right of the moved rectangle";
    EXPECT_EQ(pixelAt(*target, 5, 5), 0x00FF0000u) << "the bitmap at the top-left";
  }
  DRAWITEMSTRUCT plain{ODT_MENU, 0, 6, ODA_DRAWENTIRE, ODS_CHECKED | ODS_GRAYED, nullptr, dc,
                       {0, 0, 40, 20}, ULONG_PTR(&text)};
  SendMessageA(frame, WM_DRAWITEM, 0, LPARAM(&plain));
  EXPECT_EQ(scheme.drawn, &text);
  // The scheme gets the framework's own state bits and not those of Windows: ODS_CHECKED |
  // ODS_GRAYED is 8 | 2 = 10 and arrives as 9.
  EXPECT_EQ(scheme.drawnState, 1 | 8);
  EXPECT_EQ(scheme.drawnRect.right, 40);
  // The bitmap has to leave the device context before either is deleted, because GDI does not
  // delete a bitmap that is still selected.
  SelectObject(dc, old);
  DeleteDC(dc);
  UController::setHooks(nullptr);
}

// A drop target that counts its references.
class CountingDropTarget : public IDropTarget {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** object) override {
    if (IsEqualIID(id, IID_IUnknown) || IsEqualIID(id, IID_IDropTarget)) {
      *object = this;
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ULONG(++references); }
  // Reaching 0 deletes nothing. The object belongs to the test, which can therefore still read the
  // count after the last release.
  ULONG STDMETHODCALLTYPE Release() override { return ULONG(--references); }
  HRESULT STDMETHODCALLTYPE DragEnter(IDataObject*, DWORD, POINTL, DWORD* effect) override {
    *effect = DROPEFFECT_NONE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE DragOver(DWORD, POINTL, DWORD* effect) override {
    *effect = DROPEFFECT_NONE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE DragLeave() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE Drop(IDataObject*, DWORD, POINTL, DWORD* effect) override {
    *effect = DROPEFFECT_NONE;
    return S_OK;
  }
  int references = 0;
};

class DropHooks : public UControllerHooks {
 public:
  FUnknown* createDropTarget() override {
    ++made;
    // The caller receives a reference of its own and has to release it, as the test checks by
    // expecting the count to return to 0.
    target.AddRef();
    // The static_cast first picks the IDropTarget part of the object; the reinterpret_cast then
    // only changes the pointer's type and not the address.
    return reinterpret_cast<FUnknown*>(static_cast<IDropTarget*>(&target));
  }
  CountingDropTarget target;
  int made = 0;
};

TEST(FrameDropTarget, TheMdiFrameRegistersTheTargetAndRevokesItWhenItGoes) {
  deletePlacement();
  DropHooks hooks;
  UController::setHooks(&hooks);
  {
    std::unique_ptr<UController> controller = makeController(UController::kMdiFrame);
    ASSERT_NE(controller->getFrameWindow(), nullptr);
    EXPECT_EQ(hooks.made, 1);
    EXPECT_GE(hooks.target.references, 1);
    CountingDropTarget other;
    // OLE allows one drop target per window, so this refusal proves that the frame has already
    // registered one.
    EXPECT_EQ(RegisterDragDrop(controller->getFrameWindow(), &other), DRAGDROP_E_ALREADYREGISTERED);
  }
  // Both the reference from createDropTarget and those OLE held for the registration must have
  // been given back by now.
  EXPECT_EQ(hooks.target.references, 0) << "revoked and released with the frame";
  {
    std::unique_ptr<UController> single = makeController(UController::kSingleFrame);
    EXPECT_EQ(hooks.made, 1) << "only the MDI frame takes drops";
  }
  UController::setHooks(nullptr);
  deletePlacement();
}

// Global because the exit hook is a plain function pointer and cannot capture anything. It is not
// reset, so the test relies on its starting at 0.
int terminations = 0;
bool countTermination() {
  ++terminations;
  return true;
}

TEST(ControllerLifetime, TheExitHooksRunWhenTheControllerGoes) {
  deletePlacement();
  // The flag is shared by the process, so its value is kept and put back at the end.
  const bool ran = initializersRan();
  setInitializersRan(true);
  // Nothing further is done with this object, so constructing it is what registers the function.
  // That must happen before the controller goes.
  FTerminator hook(&countTermination, "ControllerTest");
  {
    std::unique_ptr<UController> controller = makeController();
    EXPECT_EQ(terminations, 0);
  }
  EXPECT_EQ(terminations, 1);
  EXPECT_EQ(getTerminatorList(), nullptr) << "run once";
  setInitializersRan(ran);
  deletePlacement();
}

TEST(ControllerInfo, OsVersionCodesFollowTheTable) {
  // Each row holds platform, major version, minor version and the expected code, so {2, 5, 1, 6}
  // means that platform 2 with version 5.1 gives 6. Version 10.0 and platform 3 both end at 8, the
  // same code as 6.1.
  const int cases[][4] = {{1, 4, 0, 0}, {1, 4, 10, 3}, {1, 4, 90, 4}, {2, 3, 51, 1}, {2, 4, 0, 2},
                          {2, 5, 0, 5}, {2, 5, 1, 6}, {2, 5, 2, 8}, {2, 6, 0, 7}, {2, 6, 1, 8},
                          {2, 10, 0, 8}, {3, 0, 0, 8}};
  for (const auto& c : cases) EXPECT_EQ(UController::getOSVersionCode(c[0], c[1], c[2]), c[3]);
}

// Placement ------------------------------------------------------------------------------------

struct Record {
  // Mirrors the stored value byte for byte: five 32-bit integers, 20 bytes without padding. The
  // order of the fields is the stored format and must not change.
  int32_t maximised, left, top, width, height;
};

FNPath placementPath() {
  FNPath path(FPath::kFile);
  UController::getPlacementValue(path);
  return path;
}

TEST(FramePlacement, IsSavedAsFiveIntegersAndRestored) {
  deletePlacement();
  {
    auto controller = makeController();
    // Only moves the live window. The record is written when the controller is destroyed at the
    // end of this block.
    MoveWindow(controller->getFrameWindow(), 100, 120, 640, 480, FALSE);
  }
  Record record{};
  // The call returns the number of bytes read, so 20 shows that the value exists and has the full
  // size; a missing value gives 0, as checked at the end.
  ASSERT_EQ(FRegistry::instance().readRegistryBinary(1, placementPath(), &record, sizeof record), 20);
  EXPECT_EQ(record.maximised, 0);
  EXPECT_EQ(record.left, 100);
  EXPECT_EQ(record.top, 120);
  EXPECT_EQ(record.width, 640);
  EXPECT_EQ(record.height, 480);
  {
    auto controller = makeController();
    RECT r;
    GetWindowRect(controller->getFrameWindow(), &r);
    EXPECT_EQ(r.left, 100);
    EXPECT_EQ(r.top, 120);
    EXPECT_EQ(r.right - r.left, 640);
    EXPECT_EQ(r.bottom - r.top, 480);
  }
  // Off every screen: moved to the top-left corner, size kept.
  Record away{0, 50000, 40000, 300, 200};
  // Replaces the saved record directly, because a position beyond every screen is easier to store
  // than to reach by moving a window.
  FRegistry::instance().writeRegistryBinary(1, placementPath(), &away, sizeof away);
  {
    auto controller = makeController();
    RECT r;
    GetWindowRect(controller->getFrameWindow(), &r);
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.top, 0);
    EXPECT_EQ(r.right - r.left, 300);
  }
  // A hosted frame neither reads nor writes the record.
  deletePlacement();
  { auto controller = makeController(UController::kHosted); }
  EXPECT_EQ(FRegistry::instance().readRegistryBinary(1, placementPath(), &record, sizeof record), 0);
}

TEST(FrameFolders, ProgramTempAndSettingsFoldersAreKnown) {
  auto controller = makeController();
  EXPECT_GT(std::strlen(controller->getProgramFolder()), 0u);
  CmText file, folder;
  ASSERT_TRUE(FProgramLocation::instance()->getProgramFileName(file));
  FProgramLocation::instance()->getProgramFolder(folder);
  EXPECT_STREQ(file.text(), controller->getProgramFileName()) << "components see the frame's";
  EXPECT_STREQ(folder.text(), controller->getProgramFolder());
  EXPECT_NE(std::strstr(controller->getUserSettingsFolder(), "Quorvanix"), nullptr);
  EXPECT_NE(std::strstr(controller->getUserSettingsFolder(), appName()), nullptr);
  // The caller owns the returned path, so it goes into a unique_ptr. An unknown folder number such
  // as 9 gives null instead.
  std::unique_ptr<FNPath> temp(controller->getFolder(UController::kTempFolder));
  ASSERT_TRUE(temp);
  EXPECT_EQ(controller->getFolder(9), nullptr);
  CmText viaProvider;
  ASSERT_TRUE(FStandardFolders::instance());
  // Number 1 is the user settings folder, and the provider that components use must give the same
  // path as the controller.
  EXPECT_TRUE(FStandardFolders::instance()->getFolder(1, viaProvider));
  EXPECT_STREQ(viaProvider.text(), controller->getUserSettingsFolder());
}

// Second instance ------------------------------------------------------------------------------

class Application : public CmObject {
 public:
  int notify(FMessage& message) override {
    if (!message.isName("AppStartedTwice")) return 0;
    CmObject* line = message.getObject("CommandLine");
    // The object's kind is checked before the cast. A message without a string is still answered
    // with 1 but adds no line.
    if (line && line->isKindOf("CmString")) lines.push_back(static_cast<CmString*>(line)->getText().text());
    return 1;
  }
  std::vector<std::string> lines;
};

// Starts the helper with a command line; true when it ended with 0 (no window, quitting).
bool startSecond(UController& controller, const std::string& line) {
  char self[MAX_PATH];
  GetModuleFileNameA(nullptr, self, sizeof self);
  std::string helper(self);
  // Looks for the helper beside the test program by keeping the path up to and including its last
  // backslash.
  helper = helper.substr(0, helper.find_last_of('\\') + 1) + "fw_views_second_instance.exe";
  // The quotes keep a helper path with spaces together as the first argument; line follows
  // unquoted, just as it was given.
  std::string commandLine = "\"" + helper + "\" " + line;
  SetEnvironmentVariableA("RX_FIRST_INSTANCE", appName());  // the helper takes this name
  STARTUPINFOA si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  // The null environment lets the helper inherit this process's variables, including the one just
  // set.
  if (!CreateProcessA(helper.c_str(), &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &si, &pi))
    return false;
  // The first instance keeps pumping: a long line arrives by a sent message.
  pumpUntil(controller, [&] { return WaitForSingleObject(pi.hProcess, 0) == WAIT_OBJECT_0; }, 3000);
  // Starts at 1 so that a failed query counts as a failure. A helper still running after the wait
  // reports STILL_ACTIVE, which is not 0 either.
  DWORD code = 1;
  GetExitCodeProcess(pi.hProcess, &code);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return code == 0;
}

TEST(SecondInstance, HandsItsCommandLineToTheFirstInLongForm) {
  Application application;
  auto controller = makeController(UController::kSingleFrame, &application);
  char temp[MAX_PATH];
  GetTempPathA(sizeof temp, temp);
  // The file has to exist, since Windows converts between short and long names by looking them up
  // on the disk. The spaces and the length are there to give it a distinct short form.
  const std::string longPath = std::string(temp) + "second instance file name.txt";
  HANDLE file = CreateFileA(longPath.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  CloseHandle(file);
  char shortPath[MAX_PATH] = {0};
  GetShortPathNameA(longPath.c_str(), shortPath, sizeof shortPath);
  char expected[MAX_PATH] = {0};
  // Expanded from the short path and not copied from longPath, because the temporary folder itself
  // may be given with short names.
  GetLongPathNameA(shortPath, expected, sizeof expected);

  ASSERT_TRUE(startSecond(*controller, shortPath));
  pumpUntil(*controller, [&] { return application.lines.size() == 1; });
  ASSERT_EQ(application.lines.size(), 1u);
  EXPECT_EQ(application.lines[0], expected);

  // Beyond an atom's 255 characters the line still arrives whole.
  const std::string longLine(600, 'x');
  ASSERT_TRUE(startSecond(*controller, longLine));
  pumpUntil(*controller, [&] { return application.lines.size() == 2; });
  ASSERT_EQ(application.lines.size(), 2u);
  EXPECT_EQ(application.lines[1], longLine);
  DeleteFileA(longPath.c_str());
  // Destroyed before the record is deleted, since its going saves the frame's placement once more.
  controller.reset();
  deletePlacement();
}

// A timer record stays with its owner when its controller goes: it no longer runs or reaches its
// target, and the owner's stop under the next controller releases it. Before, the controller
// freed it and the owner's later stop called through the freed record.
TEST(ControllerTimers, ARecordOutlivesItsControllerUntilItsOwnerStopsIt) {
  Recorder target;
  std::unique_ptr<UController> first = makeController();
  UTimer* timer = first->startTimer(&target, 3, 1000);
  ASSERT_TRUE(timer->isRunning());
  timer->addRef();  // the test's own look at the record
  first.reset();
  // One reference is the owner's from startTimer and one the test's. The stop under the second
  // controller takes the owner's, which leaves 1, and the final release ends the record.
  ASSERT_EQ(timer->getRefCount(), 2) << "the controller took the owner's reference";
  EXPECT_FALSE(timer->isRunning());
  EXPECT_EQ(timer->target, nullptr);
  std::unique_ptr<UController> second = makeController();
  // The second controller has never listed this record, so its stopTimer must cope with one
  // started elsewhere and still release the owner's reference.
  EXPECT_FALSE(second->isTimerListed(timer));
  second->stopTimer(timer);  // the owner's stop
  EXPECT_EQ(timer->getRefCount(), 1);
  timer->release();
}

}  // namespace controller_tests
