// UWindow: the root of a view tree, tied to one native window (the full window class comes with
// the windows layer). UDesktop: the registry of open windows by plane, front first.
#pragma once

#include <vector>

#include "framework/views/View.h"

struct HWND__;
using UNativeWindow = HWND__*;

class UWindow : public UView {
  CM_CLASS(UWindow, UView)
 public:
  enum Plane { kDocumentPlane = 0, kModalPlane = 1, kPanelPlane = 2, kPopupPlane = 3,
               kFullScreenPlane = 4, kPlaneCount = 5 };
  static constexpr uint32_t kPaintSuspended = 0x10;

  UWindow(const URect& frame = URect(), const char* name = nullptr, int plane = kDocumentPlane);
  ~UWindow() override;

  // The tree's root: the window itself, offset (0, 0), its own shown state.
  UWindow* getWindow() const override { return const_cast<UWindow*>(this); }
  bool getWindowOffset(UPoint& /*point*/) const override { return true; }
  bool isVisible() const override { return shown_ && (getFlags() & kVisible) != 0; }
  bool isInShownWindow() const override { return shown_; }
  bool isPaintSuspended() const override { return (windowState_ & kPaintSuspended) != 0; }
  void setPaintSuspended(bool on) {
    windowState_ = on ? (windowState_ | kPaintSuspended) : (windowState_ & ~kPaintSuspended);
  }
  // Window coordinates; the native window's InvalidateRect / ValidateRect.
  int invalidateRect(const URect& rect) override;
  int validateRect(const URect& rect) override;

  virtual void drawActive(bool state);
  virtual void setActiveWindow(bool state);
  // Shown: the whole visible tree is attached; hidden: detached.
  virtual void open();
  virtual void close();
  virtual void setMinimized(bool state) { minimized_ = state; }
  // Its own device, else a screen device on the native window, made on first use and kept.
  UPhysicalDrawDevice* getDrawDevice(UPoint& offset) override;
  const UBrush& getBackgroundBrush() const override { return background_; }
  void setBackgroundBrush(const UBrush& brush) { background_ = brush; }
  // Paints the invalid area now (true) or leaves it to the next paint message.
  virtual void paint(bool now);

  UNativeWindow getNativeWindow() const { return native_; }
  void setNativeWindow(UNativeWindow native) { native_ = native; }
  UView* getFocusView() const { return focusView_; }
  void setFocusView(UView* view) { focusView_ = view; }
  CmObject* getController() const { return controller_; }
  void setController(CmObject* controller) { controller_ = controller; }
  int getPlane() const { return plane_; }
  bool isMinimized() const { return minimized_; }
  bool keepsFocus() const { return keepFocus_; }
  void setKeepsFocus(bool on) { keepFocus_ = on; }
  bool isPopup() const { return plane_ == kPopupPlane; }
  bool isFullScreen() const { return plane_ == kFullScreenPlane; }

  // Ties the native window to this object (GWLP_USERDATA plus the framework's own mark).
  void bindNativeWindow(UNativeWindow native);
  // The framework window of a native window; nullptr for windows the framework did not make,
  // whatever their GWLP_USERDATA holds.
  static UWindow* fromNative(UNativeWindow native);

  // Opacity in [0, 1] (NaN counts as 1); below 1 the native window becomes layered.
  void setOpacity(float opacity);
  float getOpacity() const { return opacity_; }
  // White removes the colour key; other colours key a window that is not yet layered.
  void setTransparentColor(const UColor& color);
  // The system menu's "Opacity" pop-up: 100 % to 10 % as commands 100 to 109.
  static constexpr int kOpacityCommandFirst = 100;
  static constexpr int kOpacityCommandLast = 109;
  void addOpacityMenu();
  // Runs an opacity command; false for other ids.
  bool doOpacityCommand(int id);
  // Whether the layered-window functions were found in USER32.
  static bool layeredWindowsAvailable();

 private:
  UNativeWindow native_ = nullptr;
  UPhysicalDrawDevice* screen_ = nullptr;
  UBrush background_;
  UView* focusView_ = nullptr;
  CmObject* controller_ = nullptr;
  int plane_;
  uint32_t windowState_ = 0;
  bool shown_ = false;
  bool minimized_ = false;
  bool keepFocus_ = false;
  float opacity_ = 1.0f;
};

// Windows by plane, front window first. Holds no references: windows remove themselves.
class UDesktop {
 public:
  static UDesktop& get();
  void add(UWindow* window, int plane);
  bool remove(UWindow* window, int plane);
  // The first plane (panel, document, modal, pop-up, full-screen) that holds it; -1 when none.
  int removeAnywhere(UWindow* window);
  UWindow* getFront(int plane) const;
  void bringToFront(UWindow* window);
  bool isFront(const UWindow* window) const;
  bool knows(UNativeWindow native) const;
  UWindow* findByNative(UNativeWindow native) const;
  // The frontmost shown window whose frame (screen coordinates) holds the point.
  UWindow* windowAt(const UPoint& screen) const;
  const std::vector<UWindow*>& plane(int index) const { return planes_[index]; }

  // Moves a window the plane holds to its back; false when the plane does not hold it.
  bool sendToBack(UWindow* window, int plane);
  UWindow* getLast(int plane) const;
  int countWindows() const;
  // Walks pop-ups, modal, panels, full-screen, documents; each plane front to back.
  UWindow* findWindowIf(bool (*match)(UWindow* window, const void* argument),
                        const void* argument) const;
  UWindow* findWindowByName(const char* name) const;
  // The framework window of the native window, else of the nearest non-child ancestor
  // reached through WS_CHILD windows; nullptr when none.
  UWindow* findWindowForNative(UNativeWindow native) const;
  UWindow* findWindowAtScreenPoint(const UPoint& screen) const;
  // Sends the message to every window still in its plane when its turn comes; answers 1.
  int notify(FMessage& message);

 private:
  std::vector<UWindow*> planes_[UWindow::kPlaneCount];
};
