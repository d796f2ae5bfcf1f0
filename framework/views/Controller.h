// UController: the window-system controller (message loop, idle tick, timers, modal loops, the
// frame window, key and mouse dispatch, focus, hover and cursor).
// UHostWindowSystem: its interface for components. UIdlePoller: a component's idle call.
// UControllerSystem: the clock, cursor and key state it reads (tests replace them).
// UKeyHook: an object offered every key first.
#pragma once

#include <cstdint>
#include <vector>

#include "framework/base/Locks.h"
#include "framework/base/Text.h"
#include "framework/views/Geometry.h"
#include "framework/views/KeyCode.h"

class UView;
class UWindow;
class UCursor;
class UTimer;
class UPhysicalDrawDevice;
class FNPath;
struct HWND__;
struct HINSTANCE__;

class UIdlePoller : public FUnknown {
 public:
  virtual void FW_COMCALL onIdle() = 0;

 protected:
  ~UIdlePoller() = default;
};

class UHostWindowSystem : public FUnknown {
 public:
  static const FUID kInterfaceId;
  static const FUID kInterfaceId2;
  virtual bool FW_COMCALL trackMouseStep() = 0;
  virtual FResult FW_COMCALL addIdlePoller(UIdlePoller* poller) = 0;
  virtual FResult FW_COMCALL removeIdlePoller(UIdlePoller* poller) = 0;
  virtual void FW_COMCALL setWaitCursor(bool on) = 0;
  virtual bool FW_COMCALL isWaitCursor() = 0;
  virtual int32_t FW_COMCALL showCursor(bool show) = 0;
  virtual FResult FW_COMCALL openProgress(const char* text) = 0;
  virtual FResult FW_COMCALL beginProgressWindow(CmObject* window) = 0;
  virtual FResult FW_COMCALL endProgressWindow() = 0;
  virtual bool FW_COMCALL isModal() = 0;
  virtual void FW_COMCALL sleep(uint32_t milliseconds) = 0;
  virtual uint32_t FW_COMCALL getTickCount() = 0;
  virtual bool FW_COMCALL isQuitting() = 0;
  virtual bool FW_COMCALL isApplicationActive() = 0;
  virtual bool FW_COMCALL isMainThread() = 0;
  virtual bool FW_COMCALL isEscapePressed() = 0;
  virtual int32_t FW_COMCALL getModifiers() = 0;
  virtual bool FW_COMCALL isDoubleClick() = 0;
  virtual bool FW_COMCALL waitForDrag() = 0;

 protected:
  ~UHostWindowSystem() = default;
};

class UControllerSystem {
 public:
  virtual ~UControllerSystem() = default;
  virtual uint32_t getTickCount();
  virtual void getCursorPos(UPoint& point);
  virtual void setCursorPos(const UPoint& point);
  virtual int readModifiers();     // 1 Shift, 2 Alt, 4 Ctrl from the keyboard
  virtual int readMouseButtons();  // 1 left, 2 middle, 4 right, swapped buttons honoured
  virtual void sleep(uint32_t milliseconds);
  // Either Windows key or the Apps key held.
  virtual bool isWindowsKeyDown();
  virtual bool isEscapeDown();
  // A mouse button message waits in the thread's queue.
  virtual bool isMouseButtonQueued();
};

// The menu bar as the controller reaches it; the menus come with the application layer.
class UMenuBarLink {
 public:
  virtual void buildNativeMenu() = 0;
  virtual void releaseNativeMenu() = 0;
  // Builds the native bar in a window of its own (a window that got the bar).
  virtual void installIn(UWindow* /*window*/) { buildNativeMenu(); }
  // WM_COMMAND: the control handle (lParam) and the command id.
  virtual void handleCommand(intptr_t control, int commandId) = 0;
  // WM_MENUSELECT: the menu and its sub-menu at the selected index (either may be null).
  virtual void handleMenuSelect(void* menu, void* subMenu) = 0;
  // True when a shortcut of the menu ran its command.
  virtual bool runShortcut(const UKeyCode& key) = 0;
  // The window list: a window joins or leaves a parent window, or changes its title.
  virtual void windowOpened(UWindow* /*window*/) {}
  virtual void windowClosed(UWindow* /*window*/) {}
  virtual void windowTitleChanged(UWindow* /*window*/) {}
  bool isQueued() const { return queued_; }
  void setQueued(bool on) { queued_ = on; }

 protected:
  ~UMenuBarLink() = default;

 private:
  bool queued_ = false;
};

// What the controller asks of the application and of the layers above it. The application
// installs its own; the defaults stand in until those layers exist.
class UControllerHooks {
 public:
  virtual ~UControllerHooks() = default;
  // Default: the user confirms through the modal seam.
  virtual bool canQuit();
  // The last receiver of keys; default: not taken.
  virtual bool keyCommand(const UKeyCode& /*key*/) { return false; }
  // The message loop's first act, before any message is dispatched; default: nothing.
  virtual void startup() {}
  // Every window of the desktop asked whether it may close; default: the desktop asks them.
  virtual bool windowsMayClose();
  // The schemes take the system colours again.
  // Default: the application's schemes take them unless a skin gave their colours.
  virtual void systemColorsChanged();
  // The desktop re-reads its monitors and screen rectangle; the default does just that.
  virtual void displayChanged();
  // The OLE drop target of the frame (one reference for the caller), or null; default: the
  // window services' drop target for the desktop.
  virtual FUnknown* createDropTarget();
  // The menu scheme's owner-drawn menu items other than bitmaps. state: 1 checked, 2 default,
  // 4 disabled, 8 grayed, 0x10 selected.
  // Default: the menu scheme, with the item read by the menus layer's reader.
  virtual void measureMenuItem(CmObject* item, int32_t& width, int32_t& height);
  virtual void drawMenuItem(UPhysicalDrawDevice& device, CmObject* item, const URect& rect,
                            int state);
};

class UKeyHook {
 public:
  virtual bool onKeyDown(const UKeyCode& key) = 0;
  virtual bool onKeyUp(const UKeyCode& key) = 0;

 protected:
  ~UKeyHook() = default;
};

class UController : public CmObject, public UHostWindowSystem {
  CM_CLASS(UController, CmObject)
 public:
  enum Mode { kMdiFrame = 0, kSingleFrame = 1, kHosted = 3 };
  static constexpr uint32_t kSecondInstanceMessage = 0x42A;
  static constexpr uintptr_t kIdleTimerId = 1;
  static constexpr uint32_t kIdleInterval = 10;
  // Folders of getFolder.
  enum Folder { kProgramFolder = 1, kSystemFolder = 2, kTempFolder = 3, kUserSettingsFolder = 4 };

  // application: the object told "AppStartedTwice" (the application layer comes later).
  explicit UController(int mode = kSingleFrame, CmObject* application = nullptr);
  ~UController() override;
  UController(const UController&) = delete;
  UController& operator=(const UController&) = delete;
  static UController* get();

  // One instance, owned by its creator.
  int addRef() override { return 1; }
  int release() override { return 1; }
  FResult FW_COMCALL queryInterface(const FUID& id, void** object) override;
  uint32_t FW_COMCALL addRefThunk() override { return 1; }
  uint32_t FW_COMCALL releaseThunk() override { return 1; }
  int notify(FMessage& message) override;

  // The system reads; null restores the real ones. Not owned.
  void setSystem(UControllerSystem* system);
  UControllerSystem& system() { return *system_; }

  // Loop.
  void run(CmObject* application);
  bool processNextMessage();
  bool processPendingMessage();
  void processAllPendingMessages();
  bool blockPendingMessages(bool block);
  bool hasPendingInput();
  void dispatchPendingPaints();
  void requestQuit() { quitRequested_ = true; }
  bool isClosingAsked() const { return closingAsked_; }
  // Process-wide, so that they can be installed before the frame is made. Null restores the
  // defaults. Not owned.
  static void setHooks(UControllerHooks* hooks);
  static UControllerHooks& hooks() { return *hooks_; }
  // Runs a loop of its own for the window until endModal with that window, until the window
  // closes or its native window is destroyed, or until quit. Loops nest; the window is held
  // while its loop runs.
  bool runModal(UWindow* window);
  // Ends the window's loop; the windows whose loops run above it are closed and their loops
  // end first. A window without a loop changes nothing.
  void endModal(UWindow* window);
  // True while the window's own loop runs (and endModal has not been called for it).
  bool isModalLoopRunning(const UWindow* window) const;
  void beginModalWindow(UWindow* window);
  void endModalWindow(UWindow* window);
  bool suppressIdle(bool flag);
  // True while the idle tick runs its receivers.
  bool isInIdleTick() const { return inIdle_; }
  UWindow* getModalWindow() const { return modalWindow_; }

  // Idle and timers. One idle pass; driven faster than every 10 ms (a mouse-tracking loop,
  // fired commands) it is paced by a 5 ms sleep. The frame's timer, which paces itself, drives
  // it with `fromTimer` and is never slept in: input queued meanwhile (a click right after
  // another) would wait behind the sleep.
  void idleTick(bool fromTimer = false);
  void setIdleView(UView* view, bool on);
  void addIdleReceiver(CmObject* object);
  void removeIdleReceiver(CmObject* object);
  void deferRelease(CmObject* object);
  // The record is the caller's to stop; stopTimer releases it, under this controller or the next
  // one (a record outlives the controller that made it, stopped and with no target).
  UTimer* startTimer(CmObject* target, int32_t value, int32_t interval);
  void stopTimer(UTimer* timer);
  void deliverTimer(UTimer* timer);
  bool isTimerListed(const UTimer* timer) const;

  // Windows and activation.
  void showDocumentWindow(UWindow* window);
  void showPanel(UWindow* window);
  void showPopup(UWindow* window);
  void showFullScreenWindow(UWindow* window);
  void windowRemoved(UWindow* window);
  void activateWindow(UWindow* window);
  bool isFrontWindow(const UWindow* window) const;
  void setFloatingWindow(UWindow* window, bool on);
  UWindow* getFloatingWindow() const { return floatingWindow_; }
  void setApplicationActive(bool active);
  void setApplication(CmObject* application) { application_ = application; }
  CmObject* getApplication() const { return application_; }
  void postNotification(CmObject* target, const char* text);

  // System information.
  static int getOSVersionCode(int platform, int major, int minor);
  int getOSVersionCode() const;
  static bool getUserName(CmTextBase& text);
  static bool getComputerName(CmTextBase& text);
  uint32_t getMessageTime();
  // The MSG being processed by the loop.
  const void* getCurrentMessage() const { return sharedMessage_; }
  // The system's state is remembered at the first change and restored by the destructor.
  void setScreenSaverActive(bool on);
  void sleepUntil(uint32_t tick);

  // Menu bar (not owned). The previous one releases its native menu; a new one replacing
  // another builds its own.
  void setMenuBar(UMenuBarLink* menuBar);
  UMenuBarLink* getMenuBar() const { return menuBar_; }
  // The bar the frame shows: an active MDI child's own bar, else the application's.
  UMenuBarLink* getFrameMenuBar() const { return frameBar_ ? frameBar_ : menuBar_; }
  // The frame shows the bar (null: the application's); the one it showed releases its menu.
  void showMenuBarInFrame(UMenuBarLink* menuBar);
  // The window's own bar in the frame, the application's when it has none (or no window).
  void activateMenuBarFor(UWindow* window);
  // Queues the menu bar (null: the controller's) for a rebuild after the current message.
  void invalidateMenuBar(UMenuBarLink* menuBar);
  // The menu bars drop out of the queue when they go.
  void menuBarDestroyed(UMenuBarLink* menuBar);
  void setInMenuCommand(bool on) { inMenuCommand_ = on; }
  bool isInMenuCommand() const { return inMenuCommand_; }

  // Frame window and folders.
  bool createFrameWindow();
  bool showFrameWindow();
  void destroyFrameWindow();
  static void setApplicationName(const char* name);
  static const char* getApplicationName();
  static void setCompanyName(const char* name);
  static const char* getCompanyName();
  static void setSettingsFolderName(const char* name);  // the application name when unset
  static void setCommandLine(const char* text);
  // The long form of a path text where the system offers it (GetLongPathNameA); else unchanged.
  static void expandLongPath(CmTextBase& text);
  static const char* getCommandLine();
  const char* getProgramFileName() const { return programFileName_.text(); }
  const char* getProgramFolder() const { return programFolder_.text(); }
  const char* getSystemFolder() const { return systemFolder_.text(); }
  const char* getTempFolder() const { return tempFolder_.text(); }
  const char* getUserSettingsFolder() const { return userSettingsFolder_.text(); }
  FNPath* getFolder(int kind) const;  // a new path the caller owns, null for other kinds
  HINSTANCE__* getInstance() const { return instance_; }
  HWND__* getFrameWindow() const { return frame_; }
  HWND__* getMDIClientWindow() const { return mdiClient_; }
  int getMode() const { return mode_; }
  bool setFrameBackground(uint32_t rgb);
  void clearFrameBackground();
  bool getFrameBackground(uint32_t& rgb) const {
    rgb = frameBackground_;
    return hasFrameBackground_;
  }
  // An entry of the current user's shell folders ("AppData", ...); false when absent.
  static bool getShellFolder(const char* name, CmTextBase& out);
  // Registry key of the placement: "Software\<company>\<application name>".
  static void getPlacementKey(CmTextBase& out);
  // The value "Framewindow" in that key.
  static void getPlacementValue(FNPath& out);
  static bool keyCodeFromAppCommand(int command, int device, intptr_t lParam, UKeyCode& key);
  // The window procedures' first call; true when the framework took the key.
  bool preDispatchKeyMessage(HWND__* window, uint32_t message, uintptr_t wParam, intptr_t lParam);

  // Keys.
  bool dispatchKeyDown(const UKeyCode& key);
  bool dispatchKeyUp(const UKeyCode& key);
  bool handleNavigationKey(const UKeyCode& key);
  bool moveFocus(bool forward, bool onlyFromControl);
  // Waits while the native key of key is held, dropping its auto-repeats; false when none is.
  bool waitKeyRelease(const UKeyCode& key);
  int updateModifiers();
  void setModifiers(int bits) { modifiers_ = bits; }
  void changeModifiers(int bits, bool on) { modifiers_ = on ? (modifiers_ | bits) : (modifiers_ & ~bits); }
  static const char* getModifierText(int bits);
  static int parseModifierText(const char* text);
  void setKeyHook(UKeyHook* hook) { keyHook_ = hook; }

  // Focus.
  void setFocusView(UView* view);
  void focusWindow(UWindow* window);
  UView* getFocusView() const { return focusView_; }
  UView* getEditView() const { return editView_; }
  void setEditView(UView* view);
  void endEditView(UWindow* window);
  void suspendFocus();
  void restoreFocus();
  void viewDestroyed(UView* view);
  static UView* const kClearFocus;  // setFocusView's "-1"
  // The pop-up whose loop runs (not counted): meanwhile focusWindow does nothing and windows
  // post no activation drawing.
  void setBlockingPopup(UWindow* window) { blockingPopup_ = window; }
  UWindow* getBlockingPopup() const { return blockingPopup_; }

  // Mouse.
  bool dispatchMouseDown(const UPoint& screen);
  bool dispatchMouseUp(const UPoint& screen);
  bool dispatchMouseMove(const UPoint& screen);
  bool setInMouseHandler(bool flag);
  bool isInMouseHandler() const { return inMouseHandler_; }
  int getMouseButtons() { return system_->readMouseButtons(); }
  int queryMouseButtons() { return getMouseButtons(); }
  int getEventMouseButtons() const { return eventButtons_; }
  void setEventMouseButtons(int bits) { eventButtons_ = bits; }
  void getMouseDownPosition(UPoint& point) const { point = mouseDownPosition_; }
  void setMouseDownPosition(const UPoint& point, uint32_t time);
  void resetDoubleClick() { doubleClickState_ = -1; }
  void getCursorPos(UPoint& point) { system_->getCursorPos(point); }
  void setCursorPos(const UPoint& point);
  void setDragDelay(uint32_t milliseconds) { dragDelay_ = milliseconds; }
  uint32_t getDragDelay() const { return dragDelay_; }
  UView* getHoverView() const { return hoverView_; }
  void enableTooltips(bool on) { tooltipsEnabled_ = on; }
  bool areTooltipsEnabled() const { return tooltipsEnabled_; }

  // Cursor; cursor null means the arrow, kReshowCursor the current one again. Takes over a
  // real cursor's reference (a holder would release the kReshowCursor mark).
  static UCursor* const kReshowCursor;
  bool setCursor(UCursor* cursor, UView* view);
  UCursor* getCursor() const { return cursor_; }
  UView* getCursorView() const { return cursorView_; }

  // UHostWindowSystem.
  bool FW_COMCALL trackMouseStep() override;
  FResult FW_COMCALL addIdlePoller(UIdlePoller* poller) override;
  FResult FW_COMCALL removeIdlePoller(UIdlePoller* poller) override;
  void FW_COMCALL setWaitCursor(bool on) override;
  bool FW_COMCALL isWaitCursor() override { return waitCursor_; }
  int32_t FW_COMCALL showCursor(bool show) override;
  FResult FW_COMCALL openProgress(const char* text) override;
  FResult FW_COMCALL beginProgressWindow(CmObject* window) override;
  FResult FW_COMCALL endProgressWindow() override;
  bool FW_COMCALL isModal() override { return !modalLoops_.empty() || modalWindow_ != nullptr; }
  void FW_COMCALL sleep(uint32_t milliseconds) override { system_->sleep(milliseconds); }
  uint32_t FW_COMCALL getTickCount() override { return system_->getTickCount(); }
  bool FW_COMCALL isQuitting() override { return quitRequested_; }
  bool FW_COMCALL isApplicationActive() override { return applicationActive_; }
  bool FW_COMCALL isMainThread() override;
  bool FW_COMCALL isEscapePressed() override;
  int32_t FW_COMCALL getModifiers() override { return modifiers_; }
  bool FW_COMCALL isDoubleClick() override;
  bool FW_COMCALL waitForDrag() override;

  static void registerHostClasses();

  // Makes, gives the text to and shows the busy window of openProgress; answers it with one
  // reference the controller releases when the window ends, or null. abortFlag: set to 1 to ask
  // for the end. The controls library installs it; null removes it.
  using ProgressWindowMaker = UWindow* (*)(const char* title, volatile uint8_t* abortFlag,
                                           const char* text);
  static void setProgressWindowMaker(ProgressWindowMaker maker);
  UWindow* getProgressWindow() const { return progressWindow_; }

 private:
  friend intptr_t frameProc(HWND__*, uint32_t, uintptr_t, intptr_t);
  void runHover();
  void deliverPosted();
  void rebuildMenuBars();
  bool askQuit();
  void systemColorsChanged();
  void registerDropTarget();
  void revokeDropTarget();
  bool offerKeyMessage(HWND__* target, uint32_t message, uintptr_t wParam, intptr_t lParam);
  void handOverCommandLine(const char* text);
  void emptyReleaseQueue();
  void leaveOrMove(UView* view, const UPoint& local, bool& kept);

  struct ModalLoop {
    UWindow* window;
    bool running;
  };

  bool quitRequested_ = false;
  std::vector<ModalLoop*> modalLoops_;  // innermost last; each record lives in its runModal
  bool applicationActive_ = true;
  bool inMouseHandler_ = false;
  UWindow* blockingPopup_ = nullptr;
  bool inIdle_ = false;
  bool inIdleBroadcast_ = false;
  bool closingAsked_ = false;
  bool frameDisabledByModal_ = false;
  bool pendingBlocked_ = false;
  bool keyOffered_ = false;
  bool waitCursor_ = false;
  bool liveMessageTime_ = false;
  bool windowWasRemoved_ = false;
  bool failedStart_ = false;
  bool inMenuCommand_ = false;
  int modifiers_ = 0;
  int mode_;
  int pendingActivationPlane_ = -1;
  CmObject* application_;
  UView* focusView_ = nullptr;
  UView* savedFocusView_ = nullptr;
  UView* editView_ = nullptr;
  UWindow* modalWindow_ = nullptr;
  UWindow* floatingWindow_ = nullptr;
  std::vector<UView*> idleViews_;
  FRecursiveLock receiverLock_;
  std::vector<CmObject*> idleReceivers_;
  std::vector<UIdlePoller*> idlePollers_;
  FRecursiveLock releaseLock_;
  std::vector<CmObject*> releaseQueue_;
  std::vector<UTimer*> timers_;
  UPoint lastCursorPosition_;
  UView* hoverView_ = nullptr;
  UCursor* cursor_ = nullptr;
  UView* cursorView_ = nullptr;
  UKeyHook* keyHook_ = nullptr;
  static UControllerHooks* hooks_;
  UMenuBarLink* menuBar_ = nullptr;
  UMenuBarLink* frameBar_ = nullptr;  // shown instead of menuBar_
  std::vector<UMenuBarLink*> menuBarsToRebuild_;
  FUnknown* dropTarget_ = nullptr;
  UWindow* progressWindow_ = nullptr;
  uint8_t progressEndRequested_ = 0;  // the progress window's abort flag
  uint32_t frameBackground_ = 0;
  bool hasFrameBackground_ = false;
  HINSTANCE__* instance_ = nullptr;
  HWND__* frame_ = nullptr;
  HWND__* mdiClient_ = nullptr;
  intptr_t previousMdiClientProc_ = 0;
  uint32_t mainThreadId_ = 0;
  int osPlatform_ = 0, osMajor_ = 0, osMinor_ = 0;
  uint32_t nextIdleTick_ = 0;
  uint32_t lastMessageTime_ = 0;
  int eventButtons_ = 0;
  int savedScreenSaver_ = -1;  // the system's state before the first change
  UPoint mouseDownPosition_;
  uint32_t mouseDownTime_ = 0;
  int doubleClickState_ = -1;
  uint32_t dragDelay_ = 200;
  bool tooltipsEnabled_ = true;
  const void* madeScheme_ = nullptr;  // the scheme the controller made, not owned
  HWND__* savedCapture_ = nullptr;
  CmText programFileName_, programFolder_, systemFolder_, tempFolder_, userSettingsFolder_;
  UControllerSystem* system_;
  alignas(8) unsigned char sharedMessage_[64] = {};  // the MSG being processed
  class FolderProvider;
  FolderProvider* folders_ = nullptr;
};
