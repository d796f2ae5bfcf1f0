/*
 * Moves and resizes windows with the mouse, in two different ways. A move is spread over calls:
 * beginMove records the grab offset and sets kMoving, moveWindow places the window while that flag
 * is set, and endMove clears it. A resize runs to its end inside resizeLoop, which polls the mouse
 * until the buttons are up or Esc is pressed. mouseDown tries the resize first and then the move;
 * USizeHandle enters resizeLoop directly through the one mover kept in gMover.
 */
#include "framework/lists/WindowMover.h"

#include <windows.h>

#include <algorithm>

#include "framework/views/Controller.h"
#include "framework/views/Cursor.h"
#include "framework/views/Desktop.h"
#include "framework/views/Window.h"

namespace window_mover {

UWindowMover* gMover = nullptr;

URect windowRect(UWindow* window) {
  RECT r{};
  if (!window->getNativeWindow() || !GetWindowRect(window->getNativeWindow(), &r)) return window->getFrameRect();
  return URect(r.left, r.top, r.right, r.bottom);
}

void setWindowRect(UWindow* window, const URect& rect) {
  // The flags leave the stacking order and the active window as they are, since this runs at each
  // step of a drag.
  if (HWND native = window->getNativeWindow())
    SetWindowPos(native, nullptr, rect.left, rect.top, rect.getWidth(), rect.getHeight(),
                 SWP_NOZORDER | SWP_NOACTIVATE);
}

void showZoneCursor(UController* controller, int zoneX, int zoneY, UView* view) {
  const int id = UWindowMover::cursorIdFor(zoneX, zoneY);
  if (controller && id) controller->setCursor(getResourceCursor(id), view);
}

// One axis of a resize: the dragged edge follows the mouse, then the extent is kept within the
// limits by moving the dragged edge again.
void resizeAxis(int zone, int32_t delta, int32_t startLow, int32_t startHigh, int32_t minimum,
                int32_t maximum, int32_t& low, int32_t& high) {
  // A limit of 0 or less means none. With low 100, high 300, zone -1, delta 150 and minimum 100,
  // low becomes 250, the extent 50 is raised to 100 and low returns to 200 while high stays. In
  // zone 0 nothing follows the mouse, yet an extent outside the limits is still corrected, by
  // moving high. The maximum is applied last and wins over a larger minimum.
  low = startLow;
  high = startHigh;
  if (zone < 0) low += delta;
  if (zone > 0) high += delta;
  const int32_t extent = high - low;
  int32_t wanted = extent;
  if (minimum > 0 && wanted < minimum) wanted = minimum;
  if (maximum > 0 && wanted > maximum) wanted = maximum;
  if (wanted == extent) return;
  if (zone < 0)
    low = high - wanted;
  else
    high = low + wanted;
}

}  // namespace window_mover

bool UWindowMover::isResizable(UWindow* window) {
  return window && (window->getStyleFlags() & kResizableStyle) == kResizableStyle;
}

bool UWindowMover::isMovable(UWindow* window) {
  return window && (window->getStyleFlags() & kMovableStyle) != 0;
}

int UWindowMover::cursorIdFor(int zoneX, int zoneY) {
  if (zoneX == 0 && zoneY == 0) return 0;
  if (zoneY == 0) return 5;
  if (zoneX == 0) return 6;
  // Equal signs are the top-left and bottom-right corners, which share one diagonal; the other two
  // corners get 8.
  return zoneX == zoneY ? 7 : 8;
}

void UWindowMover::getZones(UWindow* window, const UPoint& point, int& zoneX, int& zoneY) const {
  const URect r = window_mover::windowRect(window);
  const int32_t width = r.getWidth(), height = r.getHeight();
  // With a width of 200 and an edge of 5, x from 0 to 4 gives -1, 5 to 195 gives 0 and 196 upwards
  // gives 1. Points beyond the window count as its nearest edge.
  zoneX = point.x < edgeSize_.x ? -1 : point.x > width - edgeSize_.x ? 1 : 0;
  zoneY = point.y < edgeSize_.y ? -1 : point.y > height - edgeSize_.y ? 1 : 0;
}

bool UWindowMover::setCursorFor(UWindow* window, const UPoint& point) {
  if (!isResizable(window) || window->isMaximized()) return false;
  int zoneX = 0, zoneY = 0;
  getZones(window, point, zoneX, zoneY);
  if (!cursorIdFor(zoneX, zoneY)) return false;
  window_mover::showZoneCursor(UController::get(), zoneX, zoneY, window);
  return true;
}

bool UWindowMover::mouseDown(UWindow* window) {
  UController* controller = UController::get();
  if (!window || !controller || controller->getEventMouseButtons() != 1) return false;
  if (isResizable(window) && !window->isMaximized()) {
    UPoint mouse;
    controller->system().getCursorPos(mouse);
    const URect r = window_mover::windowRect(window);
    // getZones expects a point relative to the window's top left corner.
    mouse.x -= r.left;
    mouse.y -= r.top;
    int zoneX = 0, zoneY = 0;
    getZones(window, mouse, zoneX, zoneY);
    // Returns false at once for a point off the edges, which lets the click fall through to the
    // move; true comes only after the whole drag has ended.
    if (resizeLoop(window, zoneX, zoneY)) return true;
  }
  if (isMovable(window) && !window->isMaximized()) {
    beginMove(window);
    return true;
  }
  return false;
}

void UWindowMover::beginMove(UWindow* window) {
  UController* controller = UController::get();
  if (!(state_ & kEnabled) || !window || !controller) return;
  UPoint pressed;
  controller->getMouseDownPosition(pressed);
  const UPoint at = window->getPosition();
  // With the window at (200, 100) and the press at (250, 120) the offset is (-50, -20); a cursor
  // at (300, 150) then puts the window at (250, 130), so the grabbed point stays under the mouse.
  dragOffset_ = UPoint(at.x - pressed.x, at.y - pressed.y);
  // Must be set before the moveWindow call below, which returns at once without it.
  state_ |= kMoving;
  if (HWND native = window->getNativeWindow()) SetCapture(native);
  moveWindow(window);
}

void UWindowMover::moveWindow(UWindow* window) {
  UController* controller = UController::get();
  if (!(state_ & kMoving) || !window || !controller) return;
  UPoint cursor;
  controller->system().getCursorPos(cursor);
  const URect screen = UDesktop::getScreenRect();
  // The cursor is clamped, not the window, so the window may hang partly off the screen but the
  // grabbed point stays within its bounds.
  cursor.x = std::max(screen.left, std::min(cursor.x, screen.right));
  cursor.y = std::max(screen.top, std::min(cursor.y, screen.bottom));
  window->moveTo(UPoint(cursor.x + dragOffset_.x, cursor.y + dragOffset_.y));
}

void UWindowMover::endMove(UWindow* /*window*/) {
  if (!(state_ & kMoving)) return;
  // Cleared before the capture goes, so an endMove reached again through the capture change would
  // stop at the test above.
  state_ &= ~kMoving;
  ReleaseCapture();
}

bool UWindowMover::resizeLoop(UWindow* window, int zoneX, int zoneY) {
  UController* controller = UController::get();
  if ((zoneX == 0 && zoneY == 0) || !window || !controller) return false;
  UControllerSystem& system = controller->system();
  // Each frame is computed from this rectangle and the total mouse travel, not from the previous
  // frame, so travel beyond a limit is not lost and the edge meets the mouse again on the way
  // back.
  const URect start = window_mover::windowRect(window);
  UPoint startMouse;
  system.getCursorPos(startMouse);
  // The limits are client sizes (min width, min height, max width, max height); the frame is
  // the outer window rectangle.
  URect limits = window->getSizeLimits();
  const UPoint client = window->getSize();
  // An outer width of 216 around a client width of 200 gives 16, so a minimum client width of 100
  // becomes 116. A limit of 0 must stay 0, or the frame's extra would turn "none" into a real
  // limit.
  const int32_t extraX = start.getWidth() - client.x, extraY = start.getHeight() - client.y;
  limits.set(limits.left > 0 ? limits.left + extraX : 0, limits.top > 0 ? limits.top + extraY : 0,
             limits.right > 0 ? limits.right + extraX : 0,
             limits.bottom > 0 ? limits.bottom + extraY : 0);
  window->sizeStart();
  UPoint last(startMouse);
  while (system.readMouseButtons() != 0) {
    if (system.isEscapeDown()) {
      window_mover::setWindowRect(window, start);
      break;
    }
    UPoint mouse;
    system.getCursorPos(mouse);
    if (mouse.x == last.x && mouse.y == last.y) {
      // Called on both paths, so the controller gets its step even while the mouse rests.
      controller->trackMouseStep();
      continue;
    }
    URect frame;
    window_mover::resizeAxis(zoneX, mouse.x - startMouse.x, start.left, start.right, limits.left,
                             limits.right, frame.left, frame.right);
    window_mover::resizeAxis(zoneY, mouse.y - startMouse.y, start.top, start.bottom, limits.top,
                             limits.bottom, frame.top, frame.bottom);
    window_mover::setWindowRect(window, frame);
    last = mouse;
    controller->trackMouseStep();
    window_mover::showZoneCursor(controller, zoneX, zoneY, window);
  }
  // The normal end and the Esc exit both arrive here, which keeps sizeStart and sizeEnd paired.
  window->sizeEnd();
  controller->setCursor(nullptr, nullptr);
  return true;
}

bool UWindowMover::disable() {
  const bool was = (state_ & kEnabled) != 0;
  // beginMove reads this flag, so clearing it prevents new moves, while one in progress goes on
  // until endMove.
  state_ &= ~kEnabled;
  return was;
}

bool UWindowMover::enable() {
  const bool was = (state_ & kEnabled) != 0;
  state_ |= kEnabled;
  return was;
}

UWindowMover* createWindowMover() {
  if (!window_mover::gMover) {
    window_mover::gMover = new UWindowMover;
    UWindowSnapper::install(window_mover::gMover);
  }
  return window_mover::gMover;
}

UWindowMover* getWindowMover() { return window_mover::gMover; }

void destroyWindowMover() {
  if (!window_mover::gMover) return;
  // Uninstalled before the release, so no pointer to the mover stays installed; a different
  // snapper put in its place is left alone.
  if (UWindowSnapper::get() == window_mover::gMover) UWindowSnapper::install(nullptr);
  window_mover::gMover->release();
  window_mover::gMover = nullptr;
}

// ---- USizeHandle ----

bool USizeHandle::onMouseDown(const UPoint& /*point*/) {
  UWindowMover* mover = getWindowMover();
  if (!mover) return false;
  // The result is ignored: the handle takes the click even if no resize could run.
  mover->resizeLoop(getWindow(), zoneX_, zoneY_);
  return true;
}

bool USizeHandle::onMouseEnter(const UPoint& /*point*/) {
  window_mover::showZoneCursor(UController::get(), zoneX_, zoneY_, this);
  return true;
}
