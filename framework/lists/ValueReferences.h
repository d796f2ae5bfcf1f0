// UValueReferenceStore: the values that skin element names of the form "ctrl:type:args" (one
// per controller) and "glob:type:args" (one for the program) stand for, made on first use.
// resolveValueReference: the store's look-up. applyVariantToValue: a value set from a variant.
#pragma once

#include <cstdint>
#include <unordered_map>

#include "framework/base/Object.h"
#include "framework/base/Text.h"

class CmVariant;
class UValue;

// Integers through setValue (low 32 bits); doubles through a float value's float setter, else
// setValue truncated toward zero (saturated to 32 bits, NaN as 0); texts through the text
// setter ("" for none); anything else through its text form (empty when it has none).
void applyVariantToValue(const CmVariant& variant, UValue& value);

// The value a "ctrl:" or "glob:" name stands for, with a reference for the caller; null when
// the name is no usable reference.
UValue* resolveValueReference(const char* name, CmObject* controller);

// One store for the program, made by the first look-up. Entries are found through a hash of
// the case-folded name and the owner, so a look-up costs the same however many there are.
class UValueReferenceStore : public CmObject {
 public:
  static UValueReferenceStore& instance();
  // Releases every global value and forgets every entry (program exit).
  static void destroyInstance();

  UValue* resolve(const char* name, CmObject* controller);
  // A controller-bound value being destroyed (hint 2) takes its entry with it.
  void update(CmObject* sender, int32_t hint) override;
  int countControllerBound() const { return int(controllerBound_.size()); }
  int countGlobal() const { return int(global_.size()); }

  // The value a reference text describes (one reference, the caller's), or null.
  static UValue* makeValue(const char* name);

 private:
  UValueReferenceStore() = default;
  ~UValueReferenceStore() override;

  struct Entry {
    CmText name;  // the text as given, untrimmed
    CmObject* owner;
    UValue* value;
  };
  using Table = std::unordered_multimap<uint64_t, Entry>;
  static uint64_t keyOf(const char* name, const CmObject* owner);
  static Entry* find(Table& table, const char* name, const CmObject* owner);

  Table controllerBound_;  // no references held: the store is each value's dependant
  Table global_;           // one reference held for the program's life
  // The key of each controller-bound value, for forgetting it when it is destroyed.
  std::unordered_map<const CmObject*, uint64_t> boundKeys_;
};
