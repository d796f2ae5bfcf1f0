/*
 * Serves the entries of an archive as a file system built on a tree of nodes. open supplies the
 * byte stream, findNode turns a path into a node, and openEntry gives a window of the stream at
 * the node's offset. A node flagged kInCache is read and written through a native file instead,
 * which is how entries are created, changed or replaced; kDeleted hides a node but leaves it in
 * the tree. The remaining code attaches loose files, extracts entries to disk and copies folder
 * trees between file systems.
 */
#include "framework/io/FileArchive.h"
#include "framework/io/Console.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "framework/base/Interlocked.h"
#include "framework/base/MetaClass.h"
#include "framework/io/FileStream.h"
#include "framework/io/MemoryStream.h"
#include "framework/io/Progress.h"

CM_REGISTER_CLASS(FFileArchive, FFileSystem, 0);

std::vector<CmText> innerPathNames(const FPath& path) {
  std::vector<CmText> parts;
  const char* folder = path.folderText();
  const char* start = folder;
  for (const char* p = folder;; ++p) {
    // The terminator counts as a separator, so the last part is stored before the loop ends.
    if (*p == '\\' || *p == '/' || *p == 0) {
      if (p > start) parts.emplace_back(start, int(p - start));
      if (*p == 0) break;
      start = p + 1;
    }
  }
  if (path.getName() && *path.getName()) parts.emplace_back(path.getName());
  return parts;
}

namespace {

// Entry names ignore case throughout the tree; lookups and isEqual share this test.
bool equalNames(const char* a, const char* b) { return CmText(a).compare(b, kCaseIgnore) == 0; }

// The divisor that keeps total / divisor within an int32.
int32_t progressDivisor(int64_t total) {
  // A total of 5,000,000,000 exceeds an int32, so the divisor becomes 10 and the scaled total
  // 500,000,000. The bound of 1,000,000,000 stops the loop before another multiplication would
  // overflow the divisor itself.
  int32_t divisor = 1;
  while (total / divisor > INT32_MAX && divisor < 1000000000) divisor *= 10;
  return divisor;
}

}  // namespace

// One refused part refuses the whole path. Empty parts are skipped, so an empty text passes, while
// null does not.
bool isSafeInnerPath(const char* text) {
  if (!text) return false;
  // "\\server" (UNC) and "\\?\" forms name no place inside a mount.
  if ((text[0] == '\\' || text[0] == '/') && (text[1] == '\\' || text[1] == '/')) return false;
  const char* start = text;
  for (const char* p = text;; ++p) {
    if (*p == '\\' || *p == '/' || *p == 0) {
      // The part is copied out because isSafeEntryName takes a terminated string and the part ends
      // at a separator.
      if (p > start && !isSafeEntryName(CmText(start, int(p - start)).text())) return false;
      if (*p == 0) return true;
      start = p + 1;
    }
  }
}

bool isSafeInnerPath(const FPath& path) {
  // A name may still hold "/" separators: each of its parts is checked too.
  const char* name = path.getName();
  return isSafeInnerPath(path.folderText()) && (!name || isSafeInnerPath(name));
}

// The maximum is scaled by the same divisor the indicator is given, so both use one unit. The
// enter at the end has to be matched by a leave from the caller, and cancel has to stay valid
// while the operation runs.
void beginByteProgress(UProgressIndicator* progress, int64_t total, volatile uint8_t* cancel) {
  if (!progress) return;
  int32_t divisor = progressDivisor(total);
  progress->setDivisor(divisor);
  progress->setAbortFlag(cancel);
  progress->setText("");
  progress->setMinimum(0);
  progress->setMaximum(int32_t(total / divisor));
  progress->setValue(0);
  progress->enter();
}

FFileArchiveNode::~FFileArchiveNode() {
  for (FFileArchiveNode* child : children_) child->release();
  if (cachedFile_) cachedFile_->release();
}

// Only kind and name count, not the parent, so entries of the same name in different folders are
// equal.
bool FFileArchiveNode::isEqual(const CmObject* other) const {
  if (!other || !other->isKindOf("FFileArchiveNode")) return false;
  auto* node = static_cast<const FFileArchiveNode*>(other);
  return node->isFolder() == isFolder() && equalNames(node->getName(), getName());
}

// Folders sort before files, and names decide within a kind. The result is reduced to -1, 0 or 1.
int FFileArchiveNode::compare(const CmObject* other) const {
  if (!other || !other->isKindOf("FFileArchiveNode")) return CmObject::compare(other);
  auto* node = static_cast<const FFileArchiveNode*>(other);
  if (node->isFolder() != isFolder()) return isFolder() ? -1 : 1;
  int result = CmText(getName()).compare(node->getName(), kCaseIgnore);
  return result < 0 ? -1 : result > 0 ? 1 : 0;
}

// The list takes over the reference held by child. The link back to the parent is a plain pointer,
// so parent and child do not keep each other alive.
void FFileArchiveNode::addChild(CmRef<FFileArchiveNode> child) {
  child->parent_ = this;
  children_.push_back(child.detach());
}

bool FFileArchiveNode::removeChild(FFileArchiveNode* child) {
  auto at = std::find(children_.begin(), children_.end(), child);
  if (at == children_.end()) return false;
  children_.erase(at);
  // The parent link is cleared before the release, which may destroy the child. A caller that
  // still needs the node must hold a reference of its own.
  child->parent_ = nullptr;
  child->release();
  return true;
}

FFileArchiveNode* FFileArchiveNode::findChild(const char* name) const {
  for (FFileArchiveNode* child : children_)
    if (equalNames(child->getName(), name)) return child;
  return nullptr;
}

// Looks past files, so makeNodes can place a folder next to a file of the same name.
FFileArchiveNode* FFileArchiveNode::findChildFolder(const char* name) const {
  for (FFileArchiveNode* child : children_)
    if (child->isFolder() && equalNames(child->getName(), name)) return child;
  return nullptr;
}

// Sizes are added to total rather than assigned, which lets the recursion share one counter; the
// caller has to set it to 0 first. Files are counted whatever countFolders says.
int32_t FFileArchiveNode::countEntries(bool countFolders, bool recursive, int64_t* total) const {
  int32_t count = 0;
  for (FFileArchiveNode* child : children_) {
    if (child->isFolder()) {
      if (countFolders) ++count;
      if (recursive) count += child->countEntries(countFolders, true, total);
    } else {
      ++count;
      if (total) *total += child->unpackedSize();
    }
  }
  return count;
}

void FFileArchiveNode::makePath(FPath& out) const {
  CmText folder;
  for (const FFileArchiveNode* node = parent_; node && node->parent_; node = node->parent_) {
    folder.insert(0, "\\");
    folder.insert(0, node->getName());
  }
  folder.insert(0, "\\");
  out.setFolder(parent_ ? folder.text() : "");
  out.setName(parent_ ? getName() : "");
  out.setKind(isFolder() ? FPath::kFolder : FPath::kFile);
}

void FFileArchiveNode::dump(CmTextBase& out, int depth) const {
  CmText line;
  out.appendRepeated('\t', depth);
  if (isFolder()) {
    line.format("<%s>\n", *getName() ? getName() : "root");
    out.append(line);
    for (FFileArchiveNode* child : children_) child->dump(out, depth + 1);
  } else {
    line.format("\"%s\" size = %lld Bytes, offset = %lld\n", getName(), (long long)size(),
                (long long)offset());
    out.append(line);
  }
}

void FFileArchiveNode::setCachedFile(FNPath* file) {
  // The new reference is taken before the old one is dropped, so setting the same file again
  // cannot destroy it.
  if (file) file->addRef();
  if (cachedFile_) cachedFile_->release();
  cachedFile_ = file;
}

// Stores its own native copy of the path and opens nothing; open has to be called before entries
// can be read.
FFileArchive::FFileArchive(const FPath* path) {
  if (path) {
    path_ = new FNPath;
    path_->assign(*path);
  }
}

// Without a path the stream stays shared with its creator: close leaves it alone and only the
// destructor drops the reference.
FFileArchive::FFileArchive(FStream* stream) : stream_(stream) {
  if (stream_) stream_->addRef();
}

FFileArchive::~FFileArchive() {
  // Unmounting comes first, while the tree and stream that the manager may still reach exist.
  if (mounted_) unmountVolume();
  FFileArchive::close();
  // For an archive with a path, close has already set stream_ to null, so this concerns only a
  // stream passed to the constructor.
  if (stream_) stream_->release();
  if (cacheFolder_) {
    if (!(archiveFlags_ & kPersistentCache)) FNFileSystem::instance().deleteFolder(cacheFolder_, true);
    cacheFolder_->release();
  }
  if (path_) path_->release();
}

// Takes over the caller's reference; none is added here.
void FFileArchive::setRoot(FFileArchiveNode* root) {
  if (root_) root_->release();
  root_ = root;
}

// With a path, a second call closes the previous stream and opens a new one. Shared reading is
// requested because openEntry may open the same file again while this stream is in use.
bool FFileArchive::open() {
  if (!path_) return stream_ != nullptr;
  if (stream_) FNFileSystem::instance().closeStream(stream_);
  stream_ = FNFileSystem::instance().openFile(path_, FFileStream::kRead | FFileStream::kShareRead,
                                              nullptr);
  return stream_ != nullptr;
}

void FFileArchive::close() {
  if (path_ && stream_) {
    FNFileSystem::instance().closeStream(stream_);
    stream_ = nullptr;
  }
  // The tree goes in both modes, so node pointers obtained earlier are not valid after close
  // unless the holder has a reference.
  setRoot(nullptr);
}

// A path without parts yields the root. Deleted nodes are found too: fileExists and openFile test
// the flag themselves, and createFile relies on finding the node to bring it back. The result
// carries no added reference.
FFileArchiveNode* FFileArchive::findNode(FPath* path) const {
  if (!root_ || !path) return nullptr;
  FFileArchiveNode* node = root_;
  for (const CmText& part : innerPathNames(*path)) {
    node = node->findChild(part.text());
    if (!node) return nullptr;
  }
  return node;
}

FFileArchiveNode* FFileArchive::makeNodes(FPath* path) {
  std::vector<CmText> parts = innerPathNames(*path);
  // Names are checked before anything is created, so a refused path leaves no half-built branch in
  // the tree.
  for (const CmText& part : parts)
    if (!isSafeEntryName(part.text())) return nullptr;
  if (!root_) root_ = newNode(true);
  if (!root_) return nullptr;
  FFileArchiveNode* node = root_;
  // For \a\b\c.txt there are three parts and two folders; for a folder path all three are folders.
  // The min keeps a file path without parts at 0 instead of letting the unsigned subtraction wrap.
  size_t folders = path->isFolder() ? parts.size() : parts.size() - std::min<size_t>(parts.size(), 1);
  for (size_t i = 0; i < folders; ++i) {
    FFileArchiveNode* child = node->findChildFolder(parts[i].text());
    if (!child) {
      child = newNode(true);
      if (!child) return nullptr;
      child->setName(parts[i].text());
      node->addChild(CmRef<FFileArchiveNode>::adopt(child));
    }
    node = child;
  }
  if (path->isFolder() || parts.empty()) return node;
  // The existing node may be a folder of that name, which createFile and replaceFile then refuse.
  if (FFileArchiveNode* existing = node->findChild(parts.back().text())) return existing;
  FFileArchiveNode* file = newNode(false);
  if (!file) return nullptr;
  file->setName(parts.back().text());
  node->addChild(CmRef<FFileArchiveNode>::adopt(file));
  return file;
}

// The folder is created on first use and kept. The pointer returned stays owned by the archive,
// unlike the one from cachePath.
FNPath* FFileArchive::cacheFolder() {
  if (cacheFolder_) return cacheFolder_;
  CmText name("File Archive");
  if (path_) {
    name.assign(path_->getName());
    if (archiveFlags_ & kPersistentCache) {
      CmText full;
      path_->getFullPath(full);
      uint32_t h = 0;
      // The prefix separates archives of the same name in different folders and has to come out
      // the same in each run. For the text ab, h is 97, then 97 * 64 + 98 = 6306, giving (18A2).
      // The remainder stays below 65535, so four hex digits suffice and the prefix fits its 8
      // bytes with the terminator. Another formula would no longer find existing persistent
      // folders.
      for (const unsigned char* p = reinterpret_cast<const unsigned char*>(full.text()); *p; ++p)
        h = (h * 64 + *p) % 65535;
      char prefix[8];
      std::snprintf(prefix, sizeof prefix, "(%04X)", unsigned(h));
      name.insert(0, prefix);
    }
  }
  FNFileSystem::instance().makeValidName(name, '_');
  auto* folder = new FNPath(name.text(), 2, FPath::kFolder, "~Cache", true);
  // A persistent folder must keep its name to be found again; a temporary one must not collide
  // with that of another archive object.
  if (!(archiveFlags_ & kPersistentCache)) folder->makeUnique();
  // On failure cacheFolder_ stays null, so the next call tries again.
  if (!FNFileSystem::instance().createFolder(folder)) {
    folder->release();
    return nullptr;
  }
  cacheFolder_ = folder;
  return cacheFolder_;
}

// The caller releases the result in both cases. A file attached to the node takes precedence;
// otherwise the inner path is put below the cache folder, so \a\b.txt under C:\cache gives
// C:\cache\a\b.txt.
FNPath* FFileArchive::cachePath(FPath* path, FFileArchiveNode* node) {
  if (node && node->getCachedFile()) {
    node->getCachedFile()->addRef();
    return node->getCachedFile();
  }
  FNPath* folder = cacheFolder();
  if (!folder || !path) return nullptr;
  CmText full, inner;
  folder->getFullPath(full);
  path->getFullPath(inner);
  const char* rest = inner.text();
  while (*rest == '\\') ++rest;
  if (full.length() > 0 && full.text()[full.length() - 1] != '\\') full.append("\\");
  full.append(rest);
  // A path that is too long is refused rather than cut, since a cut one would name another file.
  if (full.length() > FPath::kMaxPath) return nullptr;
  return new FNPath(full.text(), path->isFolder() ? FPath::kFolder : FPath::kFile);
}

FStream* FFileArchive::createFile(FPath* path, uint32_t flags, uint32_t* error) {
  if (!path || !path->isFile()) return nullptr;
  FFileArchiveNode* node = findNode(path);
  if (!node) node = makeNodes(path);
  if (!node || node->isFolder()) return nullptr;
  FNPath* cache = cachePath(path, node);
  if (!cache) return nullptr;
  // Clearing kDeleted lets a deleted entry be created again on its old node.
  node->setNodeFlags((node->getNodeFlags() | FFileArchiveNode::kInCache) &
                     ~FFileArchiveNode::kDeleted);
  FStream* stream = FNFileSystem::instance().createFile(cache, flags, error);
  cache->release();
  return stream;
}

// Must run before the node gets kInCache: with the flag set, openFile would read the cache file
// being filled instead of the archive's bytes.
bool FFileArchive::copyToCache(FFileArchiveNode* node, FPath* path) {
  FNPath* cache = cachePath(path, node);
  if (!cache) return false;
  // Read as any reader would, so that a format's decoding applies.
  FStream* source = openFile(path, FFileStream::kRead | FFileStream::kShareRead, nullptr);
  // The cache file is created only once the source is open, so an unreadable entry leaves no empty
  // file behind.
  FStream* target = source ? FNFileSystem::instance().createFile(
                                 cache, FFileStream::kRead | FFileStream::kWrite, nullptr)
                           : nullptr;
  bool ok = source && target && target->copyFrom(*source);
  if (target) FNFileSystem::instance().closeStream(target);
  if (source) closeStream(source);
  cache->release();
  return ok;
}

FStream* FFileArchive::openFile(FPath* path, uint32_t flags, uint32_t* error) {
  if (!path || !path->isFile() || !stream_) return nullptr;
  FFileArchiveNode* node = findNode(path);
  if (!node) {
    // The cache path follows the path's text: it must stay inside the cache folder.
    if (!(archiveFlags_ & kPersistentCache) || !isSafeInnerPath(*path)) return nullptr;
    FNPath* cache = cachePath(path, nullptr);
    if (!cache) return nullptr;
    FStream* stream = nullptr;
    // A persistent cache can hold files that the tree does not list. The disk is asked first, so a
    // lookup for a missing file adds no node.
    if (FNFileSystem::instance().fileExists(cache) && (node = makeNodes(path))) {
      node->setNodeFlags(node->getNodeFlags() | FFileArchiveNode::kInCache);
      stream = FNFileSystem::instance().openFile(cache, flags, error);
    }
    cache->release();
    return stream;
  }
  if (node->hasNodeFlag(FFileArchiveNode::kDeleted) || node->isFolder()) return nullptr;
  // The first open for writing copies the entry out; from then on reads and writes both use the
  // copy. The flag is set only after the copy succeeded, so a failure leaves the entry readable
  // from the archive.
  if ((flags & FFileStream::kWrite) && !node->hasNodeFlag(FFileArchiveNode::kInCache)) {
    if (!copyToCache(node, path)) return nullptr;
    node->setNodeFlags(node->getNodeFlags() | FFileArchiveNode::kInCache);
  }
  if (node->hasNodeFlag(FFileArchiveNode::kInCache)) {
    FNPath* cache = cachePath(path, node);
    if (!cache) return nullptr;
    if (node->getCachedFile()) flags |= FFileStream::kShareRead;
    FStream* stream = FNFileSystem::instance().openFile(cache, flags, error);
    cache->release();
    return stream;
  }
  // An entry of 0 bytes opens as an empty stream.
  if (node->offset() < 0 || node->size() < 0) return nullptr;
  return openEntry(node);
}

FStream* FFileArchive::openEntry(FFileArchiveNode* node) {
  if (!node || !stream_) return nullptr;
  // A window of length 0 would run to the archive's end: an empty entry reads nothing.
  if (node->size() == 0) return new FMemoryStream;
  // With a handle of its own, an entry stream has its own file position and does not disturb
  // others. Without the flag, or without a path to reopen, the proxy works on the shared stream_.
  if ((archiveFlags_ & kSeparateHandles) && path_) {
    FStream* native = FNFileSystem::instance().openFile(
        path_, FFileStream::kRead | FFileStream::kShareRead, nullptr);
    if (!native) return nullptr;
    return new FFileArchiveSubStream(this, native, node->offset(), node->size());
  }
  return new FStreamProxy(stream_, node->offset(), node->size());
}

bool FFileArchive::closeStream(FStream* stream) {
  if (!stream) return false;
  // Native streams come from cache files and go back to the file system that opened them; windows
  // and empty streams are simply released.
  if (stream->isKindOf("FFileStream")) return FNFileSystem::instance().closeStream(stream);
  stream->release();
  return true;
}

bool FFileArchive::deleteFile(FPath* path) {
  FFileArchiveNode* node = findNode(path);
  if (!node) return false;
  if (node->hasNodeFlag(FFileArchiveNode::kInCache)) {
    if (FNPath* cache = cachePath(path, node)) {
      FNFileSystem::instance().deleteFile(cache);
      cache->release();
    }
  }
  // The node stays in the tree as a mark, so the archive's stored entry remains hidden.
  node->setNodeFlags(node->getNodeFlags() | FFileArchiveNode::kDeleted);
  return true;
}

bool FFileArchive::fileExists(FPath* path) {
  FFileArchiveNode* node = findNode(path);
  return node && !node->hasNodeFlag(FFileArchiveNode::kDeleted);
}

bool FFileArchive::renameFile(FPath* path, const char* newName) {
  FFileArchiveNode* node = findNode(path);
  if (!node || node->hasNodeFlag(FFileArchiveNode::kDeleted) || !isSafeEntryName(newName))
    return false;
  node->setName(newName);
  return true;
}

bool FFileArchive::getFileTimes(FPath* path, int64_t* modified, int64_t* created) {
  FFileArchiveNode* node = findNode(path);
  if (!node) return false;
  if (node->hasNodeFlag(FFileArchiveNode::kInCache)) {
    FNPath* cache = cachePath(path, node);
    bool ok = cache && FNFileSystem::instance().getFileTimes(cache, modified, created);
    if (cache) cache->release();
    return ok;
  }
  // An entry outside the cache reports the times of the archive file itself; an archive built from
  // a stream has none to give.
  return path_ && FNFileSystem::instance().getFileTimes(path_, modified, created);
}

int64_t FFileArchive::getStreamSize(FStream* stream) {
  if (!stream) return 0;
  if (stream->isKindOf("FFileStream")) return FNFileSystem::instance().getStreamSize(stream);
  if (stream->isKindOf("FStreamProxy")) return static_cast<FStreamProxy*>(stream)->getLength();
  // The empty memory stream that openEntry makes for a 0-byte entry ends here, and 0 is its
  // length.
  return 0;
}

int64_t FFileArchive::getFileSize(FPath* path) {
  FFileArchiveNode* node = findNode(path);
  if (!node || node->isFolder()) return 0;
  // A cached file may have changed length since it was copied, so the disk is asked rather than
  // the node.
  if (node->hasNodeFlag(FFileArchiveNode::kInCache)) {
    FNPath* cache = cachePath(path, node);
    int64_t size = cache ? FNFileSystem::instance().getFileSize(cache) : 0;
    if (cache) cache->release();
    return size;
  }
  return node->size();
}

bool FFileArchive::replaceFile(FPath* replacement, FPath* target) {
  if (!replacement || !target || !target->isFile()) return false;
  FFileArchiveNode* from = findNode(replacement);
  // The exchange is done between files on disk, so the replacement has to be in the cache already.
  if (!from || from->isFolder() || !from->hasNodeFlag(FFileArchiveNode::kInCache)) return false;
  FFileArchiveNode* to = findNode(target);
  if (!to) to = makeNodes(target);
  if (!to || to->isFolder() || to == from) return false;
  FNPath* fromCache = cachePath(replacement, from);
  FNPath* toCache = cachePath(target, to);
  bool ok = fromCache && toCache && FNFileSystem::instance().replaceFile(fromCache, toCache);
  if (fromCache) fromCache->release();
  if (toCache) toCache->release();
  if (!ok) return false;
  // Flags change only after the disk operation succeeded. kInCache sends later reads to the new
  // file, and clearing kDeleted revives a deleted target.
  to->setNodeFlags((to->getNodeFlags() | FFileArchiveNode::kInCache) & ~FFileArchiveNode::kDeleted);
  from->setCachedFile(nullptr);
  // This may destroy from, so nothing may use it afterwards.
  if (FFileArchiveNode* parent = from->getParent()) parent->removeChild(from);
  return true;
}

FFileIterator* FFileArchive::newIterator(FPath* path, int32_t) {
  if (!fileExists(path)) return nullptr;
  FFileArchiveNode* node = findNode(path);
  // fileExists has already shown that the node is there, so it needs no null check.
  return node->isFolder() ? new FFileArchiveIterator(node) : nullptr;
}

// Files in a folder beside the archive, named after its base name, take the place of entries with
// the same inner path. With addMissing, files unknown to the tree become new entries; otherwise
// they are skipped. True means that the folder exists, even if nothing matched.
bool FFileArchive::attachFolder(bool addMissing) {
  if (!path_) return false;
  CmText base;
  path_->getBaseName(base, false);
  FNPath folder(base.text(), *path_, FPath::kFolder);
  folder.setFolder(path_->folderText());
  if (!FNFileSystem::instance().fileExists(&folder)) return false;
  CmText prefix;
  folder.getFullPath(prefix);
  if (prefix.length() > 0 && prefix.text()[prefix.length() - 1] != '\\') prefix.append("\\");
  FFolderWalker walker(folder);
  while (FPath* entry = walker.next()) {
    if (!entry->isFile()) continue;
    CmText full;
    entry->getFullPath(full);
    if (full.compareN(prefix, prefix.length(), kCaseIgnore) != 0) continue;
    CmText relative("\\");
    relative.append(full.text() + prefix.length());
    FPath inner(relative.text(), FPath::kFile);
    FFileArchiveNode* node = findNode(&inner);
    if (!node && addMissing) node = makeNodes(&inner);
    if (!node) continue;
    FNPath file(full.text(), FPath::kFile);
    // The node keeps a counted reference, which the local file cannot provide, so a heap clone is
    // handed over. After the release the node is its only owner.
    auto* cached = static_cast<FNPath*>(file.clone());
    node->setCachedFile(cached);
    cached->release();
    node->setNodeFlags(node->getNodeFlags() | FFileArchiveNode::kInCache);
  }
  return true;
}

// destination is a folder; the file lands in it under its own name.
bool FFileArchive::extractFile(FPath* path, FPath* destination, UProgressIndicator* progress) {
  if (!path || !path->isFile() || !destination || !destination->isKindOf("FNPath")) return false;
  FNPath target(path->getName(), *destination, FPath::kFile);
  FPath* copied = copyBetweenFileSystems(*this, path, FNFileSystem::instance(), &target, progress,
                                         true, nullptr);
  // The copy may return &target, a local object that must not be released.
  if (copied && copied != &target) copied->release();
  return copied != nullptr;
}

bool FFileArchive::extractChildren(FFileArchiveNode* node, FNPath& destination,
                                   UProgressIndicator* progress, volatile uint8_t* cancel) {
  for (FFileArchiveNode* child : node->getChildren()) {
    // Cancelling counts as success, so callers do not report it as an error; a file copy that
    // fails after the flag is set is treated the same way below.
    if (cancel && *cancel) return true;
    if (child->hasNodeFlag(FFileArchiveNode::kDeleted)) continue;
    if (child->isFolder()) {
      FNPath folder(child->getName(), destination, FPath::kFolder);
      if (!FNFileSystem::instance().createFolder(&folder) ||
          !extractChildren(child, folder, progress, cancel))
        return false;
      continue;
    }
    if (progress) progress->setText(child->getName());
    FPath path;
    child->makePath(path);
    OffsetProgress nested(progress);
    if (!extractFile(&path, &destination, progress ? &nested : nullptr)) return cancel && *cancel;
  }
  return true;
}

bool FFileArchive::extractFolder(FPath* path, FPath* destination, UProgressIndicator* progress) {
  if (!path || !path->isFolder() || !destination || !destination->isKindOf("FNPath")) return false;
  FFileArchiveNode* node = findNode(path);
  if (!node || !node->isFolder()) return false;
  FNPath target;
  target.assign(*destination);
  // Extracting \a\b to C:\out creates C:\out\b, while the nameless root unpacks straight into the
  // destination.
  if (path->getName() && *path->getName()) {
    target = FNPath(path->getName(), *destination, FPath::kFolder);
    if (!FNFileSystem::instance().createFolder(&target)) return false;
  }
  // Handed to the indicator as its abort flag and polled between entries by extractChildren.
  volatile uint8_t cancel = 0;
  int64_t total = 0;
  node->countEntries(false, true, &total);
  beginByteProgress(progress, total, &cancel);
  bool ok = extractChildren(node, target, progress, &cancel);
  // Matches the enter in beginByteProgress, on failure and cancellation too.
  if (progress) progress->leave();
  return ok;
}

// Adds the entry if it is missing. The node takes its own reference to file; with null, the entry
// falls back to its place in the cache folder.
bool FFileArchive::setEntryFile(FPath* path, FNPath* file) {
  if (!path || !path->isFile()) return false;
  FFileArchiveNode* node = findNode(path);
  if (!node) node = makeNodes(path);
  if (!node) return false;
  node->setNodeFlags(node->getNodeFlags() | FFileArchiveNode::kInCache);
  node->setCachedFile(file);
  return true;
}

void FFileArchive::dump(CmTextBase& out) const {
  if (root_) root_->dump(out, 0);
}

void FFileArchive::dump(FConsole& console) const {
  CmText listing;
  dump(listing);
  if (listing.length() > 0) console.write(listing.text());
}

// The counter changes atomically, so entry streams opened and closed on different threads do not
// lose counts.
void FFileArchive::entryStreamOpened() { interlockedIncrement(&openEntries_); }
void FFileArchive::entryStreamClosed() { interlockedDecrement(&openEntries_); }

// fileSystem receives the archive without an added reference.
bool FFileArchive::describe(FFileSystem*& fileSystem, CmTextBase& scheme, CmTextBase& volume) {
  if (!path_ || !root_) return false;
  fileSystem = this;
  scheme.assign("qrf");
  path_->getBaseName(volume, false);
  return !volume.isEmpty();
}

bool FFileArchive::mountVolume() {
  mounted_ = FArchiveManager::instance().mount(this);
  return mounted_;
}

bool FFileArchive::unmountVolume() {
  if (!mounted_) return false;
  bool ok = FArchiveManager::instance().unmount(this);
  // Cleared even when the manager refuses, so the destructor does not try a second time.
  mounted_ = false;
  return ok;
}

// index_ is the number of entries handed out: 0 before the first next. With three children it
// stops at 3, and current keeps giving the third after next has returned null.
FPath* FFileArchiveIterator::current() {
  if (!folder_ || index_ == 0 || index_ > folder_->getChildren().size()) return nullptr;
  return &entry_;
}

FPath* FFileArchiveIterator::next() {
  if (!folder_ || index_ >= folder_->getChildren().size()) return nullptr;
  // One path object is refilled on each step, so a caller that keeps an entry has to clone it.
  folder_->getChildren()[index_++]->makePath(entry_);
  return &entry_;
}

// Takes over the native handle opened for it and closes it on destruction. The archive gets no
// reference, so it has to outlive the stream.
FFileArchiveSubStream::FFileArchiveSubStream(FFileArchive* archive, FStream* native,
                                             int64_t start, int64_t length)
    : FStreamProxy(native, start, length), archive_(archive), native_(native) {
  archive_->entryStreamOpened();
}

FFileArchiveSubStream::~FFileArchiveSubStream() {
  FNFileSystem::instance().closeStream(native_);
  archive_->entryStreamClosed();
}

namespace {

// Source and target use the same virtual path. A folder is created, or accepted if present, before
// its contents are copied, and the first failure ends the walk.
bool copyFolderEntries(FFileSystem& source, FPath* folder, FFileSystem& target,
                       UProgressIndicator* progress) {
  FFileIterator* iterator = source.newIterator(folder, 1);
  if (!iterator) return false;
  bool ok = true;
  iterator->restart();
  while (ok) {
    FPath* entry = iterator->next();
    if (!entry) break;
    // The iterator refills its entry; the copy keeps the path for the nested walk.
    auto* path = static_cast<FPath*>(entry->clone());
    if (path->isFolder()) {
      ok = (target.fileExists(path) || target.createFolder(path)) &&
           copyFolderEntries(source, path, target, progress);
    } else {
      FPath* copied = copyBetweenFileSystems(source, path, target, path, progress, true, nullptr);
      ok = copied != nullptr;
      // The target may return path itself, which is released below; only another object is
      // released here.
      if (copied && copied != path) copied->release();
    }
    path->release();
  }
  iterator->release();
  return ok;
}

}  // namespace

// The recursion lives in copyFolderEntries so that enter and leave run once for the whole tree,
// not once per folder.
bool copyFolderContents(FFileSystem& source, FPath* folder, FFileSystem& target,
                        UProgressIndicator* progress) {
  if (progress) progress->enter();
  const bool ok = copyFolderEntries(source, folder, target, progress);
  if (progress) progress->leave();
  return ok;
}
