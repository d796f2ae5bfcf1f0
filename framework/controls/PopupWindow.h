// UPopupWindow: the borderless top-most tool window for transient content. It can close itself
// when it loses activation or after a delay, and can run in a local loop until it closes.
#pragma once

#include <cstdint>

#include "framework/views/Window.h"

class UPopupWindow : public UWindow {
  CM_CLASS_NAME(UPopupWindow, UWindow)
 public:
  static constexpr const char* kClassName = "QuorvanixPopupWindowClass";
  enum PopupState : uint32_t { kCloseOnDeactivate = 0x200, kAutoCloseArmed = 0x400 };
  enum PopupStyle : uint32_t { kDialogFrame = 0x80 };

  // An empty frame becomes (50, 50, 100, 100). The new window holds one reference, which close
  // releases: whoever keeps the pointer past close takes a reference of its own.
  UPopupWindow(const URect& frame, uint32_t style, const char* title);
  ~UPopupWindow() override;

  bool createNativeWindow() override;
  void onIdle(uint32_t ticks) override;
  // Ends the pop-up loop of this window and releases the window's own reference.
  void close() override;
  void deactivate() override;

  // ms <= 0 disarms.
  void setAutoCloseDelay(int32_t milliseconds);
  int32_t getAutoCloseDelay() const { return autoCloseDelay_; }
  void setCloseOnDeactivate(bool on) { setState(kCloseOnDeactivate, on); }

 private:
  int32_t autoCloseDelay_ = 0;
  uint32_t autoCloseStart_ = 0;
  bool released_ = false;
};

// Runs the controller's loop until the pop-up closes (it closes on deactivation).
void runPopupLoop(UPopupWindow* popup);
// The window whose pop-up loop runs, or null (lent).
UPopupWindow* getCurrentPopup();
// Closes earlier pop-ups and shows a note centred on the desktop, closing on deactivation and,
// with ms > 0, after ms. The pop-up is lent: it closes itself.
UPopupWindow* showTextPopup(const char* text, int32_t milliseconds);
// Registers window kind 3 ("UPopupWindow").
void registerPopupWindowKind();
