/*
 * Checks a class that holds a file path or URL as text: how a text is classified, how editing
 * changes it, how it is read from a stream and what it reports about the file system. The first
 * two tests are tables, so a new case needs a new row and no new code. A refused edit has to leave
 * the text as it was, which the tables check together with the return value. The file system test
 * builds its own folder under the temporary one and clears it away again.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "TestFixtures.h"
#include "framework/base/FileSpec.h"
#include "framework/base/Text.h"

namespace file_spec_tests {

// Drive paths, shares, URLs and short names with a three-letter extension give 1, a leading slash
// gives 3 and the remaining texts 2. A name with an extension counts up to 35 characters: 31 and
// ".txt" still pass, one more doesn't. A digit before the colon isn't a drive letter.
TEST(FileSpec, Classify) {
  const struct {
    const char* text;
    int kind;
  } cases[] = {
      {"C:\\dir\\file", 1},   {"z:", 1}, {"\\\\server\\share", 1}, {"http://host/x", 1},
      {"a.txt", 1},           {"/dir/file", 3}, {"readme", 2}, {"a.b", 2},
      {"abcdefghijklmnopqrstuvwxyz01234.txt", 1},   // 35 characters
      {"abcdefghijklmnopqrstuvwxyz012345.txt", 2},  // 36 characters
      {"1:\\x", 2},
  };
  for (const auto& c : cases) EXPECT_EQ(FFileSpec::classify(c.text), c.kind) << c.text;
}

TEST(FileSpec, EditingOperations) {
  const struct {
    const char* what;
    const char* start;
    // A plain function pointer is enough because the lambdas capture nothing.
    bool (*edit)(FFileSpec&);
    bool result;
    const char* end;
  } cases[] = {
      {"unix path", "x", [](FFileSpec& f) { return f.assign("/dir/file"); }, true, "C:\\dir\\file"},
      {"short plain text is copied", "x", [](FFileSpec& f) { return f.assign("ab"); }, true, "ab"},
      {"parent of a folder", "C:\\a\\b\\", [](FFileSpec& f) { return f.toParentFolder(); }, true,
       "C:\\a\\"},
      {"parent of a file", "C:\\a\\b\\file.txt", [](FFileSpec& f) { return f.toParentFolder(); },
       true, "C:\\a\\"},
      {"parent of a short text", "C:", [](FFileSpec& f) { return f.toParentFolder(); }, false, "C:"},
      {"file name", "C:\\a\\old.txt", [](FFileSpec& f) { return f.setFileName("new.bin"); }, true,
       "C:\\a\\new.bin"},
      {"file name without separator", "name", [](FFileSpec& f) { return f.setFileName("x"); },
       false, "name"},
      {"append", "C:\\a", [](FFileSpec& f) { return f.appendComponent("b"); }, true, "C:\\a\\b"},
      {"append to a URL", "http://h/a/", [](FFileSpec& f) { return f.appendComponent("b"); }, true,
       "http://h/a/b"},
      {"prepend", "file.txt", [](FFileSpec& f) { return f.prependFolder("C:\\dir"); }, true,
       "C:\\dir\\file.txt"},
      {"host", "http://old/p/q", [](FFileSpec& f) { return f.setHost("new"); }, true,
       "http://new/p/q"},
      {"host without path", "http://old", [](FFileSpec& f) { return f.setHost("new"); }, false,
       "http://old"},
      {"over-long append is refused", "C:\\a",
       [](FFileSpec& f) { return f.appendComponent(std::string(1020, 'x').c_str()); }, false,
       "C:\\a"},
      {"over-long path is refused", "C:\\a",
       [](FFileSpec& f) { return f.setPath(("C:\\" + std::string(1021, 'x')).c_str()); }, false,
       "C:\\a"},
      {"1023 characters fit", "C:\\a",
       [](FFileSpec& f) { return f.setPath(("C:\\" + std::string(1020, 'x')).c_str()); }, true,
       nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh object for each row, so one edit can't influence the next.
    FFileSpec spec(c.start);
    EXPECT_EQ(c.edit(spec), c.result);
    // Rows with a null end check the return value alone.
    if (c.end) {
      EXPECT_STREQ(spec.text(), c.end);
    }
  }
}

TEST(FileSpec, UrlParts) {
  FFileSpec spec("https://example.org/dir/page");
  CmText out;
  EXPECT_TRUE(spec.isUrl());
  EXPECT_TRUE(spec.getScheme(out));
  EXPECT_STREQ(out.text(), "https");
  EXPECT_TRUE(spec.getHost(out));
  EXPECT_STREQ(out.text(), "example.org");
  EXPECT_TRUE(spec.getUrlPath(out));
  // The path comes without the slash that separates it from the host.
  EXPECT_STREQ(out.text(), "dir/page");
  spec.getFileName(out);
  EXPECT_STREQ(out.text(), "page");
  FFileSpec bare("https://example.org");
  EXPECT_FALSE(bare.getUrlPath(out));
  // The failed call clears out, which still held "page" from the call before.
  EXPECT_STREQ(out.text(), "");
}

TEST(FileSpec, StreamFormAndRecords) {
  MemoryIO io;
  FFileSpec written("C:\\dir\\a.txt");
  ASSERT_TRUE(written.writeTo(io));
  io.bytes.push_back('Z');  // what follows the path stays for the next reader
  io.seek(0, FBinaryIO::seekFromStart);
  FFileSpec read;
  ASSERT_TRUE(read.readFrom(io));
  EXPECT_STREQ(read.text(), "C:\\dir\\a.txt");
  // Twelve characters and the terminating zero were consumed, so the position is 13 and Z is next.
  EXPECT_EQ(io.tell(), int64_t(std::strlen("C:\\dir\\a.txt") + 1));

  // A record: a 70-byte head, then the text.
  MemoryIO record;
  std::string head(FFileSpec::kRecordHead, 'h');
  record.bytes.assign(head.begin(), head.end());
  // Puts a zero inside the head, so a reader that took the start for an ordinary text would stop
  // after ten h characters and miss the name behind the head.
  record.bytes[10] = 0;
  for (char c : std::string("song.mid")) record.bytes.push_back(uint8_t(c));
  record.bytes.push_back(0);
  record.bytes.push_back('Z');
  FFileSpec fromRecord;
  ASSERT_TRUE(fromRecord.readFrom(record));
  EXPECT_STREQ(fromRecord.text(), "c:\\song.mid");
  // The 70 bytes of the head, eight of text and the zero make 79, so Z is left unread here too.
  EXPECT_EQ(record.tell(), int64_t(71 + 8));

  // Shorter than a head: never read past the data.
  MemoryIO shortRecord;
  for (char c : std::string("readme")) shortRecord.bytes.push_back(uint8_t(c));
  shortRecord.bytes.push_back(0);
  FFileSpec fromShort;
  // The stream holds seven bytes, far fewer than a head, and the read must still succeed with the
  // text as it stands.
  EXPECT_TRUE(fromShort.readFrom(shortRecord));
  EXPECT_STREQ(fromShort.text(), "readme");
}

TEST(FileSpec, FileSystemQuestions) {
  char temp[MAX_PATH];
  GetTempPathA(MAX_PATH, temp);
  FFileSpec folder(temp);
  // The folder exists after this call, and its text ends with a separator, so file names can be
  // added directly to base.
  ASSERT_TRUE(folder.enterSubFolder("fw_file_spec_test"));
  EXPECT_TRUE(folder.exists());
  std::string base = folder.text();
  for (const char* name : {"take.txt", "take1.txt", "take2.txt"}) {
    HANDLE file = CreateFileA((base + name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0,
                              nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    CloseHandle(file);
  }
  FFileSpec unique((base + "take.txt").c_str());
  EXPECT_GT(unique.modificationTime(), 0);
  // take.txt, take1.txt and take2.txt are taken, so the number goes up to 3. The new name is
  // chosen but no file is created, as the exists check below shows.
  EXPECT_TRUE(unique.makeUnique());
  EXPECT_EQ(std::string(unique.text()), base + "take3.txt");
  EXPECT_FALSE(unique.exists());
  // An empty path must answer these questions with false or 0 and not fail.
  FFileSpec empty;
  EXPECT_FALSE(empty.exists());
  EXPECT_EQ(empty.modificationTime(), 0);
  EXPECT_FALSE(empty.isNewerThan(unique));
  EXPECT_FALSE(empty.makeUnique());
  for (const char* name : {"take.txt", "take1.txt", "take2.txt"}) DeleteFileA((base + name).c_str());
  // Windows removes a folder only when it is empty, so the files have to go first.
  RemoveDirectoryA(base.c_str());
}

// The statistics cover more than this one object, so the test compares with the values at the
// start instead of fixed numbers.
TEST(FileSpec, ReferenceCountAndStatistics) {
  int64_t live = FFileSpec::liveCount();
  int64_t allocations = FFileSpec::trackedAllocations();
  auto* spec = new FFileSpec("C:\\x");
  EXPECT_EQ(FFileSpec::liveCount(), live + 1);
  EXPECT_EQ(FFileSpec::trackedAllocations(), allocations + 1);
  EXPECT_EQ(spec->addRef(), 2);
  EXPECT_EQ(spec->release(), 1);
  // The last release destroys the object, so spec must not be used after this line.
  EXPECT_EQ(spec->release(), 0);
  EXPECT_EQ(FFileSpec::liveCount(), live);
  EXPECT_EQ(FFileSpec::trackedAllocations(), allocations);
}

}  // namespace file_spec_tests
