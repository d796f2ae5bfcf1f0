// UPresetListValue: the value through which controls show and choose the presets of one preset
// list tree (flat index, names, apply, store, remove, rename). UPresetController: the value and
// its three command values for skins, and the "preset control" view. UPresetControllerHook: the
// three commands as a menu extension. IPresetMenuExtension, IHostList: the component interfaces.
#pragma once

#include <cstdint>

#include "framework/base/Object.h"
#include "framework/base/Ref.h"
#include "framework/base/Text.h"
#include "framework/base/Uid.h"
#include "framework/shell/Presets.h"
#include "framework/views/values/Handler.h"
#include "framework/views/values/Value.h"

class UMenu;
class UPoint;
class UPresetSource;

// A component's list of interfaces, created through the host-class registry by kClassId (its
// interface id too). The list holds one reference to each element.
class IHostList : public FUnknown {
 public:
  static const FUID kClassId;
  virtual int32_t FW_COMCALL getCount() = 0;
  // No reference added; null outside 0..count - 1.
  virtual FUnknown* FW_COMCALL at(int32_t index) = 0;
  virtual FResult FW_COMCALL add(FUnknown* element) = 0;     // null ignored
  virtual FResult FW_COMCALL remove(FUnknown* element) = 0;  // releases the list's reference

 protected:
  ~IHostList() = default;
};

// Commands a component adds to a preset menu. Booleans cross as 32-bit integers.
class IPresetMenuExtension : public FUnknown {
 public:
  static const FUID kIid;
  virtual int32_t FW_COMCALL getCount() = 0;
  virtual const char* FW_COMCALL getName(int32_t index) = 0;  // null for a bad index
  virtual int32_t FW_COMCALL execute(int32_t index, void* sourceArgument, UPresetSource* source) = 0;

 protected:
  ~IPresetMenuExtension() = default;
};

// What presets are taken from and given to when the value has a source.
class UPresetSource {
 public:
  // A new object to store (the caller owns its reference), or null.
  virtual CmObject* createSnapshot(void* argument) = 0;
  virtual void applySnapshot(void* argument, CmObject* object) = 0;

 protected:
  ~UPresetSource() = default;
};

// Names a store without asking the user.
class UPresetNameProvider {
 public:
  virtual bool provideName(CmObject* target, CmTextBase& name) = 0;

 protected:
  ~UPresetNameProvider() = default;
};

// Flat indexes: the root list's presets, then breadth first each sub-list's presets.
int getPresetTotalCount(FPresetList* root);
// False for a negative index, no list or an index past the end.
bool mapPresetFlatIndex(FPresetList* root, int index, FPresetList*& list, int& local);
// 0 for the root; -1 when the list is not in the tree.
int getPresetListOffset(FPresetList* root, FPresetList* list);

// A menu of the tree: sub-menus before the presets of each level, item ids = flat indexes,
// receiver = target. menu null: a new one. The caller releases the answer.
UMenu* buildPresetMenu(FPresetList* list, int checkedIndex, CmObject* target, UMenu* menu,
                       bool leadingSeparator);
// The chosen preset's object with one reference the caller releases, from any kind of list
// in the tree, or null.
CmObject* choosePresetFromMenu(const UPoint& screenPosition, FPresetList* list);

// The dialog behind the name questions (askText by default); tests install answers.
using UPresetNameAsker = bool (*)(const char* title, const char* prompt, const char* initial,
                                  CmTextBase& out);
void setPresetNameAsker(UPresetNameAsker asker);  // null restores askText
// A name through the installed asker, with the prompt "Name"; false when cancelled.
bool askPresetName(const char* title, const char* initial, CmTextBase& out);

class UPresetListValue : public UValue {
  CM_CLASS(UPresetListValue, UValue)
 public:
  // Flag: with a null source argument the snapshot is made after the name is settled, with the
  // name text as the argument.
  static constexpr uint32_t kSnapshotAfterName = 0x1000000;
  static constexpr uint16_t kAttributesMode = 1;

  UPresetListValue();
  // Constructor A: presets come from and go to the source.
  UPresetListValue(void* sourceArgument, FPresetList* list, UPresetSource* source);
  // Constructor B: presets are the target's clones (or its stored state in mode 1).
  UPresetListValue(CmObject* target, FPresetList* list, uint16_t mode);
  UPresetListValue(const UPresetListValue& other);
  ~UPresetListValue() override;
  CmObject* clone() const override { return new UPresetListValue(*this); }

  void update(CmObject* object, int32_t hint) override;
  int notify(FMessage& message) override;
  void setValue(int32_t value) override;
  int32_t getValue() const override { return value_; }
  int32_t getMin() const override;
  int32_t getMax() const override;
  void getText(CmTextBase& text) override;
  void getTextForValue(int32_t value, CmTextBase& text) override;
  int32_t getType() const override { return 1; }
  // Renames the selected preset.
  void setText(const char* text) override;

  // title null: "Type In Preset Name".
  virtual bool storePreset(const char* title);
  virtual bool removePreset();
  virtual bool renamePreset();
  virtual bool canRename();

  // Takes over the caller's reference (a component interface).
  void addExtension(IPresetMenuExtension* extension);
  // Lent; null when no list class is registered.
  IHostList* getExtensions() const { return extensions_; }
  bool getSelected(FPresetList*& list, int& local) const;
  // The preset tree with the selection checked and this value as receiver; released by the caller.
  UMenu* buildMenu();
  int getTotalCount() const { return getPresetTotalCount(list_); }

  FPresetList* getList() const { return list_; }
  CmObject* getTarget() const { return targetPointer_.getTarget(); }
  uint16_t getMode() const { return mode_; }
  void setNameProvider(UPresetNameProvider* provider) { nameProvider_ = provider; }
  void setSnapshotAfterName(bool on) { setFlag(kSnapshotAfterName, on); }
  bool isNotifying() const { return (flags_ & kSilent) == 0; }

  // -1 free, an index to overwrite, -2 abandon, -3 ask for another name.
  int checkName(FPresetList* list, const char* name, bool allowOverwrite);

 private:
  void construct(FPresetList* list);
  bool applySelected();
  bool askName(const char* title, CmTextBase& name);

  int32_t value_ = -1;
  uint16_t mode_ = 2;
  FPresetPointer targetPointer_;
  void* sourceArgument_ = nullptr;
  FPresetList* list_ = nullptr;  // use/unuse, no reference
  UPresetSource* source_ = nullptr;
  IHostList* extensions_ = nullptr;  // owned
  UPresetNameProvider* nameProvider_ = nullptr;
};

class UPresetController : public CmObject, public UHandlerBase {
  CM_CLASS(UPresetController, CmObject)
 public:
  UPresetController();
  explicit UPresetController(CmRef<UPresetListValue> listValue);
  UPresetController(const UPresetController&) = delete;
  UPresetController& operator=(const UPresetController&) = delete;
  ~UPresetController() override;

  void update(CmObject* object, int32_t hint) override;
  void retainHandler() override { addRef(); }
  void releaseHandler() override { release(); }
  CmObject* getObject() override { return this; }
  // "store preset", "remove preset", "rename preset" (made once), "preset list".
  UValue* findValue(const char* name) override;
  // A UPresetOptionMenu for an element named "preset control".
  CmObject* createView(UIDescriptionElement* element, CmObject* description) override;

  UPresetListValue* getListValue() const { return listValue_; }

 private:
  UValue* commandValue(UValue*& slot);

  UPresetListValue* listValue_ = nullptr;
  UValue* storeValue_ = nullptr;
  UValue* removeValue_ = nullptr;
  UValue* renameValue_ = nullptr;
};

class UPresetControllerHook : public CmObject {
  CM_CLASS(UPresetControllerHook, CmObject)
 public:
  explicit UPresetControllerHook(UPresetListValue* listValue = nullptr)
      : extension_(this), listValue_(listValue) {}
  UPresetControllerHook(const UPresetControllerHook& other)
      : CmObject(), extension_(this), listValue_(other.listValue_) {}
  CmObject* clone() const override { return new UPresetControllerHook(*this); }

  // The extension id: the embedded interface with a reference; others as CmObject.
  FResult FW_COMCALL queryInterface(const FUID& id, void** object) override;
  IPresetMenuExtension* getExtension() { return &extension_; }

 private:
  class Extension final : public IPresetMenuExtension {
   public:
    explicit Extension(UPresetControllerHook* owner) : owner_(owner) {}
    FResult FW_COMCALL queryInterface(const FUID& id, void** object) override;
    uint32_t FW_COMCALL addRefThunk() override { return uint32_t(owner_->addRef()); }
    uint32_t FW_COMCALL releaseThunk() override { return uint32_t(owner_->release()); }
    int32_t FW_COMCALL getCount() override { return 3; }
    const char* FW_COMCALL getName(int32_t index) override;
    int32_t FW_COMCALL execute(int32_t index, void* sourceArgument, UPresetSource* source) override;

   private:
    UPresetControllerHook* owner_;
  };

  Extension extension_;
  UPresetListValue* listValue_;  // not referenced
};

// Registers the value classes and installs the skin's preset loader (into the pool).
void registerPresetValueClasses();
