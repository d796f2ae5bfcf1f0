#include "framework/lists/Preferences.h"

#include "framework/io/Path.h"
#include "framework/views/values/Value.h"

CM_REGISTER_CLASS(GPreference, GModel, 0);
CM_REGISTER_CLASS(GPreferenceValue, GPreference, 0);
CM_REGISTER_CLASS(GPrefBoolValue, GPreferenceValue, 0);
CM_REGISTER_CLASS(GPathPreference, GPreference, 0);
CM_REGISTER_CLASS(GPreferenceManager, CmObject, 0);

GPreference::GPreference(const GPreference& other)
    : GModel(other), sortKey_(other.sortKey_), group_(other.group_), key_(other.key_) {}

UView* GPreference::createView(const URect&) { return nullptr; }

void GPreference::bind(const char* group, const char* key) {
  group_.assign(group);
  key_.assign(key);
}

bool GPreference::getStorageName(CmTextBase& out) const {
  if (key_.isEmpty()) return false;
  out.assign(group_);
  out.append(key_);
  return true;
}

void GPreference::setKey(const char* key) {
  group_.assign("");
  key_.assign(key);
}

GPreferenceValue::GPreferenceValue() { init(0, nullptr, nullptr, 0, nullptr); }
GPreferenceValue::GPreferenceValue(int32_t kind, const char* name, UValue* value) {
  init(kind, name, nullptr, 0, value);
}
GPreferenceValue::GPreferenceValue(int32_t kind, const char* name, GPreferenceCallback callback,
                                   int32_t tag, UValue* value) {
  init(kind, name, callback, tag, value);
}
GPreferenceValue::~GPreferenceValue() {}
void GPreferenceValue::init(int32_t kind, const char* name, GPreferenceCallback callback, int32_t,
                            UValue*) {
  kind_ = kind;
  callback_ = callback;
  setName(name);
}
void GPreferenceValue::update(CmObject* sender, int32_t hint) { GPreference::update(sender, hint); }
bool GPreferenceValue::storeState(FAttributeStore&) { return false; }
bool GPreferenceValue::restoreState(FAttributeStore&) { return false; }
void GPreferenceValue::revertPage() {}
void GPreferenceValue::applyPage() {}
UView* GPreferenceValue::createView(const URect&) { return nullptr; }
void GPreferenceValue::releaseView() {}
void GPreferenceValue::bind(const char* group, const char* key) { GPreference::bind(group, key); }
void GPreferenceValue::save() {}
void GPreferenceValue::load() {}
int32_t GPreferenceValue::step() { return -1; }
bool GPreferenceValue::callBack(UValue*, int32_t) { return false; }
void GPreferenceValue::copyState(UValue*, const UValue*, bool) {}

GPrefBoolValue::GPrefBoolValue(const char* name, bool* flag) : GPreferenceValue(0, name, nullptr), flag_(flag) {}
void GPrefBoolValue::update(CmObject* sender, int32_t hint) { GPreferenceValue::update(sender, hint); }
bool GPrefBoolValue::storeState(FAttributeStore&) { return false; }
bool GPrefBoolValue::restoreState(FAttributeStore&) { return false; }
UView* GPrefBoolValue::createView(const URect&) { return nullptr; }
void GPrefBoolValue::bind(const char* group, const char* key) { GPreference::bind(group, key); }
void GPrefBoolValue::save() {}
void GPrefBoolValue::load() {}

GPathPreference::GPathPreference(const char* name, FNPath*) : GPreference(name) {}
GPathPreference::~GPathPreference() {}
bool GPathPreference::storeState(FAttributeStore&) { return false; }
bool GPathPreference::restoreState(FAttributeStore&) { return false; }
void GPathPreference::revertPage() {}
void GPathPreference::applyPage() {}
UView* GPathPreference::createView(const URect&) { return nullptr; }
void GPathPreference::releaseView() {}
void GPathPreference::bind(const char* group, const char* key) { GPreference::bind(group, key); }
void GPathPreference::save() {}
void GPathPreference::load() {}

GPreferenceManager::GPreferenceManager() {}
GPreferenceManager::~GPreferenceManager() {}
GPreferenceManager* GPreferenceManager::get() { return nullptr; }
bool GPreferenceManager::addPreference(GPreference* preference, const char* const*, const char*) {
  if (preference) preference->release();
  return false;
}
bool GPreferenceManager::addPreference(GPreference* preference, const char*, const char*) {
  if (preference) preference->release();
  return false;
}
CmObject* GPreferenceManager::findPreference(const char* const*) { return nullptr; }
bool GPreferenceManager::collect(const char* const*, CmContainer&) { return false; }
void GPreferenceManager::loadAll() {}
void GPreferenceManager::saveAll() {}
void GPreferenceManager::applyAllPages(CmObject*) {}
bool GPreferenceManager::runEditor(const char*) { return false; }
GTreeEntry* GPreferenceManager::findCategory(const char* const*, bool) { return nullptr; }
