/*
 * Lists native folders through the system's find calls and, on top of that, walks whole folder
 * trees. The iterator's find record already holds the entry to be handed out: restart() fills it,
 * current() turns it into a path, and next() does the same before asking the system for the
 * following one. The walker keeps a stack of folders still to visit and lists them one at a time,
 * pushing sub-folders as it meets them. A component interface drives the same iterator through an
 * embedded accessor. Returned entries live inside the iterator, so use or copy them before the
 * next call.
 */
#include "framework/io/FileIterator.h"

#include <windows.h>

#include <cstring>
#include <new>

#include "framework/base/HostClassRegistry.h"
#include "framework/base/Language.h"
#include "framework/base/Lists.h"
#include "framework/base/MetaClass.h"
#include "framework/io/FileSystem.h"
#include "framework/io/Stream.h"

CM_REGISTER_CLASS(FFileIterator, CmObject, 0);
CM_REGISTER_CLASS(FNFileIterator, FFileIterator, 0);

FNFileIterator::FNFileIterator() : FFileIterator(nullptr) {}

FNFileIterator::FNFileIterator(FPath* folder, int32_t mode) : FFileIterator(nullptr) {
  init(folder, mode);
}

FNFileIterator::~FNFileIterator() {
  close();
  delete static_cast<WIN32_FIND_DATAA*>(findData_);
  if (heldFolder_) heldFolder_->release();
}

void FNFileIterator::close() {
  if (search_) FindClose(search_);
  search_ = nullptr;
}

// Can be called again on a running iterator: the old search is closed and the record replaced. A
// folder that is null or no FNPath leaves folder_ null, which makes the listing empty rather than
// failing.
void FNFileIterator::init(FPath* folder, int32_t mode) {
  close();
  path_ = folder;
  folder_ = folder && folder->isKindOf("FNPath") ? static_cast<FNPath*>(folder) : nullptr;
  mode_ = mode;
  delete static_cast<WIN32_FIND_DATAA*>(findData_);
  findData_ = new WIN32_FIND_DATAA();
  done_ = false;
  restart();
}

void FNFileIterator::restart() {
  close();
  done_ = false;
  if (!folder_) return;
  char pattern[FPath::kMaxPath + 2];
  folder_->getFullPathBuffer(pattern);
  if (!findChar(pattern, '*')) {
    size_t n = std::strlen(pattern);
    // The second test is for a last byte that equals a backslash without being a separator, such
    // as the trail byte of a double-byte character. "C:\Music" becomes "C:\Music\*", "C:\" becomes
    // "C:\*".
    if (n == 0 || pattern[n - 1] != '\\' || findLastChar(pattern, '\\') != pattern + n - 1)
      std::strcat(pattern, "\\*");
    else
      std::strcat(pattern, "*");
  }
  auto* data = static_cast<WIN32_FIND_DATAA*>(findData_);
  HANDLE search = FindFirstFileA(pattern, data);
  if (search == INVALID_HANDLE_VALUE) {
    done_ = true;
    return;
  }
  search_ = search;
  // The first find call has already loaded an entry, so each skipped name is replaced by the one
  // after it. A folder with nothing else in it ends here with done_ set.
  for (const char* skip : {".", ".."}) {
    if (!done_ && std::strcmp(data->cFileName, skip) == 0) done_ = !FindNextFileA(search_, data);
  }
}

FPath* FNFileIterator::current() {
  if (done_ || !folder_ || !search_) return nullptr;
  auto* data = static_cast<WIN32_FIND_DATAA*>(findData_);
  char name[MAX_PATH];
  std::memcpy(name, data->cFileName, sizeof name);
  name[MAX_PATH - 1] = '\0';
  // Only a name made wholly of capital letters is lowered: "MUSIC" becomes "music", while "MUSIC1"
  // and "A.TXT" stay, as a digit or dot ends the test. Double-byte characters are stepped over and
  // do not count against it.
  bool capitals = *name != '\0';
  for (const char* p = name; *p && capitals; ++p) {
    if (isLeadByte(0, static_cast<uint8_t>(*p)) && p[1]) {
      ++p;
      continue;
    }
    if (!IsCharUpperA(*p) || !IsCharAlphaA(*p)) capitals = false;
  }
  if (capitals) toLowerInPlace(name);
  entry_.assign(*folder_);
  entry_.setFlags(0);
  bool directory = (data->dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  entry_.descend(name, directory ? FPath::kFolder : FPath::kFile);
  entry_.setCachedSize(int32_t(data->nFileSizeLow));
  entry_.setFlags((data->dwFileAttributes & FILE_ATTRIBUTE_HIDDEN) ? 1 : 0);
  const char* dot = findLastChar(name, '.');
  if (dot && CmText(dot).compareN(".lnk", 4, kCaseIgnore) == 0) entry_.setKind(FPath::kLink);
  entry_.detectFileType(false);
  return &entry_;
}

FPath* FNFileIterator::next() {
  if (!search_) return nullptr;
  FPath* entry = current();
  // The entry was copied out of the record, so advancing does not disturb it. On the last one
  // done_ is set, yet the entry is still returned; the call after it gives null.
  if (search_ && !done_)
    done_ = !FindNextFileA(search_, static_cast<WIN32_FIND_DATAA*>(findData_));
  return entry;
}

// ---- FFolderWalker -------------------------------------------------------------------------

FFolderWalker::FFolderWalker(const FNPath& start) : starts_{start} { reset(); }

FFolderWalker::FFolderWalker(const std::vector<FNPath>& starts) : starts_(starts) {
  if (starts_.empty()) startAtDrives(kDriveAll);
  reset();
}

FFolderWalker::FFolderWalker(uint32_t driveMask) {
  startAtDrives(driveMask);
  reset();
}

void FFolderWalker::startAtDrives(uint32_t mask) {
  CmLinkedList drives;
  drives.setOwnership(CmContainer::kOwning);
  FNFileSystem::instance().collectDrives(drives, mask);
  drives.forEach([this](CmObject* drive) {
    starts_.push_back(*static_cast<FNPath*>(drive));
    return true;
  });
}

FFolderWalker::~FFolderWalker() { dropCurrent(); }

// The iterator goes first because it only borrows the folder. Nulling both makes a repeated call
// harmless and tells next() to take another folder.
void FFolderWalker::dropCurrent() {
  if (iterator_) iterator_->release();
  if (folder_) folder_->release();
  iterator_ = nullptr;
  folder_ = nullptr;
}

void FFolderWalker::reset() {
  dropCurrent();
  // Reversed because the back is popped first: starts A, B are stored as B, A. If A holds folders
  // x and y, A is listed to its end, then y, x and finally B.
  pending_.assign(starts_.rbegin(), starts_.rend());
}

FPath* FFolderWalker::next() {
  for (;;) {
    if (!iterator_) {
      if (pending_.empty()) return nullptr;
      FNPath folder = pending_.back();
      pending_.pop_back();
      FNFileSystem& system = FNFileSystem::instance();
      if (!system.folderExists(&folder)) continue;
      folder_ = new FNPath(folder);
      // Through the file system, so that mounted volumes are walked too.
      iterator_ = system.newIterator(folder_, 0);
      if (!iterator_) {
        dropCurrent();
        continue;
      }
    }
    FPath* entry = iterator_->next();
    if (!entry) {
      dropCurrent();
      continue;
    }
    if (entry->isFolder() && entry->isVisible()) {
      char text[FPath::kMaxPath];
      static_cast<FNPath*>(entry)->getFullPathBuffer(text);
      DWORD attributes = GetFileAttributesA(text);
      // Only a folder whose attributes can be read and carry the system bit is not entered; a
      // failed read does not keep it out. The entry itself is returned in either case.
      if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_SYSTEM))
        pending_.push_back(*static_cast<FNPath*>(entry));
    }
    return entry;
  }
}

// ---- the component interface

const FUID FFileIteratorInterface::kClassId(0x7D31C6A5, 0x2E8F4B19, 0xA64D0F3B, 0x58E2C917);

FResult FW_COMCALL FNFileIterator::queryInterface(const FUID& id, void** object) {
  if (object && id == FFileIteratorInterface::kClassId) {
    addRef();
    *object = static_cast<FFileIteratorInterface*>(&accessor_);
    return kResultOk;
  }
  return FFileIterator::queryInterface(id, object);
}

FResult FW_COMCALL FFileIteratorAccessor::queryInterface(const FUID& id, void** object) {
  return iterator_->queryInterface(id, object);
}

uint32_t FW_COMCALL FFileIteratorAccessor::addRefThunk() { return uint32_t(iterator_->addRef()); }
uint32_t FW_COMCALL FFileIteratorAccessor::releaseThunk() {
  return uint32_t(iterator_->release());
}

FResult FW_COMCALL FFileIteratorAccessor::init(FPathInterface* folder, int32_t mode) {
  void* object = nullptr;
  if (!folder || folder->queryInterface(FUID(), &object) != kResultOk || !object ||
      !static_cast<CmObject*>(object)->isKindOf("FNPath"))
    return kInvalidArgument;
  auto* path = static_cast<FPath*>(static_cast<CmObject*>(object));
  // The new path gets its reference before the previous one loses its own, so passing the folder
  // already held cannot destroy it. The release waits until init() has moved the iterator off the
  // old path.
  path->addRef();
  FPath* previous = iterator_->heldFolder_;
  iterator_->init(path, mode);
  iterator_->heldFolder_ = path;
  if (previous) previous->release();
  return kResultOk;
}

FPathInterface* FW_COMCALL FFileIteratorAccessor::next() {
  FPath* entry = iterator_->next();
  return entry ? entry->getAccessor() : nullptr;
}

FResult FW_COMCALL FFileIteratorAccessor::restart() {
  iterator_->restart();
  return kResultOk;
}

namespace {

// The iterator starts without a folder, so next() gives null until init() succeeds.
FUnknown* createFileIterator() {
  auto* iterator = new (std::nothrow) FNFileIterator();
  return iterator ? iterator->getAccessor() : nullptr;
}

}  // namespace

void registerFileIteratorHostClass() {
  registerClass(FFileIteratorInterface::kClassId, &createFileIterator);
}
