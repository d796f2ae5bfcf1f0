// The system's file selector behind the modal seam: the open and save dialogs (explorer style)
// and the shell's folder browser.
#include "framework/io/FileSelector.h"

#include <windows.h>
#include <commdlg.h>
#include <shlobj.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "framework/base/ModalSeam.h"
#include "framework/io/FileSystem.h"
#include "framework/io/Path.h"
#include "framework/io/ProgramLocation.h"

namespace {

// Limits the extensions joined in the "All Types" entry; types beyond it still get entries of
// their own.
constexpr size_t kMaxExtensions = 100;
constexpr DWORD kOpenBufferSize = 1284;
constexpr DWORD kSeveralBufferSize = 26000;

// The dialogs expect pairs of NUL-ended strings and one more NUL after the last. That final NUL is
// the terminator c_str() supplies, so the filter has to stay a std::string; passing it on as plain
// C text would cut it at the first description.
void appendEntry(std::string& filter, const std::string& description, const std::string& pattern) {
  filter += description;
  filter += '\0';
  filter += pattern;
  filter += '\0';
}

// The open dialog's filter: one entry per type ("Wave (.wav)", "*.wav"), "All Types: (…)" when
// more than one distinct extension is offered, then "Any Type (*.*)". An index of -1 (all types)
// becomes that entry's index.
std::string openFilter(const std::vector<FFileSelectorType>& types, int32_t& typeIndex) {
  std::string filter;
  std::vector<std::string> distinct;
  auto note = [&](const std::string& extension) {
    if (distinct.size() < kMaxExtensions &&
        std::find(distinct.begin(), distinct.end(), extension) == distinct.end())
      distinct.push_back(extension);
  };
  for (const FFileSelectorType& type : types) {
    // A second extension counts only when it differs: "aif" with "aiff" gives "(.aif,.aiff)" and
    // "*.aif;*.aiff", while "wav" with "wav" gives a single pattern.
    bool second = !type.otherExtension.empty() && type.otherExtension != type.extension;
    note(type.extension);
    if (second) note(type.otherExtension);
    std::string description = type.description + " (." + type.extension;
    std::string pattern = "*." + type.extension;
    if (second) {
      description += ",." + type.otherExtension;
      pattern += ";*." + type.otherExtension;
    }
    appendEntry(filter, description + ")", pattern);
  }
  if (distinct.size() > 1) {
    std::string joined;
    for (const std::string& extension : distinct)
      joined += (joined.empty() ? "*." : ";*.") + extension;
    appendEntry(filter, translateText("All Types: (") + joined + ")", joined);
    // The types fill the entries from 0 to size() - 1, so the joined entry just added has the
    // index size(). With one distinct extension there is no such entry and -1 stays.
    if (typeIndex == -1) typeIndex = int32_t(types.size());
  }
  appendEntry(filter, translateText("Any Type (*.*)"), "*.*");
  return filter;
}

// The save dialog's filter: only the types with an extension; `offered` maps entries to types.
std::string saveFilter(const std::vector<FFileSelectorType>& types, std::vector<size_t>& offered) {
  std::string filter;
  for (size_t i = 0; i < types.size(); ++i) {
    if (types[i].extension.empty()) continue;
    appendEntry(filter, types[i].description + " (." + types[i].extension + ")",
                "*." + types[i].extension);
    // Skipped types make entry and type numbers differ: if only type 0 lacks an extension, entry 0
    // stands for type 1.
    offered.push_back(i);
  }
  return filter;
}

// A trailing separator or colon decides by the text alone, even for a folder that does not exist.
// Other paths must exist as a folder; otherwise their last part is taken as a file name.
bool isFolderText(const std::string& path) {
  if (path.empty()) return false;
  char last = path.back();
  if (last == '\\' || last == '/' || last == ':') return true;
  DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Splits the initial path into the folder the dialog starts in and the name it offers.
void splitInitial(const char* initial, bool withoutExtension, std::string& folder,
                  std::string& name) {
  std::string path = initial ? initial : "";
  if (path.empty()) return;
  if (isFolderText(path)) {
    folder = path;
    return;
  }
  size_t slash = path.find_last_of("\\/");
  folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  name = slash == std::string::npos ? path : path.substr(slash + 1);
  // "C:\Music\take.one.wav" gives the folder "C:\Music\" and, without extension, the name
  // "take.one". A dot in first place is part of the name, so ".wav" is kept whole.
  size_t dot = name.rfind('.');
  if (withoutExtension && dot != std::string::npos && dot > 0) name.resize(dot);
}

// Without a window in the request, the calling thread's active window becomes the owner; that may
// be null, and the dialog then has no owner.
HWND ownerOf(const FFileSelectorRequest& request) {
  return request.ownerWindow ? static_cast<HWND>(request.ownerWindow) : GetActiveWindow();
}

// Longer text is cut and the result is NUL-ended. The buffer must hold at least one byte, as its
// size less one is the limit.
void copyBounded(std::vector<char>& buffer, const std::string& text) {
  size_t n = std::min(text.size(), buffer.size() - 1);
  std::memcpy(buffer.data(), text.data(), n);
  buffer[n] = 0;
}

// Keeps alive the memory that the system's record points into, so it must outlast the dialog call
// and must not be copied: a copy's record would still point at the first object's buffers. Fill
// filter, folder and name after construction, then call start(), which takes their pointers;
// changing them later could leave those pointers stale.
struct DialogRecord {
  OPENFILENAMEA record{};
  std::string filter, folder, name, title;
  std::vector<char> file, fileTitle = std::vector<char>(64, 0),
                          initialFolder = std::vector<char>(MAX_PATH, 0);

  // The dialogs keep the process's working folder (OFN_NOCHANGEDIR).
  DialogRecord(const FFileSelectorRequest& request, const char* defaultTitle, DWORD fileBuffer) {
    file.assign(fileBuffer, 0);
    title = *request.title ? request.title : translateText(defaultTitle);
    record.lStructSize = sizeof(OPENFILENAMEA);
    record.hwndOwner = ownerOf(request);
    record.lpstrFile = file.data();
    // One byte less than the buffer is offered, so the zero in the last place remains.
    record.nMaxFile = fileBuffer - 1;
    record.lpstrFileTitle = fileTitle.data();
    record.nMaxFileTitle = DWORD(fileTitle.size());
    record.lpstrTitle = title.c_str();
  }
  void start() {
    copyBounded(file, name);
    copyBounded(initialFolder, folder);
    record.lpstrInitialDir = initialFolder[0] ? initialFolder.data() : nullptr;
    record.lpstrFilter = filter.empty() ? nullptr : filter.c_str();
  }
};

bool runOpen(FFileSelectorRequest& request) {
  bool several = request.kind == FFileSelectorRequest::kOpenSeveral;
  DialogRecord dialog(request, "Select", several ? kSeveralBufferSize : kOpenBufferSize);
  if (!several) dialog.record.nMaxFile = MAX_PATH - 1;
  int32_t index = request.typeIndex;
  if (!request.types.empty()) dialog.filter = openFilter(request.types, index);
  splitInitial(request.initialPath, false, dialog.folder, dialog.name);
  dialog.start();
  // The system counts filters from 1. An index of -1 becomes 0, for which the dialog uses the
  // first entry when no custom filter is given.
  dialog.record.nFilterIndex = DWORD(index + 1);
  dialog.record.Flags = OFN_ENABLESIZING | OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST |
                        OFN_HIDEREADONLY | OFN_NOCHANGEDIR |
                        (several ? OFN_ALLOWMULTISELECT : 0);
  if (!GetOpenFileNameA(&dialog.record)) {
    // A cancelled dialog and a failed one, for instance when the selection does not fit the
    // buffer, end the same way, with nothing added to the request.
    CommDlgExtendedError();
    return false;
  }
  int32_t chosenIndex = int32_t(dialog.record.nFilterIndex) - 1;
  // With three types of different extensions, choosing "All Types" returns 4, hence index 3, which
  // equals size() and is reported as -1. Where that entry was not added, "Any Type" has this place
  // and gives -1 too.
  request.typeIndex = chosenIndex == int32_t(request.types.size()) ? -1 : chosenIndex;
  const char* buffer = dialog.file.data();
  std::string first = buffer;
  const char* next = buffer + first.size() + 1;
  // With one file the buffer holds a full path and an empty string follows. With more it holds
  // "C:\Music", "a.wav", "b.wav" and an empty string, which become "C:\Music\a.wav" and
  // "C:\Music\b.wav". A drive root such as "C:\" already has its separator.
  if (!several || !*next) {
    if (!first.empty()) request.chosen.push_back(first);
    return !request.chosen.empty();
  }
  // A folder, then the names, each ended by a NUL, then one more NUL.
  if (first.back() != '\\') first += '\\';
  std::vector<std::string> paths;
  for (; *next; next += std::strlen(next) + 1) paths.push_back(first + next);
  std::sort(paths.begin(), paths.end(), [](const std::string& a, const std::string& b) {
    return lstrcmpiA(a.c_str(), b.c_str()) < 0;
  });
  request.chosen.insert(request.chosen.end(), paths.begin(), paths.end());
  return !request.chosen.empty();
}

// The length test comes first because the subtraction would otherwise point before the text.
// "TAKE.WAV" ends with ".wav" here.
bool endsWithNoCase(const std::string& text, const std::string& end) {
  return text.size() >= end.size() &&
         lstrcmpiA(text.c_str() + text.size() - end.size(), end.c_str()) == 0;
}

std::string applicationName() {
  CmText name;
  if (FProgramLocation* location = FProgramLocation::instance())
    location->getProgramFileName(name);
  std::string text = name.text();
  size_t dot = text.rfind('.');
  if (dot != std::string::npos && dot > 0) text.resize(dot);
  return text;
}

bool runSave(FFileSelectorRequest& request) {
  DialogRecord dialog(request, "Save", MAX_PATH);
  std::vector<size_t> offered;
  dialog.filter = saveFilter(request.types, offered);
  int32_t index = request.typeIndex;
  // With types 1 and 2 offered, typeIndex 2 is found in second place and gives filter index 2. An
  // index of -1 is looked up as type 0, and a type not offered falls back to the first entry.
  auto entry = std::find(offered.begin(), offered.end(), size_t(std::max(index, 0)));
  DWORD filterIndex = entry == offered.end() ? 1 : DWORD(entry - offered.begin() + 1);
  splitInitial(request.initialPath, true, dialog.folder, dialog.name);
  dialog.start();
  dialog.record.nFilterIndex = filterIndex;
  // The system's own overwrite prompt is not requested, because the path can still change after
  // the dialog closes; the question is asked below, about the final name.
  dialog.record.Flags = OFN_ENABLESIZING | OFN_EXPLORER | OFN_HIDEREADONLY | OFN_NOCHANGEDIR;
  if (!GetSaveFileNameA(&dialog.record)) {
    CommDlgExtendedError();
    return false;
  }
  std::string path = dialog.file.data();
  if (path.empty()) return false;
  FNPath link(path.c_str(), FPath::kFile);
  // When a shortcut resolves, saving goes to its target. This precedes the extension step so that
  // the target's name is the one tested.
  if (FNFileSystem::instance().resolveShellLink(&link)) {
    CmText resolved;
    link.getFullPath(resolved);
    path = resolved.text();
  }
  // A filter index of 0 wraps to a huge value, fails the range test and leaves the path as typed.
  // Otherwise the extension is added, not exchanged: "take" becomes "take.wav" and "take.mp3"
  // becomes "take.mp3.wav".
  size_t chosen = dialog.record.nFilterIndex - 1;
  if (chosen < offered.size()) {
    std::string extension = "." + request.types[offered[chosen]].extension;
    if (!endsWithNoCase(path, extension)) path += extension;
  }
  if (GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES) {
    size_t slash = path.find_last_of("\\/");
    std::string question = translateText("Do you want to replace ") +
                           path.substr(slash == std::string::npos ? 0 : slash + 1) + "?";
    std::string caption = applicationName();
    // An answer other than yes ends the request like a cancelled dialog; the save dialog is not
    // shown again.
    if (FModalSeam::instance().alert(question.c_str(), caption.c_str(),
                                     MB_YESNO | MB_ICONEXCLAMATION) != IDYES)
      return false;
  }
  request.chosen.push_back(path);
  return true;
}

// Selects the initial folder once the browser is up.
int CALLBACK browseCallback(HWND dialog, UINT message, LPARAM, LPARAM data) {
  // The data is the address of the caller's start string, which stays valid because the browser
  // call does not return until the dialog closes.
  const std::string& start = *reinterpret_cast<const std::string*>(data);
  if (message == BFFM_INITIALIZED && !start.empty())
    SendMessageA(dialog, BFFM_SETSELECTIONA, TRUE, LPARAM(start.c_str()));
  return 0;
}

bool runFolderBrowser(FFileSelectorRequest& request) {
  std::string title = *request.title ? request.title : translateText("Select directory");
  std::string start, name;
  splitInitial(request.initialPath, false, start, name);
  // "D:" alone means the current folder of that drive; the added separator makes it the root.
  if (!start.empty() && start.back() == ':') start += '\\';
  char display[MAX_PATH] = {};
  BROWSEINFOA info{};
  info.hwndOwner = ownerOf(request);
  info.pszDisplayName = display;
  info.lpszTitle = title.c_str();
  info.ulFlags = BIF_RETURNONLYFSDIRS;
  info.lpfn = &browseCallback;
  info.lParam = LPARAM(&start);
  LPITEMIDLIST item = SHBrowseForFolderA(&info);
  if (!item) return false;
  char path[MAX_PATH] = {};
  // An item without a file system path counts as no choice.
  bool found = SHGetPathFromIDListA(item, path) && *path;
  // The item list belongs to the caller and is freed whether or not a path was found.
  CoTaskMemFree(item);
  if (found) request.chosen.push_back(path);
  return found;
}

}  // namespace

bool runSystemFileSelector(FFileSelectorRequest& request) {
  // Both folder kinds run the same browser. An unknown kind returns false and leaves the request
  // untouched.
  switch (request.kind) {
    case FFileSelectorRequest::kOpen:
    case FFileSelectorRequest::kOpenSeveral: return runOpen(request);
    case FFileSelectorRequest::kSave: return runSave(request);
    case FFileSelectorRequest::kExistingFolder:
    case FFileSelectorRequest::kFolder: return runFolderBrowser(request);
    default: return false;
  }
}

void installSystemFileSelector() { FModalSeam::setSystemSelector(&runSystemFileSelector); }
