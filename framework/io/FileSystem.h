// FFileSystem: the abstract file system every file access goes through. FNFileSystem: the
// native Windows one (one object for the run). The framework file error codes and the system
// error mapping. PlainFileService: the small file service of the plain file streams.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "framework/base/Object.h"
#include "framework/base/Ref.h"
#include "framework/base/Text.h"
#include "framework/io/FileSystemInterface.h"
#include "framework/io/Path.h"

class CmContainer;
class FStream;
class FFileStream;
class FFileIterator;
class FFileType;
class UProgressIndicator;
struct FFileSelectorType;

// Framework file error codes.
enum : int32_t {
  kFileErrorGeneral = -2000,
  kFileErrorReadWrite = -2001,
  kFileErrorNotFound = -2002,
  kFileErrorInvalidName = -2003,
  kFileErrorDiskFull = -2004,
  kFileErrorReadOnly = -2005,
  kFileErrorAccessDenied = -2006,
};

int32_t mapSystemError(uint32_t code);
// Code 0: "No error occurred." (translated); else the system's message text.
void getSystemErrorText(uint32_t code, CmTextBase& text);

// The sector size of the volume a path lies on; 0 when the volume does not tell.
int32_t getBytesPerSector(const FNPath& path);

class FFileSystem : public CmObject {
  CM_CLASS(FFileSystem, CmObject)
 public:
  virtual FStream* createFile(FPath* /*path*/, uint32_t /*flags*/, uint32_t* /*error*/) {
    return nullptr;
  }
  virtual FStream* openFile(FPath* /*path*/, uint32_t /*flags*/, uint32_t* /*error*/) {
    return nullptr;
  }
  // Closes and releases the stream; false when closing the file failed.
  virtual bool closeStream(FStream* /*stream*/) { return false; }
  virtual bool deleteFile(FPath* /*path*/) { return false; }
  virtual bool fileExists(FPath* /*path*/) { return false; }
  virtual bool renameFile(FPath* /*path*/, const char* /*newName*/) { return false; }
  virtual bool moveFile(FPath* /*source*/, FPath* /*destination*/, bool /*updateSource*/) {
    return false;
  }
  // The destination path of a finished copy, or null; the caller releases a result that is
  // not the destination it passed.
  virtual FPath* copyFile(FPath* source, FPath* destination, UProgressIndicator* progress,
                          uint32_t* error);
  virtual bool createFolder(FPath* /*path*/) { return false; }
  // The folder browsers; a chosen folder carries a reference for the caller.
  virtual FPath* selectFolder(const char* /*title*/, FPath* /*path*/) { return nullptr; }
  virtual FPath* selectExistingFolder(const char* /*title*/, FPath* /*path*/) { return nullptr; }
  virtual bool setCurrentFolder(FPath* /*path*/) { return false; }
  virtual bool deleteFolder(FPath* /*path*/, bool /*recursive*/) { return false; }
  // Local file times in 100-nanosecond units since 1601; either pointer may be null.
  virtual bool getFileTimes(FPath* /*path*/, int64_t* /*modified*/, int64_t* /*created*/) {
    return true;
  }
  virtual int64_t getStreamSize(FStream* /*stream*/) { return 0; }
  virtual int64_t getFileSize(FPath* /*path*/) { return 0; }
  virtual bool makeValidName(CmTextBase& /*text*/, char /*replacement*/) { return true; }
  virtual FFileIterator* newIterator(FPath* /*path*/, int32_t /*mode*/) { return nullptr; }
  int32_t countEntries(FPath* folder, bool countFolders, bool recursive, int64_t* totalSize);
  // Puts the complete file at replacement in the target's place in one step (the target may
  // be missing); on failure both stay as they were. False here: nothing is replaced.
  virtual bool replaceFile(FPath* /*replacement*/, FPath* /*target*/) { return false; }
};

// Drive type flags; masks combine them.
enum : uint32_t {
  kDriveFixed = 0x02,
  kDriveRemovable = 0x04,
  kDriveCompactDisc = 0x08,
  kDriveRam = 0x10,
  kDriveNetwork = 0x20,  // also a root the system does not know
  kDriveMounted = 0x40,  // a mounted virtual volume
  kDriveAll = 0x7E,
};

class FNFileSystem : public FFileSystem {
  CM_CLASS(FNFileSystem, FFileSystem)
 public:
  FNFileSystem();
  ~FNFileSystem() override;
  // The program's one file system, made on first use.
  static FNFileSystem& instance();
  // The program's file system lives for the run: counting changes nothing for it. Others (made
  // by name) count as any object.
  int addRef() override;
  int release() override;
  // The file system interface ids give the embedded FFileSystemInterface.
  FResult FW_COMCALL queryInterface(const FUID& id, void** object) override;
  FFileSystemInterface* getAccessor() { return &accessor_; }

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
  bool setCurrentFolder(FPath* path) override;
  bool deleteFolder(FPath* path, bool recursive) override;
  bool getFileTimes(FPath* path, int64_t* modified, int64_t* created) override;
  int64_t getStreamSize(FStream* stream) override;
  int64_t getFileSize(FPath* path) override;
  bool makeValidName(CmTextBase& text, char replacement) override;
  FFileIterator* newIterator(FPath* path, int32_t mode) override;

  void copyFolderContents(FPath* source, FPath* destination, int32_t depth);
  bool removeEmptyFolders(FPath* folder);
  bool isEmptyFolder(FPath* folder);
  bool moveToRecycleBin(FPath* path);
  bool changeFileType(FPath* path, const FFileType& type);
  bool folderExists(FPath* path);
  // Adds a copy of every entry named name below the folder (sub-folders after the folder, a
  // message step between folders); false.
  bool findByName(const char* name, FPath* folder, CmContainer& list);
  bool getSizeText(FPath* path, CmTextBase& text, int32_t maxUnit);
  bool isWritable(FPath* path);
  bool setWritable(FPath* path, bool writable);
  bool isHidden(FPath* path);
  // An FUrl opened by its protocol's handler: the handler's stream with a reference for the
  // caller (closeStream gives it back), or null.
  FStream* openUrl(CmObject* url);
  bool isAbsolutePath(FPath* path);
  bool isRootPathText(const char* text) { return isNativeRootText(text); }

  // The mounted volumes (mask 0x40) and the drives whose type the mask holds, as new folder
  // paths; false when the system's drive list does not fit into 256 bytes.
  bool collectDrives(CmContainer& list, uint32_t mask);
  uint32_t getDriveTypeFlags(FPath* path);
  // "Harddisk", "Removable Drive", "Compact Disc", "Network Drive" (translated); else null.
  static const char* getDriveTypeName(uint32_t flag);
  // A new path: the path ascended to its root (or as far as it goes).
  FNPath* getRoot(FPath* path);
  bool getDiskSpace(FPath* path, int64_t* free, int64_t* total);
  int32_t getVolumeSerial(FPath* path);
  // "C" + lower case for a label, else the kind name; a mounted path gives its prefix.
  bool getVolumeName(FPath* path, CmTextBase& text);

  // Volume changes: receivers get "VolMount"/"VolUnmount" with "kRootPath" (posted). The hidden
  // "QuorvanixDevWnd" window exists while someone listens.
  void addVolumeReceiver(CmObject* receiver);
  void removeVolumeReceiver(CmObject* receiver);
  void enableVolumeWindow(bool on);
  void* getVolumeWindow() const { return volumeWindow_; }
  // False for another name.
  bool postVolumeMessage(const char* name, CmRef<FNPath> root);

  // File dialogs through the modal seam's file selector (title, types, the owner window and an
  // added window with its value). Without an initial path, the folder last used for the type at
  // the index ("Default Path for \".ext\" Files") is where they start and is remembered; a given
  // initial path ends naming the folder of the choice. A chosen path carries a reference for the
  // caller; the several-files dialog makes the result list hold its paths shared, adds each
  // and answers their number.
  FNPath* openDialog(const char* title, CmContainer* types, int32_t typeIndex, FPath* initial,
                     void* addedWindow = nullptr, int32_t addedValue = 0, void* owner = nullptr);
  FNPath* saveDialog(const char* title, CmContainer* types, int32_t typeIndex, FPath* initial,
                     void* addedWindow = nullptr, int32_t addedValue = 0, void* owner = nullptr);
  int32_t openMultipleDialog(const char* title, CmContainer* types, CmContainer& result,
                             int32_t typeIndex, FPath* initial, void* addedWindow = nullptr,
                             int32_t addedValue = 0, void* owner = nullptr);
  FNPath* openDialogForType(const char* title, const FFileType& type, FPath* initial,
                            void* addedWindow = nullptr, int32_t addedValue = 0);
  FNPath* saveDialogForType(const char* title, const FFileType& type, FPath* initial,
                            void* addedWindow = nullptr, int32_t addedValue = 0,
                            void* owner = nullptr);
  // Through the modal seam, starting at path (else the default path), which then names the
  // choice. selectFolder creates a missing folder.
  FPath* selectFolder(const char* title, FPath* path) override;
  FPath* selectExistingFolder(const char* title, FPath* path) override;
  // The folders below source, recreated inside destination (no files).
  bool copyFolderTree(FPath* source, FPath* destination);
  // The system's move with replace and write-through (through the replace seam).
  bool replaceFile(FPath* replacement, FPath* target) override;
  // 1 a folder was created or a written file closed, 2 a delete, 4 a rename (other: old path).
  virtual void notifyChange(int32_t /*what*/, FPath* /*path*/, FPath* /*other*/) {}

  static bool makeValidFolder(CmTextBase& text, char replacement);
  bool resolveShellLink(FNPath* path);
  bool createShellLink(FNPath* target, FNPath* link);

  FNPath& getDefaultPath() { return defaultPath_; }

 private:
  struct DialogArguments {
    const char* title;
    CmContainer* types;
    int32_t typeIndex;
    FPath* initial;
    void* addedWindow;
    int32_t addedValue;
    void* owner;
  };
  // The chosen paths, new (none when cancelled).
  std::vector<FNPath*> runFileDialog(int32_t kind, const DialogArguments& arguments);

  FFileSystemAccessor accessor_{this};
  FNPath defaultPath_;
  std::vector<CmObject*> volumeReceivers_;  // not counted
  void* volumeWindow_ = nullptr;
};

// The file types (FFileType items) of a list as the file selector offers them, and its filter:
// "*.ext" a type, separated by ';'.
void collectFileSelectorTypes(CmContainer* types, CmTextBase& filter,
                              std::vector<FFileSelectorType>& offered);

// The file system's default path follows the defaults store: restored ("Global Default") when
// the store is ready, stored when it saves.
void registerDefaultPathHooks();

// One step of the window-system message loop (the controller installs its own); without one,
// a pending message is handled and nothing is waited for.
using FMessageStep = void (*)();
void setMessageStep(FMessageStep step);

// Copies a file from one file system to another in 64 KiB blocks. The destination on success;
// null on failure or cancel. A failed read, a total short of the size the source stream
// reports, or a failed close is a failure. An existing destination (overwrite) is replaced in
// one step by a copy written beside it, and stays whole on failure; a new one is deleted.
FPath* copyBetweenFileSystems(FFileSystem& sourceSystem, FPath* source,
                              FFileSystem& destinationSystem, FPath* destination,
                              UProgressIndicator* progress, bool overwrite, uint32_t* error);

// Writing a file beside its target and putting it in the target's place in one step, so that
// the target stays whole until the new file is complete. The replacement is "~" + name +
// ".tmp" in the target's folder of the same file system.
class FReplacingWrite {
 public:
  // The target is copied; the file system must outlive the write.
  FReplacingWrite(FFileSystem& system, const FPath& target);
  FReplacingWrite(const FReplacingWrite&) = delete;
  FReplacingWrite& operator=(const FReplacingWrite&) = delete;
  // Abandons a write that was not committed.
  ~FReplacingWrite();

  // The replacement's stream, created with the flags (the write keeps it: commit or abandon
  // closes it), or null.
  FStream* create(uint32_t flags, uint32_t* error);
  // A stream on the replacement that someone else opened; the write now closes it.
  void takeStream(FStream* stream);
  // Lent: where the replacement is written.
  FPath* getReplacementPath() const { return replacement_; }
  FPath* getTargetPath() const { return target_; }
  // Writes the bytes to the stream of create in 64 KiB blocks, each one checked (through the
  // write seam when one is installed); false from the first block that is not written whole.
  bool write(const void* data, int64_t size);
  // Flushes and closes the stream (every result checked), then replaces the target in one
  // step. False leaves the target as it was and removes the replacement.
  bool commit();
  // Closes the stream and removes the replacement; the target stays as it was.
  void abandon();
  // The system's code of the first failure of create, write or commit; 0 when none was told.
  uint32_t getError() const { return error_; }

 private:
  bool finishStream();
  void noteError(uint32_t code) {
    if (error_ == 0) error_ = code;
  }

  FFileSystem& system_;
  FPath* target_;
  FPath* replacement_;
  FStream* stream_ = nullptr;
  bool done_ = false;
  uint32_t error_ = 0;
};

// Saves size bytes as the file at target through an FReplacingWrite: an earlier file there
// stays whole until the new one is complete and in its place. False on any failure, with the
// system's code in error (0 when none was told).
bool saveFileReplacing(FFileSystem& system, const FPath& target, const void* data, int64_t size,
                       uint32_t* error);

// Tests make the writes of FReplacingWrite::write fail: asked before each block with the bytes
// written so far and the block's size, the seam answers how many of them reach the file; fewer
// fail the write with the code it leaves in error (null: every block goes whole).
using FWriteSeam = int64_t (*)(int64_t written, int64_t count, uint32_t* error);
// The seam that was installed before.
FWriteSeam setWriteSeam(FWriteSeam seam);

// Flushes and closes (through the system) a stream that was written; false when a write, the
// flush or the close failed.
bool finishWrittenStream(FFileSystem& system, FStream* stream);

// The native replace in one step; tests put a seam in its place (null: the system's).
using FReplaceSeam = bool (*)(const char* replacement, const char* target);
// The seam that was installed before.
FReplaceSeam setReplaceSeam(FReplaceSeam seam);
bool replaceNativeFile(const char* replacement, const char* target);

// Copies a file that could not be read aside, under the path asideFor makes of a suffix
// (" (damaged)", then " (damaged 2)" and on; it hands out one reference the caller of it
// releases, or null to give up), unless a copy of the same bytes is there already. The copy's
// full path in keptAs (may be null), empty and false when none was made.
bool keepDamagedCopy(FNPath* file, const std::function<FNPath*(const char* suffix)>& asideFor,
                     CmTextBase* keptAs);

// The plain file service: paths as plain texts.
class PlainFileService {
 public:
  static bool exists(const char* path);
  static bool createDirectory(const char* path);
  // With a progress: 16 KiB blocks, the total copied reported after each block, a cancel or a
  // short write stops (false). Without: the system copy, which fails on an existing destination.
  static bool copy(const char* source, const char* destination, UProgressIndicator* progress);
  // Last-write time in whole seconds since 1601; 0 when unknown.
  static int64_t getModificationTime(const char* path);
};
