// FFileIterator: lists the entries of a folder. FNFileIterator: a native folder through the
// system's find calls. FFolderWalker: every entry below some start folders, depth-first.
#pragma once

#include <cstdint>
#include <vector>

#include "framework/base/Object.h"
#include "framework/io/Path.h"

class FNFileIterator;

class FFileIteratorInterface : public FUnknown {
 public:
  static const FUID kClassId;

  // E_INVALIDARG when the path is missing or no FNPath; the iterator keeps a reference to it.
  virtual FResult FW_COMCALL init(FPathInterface* folder, int32_t mode) = 0;
  // The entry's interface (rewritten by the next call, no reference added), or null at the end.
  virtual FPathInterface* FW_COMCALL next() = 0;
  virtual FResult FW_COMCALL restart() = 0;

 protected:
  ~FFileIteratorInterface() = default;
};

// The accessor inside a native iterator: shares the iterator's reference count.
class FFileIteratorAccessor final : public FFileIteratorInterface {
 public:
  explicit FFileIteratorAccessor(FNFileIterator* iterator) : iterator_(iterator) {}
  FFileIteratorAccessor(const FFileIteratorAccessor&) = delete;
  FFileIteratorAccessor& operator=(const FFileIteratorAccessor&) = delete;

  FResult FW_COMCALL queryInterface(const FUID& id, void** object) override;
  uint32_t FW_COMCALL addRefThunk() override;
  uint32_t FW_COMCALL releaseThunk() override;
  FResult FW_COMCALL init(FPathInterface* folder, int32_t mode) override;
  FPathInterface* FW_COMCALL next() override;
  FResult FW_COMCALL restart() override;

 private:
  FNFileIterator* iterator_;
};

class FFileIterator : public CmObject {
  CM_CLASS(FFileIterator, CmObject)
 public:
  explicit FFileIterator(FPath* path = nullptr) : path_(path) {}
  CmObject* clone() const override { return new FFileIterator(path_); }

  // The entry at the position; next also moves past it. Null at the end. The entry belongs to
  // the iterator and is rewritten by the following call.
  virtual FPath* current() { return nullptr; }
  virtual FPath* next() { return nullptr; }
  virtual void restart() {}
  FPath* getPath() const { return path_; }

 protected:
  FPath* path_;  // borrowed
};

class FNFileIterator : public FFileIterator {
  CM_CLASS(FNFileIterator, FFileIterator)
 public:
  FNFileIterator();
  // The folder must outlive the iterator. mode is kept; the native listing ignores it.
  FNFileIterator(FPath* folder, int32_t mode);
  FNFileIterator(const FNFileIterator& other) = delete;
  ~FNFileIterator() override;
  CmObject* clone() const override { return new FNFileIterator(path_, mode_); }

  void init(FPath* folder, int32_t mode);
  FPath* current() override;
  // The interface id gives the embedded FFileIteratorInterface; others CmObject's.
  FResult FW_COMCALL queryInterface(const FUID& id, void** object) override;
  FFileIteratorInterface* getAccessor() { return &accessor_; }
  FPath* next() override;
  void restart() override;

 private:
  friend class FFileIteratorAccessor;
  void close();

  FFileIteratorAccessor accessor_{this};
  FNPath entry_;
  int32_t mode_ = 0;
  FNPath* folder_ = nullptr;  // borrowed
  void* search_ = nullptr;
  void* findData_ = nullptr;  // WIN32_FIND_DATAA
  bool done_ = false;
  FPath* heldFolder_ = nullptr;  // one reference, when given through the interface
};

// Host class entry of the native iterator (queued for the application's start).
void registerFileIteratorHostClass();

class FFolderWalker {
 public:
  explicit FFolderWalker(const FNPath& start);
  // An empty list: every drive and mounted volume.
  explicit FFolderWalker(const std::vector<FNPath>& starts);
  // The drives (and, with 0x40, the mounted volumes) whose type the mask holds.
  explicit FFolderWalker(uint32_t driveMask);
  ~FFolderWalker();
  FFolderWalker(const FFolderWalker&) = delete;
  FFolderWalker& operator=(const FFolderWalker&) = delete;

  // The next entry below the start folders (files and folders alike), or null at the end.
  FPath* next();
  void reset();

 private:
  void dropCurrent();
  void startAtDrives(uint32_t mask);

  std::vector<FNPath> starts_;
  std::vector<FNPath> pending_;  // the back is the top
  FFileIterator* iterator_ = nullptr;
  FNPath* folder_ = nullptr;
};
