// Shared pieces of the toolkit tests: a host window with a frame in it, an editor
// that records edits, a view that records draws, pixel reading and message pumping.
#pragma once

#include "editor/toolkit/KgBitmap.h"
#include "editor/toolkit/KgControl.h"
#include "editor/toolkit/KgDrawContext.h"
#include "editor/toolkit/KgFrame.h"
#include "editor/toolkit/KgToolkit.h"
#include "plugin/KzoContract.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

namespace kgtest {

inline void pumpMessages() {
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
}

// Pixels of a bitmap, top row first, as 0xRRGGBB (read with GetDIBits).
struct Pixels {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> data;
  uint32_t at(int x, int y) const { return data[size_t(y) * width + x] & 0xFFFFFF; }
  uint32_t argb(int x, int y) const { return data[size_t(y) * width + x]; }
};

inline Pixels readPixels(HBITMAP bitmap) {
  Pixels p;
  BITMAP info{};
  if (!GetObjectA(bitmap, sizeof info, &info)) return p;
  p.width = info.bmWidth;
  p.height = info.bmHeight;
  p.data.resize(size_t(p.width) * p.height);
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  bi.bmiHeader.biWidth = p.width;
  bi.bmiHeader.biHeight = -p.height;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  bi.bmiHeader.biCompression = BI_RGB;
  HDC screen = GetDC(nullptr);
  GetDIBits(screen, bitmap, 0, p.height, p.data.data(), &bi, DIB_RGB_COLORS);
  ReleaseDC(nullptr, screen);
  return p;
}

inline Pixels readPixels(KgOffscreenContext* context) {
  // GetDIBits wants the bitmap out of the device context.
  HBITMAP spare = CreateCompatibleBitmap(context->deviceContext(), 1, 1);
  HGDIOBJ own = SelectObject(context->deviceContext(), spare);
  Pixels p = readPixels(static_cast<HBITMAP>(own));
  SelectObject(context->deviceContext(), own);
  DeleteObject(spare);
  return p;
}

constexpr uint32_t rgbOf(const ViewColor& c) { return (uint32_t(c.red) << 16) | (uint32_t(c.green) << 8) | c.blue; }

struct EditRecord {
  std::vector<std::string> events;
  int32_t knobStyle = 0;
  int idleHooks = 0;
};

class RecordingEditor : public KZOGUIEditorInterface {
 public:
  void pumpIdle() override { ++log.idleHooks; }
  int32_t getKnobStyle() override { return log.knobStyle; }
  bool announceEditStart(int32_t index) override {
    log.events.push_back("begin " + std::to_string(index));
    return true;
  }
  bool announceEditEnd(int32_t index) override {
    log.events.push_back("end " + std::to_string(index));
    return true;
  }
  EditRecord log;
};

// A top-level window the test makes, as a host would. One window serves every test,
// moved and sized for each: without a window manager, Wine waits two seconds for
// every top-level window that is hidden or destroyed.
class HostWindow {
 public:
  HostWindow(int width, int height, int x = 100, int y = 100) {
    static HWND shared = nullptr;
    if (!shared) {
      WNDCLASSA wc{};
      wc.lpfnWndProc = DefWindowProcA;
      wc.hInstance = GetModuleHandleA(nullptr);
      wc.lpszClassName = "RxToolkitTestHost";
      RegisterClassA(&wc);
      shared = CreateWindowExA(0, "RxToolkitTestHost", "Host", WS_POPUP | WS_VISIBLE, x, y, width, height, nullptr,
                               nullptr, GetModuleHandleA(nullptr), nullptr);
    }
    handle = shared;
    SetWindowPos(handle, nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
  }
  HostWindow(const HostWindow&) = delete;
  HostWindow& operator=(const HostWindow&) = delete;
  HWND handle = nullptr;
};

// Each draw appends the view's name.
class RecordingView : public KgView {
 public:
  RecordingView(const ViewRect& size, std::vector<std::string>* log, const char* name, ViewColor colour)
      : KgView(size), colour(colour), log_(log), name_(name) {}
  void draw(KgDrawContext* context) override {
    if (log_) log_->push_back(name_);
    context->setFillColor(colour);
    context->drawRect(size_, 1);
    setDirty(false);
  }
  int32_t mouseDown(ViewPoint where, MouseButtons buttons) override {
    lastDown = where;
    lastButtons = buttons;
    ++downs;
    return answer;
  }
  int32_t mouseMoved(ViewPoint, MouseButtons) override {
    ++moves;
    return answer == kMouseTracking ? kMouseTracking : kMouseNotHandled;
  }
  int32_t mouseUp(ViewPoint, MouseButtons) override {
    ++ups;
    return kMouseTracking;
  }
  bool wheel(ViewPoint where, float distance, MouseButtons) override {
    lastWheel = distance;
    lastDown = where;
    ++wheels;
    return true;
  }
  void focusLost() override { ++focusLosses; }

  ViewColor colour;
  int32_t answer = kMouseHandled;
  ViewPoint lastDown;
  MouseButtons lastButtons = 0;
  int downs = 0, moves = 0, ups = 0, wheels = 0, focusLosses = 0;
  float lastWheel = -99;

 private:
  std::vector<std::string>* log_;
  std::string name_;
};

// Fonts as the library's load hook makes them, for every test.
class ToolkitTest : public ::testing::Test {
 protected:
  void SetUp() override { kgLibraryLoaded(); }
};

inline KzoKeyPress key(unsigned char virtualKey, unsigned char modifiers = 0) {
  return KzoKeyPress{0, virtualKey, modifiers};
}

inline std::string fixturePath(const char* name) { return std::string(RX_TOOLKIT_FIXTURES) + ".files/" + name; }

}  // namespace kgtest
