/*
 * Checks the window_pilot functions on a real window which the fixture opens on a second thread of
 * the test process, so the process id searched for is the test's own. SetUp returns once the
 * window, its menu and its controls exist, and TearDown closes the window and joins the thread.
 * Commands travel back through two atomics and an event: a test acts first, then calls nextCommand
 * to see what the window was told. Clicks and pixels go through the real cursor and screen, so the
 * window has to stay uncovered.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <string>
#include <thread>

#include "framework/base/tests/TimingClock.h"
#include "tools/WindowThreads.h"
#include "tools/window-pilot/WindowPilot.h"

namespace window_pilot_test {

// Menu items and buttons both report their id in the low word of WM_COMMAND's wParam, so the ids
// differ throughout; the menu's Quit (107) can be told from the button's (55).
constexpr int kPreferencesId = 101, kSaveId = 102, kQuitItemId = 107;
constexpr int kQuitButtonId = 55, kCancelButtonId = 56, kCheckId = 57, kDisabledId = 58;
// The three parts differ, so a mix-up of red and blue in the grabbed pixels would show.
const COLORREF kFill = RGB(12, 200, 34);
const char* const kClassName = "WindowPilotTestWindow";
const char* const kTitle = "Pilot test window";

// A program's window on a thread of its own, running its messages as a program does: a menu bar
// (File: Preferences..., Save, Quit, with separators), push buttons "&Quit" and "Cancel", a check
// box and a disabled button; its client area is one colour. Each WM_COMMAND is recorded and
// signalled.
class ProgramWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    // Auto-reset: each successful wait in nextCommand uses up the signal, so an old command does
    // not satisfy the next wait.
    command_ = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    HANDLE ready = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    window_threads::makeFirstWindowCall();
    thread_ = std::thread([this, ready] { runWindow(ready); });
    ASSERT_EQ(WaitForSingleObject(ready, 10000), WAIT_OBJECT_0);
    CloseHandle(ready);
    ASSERT_TRUE(window_ != nullptr);
  }
  void TearDown() override {
    // Only the thread that made a window may destroy it, so the close is posted. DefWindowProcA
    // answers WM_CLOSE by destroying the window, WM_DESTROY posts the quit message, and the loop
    // in runWindow ends, which lets join return. TearDown runs even after a failed SetUp, hence
    // the two checks.
    if (window_) PostMessageA(window_, WM_CLOSE, 0, 0);
    if (thread_.joinable()) thread_.join();
    // Closed after the join, because windowProc may signal the event as long as the thread runs.
    CloseHandle(command_);
  }

  // The next WM_COMMAND's wParam and lParam, false when none came within five seconds.
  bool nextCommand(WPARAM& wParam, LPARAM& lParam) {
    if (WaitForSingleObject(command_, 5000) != WAIT_OBJECT_0) return false;
    wParam = lastWParam_.load();
    lParam = lastLParam_.load();
    return true;
  }

  // GetDlgItem finds a child by its id in any parent window, not only in dialogs.
  HWND child(int id) const { return GetDlgItem(window_, id); }

  HWND window_ = nullptr;

 private:
  static LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // Null for the messages sent while the window is being created, since runWindow stores the
    // pointer only afterwards.
    auto* self = reinterpret_cast<ProgramWindow*>(GetWindowLongPtrA(window, GWLP_USERDATA));
    switch (message) {
      case WM_COMMAND:
        if (self) {
          // Both values are stored before the event is set, so a test woken by it reads this
          // command's values and not the previous ones.
          self->lastWParam_ = wParam;
          self->lastLParam_ = lParam;
          SetEvent(self->command_);
        }
        return 0;
      // The window class has no background brush, so the fill is done here. For this message
      // wParam carries the device context, and returning 1 tells the system that the background is
      // done.
      case WM_ERASEBKGND: {
        RECT r;
        GetClientRect(window, &r);
        HBRUSH brush = CreateSolidBrush(kFill);
        FillRect(reinterpret_cast<HDC>(wParam), &r, brush);
        DeleteObject(brush);
        return 1;
      }
      case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
      default:
        return DefWindowProcA(window, message, wParam, lParam);
    }
  }

  // The window must be made on the thread that runs the message loop, because its messages go to
  // the queue of the thread that created it.
  void runWindow(HANDLE ready) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = &ProgramWindow::windowProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = kClassName;
    RegisterClassA(&wc);
    HMENU bar = CreateMenu();
    HMENU file = CreatePopupMenu();
    // Selectable items counted from 0 are Preferences, Save and Quit, though with the separators
    // they stand at positions 0, 2 and 4.
    AppendMenuA(file, MF_STRING, kPreferencesId, "Preferences...");
    AppendMenuA(file, MF_SEPARATOR, 0, nullptr);
    AppendMenuA(file, MF_STRING, kSaveId, "Save");
    AppendMenuA(file, MF_SEPARATOR, 0, nullptr);
    AppendMenuA(file, MF_STRING, kQuitItemId, "Quit");
    AppendMenuA(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(file), "File");
    // Topmost, so ordinary windows do not cover it: the click test needs the button under the
    // point, and the pixel test reads the screen itself.
    HWND window = CreateWindowExA(WS_EX_TOPMOST, kClassName, kTitle, WS_OVERLAPPEDWINDOW | WS_VISIBLE, 60, 60,
                                  360, 240, nullptr, bar, wc.hInstance, nullptr);
    if (window) {
      SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
      struct Control {
        const char* text;
        int id;
        DWORD style;
      };
      // The first two are push buttons that findButton must find; the check box and the disabled
      // button are there to be passed over.
      const Control controls[] = {{"&Quit", kQuitButtonId, BS_DEFPUSHBUTTON},
                                  {"Cancel", kCancelButtonId, BS_PUSHBUTTON},
                                  {"Keep", kCheckId, BS_AUTOCHECKBOX},
                                  {"Disabled", kDisabledId, BS_PUSHBUTTON | WS_DISABLED}};
      // The controls start at x 10, 90, 170 and 250, all at y 150, which leaves the upper client
      // area in the plain fill colour for the pixel test.
      int x = 10;
      for (const Control& c : controls) {
        // For a child window the menu parameter carries the control's id.
        CreateWindowExA(0, "BUTTON", c.text, WS_CHILD | WS_VISIBLE | c.style, x, 150, 70, 24, window,
                        reinterpret_cast<HMENU>(static_cast<INT_PTR>(c.id)), wc.hInstance, nullptr);
        x += 80;
      }
      UpdateWindow(window);
    }
    // Written before the event is set, so SetUp sees it after its wait. The event is set after a
    // failed creation too, so that SetUp fails at once on the null window instead of waiting ten
    // seconds.
    window_ = window;
    SetEvent(ready);
    if (!window) return;
    MSG msg;
    // GetMessageA gives 0 for the quit message and -1 for an error; both end the loop.
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
    // The next test registers the same class name again, which would fail if it were still
    // registered.
    UnregisterClassA(kClassName, wc.hInstance);
  }

  std::thread thread_;
  HANDLE command_ = nullptr;
  std::atomic<WPARAM> lastWParam_{0};
  std::atomic<LPARAM> lastLParam_{0};
};

TEST_F(ProgramWindow, FindsTheProgramsWindowsByClassAndTitleOnly) {
  const DWORD self = GetCurrentProcessId();
  struct Case {
    DWORD process;
    const char* className;
    const char* title;
    bool found;
  };
  // The class name matches in any letter case and the title by its beginning; "*" or an empty
  // title matches all. The last case asks for another process id, which cannot own this window.
  const Case cases[] = {{self, kClassName, "Pilot", true},
                        {self, "*", kTitle, true},
                        {self, "windowpilottestwindow", "", true},
                        {self, kClassName, "*", true},
                        {self, kClassName, "Other", false},
                        {self, "OtherClass", "Pilot", false},
                        {self + 4, kClassName, "Pilot", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.className) + " \"" + c.title + "\"");
    HWND found = window_pilot::findWindow(c.process, c.className, c.title);
    if (c.found)
      EXPECT_EQ(found, window_);
    else
      EXPECT_EQ(found, nullptr);
  }
  // Windows inside a top-level one count too.
  HWND button = window_pilot::findWindow(self, "Button", "*");
  // Which button comes first is left open; what counts is that it is a child of the test window.
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(GetParent(button), window_);
  EXPECT_EQ(window_pilot::findWindow(self, "*", "Cancel"), child(kCancelButtonId));
  EXPECT_EQ(window_pilot::findWindow(self, "NoSuchClass", "*"), nullptr);
}

TEST_F(ProgramWindow, FindsOnlyEnabledPushButtonsByTheirText) {
  const DWORD self = GetCurrentProcessId();
  struct Case {
    const char* text;
    int id;  // 0: none
  };
  // The text is compared whole and without the "&" that marks the access key, so "&Quit" and "Qui"
  // find nothing, although a title's beginning is enough for findWindow.
  const Case cases[] = {{"Quit", kQuitButtonId}, {"Cancel", kCancelButtonId}, {"Keep", 0},
                        {"Disabled", 0},         {"&Quit", 0},                {"Qui", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    HWND button = window_pilot::findButton(self, c.text);
    EXPECT_EQ(button, c.id ? child(c.id) : nullptr);
  }
}

TEST_F(ProgramWindow, PressingAButtonTellsItsParentOfTheClick) {
  HWND quit = window_pilot::findButton(GetCurrentProcessId(), "Quit");
  ASSERT_NE(quit, nullptr);
  ASSERT_TRUE(window_pilot::pressButton(quit));
  WPARAM wParam = 0;
  LPARAM lParam = 0;
  ASSERT_TRUE(nextCommand(wParam, lParam));
  EXPECT_EQ(LOWORD(wParam), kQuitButtonId);
  EXPECT_EQ(HIWORD(wParam), BN_CLICKED);
  EXPECT_EQ(reinterpret_cast<HWND>(lParam), quit);
  EXPECT_FALSE(window_pilot::pressButton(nullptr));
}

// A click by the system's input reaches the button under the point, as a user's does, and goes
// down no sooner than asked; its time is on the performance counter's clock.
TEST_F(ProgramWindow, ClicksByTheSystemsInputAtAPointNoSoonerThanAsked) {
  HWND cancel = window_pilot::findButton(GetCurrentProcessId(), "Cancel");
  ASSERT_NE(cancel, nullptr);
  RECT frame{};
  GetWindowRect(cancel, &frame);
  const POINT middle{(frame.left + frame.right) / 2, (frame.top + frame.bottom) / 2};
  // Makes sure that no other window covers the button; otherwise the click would go elsewhere.
  ASSERT_EQ(WindowFromPoint(middle), cancel);
  // In microseconds, 30 ms ahead. The button may go down at asked or later, and with a 20 ms hold
  // clickAt may return no sooner than 20000 after that.
  const int64_t asked = timingMicroseconds() + 30000;
  const int64_t down = window_pilot::clickAt(middle, 20, asked);
  const int64_t returned = timingMicroseconds();
  EXPECT_GE(down, asked);
  EXPECT_GE(returned - down, 20000) << "released before its hold";
  WPARAM wParam = 0;
  LPARAM lParam = 0;
  ASSERT_TRUE(nextCommand(wParam, lParam));
  EXPECT_EQ(LOWORD(wParam), kCancelButtonId);
  EXPECT_EQ(HIWORD(wParam), BN_CLICKED);
  POINT cursor{};
  ASSERT_TRUE(GetCursorPos(&cursor));
  EXPECT_EQ(cursor.x, middle.x);
  EXPECT_EQ(cursor.y, middle.y);
}

TEST_F(ProgramWindow, PicksMenuItemsFromTheKeyboardSkippingSeparators) {
  struct Case {
    int item;
    int command;
  };
  // -1 and 2 name the same item, counted from either end of three.
  const Case cases[] = {{-1, kQuitItemId}, {0, kPreferencesId}, {1, kSaveId}, {2, kQuitItemId}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item);
    std::string error;
    ASSERT_TRUE(window_pilot::pickMenuItem(window_, c.item, 10000, error)) << error;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    ASSERT_TRUE(nextCommand(wParam, lParam));
    EXPECT_EQ(LOWORD(wParam), c.command);
    EXPECT_EQ(HIWORD(wParam), 0);  // from a menu
    // The menu has to be closed again, or the next case would start with it open.
    EXPECT_EQ(window_pilot::findOpenMenu(GetCurrentProcessId()), nullptr);
  }
}

TEST_F(ProgramWindow, RefusesAWindowWithoutMenuBar) {
  std::string error;
  // A child window keeps its control id where a top-level window has its menu, so the button's id
  // must not pass for a menu bar.
  EXPECT_FALSE(window_pilot::pickMenuItem(child(kQuitButtonId), -1, 1000, error));
  EXPECT_EQ(error, "the window has no menu bar");
  EXPECT_FALSE(window_pilot::pickMenuItem(nullptr, -1, 1000, error));
  EXPECT_EQ(error, "no such window");
}

TEST_F(ProgramWindow, ReadsTheWindowsPixelsFromTheScreen) {
  RECT area, frame;
  ASSERT_TRUE(window_pilot::windowsArea(GetCurrentProcessId(), area));
  GetWindowRect(window_, &frame);
  RECT both;
  // The area covers every visible window of the process and may be larger than this one; an
  // intersection equal to the frame shows that the frame lies wholly inside.
  ASSERT_TRUE(IntersectRect(&both, &area, &frame));
  EXPECT_TRUE(EqualRect(&both, &frame));

  // A patch of the client area above the buttons: only the fill colour.
  POINT corner{20, 20};
  ClientToScreen(window_, &corner);
  const RECT patch{corner.x, corner.y, corner.x + 16, corner.y + 8};
  RedrawWindow(window_, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
  std::vector<unsigned char> rgba;
  bool allFill = false;
  // The window's drawing reaches the screen a moment after it was made.
  for (int attempt = 0; attempt < 50 && !allFill; ++attempt) {
    ASSERT_TRUE(window_pilot::grabScreen(patch, rgba));
    // Four bytes for each pixel, in the order red, green, blue, alpha: 16 x 8 x 4 = 512.
    ASSERT_EQ(rgba.size(), size_t(16 * 8 * 4));
    allFill = true;
    for (size_t i = 0; i < rgba.size(); i += 4)
      allFill &= rgba[i] == GetRValue(kFill) && rgba[i + 1] == GetGValue(kFill) && rgba[i + 2] == GetBValue(kFill) &&
                 rgba[i + 3] == 255;
    // With 50 attempts this allows about a second for the colour to appear.
    if (!allFill) Sleep(20);
  }
  EXPECT_TRUE(allFill);
  // Left and right are equal, so the rectangle has no width and must be refused.
  EXPECT_FALSE(window_pilot::grabScreen(RECT{5, 5, 5, 9}, rgba));
}

TEST_F(ProgramWindow, MovesTheTopLevelWindowHoldingAWindow) {
  struct Case {
    HWND found;
    int x, y;
  };
  // The second case passes the Cancel button, yet the frame checked below is that of the window
  // holding it.
  const Case cases[] = {{window_, 33, 44}, {child(kCancelButtonId), 61, 17}};
  for (const Case& c : cases) {
    std::string error;
    ASSERT_TRUE(window_pilot::moveWindow(c.found, c.x, c.y, 5000, error)) << error;
    RECT frame{};
    ASSERT_TRUE(GetWindowRect(window_, &frame));
    EXPECT_EQ(frame.left, c.x);
    EXPECT_EQ(frame.top, c.y);
  }
  // The button starts at client x 90, so with the window's left edge at 61 it must lie further
  // right; a button moved by itself would sit at 61.
  RECT button{};
  GetWindowRect(child(kCancelButtonId), &button);
  EXPECT_GT(button.left, 61) << "the button stays inside its window";
  std::string error;
  EXPECT_FALSE(window_pilot::moveWindow(nullptr, 0, 0, 100, error));
  EXPECT_EQ(error, "no such window");
}

TEST_F(ProgramWindow, DescribesTheWindowsAndTheirButtons) {
  const std::string text = window_pilot::describeWindows(GetCurrentProcessId());
  EXPECT_NE(text.find(std::string("window ") + kClassName + " \"" + kTitle + "\""), std::string::npos) << text;
  // The listing shows the text as the control holds it, with the "&", unlike the text findButton
  // takes.
  EXPECT_NE(text.find("button \"&Quit\""), std::string::npos) << text;
  EXPECT_NE(text.find("button \"Cancel\""), std::string::npos) << text;
  EXPECT_EQ(text.find("button \"Keep\""), std::string::npos) << text;
}

}  // namespace window_pilot_test
