/*
 * Keeps the program's preset lists in memory and moves them between there and files in "Presets"
 * folders. Once installHooks has run, the defaults store drives startupLoad and save through two
 * small callbacks. Plain lists travel together in one state document of the pool, own-file lists
 * each in a document of their own, and folder lists are only remembered here while others use
 * them. What is loaded is merged into lists looked up by name through getList, so a list handed
 * out before the load stays the same object afterwards.
 */
#include "framework/shell/PresetPool.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "framework/base/Arrays.h"
#include "framework/base/MetaClass.h"
#include "framework/io/AttributeArchive.h"
#include "framework/io/Attributes.h"
#include "framework/io/BinaryArchive.h"
#include "framework/io/Defaults.h"
#include "framework/io/FileIterator.h"
#include "framework/io/FileStream.h"
#include "framework/io/FileSystem.h"
#include "framework/io/FileType.h"
#include "framework/io/Path.h"

CM_REGISTER_CLASS(FPresetPool, CmObject, 0);

FPresetPool* gPresetPool = nullptr;

namespace preset_pool_detail {

constexpr int kUserFolder = 1;
constexpr int kProgramFolder = 3;

// Returns the pointer itself by reference, so that addLoadedCallback can create the vector and the
// pool's destructor can delete it and reset it. It is null until the first callback is added.
std::vector<FPresetPool::LoadedCallback>*& loadedCallbacks() {
  static std::vector<FPresetPool::LoadedCallback>* callbacks = nullptr;
  return callbacks;
}

// A file name.extension in folder (the caller releases it).
FNPath* fileIn(const FNPath& folder, const char* name, const FFileType& type) {
  auto* path = new FNPath(FPath::kFile);
  path->assign(folder);
  path->descend(name, FPath::kFile);
  // The type has to be set before applyFileTypeExtension, which works from it: "Lead" with
  // ownFileType is meant to end up as "Lead.pxml".
  path->setFileType(type);
  path->applyFileTypeExtension(false);
  return path;
}

// "Presets" in a standard folder (the caller releases it).
FNPath* presetsFolder(int location) {
  auto* path = new FNPath(FPath::kFolder);
  path->setName("Presets");
  path->setLocation(location, nullptr, false);
  return path;
}

// Writes a document with one root state under the root element, beside the target, and puts
// it in the target's place only when the whole write succeeded.
bool writeStateDocument(const FNPath& target, const char* rootName, const char* stateName, CmObject* object) {
  FNFileSystem& system = FNFileSystem::instance();
  FReplacingWrite write(system, target);
  FStream* stream = write.create(FFileStream::kWrite, nullptr);
  if (!stream) return false;
  bool written;
  {
    // The inner block ends the archive's life before the write is committed or abandoned, so
    // nothing still works on the stream at that point.
    FAttributeArchive archive(stream, true);
    archive.addRootState(stateName, object);
    written = archive.writeObjectDocument(rootName);
  }
  if (!written) {
    write.abandon();
    return false;
  }
  return write.commit();
}

void startupCallback() { FPresetPool::instance().startupLoad(); }

void saveCallback() {
  FNPath* folder = presetsFolder(kUserFolder);
  FPresetPool::instance().save(*folder);
  folder->release();
}

}  // namespace preset_pool_detail

FPresetPool::FPresetPool() {
  // The two containers differ on purpose: lists_ keeps its lists alive, while folderLists_ only
  // points at lists that live by their users' references.
  lists_.setOwnership(CmContainer::kOwning);
  folderLists_.setOwnership(CmContainer::kNone);
}

FPresetPool::~FPresetPool() {
  // Only the pool that instance() made owns the callback vector. Another FPresetPool object can
  // come and go without touching the global state.
  if (gPresetPool == this) {
    gPresetPool = nullptr;
    delete preset_pool_detail::loadedCallbacks();
    preset_pool_detail::loadedCallbacks() = nullptr;
  }
  folderLists_.removeAll();
  lists_.removeAll();
}

FPresetPool& FPresetPool::instance() {
  // Lives for the whole program: folder lists held elsewhere may let go at exit.
  static FPresetPool* pool = gPresetPool = new FPresetPool;
  return *pool;
}

void FPresetPool::installHooks() {
  // The flag makes repeated calls harmless; without it the load and the save would run once per
  // call.
  static bool installed = false;
  if (installed) return;
  installed = true;
  FDefaultPool::addStartupCallback(&preset_pool_detail::startupCallback);
  FDefaultPool::addSaveCallback(&preset_pool_detail::saveCallback);
}

const FFileType& FPresetPool::presetFileType() {
  static const FFileType type("Quorvanix Preset File", "TEXT", "xml", "xml");
  return type;
}

// Shares its description with presetFileType but not its extension. load() picks list files out of
// a folder by comparing against this type.
const FFileType& FPresetPool::ownFileType() {
  static const FFileType type("Quorvanix Preset File", "TEXT", "pxml", "pxml");
  return type;
}

// Null is ignored here, which is why startupLoad can call each stored pointer without a test.
void FPresetPool::addLoadedCallback(LoadedCallback callback) {
  if (!callback) return;
  auto*& callbacks = preset_pool_detail::loadedCallbacks();
  if (!callbacks) {
    callbacks = new std::vector<LoadedCallback>;
    callbacks->reserve(5);
  }
  callbacks->push_back(callback);
}

void FPresetPool::clear() {
  // Folder lists are merely forgotten, not released, since the pool holds no reference to them.
  folderLists_.removeAll();
  lists_.removeAll();
}

// The search is by name alone, and ownFile matters only when a list has to be made: getList("A",
// true) after getList("A", false) returns the existing plain list. A null name counts as the empty
// name.
FPresetList* FPresetPool::getList(const char* name, bool ownFile) {
  const char* wanted = name ? name : "";
  CmObject* found = lists_.findFirst(
      [&](CmObject* element) { return static_cast<FPresetList*>(element)->getName().equalsText(wanted); });
  if (found) return static_cast<FPresetList*>(found);
  FPresetList* list = ownFile ? new FPresetListOwnFile(wanted) : new FPresetList(wanted);
  // The creation reference passes to the owning container, so the caller must not release what it
  // gets.
  lists_.append(list);
  return list;
}

FPresetList* FPresetPool::findList(const char* name, int kind, const FNPath* folder) {
  if (kind == 0) return getList(name, false);
  // From kind 1 on the name becomes part of a path, so it is checked before use. Kind 0 lists live
  // inside the common file and may have any name.
  if (kind == 1) return isSafePresetName(name) ? getList(name, true) : nullptr;
  if (!isSafePresetName(name)) return nullptr;
  CmObject* found = folderLists_.findFirst(
      [&](CmObject* element) { return static_cast<FPresetList*>(element)->getName().equalsText(name); });
  if (found) {
    auto* list = static_cast<FPresetList*>(found);
    // Adds the caller's reference to a list that already exists. A new list needs no such call, as
    // the caller gets its creation reference.
    list->use();
    return list;
  }
  FNPath* path;
  if (folder) {
    path = new FNPath(FPath::kFolder);
    path->assign(*folder);
    path->descend("Presets", FPath::kFolder);
  } else {
    path = preset_pool_detail::presetsFolder(preset_pool_detail::kUserFolder);
  }
  path->descend(name, FPath::kFolder);
  auto* list = new FFilePresetList(path, nullptr);
  folderLists_.append(list);
  return list;
}

// Has to be called before a folder list dies; folderLists_ holds a bare pointer that findList
// would otherwise follow.
void FPresetPool::removeFolderList(FPresetList* list) { folderLists_.remove(list); }

bool FPresetPool::storeState(FAttributeStore& attributes) {
  auto* set = dynamic_cast<FAttributes*>(&attributes);
  if (!set) return false;
  lists_.forEach([&](CmObject* element) {
    auto* list = static_cast<FPresetList*>(element);
    // Own-file lists are left out because save() writes them separately. The key repeats for each
    // list, and restoreState walks the entries with nextAttributes.
    if (list->getStorageKind() == 0) set->appendStoredObject("Lists", list, false);
    return true;
  });
  return true;
}

bool FPresetPool::restoreState(FAttributeStore& attributes) {
  auto* set = dynamic_cast<FAttributes*>(&attributes);
  if (!set) return true;
  while (FAttributes* entry = set->nextAttributes("Lists")) {
    auto* list = new FPresetList;
    // Each entry is read into a temporary list first, so one that fails to restore is dropped
    // without creating or changing a list in the pool.
    if (list->restoreState(*entry)) getList(list->getName().text(), false)->merge(*list);
    list->release();
    entry->release();
  }
  return true;
}

bool FPresetPool::readBinary(FObjectArchive& archive) {
  std::vector<CmObject*> read;
  // Objects that were read before a failure are still taken over and released below. The failure
  // shows only in the result, which startupLoad uses to decide whether the old file may go.
  bool ok = readObjectContainer(archive, read);
  for (CmObject* object : read) {
    if (object->isKindOf("FPresetList")) {
      auto* list = static_cast<FPresetList*>(object);
      FPresetList* target = getList(list->getName().text(), false);
      // Only the presets move; sub-lists go with the list read.
      if (target != list) target->takePresetsFrom(*list);
    }
    object->release();
  }
  return ok && archive.getStatus() == 0;
}

bool FPresetPool::load(const FNPath& folder) {
  FNFileSystem& system = FNFileSystem::instance();
  bool loaded = false;
  FNPath* file = preset_pool_detail::fileIn(folder, "RAMPresets", presetFileType());
  if (FStream* stream = system.openFile(file, FFileStream::kRead, nullptr)) {
    // Opening the file is enough to count as loaded, even if reading it then fails; startupLoad
    // does not turn to its other sources in that case.
    loaded = true;
    bool read;
    {
      FAttributeArchive archive(stream, false);
      read = archive.readObjectDocument("Presets") && archive.restoreRootState("Pool", this);
    }
    // The size must be taken while the stream is open. It keeps an empty file, which holds nothing
    // worth saving, from being copied as damaged.
    const int64_t size = stream->seek(0, FStream::seekFromEnd);
    system.closeStream(stream);
    // The next save replaces the file with what was read: a damaged one is kept beside it.
    if (!read && size > 0)
      keepDamagedCopy(
          file,
          [&folder](const char* suffix) {
            const std::string name = std::string("RAMPresets") + suffix;
            return preset_pool_detail::fileIn(folder, name.c_str(), presetFileType());
          },
          nullptr);
  }
  file->release();

  FNPath where(folder);
  FFileIterator* iterator = system.newIterator(&where, 1);
  if (!iterator) return loaded;
  std::vector<FNPath*> listFiles;
  int entries = 0;
  while (FPath* entry = iterator->next()) {
    // Counts folders and files of other types too, so the limit bounds the whole scan and not just
    // the number of lists found.
    if (++entries > FFilePresetList::kMaxScanEntries) break;
    if (!entry->isFile()) continue;
    auto* path = new FNPath(FPath::kFile);
    path->assign(*entry);
    path->detectFileType(false);
    if (path->fileType().isSimilar(ownFileType()))
      listFiles.push_back(path);
    else
      path->release();
  }
  iterator->release();
  // Each list is read from one file: a copy of a list's file (same list name inside) would
  // otherwise add its presets again on every run. The file named after the list wins, then the
  // first by file name.
  std::sort(listFiles.begin(), listFiles.end(),
            [](FNPath* a, FNPath* b) { return std::strcmp(a->getName(), b->getName()) < 0; });
  // Runs parallel to listFiles. A slot is null when its file could not be opened or read, and
  // becomes null again once its list has been merged or passed over.
  std::vector<FPresetListOwnFile*> read(listFiles.size(), nullptr);
  for (size_t i = 0; i < listFiles.size(); ++i) {
    FStream* stream = system.openFile(listFiles[i], FFileStream::kRead, nullptr);
    if (!stream) continue;
    auto* list = new FPresetListOwnFile;
    bool ok;
    {
      FAttributeArchive archive(stream, false);
      ok = archive.readObjectDocument("Presets") && archive.restoreRootState("PresetList", list);
    }
    system.closeStream(stream);
    if (ok)
      read[i] = list;
    else
      list->release();
  }
  auto ownFileOf = [&](size_t i) {
    CmText base;
    listFiles[i]->getBaseName(base, false);
    return base.equalsText(read[i]->getName().text());
  };
  // Example: "Copy.pxml" and "Lead.pxml" both hold a list "Lead". At i = 0 the name is "Lead",
  // slot 1 has the matching base name and is chosen; slot 0 is released, and i = 1 finds its slot
  // already empty.
  for (size_t i = 0; i < read.size(); ++i) {
    if (!read[i]) continue;
    // The name is copied because the list at i may be released in the loop below while the name is
    // still being compared.
    const CmText listName(read[i]->getName().text());
    const char* name = listName.text();
    size_t chosen = i;
    for (size_t j = 0; j < read.size(); ++j)
      if (read[j] && read[j]->getName().equalsText(name) && ownFileOf(j)) {
        chosen = j;
        break;
      }
    getList(name, true)->merge(*read[chosen]);
    loaded = true;
    // The other files of this list are left on disk and not read again.
    for (size_t j = 0; j < read.size(); ++j)
      if (j != chosen && read[j] && read[j]->getName().equalsText(name)) {
        read[j]->release();
        read[j] = nullptr;
      }
    read[chosen]->release();
    read[chosen] = nullptr;
  }
  for (FNPath* path : listFiles) path->release();
  return loaded;
}

bool FPresetPool::save(const FNPath& folder) {
  // An empty pool writes nothing, so files from an earlier save stay as they are.
  if (lists_.isEmpty()) return true;
  bool saved = true;
  FNPath* file = preset_pool_detail::fileIn(folder, "RAMPresets", presetFileType());
  saved = preset_pool_detail::writeStateDocument(*file, "Presets", "Pool", this) && saved;
  file->release();
  lists_.forEach([&](CmObject* element) {
    auto* list = static_cast<FPresetList*>(element);
    // A list whose name cannot be a file name is never written to a file of its own.
    if (list->getStorageKind() != 1 || !isSafePresetName(list->getName().text())) return true;
    FNPath* own = preset_pool_detail::fileIn(folder, list->getName().text(), ownFileType());
    // The write stands before "&& saved" so that one failed list does not stop the remaining ones
    // from being written.
    saved = preset_pool_detail::writeStateDocument(*own, "Presets", "PresetList", list) && saved;
    own->release();
    return true;
  });
  return saved;
}

void FPresetPool::startupLoad() {
  FNFileSystem& system = FNFileSystem::instance();
  FNPath* user = preset_pool_detail::presetsFolder(preset_pool_detail::kUserFolder);
  FNPath* program = preset_pool_detail::presetsFolder(preset_pool_detail::kProgramFolder);
  // Runs only while the user has no folder yet. Once it exists, the program's presets are never
  // copied over it again.
  if (!system.folderExists(user) && system.folderExists(program) && system.createFolder(user))
    system.copyFolderContents(program, user, -1);
  // The sources are tried in order, user folder, program folder, then the old binary file, and the
  // first that yields something ends the search.
  if (!load(*user) && !load(*program)) {
    auto* legacy = new FNPath(FPath::kFile);
    legacy->setName("Presets2.bin");
    if (legacy->setLocation(preset_pool_detail::kProgramFolder, nullptr, false)) {
      if (FStream* stream = system.openFile(legacy, FFileStream::kRead, nullptr)) {
        bool imported;
        {
          FBinaryArchive archive(stream, false);
          imported = readBinary(archive);
        }
        system.closeStream(stream);
        // Only a good import makes the legacy file redundant.
        if (imported) system.deleteFile(legacy);
      }
    }
    legacy->release();
  }
  user->release();
  program->release();
  // The callbacks run whatever the outcome, even when no source was found.
  if (auto* callbacks = preset_pool_detail::loadedCallbacks())
    for (LoadedCallback callback : *callbacks) callback();
}
