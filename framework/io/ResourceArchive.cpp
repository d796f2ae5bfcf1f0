#include "framework/io/ResourceArchive.h"

#include <windows.h>

#include <cstring>
#include <vector>

#include "framework/base/MetaClass.h"
#include "framework/base/ModalSeam.h"
#include "framework/io/Compression.h"
#include "framework/io/ComponentRegistry.h"
#include "framework/io/EncryptionKey.h"
#include "framework/io/FileStream.h"
#include "framework/io/MemoryStream.h"

CM_REGISTER_CLASS(FResourceArchive, FFileArchive, 0);

namespace {

constexpr int32_t kCopyBlock = 65536;
constexpr float kParameter = 0.5f;
constexpr uint32_t kMagicV1 = 'Q' | ('R' << 8) | ('F' << 16) | (uint32_t('F') << 24);
constexpr uint32_t kMagicV2 = 'Q' | ('R' << 8) | ('F' << 16) | (uint32_t('2') << 24);
constexpr uint32_t kMagicV3 = 'Q' | ('R' << 8) | ('F' << 16) | (uint32_t('3') << 24);

struct ExtraMagic {
  uint32_t magic;
  int32_t version;
  bool enabled;
};

std::vector<ExtraMagic>& extraMagics() {
  static std::vector<ExtraMagic> magics;
  return magics;
}

bool alertsEnabled = true;

int32_t trailerSizeOf(int32_t version) { return version == 1 ? 16 : 48; }
// Flags, offset, stored size and a one-byte name at least.
int32_t minimumRecordOf(int32_t version) { return version >= 3 ? 21 : 13; }

bool readSized(FStream& stream, int32_t version, int64_t& value) {
  if (version >= 3) return stream.readInt64(value);
  int32_t small = 0;
  if (!stream.readInt32(small)) return false;
  value = small;
  return true;
}

bool writeSized(FStream& stream, int32_t version, int64_t value) {
  return version >= 3 ? stream.writeInt64(value) : stream.writeInt32(int32_t(value));
}

const FFileType* recogniseHeader(const uint8_t* bytes, int32_t count) {
  if (count < FResourceArchive::kHeaderSize ||
      std::memcmp(bytes, FResourceArchive::kHeader, FResourceArchive::kHeaderSize) != 0)
    return nullptr;
  return &FResourceArchive::getFileType();
}

FFileSystem* openResourceArchive(const FPath* path) {
  auto* archive = new FResourceArchive(path);
  if (archive->open()) return archive;
  archive->release();
  return nullptr;
}

enum class ReadEnd { kFailed, kClosed, kEnded };

}  // namespace

bool FResourceEntry::read(FStream& stream, int32_t version) {
  if (!stream.readInt32(flags_) || !readSized(stream, version, offset_) ||
      !readSized(stream, version, storedSize_))
    return false;
  unpackedSize_ = storedSize_;
  if ((flags_ & kCompressed) && !readSized(stream, version, unpackedSize_)) return false;
  char name[FResourceArchive::kMaxName];
  for (int i = 0; i < FResourceArchive::kMaxName; ++i) {
    if (stream.read(&name[i], 1) != 1) return false;
    if (name[i] == 0) {
      name_.assign(name);
      return true;
    }
  }
  return false;
}

bool FResourceEntry::write(FStream& stream, int32_t version) const {
  bool ok = stream.writeInt32(flags_) && writeSized(stream, version, offset_) &&
            writeSized(stream, version, storedSize_);
  if (ok && (flags_ & kCompressed)) ok = writeSized(stream, version, unpackedSize_);
  return ok && stream.writeText(name_.text(), true) == name_.length() + 1;
}

FResourceArchive::~FResourceArchive() { releaseEngine(); }

uint32_t FResourceArchive::magicOf(int32_t version) {
  for (const ExtraMagic& extra : extraMagics())
    if (extra.enabled && extra.version == version) return extra.magic;
  return version >= 3 ? kMagicV3 : version == 2 ? kMagicV2 : kMagicV1;
}

int32_t FResourceArchive::versionOf(uint32_t magic) {
  if (magic == kMagicV1) return 1;
  if (magic == kMagicV2) return 2;
  if (magic == kMagicV3) return 3;
  for (const ExtraMagic& extra : extraMagics())
    if (extra.magic == magic) return extra.version >= 1 && extra.version <= 3 ? extra.version : 0;
  return 0;
}

void FResourceArchive::registerMagic(uint32_t magic, int32_t version, bool enabled) {
  extraMagics().push_back(ExtraMagic{magic, version, enabled});
}

void FResourceArchive::setAlertsEnabled(bool enabled) { alertsEnabled = enabled; }

const FFileType& FResourceArchive::getFileType() {
  static const FFileType type("Quorvanix Resource File", "QRFF", "qrf", "qrf");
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

bool FResourceArchive::readEntries(FResourceEntry* parent, int32_t& left, int32_t version,
                                   int depth, int64_t directoryEnd, int64_t dataEnd) {
  FStream& stream = *stream_;
  while (left > 0) {
    auto* entry = new FResourceEntry(false);
    bool ok = entry->read(stream, version) && stream.tell() <= directoryEnd;
    --left;
    int32_t flags = entry->getFlags();
    if (ok && std::strcmp(entry->getName(), "..") == 0) {
      entry->release();
      // Closes the folder that is being read; nothing else may carry this name.
      return flags == FResourceEntry::kFolder && depth > 0;
    }
    if (ok) ok = isSafeEntryName(entry->getName());
    if (ok && flags == FResourceEntry::kFolder) {
      ok = depth + 1 < kMaxDepth &&
           readEntries(entry, left, version, depth + 1, directoryEnd, dataEnd);
    } else if (ok) {
      ok = (flags & ~FResourceEntry::kCompressed) == FResourceEntry::kFile &&
           entry->offset() >= kHeaderSize && entry->size() >= 0 &&
           entry->size() <= dataEnd - entry->offset() && entry->unpackedSize() >= 0;
    }
    if (!ok) {
      entry->release();
      return false;
    }
    parent->addChild(entry);
  }
  // Only the root's list ends with the count; a folder's ends with its closing record.
  return depth == 0;
}

bool FResourceArchive::open() {
  close();
  if (!FFileArchive::open()) return false;
  FStream& stream = *stream_;
  stream.setByteSwap(0);
  char header[kHeaderSize];
  int64_t fileSize = stream.seek(0, FStream::seekFromEnd);
  uint32_t magic = 0;
  bool ok = fileSize >= kHeaderSize + 16 && stream.seek(0, FStream::seekFromStart) == 0 &&
            stream.read(header, kHeaderSize) == kHeaderSize &&
            std::memcmp(header, kHeader, kHeaderSize) == 0 &&
            stream.seek(fileSize - 4, FStream::seekFromStart) == fileSize - 4 &&
            stream.readUInt32(magic);
  int32_t version = ok ? versionOf(magic) : 0;
  int32_t trailerSize = trailerSizeOf(version);
  ok = ok && version != 0 && fileSize >= kHeaderSize + trailerSize &&
       stream.seek(fileSize - trailerSize, FStream::seekFromStart) == fileSize - trailerSize;
  char engineText[FUID::kStringSize] = {0};
  if (ok && version >= 2) ok = stream.read(engineText, 32) == 32;
  int32_t directorySize = 0, count = 0, storedTrailer = 0;
  ok = ok && stream.readInt32(directorySize) && stream.readInt32(count) &&
       stream.readInt32(storedTrailer) && storedTrailer == trailerSize;
  int64_t directoryEnd = fileSize - trailerSize;
  int64_t directoryStart = directoryEnd - directorySize;
  ok = ok && directorySize >= 0 && directoryStart >= kHeaderSize && count >= 0 &&
       int64_t(count) * minimumRecordOf(version) <= directorySize;
  if (!ok) {
    close();
    return false;
  }
  FUID engineId;
  if (version >= 2 && engineId.fromString(engineText) && engineId.isValid() &&
      !setCompressionEngine(&engineId)) {
    close();
    if (alertsEnabled)
      FModalSeam::instance().alert(translateText("Resource File Error: Compression not supported!"),
                                   nullptr, MB_OK | MB_ICONERROR);
    return false;
  }
  auto* root = new FResourceEntry(true);
  setRoot(root);
  int32_t left = count;
  ok = stream.seek(directoryStart, FStream::seekFromStart) == directoryStart &&
       readEntries(root, left, version, 0, directoryEnd, directoryStart);
  if (!ok) {
    close();
    return false;
  }
  version_ = version;
  return true;
}

FStream* FResourceArchive::openFile(FPath* path, uint32_t flags, uint32_t* error) {
  if (path && path->isFile() && stream_ && !(flags & FFileStream::kWrite)) {
    auto* node = static_cast<FResourceEntry*>(findNode(path));
    if (node && !node->isFolder() && !node->hasNodeFlag(FFileArchiveNode::kDeleted) &&
        !node->hasNodeFlag(FFileArchiveNode::kInCache) && (node->getFlags() & FResourceEntry::kCompressed)) {
      if (node->offset() < 0 || node->size() <= 0) return nullptr;
      FStream* entry = openEntry(node);
      if (!entry) return nullptr;
      auto* stream = new FCompressionStream(entry, engine_);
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
  if (stream && stream->isKindOf("FCompressionStream")) {
    auto* compressed = static_cast<FCompressionStream*>(stream);
    FStream* inner = compressed->getStream();
    return inner && inner->isKindOf("FStreamProxy") ? compressed->getUncompressedSize() : 0;
  }
  return FFileArchive::getStreamSize(stream);
}

bool FResourceArchive::beginWrite(int32_t flags, const FUID* engineId) {
  close();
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
  ok = finishWrite() && ok;
  if (progress) progress->end();
  return ok;
}

bool FResourceArchive::addFolderContents(FResourceEntry* parent, FPath* folder, int32_t flags,
                                         UProgressIndicator* progress,
                                         volatile uint8_t* cancel) {
  bool ok = true;
  FNFileIterator iterator(folder, 0);
  while (FPath* found = iterator.next()) {
    if (*cancel || (progress && progress->isCancelled())) return false;
    FNPath entryPath;
    entryPath.assign(*found);
    if (entryPath.isFolder()) {
      if (!(flags & kRecurse) || (listener_ && !listener_->accept(&entryPath))) continue;
      auto* child = new FResourceEntry(true);
      child->setName(entryPath.getName());
      bool added = addFolderContents(child, &entryPath, flags, progress, cancel);
      if (!added && *cancel) {
        parent->addChild(child);
        return false;
      }
      ok = ok && added;
      if ((flags & kSkipEmptyFolders) && child->countEntries(false, true, nullptr) == 0) {
        child->release();
      } else {
        parent->addChild(child);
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
    if (child->size() == 0) {
      child->release();
    } else {
      parent->addChild(child);
    }
    if (!added && *cancel) return false;
    ok = ok && added;
  }
  return ok;
}

bool FResourceArchive::addFileData(FStream& source, FResourceEntry* entry,
                                   UProgressIndicator* progress) {
  if (!stream_) return false;
  if (listener_) listener_->willAdd(this, entry);
  bool compress = engine_ && !entry->hasNodeFlag(FFileArchiveNode::kDoNotCompress) &&
                  (engine_->getFlags() == FCompressionEngine::kKeyedEngine ||
                   estimateCompressionRatio(source, engine_, kParameter) < 1.0f);
  source.rewind();
  int64_t offset = stream_->tell();
  entry->setOffset(offset);
  entry->setFlags(entry->getFlags() & ~FResourceEntry::kCompressed);
  if (compress) {
    bool ok = compressStream(source, *stream_, engine_, kParameter, progress);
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
      progress->setValue(int32_t(total / progress->getDivisor()));
      if (progress->isCancelled()) {
        ok = false;
        break;
      }
    }
  }
  entry->setStoredSize(total);
  entry->setUnpackedSize(total);
  return ok;
}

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
  int32_t version = engine_ ? 2 : 1;
  int32_t count = writeEntries(root_, *directory, version);
  int64_t directorySize = directory->getSize();
  if (version >= 2) {
    char id[FUID::kStringSize];
    FUID classId;
    engine_->getClassId(classId);
    classId.toString(id);
    directory->write(id, 32);
  }
  bool ok = directory->writeInt32(int32_t(directorySize)) && directory->writeInt32(count) &&
            directory->writeInt32(trailerSizeOf(version)) &&
            directory->writeUInt32(magicOf(version));
  ok = ok && stream_->write(directory->getBuffer(), directory->getSize()) == directory->getSize();
  directory->release();
  version_ = version;
  return ok;
}

bool FResourceArchive::copyEntriesFrom(FResourceArchive& target, FFileArchiveNode* node,
                                       UProgressIndicator* progress) {
  for (FFileArchiveNode* child : node->getChildren()) {
    if (child->hasNodeFlag(FFileArchiveNode::kDeleted)) continue;
    if (progress && progress->isCancelled()) return false;
    if (child->isFolder()) {
      if (!copyEntriesFrom(target, child, progress)) return false;
      continue;
    }
    auto* entry = static_cast<FResourceEntry*>(child);
    FPath path;
    entry->makePath(path);
    FStream* source = openFile(&path, FFileStream::kRead | FFileStream::kShareRead, nullptr);
    if (!source) {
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
    progress->setCancelFlag(&cancel);
    progress->setText("");
    progress->setMinimum(0);
    progress->setMaximum(root_->countEntries(false, true, nullptr));
    progress->setValue(0);
    progress->begin();
  }
  // The new archive is written beside the file it replaces and put in its place in one step,
  // so that a failure at any point leaves the old file whole.
  FNPath target;
  target.assign(destination && destination->isKindOf("FNPath") ? *destination : *path_);
  FNFileSystem& files = FNFileSystem::instance();
  FReplacingWrite replacing(files, target);
  auto* fresh = new FResourceArchive(replacing.getReplacementPath());
  FUID engineId;
  if (engine_) engine_->getClassId(engineId);
  bool ok = fresh->beginWrite(engine_ ? kCompress : 0, engineId.isValid() ? &engineId : nullptr);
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
    fresh->root_ = nullptr;
    // The write hands the stream on: flushed and closed there, every result checked.
    replacing.takeStream(fresh->stream_);
    fresh->stream_ = nullptr;
  }
  fresh->close();
  fresh->release();
  close();
  if (ok)
    ok = replacing.commit();
  else
    replacing.abandon();
  if (progress) progress->end();
  if (!open()) return false;
  return ok;
}
