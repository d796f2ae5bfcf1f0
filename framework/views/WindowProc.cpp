// The window procedures' shared message handling, the mouse wheel and the tooltip tools.
#include <windows.h>
#include <commctrl.h>

#include "framework/io/Message.h"
#include "framework/views/ColorSpace.h"
#include "framework/views/Colors.h"
#include "framework/views/Controller.h"
#include "framework/views/Cursor.h"
#include "framework/views/Desktop.h"
#include "framework/views/GdiHandles.h"
#include "framework/views/Scheme.h"
#include "framework/views/Window.h"
#include "framework/views/WindowSnapper.h"

namespace {

// The last brush handed to Windows for a button or static control, shared by all windows. Windows
// does not free such a brush, so it is kept here until the next request or a WM_DESTROY.
HBRUSH gControlBrush = nullptr;

void deleteControlBrush() {
  if (gControlBrush) DeleteObject(gControlBrush);
  gControlBrush = nullptr;
}

// The casts to short keep the sign: 0xFFF6 is -10, as happens with captured mouse input or a
// monitor left of the primary one. The wheel handler uses it too, for screen coordinates.
UPoint clientPoint(intptr_t lParam) { return UPoint(short(LOWORD(lParam)), short(HIWORD(lParam))); }

UPoint toScreen(HWND native, const UPoint& client) {
  POINT p{client.x, client.y};
  ClientToScreen(native, &p);
  return UPoint(p.x, p.y);
}

// A message record as the tooltip control expects it.
void relay(UWindow& window, HWND native, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  // The tools are added without TTF_SUBCLASS, so the control learns of mouse input only through
  // these relayed records; without them no tip would appear.
  HWND tip = window.getToolTipWindow();
  if (!tip) return;
  MSG record{};
  record.hwnd = native;
  record.message = message;
  record.wParam = wParam;
  record.lParam = lParam;
  // The procedure does not receive the original MSG, so time and position are fetched again for
  // the message being handled.
  record.time = DWORD(GetMessageTime());
  const DWORD pos = GetMessagePos();
  record.pt.x = short(LOWORD(pos));
  record.pt.y = short(HIWORD(pos));
  SendMessageA(tip, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&record));
}

// Restores the Shift-while-sizing switch on every way out.
struct ShiftSwitch {
  // Only ever raises the switch: with Shift up, a switch that was already on stays on.
  bool previous;
  explicit ShiftSwitch(bool shift) : previous(UWindow::isShiftWhileSizing()) {
    if (shift) UWindow::setShiftWhileSizing(true);
  }
  ~ShiftSwitch() { UWindow::setShiftWhileSizing(previous); }
};

intptr_t onSize(UWindow& window, HWND native, uintptr_t kind, intptr_t lParam) {
  UController* controller = UController::get();
  ShiftSwitch shift(controller && (controller->getModifiers() & 1) != 0);
  const uint32_t style = window.getStyleFlags();
  switch (kind) {
    case SIZE_MINIMIZED:
      // A window not allowed to minimize is restored at once; ShowWindow sends another WM_SIZE,
      // which does the layout.
      if (!(style & UWindow::kMinimizable)) {
        ShowWindow(native, SW_RESTORE);
        return 0;
      }
      // Set only when the state differs, so a change the object started itself is not applied a
      // second time when its message comes back.
      if (!window.isMinimized()) window.setMinimized(true);
      // Leaves before the layout below, as a minimized window has no useful client size to lay the
      // views out in.
      return -1;
    case SIZE_RESTORED:
      if (window.isMinimized()) window.setMinimized(false);
      else if (window.isMaximized()) window.setMaximizedState(false);
      break;
    case SIZE_MAXIMIZED:
      if (!(style & UWindow::kMaximizable)) {
        ShowWindow(native, SW_RESTORE);
        return 0;
      }
      if (!window.isMaximized()) window.setMaximizedState(true);
      break;
    default:
      return -1;
  }
  // A copy, since the views are resized relative to the former bounds. Bounds of 200 by 100 and a
  // message of 300 by 100 trigger the layout; equal sizes skip it.
  const URect old(window.getBounds());
  if (LOWORD(lParam) != old.getWidth() || HIWORD(lParam) != old.getHeight())
    window.resizeSubViews(old);
  // Runs even when the size is unchanged, because the maximized state alone can matter to the
  // grip.
  window.placeSizeGrip(LOWORD(lParam), HIWORD(lParam), kind == SIZE_MAXIMIZED);
  return -1;
}

// The colour space's palette selected into the window's DC as a foreground palette.
intptr_t onQueryNewPalette(HWND native) {
  UColorSpace* space = UColorSpace::instance();
  HPALETTE palette = space ? space->getPaletteHandle() : nullptr;
  if (!palette) return 0;
  UWindowDC dc(native);
  if (!dc.get()) return 0;
  // Destroyed before the DC, since it is declared after it.
  UPaletteSelection selection(dc.get(), palette, false);
  RealizePalette(dc.get());
  return 1;
}

intptr_t onActivate(UWindow& window, uintptr_t wParam) {
  switch (LOWORD(wParam)) {
    case WA_INACTIVE:
      window.deactivate();
      return 0;
    case WA_CLICKACTIVE:
      // A click only sets the active state; the -1 then lets DefWindowProcA give the window the
      // keyboard focus.
      window.setActive(true);
      return -1;
    default:
      break;
  }
  UController* controller = UController::get();
  UDesktop& desktop = UDesktop::get();
  UWindow* modal = desktop.getFront(UWindow::kModalPlane);
  // While a modal window is in front, activating another non-popup window is turned over to it. In
  // the nested activation the window is the modal one itself, so this test fails and the handing
  // over does not repeat.
  if (!window.isPopup() && controller && controller->getMode() != UController::kMdiFrame && modal &&
      modal != &window) {
    for (UWindow* document : desktop.plane(UWindow::kDocumentPlane)) {
      // Posted, not sent, so the captions are redrawn as inactive after the current activation has
      // finished.
      if (document->getNativeWindow()) PostMessageA(document->getNativeWindow(), WM_NCACTIVATE, FALSE, 0);
    }
    if (modal->getNativeWindow()) SetActiveWindow(modal->getNativeWindow());
    return 0;
  }
  window.activate();
  return 0;
}

// Returns -1 to let the click through, or MA_NOACTIVATEANDEAT to swallow it when another window is
// modal.
intptr_t onMouseActivate(UWindow& window) {
  UController* controller = UController::get();
  UDesktop& desktop = UDesktop::get();
  UWindow* modal = desktop.getFront(UWindow::kModalPlane);
  if (!modal || modal == &window || (controller && controller->getModalWindow() == &window) ||
      UWindow::isModalExceptionFlag())
    return -1;
  // The front popup stays clickable, so a popup opened from a modal dialog can be used.
  if (desktop.getFront(UWindow::kPopupPlane) == &window) return -1;
  // Even a swallowed click brings an inactive application forward, by way of its frame window.
  if (controller && controller->getMode() != UController::kMdiFrame &&
      !controller->isApplicationActive() && controller->getFrameWindow())
    SetActiveWindow(controller->getFrameWindow());
  return MA_NOACTIVATEANDEAT;
}

RECT workArea() {
  // Preset to the whole screen, so a failed query still leaves a usable rectangle.
  RECT r{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  SystemParametersInfoA(SPI_GETWORKAREA, 0, &r, 0);
  return r;
}

intptr_t onMinMaxInfo(UWindow& window, HWND native, MINMAXINFO& info) {
  UController* controller = UController::get();
  const int mode = controller ? controller->getMode() : UController::kSingleFrame;
  const uint32_t style = window.getStyleFlags();
  // While minimized the window rectangle is not that of the normal frame, so the border sums below
  // would be meaningless.
  if (window.isMinimized()) {
    if (mode == UController::kSingleFrame && (style & UWindow::kFillWorkArea)) {
      const RECT area = workArea();
      info.ptMaxSize = POINT{area.right, area.bottom};
    }
    return -1;
  }
  RECT w, c;
  GetWindowRect(native, &w);
  GetClientRect(native, &c);
  // What the frame adds to the client area: outer 216 by 138 around client 200 by 100 gives dx 16
  // and dy 38. Zoom frame and size limits are client sizes, so these are added to them.
  const int dx = (w.right - w.left) - (c.right - c.left);
  const int dy = (w.bottom - w.top) - (c.bottom - c.top);
  const URect& zoom = window.getZoomFrame();
  HWND mdi = controller && mode == UController::kMdiFrame ? controller->getMDIClientWindow() : nullptr;
  // The first that applies wins: an explicit zoom frame, then the MDI client, then the work area;
  // otherwise the values Windows filled in stay.
  if (!zoom.isEmpty()) {
    info.ptMaxSize = POINT{zoom.getWidth() + dx, zoom.getHeight() + dy};
  } else if (mdi) {
    RECT m;
    GetClientRect(mdi, &m);
    info.ptMaxSize = POINT{m.right - m.left + dx, m.bottom - m.top + dy};
  } else if (style & UWindow::kFillWorkArea) {
    const RECT area = workArea();
    info.ptMaxSize = POINT{area.right, area.bottom};
  }
  // Moves the borders and caption out of the MDI client so that the client areas coincide. With dx
  // 16 and dy 38 the position is -8, -30; the 30 pixels above the client area then end exactly at
  // 0.
  if (mdi) info.ptMaxPosition = POINT{-(dx / 2), dx / 2 - dy};
  const URect& limits = window.getSizeLimits();  // min width, min height, max width, max height
  // A maximum width of 0 means no limits are set.
  if (limits.right > 0) {
    const int screenWidth = GetSystemMetrics(SM_CXFULLSCREEN);
    const int screenHeight = GetSystemMetrics(SM_CYFULLSCREEN);
    // A limit beyond twice the screen counts as unlimited and becomes the screen size: at 1920
    // wide, 10000 turns into 1920 while 3000 stays.
    const int maxWidth = limits.right > 2 * screenWidth ? screenWidth : limits.right;
    const int maxHeight = limits.bottom > 2 * screenHeight ? screenHeight : limits.bottom;
    info.ptMinTrackSize = POINT{limits.left + dx, limits.top + dy};
    info.ptMaxTrackSize = POINT{maxWidth + dx, maxHeight + dy};
  }
  return 0;
}

intptr_t onSysCommand(UWindow& window, uintptr_t wParam) {
  if (window.doOpacityCommand(int(wParam))) return 0;
  // Compared whole: a caption double-click (SC_MAXIMIZE plus hit-test bits) is not asked.
  const char* question = wParam == SC_MAXIMIZE ? "MsgWindowWillMaximize"
                         : wParam == SC_MINIMIZE ? "MsgWindowWillMinimize"
                                                 : nullptr;
  if (!question || !window.getController()) return -1;
  FMessage message(question);
  // An answer of 1 is a veto: 0 goes back to Windows and DefWindowProcA never sees the command.
  // Any other answer lets it proceed.
  return window.getController()->notify(message) == 1 ? 0 : -1;
}

intptr_t onButton(UWindow& window, HWND native, uint32_t message, uintptr_t wParam,
                  intptr_t lParam) {
  UController* controller = UController::get();
  const bool down = message == WM_LBUTTONDOWN || message == WM_RBUTTONDOWN ||
                    message == WM_MBUTTONDOWN;
  // Comes before anything is recorded, so such a press leaves the controller's mouse state as it
  // was.
  if (down && controller && controller->system().isWindowsKeyDown()) return -1;
  if (controller) controller->updateModifiers();
  if (!down && controller && !UWindow::isModalExceptionFlag()) {
    UWindow* modal = UDesktop::get().getFront(UWindow::kModalPlane);
    // A release meant for a window behind the modal one is not delivered to its views.
    if (modal && modal != &window && !controller->getModalWindow()) return -1;
  }
  relay(window, native, message, wParam, lParam);
  int buttons;
  if (down) {
    // A press reports every button now held, a release only the one let go, since wParam no longer
    // includes it. Left is 1, middle 2 and right 4: pressing right while left is held gives 5,
    // releasing right gives 4.
    buttons = (wParam & MK_LBUTTON ? 1 : 0) | (wParam & MK_RBUTTON ? 4 : 0) |
              (wParam & MK_MBUTTON ? 2 : 0);
  } else {
    buttons = message == WM_LBUTTONUP ? 1 : message == WM_RBUTTONUP ? 4 : 2;
  }
  const UPoint client = clientPoint(lParam);
  if (controller) {
    // Recorded before any handler runs, because handlers may ask the controller for the buttons
    // and position.
    controller->setEventMouseButtons(buttons);
    controller->setMouseDownPosition(toScreen(native, client), uint32_t(GetMessageTime()));
  }
  // The sink is told first, whether or not a view takes the event later.
  if (UViewEventSink* sink = UViewEventSink::forPointer()) {
    if (down) sink->mouseDown(&window, client);
    else sink->mouseUp(&window, client);
  }
  UWindowSnapper* snapper = UWindowSnapper::get();
  if (down) {
    // A click no view takes may move or resize a top-level window.
    if (!window.onMouseDown(client) && snapper && controller &&
        controller->system().readMouseButtons() != 0)
      snapper->mouseDown(&window);
  } else {
    window.onMouseUp(client);
    if (snapper) snapper->endMove(&window);
  }
  // DefWindowProcA still gets the message; from a right button release it makes WM_CONTEXTMENU.
  return -1;
}

// WM_COMMAND: clicks, selection changes and focus of native controls bound to views; menu
// commands otherwise.
intptr_t onCommand(UWindow& window, uintptr_t wParam, intptr_t lParam) {
  // The values of BN_CLICKED, the list and combo box selection change, and CBN_SETFOCUS. Menu
  // commands also arrive with 0, so under kClicked the presence of a control tells the two apart.
  constexpr int kClicked = 0, kSelectionChanged = 1, kFocus = 3;
  UController* controller = UController::get();
  UView* control = UWindow::viewOfNativeControl(reinterpret_cast<HWND>(lParam));
  const int notification = HIWORD(wParam);
  const bool isControl = control && control->isKindOf("UControl");
  switch (notification) {
    case kClicked:
      if (isControl) {
        if (UView* group = control->getParent()) {
          // A radio button hands its click to the group around it, which then takes the focus and
          // the mouse press.
          if (group->isKindOf("URadioGroup")) control = group;
        }
        UPoint position;
        control->getMousePosition(position);
        UPoint screen(position);
        control->localToScreen(screen);
        if (controller) {
          // The native control consumed the real mouse messages, so the click is replayed:
          // position and time first, then focus, then the press at the pointer's present place.
          controller->setMouseDownPosition(screen, uint32_t(GetMessageTime()));
          if (control->canTakeFocusNow()) controller->setFocusView(control);
        }
        control->onMouseDown(position);
      } else if (UMenuBarLink* menuBar = window.getMenuBar()) {
        // The window is activated first, so the command runs with its own window active.
        window.activate();
        menuBar->handleCommand(lParam, LOWORD(wParam));
      }
      return 0;
    case kSelectionChanged:
      if (control) {
        FMessage message("Selection Changed");
        control->notify(message);
      }
      return 0;
    case kFocus:
      if (control && controller && control->canTakeFocusNow()) controller->setFocusView(control);
      return 0;
    default:
      // Not -1, so other notifications count as handled and do not reach DefWindowProcA.
      return 1;
  }
}

// WM_CTLCOLOREDIT of a child edit control whose view names its colours; equal colours would
// hide the text, so the background is inverted then.
intptr_t onEditColour(HDC dc, HWND edit) {
  const UWindowServices& services = UWindow::getServices();
  // The colour service is optional; without it, or when it declines, -1 leaves the edit control
  // its default colours.
  if (!services.editColours || !(GetWindowLongPtrA(edit, GWL_STYLE) & WS_CHILD)) return -1;
  UView* view = UWindow::viewOfNativeControl(edit);
  UColor text, background;
  void* brush = nullptr;
  if (!view || !services.editColours(view, text, background, brush)) return -1;
  COLORREF back = background.toColorRef();
  if (back == text.toColorRef())
    back = RGB(255 - GetRValue(back), 255 - GetGValue(back), 255 - GetBValue(back));
  SetTextColor(dc, text.toColorRef());
  SetBkColor(dc, back);
  // The brush comes from the service and is neither made nor freed here.
  return reinterpret_cast<intptr_t>(brush);
}

intptr_t onSetCursor(UWindow& window, intptr_t lParam) {
  UController* controller = UController::get();
  const int hit = short(LOWORD(lParam));
  if (hit == HTCLIENT) {
    if (UWindowSnapper* snapper = UWindowSnapper::get()) {
      POINT at{};
      RECT outer{};
      GetCursorPos(&at);
      GetWindowRect(window.getNativeWindow(), &outer);
      // The snapper works relative to the window's outer corner: a cursor at 150, 90 over a window
      // at 100, 50 is passed as 50, 40.
      if (snapper->setCursorFor(&window, UPoint(at.x - outer.left, at.y - outer.top))) return 1;
    }
    if (controller) controller->setCursor(UController::kReshowCursor, nullptr);
    return 1;
  }
  // Borders and standard captions go to DefWindowProcA, which sets the sizing cursors.
  if (hit != HTNOWHERE) return -1;
  if (!controller || !(window.getStyleFlags() & (UWindow::kOwnCaption | UWindow::kSnapDrag)))
    return 1;
  const uint32_t mouse = HIWORD(lParam);
  if (mouse == WM_MOUSEMOVE) {
    controller->setCursor(getResourceCursor(5), &window);
  } else if (mouse == WM_LBUTTONDOWN) {
    UPoint at;
    controller->getMouseDownPosition(at);
    // A press here is seen only as part of the cursor message, so it is passed on by hand as a
    // left button press, with the recorded screen position converted to the window's coordinates.
    controller->setEventMouseButtons(1);
    window.screenToLocal(at);
    window.onMouseDown(at);
  }
  return 1;
}

}  // namespace

intptr_t commonWindowProc(UNativeWindow native, uint32_t message, uintptr_t wParam,
                          intptr_t lParam) {
  UController* controller = UController::get();
  // Runs before everything else and for each message; what it takes goes no further.
  if (controller && controller->preDispatchKeyMessage(native, message, wParam, lParam)) return 0;
  switch (message) {
    // The messages of this first switch need no window object. WM_DESTROY in particular arrives
    // after destroyNative has cut the binding, and the drop target must still be revoked.
    case WM_DESTROY:
      deleteControlBrush();
      RevokeDragDrop(native);
      return 0;
    case WM_ERASEBKGND:
      // Claims the background as erased, which avoids a flash before the views paint.
      return 1;
    case WM_QUERYNEWPALETTE:
      return onQueryNewPalette(native);
    default:
      break;
  }
  UWindow* window = UWindow::fromNative(native);
  // Also the way out for messages that arrive before the handle is bound.
  if (!window) return -1;
  switch (message) {
    case WM_MOVE:
      // The stored frame is brought up to date first, so moved() sees the new position.
      window->updateFrameFromWindow();
      window->moved();
      return -1;
    case WM_SIZE:
      return onSize(*window, native, wParam, lParam);
    case WM_ACTIVATE:
      return onActivate(*window, wParam);
    case WM_PAINT:
      if (GetUpdateRect(native, nullptr, FALSE)) {
        window->setPaintSuspended(false);
        // As 0 keeps DefWindowProcA from validating the window, the painting has to do so, or
        // WM_PAINT would come again without end.
        window->paintUpdate();
      }
      return 0;
    case WM_CLOSE:
      // The window decides; DefWindowProcA would destroy it.
      window->requestClose();
      return 0;
    case WM_SETCURSOR:
      return onSetCursor(*window, lParam);
    case WM_MOUSEACTIVATE:
      return onMouseActivate(*window);
    case WM_GETMINMAXINFO:
      return onMinMaxInfo(*window, native, *reinterpret_cast<MINMAXINFO*>(lParam));
    case WM_SYSCOMMAND:
      return onSysCommand(*window, wParam);
    case WM_COMMAND:
      return onCommand(*window, wParam, lParam);
    case WM_MENUSELECT:
      if (UMenuBarLink* menuBar = window->getMenuBar()) {
        HMENU menu = reinterpret_cast<HMENU>(lParam);
        // When a menu closes lParam is null, and both handles are passed on as null.
        menuBar->handleMenuSelect(menu, menu ? GetSubMenu(menu, LOWORD(wParam)) : nullptr);
      }
      return -1;
    case WM_DRAWITEM: {
      const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
      const UWindowServices& services = UWindow::getServices();
      if (!item || item->CtlType != ODT_BUTTON || !services.drawOwnerButton) return -1;
      UView* view = UWindow::viewOfNativeControl(item->hwndItem);
      return view && services.drawOwnerButton(view, item) ? 1 : -1;
    }
    case WM_VSCROLL:
    case WM_HSCROLL: {
      UView* bar = UWindow::viewOfNativeControl(reinterpret_cast<HWND>(lParam));
      // A window's own scroll bars send a null lParam; they, and views that are no scroll
      // receivers, get the default handling.
      auto* receiver = bar ? dynamic_cast<UNativeScrollReceiver*>(bar) : nullptr;
      if (!receiver) return -1;
      // The second value is a position only for the thumb codes, and it is limited to 16 bits.
      receiver->onScroll(LOWORD(wParam), HIWORD(wParam));
      return 0;
    }
    case WM_CTLCOLOREDIT:
      return onEditColour(reinterpret_cast<HDC>(wParam), reinterpret_cast<HWND>(lParam));
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORSTATIC: {
      // The old brush goes just before its replacement is made. The new one must outlive this
      // call, because Windows paints with it after the return.
      deleteControlBrush();
      const COLORREF colour = window->getBackgroundBrush().getColor().toColorRef();
      gControlBrush = CreateSolidBrush(colour);
      SetBkColor(reinterpret_cast<HDC>(wParam), colour);
      return reinterpret_cast<intptr_t>(gControlBrush);
    }
    case WM_MOUSEMOVE:
      if (UViewEventSink* sink = UViewEventSink::forPointer())
        sink->mouseMoved(window, clientPoint(lParam));
      window->onMouseMove(clientPoint(lParam));
      if (UWindowSnapper* snapper = UWindowSnapper::get()) {
        // Dragging needs a held button and kSnapDrag. A move with no button held ends the drag,
        // which covers a release this window never received.
        if ((wParam & (MK_LBUTTON | MK_RBUTTON | MK_MBUTTON)) &&
            (window->getStyleFlags() & UWindow::kSnapDrag))
          snapper->moveWindow(window);
        else if (!(wParam & (MK_LBUTTON | MK_RBUTTON | MK_MBUTTON)))
          snapper->endMove(window);
      }
      relay(*window, native, message, wParam, lParam);
      return -1;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
    case WM_MBUTTONUP:
      return onButton(*window, native, message, wParam, lParam);
    case WM_MOUSEWHEEL:
      return dispatchWheel(native, wParam, lParam) ? 0 : -1;
    case WM_SIZING: {
      RECT* proposed = reinterpret_cast<RECT*>(lParam);
      URect rect;
      rectFromWin32(*proposed, rect);
      // True accepts the proposed rectangle as it is; otherwise the corrected one is copied back
      // for Windows to use.
      if (window->sizing(rect)) return -1;
      rectToWin32(rect, *proposed);
      return 1;
    }
    case WM_ENTERSIZEMOVE:
      window->sizeStart();
      return -1;
    case WM_EXITSIZEMOVE:
      window->sizeEnd();
      return -1;
    case WM_APPCOMMAND: {
      UKeyCode key;
      const int command = GET_APPCOMMAND_LPARAM(lParam);
      const int device = GET_DEVICE_LPARAM(lParam);
      if (controller && UController::keyCodeFromAppCommand(command, device, lParam, key) &&
          controller->dispatchKeyDown(key))
        return 1;
      // DefWindowProcA passes an unused command on to the parent window.
      return -1;
    }
    default:
      return -1;
  }
}

bool dispatchWheel(UNativeWindow /*native*/, uintptr_t wParam, intptr_t lParam) {
  // One notch is 120 and the division drops the remainder: 240 gives 2, -120 gives -1 and 60 gives
  // 0, which is still sent.
  const int distance = int(short(HIWORD(wParam))) / 120;
  FMessage message("Wheel");
  message.setInt64("Distance", distance);
  UController* controller = UController::get();
  // The edit view has first claim, wherever the pointer is.
  if (controller && controller->getEditView() && controller->getEditView()->notify(message) != 0)
    return true;
  const UPoint screen = clientPoint(lParam);
  UDesktop& desktop = UDesktop::get();
  UWindow* window = desktop.findWindowAtScreenPoint(screen);
  if (!window) return false;
  UWindow* popup = desktop.getFront(UWindow::kPopupPlane);
  // While the front popup holds the mouse capture, windows behind it do not scroll.
  if (popup && popup != window && popup->getNativeWindow() &&
      GetCapture() == popup->getNativeWindow())
    return false;
  UPoint local(screen);
  window->screenToLocal(local);
  UView::Collector views;
  window->collectViewsAt(local, views, true);
  // Walks from the last collected view to the first and stops at the first that answers nonzero.
  for (auto it = views.rbegin(); it != views.rend(); ++it) {
    if ((*it)->notify(message) != 0) return true;
  }
  return false;
}

bool addToolTip(UWindow* window, UView* view, const char* text) {
  // The view must already belong to this window, and a window without a tooltip control is
  // refused.
  if (!window || !view || view->getWindow() != window || !window->getToolTipWindow()) return false;
  URect visible;
  view->getVisibleRect(visible);
  UPoint offset;
  view->localToWindow(offset);
  // Moves the visible part from view to window coordinates: 0, 0, 80, 20 in a view at 30, 40
  // becomes 30, 40, 110, 60. The control keeps this rectangle as it is at the time of the call.
  visible.offset(offset.x, offset.y);
  TTTOOLINFOA info{};
  info.cbSize = TTTOOLINFOA_V2_SIZE;  // the record as the headers size it
  info.uFlags = 0;
  info.hwnd = window->getNativeWindow();
  // The view's address serves as the tool's id; together with the window handle it is how
  // removeToolTip finds the entry again.
  info.uId = reinterpret_cast<UINT_PTR>(view);
  rectToWin32(visible, info.rect);
  UController* controller = UController::get();
  info.hinst = controller && controller->getInstance() ? controller->getInstance()
                                                       : GetModuleHandleA(nullptr);
  info.lpszText = const_cast<char*>(text ? text : "");
  HWND tip = window->getToolTipWindow();
  if (!SendMessageA(tip, TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&info))) return false;
  // These colours belong to the whole control, so they apply to all the window's tips.
  if (UScheme* scheme = window->getScheme()) {
    SendMessageA(tip, TTM_SETTIPBKCOLOR, scheme->getBrushColor(32).toColorRef(), 0);
    SendMessageA(tip, TTM_SETTIPTEXTCOLOR, scheme->getBrushColor(33).toColorRef(), 0);
  }
  return true;
}

bool removeToolTip(UWindow* window, UView* view) {
  if (!window || !view || view->getWindow() != window || !window->getToolTipWindow()) return false;
  TTTOOLINFOA info{};
  info.cbSize = TTTOOLINFOA_V2_SIZE;
  info.hwnd = window->getNativeWindow();
  info.uId = reinterpret_cast<UINT_PTR>(view);
  // The message reports no result, so true means only that the removal was requested. The view
  // must still be in the window, or the check above refuses.
  SendMessageA(window->getToolTipWindow(), TTM_DELTOOLA, 0, reinterpret_cast<LPARAM>(&info));
  return true;
}

// Switches all the window's tips at once; the tools stay registered while off.
void activateToolTips(UWindow* window, bool on) {
  if (window && window->getToolTipWindow())
    SendMessageA(window->getToolTipWindow(), TTM_ACTIVATE, on ? TRUE : FALSE, 0);
}
