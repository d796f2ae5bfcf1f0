/*
 * Supplies the native classes and message procedures behind the framework's window kinds, and
 * builds and tears down the kinds themselves. A constructor registers its class on demand, creates
 * the native window, binds it to the object and reads the frame back. From then on the class's
 * procedure finds the object through the handle, deals with what is special to the kind and
 * normally leaves the rest to commonWindowProc and then DefWindowProcA. Destructors close first,
 * then unbind, then destroy the handles. The transparent kind has no handle and can take its frame
 * from a host view.
 */
#include "framework/views/WindowKinds.h"

#include <windows.h>
#include <commctrl.h>

#include <cstring>

#include "framework/io/Message.h"
#include "framework/io/Messenger.h"
#include "framework/views/ColorSpace.h"
#include "framework/views/Controller.h"
#include "framework/views/Desktop.h"
#include "framework/views/DrawPort.h"
#include "framework/views/GdiHandles.h"
#include "framework/views/KeyTranslation.h"

namespace {

// Class registration, the class lookup and window creation all go through this one handle; Windows
// looks a class up by name and instance, so mixing handles would make CreateWindowExA miss the
// class.
HINSTANCE programInstance() {
  UController* controller = UController::get();
  return controller && controller->getInstance() ? controller->getInstance()
                                                 : GetModuleHandleA(nullptr);
}

// The kind's own handling, then the shared one; -1 from it becomes DefWindowProcA.
LRESULT finish(HWND native, UINT message, WPARAM wParam, LPARAM lParam) {
  const intptr_t result = commonWindowProc(native, message, wParam, lParam);
  return result == -1 ? DefWindowProcA(native, message, wParam, lParam) : result;
}

// Read anew for each message, so installing a hook also affects document and popup windows that
// already exist.
UWindowProcHook gDocumentProc = nullptr;

// With a hook installed its result goes to Windows unchanged: the hook itself has to reach the
// shared handling and DefWindowProcA for what it does not take.
LRESULT CALLBACK documentProc(HWND native, UINT message, WPARAM wParam, LPARAM lParam) {
  if (gDocumentProc) return gDocumentProc(native, message, wParam, lParam);
  return finish(native, message, wParam, lParam);
}

// The name check comes before the cast, so a handle bound to another kind gives null. Callers must
// expect null: Windows sends messages during CreateWindowExA, before the handle is bound.
template <typename Kind>
Kind* kindOf(HWND native, const char* className) {
  UWindow* window = UWindow::fromNative(native);
  return window && window->isKindOf(className) ? static_cast<Kind*>(window) : nullptr;
}

LRESULT CALLBACK panelProc(HWND native, UINT message, WPARAM wParam, LPARAM lParam) {
  UPanel* panel = kindOf<UPanel>(native, "UPanel");
  const bool ownCaption = panel && (panel->getStyleFlags() & UWindow::kOwnCaption);
  switch (message) {
    case WM_NCCALCSIZE:
      // In both forms of this message lParam starts with the proposed window rectangle, so the
      // cast holds whatever wParam is. Narrowing it in place defines the client area.
      if (ownCaption && lParam) {
        RECT& r = *reinterpret_cast<RECT*>(lParam);
        // The caption strips stand at the left and right, the thin edges at top and bottom. With a
        // strip of 16, a frame of 4 and a border of 1 the edge is 2, so a 200 by 100 window at the
        // origin gets the client area 16, 2 to 184, 98.
        const int strip = panel->getCaptionHeight();
        const int edge = GetSystemMetrics(SM_CXFRAME) - 2 * GetSystemMetrics(SM_CXBORDER);
        r.left += strip;
        r.right -= strip;
        r.top += edge;
        r.bottom -= edge;
        return 0;
      }
      break;
    case WM_NCPAINT:
      if (ownCaption) {
        UWindowDC dc(native, UWindowDC::kWholeWindow);
        RECT w;
        GetWindowRect(native, &w);
        // A whole-window DC has its origin at the window's corner, so the screen rectangle is
        // shifted to start at 0, 0.
        OffsetRect(&w, -w.left, -w.top);
        // Must be the same width WM_NCCALCSIZE took off, or the strips would leave a gap or reach
        // under the client area.
        const int strip = panel->getCaptionHeight();
        RECT left{0, 0, strip, w.bottom}, right{w.right - strip, 0, w.right, w.bottom};
        FillRect(dc.get(), &left, GetSysColorBrush(COLOR_ACTIVECAPTION));
        FillRect(dc.get(), &right, GetSysColorBrush(COLOR_ACTIVECAPTION));
        DrawEdge(dc.get(), &w, EDGE_RAISED, BF_RECT);
        return 0;
      }
      break;
    case WM_NCACTIVATE:
      // Keeps the desktop's panel order in step with native activation; a panel already in front
      // is left alone.
      if (panel && wParam && UDesktop::get().getFront(UWindow::kPanelPlane) != panel)
        UDesktop::get().bringToFront(panel);
      return DefWindowProcA(native, message, TRUE, lParam);  // panels always look active
    case WM_SYSCOMMAND:
      // Windows uses the low four bits of wParam itself, so masking them also catches a
      // double-click on the caption. The result skips finish, which is what keeps DefWindowProcA
      // from maximizing.
      if ((wParam & 0xFFF0) == SC_MAXIMIZE) return -1;  // panels are never maximized
      break;
    default:
      break;
  }
  return finish(native, message, wParam, lParam);
}

// The colour space's palette realized as a background palette; a remapped palette repaints
// the whole window.
void realizeBackgroundPalette(HWND native) {
  UColorSpace* space = UColorSpace::instance();
  HPALETTE palette = space ? space->getPaletteHandle() : nullptr;
  if (!palette) return;
  UWindowDC dc(native);
  if (!dc.get()) return;
  // Declared after the DC and so destroyed before it: its destructor still has a live DC to work
  // on.
  UPaletteSelection selection(dc.get(), palette, true);
  selection.realizeOnRestore();
  if (RealizePalette(dc.get()) > 0) InvalidateRect(native, nullptr, TRUE);
}

LRESULT CALLBACK fullScreenProc(HWND native, UINT message, WPARAM wParam, LPARAM lParam) {
  UWindow* window = kindOf<UWindow>(native, "UFullScreenWindow");
  switch (message) {
    case WM_SETCURSOR:
      // Returning here keeps the shared handler from asking the controller to show its cursor
      // again.
      if (window && (window->getStyleFlags() & UFullScreenWindow::kHideCursor)) {
        SetCursor(nullptr);
        return 1;
      }
      break;
    case WM_PALETTECHANGED:
      // wParam names the window that caused the change; answering one's own change would set off
      // another and never settle.
      if (HWND(wParam) != native) realizeBackgroundPalette(native);
      break;
    case WM_QUERYNEWPALETTE:
      // Breaks instead of returning: the shared handler then realizes the palette once more as a
      // foreground palette, and its 1 or 0 is the answer.
      realizeBackgroundPalette(native);
      break;
    // Answered here in full, so the zoom frame, work area and size limits that the shared handler
    // applies do not restrict a full-screen window.
    case WM_GETMINMAXINFO: {
      MINMAXINFO& info = *reinterpret_cast<MINMAXINFO*>(lParam);
      info.ptMaxSize = POINT{GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
      info.ptMaxTrackSize = info.ptMaxSize;
      info.ptMaxPosition = POINT{0, 0};
      return 0;
    }
    default:
      break;
  }
  return finish(native, message, wParam, lParam);
}

// A key message of a hosted program as a framework key, with the modifier bits held now (none
// for the modifier keys themselves, codes 54 to 56); false in other modes or for keys the
// translation rejects.
bool hostedKey(UController* controller, WPARAM wParam, LPARAM lParam, UKeyCode& key) {
  // The key is written only on success; on false the caller's key stays as it was.
  char character = 0;
  uint8_t code = 0;
  if (!controller || controller->getMode() != UController::kHosted ||
      !translateKeyMessage(uint32_t(lParam), uint32_t(wParam), character, code))
    return false;
  uint8_t modifiers = 0;
  if (code < 54 || code > 56) {
    // A negative GetKeyState means the key is down as of the message being handled. Shift and Ctrl
    // held with a letter give kShift | kCtrl.
    if (GetKeyState(VK_SHIFT) < 0) modifiers |= UKeyCode::kShift;
    if (GetKeyState(VK_MENU) < 0) modifiers |= UKeyCode::kAlt;
    if (GetKeyState(VK_CONTROL) < 0) modifiers |= UKeyCode::kCtrl;
  }
  key = UKeyCode(character, code, modifiers);
  return true;
}

LRESULT CALLBACK childProc(HWND native, UINT message, WPARAM wParam, LPARAM lParam) {
  UWindow* window = kindOf<UWindow>(native, "UChildWindow");
  UController* controller = UController::get();
  switch (message) {
    case WM_MOUSEACTIVATE:
      if (window) {
        // Raising comes first and waiting paints are flushed before activation. The shared handler
        // still decides afterwards whether the click itself gets through.
        UDesktop::get().bringToFront(window);
        if (controller) controller->dispatchPendingPaints();
        window->activate();
      }
      break;
    case WM_GETDLGCODE:
      // The windows may sit inside a native dialog, which would otherwise keep Tab, Enter and the
      // arrow keys for its own navigation.
      return DLGC_WANTALLKEYS;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN: {
      UKeyCode key;
      // A key the window does not take goes on to the shared handler, as does every key outside
      // hosted mode.
      if (window && hostedKey(controller, wParam, lParam, key) && window->onKeyDown(key)) return 0;
      break;
    }
    default:
      break;
  }
  return finish(native, message, wParam, lParam);
}

// Modal dialogs: the close box asks the dialog, every key is wanted, and hosted programs hand
// keys to the controller here.
LRESULT CALLBACK modalWindowProc(HWND native, UINT message, WPARAM wParam, LPARAM lParam) {
  UController* controller = UController::get();
  // The desktop is asked first; the handle's own binding is only the fallback.
  UWindow* window = UDesktop::get().findByNative(native);
  if (!window) window = UWindow::fromNative(native);
  switch (message) {
    case WM_DESTROY:
      RevokeDragDrop(native);
      // Destroyed under a running loop (not by the dialog's destructor, which unbinds first):
      // the dialog closes, which ends its loop, and forgets the handle.
      if (UWindow* bound = UWindow::fromNative(native);
          bound && controller && controller->isModalLoopRunning(bound)) {
        // Closing needs the object still bound, so unbinding comes last. The tooltip is owned by
        // this window and Windows destroys it too, so its handle is dropped without a
        // DestroyWindow; afterwards the destructor finds no handle to destroy twice.
        bound->close();
        bound->setToolTipWindow(nullptr);
        bound->unbindNativeWindow();
      }
      return 0;
    case WM_CLOSE:
      // The dialog decides whether to close; DefWindowProcA would destroy the window at once.
      if (window) window->requestClose();
      return 0;
    case WM_GETDLGCODE:
      return DLGC_WANTALLKEYS;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN: {
      UKeyCode key;
      if (!hostedKey(controller, wParam, lParam, key)) break;
      // Unlike in childProc, a translated key ends here even when nobody takes it, so
      // DefWindowProcA does not see it.
      return controller->dispatchKeyDown(key) ? 1 : 0;
    }
    default:
      break;
  }
  return finish(native, message, wParam, lParam);
}

// One native class. The icon flag asks for the program's icon resource 1 and is not consulted for
// the child class, which has its own branch at registration.
struct ClassEntry {
  const char* name;
  WNDPROC proc;
  bool icon;
};

const ClassEntry kClasses[] = {
    {"QuorvanixDocWindowClass", documentProc, true},
    {UFullScreenWindow::kClassName, fullScreenProc, false},
    {UPanel::kClassName, panelProc, false},
    {"QuorvanixPopupWindowClass", documentProc, false},
    {"QuorvanixModalWindowClass", modalWindowProc, true},
    {UChildWindow::kClassName, childProc, false},
};

// Repeats the names of kClasses by index: a row added there needs an entry here too, before the
// closing null.
const char* const kClassNames[] = {kClasses[0].name, kClasses[1].name, kClasses[2].name,
                                   kClasses[3].name, kClasses[4].name, kClasses[5].name, nullptr};

HWND createToolTipWindow(HWND owner) {
  // The tooltip class exists only after the common controls are initialized; repeating the call
  // does no harm.
  INITCOMMONCONTROLSEX init{sizeof init, ICC_WIN95_CLASSES};
  InitCommonControlsEx(&init);
  // TTS_NOPREFIX keeps ampersands in the text and TTS_ALWAYSTIP shows tips while the owner is
  // inactive. Being an owned popup, the control is destroyed along with its owner.
  return CreateWindowExA(0, TOOLTIPS_CLASSA, nullptr, WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP,
                         CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, owner, nullptr,
                         programInstance(), nullptr);
}

// Cuts the object's tie to its native windows and destroys them.
void destroyNative(UWindow& window) {
  // Both handles are read before the object forgets them. Unbinding comes before DestroyWindow so
  // that the WM_DESTROY it sends does not reach an object in the middle of its destructor; the tip
  // goes first because destroying its owner would take it along and leave a stale handle.
  HWND native = window.getNativeWindow();
  HWND tip = window.getToolTipWindow();
  window.setToolTipWindow(nullptr);
  window.unbindNativeWindow();
  if (tip) DestroyWindow(tip);
  if (native) DestroyWindow(native);
}

}  // namespace

void setDocumentWindowProc(UWindowProcHook proc) { gDocumentProc = proc; }

UNativeWindow createFrameworkToolTip(UNativeWindow owner) { return createToolTipWindow(owner); }

bool ensureFrameworkWindowClass(const char* name) {
  HINSTANCE instance = programInstance();
  for (const ClassEntry& entry : kClasses) {
    if (std::strcmp(entry.name, name) != 0) continue;
    WNDCLASSA existing;
    // An earlier registration counts as success, so each constructor can call this without keeping
    // track.
    if (GetClassInfoA(instance, name, &existing)) return true;
    // The zeroed record leaves the class without a background brush; the shared handler answers
    // WM_ERASEBKGND itself.
    WNDCLASSA wc{};
    wc.lpfnWndProc = entry.proc;
    wc.hInstance = instance;
    wc.lpszClassName = entry.name;
    if (entry.proc == childProc) {
      wc.hIcon = LoadIconA(nullptr, MAKEINTRESOURCEA(1));
    } else {
      wc.hIcon = entry.icon ? LoadIconA(instance, MAKEINTRESOURCEA(1)) : nullptr;
      // With a class cursor Windows would put that cursor back at each mouse move, against the one
      // chosen in WM_SETCURSOR.
      wc.hCursor = nullptr;
    }
    // The constructors do not look at this result; after a failed registration CreateWindowExA
    // fails and the object stays without a native window.
    return RegisterClassA(&wc) != 0;
  }
  return false;
}

const char* const* frameworkWindowClassNames() { return kClassNames; }

// Panels ----------------------------------------------------------------------------------------

UPanel::UPanel(const URect& frame, uint32_t style, const char* name)
    : UWindow(frame, style, name && *name ? name : "Panel", kPanelPlane) {
  // Called during construction, this runs UPanel's version even when a derived class overrides it.
  createNativeWindow();
  updateFrameFromWindow();
  resetBounds();
}

UPanel::~UPanel() {
  close();
  destroyNative(*this);
  UController* controller = UController::get();
  // No focus window in this thread usually means the panel took the focus with it; the frame
  // window gets it so that keys still arrive somewhere.
  if (!GetFocus() && controller && controller->getFrameWindow()) SetFocus(controller->getFrameWindow());
}

bool UPanel::createNativeWindow() {
  const uint32_t style = getStyleFlags();
  DWORD ws = (style & kCaption) ? WS_POPUP | WS_CLIPCHILDREN | WS_CAPTION | WS_SYSMENU
                                : WS_POPUP | WS_CLIPCHILDREN | WS_BORDER;
  if (style & kCaptionOnly) ws |= WS_CAPTION;
  if (style & kSizable) ws |= WS_THICKFRAME;
  if (style & kMaximizable) ws |= WS_MAXIMIZEBOX;
  if (style & kMinimizable) ws |= WS_MINIMIZEBOX;
  if (style & kCaptionSystemMenu) ws |= WS_CAPTION | WS_SYSMENU;
  // Has to follow the lines above: WS_CAPTION contains WS_BORDER and would bring it back.
  if (style & kFillWorkArea) ws &= ~DWORD(WS_BORDER);
  RECT r;
  rectToWin32(getFrameRect(), r);
  // The stored frame is the client area, while CreateWindowExA wants the outer rectangle. With a
  // one-pixel border 100, 100, 300, 200 becomes 99, 99, 301, 201.
  AdjustWindowRectEx(&r, ws, FALSE, WS_EX_TOOLWINDOW);
  ensureFrameworkWindowClass(kClassName);
  UController* controller = UController::get();
  HWND owner = controller ? controller->getFrameWindow() : nullptr;
  HWND native = CreateWindowExA(WS_EX_TOOLWINDOW, kClassName, getName().text(), ws, r.left, r.top,
                                r.right - r.left, r.bottom - r.top, owner, nullptr,
                                programInstance(), nullptr);
  if (!native) return false;
  // The drop target and the frame update take no handle as argument, so the binding has to exist
  // before them.
  bindNativeWindow(native);
  registerDropTarget();
  setToolTipWindow(createToolTipWindow(native));
  // The frame is relative to the MDI client.
  if (HWND mdi = controller ? controller->getMDIClientWindow() : nullptr) {
    POINT client{0, 0}, origin{0, 0};
    ClientToScreen(native, &client);
    ClientToScreen(mdi, &origin);
    // With the client corner at 10, 20 and the MDI client at 100, 80 on the screen, the window's
    // corner goes to 110, 100.
    SetWindowPos(native, nullptr, client.x + origin.x, client.y + origin.y, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW);
  }
  updateFrameFromWindow();
  return true;
}

void UPanel::activate() {
  UDesktop& desktop = UDesktop::get();
  // A panel already in front only gets its active state set, so activating it again does not move
  // the focus.
  if (desktop.getFront(kPanelPlane) != this) {
    desktop.bringToFront(this);
    if (UController* controller = UController::get()) controller->focusWindow(this);
  }
  setActive(true);
}

void UPanel::setSize(const UPoint& size) {
  HWND native = getNativeWindow();
  if (!native) return;
  RECT w, c;
  GetWindowRect(native, &w);
  GetClientRect(native, &c);
  // The size asked for is the client size, so the present difference between outer and client size
  // is added: outer 216, client 200 and a wanted 300 give 316.
  int width = size.x + (w.right - w.left) - c.right;
  int height = size.y + (w.bottom - w.top) - c.bottom;
  if (getStyleFlags() & kOwnCaption) {
    width += 2 * (GetSystemMetrics(SM_CYCAPTION) / 2) + 2 * GetSystemMetrics(SM_CYBORDER);
    height -= 2 * GetSystemMetrics(SM_CXBORDER);
  }
  HWND owner = GetParent(native);
  POINT at{w.left, w.top};
  // GetParent also returns the owner of a popup. MoveWindow takes screen coordinates for a popup
  // and parent coordinates only for a real child, hence the style test.
  if (owner && (GetWindowLongPtrA(native, GWL_STYLE) & WS_CHILD)) ScreenToClient(owner, &at);
  MoveWindow(native, at.x, at.y, width, height, TRUE);
  followNativeSize();
}

// For an own caption this is the width of each side strip, used for both layout and painting. A
// caption metric of 23 with frame 4 and border 1 gives 11 + 4 + 1 = 16; other panels report a
// fixed 20.
int UPanel::getCaptionHeight() const {
  if (!(getStyleFlags() & kOwnCaption)) return 20;
  return GetSystemMetrics(SM_CYCAPTION) / 2 + GetSystemMetrics(SM_CYFRAME) +
         GetSystemMetrics(SM_CYBORDER);
}

// Full-screen windows ---------------------------------------------------------------------------

namespace {

URect fullScreenRect() {
  return URect(0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
}

}  // namespace

// For the style, 0x12345 becomes 0x2345 and 0x8001 becomes 0xFFFF8001, so bit 15 also sets all the
// upper flags.
UFullScreenWindow::UFullScreenWindow(int style)
    : UWindow(fullScreenRect(), uint32_t(int32_t(int16_t(style & 0xFFFF))), "FullScreen",
              kFullScreenPlane) {
  createNativeWindow();
  updateFrameFromWindow();
  resetBounds();
}

UFullScreenWindow::~UFullScreenWindow() {
  close();
  destroyNative(*this);
}

bool UFullScreenWindow::createNativeWindow() {
  ensureFrameworkWindowClass(kClassName);
  // A plain WS_POPUP has no border, so outer and client size agree and no adjustment is needed. No
  // tooltip control is made here, unlike for panels.
  HWND native = CreateWindowExA(0, kClassName, getName().text(), WS_POPUP, 0, 0,
                                GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN),
                                nullptr, nullptr, programInstance(), nullptr);
  if (!native) return false;
  bindNativeWindow(native);
  registerDropTarget();
  BringWindowToTop(native);
  SendMessageA(native, WM_NCACTIVATE, TRUE, 0);
  resetBounds();
  return true;
}

// Child windows ---------------------------------------------------------------------------------

UChildWindow::UChildWindow(UNativeWindow parent, const URect& frame, uint32_t style,
                           const char* name)
    : UWindow(frame, style, name, kDocumentPlane),
      requested_(frame.getWidth(), frame.getHeight()) {
  ensureFrameworkWindowClass(kClassName);
  HWND native = CreateWindowExA(0, kClassName, getName().text(), WS_CHILD | WS_VISIBLE,
                                frame.left, frame.top, frame.getWidth(), frame.getHeight(), parent,
                                nullptr, programInstance(), nullptr);
  // On failure the object remains usable only as an unbound window; getRequestedSize still gives
  // the size asked for.
  if (!native) return;
  bindNativeWindow(native);
  registerDropTarget();
  if (HWND tip = createToolTipWindow(native)) {
    setToolTipWindow(tip);
    SetWindowPos(tip, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  }
  const LONG_PTR parentStyle = GetWindowLongPtrA(parent, GWL_STYLE);
  // Keeps the parent's own painting from running over the child. The style is written only when
  // missing and stays on the parent after the child is gone.
  if (!(parentStyle & WS_CLIPCHILDREN)) SetWindowLongPtrA(parent, GWL_STYLE, parentStyle | WS_CLIPCHILDREN);
  updateFrameFromWindow();
  resetBounds();
}

UChildWindow::~UChildWindow() {
  close();
  destroyNative(*this);
}

// Transparent windows ---------------------------------------------------------------------------

UTransparentWindow::UTransparentWindow(const URect& frame, uint32_t style, int flag)
    : UWindow(frame, style, nullptr, kDocumentPlane), flag_(uint8_t(flag)) {}

UTransparentWindow::UTransparentWindow(UView* host, uint32_t style)
    : UWindow(URect(), style, nullptr, kDocumentPlane), host_(host), flag_(1) {
  URect frame;
  // Relies on host_ being set by the initializer list; without a host the frame stays empty.
  if (wantedFrame(frame)) {
    setFrameOnly(frame);
    UView::resetBounds();
  }
}

UTransparentWindow::~UTransparentWindow() = default;  // the window removes what was posted to it

// False without a host, and out is then untouched. A window as host gives its whole frame, placed
// at its local origin on the screen. Another view gives only its visible part: frame origin 100,
// 50 and visible part 0, 10, 80, 60 make 100, 60, 180, 110.
bool UTransparentWindow::wantedFrame(URect& out) const {
  if (!host_) return false;
  URect visible;
  host_->getVisibleFrameRect(visible);  // relative to the host's frame origin
  UPoint origin;
  if (host_->isKindOf("UWindow")) {
    host_->localToScreen(origin);
    out.set(origin.x, origin.y, origin.x + host_->getFrameRect().getWidth(),
            origin.y + host_->getFrameRect().getHeight());
    return true;
  }
  host_->frameToScreen(origin);
  out.set(origin.x + visible.left, origin.y + visible.top, origin.x + visible.right,
          origin.y + visible.bottom);
  return true;
}

void UTransparentWindow::checkSize(bool redraw) {
  URect wanted;
  if (!wantedFrame(wanted) || !wanted.differs(getFrameRect())) return;
  // Copied before the frame changes, because the subviews are laid out from the difference between
  // old and new bounds.
  const URect oldBounds(getBounds());
  UView::setFrameRect(wanted, redraw);
  UView::resizeSubViews(oldBounds);
}

int UTransparentWindow::notify(FMessage& message) {
  // Claimed without doing anything.
  if (message.isName("Idle")) return 1;
  if (message.isName("TransparentWindow needs size check")) {
    checkSize(true);
    return 1;
  }
  return 0;
}

void UTransparentWindow::update(CmObject* /*changed*/, int32_t hint) {
  if (hint != kHintHostChanged) return;
  // The posted message repeats the check once it is delivered, which catches moves of the host
  // made after this call. If nothing has moved by then, checkSize stops at its comparison.
  if (FMessenger* messenger = FMessenger::instance())
    messenger->postMessage(this, CmRef<FMessage>::adopt(new FMessage("TransparentWindow needs size check")));
  checkSize(true);
}

bool UTransparentWindow::draw(const URect& updateRect) {
  {
    // The inner block ends the port before the base class draws, and this drawing comes first, so
    // the views land on top of it.
    UDrawPort port(this);
    drawTransparent(port, updateRect);
  }
  return UWindow::draw(updateRect);
}
