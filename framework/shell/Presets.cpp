/*
 * Keeps named presets in lists, in memory or as one file per preset in a folder, and lets several
 * owners share a preset object. A plain list holds the objects themselves; a folder list holds
 * file paths, fills itself by a scan on first use and loads an object only when asked for it.
 * Preset pointers enter themselves in one program-wide registry, which depends on their targets
 * and passes changes on to the pointers' owners. A multi-preset is such an owner: it groups
 * several targets into one object, and its copies hold clones instead of pointers.
 */
#include "framework/shell/Presets.h"

#include <vector>

#include "framework/base/MetaClass.h"
#include "framework/base/Persistence.h"
#include "framework/io/AttributeArchive.h"
#include "framework/io/Attributes.h"
#include "framework/io/FileIterator.h"
#include "framework/io/FileStream.h"
#include "framework/io/FileSystem.h"
#include "framework/io/Path.h"
#include "framework/shell/PresetPool.h"

CM_REGISTER_CLASS(FPreset, CmObject, 0);
CM_REGISTER_ALIAS(FPreset, "PPreset");
CM_REGISTER_CLASS(FPresetList, CmObject, 0);
CM_REGISTER_ALIAS(FPresetList, "PPresetList");
CM_REGISTER_CLASS(FPresetListOwnFile, FPresetList, 0);
CM_REGISTER_CLASS(FFilePresetList, FPresetList, 0);
CM_REGISTER_CLASS(FMultiPreset, CmObject, 0);
CM_REGISTER_CLASS(FPresetPointer, CmObject, 0);
CM_REGISTER_CLASS(FPresetPointerList, CmLinkedList, 0);

// The name becomes part of a file path in folder lists, so separators, wildcards, control bytes
// and two dots in a row are refused, as are null and empty names. "Lead 1.5" passes, "a..b" does
// not.
bool isSafePresetName(const char* name) {
  if (!name || !*name) return false;
  for (const char* c = name; *c; ++c) {
    // Without the unsigned type, bytes from 0x80 up could be negative where char is signed, and
    // the test below 0x20 would refuse accented names.
    auto byte = static_cast<unsigned char>(*c);
    if (byte < 0x20 || byte == 0x7f) return false;
    switch (*c) {
      case '\\':
      case '/':
      case ':':
      case '*':
      case '?':
      case '"':
      case '<':
      case '>':
      case '|':
        return false;
      case '.':
        if (c[1] == '.') return false;
        break;
      default:
        break;
    }
  }
  return true;
}

// Reads a 16-bit mode, which is not used further, a 32-bit count and then that many objects. On
// failure the objects read so far stay in out, so the caller must release them whatever the
// result.
bool readObjectContainer(FObjectArchive& archive, std::vector<CmObject*>& out) {
  FBinaryIO* stream = archive.getStream();
  if (!stream) return false;
  int16_t mode = 0;
  int32_t count = 0;
  // Each record takes at least its head: a count the stream cannot hold is refused unread.
  bool ok = stream->readInt16(mode) && stream->readInt32(count) && count >= 0 &&
            count <= stream->bytesAvailable() / FObjectArchive::kMinRecordBytes;
  for (int32_t i = 0; ok && i < count; ++i) {
    CmObject* element = archive.readObject("CmObject", true);
    if (!element) {
      ok = false;
    } else {
      out.push_back(element);
    }
  }
  return ok && archive.getStatus() == 0;
}

bool writeObjectContainer(FObjectArchive& archive, CmObject* const* objects, int count) {
  CmLinkedList list;  // holds bare pointers for the write only
  list.setOwnership(CmContainer::kNone);
  for (int i = 0; i < count; ++i) list.add(objects[i]);
  bool ok = list.writeBinary(archive);
  list.removeAll();
  return ok && archive.getStatus() == 0;
}

namespace presets_detail {

// Null when the store is of another class; the list code needs FAttributes for its nested entries
// and has to test for this.
FAttributes* asAttributes(FAttributeStore& store) { return dynamic_cast<FAttributes*>(&store); }

// The attribute document of one preset file: root element prefix + "Preset".
CmText presetRootName(const CmText& prefix) { return concatTextAndStr(prefix, "Preset"); }

}  // namespace presets_detail

// ---------------------------------------------------------------------------------------------
// FPreset

FPreset::FPreset(CmObject* object, const char* name) : name_(name), object_(object), flags_(kModifiable) {}

// The copy shares the object instead of cloning it, and takes a reference because the destructor
// releases one.
FPreset::FPreset(const FPreset& other)
    : CmObject(other), name_(other.name_), object_(other.object_), flags_(other.flags_) {
  if (object_) object_->addRef();
}

FPreset::~FPreset() {
  if (object_) object_->release();
}

// Takes over the caller's reference, so no addRef here. A caller that wants to keep using the
// object needs a reference of its own.
void FPreset::setObject(CmObject* object) {
  if (object_) object_->release();
  object_ = object;
}

// Presets order by name, which is the order folder lists are sorted in.
int FPreset::compare(const CmObject* other) const {
  auto* preset = dynamic_cast<const FPreset*>(other);
  if (!preset) return CmObject::compare(other);
  return name_.compare(preset->name_.text());
}

bool FPreset::storeState(FAttributeStore& attributes) {
  attributes.setStringRef("Name", name_.text());
  if (object_) {
    // A successful setObject with true takes over one reference, so one is added first and given
    // back only if the store refuses the object.
    object_->addRef();
    if (!attributes.setObject("Object", object_, true)) object_->release();
  }
  // Only the exceptions are written: a preset that is modifiable and renamed stores neither
  // number.
  if (!isModifiable()) attributes.setInt("No Modify", 1);
  if (!isRenamed()) attributes.setInt("Unrenamed", 1);
  return true;
}

bool FPreset::restoreState(FAttributeStore& attributes) {
  CmText name;
  attributes.getString("Name", name);
  name_ = name;
  // getObject hands over a reference, which setObject keeps.
  setObject(attributes.getObject("Object", nullptr));
  int64_t noModify = 0;
  int64_t unrenamed = 0;
  attributes.getInt64("No Modify", noModify);
  attributes.getInt64("Unrenamed", unrenamed);
  // A missing number leaves its variable at 0 and so sets the flag. With "No Modify" 1 and no
  // "Unrenamed", the result is kRenamed alone.
  flags_ = (noModify == 0 ? kModifiable : 0u) | (unrenamed == 0 ? kRenamed : 0u);
  return true;
}

bool FPreset::writeBinary(FObjectArchive& archive) {
  FBinaryIO* stream = archive.getStream();
  if (!stream) return false;
  bool ok = name_.writeBinary(archive) && archive.writeObject(object_, true) && stream->writeUInt32(flags_);
  return ok && archive.getStatus() == 0;
}

bool FPreset::readBinary(FObjectArchive& archive) {
  FBinaryIO* stream = archive.getStream();
  if (!stream) return false;
  CmText name;
  if (!name.readBinary(archive)) return false;
  name_ = name;
  setObject(archive.readObject("CmObject", true));
  uint32_t flags = 0;
  bool ok = stream->readUInt32(flags);
  // Bits other than the two known flags are dropped. If the read failed, flags is still 0 and the
  // preset ends up read-only and not renamed.
  flags_ = flags & (kModifiable | kRenamed);
  return ok && archive.getStatus() == 0;
}

// ---------------------------------------------------------------------------------------------
// FPresetList

FPresetList::FPresetList() : presets_(0, 10), subLists_(0, 10) {
  // Owning containers release what is removed from them, which is why the code below adds new
  // objects without releasing them.
  presets_.setOwnership(CmContainer::kOwning);
  subLists_.setOwnership(CmContainer::kOwning);
}

FPresetList::FPresetList(const char* name) : FPresetList() { name_.assign(name); }

FPresetList::FPresetList(const FPresetList& other) : FPresetList() { assign(other); }

FPresetList::~FPresetList() = default;

// Replaces the contents with clones of the other list's presets and sub-lists. It reads the
// other's containers directly, so a folder list that has not been scanned yet is not scanned by
// being copied.
void FPresetList::assign(const FPresetList& other) {
  // Without this test, clear() would empty the source before it is copied.
  if (&other == this) return;
  name_ = other.name_;
  clear();
  for (int i = 0; i < other.presets_.getCount(); ++i) presets_.add(other.presets_.at(i)->clone());
  for (int i = 0; i < other.subLists_.getCount(); ++i) subLists_.add(other.subLists_.at(i)->clone());
}

// Does not scan, so folder lists call scan() before they use it. The unchecked cast relies on
// presets_ holding nothing but FPreset objects.
FPreset* FPresetList::getPreset(int index) {
  if (index < 0 || index >= presets_.getCount()) return nullptr;
  return static_cast<FPreset*>(presets_.at(index));
}

void FPresetList::clear() {
  presets_.removeAll();
  subLists_.removeAll();
}

int FPresetList::getCount() { return presets_.getCount(); }

const char* FPresetList::getPresetName(int index) {
  FPreset* preset = getPreset(index);
  return preset ? preset->getName().text() : nullptr;
}

CmObject* FPresetList::getPresetObject(int index) {
  FPreset* preset = getPreset(index);
  return preset ? preset->getObject() : nullptr;
}

bool FPresetList::renamePreset(int index, const char* name) {
  FPreset* preset = getPreset(index);
  if (!preset || !preset->isModifiable()) return false;
  preset->setName(name);
  preset->setFlags(preset->getFlags() | FPreset::kRenamed);
  return true;
}

bool FPresetList::isPresetModifiable(int index) {
  FPreset* preset = getPreset(index);
  return preset && preset->isModifiable();
}

bool FPresetList::isPresetRenamed(int index) {
  FPreset* preset = getPreset(index);
  return preset && preset->isRenamed();
}

// Clears the renamed mark and returns the preset, so that a caller collecting renames meets each
// one once. The preset is lent, and null for a bad index.
FPreset* FPresetList::takeRenamed(int index) {
  FPreset* preset = getPreset(index);
  if (preset) preset->setFlags(preset->getFlags() & ~uint32_t(FPreset::kRenamed));
  return preset;
}

// Takes over the reference to object. An index outside the list appends: with 3 presets, both -1
// and 3 add at the end and return 3, while 1 inserts before the second preset.
int FPresetList::addPreset(CmObject* object, const char* name, bool modifiable, int index) {
  auto* preset = new FPreset(object, name);
  preset->setFlags(modifiable ? uint32_t(FPreset::kModifiable) : 0u);
  if (index < 0 || index >= presets_.getCount()) {
    presets_.add(preset);
    return presets_.getCount() - 1;
  }
  presets_.insertAt(index, preset);
  return index;
}

bool FPresetList::removePreset(int index) {
  FPreset* preset = getPreset(index);
  if (!preset || !preset->isModifiable()) return false;
  return presets_.removeAt(index);
}

bool FPresetList::removeReadOnlyPresets() {
  bool removed = false;
  // Runs backwards, since removing an entry shifts the later ones down and a forward loop would
  // skip the next preset.
  for (int i = presets_.getCount() - 1; i >= 0; --i) {
    if (!getPreset(i)->isModifiable()) {
      presets_.removeAt(i);
      removed = true;
    }
  }
  return removed;
}

bool FPresetList::collectObjects(CmContainer& container) {
  for (int i = 0; i < presets_.getCount(); ++i) {
    CmObject* object = getPreset(i)->getObject();
    if (object) container.add(object);
  }
  return true;
}

int FPresetList::getSubListCount() { return subLists_.getCount(); }

FPresetList* FPresetList::getSubList(int index) {
  if (index < 0 || index >= subLists_.getCount()) return nullptr;
  return static_cast<FPresetList*>(subLists_.at(index));
}

FPresetList* FPresetList::findSubList(const char* name) {
  for (int i = 0; i < subLists_.getCount(); ++i) {
    auto* list = static_cast<FPresetList*>(subLists_.at(i));
    // A null name is looked up as the empty name.
    if (list->name_.equalsText(name ? name : "")) return list;
  }
  return nullptr;
}

FPresetList* FPresetList::addSubList(const char* name) {
  auto* list = new FPresetList(name);
  subLists_.add(list);
  return list;
}

// Moves the presets over without touching their reference counts; the other list ends up without
// presets but keeps its sub-lists.
void FPresetList::takePresetsFrom(FPresetList& other) {
  if (&other == this) return;
  // Ownership is switched off so that removeAll() below does not release presets that now belong
  // to this list, then switched on again for later use of the other list.
  other.presets_.setOwnership(CmContainer::kNone);
  for (int i = 0; i < other.presets_.getCount(); ++i) presets_.add(other.presets_.at(i));
  other.presets_.removeAll();
  other.presets_.setOwnership(CmContainer::kOwning);
}

// Empties the other list into this one. Sub-lists of the same name are merged level by level, the
// rest are moved whole. If both lists have "Bass", its presets join the existing "Bass"; a "Lead"
// found only in the other list moves over as it is.
void FPresetList::merge(FPresetList& other) {
  if (&other == this) return;
  takePresetsFrom(other);
  for (int i = 0; i < other.subLists_.getCount(); ++i) {
    auto* sub = static_cast<FPresetList*>(other.subLists_.at(i));
    FPresetList* mine = findSubList(sub->name_.text());
    if (mine) {
      mine->merge(*sub);
    } else {
      // The moved sub-list is still held by the other list, whose removeAll() below releases it;
      // this reference keeps it alive here.
      sub->addRef();
      subLists_.add(sub);
    }
  }
  other.subLists_.removeAll();
}

// Writes the name, the modifiable presets that have an object, and the sub-lists. False means that
// no entry was written, even though "ID" may already be in the store.
bool FPresetList::storeState(FAttributeStore& attributes) {
  attributes.setStringRef("ID", name_.text());
  FAttributes* set = presets_detail::asAttributes(attributes);
  if (!set) return false;
  int written = 0;
  for (int i = 0; i < presets_.getCount(); ++i) {
    FPreset* preset = getPreset(i);
    if (preset->isModifiable() && preset->getObject() && set->appendStoredObject("Presets", preset, false))
      ++written;
  }
  for (int i = 0; i < subLists_.getCount(); ++i)
    if (set->appendStoredObject("SubLists", subLists_.at(i), false)) ++written;
  return written > 0;
}

// The old contents go first, so a failed restore leaves an empty list. "ID" is required: a nested
// list without one is dropped, while the lists around it are still read.
bool FPresetList::restoreState(FAttributeStore& attributes) {
  clear();
  CmText name;
  if (!attributes.getString("ID", name)) return false;
  name_ = name;
  FAttributes* set = presets_detail::asAttributes(attributes);
  if (!set) return true;
  while (FAttributes* entry = set->nextAttributes("Presets")) {
    auto* preset = new FPreset;
    preset->restoreState(*entry);
    presets_.add(preset);
    // nextAttributes hands over a reference to each entry, which has to be given back once it is
    // read.
    entry->release();
  }
  while (FAttributes* entry = set->nextAttributes("SubLists")) {
    auto* list = new FPresetList;
    if (list->restoreState(*entry))
      subLists_.add(list);
    else
      list->release();
    entry->release();
  }
  return true;
}

// The binary form holds the name and the modifiable presets only; read-only presets and sub-lists
// are not written.
bool FPresetList::writeBinary(FObjectArchive& archive) {
  if (!name_.writeBinary(archive)) return false;
  std::vector<CmObject*> modifiable;
  for (int i = 0; i < presets_.getCount(); ++i)
    if (getPreset(i)->isModifiable()) modifiable.push_back(getPreset(i));
  return writeObjectContainer(archive, modifiable.data(), int(modifiable.size()));
}

// Objects of another class are released instead of added, because getPreset() casts without a
// check. Presets read before a failure stay in the list although the result is false.
bool FPresetList::readBinary(FObjectArchive& archive) {
  clear();
  CmText name;
  if (!name.readBinary(archive)) return false;
  name_ = name;
  std::vector<CmObject*> read;
  bool ok = readObjectContainer(archive, read);
  for (CmObject* object : read) {
    // A record that refers back to a preset already taken is not taken twice.
    if (object->isKindOf("FPreset") && presets_.indexOf(object) < 0)
      presets_.add(object);
    else
      object->release();
  }
  return ok;
}

// ---------------------------------------------------------------------------------------------
// FFilePresetList

FFilePresetList::FFilePresetList() = default;

// Takes over the reference to folder and does not read the disk yet. Without a prefix, the folder
// name serves with blanks replaced: "My Presets" gives "My_Presets", and its files then have the
// root element "My_PresetsPreset".
FFilePresetList::FFilePresetList(FNPath* folder, const char* prefix) : folder_(folder), scanned_(0) {
  if (folder_) name_.assign(folder_->getName());
  if (prefix) {
    filePrefix_.assign(prefix);
  } else {
    filePrefix_ = name_;
    filePrefix_.replaceChar(' ', '_');
  }
}

// The scan state is copied along with the presets, so a copy of an unscanned list does its own
// scan on first use.
FFilePresetList::FFilePresetList(const FFilePresetList& other)
    : FPresetList(other), folder_(other.folder_), scanned_(other.scanned_), filePrefix_(other.filePrefix_) {
  if (folder_) folder_->addRef();
}

FFilePresetList::~FFilePresetList() {
  if (folder_) folder_->release();
}

void FFilePresetList::scan() {
  if (scanned_) return;
  // Set before the work, so a folder that cannot be read is not tried again on every call.
  scanned_ = 1;
  if (!folder_) return;
  FNFileSystem& system = FNFileSystem::instance();
  FFileIterator* iterator = system.newIterator(folder_, 1);
  if (!iterator) return;
  int entries = 0;
  while (FPath* entry = iterator->next()) {
    // Counts every entry, including those skipped below, so the limit bounds the time spent in a
    // folder full of other files.
    if (++entries > kMaxScanEntries) break;
    const char* name = entry->getName();
    if (!isSafePresetName(name)) continue;
    if (entry->isFolder()) {
      auto* path = new FNPath(FPath::kFolder);
      path->assign(*entry);
      // The sub-list takes over path and gets this list's prefix, so files in sub-folders are read
      // with the same root element. It scans its own folder only when it is used.
      subLists_.add(new FFilePresetList(path, filePrefix_.text()));
    } else if (entry->isFile()) {
      auto* path = new FNPath(FPath::kFile);
      path->assign(*entry);
      path->detectFileType(false);
      if (!path->fileType().isSimilar(FPresetPool::presetFileType())) {
        path->release();
        continue;
      }
      CmText base;
      path->getBaseName(base, false);
      // The preset's object is the path, whose reference it takes over; the name is the file name
      // without its extension.
      presets_.add(new FPreset(path, base.text()));
    }
  }
  iterator->release();
  presets_.sort();
}

int FFilePresetList::getCount() {
  scan();
  return FPresetList::getCount();
}

const char* FFilePresetList::getPresetName(int index) {
  scan();
  return FPresetList::getPresetName(index);
}

// Opens and parses the file on every call and keeps no copy. The caller receives a reference it
// has to release, unlike in the base list, which lends its object. Null when the file cannot be
// opened or its root element does not match the prefix.
CmObject* FFilePresetList::getPresetObject(int index) {
  scan();
  FPreset* preset = getPreset(index);
  if (!preset || !preset->getObject() || !preset->getObject()->isKindOf("FPath")) return nullptr;
  FNFileSystem& system = FNFileSystem::instance();
  FStream* stream = system.openFile(static_cast<FPath*>(preset->getObject()), FFileStream::kRead, nullptr);
  if (!stream) return nullptr;
  CmObject* object = nullptr;
  {
    // The inner block ends the archive's life before the stream it reads from is closed.
    FAttributeArchive archive(stream, false);
    auto* set = new FAttributes;
    if (archive.readRoot(presets_detail::presetRootName(filePrefix_).text(), *set))
      object = set->getObject("Preset", nullptr);
    set->release();
  }
  system.closeStream(stream);
  return object;
}

// Renames the file on disk first and changes the preset's name only if that worked, so list and
// folder stay in step. The list is not sorted again, so the index stays valid.
bool FFilePresetList::renamePreset(int index, const char* name) {
  scan();
  FPreset* preset = getPreset(index);
  if (!preset || !preset->isModifiable() || !isSafePresetName(name)) return false;
  auto* path = dynamic_cast<FNPath*>(preset->getObject());
  if (!path) return false;
  CmText extension;
  path->getExtension(extension);
  CmText fileName(name);
  // The new name comes without an extension, so the file keeps its old one: renaming to "Bass" a
  // file ending in ".abc" gives "Bass.abc".
  if (!extension.isEmpty()) {
    fileName.append(".");
    fileName.append(extension);
  }
  FNFileSystem& system = FNFileSystem::instance();
  FNPath target(fileName.text(), *path, FPath::kFile);
  // Another preset's file is never replaced by a rename.
  if (!target.isEqual(path) && system.fileExists(&target)) return false;
  if (!system.renameFile(path, fileName.text())) return false;
  preset->setName(name);
  preset->setFlags(preset->getFlags() | FPreset::kRenamed);
  return true;
}

bool FFilePresetList::isPresetModifiable(int index) {
  scan();
  return FPresetList::isPresetModifiable(index);
}

bool FFilePresetList::isPresetRenamed(int index) {
  scan();
  return FPresetList::isPresetRenamed(index);
}

FPreset* FFilePresetList::takeRenamed(int index) {
  scan();
  return FPresetList::takeRenamed(index);
}

// Writes a new file and lists it under its sorted position, so the requested index is ignored.
// Returns -1 when there is no folder, the name is refused, the file exists or the write fails. The
// reference to object is used up in all cases.
int FFilePresetList::addPreset(CmObject* object, const char* name, bool modifiable, int) {
  int index = -1;
  if (folder_ && isSafePresetName(name)) {
    auto* path = new FNPath(FPath::kFile);
    path->assign(*folder_);
    path->descend(name, FPath::kFile);
    path->setFileType(FPresetPool::presetFileType());
    path->applyFileTypeExtension(false);
    FNFileSystem& system = FNFileSystem::instance();
    if (!system.fileExists(path)) {
      // Must run before the file is written: a first scan afterwards would find the new file, and
      // the preset would be listed twice.
      scan();
      bool written = false;
      {
        FReplacingWrite write(system, *path);
        if (FStream* stream = write.create(FFileStream::kWrite, nullptr)) {
          auto* set = new FAttributes;
          set->setInt("Can Modify", modifiable ? 1 : 0);
          if (object) {
            // The attribute set takes over this extra reference; the caller's own is released at
            // the end of the method.
            object->addRef();
            if (!set->setObject("Preset", object, true)) object->release();
          }
          FAttributeArchive archive(stream, true);
          written = archive.writeDocument(presets_detail::presetRootName(filePrefix_).text(), *set);
          set->release();
          // The commit is tried only after the whole document has been written, and the preset is
          // listed only if both succeed.
          written = written && write.commit();
        }
      }
      if (written) {
        CmText base;
        path->getBaseName(base, false);
        auto* preset = new FPreset(path, base.text());
        // The preset now owns path; clearing it keeps the release below for the cases where no
        // preset was made.
        path = nullptr;
        preset->setFlags(modifiable ? uint32_t(FPreset::kModifiable) : 0u);
        presets_.add(preset);
        presets_.sort();
        // Looked up after sorting, since the preset has usually moved from the end of the list.
        index = presets_.indexOf(preset);
      }
    }
    if (path) path->release();
  }
  if (object) object->release();
  return index;
}

bool FFilePresetList::removePreset(int index) {
  scan();
  FPreset* preset = getPreset(index);
  if (!preset || !preset->isModifiable()) return false;
  auto* path = dynamic_cast<FPath*>(preset->getObject());
  // The file is deleted first; if that fails, the preset stays in the list.
  if (!path || !FNFileSystem::instance().deleteFile(path)) return false;
  return presets_.removeAt(index);
}

bool FFilePresetList::removeReadOnlyPresets() {
  scan();
  return FPresetList::removeReadOnlyPresets();
}

// The objects held here are file paths, not loaded presets, so there is nothing to collect.
bool FFilePresetList::collectObjects(CmContainer&) { return false; }

void FFilePresetList::use() { addRef(); }

void FFilePresetList::unuse() {
  // A count of 1 means that the release below is the last one, so the pool has to drop the list
  // while it still exists.
  if (getRefCount() == 1) FPresetPool::instance().removeFolderList(this);
  release();
}

int FFilePresetList::getSubListCount() {
  scan();
  return FPresetList::getSubListCount();
}

FPresetList* FFilePresetList::getSubList(int index) {
  scan();
  return FPresetList::getSubList(index);
}

FPresetList* FFilePresetList::findSubList(const char* name) {
  scan();
  return FPresetList::findSubList(name);
}

FPresetList* FFilePresetList::addSubList(const char* name) {
  // The name is checked before it is used to extend the folder path. Null tells the caller that no
  // sub-list was made.
  if (!folder_ || !isSafePresetName(name)) return nullptr;
  scan();
  auto* path = new FNPath(FPath::kFolder);
  path->assign(*folder_);
  path->descend(name, FPath::kFolder);
  auto* list = new FFilePresetList(path, nullptr);
  subLists_.add(list);
  return list;
}

// ---------------------------------------------------------------------------------------------
// FPresetPointer and the registry

FPresetPointer::FPresetPointer(CmObject* target, CmObject* owner) : owner_(owner) { setTarget(target); }

FPresetPointer::~FPresetPointer() { setTarget(nullptr); }

void FPresetPointer::set(CmObject* object, CmObject* owner) {
  owner_ = owner;
  setTarget(object);
}

// Holds its own reference to the target and keeps the registry in step with it. The owner is only
// a plain pointer, so it must outlive this object or be replaced through set().
void FPresetPointer::setTarget(CmObject* object) {
  if (object == target_) return;
  FPresetPointerList& registry = FPresetPointerList::instance();
  if (target_) {
    // Has to come before target_ is cleared, because the registry uses it to find out whether
    // other pointers still follow the same target.
    registry.removePointer(this);
    CmObject* old = target_;
    target_ = nullptr;
    old->release();
  }
  if (object) {
    object->addRef();
    target_ = object;
    registry.addPointer(this);
  }
}

// Changes the shared preset, not just this pointer. If A and B both point to P1, A.assign(P2,
// owner of A) moves both to P2 and updates only B's owner. A multi-preset target stays in place
// and takes over the elements instead; an empty pointer simply takes the object.
void FPresetPointer::assign(CmObject* object, CmObject* sender) {
  if (target_ && target_->isKindOf("FMultiPreset")) {
    static_cast<FMultiPreset*>(target_)->assignFrom(object, sender);
    return;
  }
  if (!target_) {
    setTarget(object);
    if (object && owner_ && owner_ != sender) owner_->update(object, 1);
    return;
  }
  FPresetPointerList::instance().replaceTarget(target_, object, sender);
}

bool FPresetPointer::storeState(FAttributeStore& attributes) {
  if (!target_) return true;
  target_->addRef();
  if (!attributes.setObject("Preset", target_, true)) target_->release();
  return true;
}

bool FPresetPointer::restoreState(FAttributeStore& attributes) {
  CmObject* object = attributes.getObject("Preset", nullptr);
  setTarget(object);
  // setTarget() added its own reference, so the one from getObject is given back.
  if (object) object->release();
  return true;
}

// The pointers belong to their holders and leave the list in their destructors, so the registry
// must not own them.
FPresetPointerList::FPresetPointerList() { setOwnership(kNone); }

FPresetPointerList::~FPresetPointerList() { removeAll(); }

FPresetPointerList& FPresetPointerList::instance() {
  // Lives for the whole program: pointers held by static objects may outlive any static here.
  static FPresetPointerList* registry = new FPresetPointerList;
  return *registry;
}

int FPresetPointerList::countPointersTo(const CmObject* target) const {
  int count = 0;
  forEach([&](CmObject* element) {
    if (static_cast<FPresetPointer*>(element)->target_ == target) ++count;
    return true;
  });
  return count;
}

bool FPresetPointerList::isDependingOn(const CmObject* target) const {
  return target && countPointersTo(target) > 0;
}

void FPresetPointerList::addPointer(FPresetPointer* pointer) {
  if (!pointer || !pointer->target_ || contains(pointer)) return;
  // Counted before the pointer is appended. The registry becomes a dependent once per target: of
  // three pointers to one target, the first adds it and the last to go removes it.
  bool first = countPointersTo(pointer->target_) == 0;
  append(pointer);
  if (first) pointer->target_->addDependent(this);
}

void FPresetPointerList::removePointer(FPresetPointer* pointer) {
  if (!pointer || !remove(pointer)) return;
  // The pointer is already out of the list, so a count of 0 means it was the last one on this
  // target.
  if (pointer->target_ && countPointersTo(pointer->target_) == 0) pointer->target_->removeDependent(this);
}

void FPresetPointerList::update(CmObject* changed, int32_t hint) {
  // Owners are gathered first, because an update may add or remove pointers while the list is
  // being walked. An owner with two pointers to the target is updated twice.
  std::vector<CmObject*> owners;
  forEach([&](CmObject* element) {
    auto* pointer = static_cast<FPresetPointer*>(element);
    if (pointer->target_ == changed && pointer->owner_) owners.push_back(pointer->owner_);
    return true;
  });
  for (CmObject* owner : owners) owner->update(changed, hint);
}

// Like update(), but leaves out the sender, which already knows of the change.
void FPresetPointerList::tellOwners(CmObject* target, CmObject* sender) {
  std::vector<CmObject*> owners;
  forEach([&](CmObject* element) {
    auto* pointer = static_cast<FPresetPointer*>(element);
    if (pointer->target_ == target && pointer->owner_ && pointer->owner_ != sender)
      owners.push_back(pointer->owner_);
    return true;
  });
  for (CmObject* owner : owners) owner->update(target, 1);
}

// Moves all pointers from old to object in one go and calls the owners last, when pointers and
// registry agree again. With a null object the pointers leave the registry and their owners are
// updated with null.
void FPresetPointerList::replaceTarget(CmObject* old, CmObject* object, CmObject* sender) {
  if (!old || old == object) return;
  std::vector<FPresetPointer*> moved;
  forEach([&](CmObject* element) {
    auto* pointer = static_cast<FPresetPointer*>(element);
    if (pointer->target_ == old) moved.push_back(pointer);
    return true;
  });
  if (moved.empty()) return;
  // Has to be found out before the move; afterwards the moved pointers themselves would count as
  // followers of the new target.
  bool newTarget = object && countPointersTo(object) == 0;
  // The old target may go with its last reference: hold it until the pointers have left it.
  old->addRef();
  old->removeDependent(this);
  for (FPresetPointer* pointer : moved) {
    pointer->target_->release();
    pointer->target_ = object;
    if (object) {
      object->addRef();
    } else {
      remove(pointer);
    }
  }
  old->release();
  std::vector<CmObject*> owners;
  for (FPresetPointer* pointer : moved)
    if (pointer->owner_ && pointer->owner_ != sender) owners.push_back(pointer->owner_);
  if (newTarget) object->addDependent(this);
  for (CmObject* owner : owners) owner->update(object, 1);
}

// ---------------------------------------------------------------------------------------------
// FMultiPreset

FMultiPreset::FMultiPreset() {
  elements_.setOwnership(CmContainer::kOwning);
  changed_.setOwnership(CmContainer::kNone);
}

// A copy holds clones of the presets themselves instead of pointers, so later changes to the live
// presets do not reach it.
FMultiPreset::FMultiPreset(const FMultiPreset& other) : FMultiPreset() {
  isCopy_ = true;
  for (int i = 0; i < other.elements_.getCount(); ++i) {
    CmObject* source = other.getPresetAt(i);
    if (source) elements_.add(source->clone());
  }
}

FMultiPreset::~FMultiPreset() {
  // changed_ holds bare pointers to objects that the elements may be keeping alive, so it is
  // emptied first.
  changed_.removeAll();
  elements_.removeAll();
}

// isCopy_ decides what the elements are: the presets themselves in a copy, FPresetPointer objects
// otherwise. The cast is right only while the flag matches the contents.
CmObject* FMultiPreset::getPresetAt(int index) const {
  if (index < 0 || index >= elements_.getCount()) return nullptr;
  CmObject* element = elements_.at(index);
  if (isCopy_) return element;
  return static_cast<FPresetPointer*>(element)->getTarget();
}

// Takes over the reference to object even when the index is out of range. A copy ignores null and
// keeps its element.
void FMultiPreset::setPresetAt(int index, CmObject* object) {
  if (index < 0 || index >= elements_.getCount()) {
    if (object) object->release();
    return;
  }
  if (isCopy_) {
    if (object) elements_.replaceAt(index, object);
  } else {
    static_cast<FPresetPointer*>(elements_.at(index))->assign(object, nullptr);
    // The pointer holds a reference of its own, so the caller's is given back.
    if (object) object->release();
  }
  changed(1);
}

void FMultiPreset::addPreset(CmObject* object) {
  if (!object) return;
  if (isCopy_) {
    elements_.add(object);
    return;
  }
  elements_.add(new FPresetPointer(object, this));
  object->release();
}

bool FMultiPreset::getChangedObjects(CmContainer& container) const {
  changed_.forEach([&](CmObject* element) {
    container.add(element);
    return true;
  });
  return !changed_.isEmpty();
}

// Copies element by element from a multi-preset with the same number of elements, live or copy;
// other objects leave this one unchanged. A copy cannot be the receiver, since its elements are
// not pointers.
void FMultiPreset::assignFrom(CmObject* other, CmObject* sender) {
  if (isCopy_ || !other || !other->isKindOf("FMultiPreset")) return;
  auto* source = static_cast<FMultiPreset*>(other);
  if (source == this || source->getCount() != getCount()) return;
  for (int i = 0; i < getCount(); ++i)
    static_cast<FPresetPointer*>(elements_.at(i))->assign(source->getPresetAt(i), this);
  // The loop names this object as the sender, so it is not updated for its own elements; its
  // owners hear of the whole change once, here.
  FPresetPointerList::instance().tellOwners(this, sender);
}

// Notes each changed object once until afterChanged() clears the list: updates for P1, P1 and P2
// leave P1 and P2 for getChangedObjects().
void FMultiPreset::update(CmObject* changedObject, int32_t) {
  if (!changedObject || changedObject == this) return;
  if (!changed_.contains(changedObject)) changed_.add(changedObject);
  deferChanged(1);
}

void FMultiPreset::afterChanged() { changed_.removeAll(); }

bool FMultiPreset::isEqual(const CmObject* other) const {
  if (other == this) return true;
  // Equal class names make the cast below valid. isCopy_ is not compared, so a live object and its
  // copy can be equal.
  if (!other || !cmNameEquals(other->getClassName(), getClassName())) return false;
  auto* multi = static_cast<const FMultiPreset*>(other);
  if (multi->getCount() != getCount()) return false;
  for (int i = 0; i < getCount(); ++i) {
    CmObject* a = getPresetAt(i);
    CmObject* b = multi->getPresetAt(i);
    if (a != b && (!a || !b || !a->isEqual(b))) return false;
  }
  return true;
}

bool FMultiPreset::storeState(FAttributeStore& attributes) {
  attributes.setInt("IsCopy", isCopy_ ? 1 : 0);
  for (int i = 0; i < getCount(); ++i) {
    CmObject* object = getPresetAt(i);
    if (!object) continue;
    object->addRef();
    if (!attributes.appendObject("Objects", object, true)) object->release();
  }
  return true;
}

bool FMultiPreset::restoreState(FAttributeStore& attributes) {
  changed_.removeAll();
  elements_.removeAll();
  int64_t isCopy = 0;
  if (!attributes.getInt64("IsCopy", isCopy)) return false;
  // Set after the old elements are gone and before the new ones arrive, because addPreset()
  // chooses by this flag between storing the object and wrapping it in a pointer.
  isCopy_ = isCopy != 0;
  while (CmObject* object = attributes.nextObject("Objects", nullptr)) addPreset(object);
  return true;
}

bool FMultiPreset::writeBinary(FObjectArchive& archive) {
  FBinaryIO* stream = archive.getStream();
  if (!stream) return false;
  bool ok = stream->writeBool(isCopy_) && stream->writeInt32(getCount());
  for (int i = 0; ok && i < getCount(); ++i) ok = archive.writeObject(getPresetAt(i), true);
  return ok && archive.getStatus() == 0;
}

bool FMultiPreset::readBinary(FObjectArchive& archive) {
  FBinaryIO* stream = archive.getStream();
  if (!stream) return false;
  changed_.removeAll();
  elements_.removeAll();
  bool isCopy = false;
  int32_t count = 0;
  if (!stream->readBool(isCopy) || !stream->readInt32(count) || count < 0 ||
      count > stream->bytesAvailable() / FObjectArchive::kMinRecordBytes)
    return false;
  isCopy_ = isCopy;
  // The count was checked against the bytes left in the stream. An object that cannot be read ends
  // the loop with false, and the elements added before it remain.
  for (int32_t i = 0; i < count; ++i) {
    CmObject* object = archive.readObject("CmObject", true);
    if (!object) return false;
    addPreset(object);
  }
  return archive.getStatus() == 0;
}
