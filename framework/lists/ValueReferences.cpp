/*
 * Turns names such as "ctrl:int:0:10:5" into shared value objects, so that equal names reach the
 * same object, per controller for "ctrl:" names. resolve picks a table by the prefix, looks there
 * first and falls back on makeValue, which parses the text. The tables differ in ownership: a
 * global value is kept alive by the store's own reference, while a controller-bound one lives by
 * its users' references and loses its entry when update hears of its destruction.
 * applyVariantToValue stands apart and needs no store.
 */
#include "framework/lists/ValueReferences.h"

#include <cmath>
#include <cstring>

#include "framework/base/String.h"
#include "framework/base/Variant.h"
#include "framework/views/values/Value.h"
#include "framework/views/values/ValueKinds.h"

namespace {
UValueReferenceStore* store = nullptr;

// Leading white space, a sign, digits up to the first other character; no digits read 0.
// The result is taken as a 32-bit integer (its low 32 bits).
int32_t readInteger(const char* text) {
  while (*text == ' ' || (*text >= '\t' && *text <= '\r')) ++text;
  bool negative = *text == '-';
  if (*text == '-' || *text == '+') ++text;
  uint32_t value = 0;
  // Unsigned arithmetic wraps instead of overflowing, so "4294967295" reads as -1 and "-5" becomes
  // 0 - 5, which converts back to -5.
  for (; *text >= '0' && *text <= '9'; ++text) value = value * 10u + uint32_t(*text - '0');
  return int32_t(negative ? 0u - value : value);
}
}  // namespace

UValue* resolveValueReference(const char* name, CmObject* controller) {
  return UValueReferenceStore::instance().resolve(name, controller);
}

UValueReferenceStore& UValueReferenceStore::instance() {
  if (!store) store = new UValueReferenceStore;
  return *store;
}

void UValueReferenceStore::destroyInstance() {
  delete store;
  store = nullptr;
}

UValueReferenceStore::~UValueReferenceStore() {
  // Bound values hold no reference of the store, so only the dependency is withdrawn; otherwise
  // they would later notify a deleted store.
  for (auto& [key, entry] : controllerBound_) entry.value->removeDependent(this);
  for (auto& [key, entry] : global_) entry.value->release();
}

uint64_t UValueReferenceStore::keyOf(const char* name, const CmObject* owner) {
  // Folded to lower case, so that names equal in either case mode share a bucket.
  uint64_t hash = 1469598103934665603ull;
  for (const char* p = name; *p; ++p) {
    char c = *p >= 'A' && *p <= 'Z' ? char(*p - 'A' + 'a') : *p;
    hash = (hash ^ uint8_t(c)) * 1099511628211ull;
  }
  // A null owner contributes 0, so a global name's key is its name hash alone.
  return hash ^ (uint64_t(reinterpret_cast<uintptr_t>(owner)) * 0x9E3779B97F4A7C15ull);
}

UValueReferenceStore::Entry* UValueReferenceStore::find(Table& table, const char* name,
                                                        const CmObject* owner) {
  // Different names may still collide on one key, hence the owner and name tests on each
  // candidate.
  auto [first, last] = table.equal_range(keyOf(name, owner));
  for (auto it = first; it != last; ++it)
    if (it->second.owner == owner && it->second.name.compare(name, kCaseDefault) == 0)
      return &it->second;
  return nullptr;
}

UValue* UValueReferenceStore::resolve(const char* name, CmObject* controller) {
  if (!name) return nullptr;
  // The prefix is tested on the text as given: leading blanks make it no reference.
  bool bound = std::strncmp(name, "ctrl:", 5) == 0;
  if (!bound && std::strncmp(name, "glob:", 5) != 0) return nullptr;
  // The controller is dropped for a global name, so every caller shares one entry.
  CmObject* owner = bound ? controller : nullptr;
  Table& table = bound ? controllerBound_ : global_;
  if (Entry* entry = find(table, name, owner)) {
    entry->value->addRef();
    return entry->value;
  }
  UValue* value = makeValue(name);
  // A text that makes no value is not stored, so it is parsed again on each request.
  if (!value) return nullptr;
  uint64_t key = keyOf(name, owner);
  table.emplace(key, Entry{CmText(name), owner, value});
  if (bound) {
    boundKeys_[value] = key;
    value->addDependent(this);  // the caller gets the creation reference
  } else {
    value->addRef();  // the store keeps the creation reference
  }
  return value;
}

void UValueReferenceStore::update(CmObject* sender, int32_t hint) {
  if (hint != UValue::kHintDestroyed || !sender) return;
  auto key = boundKeys_.find(sender);
  if (key == boundKeys_.end()) return;
  // Several entries can share the key; the pointer comparison picks the one that belongs to the
  // sender.
  auto [first, last] = controllerBound_.equal_range(key->second);
  for (auto it = first; it != last; ++it) {
    if (it->second.value != sender) continue;
    controllerBound_.erase(it);
    break;
  }
  boundKeys_.erase(key);
  sender->removeDependent(this);
}

UValue* UValueReferenceStore::makeValue(const char* name) {
  CmString* pieces[5] = {};
  int count = 0;
  splitText(name, ':', true, [&](CmRef<CmString> piece) {
    if (count < 5) pieces[count++] = piece.detach();  // further pieces only make the name distinct
  });
  UValue* value = nullptr;
  auto piece = [&](int i) -> const CmText& { return pieces[i]->getText(); };
  // The count test comes first because piece(1) would otherwise read a null slot. The prefix must
  // match in exact case.
  bool prefix = count >= 2 && (std::strcmp(pieces[0]->text(), "ctrl") == 0 ||
                               std::strcmp(pieces[0]->text(), "glob") == 0);
  if (prefix && piece(1).compare("bool", kCaseDefault) == 0) {
    value = new UValue;
    if (count > 2) value->setValue(piece(2).compare("true", kCaseDefault) == 0 ? 1 : 0);
  } else if (prefix && piece(1).compare("int", kCaseDefault) == 0) {
    value = new UIntValue(0, 0);
    // Arguments are optional from the right: "ctrl:int:0:10" sets both limits and leaves the value
    // as constructed.
    if (count > 2) value->setMin(readInteger(pieces[2]->text()));
    if (count > 3) value->setMax(readInteger(pieces[3]->text()));
    if (count > 4) value->setValue(readInteger(pieces[4]->text()));
  }
  for (int i = 0; i < count; ++i) pieces[i]->release();
  return value;
}

void applyVariantToValue(const CmVariant& variant, UValue& value) {
  switch (variant.getKind()) {
    case CmVariant::kInt:
      value.setValue(int32_t(uint32_t(uint64_t(variant.getInt64()))));
      return;
    case CmVariant::kDouble: {
      double d = variant.getDouble();
      if (value.isKindOf("UFloatValue")) {
        static_cast<UFloatValue&>(value).setFloatValue(float(d));
        return;
      }
      // Converting NaN or an out-of-range double to int32_t is undefined, so those cases are
      // settled before the cast; 3e9 gives INT32_MAX and -2.7 gives -2.
      int32_t whole = std::isnan(d)              ? 0
                      : d >= 2147483647.0        ? INT32_MAX
                      : d <= -2147483648.0       ? INT32_MIN
                                                 : int32_t(d);
      value.setValue(whole);
      return;
    }
    case CmVariant::kText:
      value.setText(variant.getText() ? variant.getText() : "");
      return;
    default: {
      CmText text;
      variant.toText(text);
      value.setText(text.text());
      return;
    }
  }
}
