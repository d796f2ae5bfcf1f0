/*
 * Runs the file system class, its streams, iterators and folder walker, and the plain file
 * functions against real files on disk. The fixture gives a test its own scratch folder under the
 * system temp path and deletes it afterwards through the code under test. Change notices go into a
 * recording subclass, so a test can check what was announced as well as what reached the disk.
 * Paths made by the fixture's helper are reference counted and released by the test, and streams
 * and iterators must be closed first, since an open handle can keep the folder from being removed.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <set>
#include <string>
#include <vector>

#include "framework/io/FileIterator.h"
#include "framework/io/FileStream.h"
#include "framework/io/FileSystem.h"
#include "framework/io/Path.h"
#include "framework/io/PlainFile.h"
#include "framework/io/Progress.h"
#include "TestFiles.h"

namespace file_system_tests {

using test_files::present;
using test_files::readAll;

// A fatal assertion in a helper returns from the helper alone, so the calling test carries on
// after a failed write; the streamed name tells which file it was.
void writeAll(const std::string& name, const std::string& bytes) {
  ASSERT_TRUE(test_files::writeAll(name, bytes)) << name;
}

// A file system that records its change notices.
class RecordingFileSystem : public FNFileSystem {
 public:
  // Stores the notice as text at once, as the number, a space and the full path, so a later rename
  // of the path object can't alter an earlier record. Creating c.bin gives "1 " plus its path, and
  // a rename gives "4 " plus the new path.
  void notifyChange(int32_t what, FPath* path, FPath*) override {
    CmText text;
    path->getFullPath(text);
    notices.push_back(std::to_string(what) + " " + text.text());
  }
  // Oldest first; the tests look at the last entry, the notice of the latest change.
  std::vector<std::string> notices;
};

// GoogleTest builds a fresh fixture object for each test, so the notices start empty every time.
class Files : public ::testing::Test {
 protected:
  void SetUp() override {
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    // The process id keeps two runs at the same time apart. The ending backslash lets tests append
    // a name straight to the root.
    root_ = std::string(temp) + "rx_fs_" + std::to_string(GetCurrentProcessId()) + "\\";
    CreateDirectoryA(root_.c_str(), nullptr);
  }
  void TearDown() override {
    FNPath root(root_.c_str(), FPath::kFolder);
    // Tests in one process share the same folder name, so what stays behind here would be seen by
    // the next test.
    system_.deleteFolder(&root, true);
  }
  // The caller owns the returned path and must release it. The kind is what the path claims to be
  // and need not match the disk.
  FNPath* path(const std::string& name, int16_t kind = FPath::kFile) {
    return new FNPath((root_ + name).c_str(), kind);
  }
  std::string root_;
  RecordingFileSystem system_;
};

TEST_F(Files, CreateFileMakesMissingFoldersAndStreamsWork) {
  // Neither a nor a\b exists yet, so createFile has to make both before the file.
  FNPath* file = path("a\\b\\c.bin");
  uint32_t error = 0;
  FStream* stream = system_.createFile(file, FFileStream::kRead | FFileStream::kWrite, &error);
  ASSERT_NE(stream, nullptr) << error;
  auto* fileStream = static_cast<FFileStream*>(stream);
  EXPECT_EQ(stream->write("0123456789", 10), 10);
  EXPECT_EQ(fileStream->getSize(), 10);
  // From position 7 of 10 bytes three are left, so asking for 10 returns 3. That counts as
  // reaching the end, not as an error.
  EXPECT_EQ(stream->seek(7, 0), 7);
  char buffer[10];
  EXPECT_EQ(stream->read(buffer, 10), 3) << "a read over the end is short";
  EXPECT_FALSE(fileStream->hasError());
  EXPECT_TRUE(fileStream->isAtEnd());
  EXPECT_TRUE(fileStream->truncate(4));
  EXPECT_EQ(stream->tell(), 10) << "the position stays past the new end";
  EXPECT_EQ(fileStream->getSize(), 4);
  EXPECT_TRUE(system_.closeStream(stream));
  EXPECT_EQ(readAll(root_ + "a\\b\\c.bin"), "0123");
  EXPECT_EQ(system_.getFileSize(file), 4);
  // Calling back() on an empty vector is undefined, so an empty list has to stop the test here.
  ASSERT_FALSE(system_.notices.empty());
  EXPECT_EQ(system_.notices.back(), "1 " + root_ + "a\\b\\c.bin");
  file->release();
}

TEST_F(Files, OpenModesAndFirstError) {
  writeAll(root_ + "r.txt", "hello");
  FNPath* file = path("r.txt");
  FStream* reader = system_.openFile(file, FFileStream::kRead | FFileStream::kShareRead, nullptr);
  ASSERT_NE(reader, nullptr);
  auto* stream = static_cast<FFileStream*>(reader);
  EXPECT_EQ(stream->write("x", 1), 0) << "no write access";
  // With true the stream gives the stored system code, which the next steps compare; with false,
  // further down, it gives the framework's own code.
  uint32_t first = uint32_t(stream->getError(true));
  EXPECT_NE(first, 0u);
  // A position before the start fails with -1, an error of its own that must not replace the one
  // from the refused write.
  EXPECT_EQ(stream->seek(-100, 0), -1);
  EXPECT_EQ(uint32_t(stream->getError(true)), first) << "later errors keep the first";
  // Because the first error sticks, it must be cleared before setError can show its effect. Code 0
  // then leaves the stream without an error, and 5 sets one.
  stream->clearError();
  stream->setError(0);
  EXPECT_FALSE(stream->hasError());
  stream->setError(5);
  EXPECT_EQ(stream->getError(false), kFileErrorAccessDenied);
  CmText text;
  stream->getErrorText(text);
  EXPECT_FALSE(text.isEmpty());
  system_.closeStream(reader);

  FNPath* folder = path("sub", FPath::kFolder);
  EXPECT_EQ(system_.openFile(folder, FFileStream::kRead, nullptr), nullptr);
  uint32_t error = 0;
  FNPath* missing = path("none.txt");
  EXPECT_EQ(system_.openFile(missing, FFileStream::kRead, &error), nullptr);
  // openFile hands out the raw system code, so it is mapped before it is compared with a framework
  // constant.
  EXPECT_EQ(mapSystemError(error), kFileErrorNotFound);

  // Read-only file recreated with 0x10.
  SetFileAttributesA((root_ + "r.txt").c_str(), FILE_ATTRIBUTE_READONLY);
  // Windows refuses to recreate a read-only file; Wine 8 recreates it anyway.
  if (FStream* plain = system_.createFile(file, FFileStream::kWrite, nullptr)) {
    system_.closeStream(plain);
    // Puts the attribute back, so the next call meets a read-only file whether or not this one got
    // through.
    SetFileAttributesA((root_ + "r.txt").c_str(), FILE_ATTRIBUTE_READONLY);
  }
  FStream* writer = system_.createFile(file, FFileStream::kWrite | FFileStream::kMakeWritable,
                                       nullptr);
  ASSERT_NE(writer, nullptr);
  system_.closeStream(writer);
  // Nothing was written after the file was recreated, so the old "hello" must be gone.
  EXPECT_EQ(readAll(root_ + "r.txt"), "");
  for (FNPath* p : {file, folder, missing}) p->release();
}

TEST_F(Files, ProgressFollowsThePosition) {
  writeAll(root_ + "p.bin", std::string(300, 'p'));
  FNPath* file = path("p.bin");
  // Casting a null pointer keeps it null, so the check after the cast still catches a failed open.
  auto* stream = static_cast<FFileStream*>(system_.openFile(file, FFileStream::kRead, nullptr));
  ASSERT_NE(stream, nullptr);
  UProgressIndicator progress;
  stream->setProgress(&progress);
  // The indicator moves by the distance the stream moves, not to the stream's position: from 100,
  // the seek by 50 gives 150 and the read of 10 gives 160, while the file position is 60.
  progress.setValue(100);
  stream->seek(50, 1);
  EXPECT_EQ(progress.getValue(), 150);
  char buffer[10];
  stream->read(buffer, 10);
  EXPECT_EQ(progress.getValue(), 160);
  // The indicator is given the address of this byte, so the byte has to outlive its use. Once it
  // is nonzero a read returns -1, which differs from the 0 or short count of a normal end.
  volatile uint8_t cancel = 1;
  progress.setAbortFlag(&cancel);
  EXPECT_EQ(stream->read(buffer, 10), -1);
  // The indicator is a local of this test, so the stream lets go of it before it is closed.
  stream->setProgress(nullptr);
  system_.closeStream(stream);
  file->release();
}

TEST_F(Files, ExistenceRenameMoveDelete) {
  writeAll(root_ + "f.txt", "f");
  CreateDirectoryA((root_ + "dir").c_str(), nullptr);
  FNPath* file = path("f.txt");
  // Made with the default file kind although it is a folder on disk; after the queries below the
  // path itself answers isFolder() with true.
  FNPath* folder = path("dir");
  EXPECT_TRUE(system_.fileExists(file));
  EXPECT_TRUE(system_.fileExists(folder)) << "a folder counts";
  EXPECT_FALSE(system_.folderExists(file));
  EXPECT_TRUE(system_.folderExists(folder));
  EXPECT_TRUE(folder->isFolder());

  // A bare name keeps the file in its folder, while a full path, as in the second rename, moves it
  // there. Either way the path object follows the file.
  EXPECT_TRUE(system_.renameFile(file, "g.txt"));
  EXPECT_EQ(std::string(file->folderText()), root_);
  EXPECT_TRUE(present(root_ + "g.txt"));
  EXPECT_TRUE(system_.renameFile(file, (root_ + "dir\\h.txt").c_str()));
  EXPECT_EQ(std::string(file->folderText()), root_ + "dir\\");
  EXPECT_EQ(system_.notices.back(), "4 " + root_ + "dir\\h.txt");

  writeAll(root_ + "other.txt", "o");
  // The path named file now stands for dir\h.txt, which exists, so the first move must fail. After
  // the second move the source path carries the new name too.
  FNPath* other = path("other.txt");
  EXPECT_FALSE(system_.moveFile(other, file, true)) << "an existing destination is refused";
  FNPath* target = path("moved.txt");
  EXPECT_TRUE(system_.moveFile(other, target, true));
  EXPECT_EQ(std::string(other->getName()), "moved.txt");

  EXPECT_TRUE(system_.deleteFile(file));
  EXPECT_FALSE(present(root_ + "dir\\h.txt"));
  EXPECT_FALSE(system_.deleteFile(file));
  for (FNPath* p : {file, folder, other, target}) p->release();
}

TEST_F(Files, CopiesTruncateAndCancelCleanly) {
  std::string big(200000, 'x');
  // A repeating alphabet makes a shifted or lost block visible: dropping 65536 bytes, for example,
  // would move the letters by 16 places.
  for (size_t i = 0; i < big.size(); ++i) big[i] = char('a' + i % 26);
  writeAll(root_ + "src.bin", big);
  writeAll(root_ + "long.bin", std::string(300000, 'L'));
  FNPath* source = path("src.bin");

  FNPath* existing = path("long.bin");
  EXPECT_EQ(system_.copyFile(source, existing, nullptr, nullptr), nullptr)
      << "no overwrite through copyFile";
  // Without a progress object this copy refuses an existing destination; the same call with one
  // overwrites it.
  EXPECT_TRUE(PlainFileService::copy((root_ + "src.bin").c_str(), (root_ + "long.bin").c_str(),
                                     nullptr) == false);
  UProgressIndicator plainProgress;
  EXPECT_TRUE(PlainFileService::copy((root_ + "src.bin").c_str(), (root_ + "long.bin").c_str(),
                                     &plainProgress));
  EXPECT_EQ(readAll(root_ + "long.bin"), big) << "the longer destination is cut at the end";
  EXPECT_EQ(plainProgress.getValue(), 200000);

  FNPath* folder = path("into", FPath::kFolder);
  ASSERT_TRUE(system_.createFolder(folder));
  UProgressIndicator progress;
  // With a folder as destination the copy keeps the source's name, and the returned path, which
  // the caller releases, names the new file.
  FPath* copied = system_.copyFile(source, folder, &progress, nullptr);
  ASSERT_NE(copied, nullptr);
  CmText text;
  copied->getFullPath(text);
  EXPECT_EQ(std::string(text.text()), root_ + "into\\src.bin");
  EXPECT_EQ(readAll(text.text()), big);
  EXPECT_EQ(progress.getMaximum(), 200000);
  EXPECT_EQ(progress.getAbortFlag(), nullptr) << "the copy's own flag is removed";
  EXPECT_FALSE(progress.isBusy());
  copied->release();
  EXPECT_EQ(system_.copyFile(source, folder, nullptr, nullptr), nullptr) << "exists now";

  // A progress that cancels after the first block.
  class Cancelling : public UProgressIndicator {
   public:
    // The copy puts its own abort flag into the indicator while it runs. Setting that flag from
    // inside the callback cancels between blocks, and waiting for a value above 0 makes sure that
    // some data has been copied first.
    void setValue(int32_t value) override {
      UProgressIndicator::setValue(value);
      if (value > 0 && getAbortFlag()) *getAbortFlag() = 1;
    }
  } cancelling;
  FNPath* destination = path("cancelled.bin");
  EXPECT_EQ(system_.copyFile(source, destination, &cancelling, nullptr), nullptr);
  // A cancelled copy must take its partial destination away again.
  EXPECT_FALSE(present(root_ + "cancelled.bin"));
  for (FNPath* p : {source, existing, folder, destination}) p->release();
}

TEST_F(Files, IterationWalkAndFolders) {
  // Creating these five files also makes the folders x, y and z. Each file gets 5 bytes, which
  // gives the total of 25 checked below.
  for (const char* name : {"x\\a.txt", "x\\B.TXT", "x\\README", "x\\y\\c.txt", "x\\y\\z\\d.txt"}) {
    FNPath* file = path(name);
    FStream* stream = system_.createFile(file, FFileStream::kWrite, nullptr);
    ASSERT_NE(stream, nullptr);
    stream->write("12345", 5);
    system_.closeStream(stream);
    file->release();
  }
  // One empty folder inside another, so removing empty folders has to work from the bottom up.
  CreateDirectoryA((root_ + "x\\empty").c_str(), nullptr);
  CreateDirectoryA((root_ + "x\\empty\\deeper").c_str(), nullptr);
  FNPath* x = path("x", FPath::kFolder);
  std::set<std::string> names;
  auto* iterator = new FNFileIterator(x, 0);
  while (FPath* entry = iterator->next()) {
    names.insert(std::string(entry->getName()) + (entry->isFolder() ? "/" : ""));
    if (entry->isFile()) {
      // The size is expected on the entry as the iterator delivers it, with no separate size query
      // by the test.
      EXPECT_EQ(static_cast<FNPath*>(entry)->getCachedSize(), 5);
    }
  }
  EXPECT_EQ(names, (std::set<std::string>{"a.txt", "B.TXT", "readme", "y/", "empty/"}))
      << "a name in capitals only reads in lower case";
  iterator->restart();
  // After a restart the first entry is current at once, without a call to next().
  EXPECT_NE(iterator->current(), nullptr);
  iterator->release();  // its search keeps the folder open

  // The component view, holding its own reference to the folder.
  FFileIteratorInterface* access = (new FNFileIterator)->getAccessor();
  EXPECT_EQ(access->init(nullptr, 0), kInvalidArgument);
  // A plain FPath has the right interface but is not the native path class the iterator needs, so
  // init must refuse it.
  FPath plain("x", FPath::kFolder);
  EXPECT_EQ(access->init(plain.getAccessor(), 0), kInvalidArgument) << "no FNPath";
  ASSERT_EQ(access->init(x->getAccessor(), 1), kResultOk);
  std::set<std::string> seen;
  while (FPathInterface* entry = access->next()) {
    char name[FPath::kMaxPath];
    ASSERT_EQ(entry->getName(name), kResultOk);
    seen.insert(name);
  }
  EXPECT_EQ(seen.size(), 5u);
  EXPECT_EQ(access->restart(), kResultOk);
  EXPECT_NE(access->next(), nullptr);
  access->releaseThunk();
  // Releasing the view must also drop the reference the iterator took on the folder, which leaves
  // the test's own.
  EXPECT_EQ(x->getRefCount(), 1);

  FFolderWalker walker(*x);
  std::vector<std::string> walked;
  while (FPath* entry = walker.next()) walked.push_back(entry->getName());
  // Five files and the folders y, z, empty and deeper make nine; the starting folder x is not
  // reported.
  EXPECT_EQ(walked.size(), 9u);

  int64_t total = 0;
  // Without folders the count is the five files; with them, two lines below, it is the walker's
  // nine. The size output may be null.
  EXPECT_EQ(system_.countEntries(x, false, true, &total), 5);
  EXPECT_EQ(total, 25);
  EXPECT_EQ(system_.countEntries(x, true, true, nullptr), 9);

  EXPECT_FALSE(system_.removeEmptyFolders(x)) << "files stay";
  // The false result means that x itself could not go; the empty branch below it is removed all
  // the same.
  EXPECT_FALSE(present(root_ + "x\\empty"));
  EXPECT_TRUE(present(root_ + "x\\y\\z\\d.txt"));
  FNPath* missing = path("nothing", FPath::kFolder);
  {
    // The inner scope ends the iterator before the folders are deleted. A missing folder gives an
    // empty listing rather than a failure.
    FNFileIterator none(missing, 0);
    EXPECT_EQ(none.next(), nullptr);
  }
  EXPECT_TRUE(system_.deleteFolder(x, true));
  EXPECT_FALSE(present(root_ + "x"));
  x->release();
  missing->release();
}

// Whether these calls work depends on the shell of the machine, so a refused call skips its checks
// instead of failing the test.
TEST_F(Files, ShellCallsUnderWine) {
  writeAll(root_ + "t.txt", "t");
  FNPath* target = path("t.txt");
  FNPath* link = path("shortcut");
  bool linked = system_.createShellLink(target, link);
  if (linked) {
    EXPECT_STREQ(link->getName(), "shortcut.lnk");
    // Resolving changes the path in place, so it works on a copy and link keeps naming the
    // shortcut.
    FNPath resolved(*link);
    if (system_.resolveShellLink(&resolved)) {
      EXPECT_STREQ(resolved.getName(), "t.txt");
    }
  }
  FNPath* gone = path("t.txt");
  if (system_.moveToRecycleBin(gone)) {
    EXPECT_FALSE(present(root_ + "t.txt"));
  }
  for (FNPath* p : {target, link, gone}) p->release();
}

TEST(FileSystemTexts, NamesSizesAndErrors) {
  FNFileSystem& system = FNFileSystem::instance();
  CmText name(std::string(300, 'n').c_str());
  EXPECT_TRUE(system.makeValidName(name, 0));
  // A name of 300 characters is cut to 260, and the true result says that the text was changed.
  // The valid name further down returns false.
  EXPECT_EQ(name.length(), 260);
  name.assign("a:b?c");
  EXPECT_TRUE(system.makeValidName(name, 0));
  EXPECT_STREQ(name.text(), "a_b_c");
  name.assign("fine.txt");
  EXPECT_FALSE(system.makeValidName(name, '-'));
  // The drive colon and the separators stay. The later colon becomes an underscore, but the
  // question mark becomes S and the asterisk x, so "c?*" reads "cSx"; names and folders follow
  // different replacement rules.
  CmText folder("C:\\a:b\\c?*");
  EXPECT_TRUE(FNFileSystem::makeValidFolder(folder, 0));
  EXPECT_STREQ(folder.text(), "C:\\a_b\\cSx");

  // Several system codes can share one framework code, as 29 and 31 do with -2001, so a mapped
  // code can't be turned back. Success stays 0.
  const struct {
    uint32_t code;
    int32_t mapped;
  } codes[] = {{0, 0},       {2, -2002},   {5, -2006},   {29, -2001}, {31, -2001},
               {112, -2004}, {123, -2003}, {6009, -2005}, {77, -2000}};
  for (const auto& c : codes) EXPECT_EQ(mapSystemError(c.code), c.mapped) << c.code;
  CmText text;
  getSystemErrorText(0, text);
  EXPECT_STREQ(text.text(), "No error occurred.");

  // A path without a folder part is not absolute, yet texts too short to hold a drive count as a
  // root, and a null path counts as hidden.
  FNPath noFolder(FPath::kFile);
  noFolder.setName("x");
  EXPECT_FALSE(system.isAbsolutePath(&noFolder));
  EXPECT_TRUE(system.isRootPathText(""));
  EXPECT_TRUE(system.isRootPathText("x"));
  EXPECT_TRUE(system.isHidden(nullptr));
  EXPECT_EQ(system.openUrl(nullptr), nullptr);
}

TEST_F(Files, SizeTexts) {
  const struct {
    int64_t size;
    int32_t maxUnit;
    // At the Bytes unit the last three digits follow a point, so 1536 held there by a maxUnit of 1
    // reads "1.536 Bytes". With a maxUnit of 4, 2048 is divided by 1024 and reads "2.000 KB".
    const char* text;
  } cases[] = {{500, 4, "0.500 Bytes"},
               {1023, 4, "1.023 Bytes"},
               {1536, 1, "1.536 Bytes"},
               {2048, 4, "2.000 KB"},
               {int64_t(5) << 30, 4, "5.000 GB"}};
  FNPath* file = path("sized.bin");
  for (const auto& c : cases) {
    HANDLE handle = CreateFileA((root_ + "sized.bin").c_str(), GENERIC_WRITE, 0, nullptr,
                                CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(handle, INVALID_HANDLE_VALUE);
    LARGE_INTEGER size;
    size.QuadPart = c.size;
    // Moving the pointer and setting the end there gives the file its length without writing the
    // data, which keeps the 5 GB case quick.
    SetFilePointerEx(handle, size, nullptr, FILE_BEGIN);
    bool sized = SetEndOfFile(handle);
    CloseHandle(handle);
    if (!sized) continue;  // no room for the large case
    CmText text;
    EXPECT_TRUE(system_.getSizeText(file, text, c.maxUnit));
    EXPECT_STREQ(text.text(), c.text);
  }
  DeleteFileA((root_ + "sized.bin").c_str());
  CmText untouched("keep");
  // With the file gone there is no size, and a failed call must leave the caller's text alone.
  EXPECT_FALSE(system_.getSizeText(file, untouched, 4));
  EXPECT_STREQ(untouched.text(), "keep");
  file->release();
}

TEST_F(Files, PlainStreamReadAheadAndTypes) {
  // 70000 bytes: reads cross the 64 KiB read-ahead boundary.
  std::string bytes(70000, '\0');
  // i * 7 alone would repeat every 256 bytes; adding i / 251 makes neighbouring blocks of 256
  // differ, so data from the wrong place is noticed.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = char(i * 7 + i / 251);
  writeAll(root_ + "plain.bin", bytes);
  PlainFileStream stream((root_ + "plain.bin").c_str());
  ASSERT_TRUE(stream.open(PlainFile::kRead));
  stream.setBuffered(true);
  // Stops 6 bytes before 65536, so the next read of 20 takes 6 bytes from one side of the boundary
  // and 14 from the other.
  std::string got(65530, '\0');
  ASSERT_EQ(stream.read(&got[0], 65530), 65530);
  EXPECT_EQ(stream.tell(), 65530);
  std::string across(20, '\0');
  ASSERT_EQ(stream.read(&across[0], 20), 20);
  EXPECT_EQ(across, bytes.substr(65530, 20));
  EXPECT_EQ(stream.seek(10, 1), 65560) << "inside the buffer";
  EXPECT_EQ(stream.tell(), 65560);
  std::string rest(10000, '\0');
  // Only 4440 bytes are left after position 65560, so the count is short.
  EXPECT_EQ(stream.read(&rest[0], 10000), 70000 - 65560);
  EXPECT_EQ(rest.substr(0, 70000 - 65560), bytes.substr(65560));
  EXPECT_EQ(stream.seek(3, 0), 3);
  char c = 0;
  ASSERT_EQ(stream.read(&c, 1), 1);
  EXPECT_EQ(c, bytes[3]);
  stream.close();
  // A closed stream reads 0 bytes and reports position -1.
  EXPECT_EQ(stream.read(&c, 1), 0);
  EXPECT_EQ(stream.tell(), -1);

  PlainFileStream out((root_ + "typed.bin").c_str());
  ASSERT_TRUE(out.open(PlainFile::kWrite));
  // With swapping on, 0x0102 is written high byte first, as 01 02.
  out.setByteSwap(1);
  EXPECT_TRUE(out.writeInt16(0x0102));
  EXPECT_EQ(out.writeText("ab", true), 3);
  EXPECT_TRUE(out.writeLine("ab"));
  out.close();
  // 2 bytes for the number, 3 for "ab" with its ending zero and 3 for the line make 8. The length
  // is given because the text holds a zero, and the literal is split so that "ab" isn't read as
  // further hex digits.
  EXPECT_EQ(readAll(root_ + "typed.bin"), std::string("\x01\x02" "ab\0ab\n", 8));

  writeAll(root_ + "lines.txt", "one\r\ntwo\nlonger\n");
  PlainFileStream lines((root_ + "lines.txt").c_str());
  ASSERT_TRUE(lines.open(PlainFile::kRead));
  char line[16];
  // Reading stops at the CR and leaves the LF, which then ends an empty line of its own.
  EXPECT_EQ(lines.readLine(line, sizeof line), 3);
  EXPECT_STREQ(line, "one");
  EXPECT_EQ(lines.readLine(line, sizeof line), 0) << "the LF of CR LF reads as an empty line";
  EXPECT_EQ(lines.readLine(line, sizeof line), 3);
  EXPECT_STREQ(line, "two");
  // A buffer of 3 takes 2 characters of "longer", which leaves room for the ending zero.
  EXPECT_EQ(lines.readLine(line, 3), 2);
  lines.close();

  // Writing into an existing file keeps its length.
  writeAll(root_ + "keep.bin", std::string(100, 'k'));
  PlainFileStream keep((root_ + "keep.bin").c_str());
  ASSERT_TRUE(keep.open(PlainFile::kWrite));
  EXPECT_EQ(keep.write("0123456789", 10), 10);
  keep.close();
  EXPECT_EQ(readAll(root_ + "keep.bin"), "0123456789" + std::string(90, 'k'));
  // A name of 300 characters is over the Windows path limit, so open must fail.
  PlainFileStream tooLong((root_ + std::string(300, 'l')).c_str());
  EXPECT_FALSE(tooLong.open(PlainFile::kRead));
}

}  // namespace file_system_tests
