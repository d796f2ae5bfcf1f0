#include "tools/window-pilot/WindowPilot.h"

#include <sstream>

#include "tools/kzohost/KzoHost.h"

namespace window_pilot {
namespace {

std::string pilotClassOf(HWND window) {
  char name[256];
  const int n = GetClassNameA(window, name, sizeof name);
  return std::string(name, n > 0 ? size_t(n) : 0);
}

// The window's text as the system keeps it: never waits for the window's thread.
std::string pilotTitleOf(HWND window) {
  wchar_t wide[512];
  const int n = InternalGetWindowText(window, wide, int(sizeof wide / sizeof wide[0]));
  if (n <= 0) return std::string();
  char narrow[1024];
  const int m = WideCharToMultiByte(CP_ACP, 0, wide, n, narrow, sizeof narrow, nullptr, nullptr);
  return std::string(narrow, m > 0 ? size_t(m) : 0);
}

bool pilotClassMatches(const std::string& actual, const std::string& wanted) {
  return wanted == "*" || lstrcmpiA(actual.c_str(), wanted.c_str()) == 0;
}

bool pilotOwnedBy(HWND window, DWORD processId) {
  if (processId == 0) return true;
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  return owner == processId;
}

std::string pilotWithoutMarks(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '&' && i + 1 < text.size()) ++i;  // "&&" stands for one '&'
    out += text[i];
  }
  return out;
}

struct PilotTopWalk {
  DWORD processId;
  std::vector<WindowInfo>* found;
};

BOOL CALLBACK pilotCollectTop(HWND window, LPARAM context) {
  auto* walk = reinterpret_cast<PilotTopWalk*>(context);
  if (!IsWindowVisible(window) || !pilotOwnedBy(window, walk->processId)) return TRUE;
  WindowInfo info;
  info.handle = window;
  info.className = pilotClassOf(window);
  info.title = pilotTitleOf(window);
  GetWindowRect(window, &info.frame);
  walk->found->push_back(info);
  return TRUE;
}

BOOL CALLBACK pilotCollectChild(HWND child, LPARAM context) {
  if (IsWindowVisible(child)) reinterpret_cast<std::vector<HWND>*>(context)->push_back(child);
  return TRUE;
}

// The visible windows inside a top-level window, every level deep.
std::vector<HWND> pilotVisibleChildren(HWND top) {
  std::vector<HWND> children;
  EnumChildWindows(top, &pilotCollectChild, reinterpret_cast<LPARAM>(&children));
  return children;
}

bool pilotIsPushButton(HWND window) {
  if (lstrcmpiA(pilotClassOf(window).c_str(), "Button") != 0) return false;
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
  PilotTopWalk walk{processId, &found};
  EnumWindows(&pilotCollectTop, reinterpret_cast<LPARAM>(&walk));
  return found;
}

HWND findWindow(DWORD processId, const std::string& className, const std::string& titlePrefix) {
  auto matches = [&](const std::string& windowClass, const std::string& title) {
    return pilotClassMatches(windowClass, className) &&
           (titlePrefix == "*" || title.compare(0, titlePrefix.size(), titlePrefix) == 0);
  };
  const std::vector<WindowInfo> tops = visibleTopWindows(processId);
  for (const WindowInfo& info : tops)
    if (matches(info.className, info.title)) return info.handle;
  for (const WindowInfo& info : tops)
    for (HWND child : pilotVisibleChildren(info.handle))
      if (matches(pilotClassOf(child), pilotTitleOf(child))) return child;
  return nullptr;
}

HWND findButton(DWORD processId, const std::string& text) {
  for (const WindowInfo& info : visibleTopWindows(processId))
    for (HWND child : pilotVisibleChildren(info.handle))
      if (pilotIsPushButton(child) && IsWindowEnabled(child) &&
          pilotWithoutMarks(pilotTitleOf(child)) == text)
        return child;
  return nullptr;
}

bool pressButton(HWND button) {
  HWND parent = button ? GetParent(button) : nullptr;
  if (!parent) return false;
  return PostMessageA(parent, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(button), BN_CLICKED),
                      reinterpret_cast<LPARAM>(button)) != 0;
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
  for (const WindowInfo& info : visibleTopWindows(processId)) {
    out << "  window " << info.className << " \"" << info.title << "\" at " << info.frame.left << ","
        << info.frame.top << " size " << info.frame.right - info.frame.left << "x"
        << info.frame.bottom - info.frame.top << "\n";
    for (HWND child : pilotVisibleChildren(info.handle))
      if (pilotIsPushButton(child)) out << "    button \"" << pilotTitleOf(child) << "\"\n";
  }
  return out.str();
}

}  // namespace window_pilot
