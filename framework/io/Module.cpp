/*
 * Finds component libraries in a folder, keeps what is known of them in the defaults store and
 * loads them as DLLs on demand. A scan offers accepted entries to createModule; takeIn then drops
 * duplicates, tries the cache group and otherwise registers the module afresh. A loaded library
 * goes again when its module's use count falls to zero, unless it is flagged to stay. The folder
 * being scanned is shared state that getLocation reads, so that method gives a result only while
 * scanFolder runs.
 */
#include "framework/io/Module.h"
#include "framework/io/OptionList.h"

#include <windows.h>

#include <cstring>

#include "framework/base/MetaClass.h"
#include "framework/io/Defaults.h"
#include "framework/io/FileIterator.h"
#include "framework/io/FileSystem.h"
#include "framework/io/FileType.h"
#include "framework/io/Path.h"

CM_REGISTER_CLASS(FModuleBase, CmObject, 0);
CM_REGISTER_CLASS(FModule, FModuleBase, 0);

namespace {

FStatusFunction statusFunction = nullptr;

int64_t modificationSeconds(FPath* path) {
  CmText full;
  path->getFullPath(full);
  return PlainFileService::getModificationTime(full.text());
}

// The folder text without a closing backslash.
void folderWithoutSlash(const CmTextBase& folder, CmTextBase& out) {
  out.assign(folder);
  int n = out.length();
  if (n > 0 && out.text()[n - 1] == '\\') out.removeRange(n - 1, 1);
}

}  // namespace

void setComponentStatusFunction(FStatusFunction function) { statusFunction = function; }
void showComponentStatus(const char* text) {
  if (statusFunction) statusFunction(text ? text : "");
}

FModuleBase::FModuleBase(const FPath* path)
    : path_(path ? static_cast<FPath*>(path->clone()) : nullptr) {}

// A virtual call made here would reach only this class's onUnload, so the base frees just the
// library. A derived class with something to release must call unload in its own destructor, as
// FModule does.
FModuleBase::~FModuleBase() {
  unloadLibrary();
  if (path_) path_->release();
}

bool FModuleBase::isEqual(const CmObject* other) const {
  if (other == this) return true;
  if (!other || !other->isKindOf("FModuleBase")) return false;
  auto* module = static_cast<const FModuleBase*>(other);
  return path_ && module->path_ && path_->isEqual(module->path_);
}

// With a loaded library a drop from 1 to 0 unloads it, and unloadLibrary resets the count. With
// kKeepLoaded the count still falls but the library stays.
int32_t FModuleBase::releaseUse() {
  --useCount_;
  if (useCount_ <= 0 && !(flags_ & kKeepLoaded)) unload();
  return useCount_;
}

void FModuleBase::getName(CmTextBase& out) const {
  out.assign("");
  if (path_) path_->getBaseName(out, false);
}

// A second call finds the handle and returns at once, so onLoaded runs once per loading. handle_
// is set before onLoaded because getProcAddress needs it there; if onLoaded refuses, unload undoes
// the whole step.
bool FModuleBase::load() {
  if (handle_) return true;
  if (!path_ || !path_->isKindOf("FNPath")) return false;
  char full[FPath::kMaxPath];
  static_cast<FNPath*>(path_)->getFullPathBuffer(full);
  if (!*full) return false;
  handle_ = LoadLibraryA(full);
  if (handle_ && onLoaded()) return true;
  unload();
  return false;
}

// onUnload comes first: it may still call into the library, as releasing the factory does, and
// that code can be unmapped after FreeLibrary.
void FModuleBase::unload() {
  if (!handle_) return;
  onUnload();
  unloadLibrary();
}

void FModuleBase::unloadLibrary() {
  if (handle_) FreeLibrary(static_cast<HMODULE>(handle_));
  handle_ = nullptr;
  useCount_ = 0;
}

void* FModuleBase::getProcAddress(const char* name) const {
  if (!handle_ || !name) return nullptr;
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle_), name));
}

FModule::~FModule() {
  if (handle_) unload();
}

bool FModule::onLoaded() {
  auto entry = reinterpret_cast<FGetPluginFactory>(getProcAddress(kEntryName));
  if (!entry) return false;
  factory_ = entry();
  return factory_ != nullptr;
}

void FModule::onUnload() {
  if (factory_) factory_->releaseThunk();
  factory_ = nullptr;
}

FComponentFactory* FModule::getFactory(bool loadIt) {
  if (!factory_ && loadIt) load();
  return factory_;
}

// Carries the record's flag over to flags_, which releaseUse tests. A later record without the
// flag does not clear it.
void FModule::setFactoryInfo(const FFactoryInfo& info) {
  factoryInfo_ = info;
  if (info.flags & FFactoryInfo::kKeepLoaded) flags_ |= kKeepLoaded;
}

FModuleCollection::FModuleCollection(const char* name, int32_t defaultsVersion)
    : name_(name), defaultsVersion_(defaultsVersion) {}

FModuleCollection::~FModuleCollection() {
  for (FModuleBase* module : modules_) module->release();
}

const FFileType& FModuleCollection::getFileType() const {
  static const FFileType type("Module", "shlb", "dll", "dll");
  return type;
}

bool FModuleCollection::accepts(FPath* path) {
  if (!path) return false;
  if (path->isKind3()) return true;
  return !path->isFolder() && path->getFileType().isSimilar(getFileType());
}

void FModuleCollection::getCollectionFolder(FNPath& out) const {
  out = FNPath(name_.text(), 3, FPath::kFolder, nullptr, false);
}

// The flag is set before the scan, so a missing folder counts as scanned too. The result is the
// number of modules added, not the number held, hence 0 on later calls.
int32_t FModuleCollection::scanAll() {
  if (scanned_) return 0;
  showComponentStatus(name_.text());
  scanned_ = true;
  FNPath folder;
  getCollectionFolder(folder);
  int32_t count = scanFolder(&folder, nullptr);
  showComponentStatus("");
  return count;
}

int32_t FModuleCollection::rescan() {
  scanned_ = false;
  return scanAll();
}

bool FModuleCollection::holdsEqual(FModuleBase* module) const {
  for (FModuleBase* held : modules_)
    if (held->isEqual(module)) return true;
  return false;
}

// Takes over the caller's reference: it goes into the list or is released here. Registering
// happens only when the cache could not restore the module.
bool FModuleCollection::takeIn(FModuleBase* module) {
  if (holdsEqual(module) || !(restoreFromCache(module) || loadAndRegister(module))) {
    module->release();
    return false;
  }
  return true;
}

int32_t FModuleCollection::scanFolder(FNPath* folder, const FFileType* type) {
  if (!folder || !FNFileSystem::instance().fileExists(folder)) return 0;
  // Set for the createModule, restoreModule and registerModule overrides, which can call
  // getLocation while the scan runs.
  scanning_ = folder;
  int32_t count = 0;
  FNFileIterator iterator(folder, 0);
  while (FPath* entry = iterator.next()) {
    if (type ? !entry->getFileType().isSimilar(*type) : !accepts(entry)) continue;
    FModuleBase* module = createModule(entry);
    if (module && takeIn(module)) ++count;
  }
  scanning_ = nullptr;
  return count;
}

bool FModuleCollection::addModule(FPath* path) {
  FModuleBase* module = createModule(path);
  return module && takeIn(module);
}

FModuleBase* FModuleCollection::getAt(int32_t index) const {
  return index >= 0 && index < getCount() ? modules_[size_t(index)] : nullptr;
}

FModuleBase* FModuleCollection::takeAt(int32_t index) {
  FModuleBase* module = getAt(index);
  if (!module) return nullptr;
  modules_.erase(modules_.begin() + index);
  return module;  // the list's reference passes to the caller
}

int32_t FModuleCollection::indexOfName(const char* name) const {
  for (size_t i = 0; i < modules_.size(); ++i) {
    CmText own;
    modules_[i]->getName(own);
    if (own.compare(name, kCaseDefault) == 0) return int32_t(i);
  }
  return -1;
}

FModuleBase* FModuleCollection::findByName(const char* name) const {
  return getAt(indexOfName(name));
}

void FModuleCollection::makeOptionList(FOptionList& target) const {
  for (size_t i = 0; i < modules_.size(); ++i) {
    CmText name;
    modules_[i]->getName(name);
    target.add(name.text(), int32_t(i));
  }
}

std::vector<CmText> FModuleCollection::makeNameList(const char* first) const {
  std::vector<CmText> names;
  if (first) {
    names.emplace_back(first);
    names.emplace_back("~-~");
  }
  for (FModuleBase* module : modules_) {
    CmText name;
    module->getName(name);
    names.push_back(name);
  }
  return names;
}

// Builds the key from the collection name and the module's place below the collection folder. For
// a collection X in "C:\App\X" and a module folder text "C:\App\X\sub\" with base a, the rest is
// "\sub\" and the key "X\sub\a"; a module elsewhere gets "X\a".
void FModuleCollection::getCacheKey(FPath* modulePath, CmTextBase& out) const {
  FNPath folder;
  getCollectionFolder(folder);
  CmText collection, full, moduleFolder, base;
  folder.getFullPath(full);
  folderWithoutSlash(full, collection);
  modulePath->getFolder(moduleFolder);
  modulePath->getBaseName(base, false);
  if (!collection.isEmpty() && moduleFolder.compareN(collection, collection.length()) == 0) {
    CmText rest(moduleFolder.text() + collection.length());
    out.format("%s%s%s", name_.text(), rest.text(), base.text());
  } else {
    out.format("%s\\%s", name_.text(), base.text());
  }
}

void FModuleCollection::getLocation(FPath* modulePath, CmTextBase& out) const {
  out.assign("");
  if (!scanning_ || !modulePath) return;
  CmText scan, moduleText;
  scanning_->getFullPath(scan);
  folderWithoutSlash(scan, scan);
  if (modulePath->isFile() || modulePath->isKind3()) {
    CmText folder;
    modulePath->getFolder(folder);
    folderWithoutSlash(folder, moduleText);
  } else {
    modulePath->getFullPath(moduleText);
  }
  // Scanning "C:\App\X", a module in "C:\App\X\sub" gives "sub", the 1 skipping the backslash. A
  // module directly in the scanned folder has the same length and leaves the result empty.
  if (moduleText.compareN(scan, scan.length(), kCaseIgnore) == 0 &&
      moduleText.length() > scan.length())
    out.assign(moduleText.text() + scan.length() + 1);
}

FDefaults* FModuleCollection::cacheGroup(FPath* modulePath) {
  CmText key;
  getCacheKey(modulePath, key);
  return FDefaultPool::global().getGroup(key.text(), defaultsVersion_, true);
}

bool FModuleCollection::restoreFromCache(FModuleBase* module) {
  FDefaults* group = cacheGroup(module->getPath());
  if (!group) return false;
  int64_t stored = 0;
  // restoreModule is asked only when the stored time equals the file's exactly, so a file replaced
  // by an older one is registered again too.
  if (group->getInt64("LastModified", stored) &&
      stored == modificationSeconds(module->getPath()) && restoreModule(*group, module)) {
    modules_.push_back(module);
    return true;
  }
  // The name is copied before the group that holds it is removed. Removing it lets loadAndRegister
  // begin without the outdated entries.
  CmText name(group->getName());
  FDefaultPool::global().removeGroup(name.text(), defaultsVersion_);
  return false;
}

// Nothing is loaded here directly; a registerModule override does that if it needs the library.
// The time is stored only after success, so a failed registration is tried again at the next scan.
bool FModuleCollection::loadAndRegister(FModuleBase* module) {
  FDefaults* group = cacheGroup(module->getPath());
  if (!group || !registerModule(*group, module)) return false;
  group->setInt64("LastModified", modificationSeconds(module->getPath()));
  modules_.push_back(module);
  return true;
}
