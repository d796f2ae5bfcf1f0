// FNFileSystem: volume labels, the volume-change window, file dialogs and folder trees.
#include <windows.h>
#include <dbt.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "framework/base/Arrays.h"
#include "framework/base/Container.h"
#include "framework/base/ModalSeam.h"
#include "framework/io/Defaults.h"
#include "framework/io/FileIterator.h"
#include "framework/io/FileSystem.h"
#include "framework/io/FileType.h"
#include "framework/io/Message.h"
#include "framework/io/Messenger.h"
#include "framework/io/VolumeTable.h"

namespace {

constexpr const char* kVolumeWindowClass = "QuorvanixDevWnd";

// The volume's drive: the lowest set bit of the unit mask (bit 0 = A); 0 when none of 26.
char driveOfUnitMask(DWORD mask) {
  // A mask of 0b1100 gives 'C': bits 0 and 1 are clear and the loop stops at bit 2, so D is not
  // reported from the same mask.
  for (int i = 0; i < 26; ++i)
    if (mask & (1u << i)) return char('A' + i);
  return 0;
}

// Turns device broadcasts into volume messages for the file system object stored in the window's
// user data. Every message, handled or not, still ends in DefWindowProcA.
LRESULT CALLBACK volumeWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_DEVICECHANGE && (wParam == DBT_DEVICEARRIVAL || wParam == DBT_DEVICEREMOVECOMPLETE)) {
    const auto* header = reinterpret_cast<const DEV_BROADCAST_HDR*>(lParam);
    // The common header has to be checked first, because lParam points to a volume record only
    // when the device type says so.
    if (header && header->dbch_devicetype == DBT_DEVTYP_VOLUME) {
      const auto* volume = reinterpret_cast<const DEV_BROADCAST_VOLUME*>(lParam);
      auto* system = reinterpret_cast<FNFileSystem*>(GetWindowLongPtrA(window, GWLP_USERDATA));
      char drive = driveOfUnitMask(volume->dbcv_unitmask);
      // The user data is null until enableVolumeWindow has set it, which happens after the window
      // is created, so earlier messages must pass by here. DBTF_MEDIA limits the messages to
      // changes of the medium in a drive; network volumes and the like are left out.
      if (system && drive && (volume->dbcv_flags & DBTF_MEDIA)) {
        char root[3] = {drive, ':', 0};
        system->postVolumeMessage(wParam == DBT_DEVICEARRIVAL ? "VolMount" : "VolUnmount",
                                  CmRef<FNPath>::adopt(new FNPath(root, FPath::kFolder)));
      }
    }
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

// The shared folder the dialogs start in when a folder was remembered for the type.
FNPath& sharedDefaultFolder() {
  // One path object is reused by each dialog that has no initial path, so its content is valid
  // only until the next restore or assign.
  static FNPath path(FPath::kFolder);
  return path;
}

}  // namespace

void collectFileSelectorTypes(CmContainer* types, CmTextBase& filter,
                              std::vector<FFileSelectorType>& offered) {
  // Builds one pattern list and, in parallel, one entry per type. Types with the extensions wav
  // and aif give "*.wav;*.aif" and two entries. A null container leaves the filter empty and
  // offers nothing.
  filter.assign("");
  for (int i = 0; types && i < types->getCount(); ++i) {
    auto* type = static_cast<FFileType*>(types->at(i));
    if (!type || !type->isKindOf("FFileType")) continue;
    if (!filter.isEmpty()) filter.append(";");
    filter.append("*.");
    filter.append(type->getDosType());
    FFileSelectorType entry{type->getDescription().text(), type->getDosType().text(), {}};
    const CmText& other = type->getUnixType();
    // The second extension is filled in only when it differs from the first, so an entry does not
    // list the same extension twice.
    if (!other.isEmpty() && std::strcmp(other.text(), entry.extension.c_str()) != 0)
      entry.otherExtension = other.text();
    offered.push_back(std::move(entry));
  }
}

// Tries three sources in turn: the mount prefix for a mounted path, the volume label, then the
// name of the drive type. Without a root, text is left untouched; in the last step it may be
// emptied, and then the result is false.
bool FNFileSystem::getVolumeName(FPath* path, CmTextBase& text) {
  if (path && getDriveTypeFlags(path) == kDriveMounted) return mountPrefix(*path, text);
  FNPath* root = getRoot(path);
  if (!root) return false;
  CmText rootText;
  root->getFullPath(rootText);
  root->release();
  // GetVolumeInformationA wants the root with a trailing backslash, so "C:" has to become "C:\".
  if (rootText.isEmpty() || rootText.text()[rootText.length() - 1] != '\\') rootText.append("\\");
  char label[129] = {};
  if (GetVolumeInformationA(rootText.text(), label, 128, nullptr, nullptr, nullptr, nullptr, 0) &&
      *label) {
    // Keeps the first character and lowers the rest, so "BACKUP" becomes "Backup". The label is
    // known to be non-empty here, which makes text() + 1 a valid string even for a single
    // character.
    CmText name(label);
    CmText rest(name.text() + 1);
    rest.toLowerAscii();
    text.assign(name.text(), 1);
    text.append(rest);
    return true;
  }
  const char* kind = getDriveTypeName(getDriveTypeFlags(path));
  text.assign(kind ? kind : "");
  return !text.isEmpty();
}

// The window exists only while there are receivers: the first one added creates it and the last
// one removed destroys it. A receiver added twice is listed twice, gets each message twice and
// must be removed twice.
void FNFileSystem::addVolumeReceiver(CmObject* receiver) {
  if (!receiver) return;
  if (volumeReceivers_.empty()) enableVolumeWindow(true);
  volumeReceivers_.push_back(receiver);
}

void FNFileSystem::removeVolumeReceiver(CmObject* receiver) {
  auto found = std::find(volumeReceivers_.begin(), volumeReceivers_.end(), receiver);
  if (found == volumeReceivers_.end()) return;
  volumeReceivers_.erase(found);
  if (volumeReceivers_.empty()) enableVolumeWindow(false);
}

// Does nothing when the window is already in the wanted state. Windows ties a window to the thread
// that created it, so switching off must happen on the thread that switched on, and that thread
// must dispatch messages for the broadcasts to arrive.
void FNFileSystem::enableVolumeWindow(bool on) {
  if ((volumeWindow_ != nullptr) == on) return;
  if (!on) {
    DestroyWindow(static_cast<HWND>(volumeWindow_));
    volumeWindow_ = nullptr;
    return;
  }
  HINSTANCE module = GetModuleHandleA(nullptr);
  // The window class outlives the window and is registered once per process. The flag takes the
  // result of the call, so a failed registration is tried again next time.
  static bool registered = false;
  if (!registered) {
    WNDCLASSA windowClass{};
    windowClass.lpfnWndProc = &volumeWindowProc;
    windowClass.hInstance = module;
    windowClass.lpszClassName = kVolumeWindowClass;
    registered = RegisterClassA(&windowClass) != 0;
  }
  // The window has no parent and is never shown. It must stay a top-level window, since
  // message-only windows don't receive device broadcasts.
  HWND window =
      CreateWindowExA(0, kVolumeWindowClass, "", 0, 0, 0, 100, 100, nullptr, nullptr, module, nullptr);
  if (window) SetWindowLongPtrA(window, GWLP_USERDATA, LONG_PTR(this));
  volumeWindow_ = window;
}

// Accepts just the two volume message names. True means that the name was accepted; it is also
// returned when there is no messenger or no receiver.
bool FNFileSystem::postVolumeMessage(const char* name, CmRef<FNPath> root) {
  if (!name || (std::strcmp(name, "VolMount") != 0 && std::strcmp(name, "VolUnmount") != 0)) return false;
  auto* message = new FMessage(name);
  if (root) message->setObject("kRootPath", root.detach(), true);
  // Each receiver gets a clone, so no two of them share a message object. The original serves only
  // as the template and is released after the loop.
  if (FMessenger* messenger = FMessenger::instance())
    for (CmObject* receiver : volumeReceivers_)
      messenger->postMessage(receiver, CmRef<FMessage>::adopt(static_cast<FMessage*>(message->clone())));
  message->release();
  return true;
}

// Both callbacks must use the same key, since the path stored on save is the one looked up at the
// next startup.
void registerDefaultPathHooks() {
  FDefaultPool::addStartupCallback(
      [] { FNFileSystem::instance().getDefaultPath().restoreDefault("Global Default"); });
  FDefaultPool::addSaveCallback(
      [] { FNFileSystem::instance().getDefaultPath().storeDefault("Global Default"); });
}

// ---- File dialogs --------------------------------------------------------------------------

std::vector<FNPath*> FNFileSystem::runFileDialog(int32_t kind, const DialogArguments& arguments) {
  CmContainer* types = arguments.types;
  int32_t typeIndex = arguments.typeIndex;
  // A path of another class counts as no path at all, which also makes the later cast to FNPath
  // valid.
  FPath* initial = arguments.initial && arguments.initial->isKindOf("FNPath") ? arguments.initial
                                                                             : nullptr;
  FPath* start = initial;
  CmText key;
  if (!start && types && typeIndex >= 0 && typeIndex < types->getCount()) {
    auto* type = static_cast<FFileType*>(types->at(typeIndex));
    if (type && type->isKindOf("FFileType") && !type->getDosType().isEmpty()) {
      // For the extension wav the key reads: Default Path for ".wav" Files. It stays set even when
      // nothing can be restored under it, so that the first successful choice can be stored. With
      // an initial path it stays empty, and that is how the end of the method tells the two cases
      // apart.
      key.assign("Default Path for \".");
      key.append(type->getDosType());
      key.append("\" Files");
      if (sharedDefaultFolder().restoreDefault(key.text())) start = &sharedDefaultFolder();
    }
  }
  CmText filter, startText;
  FFileSelectorRequest request;
  collectFileSelectorTypes(types, filter, request.types);
  if (start) {
    start->getFullPath(startText);
    // The closing backslash marks the start as a folder; without it the last folder name could be
    // read as a file name.
    if (start->isFolder() && !startText.isEmpty() &&
        startText.text()[startText.length() - 1] != '\\')
      startText.append("\\");
  }
  request.kind = kind;
  request.title = arguments.title ? arguments.title : "";
  request.filter = filter.text();
  request.typeIndex = typeIndex;
  request.initialPath = startText.text();
  request.ownerWindow = arguments.owner;
  request.addedWindow = arguments.addedWindow;
  request.addedWindowValue = arguments.addedWindow ? arguments.addedValue : 0;
  std::vector<FNPath*> chosen;
  if (!FModalSeam::instance().selectFiles(request)) return chosen;
  // Empty and overlong results are skipped before the count is limited, so a single choice yields
  // the first usable path. Each path is a new object whose reference passes to the caller.
  for (const std::string& text : request.chosen) {
    if (text.empty() || text.size() >= size_t(FPath::kMaxPath)) continue;
    chosen.push_back(new FNPath(text.c_str(), FPath::kFile));
    if (kind != FFileSelectorRequest::kOpenSeveral) break;
  }
  if (chosen.empty()) return chosen;
  // Remember where the first choice was: in the caller's path, else under the type's key.
  if (initial) {
    // The caller's path is also an output: after choosing C:\Songs\a.wav it holds C:\Songs. A
    // cancelled dialog returns earlier and leaves it as it was.
    static_cast<FNPath*>(initial)->assign(*chosen.front());
    initial->ascend();
  } else if (!key.isEmpty()) {
    FNPath& shared = sharedDefaultFolder();
    shared.assign(*chosen.front());
    shared.ascend();
    shared.storeDefault(key.text());
  }
  return chosen;
}

namespace {

// Dropping the rest of the list loses nothing, because runFileDialog stops after one path for
// every kind but kOpenSeveral. Using this with that kind would leak the other paths.
FNPath* firstOf(std::vector<FNPath*> chosen) { return chosen.empty() ? nullptr : chosen.front(); }

}  // namespace

FNPath* FNFileSystem::openDialog(const char* title, CmContainer* types, int32_t typeIndex,
                                 FPath* initial, void* addedWindow, int32_t addedValue,
                                 void* owner) {
  return firstOf(runFileDialog(FFileSelectorRequest::kOpen,
                               {title, types, typeIndex, initial, addedWindow, addedValue, owner}));
}

FNPath* FNFileSystem::saveDialog(const char* title, CmContainer* types, int32_t typeIndex,
                                 FPath* initial, void* addedWindow, int32_t addedValue,
                                 void* owner) {
  return firstOf(runFileDialog(FFileSelectorRequest::kSave,
                               {title, types, typeIndex, initial, addedWindow, addedValue, owner}));
}

int32_t FNFileSystem::openMultipleDialog(const char* title, CmContainer* types,
                                         CmContainer& result, int32_t typeIndex, FPath* initial,
                                         void* addedWindow, int32_t addedValue, void* owner) {
  std::vector<FNPath*> chosen =
      runFileDialog(FFileSelectorRequest::kOpenSeveral,
                    {title, types, typeIndex, initial, addedWindow, addedValue, owner});
  // The list holds them shared; the dialog's own references go.
  result.setOwnership(CmContainer::kShared);
  // The container is not emptied first, so the new paths join whatever it held, while the returned
  // count covers only this dialog.
  for (FNPath* path : chosen) {
    result.add(path);
    path->release();
  }
  return int32_t(chosen.size());
}

namespace {

// Wraps one type in a temporary array so that the list-based dialogs can be used with index 0. The
// array lives on the stack, so run must be finished with it when it returns.
template <class Run>
FNPath* withOneType(const FFileType& type, Run run) {
  CmArray types;
  types.setOwnership(CmContainer::kNone);  // the caller keeps the type
  types.add(const_cast<FFileType*>(&type));
  return run(&types);
}

}  // namespace

FNPath* FNFileSystem::openDialogForType(const char* title, const FFileType& type, FPath* initial,
                                        void* addedWindow, int32_t addedValue) {
  return withOneType(type, [&](CmContainer* types) {
    return openDialog(title, types, 0, initial, addedWindow, addedValue);
  });
}

FNPath* FNFileSystem::saveDialogForType(const char* title, const FFileType& type, FPath* initial,
                                        void* addedWindow, int32_t addedValue, void* owner) {
  return withOneType(type, [&](CmContainer* types) {
    return saveDialog(title, types, 0, initial, addedWindow, addedValue, owner);
  });
}

namespace {

// Without a usable path the default path itself is the start, not a copy, so a successful choice
// also moves the global default folder. Each failure returns before the assignment and leaves the
// start unchanged.
FPath* chooseFolder(FNFileSystem& files, bool existing, const char* title, FPath* path) {
  FNPath* start = path && path->isKindOf("FNPath") ? static_cast<FNPath*>(path)
                                                   : &files.getDefaultPath();
  CmText initial;
  start->getFullPath(initial);
  FFileSelectorRequest request;
  request.kind = existing ? FFileSelectorRequest::kExistingFolder : FFileSelectorRequest::kFolder;
  request.title = title ? title : "";
  request.initialPath = initial.text();
  if (!FModalSeam::instance().selectFiles(request) || request.chosen.empty() ||
      request.chosen.front().empty() || request.chosen.front().size() >= size_t(FPath::kMaxPath))
    return nullptr;
  auto* folder = new FNPath(request.chosen.front().c_str(), FPath::kFolder);
  // A missing folder fails at once when it had to exist; otherwise it is created, and only a
  // failed creation gives null. The new path is released here because nobody else holds it.
  if (!files.folderExists(folder) && (existing || !files.createFolder(folder))) {
    folder->release();
    return nullptr;
  }
  start->assign(*folder);
  return folder;
}

}  // namespace

FPath* FNFileSystem::selectFolder(const char* title, FPath* path) {
  return chooseFolder(*this, false, title, path);
}

FPath* FNFileSystem::selectExistingFolder(const char* title, FPath* path) {
  return chooseFolder(*this, true, title, path);
}

// ---- Folder trees --------------------------------------------------------------------------

bool FNFileSystem::copyFolderTree(FPath* source, FPath* destination) {
  if (!source || !destination || !source->isKindOf("FNPath") || !destination->isKindOf("FNPath"))
    return false;
  const auto& from = *static_cast<FNPath*>(source);
  const auto& to = *static_cast<FNPath*>(destination);
  // Recreates the folder structure only; files met on the walk are skipped. Whether the
  // destination lies inside the source is worked out once, before new folders appear in the tree
  // being walked.
  FFolderWalker walker(from);
  bool inside = to.isInside(from);
  while (FPath* entry = walker.next()) {
    if (!entry->isFolder() || !entry->isKindOf("FNPath")) continue;
    // The new folders must not be copied again.
    if (inside && (entry->isEqual(&to) || entry->isInside(to))) continue;
    // Climbs from the entry to the source, collecting names, then replays them in reverse below
    // the destination. With source C:\A, destination D:\B and entry C:\A\x\y the names are y, x
    // and the target is D:\B\x\y. Meeting a root before the source means that the entry is not
    // below it, and the copy stops with false.
    std::vector<CmText> names;  // innermost first
    FNPath step(*static_cast<FNPath*>(entry));
    while (!step.isEqual(&from)) {
      if (step.isRoot()) return false;
      names.emplace_back(CmText(step.getName()));
      if (!step.ascend()) return false;
    }
    FNPath target(to);
    for (auto it = names.rbegin(); it != names.rend(); ++it)
      target.descend(it->text(), FPath::kFolder);
    createFolder(&target);
  }
  return true;
}
