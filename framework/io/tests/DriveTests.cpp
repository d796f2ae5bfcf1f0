/*
 * Tests the file system's drive functions and the logic around its file dialogs, without a user.
 * Device messages are sent straight to the hidden volume window, and the resulting messages are
 * collected by inboxes after a dispatch. For the dialogs a modal seam stands in for the system: a
 * test sets the answer, calls the file system and then checks both the returned path and what the
 * seam was offered. The remembered folders live in the global defaults pool, so a dialog's choice
 * affects the dialogs after it.
 */
#include <gtest/gtest.h>

#include <windows.h>
#include <dbt.h>

#include <string>
#include <vector>

#include "TempSettingsFolders.h"
#include "framework/base/Arrays.h"
#include "framework/io/Defaults.h"
#include "framework/io/FileSystem.h"
#include "framework/io/FileType.h"
#include "framework/io/Message.h"
#include "framework/io/Messenger.h"

namespace drive_tests {

// Turns each message into a line of text: the name alone, or the name, a space and the root path
// when the message carries one, as in "VolMount D:".
class VolumeInbox : public CmObject {
 public:
  int notify(FMessage& message) override {
    std::string entry = message.getName();
    if (auto* root = message.getObject("kRootPath")) {
      CmText text;
      static_cast<FPath*>(root)->getFullPath(text);
      entry += std::string(" ") + text.text();
    }
    got.push_back(entry);
    return 1;
  }
  std::vector<std::string> got;
};

// Builds the broadcast structure on the stack. That works because SendMessageA returns only after
// the window has handled the message; a posted message would be left with a dangling pointer.
void sendVolumeEvent(void* window, WPARAM event, DWORD type, DWORD mask, WORD flags) {
  DEV_BROADCAST_VOLUME volume{};
  volume.dbcv_size = sizeof volume;
  volume.dbcv_devicetype = type;
  volume.dbcv_unitmask = mask;
  volume.dbcv_flags = flags;
  SendMessageA(static_cast<HWND>(window), WM_DEVICECHANGE, event, LPARAM(&volume));
}

// Five events are sent and two messages are expected: only a volume event with the media flag, for
// an arrival or a completed removal, gets through.
TEST(VolumeWindow, AMediaEventPostsVolMountWithTheDriveRootToEveryReceiver) {
  FNFileSystem& files = FNFileSystem::instance();
  VolumeInbox first, second;
  files.addVolumeReceiver(&first);
  files.addVolumeReceiver(&second);
  void* window = files.getVolumeWindow();
  ASSERT_NE(window, nullptr);
  char className[32] = {};
  GetClassNameA(static_cast<HWND>(window), className, sizeof className);
  EXPECT_STREQ(className, "QuorvanixDevWnd");

  // Bit 0 of the mask is drive A, so 0x18 has bits 3 and 4 set. One message comes of it, for the
  // lowest drive, D.
  sendVolumeEvent(window, DBT_DEVICEARRIVAL, DBT_DEVTYP_VOLUME, 0x18, DBTF_MEDIA);  // D and E
  sendVolumeEvent(window, DBT_DEVICEARRIVAL, DBT_DEVTYP_VOLUME, 0x20, 0);  // no medium: a stick
  sendVolumeEvent(window, DBT_DEVICEARRIVAL, DBT_DEVTYP_PORT, 0x20, DBTF_MEDIA);
  // 0x4 is bit 2, drive C. The query that follows names the same drive but only asks whether
  // removal is allowed, so it gives no second unmount.
  sendVolumeEvent(window, DBT_DEVICEREMOVECOMPLETE, DBT_DEVTYP_VOLUME, 0x4, DBTF_MEDIA);
  sendVolumeEvent(window, DBT_DEVICEQUERYREMOVE, DBT_DEVTYP_VOLUME, 0x4, DBTF_MEDIA);
  // The events only queue their messages; the inboxes are read after this dispatch has delivered
  // them.
  FMessenger::instance()->dispatch();
  const std::vector<std::string> expected{"VolMount D:", "VolUnmount C:"};
  EXPECT_EQ(first.got, expected);
  EXPECT_EQ(second.got, expected);

  EXPECT_FALSE(files.postVolumeMessage("VolOther", nullptr));
  files.removeVolumeReceiver(&first);
  EXPECT_EQ(files.getVolumeWindow(), window);
  // The window lives as long as there is a receiver: it survived the first removal and goes with
  // the last one.
  files.removeVolumeReceiver(&second);
  EXPECT_EQ(files.getVolumeWindow(), nullptr);
  EXPECT_FALSE(IsWindow(static_cast<HWND>(window)));
  files.addVolumeReceiver(&first);
  EXPECT_NE(files.getVolumeWindow(), nullptr) << "a new window for a new receiver";
  files.removeVolumeReceiver(&first);
}

TEST(Drives, KindsNamesAndLabels) {
  FNFileSystem& files = FNFileSystem::instance();
  EXPECT_EQ(files.getDriveTypeName(0x10), nullptr);
  EXPECT_STREQ(files.getDriveTypeName(0x02), "Harddisk");
  CmArray drives;
  // The array owns the collected drives and lets go of them when it is destroyed.
  drives.setOwnership(CmContainer::kOwning);
  ASSERT_TRUE(files.collectDrives(drives, kDriveAll));
  ASSERT_GT(drives.getCount(), 0);
  FNPath system("C:\\", FPath::kFolder);
  EXPECT_NE(files.getDriveTypeFlags(&system), 0u);
  CmText name;
  EXPECT_TRUE(files.getVolumeName(&system, name));
  // The loop below starts at the second character, so an empty name would pass it without checking
  // anything.
  ASSERT_FALSE(name.isEmpty());
  // A label keeps only its first letter's case.
  for (int i = 1; i < name.length(); ++i)
    EXPECT_FALSE(name.text()[i] >= 'A' && name.text()[i] <= 'Z') << name.text();
  int64_t free = -1, total = -1;
  EXPECT_TRUE(files.getDiskSpace(&system, &free, &total));
  EXPECT_GE(total, free);
}

// Fixture and dialog seam in one. Each question is recorded with the path text it arrived with,
// before the answer overwrites that text; offered[0] is therefore the start folder of the first
// dialog. An empty answer plays the user cancelling.
class Dialogs : public ::testing::Test, public test_files::TempSettingsFolders {
 public:
  Dialogs() : TempSettingsFolders("rxdlg") {}
  bool chooseFile(bool saving, const char* filter, CmTextBase& path) override {
    offered.push_back(path.text());
    filters.push_back(filter);
    lastSaving = saving;
    if (answer.empty()) return false;
    path.assign(answer.c_str());
    return true;
  }
  bool chooseFolder(bool existing, const char*, CmTextBase& path) override {
    offered.push_back(path.text());
    lastExisting = existing;
    if (answer.empty()) return false;
    path.assign(answer.c_str());
    return true;
  }
  bool lastExisting = false;
  std::vector<std::string> offered;
  std::vector<std::string> filters;
  std::string answer;
  bool lastSaving = false;
};

TEST_F(Dialogs, AnOpenDialogRemembersItsFolderPerExtension) {
  FNFileSystem& files = FNFileSystem::instance();
  FFileType wav("Wave", "WAVE", "wav", nullptr);
  FFileType mid("MIDI", "Midi", "mid", nullptr);
  answer = user + "samples\\kick.wav";
  FNPath* chosen = files.openDialogForType("Open", wav, nullptr);
  ASSERT_NE(chosen, nullptr);
  CmText text;
  chosen->getFullPath(text);
  EXPECT_EQ(std::string(text.text()), answer);
  chosen->release();
  // Remembering the folder has left a group behind in the global defaults pool.
  EXPECT_STREQ(FDefaultPool::global().getGroup(FNPath::kDefaultPathsGroup, 0, false)
                       ? "present" : "missing", "present");

  answer = user + "other\\a.wav";
  chosen = files.openDialogForType("Open", wav, nullptr);
  ASSERT_NE(chosen, nullptr);
  chosen->release();
  ASSERT_EQ(offered.size(), 2u);
  // The first dialog had nothing to go by and was offered an empty path; the second was offered
  // the folder of the first choice, without the file name.
  EXPECT_EQ(offered[0], "");
  EXPECT_EQ(offered[1], user + "samples\\") << "starts where the last .wav came from";
  EXPECT_EQ(filters[1], "*.wav");

  answer.clear();
  EXPECT_EQ(files.saveDialogForType("Save", mid, nullptr), nullptr) << "cancelled";
  EXPECT_TRUE(lastSaving);
  // Folders are kept per extension: the .wav choices above do not show up for .mid.
  EXPECT_EQ(offered[2], "") << "nothing remembered for .mid";
}

// The initial path works both ways: it says where the dialog starts and is rewritten with the
// folder of the chosen file. A caller that needs the old value must keep a copy.
TEST_F(Dialogs, AGivenInitialPathEndsNamingTheFolderOfTheChoice) {
  FNFileSystem& files = FNFileSystem::instance();
  FFileType wav("Wave", "WAVE", "wav", nullptr);
  FNPath initial((user + "start\\").c_str(), FPath::kFolder);
  answer = user + "picked\\snare.wav";
  FNPath* chosen = files.openDialogForType("Open", wav, &initial);
  ASSERT_NE(chosen, nullptr);
  chosen->release();
  CmText text;
  initial.getFullPath(text);
  EXPECT_EQ(std::string(text.text()), user + "picked");
  EXPECT_EQ(offered[0], user + "start\\");
}

TEST_F(Dialogs, FolderSelectionCreatesAMissingFolderOnlyWhenAllowed) {
  FNFileSystem& files = FNFileSystem::instance();
  FNPath start(user.c_str(), FPath::kFolder);
  answer = user + "made";
  // Both calls get the same answer, a folder that does not exist yet. This one returns null and
  // must leave it missing, since the next one is there to create it.
  EXPECT_EQ(files.selectExistingFolder("Pick", &start), nullptr) << "missing";
  EXPECT_TRUE(lastExisting);
  FPath* made = files.selectFolder("Pick", &start);
  ASSERT_NE(made, nullptr);
  EXPECT_FALSE(lastExisting);
  EXPECT_NE(GetFileAttributesA(answer.c_str()), INVALID_FILE_ATTRIBUTES);
  CmText text;
  start.getFullPath(text);
  EXPECT_EQ(std::string(text.text()), answer) << "the start path names the choice";
  made->release();
  // The folder now exists, so the call that failed above succeeds with the same answer.
  FPath* existing = files.selectExistingFolder("Pick", &start);
  ASSERT_NE(existing, nullptr);
  existing->release();
  answer.clear();
  EXPECT_EQ(files.selectFolder("Pick", &start), nullptr) << "cancelled";
}

TEST_F(Dialogs, TheDefaultPathFollowsTheDefaultsStore) {
  registerDefaultPathHooks();
  FNPath& defaultPath = FNFileSystem::instance().getDefaultPath();
  // The default path belongs to the one file system of the process, so its value is kept here and
  // put back at the end for the tests that follow.
  FNPath saved(defaultPath);
  FNPath stored("C:\\Kits\\", FPath::kFolder);
  stored.storeDefault("Global Default");
  // The hooks were registered first and the value stored second; this restore then makes the hook
  // read the stored value into the live default path.
  FDefaultPool::global().restoreAutoSavers();
  CmText text;
  defaultPath.getFullPath(text);
  // The full path of a folder is given without its closing backslash.
  EXPECT_STREQ(text.text(), "C:\\Kits");
  FDefaultPool::clearCallbacks();
  defaultPath = saved;
}

// Answers the file selector itself: what it was asked, and several paths.
struct Asked {
  int32_t kind;
  std::string title, filter, initialPath;
  int32_t typeIndex;
  void* ownerWindow;
  void* addedWindow;
  int32_t addedWindowValue;
};

// Steps in one level above the fixture: it overrides selectFiles, so the whole request arrives
// here and chooseFile is not asked. It installs itself for its own lifetime and then puts the
// earlier seam back, so it has to be destroyed before that seam.
class Selector : public FModalSeam {
 public:
  Selector() : previous(&FModalSeam::instance()) { FModalSeam::install(this); }
  ~Selector() { FModalSeam::install(previous); }
  bool selectFiles(FFileSelectorRequest& request) override {
    asked.push_back({request.kind, request.title, request.filter, request.initialPath,
                     request.typeIndex, request.ownerWindow, request.addedWindow,
                     request.addedWindowValue});
    request.chosen = answer;
    return !answer.empty();
  }
  FModalSeam* previous;
  std::vector<Asked> asked;
  std::vector<std::string> answer;
};

TEST_F(Dialogs, TheSelectorGetsTitleTypesAndWindowsAndMayAnswerSeveralPaths) {
  FNFileSystem& files = FNFileSystem::instance();
  FFileType wav("Wave", "WAVE", "wav", nullptr);
  FFileType aif("AIFF", "AIFF", "aif", nullptr);
  CmArray types;
  // The file types are locals of the test, so the array must not release them.
  types.setOwnership(CmContainer::kNone);
  types.add(&wav);
  types.add(&aif);
  // The two ints serve only as distinct addresses: the window pointers are compared and never used
  // as windows.
  int owner = 0, added = 0;
  Selector selector;
  selector.answer = {user + "loops\\one.aif", user + "loops\\two.aif"};
  CmArray result;
  EXPECT_EQ(files.openMultipleDialog("Load Loops", &types, result, 1, nullptr, &added, 9, &owner),
            2);
  ASSERT_EQ(result.getCount(), 2);
  CmText text;
  static_cast<FPath*>(result.at(1))->getFullPath(text);
  EXPECT_EQ(std::string(text.text()), user + "loops\\two.aif");
  EXPECT_EQ(result.at(0)->getRefCount(), 1) << "the list's reference only";
  // The list is emptied because the same array is passed in again for the cancelled call below.
  result.removeAll();
  ASSERT_EQ(selector.asked.size(), 1u);
  const Asked& asked = selector.asked[0];
  EXPECT_EQ(asked.kind, FFileSelectorRequest::kOpenSeveral);
  EXPECT_EQ(asked.title, "Load Loops");
  EXPECT_EQ(asked.filter, "*.wav;*.aif");
  EXPECT_EQ(asked.typeIndex, 1);
  EXPECT_EQ(asked.ownerWindow, &owner);
  EXPECT_EQ(asked.addedWindow, &added);
  EXPECT_EQ(asked.addedWindowValue, 9);

  // The first choice is remembered for the type at the index: an open dialog starts there.
  selector.answer = {user + "loops\\three.aif"};
  // Index 1 is the AIFF type. The multiple dialog above also ran with index 1, which is why this
  // one is offered the "loops" folder.
  FNPath* single = files.openDialog("Load", &types, 1, nullptr);
  ASSERT_NE(single, nullptr);
  EXPECT_EQ(single->getRefCount(), 1) << "one reference, the caller's";
  single->release();
  EXPECT_EQ(std::string(selector.asked[1].initialPath), user + "loops\\");
  EXPECT_EQ(selector.asked[1].kind, FFileSelectorRequest::kOpen);
  EXPECT_EQ(selector.asked[1].addedWindowValue, 0);

  // Two paths are answered although a save dialog wants one; the second is dropped.
  selector.answer = {user + "x.wav", user + "y.wav"};
  FNPath* saved = files.saveDialog("Save", &types, 0, nullptr);
  ASSERT_NE(saved, nullptr);
  saved->getFullPath(text);
  EXPECT_EQ(std::string(text.text()), user + "x.wav") << "a single-path dialog takes the first";
  saved->release();
  EXPECT_EQ(selector.asked[2].kind, FFileSelectorRequest::kSave);

  selector.answer.clear();
  EXPECT_EQ(files.openMultipleDialog("Load", &types, result, 0, nullptr), 0) << "cancelled";
  FNPath start(user.c_str(), FPath::kFolder);
  EXPECT_EQ(files.selectFolder("Where", &start), nullptr);
  EXPECT_EQ(selector.asked.back().kind, FFileSelectorRequest::kFolder);
  EXPECT_EQ(selector.asked.back().title, "Where");
}

// The destination lies inside the source. The copy must leave its own destination out, or it would
// keep finding the folders it has just made.
TEST_F(Dialogs, CopyFolderTreeRecreatesTheFoldersInsideItself) {
  FNFileSystem& files = FNFileSystem::instance();
  // Parents come before children in the list, because CreateDirectoryA makes only the last folder
  // of a path.
  for (const char* folder : {"src", "src\\a", "src\\a\\b", "src\\c"})
    CreateDirectoryA((root + folder).c_str(), nullptr);
  HANDLE file = CreateFileA((root + "src\\a\\f.txt").c_str(), GENERIC_WRITE, 0, nullptr,
                            CREATE_ALWAYS, 0, nullptr);
  // The file was opened without sharing, so the handle is closed before the copy walks the tree.
  CloseHandle(file);
  FNPath source((root + "src\\").c_str(), FPath::kFolder);
  FNPath destination((root + "src\\copy\\").c_str(), FPath::kFolder);
  CreateDirectoryA((root + "src\\copy").c_str(), nullptr);
  EXPECT_TRUE(files.copyFolderTree(&source, &destination));
  auto exists = [&](const char* path) {
    return GetFileAttributesA((root + path).c_str()) != INVALID_FILE_ATTRIBUTES;
  };
  EXPECT_TRUE(exists("src\\copy\\a\\b"));
  EXPECT_TRUE(exists("src\\copy\\c"));
  EXPECT_FALSE(exists("src\\copy\\copy"));
  EXPECT_FALSE(exists("src\\copy\\a\\f.txt")) << "no files";
}

}  // namespace drive_tests
