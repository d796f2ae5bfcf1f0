/*
 * Reads, builds and rewrites archives that hold the file data first and a directory with its
 * trailer last. Opening turns the directory into a tree of entries; reading looks an entry up
 * there and unpacks it when it was stored compressed. Writing goes through beginWrite, addFileData
 * for each file and then finishWrite, because offsets and sizes are known only once the data is
 * out. A save copies the files into a second archive while updating this archive's own nodes, then
 * closes and opens this archive again. The engine lasts only until close, with which beginWrite
 * starts.
 */
#include "framework/io/ResourceArchive.h"

#include <windows.h>

#include <cstring>
#include <vector>

#include "framework/base/MetaClass.h"
#include "framework/base/ModalSeam.h"
#include "framework/io/Compression.h"
#include "framework/io/ComponentRegistry.h"
#include "framework/io/EncryptionKey.h"
#include "framework/io/FVFileSystem.h"
#include "framework/io/FileStream.h"
#include "framework/io/MemoryStream.h"

CM_REGISTER_CLASS(FResourceArchive, FFileArchive, 0);

namespace {

constexpr int32_t kCopyBlock = 65536;
constexpr float kParameter = 0.5f;
bool alertsEnabled = true;

// A prefix shorter than the 25 header bytes is refused first, so memcmp stays within count.
const FFileType* recogniseHeader(const uint8_t* bytes, int32_t count) {
  if (count < FResourceArchive::kHeaderSize ||
      std::memcmp(bytes, FResourceArchive::kHeader, FResourceArchive::kHeaderSize) != 0)
    return nullptr;
  return &FResourceArchive::getFileType();
}

// The caller gets the reference made here; an archive that does not open is released.
FFileSystem* openResourceArchive(const FPath* path) {
  auto* archive = new FResourceArchive(path);
  if (archive->open()) return archive;
  archive->release();
  return nullptr;
}

// Builds the tree of an archive being opened from the records as they are read.
class TreeBuilder : public FQrfDirectorySink {
 public:
  explicit TreeBuilder(FResourceEntry* root) : folders_{root} {}
  bool folder(const FQrfRecord& record) override {
    auto* entry = new FResourceEntry(record);
    // The parent takes the node over, so the stack can hold plain pointers; later records land in
    // this folder until folderEnd.
    folders_.back()->addChild(CmRef<FFileArchiveNode>::adopt(entry));
    folders_.push_back(entry);
    return true;
  }
  // Does not pop the root: the directory reader refuses a closing record at depth 0 before calling
  // this.
  void folderEnd() override { folders_.pop_back(); }
  bool file(const FQrfRecord& record) override {
    folders_.back()->addChild(CmRef<FFileArchiveNode>::adopt(new FResourceEntry(record)));
    return true;
  }

 private:
  std::vector<FResourceEntry*> folders_;  // the open folders, the root first; not owned
};

}  // namespace

FResourceEntry::FResourceEntry(const FQrfRecord& record) {
  record_.flags = record.flags;
  record_.offset = record.offset;
  record_.storedSize = record.storedSize;
  record_.unpackedSize = record.unpackedSize;
  record_.name.assign(record.name.text());
}

FResourceArchive::~FResourceArchive() { releaseEngine(); }

void FResourceArchive::setAlertsEnabled(bool enabled) { alertsEnabled = enabled; }

const FFileType& FResourceArchive::getFileType() {
  static const FFileType type("Quorvanix Resource File", "QRFF", "qrf", "qrf");
  // The comma expression registers all three while the static is initialised, so once, at the
  // first call; type comes first because its address is handed out.
  static const bool registered = (registerFileType(&type), registerFileTypeDetector(&recogniseHeader),
                                  registerVfsHandler(&type, &openResourceArchive), true);
  (void)registered;
  return type;
}

void FResourceArchive::releaseEngine() {
  if (engine_) engine_->release();
  engine_ = nullptr;
}

bool FResourceArchive::setCompressionEngine(const FUID* engineId) {
  // The old engine goes first, so a false result leaves the archive without one. A null or invalid
  // id asks for the default engine.
  releaseEngine();
  FComponentRegistry& registry = FComponentRegistry::instance();
  CmObject* object = nullptr;
  if (engineId && engineId->isValid()) {
    // The id comes from the file: only a class described as an engine is made.
    FComponentDescription* description = registry.getDescription(*engineId);
    if (!description || !description->getCategory() ||
        std::strcmp(description->getCategory(), FCompressionEngine::kCategory) != 0)
      return false;
    object = registry.createComponent(0, *engineId);
  } else {
    object = FCompressionStream::findDefaultEngine();
  }
  // The cast below is unchecked, so an object of another class is released here and counts as no
  // engine.
  if (object && !object->isKindOf("FCompressionEngine")) {
    object->release();
    object = nullptr;
  }
  engine_ = static_cast<FCompressionEngine*>(object);
  return engine_ != nullptr;
}

void FResourceArchive::close() {
  releaseEngine();
  FFileArchive::close();
  version_ = 0;
}

bool FResourceArchive::open() {
  close();
  if (!FFileArchive::open()) return false;
  FQrfLayout layout;
  if (!readQrfLayout(*stream_, layout)) {
    close();
    return false;
  }
  FUID engineId;
  // Engine text that does not give a valid id does not fail the open; the archive then has no
  // engine, as with version 1.
  if (layout.version >= 2 && engineId.fromString(layout.engineText) && engineId.isValid() &&
      !setCompressionEngine(&engineId)) {
    close();
    if (alertsEnabled)
      showAlert(translateText("Resource File Error: Compression not supported!"));
    return false;
  }
  auto* root = new FResourceEntry(true);
  setRoot(root);
  TreeBuilder builder(root);
  if (!readQrfDirectory(*stream_, layout, builder)) {
    close();
    return false;
  }
  // Set last: version_ stays 0 after close() until the whole directory has been accepted.
  version_ = layout.version;
  return true;
}

FStream* FResourceArchive::openFile(FPath* path, uint32_t flags, uint32_t* error) {
  if (path && path->isFile() && stream_ && !(flags & FFileStream::kWrite)) {
    auto* node = static_cast<FResourceEntry*>(findNode(path));
    // Deleted, cached and plainly stored entries fall through to the base class; only compressed
    // data still in the archive needs the unpacking stream.
    if (node && !node->isFolder() && !node->hasNodeFlag(FFileArchiveNode::kDeleted) &&
        !node->hasNodeFlag(FFileArchiveNode::kInCache) && (node->getFlags() & FResourceEntry::kCompressed)) {
      if (node->offset() < 0 || node->size() <= 0) return nullptr;
      FStream* entry = openEntry(node);
      if (!entry) return nullptr;
      auto* stream = new FCompressionStream(entry, engine_);
      // The compression stream goes on using the entry stream, so only this function's reference
      // is dropped.
      entry->release();
      if (!stream->openForRead(node->unpackedSize())) {
        stream->release();
        return nullptr;
      }
      return stream;
    }
  }
  return FFileArchive::openFile(path, flags, error);
}

int64_t FResourceArchive::getStreamSize(FStream* stream) {
  // A compressed entry reports its unpacked size; a compression stream over anything but an
  // FStreamProxy gives 0.
  if (stream && stream->isKindOf("FCompressionStream")) {
    auto* compressed = static_cast<FCompressionStream*>(stream);
    FStream* inner = compressed->getStream();
    return inner && inner->isKindOf("FStreamProxy") ? compressed->getUncompressedSize() : 0;
  }
  return FFileArchive::getStreamSize(stream);
}

bool FResourceArchive::beginWrite(int32_t flags, const FUID* engineId) {
  close();
  // Must follow close(), which drops any engine set earlier. When none can be had the entries are
  // stored plain and finishWrite picks version 1.
  if (flags & kCompress) setCompressionEngine(engineId);
  if (!path_) return false;
  stream_ = FNFileSystem::instance().createFile(
      path_, FFileStream::kRead | FFileStream::kWrite | FFileStream::kShareRead, nullptr);
  if (!stream_) return false;
  stream_->setByteSwap(0);
  if (stream_->write(kHeader, kHeaderSize) != kHeaderSize) return false;
  setRoot(new FResourceEntry(true));
  return true;
}

bool FResourceArchive::build(FPath* folder, int32_t flags, UProgressIndicator* progress,
                             const FUID* engineId) {
  if (!folder || !beginWrite(flags, engineId)) return false;
  volatile uint8_t cancel = 0;
  if (progress) {
    int64_t total = 0;
    FNFileSystem::instance().countEntries(folder, false, (flags & kRecurse) != 0, &total);
    beginByteProgress(progress, total, &cancel);
  }
  bool ok = addFolderContents(static_cast<FResourceEntry*>(root_), folder, flags, progress,
                              &cancel);
  // finishWrite comes first in the condition so that the directory is written even after a failed
  // or cancelled pass; ok still reports that failure.
  ok = finishWrite() && ok;
  if (progress) progress->leave();
  return ok;
}

// Walks depth first. A file that cannot be opened or added makes the result false, but the walk
// goes on with the next one; a cancel ends it.
bool FResourceArchive::addFolderContents(FResourceEntry* parent, FPath* folder, int32_t flags,
                                         UProgressIndicator* progress,
                                         volatile uint8_t* cancel) {
  bool ok = true;
  FNFileIterator iterator(folder, 0);
  while (FPath* found = iterator.next()) {
    if (*cancel || (progress && progress->isAborted())) return false;
    FNPath entryPath;
    entryPath.assign(*found);
    if (entryPath.isFolder()) {
      // Refusing a folder leaves out everything below it; without kRecurse the listener is not
      // asked about folders.
      if (!(flags & kRecurse) || (listener_ && !listener_->accept(&entryPath))) continue;
      auto* child = new FResourceEntry(true);
      child->setName(entryPath.getName());
      bool added = addFolderContents(child, &entryPath, flags, progress, cancel);
      // On cancel the partly filled folder is still attached, so the directory can list the files
      // already written for it.
      if (!added && *cancel) {
        parent->addChild(CmRef<FFileArchiveNode>::adopt(child));
        return false;
      }
      ok = ok && added;
      // Tested after the recursion, when empty subfolders of child have already been dropped by
      // the same rule.
      if ((flags & kSkipEmptyFolders) && child->countEntries(false, true, nullptr) == 0) {
        child->release();
      } else {
        parent->addChild(CmRef<FFileArchiveNode>::adopt(child));
      }
      continue;
    }
    if (listener_ && !listener_->accept(&entryPath)) continue;
    FStream* source = FNFileSystem::instance().openFile(
        &entryPath, FFileStream::kRead | FFileStream::kShareRead, nullptr);
    if (!source) {
      ok = false;
      continue;
    }
    auto* child = new FResourceEntry(false);
    child->setName(entryPath.getName());
    if (progress) progress->setText(child->getName());
    OffsetProgress nested(progress);
    bool added = addFileData(*source, child, progress ? &nested : nullptr);
    FNFileSystem::instance().closeStream(source);
    // An empty file stored plain has size 0 and gets no record, yet added is true, so leaving it
    // out does not fail the build.
    if (child->size() == 0) {
      child->release();
    } else {
      parent->addChild(CmRef<FFileArchiveNode>::adopt(child));
    }
    if (!added && *cancel) return false;
    ok = ok && added;
  }
  return ok;
}

bool FResourceArchive::addFileData(FStream& source, FResourceEntry* entry,
                                   UProgressIndicator* progress) {
  if (!stream_) return false;
  // Called before the choice below, so a listener can still set kDoNotCompress on the entry.
  if (listener_) listener_->willAdd(this, entry);
  // A keyed engine is used whatever the ratio; another engine only when the estimate is below 1,
  // so 0.9 compresses and 1.0 copies.
  bool compress = engine_ && !entry->hasNodeFlag(FFileArchiveNode::kDoNotCompress) &&
                  (engine_->getFlags() == FCompressionEngine::kKeyedEngine ||
                   estimateCompressionRatio(source, engine_, kParameter) < 1.0f);
  // The estimate works on the same source, so storing has to start again from its beginning.
  source.rewind();
  int64_t offset = stream_->tell();
  entry->setOffset(offset);
  // During a save the entry comes from the old archive and may still carry the flag from there.
  entry->setFlags(entry->getFlags() & ~FResourceEntry::kCompressed);
  if (compress) {
    bool ok = compressStream(source, *stream_, engine_, kParameter, progress);
    // The stored size is how far the output moved: from offset 25 to 425 gives 400. The source's
    // end position gives the unpacked size.
    entry->setStoredSize(stream_->tell() - offset);
    entry->setFlags(entry->getFlags() | FResourceEntry::kCompressed);
    entry->setUnpackedSize(source.tell());
    return ok;
  }
  std::vector<uint8_t> block(kCopyBlock);
  int64_t total = 0;
  bool ok = true;
  for (;;) {
    int64_t got = source.read(block.data(), kCopyBlock);
    if (got < 0) ok = false;  // an entry that cannot be read whole is not stored
    if (got < 1) break;
    int64_t written = stream_->write(block.data(), got);
    if (written > 0) total += written;
    if (written != got) {
      ok = false;
      break;
    }
    if (progress) {
      // The divisor brings a 64-bit byte count into the indicator's 32-bit range: with 1024, one
      // full block gives 64.
      progress->setValue(int32_t(total / progress->getDivisor()));
      if (progress->isAborted()) {
        ok = false;
        break;
      }
    }
  }
  entry->setStoredSize(total);
  entry->setUnpackedSize(total);
  return ok;
}

// Writes each folder, its children and a closing ".." record, the nesting the directory reader
// expects. Closing records count too, so a folder with two files gives 4. A deleted folder is
// skipped with everything in it.
int32_t FResourceArchive::writeEntries(FFileArchiveNode* node, FStream& stream,
                                       int32_t version) const {
  int32_t count = 0;
  for (FFileArchiveNode* child : node->getChildren()) {
    if (child->hasNodeFlag(FFileArchiveNode::kDeleted)) continue;
    static_cast<FResourceEntry*>(child)->write(stream, version);
    ++count;
    if (!child->isFolder()) continue;
    count += writeEntries(child, stream, version);
    FResourceEntry closing(true);
    closing.setName("..");
    closing.write(stream, version);
    ++count;
  }
  return count;
}

bool FResourceArchive::finishWrite() {
  if (!stream_ || !root_) return false;
  auto* directory = new FMemoryStream;
  directory->setByteSwap(0);
  // Having an engine decides the version, even if no entry ended up compressed, because a version
  // 1 trailer has no room for its id.
  int32_t version = engine_ ? 2 : 1;
  int32_t count = writeEntries(root_, *directory, version);
  // Taken before the trailer joins the same buffer: 40 bytes of records with a version 2 trailer
  // make one write of 88 bytes but a stated size of 40.
  int64_t directorySize = directory->getSize();
  char id[FUID::kStringSize] = {0};
  if (version >= 2) {
    FUID classId;
    engine_->getClassId(classId);
    classId.toString(id);
  }
  bool ok = writeQrfTrailer(*directory, version, directorySize, count, id);
  ok = ok && stream_->write(directory->getBuffer(), directory->getSize()) == directory->getSize();
  directory->release();
  version_ = version;
  return ok;
}

// Copies this archive's files into target but updates this archive's own nodes, which afterwards
// hold offsets in the new file. Each source is therefore opened before its entry is overwritten.
// Compressed files come out of openFile unpacked and go through the target's own choice of storage
// again.
bool FResourceArchive::copyEntriesFrom(FResourceArchive& target, FFileArchiveNode* node,
                                       UProgressIndicator* progress) {
  for (FFileArchiveNode* child : node->getChildren()) {
    if (child->hasNodeFlag(FFileArchiveNode::kDeleted)) continue;
    if (progress && progress->isAborted()) return false;
    if (child->isFolder()) {
      if (!copyEntriesFrom(target, child, progress)) return false;
      continue;
    }
    auto* entry = static_cast<FResourceEntry*>(child);
    FPath path;
    entry->makePath(path);
    FStream* source = openFile(&path, FFileStream::kRead | FFileStream::kShareRead, nullptr);
    if (!source) {
      // With no listener stop keeps its 1 and the save fails.
      uint8_t stop = 1;
      if (listener_) listener_->entryUnreadable(this, entry, &stop);
      if (stop) return false;
      // Left out of the new directory: its bytes are not in the new file.
      entry->setNodeFlags(entry->getNodeFlags() | FFileArchiveNode::kDeleted);
      continue;
    }
    if (progress) {
      CmText text;
      text.format(translateFormatText("Adding File: %s..."), entry->getName());
      progress->setText(text.text());
    }
    // Progress moves one step per file, so no indicator is passed on and a cancel takes effect
    // between files.
    bool added = target.addFileData(*source, entry, nullptr);
    closeStream(source);
    if (progress) progress->advance(1);
    if (!added) return false;
  }
  return true;
}

bool FResourceArchive::save(int32_t flags, FPath* destination, UProgressIndicator* progress) {
  if (!path_ || !stream_ || !root_) return false;
  if ((flags & kCompress) && !engine_) setCompressionEngine(nullptr);
  volatile uint8_t cancel = 0;
  if (progress) {
    progress->setAbortFlag(&cancel);
    progress->setText("");
    progress->setMinimum(0);
    progress->setMaximum(root_->countEntries(false, true, nullptr));
    progress->setValue(0);
    progress->enter();
  }
  // The new archive is written beside the file it replaces and put in its place in one step,
  // so that a failure at any point leaves the old file whole.
  FNPath target;
  // Only an FNPath counts as a destination; otherwise the archive's own file is replaced.
  target.assign(destination && destination->isKindOf("FNPath") ? *destination : *path_);
  FNFileSystem& files = FNFileSystem::instance();
  FReplacingWrite replacing(files, target);
  auto* fresh = new FResourceArchive(replacing.getReplacementPath());
  FUID engineId;
  if (engine_) engine_->getClassId(engineId);
  bool ok = fresh->beginWrite(engine_ ? kCompress : 0, engineId.isValid() ? &engineId : nullptr);
  // beginWrite made the new engine from the id alone, so the key has to be copied before the first
  // entry is written.
  if (ok && engine_ && engine_->getFlags() == FCompressionEngine::kKeyedEngine && fresh->engine_) {
    auto* key = new FEncryptionKey;
    engine_->getKey(*key);
    fresh->engine_->setKey(*key);
    key->release();
  }
  fresh->listener_ = listener_;
  ok = ok && copyEntriesFrom(*fresh, root_, progress);
  fresh->listener_ = nullptr;
  if (fresh->isOpen()) {
    FFileArchiveNode* ownTree = root_;
    fresh->setRoot(ownTree);  // borrowed for the directory
    ok = fresh->finishWrite() && ok;
    // Detached before fresh->close(), because the tree still belongs to this archive.
    fresh->root_ = nullptr;
    // The write hands the stream on: flushed and closed there, every result checked.
    replacing.takeStream(fresh->stream_);
    fresh->stream_ = nullptr;
  }
  fresh->close();
  fresh->release();
  // Windows does not replace a file that is held open without delete sharing, so this archive lets
  // go of its stream before the commit.
  close();
  if (ok)
    ok = replacing.commit();
  else
    replacing.abandon();
  if (progress) progress->leave();
  // Rebuilds the tree from path_, since the copy changed its offsets. A failure here gives false
  // even after a good commit.
  if (!open()) return false;
  return ok;
}
