// The translation table: the language choice, the translation file and its errors, the
// resource fallback, the component interface and format-safe translation.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "framework/app/CommandHost.h"
#include "framework/app/Registration.h"
#include "framework/app/Translation.h"
#include "framework/skin/Wizard.h"
#include "framework/base/Language.h"
#include "framework/base/ModalSeam.h"
#include "framework/io/Node.h"
#include "framework/views/Controller.h"

namespace translation_tests {

constexpr const char* kCompany = "RxAppTests";
constexpr const char* kApplication = "TranslationTests";

// Several entries are irregular on purpose: "de" is declared twice, "fr" has no name, "Cancel" has
// two German translations with "=" first, and some format strings change their conversions. Tests
// depend on these and on the declaration order, where "us" is index 0 and "de" index 1.
const char* const kFixture =
    "<?xml version=\"1.0\"?>\n"
    "<!-- the test's languages -->\n"
    "<LanguageTable>\n"
    "  <language key=\"us\">American English</language>\n"
    "  <language key=\"de\">Deutsch</language>\n"
    "  <language key=\"jp\">Nihongo</language>\n"
    "  <language key=\"de\">Second German</language>\n"
    "  <language key=\"fr\"/>\n"
    "</LanguageTable>\n"
    "<StringTable>\n"
    "  <String Key=\"Cancel\"><de>=</de></String>\n"
    "  <String Key=\"Cancel\"><de>Abbrechen</de></String>\n"
    "  <String Key=\"Open\"><de> \\\"Offnen\\\"\\n</de><jp>a\\nb</jp></String>\n"
    "  <String Key=\"Color\"><us>Colour</us><de>Farbe</de></String>\n"
    "  <String Key=\"Quit %s?\"><de>%s beenden?</de></String>\n"
    "  <String Key=\"Swap %s %d\"><de>%d %s tauschen</de></String>\n"
    "  <String Key=\"Add %s\"><de>%s %s dazu</de></String>\n"
    "  <String Key=\"Pad %*d\"><de>%d Rand</de></String>\n"
    "  <String Key=\"Width %5.2f%%\"><de>Breite %-8.1f%%</de></String>\n"
    "</StringTable>\n";

// The alerts (the error box) answered and recorded.
class Alerts : public FModalSeam {
 public:
  // Answers kOk at once so that no box blocks the run. A null caption is stored as an empty
  // string, which keeps both lists the same length.
  int alert(const char* text, const char* caption, uint32_t) override {
    texts.emplace_back(text);
    captions.emplace_back(caption ? caption : "");
    return kOk;
  }
  std::vector<std::string> texts, captions;
};

std::string resourceText;
int resourceReads = 0;
// Counts the call before deciding, so refused reads are counted too. An empty resourceText means
// there is no resource, and just the name "translation.xml" is accepted.
bool readResource(HINSTANCE__*, const char* name, std::string& out) {
  ++resourceReads;
  if (resourceText.empty() || std::string(name) != "translation.xml") return false;
  out = resourceText;
  return true;
}

class Translation : public ::testing::Test {
 protected:
  // The language settings are copied before setSystemLanguage overwrites them, so TearDown can put
  // them back. The folder name carries the process id to keep parallel runs apart. The table is
  // reset last, once the seam and the reader are in place.
  void SetUp() override {
    UController::setCompanyName(kCompany);
    UController::setApplicationName(kApplication);
    FModalSeam::install(&alerts);
    UTranslationTable::setResourceReader(&readResource);
    resourceText.clear();
    resourceReads = 0;
    settings_ = *FLanguageSettings::instance();
    setSystemLanguage(0);
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    folder_ = std::string(temp) + "rx_translation_" + std::to_string(GetCurrentProcessId());
    CreateDirectoryA(folder_.c_str(), nullptr);
    table().reset();
  }
  // The file is deleted before the folder, because Windows removes only empty directories.
  // Dropping the registry key keeps one test's stored language from choosing the language of the
  // next.
  void TearDown() override {
    DeleteFileA(filePath().c_str());
    RemoveDirectoryA(folder_.c_str());
    std::string key;
    UTranslationTable::getLanguageKey(key);
    RegDeleteKeyA(HKEY_CURRENT_USER, key.c_str());
    *FLanguageSettings::instance() = settings_;
    UTranslationTable::setResourceReader(nullptr);
    FModalSeam::install(nullptr);
    table().reset();
  }
  static UTranslationTable& table() { return UTranslationTable::get(); }
  std::string filePath() const { return folder_ + "\\translation.xml"; }
  void writeFile(const std::string& text) const {
    std::ofstream(filePath(), std::ios::binary).write(text.data(), std::streamsize(text.size()));
  }
  // Marks the index as already computed, so the value given here stands in for the detected system
  // language.
  static void setSystemLanguage(int index) {
    FLanguageSettings::instance()->systemIndex = index;
    FLanguageSettings::instance()->systemComputed = true;
  }
  // Returns void because ASSERT_EQ may be used only in such functions; a failed assertion leaves
  // this helper but not its caller.
  static void setRegistryLanguage(const char* value) {
    std::string key;
    UTranslationTable::getLanguageKey(key);
    HKEY handle = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr,
                              &handle, nullptr),
              ERROR_SUCCESS);
    // A null value name writes the key's default value, and the size of a REG_SZ value includes
    // the terminating zero.
    RegSetValueExA(handle, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(value),
                   DWORD(std::strlen(value) + 1));
    RegCloseKey(handle);
  }
  // The registry is written before loading, since the stored code decides which language is
  // loaded. With null the stored value is left alone, so the call behaves like a new start of the
  // application.
  void load(const char* language) {
    table().reset();
    if (language) setRegistryLanguage(language);
    table().loadTranslationsFrom(folder_.c_str(), nullptr);
  }
  // Copies the result into a std::string, so lookup must return a non-null pointer even for a text
  // without a translation.
  static std::string lookup(const char* text) { return table().lookup(text); }

  Alerts alerts;

 private:
  FLanguageSettings settings_;
  std::string folder_;
};

TEST_F(Translation, RegistryChoosesTheLanguage) {
  writeFile(kFixture);
  struct Case {
    const char* stored;
    const char* code;
    const char* cancel;
    const char* color;
  };
  // With "de", "Cancel" stays "Cancel" because its first entry is "=", and the later "Abbrechen"
  // is ignored. "fr" is in the file but has no name, so it counts as undeclared.
  const Case cases[] = {
      {"de", "de", "Cancel", "Farbe"},      // "=" is the key; the first translation wins
      {"de ", "us", "Cancel", "Colour"},    // three characters: the system's language
      {"fr", "us", "Cancel", "Colour"},     // undeclared: "us" and its variants
  };
  for (const Case& c : cases) {
    load(c.stored);
    EXPECT_STREQ(table().getLanguageCodeInUse(), c.code) << c.stored;
    EXPECT_EQ(lookup("Cancel"), c.cancel) << c.stored;
    EXPECT_EQ(lookup("Color"), c.color) << c.stored;
  }
  // Looks at the state left by the last row, "fr", so the order of the cases matters to the checks
  // after the loop.
  EXPECT_FALSE(table().hasTranslations());  // the undeclared language dropped them
  EXPECT_EQ(getLanguageIndex(), 0);
  EXPECT_TRUE(alerts.texts.empty());
}

TEST_F(Translation, EscapesWhitespaceAndTheRawJapaneseColumn) {
  writeFile(kFixture);
  // The define lives in the shared wizard and could remain from earlier work; removing it first
  // makes the next check speak for load alone.
  UIWizard::instance()->removeDefine("Language:Asia");
  load("de");
  EXPECT_FALSE(UIWizard::instance()->isDefined("Language:Asia"));
  // The file holds a backslash before each quote and a backslash followed by n. Loading turns
  // these into plain quotes and a newline, and keeps the leading space.
  EXPECT_EQ(lookup("Open"), " \"Offnen\"\n");
  EXPECT_STREQ(table().findOriginal(" \"Offnen\"\n"), "Open");
  EXPECT_EQ(table().countLanguages(), 2);  // no Japanese on a U.S. system, "de" once
  setSystemLanguage(kLanguageJapanese);
  load("jp");
  EXPECT_EQ(table().countLanguages(), 3);
  // Japanese text is kept raw: the backslash and the n stay two characters, unlike in the German
  // column.
  EXPECT_EQ(lookup("Open"), "a\\nb");
  EXPECT_TRUE(isDoubleByteLanguage(getLanguageIndex()));
  EXPECT_TRUE(UIWizard::instance()->isDefined("Language:Asia"));  // the skin's Asian variant
  UIWizard::instance()->removeDefine("Language:Asia");
  std::vector<std::string> choices;
  table().languageChoices(choices);
  EXPECT_EQ(choices, (std::vector<std::string>{"American English", "Deutsch", "Nihongo"}));
}

TEST_F(Translation, NodesAreFoundByTheirTranslatedNames) {
  registerFrameworkApp();
  writeFile(kFixture);
  load("de");
  FNode root("root", nullptr);
  root.addChild(new FNode("Color", &root));
  EXPECT_EQ(root.findChildByName("Farbe"), root.childAt(0));
  EXPECT_EQ(root.findChildByName("Color"), root.childAt(0));
  // "%s beenden?" is a valid translation, but of "Quit %s?", and no child has that name.
  EXPECT_EQ(root.findChildByName("%s beenden?"), nullptr) << "a translation of another key";
}

TEST_F(Translation, EveryParseErrorShowsItsMessageAndPlace) {
  // One run of 40000 characters is enough to pass the limits for a name, a comment and a
  // processing instruction.
  const std::string longName(40000, 'n');
  struct Case {
    std::string text;
    const char* message;
  };
  const Case cases[] = {
      {"<LanguageTable><-x/></LanguageTable>", "Name is not legal"},
      {"<" + longName + ">", "Name too long"},
      {"<LanguageTable><language key=us>", "Attribute value invalid (or too long)"},
      {"<StringTable><String a=\"1\" b=\"1\" c=\"1\" d=\"1\" e=\"1\" f=\"1\" g=\"1\" h=\"1\" i=\"1\">",
       "Too many attribute/value pairs"},
      {"<StringTable><String Key \"x\">", "Attribute field not valid"},
      {"<!--" + longName + "-->", "Too long comment"},
      {"<!-- open", "Non closed comment"},
      {"<!DOCTYPE x>", "Non supported '<!' tag"},
      {"<?" + longName + "?>", "Too long processing instruction"},
      {"<?xml ", "Non closed processing instruction ( '<? ... ?>')"},
      {"<StringTable></StringTable x>", "syntax error at end tag"},
      {"<StringTable></LanguageTable>", "Non expected end tag"},
      {"<StringTable a=\"1\">", "This tag doesn't support attributes (or unknown tag)!"},
      {"<Other>", "This tag is not supported in that context!"},
      {"<LanguageTable><String/>", "This tag is not supported in that context!"},
      {"<LanguageTable><language>", "The language tag requires a single key/value pair!"},
      {"<LanguageTable><language code=\"de\">", "This tag doesnt support this attribute name!"},
      {"<StringTable><String Key=\"a\"><String Key=\"b\">", "The string key is already set!"},
      {"<StringTable><String>", "The string tag requires a single 'key' attribute with value!"},
      {"<StringTable><String key=\"a\">", "The string tag doesn't support this attribute name!"},
      {"<StringTable><String Key=\"a\"><de x=\"1\">",
       "Attribute/value pairs are not supported in that context!"},
      {"<StringTable><String Key=\"a\"><de><us>", "You haven't finished the previous translation!"},
      {"<StringTable><de>", "You must set the string key first!"},
      {"<LanguageTable>text</LanguageTable>",
       "The language code is not set! Can't read a language name yet!"},
      {"text", "The context is not valid for raw text yet!"},
      {"<StringTable>text", "The key is not set!"},
      {"<StringTable><String Key=\"a\">text", "The language is not set!"},
  };
  const std::string head = "An error occurred while parsing translation:\n";
  for (const Case& c : cases) {
    // Emptied for each case, so a size of 1 below proves that one failed parse raises exactly one
    // alert.
    alerts.texts.clear();
    EXPECT_FALSE(table().parseTranslationText(c.text.data(), c.text.size(), true)) << c.message;
    ASSERT_EQ(alerts.texts.size(), 1u) << c.message;
    // The + 2 covers the two newlines after the message. What follows them is the excerpt, which
    // differs from case to case.
    EXPECT_EQ(alerts.texts[0].substr(0, head.size() + std::strlen(c.message) + 2),
              head + c.message + "\n\n")
        << c.message;
    EXPECT_NE(alerts.texts[0].find("  <====== HERE ======  "), std::string::npos) << c.message;
    EXPECT_EQ(alerts.captions[0], "Translation Error");
  }
  // The excerpt: back two lines and 30 characters, then at most 200 characters after.
  const std::string line = "<!--" + std::string(16, 'x') + "-->";
  // Each comment line has 4 + 16 + 3 = 23 characters. Of the three before the faulty tag, the
  // excerpt keeps the nearest two with their newlines, 48 characters, and leaves out the first.
  const std::string text = line + "\n" + line + "\n" + line + "\n<Other>" + std::string(300, 'y');
  alerts.texts.clear();
  table().parseTranslationText(text.data(), text.size(), true);
  ASSERT_EQ(alerts.texts.size(), 1u);
  // "<Other>" and the filler make 307 characters; the cut at 200 leaves the tag and 193 of the
  // y's.
  const std::string after = ("<Other>" + std::string(300, 'y')).substr(0, 200);
  EXPECT_EQ(alerts.texts[0], head + "This tag is not supported in that context!\n\n" + line +
                                 "\n" + line + "\n  <====== HERE ======  " + after);
}

TEST_F(Translation, FailedFileFallsBackToTheResourceKeepingBoth) {
  writeFile("<LanguageTable><language key=\"de\">Deutsch</language></LanguageTable>"
            "<StringTable><String Key=\"File\"><de>Datei</de></String><Broken>");
  // The file breaks off at <Broken>, after its language and "File" were stored, and those stay.
  // The resource then adds "Edit", but its "File" comes second and is ignored. It declares no
  // language itself, so "de" is known just from the failed file.
  resourceText =
      "<StringTable><String Key=\"File\"><de>Other</de></String>"
      "<String Key=\"Edit\"><de>Bearbeiten</de></String></StringTable>";
  load("de");
  EXPECT_EQ(alerts.texts.size(), 1u);
  EXPECT_EQ(lookup("File"), "Datei");  // the first stored translation wins
  EXPECT_EQ(lookup("Edit"), "Bearbeiten");
  EXPECT_STREQ(table().getLanguageCodeInUse(), "de");
}

TEST_F(Translation, ComponentInterface) {
  writeFile(kFixture);
  load("de");
  void* found = nullptr;
  ASSERT_EQ(table().queryInterface(ITranslationHost::kIid2, &found), kResultOk);
  auto* host = static_cast<ITranslationHost*>(found);
  // A refused interface sets the out pointer to null, which is why host was taken from it
  // beforehand.
  EXPECT_EQ(table().queryInterface(FUID(1, 2, 3, 4), &found), kNoInterface);
  EXPECT_EQ(found, nullptr);
  char buffer[8] = "zzzzzzz";
  // The size includes the terminating zero: 1 leaves room for an empty string, 4 cuts "Farbe" to
  // "Far". A size of 0 has no room even for the zero and is refused.
  EXPECT_EQ(host->translateInto("Color", buffer, 1), kResultOk);
  EXPECT_STREQ(buffer, "");
  EXPECT_EQ(host->translateInto("Color", buffer, 4), kResultOk);
  EXPECT_STREQ(buffer, "Far");
  EXPECT_EQ(host->translateInto("Color", buffer, 0), kResultInvalidArg);
  EXPECT_EQ(host->translateInto(nullptr, buffer, 4), kResultInvalidArg);
  // This call takes no size, so the caller has to provide a buffer large enough for the code and
  // its zero.
  EXPECT_EQ(host->getLanguageCode(buffer), kResultOk);
  EXPECT_STREQ(buffer, "de");
  EXPECT_EQ(host->reserved(), kResultNotImpl);
  // A keyed resource loads once.
  resourceText = "<StringTable><String Key=\"Plug\"><de>Stecker</de></String></StringTable>";
  // Zeroed so that only the two keyed calls below are counted. The second reports success without
  // reading again.
  resourceReads = 0;
  EXPECT_EQ(host->loadTranslationResource(nullptr, "translation.xml", "plug.key"), kResultOk);
  EXPECT_EQ(host->loadTranslationResource(nullptr, "translation.xml", "plug.key"), kResultOk);
  EXPECT_EQ(resourceReads, 1);
  EXPECT_EQ(lookup("Plug"), "Stecker");
  EXPECT_EQ(host->loadTranslationResource(nullptr, "missing", "other.key"), kResultFalse);
  // Starts at 7 so that the 0 afterwards shows the call writes its out value even when the parse
  // fails.
  int32_t out = 7;
  const std::string broken = "<Broken>";
  EXPECT_EQ(host->loadTranslationText(broken.data(), int32_t(broken.size()), &out), kResultFalse);
  EXPECT_EQ(out, 0);
}

TEST_F(Translation, FormatsKeepTheirConversions) {
  writeFile(kFixture);
  load("de");
  EXPECT_STREQ(translateFormat("Quit %s?"), "%s beenden?");
  // Flags, width and precision may change, %5.2f to %-8.1f, because the conversion still takes the
  // same one argument.
  EXPECT_STREQ(translateFormat("Width %5.2f%%"), "Breite %-8.1f%%");
  // Where the translation would read the arguments differently, the key itself is returned. "%d
  // %s" would take a string as a number, a second %s would read an argument never passed, and
  // "%*d" takes two arguments where "%d" takes one.
  EXPECT_STREQ(translateFormat("Swap %s %d"), "Swap %s %d");  // swapped
  EXPECT_STREQ(translateFormat("Add %s"), "Add %s");          // added
  EXPECT_STREQ(translateFormat("Pad %*d"), "Pad %*d");        // a width argument dropped
  EXPECT_STREQ(translateFormat("Untranslated %d"), "Untranslated %d");
}

TEST_F(Translation, RecordsTranslateOnceFromAnyThread) {
  writeFile(kFixture);
  load("de");
  static TranslatableText color{"Color"};
  static TranslatableText empty{""};
  // Sized before the threads start, so each one writes its own slot and the vector never moves.
  // The slots are read only after all threads are joined.
  std::vector<const char*> seen(4);
  std::vector<std::thread> threads;
  for (size_t i = 0; i < seen.size(); ++i)
    threads.emplace_back([&seen, i] { seen[i] = translate(color); });
  for (std::thread& t : threads) t.join();
  for (const char* s : seen) EXPECT_STREQ(s, "Farbe");
  // Compares pointers, not text: the threads must end up with the same stored string.
  EXPECT_EQ(seen[0], seen[3]);
  EXPECT_STREQ(translate(empty), "");
  // An empty text is answered without a lookup, so its flag stays unset.
  EXPECT_FALSE(empty.lookedUp.load());
}

TEST_F(Translation, LanguageChoiceIsWrittenAndAnnounced) {
  writeFile(kFixture);
  load("de");
  table().setLanguageByIndex(1);  // the language in use: nothing
  EXPECT_TRUE(alerts.texts.empty());
  // Index 0 is "us". The choice is stored and announced, but the loaded table keeps German.
  table().setLanguageByIndex(0);
  ASSERT_EQ(alerts.texts.size(), 1u);
  EXPECT_EQ(alerts.texts[0],
            "You must restart the application for the language switch to take effect.");
  EXPECT_STREQ(table().getLanguageCodeInUse(), "de");  // until the next start
  // Passing null keeps what setLanguageByIndex stored, so this load shows the choice taking effect
  // at the next start.
  load(nullptr);
  EXPECT_STREQ(table().getLanguageCodeInUse(), "us");
  // A table with no declared languages still offers one choice, the built-in one.
  table().reset();
  std::vector<std::string> choices;
  table().languageChoices(choices);
  EXPECT_EQ(choices, (std::vector<std::string>{"American English (built-in)"}));
}

}  // namespace translation_tests
