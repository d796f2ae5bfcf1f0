/*
 * Checks one wrapper class in its two modes: reading from a block of bytes in memory and reading
 * from a file on disk. The memory tests build their wrapper with memoryWrapper, which hands a copy
 * of the text over, and then follow the position through lines, seeks and reads. The disk tests
 * write or omit a real file in a scratch folder first. The modes differ on purpose in places:
 * lines from memory lose their line ends while lines from disk keep them, and a disk wrapper
 * answers -1 until it is opened.
 */
#include "engine/content/DbFileWrapper.h"

#include "engine/tests/ContentTestFiles.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace db_file_wrapper_test {

std::unique_ptr<DbFileWrapper> memoryWrapper(const std::string& bytes) {
  auto w = std::make_unique<DbFileWrapper>(true, "mem.txt", static_cast<std::int32_t>(bytes.size()));
  // The spare byte is never set and not counted in the size, so the data has no terminator to rely
  // on. Ownership of the block moves into the wrapper.
  std::unique_ptr<unsigned char[]> block(new unsigned char[bytes.size() + 1]);
  std::memcpy(block.get(), bytes.data(), bytes.size());
  w->adoptData(std::move(block), static_cast<std::int32_t>(bytes.size()));
  return w;
}

std::vector<std::string> readAllLines(DbFileWrapper& w, int length = 10000) {
  std::vector<std::string> lines;
  // The length includes the terminator, so a line yields at most length - 1 characters per call.
  std::vector<char> buffer(static_cast<std::size_t>(length));
  while (w.readLine(buffer.data(), length)) lines.emplace_back(buffer.data());
  EXPECT_STREQ(buffer.data(), "") << "the end of the data leaves an empty text";
  return lines;
}

TEST(DbFileWrapperMemory, ReadLineDropsLineEndsWhateverTheirKind) {
  auto w = memoryWrapper("abc\r\nxyz\n\nlast\r\r\nend");
  EXPECT_TRUE(w->isOpen());
  ASSERT_TRUE(w->open("rb"));
  // Two line-end bytes at most go: "\r\r\n" leaves one "\r".
  EXPECT_EQ(readAllLines(*w), (std::vector<std::string>{"abc", "xyz", "", "last\r", "end"}));
  EXPECT_EQ(w->eof(), 1);
}

TEST(DbFileWrapperMemory, LongLineIsCutAtTheBufferAndTheNextCallGoesOn) {
  auto w = memoryWrapper(std::string(12000, 'x') + "\nnext");
  // A buffer of 10000 holds 9999 characters and the terminator. The second call returns the
  // remaining 2001 and uses up the line end, so no empty line follows.
  EXPECT_EQ(readAllLines(*w), (std::vector<std::string>{std::string(9999, 'x'), std::string(2001, 'x'), "next"}));
}

TEST(DbFileWrapperMemory, SeekReadAndTellFollowThePosition) {
  const std::string data = "0123456789";
  struct Case {
    std::int64_t offset;
    int whence;
    std::int64_t position;  // after the seek
    std::string read5;      // what a read of 5 bytes then yields
  };
  // With 10 bytes of data, -2 from the end lands on 8. Positions before or past the data are kept
  // as they are and simply read nothing; only an offset too large for 32 bits is cut to the
  // largest value.
  const Case cases[] = {
      {-2, 2, 8, "89"},      {3, 0, 3, "34567"}, {0, 2, 10, ""},          {25, 0, 25, ""},
      {-4, 0, -4, ""},       {4, 1, 4, "45678"}, /* relative to 0 */
      {std::numeric_limits<std::int64_t>::max(), 1, std::numeric_limits<std::int32_t>::max(), ""},
  };
  for (const Case& c : cases) {
    // A new wrapper for each case, so no position is carried over.
    auto w = memoryWrapper(data);
    ASSERT_EQ(w->seek(c.offset, c.whence), 0);
    EXPECT_EQ(w->tell(), c.position) << c.offset << "/" << c.whence;
    char buffer[8] = {};
    const std::int64_t n = w->read(buffer, 1, 5);
    EXPECT_EQ(std::string(buffer, static_cast<std::size_t>(n)), c.read5) << c.offset << "/" << c.whence;
  }
}

TEST(DbFileWrapperMemory, PositionOutsideTheDataIsTheEndOfTheData) {
  auto w = memoryWrapper("line\n");
  char buffer[16];
  // The data has 5 bytes, so 5 is just past the last one, 99 far past it and -1 before the first.
  for (std::int64_t at : {5, 99, -1}) {
    w->seek(at, 0);
    EXPECT_EQ(w->eof(), 1) << at;
    EXPECT_EQ(w->read(buffer, 1, 4), 0) << at;
    std::strcpy(buffer, "stale");
    EXPECT_EQ(w->readLine(buffer, sizeof(buffer)), nullptr) << at;
    EXPECT_STREQ(buffer, "") << at;
  }
  EXPECT_EQ(w->seek(1, 7), 0);  // unknown whence: position unchanged
  // Still -1 from the last round of the loop.
  EXPECT_EQ(w->tell(), -1);
  EXPECT_EQ(w->close(), 0);  // rewinds
  EXPECT_EQ(w->tell(), 0);
  EXPECT_EQ(w->eof(), 0);
}

TEST(DbFileWrapperMemory, ReadCopiesNoMoreThanIsLeftWhateverTheCount) {
  auto w = memoryWrapper("abcdef");
  char buffer[8] = {};
  w->seek(2, 0);
  // The result counts bytes, not items: 4 bytes are left, where fread would report 2 items of 2.
  // Size times count overflows here and must not be used as the length.
  EXPECT_EQ(w->read(buffer, 2, std::numeric_limits<std::size_t>::max()), 4);
  EXPECT_EQ(std::string(buffer, 4), "cdef");
  EXPECT_EQ(w->eof(), 1);
  ASSERT_TRUE(w->open("rb"));  // rewinds
  EXPECT_EQ(w->read(buffer, 1, 3), 3);
  EXPECT_EQ(std::string(buffer, 3), "abc");
}

TEST(DbFileWrapperMemory, ReleasedDataLeavesTheWrapperEmpty) {
  auto w = memoryWrapper("abcdef");
  char buffer[8] = {};
  ASSERT_EQ(w->read(buffer, 1, 1), 1);
  // The whole block comes out, even though one byte has already been read.
  const ContentBlock block = w->releaseData();
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(block.get()), 6), "abcdef");
  EXPECT_EQ(w->getSize(), 0);
  ASSERT_TRUE(w->open("rb"));
  EXPECT_EQ(w->read(buffer, 1, sizeof(buffer)), 0);
  EXPECT_EQ(w->releaseData(), nullptr);
}

TEST(DbFileWrapperFile, WorksLikeStdioOnADiskFile) {
  const std::string path = scratchFolder("wrapper") + "/plain.txt";
  ASSERT_TRUE(writeFileBytes(path, "one\r\ntwo\n"));
  // The size given is 0, but the wrapper reports the 9 bytes found on disk.
  DbFileWrapper w(false, path, 0);
  EXPECT_TRUE(w.isOpen());
  EXPECT_FALSE(w.isInMemory());
  EXPECT_EQ(w.getSize(), 9);
  EXPECT_EQ(w.getPath(), path);

  char buffer[32];
  // Not opened yet.
  EXPECT_EQ(w.read(buffer, 1, 4), -1);
  EXPECT_EQ(w.seek(0, 0), -1);
  EXPECT_EQ(w.tell(), -1);
  EXPECT_EQ(w.eof(), -1);
  EXPECT_EQ(w.readLine(buffer, sizeof(buffer)), nullptr);
  EXPECT_EQ(w.close(), 0);

  ASSERT_TRUE(w.open("rb"));
  ASSERT_NE(w.readLine(buffer, sizeof(buffer)), nullptr);
  EXPECT_STREQ(buffer, "one\r\n");  // fgets keeps the line end
  EXPECT_EQ(w.tell(), 5);
  // 9 - 4 is 5, the start of the second line, where the position already was.
  EXPECT_EQ(w.seek(-4, 2), 0);
  EXPECT_EQ(w.read(buffer, 1, sizeof(buffer)), 4);
  EXPECT_EQ(std::string(buffer, 4), "two\n");
  EXPECT_EQ(w.eof(), 1);
  EXPECT_EQ(w.close(), 0);
  EXPECT_TRUE(w.isOpen());  // set when the wrapper was made
  EXPECT_EQ(w.releaseData(), nullptr);  // a disk file has no block to hand out
  EXPECT_EQ(w.getSize(), 9);
}

TEST(DbFileWrapperFile, MissingFileIsNotOpenAndKeepsTheGivenSize) {
  // With no file to measure, the size passed in is kept.
  DbFileWrapper w(false, scratchFolder("wrapper") + "/missing.txt", 77);
  EXPECT_FALSE(w.isOpen());
  EXPECT_EQ(w.getSize(), 77);
  EXPECT_FALSE(w.open("rb"));
  char buffer[4];
  EXPECT_EQ(w.read(buffer, 1, 4), -1);
}

}  // namespace db_file_wrapper_test
