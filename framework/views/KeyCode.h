// UKeyCode: one keystroke (character, framework key code, modifier bits) with its text form.
// FStringCollection / FStringArray: growable arrays of texts (the translated key names).
#pragma once

#include <cstdint>

#include "framework/base/Text.h"

// Plain three-byte value; the fields and the packed form are all the window layer needs.
struct UKeyCode {
  static constexpr int kNamedKeys = 64;
  static constexpr uint8_t kShift = 1, kAlt = 2, kCtrl = 4, kMeta = 8;

  UKeyCode() = default;
  UKeyCode(char c, uint8_t code, uint8_t mods) : character(c), keyCode(code), modifiers(mods) {}

  // Bits 0-7 character, 16-23 key code, 24-31 modifiers.
  uint32_t pack() const {
    return uint32_t(uint8_t(character)) | (uint32_t(keyCode) << 16) | (uint32_t(modifiers) << 24);
  }
  static UKeyCode unpack(uint32_t packed) {
    return UKeyCode(char(packed & 0xFF), uint8_t(packed >> 16), uint8_t(packed >> 24));
  }

  void normalize();
  // Modifiers joined by "+", then the key; translated picks the translated names.
  void toString(CmTextBase& out, bool translated, bool modifiersOnly) const;
  void parse(const char* text, bool translated);
  bool equals(const UKeyCode& other) const;
  bool notEquals(const UKeyCode& other) const { return !equals(other); }

  // English name of a key code 1..64; null outside.
  static const char* getKeyName(int keyCode);

  char character = 0;
  uint8_t keyCode = 0;
  uint8_t modifiers = 0;
};

// Walks the texts of a collection, which must outlive it; the caller deletes it.
class FStringIterator {
 public:
  virtual ~FStringIterator() = default;
  // The next text, or null at the end.
  virtual const CmTextBase* next() = 0;
  virtual void restart() = 0;
};

class FStringCollection {
 public:
  virtual ~FStringCollection() = default;
  virtual FStringCollection* create() const = 0;
  virtual int capacity() const = 0;
  virtual int count() const = 0;
  virtual bool isEmpty() const { return count() == 0; }
  virtual bool add(const char* text) = 0;
  virtual bool removeObject(const CmTextBase& object) = 0;
  virtual bool remove(const char* text) = 0;
  virtual bool removeAt(int index) = 0;
  virtual void removeAll() = 0;
  virtual const CmTextBase& at(int index) const = 0;
  // The generic forms walk an iterator; the first equal text, else an empty one.
  virtual const CmTextBase& lookup(const char* text) const;
  virtual bool contains(const char* text) const;
  virtual int countOf(const char* text) const;
  virtual FStringIterator* newIterator() const = 0;
};

class FStringArray : public FStringCollection {
 public:
  explicit FStringArray(int capacity = 0, int growth = 10);
  ~FStringArray() override;
  FStringArray(const FStringArray&) = delete;
  FStringArray& operator=(const FStringArray&) = delete;

  FStringCollection* create() const override { return new FStringArray(0, 10); }
  int capacity() const override { return capacity_; }
  int count() const override { return count_; }
  // A full array grows by its growth step; false with growth 0 or no memory.
  bool add(const char* text) override;
  bool removeObject(const CmTextBase& object) override { return remove(object.text()); }
  bool remove(const char* text) override;
  bool removeAt(int index) override;
  void removeAll() override { count_ = 0; }
  const CmTextBase& at(int index) const override;  // the empty text outside 0..count-1
  int indexOf(const char* text) const;
  const CmTextBase& lookup(const char* text) const override;
  bool contains(const char* text) const override { return indexOf(text) >= 0; }
  int countOf(const char* text) const override;
  // In index order.
  FStringIterator* newIterator() const override;
  bool resize(int n);

 private:
  CmText emptyText_;
  int capacity_ = 0;
  int growth_ = 10;
  int count_ = 0;
  CmText* elements_ = nullptr;
};

// The translated key names (entry i: key code i + 1) and modifier names (Ctrl, Meta, Alt, Shift).
FStringArray& translatedKeyNames();
FStringArray& translatedModifierNames();
// Fills both arrays from the translation table ("<name>[Key]"); the "UKeyCode" start-up hook.
bool initKeyNames();
