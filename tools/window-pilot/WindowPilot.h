// Drives a running program's windows from outside, as a user would: finds its windows by class
// and title, shoots them, picks menu items with the keyboard and presses push buttons. Only
// windows of one process are looked at once that process is known.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace window_pilot {

struct WindowInfo {
  HWND handle = nullptr;
  std::string className;
  std::string title;
  RECT frame{};  // screen coordinates
};

// The visible top-level windows of the process (every process when processId is 0), in Z order.
std::vector<WindowInfo> visibleTopWindows(DWORD processId);

// A visible window of the process (every process when 0), top-level or inside one (top-level
// windows first), whose class is className ("*": any, case ignored) and whose title starts
// with titlePrefix ("*": any title); null when there is none.
HWND findWindow(DWORD processId, const std::string& className, const std::string& titlePrefix);

// A visible, enabled push button whose text is text ('&' marks ignored) in a visible top-level
// window of the process; null when there is none.
HWND findButton(DWORD processId, const std::string& text);

// Clicks the button as the system does: its parent gets BN_CLICKED (posted).
bool pressButton(HWND button);

// A left click by the system's input (SendInput), as a user's mouse gives it to whatever window is
// at the screen point: the cursor moves there, the button goes down and, holdMs later, up again.
// The button goes down once the cursor is there and not before the time `notBefore`. Times are
// the performance counter's microseconds (the test stand-ins' clock, tools/test-clock). The time
// just before the button went down; -1 when the system refused the input. `whileDown`, when
// given, is called with that time once the button is down, before the hold is waited for (the
// button stays down at least until it returns).
int64_t clickAt(POINT screen, DWORD holdMs, int64_t notBefore = 0,
                const std::function<void(int64_t downAt)>& whileDown = nullptr);

// A visible pop-up menu of the process (the system's menu window class), null when none is open.
HWND findOpenMenu(DWORD processId);

// Opens the window's menu bar from the keyboard (Alt), pulls down its first menu, moves to the
// item at itemIndex among the menu's selectable items (0 the first; negative counts from the
// end, -1 the last) and picks it (Enter), as a user at the keyboard does. The window's thread
// must be running its messages; waits at most timeoutMs for the menu to open and to close
// again. False with a reason in error.
bool pickMenuItem(HWND window, int itemIndex, DWORD timeoutMs, std::string& error);

// Moves the top-level window that holds window (or is it) so that its top-left corner is at
// the screen point x, y, as a user drags it, without waiting on the window's thread; waits at
// most timeoutMs for it to arrive. False with a reason in error.
bool moveWindow(HWND window, int x, int y, DWORD timeoutMs, std::string& error);

// The screen area covering the process's visible top-level windows, clipped to the screen.
bool windowsArea(DWORD processId, RECT& area);

// The screen's pixels in area as 8-bit RGBA rows, top row first.
bool grabScreen(const RECT& area, std::vector<unsigned char>& rgba);

// The process's visible windows (class, title) and their push buttons, one per line, for a
// failure message.
std::string describeWindows(DWORD processId);

}  // namespace window_pilot
