/*
 * Runs the settings-file calls and the defaults store against real files in a temporary tree. The
 * SettingsFolders fixture stands in for both the standard folders and the alert, so a save or load
 * asks it where files live and what the user answers. Setting supplies the state, and its flags
 * make a save fail before or during the writing; the tests then compare the bytes on disk and look
 * for leftover temporary files and backups. The global defaults pool outlives the tests, so savers
 * on a test's stack are removed from it before the test ends.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "framework/base/ModalSeam.h"
#include "framework/io/Attributes.h"
#include "framework/io/Defaults.h"
#include "framework/io/FileSystem.h"
#include "framework/io/Path.h"
#include "framework/io/Registration.h"
#include "framework/io/SettingsFile.h"
#include "SettingsFixtures.h"
#include "TestFiles.h"

namespace settings_tests {

using test_files::present;
using test_files::readAll;

// Returns void because ASSERT_TRUE needs that. A failure is recorded and ends this helper alone;
// the calling test goes on.
void writeAll(const std::string& name, const std::string& bytes) {
  ASSERT_TRUE(test_files::writeAll(name, bytes)) << name;
}

// The user and program folders in a temporary tree, and an alert that answers as told.
class SettingsFolders : public ::testing::Test, public FStandardFolders, public FModalSeam {
 protected:
  void SetUp() override {
    registerFrameworkIo();
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    // The process id keeps test processes that run at the same time out of each other's tree.
    root_ = std::string(temp) + "rx_settings_" + std::to_string(GetCurrentProcessId()) + "\\";
    user_ = root_ + "user\\";
    program_ = root_ + "program\\";
    CreateDirectoryA(root_.c_str(), nullptr);
    // The user folder is not made here: a first save has to create it. Tests that write into it
    // directly create it themselves.
    CreateDirectoryA(program_.c_str(), nullptr);
    // From here on the fixture answers folder and alert requests for the whole process, until
    // TearDown takes it out again.
    FStandardFolders::install(this);
    FModalSeam::install(this);
  }
  void TearDown() override {
    // Both seams hold a pointer to this fixture, so they must be cleared before it is destroyed.
    FStandardFolders::install(nullptr);
    FModalSeam::install(nullptr);
    FNPath root(root_.c_str(), FPath::kFolder);
    FNFileSystem::instance().deleteFolder(&root, true);
  }
  bool getFolder(int location, CmTextBase& out) override {
    // Location 3 is the program folder; each other number gives the user folder.
    out.assign(location == 3 ? program_.c_str() : user_.c_str());
    return true;
  }
  int askAlert(const char* text, const char* button1, const char* button2, const char* button3,
               bool*) override {
    // Questions and button labels are kept so that a test can check both that it was asked and
    // what it was asked. A missing button is noted as "-".
    questions_.push_back(text);
    buttons_.push_back(std::string(button1 ? button1 : "-") + "/" + (button2 ? button2 : "-") +
                       "/" + (button3 ? button3 : "-"));
    return answer_;
  }
  std::string root_, user_, program_;
  std::vector<std::string> questions_;
  std::vector<std::string> buttons_;
  int answer_ = 1;  // the button's number
};

// A settings object with one value; it can refuse to store, or carry an object that refuses
// while the document is being written.
class Setting : public CmObject {
 public:
  // Refuses when it is itself stored. Setting::storeState has returned true by then, so the save
  // fails after the writing of the document has begun.
  class Refuser : public CmObject {
   public:
    bool storeState(FAttributeStore&) override { return false; }
  };
  bool storeState(FAttributeStore& attributes) override {
    if (refuse) return false;
    attributes.setStringRef("Value", value.c_str());
    // The new object is handed over with true and not released here, as the set owns it from then
    // on.
    if (failMidWrite) attributes.setObject("Broken", new Refuser, true);
    return true;
  }
  bool restoreState(FAttributeStore& attributes) override {
    CmText text;
    // Returning before the assignment keeps the earlier value, which the tests for missing files
    // and damaged ones rely on.
    if (!attributes.getString("Value", text)) return false;
    value = text.text();
    return true;
  }
  bool readBinary(FObjectArchive& archive) override {
    CmText text;
    if (!text.readFromStream(*archive.getStream())) return false;
    value = text.text();
    return true;
  }
  bool writeBinary(FObjectArchive& archive) override {
    return !refuse && CmText(value.c_str()).writeToStream(*archive.getStream());
  }
  std::string value = "default";
  bool refuse = false;
  bool failMidWrite = false;
};

TEST_F(SettingsFolders, SaveKeepsABackupOnlyWhileWriting) {
  Setting setting;
  setting.value = "first";
  EXPECT_TRUE(saveSettingsFile("Prefs", "Prefs", &setting, true));
  EXPECT_TRUE(questions_.empty()) << "nothing to replace yet";
  setting.value = "second";
  // With a file in place and true as the last argument, the save asks first; answer_ is 1, so it
  // goes ahead.
  EXPECT_TRUE(saveSettingsFile("Prefs", "Prefs", &setting, true));
  ASSERT_EQ(questions_.size(), 1u);
  EXPECT_EQ(questions_[0], "Do you want to replace Prefs?");
  EXPECT_EQ(buttons_[0], "Replace/Cancel/-");
  EXPECT_FALSE(present(user_ + "Prefs_old.xml"));
  EXPECT_FALSE(present(user_ + "~Prefs.xml.tmp"));
  Setting loaded;
  EXPECT_TRUE(loadSettingsFile("Prefs", "Prefs", &loaded));
  EXPECT_EQ(loaded.value, "second");
  EXPECT_TRUE(settingsFileExists("Prefs"));

  // Three saves that must not succeed follow: declined by the user, refused before writing, and
  // failed while writing. Each must leave exactly these bytes.
  const std::string before = readAll(user_ + "Prefs.xml");
  answer_ = 2;  // "Cancel"
  setting.value = "declined";
  EXPECT_FALSE(saveSettingsFile("Prefs", "Prefs", &setting, true));
  answer_ = 1;  // "Replace"
  setting.refuse = true;
  // False as the last argument skips the question, so the failure can come from the object alone.
  EXPECT_FALSE(saveSettingsFile("Prefs", "Prefs", &setting, false));
  setting.refuse = false;
  setting.failMidWrite = true;
  EXPECT_FALSE(saveSettingsFile("Prefs", "Prefs", &setting, false));
  EXPECT_EQ(readAll(user_ + "Prefs.xml"), before) << "the old file is byte-identical";
  EXPECT_FALSE(present(user_ + "Prefs_old.xml"));
  EXPECT_FALSE(present(user_ + "~Prefs.xml.tmp"));

  // With the backup name taken by a folder, the rename to it fails: a failed save still
  // leaves the old file, a good one still replaces it.
  CreateDirectoryA((user_ + "Prefs_old.xml").c_str(), nullptr);
  // failMidWrite is still set from above, so this save fails in the writing while the backup's
  // name is also blocked.
  EXPECT_FALSE(saveSettingsFile("Prefs", "Prefs", &setting, false));
  EXPECT_EQ(readAll(user_ + "Prefs.xml"), before);
  setting.failMidWrite = false;
  setting.value = "third";
  EXPECT_TRUE(saveSettingsFile("Prefs", "Prefs", &setting, false));
  EXPECT_TRUE(loadSettingsFile("Prefs", "Prefs", &loaded));
  EXPECT_EQ(loaded.value, "third");
  RemoveDirectoryA((user_ + "Prefs_old.xml").c_str());

  EXPECT_TRUE(deleteSettingsFile("Prefs"));
  EXPECT_FALSE(settingsFileExists("Prefs"));
}

TEST_F(SettingsFolders, ReadsFallBackToTheProgramFolder) {
  Setting shipped;
  shipped.value = "factory";
  EXPECT_TRUE(saveSettingsFile("Layout", "Layout", &shipped, false));
  // Saving and then moving the file gives the program folder a well-formed document and leaves the
  // user folder without one.
  MoveFileA((user_ + "Layout.xml").c_str(), (program_ + "Layout.xml").c_str());
  const std::string factory = readAll(program_ + "Layout.xml");

  Setting loaded;
  EXPECT_TRUE(loadSettingsFile("Layout", "Layout", &loaded));
  EXPECT_EQ(loaded.value, "factory");
  Setting mine;
  mine.value = "mine";
  // Asking is switched on, yet no question comes: the save looks for an earlier file in the user
  // folder, and that has none.
  EXPECT_TRUE(saveSettingsFile("Layout", "Layout", &mine, true));
  EXPECT_TRUE(questions_.empty()) << "the program folder's file is not replaced";
  EXPECT_EQ(readAll(program_ + "Layout.xml"), factory);
  EXPECT_TRUE(loadSettingsFile("Layout", "Layout", &loaded));
  EXPECT_EQ(loaded.value, "mine") << "the user's copy wins";

  Setting untouched;
  EXPECT_FALSE(loadSettingsFile("Missing", "Missing", &untouched));
  EXPECT_EQ(untouched.value, "default");
  FAttributes set;
  EXPECT_TRUE(loadAttributesFromSettingsFile("Layout", "Layout", set));
  CmText value;
  EXPECT_TRUE(set.getString("Value", value));
  EXPECT_STREQ(value.text(), "mine");
}

// A class that is not attribute data.
CmObject* makePath() { return new FNPath("C:\\x.txt", FPath::kFile); }

// A binary settings file makes only the classes its reader expects: attribute data unless the
// caller names more.
TEST_F(SettingsFolders, BinarySettingsMakeOnlyTheClassesTheReaderAllows) {
  settings_fixtures::ObjectHolder holder(&makePath);
  ASSERT_TRUE(saveBinarySettingsFile("Paths", &holder));
  settings_fixtures::ObjectHolder plain(&makePath);
  // The load succeeds although the path object is left out; made tells the two outcomes apart.
  EXPECT_TRUE(loadBinarySettingsFile("Paths", &plain));
  EXPECT_FALSE(plain.made);
  static const char* const kPaths[] = {"FNPath", nullptr};
  settings_fixtures::ObjectHolder allowed(&makePath);
  EXPECT_TRUE(loadBinarySettingsFile("Paths", &allowed, kPaths));
  EXPECT_TRUE(allowed.made);
  deleteBinarySettingsFile("Paths");
}

TEST_F(SettingsFolders, BinarySettingsRoundTripAndFailuresKeepTheOldFile) {
  Setting setting;
  setting.value = "binary state";
  EXPECT_TRUE(saveBinarySettingsFile("Cache", &setting));
  EXPECT_TRUE(binarySettingsFileExists("Cache"));
  Setting loaded;
  EXPECT_TRUE(loadBinarySettingsFile("Cache", &loaded));
  EXPECT_EQ(loaded.value, "binary state");
  const std::string before = readAll(user_ + "Cache.bin");
  setting.refuse = true;
  // The object refuses before it writes a byte. The old file must stay and the temporary one must
  // be gone.
  EXPECT_FALSE(saveBinarySettingsFile("Cache", &setting));
  EXPECT_EQ(readAll(user_ + "Cache.bin"), before);
  EXPECT_FALSE(present(user_ + "~Cache.bin.tmp"));
  EXPECT_TRUE(deleteBinarySettingsFile("Cache"));
  EXPECT_FALSE(loadBinarySettingsFile("Cache", &loaded));
}

// The new file takes the old one's place in one step: when that step fails, the old file is
// still there, whole, and nothing else is left behind.
TEST_F(SettingsFolders, ASaveWhoseReplaceFailsLeavesTheOldFileWhole) {
  Setting setting;
  setting.value = "kept";
  ASSERT_TRUE(saveSettingsFile("Prefs", "Prefs", &setting, false));
  ASSERT_TRUE(saveBinarySettingsFile("Cache", &setting));
  const std::string xml = readAll(user_ + "Prefs.xml");
  const std::string bin = readAll(user_ + "Cache.bin");
  // If this value turned up in a later read, a failed save would have reached the file.
  setting.value = "lost";
  {
    // Replacing fails for as long as this object lives, so both saves belong inside the block and
    // the reads after it.
    test_files::FailingReplace failing;
    EXPECT_FALSE(saveSettingsFile("Prefs", "Prefs", &setting, false));
    EXPECT_EQ(failing.calls(), 1) << "one step, no rename to a backup first";
    EXPECT_EQ(failing.lastTarget(), user_ + "Prefs.xml");
    EXPECT_FALSE(saveBinarySettingsFile("Cache", &setting));
    // The count runs on over both saves: one attempt for the XML file and one for the binary file,
    // with no second try.
    EXPECT_EQ(failing.calls(), 2);
    EXPECT_EQ(failing.lastTarget(), user_ + "Cache.bin");
  }
  EXPECT_EQ(readAll(user_ + "Prefs.xml"), xml);
  EXPECT_EQ(readAll(user_ + "Cache.bin"), bin);
  for (const char* left : {"~Prefs.xml.tmp", "Prefs_old.xml", "~Cache.bin.tmp"})
    EXPECT_FALSE(present(user_ + left)) << left;
  Setting loaded;
  EXPECT_TRUE(loadSettingsFile("Prefs", "Prefs", &loaded));
  EXPECT_EQ(loaded.value, "kept");
}

// Lets the first half of each block through, then fails it as a full disk would.
int64_t halfThenDiskFull(int64_t, int64_t count, uint32_t* error) {
  *error = ERROR_DISK_FULL;
  // The return value is the number of bytes let through, so a block of 1000 bytes stops after 500
  // with the error already set.
  return count / 2;
}

// A save of bytes in one piece: the new file replaces an earlier one whole; a write that fails
// half-way, a target that cannot be replaced or a folder that cannot be made leave the earlier
// file as it was, nothing beside it, and the system's reason.
TEST_F(SettingsFolders, ASaveInOnePieceReplacesWholeOrKeepsTheEarlierFile) {
  CreateDirectoryA(user_.c_str(), nullptr);
  const std::string target = user_ + "Saved.bin";
  // The new content is written under this name beside the target first, so a leftover would show
  // that a failed save did not clean up.
  const std::string replacement = user_ + "~Saved.bin.tmp";
  std::string bytes(200000, '\0');
  // i * 7 alone repeats every 256 bytes, which could hide a block written twice or in the wrong
  // place. Adding i / 300 shifts the pattern along the file: byte 300 is 2100 + 1 = 2101, kept as
  // 53.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = char(i * 7 + i / 300);
  FNPath path(target.c_str(), FPath::kFile);
  FNFileSystem& files = FNFileSystem::instance();
  // The earlier file is 100000 bytes longer than the new one, so writing over it in place would
  // leave a tail of x behind.
  writeAll(target, std::string(300000, 'x'));
  // A value no call has set, to show that a successful save resets the error to 0.
  uint32_t error = 77;
  EXPECT_TRUE(saveFileReplacing(files, path, bytes.data(), int64_t(bytes.size()), &error));
  EXPECT_EQ(error, 0u);
  EXPECT_TRUE(readAll(target) == bytes) << "nothing of the longer earlier file";
  EXPECT_FALSE(present(replacement));

  const std::string other(1000, 'o');
  {
    // The seam stays in force until it is set again, so the previous one is put back before the
    // next save.
    const FWriteSeam previous = setWriteSeam(&halfThenDiskFull);
    EXPECT_FALSE(saveFileReplacing(files, path, other.data(), int64_t(other.size()), &error));
    setWriteSeam(previous);
  }
  EXPECT_EQ(error, uint32_t(ERROR_DISK_FULL));
  EXPECT_TRUE(readAll(target) == bytes) << "the earlier file, whole";
  EXPECT_FALSE(present(replacement));

  // The handle shares reading but not deletion, so Windows does not let the target be replaced
  // while it is open. The new file can still be written beside it, and the failure comes at the
  // last step.
  HANDLE held = CreateFileA(target.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  EXPECT_FALSE(saveFileReplacing(files, path, other.data(), int64_t(other.size()), &error));
  // Closed before the checks, so that a failed one cannot leave the handle open and keep TearDown
  // from deleting the tree.
  CloseHandle(held);
  EXPECT_EQ(error, uint32_t(ERROR_ACCESS_DENIED)) << "another program holds the target open";
  EXPECT_TRUE(readAll(target) == bytes) << "the earlier file, whole";
  EXPECT_FALSE(present(replacement));

  // The path treats the file Saved.bin as a folder, which cannot be created because a file has
  // that name.
  FNPath inside((target + "\\inside\\x.bin").c_str(), FPath::kFile);
  // The error still holds the access-denied code of the step before, which would satisfy the check
  // below without a new reason.
  error = 0;
  EXPECT_FALSE(saveFileReplacing(files, inside, other.data(), int64_t(other.size()), &error));
  EXPECT_NE(error, 0u) << "a folder that cannot be made has a reason too";
  EXPECT_TRUE(readAll(target) == bytes) << "the earlier file, whole";
}

// A settings file that does not read whole: what came before the damage is taken, a copy of
// the file is kept beside it once (a second read of the same file makes no second copy, another
// damaged file the next number), and a missing or empty file is no damage.
TEST_F(SettingsFolders, ADamagedSettingsFileIsKeptAndWhatWasReadIsTaken) {
  CreateDirectoryA(user_.c_str(), nullptr);
  const std::string whole = "<Prefs>\r\n   <string name=\"Value\" value=\"before the cut\"/>\r\n"
                            "   <string name=\"Other\" value=\"after\"/>\r\n</Prefs>\r\n";
  // Keeps the text up to "Oth", inside the second element's name. The first element is complete,
  // so its value is still taken.
  const std::string cut = whole.substr(0, whole.find("Other") + 3);
  std::string noise(700, '\0');
  // Computed, not random, so each run reads the same bytes. The first is 17, a control character
  // and not the "<" that a document starts with.
  for (size_t i = 0; i < noise.size(); ++i) noise[i] = char((i * 131 + 17) ^ (i >> 3));
  struct Case {
    const char* what;
    std::string bytes;
    FSettingsRead read;
    const char* value;  // what the object holds afterwards
    const char* kept;   // the copy's name; empty: none
  };
  // The order matters: the cases share one folder and the copies of earlier ones stay. "cut" read
  // twice keeps one copy, and each new damaged content then takes the next number, 2, 3 and 4.
  const Case cases[] = {
      {"whole", whole, FSettingsRead::kRead, "before the cut", ""},
      {"cut", cut, FSettingsRead::kDamaged, "before the cut", "Prefs (damaged).xml"},
      {"cut, read again", cut, FSettingsRead::kDamaged, "before the cut", "Prefs (damaged).xml"},
      {"cut between elements", whole.substr(0, whole.find("   <string name=\"Other\"")), FSettingsRead::kDamaged,
       "before the cut", "Prefs (damaged 2).xml"},
      {"random bytes", noise, FSettingsRead::kDamaged, "default", "Prefs (damaged 3).xml"},
      {"text without the root", "no settings here", FSettingsRead::kDamaged, "default", "Prefs (damaged 4).xml"},
      {"empty", "", FSettingsRead::kMissing, "default", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    writeAll(user_ + "Prefs.xml", c.bytes);
    Setting setting;
    // Starts with text so that a read without damage has to clear it, not just leave it alone.
    CmText kept("unchanged");
    EXPECT_EQ(loadSettingsFileKeepingDamaged("Prefs", "Prefs", &setting, &kept), c.read);
    EXPECT_EQ(setting.value, c.value);
    EXPECT_EQ(std::string(kept.text()), *c.kept ? user_ + c.kept : std::string());
    if (*c.kept) {
      EXPECT_EQ(readAll(user_ + c.kept), c.bytes);
    }
  }
  // Four different damaged contents were read, so a fifth copy would mean that one of them was
  // kept twice.
  EXPECT_FALSE(present(user_ + "Prefs (damaged 5).xml"));
  EXPECT_TRUE(questions_.empty()) << "the caller tells the user";
  DeleteFileA((user_ + "Prefs.xml").c_str());
  Setting setting;
  // The caller may pass null when it does not need the copy's name.
  EXPECT_EQ(loadSettingsFileKeepingDamaged("Prefs", "Prefs", &setting, nullptr), FSettingsRead::kMissing);
}

// A save of an earlier version that stopped after moving N.xml to N_old.xml left only the
// backup: reading finds it, and the next save replaces it.
TEST_F(SettingsFolders, ReadsTheBackupWhenTheFileIsMissing) {
  Setting setting;
  setting.value = "backed up";
  ASSERT_TRUE(saveSettingsFile("Prefs", "Prefs", &setting, false));
  // Builds the state of an interrupted save: no Prefs.xml, and the whole document under the
  // backup's name.
  ASSERT_TRUE(MoveFileA((user_ + "Prefs.xml").c_str(), (user_ + "Prefs_old.xml").c_str()));
  // An empty file in the program folder; a reader that turned to it before the backup would not
  // get "backed up".
  writeAll(program_ + "Prefs.xml", "");
  Setting loaded;
  EXPECT_TRUE(loadSettingsFile("Prefs", "Prefs", &loaded));
  EXPECT_EQ(loaded.value, "backed up") << "the user's backup before the program's file";
  setting.value = "new";
  EXPECT_TRUE(saveSettingsFile("Prefs", "Prefs", &setting, false));
  EXPECT_FALSE(present(user_ + "Prefs_old.xml")) << "no backup left after a save";
  EXPECT_TRUE(loadSettingsFile("Prefs", "Prefs", &loaded));
  EXPECT_EQ(loaded.value, "new");
}

// ---- The defaults store -------------------------------------------------------------------

class GRecentDocumentPaths : public CmObject {
 public:
  // The pool stores a saver's state under this name, as the "AutoSavers" member of the expected
  // document below shows.
  const char* getClassName() const override { return "GRecentDocumentPaths"; }
  bool storeState(FAttributeStore& attributes) override {
    // An empty path is left out, which is why the worked example shows this saver's member without
    // content.
    if (!last.empty()) attributes.setStringRef("Last", last.c_str());
    return true;
  }
  bool restoreState(FAttributeStore& attributes) override {
    CmText text;
    if (attributes.getString("Last", text)) last = text.text();
    ++restored;
    return true;
  }
  std::string last;
  int restored = 0;
};

// The callbacks are plain functions without a context argument, so they count in globals, which a
// test must reset before use.
int startups = 0;
int saves = 0;
void countStartup() { ++startups; }
void countSave() { ++saves; }

TEST_F(SettingsFolders, DefaultsFileMatchesTheWorkedExample) {
  FDefaultPool& pool = FDefaultPool::global();
  // The pool is global and may hold groups from other tests; restoring from an empty set drops
  // them. The set is given up through release(), hence the custom deleter, and lives until the
  // call is done.
  pool.restoreState(*std::unique_ptr<FAttributes, void (*)(FAttributes*)>(
      new FAttributes, [](FAttributes* s) { s->release(); }));
  GRecentDocumentPaths recent;
  pool.addAutoSaver(&recent);
  FDefaults* application = pool.getGroup("GApplication", 0, true);
  ASSERT_NE(application, nullptr);
  // Given out of order: stored sorted by name.
  application->initInt("Usage Profile", 0);
  application->initInt("Auto Save State", 0);
  application->initInt("Startup Action", 0);
  application->initInt("Auto Save Interval", 600000);
  // A group without values does not appear in the expected document below, so empty groups are not
  // written.
  pool.getGroup("Empty Group", 0, true);
  // The savers have not received their stored state yet, and a save now would write what they hold
  // in its place.
  EXPECT_FALSE(pool.save(false)) << "not ready before the auto-savers are restored";
  EXPECT_FALSE(present(user_ + "Defaults.xml"));
  pool.restoreAutoSavers();
  EXPECT_TRUE(pool.save(false));
  const std::string expected =
      "<Defaults>\r\n"
      "   <list name=\"Entries\" type=\"list\">\r\n"
      "      <item>\r\n"
      "         <string name=\"Group\" value=\"GApplication\"/>\r\n"
      "         <member name=\"Values\">\r\n"
      "            <int name=\"Auto Save Interval\" value=\"600000\"/>\r\n"
      "            <int name=\"Auto Save State\" value=\"0\"/>\r\n"
      "            <int name=\"Startup Action\" value=\"0\"/>\r\n"
      "            <int name=\"Usage Profile\" value=\"0\"/>\r\n"
      "         </member>\r\n"
      "      </item>\r\n"
      "   </list>\r\n"
      "   <member name=\"AutoSavers\">\r\n"
      "      <member name=\"GRecentDocumentPaths\">\r\n"
      "      </member>\r\n"
      "   </member>\r\n"
      "</Defaults>\r\n";
  // The whole text is compared, so indentation, CRLF line ends, element names and order are part
  // of the format that must not change.
  EXPECT_EQ(readAll(user_ + "Defaults.xml"), expected);
  // recent lives on this test's stack while the pool lives on, so the pool must not keep a pointer
  // to it.
  pool.removeAutoSaver(&recent);
}

TEST(Defaults, GroupsValuesAndVersions) {
  FDefaultPool* pool = static_cast<FDefaultPool*>(new FDefaultPool);
  FDefaults* group = pool->getGroup("X", 1, true);
  ASSERT_NE(group, nullptr);
  group->setInt("a", 5);
  // The init calls set a value just where none exists: "a" is already 5, so 9 is not taken and the
  // result is false. The new name "f" below gives true.
  EXPECT_FALSE(group->initInt("a", 9));
  EXPECT_EQ(group->getIntValue("a"), 5);
  EXPECT_TRUE(group->initFloat("f", 1.5));
  EXPECT_EQ(group->getFloatValue("f"), 1.5);
  group->setString("s", "42");
  int32_t number = 0;
  EXPECT_TRUE(group->getInt("s", number)) << "a string read as an integer";
  EXPECT_EQ(number, 42);
  group->setObject("o", new FAttributes);
  EXPECT_NE(group->getObject("o", "FAttributes"), nullptr);
  // The second argument is the class the caller expects; an object of another class comes back as
  // null.
  EXPECT_EQ(group->getObject("o", "FPath"), nullptr);
  // Setting null takes the object out.
  group->setObject("o", nullptr);
  EXPECT_EQ(group->getObject("o"), nullptr);
  EXPECT_TRUE(group->remove("s"));
  EXPECT_FALSE(group->remove("s"));
  EXPECT_EQ(pool->getGroup("x", 1, false), group) << "names compare under the default mode";

  // The same name with another version replaces the group, so the count stays 1. The pointer to
  // the old group is not used after this line.
  FDefaults* newer = pool->getGroup("X", 2, true);
  EXPECT_NE(newer, nullptr);
  EXPECT_TRUE(newer->isEmpty()) << "the old version's data is discarded";
  EXPECT_EQ(pool->getGroupCount(), 1);
  EXPECT_EQ(pool->getGroup("", 0, true), nullptr);
  int32_t value = 0;
  // A null group name is answered with false, like a value that is not there.
  EXPECT_FALSE(pool->getInt(nullptr, "a", value));
  EXPECT_TRUE(pool->removeGroup("X", 2));
  // release() returns the references that remain; 0 shows that no group still holds the pool.
  EXPECT_EQ(pool->release(), 0);
}

TEST_F(SettingsFolders, DefaultsRoundTripWithAutoSaversAndCallbacks) {
  // The callbacks belong to the class and not to one pool, so those of earlier tests are cleared
  // first, and these again at the end.
  FDefaultPool::clearCallbacks();
  FDefaultPool::addStartupCallback(&countStartup);
  FDefaultPool::addSaveCallback(&countSave);
  startups = saves = 0;

  auto* pool = new FDefaultPool;
  GRecentDocumentPaths recent;
  recent.last = "C:\\song.rxp";
  pool->addAutoSaver(&recent);
  FDefaults* cache = pool->getGroup("Module Cache", 3, true);
  cache->setInt("Count", 7);
  cache->setInt("Scratch", 1, 1);  // not archived
  pool->getGroup("Tempo", 0, true)->setFloat("BPM", 120.5);
  // saveFile works without restoreAutoSavers having been called, unlike save(). It writes the file
  // in the user folder that global.load() reads below.
  EXPECT_TRUE(pool->saveFile("Defaults", "Defaults"));
  EXPECT_EQ(pool->release(), 0);

  FDefaultPool& global = FDefaultPool::global();
  // Loading replaces what the pool held, so this group must be gone afterwards. The lookup that
  // checks it passes false, as true would create the group again.
  global.getGroup("Created Before Load", 0, true)->setInt("gone", 1);
  GRecentDocumentPaths restored;
  ASSERT_TRUE(global.load());
  EXPECT_EQ(global.getGroup("Created Before Load", 0, false), nullptr);
  FDefaults* back = global.getGroup("Module Cache", 3, false);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->getIntValue("Count"), 7);
  int32_t scratch = 0;
  EXPECT_FALSE(back->getInt("Scratch", scratch)) << "not archived";
  double bpm = 0;
  EXPECT_TRUE(global.getFloat("Tempo", "BPM", bpm));
  EXPECT_EQ(bpm, 120.5);
  // The file holds version 3. Asking for version 4 gives a new, empty group, and getIntValue
  // returns 0 for a name it lacks.
  EXPECT_EQ(global.getGroup("Module Cache", 4, true)->getIntValue("Count"), 0)
      << "a version change discards the group";

  // The saver is added after the load, so the pool has to keep the loaded state until
  // restoreAutoSavers hands it over.
  global.addAutoSaver(&restored);
  global.restoreAutoSavers();
  EXPECT_EQ(restored.last, "C:\\song.rxp");
  EXPECT_EQ(startups, 1);
  EXPECT_TRUE(global.save(true));
  EXPECT_EQ(saves, 1);
  EXPECT_FALSE(present(user_ + "Defaults_old.xml"));

  // Default paths live in the same store.
  FNPath folder("C:\\Samples\\Kicks", FPath::kFolder);
  folder.storeDefault("Global Default");
  FNPath path(FPath::kFile);
  path.setFlags(1);
  // The stored text is split anew for a path of the file kind: the last part, "Kicks", becomes the
  // name and the rest the folder.
  EXPECT_TRUE(path.restoreDefault("Global Default"));
  EXPECT_STREQ(path.folderText(), "C:\\Samples\\");
  EXPECT_STREQ(path.getName(), "Kicks");
  EXPECT_TRUE(path.isFile()) << "kind and flags stay";
  EXPECT_EQ(path.getFlags(), 1);
  EXPECT_FALSE(path.restoreDefault("No Such Key"));
  global.removeAutoSaver(&restored);
  FDefaultPool::clearCallbacks();
}

}  // namespace settings_tests
