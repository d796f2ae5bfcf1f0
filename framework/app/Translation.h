// UTranslationTable: the program's translations of its English texts, read from
// "translation.xml" (program folder, else the program's resource) for the language the user
// chose. TranslatableText / translate: a literal translated once, on first use.
// ITranslationHost: the same table for components.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "framework/base/Object.h"
#include "framework/base/Uid.h"

class CmTextBase;
struct HINSTANCE__;

// A literal (statically initialised) and its translation, published once with release/acquire
// so that threads translating it together store and read the same text without a race.
struct TranslatableText {
  const char* text;
  std::atomic<const char*> translation{nullptr};
  std::atomic<bool> lookedUp{false};
};

// The record's translation; the empty text for a null or empty text (never looked up).
const char* translate(TranslatableText& record);
// The translation of a printf format when its conversions equal the English text's, in
// order; the English text otherwise.
const char* translateFormat(const char* english);

class ITranslationHost : public FUnknown {
 public:
  static const FUID kIid;
  static const FUID kIid2;
  // Parses a translation text (no language declarations); 0, or 1 after the error box.
  virtual FResult FW_COMCALL loadTranslationText(const char* data, int32_t length,
                                                 int32_t* out) = 0;
  virtual FResult FW_COMCALL reserved() = 0;  // E_NOTIMPL
  virtual FResult FW_COMCALL getLanguageCode(char* buffer) = 0;
  virtual FResult FW_COMCALL translateInto(const char* english, char* buffer, int32_t size) = 0;
  virtual void FW_COMCALL warmUp(const char* english) = 0;
  // A raw-data resource of the module, parsed once per key; 0, or 1 on failure.
  virtual FResult FW_COMCALL loadTranslationResource(HINSTANCE__* module,
                                                     const char* resourceName,
                                                     const char* key) = 0;

 protected:
  ~ITranslationHost() = default;
};

class UTranslationTable : public ITranslationHost {
 public:
  static constexpr int kBuckets = 2048;
  static constexpr size_t kPoolBlock = 40960;
  static constexpr size_t kBufferLimit = 32768;
  static constexpr int kMaxAttributes = 8;
  static constexpr const char* kFileName = "translation.xml";

  UTranslationTable();
  ~UTranslationTable();
  UTranslationTable(const UTranslationTable&) = delete;
  UTranslationTable& operator=(const UTranslationTable&) = delete;
  // The global table; installs itself as the framework's translator.
  static UTranslationTable& get();

  // Null for null; else the translation, the first American variant, or the text itself.
  const char* lookup(const char* english) const;
  const char* findOriginal(const char* translated) const;

  // The start-up load: the registry's language, the file in the program folder (else the
  // resource), then the language selection.
  void loadTranslations();
  // The same from a folder and a module (tests and the start-up).
  void loadTranslationsFrom(const char* folder, HINSTANCE__* module);
  void selectLanguage();
  void addLanguage(const char* code, const char* name);
  void addTranslation(const char* key, const char* code, const char* text);
  void setLanguageByIndex(int index);
  // A parse error shows the error box; false then.
  bool parseTranslationText(const char* text, size_t length, bool readLanguages);
  int languageIndex() const;
  // The "Language" preference's items: the declared names, else the built-in one.
  void languageChoices(std::vector<std::string>& out) const;
  const char* getLanguageCodeInUse() const { return languageCode_; }
  int countLanguages() const { return int(languages_.size()); }
  bool hasTranslations() const { return translations_ != nullptr; }
  // Drops everything (tests).
  void reset();

  // Raw data of a module's resource; replaceable by tests (null restores the real reader).
  using ResourceReader = bool (*)(HINSTANCE__* module, const char* name, std::string& out);
  static void setResourceReader(ResourceReader reader);
  // Defines the skin condition "Language:Asia" (nothing until the skin engine installs it).
  using AsiaHook = void (*)();
  static void setAsiaHook(AsiaHook hook);
  // The registry key of the language: "Software\<company>\<application>\Language".
  static void getLanguageKey(std::string& out);

  // ITranslationHost (a static object: counting does nothing).
  FResult FW_COMCALL queryInterface(const FUID& id, void** object) override;
  uint32_t FW_COMCALL addRefThunk() override { return 1; }
  uint32_t FW_COMCALL releaseThunk() override { return 1; }
  FResult FW_COMCALL loadTranslationText(const char* data, int32_t length,
                                         int32_t* out) override;
  FResult FW_COMCALL reserved() override;
  FResult FW_COMCALL getLanguageCode(char* buffer) override;
  FResult FW_COMCALL translateInto(const char* english, char* buffer, int32_t size) override;
  void FW_COMCALL warmUp(const char* english) override { lookup(english); }
  FResult FW_COMCALL loadTranslationResource(HINSTANCE__* module, const char* resourceName,
                                             const char* key) override;

 private:
  struct Entry {
    const char* key;
    const char* text;
    Entry* next;
  };
  struct Map {
    Entry* buckets[kBuckets] = {};
    std::vector<std::unique_ptr<Entry>> entries;
    const char* find(const char* key) const;
    void insert(const char* key, const char* text);
  };
  struct Language {
    const char* code;
    const char* name;
  };
  const char* store(const char* text);
  bool loadResource(HINSTANCE__* module, const char* name);
  bool isCodeInUse(const char* code) const;

  std::vector<Language> languages_;
  std::unique_ptr<Map> translations_;
  std::unique_ptr<std::vector<Language>> englishVariants_;  // key and text
  const char* languageCode_ = "us";
  char storedCode_[3] = {};
  std::vector<std::unique_ptr<char[]>> pool_;
  size_t poolUsed_ = kPoolBlock;
  std::vector<std::string> loadedResources_;
};

// The hash of the map: the first 30 bytes, signed, h = (h * 63 + c) mod 2048.
int translationHash(const char* text);

// Registers the two translation interface ids in the host class list.
void registerTranslationHostClasses();
