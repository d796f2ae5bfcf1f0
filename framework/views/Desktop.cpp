/*
 * Files the program's windows in planes, each a list with its front window first, and answers
 * questions about them. Adding and removing go through the planes and announce a change only when
 * a window becomes known or leaves its last plane. Most searches share one walk, from the popup
 * plane down to the document plane, with a match function deciding. Operations that call into
 * windows while walking work on a copy of the list or look it up afresh, since such calls may
 * change it. Screen size, drop handling and closing are also settled here.
 */
#include "framework/views/Desktop.h"

#include <windows.h>

#include <algorithm>
#include <cstring>

#include "framework/base/Text.h"
#include "framework/io/Message.h"
#include "framework/views/Controller.h"
#include "framework/views/Offscreen.h"

bool UWindowPlane::addWindow(UWindow* window) {
  if (!window) return false;
  // Any earlier entry goes first, so a window stands in a plane at most once and adding it again
  // moves it to the front.
  windows_.erase(std::remove(windows_.begin(), windows_.end(), window), windows_.end());
  windows_.insert(windows_.begin(), window);
  return true;
}

bool UWindowPlane::removeWindow(UWindow* window) {
  auto it = std::find(windows_.begin(), windows_.end(), window);
  if (it == windows_.end()) return false;
  windows_.erase(it);
  return true;
}

bool UWindowPlane::bringToFront(UView* view) {
  auto it = std::find(windows_.begin(), windows_.end(), view);
  // Rotating keeps the order of the others: with A, B, C, bringing C forward gives C, A, B. A view
  // that is not in the plane changes nothing, yet the answer is still true.
  if (it != windows_.end()) std::rotate(windows_.begin(), it, it + 1);
  return true;
}

bool UWindowPlane::sendToBack(UView* view) {
  auto it = std::find(windows_.begin(), windows_.end(), view);
  // The mirror case: sending A back in A, B, C gives B, C, A.
  if (it != windows_.end()) std::rotate(it, it + 1, windows_.end());
  return true;
}

bool UWindowPlane::containsView(const UView* view) const {
  return std::find(windows_.begin(), windows_.end(), view) != windows_.end();
}

// {207C074C-5324-41C3-8979-A6F76DA5024D} and the older id that asks for the same service.
const FUID UDesktop::kServiceIid(0x207C074C, 0x532441C3, 0x8979A6F7, 0x6DA5024D);
const FUID UDesktop::kServiceIid2(0x50D9A9D9, 0xA5904D19, 0xA15F7CC8, 0x69D6FCF0);

UDesktop& UDesktop::get() {
  static UDesktop desktop;
  return desktop;
}

UDesktop::UDesktop() : UWindow(getScreenRect(), nullptr, kDocumentPlane) {
  resetBounds();
  for (int i = 0; i < UWindow::kPlaneCount; ++i) {
    // The view tree adopts the creation reference, so planes_ holds plain pointers that stay valid
    // while the planes remain sub-views.
    planes_[i] = new UWindowPlane(getScreenRect());
    UView::addSubView(CmRef<UView>::adopt(planes_[i]));
  }
}

UDesktop::~UDesktop() = default;

// A clone starts with empty planes of its own; no windows are carried over.
CmObject* UDesktop::clone() const { return new UDesktop; }

FResult UDesktop::queryInterface(const FUID& id, void** object) {
  // Both ids lead to the same service. Without a service they fall through to the base class like
  // any other id. The reference added here belongs to the caller.
  if (service_ && (id == kServiceIid || id == kServiceIid2)) {
    service_->addRefThunk();
    *object = service_;
    return kResultOk;
  }
  return CmObject::queryInterface(id, object);
}

URect UDesktop::getScreenRect() {
  // With one monitor this is the client area of a full-screen window; with more it is the
  // rectangle around all of them, whose origin may be negative. A left edge of -1920 and a width
  // of 3840 give a right edge of 1920.
  if (GetSystemMetrics(SM_CMONITORS) <= 1)
    return URect(0, 0, GetSystemMetrics(SM_CXFULLSCREEN), GetSystemMetrics(SM_CYFULLSCREEN));
  const int x = GetSystemMetrics(SM_XVIRTUALSCREEN), y = GetSystemMetrics(SM_YVIRTUALSCREEN);
  return URect(x, y, x + GetSystemMetrics(SM_CXVIRTUALSCREEN),
               y + GetSystemMetrics(SM_CYVIRTUALSCREEN));
}

void UDesktop::updateFrameFromWindow() {
  const URect screen = getScreenRect();
  // Only the size is kept: a screen from -1920 to 1920 becomes a frame from 0 to 3840.
  setFrameOnly(URect(0, 0, screen.getWidth(), screen.getHeight()));
}

UPhysicalDrawDevice* UDesktop::getDrawDevice(UPoint& /*offset*/) { return new UScreen(this); }

void UDesktop::collectViewsOfClass(const char* className, Collector& collector, bool deep) {
  for (UWindowPlane* plane : planes_) {
    // The list is copied, so the walk does not depend on the plane staying unchanged. A window
    // filed in two planes is collected twice.
    const std::vector<UWindow*> windows = plane->getWindows();
    for (UWindow* w : windows) {
      if (!className || w->isKindOf(className)) collector.push_back(w);
      if (deep) w->collectViewsOfClass(className, collector, deep);
    }
  }
}

int UDesktop::tileWindows(bool horizontal, const std::vector<UWindow*>* list,
                          const UWindow* exclude) {
  // A null list stands for the document plane, whereas an empty list given by the caller means
  // nothing to arrange.
  const std::vector<UWindow*>& windows = list ? *list : plane(UWindow::kDocumentPlane);
  if (windows.empty()) return 0;
  return tileChildren(horizontal, &windows, exclude);
}

int UDesktop::cascadeWindows(const std::vector<UWindow*>* list, const UWindow* exclude) {
  const std::vector<UWindow*>& windows = list ? *list : plane(UWindow::kDocumentPlane);
  if (windows.empty()) return 0;
  return cascadeChildren(&windows, exclude);
}

void UDesktop::add(UWindow* window, int plane) {
  bool known = false;
  // This must be asked before the window is added. A window that already stands in some plane is
  // merely refiled, and no change is announced.
  for (const UWindowPlane* p : planes_) known = known || p->containsView(window);
  if (planes_[plane]->addWindow(window) && !known) changed(kWindowsChanged);
}

bool UDesktop::remove(UWindow* window, int plane) {
  if (!planes_[plane]->removeWindow(window)) return false;
  // Checked after the removal, so the change is announced only once no plane holds the window any
  // more.
  bool still = false;
  for (const UWindowPlane* p : planes_) still = still || p->containsView(window);
  if (!still) changed(kWindowsChanged);
  return true;
}

// Takes the window out of the first plane that holds it and returns that plane, or -1. A window in
// two planes stays in the other one.
int UDesktop::removeAnywhere(UWindow* window) {
  for (int plane : {UWindow::kPanelPlane, UWindow::kDocumentPlane, UWindow::kModalPlane,
                    UWindow::kPopupPlane, UWindow::kFullScreenPlane}) {
    if (remove(window, plane)) return plane;
  }
  return -1;
}

UWindow* UDesktop::getFront(int plane) const {
  const auto& list = planes_[plane]->getWindows();
  return list.empty() ? nullptr : list.front();
}

void UDesktop::bringToFront(UWindow* window) {
  for (UWindowPlane* plane : planes_) plane->bringToFront(window);
}

// True for the front window of any plane, so several windows can be in front at once.
bool UDesktop::isFront(const UWindow* window) const {
  for (const UWindowPlane* p : planes_) {
    const auto& list = p->getWindows();
    if (!list.empty() && list.front() == window) return true;
  }
  return false;
}

UWindow* UDesktop::findByNative(UNativeWindow native) const {
  // Without this check, a null handle would match a window that has no native window yet.
  if (!native) return nullptr;
  for (const UWindowPlane* p : planes_) {
    for (UWindow* w : p->getWindows()) {
      if (w->getNativeWindow() == native) return w;
    }
  }
  return nullptr;
}

bool UDesktop::knows(UNativeWindow native) const { return findByNative(native) != nullptr; }

UWindow* UDesktop::windowAt(const UPoint& screen) const {
  for (int plane : {UWindow::kPopupPlane, UWindow::kModalPlane, UWindow::kPanelPlane,
                    UWindow::kFullScreenPlane, UWindow::kDocumentPlane}) {
    for (UWindow* w : planes_[plane]->getWindows()) {
      // The point is converted in place, so each window needs a fresh copy of the screen point.
      UPoint local(screen);
      w->screenToLocal(local);
      if (w->isVisible() && w->hitTest(local)) return w;
    }
  }
  return nullptr;
}

namespace {

// The order every walk over all windows takes.
constexpr int kWalkOrder[] = {UWindow::kPopupPlane, UWindow::kModalPlane, UWindow::kPanelPlane,
                              UWindow::kFullScreenPlane, UWindow::kDocumentPlane};

}  // namespace

bool UDesktop::sendToBack(UWindow* window, int plane) {
  // The plane answers true even for a window it does not hold, so membership has to be tested
  // here.
  if (!planes_[plane]->containsView(window)) return false;
  return planes_[plane]->sendToBack(window);
}

UWindow* UDesktop::getLast(int plane) const {
  const auto& list = planes_[plane]->getWindows();
  return list.empty() ? nullptr : list.back();
}

// Counts entries, so a window filed in two planes counts twice.
int UDesktop::countWindows() const {
  size_t count = 0;
  for (const UWindowPlane* p : planes_) count += p->getWindows().size();
  return int(count);
}

// Returns the first match from the topmost plane down, front to back within a plane. The argument
// is passed to the match function untouched and need only live for the duration of the call.
UWindow* UDesktop::findWindowIf(bool (*match)(UWindow*, const void*),
                                const void* argument) const {
  for (int plane : kWalkOrder) {
    for (UWindow* w : planes_[plane]->getWindows()) {
      if (match(w, argument)) return w;
    }
  }
  return nullptr;
}

UWindow* UDesktop::findWindowByName(const char* name) const {
  return findWindowIf(
      [](UWindow* w, const void* text) {
        return std::strcmp(w->getName().text(), static_cast<const char*>(text)) == 0;
      },
      name ? name : "");
}

// Climbs from a native child control to the window that contains it.
UWindow* UDesktop::findWindowForNative(UNativeWindow native) const {
  for (HWND w = native; w; w = GetParent(w)) {
    if (UWindow* window = findByNative(w)) return window;
    // GetParent returns the owner of a top-level popup, so the climb stops at the first window
    // that is not a child; otherwise a dialog could be taken for its owner's window.
    if (!(GetWindowLongPtrA(w, GWL_STYLE) & WS_CHILD)) break;
  }
  return nullptr;
}

UWindow* UDesktop::findWindowAtScreenPoint(const UPoint& screen) const {
  POINT p{screen.x, screen.y};
  return findWindowForNative(WindowFromPoint(p));
}

// Passes the message to every window still filed when its turn comes; the windows' own answers are
// dropped.
int UDesktop::notify(FMessage& message) {
  for (int plane : kWalkOrder) {
    const std::vector<UWindow*> copy = planes_[plane]->getWindows();
    for (UWindow* w : copy) {
      const auto& list = planes_[plane]->getWindows();
      // An earlier window may have closed this one while handling the message. The pointer is only
      // compared until it is found in the current list, and used after that.
      if (std::find(list.begin(), list.end(), w) != list.end()) w->notify(message);
    }
  }
  return 1;
}

UWindow* UDesktop::findWindowForObject(const CmObject* controller) const {
  // Windows without a controller would otherwise match a null argument.
  if (!controller) return nullptr;
  return findWindowIf([](UWindow* w, const void* c) { return w->getController() == c; }, controller);
}

namespace {

// The first sub-view counts too, so a plain window around a view of the class is found by that
// view's class.
bool isOrHostsKindOf(UWindow* window, const char* className) {
  if (!className || window->isKindOf(className)) return true;
  UView* first = window->getFirstSubView();
  return first && first->isKindOf(className);
}

}  // namespace

UWindow* UDesktop::findWindowByClass(const char* className) const {
  return findWindowIf(
      [](UWindow* w, const void* name) { return isOrHostsKindOf(w, static_cast<const char*>(name)); },
      className);
}

namespace {

// A window of the class (any when null; by itself or its first sub-view) answering 1 to
// "ModelCompare" with the model under the key; without model the class alone decides.
struct ModelMatch {
  const char* className;
  const char* key;
  CmObject* model;
  // When set, this replaces the class test: the window's state key must equal it exactly.
  const char* typeName;

  bool operator()(UWindow* window) const {
    if (typeName) {
      CmText type;
      window->getStateKey(type);
      if (std::strcmp(type.text(), typeName) != 0) return false;
    } else if (className && !isOrHostsKindOf(window, className)) {
      return false;
    }
    if (!model) return true;
    FMessage message("ModelCompare");
    // The key tells the window whether it is asked about one model ("Model") or several
    // ("Models").
    message.setObject(key, model, false);
    return window->notify(message) == 1;
  }
  // Adapts the object to the plain function pointer that the walks take; the match must outlive
  // the walk, which a local in the caller does.
  static bool test(UWindow* window, const void* match) {
    return (*static_cast<const ModelMatch*>(match))(window);
  }
};

}  // namespace

UWindow* UDesktop::findWindowByModel(const char* className, CmObject* model) const {
  const ModelMatch match{className, "Model", model, nullptr};
  return findWindowIf(&ModelMatch::test, &match);
}

UWindow* UDesktop::findWindowByModels(const char* className, CmObject* models) const {
  const ModelMatch match{className, "Models", models, nullptr};
  return findWindowIf(&ModelMatch::test, &match);
}

UWindow* UDesktop::findWindowByTypeName(const char* typeName, CmObject* model) const {
  // Null becomes an empty string so that the type test still applies; left null, it would switch
  // to the class test and match any window.
  const ModelMatch match{nullptr, "Model", model, typeName ? typeName : ""};
  return findWindowIf(&ModelMatch::test, &match);
}

void UDesktop::collectWindowsByModel(const char* className, CmObject* model,
                                     std::vector<UWindow*>& out) const {
  // With a null model the class alone would decide and every window of the class would be
  // collected, so nothing is added instead. The output list is appended to, never cleared.
  if (!model) return;
  const ModelMatch match{className, "Model", model, nullptr};
  collectWindowsIf(&ModelMatch::test, &match, out);
}

void UDesktop::collectWindowsByModels(const char* className, CmObject* models,
                                      std::vector<UWindow*>& out) const {
  if (!models) return;
  const ModelMatch match{className, "Models", models, nullptr};
  collectWindowsIf(&ModelMatch::test, &match, out);
}

void UDesktop::collectWindowsByControllerClass(const char* className,
                                               std::vector<UWindow*>& out) const {
  collectWindowsIf(
      [](UWindow* w, const void* name) {
        CmObject* controller = w->getController();
        // Windows without a controller are left out even when the class is null and any controller
        // will do.
        return controller && (!name || controller->isKindOf(static_cast<const char*>(name)));
      },
      className, out);
}

void UDesktop::collectWindowsIf(bool (*match)(UWindow* window, const void* argument),
                                const void* argument, std::vector<UWindow*>& out) const {
  for (int plane : kWalkOrder) {
    for (UWindow* w : planes_[plane]->getWindows()) {
      if (match(w, argument)) out.push_back(w);
    }
  }
}

void UDesktop::collectWindows(const char* className, std::vector<UWindow*>& out) const {
  collectWindowsIf(
      [](UWindow* w, const void* name) {
        return !name || w->isKindOf(static_cast<const char*>(name));
      },
      className, out);
}

// Closes the windows without asking them, and refuses while a modal window is running.
bool UDesktop::closeAllWindows() {
  if (UController* controller = UController::get()) {
    if (controller->isModal()) return false;
  }
  for (int plane = 0; plane < UWindow::kPlaneCount; ++plane) {
    while (!planes_[plane]->getWindows().empty()) {
      UWindow* front = planes_[plane]->getWindows().front();
      front->close();
      // The removal also makes the loop end: a window that stays filed after close() leaves the
      // list here, and for one already gone this does nothing. The pointer is only compared.
      remove(front, plane);  // a window filed in two planes leaves this one too
    }
  }
  return true;
}

// True when at least one window was found, whatever remains afterwards.
bool UDesktop::closeWindowsOfKind(const char* className) {
  UWindow* window = findWindowByClass(className);
  if (!window) return false;
  // Each round searches afresh, since closing one window may close others. The limit of 1000 ends
  // the loop if closing keeps bringing up new windows of the class.
  for (int closed = 0; window && closed < 1000; ++closed) {
    window->close();
    removeAnywhere(window);
    window = findWindowByClass(className);
  }
  return true;
}

void UDesktop::showPanels(bool show) {
  UController* controller = UController::get();
  // Opening or hiding a panel may refile it, so the walk uses a copy.
  const std::vector<UWindow*> panels = planes_[UWindow::kPanelPlane]->getWindows();
  for (UWindow* panel : panels) {
    if (!show) {
      panel->hide();
      continue;
    }
    UWindow* parent = panel->getParentWindow();
    // A panel that follows its parent is not opened here unless that parent is the current modal
    // window; panels without the flag or without a parent are always opened.
    if ((panel->getStyleFlags() & UWindow::kFollowsParent) && parent &&
        (!controller || parent != controller->getModalWindow()))
      continue;
    panel->open();
  }
}

// Desktop: closing questions and display changes ----------------------------------------------

namespace {

void (*gMonitorReader)() = nullptr;

}  // namespace

// Asks each window in turn and stops at the first refusal. Nothing is closed here, so a refusal
// leaves the windows filed as they were.
bool UDesktop::mayCloseAllWindows() {
  for (int plane = 0; plane < UWindow::kPlaneCount; ++plane) {
    const std::vector<UWindow*> windows = planes_[plane]->getWindows();
    for (UWindow* window : windows) {
      // A window that left the plane during an earlier question is skipped before its pointer is
      // used.
      if (planes_[plane]->containsView(window) && !window->mayClose()) return false;
    }
  }
  return true;
}

void UDesktop::setMonitorReader(void (*reader)()) { gMonitorReader = reader; }

void UDesktop::displayChanged() {
  // The reader runs first, so whatever it updates is in place before the frames are set.
  if (gMonitorReader) gMonitorReader();
  const URect screen = getScreenRect();
  updateFrameFromWindow();
  resetBounds();
  // The planes get the screen rectangle with its origin, unlike the desktop's own frame, which
  // starts at 0, 0.
  for (UWindowPlane* plane : planes_) plane->setFrameOnly(screen);
}

// Desktop: files dropped on the frame window ---------------------------------------------------

namespace {

UDesktopDropHandler gDropHandler;

}  // namespace

void UDesktop::setDropHandler(const UDesktopDropHandler& handler) { gDropHandler = handler; }

// The point plays no part: the handler judges the package alone, and without a handler or a
// package the answer is false.
bool UDesktop::dragOver(const UPoint& /*point*/, CmObject* package) {
  return gDropHandler.canOpen && package && gDropHandler.canOpen(package);
}

// Returns the handler's own result, or 0 when there is no handler or no package.
int UDesktop::drop(const UPoint& /*point*/, CmObject* package) {
  return gDropHandler.open && package ? gDropHandler.open(package) : 0;
}
