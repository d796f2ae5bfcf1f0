/*
 * Keeps named and tagged values for a component and moves them to and from stored settings, with
 * two helpers that act on several values at once. UValueList holds one reference per value and a
 * name at the same index; nearly all its accessors look a value up by tag or name, then act on it,
 * and do nothing or return a fallback when the lookup fails. Loading and saving choose string,
 * float or integer storage by the value's class. UValueGroup switches values on or off and can
 * undo that. UValueLinker registers with a master value and passes its normalized position on to
 * the linked values at each update.
 */
#include "framework/views/values/ValueList.h"

#include <algorithm>
#include <utility>

#include "framework/base/Container.h"
#include "framework/base/MetaClass.h"
#include "framework/io/Attributes.h"
#include "framework/io/Defaults.h"
#include "framework/views/values/CommandValue.h"
#include "framework/views/values/StringListValue.h"
#include "framework/views/values/ValueKinds.h"

CM_REGISTER_CLASS(UValueLinker, CmObject, 0);

namespace {

// Null in gives null out, so the accessors below can pass a failed lookup straight in. The class
// test makes the static_cast valid and also admits subclasses such as UFloatDefValue.
UFloatValue* asFloat(UValue* value) {
  return value && value->isKindOf("UFloatValue") ? static_cast<UFloatValue*>(value) : nullptr;
}

UStringValue* asString(UValue* value) {
  return value && value->isKindOf("UStringValue") ? static_cast<UStringValue*>(value) : nullptr;
}

// Creates a value by its registered class name. The result carries a reference that the caller
// must adopt.
UValue* createValue(const char* className) {
  CmObject* object = CmClassRegistry::createObject(className);
  if (object && object->isKindOf("UValue")) return static_cast<UValue*>(object);
  // An object of some other class was still created with a reference, which has to be given back
  // before returning null.
  if (object) object->release();
  return nullptr;
}

}  // namespace

// ---- UValueList

UValueList::UValueList(const UValueList& other) : UHandlerBase(), names_(other.names_) {
  // The names were copied in the initializer, so the clones must be appended in the same order to
  // keep each index matched with its name.
  values_.reserve(other.values_.size());
  for (UValue* value : other.values_) values_.push_back(static_cast<UValue*>(value->clone()));
}

UValueList::~UValueList() {
  // Gives back only the list's own reference; a value that others still hold lives on.
  for (UValue* value : values_) value->release();
}

UValue* UValueList::add(CmRef<UValue> held, CmObject* target, int32_t tag, const char* name) {
  // The list owns the value from here on, so the plain pointer stays valid for the setup below and
  // for the caller, who gets no reference of its own.
  UValue* value = addNamed(std::move(held), name);
  if (!value) return nullptr;
  if (target)
    value->setTarget(target, tag, false);
  else
    value->setTag(tag);
  return value;
}

UValue* UValueList::addNamed(CmRef<UValue> held, const char* name) {
  if (!held) return nullptr;
  // Hands the reference over to the list without changing the count. The destructor gives it back.
  UValue* value = held.detach();
  values_.push_back(value);
  // Every value gets a name entry, even an unnamed one, because lookups use one index for both
  // arrays.
  names_.emplace_back(name);
  return value;
}

UValue* UValueList::addValue(CmObject* target, int32_t tag, const char* name) {
  return add(CmRef<UValue>::adopt(new UValue), target, tag, name);
}
UValue* UValueList::addStringValue(CmObject* target, int32_t tag, const char* name) {
  return add(CmRef<UValue>::adopt(new UStringValue), target, tag, name);
}
UValue* UValueList::addStringListValue(CmObject* target, int32_t tag, const char* name) {
  return add(CmRef<UValue>::adopt(new UStringListValue), target, tag, name);
}
UValue* UValueList::addValueProxy(CmObject* target, int32_t tag, const char* name) {
  // Built by class name, as is the alias value below. If createValue yields null, add returns null
  // and the list stays unchanged.
  return add(CmRef<UValue>::adopt(createValue("UValueProxy")), target, tag, name);
}
UValue* UValueList::addAliasValue(CmObject* target, int32_t tag, const char* name) {
  return add(CmRef<UValue>::adopt(createValue("UAliasValue")), target, tag, name);
}
UValue* UValueList::addIntValue(int32_t min, int32_t max, CmObject* target, int32_t tag,
                                const char* name) {
  return add(CmRef<UValue>::adopt(new UIntValue(min, max)), target, tag, name);
}
UValue* UValueList::addIntDefValue(int32_t min, int32_t max, int32_t def, CmObject* target,
                                   int32_t tag, const char* name) {
  return add(CmRef<UValue>::adopt(new UIntDefValue(min, max, def)), target, tag, name);
}
UValue* UValueList::addFloatValue(float min, float max, CmObject* target, int32_t tag,
                                  const char* name) {
  return add(CmRef<UValue>::adopt(new UFloatValue(min, max)), target, tag, name);
}
UValue* UValueList::addFloatDefValue(float min, float max, float def, CmObject* target,
                                     int32_t tag, const char* name) {
  return add(CmRef<UValue>::adopt(new UFloatDefValue(min, max, def)), target, tag, name);
}
UValue* UValueList::addCommandValue(const char* category, const char* command, const char* name) {
  // The command becomes the target, with tag 0. If findCommand returns null, the value is still
  // added, without a target.
  return add(CmRef<UValue>::adopt(new UValue), findCommand(category, command), 0, name);
}

UValue* UValueList::at(int index) const {
  // The bounds test also covers the -1 that indexOf returns for a value not in the list.
  return index >= 0 && index < getCount() ? values_[size_t(index)] : nullptr;
}

int UValueList::indexOf(const UValue* value) const {
  auto found = std::find(values_.begin(), values_.end(), value);
  return found == values_.end() ? -1 : int(found - values_.begin());
}

UValue* UValueList::findValue(const char* name) {
  // A null or empty name finds nothing, so unnamed entries can't be reached by name. Otherwise the
  // first exact match wins, and case counts.
  if (!name || !*name) return nullptr;
  for (size_t i = 0; i < values_.size(); ++i)
    if (!names_[i].isEmpty() && names_[i].compare(name, kCaseExact) == 0) return values_[i];
  return nullptr;
}

UValue* UValueList::findValueByTag(int32_t tag) {
  // Tags need not be unique: the first value in list order wins, and later ones with the same tag
  // are out of reach by tag.
  for (UValue* value : values_)
    if (value->getTag() == tag) return value;
  return nullptr;
}

const char* UValueList::getName(int index) const {
  // An unnamed entry gives null here, just like a bad index, while getNameOf returns the text of
  // the stored name even when it is empty.
  if (index < 0 || index >= getCount() || names_[size_t(index)].isEmpty()) return nullptr;
  return names_[size_t(index)].text();
}

const char* UValueList::getNameOf(const UValue* value) const {
  int index = indexOf(value);
  return index < 0 ? nullptr : names_[size_t(index)].text();
}

// An unknown tag passes null on to getNameOf, which doesn't find it and returns null.
const char* UValueList::getNameOfTag(int32_t tag) { return getNameOf(findValueByTag(tag)); }

uint32_t UValueList::getFlagsAt(int index) const {
  UValue* value = at(index);
  return value ? value->getFlags() : 0;
}

UValue* UValueList::getValueProxyByTag(int32_t tag) {
  UValue* value = findValueByTag(tag);
  return value && value->isKindOf("UValueProxy") ? value : nullptr;
}

void UValueList::setAllEnabled(bool on) {
  // Keeps no record of the earlier states. UValueGroup::setAllEnabledRemembering is the variant
  // that can be undone.
  for (UValue* value : values_) value->setEnabled(on);
}

int32_t UValueList::getIntByTag(int32_t tag) {
  UValue* value = findValueByTag(tag);
  // A missing value reads as 0, which a caller can't tell from a value that is 0.
  return value ? value->getValue() : 0;
}
int32_t UValueList::getIntByName(const char* name) {
  UValue* value = findValue(name);
  return value ? value->getValue() : 0;
}
void UValueList::setIntByTag(int32_t tag, int32_t v) {
  if (UValue* value = findValueByTag(tag)) value->setValue(v);
}
void UValueList::setIntByName(const char* name, int32_t v) {
  if (UValue* value = findValue(name)) value->setValue(v);
}
void UValueList::writeByTag(int32_t tag, int32_t v) {
  if (UValue* value = findValueByTag(tag)) value->writeValue(v);
}
void UValueList::writeByName(const char* name, int32_t v) {
  if (UValue* value = findValue(name)) value->writeValue(v);
}
float UValueList::getNormalizedByTag(int32_t tag) {
  UValue* value = findValueByTag(tag);
  return value ? value->getNormalized() : 0.f;
}
void UValueList::setNormalizedByTag(int32_t tag, float position) {
  if (UValue* value = findValueByTag(tag)) value->setNormalized(position);
}
float UValueList::getFloatByTag(int32_t tag) {
  UFloatValue* value = asFloat(findValueByTag(tag));
  // The fallback is -1 here but 0 in getFloatByName. It also applies when the tag belongs to a
  // value that is not a float.
  return value ? value->getFloatValue() : -1.f;
}
float UValueList::getFloatByName(const char* name) {
  UFloatValue* value = asFloat(findValue(name));
  return value ? value->getFloatValue() : 0.f;
}
void UValueList::setFloatByTag(int32_t tag, float v) {
  // An integer value under this tag is left alone, not converted; setIntByTag reaches all kinds.
  if (UFloatValue* value = asFloat(findValueByTag(tag))) value->setFloatValue(v);
}
void UValueList::setFloatByName(const char* name, float v) {
  if (UFloatValue* value = asFloat(findValue(name))) value->setFloatValue(v);
}
void UValueList::setStringByTag(int32_t tag, const char* text) {
  if (UStringValue* value = asString(findValueByTag(tag))) value->setString(text);
}
void UValueList::setStringByName(const char* name, const char* text) {
  if (UStringValue* value = asString(findValue(name))) value->setString(text);
}
void UValueList::setEnabledByTag(int32_t tag, bool on) {
  if (UValue* value = findValueByTag(tag)) value->setEnabled(on);
}
void UValueList::setEnabledByName(const char* name, bool on) {
  if (UValue* value = findValue(name)) value->setEnabled(on);
}
void UValueList::getTextByTag(int32_t tag, CmTextBase& text) {
  // With an unknown tag the caller's text keeps its former content.
  if (UValue* value = findValueByTag(tag)) value->getText(text);
}
void UValueList::getTextByName(const char* name, CmTextBase& text) {
  if (UValue* value = findValue(name)) value->getText(text);
}
void UValueList::setTextByTag(int32_t tag, const char* text) {
  if (UValue* value = findValueByTag(tag)) value->setText(text);
}
void UValueList::setTextByName(const char* name, const char* text) {
  if (UValue* value = findValue(name)) value->setText(text);
}
void UValueList::setTextUpdatingByTag(int32_t tag, const char* text) {
  if (UValue* value = findValueByTag(tag)) value->setTextUpdating(text, true);
}
void UValueList::toggleByTag(int32_t tag) {
  // Any nonzero value counts as on, so 5 toggles to 0 and then to 1, not back to 5.
  if (UValue* value = findValueByTag(tag)) value->writeValue(value->getValue() == 0 ? 1 : 0);
}
void UValueList::toggleByName(const char* name) {
  if (UValue* value = findValue(name)) value->writeValue(value->getValue() == 0 ? 1 : 0);
}

// Loads one value by its kind. A missing key returns false and leaves the value as it was. Kinds
// that are neither string nor float use the integer branch, so a URationalValue travels in its
// packed form.
bool UValueList::loadValueFromDefaults(FDefaults& group, UValue* value, const char* key) {
  if (!value || !key) return false;
  if (UStringValue* text = asString(value)) {
    const char* stored = group.getString(key);
    if (!stored) return false;
    text->setStringUpdating(stored);
    return true;
  }
  if (UFloatValue* number = asFloat(value)) {
    double stored = 0;
    if (!group.getFloat(key, stored)) return false;
    // The defaults deliver a double, which is narrowed to the float the value holds.
    number->writeFloat(float(stored));
    return true;
  }
  int32_t stored = 0;
  if (!group.getInt(key, stored)) return false;
  value->writeValue(stored);
  return true;
}

bool UValueList::loadFromDefaults(const char* name, FDefaults& group, const char* key) {
  // A null key means that the value's name is also its key; an empty key is refused.
  if (!key) key = name;
  if (!key || !*key) return false;
  UValue* value = findValue(name);
  return value && loadValueFromDefaults(group, value, key);
}

bool UValueList::loadAllFromDefaults(FDefaults& group) {
  // Stops at the first value that can't be loaded. With three values and no entry for the second,
  // the first is already changed and the third is untouched when this returns false.
  for (size_t i = 0; i < values_.size(); ++i)
    if (!loadValueFromDefaults(group, values_[i], names_[i].text())) return false;
  return true;
}

// The kind tests must match those of loadValueFromDefaults, or an entry would be written as one
// type and looked up as another.
void UValueList::saveValueToDefaults(FDefaults& group, UValue* value, const char* key) {
  if (!value || !key) return;
  if (UStringValue* text = asString(value))
    group.setString(key, text->getString().text());
  else if (UFloatValue* number = asFloat(value))
    group.setFloat(key, number->getFloatValue());
  else
    group.setInt(key, value->getValue());
}

bool UValueList::saveToDefaults(const char* name, FDefaults& group, const char* key) {
  if (!key) key = name;
  if (!key || !*key) return false;
  UValue* value = findValue(name);
  if (!value) return false;
  saveValueToDefaults(group, value, key);
  return true;
}

bool UValueList::saveAllToDefaults(FDefaults& group) {
  for (size_t i = 0; i < values_.size(); ++i)
    saveValueToDefaults(group, values_[i], names_[i].text());
  return true;
}

// Unlike loadAllFromDefaults, a missing attribute just leaves its value unchanged and the loop
// goes on. The result is true even if nothing was found.
bool UValueList::loadAllFromAttributes(FAttributes& attributes) {
  for (size_t i = 0; i < values_.size(); ++i) {
    UValue* value = values_[i];
    const char* name = names_[i].text();
    if (UStringValue* text = asString(value)) {
      CmText stored;
      if (attributes.getString(name, stored)) text->setStringUpdating(stored.text());
    } else if (UFloatValue* number = asFloat(value)) {
      float stored = 0;
      if (attributes.getFloat(name, stored)) number->writeFloat(stored);
    } else {
      int32_t stored = 0;
      if (attributes.get(name, stored)) value->writeValue(stored);
    }
  }
  return true;
}

// Uses the same split into string, float and integer as the loader above; change both together.
bool UValueList::saveAllToAttributes(FAttributes& attributes) {
  for (size_t i = 0; i < values_.size(); ++i) {
    UValue* value = values_[i];
    const char* name = names_[i].text();
    if (UStringValue* text = asString(value))
      attributes.setString(name, text->getString());
    else if (UFloatValue* number = asFloat(value))
      attributes.setFloat(name, number->getFloatValue());
    else
      attributes.setInt(name, value->getValue());
  }
  return true;
}

// ---- UValueGroup

void UValueGroup::addValue(UValue* value) {
  if (!value) return;
  values_.push_back(value);
  // Keeps one flag per value, at the value's index.
  changed_.resize(getCount());
}

void UValueGroup::addAll(const CmContainer& container) {
  container.forEach([this](CmObject* element) {
    // Elements that are not values are passed over. A value already in the group is added again,
    // because addValue doesn't look for duplicates.
    if (element && element->isKindOf("UValue")) addValue(static_cast<UValue*>(element));
    return true;
  });
}

void UValueGroup::setAllEnabledRemembering(bool on) {
  // Forgets the previous call. After switching off twice in a row, the second call finds nothing
  // to change, so restoreEnabled has nothing to bring back.
  changed_.clearAll();
  for (int i = 0; i < getCount(); ++i) {
    UValue* value = values_[size_t(i)];
    // Only values whose state really changes are marked; those already in the wanted state must be
    // left alone by the restore.
    if (value->isEnabled() != on) {
      value->setEnabled(on);
      changed_.set(i);
    }
  }
  enabled_ = on;
}

void UValueGroup::restoreEnabled() {
  // A marked value had the opposite of enabled_ before the switch, so one flag for the group is
  // enough: after switching off, the marked values are switched back on.
  for (int i = 0; i < getCount(); ++i)
    if (changed_.isSet(i)) values_[size_t(i)]->setEnabled(!enabled_);
  // With the marks gone, a second restore changes nothing.
  changed_.clearAll();
}

// ---- UValueLinker

UValueLinker::UValueLinker(const UValueLinker& other)
    : CmObject(), linked_(other.linked_), master_(other.master_) {}

UValueLinker::~UValueLinker() {
  // Withdraws only if this linker registered itself. Copying takes over master_ without calling
  // addDependent, so having a master is no proof of registration.
  if (master_ && registered_) master_->removeDependent(this);
}

void UValueLinker::setMaster(UValue* master) {
  // Leave the old master first, while master_ still points to it; afterwards there would be no way
  // to withdraw.
  if (master_ && registered_) master_->removeDependent(this);
  registered_ = false;
  master_ = master;
  if (master_) {
    // Remembers whether registration succeeded, since removal depends on it. The linked values are
    // aligned once either way.
    registered_ = master_->addDependent(this);
    synchronize();
  }
}

void UValueLinker::addLinked(UValue* value) {
  // Null and values already linked are ignored, and then no synchronization takes place either.
  if (!value || std::find(linked_.begin(), linked_.end(), value) != linked_.end()) return;
  linked_.push_back(value);
  // Sends the master's position to all linked values, not just to the new one.
  synchronize();
}

void UValueLinker::removeLinked(UValue* value) {
  // An unlinked value keeps the last position it was given.
  auto at = std::find(linked_.begin(), linked_.end(), value);
  if (at != linked_.end()) linked_.erase(at);
}

void UValueLinker::synchronize() {
  if (!master_) return;
  // Passing a position instead of a value lets the ranges differ: with linear ranges, a master at
  // 5 in 0 to 10 gives 0.5, which puts a linked value of 0 to 200 at 100. It is read once, so all
  // linked values get the same position.
  float position = master_->getNormalized();
  for (UValue* value : linked_)
    if (value) value->setNormalizedUpdating(position, true);
}

void UValueLinker::update(CmObject* sender, int32_t hint) {
  // Only the current master counts. The null test comes first because a null sender would equal a
  // null master_ and then be dereferenced.
  if (!sender || sender != master_ || !sender->isKindOf("UValue")) return;
  // A master that is going away must be forgotten, not read: clearing master_ keeps synchronize
  // and the destructor from using it later. The linked values stay where they are.
  if (hint == UValue::kHintDestroyed) {
    if (registered_) master_->removeDependent(this);
    registered_ = false;
    master_ = nullptr;
    return;
  }
  // Any other hint leads to a full synchronization, whatever changed in the master.
  synchronize();
}
