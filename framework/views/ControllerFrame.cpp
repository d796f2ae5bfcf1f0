// The frame window: window classes, folders, placement, the second-instance hand-over, the frame
// and MDI client procedures and the key offer of the window procedures.
#include <windows.h>
#include <ole2.h>

#include <cstring>

#include "framework/io/FileSystem.h"
#include "framework/io/Message.h"
#include "framework/io/Path.h"
#include "framework/io/Registry.h"
#include "framework/base/String.h"
#include "framework/io/ProgramLocation.h"
#include "framework/views/Bitmap.h"
#include "framework/views/Brushes.h"
#include "framework/views/Colors.h"
#include "framework/views/Desktop.h"
#include "framework/views/DrawDevice.h"
#include "framework/views/GdiHandles.h"
#include "framework/views/ColorSpace.h"
#include "framework/views/Controller.h"
#include "framework/views/Cursor.h"
#include "framework/views/KeyTranslation.h"
#include "framework/views/Timer.h"
#include "framework/views/Window.h"
#include "framework/views/WindowKinds.h"

namespace {

// These process-wide names feed the frame class name, the registry path of the placement and the
// settings folder, so they have to be set before createFrameWindow runs. Changing the application
// name while the frame exists would make destroyFrameWindow unregister a different class and write
// the placement under a different key.
CmText gApplicationName("Uninitialized");
CmText gCompanyName("Quorvanix");
CmText gSettingsFolderName;
CmText gCommandLine;


// The hand-over of a command line too long for a global atom (255 characters).
constexpr ULONG_PTR kCommandLineCopyData = 0x42A;

// An application name of "Editor" gives the class "EditorFrameWindowClass". A later start finds
// the running instance through this name, so programs that share an application name are treated
// as the same program.
void frameClassName(CmTextBase& out) {
  out.assign(gApplicationName);
  out.append("FrameWindowClass");
}

LRESULT CALLBACK mdiClientProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

}  // namespace

intptr_t frameProc(HWND__* window, uint32_t message, uintptr_t wParam, intptr_t lParam);

namespace {

LRESULT CALLBACK frameWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return frameProc(window, message, wParam, lParam);
}

}  // namespace

// The standard folders and the program file, for paths and the component registry.
class UController::FolderProvider : public FStandardFolders, public FProgramLocation {
 public:
  // Keeps a reference to the controller, which therefore has to outlive the provider;
  // destroyFrameWindow uninstalls and deletes it.
  explicit FolderProvider(UController& controller) : controller_(controller) {}
  bool getFolder(int location, CmTextBase& out) override {
    // Locations 1 to 4 select the user settings, temp, program and system folders. Any other
    // number returns false and leaves the output text untouched.
    switch (location) {
      case 1: out.assign(controller_.getUserSettingsFolder()); return true;
      case 2: out.assign(controller_.getTempFolder()); return true;
      case 3: out.assign(controller_.getProgramFolder()); return true;
      case 4: out.assign(controller_.getSystemFolder()); return true;
      default: return false;
    }
  }
  bool getProgramFileName(CmTextBase& out) override {
    out.assign(controller_.getProgramFileName());
    return true;
  }
  bool getProgramFolder(CmTextBase& out) override {
    out.assign(controller_.getProgramFolder());
    return true;
  }
  virtual ~FolderProvider() = default;

 private:
  UController& controller_;
};

// A null name is stored as empty text, here and in the setters below, so the getters can hand out
// the text without a null check.
void UController::setApplicationName(const char* name) { gApplicationName.assign(name ? name : ""); }
const char* UController::getApplicationName() { return gApplicationName.text(); }
void UController::setCompanyName(const char* name) { gCompanyName.assign(name ? name : ""); }
const char* UController::getCompanyName() { return gCompanyName.text(); }
void UController::setSettingsFolderName(const char* name) { gSettingsFolderName.assign(name ? name : ""); }
void UController::setCommandLine(const char* text) { gCommandLine.assign(text ? text : ""); }
const char* UController::getCommandLine() { return gCommandLine.text(); }

// Splits the registry address into key and value name. Reading and writing the placement both go
// through here, which keeps the two sides on the same record.
void UController::getPlacementValue(FNPath& out) {
  CmText key;
  getPlacementKey(key);
  out.setFolder(key.text());
  out.setName("Framewindow");
}

// With company "A" and application "B" the key becomes Software\A\B.
void UController::getPlacementKey(CmTextBase& out) {
  out.assign("Software\\");
  out.append(gCompanyName);
  out.append("\\");
  out.append(gApplicationName);
}

namespace {

FNPath placementValue() {
  FNPath path(FPath::kFile);
  UController::getPlacementValue(path);
  return path;
}

// The struct is copied to and from the registry byte for byte, so the order and type of its fields
// are the stored format. Changing either makes records that are already saved unreadable or
// wrongly read.
struct Placement {
  int32_t maximised, left, top, width, height;
};
static_assert(sizeof(Placement) == 20, "the registry record is five int32");

// Accepts a record of exactly 20 bytes. Any other result counts as no saved placement, and callers
// must then ignore the struct's contents.
bool readPlacement(Placement& placement) {
  return FRegistry::instance().readRegistryBinary(1, placementValue(), &placement,
                                                  sizeof placement) == sizeof placement;
}

// Inserts a backslash unless the folder is empty or already ends in one: "C:\Data" plus "App"
// gives "C:\Data\App". An empty name merely closes the folder with a backslash.
void appendFolder(CmTextBase& folder, const char* name) {
  if (folder.length() > 0 && folder.text()[folder.length() - 1] != '\\') folder.append("\\");
  folder.append(name);
}

// The result is ignored because an existing folder also makes the call fail. CreateDirectoryA
// makes a single level, so parents have to be created first.
void ensureFolder(const CmTextBase& folder) { CreateDirectoryA(folder.text(), nullptr); }

}  // namespace

bool UController::getShellFolder(const char* name, CmTextBase& out) {
  FNPath entry(FPath::kFile);
  entry.setFolder("Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders\\");
  entry.setName(name);
  return FRegistry::instance().readRegistryString(1, entry, out);
}

// Collects the folders, registers the window classes, works out the placement, then either hands
// the command line to a running instance or creates the frame. False means that this process has
// no usable frame, which covers both a failure and a successful hand-over.
bool UController::createFrameWindow() {
  instance_ = GetModuleHandleA(nullptr);
  CmText className;
  frameClassName(className);

  char path[1024];
  const DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
  // When the path does not fit, the call returns the full buffer size, so the terminator goes to
  // index 1023 instead of one past the end.
  path[n < sizeof path ? n : sizeof path - 1] = 0;
  const char* slash = std::strrchr(path, '\\');
  programFileName_.assign(slash ? slash + 1 : path);
  // The folder keeps its trailing backslash. For "C:\App\x.exe" the last slash is at index 6, so 7
  // characters are taken and "C:\App\" results. A path without a slash leaves the folder empty.
  programFolder_.assign(path, slash ? int(slash - path) + 1 : 0);
  char buffer[MAX_PATH + 1];
  UINT m = GetSystemDirectoryA(buffer, sizeof buffer);
  // On a short buffer the call returns the size it needs, and on failure zero. Both end as an
  // empty folder here, and the temp folder below follows the same rule.
  systemFolder_.assign(buffer, m < sizeof buffer ? int(m) : 0);
  DWORD t = GetTempPathA(sizeof buffer, buffer);
  tempFolder_.assign(buffer, t < sizeof buffer ? int(t) : 0);

  CmText appData;
  // Settings go to <AppData>\<company>\<name>\, with the application name standing in when no
  // settings folder name was set. The company folder is created first because the inner one cannot
  // be made without it. Without an AppData entry the program folder is used.
  if (getShellFolder("AppData", appData) && appData.length() > 0) {
    appendFolder(appData, gCompanyName.text());
    ensureFolder(appData);
    CmText name(gSettingsFolderName.length() > 0 ? gSettingsFolderName : gApplicationName);
    // The name becomes a single path component, so characters that a file name cannot hold are
    // replaced before it is appended.
    FNFileSystem::instance().makeValidName(name, '_');
    appendFolder(appData, name.text());
    ensureFolder(appData);
    // Appending nothing adds the closing backslash, so this path has the same form as the program
    // folder used in the other branch.
    appendFolder(appData, "");
    userSettingsFolder_.assign(appData);
  } else {
    userSettingsFolder_.assign(programFolder_);
  }
  // An existing provider is reused, so a repeated call does not leak one. It is installed under
  // both interfaces and destroyFrameWindow has to withdraw both.
  if (!folders_) folders_ = new FolderProvider(*this);
  FStandardFolders::install(folders_);
  FProgramLocation::install(folders_);

  WNDCLASSA wc{};
  wc.lpfnWndProc = frameWindowProc;
  wc.hInstance = instance_;
  wc.hIcon = LoadIconA(instance_, MAKEINTRESOURCEA(1));
  wc.lpszClassName = className.text();
  // A second instance finds the first by its frame class; its own registration is refused.
  HWND first = FindWindowA(className.text(), nullptr);
  // A failed registration is fatal when no other instance was found. The framework's own classes
  // are registered in the loop below, which ends at the null entry of the list and is skipped
  // entirely for a second instance, since that one creates no windows.
  if (!first && !RegisterClassA(&wc)) return false;
  for (const char* const* name = frameworkWindowClassNames(); !first && *name; ++name)
    ensureFrameworkWindowClass(*name);

  // Starting size without a saved record: slightly less than the largest size a window can be
  // dragged to, placed at the origin.
  RECT rect{0, 0, GetSystemMetrics(SM_CXMAXTRACK) - 20, GetSystemMetrics(SM_CYMAXTRACK) - 50};
  Placement placement{};
  bool maximised = false;
  // A hosted controller ignores the saved placement, and destroyFrameWindow does not write one in
  // that mode either. A record of left 100, top 50, width 800, height 600 becomes the rectangle
  // 100, 50, 900, 650.
  if (mode_ != kHosted && readPlacement(placement)) {
    rect = RECT{placement.left, placement.top, placement.left + placement.width,
                placement.top + placement.height};
    maximised = placement.maximised != 0;
    URect screen(GetSystemMetrics(SM_XVIRTUALSCREEN), GetSystemMetrics(SM_YVIRTUALSCREEN),
                 GetSystemMetrics(SM_XVIRTUALSCREEN) + GetSystemMetrics(SM_CXVIRTUALSCREEN),
                 GetSystemMetrics(SM_YVIRTUALSCREEN) + GetSystemMetrics(SM_CYVIRTUALSCREEN));
    screen.inset(50);
    URect saved;
    rectFromWin32(rect, saved);
    // The virtual screen covers all monitors and is narrowed by 50 pixels first, so a window with
    // just a sliver in view counts as lost. On a desktop 1920 wide, a window saved at 1900 to 2700
    // misses the range 50 to 1870 and moves to 0 to 800, keeping its size.
    if (!saved.overlaps(screen)) OffsetRect(&rect, -rect.left, -rect.top);
  }

  if (first) {
    const char* line = gCommandLine.text();
    // The global atom carries up to 255 characters and lets the message be posted without waiting.
    // A line of 256 characters takes the other branch and is sent as 257 bytes, terminator
    // included.
    if (std::strlen(line) <= 255) {
      ATOM atom = GlobalAddAtomA(line);
      // Once the message is posted, the receiving frame owns the atom and deletes it. If posting
      // fails nobody else will, and a global atom outlives the process, so it is deleted here.
      if (!PostMessageA(first, kSecondInstanceMessage, WPARAM(atom), 0)) GlobalDeleteAtom(atom);
    } else {
      COPYDATASTRUCT data{kCommandLineCopyData, DWORD(std::strlen(line) + 1),
                          const_cast<char*>(line)};
      DWORD_PTR result = 0;
      // WM_COPYDATA has to be sent, not posted, because its data is valid just for the duration of
      // the call. The timeout of 10 seconds and the hang check keep this process from waiting
      // forever on a first instance that does not respond.
      SendMessageTimeoutA(first, WM_COPYDATA, 0, LPARAM(&data), SMTO_ABORTIFHUNG, 10000, &result);
    }
    return false;
  }

  // OLE has to be initialised on this thread before registerDropTarget can succeed.
  // destroyFrameWindow balances the call after the window is gone.
  OleInitialize(nullptr);
  frame_ = CreateWindowExA(WS_EX_WINDOWEDGE, className.text(), gApplicationName.text(),
                           WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, rect.left, rect.top,
                           rect.right - rect.left, rect.bottom - rect.top, nullptr, nullptr,
                           instance_, nullptr);
  // WM_CREATE is handled inside CreateWindowExA, so frameProc has already set mdiClient_ by now; a
  // null value means that the client could not be created.
  if (!frame_ || !mdiClient_) return false;
  SetTimer(frame_, kIdleTimerId, kIdleInterval, nullptr);
  // Just the MDI frame appears at once and accepts drops from here. In the other modes the window
  // stays hidden at this point, and showFrameWindow can show it later unless the controller is
  // hosted.
  if (mode_ == kMdiFrame) {
    ShowWindow(frame_, maximised ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL);
    UpdateWindow(frame_);
    registerDropTarget();
  }
  return true;
}

bool UController::showFrameWindow() {
  if (mode_ == kHosted || !frame_) return false;
  Placement placement{};
  // Without a valid saved record the window opens maximised, unlike in createFrameWindow, where it
  // opens at normal size. The test order matters, since the struct is looked at after a successful
  // read alone.
  const bool maximised = !readPlacement(placement) || placement.maximised != 0;
  ShowWindow(frame_, maximised ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL);
  UpdateWindow(frame_);
  return true;
}

// Does nothing when a target is already registered or no frame exists, so it can be called
// repeatedly. dropTarget_ keeps the reference until revokeDropTarget; if the system refuses the
// registration, the reference is given back at once.
void UController::registerDropTarget() {
  if (dropTarget_ || !frame_) return;
  FUnknown* target = hooks().createDropTarget();
  if (!target) return;
  // A framework interface starts with the same three operations as the system's.
  if (RegisterDragDrop(frame_, reinterpret_cast<IDropTarget*>(target)) == S_OK) {
    dropTarget_ = target;
  } else {
    target->releaseThunk();
  }
}

// Runs from WM_DESTROY, while the window handle is still valid and OLE is still initialised;
// RevokeDragDrop needs both. Clearing the pointer makes a second call harmless.
void UController::revokeDropTarget() {
  if (!dropTarget_) return;
  if (frame_) RevokeDragDrop(frame_);
  dropTarget_->releaseThunk();
  dropTarget_ = nullptr;
}

void UController::systemColorsChanged() {
  if (frame_) {
    // The new brush belongs to the window class from here on. The one it replaces is deleted,
    // otherwise each colour change would leak a brush.
    HBRUSH brush = CreateSolidBrush(GetSysColor(COLOR_BTNFACE));
    const ULONG_PTR old =
        SetClassLongPtrA(frame_, GCLP_HBRBACKGROUND, reinterpret_cast<LONG_PTR>(brush));
    // Small values name system colours, not brushes of ours.
    if (old > 0x100) DeleteObject(reinterpret_cast<HGDIOBJ>(old));
  }
  hooks().systemColorsChanged();
}

// Takes down what createFrameWindow set up. The placement is read while the window still exists,
// classes are unregistered after the windows that use them are destroyed, and the folder provider
// goes last. Without a frame just the provider is removed.
void UController::destroyFrameWindow() {
  if (frame_) {
    // After a failed start, or when hosted, the stored placement is left as it was.
    if (!failedStart_ && mode_ != kHosted) {
      Placement placement{};
      placement.maximised = IsZoomed(frame_) ? 1 : 0;
      RECT r;
      bool haveRect;
      // A maximised or minimised window reports its current rectangle, not the one it returns to,
      // so the restored rectangle is taken from GetWindowPlacement in those states. Otherwise the
      // next start would open a normal window at full-screen or icon size.
      if (!placement.maximised && !IsIconic(frame_)) {
        haveRect = GetWindowRect(frame_, &r) != 0;
      } else {
        WINDOWPLACEMENT wp{};
        wp.length = sizeof wp;
        haveRect = GetWindowPlacement(frame_, &wp) != 0;
        r = wp.rcNormalPosition;
      }
      if (haveRect) {
        placement.left = r.left;
        placement.top = r.top;
        placement.width = r.right - r.left;
        placement.height = r.bottom - r.top;
        FRegistry::instance().writeRegistryBinary(1, placementValue(), &placement, sizeof placement);
      }
    }
    KillTimer(frame_, kIdleTimerId);
    // WM_DESTROY arrives during this call and still needs frame_ to revoke the drop target, so the
    // handles are cleared afterwards.
    DestroyWindow(frame_);
    frame_ = nullptr;
    mdiClient_ = nullptr;
    CmText className;
    frameClassName(className);
    UnregisterClassA(className.text(), instance_);
    for (const char* const* name = frameworkWindowClassNames(); *name; ++name)
      UnregisterClassA(*name, instance_);
    OleUninitialize();
  }
  // The provider is uninstalled where it is still the current one, so a provider that someone else
  // installed meanwhile stays in place. Both checks have to come before the delete, or the global
  // pointers would dangle.
  if (folders_ && FStandardFolders::instance() == folders_) FStandardFolders::install(nullptr);
  if (folders_ && FProgramLocation::instance() == folders_) FProgramLocation::install(nullptr);
  delete folders_;
  folders_ = nullptr;
}

// Returns a new path object that the caller has to delete, or null for an unknown kind.
FNPath* UController::getFolder(int kind) const {
  const char* folder = kind == kProgramFolder ? getProgramFolder()
                       : kind == kSystemFolder ? getSystemFolder()
                       : kind == kTempFolder ? getTempFolder()
                       : kind == kUserSettingsFolder ? getUserSettingsFolder()
                                                     : nullptr;
  return folder ? new FNPath(folder, FPath::kFolder) : nullptr;
}

// Applies to the MDI frame alone. The colour is merely stored; the invalidation with erase makes
// the client receive WM_ERASEBKGND, where mdiClientProc paints with it.
bool UController::setFrameBackground(uint32_t rgb) {
  if (mode_ != kMdiFrame) return false;
  frameBackground_ = rgb;
  hasFrameBackground_ = true;
  if (mdiClient_) InvalidateRect(mdiClient_, nullptr, TRUE);
  return true;
}

void UController::clearFrameBackground() {
  hasFrameBackground_ = false;
  if (mdiClient_) InvalidateRect(mdiClient_, nullptr, TRUE);
}

void UController::expandLongPath(CmTextBase& text) {
  using LongPath = DWORD(WINAPI*)(LPCSTR, LPSTR, DWORD);
  HMODULE kernel = GetModuleHandleA("KERNEL32");
  auto longPath = kernel ? reinterpret_cast<LongPath>(
                               reinterpret_cast<void*>(GetProcAddress(kernel, "GetLongPathNameA")))
                         : nullptr;
  // The function is looked up at run time; where the system lacks it the text simply stays as it
  // is. GetModuleHandleA adds no reference, so nothing has to be freed.
  if (!longPath) return;
  char buffer[MAX_PATH];
  const DWORD n = longPath(text.text(), buffer, sizeof buffer);
  // Zero means failure, for example because the text is not an existing path, and a value of 260
  // or more is the size that would have been needed. In both cases the original text is kept.
  if (n > 0 && n < sizeof buffer) text.assign(buffer);
}

// Both hand-over messages end here. An empty line is dropped, and so is any line that arrives
// before an application object is set; otherwise the application is notified with the line in the
// CommandLine entry.
void UController::handOverCommandLine(const char* received) {
  CmText text(received);
  if (text.length() == 0) return;
  expandLongPath(text);
  if (!application_) return;
  FMessage message("AppStartedTwice");
  message.setObject("CommandLine", new CmString(text), true);
  application_->notify(message);
}

bool UController::keyCodeFromAppCommand(int command, int /*device*/, intptr_t lParam,
                                        UKeyCode& key) {
  static const int kCommands[6][2] = {{14, 59}, {13, 60}, {12, 61}, {11, 62}, {10, 63}, {9, 64}};
  (void)command;
  // The high word holds the command in its low 12 bits and the device in the top 4. For lParam
  // 0x100E0008 the mask leaves 14, which the table maps to key code 59, and the low word 8 is
  // MK_CONTROL, so the Ctrl modifier is added.
  const int cmd = int((uint32_t(lParam) >> 16) & ~0xF000u);
  for (const auto& row : kCommands) {
    if (row[0] != cmd) continue;
    const int state = int(lParam & 0xFFFF);
    key = UKeyCode(0, uint8_t(row[1]), 0);
    if (state & MK_CONTROL) key.modifiers |= UKeyCode::kCtrl;
    if (state & MK_SHIFT) key.modifiers |= UKeyCode::kShift;
    return true;
  }
  return false;
}

// Offers a key to the framework before its target window sees it. True means that the key was
// consumed.
bool UController::offerKeyMessage(HWND target, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  bool offer = true;
  if (target && IsWindowVisible(target)) {
    char name[64] = {0};
    GetClassNameA(target, name, sizeof name);
    // Native edit fields, buttons, scroll bars and combo boxes handle their own keys, so nothing
    // is taken from them. The edit test is a substring match and also covers class names such as
    // "RichEdit20A".
    if (std::strstr(name, "Edit") || !lstrcmpiA(name, "Button") || !lstrcmpiA(name, "Scrollbar") ||
        !lstrcmpiA(name, "Combobox")) {
      offer = false;
    } else if (target != frame_ && target != mdiClient_) {
      bool known = false;
      // A foreign child window is accepted if it or one of its parents belongs to the desktop;
      // keys for unrelated windows pass through untouched.
      for (HWND w = target; w && !known; w = GetParent(w)) known = UDesktop::get().knows(w);
      offer = known;
    }
  }
  if (!offer) return false;
  char c;
  uint8_t code;
  if (translateKeyMessage(uint32_t(lParam), uint32_t(wParam), c, code)) {
    const UKeyCode key(c, code, uint8_t(modifiers_));
    const bool taken = message == WM_KEYDOWN ? dispatchKeyDown(key) : dispatchKeyUp(key);
    if (taken) return true;
  }
  // Marks the key as already tried, so preDispatchKeyMessage does not run the same dispatch again
  // when the message reaches a window procedure.
  keyOffered_ = true;
  return false;
}

// Second chance for a key, called first thing by the frame and MDI client procedures. When it
// returns true those procedures return 0 and default handling does not see the key.
bool UController::preDispatchKeyMessage(HWND window, uint32_t message, uintptr_t wParam,
                                        intptr_t lParam) {
  (void)window;
  if (keyOffered_) return false;
  if (message != WM_KEYDOWN && message != WM_KEYUP && message != WM_SYSKEYDOWN &&
      message != WM_SYSKEYUP)
    return false;
  // A hosted controller refreshes the modifier state here, right before it is built into the key.
  if (mode_ == kHosted) updateModifiers();
  char c;
  uint8_t code;
  if (!translateKeyMessage(uint32_t(lParam), uint32_t(wParam), c, code)) return false;
  const UKeyCode key(c, code, uint8_t(modifiers_));
  return message == WM_KEYUP || message == WM_SYSKEYUP ? dispatchKeyUp(key) : dispatchKeyDown(key);
}

namespace {

// DefFrameProcA needs the client handle to route MDI commands and focus; during WM_CREATE and
// without a controller it can still be null.
LRESULT defaultFrame(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  UController* controller = UController::get();
  return DefFrameProcA(window, controller ? controller->getMDIClientWindow() : nullptr, message,
                       wParam, lParam);
}

LRESULT CALLBACK mdiClientProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  UController* controller = UController::get();
  if (controller && controller->preDispatchKeyMessage(window, message, wParam, lParam)) return 0;
  // The procedure that this one replaced is kept as a window property, set in WM_CREATE. Every
  // path below has to pass the message on to it, as the MDI behaviour lives there.
  WNDPROC previous = reinterpret_cast<WNDPROC>(GetPropA(window, "RxPreviousProc"));
  uint32_t background = 0;
  if (message == WM_ERASEBKGND && controller && controller->getFrameBackground(background)) {
    // The client erases with a brush of the frame background while it does.
    const UGdiHandle<HBRUSH> brush(CreateSolidBrush(background & 0xFFFFFF));
    const LONG_PTR old =
        SetClassLongPtrA(window, GCLP_HBRBACKGROUND, reinterpret_cast<LONG_PTR>(brush.get()));
    const LRESULT result = previous ? CallWindowProcA(previous, window, message, wParam, lParam)
                                    : DefWindowProcA(window, message, wParam, lParam);
    // The old brush goes back into the class before the local brush is deleted at the end of the
    // scope; otherwise the class would keep a dead handle.
    SetClassLongPtrA(window, GCLP_HBRBACKGROUND, old);
    return result;
  }
  return previous ? CallWindowProcA(previous, window, message, wParam, lParam)
                  : DefWindowProcA(window, message, wParam, lParam);
}

}  // namespace

namespace {

UColor systemColor(int index) {
  const COLORREF ref = GetSysColor(index);
  // COLORREF stores red in the lowest byte, the framework colour in the highest of three. Red 255,
  // green 128, blue 0 arrives as 0x0080FF and is passed on as 0xFF8000.
  return UColor::UColorFromRGB((uint32_t(GetRValue(ref)) << 16) | (uint32_t(GetGValue(ref)) << 8) |
                               GetBValue(ref));
}

// Owner-drawn menu items carry a framework object; a bitmap is measured and drawn here, anything
// else by the menu scheme.
bool measureMenuItem(MEASUREITEMSTRUCT& item) {
  if (item.CtlType != ODT_MENU || !item.itemData) return false;
  auto* object = reinterpret_cast<CmObject*>(item.itemData);
  int32_t width = 0, height = 0;
  if (object->isKindOf("UBitmap")) {
    width = static_cast<UBitmap*>(object)->getWidth();
    height = static_cast<UBitmap*>(object)->getHeight();
  } else {
    UController::hooks().measureMenuItem(object, width, height);
  }
  // The structure's fields are unsigned, so a negative size is clamped to zero rather than turning
  // into a huge one.
  item.itemWidth = UINT(width > 0 ? width : 0);
  item.itemHeight = UINT(height > 0 ? height : 0);
  return true;
}

void drawMenuItem(const DRAWITEMSTRUCT& item) {
  if (item.CtlType != ODT_MENU || !item.itemData) return;
  // Translates the system's item states into the bits that the menu scheme receives; several can
  // be set together, so a checked and selected item gives 0x11.
  int state = 0;
  if (item.itemState & ODS_CHECKED) state |= 1;
  if (item.itemState & ODS_DEFAULT) state |= 2;
  if (item.itemState & ODS_DISABLED) state |= 4;
  if (item.itemState & ODS_GRAYED) state |= 8;
  if (item.itemState & ODS_SELECTED) state |= 0x10;
  auto* object = reinterpret_cast<CmObject*>(item.itemData);
  URect rect(item.rcItem.left, item.rcItem.top, item.rcItem.right, item.rcItem.bottom);
  UPhysicalDrawDevice device(item.hDC);
  if (!object->isKindOf("UBitmap")) {
    UController::hooks().drawMenuItem(device, object, rect, state);
    return;
  }
  auto* bitmap = static_cast<UBitmap*>(object);
  const UColor menu = systemColor(COLOR_MENU);
  URect fill(rect);
  fill.inset(-1);
  fill.offset(-1, 0);
  device.setBrush(UBrush((state & 0x10) ? UColor(menu, systemColor(COLOR_HIGHLIGHT), 0.25f) : menu));
  device.fillRect(fill);
  device.drawBitmapAt(bitmap, UPoint(rect.left, rect.top), (state & (4 | 8)) ? 5 : 3);
}

}  // namespace

intptr_t frameProc(HWND__* window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  UController* controller = UController::get();
  if (!controller) return DefWindowProcA(window, message, wParam, lParam);
  UController& c = *controller;
  if (c.preDispatchKeyMessage(window, message, wParam, lParam)) return 0;
  switch (message) {
    case WM_CREATE: {
      CLIENTCREATESTRUCT ccs{nullptr, 0};
      // The handle is stored before CreateWindowExA has returned to createFrameWindow, because
      // messages sent while the client is being created may already rely on it.
      c.frame_ = window;
      c.mdiClient_ = CreateWindowExA(WS_EX_CLIENTEDGE, "MDICLIENT", nullptr,
                                     WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_VSCROLL |
                                         WS_HSCROLL | MDIS_ALLCHILDSTYLES,
                                     0, 0, 0, 0, window, HMENU(1), c.instance_, &ccs);
      if (c.mdiClient_) {
        LONG_PTR previous = SetWindowLongPtrA(c.mdiClient_, GWLP_WNDPROC,
                                              reinterpret_cast<LONG_PTR>(&mdiClientProc));
        // Without this property mdiClientProc would fall back to DefWindowProcA and the client
        // would lose its MDI behaviour.
        SetPropA(c.mdiClient_, "RxPreviousProc", reinterpret_cast<HANDLE>(previous));
        c.previousMdiClientProc_ = previous;
      }
      break;
    }
    case WM_DESTROY:
      c.revokeDropTarget();
      // Ends the message loop, except in a host, whose loop is not ours to end, and after a failed
      // start.
      if (c.mode_ != UController::kHosted && !c.failedStart_) PostQuitMessage(0);
      break;
    case WM_SIZE: {
      const bool minimised = IsIconic(window) != 0;
      // The two flags are equal exactly when they disagree in meaning: minimised but active, or
      // restored but inactive. Plain resizing therefore changes nothing.
      if (minimised == c.applicationActive_) c.setApplicationActive(!c.applicationActive_);
      break;
    }
    // Closing is just recorded as a request and the default handler, which would destroy the
    // window, is bypassed. The frame itself goes away in destroyFrameWindow.
    case WM_CLOSE:
      if (c.mode_ != UController::kHosted) c.quitRequested_ = true;
      return 1;
    case WM_QUERYENDSESSION:
      // The flag is up while the hook decides. A refusal takes it down again and returns 0, which
      // tells the system that the session must not end.
      c.closingAsked_ = true;
      if (!UController::hooks().windowsMayClose()) {
        c.closingAsked_ = false;
        return 0;
      }
      c.quitRequested_ = true;
      return 1;
    case WM_SYSCOLORCHANGE:
      c.systemColorsChanged();
      break;
    case WM_DISPLAYCHANGE:
      UController::hooks().displayChanged();
      if (UColorSpace* space = UColorSpace::instance()) space->displayChanged();
      break;
    case WM_MEASUREITEM:
      if (measureMenuItem(*reinterpret_cast<MEASUREITEMSTRUCT*>(lParam))) return 1;
      break;
    case WM_DRAWITEM:
      drawMenuItem(*reinterpret_cast<DRAWITEMSTRUCT*>(lParam));
      break;
    case WM_COMMAND:
      if (UMenuBarLink* bar = c.getFrameMenuBar()) bar->handleCommand(lParam, int(LOWORD(wParam)));
      break;
    case WM_MENUSELECT:
      if (c.getFrameMenuBar() && !c.frameDisabledByModal_ && !c.modalWindow_) {
        HMENU menu = reinterpret_cast<HMENU>(lParam);
        c.getFrameMenuBar()->handleMenuSelect(menu, menu ? GetSubMenu(menu, LOWORD(wParam)) : nullptr);
      }
      break;
    // The new active state is set first, because the WM_NCACTIVATE messages sent below are
    // answered according to it. With a modal window in front that window gets the activation and
    // is raised, and the document captions are posted an inactive state; otherwise the frame and
    // its front document follow the application.
    case WM_ACTIVATEAPP: {
      if (c.quitRequested_) break;
      c.setApplicationActive(wParam != 0 && !IsIconic(window));
      UDesktop& desktop = UDesktop::get();
      UWindow* modal = desktop.getFront(UWindow::kModalPlane);
      HWND modalNative = modal ? reinterpret_cast<HWND>(modal->getNativeWindow()) : nullptr;
      if (modalNative) {
        SendMessageA(modalNative, WM_NCACTIVATE, wParam, 0);
        if (wParam) {
          SetForegroundWindow(modalNative);
          SetActiveWindow(modalNative);
          BringWindowToTop(modalNative);
          for (UWindow* doc : desktop.plane(UWindow::kDocumentPlane)) {
            if (doc->getNativeWindow()) PostMessageA(doc->getNativeWindow(), WM_NCACTIVATE, FALSE, 0);
          }
        }
      } else if (!c.frameDisabledByModal_) {
        SendMessageA(window, WM_NCACTIVATE, wParam, 0);
        if (UWindow* front = desktop.getFront(UWindow::kDocumentPlane)) {
          front->drawActive(wParam != 0);
          if (wParam) front->setActiveWindow(true);
        }
      }
      break;
    }
    case WM_MOUSEACTIVATE: {
      UWindow* modal = UDesktop::get().getFront(UWindow::kModalPlane);
      // A click on the frame while a modal window is open activates that window instead, and the
      // click itself is discarded.
      if (modal && !c.modalWindow_ && modal->getNativeWindow()) {
        SetActiveWindow(modal->getNativeWindow());
        return MA_NOACTIVATEANDEAT;
      }
      break;
    }
    case WM_NCACTIVATE:
      // While the application is active, for example when one of its own floating windows takes
      // the activation, the frame keeps its active caption: returning 1 skips the default repaint.
      if (!wParam && c.applicationActive_ && !c.frameDisabledByModal_) return 1;
      break;
    case WM_SETCURSOR:
      if (LOWORD(lParam) == HTCLIENT) {
        // The wait cursor overrides everything else in the client area. Returning 1 stops further
        // processing, which could otherwise replace the cursor again.
        if (c.waitCursor_)
          SetCursor(LoadCursor(nullptr, IDC_WAIT));
        else
          SetCursor(c.cursor_ && c.cursor_->getHandle() ? reinterpret_cast<HCURSOR>(c.cursor_->getHandle())
                                                        : LoadCursor(nullptr, IDC_ARROW));
        return 1;
      }
      break;
    case WM_SETTINGCHANGE:
    case WM_FONTCHANGE:
    case WM_NCDESTROY:
      return 0;
    case WM_ENTERMENULOOP:
      c.liveMessageTime_ = true;
      break;
    case WM_EXITMENULOOP:
      c.liveMessageTime_ = false;
      break;
    case WM_TIMER:
      // Apart from the idle timer, a timer's id is the address of its UTimer object.
      if (wParam == UController::kIdleTimerId)
        c.idleTick(true);
      else
        c.deliverTimer(reinterpret_cast<UTimer*>(wParam));
      return 0;
    case WM_COPYDATA: {
      const COPYDATASTRUCT* data = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
      if (data && data->dwData == kCommandLineCopyData && data->lpData && data->cbData > 0) {
        // Only the bytes sent count; the text need not be terminated.
        CmText text(static_cast<const char*>(data->lpData), int(data->cbData));
        text.assign(text.text());  // up to the first NUL
        c.handOverCommandLine(text.text());
        return 1;
      }
      break;
    }
    case UController::kSecondInstanceMessage: {
      char text[513] = {0};
      const ATOM atom = ATOM(wParam);
      // The name is copied out before the atom is deleted. This is the receiving end of the post
      // in createFrameWindow, and deleting the atom here completes that transfer.
      GlobalGetAtomNameA(atom, text, sizeof text - 1);
      GlobalDeleteAtom(atom);
      c.handOverCommandLine(text);
      return 0;
    }
    default:
      break;
  }
  return defaultFrame(window, message, wParam, lParam);
}
