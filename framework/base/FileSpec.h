// FFileSpec: the reference-counted name of the file a native stream works on, a Windows path
// (drive or UNC) or a URL in a 1024-byte block, with the operations that take it apart and
// rebuild it, ask the file system about it and carry it through streams.
#pragma once

#include <cstddef>
#include <cstdint>

class CmTextBase;
class FBinaryIO;

class FFileSpec {
 public:
  static constexpr int kBlockSize = 1024;
  static constexpr int kMaxPath = kBlockSize - 1;
  static constexpr int kRecordHead = 70;  // the head of the record form of kind 2
  enum Kind { kFullPath = 1, kRecord = 2, kUnixPath = 3 };

  FFileSpec();
  explicit FFileSpec(const char* path);
  virtual ~FFileSpec();
  FFileSpec(const FFileSpec&) = delete;
  FFileSpec& operator=(const FFileSpec&) = delete;

  // Paths longer than 1023 characters are refused with false and change nothing.
  // Null frees the block.
  virtual bool setPath(const char* text);
  virtual void getPath(CmTextBase& out) const;
  virtual char* pathBuffer() const { return path_; }
  // By the source's kind: "/a/b" gives "C:\a\b"; a drive, UNC, URL or short name is copied.
  virtual bool assign(const char* source);
  virtual bool equals(const char* text) const;
  virtual bool isEmpty() const;
  virtual void getFileName(CmTextBase& out) const;
  virtual bool setFileName(const char* name);  // false when there is no separator
  virtual int addRef() { return ++refCount_; }
  virtual int release();
  virtual void copyTo(CmTextBase& out) const { getPath(out); }
  virtual bool setPathChecked(const char* text);  // false for null
  virtual bool appendComponent(const char* name);
  // "C:\a\b\" and "C:\a\b\file.txt" both give "C:\a\".
  virtual bool toParentFolder();
  virtual bool prependFolder(const char* folder);
  // Appends name and a separator, then creates that folder.
  virtual bool enterSubFolder(const char* name);
  virtual bool exists() const;
  // While the file exists, the name becomes base1.ext, base2.ext, ...
  virtual bool makeUnique();
  virtual int bufferSize() const;
  // Last write in seconds since 1601; 0 when empty or unreadable.
  virtual int64_t modificationTime() const;
  virtual bool isNewerThan(const FFileSpec& other) const;
  virtual void setTag(uint32_t tag) { tag_ = tag; }
  // The whole used part of the block with its NUL.
  virtual bool writeTo(FBinaryIO& stream);
  // Reads up to 1024 bytes, takes the path (or a kind-2 record) and leaves the stream just
  // behind what the path used.
  virtual bool readFrom(FBinaryIO& stream);
  virtual bool readFromSource(FBinaryIO& source);
  static int classify(const char* text);
  virtual bool isUrl() const;
  virtual bool getScheme(CmTextBase& out) const;
  virtual bool getHost(CmTextBase& out) const;
  virtual bool setHost(const char* host);  // needs a scheme and a URL path
  virtual bool getUrlPath(CmTextBase& out) const;

  bool assignFrom(const FFileSpec& other) { return assign(other.path_); }
  // A buffer of known size (stream reads): the record form of kind 2 is used only here, and
  // only when the buffer holds its head. Returns the bytes the path took, 0 on failure.
  size_t assignBuffer(const char* buffer, size_t size);

  const char* text() const { return path_ ? path_ : ""; }
  uint32_t getTag() const { return tag_; }
  int getRefCount() const { return refCount_; }
  char separator() const;

  // Statistics: live objects and live tracked allocations.
  static int64_t liveCount();
  static int64_t trackedAllocations();
  static void* operator new(size_t size);
  static void operator delete(void* block, size_t size);

 private:
  bool ensureBlock();
  bool store(const char* text, size_t length);

  char* path_ = nullptr;
  uint32_t tag_ = 0;
  int32_t refCount_ = 1;
};
