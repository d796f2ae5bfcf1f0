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

void sendVolumeEvent(void* window, WPARAM event, DWORD type, DWORD mask, WORD flags) {
  DEV_BROADCAST_VOLUME volume{};
  volume.dbcv_size = sizeof volume;
  volume.dbcv_devicetype = type;
  volume.dbcv_unitmask = mask;
  volume.dbcv_flags = flags;
  SendMessageA(static_cast<HWND>(window), WM_DEVICECHANGE, event, LPARAM(&volume));
}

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

  sendVolumeEvent(window, DBT_DEVICEARRIVAL, DBT_DEVTYP_VOLUME, 0x18, DBTF_MEDIA);  // D and E
  sendVolumeEvent(window, DBT_DEVICEARRIVAL, DBT_DEVTYP_VOLUME, 0x20, 0);  // no medium: a stick
  sendVolumeEvent(window, DBT_DEVICEARRIVAL, DBT_DEVTYP_PORT, 0x20, DBTF_MEDIA);
  sendVolumeEvent(window, DBT_DEVICEREMOVECOMPLETE, DBT_DEVTYP_VOLUME, 0x4, DBTF_MEDIA);
  sendVolumeEvent(window, DBT_DEVICEQUERYREMOVE, DBT_DEVTYP_VOLUME, 0x4, DBTF_MEDIA);
  FMessenger::instance()->dispatch();
  const std::vector<std::string> expected{"VolMount D:", "VolUnmount C:"};
  EXPECT_EQ(first.got, expected);
  EXPECT_EQ(second.got, expected);

  EXPECT_FALSE(files.postVolumeMessage("VolOther", nullptr));
  files.removeVolumeReceiver(&first);
  EXPECT_EQ(files.getVolumeWindow(), window);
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
  drives.setOwnership(CmContainer::kOwning);
  ASSERT_TRUE(files.collectDrives(drives, kDriveAll));
  ASSERT_GT(drives.getCount(), 0);
  FNPath system("C:\\", FPath::kFolder);
  EXPECT_NE(files.getDriveTypeFlags(&system), 0u);
  CmText name;
  EXPECT_TRUE(files.getVolumeName(&system, name));
  ASSERT_FALSE(name.isEmpty());
  // A label keeps only its first letter's case.
  for (int i = 1; i < name.length(); ++i)
    EXPECT_FALSE(name.text()[i] >= 'A' && name.text()[i] <= 'Z') << name.text();
  int64_t free = -1, total = -1;
  EXPECT_TRUE(files.getDiskSpace(&system, &free, &total));
  EXPECT_GE(total, free);
}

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
  EXPECT_STREQ(FDefaultPool::global().getGroup(FNPath::kDefaultPathsGroup, 0, false)
                       ? "present" : "missing", "present");

  answer = user + "other\\a.wav";
  chosen = files.openDialogForType("Open", wav, nullptr);
  ASSERT_NE(chosen, nullptr);
  chosen->release();
  ASSERT_EQ(offered.size(), 2u);
  EXPECT_EQ(offered[0], "");
  EXPECT_EQ(offered[1], user + "samples\\") << "starts where the last .wav came from";
  EXPECT_EQ(filters[1], "*.wav");

  answer.clear();
  EXPECT_EQ(files.saveDialogForType("Save", mid, nullptr), nullptr) << "cancelled";
  EXPECT_TRUE(lastSaving);
  EXPECT_EQ(offered[2], "") << "nothing remembered for .mid";
}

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
  FPath* existing = files.selectExistingFolder("Pick", &start);
  ASSERT_NE(existing, nullptr);
  existing->release();
  answer.clear();
  EXPECT_EQ(files.selectFolder("Pick", &start), nullptr) << "cancelled";
}

TEST_F(Dialogs, TheDefaultPathFollowsTheDefaultsStore) {
  registerDefaultPathHooks();
  FNPath& defaultPath = FNFileSystem::instance().getDefaultPath();
  FNPath saved(defaultPath);
  FNPath stored("C:\\Kits\\", FPath::kFolder);
  stored.storeDefault("Global Default");
  FDefaultPool::global().restoreAutoSavers();
  CmText text;
  defaultPath.getFullPath(text);
  EXPECT_STREQ(text.text(), "C:\\Kits");
  FDefaultPool::clearCallbacks();
  defaultPath = saved;
}

TEST_F(Dialogs, CopyFolderTreeRecreatesTheFoldersInsideItself) {
  FNFileSystem& files = FNFileSystem::instance();
  for (const char* folder : {"src", "src\\a", "src\\a\\b", "src\\c"})
    CreateDirectoryA((root + folder).c_str(), nullptr);
  HANDLE file = CreateFileA((root + "src\\a\\f.txt").c_str(), GENERIC_WRITE, 0, nullptr,
                            CREATE_ALWAYS, 0, nullptr);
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
