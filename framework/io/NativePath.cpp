/*
 * Keeps a Windows path as folder text and name; the full path is the two joined with nothing
 * between, which is why folder text normally ends in a backslash. setPath splits a text into these
 * parts, and getFullPathBuffer joins them for the Windows calls, leaving an empty text when they
 * do not fit. On top of this sit finding a free file name, making a path relative to a folder and
 * resolving it again, and saving it in a binary or an attribute form.
 */
#include "framework/io/Path.h"

#include <windows.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "framework/base/HostClassRegistry.h"
#include "framework/base/Language.h"
#include "framework/base/MetaClass.h"
#include "framework/base/ModalSeam.h"
#include "framework/base/Persistence.h"
#include "framework/io/Defaults.h"
#include "framework/io/FileSystem.h"
#include "framework/io/Stream.h"
#include "framework/io/VolumeTable.h"

CM_REGISTER_CLASS(FNPath, FPath, 0);

namespace {

bool exists(const FNPath& path, bool asFolder) {
  char buffer[FPath::kMaxPath];
  path.getFullPathBuffer(buffer);
  if (!*buffer) return false;
  DWORD attributes = GetFileAttributesA(buffer);
  if (attributes == INVALID_FILE_ATTRIBUTES) return false;
  return !asFolder || (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool ensureFolder(const CmText& folder, bool create) {
  FNPath path(folder.text(), FPath::kFolder);
  if (exists(path, true)) return true;
  if (!create) return false;
  char buffer[FPath::kMaxPath];
  path.getFullPathBuffer(buffer);
  if (!*buffer) return false;
  // Create every missing level from the top.
  for (char* p = buffer + 1; *p; ++p) {
    // A backslash after a drive's colon or after another backslash ends no folder name. For
    // "C:\a\b" the one at index 2 is skipped, the one at index 4 creates "C:\a", and the call
    // after the loop creates "C:\a\b".
    if (*p != '\\' || p[-1] == ':' || p[-1] == '\\') continue;
    *p = '\0';
    // The result is ignored because the call also fails for a level that exists; the exists test
    // at the end decides.
    CreateDirectoryA(buffer, nullptr);
    *p = '\\';
  }
  CreateDirectoryA(buffer, nullptr);
  return exists(path, true);
}

}  // namespace

// ---- Native rules --------------------------------------------------------------------------

bool isNativeRootText(const char* text) {
  // Apart from mounted paths, "C:", "C:\", "\\server\share" and "\\server\share\" are roots. In
  // "\\server\share\a" the backslash after the share is followed by "a", so it is not.
  if (!text) return false;
  if (isMountedPathText(text)) return isVolumeRootText(text);
  size_t n = std::strlen(text);
  if (n < 2) return true;
  if (n == 2) return text[1] == ':';
  if (n == 3) return text[1] == ':' && text[2] == '\\';
  if (text[0] != '\\' || text[1] != '\\') return false;
  // Two backslashes, the server, a backslash and the share name.
  const char* server = text + 2;
  const char* slash = std::strchr(server, '\\');
  if (!slash) return true;
  const char* end = std::strchr(slash + 1, '\\');
  if (!end) return true;
  return end[1] == '\0';
}

// Only the start is looked at: "C:a" counts as absolute, while "\a" does not unless it is a
// mounted path. A longer text beginning with ".." is turned down before the other tests.
bool isNativeAbsoluteFolder(const char* folder) {
  size_t n = folder ? std::strlen(folder) : 0;
  if (n > 2 && folder[0] == '.' && folder[1] == '.') return false;
  if (isMountedPathText(folder)) return true;
  if (n >= 2 && folder[0] == '\\' && folder[1] == '\\') return true;
  return n >= 2 && std::isalpha(static_cast<unsigned char>(folder[0])) && folder[1] == ':';
}

// ---- FNPath --------------------------------------------------------------------------------

FNPath::FNPath(const char* name, const FPath& other, int16_t kind) {
  name_.assign(name);
  kind_ = kind;
  folder_.assign(other.folderText());
  folder_.append(other.getName());
  folder_.append("\\");
}

FNPath::FNPath(const char* fullPath, int16_t kind) {
  kind_ = kind;
  setPath(fullPath);
}

FNPath::FNPath(const char* name, int location, int16_t kind, const char* subfolder, bool create) {
  name_.assign(name);
  kind_ = kind;
  setLocation(location, subfolder, create);
}

FNPath::FNPath(const FNPath& other) : FPath(other), size_(other.size_) {}

FNPath& FNPath::operator=(const FNPath& other) {
  assign(other);
  return *this;
}

void FNPath::assign(const FPath& other) {
  name_.assign(other.getName());
  kind_ = other.getKind();
  fileType_.assign(other.fileType());
  folder_.assign(other.folderText());
}

bool FNPath::isEqual(const CmObject* other) const {
  if (!other || !other->isKindOf("FNPath")) return false;
  auto* path = static_cast<const FNPath*>(other);
  return name_.compare(path->name_, kCaseIgnore) == 0 &&
         folder_.compare(path->folder_, kCaseIgnore) == 0;
}

int FNPath::compare(const CmObject* other) const {
  if (!other || !other->isKindOf("FNPath")) return -1;
  auto* path = static_cast<const FNPath*>(other);
  int result = folder_.compare(path->folder_, kCaseIgnore);
  return result ? result : name_.compare(path->name_, kCaseIgnore);
}

bool FNPath::isAbsolute() const { return isNativeAbsoluteFolder(folder_.text()); }
bool FNPath::isRootText(const char* text) const { return isNativeRootText(text); }

void FNPath::setFullPath(const char* text, int16_t kind) {
  kind_ = kind;
  setPath(text);
}

// buffer must hold kMaxPath characters. Both lengths and the NUL have to fit, so the lengths may
// add up to at most kMaxPath - 1.
void FNPath::getFullPathBuffer(char* buffer) const {
  int folderLength = folder_.length();
  int nameLength = name_.length();
  if (folderLength + nameLength >= kMaxPath) {
    buffer[0] = '\0';
    return;
  }
  std::memcpy(buffer, folder_.text(), size_t(folderLength));
  std::memcpy(buffer + folderLength, name_.text(), size_t(nameLength) + 1);
}

// Splits "D:/a/b/" into folder "D:\a\" and name "b": slashes are turned, the closing one is
// dropped, and the cut comes after the last backslash. A null text changes nothing and succeeds;
// one longer than kMaxWork changes nothing and fails.
bool FNPath::setPath(const char* text) {
  if (!text) return true;
  if (std::strlen(text) > size_t(kMaxWork)) return false;
  char work[kMaxWork + 1];
  std::strcpy(work, text);
  ::replaceChar(work, '/', '\\');
  char* start = work;
  if (std::strlen(start) > 1 && start[0] == '.' && start[1] == '\\') start += 2;
  size_t n = std::strlen(start);
  if (n > 0 && pathTextEndsWith(start, '\\')) start[n - 1] = '\0';
  // The closing backslash is already gone, so "C:\" is stored as "C:", and a root becomes a folder
  // whatever kind was asked for.
  if (isNativeRootText(start)) {
    folder_.assign(start);
    name_.assign("");
    kind_ = kFolder;
    return true;
  }
  const char* last = findLastChar(start, '\\');
  if (last) {
    folder_.assign(start, int(last - start) + 1);
    name_.assign(last + 1);
  } else {
    name_.assign(start);
  }
  return true;
}

// Locations outside 1 to 4 keep the current folder_, which then has to exist or be created; an
// empty one fails in ensureFolder. folder_ is changed step by step, so after a failure it holds
// what was put together so far.
bool FNPath::setLocation(int location, const char* subfolder, bool create) {
  FStandardFolders* folders = FStandardFolders::instance();
  if (!folders) return false;
  if (location >= 1 && location <= 4) {
    CmText folder;
    if (!folders->getFolder(location, folder)) return false;
    if (!pathTextEndsWith(folder.text(), '\\')) folder.append("\\");
    folder_.assign(folder);
  }
  if (!ensureFolder(folder_, create)) return false;
  if (subfolder && *subfolder) {
    folder_.append(subfolder);
    if (!ensureFolder(folder_, create)) return false;
    if (!pathTextEndsWith(folder_.text(), '\\')) folder_.append("\\");
  }
  return true;
}

void FNPath::storeDefault(const char* key) const {
  if (!key || !*key) return;
  CmText full;
  getFullPath(full);
  if (FDefaults* group = FDefaultPool::global().getGroup(kDefaultPathsGroup, 0, true))
    group->setString(key, full.text());
}

// Only name, folder and file type are taken over; kind_ stays as the caller set it, since the
// stored text does not carry it.
bool FNPath::restoreDefault(const char* key) {
  FDefaults* group = FDefaultPool::global().getGroup(kDefaultPathsGroup, 0, true);
  const char* text = group && key ? group->getString(key) : nullptr;
  if (!text || !*text) return false;
  FNPath stored(text, kFile);
  name_.assign(stored.name_);
  folder_.assign(stored.folder_);
  fileType_.assign(stored.fileType_);
  return true;
}

void FNPath::detectFileType(bool sniff) {
  fileType_.clear();
  if (isFolder()) return;
  CmText extension;
  bool hasExtension = getExtension(extension);
  if (hasExtension) {
    if (const FFileType* known = findFileTypeByExtension(extension.text())) {
      fileType_.assign(*known);
      return;
    }
  }
  if (sniff) {
    FNFileSystem& system = FNFileSystem::instance();
    if (FStream* stream = system.openFile(this, 1 | 4, nullptr)) {
      const FFileType* found = detectFileTypeByContent(*stream);
      system.closeStream(stream);
      if (found) {
        fileType_.assign(*found);
        return;
      }
    }
  }
  const char* text = hasExtension ? extension.text() : "???";
  fileType_.setDosType(text);
  fileType_.setUnixType(text);
}

void FNPath::applyFileTypeExtension(bool replace) {
  if (extensionPosition(true) > 0 && fileType_.isValid()) return;
  if (replace) {
    int position = extensionPosition(false);
    if (position > 0) name_.resize(position - 1);
  }
  const CmText& extension = fileType_.getDosType();
  // The name stays within 259 characters with the dot and the extension.
  int limit = kMaxPath - 2 - extension.length();
  if (name_.length() > limit) name_.resize(limit > 0 ? limit : 0);
  name_.append(".");
  name_.append(extension);
}

namespace {

// The number a name's base ends with, or -1.
int trailingNumber(const char* base) {
  size_t n = std::strlen(base);
  size_t i = n;
  while (i > 0 && std::isdigit(static_cast<unsigned char>(base[i - 1]))) --i;
  // More than nine digits are refused because ten could overflow the int that atoi returns;
  // "img007" gives 7.
  if (i == n || n - i > 9) return -1;
  return std::atoi(base + i);
}

}  // namespace

// Sets number to one more than the highest number that ends a matching name: for base "report" a
// file "report-07.txt" gives 8. Returns false when no match ends in a number.
bool FNPath::scanForNumber(const CmText& base, int& number) const {
  CmText pattern(folder_);
  if (!pattern.isEmpty() && !pathTextEndsWith(pattern.text(), '\\')) pattern.append("\\");
  pattern.append("*");
  if (pattern.length() >= kMaxPath) return false;
  WIN32_FIND_DATAA data;
  HANDLE find = FindFirstFileA(pattern.text(), &data);
  if (find == INVALID_HANDLE_VALUE) return false;
  CmText upperBase = upperPathText(base);
  int baseLength = upperBase.length();
  int best = 0;
  do {
    CmText name = upperPathText(data.cFileName);
    bool match = true;
    for (int i = 0; i < baseLength && i < name.length(); ++i) {
      // Only the first baseLength - 3 characters have to agree, so names that differ in the last
      // three, or end early, match as well. Such extra matches can only raise the result.
      if (name.text()[i] != upperBase.text()[i] && i < baseLength - 3) {
        match = false;
        break;
      }
    }
    if (!match) continue;
    FNPath entry(data.cFileName, kFile);
    CmText entryBase;
    entry.getBaseName(entryBase, false);
    int found = trailingNumber(entryBase.text());
    if (found >= 0 && found + 1 > best) best = found + 1;
  } while (FindNextFileA(find, &data));
  FindClose(find);
  number = best;
  return best > 0;
}

// A name that is still free is kept. Otherwise a hyphen and number are added or counted on:
// "report.txt" becomes "report-01.txt", and "report-07.txt" goes on with "report-08.txt".
bool FNPath::makeUnique() {
  if (name_.isEmpty()) name_.assign(translateText("Untitled"));
  bool folder = isFolder();
  if (!exists(*this, folder)) return true;
  CmText extension;
  bool hasExtension = getExtension(extension);
  CmText base;
  getBaseName(base, false);
  if (base.isEmpty()) base.assign("file");
  int number = 1;
  int hyphen = base.findCharReverse('-');
  if (hyphen >= 0 && hyphen + 1 < base.length()) {
    int found = trailingNumber(base.text() + hyphen);
    if (found >= 0 && std::strspn(base.text() + hyphen + 1, "0123456789") ==
                          size_t(base.length() - hyphen - 1)) {
      number = found + 1;
      base.resize(hyphen);
    }
  }
  int limit = hasExtension ? 256 - extension.length() : 257;
  if (number > 100) limit -= 2;
  auto cut = [&] {
    if (limit < 1) limit = 1;
    if (base.length() > limit) base.resize(limit);
  };
  cut();
  // Folders skip the scan and simply count upwards. For a file the first taken candidate triggers
  // one scan: with "report-01.txt" to "report-40.txt" as the only matches, it returns 41 and saves
  // trying the numbers between.
  bool scanned = folder;
  for (;;) {
    CmText candidate;
    if (hasExtension)
      candidate.format("%s-%02d.%s", base.text(), number, extension.text());
    else
      candidate.format("%s-%02d", base.text(), number);
    name_.assign(candidate);
    ++number;
    if (!exists(*this, folder)) return true;
    if (!scanned) {
      scanned = true;
      int found = 0;
      if (scanForNumber(base, found)) {
        number = found;
        if (found > 100) {
          limit -= 2;
          cut();
        }
      }
    }
    // After this failure name_ holds the last candidate tried, not the name it began with.
    if (number > 100000) return false;
  }
}

// ---- Relative paths ------------------------------------------------------------------------

namespace {

// The folder components of a folder text ("D:\a\b\" -> D:, a, b).
std::vector<CmText> components(const char* folder) {
  std::vector<CmText> parts;
  const char* start = folder;
  for (const char* p = folder;; ++p) {
    if (*p == '\\' || *p == '\0') {
      if (p > start) parts.emplace_back(start, int(p - start));
      if (!*p) break;
      start = p + 1;
    }
  }
  return parts;
}

}  // namespace

// For base "D:\a\b" and target "D:\a\c\f.txt" the parts D: and a are common; b left in base gives
// one "..\" and c follows, so the folder is "..\c\" and the name "f.txt". base counts with its own
// name, target only with its folder.
bool FNPath::makeRelative(const FNPath& base, const FNPath& target) {
  if (!base.isFolder() || !target.isAbsolute()) return false;
  // "." stands for the base itself; resolveRelative turns it back into a copy of base.
  if (base.isEqual(&target)) {
    folder_.assign("");
    name_.assign(".");
    kind_ = target.kind_;
    fileType_.assign(target.fileType_);
    return true;
  }
  CmText baseFull;
  base.getFullPath(baseFull);
  std::vector<CmText> from = components(baseFull.text());
  std::vector<CmText> to = components(target.folderText());
  size_t common = 0;
  while (common < from.size() && common < to.size() &&
         from[common].compare(to[common], kCaseIgnore) == 0)
    ++common;
  // On another drive no relative form exists, so the target is copied whole; a true result can
  // therefore mean an absolute path.
  if (common == 0) {
    assign(target);
    return true;
  }
  CmText folder;
  for (size_t i = common; i < from.size(); ++i) folder.append("..\\");
  for (size_t i = common; i < to.size(); ++i) {
    folder.append(to[i]);
    folder.append("\\");
  }
  folder_.assign(folder);
  name_.assign(target.name_);
  kind_ = target.kind_;
  fileType_.assign(target.fileType_);
  return true;
}

bool FNPath::relativeTo(const FNPath& base) {
  if (!isAbsolute()) return false;
  // A copy, because makeRelative writes to this object while it reads the target.
  FNPath target(*this);
  return makeRelative(base, target);
}

int FNPath::countParentSteps() const {
  int steps = 0;
  for (const char* p = folder_.text(); std::strncmp(p, "..\\", 3) == 0; p += 3) ++steps;
  return steps;
}

// Reverses makeRelative: each leading "..\" ascends from a copy of base, then the remaining
// folders and the name are descended into. An absolute path gives null; otherwise the caller owns
// the result and must release it.
FNPath* FNPath::resolveRelative(const FNPath& base) const {
  if (isAbsolute()) return nullptr;
  auto* result = new FNPath(base);
  result->fileType_.assign(fileType_);
  const char* rest = folder_.text();
  while (std::strncmp(rest, "..\\", 3) == 0) {
    result->ascend();
    rest += 3;
  }
  if (name_.compare("..", kCaseExact) == 0) {
    result->ascend();
  } else if (name_.compare(".", kCaseExact) != 0) {
    for (const CmText& part : components(rest)) result->descend(part.text(), kFolder);
    result->descend(name_.text(), kind_);
  }
  return result;
}

bool FNPath::resolveAgainst(const FNPath& base) {
  FNPath* result = resolveRelative(base);
  if (!result) return false;
  assign(*result);
  result->release();
  return true;
}

// ---- Stored forms --------------------------------------------------------------------------

namespace {

// Without the backslash "D:\a" and "b" would join to "D:\ab". An empty folder stays empty, or a
// relative name would turn into one starting with a backslash.
void finishFolder(CmText& folder, const CmText& name) {
  if (!folder.isEmpty() && !name.isEmpty() && !pathTextEndsWith(folder.text(), '\\')) folder.append("\\");
}

}  // namespace

// readBinary depends on this order: name, file type, the path type 1 for backslash text, kind,
// folder.
bool FNPath::writeBinary(FObjectArchive& archive) {
  FBinaryIO* stream = archive.getStream();
  if (!stream) return false;
  name_.writeToStream(*stream);
  fileType_.writeBinary(archive);
  stream->writeInt32(1);
  stream->writeInt16(kind_);
  folder_.writeToStream(*stream);
  return archive.getStatus() == 0;
}

bool FNPath::readBinary(FObjectArchive& archive) {
  FBinaryIO* stream = archive.getStream();
  folder_.assign("");
  if (!stream || !name_.readFromStream(*stream) || !fileType_.readBinary(archive)) return true;
  int32_t pathType = -1;
  stream->readInt32(pathType);
  stream->readInt16(kind_);
  CmText folder;
  // Type 2 is folder text whose forward slashes are turned here. Type 0 gives no folder text: its
  // 2 + 4 + 2 + 32 = 40 bytes are read past and folder_ ends up empty.
  if (pathType == 1 || pathType == 2) {
    folder.readFromStream(*stream);
    if (pathType == 2) folder.replaceChar('/', '\\');
  } else if (pathType == 0) {
    int16_t a;
    int32_t b;
    uint8_t skip[32];
    stream->readInt16(a);
    stream->readInt32(b);
    stream->readInt16(a);
    stream->read(skip, sizeof skip);
  }
  finishFolder(folder, name_);
  folder_.assign(folder);
  return true;
}

bool FNPath::storeState(FAttributeStore& attributes) {
  attributes.setStringRef("Name", name_.text());
  if (!folder_.isEmpty()) attributes.setStringRef("Path", folder_.text());
  if (kind_ != 0) attributes.setInt("Type", kind_);
  if (!isFolder() && fileType_.isValid())
    attributes.setObject("FileType", new FFileType(fileType_), true);
  return true;
}

bool FNPath::restoreState(FAttributeStore& attributes) {
  CmText name;
  if (!attributes.getString("Name", name)) return true;
  name_.assign(name);
  CmText folder;
  attributes.getString("Path", folder);
  int16_t kind = 0;
  attributes.getInt16("Type", kind);
  kind_ = kind;
  // storeState writes no "PathType", so its own records fall back to 1 and are taken as backslash
  // text; any other value has its slashes turned.
  int64_t pathType = 1;
  attributes.getInt64("PathType", pathType);
  if (pathType != 1) folder.replaceChar('/', '\\');
  if (!isFolder()) {
    if (CmObject* type = attributes.getObject("FileType", "FFileType")) {
      fileType_.assign(*static_cast<FFileType*>(type));
      type->release();
    }
  }
  finishFolder(folder, name_);
  folder_.assign(folder);
  return true;
}

// ---- Host classes --------------------------------------------------------------------------

namespace {

// Plain new would throw when memory runs out; this form gives null, which is passed on to the
// caller.
FUnknown* createPath() {
  auto* path = new (std::nothrow) FNPath(FPath::kFile);
  return path ? path->getAccessor() : nullptr;
}

}  // namespace

void registerPathHostClasses() {
  registerClass(FPathInterface::kInterfaceId, &createPath);
  registerClass(FPathInterface::kSecondInterfaceId, &createPath);
}
