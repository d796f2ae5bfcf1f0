/*
 * Runs a client's list view in a popup window and waits in its own message loop until the user
 * picks an entry or dismisses it. runPopupList opens the window, and mouse and key handlers write
 * the current row and column straight into the caller's variables. finish records the outcome and
 * dismiss clears gCurrentList, which is what ends the loop. That pointer also limits the program
 * to one such popup at a time. The list view is borrowed: it is placed in the window for the run
 * and taken out again before the window is released.
 */
#include "framework/controls/PopupList.h"

#include <windows.h>

#include <algorithm>

#include "framework/controls/Control.h"
#include "framework/views/Controller.h"
#include "framework/views/KeyCode.h"
#include "framework/views/Scheme.h"
#include "framework/views/ScrollView.h"

namespace {

constexpr uint8_t kEscapeCode = 6;
constexpr uint8_t kReturnCode = 4;

UPopupListWindow* gCurrentList = nullptr;

// Depth-first search that does not look inside a scroll view once it finds one. Two candidates
// give null, since there would be no telling which one to scroll.
UScrollView* onlyScrollView(UView* view) {
  if (!view) return nullptr;
  if (view->isKindOf("UScrollView")) return static_cast<UScrollView*>(view);
  UScrollView* found = nullptr;
  for (int i = 0; i < view->getSubViewCount(); ++i) {
    UScrollView* inner = onlyScrollView(view->getSubView(i));
    if (!inner) continue;
    if (found) return nullptr;  // more than one
    found = inner;
  }
  return found;
}

// A view's own key handling first, then its sub-views in order.
bool offerKey(UView* view, const UKeyCode& key) {
  if (!view) return false;
  if (view->onKeyDown(key)) return true;
  for (int i = 0; i < view->getSubViewCount(); ++i)
    if (offerKey(view->getSubView(i), key)) return true;
  return false;
}

}  // namespace

UPopupListWindow* getCurrentPopupList() { return gCurrentList; }

UPopupListWindow::UPopupListWindow(UPopupListClient* client, uint32_t style, UView* listView,
                                   const URect& frame, int32_t* row, int32_t* column,
                                   bool* result)
    : UPopupWindow(frame, style, nullptr),
      scrollView_(onlyScrollView(listView)),
      client_(client),
      list_(listView),
      row_(row),
      column_(column),
      result_(result) {
  // The window gets a reference of its own, so the client's hold on the list is not used up.
  addSubView(CmRef<UView>::retain(listView));
  setCloseOnDeactivate(true);
  *result_ = false;
  client_->getSelection(row_, column_);
}

UPoint UPopupListWindow::toList(const UPoint& screen) const {
  POINT origin{0, 0};
  if (getNativeWindow()) ClientToScreen(HWND(getNativeWindow()), &origin);
  const URect& frame = list_->getFrameRect();
  // Takes off the window's client origin and then the list's offset inside it: screen x 130 with
  // origin 100 and left 5 gives 25.
  return UPoint(screen.x - origin.x - frame.left, screen.y - origin.y - frame.top);
}

bool UPopupListWindow::onMouseDown(const UPoint& point) {
  const URect& frame = list_->getFrameRect();
  if (!frame.containsPoint(point)) return true;
  const UPoint inList(point.x - frame.left, point.y - frame.top);
  // The client gets the click first, then any control inside the list; only a click neither of
  // them takes starts tracking.
  if (client_->handleClick(inList)) return true;
  UView* hit = list_->findView(inList, true);
  if (hit && hit != list_ && hit->isKindOf("UControl")) return list_->onMouseDown(inList);
  track();
  return true;
}

bool UPopupListWindow::onMouseMove(const UPoint& point) {
  int32_t row = -1, column = -1;
  const URect& frame = list_->getFrameRect();
  const UPoint inList(point.x - frame.left, point.y - frame.top);
  if (!frame.containsPoint(point) || !client_->hitTest(inList, &row, &column)) row = column = -1;
  // The caller's row and column double as the record of what is highlighted, with -1 and -1 for
  // nothing. An unchanged position returns early, and otherwise the old highlight is cleared
  // before the new one is set.
  if (row == *row_ && column == *column_) return true;
  if (*row_ != -1 || *column_ != -1) client_->setHighlight(*row_, *column_, false);
  *row_ = row;
  *column_ = column;
  if (row != -1 || column != -1) client_->setHighlight(row, column, true);
  return true;
}

bool UPopupListWindow::onKeyDown(const UKeyCode& key) {
  if (key.keyCode == kEscapeCode) {
    *result_ = false;
    dismiss();
  } else if (key.keyCode == kReturnCode) {
    // Without a selection the Return key does nothing and the popup stays open.
    if (client_->getSelection(row_, column_)) finish(true);
  } else {
    offerKey(list_, key);
  }
  return true;
}

void UPopupListWindow::deactivate() {
  if (getStateFlags() & kCloseOnDeactivate)
    dismiss();
  else
    UWindow::deactivate();
}

void UPopupListWindow::dismiss() {
  // Ends the loop in runPopupList, which still holds a reference, so the window object outlives
  // the close.
  if (gCurrentList == this) gCurrentList = nullptr;
  close();
}

uint32_t UPopupListWindow::scrollInterval(int32_t distance) {
  // The farther the pointer is outside the list, the shorter the wait in ticks: distance 5 gives
  // 105, 25 gives 75, 60 gives 15, and from 70 on the minimum of 5 applies.
  const int32_t interval = 15 * (7 - distance / 10);
  return uint32_t(std::max(interval, 5));
}

void UPopupListWindow::track() {
  UController* controller = UController::get();
  if (!controller) return;
  addRef();  // finishing closes the window
  bool first = true;
  uint32_t lastStep = 0;
  const int32_t height = list_->getFrameRect().getHeight();
  UPoint screen, point;
  while (controller->getMouseButtons() != 0 && isVisible()) {
    controller->getCursorPos(screen);
    point = toList(screen);
    if (scrollView_ && (point.y < 0 || point.y > height)) {
      const int32_t distance = point.y < 0 ? -point.y : point.y - height;
      const uint32_t now = controller->system().getTickCount();
      // The first step comes at once and later ones wait for the interval. The unsigned difference
      // stays right when the tick count wraps round.
      if (first || now - lastStep > scrollInterval(distance)) {
        int32_t step = 1;
        if (scrollView_->getStep(true) <= 1)
          if (UScheme* scheme = UScheme::getApplicationScheme()) step = scheme->getMetric(7);
        scrollView_->setVerticalPosition(scrollView_->getVerticalPosition() +
                                         (point.y < 0 ? -step : step));
        lastStep = now;
        first = false;
      }
    }
    const URect& frame = list_->getFrameRect();
    // onMouseMove expects window coordinates, so the list's offset is added back.
    onMouseMove(UPoint(point.x + frame.left, point.y + frame.top));
    controller->trackMouseStep();
    if (controller->isEscapePressed()) {
      finish(false);
      release();
      return;
    }
  }
  if (isVisible()) {
    controller->getCursorPos(screen);
    point = toList(screen);
    const URect& frame = list_->getFrameRect();
    // Releasing the button outside the list leaves the popup open for another try; releasing it
    // inside finishes, even where no entry is highlighted.
    if (point.x >= 0 && point.y >= 0 && point.x < frame.getWidth() && point.y < frame.getHeight())
      finish(true);
  }
  release();
}

void UPopupListWindow::finish(bool value) {
  *result_ = (*row_ < 0 && *column_ < 0) ? false : value;
  dismiss();
}

bool UPopupListClient::runPopupList(const UPoint& screenPoint, int32_t* row, int32_t* column,
                                    int style) {
  UController* controller = UController::get();
  // Refused before row, column or the list's frame is touched, so a failed call leaves them as
  // they were.
  if (gCurrentList || !controller || !listView_ || !row || !column) return false;
  URect frame = listView_->getFrameRect();
  // The list's frame is relative to its parent, so it moves to the popup's corner while the popup
  // itself is placed at the screen point.
  frame.moveTopLeftTo(UPoint(0, 0));
  listView_->setFrameRect(frame, false);
  bool result = false;
  URect place(frame);
  place.moveTopLeftTo(screenPoint);
  place = placePopupRect(place);
  controller->endEditView(nullptr);
  auto* window = new UPopupListWindow(this, uint32_t(style), listView_, place, row, column,
                                      &result);
  window->addRef();  // kept until the loop is over; closing releases the window's own
  gCurrentList = window;
  window->open();
  controller->setFocusView(window);
  // The mouse-handler flag and the blocking popup are saved here and restored after the loop, so
  // the caller finds its own state again.
  const bool wasInMouseHandler = controller->setInMouseHandler(false);
  UWindow* outer = controller->getBlockingPopup();
  controller->setBlockingPopup(window);
  // The loop can also end because processNextMessage returns false; gCurrentList is then still set
  // and the window may still be visible, so both are dealt with below.
  while (gCurrentList == window)
    if (!controller->processNextMessage()) break;
  if (gCurrentList == window) gCurrentList = nullptr;
  controller->setBlockingPopup(outer);
  if (wasInMouseHandler) controller->setInMouseHandler(true);
  if (window->isVisible()) window->close();
  window->removeSubView(listView_);
  window->release();
  return result;
}

namespace {
UPickListMaker gPickListMaker = nullptr;
}  // namespace

// Returns the previous maker so that a caller can put it back later; null means none is installed.
UPickListMaker setPickListMaker(UPickListMaker maker) {
  UPickListMaker old = gPickListMaker;
  gPickListMaker = maker;
  return old;
}

UPickListMaker getPickListMaker() { return gPickListMaker; }
