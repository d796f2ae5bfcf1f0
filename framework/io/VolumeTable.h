// The mounted virtual volumes. FVolumeOwner: what mounts a volume. FileSystemEntry: one volume
// (scheme, name, the file system that serves it). FArchiveManager: the table of mounted volumes.
// FFileIteratorUrlWrapper: lists a folder of a volume and hands out volume paths. The volume
// path helpers read texts of the form scheme ":\\" volume [ "\" inner path ].
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "framework/base/Object.h"
#include "framework/base/Text.h"
#include "framework/io/FileIterator.h"
#include "framework/io/Path.h"

class CmContainer;
class FFileSystem;

// The object that mounts a volume (a file archive, a resource archive).
class FVolumeOwner {
 public:
  // Fills the volume's file system, scheme and name; false refuses the mount.
  virtual bool describe(FFileSystem*& fileSystem, CmTextBase& scheme, CmTextBase& volume) = 0;
  // The volume's entry is gone (unmounted or the table ended).
  virtual void volumeRemoved() = 0;

 protected:
  ~FVolumeOwner() = default;
};

class FileSystemEntry : public CmObject {
  CM_CLASS(FileSystemEntry, CmObject)
 public:
  FileSystemEntry() = default;
  FileSystemEntry(const FileSystemEntry& other);
  ~FileSystemEntry() override;
  CmObject* clone() const override { return new FileSystemEntry(*this); }

  // A new entry described by the owner, or null when the owner refuses.
  static FileSystemEntry* create(FVolumeOwner* owner);

  const CmText& getScheme() const { return scheme_; }
  const CmText& getVolume() const { return volume_; }
  FFileSystem* getFileSystem() const { return fileSystem_; }
  FVolumeOwner* getOwner() const { return owner_; }
  // scheme ":\\" volume
  void getPrefix(CmTextBase& out) const;

 private:
  CmText scheme_;
  CmText volume_;
  FFileSystem* fileSystem_ = nullptr;  // borrowed: the owner keeps it
  FVolumeOwner* owner_ = nullptr;
};

class FArchiveManager : public CmObject {
  CM_CLASS(FArchiveManager, CmObject)
 public:
  static constexpr int kBuckets = 10;

  FArchiveManager() = default;
  // The copy holds its own reference to every entry.
  FArchiveManager(const FArchiveManager& other);
  FArchiveManager& operator=(const FArchiveManager&) = delete;
  ~FArchiveManager() override;
  CmObject* clone() const override { return new FArchiveManager(*this); }

  // The program's table, made on first use; released by the native file system's end.
  static FArchiveManager& instance();
  // The table when one was made, else null (routing asks this without making one).
  static FArchiveManager* existing();
  static void releaseInstance();

  // False for a refused description, an empty volume or a volume already mounted.
  bool mount(FVolumeOwner* owner);
  // Removes the first entry (table order) of the owner; the owner hears volumeRemoved.
  bool unmount(FVolumeOwner* owner);
  // As given, then in upper case, then in lower case; null when absent.
  FileSystemEntry* findEntry(const char* volume) const;
  bool contains(const char* volume) const { return findEntry(volume) != nullptr; }
  bool isMounted(const FPath* path) const;
  bool isMountedText(const char* text) const;
  FFileSystem* fileSystemOf(const FPath* path) const;
  // Null unless the path's volume is mounted and the path translates.
  FFileIterator* newVolumeIterator(const FPath* path) const;
  // One new FNPath (scheme ":\\" volume, kind folder) per volume, in table order.
  void listVolumes(CmContainer& list) const;
  // A new FNPath of the volume's root, or null.
  FNPath* volumeRootPath(const char* volume) const;
  int32_t getCount() const;

  // h = (h * 64 + b) mod 10 over the key's bytes.
  static int bucketOf(const char* key);

 private:
  FileSystemEntry* lookUp(const char* key) const;

  std::vector<std::pair<CmText, FileSystemEntry*>> buckets_[kBuckets];
};

// The path of a volume folder as the native file system hands it out.
class FFileIteratorUrlWrapper : public FFileIterator {
  CM_CLASS(FFileIteratorUrlWrapper, FFileIterator)
 public:
  FFileIteratorUrlWrapper() = default;
  // Holds a reference to the inner path; lists through the entry's file system.
  FFileIteratorUrlWrapper(FPath* innerPath, const FileSystemEntry* entry);
  FFileIteratorUrlWrapper(const FFileIteratorUrlWrapper&) = delete;
  ~FFileIteratorUrlWrapper() override;
  // A wrapper lists once: a clone is a new wrapper on nothing.
  CmObject* clone() const override { return new FFileIteratorUrlWrapper(); }

  FPath* current() override;
  FPath* next() override;
  void restart() override {}

 private:
  FPath* wrap(FPath* inner);

  FNPath entry_;
  FPath* innerPath_ = nullptr;
  CmText prefix_;
  FFileIterator* inner_ = nullptr;
};

// Volume path helpers; each reads the path's folder text, or its name when that is empty.
bool schemeOf(const FPath& path, CmTextBase& out);
// The volume in upper case; false when ":\\" is missing or first, or the volume is empty.
bool volumeOfText(const char* text, CmTextBase& out);
bool volumeOf(const FPath& path, CmTextBase& out);
// scheme ":\\" volume
bool mountPrefix(const FPath& path, CmTextBase& out);
// scheme ":\\" volume, with nothing or one backslash after it.
bool isVolumeRootText(const char* text);
// A new FPath of the text after the prefix (starting with a backslash), with the path's kind.
FPath* translateMountedPath(const FPath& path);
// Whether the text names a volume of the program's table (false while there is no table).
bool isMountedPathText(const char* text);
