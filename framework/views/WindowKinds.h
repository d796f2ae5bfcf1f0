// Window kinds with their own native classes: UPanel (a tool window owned by the frame window),
// UFullScreenWindow (a borderless window over the screen), UChildWindow (framework views inside
// a native window supplied from outside) and UTransparentWindow (no native window; follows a
// host view).
#pragma once

#include "framework/views/Window.h"

class UDrawPort;

// Registers the framework window class of that name when it is not registered yet; false for
// names the framework does not know.
bool ensureFrameworkWindowClass(const char* name);
// The class names ensureFrameworkWindowClass knows, null-terminated.
const char* const* frameworkWindowClassNames();
// The document class's procedure above the shared handling, installed by the document windows;
// null: the shared handling only.
using UWindowProcHook = intptr_t (*)(UNativeWindow native, uint32_t message, uintptr_t wParam,
                                     intptr_t lParam);
void setDocumentWindowProc(UWindowProcHook proc);
// A framework tooltip control owned by the window (the caller destroys it), or null.
UNativeWindow createFrameworkToolTip(UNativeWindow owner);

class UPanel : public UWindow {
  CM_CLASS_NAME(UPanel, UWindow)
 public:
  static constexpr const char* kClassName = "QuorvanixPanelWindowClass";
  // An empty name titles the panel "Panel".
  UPanel(const URect& frame, uint32_t style, const char* name);
  ~UPanel() override;
  void activate() override;
  void deactivate() override { setActive(false); }
  // Keeps the position; not clamped to the size limits.
  void setSize(const UPoint& size) override;
  bool createNativeWindow() override;
  bool needsNativeWindow() const override { return true; }
  int getCaptionHeight() const override;
};

class UFullScreenWindow : public UWindow {
  CM_CLASS_NAME(UFullScreenWindow, UWindow)
 public:
  static constexpr const char* kClassName = "QuorvanixFullScreenWindowClass";
  static constexpr uint32_t kHideCursor = 0x1;
  // The style flags are the argument's low 16 bits, sign-extended.
  explicit UFullScreenWindow(int style);
  ~UFullScreenWindow() override;
  bool createNativeWindow() override;
  bool needsNativeWindow() const override { return true; }
};

class UChildWindow : public UWindow {
  CM_CLASS_NAME(UChildWindow, UWindow)
 public:
  static constexpr const char* kClassName = "QuorvanixChildWindowClass";
  // The native window is made here, a child of parent (which gets WS_CLIPCHILDREN).
  UChildWindow(UNativeWindow parent, const URect& frame, uint32_t style, const char* name);
  ~UChildWindow() override;
  bool needsNativeWindow() const override { return true; }
  const UPoint& getRequestedSize() const { return requested_; }

 private:
  UPoint origin_;
  UPoint requested_;
};

class UTransparentWindow : public UWindow {
  CM_CLASS_NAME(UTransparentWindow, UWindow)
 public:
  static constexpr int32_t kHintHostChanged = 11;
  UTransparentWindow(const URect& frame, uint32_t style, int flag);
  // Follows the host: the host's frame clipped by its ancestors, at the host's screen position.
  UTransparentWindow(UView* host, uint32_t style);
  ~UTransparentWindow() override;
  int notify(FMessage& message) override;
  void update(CmObject* changed, int32_t hint) override;
  bool draw(const URect& updateRect) override;
  bool createNativeWindow() override { return false; }
  // Follows the host's place; redraw as for setFrameRect.
  virtual void checkSize(bool redraw);
  virtual void drawTransparent(UDrawPort& /*port*/, const URect& /*rect*/) {}
  UView* getHost() const { return host_; }
  bool isHostFlag() const { return flag_ != 0; }

 private:
  bool wantedFrame(URect& out) const;

  UView* host_ = nullptr;
  uint8_t flag_ = 0;
};
