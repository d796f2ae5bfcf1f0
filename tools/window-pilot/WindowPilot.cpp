#include "tools/window-pilot/WindowPilot.h"

#include <sstream>

#include "framework/base/tests/TimingClock.h"
#include "framework/shell/tests/ProgramWindows.h"
#include "tools/kzohost/KzoHost.h"

namespace window_pilot {
namespace {

using program_windows::programWindowClass;
using program_windows::programWindowTitle;
using program_windows::VisibleWindow;

bool pilotClassMatches(const std::string& actual, const std::string& wanted) {
  return wanted == "*" || lstrcmpiA(actual.c_str(), wanted.c_str()) == 0;
}

std::string pilotWithoutMarks(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '&' && i + 1 < text.size()) ++i;  // "&&" stands for one '&'
    out += text[i];
  }
  return out;
}

bool pilotIsPushButton(HWND window) {
  if (lstrcmpiA(programWindowClass(window).c_str(), "Button") != 0) return false;
  const LONG_PTR type = GetWindowLongPtrA(window, GWL_STYLE) & BS_TYPEMASK;
  return type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON || type == BS_OWNERDRAW;
}

bool pilotMenuTracked(DWORD threadId) {
  GUITHREADINFO info{};
  info.cbSize = sizeof info;
  return GetGUIThreadInfo(threadId, &info) && ((info.flags & GUI_INMENUMODE) || info.hwndMenuOwner);
}

}  // namespace

std::vector<WindowInfo> visibleTopWindows(DWORD processId) {
  std::vector<WindowInfo> found;
  for (const VisibleWindow& window : program_windows::visibleWindows(processId)) {
    if (!window.topLevel) continue;
    WindowInfo info;
    info.handle = window.handle;
    info.className = programWindowClass(window.handle);
    info.title = programWindowTitle(window.handle);
    GetWindowRect(window.handle, &info.frame);
    found.push_back(info);
  }
  return found;
}

HWND findWindow(DWORD processId, const std::string& className, const std::string& titlePrefix) {
  auto matches = [&](HWND window) {
    const std::string title = programWindowTitle(window);
    return pilotClassMatches(programWindowClass(window), className) &&
           (titlePrefix == "*" || title.compare(0, titlePrefix.size(), titlePrefix) == 0);
  };
  const std::vector<VisibleWindow> windows = program_windows::visibleWindows(processId);
  for (bool topLevel : {true, false})
    for (const VisibleWindow& window : windows)
      if (window.topLevel == topLevel && matches(window.handle)) return window.handle;
  return nullptr;
}

HWND findButton(DWORD processId, const std::string& text) {
  for (const VisibleWindow& window : program_windows::visibleWindows(processId))
    if (!window.topLevel && pilotIsPushButton(window.handle) && IsWindowEnabled(window.handle) &&
        pilotWithoutMarks(programWindowTitle(window.handle)) == text)
      return window.handle;
  return nullptr;
}

bool pressButton(HWND button) {
  HWND parent = button ? GetParent(button) : nullptr;
  if (!parent) return false;
  return PostMessageA(parent, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(button), BN_CLICKED),
                      reinterpret_cast<LPARAM>(button)) != 0;
}

int64_t clickAt(POINT screen, DWORD holdMs, int64_t notBefore, const std::function<void(int64_t)>& whileDown) {
  // Absolute moves are in 65,536ths of the primary screen and the system takes the pixel a
  // value falls in: the value is the pixel's first. (Rounded to the nearest, it lands a pixel
  // short now and then, and each correction moves the display's pointer again, which Wine
  // reports back to the program under it as moves of its own.)
  const int width = GetSystemMetrics(SM_CXSCREEN), height = GetSystemMetrics(SM_CYSCREEN);
  if (width <= 0 || height <= 0) return -1;
  INPUT move{}, down{}, up{};
  move.type = down.type = up.type = INPUT_MOUSE;
  move.mi.dx = LONG((int64_t(screen.x) * 65536 + width - 1) / width);
  move.mi.dy = LONG((int64_t(screen.y) * 65536 + height - 1) / height);
  move.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
  // The button goes down and up at the point itself: under Wine the display reports the
  // cursor's earlier moves back to the program under it, which may move the cursor back to
  // the last click's point after the move here, and a button sent without a point would go
  // down there.
  down.mi.dx = up.mi.dx = move.mi.dx;
  down.mi.dy = up.mi.dy = move.mi.dy;
  down.mi.dwFlags = MOUSEEVENTF_LEFTDOWN | MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
  up.mi.dwFlags = MOUSEEVENTF_LEFTUP | MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
  if (SendInput(1, &move, sizeof move) != 1) return -1;
  POINT at{};
  if (!GetCursorPos(&at) || at.x != screen.x || at.y != screen.y) SetCursorPos(screen.x, screen.y);
  // Waited for and held to the time: asleep (a hand takes no processor from the program it
  // clicks) but for the last moments, spun to the time itself.
  const auto waitUntil = [](int64_t at) {
    for (int64_t left = at - timingMicroseconds(); left > 2000; left = at - timingMicroseconds()) Sleep(1);
    while (timingMicroseconds() < at) YieldProcessor();
  };
  waitUntil(notBefore);
  const int64_t downAt = timingMicroseconds();
  if (SendInput(1, &down, sizeof down) != 1) return -1;
  if (whileDown) whileDown(downAt);
  waitUntil(downAt + int64_t(holdMs) * 1000);
  return SendInput(1, &up, sizeof up) == 1 ? downAt : -1;
}

HWND findOpenMenu(DWORD processId) {
  for (const WindowInfo& info : visibleTopWindows(processId))
    if (info.className == "#32768") return info.handle;
  return nullptr;
}

bool pickMenuItem(HWND window, int itemIndex, DWORD timeoutMs, std::string& error) {
  DWORD processId = 0;
  const DWORD threadId = window ? GetWindowThreadProcessId(window, &processId) : 0;
  if (!threadId) {
    error = "no such window";
    return false;
  }
  if ((GetWindowLongPtrA(window, GWL_STYLE) & WS_CHILD) || !GetMenu(window)) {
    error = "the window has no menu bar";
    return false;
  }
  if (findOpenMenu(processId)) {
    error = "a menu is open already";
    return false;
  }
  const DWORD start = GetTickCount();
  PostMessageA(window, WM_SYSCOMMAND, SC_KEYMENU, 0);
  // Alt selects the bar's first menu; some systems pull it down themselves. Down is sent only
  // when the bar has been tracked a while with no menu open (a Down outside a menu would reach
  // the program as a key), or when tracking cannot be seen at all.
  DWORD trackedAt = 0;
  bool downSent = false;
  while (!findOpenMenu(processId)) {
    const DWORD now = GetTickCount();
    if (now - start > timeoutMs) {
      error = "the menu did not open";
      return false;
    }
    if (!trackedAt && pilotMenuTracked(threadId)) trackedAt = now;
    if (!downSent && ((trackedAt && now - trackedAt > 300) || (!trackedAt && now - start > 1500))) {
      PostMessageA(window, WM_KEYDOWN, VK_DOWN, 1);
      downSent = true;
    }
    Sleep(20);
  }
  // The pulled-down menu has its first item selected; Up from there wraps to the last.
  const int moves = itemIndex >= 0 ? itemIndex : -itemIndex;
  const WPARAM key = itemIndex >= 0 ? VK_DOWN : VK_UP;
  for (int i = 0; i < moves; ++i) PostMessageA(window, WM_KEYDOWN, key, 1);
  PostMessageA(window, WM_CHAR, '\r', 1);
  while (findOpenMenu(processId)) {
    if (GetTickCount() - start > timeoutMs) {
      error = "the menu stayed open after Enter";
      return false;
    }
    Sleep(20);
  }
  return true;
}

bool moveWindow(HWND window, int x, int y, DWORD timeoutMs, std::string& error) {
  HWND top = window ? GetAncestor(window, GA_ROOT) : nullptr;
  if (!top || !IsWindow(top)) {
    error = "no such window";
    return false;
  }
  const DWORD start = GetTickCount();
  if (!SetWindowPos(top, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_ASYNCWINDOWPOS)) {
    error = "the window could not be moved";
    return false;
  }
  for (;;) {
    RECT frame{};
    if (GetWindowRect(top, &frame) && frame.left == x && frame.top == y) return true;
    if (GetTickCount() - start > timeoutMs) {
      error = "the window is at " + std::to_string(frame.left) + "," + std::to_string(frame.top) + ", not at " +
              std::to_string(x) + "," + std::to_string(y);
      return false;
    }
    Sleep(20);
  }
}

bool windowsArea(DWORD processId, RECT& area) {
  RECT all{0, 0, 0, 0};
  for (const WindowInfo& info : visibleTopWindows(processId)) {
    if (IsRectEmpty(&info.frame)) continue;
    if (IsRectEmpty(&all))
      all = info.frame;
    else
      UnionRect(&all, &all, &info.frame);
  }
  const int left = GetSystemMetrics(SM_XVIRTUALSCREEN), top = GetSystemMetrics(SM_YVIRTUALSCREEN);
  const RECT screen{left, top, left + GetSystemMetrics(SM_CXVIRTUALSCREEN),
                    top + GetSystemMetrics(SM_CYVIRTUALSCREEN)};
  return IntersectRect(&area, &all, &screen) != 0;
}

bool grabScreen(const RECT& area, std::vector<unsigned char>& rgba) {
  HDC screen = GetDC(nullptr);
  const bool ok = readDcPixels(screen, area.left, area.top, area.right - area.left, area.bottom - area.top, rgba);
  if (screen) ReleaseDC(nullptr, screen);
  return ok;
}

std::string describeWindows(DWORD processId) {
  std::ostringstream out;
  for (const VisibleWindow& window : program_windows::visibleWindows(processId)) {
    if (window.topLevel) {
      RECT frame{};
      GetWindowRect(window.handle, &frame);
      out << "  window " << programWindowClass(window.handle) << " \"" << programWindowTitle(window.handle)
          << "\" at " << frame.left << "," << frame.top << " size " << frame.right - frame.left << "x"
          << frame.bottom - frame.top << "\n";
    } else if (pilotIsPushButton(window.handle)) {
      out << "    button \"" << programWindowTitle(window.handle) << "\"\n";
    }
  }
  return out.str();
}

}  // namespace window_pilot
