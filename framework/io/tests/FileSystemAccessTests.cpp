/*
 * Tests the file system as a component sees it: through interface pointers and result codes
 * instead of the classes themselves. Paths are created as FNPath objects and passed in by their
 * accessors; streams, paths and lists come back through out pointers. The fixture gives each test
 * a folder name under the temporary folder and acts as the modal seam for dialogs. Results fall
 * into three kinds: done, a plain no such as a missing file or a cancelled dialog, and an invalid
 * argument.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <string>

#include "framework/base/HostClassRegistry.h"
#include "framework/base/ModalSeam.h"
#include "framework/base/Text.h"
#include "framework/io/FileSystem.h"
#include "framework/io/FileSystemInterface.h"
#include "framework/io/Path.h"
#include "framework/io/Stream.h"
#include "TestFiles.h"

namespace file_system_access_tests {

std::string fullText(FPathInterface* path) {
  char text[FPath::kMaxPath];
  return path->getFullPath(text) == kResultOk ? text : "<none>";
}

class FileSystemInterfaceTest : public ::testing::Test, public FModalSeam {
 protected:
  void SetUp() override {
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    // The process id keeps test runs at the same time apart. The folder is only named here; it
    // comes into being when a test creates a file below it.
    root_ = std::string(temp) + "rx_fsi_" + std::to_string(GetCurrentProcessId()) + "\\";
    FModalSeam::install(this);
  }
  void TearDown() override {
    FModalSeam::install(nullptr);
    FNPath root(root_.c_str(), FPath::kFolder);
    FNFileSystem::instance().deleteFolder(&root, true);
  }
  // Records the question as one text, such as "open *.wav". An empty answer means cancelled.
  bool chooseFile(bool saving, const char* filter, CmTextBase& path) override {
    asked = std::string(saving ? "save " : "open ") + filter;
    if (answer.empty()) return false;
    path.assign(answer.c_str());
    return true;
  }
  // The caller owns the returned path and has to release it.
  FNPath* path(const std::string& name, int16_t kind = FPath::kFile) {
    return new FNPath((root_ + name).c_str(), kind);
  }

  std::string root_;
  std::string asked;
  std::string answer;
  FFileSystemInterface* system_ = FNFileSystem::instance().getAccessor();
};

TEST_F(FileSystemInterfaceTest, FilesThroughTheComponentView) {
  FNPath* file = path("deep\\f.txt");
  FStreamInterface* stream = nullptr;
  ASSERT_EQ(system_->createFile(file->getAccessor(), 0x2 | 0x100, &stream), kResultOk)
      << "missing folders are made; flags beyond 0xF are dropped";
  ASSERT_NE(stream, nullptr);
  int32_t done = 0;
  EXPECT_EQ(stream->writeBytes("hello", 5, &done), kResultOk);
  EXPECT_EQ(done, 5);
  // The stream is closed before the file is read back by other means, so that the written bytes
  // are in the file.
  EXPECT_EQ(system_->closeStream(stream), kResultOk);
  EXPECT_EQ(test_files::readAll(root_ + "deep\\f.txt"), "hello");

  bool exists = false;
  EXPECT_EQ(system_->fileExists(file->getAccessor(), &exists), kResultOk);
  EXPECT_TRUE(exists);
  ASSERT_EQ(system_->openFile(file->getAccessor(), 1, &stream), kResultOk);
  char bytes[8] = {};
  // Eight bytes are asked for and five exist; a short read still counts as done. The zeroed buffer
  // supplies the end of the string.
  EXPECT_EQ(stream->readBytes(bytes, 8, &done), kResultOk);
  EXPECT_STREQ(bytes, "hello");
  EXPECT_EQ(system_->closeStream(stream), kResultOk);

  // Renaming and moving also change the path object, so "file" keeps naming the same file: first
  // deep\g.txt, then h.txt.
  EXPECT_EQ(system_->renameFile(file->getAccessor(), "g.txt"), kResultOk);
  EXPECT_EQ(fullText(file->getAccessor()), root_ + "deep\\g.txt");
  FNPath* moved = path("h.txt");
  EXPECT_EQ(system_->moveFile(file->getAccessor(), moved->getAccessor(), true), kResultOk);
  EXPECT_EQ(fullText(file->getAccessor()), root_ + "h.txt");

  FNPath* folder = path("deep", FPath::kFolder);
  EXPECT_EQ(system_->folderExists(folder->getAccessor()), kResultOk);
  // The file was moved out of the folder beforehand and is removed on its own further down.
  EXPECT_EQ(system_->remove(folder->getAccessor()), kResultOk) << "a folder goes with its contents";
  EXPECT_EQ(system_->folderExists(folder->getAccessor()), kResultFalse);
  EXPECT_EQ(system_->createFolder(folder->getAccessor()), kResultOk);
  EXPECT_EQ(system_->remove(file->getAccessor()), kResultOk);
  EXPECT_EQ(system_->fileExists(file->getAccessor(), &exists), kResultFalse);
  EXPECT_FALSE(exists);
  int32_t serial = 0;
  EXPECT_EQ(system_->getVolumeSerial(folder->getAccessor(), &serial), kResultOk);
  folder->release();
  moved->release();
  file->release();
}

TEST_F(FileSystemInterfaceTest, MissingOrForeignArgumentsAreInvalid) {
  // A general path has the same interface as a native one, so the file system has to find out what
  // is behind the pointer before using it.
  FPath general("x.txt", FPath::kFile);  // no FNPath
  FNPath native("C:\\x.txt", FPath::kFile);
  FStreamInterface* stream = nullptr;
  bool exists = false;
  EXPECT_EQ(system_->createFile(nullptr, 2, &stream), kInvalidArgument);
  EXPECT_EQ(system_->openFile(general.getAccessor(), 1, &stream), kInvalidArgument);
  EXPECT_EQ(system_->fileExists(general.getAccessor(), &exists), kInvalidArgument);
  EXPECT_EQ(system_->closeStream(nullptr), kInvalidArgument);
  EXPECT_EQ(system_->moveFile(native.getAccessor(), nullptr, false), kInvalidArgument);
  EXPECT_EQ(system_->makeValidName(nullptr), kInvalidArgument);
  // The time object must be a time: a path is none.
  EXPECT_EQ(system_->getFileTime(native.getAccessor(), 0, native.getAccessor()), kInvalidArgument);
  EXPECT_EQ(system_->getFileTime(native.getAccessor(), 0, nullptr), kInvalidArgument);
  EXPECT_EQ(stream, nullptr);
}

TEST_F(FileSystemInterfaceTest, NamesTextsAndDialogs) {
  // An array, not a literal, because the name is corrected in place: the colon and the question
  // mark each become an underscore.
  char name[] = "a:b?c";
  EXPECT_EQ(system_->makeValidName(name), kResultOk);
  EXPECT_STREQ(name, "a_b_c");
  EXPECT_EQ(system_->makeValidName(name), kResultFalse) << "already valid";

  struct Case {
    const char* text;
    const char* path;
  };
  const Case cases[] = {
      {"file:///C:/Program%20Files/x.txt", "C:\\Program Files\\x.txt"},
      {"http://host/dir/a%2Bb.txt", "\\dir\\a+b.txt"},
      {"C:\\plain\\y.txt", "C:\\plain\\y.txt"},
      {"http://host", "http:\\\\host"},
  };
  for (const Case& c : cases) {
    FPathInterface* path = nullptr;
    ASSERT_EQ(system_->pathFromText(c.text, &path), kResultOk) << c.text;
    EXPECT_EQ(fullText(path), c.path) << c.text;
    path->releaseThunk();
  }

  FileTypeRecord record = {};
  // Four bytes take in the closing zero of "wav".
  std::memcpy(record.dosExtension, "wav", 4);
  FPathInterface* chosen = nullptr;
  // The answer is still empty, so this is a cancelled dialog: a plain no, with the out pointer
  // left null.
  EXPECT_EQ(system_->fileDialog(false, "Open", &record, &chosen), kResultFalse);
  EXPECT_EQ(asked, "open *.wav");
  EXPECT_EQ(chosen, nullptr);
  answer = "C:\\songs\\take.wav";
  ASSERT_EQ(system_->fileDialog(true, "Save", &record, &chosen), kResultOk);
  EXPECT_EQ(asked, "save *.wav");
  EXPECT_EQ(fullText(chosen), answer);
  chosen->releaseThunk();
  FUnknown* list = nullptr;
  EXPECT_EQ(system_->fileDialogWithTypes("Open", &record, 1, 0, nullptr, 2, &list), kResultFalse);
  EXPECT_EQ(list, nullptr);
}

TEST(FileSystemInterfaceIds, BothIdsAnswerTheOneFileSystem) {
  FNFileSystem& system = FNFileSystem::instance();
  for (const FUID& id :
       {FFileSystemInterface::kInterfaceId, FFileSystemInterface::kSecondInterfaceId}) {
    void* object = nullptr;
    ASSERT_EQ(system.queryInterface(id, &object), kResultOk);
    EXPECT_EQ(object, system.getAccessor());
    // The query handed out a reference, which is given back here. The remaining count of 1 belongs
    // to the program, so a component cannot destroy the file system by releasing it.
    EXPECT_EQ(system.getAccessor()->releaseThunk(), 1u) << "the program's file system stays";
  }
  void* object = nullptr;
  ASSERT_EQ(system.getAccessor()->queryInterface(FUID(), &object), kResultOk);
  EXPECT_EQ(object, static_cast<CmObject*>(&system));
}

}  // namespace file_system_access_tests
