// KgGuiTimer (sends its listener "timer fired" from a timer of the thread that starts it) and
// KgTooltipSupport (shows a view's 'cvtt' text after the mouse rests on it).
#pragma once

#include "editor/toolkit/KgFrame.h"

#include <windows.h>
#include <commctrl.h>

#include <atomic>
#include <memory>

class SystemEntries;
struct WindowEntry;

// The timer lives on a message-only window of the thread of its first start, so that any thread
// can stop it and its window ends on that thread (ThreadKeeper).
class KgGuiTimer : public KgBaseObject {
 public:
  // entries: the instance's system calls its ticks enter through (null: none).
  KgGuiTimer(int32_t fireTime, KgBaseObject* listener, std::shared_ptr<SystemEntries> entries = nullptr);
  ~KgGuiTimer() override;

  virtual bool start();
  virtual bool stop();
  virtual bool setFireTime(int32_t ms);

  bool isRunning() const { return running_; }
  // Stops every running timer and leaves their windows to the system (the library is going away).
  static void stopAll();
  // The list of running timers goes (the library's detach at a host's free, after stopAll).
  static void freeAtUnload();
  int32_t fireTime() const { return fireTime_; }

 private:
  static LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

  int32_t fireTime_;
  KgBaseObject* listener_;
  std::atomic<bool> running_{false};  // stopped on any thread, read by the window's
  HWND window_ = nullptr;
  std::unique_ptr<WindowEntry> entry_;  // the window's user data; with it while it exists
};

// The tooltip window is a pop-up whose owner Windows makes the frame's top-level window,
// which may live long after the frame: it goes with detach (or the support), and attach
// makes one for the next frame.
class KgTooltipSupport : public KgBaseObject, public IMouseObserver {
 public:
  // frameWindow may be null: no window until attach. entries: the instance's system calls.
  KgTooltipSupport(HWND frameWindow, int32_t delay, std::shared_ptr<SystemEntries> entries = nullptr);
  ~KgTooltipSupport() override;

  // A tooltip window for frameWindow (the one of an earlier frame goes first).
  void attach(HWND frameWindow);
  // Stops the timer and ends the tooltip window (on its thread).
  void detach();

  int notify(KgBaseObject* sender, const char* message) override;
  void mouseEnteredView(KgView* view, KgFrame* frame) override;
  void mouseExitedView(KgView* view, KgFrame* frame) override;

  HWND tooltipWindow() const { return tooltip_; }
  KgGuiTimer* timer() const { return timer_; }
  KgView* currentView() const { return current_; }

 private:
  void show();
  void hide();

  HWND tooltip_ = nullptr;
  TTTOOLINFOA tool_{};
  KgGuiTimer* timer_;
  KgGuiTimer* watch_;  // while shown: hides it once the pointer is no longer over the frame
  KgView* current_ = nullptr;
  KgFrame* frame_ = nullptr;
  std::shared_ptr<SystemEntries> entries_;
};
