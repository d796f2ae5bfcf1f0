// Shared rig of the window tests: a controller with a replaceable clock, cursor and key state,
// message pumping with a bound, and a window that records what it invalidates.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/io/Registry.h"
#include "framework/io/Path.h"
#include "framework/views/Controller.h"
#include "framework/views/Window.h"

namespace window_test_support {

// The application name of this test program: its own file name, so that test programs running
// side by side in one Wine session never take each other's frame for a first instance.
inline const char* appName() {
  static const std::string name = [] {
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, sizeof path);
    std::string base(path);
    base = base.substr(base.find_last_of("\\/") + 1);
    const size_t dot = base.rfind('.');
    return "Rx-" + base.substr(0, dot);
  }();
  return name.c_str();
}

struct FakeSystem : UControllerSystem {
  uint32_t ticks = 100000;
  uint32_t advancePerRead = 0;
  UPoint cursor{-1000, -1000};
  int modifiers = 0;
  int buttons = 0;
  bool windowsKey = false;
  bool escape = false;  // the test's Escape key, never the display's
  std::function<void(FakeSystem&)> onRead;  // runs on every clock read
  uint32_t getTickCount() override {
    ticks += advancePerRead;
    if (onRead) onRead(*this);
    return ticks;
  }
  void getCursorPos(UPoint& p) override { p = cursor; }
  void setCursorPos(const UPoint& p) override { cursor = p; }
  int readModifiers() override { return modifiers; }
  int readMouseButtons() override { return buttons; }
  void sleep(uint32_t ms) override { ticks += ms; }
  bool isWindowsKeyDown() override { return windowsKey; }
  bool isEscapeDown() override { return escape; }
};

inline void deletePlacement() {
  CmText key;
  UController::getPlacementKey(key);
  FNPath path(key.text(), FPath::kFolder);
  FRegistry::instance().deleteKey(1, path);
}

inline std::unique_ptr<UController> makeController(int mode = UController::kSingleFrame,
                                                   CmObject* application = nullptr) {
  UController::setApplicationName(appName());
  return std::unique_ptr<UController>(new UController(mode, application));
}

// Runs loop steps until done() or the bound; the idle timer wakes the loop every 10 ms.
inline bool pumpUntil(UController& controller, const std::function<bool()>& done, int steps = 2000) {
  for (int i = 0; i < steps && !done(); ++i) controller.processNextMessage();
  return done();
}

// width x height pixels of the window's client area from (x, y), as 0x00RRGGBB words, row by
// row; empty when the system gives no bitmap.
inline std::vector<uint32_t> captureWindow(HWND native, int32_t x, int32_t y, int32_t width, int32_t height) {
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HDC window = GetDC(native);
  HDC memory = CreateCompatibleDC(window);
  HBITMAP bitmap = CreateDIBSection(window, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  std::vector<uint32_t> pixels;
  if (bitmap && bits) {
    HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, width, height, window, x, y, SRCCOPY);
    GdiFlush();
    const auto* words = static_cast<const uint32_t*>(bits);
    pixels.reserve(size_t(width) * size_t(height));
    for (int32_t i = 0; i < width * height; ++i) pixels.push_back(words[i] & 0xFFFFFF);
    SelectObject(memory, old);
  }
  if (bitmap) DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(native, window);
  return pixels;
}

// A window class registered under a framework class's name (in place of the framework's, of
// which no window may be alive) whose windows refuse to be made; unregistered when it goes.
class RefusingClass {
 public:
  RefusingClass(const char* name, HINSTANCE instance) : name_(name), instance_(instance) {
    UnregisterClassA(name, instance);
    WNDCLASSA refusing{};
    refusing.lpfnWndProc = &refuse;
    refusing.hInstance = instance;
    refusing.lpszClassName = name;
    registered_ = RegisterClassA(&refusing) != 0;
  }
  ~RefusingClass() {
    if (registered_) UnregisterClassA(name_.c_str(), instance_);
  }
  RefusingClass(const RefusingClass&) = delete;
  RefusingClass& operator=(const RefusingClass&) = delete;
  bool registered() const { return registered_; }

 private:
  static LRESULT CALLBACK refuse(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) return FALSE;
    return DefWindowProcA(window, message, wParam, lParam);
  }
  std::string name_;
  HINSTANCE instance_;
  bool registered_ = false;
};

// The instance the framework registers its window classes with.
inline HINSTANCE frameworkInstance() {
  UController* controller = UController::get();
  return controller && controller->getInstance() ? controller->getInstance() : GetModuleHandleA(nullptr);
}

// True when the screen point shows `window` or one of its children. Each test program has its
// display to itself, so only the program's own windows can be there.
inline bool showsWindow(const UPoint& at, HWND window) {
  HWND shown = WindowFromPoint(POINT{at.x, at.y});
  return shown && (shown == window || IsChild(window, shown));
}

class RecordingWindow : public UWindow {
 public:
  explicit RecordingWindow(const URect& frame, int plane = kDocumentPlane)
      : UWindow(frame, "window", plane) {}
  int invalidateRect(const URect& rect) override {
    invalidated.push_back(rect);
    return 1;
  }
  std::vector<URect> invalidated;
};

class Recorder : public CmObject {
 public:
  int notify(FMessage& message) override {
    if (handler) return handler(message);
    return 0;
  }
  std::function<int(FMessage&)> handler;
};

}  // namespace window_test_support
