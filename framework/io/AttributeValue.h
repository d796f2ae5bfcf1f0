// FAttributeValue: one typed attribute cell (int64, double, object, interface, text, pointer)
// with its kind and ownership flags. FStringIDAttribute / FIntIDAttribute: the cell keyed by a
// name / by a 32-bit id. FAttributeTable / FAttributeIDTable: the entry arrays of a set.
// FAttributeBinaryForm: where the binary archives plug in the value and set records.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>

#include "framework/base/Arrays.h"
#include "framework/base/Object.h"
#include "framework/base/Text.h"

class CmString;
class FAttributes;

class FAttributeValue : public CmObject {
  CM_CLASS(FAttributeValue, CmObject)
 public:
  enum Flags : uint16_t {
    kInt = 0x001,
    kObject = 0x002,
    kFloat = 0x004,
    kString = 0x008,
    kShared = 0x010,       // object/interface: one reference held; string: borrowed pointer
    kOwned = 0x020,        // object: the caller's reference was handed over; copies clone it
    kNotArchived = 0x040,  // skipped by the binary table form and additional attributes
    kNotCopied = 0x080,    // left out when a table is copied
    kInterface = 0x100,
    kPointer = 0x200,      // a raw pointer nobody manages or archives
    kKindMask = 0x30F,
    kKeptMask = 0x0C0,     // given at creation, kept by every setter
  };

  // persistence: bit 0 gives kNotArchived, bit 1 kNotCopied.
  explicit FAttributeValue(int persistence = 0);
  FAttributeValue(const FAttributeValue& other);
  FAttributeValue& operator=(const FAttributeValue&) = delete;
  ~FAttributeValue() override;
  CmObject* clone() const override { return new FAttributeValue(*this); }

  uint16_t getFlags() const { return flags_; }
  uint16_t getKind() const { return flags_ & kKindMask; }
  bool isInt() const { return getKind() == kInt; }
  bool isFloat() const { return getKind() == kFloat; }
  bool isString() const { return getKind() == kString; }
  bool isObject() const { return getKind() == kObject; }
  bool isInterface() const { return getKind() == kInterface; }
  bool isPointer() const { return getKind() == kPointer; }

  // Releases what the value holds; the cell becomes zero, the flags stay.
  void clear();
  void setInt64(int64_t value);
  void setDouble(double value);
  // ownership: kShared (a reference is taken) and/or kOwned (the caller's reference passes).
  void setObject(CmObject* object, uint16_t ownership);
  // Always flagged not archived.
  void setInterface(FUnknown* object, uint16_t ownership);
  // borrow: only the pointer is kept (it must outlive the value); else a CmString copy.
  void setString(const char* text, bool borrow);
  void setPointer(void* pointer);
  // The object without releasing it (the cell is zeroed, the kind stays); null for other kinds.
  CmObject* detachObject();

  // A string's text (borrowed pointer, or the CmString's characters) or a CmString object's;
  // else null.
  const char* getString() const;
  // Int as it is; otherwise the text parsed as base 10 (0 without text). A double reads 0.
  int64_t getInt64() const;
  // Float as it is; otherwise the text scanned with %lf (0.0 when that fails).
  double getDouble() const;
  void* getPointer() const { return isPointer() ? value_.pointer : nullptr; }
  // The object of an object value, or the CmObject behind an interface value; else null.
  CmObject* getObject() const;
  FUnknown* getInterface() const { return isInterface() ? value_.unknown : nullptr; }

  // The value record of the binary archives (FAttributeBinaryForm).
  bool readBinary(FObjectArchive& archive) override;
  bool writeBinary(FObjectArchive& archive) override;

 protected:
  union Cell {
    int64_t integer;
    double real;
    CmObject* object;
    FUnknown* unknown;
    const char* text;  // borrowed
    CmString* string;  // owned
    void* pointer;
  };
  Cell value_;
  uint16_t flags_ = 0;
};

class FStringIDAttribute : public FAttributeValue {
  CM_CLASS(FStringIDAttribute, FAttributeValue)
 public:
  FStringIDAttribute() = default;
  explicit FStringIDAttribute(const char* name, int persistence = 0)
      : FAttributeValue(persistence), name_(name) {}
  FStringIDAttribute(const FStringIDAttribute& other)
      : FAttributeValue(other), name_(other.name_) {}
  CmObject* clone() const override { return new FStringIDAttribute(*this); }

  const CmText& getName() const { return name_; }
  // By name, exactly (case-sensitive).
  bool isEqual(const CmObject* other) const override;
  int compare(const CmObject* other) const override;

  // The name before the value record.
  bool readBinary(FObjectArchive& archive) override;
  bool writeBinary(FObjectArchive& archive) override;

 private:
  CmText name_;
};

class FIntIDAttribute : public FAttributeValue {
  CM_CLASS(FIntIDAttribute, FAttributeValue)
 public:
  FIntIDAttribute() = default;
  explicit FIntIDAttribute(uint32_t id, int persistence = 0)
      : FAttributeValue(persistence), id_(id) {}
  FIntIDAttribute(const FIntIDAttribute& other) : FAttributeValue(other), id_(other.id_) {}
  CmObject* clone() const override { return new FIntIDAttribute(*this); }

  uint32_t getId() const { return id_; }
  bool isEqual(const CmObject* other) const override;
  int compare(const CmObject* other) const override;  // unsigned, ascending

  // The id (uint32) before the value record.
  bool readBinary(FObjectArchive& archive) override;
  bool writeBinary(FObjectArchive& archive) override;

 private:
  uint32_t id_ = 0;
};

// Ownership arguments of the table's setObject: 1 = owned (the caller's reference passes),
// 2 = shared (the table takes a reference), other = a bare pointer.
enum FAttributeOwnership : int { kAttrBare = 0, kAttrOwned = 1, kAttrShared = 2 };

// Entries by name in insertion order, in an owning CmArray (capacity 0, step 10) made with the
// first insertion. The table holds one reference to the array, which sets can share.
class FAttributeTable {
 public:
  FAttributeTable() = default;
  FAttributeTable(const FAttributeTable&) = delete;
  FAttributeTable& operator=(const FAttributeTable&) = delete;
  ~FAttributeTable();

  CmArray* getList();                             // made on first use
  CmArray* peekList() const { return list_; }     // null until then
  // Shares another array (one reference taken); null drops the array.
  void shareList(CmArray* list);
  int32_t getCount() const { return list_ ? list_->getCount() : 0; }
  FStringIDAttribute* at(int32_t index) const;

  FStringIDAttribute* find(const char* name) const;
  int32_t indexOf(const char* name) const;
  // The entry of that name, appended when missing; null when memory runs out.
  FStringIDAttribute* create(const char* name, int persistence = 0);
  // A new entry of a name the caller knows the table does not hold (no search); null when
  // memory runs out.
  FStringIDAttribute* append(const char* name, int persistence = 0);

  bool setInt(const char* name, int64_t value, int persistence = 0);
  bool setFloat(const char* name, double value, int persistence = 0);
  bool setString(const char* name, const char* text, bool borrow, int persistence = 0);
  // A null object removes the entry.
  bool setObject(const char* name, CmObject* object, int ownership, int persistence = 0);
  bool setInterface(const char* name, FUnknown* object, int ownership, int persistence = 0);
  // No reference added; null for other kinds or when not of className.
  CmObject* getObject(const char* name, const char* className = nullptr) const;
  bool remove(const char* name);
  bool contains(const char* name) const { return indexOf(name) >= 0; }
  // Appends clones of other's entries that are not flagged kNotCopied.
  void copyFrom(const FAttributeTable& other);

 private:
  CmArray* list_ = nullptr;
};

// Fills one table with many entries by name: the names are indexed once, so n entries take
// O(n) where the table's own lookup would take O(n * n). Nothing else may add entries to or
// remove them from the table while the filler lives.
class FAttributeTableFiller {
 public:
  explicit FAttributeTableFiller(FAttributeTable& table);
  FAttributeTableFiller(const FAttributeTableFiller&) = delete;
  FAttributeTableFiller& operator=(const FAttributeTableFiller&) = delete;

  // The entry of that name (the first, as the table's lookup finds it), appended when missing;
  // null when memory runs out.
  FStringIDAttribute* create(const char* name, int persistence = 0);
  // The entry of that name, or null.
  FStringIDAttribute* find(const char* name) const;

 private:
  FAttributeTable& table_;
  std::unordered_map<std::string, FStringIDAttribute*> index_;
};

// Entries by id, kept sorted (unsigned, ascending) in an owning CmOrderedArray.
class FAttributeIDTable {
 public:
  FAttributeIDTable() = default;
  FAttributeIDTable(const FAttributeIDTable&) = delete;
  FAttributeIDTable& operator=(const FAttributeIDTable&) = delete;
  ~FAttributeIDTable();

  CmOrderedArray* getList();
  CmOrderedArray* peekList() const { return list_; }
  int32_t getCount() const { return list_ ? list_->getCount() : 0; }
  FIntIDAttribute* at(int32_t index) const;

  FIntIDAttribute* find(uint32_t id) const;
  int32_t indexOf(uint32_t id) const;
  FIntIDAttribute* create(uint32_t id, int persistence = 0);

  bool setInt(uint32_t id, int64_t value, int persistence = 0);
  bool setFloat(uint32_t id, double value, int persistence = 0);
  bool setString(uint32_t id, const char* text, bool borrow, int persistence = 0);
  bool setObject(uint32_t id, CmObject* object, int ownership, int persistence = 0);
  CmObject* getObject(uint32_t id, const char* className = nullptr) const;
  bool remove(uint32_t id);
  bool contains(uint32_t id) const { return indexOf(id) >= 0; }

 private:
  CmOrderedArray* list_ = nullptr;
};

// The CmObject behind a component interface (asked with the null id), or null.
CmObject* objectOfInterface(FUnknown* unknown);

// The binary records of attribute values and sets belong to the binary object archives; they
// install their form here. Without one, the binary operations of values and sets answer false.
class FAttributeBinaryForm {
 public:
  virtual bool writeValue(FObjectArchive& archive, FAttributeValue& value) = 0;
  virtual bool readValue(FObjectArchive& archive, FAttributeValue& value) = 0;
  virtual bool writeSet(FObjectArchive& archive, FAttributes& set) = 0;
  virtual bool readSet(FObjectArchive& archive, FAttributes& set) = 0;

  static FAttributeBinaryForm* instance();
  static void install(FAttributeBinaryForm* form);  // null uninstalls

 protected:
  ~FAttributeBinaryForm() = default;
};
