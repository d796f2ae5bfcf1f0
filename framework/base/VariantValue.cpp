/*
 * Implements a tagged value whose owned bit decides whether clear() frees a heap text or releases
 * an interface. Setters clear first and then store; copying duplicates a text onto the heap and
 * adds a reference to an interface, so a copy does not depend on its source.
 */
#include "framework/base/VariantValue.h"

#include <cstdlib>
#include <cstring>

FVariantValue& FVariantValue::operator=(const FVariantValue& other) {
  if (&other != this) {
    clear();
    copyFrom(other);
  }
  return *this;
}

// Overwrites without releasing, so the value must hold nothing owned on entry, as after clear().
void FVariantValue::copyFrom(const FVariantValue& other) {
  flags_ = other.flags_;
  value_ = other.value_;
  if ((flags_ & kText) && other.value_.text) {
    size_t n = std::strlen(other.value_.text) + 1;
    char* copy = static_cast<char*>(std::malloc(n));
    if (copy) std::memcpy(copy, other.value_.text, n);
    value_.text = copy;
    flags_ = uint16_t((flags_ | kOwned) & ~kMemoryText);  // the copy is the heap's
  } else if ((flags_ & kInterface) && other.value_.object) {
    other.value_.object->addRefThunk();
    flags_ |= kOwned;
  }
}

void FVariantValue::setInt(int64_t v) {
  clear();
  flags_ = kInt;
  value_.integer = v;
}

void FVariantValue::setFloat(double v) {
  clear();
  flags_ = kFloat;
  value_.real = v;
}

void FVariantValue::setText(const char* text, bool owned) {
  clear();
  flags_ = kText;
  value_.text = text;
  if (owned && text) {
    // A temporary borrowed value lets copyFrom do the duplication.
    FVariantValue borrowed;
    borrowed.flags_ = kText;
    borrowed.value_.text = text;
    copyFrom(borrowed);
    borrowed.value_.text = nullptr;
  }
}

void FVariantValue::setInterface(FUnknown* object, bool owned) {
  clear();
  flags_ = kInterface;
  value_.object = object;
  if (owned && object) {
    object->addRefThunk();
    flags_ |= kOwned;
  }
}

void FVariantValue::setFunction(uint32_t handle) {
  clear();
  flags_ = kFunction;
  value_.integer = int64_t(handle);
}

void FVariantValue::setMemoryText(const char* text) {
  clear();
  // The owned bit is left out, so clear() does not free this text.
  flags_ = kText | kMemoryText;
  value_.text = text;
}

// Hands the pointer over without freeing it; if the text was owned, the caller must now release it
// with std::free.
const char* FVariantValue::takeText() {
  const char* text = (flags_ & kText) ? value_.text : nullptr;
  flags_ = 0;
  value_.integer = 0;
  return text;
}

void FVariantValue::clear() {
  if (flags_ & kOwned) {
    if ((flags_ & kText) && value_.text)
      std::free(const_cast<char*>(value_.text));
    else if ((flags_ & kInterface) && value_.object)
      value_.object->releaseThunk();
  }
  flags_ = 0;
  value_.integer = 0;
}
