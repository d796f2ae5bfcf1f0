// Component controllers in skins: the component-side interfaces a controller interface may
// answer, UPluginController (the framework controller around one), UPluginValue (a framework
// value whose number, range and text live in a component's value object) and
// UViewDescriptionAdapter (a skin element shown to a component's view factory).
#pragma once

#include <cstdint>
#include <vector>

#include "framework/base/Object.h"
#include "framework/base/Text.h"
#include "framework/base/Uid.h"
#include "framework/shell/PlugView.h"
#include "framework/views/values/ControllerBase.h"
#include "framework/views/values/Value.h"
#include "framework/views/values/ValueList.h"

class FAttributes;
class UIAttributeList;
class UIDescriptionElement;
class UPresetController;

// ---- Interfaces a component answers (ids and slots fixed; booleans cross as int32).

// The controller interface handed over to the skin engine.
class IPlugController : public FUnknown {
 public:
  // out: the value object of that name with a reference for the caller, or null.
  virtual FResult FW_COMCALL getValue(const char* name, FUnknown** value) = 0;

 protected:
  ~IPlugController() = default;
};

class IPlugCommandHandler : public FUnknown {
 public:
  static constexpr FUID kIid{0x9FC17BEB, 0x3A514077, 0xA25A7726, 0xD3D3D711};
  // 0 handled, E_FAIL failed, anything else not handled.
  virtual FResult FW_COMCALL executeCommand(const char* category, const char* name,
                                            int32_t checkOnly) = 0;

 protected:
  ~IPlugCommandHandler() = default;
};

class IPlugApply : public FUnknown {
 public:
  static constexpr FUID kIid{0x4E1CA221, 0x835F4145, 0xAA605EE8, 0x1C07BE14};
  virtual FResult FW_COMCALL apply() = 0;  // E_FAIL failed

 protected:
  ~IPlugApply() = default;
};

class IPlugSelectionNotice : public FUnknown {
 public:
  static constexpr FUID kIid{0x47082185, 0x6D5D4217, 0x928DE11D, 0xB0418A03};
  // The message's attributes through its message interface (lent for the call), or null.
  virtual FResult FW_COMCALL selectionChanged(FUnknown* attributes) = 0;

 protected:
  ~IPlugSelectionNotice() = default;
};

class IPlugCondition : public FUnknown {
 public:
  static constexpr FUID kIid{0x4C9BD1A4, 0x68FB4D77, 0x8DEDCCF9, 0x4F01415D};
  virtual FResult FW_COMCALL testCondition(const char* name) = 0;  // 0 true

 protected:
  ~IPlugCondition() = default;
};

class IPlugViewFactory : public FUnknown {
 public:
  static constexpr FUID kIid{0x5DB44BA4, 0xF1F741D5, 0xBD3121B9, 0x58BA994B};
  // out: a plug view with a reference for the caller; 0 when made.
  virtual FResult FW_COMCALL createView(const char* name, const FPlugRect* rect,
                                        FUnknown** plugView) = 0;
  virtual FResult FW_COMCALL canCreateView(const char* name) = 0;  // 0 when it can

 protected:
  ~IPlugViewFactory() = default;
};

class IPlugViewFactory2 : public FUnknown {
 public:
  static constexpr FUID kIid{0x53D29FE8, 0xED00400B, 0x9E6D4DD8, 0x0444B116};
  // description: lent for the call only. out: an interface with a reference for the caller.
  virtual FResult FW_COMCALL createView(FUnknown* description, const char* name,
                                        const FPlugRect* rect, FUnknown** view) = 0;

 protected:
  ~IPlugViewFactory2() = default;
};

class IPlugState : public FUnknown {
 public:
  static constexpr FUID kIid{0xBA1A4637, 0x3C9F46D0, 0xA65DBA0E, 0xB85DA829};
  virtual FResult FW_COMCALL getClassId(uint8_t* classId) = 0;  // 16 bytes
  // attributes: the set's attribute interface, lent for the call. 0 success.
  virtual FResult FW_COMCALL storeState(FUnknown* attributes) = 0;
  virtual FResult FW_COMCALL restoreState(FUnknown* attributes) = 0;

 protected:
  ~IPlugState() = default;
};

class IPlugSubControllers : public FUnknown {
 public:
  static constexpr FUID kIid{0xE9E38A1D, 0xBFA84FBF, 0xA35B5F00, 0x907B66E1};
  // out: a controller interface with a reference for the caller; 0 when found.
  virtual FResult FW_COMCALL getSubController(const char* name, FUnknown** controller) = 0;

 protected:
  ~IPlugSubControllers() = default;
};

// The value object position 3 of the controller gives: the first slots of IValue. Its extended
// form is IValue itself (IValue::kIid2).
class IPlugValue : public FUnknown {
 public:
  static constexpr int kTextSize = 512;
  virtual void FW_COMCALL getText(char* buffer) = 0;  // kTextSize bytes
  virtual void FW_COMCALL setText(const char* text) = 0;
  virtual int32_t FW_COMCALL getValue() = 0;
  virtual void FW_COMCALL writeValue(int32_t value) = 0;
  virtual int32_t FW_COMCALL getMin() = 0;
  virtual int32_t FW_COMCALL getMax() = 0;

 protected:
  ~IPlugValue() = default;
};

class IPlugValueNotification : public FUnknown {
 public:
  static constexpr FUID kIid{0xAF872C18, 0x62314AFF, 0xB5865060, 0x90323835};
  virtual FResult FW_COMCALL reserved3() = 0;
  virtual FResult FW_COMCALL reserved4() = 0;
  virtual FResult FW_COMCALL setNotification(int32_t kind, int32_t on) = 0;  // kind 1

 protected:
  ~IPlugValueNotification() = default;
};

class IPlugValueListeners : public FUnknown {
 public:
  static constexpr FUID kIid{0x6A1937C8, 0x5B9B4C5F, 0xBAA6082C, 0xEEAB330F};
  // The listener is kept until removed (whether with a reference is the component's choice).
  virtual FResult FW_COMCALL addListener(FUnknown* listener) = 0;
  virtual FResult FW_COMCALL removeListener(FUnknown* listener) = 0;

 protected:
  ~IPlugValueListeners() = default;
};

// ---- Interfaces the host objects answer.

// UPluginValue: the component tells it a change.
class IPluginValueChange : public FUnknown {
 public:
  static constexpr FUID kIid{0xF52B7AAE, 0xDE72416D, 0x8AF18ACE, 0x9DD7BD5E};
  virtual void FW_COMCALL changed(int32_t hint) = 0;  // dependants told with the hint

 protected:
  ~IPluginValueChange() = default;
};

// UPluginValue as a listener of its value object.
class IPluginValueListener : public FUnknown {
 public:
  static constexpr FUID kIid{0x0466B781, 0xA08611D5, 0xBECC00A0, 0xC9A636BC};
  // The value's own name: 0 and the value object (a reference added); else 1 and null.
  virtual FResult FW_COMCALL getValue(const char* name, FUnknown** value) = 0;
  virtual void FW_COMCALL changed() = 0;  // dependants told with hint 1

 protected:
  ~IPluginValueListener() = default;
};

// A skin element for a component's view factory. Texts are never null.
class IViewDescription : public FUnknown {
 public:
  static constexpr FUID kIid{0xCE305C6E, 0xBE1E4179, 0xA81FD2A3, 0xC87F983B};
  virtual const char* FW_COMCALL getName() = 0;      // the name the factory is given
  virtual const char* FW_COMCALL getViewName() = 0;  // the name a view made from it bears
  virtual const char* FW_COMCALL getData() = 0;      // the element's third text
  virtual const char* FW_COMCALL getAttribute(const char* name) = 0;  // null when absent
  // "#" then hexadecimal, else decimal; the default when absent or unreadable.
  virtual int32_t FW_COMCALL getIntAttribute(const char* name, int32_t defaultValue) = 0;
  virtual int32_t FW_COMCALL countProperties() = 0;
  virtual const char* FW_COMCALL getPropertyName(int32_t index) = 0;
  virtual const char* FW_COMCALL getPropertyValue(int32_t index) = 0;
  virtual const char* FW_COMCALL getProperty(const char* name) = 0;

 protected:
  ~IViewDescription() = default;
};

// ---- Host objects

// Lives on the stack of the view factory's make call; a component must not keep it.
class UViewDescriptionAdapter final : public IViewDescription {
 public:
  explicit UViewDescriptionAdapter(UIDescriptionElement* element);
  ~UViewDescriptionAdapter();
  UViewDescriptionAdapter(const UViewDescriptionAdapter&) = delete;
  UViewDescriptionAdapter& operator=(const UViewDescriptionAdapter&) = delete;

  // The basic id and its own id: this interface (counted, never destroyed by release).
  FResult FW_COMCALL queryInterface(const FUID& id, void** object) override;
  uint32_t FW_COMCALL addRefThunk() override { return uint32_t(++refCount_); }
  uint32_t FW_COMCALL releaseThunk() override { return uint32_t(--refCount_); }
  const char* FW_COMCALL getName() override;
  const char* FW_COMCALL getViewName() override;
  const char* FW_COMCALL getData() override;
  const char* FW_COMCALL getAttribute(const char* name) override;
  int32_t FW_COMCALL getIntAttribute(const char* name, int32_t defaultValue) override;
  int32_t FW_COMCALL countProperties() override;
  const char* FW_COMCALL getPropertyName(int32_t index) override;
  const char* FW_COMCALL getPropertyValue(int32_t index) override;
  const char* FW_COMCALL getProperty(const char* name) override;

  int32_t getRefCount() const { return refCount_; }

 private:
  const UIAttributeList& attributes();

  UIDescriptionElement* element_;
  UIAttributeList* attributes_ = nullptr;  // owned, written on first use
  int32_t refCount_ = 1;
};

class UPluginValue : public UValue {
  CM_CLASS(UPluginValue, UValue)
 public:
  UPluginValue();
  // Takes its own reference to the value object (null allowed: a value of nothing).
  UPluginValue(FUnknown* valueObject, const char* name);
  UPluginValue(const UPluginValue& other);
  UPluginValue& operator=(const UPluginValue&) = delete;
  ~UPluginValue() override;
  CmObject* clone() const override { return new UPluginValue(*this); }

  // The basic id and its two own ids only.
  FResult FW_COMCALL queryInterface(const FUID& id, void** object) override;

  const CmText& getName() const { return name_; }
  FUnknown* getValueObject() const { return valueObject_; }  // no reference added
  IValue* getExtended() const { return extended_; }          // no reference added

  // A framework value object without the listener interface tells its changes this way.
  void update(CmObject* sender, int32_t hint) override;

  void setValue(int32_t value) override;
  int32_t getValue() const override;
  int32_t getMin() const override;
  int32_t getMax() const override;
  void setMin(int32_t value) override;
  void setMax(int32_t value) override;
  void setNormalized(float position) override;
  void setNotifying(bool on) override;
  void beginEdit() override;
  void endEdit() override;
  bool isEditing() const override;
  void setEditingFlag(bool on) override;
  void getText(CmTextBase& text) override;
  void setText(const char* text) override;
  void writeValue(int32_t value) override;
  float getNormalized() override;

 private:
  class ChangeAccess final : public IPluginValueChange {
   public:
    explicit ChangeAccess(UPluginValue* owner) : owner_(owner) {}
    FResult FW_COMCALL queryInterface(const FUID& id, void** object) override;
    uint32_t FW_COMCALL addRefThunk() override;
    uint32_t FW_COMCALL releaseThunk() override;
    void FW_COMCALL changed(int32_t hint) override;

   private:
    UPluginValue* owner_;
  };
  class ListenerAccess final : public IPluginValueListener {
   public:
    explicit ListenerAccess(UPluginValue* owner) : owner_(owner) {}
    FResult FW_COMCALL queryInterface(const FUID& id, void** object) override;
    uint32_t FW_COMCALL addRefThunk() override;
    uint32_t FW_COMCALL releaseThunk() override;
    FResult FW_COMCALL getValue(const char* name, FUnknown** value) override;
    void FW_COMCALL changed() override;

   private:
    UPluginValue* owner_;
  };

  void attach();
  void detach();
  IPlugValue* plain() const { return reinterpret_cast<IPlugValue*>(valueObject_); }

  ChangeAccess change_;
  ListenerAccess listener_;
  CmText name_;
  FUnknown* valueObject_ = nullptr;  // one reference
  IValue* extended_ = nullptr;       // no reference of its own
  IPlugValueListeners* listeners_ = nullptr;  // held while registered (one reference)
  bool dependent_ = false;  // registered in the dependency registry instead
};

class UPluginController : public FController {
  CM_CLASS(UPluginController, FController)
 public:
  UPluginController();
  // Takes its own reference to the controller interface (null allowed).
  explicit UPluginController(FUnknown* controller, int32_t number = 0);
  UPluginController(const UPluginController& other);
  UPluginController& operator=(const UPluginController&) = delete;
  ~UPluginController() override;
  CmObject* clone() const override { return new UPluginController(*this); }

  // The maker fw_shell installs with UIWizardService: a new controller around a component's
  // controller interface, a framework object's own handler, or null (without an interface, or
  // for a framework object that is no handler). The caller holds one retainHandler and gives it
  // back with releaseHandler.
  static UHandlerBase* makeAdapter(FUnknown* controller);

  FUnknown* getComponent() const { return component_; }  // no reference added
  int32_t getNumber() const { return number_; }
  UValueList& getValueList() { return values_; }

  // Borrowed: the value list (or for the component's own framework value, the controller)
  // keeps it while the controller lives.
  UValue* findValue(const char* name) override;
  UValue* getValue(const char* name) { return findValue(name); }
  bool testCondition(const char* name) override;
  // Borrowed: kept by the controller ("Preset": the preset controller; others: the
  // sub-controller made once per name).
  UHandlerBase* getSubController(const char* name) override;
  // A new UView for the element (the caller releases it), or null.
  CmObject* createView(UIDescriptionElement* element, CmObject* description) override;
  // 1 handled, -1 failed, 0 not handled.
  int handleMessage(FMessage& message) override;
  int notify(FMessage& message) override { return handleMessage(message); }

  // A new FAttributes with the component's state (the caller releases it), or null.
  FAttributes* storeState();
  // True when object is an FAttributes and the component restored from it.
  bool restoreState(CmObject* object);
  // The same through the attribute store (the preset value's target calls).
  bool storeState(FAttributeStore& attributes) override;
  bool restoreState(FAttributeStore& attributes) override;

 private:
  // The interface of that id with a reference for the caller, or null.
  FUnknown* query(const FUID& id) const;

  FUnknown* component_ = nullptr;  // one reference
  int32_t number_ = 0;
  UValueList values_;
  std::vector<UValue*> kept_;  // the component's own framework values, one reference each
  UPresetController* presets_ = nullptr;  // owned, made on first use
  struct SubEntry {
    CmText name;
    UPluginController* controller;  // one reference
  };
  std::vector<SubEntry> subControllers_;
};

// Registers the classes and installs UPluginController::makeAdapter with UIWizardService.
void registerPluginControllerClasses();
