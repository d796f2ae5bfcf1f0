// FMessage: a named message with named attributes, sent to notify or posted to the messenger,
// also reachable as FMessageInterface. FMessageSinkInterface: what a posting target may offer
// in place of notify.
#pragma once

#include <cstdint>

#include "framework/base/Object.h"
#include "framework/base/Text.h"
#include "framework/base/Uid.h"

class CmString;
class FAttributeTable;

class FMessageInterface : public FUnknown {
 public:
  static const FUID kIid;
  virtual bool FW_COMCALL isName(const char* text) = 0;
  virtual const char* FW_COMCALL getName() = 0;  // "" when none
  virtual FResult FW_COMCALL setName(const char* text) = 0;
  // Setters: 0 on success, 1 on failure. Getters: 0 when the attribute exists (value 0 else).
  virtual FResult FW_COMCALL setInt64(const char* name, int64_t value) = 0;
  virtual FResult FW_COMCALL getInt64(const char* name, int64_t& value) = 0;
  virtual FResult FW_COMCALL setDouble(const char* name, double value) = 0;
  virtual FResult FW_COMCALL getDouble(const char* name, double& value) = 0;
  virtual FResult FW_COMCALL setText(const char* name, const char* text) = 0;
  virtual const char* FW_COMCALL getText(const char* name) = 0;  // null when absent

 protected:
  ~FMessageInterface() = default;
};

class FMessageSinkInterface : public FUnknown {
 public:
  static const FUID kIid;
  virtual int32_t FW_COMCALL receive(FMessageInterface* message) = 0;

 protected:
  ~FMessageSinkInterface() = default;
};

class FMessage : public CmObject, public FMessageInterface {
  CM_CLASS(FMessage, CmObject)
 public:
  FMessage() = default;
  explicit FMessage(const char* name) : name_(name) {}
  FMessage(const FMessage& other);  // same name, copied attributes
  ~FMessage() override;
  FMessage& operator=(const FMessage&) = delete;
  CmObject* clone() const override { return new FMessage(*this); }

  // The message interface for its id (one reference added), else CmObject's answer.
  FResult FW_COMCALL queryInterface(const FUID& id, void** object) override;
  uint32_t FW_COMCALL addRefThunk() override { return uint32_t(addRef()); }
  uint32_t FW_COMCALL releaseThunk() override { return uint32_t(release()); }

  // Under the text's default case mode.
  bool FW_COMCALL isName(const char* text) override;
  const char* FW_COMCALL getName() override { return name_.text(); }
  FResult FW_COMCALL setName(const char* text) override;
  FResult FW_COMCALL setInt64(const char* name, int64_t value) override;
  FResult FW_COMCALL getInt64(const char* name, int64_t& value) override;
  FResult FW_COMCALL setDouble(const char* name, double value) override;
  FResult FW_COMCALL getDouble(const char* name, double& value) override;
  FResult FW_COMCALL setText(const char* name, const char* text) override;
  const char* FW_COMCALL getText(const char* name) override;

  // 0 when absent; a text is read as base 10.
  int64_t getInt64(const char* name);
  double getDouble(const char* name);
  bool setString(const char* name, const char* text) { return setText(name, text) == kResultOk; }
  const char* getString(const char* name) { return getText(name); }
  // takeOver: the attribute owns the caller's reference; else a borrowed pointer. Null removes.
  bool setObject(const char* name, CmObject* object, bool takeOver);
  // The object, or the CmObject behind an interface attribute; else null. No reference added.
  CmObject* getObject(const char* name);
  // A borrowed string the receiver may fill in; never streamed.
  bool setStringPointer(const char* name, CmString* string);
  CmString* getStringPointer(const char* name);
  bool hasAttribute(const char* name);
  bool removeAttribute(const char* name);
  FAttributeTable* getAttributes() const { return attributes_; }

  // Name, int32 count of the attributes not flagged 0x40 or 0x200, then their records.
  bool readBinary(FObjectArchive& archive) override;
  bool writeBinary(FObjectArchive& archive) override;

 private:
  FAttributeTable& table();

  CmText name_;
  FAttributeTable* attributes_ = nullptr;
};
