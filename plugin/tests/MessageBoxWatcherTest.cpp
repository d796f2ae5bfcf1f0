// The message-box scanner of kzohost and the DLL tests, on a dialog window made here.
#include "tools/kzohost/MessageBoxWatcher.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

namespace message_box_watcher_test {

TEST(MessageBoxScanner, ABoxIsReportedOnceItIsUpWithItsCaptionAndText) {
  std::vector<std::string> seen;
  MessageBoxScanner scanner([&](const std::string& caption, const std::string& text) {
    seen.push_back(caption + "|" + text);
  });
  // A box as it is while it initialises: the dialog and its text exist, hidden and empty.
  HINSTANCE instance = GetModuleHandleA(nullptr);
  HWND box = CreateWindowExA(0, "#32770", "", WS_POPUP | WS_CAPTION, 10, 10, 200, 100, nullptr, nullptr,
                             instance, nullptr);
  ASSERT_NE(box, nullptr);
  HWND text = CreateWindowExA(0, "Static", "", WS_CHILD | WS_VISIBLE, 10, 10, 150, 20, box, nullptr, instance,
                              nullptr);
  ASSERT_NE(text, nullptr);
  scanner.scan();
  EXPECT_TRUE(seen.empty()) << "reported before its caption and text were set";

  SetWindowTextA(box, "Loading Error");
  SetWindowTextA(text, "A newer version");
  ShowWindow(box, SW_SHOWNA);
  scanner.scan();
  scanner.scan();
  EXPECT_EQ(seen, std::vector<std::string>{"Loading Error|A newer version"});
  MSG message{};
  ASSERT_TRUE(PeekMessageA(&message, box, WM_COMMAND, WM_COMMAND, PM_REMOVE)) << "OK is pressed";
  EXPECT_EQ(LOWORD(message.wParam), IDOK);
  EXPECT_FALSE(PeekMessageA(&message, box, WM_COMMAND, WM_COMMAND, PM_REMOVE)) << "once";
  DestroyWindow(box);
}

}  // namespace message_box_watcher_test
