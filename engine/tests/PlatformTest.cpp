#include "engine/Platform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>

namespace platform_test {

std::string tempFolder() {
#ifdef _WIN32
  return "rx_platform_test";
#else
  return "/tmp/rx_platform_test";
#endif
}

int answeredNo(const char*, const char*, unsigned) { return 7; }  // IDNO

TEST(Platform, RegistryStringsAndIntsRoundTripAndMissingValuesLeaveOutputAlone) {
  const std::string key = "SOFTWARE\\RxPlatformTest";
  platform::deleteRegistryKey(key);
  std::string text = "untouched";
  int number = 17;
  EXPECT_FALSE(platform::readRegistryString(key, "Name", text));
  EXPECT_FALSE(platform::readRegistryInt(key, "Count", number));
  EXPECT_EQ(text, "untouched");
  EXPECT_EQ(number, 17);

  ASSERT_TRUE(platform::writeRegistryString(key, "Name", "C:\\Content"));
  ASSERT_TRUE(platform::writeRegistryInt(key, "Count", -3));
  EXPECT_TRUE(platform::readRegistryString(key, "Name", text));
  EXPECT_TRUE(platform::readRegistryInt(key, "Count", number));
  EXPECT_EQ(text, "C:\\Content");
  EXPECT_EQ(number, -3);
  EXPECT_TRUE(platform::deleteRegistryKey(key));
  EXPECT_FALSE(platform::readRegistryString(key, "Name", text));
}

TEST(Platform, FoldersAreCreatedAndListedByPattern) {
  const std::string dir = tempFolder();
  ASSERT_TRUE(platform::createFolder(dir));
  EXPECT_TRUE(platform::createFolder(dir));  // already there
  EXPECT_TRUE(platform::isDirectory(dir));
  for (const char* name : {"a.bin", "b.bin", "c.txt"}) {
    std::FILE* f = std::fopen((dir + "/" + name).c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
  }
  ASSERT_TRUE(platform::createFolder(dir + "/sub.bin"));
  EXPECT_TRUE(platform::fileExists(dir + "/a.bin"));
  EXPECT_FALSE(platform::fileExists(dir + "/sub.bin"));
  EXPECT_FALSE(platform::fileExists(dir + "/missing.bin"));

  auto names = platform::listDirectory(dir, "*.bin");
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"a.bin", "b.bin"}));
  auto withFolders = platform::listDirectory(dir, "*.bin", true);
  EXPECT_EQ(withFolders.size(), 3u);
}

TEST(Platform, MessageBoxHookAnswersInsteadOfTheSystem) {
  platform::MessageBoxHook previous = platform::setMessageBoxHook(answeredNo);
  EXPECT_EQ(platform::messageBox("Question?", "Rhyvex 3", 4 /* MB_YESNO */), 7);
  platform::setMessageBoxHook(previous);
}

}  // namespace platform_test
