// Key command files: "key" and "mac" export and import through an answered file selector, the
// legacy text import with its version rules, the key text form, and the alternate key sets
// (store, list, load, delete, the toggle and the one-time copy from the program folder).
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "framework/app/Action.h"
#include "framework/app/Command.h"
#include "framework/app/CommandManager.h"
#include "framework/controls/PopupWindow.h"
#include "framework/io/AttributeArchive.h"
#include "framework/io/Attributes.h"
#include "framework/io/MemoryStream.h"
#include "framework/io/Message.h"
#include "framework/io/tests/TempSettingsFolders.h"
#include "framework/io/tests/TestFiles.h"
#include "framework/shell/KeyCommandFiles.h"
#include "framework/shell/Registration.h"

namespace key_command_file_tests {

using test_files::readAll;

// ASSERT_TRUE needs a function returning void, and a failure here leaves only this helper: the
// calling test is marked failed but runs on.
void writeAll(const std::string& path, const std::string& bytes) {
  ASSERT_TRUE(test_files::writeAll(path, bytes)) << path;
}

// The file selector answers the next path; alerts are recorded and answered.
class Seam : public test_files::TempSettingsFolders {
 public:
  Seam() : TempSettingsFolders("rx_keyfiles_") {}
  // An empty answer stands for a cancelled selector. Title and type count are recorded before that
  // check, so a test can still see what a cancelled request offered.
  bool selectFiles(FFileSelectorRequest& request) override {
    titles.push_back(request.title);
    typeCounts.push_back(int(request.types.size()));
    if (answer.empty()) return false;
    request.chosen.push_back(answer);
    return true;
  }
  // A null message is recorded as empty text, so the number of entries still equals the number of
  // alerts asked.
  int askAlert(const char* message, const char*, const char*, const char*, bool*) override {
    alerts.push_back(message ? message : "");
    return alertAnswer;
  }
  std::string answer;
  // The delete test uses 1 as consent and 2 as refusal.
  int alertAnswer = 1;
  std::vector<std::string> titles;
  std::vector<int> typeCounts;
  std::vector<std::string> alerts;
};

// Fixture with a fixed set of commands and keys. The command manager, the installed seam and the
// alternate set index are process-wide, so the constructor sets them up anew for each test and the
// destructor empties the manager again.
class KeyFiles : public ::testing::Test {
 protected:
  KeyFiles() {
    registerFrameworkShell();
    FStandardFolders::install(&seam_);
    FModalSeam::install(&seam_);
    // The index outlives a test. Without this reset, a cycle test would begin at whatever set an
    // earlier test stopped at.
    setAlternateKeySetIndex(0);
    m_.removeAllCommands();
    m_.clearKeyCommands();
    m_.setMacrosEnabled(true);
    m_.defineCommandKey("File", "Save", UKeyCode('s', 0, UKeyCode::kCtrl));
    m_.defineCommandKey("File", "Open", UKeyCode('o', 0, UKeyCode::kCtrl));
    // Open gets two more keys besides Ctrl+O, so that the export has to write a list of keys. Key
    // number 5 reads "Pause" and 40 reads "F1"; the function keys count up from there, so F12 is
    // 40 + 11 = 51.
    m_.addKeyCommand("File", "Open", UKeyCode(0, 5, UKeyCode::kAlt | UKeyCode::kShift));
    m_.addKeyCommand("File", "Open", UKeyCode(0, 40, 0));
    // A command without a key still belongs in the exported document, as an item with a Name and
    // no Key.
    m_.findOrCreateCommand("Edit", "Keyless", nullptr);
    m_.defineCommandKey("Edit", "Undo", UKeyCode('z', 0, UKeyCode::kCtrl));
  }
  ~KeyFiles() override {
    m_.removeAllCommands();
    m_.clearKeyCommands();
  }

  // "Category/Name=key" for every key command, in table order.
  std::string keys() {
    // A command with several keys appears once per key, and a command with none does not appear.
    // An empty table gives an empty string, which the tests use to check that everything was
    // cleared.
    std::string out;
    for (int i = 0; i < m_.countKeyCommands(); ++i) {
      GKeyCommand* k = m_.getKeyCommand(i);
      CmText text;
      k->getKey().toString(text, false, false);
      out += std::string(k->getCategory().text()) + "/" + k->getCommandName().text() + "=" +
             text.text() + ";";
    }
    return out;
  }
  // Ends with a backslash, so callers append a file name directly.
  std::string setFolder() { return seam_.user + "Alt_Keycommands\\"; }

  Seam seam_;
  GCommandManager& m_ = GCommandManager::get();
};

// The document of the fixture's key commands as the export must write it.
const char kKeyFixture[] =
    "<KeyCommands>\r\n"
    "   <list name=\"Categories\" type=\"list\">\r\n"
    "      <item>\r\n"
    "         <string name=\"Name\" value=\"File\"/>\r\n"
    "         <list name=\"Commands\" type=\"list\">\r\n"
    "            <item>\r\n"
    "               <string name=\"Name\" value=\"Save\"/>\r\n"
    "               <string name=\"Key\" value=\"Ctrl+S\"/>\r\n"
    "            </item>\r\n"
    "            <item>\r\n"
    "               <string name=\"Name\" value=\"Open\"/>\r\n"
    "               <list name=\"Key\" type=\"string\">\r\n"
    "                  <item value=\"Ctrl+O\"/>\r\n"
    "                  <item value=\"Alt+Shift+Pause\"/>\r\n"
    "                  <item value=\"F1\"/>\r\n"
    "               </list>\r\n"
    "            </item>\r\n"
    "         </list>\r\n"
    "      </item>\r\n"
    "      <item>\r\n"
    "         <string name=\"Name\" value=\"Edit\"/>\r\n"
    "         <list name=\"Commands\" type=\"list\">\r\n"
    "            <item>\r\n"
    "               <string name=\"Name\" value=\"Keyless\"/>\r\n"
    "            </item>\r\n"
    "            <item>\r\n"
    "               <string name=\"Name\" value=\"Undo\"/>\r\n"
    "               <string name=\"Key\" value=\"Ctrl+Z\"/>\r\n"
    "            </item>\r\n"
    "         </list>\r\n"
    "      </item>\r\n"
    "   </list>\r\n"
    "</KeyCommands>\r\n";

// Export is compared byte for byte with the fixture text. Import then reads a file written from
// that text, not the exported one, so an error made alike in both directions cannot cancel itself
// out.
TEST_F(KeyFiles, KeyExportWritesTheFixtureAndImportRestoresIt) {
  const std::string before = keys();
  // The keys of one command must stay in the order they were added, because the exported list is
  // expected in that same order.
  ASSERT_NE(before.find("File/Open=Ctrl+O;File/Open=Alt+Shift+Pause;File/Open=F1;"), std::string::npos)
      << before;
  seam_.answer = seam_.root + "out.key";
  ASSERT_TRUE(exportKeyCommandFile(m_));
  ASSERT_EQ(seam_.titles.back(), "Export Key Commands");
  const std::string written = readAll(seam_.answer);
  EXPECT_EQ(written, kKeyFixture);

  const std::string fixture = seam_.root + "fixture.key";
  writeAll(fixture, kKeyFixture);
  // This drops the keys only; the test does not define the commands again before the import. With
  // the table empty, the keys compared below can come only from the file.
  m_.clearKeyCommands();
  ASSERT_EQ(keys(), "");
  seam_.answer = fixture;
  ASSERT_TRUE(importKeyCommandFile(m_));
  EXPECT_EQ(seam_.titles.back(), "Import Key Commands");
  EXPECT_EQ(keys(), before);
  EXPECT_TRUE(seam_.alerts.empty());
}

// The keys() text that every accepted legacy case starts from. Edit comes before File and Open
// before Save, although the fixture defines File and Save first; the exported document, in
// contrast, has File first.
const char kBefore[] =
    "Edit/Undo=Ctrl+Z;File/Open=Ctrl+O;File/Open=Alt+Shift+Pause;File/Open=F1;File/Save=Ctrl+S;";

// An empty document with the root, as the attribute archive writes it.
std::string emptyDocument(const char* root) {
  // The expected text comes from the archive itself, so the macro test does not depend on how an
  // empty root is laid out.
  FMemoryStream stream;
  auto* set = new FAttributes;
  {
    // The inner block ends the archive's life before the stream is read, so the buffer is final by
    // then.
    FAttributeArchive archive(&stream, true);
    archive.writeDocument(root, *set);
  }
  set->release();
  // The length is passed explicitly because the stream buffer is bytes with a size, not a
  // terminated string.
  return std::string(reinterpret_cast<const char*>(stream.getBuffer()), size_t(stream.getSize()));
}

// The macro type is offered only once the category "Macro" exists, so the test first exports
// without a macro, cancelled by the empty answer, and then with one. Creating the macro raises the
// offered types from 1 to 2.
TEST_F(KeyFiles, MacroFilesCarryOnlyTheMacros) {
  // No category "Macro": only the key file type is offered.
  seam_.answer.clear();
  EXPECT_FALSE(exportKeyCommandFile(m_));
  EXPECT_EQ(seam_.typeCounts.back(), 1);

  GMacroCommand* macro = m_.findOrCreateMacro("Both", nullptr);
  ASSERT_NE(macro, nullptr);
  macro->addCommand("File", "Save", nullptr);
  macro->addCommand("File", "Open", nullptr);
  seam_.answer = seam_.root + "on.mac";
  ASSERT_TRUE(exportKeyCommandFile(m_));
  EXPECT_EQ(seam_.typeCounts.back(), 2);
  const std::string on = readAll(seam_.answer);
  // Position 0 means that the root opens the file with nothing before it. The missing "Categories"
  // further down shows that no ordinary commands were written along with the macros.
  EXPECT_EQ(on.find("<MacroCommands>"), 0u) << on;
  EXPECT_NE(on.find("value=\"Both\""), std::string::npos) << on;
  EXPECT_NE(on.find("value=\"Open\""), std::string::npos) << on;
  EXPECT_EQ(on.find("Categories"), std::string::npos) << on;

  // Importing it brings back the removed macro with its steps.
  m_.removeCommand("Macro", "Both");
  ASSERT_EQ(m_.findCommand("Macro", "Both"), nullptr);
  ASSERT_TRUE(importKeyCommandFile(m_));
  GCommand* back = m_.findCommand("Macro", "Both");
  ASSERT_NE(back, nullptr);
  // The kind is checked with a fatal assertion, since the static_cast below would be undefined for
  // any other command class.
  ASSERT_TRUE(back->isKindOf("GMacroCommand"));
  EXPECT_EQ(static_cast<GMacroCommand*>(back)->countCommands(), 2);

  // Macros off: an empty "MacroCommands" document.
  m_.setMacrosEnabled(false);
  // A new path, so the text read back cannot be left over from the export with macros on.
  seam_.answer = seam_.root + "off.mac";
  ASSERT_TRUE(exportKeyCommandFile(m_));
  EXPECT_EQ(readAll(seam_.answer), emptyDocument("MacroCommands"));

  // A macro file without its root reads nothing and says nothing.
  m_.setMacrosEnabled(true);
  // This is the marker line of the legacy text form. In a .key file, a text that does not fit
  // raises the "not a key commands file" alert; a .mac file must fail without one.
  writeAll(seam_.root + "bad.mac", "# Key Commands File\r\n");
  seam_.answer = seam_.root + "bad.mac";
  EXPECT_FALSE(importKeyCommandFile(m_));
  EXPECT_TRUE(seam_.alerts.empty());
  seam_.answer.clear();
  EXPECT_FALSE(importKeyCommandFile(m_));
}

// One legacy file and its expected outcome. The accepted cases hold only the lines after the
// header, while the refused ones hold the whole file.
struct LegacyCase {
  const char* what;
  const char* text;
  bool read;
  const char* alert;  // "" for none
  const char* keys;   // after the import; null: unchanged
};

// The two headers also differ in their line ends, CR LF here and a bare LF in 1.1, so both forms
// are read. The marker has to be the second line: a file with the marker as its only line is
// refused.
const char kHead10[] = "Quorvanix\r\n# Key Commands File\r\n# Version: 1.0\r\n";
const char kHead11[] = "Quorvanix\n# Key Commands File\n# Version: 1.1\n";
const char kNotKeys[] = "This is not a key commands file!";
const char kVersion[] = "Can not import this version of key commands file!";

// An import replaces the whole table as soon as one line names a known command; unknown commands
// are skipped and do not clear anything. Accepted files come first, then refused ones, which must
// leave the keys alone and raise exactly one alert.
TEST_F(KeyFiles, LegacyTextImport) {
  // In the last-line case, "Nope" is skipped, then File/Save is found, so all old keys go and only
  // File/Save=F2 remains. In the Shift+Up Arrow case, Undo is known and clears the table but gets
  // no key itself. In the taken-key case, Save receives Ctrl+S first and loses it to Undo on the
  // next line, as a key belongs to one command only.
  const std::vector<LegacyCase> cases = {
      {"1.0 plus is the pad key", "\"Edit\"  \"Undo\"  \"+\"\r\n", true, "", "Edit/Undo=Pad +;"},
      {"1.1 plus is the plain key", "\"Edit\"  \"Undo\"  \"+\"\n", true, "", "Edit/Undo=+;"},
      {"Shift with an arrow assigns nothing yet clears",
       "\"Edit\" \"Undo\" \"Shift+Up Arrow\"\r\n\"File\" \"Save\" \"Ctrl+S\"\r\n", true, "",
       "File/Save=Ctrl+S;"},
      {"a known command on the last line still clears",
       "# note\r\n\"Nope\" \"Nothing\" \"Ctrl+Q\"\r\n\"File\" \"Save\" \"F2\"", true, "",
       "File/Save=F2;"},
      {"unknown commands change nothing", "\"Nope\" \"Nothing\" \"Ctrl+Q\"\r\n", true, "",
       nullptr},
      {"an empty key removes the command's keys", "\"File\" \"Save\" \"\"\r\n", true, "", ""},
      {"a taken key moves", "\"File\" \"Save\" \"Ctrl+S\"\r\n\"Edit\" \"Undo\" \"Ctrl+S\"\r\n",
       true, "", "Edit/Undo=Ctrl+S;"},
      {"several keys of one command",
       "\"File\" \"Open\" \"Ctrl+O\"\r\n\"File\" \"Open\" \"Ctrl++\"\r\n", true, "",
       "File/Open=Ctrl+O;File/Open=Ctrl++;"},
  };
  for (const LegacyCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Picks the 1.1 header only for a text without CR LF whose name mentions 1.1, which is the
    // second case alone. The same "+" then reads as the plain key, where under 1.0 it reads as
    // "Pad +".
    const bool eleven = std::string(c.text).find("\r\n") == std::string::npos &&
                        std::string(c.what).find("1.1") != std::string::npos;
    // Each case begins from the same table. The reset brings back the keys set with
    // defineCommandKey, and the two extra keys of Open are then added by hand.
    m_.resetToDefaultKeys();
    m_.addKeyCommand("File", "Open", UKeyCode(0, 5, UKeyCode::kAlt | UKeyCode::kShift));
    m_.addKeyCommand("File", "Open", UKeyCode(0, 40, 0));
    // Fatal, because a wrong starting table would make the comparison after the import
    // meaningless.
    ASSERT_EQ(keys(), kBefore);
    seam_.answer = seam_.root + "legacy.key";
    writeAll(seam_.answer, std::string(eleven ? kHead11 : kHead10) + c.text);
    seam_.alerts.clear();
    EXPECT_EQ(importKeyCommandFile(m_), c.read);
    // A null entry means the file must not change anything, so the starting table is expected
    // again.
    EXPECT_EQ(keys(), c.keys ? c.keys : kBefore);
    EXPECT_TRUE(seam_.alerts.empty());
  }

  // The second line is judged before the version. A wrong or absent marker gives kNotKeys, while a
  // good marker with no version line, a differently worded one, or a version such as 0 or 1.2
  // gives kVersion.
  const std::vector<LegacyCase> refused = {
      {"version 1.2", "Quorvanix\r\n# Key Commands File\r\n# Version: 1.2\r\n\"File\" \"Save\" \"F2\"\r\n",
       false, kVersion, nullptr},
      {"version 0", "Quorvanix\r\n# Key Commands File\r\n# Version: 0\r\n\"File\" \"Save\" \"F2\"\r\n",
       false, kVersion, nullptr},
      {"no version line", "Quorvanix\r\n# Key Commands File\r\n", false, kVersion, nullptr},
      {"another version line", "Quorvanix\r\n# Key Commands File\r\n# Revision: 1.0\r\n", false,
       kVersion, nullptr},
      {"wrong second line", "Quorvanix\r\n# Key Command File\r\n# Version: 1.0\r\n", false,
       kNotKeys, nullptr},
      {"one line only", "# Key Commands File\r\n", false, kNotKeys, nullptr},
      {"empty file", "", false, kNotKeys, nullptr},
  };
  for (const LegacyCase& c : refused) {
    SCOPED_TRACE(c.what);
    seam_.answer = seam_.root + "legacy.key";
    writeAll(seam_.answer, c.text);
    seam_.alerts.clear();
    // The table still holds what the last accepted case left, File/Open with Ctrl+O and Ctrl++, so
    // the comparison uses a snapshot instead of kBefore.
    const std::string before = keys();
    EXPECT_FALSE(importKeyCommandFile(m_));
    EXPECT_EQ(keys(), before);
    // Fatal, so that the next line does not index an empty vector.
    ASSERT_EQ(seam_.alerts.size(), 1u);
    EXPECT_EQ(seam_.alerts[0], c.alert);
  }
}

// Checks parsing and writing together, as several spellings lead to one written form.
TEST_F(KeyFiles, KeyTextForm) {
  struct Case {
    const char* text;
    uint8_t modifiers;
    uint8_t keyNumber;
    char character;
    const char* written;
  };
  // The modifier names follow the Mac reading: "Command" sets kCtrl, "Option" sets kAlt and
  // "Control" sets kMeta, and they are written back as Ctrl, Alt and Meta. In "Ctrl++" the first
  // plus separates and the second is the key. The letter a has the number 'A' + 80 = 145, which
  // still fits the uint8_t.
  const Case cases[] = {
      {"Ctrl++", UKeyCode::kCtrl, 0, '+', "Ctrl++"},
      {"Next", 0, 8, 0, "Next"},
      {"Shift+Next", UKeyCode::kShift, 8, 0, "Shift+Next"},
      {"Command+Option+Pad +", UKeyCode::kCtrl | UKeyCode::kAlt, 35, 0, "Ctrl+Alt+Pad +"},
      {"Control+Shift+a", UKeyCode::kMeta | UKeyCode::kShift, 'A' + 80, 'a', "Meta+Shift+A"},
      {"F12", 0, 51, 0, "F12"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    UKeyCode key;
    key.parse(c.text, false);
    EXPECT_EQ(key.modifiers, c.modifiers);
    EXPECT_EQ(key.keyCode, c.keyNumber);
    // The character is compared only for a key without a number, which in this table is "Ctrl++"
    // alone.
    if (c.keyNumber == 0) {
      EXPECT_EQ(key.character, c.character);
    }
    CmText text;
    key.toString(text, false, false);
    EXPECT_STREQ(text.text(), c.written);
  }
}

// ---- Alternate sets

class KeySets : public KeyFiles {
 protected:
  // Storing a set does not create the folder, so it has to exist before any test stores one. The
  // list of notices is static and would otherwise still hold entries from the previous test.
  KeySets() {
    CreateDirectoryA(setFolder().c_str(), nullptr);
    setKeySetNotice(&KeySets::record);
    notices().clear();
  }
  // Uninstalls the recorder so that later tests do not write into this list.
  ~KeySets() override { setKeySetNotice(nullptr); }
  // Static because the notice is a plain function pointer without an object to record into.
  static std::vector<std::string>& notices() {
    static std::vector<std::string> list;
    return list;
  }
  static void record(const char* text, int milliseconds) {
    // A loaded set named a is recorded as "'a' Key Commands Loaded@1400", so one comparison covers
    // both text and duration.
    notices().push_back(std::string(text) + "@" + std::to_string(milliseconds));
  }
  // Stores the manager's state with Save on the key as the named set.
  bool storeWithSaveKey(const char* name, const char* keyText) {
    UKeyCode key;
    key.parse(keyText, false);
    // Replaces all keys of Save in the manager and does not put them back. Tests that go on to
    // load a set remove Save's keys first, so that a key found afterwards comes from the set.
    m_.removeKeyCommandsOf("File", "Save");
    m_.addKeyCommand("File", "Save", key);
    auto* set = new FAttributes;
    m_.storeState(*set);
    const bool stored = storeAlternateKeySet(name, *set);
    set->release();
    return stored;
  }
  std::string saveKey() {
    UKeyCode key;
    // An empty result means that Save has no key at all; with several keys only the first is
    // reported.
    if (!m_.firstKeyOf("File", "Save", key)) return "";
    CmText text;
    key.toString(text, false, false);
    return text.text();
  }
  // Sends the menu action through the manager as the application would. "Interpret" performs it,
  // giving 1 when a set was loaded and -1 when not; "CanInterpret" only asks.
  int toggle(const char* message = "Interpret") {
    FMessage interpret(message);
    auto* action = new GAction("Edit", "Toggle Alternate Key Commands");
    interpret.setObject("Action", action, false);
    const int answer = m_.notify(interpret);
    // The message refers to the action, so it is released only after notify has returned.
    action->release();
    return answer;
  }
  std::vector<std::string> names() {
    std::vector<CmText> list;
    listAlternateKeySets(list);
    std::vector<std::string> out;
    for (const CmText& n : list) out.push_back(n.text());
    return out;
  }
};

TEST_F(KeySets, NamesThatCannotBeFileNamesAreRefused) {
  // Covers the characters Windows forbids in file names, control characters, the empty name and
  // any "..", even inside a name such as "a..b". A single dot is allowed, as "Set 1.5" shows
  // below.
  const char* refused[] = {"a/b", "a\\b", "c:", "x*", "q?", "\"q\"", "<a", "a>", "a|b",
                           "tab\tname", "..", "a..b", "", "bell\x07"};
  auto* set = new FAttributes;
  // The set is filled, so each refusal is due to the name and not to an empty set, which is
  // refused as well.
  m_.storeState(*set);
  for (const char* name : refused) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(isValidKeySetName(name));
    EXPECT_FALSE(storeAlternateKeySet(name, *set));
  }
  EXPECT_TRUE(names().empty());
  EXPECT_FALSE(storeAlternateKeySet(nullptr, *set));
  EXPECT_TRUE(storeAlternateKeySet("Set 1.5", *set));
  // The dot in the name must not be taken for an extension: the file becomes "Set 1.5.xml" and is
  // listed as "Set 1.5".
  EXPECT_TRUE(test_files::present(setFolder() + "Set 1.5.xml"));
  EXPECT_EQ(names(), std::vector<std::string>{"Set 1.5"});
  // An empty set writes nothing.
  auto* empty = new FAttributes;
  EXPECT_FALSE(storeAlternateKeySet("Empty", *empty));
  EXPECT_FALSE(test_files::present(setFolder() + "Empty.xml"));
  empty->release();
  // Without the folder nothing is written and nothing asked.
  RemoveDirectoryA(setFolder().c_str());
  // RemoveDirectoryA removes only an empty folder, so the stored file has to go first.
  DeleteFileA((setFolder() + "Set 1.5.xml").c_str());
  RemoveDirectoryA(setFolder().c_str());
  EXPECT_FALSE(storeAlternateKeySet("Gone", *set));
  EXPECT_FALSE(test_files::present(setFolder()));
  EXPECT_TRUE(seam_.alerts.empty());
  set->release();
}

// Returning TRUE continues the enumeration and FALSE stops it at the first match. Windows without
// a framework view give null here and are passed over, as are hidden pop-ups.
BOOL CALLBACK takeShownPopup(HWND window, LPARAM out) {
  UWindow* view = UWindow::fromNative(window);
  if (!view || !view->isKindOf("UPopupWindow") || !IsWindowVisible(window)) return TRUE;
  *reinterpret_cast<UPopupWindow**>(out) = static_cast<UPopupWindow*>(view);
  return FALSE;
}

// The visible text pop-up of this thread, or null.
UPopupWindow* shownPopup() {
  UPopupWindow* found = nullptr;
  EnumThreadWindows(GetCurrentThreadId(), takeShownPopup, reinterpret_cast<LPARAM>(&found));
  return found;
}

TEST_F(KeySets, WithoutAnInstalledNoticeALoadedSetShowsATextPopup) {
  ASSERT_TRUE(storeWithSaveKey("a", "F2"));
  // Removing the recorder brings in the built-in notice. The check that no pop-up is visible yet
  // ties the one found later to the toggle.
  setKeySetNotice(nullptr);
  EXPECT_EQ(shownPopup(), nullptr);
  EXPECT_EQ(toggle(), 1);
  UPopupWindow* popup = shownPopup();
  ASSERT_NE(popup, nullptr);
  EXPECT_TRUE(popup->getStateFlags() & UPopupWindow::kAutoCloseArmed);
  EXPECT_EQ(popup->getAutoCloseDelay(), 1400);
  // Closed by hand instead of waiting for the 1400 milliseconds, so it does not stay visible for a
  // following test.
  popup->close();
}

// The index names the set the next toggle loads, and it advances with every toggle that finds a
// set file, readable or not.
TEST_F(KeySets, ThreeSetsCycleAndAnUnreadableSetIsPassedOver) {
  EXPECT_EQ(toggle("CanInterpret"), 1);
  // The command is offered even without sets, yet performing it fails and leaves the index at 0.
  EXPECT_EQ(toggle(), -1);  // no sets
  EXPECT_EQ(getAlternateKeySetIndex(), 0);
  ASSERT_TRUE(storeWithSaveKey("a", "F2"));
  ASSERT_TRUE(storeWithSaveKey("b", "F3"));
  ASSERT_TRUE(storeWithSaveKey("c", "F4"));
  // The listed order is read back and used for the expectations, so the test does not assume how
  // the folder is sorted.
  const std::vector<std::string> order = names();
  ASSERT_EQ(order.size(), 3u);
  auto keyOf = [](const std::string& name) {
    return name == "a" ? "F2" : name == "b" ? "F3" : "F4";
  };
  m_.removeKeyCommandsOf("File", "Save");
  // The index before each toggle. After the third set it is already back at 0, not at 3, so the
  // fourth toggle loads the first set again and leaves 1.
  const int expected[] = {0, 1, 2, 0};
  for (int step = 0; step < 4; ++step) {
    SCOPED_TRACE(step);
    EXPECT_EQ(getAlternateKeySetIndex(), expected[step]);
    EXPECT_EQ(toggle(), 1);
    EXPECT_EQ(saveKey(), keyOf(order[size_t(expected[step])]));
    EXPECT_EQ(notices().back(), "'" + order[size_t(expected[step])] + "' Key Commands Loaded@1400");
  }
  EXPECT_EQ(getAlternateKeySetIndex(), 1);

  // The set at the index is unreadable: the toggle fails and moves past it.
  writeAll(setFolder() + order[1] + ".xml", "not a document");
  const std::string before = saveKey();
  EXPECT_EQ(toggle(), -1);
  EXPECT_EQ(saveKey(), before);
  EXPECT_EQ(getAlternateKeySetIndex(), 2);
  EXPECT_EQ(toggle(), 1);
  EXPECT_EQ(saveKey(), keyOf(order[2]));

  // An index past the end starts again at the first file.
  setAlternateKeySetIndex(7);
  EXPECT_EQ(toggle(), 1);
  EXPECT_EQ(saveKey(), keyOf(order[0]));
  EXPECT_EQ(getAlternateKeySetIndex(), 1);
}

TEST_F(KeySets, LoadAndDeleteByListPosition) {
  ASSERT_TRUE(storeWithSaveKey("a", "F2"));
  ASSERT_TRUE(storeWithSaveKey("b", "F3"));
  // Only set files count, so this one must neither shift the list positions nor be touched by the
  // delete.
  writeAll(setFolder() + "notes.txt", "not a set");
  const std::vector<std::string> order = names();
  ASSERT_EQ(order.size(), 2u);
  m_.removeKeyCommandsOf("File", "Save");
  // With two sets the valid positions are 0 and 1, so -1 and 2 lie just outside and must leave the
  // keys as they are.
  EXPECT_FALSE(loadAlternateKeySet(-1, m_));
  EXPECT_FALSE(loadAlternateKeySet(2, m_));
  EXPECT_EQ(saveKey(), "");
  ASSERT_TRUE(loadAlternateKeySet(1, m_));
  EXPECT_EQ(saveKey(), order[1] == "a" ? "F2" : "F3");

  // A bad position is rejected before the user is asked, hence no alert.
  EXPECT_FALSE(deleteAlternateKeySet(-1));
  EXPECT_TRUE(seam_.alerts.empty());
  seam_.alertAnswer = 2;
  EXPECT_FALSE(deleteAlternateKeySet(0));
  ASSERT_EQ(seam_.alerts.size(), 1u);
  EXPECT_EQ(seam_.alerts[0], "Do you want to remove this key command set?");
  EXPECT_EQ(names().size(), 2u);
  seam_.alertAnswer = 1;
  EXPECT_TRUE(deleteAlternateKeySet(0));
  EXPECT_EQ(names(), std::vector<std::string>{order[1]});
  EXPECT_TRUE(test_files::present(setFolder() + "notes.txt"));
}

TEST_F(KeySets, ProgramSetsAreCopiedOnce) {
  // The fixture made this folder; removing it gives the state of a user who has no sets yet.
  RemoveDirectoryA(setFolder().c_str());
  // Without a program folder nothing happens.
  EXPECT_FALSE(copyAlternateKeySetsOnce());
  EXPECT_FALSE(test_files::present(setFolder()));
  const std::string program = seam_.program + "Alt_Keycommands\\";
  CreateDirectoryA(program.c_str(), nullptr);
  // The nested folder shows that the copy descends into subfolders.
  CreateDirectoryA((program + "deep\\").c_str(), nullptr);
  writeAll(program + "x.xml", "<KeyCommands/>");
  writeAll(program + "deep\\y.xml", "deeper");
  EXPECT_TRUE(copyAlternateKeySetsOnce());
  EXPECT_EQ(readAll(setFolder() + "x.xml"), "<KeyCommands/>");
  EXPECT_EQ(readAll(setFolder() + "deep\\y.xml"), "deeper");
  // Stands for a set the user has changed since the copy. A second call must report false and not
  // overwrite it with the program's file.
  writeAll(setFolder() + "x.xml", "mine");
  EXPECT_FALSE(copyAlternateKeySetsOnce());
  EXPECT_EQ(readAll(setFolder() + "x.xml"), "mine");
}

}  // namespace key_command_file_tests
