// Key and mouse dispatch, focus, hover, drags, double clicks and the cursor.
#include <windows.h>

#include <algorithm>
#include <cstring>

#include "framework/base/Uid.h"
#include "framework/views/Controller.h"
#include "framework/views/Cursor.h"
#include "framework/views/Desktop.h"
#include "framework/views/KeyTranslation.h"
#include "framework/views/View.h"
#include "framework/views/Window.h"

// Marker values that are compared but not dereferenced, so they have to be tested before a pointer
// is used. They differ from null: setFocusView ignores null but drops the focus for kClearFocus,
// and setCursor shows the arrow for null but the current cursor again for kReshowCursor.
UView* const UController::kClearFocus = reinterpret_cast<UView*>(intptr_t(-1));
UCursor* const UController::kReshowCursor = reinterpret_cast<UCursor*>(intptr_t(-1));

namespace {

constexpr uint8_t kShiftKey = 54, kCtrlKey = 55, kAltKey = 56;

// The focus-navigation interface of containers: next view after or before a view.
const FUID kFocusNavigationId(0xA9D4A813, 0x05094B36, 0x99B1F571, 0xE4E8769A);
class UFocusNavigation : public FUnknown {
 public:
  virtual UView* FW_COMCALL nextView(UView* view, bool forward) = 0;

 protected:
  // Protected, so a holder cannot delete the interface and has to give it back through
  // releaseThunk.
  ~UFocusNavigation() = default;
};

bool isModifierKey(const UKeyCode& key) {
  return key.character == 0 &&
         (key.keyCode == kShiftKey || key.keyCode == kCtrlKey || key.keyCode == kAltKey);
}

// The view under the cursor in the front document window, then its ancestors.
template <typename Offer>
bool offerUnderCursor(UController& controller, Offer offer) {
  UWindow* window = UDesktop::get().getFront(UWindow::kDocumentPlane);
  if (!window) return false;
  UPoint p;
  controller.getCursorPos(p);
  window->screenToLocal(p);
  if (!window->hitTest(p)) return false;
  for (UView* v = window->findView(p, true); v; v = v->getParent()) {
    if (offer(v)) return true;
  }
  return false;
}

bool isInWindow(const UView* view, const UWindow* window) {
  return view && window && (view == window || view->isSubViewOf(window));
}

}  // namespace

int UController::updateModifiers() {
  // Bit 8 is kept from before and the others are replaced by the system's state. With 9 stored and
  // 4 read, the result is 12.
  modifiers_ = (modifiers_ & 8) | system_->readModifiers();
  return modifiers_;
}

// Returns a static buffer that the next call overwrites, so the text has to be copied if it is
// kept. The value 5 gives "Shift+Ctrl"; all four names need 19 characters and fit.
const char* UController::getModifierText(int bits) {
  static char text[32];
  text[0] = 0;
  const struct {
    int bit;
    const char* name;
  } kNames[] = {{1, "Shift"}, {4, "Ctrl"}, {2, "Alt"}, {8, "Meta"}};
  for (const auto& n : kNames) {
    if (!(bits & n.bit)) continue;
    if (text[0]) std::strcat(text, "+");
    std::strcat(text, n.name);
  }
  return text;
}

// Looks for names anywhere in the text, case-sensitively, so separators and order do not matter.
// "Ctrl+Alt" gives 6. "Control" sets bit 8 and not bit 4, which is written "Ctrl" or "Command".
int UController::parseModifierText(const char* text) {
  if (!text) return 0;
  int bits = 0;
  if (std::strstr(text, "Shift")) bits |= 1;
  if (std::strstr(text, "Alt") || std::strstr(text, "Option")) bits |= 2;
  if (std::strstr(text, "Ctrl") || std::strstr(text, "Command")) bits |= 4;
  if (std::strstr(text, "Meta") || std::strstr(text, "Control")) bits |= 8;
  return bits;
}

// The first taker ends the dispatch, so the order of the steps is the priority: hook, view under
// the cursor for modifier keys, focus view, navigation, then the windows by plane and the menu
// shortcuts. Moving a step changes who wins a key that several want.
bool UController::dispatchKeyDown(const UKeyCode& key) {
  if (keyHook_ && keyHook_->onKeyDown(key)) return true;
  if (isModifierKey(key) &&
      offerUnderCursor(*this, [&](UView* v) { return v->onKeyDown(key); }))
    return true;
  if (focusView_ && focusView_->onKeyDown(key)) return true;
  if (handleNavigationKey(key)) return true;
  UDesktop& desktop = UDesktop::get();
  if (UWindow* modal = desktop.getFront(UWindow::kModalPlane)) {
    if (modal->onKeyDown(key)) return true;
  }
  // With a modal window set, an unclaimed key is swallowed so that it cannot reach documents or
  // shortcuts behind it. Inside a modal loop, the next line still lets the key command hook have
  // it.
  if (modalWindow_) return true;
  if (!modalLoops_.empty()) return hooks().keyCommand(key);
  if (UWindow* front = desktop.getFront(UWindow::kDocumentPlane)) {
    if (front->onKeyDown(key)) return true;
    // The window's own bar, then the frame's.
    UMenuBarLink* own = front->getMenuBar();
    if (own && own->runShortcut(key)) return true;
    // The frame's bar is skipped when the window uses the same one, so a refused shortcut is not
    // tried twice.
    if (menuBar_ && menuBar_ != own && menuBar_->runShortcut(key)) return true;
  }
  if (UWindow* full = desktop.getFront(UWindow::kFullScreenPlane)) {
    if (full->onKeyDown(key)) return true;
  }
  return hooks().keyCommand(key);
}

// Follows the order of dispatchKeyDown but has no navigation, shortcut or command step, since
// those act on the press. An unclaimed release returns false even while a modal window is set.
bool UController::dispatchKeyUp(const UKeyCode& key) {
  if (keyHook_ && keyHook_->onKeyUp(key)) return true;
  if (isModifierKey(key) && offerUnderCursor(*this, [&](UView* v) { return v->onKeyUp(key); }))
    return true;
  if (focusView_ && focusView_->onKeyUp(key)) return true;
  UDesktop& desktop = UDesktop::get();
  if (UWindow* modal = desktop.getFront(UWindow::kModalPlane)) {
    if (modal->onKeyUp(key)) return true;
  }
  if (UWindow* front = desktop.getFront(UWindow::kDocumentPlane)) {
    if (front->onKeyUp(key)) return true;
  }
  return false;
}

bool UController::handleNavigationKey(const UKeyCode& key) {
  if (key.modifiers & (UKeyCode::kAlt | UKeyCode::kCtrl | UKeyCode::kMeta)) return false;
  const uint8_t code = key.keyCode;
  // While the focus view is being edited, its parent is offered these keys first and can act on
  // them before the general focus movement below.
  if (focusView_ && focusView_ == editView_ && focusView_->getParent() &&
      (code == 2 || code == 12 || code == 14 || code == 15 || code == 16) &&
      focusView_->getParent()->onKeyDown(key))
    return true;
  // Code 2 moves the focus from any view, backwards with Shift. Codes 11 and 13 move it just when
  // a control has the focus, so other views do not lose it to them.
  if (code == 2) return moveFocus((key.modifiers & UKeyCode::kShift) == 0, false);
  if (code == 11) return moveFocus(false, true);
  if (code == 13) return moveFocus(true, true);
  return false;
}

// Returns false at once if the key is not down. Otherwise it waits, keeping painting and timers
// alive, and returns true when the key is released or another key message ends the wait.
bool UController::waitKeyRelease(const UKeyCode& key) {
  uint32_t candidates[8];
  int count;
  if (key.character != 0) {
    // The low byte of VkKeyScanA is the virtual key; the high byte holds the shift state and has
    // to be masked off.
    candidates[0] = uint32_t(VkKeyScanA(key.character) & 0xFF);
    count = 1;
  } else {
    count = virtualKeysFromKeyCode(key.keyCode, candidates, 8);
  }
  uint32_t held = 0;
  for (int i = 0; i < count && !held; ++i) {
    if (GetAsyncKeyState(int(candidates[i])) & 0x8000) held = candidates[i];
  }
  if (!held) return false;
  while (GetAsyncKeyState(int(held)) & 0x8000) {
    if (!trackMouseStep()) break;
    MSG msg;
    // The message is looked at without removing it, so a different key stays in the queue for
    // normal dispatch. Just the repeats of the awaited key are taken out, further down.
    if (!PeekMessageA(&msg, nullptr, WM_KEYDOWN, WM_SYSKEYDOWN, PM_NOREMOVE)) continue;
    if (msg.message != WM_KEYDOWN && msg.message != WM_SYSKEYDOWN) break;
    char c;
    uint8_t code;
    if (!translateKeyMessage(uint32_t(msg.lParam), uint32_t(msg.wParam), c, code) ||
        c != key.character || code != key.keyCode)
      break;  // another key ends the wait
    PeekMessageA(&msg, msg.hwnd, msg.message, msg.message, PM_REMOVE);  // an auto-repeat
  }
  return true;
}

bool UController::moveFocus(bool forward, bool onlyFromControl) {
  UView::Predicate can = &UView::canTakeFocusNowPredicate;
  if (!focusView_) {
    // Without a focus there is no control to start from, so the restricted form fails. The general
    // form focuses the first willing view of the front window, modal before document, and reports
    // true even if none was willing.
    if (onlyFromControl) return false;
    UDesktop& desktop = UDesktop::get();
    UWindow* window = desktop.getFront(UWindow::kModalPlane);
    if (!window) window = desktop.getFront(UWindow::kDocumentPlane);
    if (!window) return false;
    if (UView* first = window->findDeepFirst(can, nullptr)) setFocusView(first);
    return true;
  }
  if (onlyFromControl && !focusView_->isKindOf("UControl")) return false;
  // Containers with their own navigation order are asked first, from the innermost outwards. The
  // interface reference is given back before the result is used, and the new view is scrolled into
  // sight before it gets the focus.
  for (UView* a = focusView_->getParent(); a; a = a->getParent()) {
    UFocusNavigation* navigation = nullptr;
    if (a->queryInterface(kFocusNavigationId, reinterpret_cast<void**>(&navigation)) != kResultOk ||
        !navigation)
      continue;
    UView* next = navigation->nextView(focusView_, forward);
    navigation->releaseThunk();
    if (next) {
      URect size;
      next->getSizeRect(size);
      next->scrollRectVisible(size);
      setFocusView(next);
      return true;
    }
  }
  UWindow* window = focusView_->getWindow();
  if (!window) return false;
  const UView* reference = focusView_;
  // Otherwise the search starts behind or before the focus view in its parent and widens one level
  // at a time, with the container just searched as the new reference so that its contents are not
  // visited again.
  UView* container = focusView_->getParent();
  while (container) {
    UView* found = forward ? container->findDeepAfter(can, nullptr, reference)
                           : container->findDeepBefore(can, nullptr, reference);
    if (found) {
      if (found != focusView_) setFocusView(found);
      return true;
    }
    // The restricted form stays inside the direct parent and wraps there. With controls A, B and C
    // and the focus on C, moving forward goes to A.
    if (onlyFromControl) {
      found = forward ? container->findDeepFirst(can, nullptr) : container->findDeepLast(can, nullptr);
      if (found) {
        if (found != focusView_) setFocusView(found);
        return true;
      }
      return false;
    }
    if (container == window) break;
    reference = container;
    container = container->getParent();
  }
  // Nothing was found up to the window itself, so the search wraps around to its first or last
  // willing view.
  UView* found = forward ? window->findDeepFirst(can, nullptr) : window->findDeepLast(can, nullptr);
  if (!found) return false;
  if (found != focusView_) setFocusView(found);
  return true;
}

void UController::setFocusView(UView* view) {
  if (!view) return;
  // Tested before the view is used, because the marker is no real address. The pointers are
  // dropped without calling focusLost or showFocus, so a caller that needs those has to make the
  // calls itself.
  if (view == kClearFocus) {
    if (editView_ == focusView_) editView_ = nullptr;
    focusView_ = nullptr;
    return;
  }
  UWindow* window = view->getWindow();
  if (!window) return;
  // The window records the view first; focusWindow then reads it back and carries out the actual
  // change.
  window->setFocusView(view);
  focusWindow(window);
}

// Brings the controller's focus in line with the one the window holds: the old view is told before
// the new one, and nothing happens if they are the same. The window must not be null.
void UController::focusWindow(UWindow* window) {
  if (blockingPopup_) return;
  window->focusGained();
  UView* candidate = window->getFocusView();
  UView* old = focusView_;
  if (!candidate) {
    if (old) {
      focusView_ = nullptr;
      if (old->isInShownWindow()) {
        old->showFocus(false);
        old->focusLost();
      }
    }
    return;
  }
  if (candidate == old) return;
  if (old) {
    // Cleared before the callbacks, so code that runs inside focusLost does not still find the old
    // view as the focus.
    focusView_ = nullptr;
    if (old->isInShownWindow()) {
      if (!old->isPaintSuspended()) old->showFocus(false);
      old->focusLost();
    }
  }
  focusView_ = candidate;
  candidate->focusGained();
  if (!candidate->isPaintSuspended()) candidate->showFocus(true);
}

void UController::setEditView(UView* view) {
  if (view) {
    editView_ = view;
    return;
  }
  // Clearing the edit view also removes it as current and as saved focus, so no pointer to it
  // remains in these members. It gets no focusLost call here, unlike in endEditView.
  if (savedFocusView_ == editView_) savedFocusView_ = nullptr;
  if (focusView_ == editView_) focusView_ = nullptr;
  editView_ = nullptr;
}

// A null window ends editing wherever it takes place; otherwise just when the edit view is that
// window or lies inside it.
void UController::endEditView(UWindow* window) {
  if (editView_ && (!window || isInWindow(editView_, window))) {
    editView_->focusLost();
    editView_ = nullptr;
  }
}

// Counterpart of restoreFocus. There is one saved slot, so a second call before the restore would
// overwrite the saved view with null.
void UController::suspendFocus() {
  savedFocusView_ = focusView_;
  if (focusView_) {
    if (UWindow* window = focusView_->getWindow()) window->setFocusView(nullptr);
    focusView_->showFocus(false);
    focusView_->focusLost();
  }
  focusView_ = nullptr;
  HWND capture = GetCapture();
  // The capture is remembered if its window belongs to this module; one held by somebody else must
  // not be taken over later.
  if (capture && reinterpret_cast<HINSTANCE>(GetWindowLongPtrA(capture, GWLP_HINSTANCE)) == instance_)
    savedCapture_ = capture;
}

void UController::restoreFocus() {
  focusView_ = savedFocusView_;
  if (focusView_ && focusView_->isVisible()) {
    focusView_->focusGained();
    if (UWindow* window = focusView_->getWindow()) window->setFocusView(focusView_);
    focusView_->showFocus(true);
  }
  if (!frameDisabledByModal_ && savedCapture_) SetCapture(savedCapture_);
  savedCapture_ = nullptr;
}

// Has to run before a view's memory goes away, as it removes the view from the pointers that later
// input would follow. The view gets no focus or hover callbacks from here.
void UController::viewDestroyed(UView* view) {
  if (hoverView_ == view) hoverView_ = nullptr;
  if (cursorView_ == view) {
    cursorView_ = nullptr;
    // While the wait cursor is shown, the cursor object is kept, because setWaitCursor shows it
    // again when the wait ends.
    if (!waitCursor_) {
      SetCursor(LoadCursor(nullptr, IDC_ARROW));
      if (cursor_) cursor_->release();
      cursor_ = nullptr;
    }
  }
  if (focusView_ == view) {
    focusView_ = nullptr;
    if (mode_ == kMdiFrame && mdiClient_) SetActiveWindow(mdiClient_);
  }
  if (editView_ == view) editView_ = nullptr;
  if (savedFocusView_ == view) savedFocusView_ = nullptr;
  setIdleView(view, false);
}

// Mouse ---------------------------------------------------------------------------------------

void UController::setMouseDownPosition(const UPoint& point, uint32_t time) {
  mouseDownPosition_ = point;
  mouseDownTime_ = time;
  // -1 means undecided. isDoubleClick then works out the answer once per press and stores 1 for no
  // or 2 for yes.
  doubleClickState_ = -1;
}

void UController::setCursorPos(const UPoint& point) { system_->setCursorPos(point); }

bool UController::dispatchMouseDown(const UPoint& screen) {
  mouseDownPosition_ = screen;
  // While a handler is running, presses are swallowed, but the position above has already been
  // updated.
  if (inMouseHandler_) return true;
  UDesktop& desktop = UDesktop::get();
  UWindow* window = desktop.windowAt(screen);
  if (UToolTipTracker* tips = UToolTipTracker::get()) tips->hideCurrentTip();
  if (!window) return true;
  if (!desktop.isFront(window)) desktop.bringToFront(window);
  UPoint p(screen);
  window->screenToLocal(p);
  return window->onMouseDown(p);
}

bool UController::dispatchMouseUp(const UPoint& screen) {
  if (inMouseHandler_) return true;
  UWindow* window = UDesktop::get().windowAt(screen);
  if (!window) return false;
  // With a modal window set, a release elsewhere is swallowed unless the exception flag allows it.
  if (modalWindow_ && window != modalWindow_ && !UWindow::isModalExceptionFlag()) return true;
  UPoint p(screen);
  window->screenToLocal(p);
  return window->onMouseUp(p);
}

// The view may refuse to be left: if onMouseLeave returns false and it then takes the move, it
// stays the hover view. Otherwise its cursor is reset and the hover ends.
void UController::leaveOrMove(UView* view, const UPoint& local, bool& kept) {
  kept = !view->onMouseLeave(local) && view->onMouseMove(local);
  if (kept) return;
  if (cursorView_ == view && !waitCursor_) setCursor(nullptr, nullptr);
  hoverView_ = nullptr;
}

bool UController::dispatchMouseMove(const UPoint& screen) {
  if (inMouseHandler_ || waitCursor_ || (modalWindow_ && !UWindow::isModalExceptionFlag()))
    return true;
  UWindow* window = UDesktop::get().windowAt(screen);
  UToolTipTracker* tips = UToolTipTracker::get();
  if (window && tips && tooltipsEnabled_ && window->getToolTipWindow()) {
    UPoint p(screen);
    window->screenToLocal(p);
    tips->mouseOver(window, p);
  }
  if (hoverView_ && hoverView_->isVisible()) {
    UPoint p(screen);
    hoverView_->screenToLocal(p);
    URect visible;
    hoverView_->getVisibleRect(visible);
    // The hover view gets the move first as long as the pointer is on its visible part and no
    // other window covers that spot. If it does not take the move, the search below goes on.
    if (visible.containsPoint(p) && hoverView_->getWindow() == window) {
      if (hoverView_->onMouseMove(p)) return true;
    } else {
      bool kept = false;
      leaveOrMove(hoverView_, p, kept);
      if (kept) return true;
    }
  }
  if (window && window->isEnabled()) {
    UPoint p(screen);
    window->screenToLocal(p);
    if (window->onMouseEnter(p)) {
      hoverView_ = window;
      return true;
    }
    if (hoverView_ == window) {
      bool kept = false;
      leaveOrMove(window, p, kept);
      if (kept) return true;
    }
    UView* current = window;
    bool took = false;
    while (current && current->getSubViewCount() > 0 && !took) {
      UView* next = nullptr;
      // Runs from the last sub view to the first. A hit view that refuses the pointer but has sub
      // views is entered, with the point converted to its coordinates; one without sub views lets
      // the search continue among its siblings.
      for (int i = current->getSubViewCount(); i-- > 0;) {
        UView* sub = current->getSubView(i);
        UPoint q(p);
        sub->parentToLocal(q);
        if (!sub->isVisible() || !sub->hitTest(q) || !sub->isEnabled()) continue;
        if (sub->onMouseEnter(q)) {
          if (hoverView_ != sub) hoverView_ = sub;
          took = true;
          break;
        }
        if (sub->hasSubViewList()) {
          next = sub;
          p = q;
          break;
        }
      }
      if (took || !next) break;
      current = next;
    }
    if (!took && cursor_ && !waitCursor_) {
      UPoint q(screen);
      window->screenToLocal(q);
      // Nobody took the pointer, so a cursor left over from an earlier view is reset. The last
      // column and row are excluded: at a width of 100, x counts from 0 to 98.
      if (q.x >= 0 && q.y >= 0 && q.x < window->getWidth() - 1 && q.y < window->getHeight() - 1)
        setCursor(nullptr, nullptr);
    }
  }
  return true;
}

// Returns the old value so that nested callers can restore it. Moves are dropped while the flag is
// set, so the hover is brought up to date when it really falls from true to false.
bool UController::setInMouseHandler(bool flag) {
  const bool was = inMouseHandler_;
  inMouseHandler_ = flag;
  if (was && !flag) runHover();
  return was;
}

// One turn of a blocking wait loop. At most one paint and one timer message are dispatched; keys
// and mouse messages stay queued for the loop that is waiting on them.
bool FW_COMCALL UController::trackMouseStep() {
  idleTick();
  updateModifiers();
  MSG msg;
  if (PeekMessageA(&msg, nullptr, WM_PAINT, WM_PAINT, PM_REMOVE)) DispatchMessageA(&msg);
  if (PeekMessageA(&msg, nullptr, WM_TIMER, WM_TIMER, PM_REMOVE)) DispatchMessageA(&msg);
  return true;
}

// Decides between click and drag after a press. Releasing the button gives false; leaving the box
// of 2 pixels around the press gives true, at once if dragDelay_ is below 1.
bool FW_COMCALL UController::waitForDrag() {
  const URect box(mouseDownPosition_.x - 2, mouseDownPosition_.y - 2, mouseDownPosition_.x + 2,
                  mouseDownPosition_.y + 2);
  const uint32_t start = system_->getTickCount();
  bool left = false;
  for (;;) {
    if (system_->readMouseButtons() == 0 || !trackMouseStep()) return false;
    if (!left) {
      UPoint p;
      system_->getCursorPos(p);
      if (box.containsPoint(p)) continue;
      if (dragDelay_ < 1) return true;
      left = true;
    }
    // The delay counts from the start of the wait, not from leaving the box. With a delay of 300,
    // a pointer that leaves after 100 ms starts the drag just after 300 ms, even if it has
    // returned to the box.
    if (system_->getTickCount() - start > dragDelay_) return true;
  }
}

bool FW_COMCALL UController::isDoubleClick() {
  if (doubleClickState_ != -1) return doubleClickState_ == 2;
  doubleClickState_ = 1;
  const URect box(mouseDownPosition_.x - 3, mouseDownPosition_.y - 3, mouseDownPosition_.x + 3,
                  mouseDownPosition_.y + 3);
  const uint32_t deadline = mouseDownTime_ + GetDoubleClickTime();
  const MSG& current = *reinterpret_cast<const MSG*>(&sharedMessage_);
  // The signed difference keeps working when the tick counter wraps: for a deadline of 0xFFFFFFF0
  // and a tick of 5 it is 21, so the time is over.
  while (int32_t(system_->getTickCount() - deadline) < 0) {
    if (!trackMouseStep()) break;
    UPoint p;
    system_->getCursorPos(p);
    if (!box.containsPoint(p)) break;
    MSG msg;
    if (!PeekMessageA(&msg, nullptr, WM_LBUTTONDOWN, WM_LBUTTONDOWN, PM_REMOVE)) continue;
    // When the current message is itself a left press, the second one has to match its window and
    // its button and modifier state to count as a double click.
    if (current.message != WM_LBUTTONDOWN ||
        (msg.wParam == current.wParam && msg.hwnd == current.hwnd)) {
      doubleClickState_ = 2;
      break;
    }
  }
  return doubleClickState_ == 2;
}

// Cursor --------------------------------------------------------------------------------------

namespace {

void showNative(UCursor* cursor) {
  SetCursor(cursor ? reinterpret_cast<HCURSOR>(cursor->getHandle()) : LoadCursor(nullptr, IDC_ARROW));
}

}  // namespace

// Takes over the caller's reference to a real cursor: each path either stores it in cursor_ or
// releases it. A new path that did neither would leak the cursor.
bool UController::setCursor(UCursor* cursor, UView* view) {
  const bool real = cursor && cursor != kReshowCursor;
  // While the desktop owns the cursor, requests for any other view are discarded.
  if (cursorView_ && cursorView_->isKindOf("UDesktop") && view != cursorView_) {
    if (real) cursor->release();
    return true;
  }
  // Requests during a wait are dropped rather than remembered, so the cursor from before the wait
  // comes back afterwards.
  if (waitCursor_) {
    if (cursor == kReshowCursor) SetCursor(LoadCursor(nullptr, IDC_WAIT));
    if (real) cursor->release();
    return true;
  }
  // The same cursor for the same view is already stored with its own reference, so the extra one
  // is given back.
  if (cursor == cursor_ && view == cursorView_ && cursor != kReshowCursor) {
    if (real) cursor->release();
    return true;
  }
  if (!cursor) {
    showNative(nullptr);
    if (cursor_) cursor_->release();
    cursor_ = nullptr;
    cursorView_ = view;
  } else if (cursor == kReshowCursor) {
    showNative(cursor_);
  } else {
    if (cursor->getHandle()) SetCursor(reinterpret_cast<HCURSOR>(cursor->getHandle()));
    // The old reference goes after the new cursor is on screen. If both are the same object, set
    // for a different view, the caller's reference keeps it alive.
    if (cursor_) cursor_->release();
    cursor_ = cursor;
    cursorView_ = view;
  }
  return true;
}

// The state is a switch and not a counter: after two calls with true, a single false ends the wait
// and shows the stored cursor, or the arrow if there is none.
void FW_COMCALL UController::setWaitCursor(bool on) {
  if (on == waitCursor_) return;
  waitCursor_ = on;
  if (on)
    SetCursor(LoadCursor(nullptr, IDC_WAIT));
  else
    showNative(cursor_);
}
