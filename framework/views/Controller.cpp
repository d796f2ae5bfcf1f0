/*
 * Pumps the Win32 message queue for one global controller and turns its messages into key, mouse,
 * idle, timer and window-activation work. run() repeats processNextMessage() until a quit has been
 * requested and agreed to; runModal() nests the same step on the stack for a modal window. Each
 * completed step ends in deliverPosted(), which flushes deferred dependencies, dispatches posted
 * messages and rebuilds queued menu bars. idleTick() adds the periodic work: cursor polling,
 * activation after a window has gone, idle callbacks and deferred releases. The nested loops share
 * flags such as quitRequested_, modalWindow_, inIdle_ and inMouseHandler_, so a change to one must
 * be checked against both kinds of loop.
 */
#include "framework/base/MetaClass.h"
#include "framework/views/Controller.h"
#include "framework/views/Desktop.h"
#include "framework/views/Scheme.h"

#include <windows.h>

#include <algorithm>

#include "framework/base/CrashReporter.h"
#include "framework/base/Dependencies.h"
#include "framework/base/Hooks.h"
#include "framework/base/HostClassRegistry.h"
#include "framework/base/ModalSeam.h"
#include "framework/base/String.h"
#include "framework/base/Uid.h"
#include "framework/io/Message.h"
#include "framework/io/Messenger.h"
#include "framework/views/Cursor.h"
#include "framework/views/KeyTranslation.h"
#include "framework/views/Timer.h"
#include "framework/views/View.h"
#include "framework/views/Window.h"

CM_REGISTER_CLASS(UTimer, CmObject, 0);

// Yields null because a controller needs a mode and an application, which only its constructor
// takes.
CmObject* UController::newInstance() { return nullptr; }
CmMetaClass UController::kMetaClass("UController", &CmObject::kMetaClass, nullptr,
                                    uint16_t(sizeof(UController)), 0);

const FUID UHostWindowSystem::kInterfaceId(0x759BEAA7, 0x51174612, 0xAC736F59, 0x458878A3);
const FUID UHostWindowSystem::kInterfaceId2(0x1BC82887, 0x0EE84A33, 0x8981D81E, 0x7B58EC93);

namespace {

// Set by the constructor and cleared by the destructor only if it still names that controller, so
// a controller made later keeps its place when an earlier one goes.
UController* gController = nullptr;
UControllerSystem gRealSystem;
UControllerHooks gDefaultHooks;

}  // namespace

uint32_t UControllerSystem::getTickCount() { return GetTickCount(); }

// The high word of GetQueueStatus tells what is in the queue now; the low word would tell only
// what arrived since the last call.
bool UControllerSystem::isMouseButtonQueued() { return HIWORD(GetQueueStatus(QS_MOUSEBUTTON)) != 0; }

void UControllerSystem::getCursorPos(UPoint& point) {
  POINT p{0, 0};
  ::GetCursorPos(&p);
  point.x = p.x;
  point.y = p.y;
}

void UControllerSystem::setCursorPos(const UPoint& point) { SetCursorPos(point.x, point.y); }

// Bit 0x8000 means the key is down at this moment, whatever messages are still queued. Shift gives
// 1, Alt 2 and Control 4, so Shift with Control returns 5.
int UControllerSystem::readModifiers() {
  int bits = 0;
  if (GetAsyncKeyState(VK_SHIFT) & 0x8000) bits |= 1;
  if (GetAsyncKeyState(VK_MENU) & 0x8000) bits |= 2;
  if (GetAsyncKeyState(VK_CONTROL) & 0x8000) bits |= 4;
  return bits;
}

// GetAsyncKeyState reports physical buttons, so the two outer ones are exchanged here when the
// user has swapped them. With swapping on, pressing the physical right button returns 1, the bit
// of the primary button.
int UControllerSystem::readMouseButtons() {
  const bool swapped = GetSystemMetrics(SM_SWAPBUTTON) != 0;
  int bits = 0;
  if (GetAsyncKeyState(swapped ? VK_RBUTTON : VK_LBUTTON) & 0x8000) bits |= 1;
  if (GetAsyncKeyState(VK_MBUTTON) & 0x8000) bits |= 2;
  if (GetAsyncKeyState(swapped ? VK_LBUTTON : VK_RBUTTON) & 0x8000) bits |= 4;
  return bits;
}

void UControllerSystem::sleep(uint32_t milliseconds) { Sleep(milliseconds); }

bool UControllerSystem::isEscapeDown() { return (GetAsyncKeyState(VK_ESCAPE) & 0x8000) != 0; }

bool UControllerSystem::isWindowsKeyDown() {
  return GetKeyState(VK_LWIN) < 0 || GetKeyState(VK_RWIN) < 0 || GetKeyState(VK_APPS) < 0;
}

// Goes through the controller because it keeps the timer list. stopTimer() also releases the
// record, so a caller without another reference must not touch it afterwards.
void UTimer::stop() {
  if (UController* controller = UController::get()) controller->stopTimer(this);
}

UController* UController::get() { return gController; }

UController::UController(int mode, CmObject* application)
    : mode_(mode), application_(application), system_(&gRealSystem) {
  // Set before the scheme and the frame window are made, so code run while they are created can
  // already find this controller through get().
  gController = this;
  OSVERSIONINFOA version{};
  version.dwOSVersionInfoSize = sizeof version;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  if (GetVersionExA(&version)) {
#pragma GCC diagnostic pop
    osPlatform_ = int(version.dwPlatformId);
    osMajor_ = int(version.dwMajorVersion);
    osMinor_ = int(version.dwMinorVersion);
  }
  // The constructing thread becomes the one isMainThread() compares with, so the controller must
  // be made on the thread that is to run the loop.
  mainThreadId_ = GetCurrentThreadId();
  // The application's scheme until the application makes its own.
  if (!UScheme::getApplicationScheme()) {
    UScheme* scheme = new UScheme;
    scheme->resetToSystem();
    UScheme::setApplicationScheme(scheme);
    UScheme::setCurrent(scheme);
    // Gives up the reference from new. madeScheme_ is kept without a reference of its own, and the
    // destructor only compares it with the installed schemes.
    scheme->release();
    madeScheme_ = scheme;
  }
  if (!createFrameWindow()) {
    quitRequested_ = true;
    failedStart_ = true;
    // None of the start-up or exit hooks runs in a start that failed.
    deletePreInitializerList();
    deleteInitializerList();
    deletePostInitializerList();
    deleteTerminatorList();
  }
}

// The order matters: terminators run while the menus and the frame window still exist, native
// menus go before the frame, and gController is cleared last so the earlier steps can still reach
// the controller through get().
UController::~UController() {
  // A negative value means setScreenSaverActive() never had to change the user's setting, so there
  // is nothing to restore.
  if (savedScreenSaver_ >= 0)
    SystemParametersInfoA(SPI_SETSCREENSAVEACTIVE, UINT(savedScreenSaver_), nullptr, 0);
  if (cursor_) cursor_->release();
  cursor_ = nullptr;
  runTerminators();
  if (progressWindow_) endProgressWindow();
  if (frameBar_) frameBar_->releaseNativeMenu();
  frameBar_ = nullptr;
  if (menuBar_) menuBar_->releaseNativeMenu();
  menuBar_ = nullptr;
  menuBarsToRebuild_.clear();
  destroyFrameWindow();
  // Each record stays with its owner, whose stop releases it; it no longer runs or reaches its
  // target.
  for (UTimer* timer : timers_) {
    timer->nativeId = 0;
    timer->target = nullptr;
  }
  timers_.clear();
  emptyReleaseQueue();
  // Posted messages hold no reference to their target: none may reach this controller later.
  if (FMessenger* messenger = FMessenger::instance()) messenger->removeMessages(static_cast<CmObject*>(this));
  // Each slot is cleared only if it still holds the scheme made by the constructor; one that the
  // application has installed since stays in place.
  if (madeScheme_) {
    if (UScheme::getCurrent() == madeScheme_) UScheme::setCurrent(nullptr);
    if (UScheme::getApplicationScheme() == madeScheme_) UScheme::setApplicationScheme(nullptr);
    madeScheme_ = nullptr;
  }
  if (gController == this) gController = nullptr;
}

void UController::setSystem(UControllerSystem* system) { system_ = system ? system : &gRealSystem; }

UControllerHooks* UController::hooks_ = &gDefaultHooks;

void UController::setHooks(UControllerHooks* hooks) { hooks_ = hooks ? hooks : &gDefaultHooks; }

FResult FW_COMCALL UController::queryInterface(const FUID& id, void** object) {
  if (id == UHostWindowSystem::kInterfaceId || id == UHostWindowSystem::kInterfaceId2) {
    *object = static_cast<UHostWindowSystem*>(this);
    return kResultOk;
  }
  return CmObject::queryInterface(id, object);
}

namespace {

// The registry gets the running controller rather than a new object, or null while there is none.
// The cast selects the base through which the controller is handed out as FUnknown.
FUnknown* createHostWindowSystem() {
  UController* controller = UController::get();
  return controller ? static_cast<UHostWindowSystem*>(controller) : nullptr;
}

}  // namespace

void UController::registerHostClasses() {
  registerClass(UHostWindowSystem::kInterfaceId, &createHostWindowSystem);
  registerClass(UHostWindowSystem::kInterfaceId2, &createHostWindowSystem);
}

// Returns 1 for a message handled here and 0 for one left alone. The kind is checked before the
// cast, so a missing "Text" or one of another class shows an empty alert.
int UController::notify(FMessage& message) {
  if (message.isName("Notification")) {
    CmObject* text = message.getObject("Text");
    CmString* string = text && text->isKindOf("CmString") ? static_cast<CmString*>(text) : nullptr;
    showAlert(string ? string->getText().text() : "");
    return 1;
  }
  if (message.isName("triggerMouseMove")) {
    runHover();
    return 1;
  }
  return 0;
}

// The alert does not appear here: deliverPosted() dispatches the message later, and a controller
// as target reads "Text" back in notify(). A null text is sent as an empty one, and adopt takes
// over the reference from new.
void UController::postNotification(CmObject* target, const char* text) {
  FMessage* message = new FMessage("Notification");
  message->setObject("Text", new CmString(text ? text : ""), true);
  FMessenger::instance()->postMessage(target, CmRef<FMessage>::adopt(message));
}

// Loop ----------------------------------------------------------------------------------------

bool UControllerHooks::canQuit() {
  CmText text("Quit ");
  text.append(UController::getApplicationName());
  text.append("?");
  return FModalSeam::instance().alert(text.text(), UController::getApplicationName(),
                                      MB_OKCANCEL | MB_ICONQUESTION) == FModalSeam::kOk;
}

bool UControllerHooks::windowsMayClose() { return UDesktop::get().mayCloseAllWindows(); }

void UControllerHooks::displayChanged() { UDesktop::get().displayChanged(); }

FUnknown* UControllerHooks::createDropTarget() {
  FUnknown* (*make)(UView*) = UWindow::getServices().createDropTarget;
  return make ? make(&UDesktop::get()) : nullptr;
}

bool UController::askQuit() { return hooks_->canQuit(); }

// Only replacing one bar by another builds the native menu at once. The first bar waits for run(),
// and while frameBar_ covers the application's bar the build waits until that bar is shown again.
void UController::setMenuBar(UMenuBarLink* menuBar) {
  UMenuBarLink* previous = menuBar_;
  if (previous == menuBar) return;
  if (previous) previous->releaseNativeMenu();
  menuBar_ = menuBar;
  if (previous && menuBar && !frameBar_) menuBar->buildNativeMenu();
}

// frameBar_ is a bar that temporarily covers the application's own. Passing the application's bar
// therefore means no cover, the same as null, and brings the application's menu back.
void UController::showMenuBarInFrame(UMenuBarLink* menuBar) {
  if (menuBar == menuBar_) menuBar = nullptr;
  if (menuBar == frameBar_) return;
  if (UMenuBarLink* shown = getFrameMenuBar()) shown->releaseNativeMenu();
  frameBar_ = menuBar;
  if (frameBar_) frameBar_->installIn(nullptr);
  else if (menuBar_) menuBar_->buildNativeMenu();
}

void UController::activateMenuBarFor(UWindow* window) {
  // The application's bar comes first; a window's own bar shows only where there is none.
  showMenuBarInFrame(menuBar_ || !window ? nullptr : window->getMenuBar());
}

// Only queues the bar; deliverPosted() rebuilds it at the end of a step, so several changes in one
// step cost one build. The queued flag keeps a bar from being listed twice, and null stands for
// the application's bar.
void UController::invalidateMenuBar(UMenuBarLink* menuBar) {
  if (!menuBar) menuBar = menuBar_;
  if (!menuBar || menuBar->isQueued()) return;
  menuBar->setQueued(true);
  menuBarsToRebuild_.push_back(menuBar);
}

// Must be called while a bar is going away, because the queue, menuBar_ and frameBar_ would
// otherwise keep pointing at it.
void UController::menuBarDestroyed(UMenuBarLink* menuBar) {
  menuBarsToRebuild_.erase(std::remove(menuBarsToRebuild_.begin(), menuBarsToRebuild_.end(), menuBar),
                           menuBarsToRebuild_.end());
  if (menuBar_ == menuBar) menuBar_ = nullptr;
  if (frameBar_ == menuBar) {
    // The frame goes back to the application's bar.
    frameBar_ = nullptr;
    if (menuBar_ && frame_) menuBar_->buildNativeMenu();
  }
}

void UController::rebuildMenuBars() {
  // A rebuild may queue another bar; each is taken out before it builds.
  while (!menuBarsToRebuild_.empty()) {
    UMenuBarLink* menuBar = menuBarsToRebuild_.front();
    menuBarsToRebuild_.erase(menuBarsToRebuild_.begin());
    // Cleared before the build so that an invalidation made during it can queue the bar again. A
    // build that always invalidates its own bar would keep this loop from ending.
    menuBar->setQueued(false);
    if (menuBar == menuBar_ && frameBar_) continue;  // not shown now; built when it is again
    menuBar->buildNativeMenu();
  }
}

namespace {

// Carries the member call and its result through the single void pointer that runGuarded passes
// on.
struct StepCall {
  UController* controller;
  bool result;
};

void runStep(void* argument) {
  StepCall* call = static_cast<StepCall*>(argument);
  call->result = call->controller->processNextMessage();
}

}  // namespace

void UController::run(CmObject* application) {
  if (application) application_ = application;
  hooks_->startup();
  if (menuBar_ && !frameBar_) menuBar_->buildNativeMenu();
  if (frame_) SetWindowTextA(frame_, getApplicationName());
  for (;;) {
    bool stepped;
    try {
      // The result starts as true, so a step that breaks off before runStep stores one counts as
      // an ordinary step and the loop goes on.
      StepCall call{this, true};
      // A step that did not finish may have left inMouseHandler_ set, and processNextMessage()
      // would then go on withholding key messages from the windows.
      if (!runGuarded(&runStep, &call)) inMouseHandler_ = false;
      stepped = call.result;
    } catch (const FException& e) {
      showAlert(e.getMessage());
      // The exception skipped the step's own result, so it is worked out again here; a quit
      // requested before the throw is still honoured.
      stepped = !quitRequested_;
    }
    if (stepped || !quitRequested_) continue;
    // A quit takes two consents. If askQuit() refuses, the request is dropped and the loop
    // continues; otherwise windowsMayClose() decides. closingAsked_ is set during that second
    // question so windowRemoved() does not schedule activation for windows closed along the way.
    if (!closingAsked_) {
      if (!askQuit()) {
        quitRequested_ = false;
        continue;
      }
      closingAsked_ = true;
      quitRequested_ = hooks_->windowsMayClose();
      closingAsked_ = false;
    }
    if (quitRequested_) break;
  }
  emptyReleaseQueue();
  if (frame_) KillTimer(frame_, kIdleTimerId);
  if (UMenuBarLink* shown = getFrameMenuBar()) shown->releaseNativeMenu();
}

// Dependencies are flushed before the dispatch so receivers see settled state, and again after it
// because receivers may defer new changes. Menu bars come last and are built from the outcome of
// both.
void UController::deliverPosted() {
  FDependencies::instance()->flushDeferred(nullptr);
  FMessenger::instance()->dispatch();
  FDependencies::instance()->flushDeferred(nullptr);
  rebuildMenuBars();
}

bool UController::processNextMessage() {
  // One buffer serves nested steps too, so a modal loop run inside DispatchMessageA overwrites it.
  // Nothing here may read msg after that call.
  MSG& msg = *reinterpret_cast<MSG*>(&sharedMessage_);
  GetMessageA(&msg, nullptr, 0, 0);
  // Timer messages are left out, so getMessageTime() keeps the time of the last other message
  // unless it is set to read the clock.
  if (msg.message != WM_TIMER) lastMessageTime_ = uint32_t(msg.time);
  bool dispatch = true;
  switch (msg.message) {
    case WM_SYSKEYDOWN: {
      updateModifiers();
      keyOffered_ = false;
      char c;
      uint8_t code;
      // The key is kept from Windows only if it translates and a handler takes it. Otherwise it is
      // dispatched as usual, which keeps the system's own Alt combinations working.
      if (translateKeyMessage(uint32_t(msg.lParam), uint32_t(msg.wParam), c, code) &&
          dispatchKeyDown(UKeyCode(c, code, uint8_t(modifiers_))))
        dispatch = false;
      break;
    }
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_SYSKEYUP:
      updateModifiers();
      keyOffered_ = false;
      if (offerKeyMessage(msg.hwnd, msg.message, msg.wParam, msg.lParam)) dispatch = false;
      // While a mouse handler runs, keys are still offered above but do not reach the window
      // procedure, even when nobody took them.
      if (inMouseHandler_) dispatch = false;
      break;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP:
      updateModifiers();
      [[fallthrough]];
    case WM_MOUSEMOVE:
    case WM_MOUSEWHEEL:
      // This filter serves windows shown by beginModalWindow(); a frame disabled by runModal()
      // gets no mouse input anyway. The walk goes up through GetParent, which also returns the
      // owner of a popup, so popups owned by the modal window count as inside.
      if (modalWindow_ && !frameDisabledByModal_) {
        HWND modal = reinterpret_cast<HWND>(modalWindow_->getNativeWindow());
        bool inside = false;
        for (HWND w = msg.hwnd; w && !inside; w = GetParent(w)) {
          inside = w == modal || UWindow::fromNative(w) == modalWindow_;
        }
        if (!inside) dispatch = false;
      }
      break;
    default:
      break;
  }
  if (dispatch) {
    if (!(mode_ == kMdiFrame && mdiClient_ && TranslateMDISysAccel(mdiClient_, &msg)))
      TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
  deliverPosted();
  return !quitRequested_;
}

bool UController::hasPendingInput() {
  MSG msg;
  // The queue status is a quick first test and may be set with no message left to fetch. The peek
  // confirms one without removing it, so the GetMessageA that follows does not wait.
  return GetQueueStatus(QS_ALLEVENTS) != 0 && PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE);
}

// Does not wait for input: with an empty queue it only delivers posted work, whereas a direct call
// of processNextMessage() would block.
bool UController::processPendingMessage() {
  if (hasPendingInput())
    processNextMessage();
  else
    deliverPosted();
  return true;
}

void UController::processAllPendingMessages() {
  if (pendingBlocked_) return;
  while (hasPendingInput()) processNextMessage();
  deliverPosted();
}

// Returns the earlier state so that nested callers can put it back instead of simply unblocking.
bool UController::blockPendingMessages(bool block) {
  const bool was = pendingBlocked_;
  pendingBlocked_ = block;
  return was;
}

// Windows keeps producing WM_PAINT while a window has an invalid area, even with PM_REMOVE, so
// this loop ends only if the window procedures validate what they paint.
void UController::dispatchPendingPaints() {
  MSG msg;
  while (PeekMessageA(&msg, nullptr, WM_PAINT, WM_PAINT, PM_REMOVE)) DispatchMessageA(&msg);
}

// Shares inIdle_ with idleTick(), so suppression stops the idle callbacks but not the cursor
// polling at the top of a tick. Callers restore the returned value.
bool UController::suppressIdle(bool flag) {
  const bool was = inIdle_;
  inIdle_ = flag;
  return was;
}

namespace {

// A loop's window still runs: shown, and its native window (when it had one) not destroyed.
bool stillRuns(UWindow* window, bool hadNative) {
  // A loop without a window has nothing to watch and ends only through endModal(nullptr) or a
  // quit.
  if (!window) return true;
  if (!window->isInShownWindow()) return false;
  if (!hadNative) return true;
  HWND native = reinterpret_cast<HWND>(window->getNativeWindow());
  return native && IsWindow(native);
}

}  // namespace

// Blocks in a nested message loop until the window's loop ends, then restores activation and
// input. The window may be null. It holds a reference throughout, because the window can be closed
// from inside its own loop and is still used afterwards.
bool UController::runModal(UWindow* window) {
  setInMouseHandler(false);
  UDesktop& desktop = UDesktop::get();
  if (UWindow* front = desktop.getFront(UWindow::kDocumentPlane)) {
    front->drawActive(false);
    front->focusLost();
  }
  if (!waitCursor_ && (cursor_ || cursorView_)) {
    SetCursor(LoadCursor(nullptr, IDC_ARROW));
    if (cursor_) cursor_->release();
    cursor_ = nullptr;
    cursorView_ = nullptr;
  }
  if (UWindow* panel = desktop.getFront(UWindow::kPanelPlane)) panel->drawActive(false);
  // Only the outermost loop disables the frame, and it alone enables it again and gives the mouse
  // capture back. An inner loop doing so would wake the frame under a modal window that is still
  // open.
  const bool outermost = modalLoops_.empty();
  HWND capture = nullptr;
  if (outermost && frame_) {
    capture = GetCapture();
    ReleaseCapture();
    frameDisabledByModal_ = true;
    EnableWindow(frame_, FALSE);
  }
  // Remembers whether a native window existed after opening, so stillRuns() can tell a destroyed
  // one from a window that never had one.
  bool hadNative = false;
  if (window) {
    window->addRef();  // released when its loop has ended
    window->open();
    desktop.remove(window, window->getPlane());
    desktop.add(window, UWindow::kModalPlane);
    if (HWND native = reinterpret_cast<HWND>(window->getNativeWindow())) {
      hadNative = true;
      SetForegroundWindow(native);
      SetActiveWindow(native);
      BringWindowToTop(native);
    }
  }
  // The record lives on this stack frame and modalLoops_ holds only its address, so the entry has
  // to be removed before the function returns.
  ModalLoop loop{window, true};
  modalLoops_.push_back(&loop);
  if (window && window->getController()) {
    FMessage message("Window beginModal");
    message.setObject("UWindow", window, false);
    window->getController()->notify(message);
  }
  // The loop ends when endModal() clears running, when the window is hidden or its native window
  // destroyed, or when a quit is requested. The first two are tested before each step because the
  // step may block waiting for a message.
  while (loop.running && stillRuns(window, hadNative) && processNextMessage()) {
  }
  modalLoops_.erase(std::find(modalLoops_.begin(), modalLoops_.end(), &loop));
  if (window) {
    window->focusLost();
    desktop.remove(window, UWindow::kModalPlane);
  }
  if (outermost && frame_) {
    EnableWindow(frame_, TRUE);
    frameDisabledByModal_ = false;
    if (capture && IsWindowVisible(capture)) SetCapture(capture);
  }
  if (UWindow* front = desktop.getFront(UWindow::kDocumentPlane)) {
    front->drawActive(true);
    setFloatingWindow(front, true);
  }
  if (UWindow* panel = desktop.getFront(UWindow::kPanelPlane)) panel->drawActive(true);
  if (window) window->release();
  return true;
}

// Does not return from the loop itself; it clears running, and runModal() notices after its
// current step. With loops A, B, C and a call for A, index counts down from 3 to 1, entry 0 is
// stopped, and then C and B are closed in that order.
void UController::endModal(UWindow* window) {
  if (floatingWindow_ == window) floatingWindow_ = nullptr;
  // The window's innermost loop that still runs.
  size_t index = modalLoops_.size();
  for (; index > 0; --index) {
    const ModalLoop* loop = modalLoops_[index - 1];
    if (loop->window == window && loop->running) break;
  }
  if (index == 0) return;
  modalLoops_[index - 1]->running = false;
  // The loops above it belong to windows run from inside it: they close first, innermost first.
  const std::vector<ModalLoop*> above(modalLoops_.begin() + ptrdiff_t(index), modalLoops_.end());
  for (auto it = above.rbegin(); it != above.rend(); ++it) {
    ModalLoop* upper = *it;
    if (!upper->running) continue;
    // Cleared before close() so that an endModal() called from inside the close no longer finds
    // this loop.
    upper->running = false;
    if (upper->window) upper->window->close();
  }
}

bool UController::isModalLoopRunning(const UWindow* window) const {
  for (const ModalLoop* loop : modalLoops_)
    if (loop->window == window && loop->running) return true;
  return false;
}

// Unlike runModal() this starts no loop and returns at once. The caller's loop goes on, and
// modalWindow_ makes processNextMessage() drop mouse input outside the window until
// endModalWindow().
void UController::beginModalWindow(UWindow* window) {
  UDesktop::get().add(window, UWindow::kModalPlane);
  modalWindow_ = window;
  setInMouseHandler(false);
  if (!waitCursor_ && cursor_) setCursor(nullptr, nullptr);
  ReleaseCapture();
  if (frame_ && !frameDisabledByModal_) EnableWindow(frame_, FALSE);
  if (HWND native = reinterpret_cast<HWND>(window->getNativeWindow())) {
    SetActiveWindow(native);
    BringWindowToTop(native);
  }
}

// modalWindow_ is cleared first so that input is no longer filtered. The closing runHover()
// catches up with the cursor, which idleTick() does not follow while a modal window is up.
void UController::endModalWindow(UWindow* window) {
  modalWindow_ = nullptr;
  window->focusLost();
  if (frame_ && !frameDisabledByModal_) EnableWindow(frame_, TRUE);
  if (UWindow* front = UDesktop::get().getFront(UWindow::kDocumentPlane)) {
    front->drawActive(true);
    setFloatingWindow(front, true);
  }
  UDesktop::get().remove(window, UWindow::kModalPlane);
  runHover();
}

// Idle and timers -----------------------------------------------------------------------------

void UController::runHover() {
  UPoint position;
  system_->getCursorPos(position);
  dispatchMouseMove(position);
}

void UController::idleTick(bool fromTimer) {
  // The cursor is polled as well, so hover state follows it even when no mouse message arrives,
  // for example when it has left the windows.
  if (!inMouseHandler_ && !modalWindow_ && !waitCursor_) {
    UPoint position;
    system_->getCursorPos(position);
    if (position.x != lastCursorPosition_.x || position.y != lastCursorPosition_.y) {
      dispatchMouseMove(position);
      lastCursorPosition_ = position;
    }
  }
  // Stops a tick that arrives while idle callbacks are running, or while suppressIdle() is in
  // force, from entering them again.
  if (inIdle_) return;
  if (windowWasRemoved_) {
    windowWasRemoved_ = false;
    const int plane = pendingActivationPlane_;
    pendingActivationPlane_ = -1;
    // The follow-up to windowRemoved(): the window now at the front of the same plane takes over.
    // Plane -1 means a modal window went, whose own ending already handled activation.
    UWindow* first = plane >= 0 ? UDesktop::get().getFront(plane) : nullptr;
    if (first) {
      first->drawActive(true);
      if (first != floatingWindow_) {
        first->setActiveWindow(true);
        focusWindow(first);
      }
    } else if (mode_ == kMdiFrame && mdiClient_) {
      SetActiveWindow(mdiClient_);
    }
  }
  uint32_t now = system_->getTickCount();
  // The signed difference stays right when the tick count wraps: with nextIdleTick_ 3 and now
  // 0xFFFFFFFD it is 6, so the tick sleeps 5 ms and counts from 2. A tick from a timer does not
  // sleep.
  if (!fromTimer && int32_t(nextIdleTick_ - now) > 5) {
    system_->sleep(5);
    now += 5;
  }
  nextIdleTick_ = now + kIdleInterval;
  inIdle_ = true;
  // Counted by index because onIdle() may call setIdleView() and change the list, which would
  // invalidate an iterator.
  for (size_t i = 0; i < idleViews_.size(); ++i) idleViews_[i]->onIdle(now);
  // Held during the callbacks so that other threads cannot change the lists. Receivers that add or
  // remove themselves enter it again on the same thread, so it must be a lock that allows that.
  receiverLock_.enter();
  inIdleBroadcast_ = true;
  if (!idleReceivers_.empty()) {
    FMessage idle("Idle");
    idle.setInt64("CurrentTicks", int64_t(now));
    // Receivers may add or remove themselves: the count is read after each one.
    for (size_t i = 0; i < idleReceivers_.size(); ++i) idleReceivers_[i]->notify(idle);
  }
  for (size_t i = 0; i < idlePollers_.size(); ++i) idlePollers_[i]->onIdle();
  inIdleBroadcast_ = false;
  receiverLock_.leave();
  // Emptied here and again after deliverPosted(), because handling posted messages can defer
  // further releases. inIdle_ is already cleared by then, so a loop started by a message can tick.
  emptyReleaseQueue();
  inIdle_ = false;
  deliverPosted();
  emptyReleaseQueue();
  // An open progress window gets one message handled per tick. openProgress() gave the window's
  // maker the address of progressEndRequested_, and a request to end is acted on here.
  if (progressWindow_) {
    processNextMessage();
    if (progressEndRequested_) endProgressWindow();
  }
}

// Adding a view twice or removing an absent one changes nothing.
void UController::setIdleView(UView* view, bool on) {
  auto it = std::find(idleViews_.begin(), idleViews_.end(), view);
  if (on && it == idleViews_.end()) idleViews_.push_back(view);
  if (!on && it != idleViews_.end()) idleViews_.erase(it);
}

// Duplicates are not filtered: an object added twice is notified twice per tick and needs two
// removals.
void UController::addIdleReceiver(CmObject* object) {
  receiverLock_.enter();
  idleReceivers_.push_back(object);
  receiverLock_.leave();
}

void UController::removeIdleReceiver(CmObject* object) {
  receiverLock_.enter();
  auto it = std::find(idleReceivers_.begin(), idleReceivers_.end(), object);
  if (it != idleReceivers_.end()) idleReceivers_.erase(it);
  receiverLock_.leave();
}

FResult FW_COMCALL UController::addIdlePoller(UIdlePoller* poller) {
  receiverLock_.enter();
  idlePollers_.push_back(poller);
  receiverLock_.leave();
  return kResultOk;
}

// Removes one entry per call and returns E_INVALIDARG if the poller is not listed.
FResult FW_COMCALL UController::removeIdlePoller(UIdlePoller* poller) {
  receiverLock_.enter();
  auto it = std::find(idlePollers_.begin(), idlePollers_.end(), poller);
  const bool found = it != idlePollers_.end();
  if (found) idlePollers_.erase(it);
  receiverLock_.leave();
  return found ? kResultOk : FResult(E_INVALIDARG);
}

// Hands the caller's reference to the queue; the release happens later in emptyReleaseQueue(). The
// lock allows calls from other threads.
void UController::deferRelease(CmObject* object) {
  releaseLock_.enter();
  releaseQueue_.push_back(object);
  releaseLock_.leave();
}

// The list is swapped out so that the releases run outside the lock. An object whose destruction
// defers another release adds it to the fresh queue for the next round.
void UController::emptyReleaseQueue() {
  std::vector<CmObject*> taken;
  releaseLock_.enter();
  taken.swap(releaseQueue_);
  releaseLock_.leave();
  for (CmObject* object : taken) object->release();
}

// The caller gets the record with its initial reference and gives it back through stopTimer() or
// UTimer::stop().
UTimer* UController::startTimer(CmObject* target, int32_t value, int32_t interval) {
  UTimer* timer = new UTimer(target, value, interval);
  timers_.push_back(timer);
  // The record's address is the native timer's id.
  timer->nativeId = SetTimer(frame_, reinterpret_cast<UINT_PTR>(timer), UINT(interval), nullptr);
  return timer;
}

// A record no longer listed, such as one dropped by the destructor, is only released. Each call
// gives up one reference, so it must not be repeated for the same record.
void UController::stopTimer(UTimer* timer) {
  if (!timer) return;
  auto it = std::find(timers_.begin(), timers_.end(), timer);
  if (it != timers_.end()) {
    timers_.erase(it);
    if (timer->nativeId != 0) KillTimer(frame_, reinterpret_cast<UINT_PTR>(timer));
    timer->nativeId = 0;
  }
  timer->release();
}

bool UController::isTimerListed(const UTimer* timer) const {
  return std::find(timers_.begin(), timers_.end(), timer) != timers_.end();
}

void UController::deliverTimer(UTimer* timer) {
  // KillTimer leaves WM_TIMER messages already in the queue, so the address may belong to a
  // stopped timer. The list test only compares pointers and must come before timer->target is
  // read.
  if (!isTimerListed(timer) || !timer->target) return;
  FMessage message("Timer");
  message.setObject("Timer", timer, false);
  timer->target->notify(message);
}

// Windows and activation ----------------------------------------------------------------------

namespace {

void showOnPlane(UController& controller, UWindow* window, int plane, bool takeActivation) {
  UDesktop& desktop = UDesktop::get();
  // The old front window gives up its active look and focus before open(), so two windows are not
  // drawn active at once. Panels and popups pass false and leave it active.
  if (takeActivation) {
    if (UWindow* front = desktop.getFront(UWindow::kDocumentPlane)) {
      front->drawActive(false);
      front->focusLost();
    }
  }
  window->open();
  desktop.remove(window, window->getPlane());
  desktop.add(window, plane);
  if (takeActivation) window->drawActive(true);
  (void)controller;
}

}  // namespace

void UController::showDocumentWindow(UWindow* window) {
  showOnPlane(*this, window, UWindow::kDocumentPlane, true);
}
void UController::showFullScreenWindow(UWindow* window) {
  showOnPlane(*this, window, UWindow::kFullScreenPlane, true);
}
void UController::showPanel(UWindow* window) { showOnPlane(*this, window, UWindow::kPanelPlane, false); }
void UController::showPopup(UWindow* window) { showOnPlane(*this, window, UWindow::kPopupPlane, false); }

// Does not activate a successor at once; it notes the plane and lets the next idle tick choose,
// when the removal is complete. Focus and hover pointers into the window are dropped so that they
// do not outlive it.
void UController::windowRemoved(UWindow* window) {
  window->focusLost();
  const int plane = UDesktop::get().removeAnywhere(window);
  if (closingAsked_) return;
  windowWasRemoved_ = true;
  pendingActivationPlane_ = plane == UWindow::kModalPlane ? -1 : plane;
  if (focusView_ && (focusView_ == window || focusView_->isSubViewOf(window))) focusView_ = nullptr;
  if (hoverView_ && (hoverView_ == window || hoverView_->isSubViewOf(window))) hoverView_ = nullptr;
}

// A minimized window is restored before it is raised. MDI children must be activated through the
// MDI client, dialogs are only raised, and other windows are brought to the foreground.
void UController::activateWindow(UWindow* window) {
  if (window->isKindOf("UModalDialog")) return;
  HWND native = reinterpret_cast<HWND>(window->getNativeWindow());
  if (window->isMinimized()) {
    window->setMinimized(false);
    if (native) ShowWindow(native, SW_RESTORE);
  }
  if (native) {
    if (mode_ == kMdiFrame && mdiClient_ && window->isKindOf("UDocWindow"))
      SendMessageA(mdiClient_, WM_MDIACTIVATE, WPARAM(native), 0);
    else if (window->isKindOf("UDialog"))
      BringWindowToTop(native);
    else
      SetForegroundWindow(native);
  }
  UDesktop::get().bringToFront(window);
  if (!window->keepsFocus()) focusWindow(window);
}

bool UController::isFrontWindow(const UWindow* window) const {
  // While a runModal() loop is running this holds for any window asked about. A window shown by
  // beginModalWindow() alone does not have that effect.
  if (!modalLoops_.empty()) return true;
  UDesktop& desktop = UDesktop::get();
  if (window->getPlane() == UWindow::kPanelPlane) return desktop.getFront(UWindow::kPanelPlane) == window;
  if (window->isFullScreen()) return desktop.getFront(UWindow::kFullScreenPlane) == window;
  return desktop.getFront(UWindow::kDocumentPlane) == window;
}

void UController::setFloatingWindow(UWindow* window, bool on) {
  // Popups and full-screen windows neither take nor clear the floating state. For other windows,
  // off clears it whichever window held it.
  if (window->isPopup() || window->isFullScreen()) return;
  floatingWindow_ = on ? window : nullptr;
}

void UController::setApplicationActive(bool active) {
  if (!application_ || active == applicationActive_) return;
  // The hovered view gets a leave and usually a mouse-up, because the real ones may go to another
  // application and leave it looking pressed. The point 0,0 is only a filler.
  if (hoverView_) {
    hoverView_->onMouseLeave(UPoint(0, 0));
    if (!hoverView_->isKindOf("UBmpTextButton")) hoverView_->onMouseUp(UPoint(0, 0));
  }
  applicationActive_ = active;
  if (active)
    restoreFocus();
  else
    suspendFocus();
}

// System information --------------------------------------------------------------------------

int UController::getOSVersionCode(int platform, int major, int minor) {
  // Platform 1 is the Windows 95 line, where the minor number alone decides; 2 is the NT line. The
  // result 8 covers anything not listed: 2, 5, 1 gives 6, while 2, 6, 1 gives 8.
  if (platform == 1) {
    if (minor == 0) return 0;
    if (minor == 10) return 3;
    if (minor == 90) return 4;
    return 8;
  }
  if (platform == 2) {
    if (major == 3) return 1;
    if (major == 4) return 2;
    if (major == 5) return minor == 0 ? 5 : minor == 1 ? 6 : 8;
    if (major == 6) return minor == 0 ? 7 : 8;
  }
  return 8;
}

int UController::getOSVersionCode() const { return getOSVersionCode(osPlatform_, osMajor_, osMinor_); }

// Returns false and leaves the text as it was if Windows cannot supply the name.
bool UController::getUserName(CmTextBase& text) {
  char buffer[256];
  DWORD size = sizeof buffer;
  if (!GetUserNameA(buffer, &size)) return false;
  text.assign(buffer);
  return true;
}

bool UController::getComputerName(CmTextBase& text) {
  char buffer[256];
  DWORD size = sizeof buffer;
  if (!GetComputerNameA(buffer, &size)) return false;
  text.assign(buffer);
  return true;
}

void UController::setScreenSaverActive(bool on) {
  BOOL active = FALSE;
  SystemParametersInfoA(SPI_GETSCREENSAVEACTIVE, 0, &active, 0);
  // Only the first real change saves the user's setting. If it was on, switching off saves 1, and
  // switching on again keeps that 1 for the destructor to restore.
  if (savedScreenSaver_ < 0 && (active != FALSE) != on) savedScreenSaver_ = active ? 1 : 0;
  SystemParametersInfoA(SPI_SETSCREENSAVEACTIVE, on ? TRUE : FALSE, nullptr, 0);
}

uint32_t UController::getMessageTime() {
  if (liveMessageTime_) lastMessageTime_ = system_->getTickCount();
  return lastMessageTime_;
}

void UController::sleepUntil(uint32_t tick) {
  // Read as signed, so a tick already past returns at once and a deadline just beyond the wrap of
  // the counter still works.
  const int32_t left = int32_t(tick - system_->getTickCount());
  if (left > 0) system_->sleep(uint32_t(left));
}

bool FW_COMCALL UController::isMainThread() { return GetCurrentThreadId() == mainThreadId_; }

bool FW_COMCALL UController::isEscapePressed() { return system().isEscapeDown(); }

// Windows keeps a display counter, so each hide needs a matching show; the new count is returned.
int32_t FW_COMCALL UController::showCursor(bool show) { return ShowCursor(show ? TRUE : FALSE); }

// Progress windows ----------------------------------------------------------------------------

namespace controller_progress {
// Stays null until setProgressWindowMaker() is called, and openProgress() then returns E_NOTIMPL.
UController::ProgressWindowMaker gMaker = nullptr;
}

void UController::setProgressWindowMaker(ProgressWindowMaker maker) { controller_progress::gMaker = maker; }

FResult FW_COMCALL UController::openProgress(const char* text) {
  if (progressWindow_) return FResult(E_FAIL);
  progressEndRequested_ = 0;
  if (!controller_progress::gMaker) return FResult(E_NOTIMPL);
  const char* title = translateText("Application Disabled");
  // endProgressWindow() releases the window, so the maker must return it with a reference for the
  // controller. A null text shows the title instead.
  UWindow* window = controller_progress::gMaker(title, &progressEndRequested_, text ? text : title);
  if (!window) return FResult(E_FAIL);
  progressWindow_ = window;
  return kResultOk;
}

FResult FW_COMCALL UController::beginProgressWindow(CmObject* object) {
  if (progressWindow_) return FResult(E_FAIL);
  if (!object || !object->isKindOf("UWindow")) return FResult(E_INVALIDARG);
  UWindow* window = static_cast<UWindow*>(object);
  window->addRef();  // released when the window ends
  window->open();
  beginModalWindow(window);
  progressWindow_ = window;
  return kResultOk;
}

FResult FW_COMCALL UController::endProgressWindow() {
  if (!progressWindow_) return FResult(E_FAIL);
  UWindow* window = progressWindow_;
  // Cleared before the window closes, so a call coming back from close() gets E_FAIL instead of
  // ending the window twice.
  progressWindow_ = nullptr;
  progressEndRequested_ = 0;
  // A progress dialog leaves the modal state in its own close.
  if (!window->isKindOf("UProgressDialog")) endModalWindow(window);
  window->close();
  window->release();
  return kResultOk;
}
