// FVariantValue: the 16-byte tagged value passed through component interfaces.
#pragma once

#include <cstdint>

#include "framework/base/Object.h"

class FVariantValue {
 public:
  enum Flags : uint16_t {
    kInt = 0x01,        // 64-bit signed integer
    kFloat = 0x02,      // double
    kText = 0x04,       // NUL-terminated text
    kInterface = 0x08,  // COM-style interface
    kOwned = 0x10,      // the value owns its text or holds a reference to its interface
    kMemoryText = 0x100,  // the text was allocated through FMemoryInterface
    kFunction = 0x200,    // a function handle in the low 32 bits
  };

  FVariantValue() { value_.integer = 0; }
  // Copies own what they hold: a text is duplicated, an interface gets a reference (kOwned).
  FVariantValue(const FVariantValue& other) { copyFrom(other); }
  FVariantValue& operator=(const FVariantValue& other);
  ~FVariantValue() { clear(); }

  void setInt(int64_t v);
  void setFloat(double v);
  void setText(const char* text, bool owned);       // owned: a copy is made and freed later
  void setInterface(FUnknown* object, bool owned);  // owned: a reference is taken
  void setFunction(uint32_t handle);
  // A text from FMemoryInterface (kText | kMemoryText); whoever clears the value frees it there.
  void setMemoryText(const char* text);
  // The text pointer, the value left empty without freeing it (the caller frees it).
  const char* takeText();
  // Frees an owned text or releases a held interface; then all bytes become zero.
  void clear();

  uint16_t getFlags() const { return flags_; }
  int64_t getInt() const { return value_.integer; }
  double getFloat() const { return value_.real; }
  const char* getText() const { return value_.text; }
  FUnknown* getInterface() const { return value_.object; }
  uint32_t getFunction() const { return uint32_t(uint64_t(value_.integer)); }

 private:
  void copyFrom(const FVariantValue& other);

  uint16_t flags_ = 0;
  union {
    int64_t integer;
    double real;
    const char* text;
    FUnknown* object;
  } value_;
};
static_assert(sizeof(FVariantValue) == 16, "a 16-byte record on both builds");
