// FBinaryArchive: object records with class records, ancestors, byte counts (so unknown
// classes are skipped) and back references by offset. FObjectTableArchive: the compact form
// that numbers classes and objects in the order written. installBinaryAttributeForms: the value
// record and the kind-coded set form of attribute values and sets.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "framework/base/Persistence.h"

class CmMetaClass;

class FBinaryArchive : public FObjectArchive {
 public:
  FBinaryArchive(FBinaryIO* stream, bool writing);
  ~FBinaryArchive() override;

  CmObject* readObject(const char* className, bool remember = true) override;
  bool writeObject(CmObject* object, bool remember = true) override;
  int16_t getClassVersion(const char* className) override;
  bool keepObject(CmObject* object) override;
  bool writeClass(const CmMetaClass* metaClass) override;
  const CmMetaClass* readClass() override;
  // Reading: classes the filter refuses are treated as unknown (their records are skipped).
  using ClassFilter = bool (*)(const char* className);
  void setClassFilter(ClassFilter filter) { filter_ = filter; }
  // Reading: only these classes (a null-terminated list of names, kept by the caller) are made;
  // others are treated as unknown. Null: every class.
  void setAllowedClasses(const char* const* names) { allowed_ = names; }
  bool allowsClass(const char* className) override;

 private:
  struct ObjectRead {
    int32_t offset;
    CmObject* object;  // one reference of the archive's own, plus keep references
    int32_t keep;
  };
  struct ClassRead {
    int32_t offset;
    const CmMetaClass* metaClass;
    int16_t version;
    std::string name;
  };

  void writeClassPart(const CmMetaClass* metaClass);
  // Reads class records up to the object's byte count; null class: skip the bytes.
  bool readClassPart(const ClassRead** found, int32_t* byteCount, int32_t head);
  const ClassRead* enterClass(int32_t offset, const char* name, int16_t version);
  const ClassRead* findClass(int32_t offset) const;
  ObjectRead* findObject(int32_t offset);
  int32_t offsetHere(int32_t back = 0);

  std::vector<ObjectRead> objectsRead_;  // sorted by offset
  std::vector<ClassRead> classesRead_;   // sorted by offset
  std::unordered_map<const void*, int32_t> written_;
  std::vector<int32_t> reading_;  // offsets of the records being read, innermost last
  int64_t start_ = 0;
  ClassFilter filter_ = nullptr;
  const char* const* allowed_ = nullptr;
};

// The classes of attribute data: sets, values, lists and strings (null-terminated).
extern const char* const kAttributeDataClasses[];

class FObjectTableArchive : public FObjectArchive {
 public:
  FObjectTableArchive(FBinaryIO* stream, bool writing);
  ~FObjectTableArchive() override;

  CmObject* readObject(const char* className, bool remember = true) override;
  bool writeObject(CmObject* object, bool remember = true) override;
  bool writeClass(const CmMetaClass* metaClass) override;
  const CmMetaClass* readClass() override;

 private:
  struct Entry {
    int16_t version;
    const CmMetaClass* metaClass;
    CmObject* object;  // one reference held
  };

  void writeClassPart(const CmMetaClass* metaClass);
  const Entry* readClassPart(int32_t head);

  std::vector<Entry> table_;  // entry 0 is a placeholder
  std::unordered_map<const void*, int32_t> numbers_;
  std::vector<int32_t> reading_;  // numbers of the records being read, innermost last
  int32_t next_ = 1;
};

// Installs the binary records of attribute values and sets (FAttributeBinaryForm).
void installBinaryAttributeForms();

// Stream string form of a text (null: length 0).
bool writeStreamString(FBinaryIO& stream, const char* text);
