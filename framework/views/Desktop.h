// UDesktop: the registry of open windows by plane, front first. UWindowPlane: one of its planes.
// UDesktopDropHandler: what the desktop does with files dropped on the frame window.
#pragma once

#include <vector>

#include "framework/views/Window.h"

// One plane of the desktop: its windows front first. The plane holds no references, is not the
// windows' parent and sends them no attach/detach notice.
class UWindowPlane : public UView {
  CM_CLASS_NAME(UWindowPlane, UView)
 public:
  explicit UWindowPlane(const URect& frame = URect()) : UView(frame, nullptr) {}
  // Puts a window at the front (again), holding no reference; false for null.
  bool addWindow(UWindow* window);
  // False when the plane does not hold the window.
  bool removeWindow(UWindow* window);
  // Move a window the plane holds; others leave the order as it is.
  bool bringToFront(UView* view) override;
  bool sendToBack(UView* view) override;
  bool containsView(const UView* view) const override;
  const std::vector<UWindow*>& getWindows() const { return windows_; }

 private:
  friend class UDesktop;
  std::vector<UWindow*> windows_;
};

// What the desktop does with a drag package dropped on the frame window (the editing library
// installs it): whether the application can open one of its files, and opening them (2 when
// one opened, else 0).
struct UDesktopDropHandler {
  bool (*canOpen)(CmObject* package) = nullptr;
  int (*open)(CmObject* package) = nullptr;
};

// The root of the top-level windows: a window without a native window whose frame is the
// screen rectangle and whose sub-views are the five planes. One per program, never released.
class UDesktop : public UWindow {
  CM_CLASS_NAME(UDesktop, UWindow)
 public:
  // The hint of the desktop's change notice when a window joins or leaves its planes.
  static constexpr int32_t kWindowsChanged = 0x40;
  static UDesktop& get();
  UDesktop();
  ~UDesktop() override;
  CmObject* clone() const override;
  int addRef() override { return 1; }
  int release() override { return 1; }
  // The two service ids answer the installed service interface.
  FResult FW_COMCALL queryInterface(const FUID& id, void** object) override;
  static const FUID kServiceIid;
  static const FUID kServiceIid2;
  // The service object the editing library installs (not counted); null removes it.
  void setServiceInterface(FUnknown* service) { service_ = service; }
  FUnknown* getServiceInterface() const { return service_; }

  void close() override {}
  // Frame (0, 0, width, height) of the screen.
  void updateFrameFromWindow() override;
  // A new screen device on the whole display (the caller's; the display DC is not held).
  UPhysicalDrawDevice* getDrawDevice(UPoint& offset) override;
  void collectViewsOfClass(const char* className, Collector& collector, bool deep) override;
  // Files dragged onto the frame window: the desktop takes every drag; a drop is possible when
  // the application can open one of the files.
  bool acceptDrag(const UPoint& /*point*/, CmObject* /*package*/) override { return true; }
  bool dragLeave(const UPoint& /*point*/, CmObject* /*package*/) override { return true; }
  bool dragOver(const UPoint& point, CmObject* package) override;
  int drop(const UPoint& point, CmObject* package) override;
  static void setDropHandler(const UDesktopDropHandler& handler);
  // The screen rectangle: the full-screen client area with one monitor, else the virtual
  // screen.
  static URect getScreenRect();

  UWindowPlane* getPlaneView(int index) const { return planes_[index]; }
  UWindowPlane* getPlane0() const { return planes_[UWindow::kPopupPlane]; }
  UWindowPlane* getPlane1() const { return planes_[UWindow::kModalPlane]; }
  UWindowPlane* getPanelPlane() const { return planes_[UWindow::kPanelPlane]; }
  UWindowPlane* getFullScreenPlane() const { return planes_[UWindow::kFullScreenPlane]; }
  UWindowPlane* getDocumentPlane() const { return planes_[UWindow::kDocumentPlane]; }

  using UWindow::bringToFront;
  using UWindow::sendToBack;
  // Both tell the dependents (kWindowsChanged) when the window joins or leaves the desktop.
  void add(UWindow* window, int plane);
  bool remove(UWindow* window, int plane);
  // The first plane (panel, document, modal, pop-up, full-screen) that holds it; -1 when none.
  int removeAnywhere(UWindow* window);
  UWindow* getFront(int plane) const;
  void bringToFront(UWindow* window);
  bool isFront(const UWindow* window) const;
  bool knows(UNativeWindow native) const;
  UWindow* findByNative(UNativeWindow native) const;
  UWindow* findWindowByHandle(UNativeWindow native) const { return findByNative(native); }
  // The frontmost shown window whose frame (screen coordinates) holds the point.
  UWindow* windowAt(const UPoint& screen) const;
  const std::vector<UWindow*>& plane(int index) const { return planes_[index]->getWindows(); }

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
  int notify(FMessage& message) override;

  // The planes' front (and back) windows.
  UWindow* getFirstDocumentWindow() const { return getFront(UWindow::kDocumentPlane); }
  UWindow* getFirstPanel() const { return getFront(UWindow::kPanelPlane); }
  UWindow* getLastPanel() const { return getLast(UWindow::kPanelPlane); }
  UWindow* getModalPlane() const { return getFront(UWindow::kModalPlane); }
  UWindow* getFirstFullScreenWindow() const { return getFront(UWindow::kFullScreenPlane); }
  // The window whose controller is exactly this object.
  UWindow* findWindowForObject(const CmObject* controller) const;
  // The first window of the class or whose first sub-view is of it.
  UWindow* findWindowByClass(const char* className) const;
  // Without model as findWindowByClass; with one, the first window of the class (any when
  // null) answering 1 to "ModelCompare" with "Model" (or "Models": a container).
  UWindow* findWindowByModel(const char* className, CmObject* model) const;
  UWindow* findWindowByModels(const char* className, CmObject* models) const;
  // The window whose type name (its state key) is the text and, with a model, that answers
  // 1 to "ModelCompare".
  UWindow* findWindowByTypeName(const char* typeName, CmObject* model) const;
  // Every window the predicate accepts, in walk order.
  void collectWindowsIf(bool (*match)(UWindow* window, const void* argument),
                        const void* argument, std::vector<UWindow*>& out) const;
  // Every window of the class (every window when null), in walk order.
  void collectWindows(const char* className, std::vector<UWindow*>& out) const;
  // Every window matching as findWindowByModel(s); nothing without a model.
  void collectWindowsByModel(const char* className, CmObject* model,
                             std::vector<UWindow*>& out) const;
  void collectWindowsByModels(const char* className, CmObject* models,
                              std::vector<UWindow*>& out) const;
  // Every window with a controller of the class (any class when null).
  void collectWindowsByControllerClass(const char* className, std::vector<UWindow*>& out) const;
  // Closes every window, plane by plane front first; false (closing nothing) while a modal
  // window runs.
  bool closeAllWindows();
  // Closes windows of the class one by one, at most 1000; false when there was none.
  bool closeWindowsOfKind(const char* className);
  // Hides or shows every panel; a panel that follows its parent shows only without parent or
  // when the parent is the controller's modal window.
  void showPanels(bool show);
  // The front windows of the document plane when the list is null (0 when it is empty).
  int tileWindows(bool horizontal, const std::vector<UWindow*>* list, const UWindow* exclude);
  int cascadeWindows(const std::vector<UWindow*>* list, const UWindow* exclude);
  // True when every window agrees that it may close (mayClose); asks none after a refusal.
  bool mayCloseAllWindows();
  // The display changed: the monitors are read again (through the installed reader), then the
  // frame and the planes take the new screen rectangle.
  void displayChanged();
  static void setMonitorReader(void (*reader)());

 private:
  std::vector<UWindow*>& windowsOf(int plane) { return planes_[plane]->windows_; }

  UWindowPlane* planes_[UWindow::kPlaneCount] = {};
  FUnknown* service_ = nullptr;
};
