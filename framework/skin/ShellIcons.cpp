/*
 * Gets icons for files, folders, drives and special places from the Windows shell and keeps them
 * for reuse. The free functions ask the shell through one replaceable query pointer and return new
 * bitmaps that the caller must release. UIconCache stores bitmaps in a list of UIconEntry objects,
 * each with a key (a file type or a name) and one slot per icon size; its lookups lend the bitmap
 * without adding a reference. getShellIcon joins the two, trying the shell for an existing file,
 * then the current cache, then the shell again.
 */
#include "framework/skin/ShellIcons.h"

#include <shlobj.h>

#include <cstring>

#include "framework/base/MetaClass.h"
#include "framework/base/String.h"
#include "framework/io/FileSystem.h"
#include "framework/io/Path.h"
#include "framework/io/Url.h"
#include "framework/skin/SkinBitmap.h"
#include "framework/views/Bitmap.h"
#include "framework/views/Controller.h"

CM_REGISTER_CLASS(UIconEntry, CmILink, 0);

namespace shell_icons {

DWORD_PTR systemShellQuery(const char* path, DWORD attributes, SHFILEINFOA* info, UINT size,
                           UINT flags) {
  return SHGetFileInfoA(path, attributes, info, size, flags);
}

// Both shell lookups below go through this pointer, so setShellInfoQuery can replace the source of
// icons for all of them at once.
UShellInfoQuery gQuery = &systemShellQuery;
UIconCache* gCurrent = nullptr;

// The shell size flag of each icon index.
const UINT kSizeFlags[2] = {SHGFI_SMALLICON, SHGFI_LARGEICON};

// An index other than kLargeIconIndex counts as small here, so the result is a usable flag even
// for an index that validIndex refuses.
UINT sizeFlag(int index) { return kSizeFlags[index == kLargeIconIndex ? 1 : 0]; }

bool validIndex(int index) { return index == kSmallIconIndex || index == kLargeIconIndex; }

// A bitmap of its own copy of the shell's icon; the shell's handle is destroyed.
UIconBitmap* takeShellIcon(const SHFILEINFOA& info) {
  if (!info.hIcon) return nullptr;
  auto* bitmap = new UIconBitmap(info.hIcon);
  DestroyIcon(info.hIcon);
  return bitmap;
}

bool isUsableIcon(UBitmap* icon) { return icon && icon->isAvailable(); }

// A description, a DOS, Unix or Mac type.
bool isTypeSet(const FFileType& type) {
  return !type.getDescription().isEmpty() || !type.getDosType().isEmpty() ||
         !type.getUnixType().isEmpty() || type.getMacType() != 0;
}

// These names double as cache keys: getDriveIcon looks up what addStandardIcons stored under the
// same spelling, so the two lists must change together. An unlisted kind is treated as a hard
// disk.
const char* driveKindName(uint32_t kind) {
  switch (kind) {
    case kDriveRemovable: return "Floppy";
    case kDriveCompactDisc: return "CD-ROM";
    case kDriveNetwork: return "Network Drive";
    default: return "Harddisk";
  }
}

// The program's folder: the controller's, else the executable's.
FNPath programFolderPath() {
  CmText text;
  if (UController* controller = UController::get()) text.assign(controller->getProgramFolder());
  if (text.isEmpty()) {
    char buffer[MAX_PATH + 1] = {};
    DWORD length = GetModuleFileNameA(nullptr, buffer, MAX_PATH);
    // A length of MAX_PATH means the name was cut off, so it is not used. Cutting after the last
    // backslash keeps the separator: "C:\App\run.exe" becomes "C:\App\".
    if (length > 0 && length < MAX_PATH) {
      if (char* slash = std::strrchr(buffer, '\\')) slash[1] = '\0';
      text.assign(buffer);
    }
  }
  FNPath folder(FPath::kFolder);
  folder.setFullPath(text.text(), FPath::kFolder);
  return folder;
}

}  // namespace shell_icons

UShellInfoQuery setShellInfoQuery(UShellInfoQuery query) {
  UShellInfoQuery old = shell_icons::gQuery;
  // Null puts the system query back, so the pointer is never null. The old pointer is returned so
  // that a caller can restore it.
  shell_icons::gQuery = query ? query : &shell_icons::systemShellQuery;
  return old;
}

UIconBitmap* getShellFileIcon(const FNPath& path, bool open, int index) {
  char text[FPath::kMaxPath + 2];
  path.getFullPathBuffer(text);
  // A bare "C:" means the current folder on that drive, so it becomes "C:\" to name the root.
  if (std::strlen(text) == 2) std::strcat(text, "\\");
  UINT flags = shell_icons::sizeFlag(index) | SHGFI_ICON;
  // With this flag the shell goes by the name and the attributes passed in and does not touch the
  // file, so a name that exists nowhere on disk still gets the icon of its type. getIcon relies on
  // that for the file names of URLs. Folders are looked up for real.
  if (!path.isFolder()) flags |= SHGFI_USEFILEATTRIBUTES;
  if (open) flags |= SHGFI_OPENICON;
  SHFILEINFOA info = {};
  if (!shell_icons::gQuery(text, FILE_ATTRIBUTE_NORMAL, &info, sizeof info, flags))
    info.hIcon = nullptr;
  return shell_icons::takeShellIcon(info);
}

UIconBitmap* getSpecialFolderIcon(int csidl, int index) {
  IMalloc* allocator = nullptr;
  if (FAILED(SHGetMalloc(&allocator)) || !allocator) return nullptr;
  UIconBitmap* icon = nullptr;
  LPITEMIDLIST items = nullptr;
  if (SUCCEEDED(SHGetSpecialFolderLocation(nullptr, csidl, &items)) && items) {
    SHFILEINFOA info = {};
    UINT flags = shell_icons::sizeFlag(index) | SHGFI_ICON | SHGFI_PIDL;
    // SHGFI_PIDL tells the shell that the first argument is an item list and not a path string,
    // which is why the cast is needed.
    if (shell_icons::gQuery(reinterpret_cast<const char*>(items), 0, &info, sizeof info, flags))
      icon = shell_icons::takeShellIcon(info);
    // The item list comes from the shell's allocator and has to go back to it, whether or not an
    // icon was found.
    allocator->Free(items);
  }
  allocator->Release();
  return icon;
}

UBitmap* getShellIcon(FPath* path, int index) {
  if (!path) return nullptr;
  auto* native = path->isKindOf("FNPath") ? static_cast<FNPath*>(path) : nullptr;
  if (native && FNFileSystem::instance().fileExists(path))
    if (UIconBitmap* icon = getShellFileIcon(*native, false, index)) return icon;
  if (UIconCache* cache = UIconCache::current()) {
    UBitmap* icon = cache->getIcon(path, false, index);
    if (shell_icons::isUsableIcon(icon)) {
      // The cache only lends its icon, while the other branches return a new bitmap. The extra
      // reference lets the caller release the result in the same way whichever branch answered.
      icon->addRef();
      return icon;
    }
  }
  return native ? getShellFileIcon(*native, false, index) : nullptr;
}

// ---- UIconEntry ----------------------------------------------------------------------------

UIconEntry::UIconEntry(CmRef<CmObject> key, CmRef<UBitmap> held, int index) : key_(key.detach()) {
  // Detaching makes the entry responsible for the reference, so a bitmap with no valid slot must
  // be released here or it would leak.
  UBitmap* icon = held.detach();
  if (shell_icons::validIndex(index))
    icons_[index] = icon;
  else if (icon)
    icon->release();
}

UIconEntry::UIconEntry(const UIconEntry& other)
    : CmILink(), key_(other.key_), icons_{other.icons_[0], other.icons_[1]} {
  if (key_) key_->addRef();
  for (UBitmap* icon : icons_)
    if (icon) icon->addRef();
}

UIconEntry::~UIconEntry() {
  if (key_) key_->release();
  for (UBitmap* icon : icons_)
    if (icon) icon->release();
}

UBitmap* UIconEntry::getIcon(int index) const {
  return shell_icons::validIndex(index) ? icons_[index] : nullptr;
}

void UIconEntry::setIcon(int index, CmRef<UBitmap> held) {
  UBitmap* icon = held.detach();
  if (!shell_icons::validIndex(index)) {
    if (icon) icon->release();
    return;
  }
  UBitmap*& slot = icons_[index];
  if (slot != icon && slot) slot->release();
  slot = icon;
}

// ---- UIconCache ----------------------------------------------------------------------------

UIconCache::UIconCache() {
  // The first cache made becomes the current one; later ones leave it alone. The destructor clears
  // the pointer only for the cache it names.
  if (!shell_icons::gCurrent) shell_icons::gCurrent = this;
  FNPath folder = shell_icons::programFolderPath();
  closedFolderIcon_ = getShellFileIcon(folder, false, kSmallIconIndex);
  openFolderIcon_ = getShellFileIcon(folder, true, kSmallIconIndex);
}

UIconCache::~UIconCache() {
  if (shell_icons::gCurrent == this) shell_icons::gCurrent = nullptr;
  // The list must own its entries before removeAll, so that emptying it destroys them and their
  // destructors release keys and icons.
  entries_.setOwnership(CmContainer::kOwning);
  entries_.removeAll();
  for (UBitmap* icon : {closedFolderIcon_, defaultIcon_, openFolderIcon_})
    if (icon) icon->release();
}

UIconCache* UIconCache::current() { return shell_icons::gCurrent; }

UIconEntry* UIconCache::findEntry(const CmObject* key) const {
  for (CmILink* link = entries_.getHead(); link; link = link->getNext()) {
    auto* entry = static_cast<UIconEntry*>(link);
    if (entry->getKey() && entry->getKey()->isEqual(key)) return entry;
  }
  return nullptr;
}

// Takes over one reference to the key and one to the icon, and each way out either stores or
// releases them. An entry that already has an equal key keeps its own key object, so the new one
// is dropped.
void UIconCache::storeIcon(CmRef<CmObject> heldKey, CmRef<UBitmap> held, int index) {
  CmObject* key = heldKey.detach();
  UBitmap* icon = held.detach();
  if (!shell_icons::validIndex(index)) {
    key->release();
    if (icon) icon->release();
    return;
  }
  if (UIconEntry* entry = findEntry(key)) {
    key->release();
    // The slot already holds a reference to this very bitmap, so the one passed in is surplus.
    if (entry->getIcon(index) == icon) {
      if (icon) icon->release();
      return;
    }
    entry->setIcon(index, CmRef<UBitmap>::adopt(icon));
    return;
  }
  entries_.append(new UIconEntry(CmRef<CmObject>::adopt(key), CmRef<UBitmap>::adopt(icon), index));
}

void UIconCache::setIconForType(const FFileType& type, UBitmap* icon, bool adopt, int index) {
  // storeIcon consumes a reference in any case. Without adopt the caller keeps its own, so another
  // is added for the cache.
  if (icon && !adopt) icon->addRef();
  storeIcon(CmRef<CmObject>::adopt(new FFileType(type)), CmRef<UBitmap>::adopt(icon), index);
}

void UIconCache::setIconForName(const char* name, UBitmap* icon, bool adopt, int index) {
  if (icon && !adopt) icon->addRef();
  storeIcon(CmRef<CmObject>::adopt(new CmString(name ? name : "")), CmRef<UBitmap>::adopt(icon), index);
}

void UIconCache::setSkinIconForType(const FFileType& type, const char* bitmapName, int index) {
  storeIcon(CmRef<CmObject>::adopt(new FFileType(type)), CmRef<UBitmap>::adopt(new USkinBitmap(bitmapName)),
            index);
}

UBitmap* UIconCache::getIconForKey(const CmObject* key, int index) const {
  UIconEntry* entry = findEntry(key);
  return entry ? entry->getIcon(index) : nullptr;
}

UBitmap* UIconCache::getIconForName(const char* name, int index) const {
  CmString key(name ? name : "");
  return getIconForKey(&key, index);
}

UBitmap* UIconCache::getDriveIcon(int driveKind, int index) const {
  return getIconForName(shell_icons::driveKindName(uint32_t(driveKind)), index);
}

void UIconCache::addStandardIcons() {
  static const struct {
    const char* name;
    int csidl;
  } kSpecial[] = {
      {"Desktop", CSIDL_DESKTOP},
      {"My Computer", CSIDL_DRIVES},
      {"Recycle Bin", CSIDL_BITBUCKET},
  };
  for (const auto& place : kSpecial)
    setIconForName(place.name, getSpecialFolderIcon(place.csidl, kSmallIconIndex), true,
                   kSmallIconIndex);

  FNFileSystem& system = FNFileSystem::instance();
  CmLinkedList roots;
  roots.setOwnership(CmContainer::kOwning);
  system.collectDrives(roots, kDriveAll);
  for (int i = 0; i < roots.getCount(); ++i) {
    CmObject* item = roots.at(i);
    if (!item || !item->isKindOf("FNPath")) continue;
    auto* root = static_cast<FNPath*>(item);
    UIconBitmap* icon = getShellFileIcon(*root, false, kSmallIconIndex);
    if (!icon) continue;
    const char* name = nullptr;
    // Drives of one kind share a name, so the last one found wins: with fixed drives C: and D:, in
    // that order, D:'s icon ends up under "Harddisk". Kinds not listed are skipped.
    switch (system.getDriveTypeFlags(root)) {
      case kDriveFixed: name = "Harddisk"; break;
      case kDriveRemovable: name = "Floppy"; break;
      case kDriveCompactDisc: name = "CD-ROM"; break;
      case kDriveNetwork: name = "Network Drive"; break;
      default: break;
    }
    if (name) setIconForName(name, icon, false, kSmallIconIndex);
    // The cache took a reference of its own above, so this one is dropped whether or not the icon
    // was stored.
    icon->release();
  }
}

UBitmap* UIconCache::getIcon(FPath* path, bool open, int index) {
  // An icon asked for another index would not be kept, and so could not be lent.
  if (!path || !shell_icons::validIndex(index)) return nullptr;
  if (path->isKindOf("FUrl")) {
    auto* url = static_cast<FUrl*>(path);
    if (UBitmap* icon = getIconForName(url->getProtocol(), index)) return icon;
    // A URL without an icon for its protocol is tried as a local file of the same name. The inner
    // call gets an FNPath, not an FUrl, so it cannot come back to this branch.
    if (shell_icons::isTypeSet(url->getFileType())) {
      FNPath file(FPath::kFile);
      file.setName(url->getName());
      if (UBitmap* icon = getIcon(&file, open, index)) return icon;
    }
    return defaultIcon_;
  }
  if (path->isFolder()) return open ? openFolderIcon_ : closedFolderIcon_;
  const FFileType& type = path->getFileType();
  UBitmap* known = getIconForKey(&type, index);
  if (shell_icons::isUsableIcon(known)) return known;
  if (!path->isKindOf("FNPath")) return nullptr;
  CmText extension;
  const CmText& dosType = type.getDosType();
  // Programs and shortcuts can have icons of their own, and one kept by type would stand for all
  // of them. They get null, as do files without an extension or DOS type; getShellIcon then asks
  // the shell directly.
  if (!path->getExtension(extension) || dosType.isEmpty() || dosType.compare("lnk") == 0 ||
      dosType.compare("exe") == 0)
    return nullptr;
  UIconBitmap* icon = getShellFileIcon(*static_cast<FNPath*>(path), open, index);
  if (!icon) return nullptr;
  // The cache adopts the only reference, which keeps the bitmap alive after it is lent to the
  // caller. The next request for this type and index finds it above without asking the shell.
  setIconForType(type, icon, true, index);
  return icon;
}
