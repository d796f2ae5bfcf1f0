/*
 * Loads tagged translation texts and serves lookups from English to the language in use.
 * loadTranslationsFrom settles the language code first, because parsing keeps the translations for
 * that code alone, plus "us" texts that differ from their key. It then parses a file, or a module
 * resource as the fallback, and selectLanguage fixes the outcome. The parser hands its findings to
 * addLanguage and addTranslation, which copy the strings into a pool that lasts until reset. Hosts
 * reach the same single table through ITranslationHost.
 */
#include "framework/app/Translation.h"

#include <windows.h>

#include <algorithm>
#include <cstring>

#include "framework/app/CommandHost.h"
#include "framework/base/HostClassRegistry.h"
#include "framework/base/Language.h"
#include "framework/base/ModalSeam.h"
#include "framework/base/Text.h"
#include "framework/views/Controller.h"

const FUID ITranslationHost::kIid(0x739A30DB, 0x22644812, 0x8FE9297A, 0x89EEF4FC);
const FUID ITranslationHost::kIid2(0xBAA3B8AD, 0x4C64430A, 0x96965596, 0xF49206ED);

namespace {

bool readModuleResource(HINSTANCE__* module, const char* name, std::string& out) {
  HRSRC found = FindResourceA(module, name, MAKEINTRESOURCEA(10));  // RT_RCDATA
  if (!found) return false;
  HGLOBAL loaded = LoadResource(module, found);
  const DWORD size = SizeofResource(module, found);
  const void* data = loaded ? LockResource(loaded) : nullptr;
  if (!data || size == 0) return false;
  out.assign(static_cast<const char*>(data), size);
  return true;
}

UTranslationTable::ResourceReader resourceReader = &readModuleResource;
UTranslationTable::AsiaHook asiaHook = nullptr;

// An empty file counts as a failure, which also keeps out[0] valid for ReadFile;
// loadTranslationsFrom then turns to the resource.
bool readWholeFile(const std::string& path, std::string& out) {
  HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  const DWORD size = GetFileSize(file, nullptr);
  bool ok = size != INVALID_FILE_SIZE && size > 0;
  if (ok) {
    out.resize(size);
    DWORD read = 0;
    ok = ReadFile(file, &out[0], size, &read, nullptr) && read == size;
  }
  CloseHandle(file);
  return ok;
}

// ---- The parser of translation texts.

enum class Context { kTop, kLanguageTable, kLanguage, kStringTable, kString, kTranslation };

struct Attribute {
  std::string name;
  std::string value;
};

// Recursive descent over a borrowed buffer that needs no terminating null, since end_ bounds the
// reads. A parsing step that fails records message and position through fail, and its callers just
// pass the false on. Entries go into the table during parsing, so those read before an error stay
// there.
class Parser {
 public:
  Parser(UTranslationTable& table, const char* text, size_t length, bool readLanguages)
      : table_(table), text_(text), end_(length), readLanguages_(readLanguages) {}

  bool run() { return content(Context::kTop, "", "", ""); }
  const char* error() const { return error_; }
  size_t errorPosition() const { return errorAt_; }

 private:
  // Marks the current pos_, so a caller that wants the error shown at the start of a tag or text
  // moves pos_ back first.
  bool fail(const char* message) {
    error_ = message;
    errorAt_ = pos_;
    return false;
  }
  bool atEnd() const { return pos_ >= end_; }
  // Past the end it gives 0, which matches none of the characters looked for, so callers can
  // compare without a bounds check.
  char peek(size_t ahead = 0) const { return pos_ + ahead < end_ ? text_[pos_ + ahead] : 0; }
  bool startsWith(const char* s) const {
    const size_t n = std::strlen(s);
    return pos_ + n <= end_ && std::memcmp(text_ + pos_, s, n) == 0;
  }
  void skipSpace() {
    while (!atEnd() && (peek() == ' ' || peek() == '\t' || peek() == '\r' || peek() == '\n'))
      ++pos_;
  }
  static bool isLetterOrDigit(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
  }
  static bool nameStart(unsigned char c) {
    return isLetterOrDigit(c) || c == '_' || c == ':' || c > 127;
  }
  static bool nameChar(unsigned char c) {
    return isLetterOrDigit(c) || c == '-' || c == '.' || c == ':' || c == '_' || c > 127;
  }

  bool name(std::string& out) {
    if (atEnd() || !nameStart(static_cast<unsigned char>(peek())))
      return fail("Name is not legal");
    const size_t start = pos_;
    while (!atEnd() && nameChar(static_cast<unsigned char>(peek()))) ++pos_;
    if (pos_ - start >= UTranslationTable::kBufferLimit) return fail("Name too long");
    out.assign(text_ + start, pos_ - start);
    return true;
  }

  // Backslash escapes, unless raw.
  static void unescape(const char* begin, const char* end, bool raw, std::string& out) {
    // Raw text is copied as it is: in a double-byte code page a backslash byte can be the second
    // half of a character. Otherwise two backslashes and an n give one backslash and an n, while a
    // backslash before an unlisted character is kept and that character follows in the next round.
    out.clear();
    for (const char* p = begin; p < end; ++p) {
      if (raw || *p != '\\' || p + 1 >= end) {
        out.push_back(*p);
        continue;
      }
      const char next = p[1];
      if (next == '"' || next == '<' || next == '\\') {
        out.push_back(next);
        ++p;
      } else if (next == 'n') {
        out.push_back('\n');
        ++p;
      } else if (next == 't') {
        out.push_back('\t');
        ++p;
      } else {
        out.push_back('\\');
      }
    }
  }

  bool attributeValue(std::string& out, bool raw) {
    if (peek() != '"') return fail("Attribute value invalid (or too long)");
    ++pos_;
    const size_t start = pos_;
    while (!atEnd() && peek() != '"') {
      // Steps over the escaped character as well, so an escaped quote does not end the value.
      if (!raw && peek() == '\\' && pos_ + 1 < end_) ++pos_;
      ++pos_;
    }
    if (atEnd() || pos_ - start >= UTranslationTable::kBufferLimit)
      return fail("Attribute value invalid (or too long)");
    unescape(text_ + start, text_ + pos_, raw, out);
    ++pos_;
    return true;
  }

  // After "<name": attributes up to ">" or "/>".
  bool attributes(std::vector<Attribute>& out, bool& selfClosing) {
    for (;;) {
      skipSpace();
      if (atEnd()) return fail("Name is not legal");
      if (peek() == '>') {
        ++pos_;
        selfClosing = false;
        return true;
      }
      if (peek() == '/' && peek(1) == '>') {
        pos_ += 2;
        selfClosing = true;
        return true;
      }
      Attribute attribute;
      if (!name(attribute.name)) return false;
      skipSpace();
      if (peek() != '=') return fail("Attribute field not valid");
      ++pos_;
      skipSpace();
      if (!attributeValue(attribute.value, false)) return false;
      if (int(out.size()) >= UTranslationTable::kMaxAttributes)
        return fail("Too many attribute/value pairs");
      out.push_back(std::move(attribute));
    }
  }

  bool skipMarkup(const char* close, size_t open, const char* tooLong, const char* notClosed) {
    const char* found = nullptr;
    const size_t n = std::strlen(close);
    // Starts behind the opening mark, so its own dashes cannot count towards the closing one. pos_
    // moves only on success, which leaves an error pointing at the opening mark.
    for (size_t p = pos_ + open; p + n <= end_; ++p) {
      if (std::memcmp(text_ + p, close, n) == 0) {
        found = text_ + p;
        break;
      }
    }
    if (!found) return fail(notClosed);
    if (size_t(found - (text_ + pos_)) >= UTranslationTable::kBufferLimit) return fail(tooLong);
    pos_ = size_t(found - text_) + n;
    return true;
  }

  bool textRun(Context context, const std::string& code, const std::string& key) {
    // Trailing blanks stay in the text, and in a translation leading ones too, since content skips
    // blanks in the other contexts only. Text is accepted as a language name or a translation;
    // elsewhere it is an error, reported at its first character.
    const size_t start = pos_;
    while (!atEnd() && peek() != '<') ++pos_;
    const size_t stop = pos_;
    switch (context) {
      case Context::kLanguage: {
        if (!readLanguages_) return true;
        const bool raw = _stricmp(code.c_str(), "jp") == 0;
        std::string name;
        unescape(text_ + start, text_ + stop, raw, name);
        table_.addLanguage(code.c_str(), name.c_str());
        return true;
      }
      case Context::kTranslation: {
        std::string translation;
        unescape(text_ + start, text_ + stop, code == "jp", translation);
        table_.addTranslation(key.c_str(), code.c_str(), translation.c_str());
        return true;
      }
      case Context::kLanguageTable:
        pos_ = start;
        return fail("The language code is not set! Can't read a language name yet!");
      case Context::kStringTable:
        pos_ = start;
        return fail("The key is not set!");
      case Context::kString:
        pos_ = start;
        return fail("The language is not set!");
      case Context::kTop:
        break;
    }
    pos_ = start;
    return fail("The context is not valid for raw text yet!");
  }

  // The context of a start tag inside another; false with the message when not allowed.
  bool enter(Context outer, const std::string& tag, const std::vector<Attribute>& attrs,
             Context& inner, std::string& code, std::string& key) {
    // Two shapes are allowed: LanguageTable with language elements, and StringTable with String
    // elements whose children are named by language code. The attribute names differ in case: key
    // on language, Key on String. A String with the Key Open, holding a de element with the text
    // X, ends in addTranslation("Open", "de", "X"). No tag may nest in a language name or a
    // translation, so content goes at most three levels below the top.
    switch (outer) {
      case Context::kTop:
        if (!attrs.empty()) return fail("This tag doesn't support attributes (or unknown tag)!");
        if (tag == "LanguageTable") {
          inner = Context::kLanguageTable;
          return true;
        }
        if (tag == "StringTable") {
          inner = Context::kStringTable;
          return true;
        }
        return fail("This tag is not supported in that context!");
      case Context::kLanguageTable:
        if (tag != "language") return fail("This tag is not supported in that context!");
        if (attrs.size() != 1) return fail("The language tag requires a single key/value pair!");
        if (attrs[0].name != "key") return fail("This tag doesnt support this attribute name!");
        inner = Context::kLanguage;
        code = attrs[0].value;
        return true;
      case Context::kStringTable:
        if (tag != "String") return fail("You must set the string key first!");
        if (attrs.size() != 1)
          return fail("The string tag requires a single 'key' attribute with value!");
        if (attrs[0].name != "Key") return fail("The string tag doesn't support this attribute name!");
        inner = Context::kString;
        key = attrs[0].value;
        return true;
      case Context::kString:
        if (tag == "String") return fail("The string key is already set!");
        if (!attrs.empty()) return fail("Attribute/value pairs are not supported in that context!");
        inner = Context::kTranslation;
        code = tag;
        return true;
      case Context::kTranslation:
        return fail("You haven't finished the previous translation!");
      case Context::kLanguage:
        break;
    }
    return fail("This tag is not supported in that context!");
  }

  // Parses the content of an element (the top level when element is empty) up to its end tag.
  bool content(Context context, const std::string& element, std::string code, std::string key) {
    for (;;) {
      if (context != Context::kTranslation) skipSpace();
      if (atEnd()) {
        if (context == Context::kTop) return true;
        return fail("Non expected end tag");
      }
      if (peek() != '<') {
        if (!textRun(context, code, key)) return false;
        continue;
      }
      const size_t tagStart = pos_;
      if (startsWith("<!")) {
        if (!startsWith("<!--")) return fail("Non supported '<!' tag");
        if (!skipMarkup("-->", 4, "Too long comment", "Non closed comment")) return false;
        continue;
      }
      if (startsWith("<?")) {
        if (!skipMarkup("?>", 2, "Too long processing instruction",
                        "Non closed processing instruction ( '<? ... ?>')"))
          return false;
        continue;
      }
      if (startsWith("</")) {
        pos_ += 2;
        std::string closing;
        if (!name(closing)) return false;
        if (context == Context::kTop || closing != element) {
          pos_ = tagStart;
          return fail("Non expected end tag");
        }
        skipSpace();
        if (peek() != '>') return fail("syntax error at end tag");
        ++pos_;
        return true;
      }
      ++pos_;
      std::string tag;
      if (!name(tag)) return false;
      std::vector<Attribute> attrs;
      bool selfClosing = false;
      if (!attributes(attrs, selfClosing)) return false;
      Context inner = context;
      std::string innerCode = code, innerKey = key;
      const size_t afterTag = pos_;
      // enter reports errors at pos_, so pos_ is set to the start of the tag for the call and put
      // back behind the tag afterwards.
      pos_ = tagStart;
      if (!enter(context, tag, attrs, inner, innerCode, innerKey)) return false;
      pos_ = afterTag;
      if (selfClosing) continue;
      if (!content(inner, tag, innerCode, innerKey)) return false;
    }
  }

  UTranslationTable& table_;
  const char* text_;
  size_t end_;
  size_t pos_ = 0;
  bool readLanguages_;
  const char* error_ = nullptr;
  size_t errorAt_ = 0;
};

// The error box: the message, the source around the position and the marker.
void showParseError(const char* text, size_t length, const char* message, size_t position) {
  size_t start = position;
  int lines = 0;
  // Each round moves start back by one line, until the text begins, 300 bytes are reached, or two
  // lines hold at least 30 bytes. With the error 10 bytes into its line and 15 bytes in the line
  // before, newline included, two rounds give 25, so a third line is added.
  while (start > 0) {
    size_t s = start;
    if (text[s - 1] == '\n') --s;
    while (s > 0 && text[s - 1] != '\n') --s;
    start = s;
    ++lines;
    if (position - start >= 300 || (lines >= 2 && position - start >= 30)) break;
  }
  std::string box("An error occurred while parsing translation:\n");
  box.append(message);
  box.append("\n\n");
  box.append(text + start, position - start);
  box.append("  <====== HERE ======  ");
  box.append(text + position, std::min<size_t>(200, length - position));
  FModalSeam::instance().alert(box.c_str(), "Translation Error", MB_ICONWARNING);
}

}  // namespace

// Only the first 30 bytes count, so longer keys that begin alike share a bucket and find tells
// them apart. The remainder taken at each step keeps the result a valid index into buckets. "AB"
// gives 65 * 63 + 66 = 4161, modulo kBuckets.
int translationHash(const char* text) {
  uint32_t h = 0;
  for (int i = 0; i < 30 && text[i]; ++i) {
    const int c = static_cast<signed char>(text[i]);
    h = (h * 63u + uint32_t(c)) % uint32_t(UTranslationTable::kBuckets);
  }
  return int(h);
}

const char* translate(TranslatableText& record) {
  if (!record.text || !*record.text) return "";
  if (record.lookedUp.load(std::memory_order_acquire))
    return record.translation.load(std::memory_order_relaxed);
  const char* text = UTranslationTable::get().lookup(record.text);
  // The text is stored before the flag is released, so a thread that sees lookedUp also sees the
  // pointer. The record keeps this result from then on, so translations have to be loaded before
  // its first use.
  record.translation.store(text, std::memory_order_relaxed);
  record.lookedUp.store(true, std::memory_order_release);
  return text;
}

const char* translateFormat(const char* english) {
  UTranslationTable::get();  // installs the table as the translator
  return translateFormatText(english);
}

// ---- The map

const char* UTranslationTable::Map::find(const char* key) const {
  for (Entry* e = buckets[translationHash(key)]; e; e = e->next)
    if (std::strcmp(e->key, key) == 0) return e->text;
  return nullptr;
}

// Puts the entry at the front of its bucket's chain. The map keeps the pointers it is given, so
// both strings must outlive it. Each entry has its own allocation, so the chain stays valid when
// the vector grows.
void UTranslationTable::Map::insert(const char* key, const char* text) {
  const int h = translationHash(key);
  entries.push_back(std::unique_ptr<Entry>(new Entry{key, text, buckets[h]}));
  buckets[h] = entries.back().get();
}

// ---- UTranslationTable

UTranslationTable::UTranslationTable() : translations_(new Map) {}
UTranslationTable::~UTranslationTable() = default;

UTranslationTable& UTranslationTable::get() {
  // The table is never deleted, so its texts stay usable while static objects are destroyed at
  // exit.
  static UTranslationTable* table = [] {
    auto* t = new UTranslationTable();
    setTranslator([](const char* text) { return UTranslationTable::get().lookup(text); });
    return t;
  }();
  return *table;
}

void UTranslationTable::reset() {
  languages_.clear();
  translations_.reset(new Map);
  englishVariants_.reset();
  languageCode_ = "us";
  std::memset(storedCode_, 0, sizeof storedCode_);
  pool_.clear();
  // Marks the absent last block as full, so that the next store opens a new one.
  poolUsed_ = kPoolBlock;
  loadedResources_.clear();
}

void UTranslationTable::setResourceReader(ResourceReader reader) {
  resourceReader = reader ? reader : &readModuleResource;
}

void UTranslationTable::setAsiaHook(AsiaHook hook) { asiaHook = hook; }

const char* UTranslationTable::store(const char* text) {
  const size_t n = std::strlen(text) + 1;
  if (n > kPoolBlock) {
    // A block of its own, before the block that still has room.
    std::unique_ptr<char[]> block(new char[n]);
    std::memcpy(block.get(), text, n);
    char* at = block.get();
    // poolUsed_ describes pool_.back(), which must therefore stay last. Shifting the owners within
    // the vector does not move the characters, so pointers given out earlier remain valid.
    pool_.insert(pool_.empty() ? pool_.end() : pool_.end() - 1, std::move(block));
    return at;
  }
  if (poolUsed_ + n > kPoolBlock) {
    pool_.emplace_back(new char[kPoolBlock]);
    poolUsed_ = 0;
  }
  char* at = pool_.back().get() + poolUsed_;
  std::memcpy(at, text, n);
  poolUsed_ += n;
  return at;
}

// Tries the map of the language in use, then the English variants, and on a miss returns the
// argument itself, so the result can be the caller's own buffer. The variants reuse the Language
// record, with the key in code and the replacement text in name.
const char* UTranslationTable::lookup(const char* english) const {
  if (!english) return nullptr;
  if (translations_)
    if (const char* found = translations_->find(english)) return found;
  if (englishVariants_)
    for (const Language& v : *englishVariants_)
      if (std::strcmp(v.code, english) == 0) return v.name;
  return english;
}

// Walks the entries one by one, since the hash serves keys and not texts. If two keys share a
// translation, the one added first is returned. The variants are consulted only when there is no
// map.
const char* UTranslationTable::findOriginal(const char* translated) const {
  if (!translated) return nullptr;
  if (translations_) {
    for (const auto& e : translations_->entries)
      if (std::strcmp(e->text, translated) == 0) return e->key;
    return nullptr;
  }
  if (englishVariants_)
    for (const Language& v : *englishVariants_)
      if (std::strcmp(v.name, translated) == 0) return v.code;
  return nullptr;
}

bool UTranslationTable::isCodeInUse(const char* code) const {
  return code && std::strncmp(code, languageCode_, 2) == 0 && std::strlen(code) == 2;
}

// The first entry for a two-letter code wins. A double-byte language is taken only if it is the
// system's own, so others of that sort do not appear among the choices.
void UTranslationTable::addLanguage(const char* code, const char* name) {
  if (!code || !name) return;
  for (const Language& l : languages_)
    if (std::strncmp(l.code, code, 2) == 0) return;
  char two[3] = {code[0], code[0] ? code[1] : char(0), 0};
  const int index = findLanguageByCode(two);
  if (isDoubleByteLanguage(index) && index != getSystemLanguageIndex()) return;
  languages_.push_back({store(code), store(name)});
}

void UTranslationTable::addTranslation(const char* key, const char* code, const char* text) {
  if (!key || !code || !text) return;
  if (isCodeInUse(code) && translations_) {
    // An "=" says that the translation equals the key; text then points at key, and the pointer
    // comparison below lets both share one stored copy. The first translation of a key wins, so
    // texts loaded earlier take precedence.
    if (std::strcmp(text, "=") == 0) text = key;
    if (translations_->find(key)) return;
    const char* storedKey = store(key);
    translations_->insert(storedKey, text == key ? storedKey : store(text));
    return;
  }
  // Differing "us" texts are set aside while another language is in use. lookup falls back on
  // them, notably after selectLanguage has dropped the map.
  if (std::strcmp(code, "us") == 0 && std::strcmp(text, key) != 0 && std::strcmp(text, "=") != 0) {
    if (!englishVariants_) englishVariants_.reset(new std::vector<Language>);
    englishVariants_->push_back({store(key), store(text)});
  }
}

bool UTranslationTable::parseTranslationText(const char* text, size_t length, bool readLanguages) {
  if (!text) return false;
  Parser parser(*this, text, length, readLanguages);
  if (parser.run()) return true;
  showParseError(text, length, parser.error(), parser.errorPosition());
  return false;
}

// Has to run after parsing, when languages_ is filled. A code that was not declared there drops
// the map and returns to "us", where lookup still finds the English variants. The language
// override and the hook then follow the code that remains.
void UTranslationTable::selectLanguage() {
  bool declared = false;
  for (const Language& l : languages_)
    if (std::strncmp(l.code, languageCode_, 2) == 0) declared = true;
  if (!declared) {
    translations_.reset();
    languageCode_ = "us";
  }
  char two[3] = {languageCode_[0], languageCode_[0] ? languageCode_[1] : char(0), 0};
  const int index = findLanguageByCode(two);
  setLanguageOverride(index);
  if (asiaHook && isDoubleByteLanguage(index)) asiaHook();
}

// For a company A and an application B this gives Software\A\B\Language; a null name leaves its
// part empty. Reading and writing the setting both use it, so they meet at the same key.
void UTranslationTable::getLanguageKey(std::string& out) {
  out.assign("Software\\");
  out.append(UController::getCompanyName() ? UController::getCompanyName() : "");
  out.append("\\");
  out.append(UController::getApplicationName() ? UController::getApplicationName() : "");
  out.append("\\Language");
}

bool UTranslationTable::loadResource(HINSTANCE__* module, const char* name) {
  std::string data;
  if (!resourceReader(module, name, data)) return false;
  return parseTranslationText(data.data(), data.size(), true);
}

void UTranslationTable::loadTranslations() {
  char path[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, path, MAX_PATH);
  if (char* slash = std::strrchr(path, '\\')) *slash = 0;
  loadTranslationsFrom(path, GetModuleHandleA(nullptr));
}

void UTranslationTable::loadTranslationsFrom(const char* folder, HINSTANCE__* module) {
  std::string key;
  getLanguageKey(key);
  char value[16] = {};
  // Holds back the last byte, so value ends in a null even if the registry string was stored
  // without one. The value counts only as a REG_SZ of exactly two characters, such as "de".
  DWORD size = sizeof(value) - 1;
  HKEY handle = nullptr;
  bool stored = false;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, key.c_str(), 0, KEY_READ, &handle) == ERROR_SUCCESS) {
    DWORD type = 0;
    stored = RegQueryValueExA(handle, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(value),
                              &size) == ERROR_SUCCESS &&
             type == REG_SZ && std::strlen(value) == 2;
    RegCloseKey(handle);
  }
  if (stored) {
    std::memcpy(storedCode_, value, 2);
    storedCode_[2] = 0;
    languageCode_ = storedCode_;
  } else {
    languageCode_ = ::getLanguageCode(getSystemLanguageIndex());
  }
  std::string file(folder ? folder : "");
  if (!file.empty() && file.back() != '\\' && file.back() != '/') file.push_back('\\');
  file.append(kFileName);
  std::string data;
  // If the file fails partway, the entries read before the error stay, and since the first entry
  // wins, they take precedence over those of the resource.
  if (!readWholeFile(file, data) || !parseTranslationText(data.data(), data.size(), true))
    loadResource(module, kFileName);
  selectLanguage();
}

// Returns 0 both for the first language and for a code that is not listed, so 0 alone does not
// prove a match.
int UTranslationTable::languageIndex() const {
  for (size_t i = 0; i < languages_.size(); ++i)
    if (std::strncmp(languages_[i].code, languageCode_, 2) == 0) return int(i);
  return 0;
}

void UTranslationTable::languageChoices(std::vector<std::string>& out) const {
  out.clear();
  for (const Language& l : languages_) out.emplace_back(l.name);
  if (out.empty()) out.emplace_back(lookup("American English (built-in)"));
}

// Writes the choice to the registry and leaves the running table as it is; loadTranslationsFrom
// picks it up at the next start. An index out of range, or the language already in use, returns
// without a message.
void UTranslationTable::setLanguageByIndex(int index) {
  if (index < 0 || index >= countLanguages()) return;
  const char* code = languages_[size_t(index)].code;
  if (std::strncmp(code, languageCode_, 2) == 0) return;
  std::string key;
  getLanguageKey(key);
  HKEY handle = nullptr;
  if (RegCreateKeyExA(HKEY_CURRENT_USER, key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &handle,
                      nullptr) == ERROR_SUCCESS) {
    RegSetValueExA(handle, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(code),
                   DWORD(std::strlen(code) + 1));
    RegCloseKey(handle);
  }
  FModalSeam::instance().alert(
      lookup("You must restart the application for the language switch to take effect."),
      UController::getApplicationName(), MB_OK | MB_ICONINFORMATION);
}

// ---- ITranslationHost

FResult FW_COMCALL UTranslationTable::queryInterface(const FUID& id, void** object) {
  if (!object) return kNoInterface;
  if (id == kIUnknownId || id == kIid || id == kIid2) {
    *object = static_cast<ITranslationHost*>(this);
    return kResultOk;
  }
  *object = nullptr;
  return kNoInterface;
}

// Passes false for readLanguages, so language names in the text are parsed but not added, while
// its translations for the language in use join the table.
FResult FW_COMCALL UTranslationTable::loadTranslationText(const char* data, int32_t length,
                                                          int32_t* out) {
  if (out) *out = 0;
  if (!data || length < 0) return kResultFalse;
  return parseTranslationText(data, size_t(length), false) ? kResultOk : kResultFalse;
}

FResult FW_COMCALL UTranslationTable::reserved() { return kResultNotImpl; }

// Writes three bytes, two for the code and a null, so the buffer must hold at least that many.
FResult FW_COMCALL UTranslationTable::getLanguageCode(char* buffer) {
  if (!buffer) return kResultOk;
  const char* code = languageCode_ ? languageCode_ : ::getLanguageCode(getSystemLanguageIndex());
  std::memcpy(buffer, code, 2);
  buffer[2] = 0;
  return kResultOk;
}

FResult FW_COMCALL UTranslationTable::translateInto(const char* english, char* buffer,
                                                    int32_t size) {
  if (!english || !buffer || size <= 0) return kResultInvalidArg;
  const char* text = lookup(english);
  // Leaves room for the null: with a size of 5, "Cancel" becomes "Canc". The length is counted in
  // bytes.
  const size_t n = std::min(std::strlen(text), size_t(size - 1));
  std::memcpy(buffer, text, n);
  buffer[n] = 0;
  return kResultOk;
}

FResult FW_COMCALL UTranslationTable::loadTranslationResource(HINSTANCE__* module,
                                                              const char* resourceName,
                                                              const char* key) {
  // A key that is already recorded makes the call succeed without loading again. It is recorded
  // only after a successful load, so a failed one can be repeated; with a null key the resource is
  // loaded on each call.
  if (key)
    for (const std::string& k : loadedResources_)
      if (k == key) return kResultOk;
  if (!resourceName || !loadResource(module, resourceName)) return kResultFalse;
  if (key) loadedResources_.emplace_back(key);
  return kResultOk;
}

namespace {

FUnknown* translationHost() { return static_cast<ITranslationHost*>(&UTranslationTable::get()); }

}  // namespace

// The two ids share one factory, which hands out the single table instead of a new object.
void registerTranslationHostClasses() {
  registerClass(ITranslationHost::kIid, &translationHost);
  registerClass(ITranslationHost::kIid2, &translationHost);
}
