/*
 * Exposes the native file system as a component interface: each accessor method turns its
 * component arguments into framework objects, calls the file system object in system_, and maps
 * the answer to a result code. Paths and streams pass through objectOf, which rejects objects of
 * another class, so such arguments end as kInvalidArgument before the disk is touched. New streams
 * and paths leave as interfaces that the caller must release. getFileTime also depends on a shared
 * function pointer, which setCalendarTimeStore has to install first. registerFileSystemHostClasses
 * makes the accessor reachable by id.
 */
#include <windows.h>
#include "framework/base/Text.h"

#include <cctype>
#include <cstring>

#include "framework/base/HostClassRegistry.h"
#include "framework/io/FileStream.h"
#include "framework/io/FileSystem.h"
#include "framework/io/FileSystemInterface.h"
#include "framework/io/Stream.h"

// The two ids differ only in the last digit of their first word; both are registered with the same
// function below.
const FUID FFileSystemInterface::kInterfaceId(0x3C9E5B71, 0x0A4D4E26, 0x9F13B8C2, 0x6D7E0F45);
const FUID FFileSystemInterface::kSecondInterfaceId(0x3C9E5B72, 0x0A4D4E26, 0x9F13B8C2,
                                                    0x6D7E0F45);

namespace {

// Null until setCalendarTimeStore runs; getFileTime answers kResultFalse for as long as it is.
FCalendarTimeStore theTimeStore = nullptr;

// The framework object behind a component interface when it is a kind of `kind`; no reference.
CmObject* objectOf(FUnknown* face, const char* kind) {
  // The static_cast below is unchecked: it relies on this query answering with a CmObject pointer,
  // and only then can isKindOf test the class.
  void* object = nullptr;
  if (!face || face->queryInterface(FUID(), &object) != kResultOk || !object) return nullptr;
  auto* cm = static_cast<CmObject*>(object);
  return cm->isKindOf(kind) ? cm : nullptr;
}

// Returns the base type but accepts only kinds of FNPath; remove() relies on this for its
// downcast.
FPath* pathOf(FPathInterface* face) { return static_cast<FPath*>(objectOf(face, "FNPath")); }
FStream* streamOf(FStreamInterface* face) {
  return static_cast<FStream*>(objectOf(face, "FStream"));
}

FResult status(bool ok) { return ok ? kResultOk : kResultFalse; }

// Hands a new stream out as its interface (the stream's first reference passes on).
FResult handOut(FStream* stream, FStreamInterface** out) {
  // On failure *out is left as it was, so a caller may read it only after kResultOk.
  if (!stream) return kResultFalse;
  // A caller may want the file made or opened but not the stream. The stream is closed here, since
  // nobody else would hold it, and the call still counts as done.
  if (!out) {
    FNFileSystem::instance().closeStream(stream);
    return kResultOk;
  }
  *out = static_cast<FStreamInterface*>(stream);
  return kResultOk;
}

// The file part of a URL ("scheme://host/file"), percent-decoded with backslashes; false for a
// text that is no URL or has no file part.
bool urlFilePart(const char* text, CmText& out) {
  const char* marker = std::strstr(text, "://");
  if (!marker || marker == text) return false;
  // The text before "://" must look like a scheme, so a path that merely contains "://" further
  // on, after a backslash or blank, is not taken for a URL.
  for (const char* p = text; p < marker; ++p)
    if (!std::isalnum(static_cast<unsigned char>(*p)) && *p != '+' && *p != '-' && *p != '.')
      return false;
  const char* file = std::strchr(marker + 3, '/');
  if (!file || !file[1]) return false;
  // "/C:/x" names a drive: the slash before the letter goes.
  if (std::isalpha(static_cast<unsigned char>(file[1])) && (file[2] == ':' || file[2] == '|'))
    ++file;
  out.assign("");
  for (const char* p = file; *p; ++p) {
    char c = *p;
    // The checks run left to right, so p[2] is read only when p[1] is a hex digit and the
    // terminator is never passed. "%41" becomes 4 * 16 + 1 = 65, 'A'; a '%' without two hex digits
    // stays as it is.
    if (c == '%' && hexDigitValue(p[1], -1) >= 0 && hexDigitValue(p[2], -1) >= 0) {
      c = char(hexDigitValue(p[1], -1) * 16 + hexDigitValue(p[2], -1));
      // Skips the two digits; the loop's own step skips the '%'.
      p += 2;
    } else if (c == '/') {
      // Sits in the else branch, so only literal slashes turn into backslashes; one decoded from
      // "%2F" stays '/'.
      c = '\\';
    } else if (c == '|' && p == file + 1) {
      c = ':';
    }
    char one[2] = {c, 0};
    out.append(one, 1);
  }
  return !out.isEmpty();
}

FPathInterface* handOutPath(FNPath* path) { return path ? path->getAccessor() : nullptr; }

}  // namespace

void setCalendarTimeStore(FCalendarTimeStore store) { theTimeStore = store; }

// The accessor has no identity or count of its own: queries and references go to the file system
// object, so holding the accessor holds that object.
FResult FW_COMCALL FFileSystemAccessor::queryInterface(const FUID& id, void** object) {
  return system_->queryInterface(id, object);
}

uint32_t FW_COMCALL FFileSystemAccessor::addRefThunk() { return uint32_t(system_->addRef()); }
uint32_t FW_COMCALL FFileSystemAccessor::releaseThunk() { return uint32_t(system_->release()); }

FResult FW_COMCALL FFileSystemAccessor::createFile(FPathInterface* path, int32_t flags,
                                                   FStreamInterface** stream) {
  FPath* file = pathOf(path);
  if (!file) return kInvalidArgument;
  // Only the low four flag bits get through: 0x13 arrives as 0x3.
  return handOut(system_->createFile(file, uint32_t(flags) & 0xF, nullptr), stream);
}

FResult FW_COMCALL FFileSystemAccessor::openFile(FPathInterface* path, int32_t flags,
                                                 FStreamInterface** stream) {
  FPath* file = pathOf(path);
  if (!file) return kInvalidArgument;
  return handOut(system_->openFile(file, uint32_t(flags) & 0xF, nullptr), stream);
}

FResult FW_COMCALL FFileSystemAccessor::closeStream(FStreamInterface* stream) {
  FStream* object = streamOf(stream);
  if (!object) return kInvalidArgument;
  system_->closeStream(object);
  return kResultOk;
}

FResult FW_COMCALL FFileSystemAccessor::remove(FPathInterface* path) {
  FPath* file = pathOf(path);
  if (!file) return kInvalidArgument;
  // The folder calls work on a copy, so nothing they do to the path object reaches the caller's
  // path. The downcast holds because pathOf lets only kinds of FNPath through.
  FNPath probe(*static_cast<FNPath*>(file));
  return status(system_->folderExists(&probe) ? system_->deleteFolder(&probe, true)
                                              : system_->deleteFile(file));
}

FResult FW_COMCALL FFileSystemAccessor::fileExists(FPathInterface* path, bool* exists) {
  FPath* file = pathOf(path);
  if (!file) return kInvalidArgument;
  bool found = system_->fileExists(file);
  // The out value is optional because the result code carries the same answer.
  if (exists) *exists = found;
  return status(found);
}

FResult FW_COMCALL FFileSystemAccessor::renameFile(FPathInterface* path, const char* newName) {
  FPath* file = pathOf(path);
  if (!file || !newName) return kInvalidArgument;
  return status(system_->renameFile(file, newName));
}

FResult FW_COMCALL FFileSystemAccessor::moveFile(FPathInterface* source,
                                                 FPathInterface* destination,
                                                 bool updateSource) {
  FPath* from = pathOf(source);
  FPath* to = pathOf(destination);
  if (!from || !to) return kInvalidArgument;
  return status(system_->moveFile(from, to, updateSource));
}

FResult FW_COMCALL FFileSystemAccessor::makeValidName(char* text) {
  if (!text) return kInvalidArgument;
  CmText name(text);
  // kResultFalse means the name was already valid, not that the call failed; the caller's buffer
  // is then not written.
  if (!system_->makeValidName(name, '_')) return kResultFalse;
  // Never longer than the caller's text: characters are replaced or the text is cut.
  std::memcpy(text, name.text(), size_t(name.length()) + 1);
  return kResultOk;
}

FResult FW_COMCALL FFileSystemAccessor::pathFromText(const char* text, FPathInterface** path) {
  if (!text || !path) return kInvalidArgument;
  CmText file;
  // Holds the reference made by new. A failed setPath gives it up again; on success nothing is
  // released here and it stays with the path handed out.
  auto* result = new FNPath(FPath::kFile);
  if (!result->setPath(urlFilePart(text, file) ? file.text() : text)) {
    result->release();
    *path = nullptr;
    return kResultFalse;
  }
  *path = result->getAccessor();
  return kResultOk;
}

FResult FW_COMCALL FFileSystemAccessor::fileDialog(bool save, const char* title,
                                                   const FileTypeRecord* type,
                                                   FPathInterface** path) {
  if (!type || !path) return kInvalidArgument;
  FFileType fileType;
  readFileTypeRecord(*type, fileType);
  // A null result from either dialog sets *path to null and yields kResultFalse.
  FNPath* chosen = save ? system_->saveDialogForType(title, fileType, nullptr)
                        : system_->openDialogForType(title, fileType, nullptr);
  *path = handOutPath(chosen);
  return status(chosen != nullptr);
}

FResult FW_COMCALL FFileSystemAccessor::folderExists(FPathInterface* path) {
  FPath* folder = pathOf(path);
  if (!folder) return kInvalidArgument;
  return status(system_->folderExists(folder));
}

FResult FW_COMCALL FFileSystemAccessor::createFolder(FPathInterface* path) {
  FPath* folder = pathOf(path);
  if (!folder) return kInvalidArgument;
  return status(system_->createFolder(folder));
}

FResult FW_COMCALL FFileSystemAccessor::getVolumeSerial(FPathInterface* path, int32_t* serial) {
  FPath* file = pathOf(path);
  if (!file || !serial) return kInvalidArgument;
  *serial = system_->getVolumeSerial(file);
  return kResultOk;
}

FResult FW_COMCALL FFileSystemAccessor::selectFolder(bool create, const char* title,
                                                     FPathInterface* path,
                                                     FPathInterface** chosen) {
  if (!chosen) return kInvalidArgument;
  // The start folder is optional: a null path, or one that is no FNPath, is passed on as null
  // instead of being refused.
  FPath* start = pathOf(path);
  FPath* folder = create ? system_->selectFolder(title, start)
                         : system_->selectExistingFolder(title, start);
  *chosen = folder ? folder->getAccessor() : nullptr;
  return status(folder != nullptr);
}

FResult FW_COMCALL FFileSystemAccessor::getFileTime(FPathInterface* path, int32_t which,
                                                    FUnknown* time) {
  FPath* file = pathOf(path);
  CmObject* target = objectOf(time, "CmTime");
  // The time object is checked by class here, before any disk access; which must be exactly 0 or
  // 1.
  if (!file || !target || (which != 0 && which != 1)) return kInvalidArgument;
  int64_t modified = 0, created = 0;
  if (!system_->getFileTimes(file, &modified, &created) || !theTimeStore) return kResultFalse;
  int64_t local = which == 0 ? created : modified;
  FILETIME fileTime;
  // Splits the 64-bit tick count into halves: 0x01DA000012345678 gives low 0x12345678 and high
  // 0x01DA0000.
  fileTime.dwLowDateTime = DWORD(uint64_t(local));
  fileTime.dwHighDateTime = DWORD(uint64_t(local) >> 32);
  SYSTEMTIME calendar;
  // Splits the time into calendar fields without applying a time zone, so the result is in
  // whatever zone getFileTimes delivers. It fails for values with the top bit set, such as
  // negative ones. Milliseconds are dropped below.
  if (!FileTimeToSystemTime(&fileTime, &calendar)) return kResultFalse;
  return status(theTimeStore(target, calendar.wYear, calendar.wMonth, calendar.wDay,
                             calendar.wHour, calendar.wMinute, calendar.wSecond));
}

FResult FW_COMCALL FFileSystemAccessor::fileDialogWithTypes(const char* /*title*/,
                                                            const FileTypeRecord* types,
                                                            int32_t count, int32_t /*typeIndex*/,
                                                            FPathInterface* /*path*/,
                                                            int32_t /*flags*/, FUnknown** list) {
  if (!list || (count > 0 && !types) || count < 0) return kInvalidArgument;
  // Nothing can be chosen until the file selector and the list component exist.
  *list = nullptr;
  return kResultFalse;
}

namespace {

FUnknown* fileSystemInterface() { return FNFileSystem::instance().getAccessor(); }

}  // namespace

// Either id leads to the accessor of the single FNFileSystem instance, so clients asking by
// different ids share one object.
void registerFileSystemHostClasses() {
  registerClass(FFileSystemInterface::kInterfaceId, &fileSystemInterface);
  registerClass(FFileSystemInterface::kSecondInterfaceId, &fileSystemInterface);
}
