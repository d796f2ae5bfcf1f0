// FVFileSystem: a native folder or an archive file mounted under one root, its paths kept
// inside; FVFileIterator; FVfsOpener: per file type, the function that opens an archive.
#pragma once

#include <cstdint>

#include "framework/base/Object.h"
#include "framework/base/Text.h"
#include "framework/io/FileIterator.h"
#include "framework/io/FileSystem.h"
#include "framework/io/Path.h"

class FVFileSystem : public FFileSystem {
  CM_CLASS(FVFileSystem, FFileSystem)
 public:
  enum : uint8_t { kReadable = 1, kWritable = 2 };

  FVFileSystem() = default;
  // A native folder is served by the native file system; any other path is opened by the
  // first handler of its file type.
  FVFileSystem(const FPath* path, bool readOnly);
  FVFileSystem(const FVFileSystem& other);
  FVFileSystem& operator=(const FVFileSystem&) = delete;
  ~FVFileSystem() override;
  CmObject* clone() const override { return new FVFileSystem(*this); }

  virtual bool isMounted() const { return target_ != nullptr; }
  virtual void setWritable(bool writable);
  // New paths the caller releases.
  virtual FPath* toTarget(FPath* path) const;
  virtual FPath* fromTarget(FPath* path) const;

  FStream* createFile(FPath* path, uint32_t flags, uint32_t* error) override;
  FStream* openFile(FPath* path, uint32_t flags, uint32_t* error) override;
  bool closeStream(FStream* stream) override;
  bool deleteFile(FPath* path) override;
  bool fileExists(FPath* path) override;
  bool renameFile(FPath* path, const char* newName) override;
  bool moveFile(FPath* source, FPath* destination, bool updateSource) override;
  FPath* copyFile(FPath* source, FPath* destination, UProgressIndicator* progress,
                  uint32_t* error) override;
  bool createFolder(FPath* path) override;
  // The target's choice mapped back to a virtual path.
  FPath* selectFolder(const char* title, FPath* path) override;
  bool deleteFolder(FPath* path, bool recursive) override;
  bool getFileTimes(FPath* path, int64_t* modified, int64_t* created) override;
  int64_t getStreamSize(FStream* stream) override;
  int64_t getFileSize(FPath* path) override;
  bool makeValidName(CmTextBase& text, char replacement) override;
  FFileIterator* newIterator(FPath* path, int32_t mode) override;
  bool replaceFile(FPath* replacement, FPath* target) override;
  // The native volume's name for a folder mount; empty (false) otherwise.
  bool getVolumeName(FPath* path, CmTextBase& text);

  FFileSystem* getTarget() const { return target_; }

 private:
  bool writable() const { return target_ && (mountFlags_ & kWritable); }

  FPath* mountPath_ = nullptr;
  FFileSystem* target_ = nullptr;
  FNPath* rootFolder_ = nullptr;
  uint8_t mountFlags_ = kReadable | kWritable;
};

class FVFileIterator : public FFileIterator {
  CM_CLASS_NAME(FVFileIterator, FFileIterator)
 public:
  // Null when the target gives no iterator.
  static FVFileIterator* create(FVFileSystem* system, FPath* path);
  FVFileIterator(const FVFileIterator&) = delete;
  ~FVFileIterator() override;
  CmObject* clone() const override { return nullptr; }
  FPath* current() override { return current_; }
  FPath* next() override;
  void restart() override;

 private:
  FVFileIterator(FVFileSystem* system, FFileIterator* inner, FPath* start);

  FVFileSystem* system_;
  FFileIterator* inner_;
  FPath* start_;
  FPath* current_ = nullptr;
};

// A new archive file system for the path, or null.
using FVfsOpener = FFileSystem* (*)(const FPath* path);
void registerVfsHandler(const FFileType* type, FVfsOpener opener);
// The first handler whose type is similar to the path's, or null.
FVfsOpener findVfsOpener(FPath* path);
