// UDocWindow: the document window, an MDI child of the frame in the MDI-frame mode and a
// top-level window otherwise, filed in the desktop's document plane.
#pragma once

#include "framework/views/Window.h"

class UMenuBarLink;

class UDocWindow : public UWindow {
  CM_CLASS(UDocWindow, UWindow)
 public:
  static constexpr const char* kClassName = "QuorvanixDocWindowClass";
  // Style flag: a borderless pop-up instead of a framed window.
  static constexpr uint32_t kPopupKind = 0x10000000;

  // An empty rectangle opens the client area at (50, 50), 450 by 350. The window is made
  // hidden and put at the front of the document plane.
  UDocWindow(const URect& frame, uint32_t style, const char* title);
  // No native window (for the subclasses' creators).
  UDocWindow();
  // Copies the window part, without a native window.
  UDocWindow(const UDocWindow& other);
  ~UDocWindow() override;
  CmObject* clone() const override { return new UDocWindow(*this); }

  // Without a native window there is nothing to show: false.
  bool open() override;
  void activate() override;
  bool createNativeWindow() override;

  // The window's own menu bar; holder (one reference taken over) keeps the bar alive and is
  // released with the window after the bar has released its native menu.
  void setMenuBar(UMenuBarLink* bar, CmObject* holder);
  UMenuBarLink* getMenuBar() const { return menuBar_; }

  // The native styles a style word gives in a mode of the window system.
  static void getNativeStyles(uint32_t style, int mode, uint32_t& windowStyle,
                              uint32_t& extendedStyle);
  // The frame of a sizable captioned window: left, top (with the caption), right, bottom.
  static bool getDocFrameMetrics(URect& out);

  // The native creation call, replaceable by tests; null restores CreateWindowExA.
  using NativeCreator = UNativeWindow (*)(uint32_t exStyle, const char* className,
                                          const char* title, uint32_t style, int x, int y,
                                          int width, int height, UNativeWindow parent);
  static void setNativeCreator(NativeCreator creator);

  // The class's procedure: WM_MDIACTIVATE, then the shared handling.
  static intptr_t windowProc(UNativeWindow native, uint32_t message, uintptr_t wParam,
                             intptr_t lParam);

  // Shared with the other windows of the document class and plane.
  // A native window of the document class around the client frame (the window's own
  // coordinates), titled (null: empty); null when it cannot be made.
  static UNativeWindow createClassWindow(uint32_t exStyle, uint32_t style, const URect& frame,
                                         const char* title, UNativeWindow parent);
  // The tooltip control of a native window (destroyed with it).
  static UNativeWindow createToolTipControl(UNativeWindow owner);
  // Puts the window at the front of the document plane and focuses it, unless it is there.
  static void bringToDocumentFront(UWindow* window);
  // Cuts the window from its native window and destroys that (an MDI child through its
  // client); the frame window takes the focus when no window has it then.
  static void destroyNative(UWindow* window);
  // The controller's window mode (the single frame without a controller).
  static int windowMode();

 private:
  UMenuBarLink* menuBar_ = nullptr;
  CmObject* menuBarHolder_ = nullptr;
};
