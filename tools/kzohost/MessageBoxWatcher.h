// MessageBoxScanner: finds the message boxes of this process that are up, reports each one's
// caption and text once and presses OK. A box is up once it shows: its caption and text are
// set while the dialog initialises, after its window and its children exist, so a box found
// earlier would be reported empty. MessageBoxWatcher runs a scanner on a thread of its own, so
// that no run waits for a person.
#pragma once

#include <windows.h>

#include "tools/WindowThreads.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

class MessageBoxScanner {
 public:
  using Seen = std::function<void(const std::string& caption, const std::string& text)>;

  explicit MessageBoxScanner(Seen seen) : seen_(std::move(seen)) {}
  // Reports and dismisses the boxes that came up since the last scan.
  void scan() { EnumWindows(visit, reinterpret_cast<LPARAM>(this)); }

 private:
  static BOOL CALLBACK collectText(HWND child, LPARAM param) {
    char cls[32] = {}, text[1024] = {};
    GetClassNameA(child, cls, sizeof(cls));
    GetWindowTextA(child, text, sizeof(text));
    if (lstrcmpiA(cls, "Static") == 0 && text[0]) *reinterpret_cast<std::string*>(param) += text;
    return TRUE;
  }
  static BOOL CALLBACK visit(HWND window, LPARAM param) {
    auto* self = reinterpret_cast<MessageBoxScanner*>(param);
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    char cls[32] = {}, caption[256] = {};
    GetClassNameA(window, cls, sizeof(cls));
    if (pid != GetCurrentProcessId() || std::string(cls) != "#32770") return TRUE;
    if (!IsWindowVisible(window)) return TRUE;  // still initialising: no caption or text yet
    if (std::find(self->handled_.begin(), self->handled_.end(), window) != self->handled_.end()) return TRUE;
    self->handled_.push_back(window);
    GetWindowTextA(window, caption, sizeof(caption));
    std::string text;
    EnumChildWindows(window, collectText, reinterpret_cast<LPARAM>(&text));
    self->seen_(caption, text);
    PostMessageA(window, WM_COMMAND, IDOK, 0);
    return TRUE;
  }

  Seen seen_;
  std::vector<HWND> handled_;
};

class MessageBoxWatcher {
 public:
  // seen runs on the watcher's thread.
  using Seen = MessageBoxScanner::Seen;

  explicit MessageBoxWatcher(Seen seen) : scanner_(std::move(seen)) {
    window_threads::makeFirstWindowCall();
    thread_ = std::thread([this] { run(); });
  }
  ~MessageBoxWatcher() {
    stop_ = true;
    thread_.join();
  }
  MessageBoxWatcher(const MessageBoxWatcher&) = delete;
  MessageBoxWatcher& operator=(const MessageBoxWatcher&) = delete;

 private:
  void run() {
    while (!stop_) {
      scanner_.scan();
      Sleep(20);
    }
  }

  MessageBoxScanner scanner_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};
