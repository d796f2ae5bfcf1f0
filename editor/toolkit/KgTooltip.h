// KgGuiTimer (sends its listener "timer fired" from a thread timer) and
// KgTooltipSupport (shows a view's 'cvtt' text after the mouse rests on it).
#pragma once

#include "editor/toolkit/KgFrame.h"

#include <windows.h>
#include <commctrl.h>

class KgGuiTimer : public KgBaseObject {
 public:
  KgGuiTimer(int32_t fireTime, KgBaseObject* listener);
  ~KgGuiTimer() override;

  virtual bool start();
  virtual bool stop();
  virtual bool setFireTime(int32_t ms);

  bool isRunning() const { return id_ != 0; }
  // Stops every running timer (the library is going away).
  static void stopAll();
  int32_t fireTime() const { return fireTime_; }

 private:
  static void CALLBACK timerProc(HWND, UINT, UINT_PTR id, DWORD);

  int32_t fireTime_;
  KgBaseObject* listener_;
  UINT_PTR id_ = 0;
};

// The tooltip window is a pop-up whose owner Windows makes the frame's top-level window,
// which may live long after the frame: it goes with detach (or the support), and attach
// makes one for the next frame.
class KgTooltipSupport : public KgBaseObject, public IMouseObserver {
 public:
  // frameWindow may be null: no window until attach.
  KgTooltipSupport(HWND frameWindow, int32_t delay);
  ~KgTooltipSupport() override;

  // A tooltip window for frameWindow (the one of an earlier frame goes first).
  void attach(HWND frameWindow);
  // Stops the timer and destroys the tooltip window.
  void detach();

  int notify(KgBaseObject* sender, const char* message) override;
  void mouseEnteredView(KgView* view, KgFrame* frame) override;
  void mouseExitedView(KgView* view, KgFrame* frame) override;

  HWND tooltipWindow() const { return tooltip_; }
  KgGuiTimer* timer() const { return timer_; }
  KgView* currentView() const { return current_; }

 private:
  void show();

  HWND tooltip_ = nullptr;
  TTTOOLINFOA tool_{};
  KgGuiTimer* timer_;
  KgView* current_ = nullptr;
  KgFrame* frame_ = nullptr;
};
