// FPathInterface: the component view of a path (texts go into caller buffers of at least
// FPath::kMaxPath bytes; a longer text gives 1). FileTypeRecord: the file type as component
// interfaces pass it.
#pragma once

#include <cstdint>

#include "framework/base/Object.h"
#include "framework/base/Uid.h"

class FFileType;
class FPath;

struct FileTypeRecord {
  int32_t macType;        // four characters, the first in the most significant byte
  char dosExtension[8];   // at most 7 characters, terminated
  char description[64];   // at most 63 characters, terminated
};
static_assert(sizeof(FileTypeRecord) == 76, "the record of the component interfaces");

// Sets Mac type, DOS extension and description; clears Unix, MIME and alternative name.
void readFileTypeRecord(const FileTypeRecord& record, FFileType& type);
// Copies at most 7 and 63 characters, always terminated.
void writeFileTypeRecord(const FFileType& type, FileTypeRecord& record);

class FPathInterface : public FUnknown {
 public:
  static const FUID kInterfaceId;
  static const FUID kSecondInterfaceId;

  virtual FResult FW_COMCALL getFullPath(char* out) = 0;
  // type 1 folder, 2 link, 3 the fourth kind, any other value file.
  virtual FResult FW_COMCALL setFullPath(const char* text, int32_t type) = 0;
  virtual FResult FW_COMCALL setName(const char* text) = 0;
  virtual FResult FW_COMCALL getName(char* out) = 0;
  virtual FResult FW_COMCALL getFolder(char* out) = 0;
  virtual FResult FW_COMCALL getKind(int32_t* out) = 0;
  virtual FResult FW_COMCALL descend(const char* name, int32_t type) = 0;
  virtual FResult FW_COMCALL ascend() = 0;
  virtual FResult FW_COMCALL getFileType(FileTypeRecord* out) = 0;
  virtual FResult FW_COMCALL setFileType(const FileTypeRecord* record) = 0;
  virtual FResult FW_COMCALL makeUnique() = 0;
  virtual FResult FW_COMCALL clone(FPathInterface** out) = 0;
  virtual FResult FW_COMCALL applyFileTypeExtension(bool replace) = 0;
  // 1 when there is none or it is longer than 31 characters.
  virtual FResult FW_COMCALL getExtension(char* out) = 0;
  virtual FResult FW_COMCALL getBaseName(char* out) = 0;

 protected:
  ~FPathInterface() = default;
};

// The accessor inside a path: shares the path's reference count.
class FPathAccessor final : public FPathInterface {
 public:
  explicit FPathAccessor(FPath* path) : path_(path) {}
  FPathAccessor(const FPathAccessor&) = delete;
  FPathAccessor& operator=(const FPathAccessor&) = delete;

  FResult FW_COMCALL queryInterface(const FUID& id, void** object) override;
  uint32_t FW_COMCALL addRefThunk() override;
  uint32_t FW_COMCALL releaseThunk() override;

  FResult FW_COMCALL getFullPath(char* out) override;
  FResult FW_COMCALL setFullPath(const char* text, int32_t type) override;
  FResult FW_COMCALL setName(const char* text) override;
  FResult FW_COMCALL getName(char* out) override;
  FResult FW_COMCALL getFolder(char* out) override;
  FResult FW_COMCALL getKind(int32_t* out) override;
  FResult FW_COMCALL descend(const char* name, int32_t type) override;
  FResult FW_COMCALL ascend() override;
  FResult FW_COMCALL getFileType(FileTypeRecord* out) override;
  FResult FW_COMCALL setFileType(const FileTypeRecord* record) override;
  FResult FW_COMCALL makeUnique() override;
  FResult FW_COMCALL clone(FPathInterface** out) override;
  FResult FW_COMCALL applyFileTypeExtension(bool replace) override;
  FResult FW_COMCALL getExtension(char* out) override;
  FResult FW_COMCALL getBaseName(char* out) override;

 private:
  FPath* path_;
};

// Host class entries: both ids create a new FNPath of kind file and answer its interface.
void registerPathHostClasses();
