// Small stand-ins for the stream and attribute layer: a memory stream, an archive over it,
// and an attribute set registered as "FAttributes" (alias "Attributes").
#pragma once

#include <map>
#include <string>
#include <vector>

#include "framework/base/Persistence.h"
#include "framework/base/String.h"

class MemoryIO : public FBinaryIO {
 public:
  int64_t read(void* buffer, int64_t count) override;
  int64_t write(const void* buffer, int64_t count) override;
  int64_t seek(int64_t offset, int32_t mode) override;
  int64_t tell() override { return position_; }

  std::vector<uint8_t> bytes;

 private:
  int64_t position_ = 0;
};

class MemoryArchive : public FObjectArchive {
 public:
  MemoryArchive(MemoryIO& io, bool writing) : FObjectArchive(&io, writing) {}
  CmObject* readObject(const char*, bool) override { return nullptr; }
  bool writeObject(CmObject*, bool) override { return false; }
};

class FAttributes : public FAttributeStore {
  CM_CLASS(FAttributes, CmObject)
 public:
  static CmMetaClass kAliasMetaClass;  // "Attributes"
  ~FAttributes() override;
  bool setStringRef(const char* name, const char* text, bool borrow) override;
  bool getString(const char* name, CmTextBase& out) override;
  bool setObject(const char* name, CmObject* object, bool owned) override;
  CmObject* getObject(const char* name, const char* className) override;
  // Binary form: count, then name and value strings.
  bool readBinary(FObjectArchive& archive) override;
  bool writeBinary(FObjectArchive& archive) override;

  std::map<std::string, std::string> strings;
  std::map<std::string, CmObject*> objects;
};
