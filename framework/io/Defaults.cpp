/*
 * Keeps typed preference values in named groups and moves them to and from settings files. Setters
 * store into a group's attribute table and then shift a new entry to its place by name. The pool
 * finds or creates groups, and its storeState and restoreState turn them into attributes and back.
 * Start-up runs in two steps: load fills the groups and holds the auto-saver states back, then
 * restoreAutoSavers hands those out, runs the start-up callbacks and opens save. The callback
 * lists are shared by all pools, while groups and auto-savers belong to one pool.
 */
#include "framework/io/Defaults.h"

#include <cstring>
#include <utility>

#include "framework/base/Arrays.h"
#include "framework/base/MetaClass.h"
#include "framework/io/Attributes.h"
#include "framework/io/SettingsFile.h"

CM_REGISTER_CLASS(FDefaults, CmObject, 0);
CM_REGISTER_CLASS(FDefaultPool, CmObject, 0);

namespace {

// A local static is built on first use, so callbacks can be registered from static initialisers of
// other source files, whatever order those run in.
std::vector<FDefaultsCallback>& startupCallbacks() {
  static std::vector<FDefaultsCallback> callbacks;
  return callbacks;
}

std::vector<FDefaultsCallback>& saveCallbacks() {
  static std::vector<FDefaultsCallback> callbacks;
  return callbacks;
}

FDefaultPool* globalPool = nullptr;

}  // namespace

// ---- FDefaults -----------------------------------------------------------------------------

FDefaults::FDefaults(const char* name, int32_t version) : name_(name), version_(version) {}

CmObject* FDefaults::clone() const {
  auto* copy = new FDefaults(name_.text(), version_);
  copy->values_.copyFrom(values_);
  return copy;
}

// Groups are equal by name alone, ignoring case; version and values do not count.
bool FDefaults::isEqual(const CmObject* other) const {
  return other && other->isKindOf("FDefaults") &&
         name_.compare(static_cast<const FDefaults*>(other)->name_, kCaseIgnore) == 0;
}

int FDefaults::compare(const CmObject* other) const {
  if (!other || !other->isKindOf("FDefaults")) return CmObject::compare(other);
  return name_.compare(static_cast<const FDefaults*>(other)->name_, kCaseIgnore);
}

bool FDefaults::storeState(FAttributeStore& attributes) {
  attributes.setStringRef("Group", name_.text());
  // Version 0 is left out of the store. FDefaultPool::restoreState creates each group with version
  // 0 before restoring it.
  if (version_ != 0) attributes.setInt("Version", version_);
  auto* set = dynamic_cast<FAttributes*>(&attributes);
  return set && set->storeAdditionalAttributes(values_, "Values");
}

bool FDefaults::restoreState(FAttributeStore& attributes) {
  attributes.getString("Group", name_);
  attributes.getInt32("Version", version_);
  if (auto* set = dynamic_cast<FAttributes*>(&attributes)) {
    set->restoreAdditionalAttributes(values_, "Values");
    // placeNew stops at the first neighbour that is not greater, so it relies on a list that is
    // already in order.
    if (CmArray* list = values_.peekList()) list->sort();
  }
  return true;
}

// Moves an entry just appended down to its place. With a, c, e stored, a new b arrives as a, c, e,
// b and is swapped with e and then with c, stopping at a. An unchanged count means that an
// existing key got a new value and keeps its place, which is why setters take the count before
// they store.
void FDefaults::placeNew(const char* key, int32_t countBefore) {
  CmArray* list = values_.peekList();
  if (!list || list->getCount() == countBefore) return;
  int i = list->getCount() - 1;
  while (i > 0 && std::strcmp(values_.at(i - 1)->getName().text(), key) > 0) {
    list->swap(i - 1, i);
    --i;
  }
}

bool FDefaults::setInt(const char* key, int32_t value, int persistence) {
  return setInt64(key, value, persistence);
}

bool FDefaults::setInt64(const char* key, int64_t value, int persistence) {
  int32_t count = values_.getCount();
  bool ok = values_.setInt(key, value, persistence);
  placeNew(key, count);
  return ok;
}

bool FDefaults::getInt64(const char* key, int64_t& value) const {
  FStringIDAttribute* entry = values_.find(key);
  if (!entry) return false;
  value = entry->getInt64();
  return true;
}

bool FDefaults::getInt(const char* key, int32_t& value) const {
  int64_t wide = 0;
  if (!getInt64(key, wide)) return false;
  // Only the low 32 bits are kept: a stored 4294967301 reads as 5. Values that may be larger need
  // getInt64.
  value = int32_t(wide);
  return true;
}

int32_t FDefaults::getIntValue(const char* key) const {
  // getInt leaves its argument alone when the key is missing, so 0 is the answer then. A caller
  // who must tell a stored 0 from a missing key uses getInt.
  int32_t value = 0;
  getInt(key, value);
  return value;
}

int64_t FDefaults::getInt64Value(const char* key) const {
  int64_t value = 0;
  getInt64(key, value);
  return value;
}

bool FDefaults::initInt(const char* key, int32_t value) {
  // The setter runs only for a missing key, so a value loaded from the file wins over a built-in
  // default. The other init methods work the same way.
  return !values_.contains(key) && setInt(key, value);
}

bool FDefaults::initInt64(const char* key, int64_t value) {
  return !values_.contains(key) && setInt64(key, value);
}

bool FDefaults::setFloat(const char* key, double value, int persistence) {
  int32_t count = values_.getCount();
  bool ok = values_.setFloat(key, value, persistence);
  placeNew(key, count);
  return ok;
}

bool FDefaults::getFloat(const char* key, double& value) const {
  FStringIDAttribute* entry = values_.find(key);
  if (!entry) return false;
  value = entry->getDouble();
  return true;
}

double FDefaults::getFloatValue(const char* key) const {
  double value = 0;
  getFloat(key, value);
  return value;
}

bool FDefaults::initFloat(const char* key, double value) {
  return !values_.contains(key) && setFloat(key, value);
}

bool FDefaults::setString(const char* key, const char* text, int persistence) {
  int32_t count = values_.getCount();
  bool ok = values_.setString(key, text, false, persistence);
  placeNew(key, count);
  return ok;
}

const char* FDefaults::getString(const char* key) const {
  FStringIDAttribute* entry = values_.find(key);
  return entry ? entry->getString() : nullptr;
}

bool FDefaults::initString(const char* key, const char* text) {
  return !values_.contains(key) && setString(key, text);
}

bool FDefaults::setObject(const char* key, CmRef<CmObject> held, int persistence) {
  // The reference leaves the CmRef here and goes to the table, which is told by kAttrOwned that it
  // owns the object. Without the detach, the CmRef would release that same reference on return.
  CmObject* object = held.detach();
  int32_t count = values_.getCount();
  bool ok = values_.setObject(key, object, kAttrOwned, persistence);
  placeNew(key, count);
  return ok;
}

CmObject* FDefaults::getObject(const char* key, const char* className) const {
  FStringIDAttribute* entry = values_.find(key);
  CmObject* object = entry ? entry->getObject() : nullptr;
  // With a class name, objects of derived classes pass too. A wrong class looks the same to the
  // caller as a missing key.
  if (!object || (className && !object->isKindOf(className))) return nullptr;
  return object;
}

bool FDefaults::setInterface(const char* key, FUnknown* object) {
  int32_t count = values_.getCount();
  bool ok = values_.setInterface(key, object, kAttrShared);
  placeNew(key, count);
  return ok;
}

FUnknown* FDefaults::getInterface(const char* key) const {
  FStringIDAttribute* entry = values_.find(key);
  if (!entry) return nullptr;
  // A stored framework object is answered first, as its FUnknown base; the foreign interface is
  // used only when the entry holds no object.
  if (CmObject* object = entry->getObject()) return object;
  return entry->getInterface();
}

bool FDefaults::remove(const char* key) { return values_.remove(key); }

// ---- FDefaultPool --------------------------------------------------------------------------

FDefaultPool::~FDefaultPool() {
  removeAllGroups();
  if (pendingAutoSavers_) pendingAutoSavers_->release();
  if (globalPool == this) globalPool = nullptr;
}

FDefaultPool& FDefaultPool::global() {
  if (!globalPool) {
    static FDefaultPool pool;
    globalPool = &pool;
  }
  return *globalPool;
}

// The global pool is a static object, so counting must never delete it. Both methods answer a
// constant 1 for it, and every other pool is counted normally.
int FDefaultPool::addRef() { return this == globalPool ? 1 : CmObject::addRef(); }
int FDefaultPool::release() { return this == globalPool ? 1 : CmObject::release(); }

// Groups are cloned, so changes in one pool do not reach the other. Auto-savers are copied as
// plain pointers and must outlive both pools. The pending states are shared, with a reference
// added for the copy.
CmObject* FDefaultPool::clone() const {
  auto* copy = new FDefaultPool;
  for (FDefaults* group : groups_) copy->groups_.push_back(static_cast<FDefaults*>(group->clone()));
  copy->autoSavers_ = autoSavers_;
  copy->ready_ = ready_;
  copy->pendingAutoSavers_ = pendingAutoSavers_;
  if (pendingAutoSavers_) pendingAutoSavers_->addRef();
  return copy;
}

void FDefaultPool::removeAllGroups() {
  for (FDefaults* group : groups_) group->release();
  groups_.clear();
}

// Asking with another version is destructive even when create is false. If a group is stored with
// version 1 and version 2 is requested, the old group is dropped; the caller then gets a new empty
// group with create, or null without it.
FDefaults* FDefaultPool::getGroup(const char* name, int32_t version, bool create) {
  if (!name || !*name) return nullptr;
  for (size_t i = 0; i < groups_.size(); ++i) {
    FDefaults* group = groups_[i];
    if (CmText(group->getName()).compare(name, kCaseDefault) != 0) continue;
    if (group->getVersion() == version) return group;
    // Stored with another layout: its data is discarded.
    groups_.erase(groups_.begin() + long(i));
    // This gives up the pool's reference, so a pointer obtained from an earlier getGroup must not
    // be used after it unless its holder added a reference.
    group->release();
    break;
  }
  if (!create) return nullptr;
  auto* group = new FDefaults(name, version);
  groups_.push_back(group);
  return group;
}

bool FDefaultPool::removeGroup(const char* name, int32_t version) {
  for (size_t i = 0; i < groups_.size(); ++i) {
    FDefaults* group = groups_[i];
    if (CmText(group->getName()).compare(name, kCaseDefault) == 0 &&
        group->getVersion() == version) {
      groups_.erase(groups_.begin() + long(i));
      group->release();
      return true;
    }
  }
  return false;
}

bool FDefaultPool::setObject(const char* group, const char* key, CmRef<CmObject> object, int32_t version) {
  FDefaults* defaults = getGroup(group, version, true);
  return defaults && defaults->setObject(key, std::move(object));
}

CmObject* FDefaultPool::getObject(const char* group, const char* key, const char* className,
                                  int32_t version) {
  // Reading creates the group when it is missing. Such an empty group does no harm to the file,
  // since storeState skips groups without values.
  FDefaults* defaults = getGroup(group, version, true);
  return defaults ? defaults->getObject(key, className) : nullptr;
}

bool FDefaultPool::getInt(const char* group, const char* key, int32_t& value) {
  // The pool's number accessors work with version 0; groups with another version are reached
  // through getGroup.
  FDefaults* defaults = getGroup(group, 0, true);
  return defaults && defaults->getInt(key, value);
}

bool FDefaultPool::setInt64(const char* group, const char* key, int64_t value) {
  FDefaults* defaults = getGroup(group, 0, true);
  return defaults && defaults->setInt64(key, value);
}

bool FDefaultPool::getInt64(const char* group, const char* key, int64_t& value) {
  FDefaults* defaults = getGroup(group, 0, true);
  return defaults && defaults->getInt64(key, value);
}

bool FDefaultPool::getFloat(const char* group, const char* key, double& value) {
  FDefaults* defaults = getGroup(group, 0, true);
  return defaults && defaults->getFloat(key, value);
}

void FDefaultPool::addAutoSaver(CmObject* object) {
  if (object) autoSavers_.push_back(object);
}

void FDefaultPool::removeAutoSaver(CmObject* object) {
  for (size_t i = 0; i < autoSavers_.size(); ++i) {
    if (autoSavers_[i] == object) {
      autoSavers_.erase(autoSavers_.begin() + long(i));
      return;
    }
  }
}

void FDefaultPool::addStartupCallback(FDefaultsCallback callback) {
  if (callback) startupCallbacks().push_back(callback);
}

void FDefaultPool::addSaveCallback(FDefaultsCallback callback) {
  if (callback) saveCallbacks().push_back(callback);
}

void FDefaultPool::clearCallbacks() {
  startupCallbacks().clear();
  saveCallbacks().clear();
}

bool FDefaultPool::load() { return loadSettingsFile(kFileName, kRootName, this); }

bool FDefaultPool::restoreAutoSavers() {
  if (pendingAutoSavers_) {
    for (CmObject* saver : autoSavers_) {
      // States are found by class name, the key under which storeState put them. A saver without a
      // stored state is left as it is.
      if (FAttributes* state = pendingAutoSavers_->getMember(saver->getClassName()))
        saver->restoreState(*state);
    }
    // The states are handed out once. An auto-saver added after this point receives nothing until
    // another load and restore.
    pendingAutoSavers_->release();
    pendingAutoSavers_ = nullptr;
  }
  for (FDefaultsCallback callback : startupCallbacks()) callback();
  // Set after the callbacks, so a save called from a start-up callback during the first run is
  // refused.
  ready_ = true;
  return true;
}

bool FDefaultPool::save(bool runCallbacks) {
  // Until start-up is complete, save leaves the settings file untouched, so a half-restored pool
  // cannot replace it. saveFile makes no such check.
  if (!ready_) return false;
  // The callbacks run before the write, so that values they put into the pool still reach the
  // file.
  if (runCallbacks)
    for (FDefaultsCallback callback : saveCallbacks()) callback();
  return saveSettingsFile(kFileName, kRootName, this, false);
}

bool FDefaultPool::loadFile(const char* fileName, const char* rootName) {
  return loadSettingsFile(fileName, rootName, this);
}

bool FDefaultPool::saveFile(const char* fileName, const char* rootName) {
  return saveSettingsFile(fileName, rootName, this, false);
}

bool FDefaultPool::storeState(FAttributeStore& attributes) {
  auto* set = dynamic_cast<FAttributes*>(&attributes);
  if (!set) return false;
  for (FDefaults* group : groups_)
    if (!group->isEmpty()) set->appendStoredObject("Entries", group, false);
  if (!autoSavers_.empty()) {
    auto* all = new FAttributes;
    for (CmObject* saver : autoSavers_) {
      auto* one = new FAttributes;
      if (saver->storeState(*one))
        all->setObject(saver->getClassName(), one, true);
      else
        one->release();
    }
    set->setObject("AutoSavers", all, true);
  }
  return true;
}

bool FDefaultPool::restoreState(FAttributeStore& attributes) {
  // The groups go before the store is examined, so a store that is not an FAttributes leaves the
  // pool without groups and still answers true. Group pointers taken before a load must not be
  // used after it.
  removeAllGroups();
  auto* set = dynamic_cast<FAttributes*>(&attributes);
  if (!set) return true;
  for (;;) {
    // Each round needs a blank group to restore into. The one for which no entry is left is
    // released again, and that ends the loop.
    auto* group = new FDefaults(nullptr, 0);
    if (!set->restoreNextObject("Entries", group)) {
      group->release();
      break;
    }
    groups_.push_back(group);
  }
  if (pendingAutoSavers_) pendingAutoSavers_->release();
  pendingAutoSavers_ = set->getMember("AutoSavers");
  // The added reference keeps the states alive once the attribute store is gone, until
  // restoreAutoSavers, a later restoreState or the destructor releases them.
  if (pendingAutoSavers_) pendingAutoSavers_->addRef();
  return true;
}
