/*
 * Runs the Windows open, save and folder dialogs and keeps the answers as counted path objects.
 * run() picks the dialog by kind, and while it is up the hook and callbacks turn the system's
 * notifications into events for a view embedded in the file dialogs. The file dialogs' hook gets
 * its selector through the record's custom data, while the folder browser's callbacks get just the
 * start path. Progress that these callbacks share with the run functions lives in the one gState,
 * which therefore serves one dialog at a time. finishDialog closes each run, reporting a cancel if
 * nothing was taken and letting go of the embedded window. runFileSelectorRequest wraps the whole
 * cycle for callers that come through the modal seam.
 */
#include "framework/controls/FileSelector.h"

#include <windows.h>
#include <commdlg.h>
#include <dlgs.h>
#include <shlobj.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

#include "framework/base/MetaClass.h"
#include "framework/base/ModalSeam.h"
#include "framework/io/Defaults.h"
#include "framework/io/FileSystem.h"
#include "framework/io/FileType.h"
#include "framework/io/Message.h"
#include "framework/io/Path.h"
#include "framework/views/Controller.h"
#include "framework/views/Desktop.h"
#include "framework/views/Scheme.h"

CM_REGISTER_CLASS(UAddedWindow, UWindow, 0);
CM_REGISTER_CLASS(UFileSelector, CmObject, 0);

namespace {

constexpr const char kAddedWindowClass[] = "AddedWindow";
// Limits the extensions joined in the "All Types" entry; a type beyond the limit still gets its
// own filter entry.
constexpr size_t kMaxExtensions = 100;
constexpr DWORD kOpenBufferSize = 1284;
constexpr DWORD kSeveralBufferSize = 26000;
constexpr DWORD kMostSeveralBufferSize = 16 << 20;  // grown up to this for long selections
// In bytes with the ending zero, so the longest folder and name taken from a multiple selection is
// 1023.
constexpr size_t kJoinedPathLimit = 1024;
constexpr size_t kCaptionLimit = 324;
constexpr const char kSettingsGroup[] = "UFileSelector";

// While this is null, a click on the browser's Create button does nothing.
UFolderNameAsker gNameAsker = nullptr;
UDriveTypeProbe gDriveProbe = nullptr;

unsigned driveTypeOf(const char* root) {
  return gDriveProbe ? gDriveProbe(root) : GetDriveTypeA(root);
}

// The class is registered, used and unregistered under this handle, so it must stay the same while
// an added window lives.
HINSTANCE programInstance() {
  UController* controller = UController::get();
  return controller && controller->getInstance() ? controller->getInstance()
                                                 : GetModuleHandleA(nullptr);
}

std::string fullPathOf(const FPath& path) {
  CmText text;
  path.getFullPath(text);
  return text.text();
}

// The bytes a list of zero-ended texts takes up to and with the empty one that ends it.
DWORD usedBytes(const std::vector<char>& list) {
  // The texts "ab" and "c" move at to 3 and then 5, where the empty text stands, so the result is
  // 6. The minimum covers a list that fills the vector without an empty text at its end.
  size_t at = 0;
  while (at < list.size() && list[at]) at += std::strlen(list.data() + at) + 1;
  return DWORD(std::min(at + 1, list.size()));
}

// The folder a path stands for: its own text for a folder, its folder for a file.
std::string folderOf(const FPath& path) {
  if (!path.isFile()) return fullPathOf(path);
  CmText folder;
  path.getFolder(folder);
  return folder.text();
}

// CharPrevA steps back a whole character. In a double-byte code page the second byte of a
// character can have the value of a backslash, and looking at the last byte alone would take it
// for a separator.
bool endsWithBackslash(const std::string& text) {
  if (text.empty()) return false;
  const char* last = CharPrevA(text.c_str(), text.c_str() + text.size());
  return *last == '\\' && last == text.c_str() + text.size() - 1;
}

// The zeros are part of the dialog's filter format: description, zero, pattern, zero. The caller
// adds one more zero after the last pair to end the list.
void appendEntry(std::string& filter, const std::string& description, const std::string& pattern) {
  filter += description;
  filter += '\0';
  filter += pattern;
  filter += '\0';
}

// Cuts a text that is too long and always ends it with a zero. The buffer must not be empty, as
// size() - 1 would wrap around.
void copyBounded(std::vector<char>& buffer, const std::string& text) {
  size_t n = std::min(text.size(), buffer.size() - 1);
  std::memcpy(buffer.data(), text.data(), n);
  buffer[n] = 0;
}

// ---- Dialog position -------------------------------------------------------------------------

void saveDialogPosition(HWND dialog) {
  RECT r;
  if (!dialog || !GetWindowRect(dialog, &r)) return;
  // The reference adopts the new point's first count, so there is nothing to release here.
  if (FDefaults* group = FDefaultPool::global().getGroup(kSettingsGroup, 0, true))
    group->setObject("Location", CmRef<CmObject>::adopt(new UPoint(r.left, r.top)));
}

// Starts from 300, 200 when no position is stored. A position off the present screen, perhaps
// saved on a larger one, is ignored and the dialog stays where the system put it.
void restoreDialogPosition(HWND dialog) {
  UPoint at(300, 200);
  if (FDefaults* group = FDefaultPool::global().getGroup(kSettingsGroup, 0, false)) {
    if (auto* stored = static_cast<UPoint*>(group->getObject("Location", "UPoint"))) at = *stored;
    (void)group->getObject("Size", "UPoint");  // read, not used
  }
  // The margin keeps the corner from landing on the very edge: a 1920 by 1080 screen is tested as
  // 1915 by 1075.
  URect screen = UDesktop::getScreenRect();
  screen.right -= 5;
  screen.bottom -= 5;
  if (screen.containsPoint(at))
    SetWindowPos(dialog, nullptr, at.x, at.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
}

// ---- Program-wide state ----------------------------------------------------------------------

struct SelectorState {
  // Set before an open or save dialog runs and cleared when it has given an answer to work with.
  // If it is still set at finishDialog, the cancel event goes out.
  bool pending = false;
  std::string currentFolder;  // the folder browser's selection
  std::string startFolder;    // the selection the browser is to show first
  int reselectTicks = 0;
  // Set by the Create button before it closes the browser. It makes runFolderBrowser loop, and the
  // next browser's callback clears it on initialization.
  bool reopen = false;
  POINT savedPosition{};
  HWND createButton = nullptr;
  WNDPROC buttonProc = nullptr;
  // Lets the hook skip a selection notice that shows the same path as the one before.
  std::string lastSelection;
  DWORD neededBuffer = 0;  // what the last multiple selection needs, 0 when unknown
  FNPath* rememberedFolder = nullptr;
  ~SelectorState() {
    if (rememberedFolder) rememberedFolder->release();
  }
};
SelectorState gState;

// Made on first use and then kept to the end of the program, so run() can store its address as an
// initial path without counting it.
FNPath& rememberedFolder() {
  if (!gState.rememberedFolder) gState.rememberedFolder = new FNPath(FPath::kFolder);
  return *gState.rememberedFolder;
}

// A result of -1 from commonWindowProc means the message was not handled and goes to the system's
// default. Mouse activation skips the common procedure altogether.
LRESULT CALLBACK addedWindowProc(HWND native, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_MOUSEACTIVATE) return DefWindowProcA(native, message, wParam, lParam);
  const intptr_t result = commonWindowProc(native, message, wParam, lParam);
  return result == -1 ? DefWindowProcA(native, message, wParam, lParam) : result;
}

}  // namespace

// ---- UAddedWindow ----------------------------------------------------------------------------

UAddedWindow::UAddedWindow(UView* view)
    : UWindow(view ? view->getFrameRect() : URect(), 0, "AddedWindow", kDocumentPlane),
      content_(view) {
  // Without a view the window stays empty, and content_ is null, which notify and the destructor
  // test for.
  if (!view) return;
  view->addRef();  // the sub-view list releases it
  view->setAttachment(0xF00);
  addSubView(view);
}

UAddedWindow::~UAddedWindow() {
  // The view is told first, while this window is still whole.
  if (content_) content_->detachedFromWindow(this);
  HWND native = getNativeWindow();
  if (native && IsWindow(native)) DestroyWindow(native);
  unbindNativeWindow();
  // Has to follow DestroyWindow, because Windows refuses to unregister a class that still has a
  // window. createNative registers it again for the next added window.
  UnregisterClassA(kAddedWindowClass, programInstance());
}

bool UAddedWindow::createNative(void* dialog) {
  HWND parentDialog = static_cast<HWND>(dialog);
  WNDCLASSA windowClass{};
  windowClass.lpfnWndProc = &addedWindowProc;
  windowClass.hInstance = programInstance();
  windowClass.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
  windowClass.lpszClassName = kAddedWindowClass;
  RegisterClassA(&windowClass);  // fails harmlessly when registered already
  RECT client{};
  // The hook passes its own child window, whose parent is the dialog proper, so the new window
  // gets the full dialog's width. A window without a parent is measured itself.
  GetClientRect(GetParent(parentDialog) ? GetParent(parentDialog) : parentDialog, &client);
  HWND native = CreateWindowExA(0, kAddedWindowClass, "Added Window", WS_CHILD | WS_VISIBLE, 0, 0,
                                client.right, getFrameRect().getHeight(), parentDialog, nullptr,
                                programInstance(), nullptr);
  if (!native) return true;
  bindNativeWindow(native);
  return true;
}

// The content is asked first, under this window's scheme; a result of 1 means it took the message,
// and otherwise the base window handles it.
int UAddedWindow::notify(FMessage& message) {
  if (content_) {
    UScheme::setCurrent(getScheme());
    if (content_->notify(message) == 1) return 1;
  }
  return UWindow::notify(message);
}

// Takes the native client size over into the frame, so createNative has to come first; without a
// native window it returns false.
bool UAddedWindow::open() {
  HWND native = getNativeWindow();
  if (!native) return false;
  RECT client;
  if (GetClientRect(native, &client))
    setFrameRect(URect(0, 0, client.right, client.bottom), false);
  return true;
}

UScheme* UAddedWindow::getScheme() const { return UScheme::getApplicationScheme(); }

// ---- UFileSelector ---------------------------------------------------------------------------

UFileSelector::UFileSelector(int32_t kind, const char* title, CmContainer* fileTypes,
                             int16_t defaultTypeIndex, FPath* initialPath)
    : defaultTypeIndex_(defaultTypeIndex), kind_(kind), title_(title ? title : ""),
      initialPath_(initialPath) {
  // A list passed in is shared with the caller and counted here. Otherwise the selector makes its
  // own, whose first count it keeps. The destructor releases one count in either case.
  if (fileTypes) {
    fileTypes->addRef();
    fileTypes_ = fileTypes;
  } else {
    auto* own = new CmArray;
    own->setOwnership(CmContainer::kOwning);
    fileTypes_ = own;
  }
  // A shared list holds its own count on each path, so the code that makes a path still releases
  // it after adding it.
  selectedPaths_.setOwnership(CmContainer::kShared);
}

UFileSelector::UFileSelector(int32_t kind, const char* title, FPath* initialPath)
    : UFileSelector(kind, title, nullptr, 0, initialPath) {}

UFileSelector::UFileSelector(int32_t kind, const char* title, const FFileType& fileType,
                             FPath* initialPath)
    : UFileSelector(kind, title, nullptr, 0, initialPath) {
  // The constructor delegated to got no list, so this adds to the selector's own owning array,
  // which takes the new type over; it is not released here.
  fileTypes_->add(new FFileType(fileType));
}

UFileSelector::~UFileSelector() {
  // The window goes before the view, because its destructor still calls the view it holds.
  if (addedWindow_) addedWindow_->release();
  if (addedView_) addedView_->release();
  fileTypes_->release();
  selectedPaths_.removeAll();
}

void UFileSelector::setAddedView(UView* view) {
  // The new view is counted before the old one is released, so setting the same view again cannot
  // destroy it.
  if (view) view->addRef();
  if (addedView_) addedView_->release();
  addedView_ = view;
}

FNPath* UFileSelector::getPath(int i) const {
  return i >= 0 && i < selectedPaths_.getCount() ? static_cast<FNPath*>(selectedPaths_.at(i))
                                                 : nullptr;
}

// Null outside the list. Callers rely on this: an index of -1, or one past the last type for "All
// Types" and "Any Type", simply has no type.
FFileType* UFileSelector::getFileType(int i) const {
  return i >= 0 && i < fileTypes_->getCount() ? static_cast<FFileType*>(fileTypes_->at(i))
                                              : nullptr;
}

FFileType* UFileSelector::findFileTypeByMacType(int32_t code) const {
  for (int i = 0; i < fileTypes_->getCount(); ++i)
    if (FFileType* type = getFileType(i); type && type->getMacType() == code) return type;
  return nullptr;
}

int UFileSelector::sendEvent(int event, CmObject* object) {
  // Indexed by the event constants, so the order here must match theirs.
  static const char* const kNames[] = {"NewSelectedPath", "NewSelectedFolder", "NewFileType",
                                       "OkClicked", "CancelClicked"};
  // Without an added window there is nobody to tell, and the result is -1; otherwise it is the
  // window's own answer.
  if (!addedWindow_ || event < 0 || event > kCancelClicked) return -1;
  FMessage message("FileSelector");
  message.setString("Type", kNames[event]);
  if (object) message.setObject(event == kNewFileType ? "FileType" : "SelectedPath", object, false);
  return addedWindow_->notify(message);
}

// Makes one entry for each type in list order, so entry i + 1 of the dialog is type i. An "All
// Types" entry follows if there is more than one distinct extension, then "Any Type". Types "txt"
// with the second extension "text", and "c", join as "*.txt;*.text;*.c".
std::string UFileSelector::buildOpenFilter(int32_t& typeIndex) const {
  std::string filter;
  std::vector<std::string> distinct;
  auto note = [&](const std::string& extension) {
    if (distinct.size() < kMaxExtensions &&
        std::find(distinct.begin(), distinct.end(), extension) == distinct.end())
      distinct.push_back(extension);
  };
  const int count = fileTypes_->getCount();
  for (int i = 0; i < count; ++i) {
    // A null type still gets an entry, since leaving it out would shift the numbers of the entries
    // after it.
    FFileType* type = getFileType(i);
    std::string dos = type ? type->getDosType().text() : "";
    const CmText* unix = type ? &type->getUnixType() : nullptr;
    bool second = unix && !unix->isEmpty() && std::strcmp(unix->text(), dos.c_str()) != 0;
    std::string other = second ? unix->text() : "";
    note(dos);
    if (second) note(other);
    std::string description =
        std::string(type ? type->getDescription().text() : "") + " (." + dos;
    std::string pattern = "*." + dos;
    if (second) {
      description += ",." + other;
      pattern += ";*." + other;
    }
    appendEntry(filter, description + ")", pattern);
  }
  if (distinct.size() > 1) {
    std::string joined;
    for (const std::string& extension : distinct)
      joined += (joined.empty() ? "*." : ";*.") + extension;
    appendEntry(filter, translateText("All Types: (") + joined + ")", joined);
    // -1 asks for all types. With two types it becomes 2, and runOpen then preselects entry 3, the
    // one just added.
    if (typeIndex == -1) typeIndex = count;
  }
  appendEntry(filter, translateText("Any Type (*.*)"), "*.*");
  // Ends the list of pairs; without this zero the dialog would read on past the last pattern.
  filter += '\0';
  return filter;
}

// Types without an extension are left out, so entry numbers and type indexes drift apart and
// entryTypes links them. If type 1 of three has no extension, it becomes {0, 2}, and the dialog's
// entry 2 stands for type 2.
std::string UFileSelector::buildSaveFilter(std::vector<int32_t>& entryTypes) const {
  std::string filter;
  entryTypes.clear();
  for (int i = 0; i < fileTypes_->getCount(); ++i) {
    FFileType* type = getFileType(i);
    if (!type || type->getDosType().isEmpty()) continue;
    std::string dos = type->getDosType().text();
    appendEntry(filter, std::string(type->getDescription().text()) + " (." + dos + ")",
                "*." + dos);
    entryTypes.push_back(i);
  }
  filter += '\0';
  return filter;
}

void* UFileSelector::ownerHandle() const {
  // A stale or foreign handle makes the system dialogs fail at once: only live windows count.
  auto live = [](void* window) { return window && IsWindow(static_cast<HWND>(window)); };
  // The window set as owner comes first, then the native handle, the first document window and the
  // controller's frame. If none is live, null opens the dialog without an owner.
  if (ownerWindow_ && live(ownerWindow_->getNativeWindow())) return ownerWindow_->getNativeWindow();
  if (live(ownerNative_)) return ownerNative_;
  UWindow* front = UDesktop::get().getFirstDocumentWindow();
  if (front && live(front->getNativeWindow())) return front->getNativeWindow();
  UController* controller = UController::get();
  return controller && live(controller->getFrameWindow()) ? controller->getFrameWindow() : nullptr;
}

// Fills selectedPaths_ through the dialog of this kind and returns how many paths there are; 0
// means nothing was taken.
int UFileSelector::run() {
  selectedPaths_.setOwnership(CmContainer::kShared);
  FFileType* defaultType = getFileType(defaultTypeIndex_);
  CmText key;
  // With no initial path, the folder remembered for the default type's extension is the start. An
  // empty extension has no key, so the folder then keeps what it last held.
  if (!initialPath_ && defaultType) {
    key.assign(defaultType->getDosType());
    initialPath_ = &rememberedFolder();
    if (!key.isEmpty()) rememberedFolder().restoreDefault(key.text());
  }
  switch (kind_) {
    case kOpen:
    case kOpenSeveral: runOpen(); break;
    case kSave: runSave(); break;
    case kExistingFolder:
    case kFolder: runFolderBrowser(); break;
    default: break;
  }
  // The key is filled just where the caller gave no initial path, so an explicit start path leaves
  // the remembered folder alone.
  if ((kind_ == kOpen || kind_ == kOpenSeveral) && !key.isEmpty() && getPathCount() > 0) {
    // A copy is moved up to its folder, so the selected path itself stays as chosen.
    FNPath folder(*getPath(0));
    folder.ascend();
    folder.storeDefault(key.text());
  }
  if (UController* controller = UController::get()) {
    UWindow* focus = ownerWindow_ ? ownerWindow_ : UDesktop::get().getFirstDocumentWindow();
    if (focus) controller->focusWindow(focus);
  }
  return getPathCount();
}

void UFileSelector::finishDialog(bool pending) {
  // The event has to go out before the window below is released, since sendEvent needs it.
  if (pending || getPathCount() == 0) sendEvent(kCancelClicked, nullptr);
  if (addedWindow_) {
    UAddedWindow* window = addedWindow_;
    // Cleared before the release, so nothing reached from the window's destructor finds a pointer
    // to it here.
    addedWindow_ = nullptr;
    window->release();
  }
}

// ---- Open and save dialogs -------------------------------------------------------------------

struct UFileSelector::Dialog {
  // The dialog's path for the hooks: "" when it cannot be read.
  static std::string dialogPath(HWND dialog, int32_t kind) {
    char text[MAX_PATH] = {};
    LRESULT n = SendMessageA(dialog, CDM_GETFILEPATH, sizeof text, LPARAM(text));
    // The dialog returns the size it needs, ending zero included, so a value above the buffer's
    // size means the path was cut.
    if (n <= 0 || n > LRESULT(sizeof text)) return "";
    if (kind != kOpenSeveral) return text;
    // Several selected files come back as quoted names after the folder. From C:\d\"a.txt" "b.txt"
    // the first name is taken and joined to the dialog's folder, giving C:\d\a.txt.
    const char* quote = std::strchr(text, '"');
    if (!quote) return text;
    char folder[MAX_PATH] = {};
    n = SendMessageA(dialog, CDM_GETFOLDERPATH, sizeof folder, LPARAM(folder));
    if (n <= 0 || n > LRESULT(sizeof folder)) return "";
    std::string name(quote + 1);
    // If the closing quote is missing, find returns npos and the minimum keeps the whole rest.
    name.resize(std::min(name.size(), name.find('"')));
    std::string joined = folder;
    if (!endsWithBackslash(joined)) joined += '\\';
    joined += name;
    return joined.size() < MAX_PATH ? joined : "";
  }

  static void showFolderInCaption(HWND dialog, const OPENFILENAMEA& record) {
    std::string caption = record.lpstrTitle ? record.lpstrTitle : "";
    if (!record.lpstrTitle) {
      char text[kCaptionLimit] = {};
      GetWindowTextA(dialog, text, sizeof text);
      caption = text;
      // Drops what an earlier call appended: in "Select - [C:\a]" the dash is at 7, and cutting to
      // 6 removes the space before it too.
      size_t dash = caption.find('-');
      if (dash != std::string::npos) caption.resize(dash > 0 ? dash - 1 : 0);
    }
    caption += " - [";
    if (caption.size() + 2 < kCaptionLimit) {
      // Leaves room for the closing bracket and the zero. With 10 bytes used the buffer has 313,
      // so at most 312 are added, and the bracket makes 323, one below the limit.
      std::vector<char> folder(kCaptionLimit - caption.size() - 1, 0);
      LRESULT n = SendMessageA(dialog, CDM_GETFOLDERPATH, WPARAM(folder.size()),
                               LPARAM(folder.data()));
      if (n > 0 && n <= LRESULT(folder.size())) caption += folder.data();
    }
    caption += "]";
    if (caption.size() >= kCaptionLimit) caption.resize(kCaptionLimit - 1);
    SetWindowTextA(dialog, caption.c_str());
  }

  // A path of what the dialog shows, sent as "NewSelectedPath".
  static void reportSelection(UFileSelector& selector, const std::string& text) {
    // Text that names nothing on disk, such as a half-typed name, is not reported.
    DWORD attributes = GetFileAttributesA(text.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return;
    auto* path = new FNPath(text.c_str(), (attributes & FILE_ATTRIBUTE_DIRECTORY)
                                              ? FPath::kFolder
                                              : FPath::kFile);
    if (attributes & FILE_ATTRIBUTE_HIDDEN) path->setFlags(uint16_t(path->getFlags() | 1));
    // A shortcut is resolved before the event, so the view is told of its target.
    FNFileSystem::instance().resolveShellLink(path);
    selector.sendEvent(kNewSelectedPath, path);
    path->release();
  }

  // Puts the added view in a window inside the hook's child window and sizes that child to hold it
  // below the dialog's own controls.
  static void setUpAddedView(UFileSelector& selector, HWND child) {
    if (!selector.addedView_) return;
    HWND dialog = GetParent(child);
    RECT client{}, ok{}, own{};
    GetClientRect(dialog, &client);
    const int32_t height = selector.addedView_->getFrameRect().getHeight();
    GetWindowRect(GetDlgItem(dialog, IDOK), &ok);
    GetWindowRect(child, &own);
    URect frame = selector.addedView_->getFrameRect();
    frame.left = 105;
    // Both edges are in screen coordinates, so the difference is relative to the child: an OK
    // button ending at 700 and a child starting at 100 give 600.
    frame.right = ok.right - own.left;
    selector.addedView_->setFrameRect(frame, false);
    // runOpen may ask again with a larger buffer without finishDialog in between, so the window of
    // the earlier round can still be here.
    if (selector.addedWindow_) selector.addedWindow_->release();
    selector.addedWindow_ = new UAddedWindow(selector.addedView_);
    selector.addedWindow_->createNative(child);
    selector.addedWindow_->open();
    SetWindowPos(child, nullptr, 0, client.bottom - 1, client.right, height + 4, SWP_NOZORDER);
  }

  // For this dialog style Windows passes a child window of the dialog, not the dialog itself,
  // hence the GetParent. The selector is read back from the child's user data and is null until
  // WM_INITDIALOG has stored it. Returning 0 leaves the default handling to the dialog.
  static UINT_PTR CALLBACK hook(HWND child, UINT message, WPARAM, LPARAM lParam) {
    auto* selector = reinterpret_cast<UFileSelector*>(GetWindowLongPtrA(child, GWLP_USERDATA));
    HWND dialog = GetParent(child);
    switch (message) {
      case WM_INITDIALOG: {
        SetWindowLongPtrA(child, GWL_STYLE,
                          GetWindowLongPtrA(child, GWL_STYLE) | WS_CLIPSIBLINGS | WS_CLIPCHILDREN);
        auto* record = reinterpret_cast<OPENFILENAMEA*>(lParam);
        selector = record ? reinterpret_cast<UFileSelector*>(record->lCustData) : nullptr;
        if (selector) {
          setUpAddedView(*selector, child);
          // Stored after the setup, so size messages that the setup itself causes find no selector
          // and are passed over.
          SetWindowLongPtrA(child, GWLP_USERDATA, LONG_PTR(selector));
        }
        // Otherwise a first selection equal to the last one of an earlier dialog would go
        // unreported.
        gState.lastSelection.clear();
        return 0;
      }
      case WM_DESTROY:
        if (selector && selector->kind_ == kSave)
          if (UController* controller = UController::get()) controller->suspendFocus();
        // The parent still exists while its child is being destroyed, so its position can still be
        // read.
        saveDialogPosition(dialog);
        return 0;
      case WM_SIZE:
        if (selector && selector->addedWindow_) {
          RECT client{};
          GetClientRect(dialog, &client);
          URect frame = selector->addedWindow_->getFrameRect();
          frame.right = frame.left + client.right;
          selector->addedWindow_->setFrameRect(frame, true);
        }
        return 0;
      case WM_NOTIFY: break;
      default: return 0;
    }
    if (!selector) return 0;
    auto* notice = reinterpret_cast<OFNOTIFYA*>(lParam);
    const bool saving = selector->kind_ == kSave;
    switch (notice->hdr.code) {
      case CDN_INITDONE:
        SendMessageA(dialog, CDM_SETCONTROLTEXT, 1089,
                     LPARAM(translateText("Files of type:")));
        SendMessageA(dialog, CDM_SETCONTROLTEXT, 1090, LPARAM(translateText("File name:")));
        SendMessageA(dialog, CDM_SETCONTROLTEXT, 1091, LPARAM(translateText("Look in:")));
        SendMessageA(dialog, CDM_SETCONTROLTEXT, IDCANCEL, LPARAM(translateText("Cancel")));
        SendMessageA(dialog, CDM_SETCONTROLTEXT, IDOK,
                     LPARAM(translateText(saving ? "Save" : "Open")));
        restoreDialogPosition(dialog);
        break;
      case CDN_FILEOK: {
        // Some dialogs cut a selection longer than the buffer instead of failing: the size it
        // needs at most (the folder, and the names as the field holds them, quoted) is noted.
        if (selector->kind_ != kOpenSeveral) break;
        // Called with no buffer, both messages return the size they need. A folder of 20 and names
        // of 30000 are noted as 30022, which runOpen compares with its buffer.
        const LRESULT folder = SendMessageA(dialog, CDM_GETFOLDERPATH, 0, 0);
        const LRESULT names = SendMessageA(dialog, CDM_GETSPEC, 0, 0);
        if (folder > 0 && names > 0) gState.neededBuffer = DWORD(folder + names + 2);
        break;
      }
      case CDN_SELCHANGE: {
        if (saving) break;
        std::string text = dialogPath(dialog, selector->kind_);
        if (text.empty() || text == gState.lastSelection) break;
        reportSelection(*selector, text);
        gState.lastSelection = text;
        break;
      }
      case CDN_FOLDERCHANGE: {
        showFolderInCaption(dialog, *notice->lpOFN);
        if (saving) {
          char folder[MAX_PATH] = {};
          LRESULT n = SendMessageA(dialog, CDM_GETFOLDERPATH, sizeof folder, LPARAM(folder));
          // The event carries no path when saving; the receiver learns just that the folder
          // changed.
          if (n > 0 && n <= LRESULT(sizeof folder))
            selector->sendEvent(kNewSelectedFolder, nullptr);
          break;
        }
        std::string text = dialogPath(dialog, selector->kind_);
        if (!text.empty()) reportSelection(*selector, text);
        break;
      }
      case CDN_TYPECHANGE: {
        // The dialog counts entries from 1, the type list from 0. When saving, the entry is then
        // looked up in saveEntryTypes_, as the save filter may have skipped types.
        int32_t entry = int32_t(notice->lpOFN->nFilterIndex) - 1;
        int32_t index = entry;
        if (saving)
          index = entry >= 0 && entry < int32_t(selector->saveEntryTypes_.size())
                      ? selector->saveEntryTypes_[size_t(entry)]
                      : -1;
        // For "All Types" and "Any Type" the type is null, and the event goes out without a
        // "FileType" object.
        selector->sendEvent(kNewFileType, selector->getFileType(index));
        break;
      }
      default: break;
    }
    return 0;
  }

  // The file dialogs' common record.
  struct Record {
    // Holds raw pointers into the members below, so a Record must stay in place while the dialog
    // runs and until its answer has been read.
    OPENFILENAMEA record{};
    std::string filter, title;
    std::vector<char> file, fileTitle = std::vector<char>(64, 0),
                            initialFolder = std::vector<char>(MAX_PATH, 0);

    Record(UFileSelector& selector, const char* defaultTitle, DWORD fileBuffer, DWORD maxFile,
           bool baseName) {
      // A zero more than the dialog may fill: a list cut at the end still ends in two.
      file.assign(size_t(fileBuffer) + 1, 0);
      title = selector.title_.isEmpty() ? translateText(defaultTitle) : selector.title_.text();
      if (FPath* initial = selector.initialPath_) {
        // A file gives both the start folder and the name shown in the field; a folder gives just
        // the start folder.
        if (initial->isFile()) {
          copyBounded(initialFolder, folderOf(*initial));
          CmText name;
          if (baseName) initial->getBaseName(name, false);
          else name.assign(initial->getName());
          copyBounded(file, name.text());
        } else {
          copyBounded(initialFolder, fullPathOf(*initial));
        }
      }
      record.lStructSize = sizeof(OPENFILENAMEA);
      record.hwndOwner = static_cast<HWND>(selector.ownerHandle());
      record.lpstrFile = file.data();
      record.nMaxFile = maxFile;
      record.lpstrFileTitle = fileTitle.data();
      record.nMaxFileTitle = DWORD(fileTitle.size());
      record.lpstrInitialDir = initialFolder[0] ? initialFolder.data() : nullptr;
      record.lpstrTitle = title.c_str();
      record.lCustData = LPARAM(&selector);
      record.lpfnHook = &hook;
    }
    void setFilter(std::string text) {
      // The text is moved into the member first, because the record's pointer must outlive the
      // parameter.
      filter = std::move(text);
      // A save filter without usable types is a lone zero; it is passed as null, meaning no filter
      // at all.
      bool any = filter.find_first_not_of('\0') != std::string::npos;
      record.lpstrFilter = any ? filter.c_str() : nullptr;
    }
  };
};

void UFileSelector::runOpen() {
  const bool several = kind_ == kOpenSeveral;
  DWORD bufferSize = several ? kSeveralBufferSize : kOpenBufferSize;
  std::unique_ptr<Dialog::Record> asked;
  for (;;) {
    // Each round builds a fresh record, since the pointers and the buffer of the last one belong
    // to the old size.
    asked.reset(new Dialog::Record(*this, "Select", bufferSize,
                                   several ? bufferSize - 1 : MAX_PATH - 1, false));
    Dialog::Record& dialog = *asked;
    // Has to come before the index is read, because it may turn -1 into the number of the "All
    // Types" entry.
    dialog.setFilter(buildOpenFilter(defaultTypeIndex_));
    dialog.record.nFilterIndex = DWORD(defaultTypeIndex_ + 1);
    dialog.record.Flags = OFN_ENABLESIZING | OFN_EXPLORER | OFN_FILEMUSTEXIST |
                          OFN_PATHMUSTEXIST | OFN_ENABLEHOOK | OFN_HIDEREADONLY |
                          OFN_NOCHANGEDIR | (several ? OFN_ALLOWMULTISELECT : 0);
    gState.pending = true;
    gState.neededBuffer = 0;
    const bool answered = GetOpenFileNameA(&dialog.record) != 0;
    // A selection longer than the buffer, failed or cut short (filling the buffer to its
    // last name): a buffer of twice the size, or of the size the dialog tells in the first
    // two bytes or the hook noted when larger, and the question again.
    const bool tooLong = answered ? gState.neededBuffer > bufferSize &&
                                        usedBytes(dialog.file) + MAX_PATH >= bufferSize
                                  : CommDlgExtendedError() == FNERR_BUFFERTOOSMALL;
    if (several && tooLong && bufferSize < kMostSeveralBufferSize) {
      // A failed call leaves the needed size in the first two bytes, low byte first: 0x10 and 0x27
      // make 10000.
      const DWORD told = answered ? gState.neededBuffer
                                  : DWORD(uint8_t(dialog.file[0])) | DWORD(uint8_t(dialog.file[1])) << 8;
      // At least doubles, so the loop comes to an end: from 26000, a told size of 30000 gives
      // 52000 and one of 60000 gives 60001. Doubling alone reaches the cap of 16777216 at the
      // tenth retry.
      bufferSize = std::min(kMostSeveralBufferSize, std::max(bufferSize * 2, told + 1));
      continue;
    }
    if (answered) break;
    finishDialog(gState.pending);
    return;
  }
  Dialog::Record& dialog = *asked;
  gState.pending = false;
  const int32_t chosen = int32_t(dialog.record.nFilterIndex) - 1;
  // The entry right after the types is stored as -1, not by number, so it still fits if the list
  // has another length next time.
  defaultTypeIndex_ = chosen == fileTypes_->getCount() ? -1 : chosen;
  const char* buffer = dialog.file.data();
  std::string first = buffer;
  const char* next = buffer + first.size() + 1;
  // A single file comes as one full path followed by an empty text, even where several were
  // allowed; a second text means the first is the folder.
  if (!several || !*next) {
    if (!first.empty()) {
      auto* path = new FNPath(FPath::kFile);
      if (path->setPath(first.c_str())) {
        if (!several) {
          currentFileType_ = getFileType(chosen);
          // The chosen file exists as named: it takes the type, its name stays.
          if (currentFileType_) path->setFileType(*currentFileType_);
        }
        // The list takes its own count, which is why the path can be released below.
        selectedPaths_.add(path);
        sendEvent(kOkClicked, path);
      }
      path->release();
    }
    finishDialog(gState.pending);
    return;
  }
  // A folder, then the names, each ended by a NUL, then one more NUL.
  if (!endsWithBackslash(first)) first += '\\';
  bool reported = false;
  for (; *next; next += std::strlen(next) + 1) {
    std::string joined = first + next;
    if (joined.size() >= kJoinedPathLimit) continue;  // too long: left out, not cut
    auto* path = new FNPath(FPath::kFile);
    if (path->setPath(joined.c_str())) {
      selectedPaths_.insertSorted(path);
      // One event stands for the whole selection. It goes out after the first path is in and
      // before the rest are added, and it carries no path.
      if (!reported) sendEvent(kOkClicked, nullptr);
      reported = true;
    }
    path->release();
  }
  finishDialog(gState.pending);
}

void UFileSelector::runSave() {
  Dialog::Record dialog(*this, "Save", MAX_PATH, MAX_PATH - 1, true);
  // An index without a type, such as the -1 kept for "All Types", falls back to the first type, as
  // the save filter has no such entry.
  if (!getFileType(defaultTypeIndex_)) defaultTypeIndex_ = 0;
  dialog.setFilter(buildSaveFilter(saveEntryTypes_));
  auto entry = std::find(saveEntryTypes_.begin(), saveEntryTypes_.end(), defaultTypeIndex_);
  // The dialog counts from 1; a default type that was left out of the filter selects the first
  // entry.
  dialog.record.nFilterIndex =
      entry == saveEntryTypes_.end() ? 1 : DWORD(entry - saveEntryTypes_.begin() + 1);
  dialog.record.Flags =
      OFN_ENABLESIZING | OFN_EXPLORER | OFN_ENABLEHOOK | OFN_HIDEREADONLY | OFN_NOCHANGEDIR;
  currentFileType_ = getFileType(0);
  gState.pending = true;
  if (!GetSaveFileNameA(&dialog.record)) {
    CommDlgExtendedError();
    finishDialog(gState.pending);
    return;
  }
  auto* path = new FNPath(FPath::kFile);
  if (!dialog.file[0] || !path->setPath(dialog.file.data())) {
    path->release();
    finishDialog(gState.pending);
    return;
  }
  FNFileSystem& files = FNFileSystem::instance();
  files.resolveShellLink(path);
  // An index of 0 wraps to a huge value here, which the range test below turns into no type.
  const size_t chosen = size_t(dialog.record.nFilterIndex) - 1;
  currentFileType_ =
      chosen < saveEntryTypes_.size() ? getFileType(saveEntryTypes_[chosen]) : nullptr;
  // Done after the shortcut is resolved and before the existence test, so the question is about
  // the name that will really be used.
  if (currentFileType_) {
    path->setFileType(*currentFileType_);
    path->applyFileTypeExtension(false);
  }
  bool take = true;
  // The dialog flags do not ask for its own overwrite prompt, and the extension may have changed
  // since the dialog closed, so the question is put here.
  if (files.fileExists(path)) {
    std::string question = translateText("Do you want to replace ");
    question += path->getName();
    question += "?";
    take = FModalSeam::instance().alert(question.c_str(), UController::getApplicationName(),
                                        MB_YESNO | MB_ICONEXCLAMATION) == IDYES;
  }
  // If the answer is no, the list stays empty and pending stays set, so finishDialog reports a
  // cancel.
  if (take) selectedPaths_.add(path);
  if (getPathCount() > 0) {
    gState.pending = false;
    sendEvent(kOkClicked, path);
  }
  path->release();
  finishDialog(gState.pending);
}

// ---- Folder browser --------------------------------------------------------------------------

namespace {

// Stands in front of the button's own procedure and keeps the release of the mouse button to
// itself; other messages pass through to the saved one.
LRESULT CALLBACK createButtonProc(HWND button, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message != WM_LBUTTONUP)
    return CallWindowProcA(gState.buttonProc, button, message, wParam, lParam);
  if (!gNameAsker) return 1;
  std::string shown = gState.currentFolder;
  // A path of more than 50 bytes is shown as its first 48 and two dots; the full path is still the
  // one used.
  if (shown.size() > 50) shown = shown.substr(0, 48) + "..";
  std::string prompt = std::string(translateText("In directory:")) + "\n\n" + shown;
  CmText name;
  if (!gNameAsker(button, translateText("Select/Create new directory"), prompt.c_str(), name) ||
      name.isEmpty())
    return 1;
  std::string path = gState.currentFolder;
  if (!endsWithBackslash(path)) path += '\\';
  path += name.text();
  if (path.size() < MAX_PATH && CreateDirectoryA(path.c_str(), nullptr)) {
    HWND browser = GetParent(button);
    gState.currentFolder = path;
    // Must be set before the close below: while it is set, browseCallback ignores selection
    // changes, which could otherwise replace the new folder in currentFolder.
    gState.reopen = true;
    RECT r{};
    GetWindowRect(browser, &r);
    gState.savedPosition = {r.left, r.top};
    SendMessageA(browser, WM_CLOSE, 0, 0);
    return 1;
  }
  // Creation failed, so this tells a name already in use from one that cannot be made.
  DWORD attributes = path.size() < MAX_PATH ? GetFileAttributesA(path.c_str())
                                            : INVALID_FILE_ATTRIBUTES;
  const char* format = attributes != INVALID_FILE_ATTRIBUTES
                           ? translateFormatText("The directory:\n%s\nalready exists!")
                           : translateFormatText("The selected path:\n%s\nis not valid.");
  char text[520];
  // The format comes from the translation and must keep exactly one %s. A text longer than the
  // buffer is cut.
  std::snprintf(text, sizeof text, format, path.c_str());
  FModalSeam::instance().alert(text, UController::getApplicationName(), MB_ICONHAND);
  return 1;
}

void addCreateButton(HWND browser) {
  SetWindowTextA(browser, translateText("Select directory"));
  SetDlgItemTextA(browser, IDOK, translateText("OK"));
  SetDlgItemTextA(browser, IDCANCEL, translateText("Cancel"));
  // The first button found lends its size, row, font and style to the new one. Without any, the
  // browser runs without a Create button.
  HWND model = FindWindowExA(browser, nullptr, "BUTTON", nullptr);
  // Cleared early, so that browseCallback cannot enable a button of an earlier browser if this one
  // gets none.
  gState.createButton = nullptr;
  if (!model) return;
  RECT r{};
  GetWindowRect(model, &r);
  POINT top{r.left, r.top};
  ScreenToClient(browser, &top);
  HFONT font = HFONT(SendMessageA(model, WM_GETFONT, 0, 0));
  DWORD style = DWORD(GetWindowLongPtrA(model, GWL_STYLE));
  HWND button = CreateWindowExA(0, "BUTTON", translateText("Create"), style, 10, top.y,
                                r.right - r.left, r.bottom - r.top, browser, nullptr,
                                programInstance(), nullptr);
  if (!button) return;
  SendMessageA(button, WM_SETFONT, WPARAM(font), TRUE);
  gState.buttonProc = WNDPROC(
      SetWindowLongPtrA(button, GWLP_WNDPROC, LONG_PTR(&createButtonProc)));
  gState.createButton = button;
}

// Compares without regard to case or trailing backslashes, so "C:\Temp\" equals "c:\temp". The
// limit of 3 keeps the backslash of a root such as "C:\".
bool sameFolder(std::string a, std::string b) {
  while (a.size() > 3 && a.back() == '\\') a.pop_back();
  while (b.size() > 3 && b.back() == '\\') b.pop_back();
  return lstrcmpiA(a.c_str(), b.c_str()) == 0;
}

// Wine's browser now and then drops the first selection it is given: it is given again until it
// shows, for at most three seconds.
constexpr UINT_PTR kReselectTimer = 0x5E1;

void CALLBACK reselectTick(HWND browser, UINT, UINT_PTR timer, DWORD) {
  // At 250 ms a tick, the selection is sent again up to twelve times; the thirteenth tick stops
  // the timer.
  if (sameFolder(gState.currentFolder, gState.startFolder) || ++gState.reselectTicks > 12) {
    KillTimer(browser, timer);
    return;
  }
  SendMessageA(browser, BFFM_SETSELECTIONA, TRUE, LPARAM(gState.startFolder.c_str()));
}

void selectStartFolder(HWND browser, const std::string& folder) {
  gState.startFolder = folder;  // folder may be gState.currentFolder itself
  // What an earlier browser showed says nothing about this one: only its own selection
  // changes end the reselection.
  gState.currentFolder.clear();
  gState.reselectTicks = 0;
  // TRUE tells the browser that the last argument is a path text and not an item list.
  SendMessageA(browser, BFFM_SETSELECTIONA, TRUE, LPARAM(gState.startFolder.c_str()));
  SetTimer(browser, kReselectTimer, 250, &reselectTick);
}

int CALLBACK browseCallback(HWND browser, UINT message, LPARAM lParam, LPARAM data) {
  auto* initial = reinterpret_cast<FPath*>(data);
  if (message == BFFM_INITIALIZED) {
    addCreateButton(browser);
    // A browser shown again after Create goes to the new folder and the old position, ahead of the
    // initial path.
    if (gState.reopen) {
      gState.reopen = false;
      SetWindowPos(browser, nullptr, gState.savedPosition.x, gState.savedPosition.y, 0, 0,
                   SWP_NOSIZE | SWP_NOZORDER);
      selectStartFolder(browser, gState.currentFolder);
    } else if (initial) {
      std::string start = folderOf(*initial);
      // "C:" alone means the current folder of that drive, so the root is spelled out as "C:\".
      if (!start.empty() && start.back() == ':') start += '\\';
      selectStartFolder(browser, start);
    }
  } else if (message == BFFM_SELCHANGED && !gState.reopen) {
    char path[MAX_PATH] = {};
    bool found = SHGetPathFromIDListA(reinterpret_cast<LPCITEMIDLIST>(lParam), path) != FALSE;
    gState.currentFolder = found ? path : "";
    // The first three characters are the drive root, "C:\" for "C:\Temp", which is what the drive
    // type is asked for.
    std::string root = gState.currentFolder.substr(0, 3);
    if (gState.createButton)
      EnableWindow(gState.createButton,
                   found && *path && driveTypeOf(root.c_str()) != DRIVE_CDROM);
  }
  return 0;
}

}  // namespace

void UFileSelector::runFolderBrowser() {
  std::string title = title_.isEmpty() ? translateText("Select directory") : title_.text();
  char display[MAX_PATH] = {};
  BROWSEINFOA info{};
  info.hwndOwner = static_cast<HWND>(ownerHandle());
  info.pszDisplayName = display;
  info.lpszTitle = title.c_str();
  info.ulFlags = BIF_RETURNONLYFSDIRS;
  info.lpfn = &browseCallback;
  info.lParam = LPARAM(initialPath_);
  // A value left from an earlier run would make the first browser take the reopening branch.
  gState.reopen = false;
  LPITEMIDLIST item = nullptr;
  do {
    item = SHBrowseForFolderA(&info);
    // An item that comes back although the browser is to be shown again is freed and dropped, not
    // taken as the answer.
    if (item && gState.reopen) {
      CoTaskMemFree(item);
      item = nullptr;
    }
  } while (gState.reopen);
  // The button went with its browser, so its handle is no longer valid.
  gState.createButton = nullptr;
  if (item) {
    char path[MAX_PATH] = {};
    bool found = SHGetPathFromIDListA(item, path) && *path;
    CoTaskMemFree(item);
    if (found) {
      auto* folder = new FNPath(path, FPath::kFolder);
      selectedPaths_.add(folder);
      sendEvent(kOkClicked, folder);
      folder->release();
    }
  }
  if (getPathCount() == 0) sendEvent(kCancelClicked, nullptr);
  finishDialog(false);
}

// Returns the asker it replaces, so the caller can put it back later.
UFolderNameAsker setFolderNameAsker(UFolderNameAsker asker) {
  UFolderNameAsker old = gNameAsker;
  gNameAsker = asker;
  return old;
}

// Null goes back to the system's own answer.
void setDriveTypeProbe(UDriveTypeProbe probe) { gDriveProbe = probe; }

// ---- Behind the modal seam -------------------------------------------------------------------

bool runFileSelectorRequest(FFileSelectorRequest& request) {
  auto* types = new CmArray;
  types->setOwnership(CmContainer::kOwning);
  for (const FFileSelectorType& type : request.types)
    types->add(new FFileType(type.description.c_str(), nullptr, type.extension.c_str(),
                             type.otherExtension.empty() ? nullptr : type.otherExtension.c_str()));
  FNPath* initial = nullptr;
  if (request.initialPath && *request.initialPath) {
    std::string text = request.initialPath;
    DWORD attributes = GetFileAttributesA(text.c_str());
    // A separator or colon at the end marks a folder even if it does not exist yet. Otherwise only
    // an existing directory counts as one, so a new name such as "C:\new.txt" is taken as a file.
    bool folder = text.back() == '\\' || text.back() == '/' || text.back() == ':' ||
                  (attributes != INVALID_FILE_ATTRIBUTES &&
                   (attributes & FILE_ATTRIBUTE_DIRECTORY));
    initial = new FNPath(text.c_str(), folder ? FPath::kFolder : FPath::kFile);
  }
  auto* selector = new UFileSelector(request.kind, request.title, types,
                                     int16_t(request.typeIndex), initial);
  // The selector has counted the list itself, so the caller's count can go.
  types->release();
  selector->setOwnerNative(request.ownerWindow);
  selector->setAddedView(static_cast<UView*>(request.addedWindow));
  const int count = selector->run();
  // Written back even after a cancel, and -1 stands for "All Types", so the caller can pass it in
  // again next time.
  request.typeIndex = selector->getDefaultTypeIndex();
  // The paths are copied out as text because they go with the selector below.
  for (int i = 0; i < count; ++i) request.chosen.push_back(fullPathOf(*selector->getPath(i)));
  selector->release();
  // Released after the selector, which works with this path throughout run().
  if (initial) initial->release();
  return count > 0;
}

void installFileSelector() { FModalSeam::setSystemSelector(&runFileSelectorRequest); }
