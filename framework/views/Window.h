// UWindow: the root of a view tree, tied to one native window (the full window class comes with
// the windows layer). The desktop that files the open windows is in Desktop.h.
#pragma once

#include <cstddef>
#include <vector>

#include "framework/base/Text.h"
#include "framework/views/View.h"

class FAttributes;
class FMessage;
class IValue;
class UBaseView;
class UColor;
class UMenuBarLink;
class UStateKeeper;
class UWindowRegion;
struct UKeyCode;

struct HWND__;
using UNativeWindow = HWND__*;

// Told when a window closes (not owned by the window).
class UWindowCloseListener {
 public:
  virtual void FW_COMCALL windowClosed(FUnknown* window) = 0;

 protected:
  ~UWindowCloseListener() = default;
};

// What windows need of layers built above them; each may be null.
struct UWindowServices {
  // Shows a help topic (the online help); true when shown.
  bool (*showHelp)(const char* topic) = nullptr;
  // Runs the named context menu for a view; true when it was shown (or a view took it).
  bool (*runContextMenu)(UView* view, const char* name) = nullptr;
  // The colours of a native edit control's view (a text cell inside a text display) and the
  // brush to answer; false for other views.
  bool (*editColours)(UView* view, UColor& text, UColor& background, void*& brush) = nullptr;
  // A new OLE drop target (one reference for the caller) whose drag calls go to the view.
  FUnknown* (*createDropTarget)(UView* view) = nullptr;
  // Draws an owner-drawn native button of a view (item: the DRAWITEMSTRUCT); true when drawn.
  bool (*drawOwnerButton)(UView* view, const void* item) = nullptr;
};

// A view behind a native scroll bar child window (found through the bar's user data): the
// common window procedure hands it the bar's scroll codes (code: the low word of wParam,
// position: the high word).
class UNativeScrollReceiver {
 public:
  virtual void onScroll(int code, int position) = 0;

 protected:
  ~UNativeScrollReceiver() = default;
};

// The window as components see it (reached through queryInterface with kInterfaceId).
class IWindow : public FUnknown {
 public:
  static const FUID kInterfaceId;
  // Files the window in its desktop plane.
  virtual FResult FW_COMCALL addToDesktop() = 0;
  // A window object given: this window becomes one of its child windows.
  virtual FResult FW_COMCALL setParentWindow(FUnknown* parent) = 0;
  // Opens (true) or hides the window.
  virtual FResult FW_COMCALL show(bool on) = 0;
  // 0 restores, 1 minimizes, 2 maximizes.
  virtual FResult FW_COMCALL windowState(int32_t kind) = 0;
  virtual FResult FW_COMCALL toFront() = 0;
  virtual const char* FW_COMCALL getTitle() = 0;
  virtual FResult FW_COMCALL setTitle(const char* title) = 0;
  // kResultOk when the window closed, kResultFalse when refused.
  virtual FResult FW_COMCALL requestClose() = 0;
  virtual FResult FW_COMCALL redraw(bool now) = 0;
  virtual FResult FW_COMCALL addCloseListener(UWindowCloseListener* listener) = 0;
  virtual FResult FW_COMCALL removeCloseListener(UWindowCloseListener* listener) = 0;
  // The value of that name of the window's controller (one reference for the caller), or null.
  virtual IValue* FW_COMCALL getControllerValue(const char* name) = 0;

 protected:
  ~IWindow() = default;
};

class UWindow : public UView {
  CM_CLASS(UWindow, UView)
 public:
  // Planes, numbered as the desktop files them.
  enum Plane { kPopupPlane = 0, kModalPlane = 1, kPanelPlane = 2, kFullScreenPlane = 3,
               kDocumentPlane = 4, kPlaneCount = 5 };
  // Style flags given at construction.
  enum Style : uint32_t {
    kSizable = 0x1,
    kMaximizable = 0x4,
    kMinimizable = 0x8,
    kCaptionSystemMenu = 0x10,
    kCaption = 0x20,
    kCaptionOnly = 0x40,
    kNoFocusOnFirstPaint = 0x100,
    kNoBackground = 0x200,
    kSizeGrip = 0x800,
    kSaveSize = 0x1000,
    kSaveLocation = 0x2000,
    kSaveSubViews = 0x4000,
    kSnapDrag = 0x8000,
    kPaintDirect = 0x10000,
    kFillWorkArea = 0x10000000,
    kFollowsParent = 0x20000000,
    kOpacityChangeable = 0x40000000,
    kOwnCaption = 0x80000000u,
  };
  // State flags.
  enum State : uint32_t {
    kDrawn = 0x1,
    kMinimizedState = 0x2,
    kMaximizedState = 0x4,
    kPaintSuspended = 0x10,
    kStateApplied = 0x20,
    kOwnBrush = 0x40,
    kTopmost = 0x80,
    kOpened = 0x100,
  };

  UWindow(const URect& frame = URect(), const char* name = nullptr, int plane = kDocumentPlane);
  UWindow(const URect& frame, uint32_t style, const char* name, int plane);
  ~UWindow() override;

  // The window interface id answers the window interface (a reference added).
  FResult FW_COMCALL queryInterface(const FUID& id, void** object) override;
  IWindow* getWindowInterface() { return &interface_; }
  // The framework window behind an interface of this process (a UWindow or its window
  // interface), else null.
  static UWindow* fromInterface(FUnknown* unknown);

  // The tree's root: the window itself, offset (0, 0), its own shown state.
  UWindow* getWindow() const override { return const_cast<UWindow*>(this); }
  bool getWindowOffset(UPoint& /*point*/) const override { return true; }
  bool isVisible() const override { return shown_ && (getFlags() & kVisible) != 0; }
  bool isInShownWindow() const override { return shown_; }
  bool isPaintSuspended() const override { return (windowState_ & kPaintSuspended) != 0; }
  void setPaintSuspended(bool on) { setState(kPaintSuspended, on); }
  // Marks the saved state as applied: open then leaves size, location, opacity and sub-views.
  void setStateApplied() { setState(kStateApplied, true); }
  // Window coordinates; the native window's InvalidateRect / ValidateRect.
  int invalidateRect(const URect& rect) override;
  int validateRect(const URect& rect) override;
  bool show() override { return open(); }
  bool hide() override;
  int notify(FMessage& message) override;
  bool setActive(bool state) override;
  void setName(const char* text) override;

  // F1 (without modifiers or with Shift, Alt and Ctrl) shows the help topic; the
  // context-menu key runs "Popup Menu" for the focus view (or the window).
  bool onKeyDown(const UKeyCode& key) override;
  // The right button alone walks to the deepest view under the point: a view on the way that
  // takes right clicks (kRightClicks) gets the click down the tree; else the controller is
  // asked with "RightMouseClick", then "Popup Menu" runs for the deepest view. Other buttons go
  // down the view tree.
  bool onMouseDown(const UPoint& point) override;
  // The window snapper's edge cursors when the mouse enters over a window edge.
  bool onMouseEnter(const UPoint& point) override;

  virtual void drawActive(bool state);
  virtual void setActiveWindow(bool state);
  // Shows the window, applying the state saved under its state key the first time.
  virtual bool open();
  // Stores the state of an opened window, closes the child windows, leaves the desktop.
  virtual void close();
  // The close box: asks canClose, the controller ("MsgCloseRequest", -1 refuses) and the
  // child windows, then closes; false when refused.
  virtual bool requestClose();
  virtual bool canClose();
  // Asks as requestClose does (canClose, "MsgCloseRequest", the child windows) without closing.
  bool mayClose();
  virtual void activate();
  virtual void deactivate();
  virtual void setMinimized(bool state);
  virtual void setMaximizedState(bool state);
  virtual void minimize(bool state);
  virtual void maximize(bool state);
  virtual void toFront();
  // Its own device, else a screen device on the native window, made on first use and kept.
  UPhysicalDrawDevice* getDrawDevice(UPoint& offset) override;
  const UBrush& getBackgroundBrush() const override { return background_; }
  void setBackgroundBrush(const UBrush& brush) {
    background_ = brush;
    setState(kOwnBrush, true);
  }
  // Paints the invalid area now (true) or leaves it to the next paint message.
  virtual void paint(bool now);
  // The WM_PAINT path: the update area filled with the background (unless kNoBackground) and
  // drawn straight onto the paint context.
  void paintUpdate();

  // Geometry: client size and window position, size limits (min width, min height, max width,
  // max height; entries not above 0 are kept), the zoom frame of a maximized window.
  virtual UPoint getSize() const;
  virtual void setSize(const UPoint& size);
  virtual UPoint getPosition() const;
  // Keeps the window on the desktop unless the no-clamp switch is on.
  virtual void moveTo(const UPoint& position);
  virtual void setSizeLimits(const URect& limits);
  const URect& getSizeLimits() const { return sizeLimits_; }
  void setZoomFrame(const URect& frame) { zoomFrame_ = frame; }
  const URect& getZoomFrame() const { return zoomFrame_; }
  virtual void centerOnDesktop();
  void updateFrameFromWindow() override;
  void resetBounds() override;
  void resizeSubViews(const URect& oldBounds) override;
  // After the native window was sized: frame and bounds follow it, and the sub-views are
  // resized for what WM_SIZE left (it usually resized them already).
  void followNativeSize();
  virtual void sizeStart();
  virtual void sizeEnd();
  virtual bool sizing(URect& /*proposed*/) { return true; }
  void setTopmost(bool on);
  void setMaximizable(bool on);
  // Tiles or cascades the native windows of the list (default: the child windows), at most
  // 128, skipping exclude.
  int tileChildren(bool horizontal, const std::vector<UWindow*>* list = nullptr,
                   const UWindow* exclude = nullptr);
  int cascadeChildren(const std::vector<UWindow*>* list = nullptr,
                      const UWindow* exclude = nullptr);
  static void setNoClamp(bool on);
  virtual int getCaptionHeight() const { return 20; }
  virtual bool createNativeWindow() { return false; }
  // Whether the kind shows in a native window made when it is built: open reports failure
  // while that one is missing (it could not be made).
  virtual bool needsNativeWindow() const { return false; }
  // Registers the drop target the services make for this window with the native window (the
  // registration holds it; WM_DESTROY revokes it); false without native window or target.
  bool registerDropTarget();

  // The size grip of a window with kSizable and kSizeGrip: a native size box in the lower right
  // corner, made by createSizeGrip (null for other windows), hidden while maximized.
  UNativeWindow createSizeGrip();
  UNativeWindow getSizeGrip() const { return sizeGrip_; }
  bool hasSizeGripStyle() const { return hasStyle(kSizable | kSizeGrip); }
  // Places the grip for the client size (width, height) or hides it while maximized.
  void placeSizeGrip(int width, int height, bool maximized);
  // The corner square a drawn grip takes: the scheme's grip size when larger than the system
  // scroll bar, else empty.
  bool getSizeGripCorner(URect& out) const;

  // Child windows (not owned).
  void addChildWindow(UWindow* child);
  void removeChildWindow(UWindow* child);
  // The bar whose window list holds the children of the window (null: a window of none):
  // its own bar in the single-frame mode, else the application's.
  static UMenuBarLink* windowListBar(const UWindow* parent);
  UWindow* getParentWindow() const { return parentWindow_; }
  const std::vector<UWindow*>& getChildWindows() const { return children_; }

  // State saved in the defaults group of the state key (the class name when none is set).
  void setStateKey(const char* key, int32_t instance = 0) {
    stateKey_.assign(key ? key : "");
    stateInstance_ = instance;
  }
  void getStateKey(CmTextBase& out) const;
  int32_t getStateInstance() const { return stateInstance_; }
  // "Position", "Size", "Minimized", "Maximized", "Opacity" by the style flags.
  void saveAttributes(FAttributes& attributes);
  void loadAttributes(FAttributes& attributes);
  // Program-wide switches: closing while a modal loop runs; Shift held while sizing.
  static bool setCloseDuringModal(bool on);
  static bool isCloseDuringModal();
  // The cascade switch: while set, minimizing or restoring a window does the same to its child
  // windows. Answers the old state.
  static bool setCascade(bool on);
  static bool isCascade();
  // While set, windows take mouse input although a modal window runs; answers the old state.
  static bool setModalExceptionFlag(bool on);
  static bool isModalExceptionFlag();
  static bool setShiftWhileSizing(bool on);
  static bool isShiftWhileSizing();
  // The layout-restore switch, set by the window manager while it restores a layout: windows
  // then open without activating themselves and their active-look changes post nothing.
  static bool setLayoutRestoring(bool on);
  static bool isLayoutRestoring();

  uint32_t getStyleFlags() const { return style_; }
  uint32_t getStateFlags() const { return windowState_; }
  bool isMaximized() const { return (windowState_ & kMaximizedState) != 0; }
  UNativeWindow getNativeWindow() const { return native_; }
  void setNativeWindow(UNativeWindow native) { native_ = native; }
  UNativeWindow getToolTipWindow() const { return tooltip_; }
  void setToolTipWindow(UNativeWindow tooltip) { tooltip_ = tooltip; }
  UView* getFocusView() const { return focusView_; }
  void setFocusView(UView* view) { focusView_ = view; }
  CmObject* getController() const { return controller_; }
  void setController(CmObject* controller) { controller_ = controller; }
  // The window's only sub-view when it is a base view, else null.
  UBaseView* hostedBaseView() const;
  // Sends a message with the attribute "Window" to the controller; 0 without one.
  int sendToController(const char* name);
  int getPlane() const { return plane_; }
  bool isMinimized() const { return (windowState_ & kMinimizedState) != 0; }
  bool keepsFocus() const { return keepFocus_; }
  void setKeepsFocus(bool on) { keepFocus_ = on; }
  bool isPopup() const { return plane_ == kPopupPlane; }
  bool isFullScreen() const { return plane_ == kFullScreenPlane; }

  // The window's own menu bar (not owned): WM_COMMAND of no control and WM_MENUSELECT go there.
  void setMenuBar(UMenuBarLink* menuBar) { menuBar_ = menuBar; }
  UMenuBarLink* getMenuBar() const { return menuBar_; }
  void setHelpTopic(const char* topic) { helpTopic_.assign(topic ? topic : ""); }
  const CmText& getHelpTopic() const { return helpTopic_; }
  static void setServices(const UWindowServices& services);
  static const UWindowServices& getServices();
  // Run once each, with the window, when it closes; the list is emptied then.
  void addCloseListener(UWindowCloseListener* listener);
  void removeCloseListener(UWindowCloseListener* listener);

  // A native control that stands for a view: its user data and the framework's view mark.
  static void bindNativeControl(UNativeWindow control, UView* view);
  // The view of a native control bound above; null for any other window.
  static UView* viewOfNativeControl(UNativeWindow control);

  // Ties the native window to this object (GWLP_USERDATA plus the framework's own mark).
  void bindNativeWindow(UNativeWindow native);
  // Cuts the tie: the native window's user data and mark are cleared.
  void unbindNativeWindow();
  // The framework window of a native window; nullptr for windows the framework did not make,
  // whatever their GWLP_USERDATA holds.
  static UWindow* fromNative(UNativeWindow native);

  // The window's outline: one reference kept (null gives back the rectangle), applied now and
  // after each resize.
  void setWindowRegion(UWindowRegion* region);
  UWindowRegion* getWindowRegion() const { return region_; }

  // Opacity in [0, 1] (NaN counts as 1); below 1 the native window becomes layered.
  virtual void setOpacity(float opacity);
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

 protected:
  void setState(uint32_t bits, bool on) {
    windowState_ = on ? (windowState_ | bits) : (windowState_ & ~bits);
  }
  bool hasStyle(uint32_t bits) const { return (style_ & bits) == bits; }
  // A copy starts without native windows.
  void forgetNativeWindows() {
    native_ = nullptr;
    tooltip_ = nullptr;
    sizeGrip_ = nullptr;
    screen_ = nullptr;
    region_ = nullptr;
  }
  bool savesOpacity() const { return hasStyle(kOpacityChangeable | kCaption); }

 private:
  void applySavedState();
  void storeState();
  // The controller's keeper of extra window state, when it has one.
  UStateKeeper* getStateKeeper() const;
  // A panel's "Location" is kept in MDI-client coordinates in the MDI-frame mode: converts to
  // screen (or back); false, leaving the point, otherwise.
  bool mdiPanelPoint(UPoint& point, bool toScreen) const;

  class Interface final : public IWindow {
   public:
    // The owner is found by the member's distance from it, which a copied window keeps.
    explicit Interface(UWindow& owner)
        : distance_(reinterpret_cast<char*>(this) - reinterpret_cast<char*>(&owner)) {}
    FResult FW_COMCALL queryInterface(const FUID& id, void** object) override;
    uint32_t FW_COMCALL addRefThunk() override { return owner().addRefThunk(); }
    uint32_t FW_COMCALL releaseThunk() override { return owner().releaseThunk(); }
    FResult FW_COMCALL addToDesktop() override;
    FResult FW_COMCALL setParentWindow(FUnknown* parent) override;
    FResult FW_COMCALL show(bool on) override;
    FResult FW_COMCALL windowState(int32_t kind) override;
    FResult FW_COMCALL toFront() override;
    const char* FW_COMCALL getTitle() override;
    FResult FW_COMCALL setTitle(const char* title) override;
    FResult FW_COMCALL requestClose() override;
    FResult FW_COMCALL redraw(bool now) override;
    FResult FW_COMCALL addCloseListener(UWindowCloseListener* listener) override;
    FResult FW_COMCALL removeCloseListener(UWindowCloseListener* listener) override;
    IValue* FW_COMCALL getControllerValue(const char* name) override;

   private:
    UWindow& owner() { return *reinterpret_cast<UWindow*>(reinterpret_cast<char*>(this) - distance_); }
    std::ptrdiff_t distance_;
  };

  Interface interface_{*this};
  UNativeWindow native_ = nullptr;
  UNativeWindow tooltip_ = nullptr;
  UNativeWindow sizeGrip_ = nullptr;
  UMenuBarLink* menuBar_ = nullptr;
  CmText helpTopic_;
  std::vector<UWindowCloseListener*> closeListeners_;
  UPhysicalDrawDevice* screen_ = nullptr;
  UWindowRegion* region_ = nullptr;
  UBrush background_;
  UView* focusView_ = nullptr;
  CmObject* controller_ = nullptr;
  UWindow* parentWindow_ = nullptr;
  std::vector<UWindow*> children_;
  URect sizeLimits_{80, 20, 10000, 10000};
  URect zoomFrame_;
  CmText stateKey_;
  int32_t stateInstance_ = 0;
  int plane_;
  uint32_t style_ = 0;
  uint32_t windowState_ = 0;  // paint suspension starts at open for native windows
  bool shown_ = false;
  bool filed_ = false;  // put in its plane through the window interface
  bool keepFocus_ = false;
  float opacity_ = 1.0f;
};

// The UPoint entry of that name (copied out); false when there is none.
bool readPointAttribute(FAttributes& attributes, const char* name, UPoint& out);
// Posts "closeWindow" to the target through the program's messenger; true.
bool postCloseWindow(CmObject* target);
// A modal dialog is updated with a switched-on value of tag 1 (hint 1); a pop-up window is
// posted "closeWindow". True for those two, false for anything else or null.
bool closeDialogOrPopup(UWindow* window);

// The window procedures' shared handling; -1: not consumed (DefWindowProcA follows).
intptr_t commonWindowProc(UNativeWindow native, uint32_t message, uintptr_t wParam,
                          intptr_t lParam);
// The mouse wheel: "Wheel" with "Distance" to the edit view, else to the views under the point
// from the innermost outwards; true when one took it.
bool dispatchWheel(UNativeWindow native, uintptr_t wParam, intptr_t lParam);
// Tooltip tools of a window's views (need the window's tooltip window).
bool addToolTip(UWindow* window, UView* view, const char* text);
bool removeToolTip(UWindow* window, UView* view);
void activateToolTips(UWindow* window, bool on);
