// UDialog: the non-modal dialog window, a top-level window of the document plane beside the
// document windows. Messages it does not take go on to the window that owns it.
#pragma once

#include "framework/views/Window.h"

class UDialog : public UWindow {
  CM_CLASS(UDialog, UWindow)
 public:
  // Style flags of its own: a pop-up dialog, and the flag every dialog carries.
  static constexpr uint32_t kPopupDialog = 0x10000000;
  static constexpr uint32_t kDialogMark = 0x40000;

  // Makes the native window (hidden until opened) and takes the dialog in at the front of the
  // document plane, its caption drawn active; the application's scheme becomes current.
  UDialog(const URect& frame, uint32_t style, const char* name);
  // No native window.
  UDialog();
  UDialog(const UDialog& other);
  ~UDialog() override;
  CmObject* clone() const override { return new UDialog(*this); }

  // The window's answer, else the owner's (not the desktop's) for anything but "ContextMenu".
  int notify(FMessage& message) override;
  UScheme* getScheme() const override;
  // To the front of the document plane with the focus, then its views learn it is active.
  void activate() override;
  bool createNativeWindow() override;

  // The native styles a style word gives in a mode of the window system.
  static void getNativeStyles(uint32_t style, int mode, uint32_t& windowStyle,
                              uint32_t& extendedStyle);

 private:
  // The front window of the plane loses its active look and focus; this one takes the front.
  void takeFront();
};
