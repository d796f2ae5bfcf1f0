// FPresetPool: the one owner of all preset lists; loads RAMPresets.xml, own-file lists (.pxml)
// and the legacy Presets2.bin, saves them back, and hands out folder lists.
#pragma once

#include "framework/base/Lists.h"
#include "framework/base/Object.h"
#include "framework/shell/Presets.h"

class CmArray;
class FFileType;
class FNPath;

class FPresetPool : public CmObject {
  CM_CLASS(FPresetPool, CmObject)
 public:
  using LoadedCallback = void (*)();

  FPresetPool();
  FPresetPool(const FPresetPool&) = delete;
  FPresetPool& operator=(const FPresetPool&) = delete;
  ~FPresetPool() override;
  CmObject* clone() const override { return nullptr; }

  // The first list of that name, else a new one (own-file when ownFile). No reference for the
  // caller.
  FPresetList* getList(const char* name, bool ownFile);
  // Kinds 0, 1: getList (no reference). Kind 2: a folder list on folder (null: the user's
  // settings folder) / "Presets" / name; the caller gives its reference back with unuse. Null
  // when the name cannot be a folder name.
  FPresetList* findList(const char* name, int kind, const FNPath* folder);
  void removeFolderList(FPresetList* list);

  bool load(const FNPath& folder);
  bool save(const FNPath& folder);
  // The start-up load from the user's or program's "Presets" folder or Presets2.bin.
  void startupLoad();

  bool readBinary(FObjectArchive& archive) override;
  bool writeBinary(FObjectArchive&) override { return true; }
  bool storeState(FAttributeStore& attributes) override;
  bool restoreState(FAttributeStore& attributes) override;

  // Empties the pool (tests).
  void clear();
  CmLinkedList& getLists() { return lists_; }
  CmLinkedList& getFolderLists() { return folderLists_; }

  static void addLoadedCallback(LoadedCallback callback);
  // Registers the start-up load and the save with the defaults store (once).
  static void installHooks();
  static FPresetPool& instance();

  static const FFileType& presetFileType();
  static const FFileType& ownFileType();

 private:
  CmLinkedList lists_;        // owning
  CmLinkedList folderLists_;  // no references
};

extern FPresetPool* gPresetPool;
