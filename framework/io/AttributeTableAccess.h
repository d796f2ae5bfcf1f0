// FAttributeTableAccess: a stand-alone reference-counted accessor over an FAttributeTable with
// typed setters and getters by name, for components created by class id.
#pragma once

#include <cstdint>

#include "framework/base/Object.h"
#include "framework/base/Uid.h"

// Declares a reference-counted interface that reaches the entries of an attribute table by name,
// and the one class here that implements it. The accessor either makes its own table or works on
// one it is given, and passes the entries to a visitor when enumerate is called. Lifetime runs
// through the reference count, with destructors closed to callers. The order of the virtual
// methods is part of the binary contract with components.
class FAttributeTable;
class CmObject;

// Receives the entries of enumerate; only the int, float and string slots are called.
class FAttributeVisitorInterface : public FUnknown {
 public:
  virtual void FW_COMCALL visitInt(const char* name, int64_t value) = 0;
  // The empty slots hold places in the virtual table: visitFloat is the fourth slot declared here
  // and visitString the seventh. Removing one would shift the later slots for visitors compiled
  // separately.
  virtual void FW_COMCALL reserved1() {}
  virtual void FW_COMCALL reserved2() {}
  virtual void FW_COMCALL visitFloat(const char* name, double value) = 0;
  virtual void FW_COMCALL reserved4() {}
  virtual void FW_COMCALL reserved5() {}
  virtual void FW_COMCALL visitString(const char* name, const char* text) = 0;
  virtual void FW_COMCALL reserved7() {}
  virtual void FW_COMCALL reserved8() {}

 protected:
  // Neither public nor virtual, so deleting through an interface pointer does not compile; a
  // holder gives up its reference instead.
  ~FAttributeVisitorInterface() = default;
};

class FAttributeTableInterface : public FUnknown {
 public:
  static const FUID kClassId;
  static const FUID kSecondClassId;

  virtual bool FW_COMCALL setInt(const char* name, int64_t value) = 0;
  virtual bool FW_COMCALL getInt(const char* name, int64_t* value) = 0;
  // Returns the number alone, so a caller that must tell a missing entry from a stored value
  // should use getInt and its bool result.
  virtual int64_t FW_COMCALL getIntValue(const char* name) = 0;
  virtual bool FW_COMCALL setFloat(const char* name, double value) = 0;
  virtual bool FW_COMCALL getFloat(const char* name, double* value) = 0;
  virtual double FW_COMCALL getFloatValue(const char* name) = 0;
  virtual bool FW_COMCALL setString(const char* name, const char* text) = 0;
  virtual const char* FW_COMCALL getString(const char* name) = 0;
  virtual bool FW_COMCALL contains(const char* name) = 0;
  virtual bool FW_COMCALL remove(const char* name) = 0;
  virtual bool FW_COMCALL isEmpty() = 0;
  virtual void FW_COMCALL enumerate(FAttributeVisitorInterface* visitor) = 0;
  virtual bool FW_COMCALL setBinary(const char* name, const void* data, int32_t size) = 0;
  // The caller names the least number of bytes it needs because the actual size is not reported
  // back; getBinary gives both pointer and size.
  virtual const void* FW_COMCALL getBinaryPointer(const char* name, int32_t minimumSize) = 0;
  virtual bool FW_COMCALL getBinary(const char* name, const void** data, int32_t* size) = 0;
  // Takes an interface pointer while getObject returns a CmObject, so the two pointers should not
  // be compared to check identity.
  virtual bool FW_COMCALL setObject(const char* name, FUnknown* object) = 0;
  virtual CmObject* FW_COMCALL getObject(const char* name) = 0;

 protected:
  ~FAttributeTableInterface() = default;
};

class FAttributeTableAccess final : public FAttributeTableInterface {
 public:
  FAttributeTableAccess();                              // makes and owns an empty table
  // The table must outlive the accessor, since holding a reference to the accessor does not keep a
  // table alive that it only points at.
  explicit FAttributeTableAccess(FAttributeTable* table);  // only points at it
  // A copy would carry the same table pointer and ownership flag, leaving two accessors
  // responsible for one table.
  FAttributeTableAccess(const FAttributeTableAccess&) = delete;
  FAttributeTableAccess& operator=(const FAttributeTableAccess&) = delete;

  FResult FW_COMCALL queryInterface(const FUID& id, void** object) override;
  uint32_t FW_COMCALL addRefThunk() override;
  uint32_t FW_COMCALL releaseThunk() override;

  bool FW_COMCALL setInt(const char* name, int64_t value) override;
  bool FW_COMCALL getInt(const char* name, int64_t* value) override;
  int64_t FW_COMCALL getIntValue(const char* name) override;
  bool FW_COMCALL setFloat(const char* name, double value) override;
  bool FW_COMCALL getFloat(const char* name, double* value) override;
  double FW_COMCALL getFloatValue(const char* name) override;
  bool FW_COMCALL setString(const char* name, const char* text) override;
  const char* FW_COMCALL getString(const char* name) override;
  bool FW_COMCALL contains(const char* name) override;
  bool FW_COMCALL remove(const char* name) override;
  bool FW_COMCALL isEmpty() override;
  void FW_COMCALL enumerate(FAttributeVisitorInterface* visitor) override;
  bool FW_COMCALL setBinary(const char* name, const void* data, int32_t size) override;
  const void* FW_COMCALL getBinaryPointer(const char* name, int32_t minimumSize) override;
  bool FW_COMCALL getBinary(const char* name, const void** data, int32_t* size) override;
  bool FW_COMCALL setObject(const char* name, FUnknown* object) override;
  CmObject* FW_COMCALL getObject(const char* name) override;

  // Hands out no ownership: a table the accessor made itself must not be used after the last
  // reference to the accessor is gone.
  FAttributeTable* getTable() const { return table_; }

 private:
  // Being private, it rules out accessors on the stack and a plain delete from outside.
  ~FAttributeTableAccess();

  // Starts at 1 for the creator, who must release once without adding a reference first.
  volatile int32_t refCount_ = 1;
  FAttributeTable* table_;
  // Records which constructor ran, as the pointer alone cannot show whether the table belongs to
  // the accessor.
  bool ownsTable_;
};

// Host class entries for the table accessor (two ids) and a new FAttributes set (one id).
extern const FUID kAttributesClassId;
void registerAttributeHostClasses();
