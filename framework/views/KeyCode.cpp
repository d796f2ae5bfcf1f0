/*
 * Converts key codes to and from text, modifiers and key joined by "+", and implements the string
 * array that holds the translated names. A key is a numbered name from 1 to kNamedKeys, a digit or
 * capital letter at its character value plus 80, or a bare character. initKeyNames fills the two
 * translated tables; toString and parse read them by position, so it has to run before they are
 * used with translated set.
 */
#include "framework/views/KeyCode.h"

#include <cctype>
#include <cstring>
#include <memory>
#include <new>

#include "framework/base/Hooks.h"
#include "framework/base/ModalSeam.h"
#include "framework/views/Controller.h"

namespace {

// Position plus one is the key code, and the translated table has the same order, so moving an
// entry changes the meaning of its code.
const char* const kKeyNames[UKeyCode::kNamedKeys] = {
    "Backspace", "Tab", "Clear", "Return", "Pause", "Esc", "Space", "Next", "End", "Home",
    "Left Arrow", "Up Arrow", "Right Arrow", "Down Arrow", "PgUp", "PgDown", "Select", "Print",
    "Enter", "Print Screen", "Insert", "Del", "Help", "Pad0", "Pad1", "Pad2", "Pad3", "Pad4",
    "Pad5", "Pad6", "Pad7", "Pad8", "Pad9", "Pad *", "Pad +", "Separator", "Pad -", "Pad .",
    "Pad /", "F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9", "F10", "F11", "F12",
    "NumLock", "Scroll", "Shift", "Ctrl", "Alt", "Equals", "AppKey", "Play", "Stop", "Prev",
    "Next", "VolUp", "VolDown"};

// The order in which modifiers are written and translated.
const uint8_t kModifierOrder[4] = {UKeyCode::kCtrl, UKeyCode::kMeta, UKeyCode::kAlt,
                                   UKeyCode::kShift};

char upperOf(char c) { return char(std::toupper(uint8_t(c))); }
char lowerOf(char c) { return char(std::tolower(uint8_t(c))); }
bool isDigitOrLetter(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z'); }

bool textEquals(const CmTextBase& a, const char* b) { return a.compare(b, kCaseDefault) == 0; }

}  // namespace

const char* UKeyCode::getKeyName(int code) {
  return code >= 1 && code <= kNamedKeys ? kKeyNames[code - 1] : nullptr;
}

// Leaves at most one of keyCode and character set: "a" becomes key code 65 + 80 = 145 with
// character 0. Shift is dropped only as the sole modifier of a character without case; Shift with
// "1" stays, because "1" has become key code 129.
void UKeyCode::normalize() {
  const char upper = upperOf(character);
  const char lower = lowerOf(character);
  character = upper;
  if (keyCode == 0 && isDigitOrLetter(upper)) keyCode = uint8_t(uint8_t(upper) + 80);
  if (keyCode != 0) character = 0;
  // "!" already shows the shift: no Shift+"1".
  if (modifiers == kShift && keyCode == 0 && character != 0 && upper == lower) modifiers = 0;
}

// Works on a normalised copy, so the object keeps its own form.
void UKeyCode::toString(CmTextBase& out, bool translated, bool modifiersOnly) const {
  UKeyCode key(*this);
  key.normalize();
  out.assign("");
  bool any = false;
  for (int i = 0; i < 4; ++i) {
    if (!(key.modifiers & kModifierOrder[i])) continue;
    if (any) out.append("+");
    out.append(translated ? translatedModifierNames().at(i).text()
                          : UController::getModifierText(kModifierOrder[i]));
    any = true;
  }
  if (modifiersOnly) return;
  if (any) out.append("+");
  if (key.keyCode == 0) {
    if (key.character == 0) {
      out.assign("");  // modifiers without a key have no text
      return;
    }
    out.appendRepeated(key.character, 1);
  } else if (key.keyCode >= 128) {
    // Undoes the offset: 145 - 80 = 65, "A".
    out.appendRepeated(char(key.keyCode - 80), 1);
  } else if (key.keyCode <= kNamedKeys) {
    out.append(translated ? translatedKeyNames().at(key.keyCode - 1).text()
                          : kKeyNames[key.keyCode - 1]);
  }
}

void UKeyCode::parse(const char* text, bool translated) {
  character = 0;
  keyCode = 0;
  modifiers = 0;
  const CmText all(text ? text : "");
  if (translated) {
    for (int i = 0; i < 4; ++i) {
      const CmTextBase& name = translatedModifierNames().at(i);
      // The name may stand anywhere in the text, the key part included. An empty translation is
      // skipped so that it cannot set a modifier.
      if (name.length() > 0 && all.find(name, -1, kCaseExact) >= 0) modifiers |= kModifierOrder[i];
    }
  } else {
    modifiers = uint8_t(UController::parseModifierText(all.text()));
  }
  int keyStart = 0;
  if (modifiers != 0) {
    const int length = all.length();
    int p = all.findCharReverse('+', kCaseExact);
    if (p < 0) {
      // Without a "+" there is no modifier part, and a name such as "Shift" is left to match as
      // the key itself.
      modifiers = 0;
    } else if (p == length - 1) {
      // The key itself is "+": the separator is the one before it.
      int q = -1;
      // In "Ctrl+Pad +" the last "+" is at 9 and this finds the one at 4, so the key part is "Pad
      // +".
      for (int i = p - 1; i >= 0; --i) {
        if (all.text()[i] == '+') {
          q = i;
          break;
        }
      }
      keyStart = q < 0 ? 0 : q + 1;
    } else {
      keyStart = p + 1;
    }
  }
  const CmText keyPart(all.text() + keyStart);
  // The first match wins: "Next" is listed twice and parses untranslated as 8.
  for (int i = 0; i < kNamedKeys; ++i) {
    const bool match = translated ? textEquals(translatedKeyNames().at(i), keyPart.text())
                                  : textEquals(keyPart, kKeyNames[i]);
    if (match) {
      keyCode = uint8_t(i + 1);
      return;
    }
  }
  // With no name matched, only the first character counts. Unlike normalize, this keeps character
  // beside the key code, so equals can still match a key that has a character alone.
  if (keyPart.length() > 0) {
    character = keyPart.text()[0];
    const char upper = upperOf(character);
    keyCode = isDigitOrLetter(upper) ? uint8_t(uint8_t(upper) + 80) : 0;
  }
}

// Key codes decide only when both sides have one; otherwise the characters do, ignoring case.
bool UKeyCode::equals(const UKeyCode& other) const {
  if (modifiers != other.modifiers) return false;
  if (keyCode != 0 && other.keyCode != 0) return keyCode == other.keyCode;
  return upperOf(character) == upperOf(other.character);
}

FStringArray::FStringArray(int capacity, int growth) : growth_(growth) {
  if (capacity > 0) resize(capacity);
}

FStringArray::~FStringArray() { delete[] elements_; }

// Zero or less frees the block. Otherwise the texts move to a new block and those beyond n are
// lost; if the allocation fails, the array is unchanged. References taken from at() do not survive
// a change of block.
bool FStringArray::resize(int n) {
  if (n <= 0) {
    delete[] elements_;
    elements_ = nullptr;
    capacity_ = 0;
    count_ = 0;
    return true;
  }
  CmText* block = new (std::nothrow) CmText[size_t(n)];
  if (!block) return false;
  if (count_ > n) count_ = n;
  for (int i = 0; i < count_; ++i) block[i].takeOver(elements_[i]);
  delete[] elements_;
  elements_ = block;
  capacity_ = n;
  return true;
}

bool FStringArray::add(const char* text) {
  // With growth_ at 0 or less the capacity is fixed, and adding to a full array fails.
  if (count_ == capacity_ && (growth_ <= 0 || !resize(capacity_ + growth_))) return false;
  elements_[count_++].assign(text ? text : "");
  return true;
}

bool FStringArray::removeAt(int index) {
  if (index < 0 || index >= count_) return false;
  for (int i = index; i + 1 < count_; ++i) elements_[i].takeOver(elements_[i + 1]);
  elements_[--count_].assign("");
  return true;
}

bool FStringArray::remove(const char* text) { return removeAt(indexOf(text)); }

// An index out of range gives an empty text; lookup relies on this when indexOf returns -1.
const CmTextBase& FStringArray::at(int index) const {
  return index >= 0 && index < count_ ? elements_[index] : emptyText_;
}

const CmTextBase& FStringCollection::lookup(const char* text) const {
  static const CmText empty;
  std::unique_ptr<FStringIterator> it(newIterator());
  while (const CmTextBase* element = it->next())
    if (textEquals(*element, text ? text : "")) return *element;
  return empty;
}

bool FStringCollection::contains(const char* text) const { return countOf(text) > 0; }

int FStringCollection::countOf(const char* text) const {
  int n = 0;
  std::unique_ptr<FStringIterator> it(newIterator());
  while (const CmTextBase* element = it->next()) n += textEquals(*element, text ? text : "") ? 1 : 0;
  return n;
}

namespace {

class ArrayIterator : public FStringIterator {
 public:
  // The array must outlive the iterator. next() reads the current count, so removing an element
  // during a walk can make it skip one.
  explicit ArrayIterator(const FStringArray& array) : array_(array) {}
  const CmTextBase* next() override {
    return index_ < array_.count() ? &array_.at(index_++) : nullptr;
  }
  void restart() override { index_ = 0; }

 private:
  const FStringArray& array_;
  int index_ = 0;
};

}  // namespace

FStringIterator* FStringArray::newIterator() const { return new ArrayIterator(*this); }

int FStringArray::indexOf(const char* text) const {
  for (int i = 0; i < count_; ++i) {
    if (textEquals(elements_[i], text ? text : "")) return i;
  }
  return -1;
}

const CmTextBase& FStringArray::lookup(const char* text) const { return at(indexOf(text)); }

int FStringArray::countOf(const char* text) const {
  int n = 0;
  for (int i = 0; i < count_; ++i) n += textEquals(elements_[i], text ? text : "") ? 1 : 0;
  return n;
}

// Created on the first call, so it can be used during static initialisation; until initKeyNames
// has run, at() gives empty names.
FStringArray& translatedKeyNames() {
  static FStringArray names(UKeyCode::kNamedKeys, 10);
  return names;
}

FStringArray& translatedModifierNames() {
  static FStringArray names(4, 10);
  return names;
}

namespace {

// "<name>[Key]" through the translation table, cut at a "[Key]" after the first character.
void addTranslated(FStringArray& array, const char* name) {
  CmText key(name);
  key.append("[Key]");
  CmText result(translateText(key.text()));
  const int cut = result.find("[Key]", -1, kCaseExact);
  // If the table hands back "Tab[Key]", the cut at 3 leaves "Tab".
  if (cut > 0) result.removeRange(cut);
  array.add(result.text());
}

bool initKeyNamesHook() { return initKeyNames(); }

FInitializer keyNamesInitializer(&initKeyNamesHook, "UKeyCode");

}  // namespace

// Can run again, since both tables are emptied first. Each name adds one entry, even an empty one,
// which keeps the positions in step with kKeyNames and kModifierOrder.
bool initKeyNames() {
  translatedKeyNames().removeAll();
  translatedModifierNames().removeAll();
  for (int i = 0; i < UKeyCode::kNamedKeys; ++i) addTranslated(translatedKeyNames(), kKeyNames[i]);
  for (int i = 0; i < 4; ++i)
    addTranslated(translatedModifierNames(), UController::getModifierText(kModifierOrder[i]));
  return true;
}
