// Shell icons: UIconEntry (one key's small and large icon), UIconCache (icons by file type and by
// name, fetched from the shell once per type), the free shell look-ups and the replaceable
// shell query they go through.
#pragma once

#include <windows.h>

#include <shellapi.h>

#include "framework/base/Lists.h"
#include "framework/base/Ref.h"

class CmObject;
class FFileType;
class FNPath;
class FPath;
class UBitmap;
class UIconBitmap;

// Icon index: 0 small, 1 large.
enum : int { kSmallIconIndex = 0, kLargeIconIndex = 1 };

// The shell's file-information query (SHGetFileInfoA's form). Every shell icon look-up here goes
// through it; with SHGFI_PIDL the text is an item list.
using UShellInfoQuery = DWORD_PTR (*)(const char* path, DWORD attributes, SHFILEINFOA* info,
                                      UINT size, UINT flags);
// Installs the query (null: the shell's own) and answers the one it replaces.
UShellInfoQuery setShellInfoQuery(UShellInfoQuery query);

// New references for the caller, or null.
UIconBitmap* getShellFileIcon(const FNPath& path, bool open, int index);
UIconBitmap* getSpecialFolderIcon(int csidl, int index);
// The icon for any path through the current cache; the caller owns one reference of the answer.
// Without a current cache only the shell is asked (native paths).
UBitmap* getShellIcon(FPath* path, int index);

class UIconEntry : public CmILink {
  CM_CLASS(UIconEntry, CmILink)
 public:
  UIconEntry() = default;
  // The icon goes to the index.
  UIconEntry(CmRef<CmObject> key, CmRef<UBitmap> icon, int index);
  // Takes references of its own to the other's key and icons; the copy is in no list.
  UIconEntry(const UIconEntry& other);
  UIconEntry& operator=(const UIconEntry&) = delete;
  ~UIconEntry() override;
  CmObject* clone() const override { return new UIconEntry(*this); }

  CmObject* getKey() const { return key_; }
  // Lends the icon (null for none or an index other than 0 and 1).
  UBitmap* getIcon(int index) const;
  // The old one is released when it differs.
  void setIcon(int index, CmRef<UBitmap> icon);

 private:
  CmObject* key_ = nullptr;
  UBitmap* icons_[2] = {nullptr, nullptr};
};

class UIconCache : public CmObject {
 public:
  // Becomes the current cache when there is none; asks the shell for the program folder's
  // closed and open icons.
  UIconCache();
  ~UIconCache() override;
  UIconCache(const UIconCache&) = delete;
  UIconCache& operator=(const UIconCache&) = delete;

  // The current cache (lent), or null.
  static UIconCache* current();

  UIconEntry* findEntry(const CmObject* key) const;
  // With adopt the caller's reference to the icon passes to the cache; else the cache takes its
  // own.
  void setIconForType(const FFileType& type, UBitmap* icon, bool adopt, int index);
  void setIconForName(const char* name, UBitmap* icon, bool adopt, int index);
  void setSkinIconForType(const FFileType& type, const char* bitmapName, int index);

  // Lent icons (no reference added), or null.
  UBitmap* getIconForKey(const CmObject* key, int index) const;
  UBitmap* getIconForName(const char* name, int index) const;
  // "Floppy" (4), "CD-ROM" (8), "Network Drive" (32), "Harddisk" for every other kind.
  UBitmap* getDriveIcon(int driveKind, int index) const;
  // "Desktop", "My Computer", "Recycle Bin" and the drive kinds of the drives present.
  void addStandardIcons();

  // Lent icons: folders the program folder's, files their type's (asked once per type; shortcuts,
  // programs and names without extension are not cached and answer null), URLs their protocol's.
  UBitmap* getIcon(FPath* path, bool open, int index);
  UBitmap* getIconChecked(FPath* path, bool open, int index) {
    return path ? getIcon(path, open, index) : nullptr;
  }
  UBitmap* getClosedFolderIcon() const { return closedFolderIcon_; }
  UBitmap* getOpenFolderIcon() const { return openFolderIcon_; }
  int getEntryCount() const { return entries_.getCount(); }

 private:
  // Stores the icon under the key (the key is released when an equal key is there).
  void storeIcon(CmRef<CmObject> key, CmRef<UBitmap> icon, int index);

  UBitmap* closedFolderIcon_ = nullptr;
  UBitmap* defaultIcon_ = nullptr;
  UBitmap* openFolderIcon_ = nullptr;
  CmILinkedList entries_;
};
