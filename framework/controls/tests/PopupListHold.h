// Keeps every pick list the thread opens from closing when it loses the activation: other test
// programs share the display, and their windows take the focus at any time, even while a list
// is being opened.
#pragma once

#include <windows.h>

#include "framework/controls/PopupList.h"

namespace controls_test_support {

class PopupListHold {
 public:
  PopupListHold() { hook_ = SetWindowsHookExA(WH_CBT, &PopupListHold::onCbt, nullptr, GetCurrentThreadId()); }
  ~PopupListHold() {
    if (hook_) UnhookWindowsHookEx(hook_);
  }
  PopupListHold(const PopupListHold&) = delete;
  PopupListHold& operator=(const PopupListHold&) = delete;

 private:
  // The list is current before its window is activated, and only an active list is deactivated.
  static LRESULT CALLBACK onCbt(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HCBT_ACTIVATE || code == HCBT_SETFOCUS)
      if (UPopupListWindow* list = getCurrentPopupList()) list->setCloseOnDeactivate(false);
    return CallNextHookEx(nullptr, code, wParam, lParam);
  }
  HHOOK hook_ = nullptr;
};

}  // namespace controls_test_support
