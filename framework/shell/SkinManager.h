// FSkinPack: one skin an application can switch to (its path and what its header says).
// FSkinManager: the skins of the "Skins" folder, checked against this application, offered as
// a "Skins" menu; a menu choice loads the skin through the application. The process-wide
// manager is optional: with one set (setGlobal) the application's skin loading asks it first.
#pragma once

#include <cstdint>

#include "framework/base/Arrays.h"
#include "framework/base/Object.h"
#include "framework/base/Ref.h"
#include "framework/base/Text.h"
#include "framework/io/Path.h"

class UBitmap;
class UIDescription;
class UMenu;
class UStringListValue;

class FSkinPack : public CmObject {
  CM_CLASS(FSkinPack, CmObject)
 public:
  FSkinPack() = default;
  // Keeps a copy of the path (null: an empty pack).
  explicit FSkinPack(const FPath* path);
  FSkinPack(const FSkinPack& other);
  FSkinPack& operator=(const FSkinPack&) = delete;
  ~FSkinPack() override;
  CmObject* clone() const override { return new FSkinPack(*this); }
  // Two packs are equal when their paths are.
  bool isEqual(const CmObject* other) const override;

  // Takes the header texts and the preview bitmap (one reference) from the description.
  void takeInfo(const UIDescription& description);
  // Skin name, " - ", the path's file name.
  void getMenuTitle(CmTextBase& out) const;

  FPath* getPath() const { return path_; }  // lent
  const CmText& getSkinName() const { return skinName_; }
  const CmText& getAuthor() const { return author_; }
  const CmText& getContact() const { return contact_; }
  const CmText& getComment() const { return comment_; }
  UBitmap* getPreview() const { return preview_; }  // lent

 private:
  FPath* path_ = nullptr;  // one reference
  CmText skinName_;
  CmText author_;
  CmText contact_;
  CmText comment_;
  UBitmap* preview_ = nullptr;  // one reference
};

class FSkinManager : public CmObject {
  CM_CLASS(FSkinManager, CmObject)
 public:
  FSkinManager();
  // Copies the packs; the copy selects its own pack at the same place.
  FSkinManager(const FSkinManager& other);
  FSkinManager& operator=(const FSkinManager&) = delete;
  ~FSkinManager() override;
  CmObject* clone() const override { return new FSkinManager(*this); }

  // The process-wide manager (lent), or null.
  static FSkinManager* get();
  // Null: none. Releases the reference held before (also when it is the same manager); installs or removes
  // the application's skin steps. The application's destructor sets none.
  static void setGlobal(CmRef<FSkinManager> manager);

  // A skin file ("XML File" or resource archive) or a folder holding "skin.xml".
  static bool isSkin(FPath& path);

  // Finds the skins folder (program folder's "Skins", then "skins" one to three levels up)
  // and lists its skins; the number of packs, 0 when no folder was found.
  int32_t scan(const char* currentName);
  // Lists the skins of that folder; the entry called currentName becomes the current path.
  int32_t scanFolder(const FNPath& folder, const char* currentName);
  // True when the path is listed now (already there, or read and valid).
  bool addPack(const FPath& path);
  // True when the skin's header reads and it is meant for this application; with messages
  // the failures show an alert.
  bool validate(const FPath& path, bool showMessages);
  bool contains(const FPath& path) const;
  // The path's pack (listed or new) becomes the selected one, filled from the description.
  void select(const FPath& path, const UIDescription* description);

  // The packs' menu titles; the value is the selected pack's index when one is selected.
  // A new value the caller releases.
  UStringListValue* buildMenu() const;
  // A new "Skins" menu (one reference to the caller) whose items send "MenuSelect" with the
  // pack's index as tag to the receiver.
  UMenu* createMenu(CmObject* receiver) const;

  // "MenuSelect" (integer "Tag"): posts "loadSkin" for that pack to the manager, answers 1.
  // "loadSkin" (object "path"): the application loads the skin with messages, answers 0.
  int notify(FMessage& message) override;

  int32_t countPacks() const { return packs_.getCount(); }
  FSkinPack* getPack(int32_t index) const;  // lent, null outside the list
  FSkinPack* getSelected() const { return selected_; }  // lent
  int32_t getSelectedIndex() const;
  const FNPath& getCurrentPath() const { return currentPath_; }

 private:
  bool openAndValidate(FSkinPack& pack, bool showMessages);
  int32_t indexOf(const FSkinPack& pack) const;

  CmArray packs_;  // owning
  FSkinPack* selected_ = nullptr;  // in packs_
  FNPath currentPath_;
};

void registerSkinManagerClasses();
