/*
 * Ties a tree of views to a Windows child window and to the editor that owns it. The window
 * procedure finds the frame through an entry stored with the window, enters the instance's system
 * scope, and passes mouse messages through the editor's input handler to the modal view, the
 * hovered view or the container. Painting goes into a back buffer kept between paints, from which
 * the changed areas are copied to the screen. A frame may be closed on another thread or inside
 * one of its own calls; the window then outlives it, with an entry that points at no frame.
 */
#include "editor/toolkit/KgFrame.h"

#include "editor/toolkit/KgBitmap.h"
#include "editor/toolkit/KgDragDrop.h"
#include "editor/toolkit/KgDrawContext.h"
#include "editor/toolkit/KgGdi.h"
#include "plugin/KzoEffectBase.h"
#include "plugin/ThreadKeeper.h"
#include "plugin/ThreadOle.h"

#include <ole2.h>
#include <windowsx.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <mutex>

namespace {
// Frames with a window and frames with the blend functions, in the process: editors open on
// several threads at once.
std::atomic<int> classCount{0};
// Guards the count below and the filling and clearing of the shared blend functions.
std::mutex blendLock;
int framesWithBlending = 0;

HINSTANCE moduleInstance() { return libraryInstance(); }

MouseButtons buttonsFromKeyState(WPARAM keys) {
  MouseButtons b = 0;
  if (keys & MK_LBUTTON) b |= kgmouse::left;
  if (keys & MK_RBUTTON) b |= kgmouse::right;
  if (keys & MK_MBUTTON) b |= kgmouse::middle;
  if (keys & MK_XBUTTON1) b |= kgmouse::button4;
  if (keys & MK_XBUTTON2) b |= kgmouse::button5;
  if (keys & MK_CONTROL) b |= kgmouse::control;
  if (keys & MK_SHIFT) b |= kgmouse::shift;
  return b;
}

// The high bit says the key is down now; the low bit, about earlier presses, is masked off.
bool keyHeld(int key) { return (GetAsyncKeyState(key) & 0x8000) != 0; }

void resizeKeepingPosition(HWND window, int width, int height) {
  SetWindowPos(window, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

int windowWidth(HWND w) {
  RECT r;
  GetWindowRect(w, &r);
  return r.right - r.left;
}

int windowHeight(HWND w) {
  RECT r;
  GetWindowRect(w, &r);
  return r.bottom - r.top;
}

// One decoded mouse message.
struct MouseMessage {
  ViewPoint where;
  MouseButtons buttons;
};

// The coordinates are signed because a captured drag also reports points left of or above the
// window: a low word of 0xFFFB is -5. A double click is known only from the message number, so it
// is added as a flag.
MouseMessage decodeMouse(UINT message, WPARAM wParam, LPARAM lParam) {
  MouseMessage m{ViewPoint(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)), buttonsFromKeyState(GET_KEYSTATE_WPARAM(wParam))};
  switch (message) {
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDBLCLK:
    case WM_MBUTTONDBLCLK:
    case WM_XBUTTONDBLCLK:
      m.buttons |= kgmouse::doubleClick;
      break;
    default:
      break;
  }
  return m;
}
}  // namespace

const char* KgFrame::windowClassName() {
  static char name[64];
  // The module address in the name gives each loaded copy of the library its own window class. The
  // static initialiser formats the name once, even when several threads come here first.
  static const bool made = std::snprintf(name, sizeof name, "Plugin%p", static_cast<void*>(moduleInstance())) > 0;
  (void)made;
  return name;
}

int KgFrame::classRegistrations() { return classCount.load(); }

KgFrame::KgFrame(const ViewRect& size, HWND systemWindow, KZOGUIEditorInterface* editor)
    : KgViewContainer(size, nullptr), editor_(editor), systemWindow_(systemWindow) {
  frame_ = this;
  attached_ = true;

  const std::lock_guard<std::mutex> blendGuard(blendLock);
  KgBlendFunctions& blend = kgBlendFunctions();
  // Each frame loads the library for itself, which raises the system's load count, so the
  // functions stay valid until the last counted frame frees it.
  blendLibrary_ = LoadLibraryA("msimg32.dll");
  // Set by the first frame only: frames on other threads draw with them meanwhile.
  if (blendLibrary_ && framesWithBlending++ == 0) {
    blend = KgBlendFunctions();
    blend.alphaBlend = reinterpret_cast<KgBlendFunctions::AlphaBlendFn>(
        reinterpret_cast<void*>(GetProcAddress(blendLibrary_, "AlphaBlend")));
    OSVERSIONINFOA version{};
    version.dwOSVersionInfoSize = sizeof version;
    if (GetVersionExA(&version) && version.dwPlatformId > 1)
      blend.transparentBlt = reinterpret_cast<KgBlendFunctions::TransparentBltFn>(
          reinterpret_cast<void*>(GetProcAddress(blendLibrary_, "TransparentBlt")));
  }

  if (systemWindow_ && ThreadKeeper::instance().useClass(windowClassName(), windowProc, CS_DBLCLKS | CS_GLOBALCLASS,
                                                         LoadCursor(nullptr, IDC_ARROW))) {
    countedClass_ = true;
    ++classCount;
    // Made apart from the frame because the window may outlive the frame and still needs something
    // valid to look up.
    entry_ = std::make_unique<WindowEntry>();
    entry_->entries = editor_ ? editor_->systemEntries() : nullptr;
    entry_->target = this;
    window_ = CreateWindowExA(0, windowClassName(), "Window", WS_CHILD | WS_VISIBLE, 0, 0, size.width(),
                              size.height(), systemWindow_, nullptr, moduleInstance(), nullptr);
  }
  // With the window when there is one: its drop registration is revoked while it exists.
  ole_ = std::make_unique<ThreadOle>(window_);
  if (!window_) return;
  // Messages sent during CreateWindowEx find no entry and get default handling. From this line on
  // they reach the frame, so it comes after the other set-up.
  SetWindowLongPtrA(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(entry_.get()));
  setDropActive(true);
}

KgFrame::~KgFrame() {
  // Taken out without a release, since the modal view is not the frame's to release. It has to go
  // before removeAllViews below, which releases what it removes.
  if (modalView_) KgViewContainer::removeView(modalView_, false);
  modalView_ = nullptr;
  // On another thread (a close there), or inside a call of its own (the close that call
  // finishes): the window ends on its thread at its next message, and nothing is sent to it.
  const bool handOver = window_ && (!onWindowThread(window_) || (entry_ && entry_->entries &&
                                                                   entry_->entries->finishing()));
  if (!handOver) setCursor(0);
  // The drop registration and OLE end on the frame's thread: here, or there at its next message.
  dropActive_ = false;
  ole_->end(handOver || (entry_ && entry_->entries && entry_->entries->finishing()));
  KgViewContainer::removeAllViews(true);
  frame_ = nullptr;
  focusView_ = mouseOverView_ = nullptr;
  if (backBuffer_) backBuffer_->release();
  backBuffer_ = nullptr;
  if (blendLibrary_) {
    const std::lock_guard<std::mutex> blendGuard(blendLock);
    // The last frame clears the function pointers before its FreeLibrary can unload the code they
    // point to. Both steps stay under the lock, so a frame being made meanwhile sees either the
    // old state or the cleared one.
    if (--framesWithBlending == 0) kgBlendFunctions() = KgBlendFunctions();
    FreeLibrary(blendLibrary_);
  }
  if (window_) {
    // The entry stays with the window until it is gone; it points at no frame from now on.
    WindowEntry* entry = entry_.release();
    entry->target = nullptr;
    // The entry is deleted by the callback and not here, because the window procedure may still
    // read it until the window has ended.
    ThreadKeeper::instance().endWindow(window_, windowClassName(), handOver, [entry] { delete entry; });
    window_ = nullptr;
  } else if (countedClass_) {
    // The class was taken into use but the window could not be created, so there is no window to
    // end and only the class use is given back.
    ThreadKeeper::instance().releaseClass(windowClassName());
  }
  if (countedClass_) --classCount;
}

LRESULT CALLBACK KgFrame::windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* entry = reinterpret_cast<WindowEntry*>(GetWindowLongPtrA(window, GWLP_USERDATA));
  // True for messages that arrive before the constructor has stored the entry.
  if (!entry) return DefWindowProcA(window, message, wParam, lParam);
  // A close made meanwhile on another thread waits for no one: this call finishes it.
  const SystemEntries::Scope in(entry->entries);
  auto* frame = in ? static_cast<KgFrame*>(entry->target) : nullptr;
  if (!frame) return DefWindowProcA(window, message, wParam, lParam);
  switch (message) {
    case WM_DESTROY:
      frame->setOpen(false);
      frame->systemWindow_ = nullptr;
      break;
    case WM_PAINT:
      return frame->onPaint();
    case WM_MOUSEMOVE: {
      const MouseMessage m = decodeMouse(message, wParam, lParam);
      // Asked before the move is handled, while the frame is certain to exist: a handler may close
      // it.
      frame->watchLeave(m.where);
      frame->handleInput([&] { frame->mouseMoved(m.where, m.buttons); });
      return 0;
    }
    case WM_MOUSELEAVE:
      // A drag holds the capture and goes on outside; its release looks again.
      if (GetCapture() != window) frame->pointerLeft();
      return 0;
    case WM_CAPTURECHANGED:
      // Taken by another window (a menu, a dialog); our own release looks itself.
      if (reinterpret_cast<HWND>(lParam) && reinterpret_cast<HWND>(lParam) != window) frame->pointerLeft();
      break;
    case WM_CANCELMODE:
      frame->pointerLeft();
      break;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
    case WM_XBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDBLCLK:
    case WM_MBUTTONDBLCLK:
    case WM_XBUTTONDBLCLK: {
      const MouseMessage m = decodeMouse(message, wParam, lParam);
      frame->handleInput([&] {
        // Only a view that tracks the mouse gets the capture. It then goes on receiving moves and
        // the release when the pointer is outside the window.
        if (frame->mouseDown(m.where, m.buttons) == kMouseTracking) SetCapture(window);
      });
      return 0;
    }
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
    case WM_MBUTTONUP:
    case WM_XBUTTONUP: {
      const MouseMessage m = decodeMouse(message, wParam, lParam);
      frame->handleInput([&] { frame->mouseUp(m.where, m.buttons); });
      ReleaseCapture();
      // Released outside: no move of ours follows. The release may have ended the frame.
      POINT p;
      if (IsWindow(window) && GetCursorPos(&p) && WindowFromPoint(p) != window) {
        // The entry is read afresh from the window instead of using frame, which may have been
        // deleted by the handler. A null target means just that.
        auto* still = reinterpret_cast<WindowEntry*>(GetWindowLongPtrA(window, GWLP_USERDATA));
        if (still && still->target) static_cast<KgFrame*>(still->target)->pointerLeft();
      }
      return 0;
    }
    case WM_MOUSEWHEEL: {
      // The keys are read from the keyboard because the wheel message's own flags have no bit for
      // Alt.
      MouseButtons buttons = 0;
      if (keyHeld(VK_SHIFT)) buttons |= kgmouse::shift;
      if (keyHeld(VK_CONTROL)) buttons |= kgmouse::control;
      if (keyHeld(VK_MENU)) buttons |= kgmouse::alt;
      // Signed halves: screens left of or above the primary one have negative coordinates.
      POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      RECT r;
      // Wheel messages carry screen coordinates, unlike the other mouse messages, so the window's
      // origin is taken off. The window has no border, so this origin is also that of its client
      // area.
      GetWindowRect(window, &r);
      // An integer division into whole notches: a delta of 240 gives 2 and -120 gives -1.
      const float distance = static_cast<float>(GET_WHEEL_DELTA_WPARAM(wParam) / WHEEL_DELTA);
      frame->handleInput([&] { frame->wheel(ViewPoint(p.x - r.left, p.y - r.top), distance, buttons); });
      break;
    }
    default:
      break;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

LRESULT KgFrame::onPaint() {
  KgPaintScope paint(window_);
  if (!paint.isPainting()) return 0;
  HDC dc = paint.dc();
  // Views draw into the buffer, and each finished rectangle is then copied out, so a half-drawn
  // view does not show on the screen.
  KgDrawContext* context = backBuffer();
  const bool buffered = context != nullptr;
  if (!buffered) context = new KgDrawContext(this, dc, nullptr);
  KgDrawContext* screen = buffered ? new KgDrawContext(this, dc, nullptr) : nullptr;
  // Lamps lit apart (RUN, STOP and PAUSE after a stop) are drawn apart: the span between them
  // would hold the window's thread, and the clicks waiting behind it, several times as long.
  for (const RECT& update : paint.updateRects(16)) {
    const ViewRect rect(update.left, update.top, update.right, update.bottom);
    drawRect(context, rect);
    if (screen) context->copyTo(screen, rect, rect.left, rect.top);
  }
  if (screen) screen->release();
  if (!buffered) context->release();
  return 0;
}

// Made on first need in the frame's current size and kept. setWindowSize drops it, so the next use
// makes one that fits.
KgOffscreenContext* KgFrame::backBuffer() {
  if (!backBuffer_) backBuffer_ = new KgOffscreenContext(this, size_.width(), size_.height(), kgcolor::black);
  return backBuffer_;
}

// Returns a new context that holds a fetched device context until the caller releases it.
KgDrawContext* KgFrame::frameContext() { return new KgDrawContext(this, nullptr, window_); }

void KgFrame::draw(KgDrawContext* context) {
  firstDraw_ = false;
  KgViewContainer::draw(context);
}

void KgFrame::drawRect(KgDrawContext* context, const ViewRect& updateRect) {
  firstDraw_ = false;
  // Taking a reference to a context passed in lets the release at the end serve both cases: it
  // undoes the retain or ends the context made here.
  if (context)
    context->retain();
  else
    context = frameContext();
  ViewRect oldClip;
  context->clipRect(oldClip);
  ViewRect clip = updateRect;
  clip.bound(oldClip);
  context->setClipRect(clip);
  if (updateRect.width() > 0 && updateRect.height() > 0) KgViewContainer::drawRect(context, updateRect);
  // The back buffer is used again for the next rectangle and the next paint, so a narrowed clip
  // must not stay in it.
  context->setClipRect(oldClip);
  context->release();
}

void KgFrame::invalidateRect(const ViewRect& rect) {
  if (!window_) return;
  RECT r{rect.left, rect.top, rect.right, rect.bottom};
  // Only marks the area as out of date; the drawing happens when the window gets its next paint
  // message.
  InvalidateRect(window_, &r, TRUE);
}

void KgFrame::invalidate() { invalidateRect(size_); }

void KgFrame::idle() {
  if (open_) invalidateDirtyViews();
}

void KgFrame::doIdleHook() {
  if (editor_) editor_->pumpIdle();
}

int32_t KgFrame::getKnobMode() const { return editor_ ? editor_->getKnobStyle() : 0; }

// Most callers pass a lambda that refers to their own locals, so input has to run before this
// returns and may not be queued for later.
void KgFrame::handleInput(const std::function<void()>& input) {
  if (editor_)
    editor_->handleInput(input);
  else
    input();
}

void KgFrame::beginEdit(int32_t tag) {
  if (editor_) editor_->announceEditStart(tag);
}

void KgFrame::endEdit(int32_t tag) {
  if (editor_) editor_->announceEditEnd(tag);
}

bool KgFrame::isTypeOf(const char* name) const {
  return std::strcmp(name, "KgFrame") == 0 || KgViewContainer::isTypeOf(name);
}

void KgFrame::forgetMouseOver(ViewPoint where, MouseButtons buttons) {
  if (!mouseOverView_) return;
  KgView* view = mouseOverView_;
  view->mouseExited(where, buttons);
  if (mouseObserver_) mouseObserver_->mouseExitedView(view, this);
  mouseOverView_ = nullptr;
}

// The way in for window messages, which need the editor's input handling around the work.
// setModalView calls forgetHover directly instead.
void KgFrame::pointerLeft() {
  if (mouseOverView_) handleInput([&] { forgetHover(); });
}

void KgFrame::forgetHover() {
  KgView* view = mouseOverView_;
  if (!view) return;
  ViewPoint where;
  // The messages that lead here carry no usable position, so pointer and buttons are read from the
  // system now.
  currentMouseLocation(where);
  view->mouseExited(view->toLocal(where), currentMouseButtons());
  mouseOverView_ = nullptr;
  if (mouseObserver_) mouseObserver_->mouseExitedView(view, this);
}

void KgFrame::watchLeave(ViewPoint where) {
  if (!window_) return;
  RECT client;
  // Moves of a drag outside the window come too: asked there, the leave would come at once.
  if (!GetClientRect(window_, &client) || !PtInRect(&client, POINT{where.x, where.y})) return;
  // Asked at every move: a system may not watch when the pointer has gone by the time it is
  // asked (a quick pass), and a later move asks again.
  TRACKMOUSEEVENT track{sizeof(TRACKMOUSEEVENT), TME_LEAVE, window_, HOVER_DEFAULT};
  TrackMouseEvent(&track);
}

// Clears what the previous press left, then ends focus and hover before the click is passed on.
// While a modal view is set, a press outside it is not handled and does not reach the views
// beneath.
int32_t KgFrame::mouseDown(ViewPoint where, MouseButtons buttons) {
  mouseDownView_ = nullptr;
  if (focusView_) setFocusView(nullptr);
  forgetMouseOver(where, buttons);
  if (modalView_) {
    if (!modalView_->hitTest(where, buttons)) return kMouseNotHandled;
    if (modalView_->mouseDown(where, buttons) == kMouseTracking) {
      mouseDownView_ = modalView_;
      return kMouseTracking;
    }
    return kMouseNotHandled;
  }
  return KgViewContainer::mouseDown(where, buttons);
}

int32_t KgFrame::mouseUp(ViewPoint where, MouseButtons buttons) { return KgViewContainer::mouseUp(where, buttons); }

int32_t KgFrame::mouseMoved(ViewPoint where, MouseButtons buttons) {
  if (modalView_) return modalView_->mouseMoved(where, buttons);
  // The container gets the move first, and hover changes only when it does not handle it. Going
  // from one view to another, the old view hears the exit, then the observer, then the new view
  // its entry, then the observer again.
  const int32_t routed = KgViewContainer::mouseMoved(where, buttons);
  if (routed != kMouseNotHandled) return routed;
  KgView* under = viewUnder(where, true);
  if (under == mouseOverView_) {
    if (!mouseOverView_) return kMouseNotHandled;
    ViewPoint p = where;
    return mouseOverView_->mouseMoved(mouseOverView_->toLocal(p), buttons);
  }
  if (mouseOverView_) {
    ViewPoint p = where;
    KgView* old = mouseOverView_;
    old->mouseExited(old->toLocal(p), buttons);
    mouseOverView_ = nullptr;
    if (mouseObserver_) mouseObserver_->mouseExitedView(old, this);
  }
  if (under) {
    ViewPoint p = where;
    under->mouseEntered(under->toLocal(p), buttons);
    mouseOverView_ = under;
    if (mouseObserver_) mouseObserver_->mouseEnteredView(under, this);
  }
  return kMouseTracking;
}

// A modal view receives the wheel wherever the pointer is.
bool KgFrame::wheelOnAxis(ViewPoint where, int32_t axis, float distance, MouseButtons buttons) {
  if (modalView_) return modalView_->wheelOnAxis(where, axis, distance, buttons);
  KgView* v = viewUnder(where, false);
  return v && v->wheelOnAxis(where, axis, distance, buttons);
}

// The answer -1 means not handled. The focused view is asked first, then the modal view; a key
// neither wants moves the focus if its virtual key is 2, backwards when modifier bit 1 is set.
int32_t KgFrame::keyDown(const KzoKeyPress& key) {
  if (focusView_) {
    const int32_t r = focusView_->keyDown(key);
    if (r != -1) return r;
  }
  if (modalView_) {
    const int32_t r = modalView_->keyDown(key);
    if (r != -1) return r;
  }
  if (key.virtualKey == 2 && focusNext(focusView_, (key.modifiers & 1) != 0)) return 1;
  return -1;
}

int32_t KgFrame::keyUp(const KzoKeyPress& key) {
  if (focusView_) {
    const int32_t r = focusView_->keyUp(key);
    if (r != -1) return r;
  }
  if (modalView_) return modalView_->keyUp(key);
  return -1;
}

void KgFrame::setFocusView(KgView* view) {
  KgView* old = focusView_;
  // Changed before the old view is told, so code run from focusLost already sees the new focus.
  focusView_ = view;
  if (view && view->wantsFocus()) view->setDirty(true);
  if (old) {
    if (old->wantsFocus()) old->setDirty(true);
    old->focusLost();
  }
}

bool KgFrame::focusNext(KgView* oldFocus, bool reverse) {
  if (modalView_) {
    // The answer 1 is what makes the cast valid; static_cast checks nothing itself.
    if (modalView_->notify(nullptr, kMsgCheckIfViewContainer) == 1)
      return static_cast<KgViewContainer*>(modalView_)->focusNext(oldFocus, reverse);
    // A modal view that is no container is the only possible stop, so there is nowhere to go once
    // it has the focus.
    if (modalView_ == oldFocus) return false;
    setFocusView(modalView_);
    return true;
  }
  if (!oldFocus) oldFocus = focusView_;
  if (!oldFocus) return KgViewContainer::focusNext(nullptr, reverse);
  if (containsView(oldFocus)) {
    if (KgViewContainer::focusNext(oldFocus, reverse)) return true;
    setFocusView(nullptr);
    return false;
  }
  KgView* current = oldFocus;
  // Climbs from the focused view towards the frame and lets each container try to move on from the
  // child it was reached through. For a knob in a panel, the panel looks for the view after the
  // knob, and only if it has none does the frame look for the one after the panel.
  for (KgView* up = oldFocus->parentView(); up && up != this; up = up->parentView()) {
    if (up->notify(nullptr, kMsgCheckIfViewContainer) == 1 &&
        static_cast<KgViewContainer*>(up)->focusNext(current, reverse))
      return true;
    current = up;
  }
  return KgViewContainer::focusNext(current, reverse);
}

// Null ends the modal state. A second modal view, or a view already attached somewhere, is
// refused, so one has to be ended before another begins. The ended view is removed without a
// release and stays its owner's.
bool KgFrame::setModalView(KgView* view) {
  if (view && (modalView_ || view->isAttached())) return false;
  // The modal view takes the pointer: a tooltip of the views under it goes.
  if (view) forgetHover();
  if (modalView_) KgViewContainer::removeView(modalView_, false);
  modalView_ = view;
  if (!view) return true;
  return addView(view);
}

bool KgFrame::removeView(KgView* view, bool alsoRelease) {
  if (view && view == modalView_) modalView_ = nullptr;
  return KgViewContainer::removeView(view, alsoRelease);
}

bool KgFrame::removeAllViews(bool alsoRelease) {
  // The pointers go first, since the views they name may be destroyed by the removal.
  modalView_ = nullptr;
  focusView_ = nullptr;
  return KgViewContainer::removeAllViews(alsoRelease);
}

// Drops the frame's plain pointers to a view that is going. The observer is told of the exit, but
// the view itself is not.
void KgFrame::viewRemoved(KgView* view) {
  if (view && mouseOverView_ == view) {
    mouseOverView_ = nullptr;
    // What it armed or shows goes with it.
    if (mouseObserver_) mouseObserver_->mouseExitedView(view, this);
  }
  if (focusView_ == view) focusView_ = nullptr;
}

void KgFrame::setDirtyIn(const ViewRect& rect) {
  for (Node* n = first_; n; n = n->next)
    if (n->view->intersectsRect(rect)) n->view->setDirty(true);
}

bool KgFrame::currentMouseLocation(ViewPoint& out) const {
  POINT p;
  GetCursorPos(&p);
  // Starts at zero, so without a window the result is in screen coordinates.
  RECT r{};
  if (window_) GetWindowRect(window_, &r);
  out = ViewPoint(p.x - r.left, p.y - r.top);
  return true;
}

MouseButtons KgFrame::currentMouseButtons() const {
  MouseButtons b = 0;
  // GetAsyncKeyState reports the physical buttons, while mouse messages arrive already swapped.
  // With swapped buttons the physical left one therefore counts as right, and both sources agree.
  const bool buttonsSwapped = GetSystemMetrics(SM_SWAPBUTTON) != 0;
  if (keyHeld(VK_LBUTTON)) b |= buttonsSwapped ? kgmouse::right : kgmouse::left;
  if (keyHeld(VK_MBUTTON)) b |= kgmouse::middle;
  if (keyHeld(VK_RBUTTON)) b |= buttonsSwapped ? kgmouse::left : kgmouse::right;
  if (keyHeld(VK_SHIFT)) b |= kgmouse::shift;
  if (keyHeld(VK_CONTROL)) b |= kgmouse::control;
  if (keyHeld(VK_MENU)) b |= kgmouse::alt;
  return b;
}

void KgFrame::setCursor(int32_t type) {
  LPCSTR id = nullptr;
  switch (type) {
    case 1: id = IDC_WAIT; break;
    case 2: id = IDC_SIZEWE; break;
    case 3: id = IDC_SIZENS; break;
    case 4: id = IDC_SIZEALL; break;
    case 5: id = IDC_SIZENESW; break;
    case 6: id = IDC_SIZENWSE; break;
    case 8: id = IDC_NO; break;
    case 9: id = IDC_HAND; break;
    default: break;
  }
  // Type 0 and the numbers not listed put back the cursor from before the first change, or do
  // nothing if there was none.
  if (!id) {
    if (cursorChanged_) SetCursor(defaultCursor_);
    return;
  }
  HCURSOR previous = SetCursor(LoadCursorA(nullptr, id));
  // Remembered at the first change only: after types 9, 2 and 0 the cursor is the one shown before
  // 9.
  if (!cursorChanged_) {
    defaultCursor_ = previous;
    cursorChanged_ = true;
  }
}

// Reports the place of the outermost window that merely wraps the editor. Parents are climbed
// while their width and height are within 60 pixels of the frame's own. For a 400 by 300 frame, a
// 410 by 330 parent is taken and an 800 by 600 one above it is not.
bool KgFrame::position(int32_t& x, int32_t& y) const {
  if (!open_ || !window_) return false;
  const int w = windowWidth(window_), h = windowHeight(window_);
  HWND outer = window_;
  for (;;) {
    HWND parent = GetParent(outer);
    // WS_CAPTION is made of two style bits, so the whole value is compared; a window with just a
    // border has one of them. A window with a title bar is the last one climbed to.
    if ((GetWindowLongA(outer, GWL_STYLE) & WS_CAPTION) == WS_CAPTION || !parent) break;
    if (std::abs(windowWidth(parent) - w) > 60 || std::abs(windowHeight(parent) - h) > 60) break;
    outer = parent;
  }
  RECT r;
  GetWindowRect(outer, &r);
  POINT p{r.left, r.top};
  // Relative to the parent's client area, or in screen coordinates when there is no parent.
  if (HWND parent = GetParent(outer)) ScreenToClient(parent, &p);
  x = p.x;
  y = p.y;
  return true;
}

bool KgFrame::windowSize(ViewRect& out) const {
  if (!open_ || !window_) return false;
  // Measures the window the frame was put into, not the frame's own.
  HWND parent = GetParent(window_);
  if (!parent) return false;
  RECT r;
  GetWindowRect(parent, &r);
  POINT p{r.left, r.top};
  if (HWND grand = GetParent(parent)) ScreenToClient(grand, &p);
  out = ViewRect(p.x, p.y, p.x + (r.right - r.left), p.y + (r.bottom - r.top));
  return true;
}

bool KgFrame::setWindowSize(int32_t width, int32_t height) {
  if (!open_) return false;
  if (width == size_.width() && height == size_.height()) return false;
  if (backBuffer_) backBuffer_->release();
  backBuffer_ = nullptr;
  const ViewRect newSize(size_.left, size_.top, size_.left + width, size_.top + height);

  KzoEffectBaseX* effect = nullptr;
  // Both casts give null for an editor or effect of another kind, or for no editor, and the
  // windows are then resized directly below.
  if (auto* base = dynamic_cast<KzoEditorBase*>(editor_)) effect = dynamic_cast<KzoEffectBaseX*>(base->getEffect());
  if (effect && effect->askHostCapability("sizeWindow") && effect->askHostResize(width, height)) {
    if (window_) resizeKeepingPosition(window_, width, height);
  } else {
    const int limit = 2 * GetSystemMetrics(SM_CYDLGFRAME);
    int dx = 0, dy = 0;
    HWND window = window_;
    while (limit != 0) {
      if (!window) break;
      HWND parent = GetParent(window);
      if (!parent) break;
      char name[32] = "";
      GetClassNameA(parent, name, sizeof name);
      if (std::strcmp(name, "MDIClient") == 0) break;
      // The margin around the window is measured before the window changes size; afterwards the
      // difference would no longer be the margin. Growing a 400 by 300 frame in a 410 by 320
      // parent to 500 by 300 finds margins of 10 and 20, so the parent becomes 510 by 320 in the
      // next round.
      const int growX = windowWidth(parent) - windowWidth(window);
      const int growY = windowHeight(parent) - windowHeight(window);
      resizeKeepingPosition(window, width + dx, height + dy);
      dx += growX;
      dy += growY;
      if (dx > 80 || dy > 80) return true;
      if (dx < 0) dx = 0;
      if (dy < 0) dy = 0;
      window = parent;
      if (dx == limit) break;
    }
    // The loop leaves the window it stopped at unsized, such as the child of an MDI area, and it
    // gets its size with the margins added up so far.
    if (window) resizeKeepingPosition(window, width + dx, height + dy);
  }
  // The base method is named outright because this class's own setSize leads back here.
  KgViewContainer::setSize(newSize, true);
  return true;
}

void KgFrame::setSize(const ViewRect& rect, bool) { setWindowSize(rect.width(), rect.height()); }

bool KgFrame::setDropActive(bool active) {
  // Switching off what is already off succeeds even without a window. Every other request needs
  // one.
  if (!dropActive_ && !active) return true;
  if (!window_) return false;
  // A window can have one drop target at a time, so an earlier registration goes before a new one
  // is made.
  ole_->revokeDrop();
  // The registration holds the target's one reference.
  if (active) ole_->registerDrop(window_, new KgDropTarget(this, entry_.get()));
  dropActive_ = active;
  return true;
}

bool KgFrame::onWheel(const KzoFramePoint& where, float distance, long buttons) {
  return wheel(ViewPoint(where.x, where.y), distance, static_cast<MouseButtons>(buttons));
}

KzoFramePoint KgFrame::getMousePosition() {
  ViewPoint p;
  currentMouseLocation(p);
  return KzoFramePoint{p.x, p.y};
}

KzoFrameRect KgFrame::getSize() { return KzoFrameRect{size_.left, size_.top, size_.right, size_.bottom}; }

// Draws at once, without waiting for a paint message, but still through the back buffer, so the
// buffer and the screen stay the same.
void KgFrame::drawArea(const KzoFrameRect& area) {
  const ViewRect rect(area.left, area.top, area.right, area.bottom);
  KgOffscreenContext* buffer = backBuffer();
  drawRect(buffer, rect);
  KgDrawContext* screen = frameContext();
  if (buffer) buffer->copyTo(screen, rect, rect.left, rect.top);
  screen->release();
}
