// The editor's tooltips through the real library in the Kzo test host's window, with the
// system's mouse input (this program has its display, cursor and focus to itself): a tooltip
// is there while the pointer rests on its control and goes when the pointer leaves the
// window, and one still waiting to show is dropped then; a drag that goes out keeps going.
#include "plugin/KzoContract.h"
#include "plugin/tests/DllTestSupport.h"
#include "plugin/tests/KzoInstanceSupport.h"
#include "tools/kzohost/KzoHost.h"

#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace editor_pointer_dll_test {

// On the Kit page: "Kick Pitch" and "Snare Pitch", 40 x 40 knobs at (59, 188) and (164, 188),
// both with a tooltip; the page's margin at (8, 300) holds no control.
const POINT kKick{79, 208}, kSnare{184, 208}, kEmpty{8, 300};
// The editor's tooltip shows after a second's rest; a leave is told within half that.
constexpr DWORD kGoneWithin = 1000;
// Past the rest of a tooltip still waiting when the pointer left.
constexpr DWORD kStaysGone = 1500;
constexpr DWORD kShowsWithin = 15000;

// The process's visible tooltip windows.
std::vector<HWND> shownTooltips() {
  std::vector<HWND> found;
  EnumWindows(
      [](HWND window, LPARAM param) -> BOOL {
        DWORD process = 0;
        GetWindowThreadProcessId(window, &process);
        char name[64] = {};
        GetClassNameA(window, name, sizeof name);
        if (process == GetCurrentProcessId() && IsWindowVisible(window) && lstrcmpiA(name, TOOLTIPS_CLASSA) == 0)
          reinterpret_cast<std::vector<HWND>*>(param)->push_back(window);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&found));
  return found;
}

// The text of the tooltip's tool on the frame window.
std::string tooltipText(HWND tooltip, HWND frame) {
  char text[256] = {};
  TTTOOLINFOA tool{};
  tool.cbSize = TTTOOLINFOA_V1_SIZE;
  tool.hwnd = frame;
  tool.uId = 0;
  tool.lpszText = text;
  if (!SendMessageA(tooltip, TTM_GETTOOLINFOA, 0, reinterpret_cast<LPARAM>(&tool))) return "(no tool)";
  return text;
}

size_t count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

class EditorPointerTest : public KzoDefaultContentTest {
 protected:
  EditorPointerTest() : KzoDefaultContentTest(44100, 512, 8192) {}
  void SetUp() override {
    KzoDefaultContentTest::SetUp();
    ASSERT_TRUE(begin());
    int32_t width = 0, height = 0;
    ASSERT_TRUE(host().openEditor(width, height));
    frame_ = static_cast<HWND>(host().editorChild());
    ASSERT_NE(frame_, nullptr);
    SetForegroundWindow(GetAncestor(frame_, GA_ROOT));
    moveTo(outside());
    host().idleEditor(300);  // drawn
    kick_ = find("Kick Pitch");
    ASSERT_GE(kick_, 0);
    takeLog();
  }
  void TearDown() override {
    if (loaded()) host().closeEditor();
    KzoDefaultContentTest::TearDown();
  }

  POINT screen(POINT client) const {
    ClientToScreen(frame_, &client);
    return client;
  }
  // A screen point off the host's window.
  static POINT outside() { return POINT{GetSystemMetrics(SM_CXSCREEN) - 4, GetSystemMetrics(SM_CYSCREEN) - 4}; }

  // The pointer to the screen point by the system's input, with the left button going down or
  // up there (MOUSEEVENTF_LEFTDOWN, MOUSEEVENTF_LEFTUP) or neither; then the host's turn.
  void moveTo(POINT at, DWORD button = 0) {
    const int width = GetSystemMetrics(SM_CXSCREEN), height = GetSystemMetrics(SM_CYSCREEN);
    INPUT input{};
    input.type = INPUT_MOUSE;
    // In 65,536ths of the screen: the first value of the pixel.
    input.mi.dx = LONG((int64_t(at.x) * 65536 + width - 1) / width);
    input.mi.dy = LONG((int64_t(at.y) * 65536 + height - 1) / height);
    input.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE | button;
    ASSERT_EQ(SendInput(1, &input, sizeof input), 1u);
    POINT now{};
    if (!GetCursorPos(&now) || now.x != at.x || now.y != at.y) SetCursorPos(at.x, at.y);
    host().idleEditor(20);
  }
  // The pointer onto the control and still there until a tooltip shows; its text.
  std::string restOn(POINT control) {
    moveTo(screen(POINT{control.x - 3, control.y}));
    moveTo(screen(control));
    std::vector<HWND> shown;
    const DWORD start = GetTickCount();
    while ((shown = shownTooltips()).empty() && GetTickCount() - start < kShowsWithin) host().idleEditor(20);
    if (shown.empty()) return "";
    // It stays while the pointer rests there.
    const DWORD seen = GetTickCount();
    while (GetTickCount() - seen < 600) {
      host().idleEditor(20);
      if (shownTooltips().empty()) return "(gone while resting)";
    }
    return tooltipText(shown.front(), frame_);
  }
  // No tooltip shown from `from` + kGoneWithin until kStaysGone later; the time and the text
  // of the first seen there (0 and empty when none).
  struct Seen {
    DWORD at = 0;
    std::string text;
  };
  Seen tooltipAfter(DWORD from) {
    while (GetTickCount() - from < kGoneWithin) host().idleEditor(20);
    for (;;) {
      const std::vector<HWND> shown = shownTooltips();
      if (!shown.empty()) return Seen{GetTickCount() - from, tooltipText(shown.front(), frame_)};
      if (GetTickCount() - from >= kGoneWithin + kStaysGone) return Seen{};
      host().idleEditor(20);
    }
  }
  // A left-button drag by the system's input from one point of the window to a screen point,
  // in steps, each step the host's turn.
  void dragTo(POINT from, POINT to, int steps) {
    for (int i = 1; i <= steps; ++i)
      moveTo(POINT{from.x + (to.x - from.x) * i / steps, from.y + (to.y - from.y) * i / steps});
  }

  HWND frame_ = nullptr;
  int kick_ = -1;
};

// Rested on a control until its tooltip shows, the pointer goes out of the host's window, or
// to an empty place inside the editor: the tooltip goes, and comes back only when the pointer
// rests on a control again; twice, so that the window asks again for each leave.
TEST_F(EditorPointerTest, ATooltipGoesWhenThePointerLeavesItsControlOrTheWindow) {
  const struct Case {
    const char* what;
    bool outOfWindow;
  } cases[] = {{"out of the host's window", true}, {"to an empty place in the editor", false},
               {"out of the host's window again", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(restOn(kKick), "Kick Pitch");
    const DWORD left = GetTickCount();
    moveTo(c.outOfWindow ? outside() : screen(kEmpty));
    const Seen seen = tooltipAfter(left);
    EXPECT_EQ(seen.text, "") << "still shown " << seen.at << " ms after the pointer went";
  }
}

// A drag of "Kick Pitch" released over "Snare Pitch", the pointer resting there a moment (its
// tooltip is waiting) and then going out of the window at once: no tooltip ever shows.
TEST_F(EditorPointerTest, ATooltipWaitingWhenThePointerLeavesTheWindowIsDropped) {
  moveTo(screen(kKick));
  moveTo(screen(kKick), MOUSEEVENTF_LEFTDOWN);
  dragTo(screen(kKick), screen(kSnare), 8);
  moveTo(screen(kSnare), MOUSEEVENTF_LEFTUP);
  moveTo(screen(POINT{kSnare.x + 2, kSnare.y}));
  host().idleEditor(100);
  ASSERT_TRUE(shownTooltips().empty()) << "shown within 100 ms";
  const DWORD left = GetTickCount();
  moveTo(outside());
  const Seen seen = tooltipAfter(left);
  EXPECT_EQ(seen.text, "") << "shown " << seen.at << " ms after the pointer went";
  const std::string log = takeLog();
  EXPECT_EQ(count(log, "edit-start index=" + std::to_string(kick_) + "\n"), 1u) << log;
  EXPECT_EQ(count(log, "edit-end index=" + std::to_string(kick_) + "\n"), 1u) << log;
}

// A drag of "Kick Pitch" that goes out above the window (a leave while the frame holds the
// pointer), comes back in and is released outside: the knob follows it all the way, the edit
// ends once, no tooltip shows after the release, and one shows again on a control.
TEST_F(EditorPointerTest, ADragThatLeavesTheWindowGoesOnAndItsReleaseOutsideShowsNoTooltip) {
  RECT window{};
  GetWindowRect(GetAncestor(frame_, GA_ROOT), &window);
  const POINT start = screen(kKick), above{start.x, window.top - 20};
  moveTo(start);
  moveTo(start, MOUSEEVENTF_LEFTDOWN);
  dragTo(start, POINT{start.x, start.y + 30}, 3);
  dragTo(POINT{start.x, start.y + 30}, above, 6);
  host().idleEditor(800);  // a leave is told meanwhile
  const std::string before = takeLog();
  const std::string automate = "automate index=" + std::to_string(kick_) + " ";
  ASSERT_EQ(count(before, "edit-start index=" + std::to_string(kick_) + "\n"), 1u) << before;
  dragTo(above, POINT{start.x, start.y + 60}, 6);
  const std::string back = takeLog();
  EXPECT_GT(count(back, automate), 0u) << "the knob did not follow the pointer back in:\n" << back;
  EXPECT_EQ(count(back, "edit-end"), 0u) << back;
  dragTo(POINT{start.x, start.y + 60}, outside(), 4);
  const DWORD released = GetTickCount();
  moveTo(outside(), MOUSEEVENTF_LEFTUP);
  const Seen seen = tooltipAfter(released);
  EXPECT_EQ(seen.text, "") << "shown " << seen.at << " ms after the release outside";
  const std::string after = takeLog();
  EXPECT_EQ(count(after, "edit-end index=" + std::to_string(kick_) + "\n"), 1u) << after;
  EXPECT_EQ(count(after, "edit-start"), 0u) << after;
  EXPECT_EQ(restOn(kSnare), "Snare Pitch");
}

}  // namespace editor_pointer_dll_test
