#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "framework/base/Text.h"
#include "framework/io/FileStream.h"
#include "framework/io/FileSystem.h"
#include "framework/io/Path.h"
#include "TestFiles.h"

namespace folder_is_a_file_tests {

// Saving into a "folder" that is really a file: no path leads there, and the reason says so
// rather than that the file to be written already exists.
class FolderIsAFile : public ::testing::Test {
 protected:
  void SetUp() override {
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    root_ = std::string(temp) + "rx_folder_file_" + std::to_string(GetCurrentProcessId()) + "\\";
    CreateDirectoryA(root_.c_str(), nullptr);
    ASSERT_TRUE(test_files::writeAll(root_ + "notes.txt", "kept"));
  }
  void TearDown() override {
    FNPath root(root_.c_str(), FPath::kFolder);
    FNFileSystem::instance().deleteFolder(&root, true);
  }
  std::string root_;
};

TEST_F(FolderIsAFile, SavingBelowAFileSaysThePathIsNotFound) {
  CmText existsText, notFoundText;
  getSystemErrorText(ERROR_ALREADY_EXISTS, existsText);
  getSystemErrorText(ERROR_PATH_NOT_FOUND, notFoundText);
  ASSERT_STRNE(existsText.text(), notFoundText.text());
  FNFileSystem& system = FNFileSystem::instance();
  for (const char* name : {"notes.txt\\p0.fxp", "notes.txt\\deeper\\p0.fxp"}) {
    SCOPED_TRACE(name);
    FNPath target((root_ + name).c_str(), FPath::kFile);
    uint32_t error = 0;
    FStream* stream = system.createFile(&target, FFileStream::kWrite, &error);
    EXPECT_EQ(stream, nullptr);
    if (stream) system.closeStream(stream);
    EXPECT_EQ(error, uint32_t(ERROR_PATH_NOT_FOUND));
    CmText reason;
    getSystemErrorText(error, reason);
    EXPECT_STREQ(reason.text(), notFoundText.text());

    // A save that replaces in one step tells the same reason and leaves the file alone.
    error = 0;
    EXPECT_FALSE(saveFileReplacing(system, target, "data", 4, &error));
    EXPECT_EQ(error, uint32_t(ERROR_PATH_NOT_FOUND));
    EXPECT_EQ(test_files::readAll(root_ + "notes.txt"), "kept");
  }
}

}  // namespace folder_is_a_file_tests
