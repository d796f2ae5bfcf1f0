// FFileSystemInterface: the component view of the native file system. Results: 0 done, 1
// failed, E_INVALIDARG for a missing path or stream, or one that is no FNPath / FStream.
// Paths and streams come as component interfaces and are found through queryInterface.
#pragma once

#include <cstdint>

#include "framework/base/Object.h"
#include "framework/base/Uid.h"
#include "framework/io/PathInterface.h"

class FNFileSystem;
class FStreamInterface;

class FFileSystemInterface : public FUnknown {
 public:
  static const FUID kInterfaceId;
  static const FUID kSecondInterfaceId;

  // flags & 0xF; *stream receives the new stream's interface (one reference).
  virtual FResult FW_COMCALL createFile(FPathInterface* path, int32_t flags,
                                        FStreamInterface** stream) = 0;
  virtual FResult FW_COMCALL openFile(FPathInterface* path, int32_t flags,
                                      FStreamInterface** stream) = 0;
  // Closes and releases a stream this interface gave.
  virtual FResult FW_COMCALL closeStream(FStreamInterface* stream) = 0;
  // A folder with everything in it, or a file.
  virtual FResult FW_COMCALL remove(FPathInterface* path) = 0;
  // 0 when it exists, 1 when not.
  virtual FResult FW_COMCALL fileExists(FPathInterface* path, bool* exists) = 0;
  virtual FResult FW_COMCALL renameFile(FPathInterface* path, const char* newName) = 0;
  virtual FResult FW_COMCALL moveFile(FPathInterface* source, FPathInterface* destination,
                                      bool updateSource) = 0;
  // Replacement '_'; 0 and the text changed in place when it was not valid, 1 when it was.
  // The text never grows.
  virtual FResult FW_COMCALL makeValidName(char* text) = 0;
  // A URL's file part (decoded, backslashes) or the text itself; *path: a new FNPath.
  virtual FResult FW_COMCALL pathFromText(const char* text, FPathInterface** path) = 0;
  virtual FResult FW_COMCALL fileDialog(bool save, const char* title,
                                        const FileTypeRecord* type, FPathInterface** path) = 0;
  virtual FResult FW_COMCALL folderExists(FPathInterface* path) = 0;
  virtual FResult FW_COMCALL createFolder(FPathInterface* path) = 0;
  virtual FResult FW_COMCALL getVolumeSerial(FPathInterface* path, int32_t* serial) = 0;
  virtual FResult FW_COMCALL selectFolder(bool create, const char* title, FPathInterface* path,
                                          FPathInterface** chosen) = 0;
  // which 0: creation, 1: modification, into a CmTime object.
  virtual FResult FW_COMCALL getFileTime(FPathInterface* path, int32_t which, FUnknown* time) = 0;
  // flags bit 2: save, bit 1: open, else open several; *list: the chosen paths.
  virtual FResult FW_COMCALL fileDialogWithTypes(const char* title, const FileTypeRecord* types,
                                                 int32_t count, int32_t typeIndex,
                                                 FPathInterface* path, int32_t flags,
                                                 FUnknown** list) = 0;

 protected:
  ~FFileSystemInterface() = default;
};

// The accessor inside the file system object.
class FFileSystemAccessor final : public FFileSystemInterface {
 public:
  explicit FFileSystemAccessor(FNFileSystem* system) : system_(system) {}
  FFileSystemAccessor(const FFileSystemAccessor&) = delete;
  FFileSystemAccessor& operator=(const FFileSystemAccessor&) = delete;

  FResult FW_COMCALL queryInterface(const FUID& id, void** object) override;
  uint32_t FW_COMCALL addRefThunk() override;
  uint32_t FW_COMCALL releaseThunk() override;

  FResult FW_COMCALL createFile(FPathInterface* path, int32_t flags,
                                FStreamInterface** stream) override;
  FResult FW_COMCALL openFile(FPathInterface* path, int32_t flags,
                              FStreamInterface** stream) override;
  FResult FW_COMCALL closeStream(FStreamInterface* stream) override;
  FResult FW_COMCALL remove(FPathInterface* path) override;
  FResult FW_COMCALL fileExists(FPathInterface* path, bool* exists) override;
  FResult FW_COMCALL renameFile(FPathInterface* path, const char* newName) override;
  FResult FW_COMCALL moveFile(FPathInterface* source, FPathInterface* destination,
                              bool updateSource) override;
  FResult FW_COMCALL makeValidName(char* text) override;
  FResult FW_COMCALL pathFromText(const char* text, FPathInterface** path) override;
  FResult FW_COMCALL fileDialog(bool save, const char* title, const FileTypeRecord* type,
                                FPathInterface** path) override;
  FResult FW_COMCALL folderExists(FPathInterface* path) override;
  FResult FW_COMCALL createFolder(FPathInterface* path) override;
  FResult FW_COMCALL getVolumeSerial(FPathInterface* path, int32_t* serial) override;
  FResult FW_COMCALL selectFolder(bool create, const char* title, FPathInterface* path,
                                  FPathInterface** chosen) override;
  FResult FW_COMCALL getFileTime(FPathInterface* path, int32_t which, FUnknown* time) override;
  FResult FW_COMCALL fileDialogWithTypes(const char* title, const FileTypeRecord* types,
                                         int32_t count, int32_t typeIndex, FPathInterface* path,
                                         int32_t flags, FUnknown** list) override;

 private:
  FNFileSystem* system_;
};

// Stores a local calendar time into a time object (the library of the time classes installs
// it); false when the object is no time.
using FCalendarTimeStore = bool (*)(CmObject* time, int year, int month, int day, int hour,
                                    int minute, int second);
void setCalendarTimeStore(FCalendarTimeStore store);

// Host class entries: both ids answer the program's file system interface.
void registerFileSystemHostClasses();
