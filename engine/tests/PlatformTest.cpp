/*
 * Exercises the platform layer against the real system: registry values, folders and file
 * listings, reads at file offsets, and the message box hook. The tests make their own key, folder
 * and files and check both the result and what happens to the caller's output when nothing is
 * found. The file tests share one folder, which may already exist from an earlier run.
 */
#include "engine/Platform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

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
  // Clears what an interrupted run may have left, or the checks for missing values would fail. The
  // result is ignored because the key is normally absent.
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
  // The folder's name matches the pattern too, so only the last argument of listDirectory decides
  // whether it is listed: two names without it, three with it.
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

// Reads at offsets of one file, from several threads at once, each getting its own bytes.
TEST(Platform, ReadsAtOffsetsFromSeveralThreadsAtOnce) {
  const std::string dir = tempFolder();
  ASSERT_TRUE(platform::createFolder(dir));
  const std::string path = dir + "/offsets.dat";
  std::vector<unsigned char> bytes(300000);
  // i * 7 alone repeats after 256 bytes; adding i / 251 shifts the pattern, so byte 0 is 0 but
  // byte 256 is 1, and a read from a wrong offset is noticed.
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<unsigned char>((i * 7 + i / 251) & 0xff);
  {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
    std::fclose(f);
  }
  std::FILE* f = std::fopen(path.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  const struct {
    std::int64_t offset;
    std::size_t asked;
    // At 299990 only 10 of the 100 bytes are left. Starting at or past the end gives 0, while -1
    // is kept for a negative offset or a null file.
    std::int64_t read;
  } cases[] = {
      {0, 1000, 1000}, {123457, 70001, 70001}, {299990, 100, 10}, {300000, 5, 0}, {400000, 5, 0}, {1, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.offset);
    // The extra byte is a marker behind the requested range, and it gives the zero-length read a
    // real buffer.
    std::vector<unsigned char> got(c.asked + 1, 0xAA);
    ASSERT_EQ(platform::readAt(f, c.offset, got.data(), c.asked), c.read);
    for (std::int64_t i = 0; i < c.read; ++i)
      ASSERT_EQ(got[static_cast<std::size_t>(i)], bytes[static_cast<std::size_t>(c.offset + i)]) << i;
    EXPECT_EQ(got[static_cast<std::size_t>(c.read)], 0xAA);  // nothing past what was read
  }
  EXPECT_EQ(platform::readAt(f, -1, bytes.data(), 1), -1);
  EXPECT_EQ(platform::readAt(nullptr, 0, bytes.data(), 1), -1);
  // Eight threads, each reading its own stretches over and over.
  std::vector<int> wrong(8, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&, t] {
      std::vector<unsigned char> got(9000);
      for (int round = 0; round < 50; ++round) {
        // Offsets stay below 290000, so 9000 bytes always fit into the 300000 and a shorter read
        // is an error. Thread 7 in round 49 gets 298739 % 290000 = 8739.
        const auto offset = static_cast<std::size_t>((t * 37000 + round * 811) % 290000);
        if (platform::readAt(f, static_cast<std::int64_t>(offset), got.data(), got.size()) != 9000 ||
            !std::equal(got.begin(), got.end(), bytes.begin() + static_cast<std::ptrdiff_t>(offset)))
          ++wrong[static_cast<std::size_t>(t)];
      }
    });
  // The threads share the file handle and the counters, so they must end before the counts are
  // read and the file is closed.
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(wrong, std::vector<int>(8, 0));
  std::fclose(f);
  std::remove(path.c_str());
}

TEST(Platform, MessageBoxHookAnswersInsteadOfTheSystem) {
  platform::MessageBoxHook previous = platform::setMessageBoxHook(answeredNo);
  EXPECT_EQ(platform::messageBox("Question?", "Rhyvex 3", 4 /* MB_YESNO */), 7);
  // The earlier hook goes back in, so later tests do not get this answer; EXPECT above lets this
  // line run even after a failure.
  platform::setMessageBoxHook(previous);
}

}  // namespace platform_test
