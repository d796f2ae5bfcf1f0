// MessageBoxWatcher: a thread that finds the message boxes of this process, reports
// each one's caption and text once and presses OK, so that no run waits for a person.
#pragma once

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

class MessageBoxWatcher {
 public:
  // seen runs on the watcher's thread.
  using Seen = std::function<void(const std::string& caption, const std::string& text)>;

  explicit MessageBoxWatcher(Seen seen) : seen_(std::move(seen)), thread_([this] { run(); }) {}
  ~MessageBoxWatcher() {
    stop_ = true;
    thread_.join();
  }
  MessageBoxWatcher(const MessageBoxWatcher&) = delete;
  MessageBoxWatcher& operator=(const MessageBoxWatcher&) = delete;

 private:
  static BOOL CALLBACK collectText(HWND child, LPARAM param) {
    char cls[32] = {}, text[1024] = {};
    GetClassNameA(child, cls, sizeof(cls));
    GetWindowTextA(child, text, sizeof(text));
    if (lstrcmpiA(cls, "Static") == 0 && text[0]) *reinterpret_cast<std::string*>(param) += text;
    return TRUE;
  }
  static BOOL CALLBACK visit(HWND window, LPARAM param) {
    auto* self = reinterpret_cast<MessageBoxWatcher*>(param);
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    char cls[32] = {}, caption[256] = {};
    GetClassNameA(window, cls, sizeof(cls));
    if (pid != GetCurrentProcessId() || std::string(cls) != "#32770") return TRUE;
    if (std::find(self->handled_.begin(), self->handled_.end(), window) != self->handled_.end()) return TRUE;
    self->handled_.push_back(window);
    GetWindowTextA(window, caption, sizeof(caption));
    std::string text;
    EnumChildWindows(window, collectText, reinterpret_cast<LPARAM>(&text));
    self->seen_(caption, text);
    PostMessageA(window, WM_COMMAND, IDOK, 0);
    return TRUE;
  }
  void run() {
    while (!stop_) {
      EnumWindows(visit, reinterpret_cast<LPARAM>(this));
      Sleep(20);
    }
  }

  Seen seen_;
  std::atomic<bool> stop_{false};
  std::vector<HWND> handled_;
  std::thread thread_;
};
