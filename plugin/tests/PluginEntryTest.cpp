/*
 * Drives startPluginInstance through its success and failure paths, with the message box, the
 * folder chooser, the plug-in factory and the host callback replaced by scripted functions. The
 * fixture installs these, empties the registry key and simulates a library load. A test then
 * writes InstallDir or scripts the chooser, starts an instance, and judges the answer by the
 * returned record, the captured boxes and hasFailedStart. The scripted functions are free
 * functions, so they share their input and results with the tests through the namespace's
 * variables.
 */
#include "plugin/PluginEntry.h"

#include "engine/Platform.h"
#include "plugin/FolderChooser.h"
#include "plugin/KzoEffectBase.h"
#include "plugin/PluginUtils.h"
#include "plugin/RegistrySettings.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <new>
#include <string>
#include <utility>
#include <vector>

namespace plugin_entry_test {

// Has to name each archive a test may create: makeFolder deletes by this list, and a name left out
// could survive from an earlier run and complete a folder meant to be partial.
const char* const kAllArchives[] = {"RX3Base.bin", "RX3System1.bin", "RX3System2.bin", "RX3System3.bin"};

std::vector<std::pair<std::string, std::string>> boxes;  // caption, text
int chooserCalls = 0;
bool chooserPicks = false;
// Not reset by SetUp, so a test that turns chooserPicks on has to set this first.
std::string chooserFolder;

// Records the box instead of opening it, so no test waits for a click. The 1 is IDOK in Windows.
int captureBox(const char* text, const char* caption, unsigned) {
  boxes.emplace_back(caption, text);
  return 1;
}

// Checks the title on each call. A cancel answers false and leaves path untouched.
bool scriptedChooser(const char* title, const char*, std::string& path) {
  ++chooserCalls;
  EXPECT_STREQ(title, "Select Rhyvex 3 content path");
  if (!chooserPicks) return false;
  path = chooserFolder;
  return true;
}

class SmallEffect : public KzoEffectBaseX {
 public:
  using KzoEffectBaseX::KzoEffectBaseX;
  void renderBlock(float**, float**, int32_t) override {}
};

KzoEffectBase* makeSmallEffect(KzoHostCallback host) { return new SmallEffect(host, 2, 0); }
// Throws from inside the factory; the exception must be turned into a null answer before it leaves
// startPluginInstance.
KzoEffectBase* runOutOfMemory(KzoHostCallback) { throw std::bad_alloc(); }

intptr_t versionAnswer = 2400;
// Answers the version query alone. With versionAnswer at 0 the host looks the same as one that
// does not know the opcode.
intptr_t KZO_CALL host(KzoEffectRecord*, int32_t opcode, int32_t, intptr_t, void*, float) {
  return opcode == kzo::host::Version ? versionAnswer : 0;
}

// Leaves exactly the listed archives in dir, whatever an earlier test or run left there. The files
// hold only a short text, which is enough for a start to succeed. ASSERT_NE here ends this helper,
// not the test that called it.
void makeFolder(const std::string& dir, std::initializer_list<const char*> files) {
  platform::createFolder(dir);
  for (const char* name : kAllArchives) std::remove((dir + "/" + name).c_str());
  for (const char* name : files) {
    std::FILE* f = std::fopen((dir + "/" + name).c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("archive", f);
    std::fclose(f);
  }
}

// Keeps the plug-in's registry key as it was and simulates one library load per test.
class PluginEntryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Has to come before the key is deleted, or the user's own value would be lost.
    hadValue_ = settings_.readString("InstallDir", savedValue_);
    platform::deleteRegistryKey(kRhyvexSettingsKey);
    boxes.clear();
    chooserCalls = 0;
    chooserPicks = false;
    versionAnswer = 2400;
    previousBox_ = platform::setMessageBoxHook(captureBox);
    previousChooser_ = setFolderChooserHook(scriptedChooser);
    previousFactory_ = setPluginFactory(makeSmallEffect);
    pluginLibraryLoaded(nullptr);
    makeFolder(full_, {"RX3Base.bin", "RX3System1.bin", "RX3System2.bin", "RX3System3.bin"});
    makeFolder(partial_, {"RX3Base.bin", "RX3System1.bin", "RX3System3.bin"});
  }
  // Deletes the key before restoring, so a value written by a test also disappears when there was
  // none to put back.
  void TearDown() override {
    pluginLibraryUnloaded();
    setPluginFactory(previousFactory_);
    setFolderChooserHook(previousChooser_);
    platform::setMessageBoxHook(previousBox_);
    platform::deleteRegistryKey(kRhyvexSettingsKey);
    if (hadValue_) settings_.writeString("InstallDir", savedValue_);
  }

  // Ends the current load and begins another, which is what lets a start succeed after a failed
  // one.
  void reloadLibrary() {
    pluginLibraryUnloaded();
    pluginLibraryLoaded(nullptr);
  }

  static void closeInstance(KzoEffectRecord* r) { r->dispatchEntry(r, kzo::op::Close, 0, 0, nullptr, 0); }

  RegistrySettings settings_{kRhyvexSettingsKey, false};
  // Tells a value that was absent from one that was there but empty.
  bool hadValue_ = false;
  std::string savedValue_;
  platform::MessageBoxHook previousBox_ = nullptr;
  FolderChooserHook previousChooser_ = nullptr;
  PluginFactory previousFactory_ = nullptr;
  // Relative to the working directory, and repeated literally in the expected messages and in
  // onlyDefaultPub.
  const std::string full_ = "rx_entry_full";
  const std::string partial_ = "rx_entry_partial";
};

TEST_F(PluginEntryTest, AFolderMissingOneArchiveShowsOneMessageAndLaterCallsAnswerNullSilently) {
  settings_.writeString("InstallDir", partial_);
  EXPECT_EQ(startPluginInstance(host), nullptr);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].first, "Rhyvex 3 Error");
  EXPECT_EQ(boxes[0].second, "The following files are missing :\n\nrx_entry_partial/RX3System2.bin\n\nPlease reinstall Rhyvex 3");
  EXPECT_TRUE(hasFailedStart());

  // Completing the folder during the same load shows that the null answer comes from the
  // remembered failure, not from another look at the disk.
  makeFolder(partial_, {"RX3Base.bin", "RX3System1.bin", "RX3System2.bin", "RX3System3.bin"});
  EXPECT_EQ(startPluginInstance(host), nullptr);  // final for this load
  EXPECT_EQ(boxes.size(), 1u);
  // The folder exists, so a missing archive leads straight to the error without asking for another
  // folder.
  EXPECT_EQ(chooserCalls, 0);

  reloadLibrary();  // the folder is fixed: the next load starts
  KzoEffectRecord* r = startPluginInstance(host);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->signature, kzo::kMagic);
  EXPECT_EQ(boxes.size(), 1u);
  closeInstance(r);
}

// SetUp has deleted the key, so the start finds no InstallDir: one box explains, the chooser runs
// once, and the chosen folder is written back to the registry.
TEST_F(PluginEntryTest, AMissingValueAsksForTheFolderAndRemembersAChosenCompleteOne) {
  chooserPicks = true;
  chooserFolder = full_;
  KzoEffectRecord* r = startPluginInstance(host);
  ASSERT_NE(r, nullptr);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].first, "Rhyvex 3 Error");
  EXPECT_EQ(boxes[0].second, "Rhyvex 3 can't find its content folder.\nPlease locate it to load the plug-in.");
  EXPECT_EQ(chooserCalls, 1);
  std::string stored;
  ASSERT_TRUE(settings_.readString("InstallDir", stored));
  EXPECT_EQ(stored, full_);
  closeInstance(r);
}

TEST_F(PluginEntryTest, AChosenFolderReplacesAnInvalidRegistryValueOnlyWhenComplete) {
  settings_.writeString("InstallDir", "rx_entry_nowhere");
  chooserPicks = true;
  chooserFolder = partial_;
  EXPECT_EQ(startPluginInstance(host), nullptr);
  std::string stored;
  settings_.readString("InstallDir", stored);
  EXPECT_EQ(stored, "rx_entry_nowhere");  // an incomplete choice is not remembered

  // The failed start above is final for its load, so the complete folder can only be tried in a
  // new one.
  reloadLibrary();
  chooserFolder = full_;
  KzoEffectRecord* r = startPluginInstance(host);
  ASSERT_NE(r, nullptr);
  settings_.readString("InstallDir", stored);
  EXPECT_EQ(stored, full_);
  closeInstance(r);
}

// Two boxes appear: the request to locate the folder, then the error. With no folder known, the
// archives are listed without a path in front.
TEST_F(PluginEntryTest, ACancelledChooserListsAllFourArchivesAndFails) {
  EXPECT_EQ(startPluginInstance(host), nullptr);
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[1].second,
            "The following files are missing :\n\nRX3Base.bin\nRX3System1.bin\nRX3System2.bin\nRX3System3.bin\n"
            "\nPlease reinstall Rhyvex 3");
  EXPECT_TRUE(hasFailedStart());
}

TEST_F(PluginEntryTest, AFolderTheSettingsNameThatIsNotThereIsNamedInBothMessages) {
  settings_.writeString("InstallDir", "rx_entry_nowhere");
  EXPECT_EQ(startPluginInstance(host), nullptr);
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].second,
            "Rhyvex 3 can't find its content folder.\nrx_entry_nowhere\nPlease locate it to load the plug-in.");
  EXPECT_EQ(boxes[1].second,
            "The following files are missing :\n\nrx_entry_nowhere/RX3Base.bin\nrx_entry_nowhere/RX3System1.bin\n"
            "rx_entry_nowhere/RX3System2.bin\nrx_entry_nowhere/RX3System3.bin\n\nPlease reinstall Rhyvex 3");
  EXPECT_TRUE(hasFailedStart());
}

TEST_F(PluginEntryTest, AHostAnsweringNoVersionGetsNullWithoutDialogAndTheFlagStaysClear) {
  // The partial folder would raise a box if it were examined, so the empty list shows that the
  // host's version is settled first.
  settings_.writeString("InstallDir", partial_);
  versionAnswer = 0;
  EXPECT_EQ(startPluginInstance(host), nullptr);
  EXPECT_TRUE(boxes.empty());
  EXPECT_FALSE(hasFailedStart());
  EXPECT_EQ(startPluginInstance(nullptr), nullptr);
}

// Unlike missing content, a memory failure is not final: the second start succeeds in the same
// load, without reloadLibrary.
TEST_F(PluginEntryTest, RunningOutOfMemoryAnswersNullAndKeepsTheFlagClear) {
  settings_.writeString("InstallDir", full_);
  setPluginFactory(runOutOfMemory);
  EXPECT_EQ(startPluginInstance(host), nullptr);
  EXPECT_FALSE(hasFailedStart());
  setPluginFactory(makeSmallEffect);
  KzoEffectRecord* r = startPluginInstance(host);
  ASSERT_NE(r, nullptr);
  closeInstance(r);
}

TEST_F(PluginEntryTest, ASecondInstanceUsesTheCachedFolder) {
  settings_.writeString("InstallDir", full_);
  KzoEffectRecord* first = startPluginInstance(host);
  ASSERT_NE(first, nullptr);
  // Points the registry at a folder that does not exist. A second start that read it again would
  // show a box, so success without one proves the cache is used.
  settings_.writeString("InstallDir", "rx_entry_nowhere");
  KzoEffectRecord* second = startPluginInstance(host);
  ASSERT_NE(second, nullptr);
  EXPECT_NE(first, second);
  EXPECT_TRUE(boxes.empty());
  std::string folder, error;
  EXPECT_TRUE(getInstallDirectory(folder, error));
  EXPECT_EQ(folder, full_);
  closeInstance(first);
  closeInstance(second);
}

// A missing value leaves folder as it was, while an invalid one is still copied out beside the
// false answer. The second call sees the new value, so the first failure was not cached.
TEST_F(PluginEntryTest, InstallDirectoryErrorsNameTheProblem) {
  std::string folder = "unchanged", error;
  EXPECT_FALSE(getInstallDirectory(folder, error));
  EXPECT_EQ(folder, "unchanged");
  EXPECT_EQ(error, "Could not find installation directory\nPlease reinstall Rhyvex 3");

  settings_.writeString("InstallDir", "rx_entry_nowhere");
  EXPECT_FALSE(getInstallDirectory(folder, error));
  EXPECT_EQ(folder, "rx_entry_nowhere");
  EXPECT_EQ(error, "The Installation directory is not valid\nrx_entry_nowhere\nPlease reinstall Rhyvex 3");
}

// Accepts one exact path, so the test also fixes how the folder and file name are joined.
bool onlyDefaultPub(const std::string& path) { return path == "rx_entry_full/default.pub"; }
bool nothingInArchives(const std::string&) { return false; }

TEST_F(PluginEntryTest, DefaultAlgorithmPathIsLookedUpInTheArchives) {
  settings_.writeString("InstallDir", full_);
  std::string path, error;
  // The fixture does not restore this hook, so the test does it at its end. Its checks are EXPECT,
  // not ASSERT, so that a failing one cannot skip the restore.
  ContentLookup previous = setContentLookup(onlyDefaultPub);
  EXPECT_TRUE(getDefaultAlgorithmPath(path, error));
  EXPECT_EQ(path, "rx_entry_full/default.pub");

  setContentLookup(nothingInArchives);
  path.clear();
  EXPECT_FALSE(getDefaultAlgorithmPath(path, error));
  EXPECT_TRUE(path.empty());
  EXPECT_EQ(error, "Could not find default algorithm\n[rx_entry_full/default.pub]\nPlease reinstall Rhyvex 3.");
  setContentLookup(previous);
}

}  // namespace plugin_entry_test
