// Presets: named snapshots of an object's state (FPreset), lists of them forming trees
// (FPresetList, kept in the pool file; FPresetListOwnFile, in a file of its own; FFilePresetList,
// mirroring a folder with one file per preset), presets made of several presets (FMultiPreset)
// and counted shared references whose owners hear of changes (FPresetPointer and the one
// FPresetPointerList registry).
#pragma once

#include <cstdint>
#include <vector>

#include "framework/base/Arrays.h"
#include "framework/base/Lists.h"
#include "framework/base/Object.h"
#include "framework/base/Text.h"

class FNPath;
class FObjectArchive;

// A preset or list name that becomes a file or folder name: not empty, not "." or "..", no
// "..", no \ / : * ? " < > | and no control character.
bool isSafePresetName(const char* name);

// The container binary form (int16 ownership, int32 count, object records). Reading bounds the
// count by the bytes left and hands each object read to out with one reference for the caller;
// true when the archive stayed good.
bool readObjectContainer(FObjectArchive& archive, std::vector<CmObject*>& out);
bool writeObjectContainer(FObjectArchive& archive, CmObject* const* objects, int count);

class FPreset : public CmObject {
  CM_CLASS(FPreset, CmObject)
 public:
  enum Flags : uint32_t { kModifiable = 1, kRenamed = 2 };

  FPreset() = default;
  // Takes over the caller's reference to object (may be null); modifiable.
  FPreset(CmObject* object, const char* name);
  // Name and flags copied; the object shared (one reference more).
  FPreset(const FPreset& other);
  FPreset& operator=(const FPreset&) = delete;
  ~FPreset() override;
  CmObject* clone() const override { return new FPreset(*this); }

  int compare(const CmObject* other) const override;  // by name

  bool storeState(FAttributeStore& attributes) override;
  bool restoreState(FAttributeStore& attributes) override;
  bool readBinary(FObjectArchive& archive) override;
  bool writeBinary(FObjectArchive& archive) override;

  const CmText& getName() const { return name_; }
  void setName(const char* name) { name_.assign(name); }
  // No reference added.
  CmObject* getObject() const { return object_; }
  // Takes over the caller's reference; the old object is released.
  void setObject(CmObject* object);
  uint32_t getFlags() const { return flags_; }
  void setFlags(uint32_t flags) { flags_ = flags; }
  bool isModifiable() const { return (flags_ & kModifiable) != 0; }
  bool isRenamed() const { return (flags_ & kRenamed) != 0; }

  static CmMetaClass kAliasMetaClass;  // "PPreset"

 private:
  CmText name_;
  CmObject* object_ = nullptr;
  uint32_t flags_ = 0;
};

class FPresetList : public CmObject {
  CM_CLASS(FPresetList, CmObject)
 public:
  FPresetList();
  explicit FPresetList(const char* name);
  // Name copied; presets and sub-lists cloned (the clones share the stored objects).
  FPresetList(const FPresetList& other);
  FPresetList& operator=(const FPresetList&) = delete;
  ~FPresetList() override;
  CmObject* clone() const override { return new FPresetList(*this); }
  // Name and both arrays from other, elements cloned.
  void assign(const FPresetList& other);

  bool storeState(FAttributeStore& attributes) override;
  bool restoreState(FAttributeStore& attributes) override;
  bool readBinary(FObjectArchive& archive) override;
  bool writeBinary(FObjectArchive& archive) override;

  virtual int getCount();
  // Null for a bad index.
  virtual const char* getPresetName(int index);
  // No reference added (folder lists: one reference the caller releases).
  virtual CmObject* getPresetObject(int index);
  virtual bool renamePreset(int index, const char* name);
  virtual bool isPresetModifiable(int index);
  virtual bool isPresetRenamed(int index);
  // Clears the renamed bit; null for a bad index. No reference added.
  virtual FPreset* takeRenamed(int index);
  // Takes over the object reference. index -1 appends; answers the new index, or -1.
  virtual int addPreset(CmObject* object, const char* name, bool modifiable, int index);
  virtual bool removePreset(int index);
  virtual bool removeReadOnlyPresets();
  // Adds (sharing) each preset's object to the container.
  virtual bool collectObjects(CmContainer& container);
  virtual void use() {}
  virtual void unuse() {}
  virtual int getSubListCount();
  // No reference added.
  virtual FPresetList* getSubList(int index);
  virtual FPresetList* findSubList(const char* name);
  // The list keeps the new sub-list; null when refused.
  virtual FPresetList* addSubList(const char* name);
  virtual int getStorageKind() { return 0; }

  FPreset* getPreset(int index);
  void clear();
  // Moves other's presets and sub-lists into this list (sub-lists of equal names merge).
  void merge(FPresetList& other);
  // Moves other's presets (not its sub-lists) to the end of this list.
  void takePresetsFrom(FPresetList& other);

  const CmText& getName() const { return name_; }
  void setName(const char* name) { name_.assign(name); }

  static CmMetaClass kAliasMetaClass;  // "PPresetList"

 protected:
  CmText name_;
  CmArray presets_;   // owning FPreset
  CmArray subLists_;  // owning FPresetList
};

class FPresetListOwnFile : public FPresetList {
  CM_CLASS(FPresetListOwnFile, FPresetList)
 public:
  FPresetListOwnFile() = default;
  explicit FPresetListOwnFile(const char* name) : FPresetList(name) {}
  FPresetListOwnFile(const FPresetListOwnFile& other) = default;
  CmObject* clone() const override { return new FPresetListOwnFile(*this); }
  int getStorageKind() override { return 1; }
};

class FFilePresetList : public FPresetList {
  CM_CLASS(FFilePresetList, FPresetList)
 public:
  FFilePresetList();
  // Takes over the caller's reference to folder. prefix null: the name with "_" for spaces.
  FFilePresetList(FNPath* folder, const char* prefix);
  FFilePresetList(const FFilePresetList& other);
  ~FFilePresetList() override;
  CmObject* clone() const override { return new FFilePresetList(*this); }

  int getCount() override;
  const char* getPresetName(int index) override;
  // A new object read from the preset's file (the caller releases it), or null.
  CmObject* getPresetObject(int index) override;
  bool renamePreset(int index, const char* name) override;
  bool isPresetModifiable(int index) override;
  bool isPresetRenamed(int index) override;
  FPreset* takeRenamed(int index) override;
  // Writes the preset's file; the index is not used. -1 when refused or the file exists.
  int addPreset(CmObject* object, const char* name, bool modifiable, int index) override;
  bool removePreset(int index) override;
  bool removeReadOnlyPresets() override;
  bool collectObjects(CmContainer& container) override;
  // use adds a reference; unuse releases it (the last one leaves the pool first).
  void use() override;
  void unuse() override;
  int getSubListCount() override;
  FPresetList* getSubList(int index) override;
  FPresetList* findSubList(const char* name) override;
  FPresetList* addSubList(const char* name) override;
  int getStorageKind() override { return 2; }

  // Entries of one folder read at most.
  static constexpr int kMaxScanEntries = 100000;
  // Reads the folder once.
  void scan();
  // No reference added.
  FNPath* getFolder() const { return folder_; }
  const CmText& getFilePrefix() const { return filePrefix_; }
  bool isScanned() const { return scanned_ != 0; }

 private:
  FNPath* folder_ = nullptr;
  uint8_t scanned_ = 1;
  CmText filePrefix_;
};

class FPresetPointer : public CmObject {
  CM_CLASS(FPresetPointer, CmObject)
 public:
  FPresetPointer() = default;
  // Takes a reference of its own to target; owner is not referenced.
  FPresetPointer(CmObject* target, CmObject* owner);
  FPresetPointer(const FPresetPointer&) = delete;
  FPresetPointer& operator=(const FPresetPointer&) = delete;
  ~FPresetPointer() override;

  bool storeState(FAttributeStore& attributes) override;
  bool restoreState(FAttributeStore& attributes) override;

  // Adds a reference of its own to object (releases the old target).
  void setTarget(CmObject* object);
  void setOwner(CmObject* owner) { owner_ = owner; }
  void set(CmObject* object, CmObject* owner);
  // Re-targets every pointer to the current target (or lets a multi-preset assign itself).
  void assign(CmObject* object, CmObject* sender);
  // No reference added.
  CmObject* getTarget() const { return target_; }
  CmObject* getOwner() const { return owner_; }

 private:
  friend class FPresetPointerList;
  CmObject* target_ = nullptr;
  CmObject* owner_ = nullptr;
};

// The registry of targeted pointers; a dependant of every distinct target once.
class FPresetPointerList : public CmLinkedList {
  CM_CLASS(FPresetPointerList, CmLinkedList)
 public:
  FPresetPointerList();
  ~FPresetPointerList() override;
  CmObject* clone() const override { return nullptr; }

  void update(CmObject* changed, int32_t hint) override;

  void addPointer(FPresetPointer* pointer);
  void removePointer(FPresetPointer* pointer);
  // Every pointer on old gets object; owners other than sender hear update(object, 1).
  void replaceTarget(CmObject* old, CmObject* object, CmObject* sender);
  // Owners (other than sender) of pointers on target hear update(target, 1).
  void tellOwners(CmObject* target, CmObject* sender);
  bool isDependingOn(const CmObject* target) const;
  int countPointersTo(const CmObject* target) const;

  static FPresetPointerList& instance();
};

class FMultiPreset : public CmObject {
  CM_CLASS(FMultiPreset, CmObject)
 public:
  FMultiPreset();
  // Always a copy: a clone of every preset object.
  FMultiPreset(const FMultiPreset& other);
  FMultiPreset& operator=(const FMultiPreset&) = delete;
  ~FMultiPreset() override;
  CmObject* clone() const override { return new FMultiPreset(*this); }

  bool isEqual(const CmObject* other) const override;
  void update(CmObject* changed, int32_t hint) override;
  void afterChanged() override;
  bool storeState(FAttributeStore& attributes) override;
  bool restoreState(FAttributeStore& attributes) override;
  bool readBinary(FObjectArchive& archive) override;
  bool writeBinary(FObjectArchive& archive) override;

  int getCount() const { return elements_.getCount(); }
  // No reference added; null for a bad index.
  CmObject* getPresetAt(int index) const;
  // Takes over the caller's reference.
  void setPresetAt(int index, CmObject* object);
  // Takes over the caller's reference.
  void addPreset(CmObject* object);
  bool getChangedObjects(CmContainer& container) const;
  void assignFrom(CmObject* other, CmObject* sender);
  bool isCopy() const { return isCopy_; }

 private:
  CmLinkedList elements_;  // owning
  CmLinkedList changed_;   // not owning
  bool isCopy_ = false;
};
