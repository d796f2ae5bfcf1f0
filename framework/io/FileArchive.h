// FFileArchiveNode: an entry of an archive's tree. FFileArchive: an archive file presented as a
// file system (entries by path, entry sub-streams, a cache folder for written, extracted and
// attached files). FFileArchiveIterator, FFileArchiveSubStream. ProgressForwarder /
// OffsetProgress: nested progress of the per-file copies. The path helpers of archives and
// mounts (FVFileSystem.h).
#pragma once

#include <cstdint>
#include <vector>

#include "framework/base/Object.h"
#include "framework/base/Text.h"
#include "framework/io/FileIterator.h"
#include "framework/io/FileSystem.h"
#include "framework/io/Progress.h"
#include "framework/io/Path.h"
#include "framework/io/StreamAdapters.h"
#include "framework/io/VolumeTable.h"

class FConsole;
class FFileArchive;

class ProgressForwarder : public UProgressIndicator {
 public:
  explicit ProgressForwarder(UProgressIndicator* outer) : outer_(outer) {}
  bool isBusy() const override { return outer_ && outer_->isBusy(); }
  bool isAborted() const override { return outer_ && outer_->isAborted(); }
  void enter() override { if (outer_) outer_->enter(); }
  void leave() override { if (outer_) outer_->leave(); }
  void setText(const char* text) override { if (outer_) outer_->setText(text); }
  void setAbortFlag(volatile uint8_t* flag) override { if (outer_) outer_->setAbortFlag(flag); }
  volatile uint8_t* getAbortFlag() const override {
    return outer_ ? outer_->getAbortFlag() : nullptr;
  }
  void setMinimum(int32_t value) override { if (outer_) outer_->setMinimum(value); }
  void setMaximum(int32_t value) override { if (outer_) outer_->setMaximum(value); }
  void setValue(int32_t value) override { if (outer_) outer_->setValue(value); }
  int32_t getValue() const override { return outer_ ? outer_->getValue() : 0; }
  int32_t getDivisor() const override { return outer_ ? outer_->getDivisor() : 1; }
  void setDivisor(int32_t divisor) override { if (outer_) outer_->setDivisor(divisor); }

 protected:
  UProgressIndicator* outer_;
};

// Counts from 0 on top of the outer value it found when made.
class OffsetProgress : public ProgressForwarder {
 public:
  explicit OffsetProgress(UProgressIndicator* outer)
      : ProgressForwarder(outer), base_(outer ? outer->getValue() : 0) {}
  void setValue(int32_t value) override { ProgressForwarder::setValue(base_ + value); }
  int32_t getValue() const override { return ProgressForwarder::getValue() - base_; }
  void setText(const char*) override {}
  void setMinimum(int32_t) override {}
  void setMaximum(int32_t) override {}

 private:
  int32_t base_;
};


class FFileArchiveNode : public CmObject {
  CM_CLASS_NAME(FFileArchiveNode, CmObject)
 public:
  enum : int32_t { kDeleted = 1, kInCache = 2, kDoNotCompress = 4 };

  FFileArchiveNode() = default;
  FFileArchiveNode(const FFileArchiveNode&) = delete;
  FFileArchiveNode& operator=(const FFileArchiveNode&) = delete;
  ~FFileArchiveNode() override;

  virtual bool isFolder() const = 0;
  virtual const char* getName() const = 0;
  virtual void setName(const char* name) = 0;
  virtual int64_t offset() const = 0;
  virtual int64_t size() const = 0;
  virtual int64_t unpackedSize() const = 0;

  // Both nodes, names equal ignoring case, both folders or both files.
  bool isEqual(const CmObject* other) const override;
  // Folders first, then names ignoring case.
  int compare(const CmObject* other) const override;

  void addChild(CmRef<FFileArchiveNode> child);
  // Releases the child when it is one of ours.
  bool removeChild(FFileArchiveNode* child);
  FFileArchiveNode* findChild(const char* name) const;
  FFileArchiveNode* findChildFolder(const char* name) const;
  const std::vector<FFileArchiveNode*>& getChildren() const { return children_; }
  FFileArchiveNode* getParent() const { return parent_; }
  // Files count 1, folders 1 when counted; recursive adds the subtrees; total sums unpacked sizes.
  int32_t countEntries(bool countFolders, bool recursive, int64_t* total) const;
  // "\a\b\" as folder, the node's name, its kind.
  void makePath(FPath& out) const;
  // One line per node, a tab per level.
  void dump(CmTextBase& out, int depth) const;

  int32_t getNodeFlags() const { return nodeFlags_; }
  void setNodeFlags(int32_t flags) { nodeFlags_ = flags; }
  bool hasNodeFlag(int32_t flag) const { return (nodeFlags_ & flag) != 0; }
  FNPath* getCachedFile() const { return cachedFile_; }
  // One reference taken; the previous one released.
  void setCachedFile(FNPath* file);

 private:
  FFileArchiveNode* parent_ = nullptr;
  std::vector<FFileArchiveNode*> children_;  // owned
  int32_t nodeFlags_ = 0;
  FNPath* cachedFile_ = nullptr;
};

class FFileArchive : public FFileSystem, public FVolumeOwner {
  CM_CLASS(FFileArchive, FFileSystem)
 public:
  enum : uint8_t { kPersistentCache = 1, kSeparateHandles = 2 };

  FFileArchive() = default;
  // The path is copied.
  explicit FFileArchive(const FPath* path);
  // One reference on the stream is held.
  explicit FFileArchive(FStream* stream);
  FFileArchive(const FFileArchive&) = delete;
  FFileArchive& operator=(const FFileArchive&) = delete;
  // A non-persistent cache folder is deleted with its contents.
  ~FFileArchive() override;
  CmObject* clone() const override { return new FFileArchive(path_); }

  FStream* createFile(FPath* path, uint32_t flags, uint32_t* error) override;
  FStream* openFile(FPath* path, uint32_t flags, uint32_t* error) override;
  bool closeStream(FStream* stream) override;
  bool deleteFile(FPath* path) override;
  bool fileExists(FPath* path) override;
  bool renameFile(FPath* path, const char* newName) override;
  bool getFileTimes(FPath* path, int64_t* modified, int64_t* created) override;
  int64_t getStreamSize(FStream* stream) override;
  int64_t getFileSize(FPath* path) override;
  FFileIterator* newIterator(FPath* path, int32_t mode) override;
  // Both in the cache: the replacement's cache file takes the target's place and its node goes.
  bool replaceFile(FPath* replacement, FPath* target) override;

  virtual bool build(FPath* /*folder*/, int32_t /*flags*/, UProgressIndicator* /*progress*/,
                     const FUID* /*engineId*/) {
    return false;
  }
  virtual bool open();
  virtual bool save(int32_t /*flags*/, FPath* /*destination*/, UProgressIndicator* /*progress*/) {
    return false;
  }
  virtual void close();
  // Files of the folder beside the archive, named like it without extension, become the
  // cached files of their entries.
  virtual bool attachFolder(bool addMissing);
  virtual bool extractFile(FPath* path, FPath* destination, UProgressIndicator* progress);
  virtual bool extractFolder(FPath* path, FPath* destination, UProgressIndicator* progress);
  virtual bool setEntryFile(FPath* path, FNPath* file);
  virtual FFileArchiveNode* newNode(bool /*isFolder*/) { return nullptr; }
  // A stream of exactly the entry's bytes.
  virtual FStream* openEntry(FFileArchiveNode* node);

  FFileArchiveNode* findNode(FPath* path) const;
  FFileArchiveNode* makeNodes(FPath* path);
  // A new path (the caller releases it), or null when too long.
  FNPath* cachePath(FPath* path, FFileArchiveNode* node);
  FNPath* cacheFolder();
  void dump(CmTextBase& out) const;
  // The same listing written to a console.
  void dump(FConsole& console) const;

  FNPath* getArchivePath() const { return path_; }
  FStream* getArchiveStream() const { return stream_; }
  FFileArchiveNode* getRoot() const { return root_; }
  bool isOpen() const { return stream_ != nullptr; }
  uint8_t getArchiveFlags() const { return archiveFlags_; }
  void setArchiveFlags(uint8_t flags) { archiveFlags_ = flags; }
  int32_t getOpenEntryStreams() const { return openEntries_; }
  void entryStreamOpened();
  void entryStreamClosed();

  // Mounts the archive as the volume named like the archive file (scheme "qrf").
  bool mountVolume();
  bool unmountVolume();
  bool describe(FFileSystem*& fileSystem, CmTextBase& scheme, CmTextBase& volume) override;
  void volumeRemoved() override { mounted_ = false; }

 protected:
  void setRoot(FFileArchiveNode* root);
  bool extractChildren(FFileArchiveNode* node, FNPath& destination, UProgressIndicator* progress,
                       volatile uint8_t* cancel);
  // Copies the entry into its cache file; false when that fails.
  bool copyToCache(FFileArchiveNode* node, FPath* path);

  FNPath* path_ = nullptr;
  FStream* stream_ = nullptr;
  FFileArchiveNode* root_ = nullptr;
  FNPath* cacheFolder_ = nullptr;
  uint8_t archiveFlags_ = 0;
  volatile int32_t openEntries_ = 0;
  bool mounted_ = false;
};

class FFileArchiveIterator : public FFileIterator {
  CM_CLASS_NAME(FFileArchiveIterator, FFileIterator)
 public:
  // The node must outlive the iterator.
  explicit FFileArchiveIterator(FFileArchiveNode* folder) : folder_(folder) {}
  CmObject* clone() const override { return new FFileArchiveIterator(folder_); }
  FPath* current() override;
  FPath* next() override;
  void restart() override { index_ = 0; }

 private:
  FFileArchiveNode* folder_;
  size_t index_ = 0;
  FPath entry_;
};

// A window of its own native stream on the archive file; counted by the archive.
class FFileArchiveSubStream : public FStreamProxy {
  CM_CLASS_NAME(FFileArchiveSubStream, FStreamProxy)
 public:
  // Takes over the caller's reference of the native stream.
  FFileArchiveSubStream(FFileArchive* archive, FStream* native, int64_t start, int64_t length);
  FFileArchiveSubStream(const FFileArchiveSubStream&) = delete;
  ~FFileArchiveSubStream() override;
  CmObject* clone() const override { return nullptr; }

 private:
  FFileArchive* archive_;
  FStream* native_;
};

// Copies every entry of the folder to the same path in the target, sub-folders with their
// contents; stops at the first failure (false).
bool copyFolderContents(FFileSystem& source, FPath* folder, FFileSystem& target,
                        UProgressIndicator* progress);

// A path inside a mount, an archive or a skin: every "\\"- or "/"-separated component of its
// text is a safe entry name (a leading separator names the root); no UNC or drive form.
bool isSafeInnerPath(const char* text);
bool isSafeInnerPath(const FPath& path);
// The entry names of a path: its folder text split at "\\" and "/", then its name.
std::vector<CmText> innerPathNames(const FPath& path);
// Sets up and begins a progress over total bytes (scaled by powers of ten to fit an int32).
void beginByteProgress(UProgressIndicator* progress, int64_t total, volatile uint8_t* cancel);
