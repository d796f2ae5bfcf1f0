/*
 * Maps languages to indexes into a fixed table and handles text whose characters take one or two
 * bytes, depending on the language index. The text functions step through characterLength, by way
 * of characterAt or forEachSingle, so that the second byte of a pair is never taken for a
 * character of its own. The overloads without an index use the system language, which is looked up
 * once and kept in the installed FLanguageSettings; setLanguageOverride changes getLanguageIndex
 * but not these overloads.
 */
#include "framework/base/Language.h"

#include <windows.h>

#include <cstring>

#include "framework/base/Text.h"

namespace {

struct LanguageRow {
  uint16_t id;
  const char* code;
  const char* name;
};

// The row number is the language index used throughout, so rows must stay in step with the
// kLanguage constants. Row 0 is also the answer of failed lookups. Two ids occur twice, and a
// search by id returns the earlier row: 0x1A gives "hr", not "sr", and 0x16 gives "pt", not "bp".
const LanguageRow kLanguages[kLanguageCount] = {
    {0x09, "us", "English"},    {0x07, "de", "German"},     {0x0C, "fr", "French"},
    {0x11, "jp", "Japanese"},   {0x0A, "es", "Spanish"},    {0x10, "it", "Italian"},
    {0x01, "ar", "Arabic"},     {0x02, "bg", "Bulgarian"},  {0x03, "ca", "Catalan"},
    {0x04, "zh", "Chinese"},    {0x05, "cs", "Czech"},      {0x06, "da", "Danish"},
    {0x08, "el", "Greek"},      {0x0B, "fi", "Finnish"},    {0x0D, "he", "Hebrew"},
    {0x0E, "hu", "Hungarian"},  {0x0F, "is", "Icelandic"},  {0x12, "ko", "Korean"},
    {0x13, "nl", "Dutch"},      {0x14, "no", "Norwegian"},  {0x15, "pl", "Polish"},
    {0x16, "pt", "Portuguese"}, {0x18, "ro", "Romanian"},   {0x19, "ru", "Russian"},
    {0x1A, "hr", "Croatian"},   {0x1A, "sr", "Serbian"},    {0x1B, "sk", "Slovak"},
    {0x1C, "sq", "Albanian"},   {0x1D, "sv", "Swedish"},    {0x1E, "th", "Thai"},
    {0x1F, "tr", "Turkish"},    {0x20, "ur", "Urdu"},       {0x21, "id", "Indonesian"},
    {0x22, "uk", "Ukrainian"},  {0x23, "be", "Belarusian"}, {0x24, "sl", "Slovenian"},
    {0x25, "et", "Estonian"},   {0x26, "lv", "Latvian"},    {0x27, "lt", "Lithuanian"},
    {0x29, "fa", "Farsi"},      {0x2A, "vi", "Vietnamese"}, {0x2B, "hy", "Armenian"},
    {0x2C, "az", "Azeri"},      {0x2D, "eu", "Basque"},     {0x2F, "mk", "Macedonian"},
    {0x36, "af", "Afrikaans"},  {0x38, "fo", "Faeroese"},   {0x39, "hi", "Hindi"},
    {0x3E, "ms", "Malay"},      {0x16, "bp", "Brazilian Portuguese"},
};

FLanguageSettings gSettings;
// May be set to null by install; the getters then answer index 0 and setLanguageOverride does
// nothing.
FLanguageSettings* gInstalled = &gSettings;

// One character at text: 1 or 2 bytes (a lead byte before the terminator counts as one).
int characterLength(int index, const char* text) {
  if (isLeadByte(index, uint8_t(*text)) && text[1]) return 2;
  return 1;
}

// The start of the character at a position, or null beyond the end.
const char* characterAt(int index, const char* text, int position) {
  if (!text || position < 0) return nullptr;
  for (int i = 0; *text; ++i) {
    if (i == position) return text;
    text += characterLength(index, text);
  }
  return nullptr;
}

// Visits single-byte characters only, until visit returns false. In Japanese text the pair 83 5C
// is skipped whole, so its second byte does not match a search for a backslash.
template <class Visit>
void forEachSingle(int index, const char* text, Visit visit) {
  while (text && *text) {
    // Measured before the visit, which may overwrite the byte; the step then still fits the
    // original text.
    int length = characterLength(index, text);
    if (length == 1 && !visit(text)) return;
    text += length;
  }
}

}  // namespace

FLanguageSettings* FLanguageSettings::instance() { return gInstalled; }
void FLanguageSettings::install(FLanguageSettings* settings) { gInstalled = settings; }

int getSystemLanguageIndex() {
  FLanguageSettings* settings = FLanguageSettings::instance();
  if (!settings) return 0;
  if (!settings->systemComputed) {
    // The mask keeps the primary language and drops the sublanguage: 0x0416 becomes 0x16, which
    // finds the "pt" row.
    settings->systemIndex = findLanguageByLangId(GetSystemDefaultLangID() & 0x3FF);
    // A separate flag is needed because 0 is a valid index and cannot stand for "not looked up
    // yet".
    settings->systemComputed = true;
  }
  return settings->systemIndex;
}

void setLanguageOverride(int index) {
  if (FLanguageSettings* settings = FLanguageSettings::instance()) {
    settings->chosenIndex = index;
    settings->chosenSet = true;
  }
}

int getLanguageIndex() {
  FLanguageSettings* settings = FLanguageSettings::instance();
  if (!settings) return 0;
  // chosenSet and not the index tells whether a choice was made, so row 0 can be chosen too.
  return settings->chosenSet ? settings->chosenIndex : getSystemLanguageIndex();
}

// The index goes straight into the table here and in the next two getters, so it must be from 0 to
// kLanguageCount - 1.
const char* getLanguageCode(int index) { return kLanguages[index].code; }
const char* getLanguageName(int index) { return kLanguages[index].name; }
int getLangId(int index) { return kLanguages[index].id; }

int findLanguageByCode(const char* code) {
  for (int i = 0; code && i < kLanguageCount; ++i)
    if (std::strcmp(kLanguages[i].code, code) == 0) return i;
  return 0;
}

int findLanguageByName(const char* name) {
  for (int i = 0; name && i < kLanguageCount; ++i)
    if (std::strcmp(kLanguages[i].name, name) == 0) return i;
  return 0;
}

// Compares the low 16 bits as they are; a full Windows language id must be reduced to its primary
// part first, as getSystemLanguageIndex does.
int findLanguageByLangId(uint32_t langId) {
  for (int i = 0; i < kLanguageCount; ++i)
    if (kLanguages[i].id == (langId & 0xFFFF)) return i;
  return 0;
}

bool isDoubleByteLanguage(int index) {
  return index == kLanguageJapanese || index == kLanguageChinese || index == kLanguageKorean;
}

bool isLeadByte(int index, uint8_t byte) {
  switch (index) {
    // The gap from 0xA0 to 0xDF holds single-byte characters, among them the half-width katakana.
    case kLanguageJapanese: return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
    case kLanguageChinese: return byte >= 0x81 && byte <= 0xFC;
    case kLanguageKorean: return byte >= 0x81 && byte <= 0xBF;
    default: return false;
  }
}

// Windows reports "0" for metric and "1" for the U.S. system; the result turns this round, giving
// 1 for metric, 0 for U.S. and -1 when the query fails or answers something else.
int getMeasurementSystem() {
  char buffer[8] = {};
  if (GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_IMEASURE, buffer, sizeof buffer) < 1) return -1;
  if (std::strcmp(buffer, "0") == 0) return 1;
  if (std::strcmp(buffer, "1") == 0) return 0;
  return -1;
}

int countCharacters(int index, const char* text) {
  int count = 0;
  for (; text && *text; text += characterLength(index, text)) ++count;
  return count;
}

// first and count are in characters, and a count of -1 means up to the end. For Japanese bytes 82
// A0 41 42, first 0 and count 2 copy three bytes. A count beyond the end copies what is left.
bool copyCharacters(int index, const char* text, int first, int count, CmTextBase& out) {
  // Cleared before the checks, so out is empty after each false return.
  out.assign("");
  if (count == 0 || count < -1) return false;
  const char* start = characterAt(index, text, first);
  if (!start) return false;
  const char* end = start;
  for (int i = 0; *end && (count == -1 || i < count); ++i) end += characterLength(index, end);
  if (end == start) return false;
  out.assign(start, int(end - start));
  return true;
}

bool replaceChar(int index, char* text, char byte, char newByte) {
  bool replaced = false;
  forEachSingle(index, text, [&](const char* at) {
    if (*at == byte) {
      *const_cast<char*>(at) = newByte;
      replaced = true;
    }
    return true;
  });
  return replaced;
}

bool charAtEquals(int index, const char* text, int position, char byte) {
  // Here the position is a direct byte offset, which the caller must keep within the text. The
  // double-byte path below walks instead, and answers false past the end or on a two-byte
  // character.
  if (!isDoubleByteLanguage(index)) return text && position >= 0 && text[position] == byte;
  const char* at = characterAt(index, text, position);
  return at && characterLength(index, at) == 1 && *at == byte;
}

bool setCharAt(int index, char* text, int position, char byte) {
  if (!isDoubleByteLanguage(index)) {
    if (!text || position < 0) return false;
    text[position] = byte;
    return true;
  }
  char* at = const_cast<char*>(characterAt(index, text, position));
  // Only a single-byte character is overwritten; replacing one byte of a pair would change how the
  // rest of the text is divided.
  if (!at || characterLength(index, at) != 1) return false;
  *at = byte;
  return true;
}

// out has room for a two-byte character and its terminator; it is left untouched when the result
// is false.
bool getCharAt(int index, const char* text, int position, char out[3]) {
  if (!isDoubleByteLanguage(index)) {
    if (!text || position < 0) return false;
    out[0] = text[position];
    out[1] = 0;
    return true;
  }
  const char* at = characterAt(index, text, position);
  if (!at) return false;
  int length = characterLength(index, at);
  std::memcpy(out, at, length);
  out[length] = 0;
  return true;
}

const char* findChar(int index, const char* text, char byte) {
  const char* found = nullptr;
  forEachSingle(index, text, [&](const char* at) {
    if (*at == byte) found = at;
    // Stops the walk at the first match; findLastChar goes on to the end and keeps the latest.
    // Neither visits the terminator, so searching for byte 0 gives null.
    return found == nullptr;
  });
  return found;
}

const char* findLastChar(int index, const char* text, char byte) {
  const char* found = nullptr;
  forEachSingle(index, text, [&](const char* at) {
    if (*at == byte) found = at;
    return true;
  });
  return found;
}

int countChar(int index, const char* text, char byte) {
  int count = 0;
  forEachSingle(index, text, [&](const char* at) {
    count += *at == byte;
    return true;
  });
  return count;
}

namespace {
template <class Convert>
bool convertSingles(char* text, Convert convert) {
  if (!text) return false;
  forEachSingle(getSystemLanguageIndex(), text, [&](const char* at) {
    char* c = const_cast<char*>(at);
    // CharLowerA and CharUpperA convert a whole terminated string in place, so each character is
    // handed over as a string of its own. Two-byte characters are never passed and stay as they
    // are.
    char pair[2] = {*c, 0};
    convert(pair);
    *c = pair[0];
    return true;
  });
  return true;
}
}  // namespace

bool toLowerInPlace(char* text) { return convertSingles(text, [](char* c) { CharLowerA(c); }); }
bool toUpperInPlace(char* text) { return convertSingles(text, [](char* c) { CharUpperA(c); }); }

int countCharacters(const char* text) { return countCharacters(getSystemLanguageIndex(), text); }
bool copyCharacters(const char* text, int first, int count, CmTextBase& out) {
  return copyCharacters(getSystemLanguageIndex(), text, first, count, out);
}
bool replaceChar(char* text, char byte, char newByte) {
  return replaceChar(getSystemLanguageIndex(), text, byte, newByte);
}
bool charAtEquals(const char* text, int position, char byte) {
  return charAtEquals(getSystemLanguageIndex(), text, position, byte);
}
bool setCharAt(char* text, int position, char byte) {
  return setCharAt(getSystemLanguageIndex(), text, position, byte);
}
bool getCharAt(const char* text, int position, char out[3]) {
  return getCharAt(getSystemLanguageIndex(), text, position, out);
}
const char* findChar(const char* text, char byte) {
  return findChar(getSystemLanguageIndex(), text, byte);
}
const char* findLastChar(const char* text, char byte) {
  return findLastChar(getSystemLanguageIndex(), text, byte);
}
int countChar(const char* text, char byte) {
  return countChar(getSystemLanguageIndex(), text, byte);
}
