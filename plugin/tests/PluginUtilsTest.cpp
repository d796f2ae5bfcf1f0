/*
 * Checks the path, number, file, message queue, registry and folder chooser helpers. Files and
 * registry values are real ones on the machine, while message boxes and the folder dialog are
 * answered by hooks. Each test that installs a hook puts the previous one back, and the registry
 * test works under a key of its own.
 */
#include "plugin/PluginUtils.h"

#include "engine/Platform.h"
#include "plugin/FolderChooser.h"
#include "plugin/MessageQueue.h"
#include "plugin/RegistrySettings.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

namespace plugin_utils_test {

std::vector<std::string> shown;
// Joins caption, text and flags into one string, so a single comparison covers all three and their
// order.
int recordBox(const char* text, const char* caption, unsigned flags) {
  shown.push_back(std::string(caption) + "|" + text + "|" + std::to_string(flags));
  return 1;
}

bool pickC(const char*, const char*, std::string& path) {
  path = "C:\\Content";
  return true;
}

TEST(PluginUtils, NormalizeContentPathTurnsBackslashesIntoSlashes) {
  const std::pair<std::string, std::string> cases[] = {
      {"a\\b\\c.txt", "a/b/c.txt"}, {"a/b/c.txt", "a/b/c.txt"}, {"", ""}, {"\\", "/"}};
  for (const auto& c : cases) {
    std::string path = c.first;
    normalizeContentPath(path);
    EXPECT_EQ(path, c.second);
  }
  // Far longer than MAX_PATH (260), and every character has to change.
  std::string longPath(3000, '\\');  // no fixed working buffer to overflow
  normalizeContentPath(longPath);
  EXPECT_EQ(longPath, std::string(3000, '/'));
}

TEST(PluginUtils, NumberConversionsFollowTheStreamRules) {
  // Adds 0.5 and then cuts toward zero, so negative halves go up: -2.7 becomes -2.2 and gives -2,
  // while 2.4999 becomes 2.9999 and gives 2.
  const std::pair<double, int> rounding[] = {{2.5, 3}, {2.4999, 2}, {-2.7, -2}, {-2.5, -2}, {0.0, 0}, {7.5, 8}};
  for (const auto& c : rounding) {
    // A value none of the cases expects, so an output left unwritten fails.
    int out = 99;
    roundToInt(c.first, out);
    EXPECT_EQ(out, c.second) << c.first;
  }
  int out = 0;
  // Beyond the int range the result is held at the largest int instead of wrapping.
  roundToInt(1e12, out);
  EXPECT_EQ(out, 2147483647);
  truncateFloatToInt(-3.9f, out);
  EXPECT_EQ(out, -3);

  // Parsing skips leading spaces and stops at the first character that does not fit; text without
  // a leading number gives 0.
  EXPECT_EQ(textToInt("12abc"), 12);
  EXPECT_EQ(textToInt("abc"), 0);
  EXPECT_EQ(textToInt("  -7"), -7);
  EXPECT_FLOAT_EQ(textToFloat("2.5dB"), 2.5f);
  EXPECT_FLOAT_EQ(textToFloat("x"), 0.0f);
  EXPECT_EQ(intToString(-42), "-42");
  EXPECT_EQ(intToString(0), "0");
}

TEST(PluginUtils, FileExistsSeesFilesAndFoldersAndCreateDirectoryMakesOne) {
  const std::string dir = "rx_utils_dir";
  // Clears what an earlier run left. The file goes first because RemoveDirectoryA only removes an
  // empty folder.
  std::remove((dir + "/f.txt").c_str());
  RemoveDirectoryA(dir.c_str());
  EXPECT_FALSE(fileExists(dir));
  EXPECT_TRUE(createDirectory(dir));
  EXPECT_FALSE(createDirectory(dir));  // already there
  EXPECT_TRUE(fileExists(dir));
  std::FILE* f = std::fopen((dir + "/f.txt").c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  EXPECT_TRUE(fileExists(dir + "/f.txt"));
  EXPECT_FALSE(fileExists(dir + "/g.txt"));
  char desktop[MAX_PATH] = {};
  EXPECT_TRUE(getSpecialFolderPath(desktop));
  EXPECT_NE(desktop[0], '\0');
}

// Showing does not empty the queue: the second showAll repeats both entries and again answers 2.
// An empty queue answers 0.
TEST(MessageQueue, ShowsEveryEntryInOrderAndKeepsThem) {
  shown.clear();
  platform::MessageBoxHook previous = platform::setMessageBoxHook(recordBox);
  MessageQueue queue;
  EXPECT_EQ(queue.showAll(), 0);
  queue.add("Rhyvex Info", "first");
  queue.add("Rhyvex 3 Error", "second");
  EXPECT_EQ(queue.showAll(), 2);
  EXPECT_EQ(queue.showAll(), 2);
  platform::setMessageBoxHook(previous);
  const std::vector<std::string> expected = {"Rhyvex Info|first|0", "Rhyvex 3 Error|second|0",
                                             "Rhyvex Info|first|0", "Rhyvex 3 Error|second|0"};
  EXPECT_EQ(shown, expected);
}

TEST(RegistrySettings, ValuesRoundTripAndMissingOrOverlongValuesLeaveOutputsAlone) {
  RegistrySettings settings("SOFTWARE\\Quorvanix\\RxPluginUtilsTest", false);
  // Starts without the key, so values left by an interrupted run cannot satisfy the reads that
  // must fail.
  platform::deleteRegistryKey(settings.getKeyPath());
  std::string text = "keep";
  int number = 5;
  EXPECT_FALSE(settings.readString("InstallDir", text));
  EXPECT_FALSE(settings.readInt("Channels", number));
  EXPECT_EQ(text, "keep");
  EXPECT_EQ(number, 5);

  EXPECT_TRUE(settings.writeString("InstallDir", "C:\\RX3"));
  EXPECT_TRUE(settings.writeInt("Channels", 3));
  EXPECT_TRUE(settings.readString("InstallDir", text));
  EXPECT_TRUE(settings.readInt("Channels", number));
  EXPECT_EQ(text, "C:\\RX3");
  EXPECT_EQ(number, 3);

  // 259 characters and the closing NUL fill 260 bytes exactly. One more can still be written but
  // not read, and text then keeps the earlier value.
  EXPECT_TRUE(settings.writeString("Long", std::string(259, 'a')));
  EXPECT_TRUE(settings.readString("Long", text));
  EXPECT_EQ(text.size(), 259u);
  EXPECT_TRUE(settings.writeString("Long", std::string(260, 'b')));
  EXPECT_FALSE(settings.readString("Long", text));  // does not fit the 260-byte buffer
  EXPECT_EQ(text, std::string(259, 'a'));
  platform::deleteRegistryKey(settings.getKeyPath());
}

// The path comes from pickC, so no dialog opens and the test can run unattended.
TEST(FolderChooser, TheHookAnswersInsteadOfTheDialog) {
  FolderChooserHook previous = setFolderChooserHook(pickC);
  std::string path;
  EXPECT_TRUE(chooseFolder("Select Rhyvex 3 content path", "", path));
  EXPECT_EQ(path, "C:\\Content");
  setFolderChooserHook(previous);
}

}  // namespace plugin_utils_test
