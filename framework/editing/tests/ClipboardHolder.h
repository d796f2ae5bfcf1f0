// Another thread of the test program holding the system clipboard open, as another program
// would, until told to let go or, when given, for that many milliseconds.
#pragma once

#include <windows.h>

#include "tools/WindowThreads.h"

namespace clipboard_holder {

class ClipboardHolder {
 public:
  explicit ClipboardHolder(DWORD letGoAfterMs = INFINITE)
      : letGoAfterMs_(letGoAfterMs),
        opened_(CreateEventA(nullptr, TRUE, FALSE, nullptr)),
        letGo_(CreateEventA(nullptr, TRUE, FALSE, nullptr)) {
    window_threads::makeFirstWindowCall();
    thread_ = CreateThread(nullptr, 0, &hold, this, 0, nullptr);
    WaitForSingleObject(opened_, INFINITE);
  }
  ~ClipboardHolder() { release(); }
  ClipboardHolder(const ClipboardHolder&) = delete;
  ClipboardHolder& operator=(const ClipboardHolder&) = delete;
  // Lets go and waits for the holding thread to end.
  void release() {
    if (!thread_) return;
    SetEvent(letGo_);
    WaitForSingleObject(thread_, INFINITE);
    CloseHandle(thread_);
    thread_ = nullptr;
    CloseHandle(opened_);
    CloseHandle(letGo_);
  }
  bool held = false;

 private:
  static DWORD WINAPI hold(void* data) {
    auto* self = static_cast<ClipboardHolder*>(data);
    // Opened for a window of its own: an open for the same (or no) window would be let in.
    HWND owner = CreateWindowExA(0, "STATIC", "holder", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                                 GetModuleHandleA(nullptr), nullptr);
    self->held = owner && OpenClipboard(owner) != 0;
    SetEvent(self->opened_);
    WaitForSingleObject(self->letGo_, self->letGoAfterMs_);
    if (self->held) CloseClipboard();
    if (owner) DestroyWindow(owner);
    return 0;
  }
  DWORD letGoAfterMs_;
  HANDLE opened_;
  HANDLE letGo_;
  HANDLE thread_ = nullptr;
};

}  // namespace clipboard_holder
