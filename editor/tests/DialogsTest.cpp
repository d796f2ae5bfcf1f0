/*
 * Exercises the settings kept in the registry, the open and save dialogs and the hand-over to the
 * shell. The registry tests work on a real key, while most dialog tests replace the system dialog
 * with a function that copies the record it is given into a shared script and answers from that
 * script. Filters, flags and returned paths can so be compared without a window. One test opens
 * the real dialog and has a second thread cancel it.
 */
#include "editor/tests/EditorTestKit.h"

#include "editor/FileDialogs.h"
#include "engine/Platform.h"
#include "plugin/RegistrySettings.h"
#include "tools/WindowThreads.h"

#include <commdlg.h>

#include <thread>

namespace dialogstest {
using namespace edtest;

constexpr const char* kKey = "SOFTWARE\\RxEditorTest\\Settings";

class RegistryTest : public ::testing::Test {
 protected:
  // Deleted before as well as after, so values left by an aborted run cannot answer the test for
  // missing values.
  void SetUp() override { platform::deleteRegistryKey(kKey); }
  void TearDown() override { platform::deleteRegistryKey(kKey); }
  RegistrySettings settings{kKey, false};
};

// The output variable carries the default in, so a caller can preset it and use it whether or not
// the read succeeded.
TEST_F(RegistryTest, MissingValuesLeaveTheOutputUnchanged) {
  int value = 42;
  bool flag = true;
  std::string text = "default";
  EXPECT_FALSE(settings.readInt("Channels", value));
  EXPECT_FALSE(settings.readBool("Tooltip", flag));
  EXPECT_FALSE(settings.readString("LastAudioDir", text));
  EXPECT_EQ(value, 42);
  EXPECT_TRUE(flag);
  EXPECT_EQ(text, "default");
}

TEST_F(RegistryTest, BooleansReadAnyNonZeroAsTrueAndAreStoredAsZeroOrOne) {
  bool flag = false;
  ASSERT_TRUE(settings.writeInt("LMU", 7));
  EXPECT_TRUE(settings.readBool("LMU", flag));
  EXPECT_TRUE(flag);
  // Reading the entry back as an integer shows the stored number itself, which readBool would
  // hide.
  int stored = -1;
  ASSERT_TRUE(settings.writeBool("LMU", true));
  EXPECT_TRUE(settings.readInt("LMU", stored));
  EXPECT_EQ(stored, 1);
  ASSERT_TRUE(settings.writeBool("LMU", false));
  EXPECT_TRUE(settings.readInt("LMU", stored));
  EXPECT_EQ(stored, 0);
  EXPECT_TRUE(settings.readBool("LMU", flag));
  EXPECT_FALSE(flag);
}

TEST_F(RegistryTest, StringsOf259CharactersFitAnd260DoNot) {
  // 259 characters and the closing zero fill 260 bytes. One character more can still be written,
  // but the read then fails as a whole instead of returning a cut string.
  const std::string fits(259, 'a'), tooLong(260, 'b');
  std::string out = "unchanged";
  ASSERT_TRUE(settings.writeString("LastAudioDir", fits));
  EXPECT_TRUE(settings.readString("LastAudioDir", out));
  EXPECT_EQ(out, fits);
  ASSERT_TRUE(settings.writeString("LastAudioDir", tooLong));
  out = "unchanged";
  EXPECT_FALSE(settings.readString("LastAudioDir", out));
  EXPECT_EQ(out, "unchanged");
}

TEST(FileDialogs, OpenFilterListsTheCombinedEntryThenOneEntryPerExtension) {
  using namespace std::string_literals;
  // The filter holds zeros inside, so the expected text is a std::string literal with its full
  // length; as a C string it would end at the first zero.
  EXPECT_EQ(openFileFilter({"wav", "aif"}),
            "(*.wav;*.aif)\0*.wav;*.aif\0(*.wav)\0*.wav\0(*.aif)\0*.aif\0\0"s);
  EXPECT_EQ(openFileFilter({}), "()\0*.\0\0"s);
}

// What the hooked dialog saw and the name it answers with.
struct DialogScript {
  // The test sets chosen and ok; the hook fills in the rest.
  std::string chosen;
  bool ok = true;
  bool save = false;
  DWORD structSize = 0;
  DWORD flags = 0;
  DWORD filterIndex = 0;
  std::string filter;
  std::string title;
};
DialogScript script;

// Copies the record before looking at ok, so a cancelled dialog is recorded too.
BOOL scriptedDialog(OPENFILENAMEA* record, bool save) {
  script.save = save;
  script.structSize = record->lStructSize;
  script.flags = record->Flags;
  script.filterIndex = record->nFilterIndex;
  script.title = record->lpstrTitle ? record->lpstrTitle : "";
  const char* f = record->lpstrFilter;
  // The filter is a run of zero-terminated strings closed by an empty one. The loop stops at the
  // first of two zeros in a row and n + 2 keeps both: for "()\0*.\0\0" it passes the single zero
  // at 2, stops at 5 and copies 7 characters.
  size_t n = 0;
  while (f[n] || f[n + 1]) ++n;
  script.filter.assign(f, n + 2);
  if (!script.ok) return FALSE;
  // Cuts the name to nMaxFile - 1 characters and closes it with a zero, so a long script cannot
  // overrun the caller's buffer.
  lstrcpynA(record->lpstrFile, script.chosen.c_str(), int(record->nMaxFile));
  return TRUE;
}

class DialogHookTest : public ::testing::Test {
 protected:
  void SetUp() override {
    script = DialogScript();
    previous_ = setFileDialogHook(scriptedDialog);
  }
  void TearDown() override { setFileDialogHook(previous_); }
  FileDialogHook previous_ = nullptr;
};

TEST_F(DialogHookTest, SaveAppendsTheExtensionUnlessItOccursCaseSensitively) {
  using namespace std::string_literals;
  const std::pair<const char*, const char*> cases[] = {
      {"C:\\take", "C:\\take.wav"},
      {"C:\\take.wav.old", "C:\\take.wav.old"},
      {"C:\\take.WAV", "C:\\take.WAV.wav"},
  };
  for (const auto& [chosen, expected] : cases) {
    script.chosen = chosen;
    std::string path = "before";
    EXPECT_TRUE(chooseSaveFile("Save", "C:\\", "wav", path));
    EXPECT_EQ(path, expected);
  }
  // Each call overwrites the script, so these look at the record of the last case.
  EXPECT_TRUE(script.save);
  EXPECT_EQ(script.structSize, DWORD(sizeof(OPENFILENAMEA)));
  EXPECT_EQ(script.flags, DWORD(0x1804 | OFN_NOCHANGEDIR));  // the working folder stays
  EXPECT_EQ(script.filter, "(*.wav)\0*.wav\0\0"s);
}

TEST_F(DialogHookTest, OpenAnswersThePathAndCancelLeavesItUnchanged) {
  script.chosen = "C:\\loops\\kick.aif";
  std::string path = "before";
  EXPECT_TRUE(chooseOpenFile("Open", "C:\\", path, {"wav", "aif"}));
  EXPECT_EQ(path, "C:\\loops\\kick.aif");
  EXPECT_FALSE(script.save);
  EXPECT_EQ(script.filterIndex, 1u);
  EXPECT_EQ(script.title, "Open");
  EXPECT_EQ(script.flags & OFN_NOCHANGEDIR, DWORD(OFN_NOCHANGEDIR));  // the host's working folder stays
  script.ok = false;
  path = "before";
  EXPECT_FALSE(chooseOpenFile("Open", "C:\\", path, {"wav"}));
  EXPECT_EQ(path, "before");
}

TEST(FileDialogs, ShellOpenIsHandedTheTargetAndAnswersTrue) {
  // Static because a lambda without captures can use it.
  static std::string opened;
  ShellOpenHook previous = setShellOpenHook([](const char* target) { opened = target; });
  EXPECT_TRUE(openWithShell("http://example.invalid/"));
  setShellOpenHook(previous);
  EXPECT_EQ(opened, "http://example.invalid/");
}

// The real dialog: a watcher finds it by its class and cancels it. The dialog may move
// the working folder, which the other tests' content stores are relative to.
TEST(FileDialogs, RealOpenDialogIsCancelledByAWatcher) {
  char folder[MAX_PATH] = {};
  GetCurrentDirectoryA(MAX_PATH, folder);
  std::atomic<bool> found{false}, done{false};
  window_threads::makeFirstWindowCall();
  std::thread watcher([&] {
    // Runs until done, not just until the first find: a posted message is not waited for, so a
    // cancel the dialog did not act on is followed by another about 20 ms later.
    while (!done.load()) {
      // The title must be the one given to chooseOpenFile below; with another text nothing would
      // cancel the dialog and that call would keep waiting.
      if (HWND dialog = FindWindowA("#32770", "Pick a loop")) {
        found = true;
        PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
      }
      Sleep(20);
    }
  });
  std::string path = "before";
  const bool chosen = chooseOpenFile("Pick a loop", "C:\\", path, {"wav"});
  done = true;
  // The thread uses found and done by reference, so it has to end before they go out of scope.
  watcher.join();
  SetCurrentDirectoryA(folder);
  EXPECT_FALSE(chosen);
  EXPECT_TRUE(found.load());
  EXPECT_EQ(path, "before");
}

}  // namespace dialogstest
