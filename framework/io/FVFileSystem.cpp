/*
 * Presents a native folder or an archive as a file system with its own virtual paths. The
 * constructor picks the target once: the shared native file system for a folder, otherwise
 * whatever the opener registered for the file type returns, so handlers must be registered before
 * the mount is built. Path operations map their arguments with toTarget, call the target and drop
 * the mapped paths; chosen folders and iterated entries come back through fromTarget. Without a
 * target, operations fail with null, false or 0.
 */
#include "framework/io/FVFileSystem.h"

#include <vector>

#include "framework/base/MetaClass.h"
#include "framework/io/FileArchive.h"
#include "framework/io/FileStream.h"

CM_REGISTER_CLASS(FVFileSystem, FFileSystem, 0);

namespace {

struct VfsHandler {
  const FFileType* type;
  FVfsOpener opener;
};

// The list is a local static, built on first use, so a registration made during static
// initialisation finds it ready.
std::vector<VfsHandler>& vfsHandlers() {
  static std::vector<VfsHandler> handlers;
  return handlers;
}

}  // namespace

void registerVfsHandler(const FFileType* type, FVfsOpener opener) {
  vfsHandlers().push_back(VfsHandler{type, opener});
}

// Registration order decides: of two handlers with similar types the later one is not reached, so
// a narrower type has to be registered first.
FVfsOpener findVfsOpener(FPath* path) {
  if (!path) return nullptr;
  const FFileType& type = path->getFileType();
  for (const VfsHandler& handler : vfsHandlers())
    if (handler.type && handler.type->isSimilar(type)) return handler.opener;
  return nullptr;
}

// A null or non-native path leaves the object unmounted, and so does a file type without an
// opener; callers find out through isMounted.
FVFileSystem::FVFileSystem(const FPath* path, bool readOnly)
    : mountFlags_(readOnly ? kReadable : kReadable | kWritable) {
  if (!path || !path->isKindOf("FNPath")) return;
  mountPath_ = static_cast<FPath*>(path->clone());
  if (mountPath_->isFolder()) {
    target_ = &FNFileSystem::instance();
    // The destructor releases target_ whichever way it was obtained, so the shared instance needs
    // a reference here; the opener's new object already brings one.
    target_->addRef();
    // Set only for native mounts. A non-null rootFolder_ tells the other methods that paths need
    // the root in front and that the target is the native file system.
    rootFolder_ = static_cast<FNPath*>(mountPath_->clone());
  } else if (FVfsOpener opener = findVfsOpener(mountPath_)) {
    target_ = opener(mountPath_);
  }
}

// Copies share one target, hence the extra reference, but own separate clones of both paths. The
// flags are copied by value, so setWritable on one mount leaves the other alone.
FVFileSystem::FVFileSystem(const FVFileSystem& other)
    : FFileSystem(other),
      mountPath_(other.mountPath_ ? static_cast<FPath*>(other.mountPath_->clone()) : nullptr),
      target_(other.target_),
      rootFolder_(other.rootFolder_ ? static_cast<FNPath*>(other.rootFolder_->clone()) : nullptr),
      mountFlags_(other.mountFlags_) {
  if (target_) target_->addRef();
}

FVFileSystem::~FVFileSystem() {
  if (target_) target_->release();
  if (rootFolder_) rootFolder_->release();
  if (mountPath_) mountPath_->release();
}

void FVFileSystem::setWritable(bool writable) {
  // Only the write bit changes, 3 to 1 or 1 to 3; the read bit survives.
  mountFlags_ = writable ? (mountFlags_ | kWritable) : (mountFlags_ & ~kWritable);
}

FPath* FVFileSystem::toTarget(FPath* path) const {
  // Every mount keeps its paths inside: "..", ".", drive and UNC forms name nothing.
  if (!path || !isSafeInnerPath(*path)) return nullptr;
  // An archive's paths are already relative to the mount, so a clone is enough.
  if (!rootFolder_) return static_cast<FPath*>(path->clone());
  auto* mapped = static_cast<FNPath*>(rootFolder_->clone());
  std::vector<CmText> parts = innerPathNames(*path);
  for (size_t i = 0; i < parts.size(); ++i) {
    bool last = i + 1 == parts.size();
    // With the root C:\data, the file path \a\b.txt descends into a as a folder, then b.txt as a
    // file. Only the last part can be a file.
    mapped->descend(parts[i].text(), last && path->isFile() ? FPath::kFile : FPath::kFolder);
  }
  return mapped;
}

FPath* FVFileSystem::fromTarget(FPath* path) const {
  if (!path) return nullptr;
  if (!rootFolder_) return static_cast<FPath*>(path->clone());
  CmText root, folder;
  rootFolder_->getFullPath(root);
  if (root.length() > 0 && root.text()[root.length() - 1] == '\\') root.removeRange(root.length() - 1, 1);
  folder.assign(path->folderText());
  int at = folder.find(root, -1, kCaseIgnore);
  if (at >= 0) folder.removeRange(at, root.length());
  return new FPath(path->getName(), folder.text(), path->getKind());
}

namespace {

// A path mapped to the target for the length of one call.
struct Mapped {
  Mapped(const FVFileSystem& system, FPath* path) : path(system.toTarget(path)) {}
  ~Mapped() {
    if (path) path->release();
  }
  // A copy would release the same path twice.
  Mapped(const Mapped&) = delete;
  Mapped& operator=(const Mapped&) = delete;
  FPath* path;
};

}  // namespace

namespace {

// The native path of a file stream, or null.
FNPath* nativePathOf(FStream* stream) {
  return stream && stream->isKindOf("FFileStream") ? static_cast<FFileStream*>(stream)->getPath()
                                                  : nullptr;
}

// Streams on native files keep one more reference on their path until closed here.
FStream* holdingPath(FStream* stream) {
  if (FNPath* path = nativePathOf(stream)) path->addRef();
  return stream;
}

}  // namespace

FStream* FVFileSystem::createFile(FPath* path, uint32_t flags, uint32_t* error) {
  // writable is also false without a target, so no separate null check is needed before target_ is
  // used.
  if (!writable()) return nullptr;
  Mapped mapped(*this, path);
  if (!mapped.path) return nullptr;
  return holdingPath(target_->createFile(mapped.path, flags, error));
}

FStream* FVFileSystem::openFile(FPath* path, uint32_t flags, uint32_t* error) {
  if (!target_ || ((flags & FFileStream::kWrite) && !writable())) return nullptr;
  Mapped mapped(*this, path);
  if (!mapped.path) return nullptr;
  return holdingPath(target_->openFile(mapped.path, flags, error));
}

bool FVFileSystem::closeStream(FStream* stream) {
  if (!target_) return false;
  // The path is fetched before closing because the stream may be gone afterwards. The release
  // matches the reference added by holdingPath, so a stream opened through this mount has to be
  // closed through it.
  FNPath* path = nativePathOf(stream);
  const bool closed = target_->closeStream(stream);
  if (path) path->release();
  return closed;
}

bool FVFileSystem::deleteFile(FPath* path) {
  if (!writable()) return false;
  Mapped mapped(*this, path);
  if (!mapped.path) return false;
  return target_->deleteFile(mapped.path);
}

bool FVFileSystem::fileExists(FPath* path) {
  if (!target_) return false;
  Mapped mapped(*this, path);
  if (!mapped.path) return false;
  return target_->fileExists(mapped.path);
}

bool FVFileSystem::renameFile(FPath* path, const char* newName) {
  // A new name is a name: no path that would move the file out of the mount.
  if (!writable() || !isSafeEntryName(newName)) return false;
  Mapped mapped(*this, path);
  if (!mapped.path) return false;
  return target_->renameFile(mapped.path, newName);
}

bool FVFileSystem::moveFile(FPath* source, FPath* destination, bool updateSource) {
  if (!writable()) return false;
  Mapped from(*this, source), to(*this, destination);
  if (!from.path || !to.path) return false;
  return target_->moveFile(from.path, to.path, updateSource);
}

FPath* FVFileSystem::copyFile(FPath* source, FPath* destination, UProgressIndicator* progress,
                              uint32_t* error) {
  if (!target_) return nullptr;
  Mapped from(*this, source), to(*this, destination);
  if (!from.path || !to.path) return nullptr;
  FPath* copied = target_->copyFile(from.path, to.path, progress, error);
  if (!copied) return nullptr;
  // The target may hand back to.path itself, which Mapped releases; only a different object is
  // released here. The caller gets its own virtual destination back, not the mapped path.
  if (copied != to.path) copied->release();
  return destination;
}

bool FVFileSystem::createFolder(FPath* path) {
  if (!writable()) return false;
  Mapped mapped(*this, path);
  if (!mapped.path) return false;
  return target_->createFolder(mapped.path);
}

FPath* FVFileSystem::selectFolder(const char* title, FPath* path) {
  if (!writable()) return nullptr;
  Mapped mapped(*this, path);
  if (!mapped.path) return nullptr;
  FPath* chosen = target_->selectFolder(title, mapped.path);
  if (!chosen) return nullptr;
  FPath* result = fromTarget(chosen);
  chosen->release();
  return result;
}

bool FVFileSystem::replaceFile(FPath* replacement, FPath* target) {
  if (!writable()) return false;
  Mapped from(*this, replacement), to(*this, target);
  if (!from.path || !to.path) return false;
  return target_->replaceFile(from.path, to.path);
}

bool FVFileSystem::getVolumeName(FPath* path, CmTextBase& text) {
  text.assign("");
  if (!target_ || !rootFolder_) return false;
  Mapped mapped(*this, path);
  if (!mapped.path) return false;
  // The cast holds because rootFolder_ is non-null only when target_ is the native instance.
  return static_cast<FNFileSystem*>(target_)->getVolumeName(mapped.path, text);
}

bool FVFileSystem::deleteFolder(FPath* path, bool recursive) {
  if (!writable()) return false;
  Mapped mapped(*this, path);
  if (!mapped.path) return false;
  return target_->deleteFolder(mapped.path, recursive);
}

bool FVFileSystem::getFileTimes(FPath* path, int64_t* modified, int64_t* created) {
  if (!target_) return false;
  Mapped mapped(*this, path);
  if (!mapped.path) return false;
  return target_->getFileTimes(mapped.path, modified, created);
}

int64_t FVFileSystem::getStreamSize(FStream* stream) {
  return target_ ? target_->getStreamSize(stream) : 0;
}

int64_t FVFileSystem::getFileSize(FPath* path) {
  if (!target_) return 0;
  Mapped mapped(*this, path);
  if (!mapped.path) return 0;
  return target_->getFileSize(mapped.path);
}

bool FVFileSystem::makeValidName(CmTextBase& text, char replacement) {
  return target_ ? target_->makeValidName(text, replacement) : false;
}

FFileIterator* FVFileSystem::newIterator(FPath* path, int32_t) {
  // fileExists is false for an unmounted system, so create can use the target without a check.
  if (!fileExists(path)) return nullptr;
  return FVFileIterator::create(this, path);
}

// On success the iterator takes over both inner and start; on failure start is released here.
FVFileIterator* FVFileIterator::create(FVFileSystem* system, FPath* path) {
  FPath* start = system->toTarget(path);
  FFileIterator* inner = start ? system->getTarget()->newIterator(start, 1) : nullptr;
  if (!inner) {
    if (start) start->release();
    return nullptr;
  }
  return new FVFileIterator(system, inner, start);
}

FVFileIterator::FVFileIterator(FVFileSystem* system, FFileIterator* inner, FPath* start)
    : FFileIterator(start), system_(system), inner_(inner), start_(start) {
  system_->addRef();
}

FVFileIterator::~FVFileIterator() {
  // inner_ goes first, while the start path and the system that keeps its target alive are still
  // held.
  inner_->release();
  if (current_) current_->release();
  start_->release();
  system_->release();
}

// The returned path belongs to the iterator and is released by the following next or restart, so a
// caller that keeps it needs its own reference or clone.
FPath* FVFileIterator::next() {
  if (current_) current_->release();
  current_ = nullptr;
  FPath* entry = inner_->next();
  if (entry) current_ = system_->fromTarget(entry);
  return current_;
}

void FVFileIterator::restart() {
  if (current_) current_->release();
  current_ = nullptr;
  inner_->restart();
}
