// The 50-language table, the process's language index (system or chosen) and the text helpers
// that keep the two-byte characters of Japanese, Chinese and Korean together.
#pragma once

#include <cstdint>

class CmTextBase;

constexpr int kLanguageCount = 50;
constexpr int kLanguageJapanese = 3;
constexpr int kLanguageChinese = 9;
constexpr int kLanguageKorean = 17;

// The process's language settings; a static initialiser points the global at one, and every
// operation answers 0 while it is null.
struct FLanguageSettings {
  int32_t systemIndex = 0;
  bool systemComputed = false;
  int32_t chosenIndex = 0;
  bool chosenSet = false;

  static FLanguageSettings* instance();
  static void install(FLanguageSettings* settings);  // null uninstalls
};

int getSystemLanguageIndex();
void setLanguageOverride(int index);
int getLanguageIndex();
const char* getLanguageCode(int index);
const char* getLanguageName(int index);
int findLanguageByCode(const char* code);  // exact; 0 when not found
int findLanguageByName(const char* name);
int findLanguageByLangId(uint32_t langId);  // low 16 bits against the id column
int getLangId(int index);
bool isDoubleByteLanguage(int index);
bool isLeadByte(int index, uint8_t byte);
// 1 metric, 0 U.S., -1 otherwise.
int getMeasurementSystem();

// Positions and counts are in characters. The forms without an index use the system language.
int countCharacters(int index, const char* text);
int countCharacters(const char* text);
// count: above 0, or -1 for the rest. False (out "") when nothing was copied.
bool copyCharacters(int index, const char* text, int first, int count, CmTextBase& out);
bool copyCharacters(const char* text, int first, int count, CmTextBase& out);
bool replaceChar(int index, char* text, char byte, char newByte);
bool replaceChar(char* text, char byte, char newByte);
bool charAtEquals(int index, const char* text, int position, char byte);
bool charAtEquals(const char* text, int position, char byte);
bool setCharAt(int index, char* text, int position, char byte);
bool setCharAt(char* text, int position, char byte);
bool getCharAt(int index, const char* text, int position, char out[3]);
bool getCharAt(const char* text, int position, char out[3]);
const char* findChar(int index, const char* text, char byte);
const char* findChar(const char* text, char byte);
const char* findLastChar(int index, const char* text, char byte);
const char* findLastChar(const char* text, char byte);
int countChar(int index, const char* text, char byte);
int countChar(const char* text, char byte);
bool toLowerInPlace(char* text);
bool toUpperInPlace(char* text);
