// PPresetBank: a tree of named banks of named presets, numbered together by flat indexes.
// PHostPresets: one preset list of the preset pool shown as a bank; its presets are snapshots
// of device nodes. FAttribPreset: the attribute set such a preset stores.
#pragma once

#include <cstdint>

#include "framework/base/Text.h"
#include "framework/io/Attributes.h"
#include "framework/io/Node.h"
#include "framework/shell/PresetValue.h"

class CmContainer;
class FPresetList;
class PDeviceNode;

class FAttribPreset : public FAttributes {
  CM_CLASS(FAttribPreset, FAttributes)
 public:
  FAttribPreset() = default;
  // Tells the dependents that the preset is going away (hint 2) first.
  ~FAttribPreset() override;
  // A new preset with copies of the entries; the caller releases it.
  CmObject* clone() const override;
};

class PPresetBank : public FNode {
  CM_CLASS(PPresetBank, FNode)
 public:
  PPresetBank() = default;
  // The bank is not added to parent's children: the caller does that.
  PPresetBank(const char* name, PPresetBank* parent);
  PPresetBank(const PPresetBank&) = default;
  PPresetBank& operator=(const PPresetBank&) = delete;
  // Tells the dependents that the bank is going away (hint 2).
  ~PPresetBank() override;
  CmObject* clone() const override = 0;

  virtual int32_t getBankKind() = 0;
  virtual const char* getBankID() { return nullptr; }
  virtual bool canRenameBank() { return false; }
  virtual bool renameBank(const char* name);
  // Unique among the siblings.
  virtual void setBankName(const char* name) { setID(name); }
  // Never null.
  virtual const char* getBankName() { return getID().text() ? getID().text() : ""; }
  virtual int32_t countPresets() = 0;
  // Lent; null when no preset holds the same data.
  virtual const char* findPresetName(CmObject* /*attributes*/) { return nullptr; }
  // Lent; null outside the bank.
  virtual const char* getPresetName(int32_t index) = 0;
  virtual bool canRenamePresets() { return false; }
  virtual bool renamePreset(int32_t /*index*/, const char* /*name*/) { return false; }
  virtual bool applyPresetData(CmObject* /*attributes*/, PDeviceNode* /*node*/) { return false; }
  // Sets the node's preset choice (when it has one) to the flat index of index.
  virtual bool selectPreset(int32_t index, PDeviceNode* node);
  virtual bool notifyBeforeApply(int32_t index, PDeviceNode* node, CmObject* data);
  virtual bool notifyAfterApply(int32_t index, PDeviceNode* node, CmObject* data);
  virtual int32_t getDefaultIndex(PDeviceNode* node) = 0;
  virtual bool storePreset(CmObject* /*object*/, const char* /*name*/) { return false; }
  virtual bool replacePreset(int32_t /*index*/, CmObject* /*object*/, const char* /*name*/) {
    return false;
  }
  virtual bool removePreset(int32_t /*index*/) { return false; }
  // Removes each preset whose data equals an attribute set of the container; true when every
  // tried removal succeeded (false for an empty container).
  virtual bool removePresets(CmContainer& container);
  virtual bool canStorePresets() { return false; }
  virtual int32_t getPresetFlags(int32_t /*index*/) { return 0; }
  virtual bool canRemovePresets() { return false; }
  // One reference for the caller; null outside the bank.
  virtual CmObject* getPresetData(int32_t /*index*/) { return nullptr; }
  virtual int32_t findPresetIndex(CmObject* /*attributes*/) { return -1; }
  virtual int32_t getCurrentIndex(PDeviceNode* /*node*/) { return -1; }
  virtual int32_t countSubBanks() { return childCount(); }
  // Lent; null when the child at index is not a bank.
  virtual PPresetBank* getSubBank(int32_t index);
  virtual bool canAddSubBank() { return false; }
  // Lent (the bank keeps it as a child); null when refused.
  virtual PPresetBank* addSubBank(const char* /*name*/) { return nullptr; }
  virtual bool canRemoveSubBank() { return false; }
  virtual bool removeSubBank(PPresetBank* /*bank*/) { return false; }
  virtual bool isBankVisible() { return true; }

  // Own presets plus the total counts of every sub-bank.
  int32_t getTotalCount();
  // Position of this bank's first own preset in its top bank's flat numbering.
  int32_t getOffset();
  // -1 when index is not one of the own presets.
  int32_t getFlatIndex(int32_t index);
  // The bank (lent) and local index of a flat index; false when it does not resolve.
  bool resolveFlatIndex(int32_t flat, PPresetBank*& bank, int32_t& local);
  // The parent when it is a bank, else null (lent).
  PPresetBank* getParentBank() const;

  // The range of the last content change: count > 0 presets inserted at start, < 0 removed.
  int32_t getChangeStart() const { return changeStart_; }
  int32_t getChangeCount() const { return changeCount_; }
  // Keeps the range and tells the dependents (hint 1).
  void reportContentChange(int32_t start, int32_t count);

 private:
  int32_t changeStart_ = 0;
  int32_t changeCount_ = 0;
};

class PHostPresets : public PPresetBank, public UPresetSource, public UPresetNameProvider {
  CM_CLASS(PHostPresets, PPresetBank)
 public:
  PHostPresets() = default;
  // On list (not counted), named after it; storage type and ID from parent; one sub-bank per
  // sub-list of list. The bank is not added to parent's children.
  PHostPresets(FPresetList* list, PHostPresets* parent);
  // A copy sharing the preset list (one use of its own), sub-banks cloned, without parent.
  PHostPresets(const PHostPresets& other);
  PHostPresets& operator=(const PHostPresets&) = delete;
  // A bank holding a use of its list gives it back (unuse).
  ~PHostPresets() override;
  CmObject* clone() const override { return new PHostPresets(*this); }

  int32_t getBankKind() override { return 2; }
  const char* getBankID() override { return bankID_.text() ? bankID_.text() : ""; }
  int32_t countPresets() override;
  const char* findPresetName(CmObject* attributes) override;
  const char* getPresetName(int32_t index) override;
  bool applyPresetData(CmObject* attributes, PDeviceNode* node) override;
  bool selectPreset(int32_t index, PDeviceNode* node) override;
  int32_t getDefaultIndex(PDeviceNode* /*node*/) override { return 0; }
  // The object is a device node (its snapshot is stored) or an attribute set; name null asks
  // the user.
  bool storePreset(CmObject* object, const char* name) override;
  bool replacePreset(int32_t index, CmObject* object, const char* name) override;
  bool removePreset(int32_t index) override;
  CmObject* getPresetData(int32_t index) override;
  // First preset whose binary record equals that of attributes; -1 when none.
  int32_t findPresetIndex(CmObject* attributes) override;
  bool canAddSubBank() override { return true; }
  PPresetBank* addSubBank(const char* name) override;

  // "Bank Name", "Storage Type", "Bank ID"; loading adds the sub-banks.
  bool storeState(FAttributeStore& attributes) override;
  bool restoreState(FAttributeStore& attributes) override;
  // Version 0, bank name, storage type, bank ID; reading adds the sub-banks.
  bool readBinary(FObjectArchive& archive) override;
  bool writeBinary(FObjectArchive& archive) override;

  // The converter: a new FAttribPreset with the node's snapshot, or the attribute set itself
  // (one reference more); null otherwise. The caller releases the answer.
  CmObject* createSnapshot(void* argument) override;
  void applySnapshot(void* /*argument*/, CmObject* /*object*/) override {}
  // The pending name of storePreset; false when there is none.
  bool provideName(CmObject* target, CmTextBase& name) override;

  int32_t getStorageType() const { return storageType_; }
  void setStorageType(int32_t type) { storageType_ = type; }
  // A new ID forgets the list found by the old one.
  void setBankID(const char* id) { loadBankID(id); }
  // Found in the pool by the bank ID on first use (lent; may be null).
  FPresetList* getPresetList();

 private:
  // Replaces the sub-banks by one per sub-list of the list.
  void addSubBanks();
  // Gives back the use of the list (when held) and forgets it.
  void forgetList();
  // A new ID forgets the list found by the old one.
  void loadBankID(const char* id);

  int32_t storageType_ = 0;
  CmText bankID_;
  FPresetList* list_ = nullptr;       // the pool's, not counted
  const char* pendingName_ = nullptr;  // only during storePreset
  bool listInUse_ = false;             // a top bank holds one use of its list
};
