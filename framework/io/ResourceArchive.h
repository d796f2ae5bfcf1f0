// FResourceEntry: a directory entry of a resource archive. FResourceArchive: the ".qrf" format
// (header line, file data, directory, trailer) with its reader, builder and rewriter, optional
// compression of each file through an engine. FArchiveListener: what a build or save asks.
#pragma once

#include <cstdint>

#include "framework/base/Text.h"
#include "framework/base/Uid.h"
#include "framework/io/FileArchive.h"
#include "framework/io/Progress.h"
#include "framework/io/ResourceFormat.h"

class FCompressionEngine;
class FMemoryStream;

class FResourceEntry : public FFileArchiveNode {
  CM_CLASS_NAME(FResourceEntry, FFileArchiveNode)
 public:
  enum : int32_t {
    kFolder = FQrfRecord::kFolder,
    kFile = FQrfRecord::kFile,
    kCompressed = FQrfRecord::kCompressed
  };

  explicit FResourceEntry(bool isFolder) { record_.flags = isFolder ? kFolder : kFile; }
  // The record's fields and name copied.
  explicit FResourceEntry(const FQrfRecord& record);
  CmObject* clone() const override { return nullptr; }

  bool isFolder() const override { return (record_.flags & kFolder) != 0; }
  const char* getName() const override { return record_.name.text(); }
  void setName(const char* name) override { record_.name.assign(name); }
  int64_t offset() const override { return record_.offset; }
  int64_t size() const override { return record_.storedSize; }
  int64_t unpackedSize() const override { return record_.unpackedSize; }

  int32_t getFlags() const { return record_.flags; }
  void setFlags(int32_t flags) { record_.flags = flags; }
  void setOffset(int64_t offset) { record_.offset = offset; }
  void setStoredSize(int64_t size) { record_.storedSize = size; }
  void setUnpackedSize(int64_t size) { record_.unpackedSize = size; }

  // One record; false when it is cut short or its name has no terminator within 256 bytes.
  bool read(FStream& stream, int32_t version) { return readQrfRecord(stream, version, record_); }
  bool write(FStream& stream, int32_t version) const {
    return writeQrfRecord(stream, version, record_);
  }

 private:
  FQrfRecord record_;
};

class FArchiveListener {
 public:
  virtual bool accept(FPath* path) = 0;
  virtual void willAdd(FFileArchive* archive, FResourceEntry* entry) = 0;
  // stop is 1 on entry; clearing it goes on with the save.
  virtual void entryUnreadable(FFileArchive* archive, FResourceEntry* entry, uint8_t* stop) = 0;

 protected:
  ~FArchiveListener() = default;
};

class FResourceArchive : public FFileArchive {
  CM_CLASS(FResourceArchive, FFileArchive)
 public:
  static constexpr const char* kHeader = kQrfHeader;
  static constexpr int kHeaderSize = kQrfHeaderSize;
  static constexpr int kMaxDepth = kQrfMaxDepth;
  static constexpr int kMaxName = kQrfMaxName;
  enum : int32_t { kRecurse = 1, kCompress = 2, kSkipEmptyFolders = 4 };

  FResourceArchive() = default;
  explicit FResourceArchive(const FPath* path) : FFileArchive(path) {}
  // Over a stream already open (one reference held), such as a resource in memory.
  explicit FResourceArchive(FStream* stream) : FFileArchive(stream) {}
  ~FResourceArchive() override;
  CmObject* clone() const override { return new FResourceArchive(path_); }

  FStream* openFile(FPath* path, uint32_t flags, uint32_t* error) override;
  int64_t getStreamSize(FStream* stream) override;
  // flags: kRecurse, kCompress (the engine of that id, or the default engine), kSkipEmptyFolders.
  bool build(FPath* folder, int32_t flags, UProgressIndicator* progress,
             const FUID* engineId) override;
  bool open() override;
  // Rewrites the archive beside the file it replaces (the archive's own, or the destination)
  // and replaces that file in one step once the copy is complete, flushed and closed; on any
  // failure the old file stays whole. A damaged entry fails the save.
  bool save(int32_t flags, FPath* destination, UProgressIndicator* progress) override;
  void close() override;
  FFileArchiveNode* newNode(bool isFolder) override { return new FResourceEntry(isFolder); }

  bool beginWrite(int32_t flags, const FUID* engineId);
  void setListener(FArchiveListener* listener) { listener_ = listener; }
  FArchiveListener* getListener() const { return listener_; }
  // The engine of that id, or the default engine; true when one is set.
  bool setCompressionEngine(const FUID* engineId);
  FCompressionEngine* getCompressionEngine() const { return engine_; }
  // Directory and trailer after the data.
  bool finishWrite();
  bool addFileData(FStream& source, FResourceEntry* entry, UProgressIndicator* progress);
  int32_t getVersion() const { return version_; }

  // The registered magic of a version and the version of a magic (0: not an archive).
  static uint32_t magicOf(int32_t version) { return qrfMagicOf(version); }
  static int32_t versionOf(uint32_t magic) { return qrfVersionOf(magic); }
  static void registerMagic(uint32_t magic, int32_t version, bool enabled) {
    registerQrfMagic(magic, version, enabled);
  }
  // The alert "Resource File Error: Compression not supported!" (on unless switched off).
  static void setAlertsEnabled(bool enabled);
  // Registers the ".qrf" file type, its header recogniser and its opener once.
  static const FFileType& getFileType();

 private:
  bool addFolderContents(FResourceEntry* parent, FPath* folder, int32_t flags,
                         UProgressIndicator* progress, volatile uint8_t* cancel);
  bool copyEntriesFrom(FResourceArchive& target, FFileArchiveNode* node,
                       UProgressIndicator* progress);
  int32_t writeEntries(FFileArchiveNode* node, FStream& stream, int32_t version) const;
  void releaseEngine();

  FCompressionEngine* engine_ = nullptr;
  FArchiveListener* listener_ = nullptr;
  int32_t version_ = 0;
};
