// IValueTarget, IValueEditListener: what components give a value to be told of changes.
// IValue: the component-facing interface of every value. UValue: the model value (a switch
// in itself) with flags, tag, target and edit brackets. UPlugTarget: a component's target.
#pragma once

#include <cstdint>

#include "framework/base/Object.h"
#include "framework/base/Uid.h"

class CmTextBase;
class IValue;
class UValue;

class IValueTarget : public FUnknown {
 public:
  virtual void FW_COMCALL reserved() = 0;  // never called
  virtual void FW_COMCALL valueChanged(IValue* value, int32_t tag) = 0;

 protected:
  ~IValueTarget() = default;
};

class IValueEditListener : public FUnknown {
 public:
  static const FUID kIid;
  virtual void FW_COMCALL beginEdit(IValue* value) = 0;
  virtual void FW_COMCALL endEdit(IValue* value) = 0;

 protected:
  ~IValueEditListener() = default;
};

// Booleans cross the interface as 32-bit integers (0 false).
class IValue : public FUnknown {
 public:
  static const FUID kIid;
  static const FUID kIid2;  // also asked of wrappers
  static const FUID kIid3;
  static constexpr int kTextSize = 128;

  virtual void FW_COMCALL getText(char* buffer) = 0;  // kTextSize characters with the NUL
  virtual void FW_COMCALL setText(const char* text) = 0;
  virtual int32_t FW_COMCALL getValue() = 0;
  virtual void FW_COMCALL writeValue(int32_t value) = 0;
  virtual int32_t FW_COMCALL getMin() = 0;
  virtual int32_t FW_COMCALL getMax() = 0;
  virtual void FW_COMCALL bindTarget(IValueTarget* target, int32_t tag) = 0;
  virtual int32_t FW_COMCALL getType() = 0;  // 0 switch, 1 integer, 2 float, 3 text
  virtual int32_t FW_COMCALL getTag() = 0;
  virtual void FW_COMCALL setNotifying(int32_t on) = 0;
  virtual void FW_COMCALL setEnabled(int32_t on) = 0;
  virtual int32_t FW_COMCALL isEnabled() = 0;
  virtual void FW_COMCALL setEditing(int32_t on) = 0;
  virtual int32_t FW_COMCALL isEditing() = 0;
  virtual void FW_COMCALL getTextSized(char* buffer, int32_t* size) = 0;
  virtual void FW_COMCALL setTextUpdating(const char* text, int32_t updateTarget) = 0;
  virtual void FW_COMCALL setValueUpdating(int32_t value, int32_t updateTarget) = 0;
  virtual void FW_COMCALL setMin(int32_t value) = 0;
  virtual void FW_COMCALL setMax(int32_t value) = 0;
  virtual float FW_COMCALL getFloat() = 0;
  virtual void FW_COMCALL setFloat(float value, int32_t updateTarget) = 0;
  virtual float FW_COMCALL getFloatMin() = 0;
  virtual float FW_COMCALL getFloatMax() = 0;
  virtual void FW_COMCALL setFloatMin(float value) = 0;
  virtual void FW_COMCALL setFloatMax(float value) = 0;
  virtual float FW_COMCALL getNormalized() = 0;
  virtual void FW_COMCALL setNormalizedUpdating(float position, int32_t updateTarget) = 0;
  virtual void* FW_COMCALL getTarget() = 0;
  virtual int32_t FW_COMCALL resetToDefault() = 0;
  virtual void FW_COMCALL setDefaultFloat(float value) = 0;
  virtual int32_t FW_COMCALL getDefaultFloat(float* value) = 0;
  virtual int32_t FW_COMCALL getFlag(int32_t type) = 0;  // 1 edit-bracketed, 2 component flag
  virtual void FW_COMCALL setFlag(int32_t type, int32_t on) = 0;

 protected:
  ~IValue() = default;
};

// The IValue table of a value: every call goes to the value's own operations.
class UValueInterface final : public IValue {
 public:
  explicit UValueInterface(UValue* value) : value_(value) {}
  UValueInterface(const UValueInterface&) = delete;
  UValueInterface& operator=(const UValueInterface&) = delete;
  UValue* getOwner() const { return value_; }

  FResult FW_COMCALL queryInterface(const FUID& id, void** object) override;
  uint32_t FW_COMCALL addRefThunk() override;
  uint32_t FW_COMCALL releaseThunk() override;
  void FW_COMCALL getText(char* buffer) override;
  void FW_COMCALL setText(const char* text) override;
  int32_t FW_COMCALL getValue() override;
  void FW_COMCALL writeValue(int32_t value) override;
  int32_t FW_COMCALL getMin() override;
  int32_t FW_COMCALL getMax() override;
  void FW_COMCALL bindTarget(IValueTarget* target, int32_t tag) override;
  int32_t FW_COMCALL getType() override;
  int32_t FW_COMCALL getTag() override;
  void FW_COMCALL setNotifying(int32_t on) override;
  void FW_COMCALL setEnabled(int32_t on) override;
  int32_t FW_COMCALL isEnabled() override;
  void FW_COMCALL setEditing(int32_t on) override;
  int32_t FW_COMCALL isEditing() override;
  void FW_COMCALL getTextSized(char* buffer, int32_t* size) override;
  void FW_COMCALL setTextUpdating(const char* text, int32_t updateTarget) override;
  void FW_COMCALL setValueUpdating(int32_t value, int32_t updateTarget) override;
  void FW_COMCALL setMin(int32_t value) override;
  void FW_COMCALL setMax(int32_t value) override;
  float FW_COMCALL getFloat() override;
  void FW_COMCALL setFloat(float value, int32_t updateTarget) override;
  float FW_COMCALL getFloatMin() override;
  float FW_COMCALL getFloatMax() override;
  void FW_COMCALL setFloatMin(float value) override;
  void FW_COMCALL setFloatMax(float value) override;
  float FW_COMCALL getNormalized() override;
  void FW_COMCALL setNormalizedUpdating(float position, int32_t updateTarget) override;
  void* FW_COMCALL getTarget() override;
  int32_t FW_COMCALL resetToDefault() override;
  void FW_COMCALL setDefaultFloat(float value) override;
  int32_t FW_COMCALL getDefaultFloat(float* value) override;
  int32_t FW_COMCALL getFlag(int32_t type) override;
  void FW_COMCALL setFlag(int32_t type, int32_t on) override;

 private:
  UValue* value_;
};

class UValue : public CmObject {
  CM_CLASS(UValue, CmObject)
 public:
  enum Flags : uint32_t {
    kStyleMask = 0x0000000F,
    kOwnsTarget = 0x00000020,
    kSwitchState = 0x00000100,
    kEnabled = 0x00000200,
    kEditing = 0x00000400,
    kSilent = 0x00000800,
    kImmediate = 0x00001000,
    kEditBracketed = 0x00002000,
    kComponentFlag = 0x00004000,
    kStepExact = 0x00008000,
    kReportEdits = 0x00010000,
    kFineStep = 0x00040000,
  };
  enum Style { kSwitch = 1, kContinuous = 2, kChoice = 3, kReversed = 4 };
  static constexpr int32_t kHintChanged = 1;
  static constexpr int32_t kHintDestroyed = 2;

  UValue() : access_(this) {}
  UValue(const UValue& other);
  UValue& operator=(const UValue&) = delete;
  ~UValue() override;
  CmObject* clone() const override { return new UValue(*this); }

  // The three IValue ids give the value's IValue with a reference; others go to CmObject.
  FResult FW_COMCALL queryInterface(const FUID& id, void** object) override;
  IValue* getInterface() { return &access_; }

  // Silent: nothing; immediate: dependants now; else queued for the message loop.
  void changed(int32_t hint) override;
  bool readBinary(FObjectArchive& archive) override;   // int32 through setValue
  bool writeBinary(FObjectArchive& archive) override;
  bool storeState(FAttributeStore& attributes) override;  // "Value", "Min", "Max"
  bool restoreState(FAttributeStore& attributes) override;

  uint32_t getFlags() const { return flags_; }
  int32_t getTag() const { return tag_; }
  CmObject* getTargetObject() const { return target_; }

  virtual void setTarget(CmObject* target, int32_t tag, bool owns);
  virtual void setTag(int32_t tag) { tag_ = tag; }
  virtual void setValue(int32_t value);
  virtual int32_t getValue() const { return (flags_ & kSwitchState) ? 1 : 0; }
  virtual int32_t getMin() const { return 0; }
  virtual void setMin(int32_t) {}
  virtual int32_t getMax() const { return 1; }
  virtual void setMax(int32_t) {}
  virtual int32_t clamp(int32_t value) const;
  virtual void setNormalized(float position);
  virtual void setNotifying(bool on) { setFlag(kSilent, !on); }
  virtual void setImmediate(bool on) { setFlag(kImmediate, on); }
  virtual void decrement();
  virtual void increment();
  virtual void assign(const UValue& other);
  virtual bool getDefault(int32_t& value) const;
  virtual bool setDefault(int32_t value);
  virtual void notifyTarget();
  virtual void beginEdit();
  virtual void endEdit();
  virtual bool isEditBracketed() const { return flags_ & kEditBracketed; }
  virtual void setEditBracketed(bool on) { setFlag(kEditBracketed, on); }
  virtual bool isStepExact() const { return flags_ & kStepExact; }
  virtual void setStepExact(bool on) { setFlag(kStepExact, on); }
  virtual bool isFineStep() const { return flags_ & kFineStep; }
  virtual void setFineStep(bool on) { setFlag(kFineStep, on); }
  // Set by bindTarget for a component that listens to edits; controllers that want the
  // messages set it themselves.
  void setReportEdits(bool on) { setFlag(kReportEdits, on); }
  virtual bool isEditing() const { return flags_ & kEditing; }
  virtual void setEditingFlag(bool on) { setFlag(kEditing, on); }
  // The text at a position or value, with neither target nor dependants told.
  virtual void getTextForNormalized(float position, CmTextBase& text);
  virtual void getTextForValue(int32_t value, CmTextBase& text);
  virtual void getText(CmTextBase& text);
  virtual void getTextLimited(CmTextBase& text, int32_t) { getText(text); }
  virtual void setStyle(int style) { flags_ = (flags_ & ~uint32_t(kStyleMask)) | (style & 0xF); }
  virtual int getStyle() const { return int(flags_ & kStyleMask); }

  // The IValue operations (the interface calls these; kinds override them).
  virtual void setText(const char* text);
  virtual void writeValue(int32_t value);
  virtual void bindTarget(IValueTarget* target, int32_t tag);
  virtual int32_t getType() const { return 0; }
  virtual void setEnabled(bool on);
  virtual bool isEnabled() const { return flags_ & kEnabled; }
  virtual void setEditing(bool on);
  // size: in the text's capacity (at most *size - 1 characters), out its length + 1 when
  // there is no buffer; no size: the whole text.
  virtual void getTextSized(char* buffer, int32_t* size);
  virtual void setTextUpdating(const char* text, bool updateTarget);
  virtual void setValueUpdating(int32_t value, bool updateTarget);
  virtual float getFloat() { return float(getValue()); }
  virtual void setFloat(float value, bool updateTarget) { setValueUpdating(int32_t(value), updateTarget); }
  virtual float getFloatMin() { return float(getMin()); }
  virtual float getFloatMax() { return float(getMax()); }
  virtual void setFloatMin(float value) { setMin(int32_t(value)); }
  virtual void setFloatMax(float value) { setMax(int32_t(value)); }
  virtual float getNormalized();
  virtual void setNormalizedUpdating(float position, bool updateTarget);
  virtual bool resetToDefault();
  virtual void setDefaultFloat(float value);
  virtual bool getDefaultFloat(float& value);
  virtual bool getFlagOfType(int32_t type);
  virtual void setFlagOfType(int32_t type, bool on);
  virtual FResult queryValueInterface(const FUID& id, void** object);

  // The target's update (this, 1) when there is a target.
  void updateTarget();

 protected:
  void setFlag(uint32_t flag, bool on) { flags_ = on ? (flags_ | flag) : (flags_ & ~flag); }
  // Sends "BeginEdit"/"EndEdit" when edits are reported; true when a UPlugTarget got it.
  bool reportEdit(const char* name);

  UValueInterface access_;
  uint32_t flags_ = kSwitch | kEnabled;
  int32_t tag_ = 0;
  CmObject* target_ = nullptr;
};

class UPlugTarget : public CmObject {
  CM_CLASS(UPlugTarget, CmObject)
 public:
  explicit UPlugTarget(IValueTarget* target = nullptr) : target_(target) {}
  UPlugTarget(const UPlugTarget& other) : CmObject(), target_(other.target_) {}
  CmObject* clone() const override { return new UPlugTarget(*this); }
  IValueTarget* getComponent() const { return target_; }

  void update(CmObject* sender, int32_t hint) override;
  int notify(FMessage& message) override;

 private:
  IValueTarget* target_;  // not counted
};

// (default − min) / (max − min) through IValue; false without default or with an empty range.
bool getNormalizedDefault(IValue* value, float& position);
// The translated "Yes" or "No" by the switch state.
void getYesNoText(const UValue& value, CmTextBase& text);
// A registered wrapper's interface for the value's class, else the value's own IValue; one
// reference for the caller either way.
IValue* getValueInterface(UValue* value);
// The UValue behind an IValue of this process, or null.
UValue* valueOfInterface(IValue* value);
