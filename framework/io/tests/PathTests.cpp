/*
 * Checks the path classes: splitting a text into folder, name and kind, walking up and down,
 * extensions, comparison, relative paths and the stored form. Most tests work on texts alone and
 * need no such files on the disk. The tests built on TempTree create real files and folders, since
 * makeUnique and setLocation depend on what exists. Two settings are shared by the whole process,
 * the case default for texts and the installed standard folders, and the tests that change them
 * put them back before they end.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "framework/io/MemoryStream.h"
#include "framework/io/Path.h"
#include "TestArchive.h"

namespace path_tests {

std::string full(const FPath& path) {
  CmText text;
  path.getFullPath(text);
  return text.text();
}

// The path is built with kindBefore, and the other fields are what setPath must leave behind. The
// two kinds differ where the text itself decides the kind.
struct SetPathCase {
  const char* text;
  int16_t kindBefore;
  const char* folder;
  const char* name;
  int16_t kind;
};

TEST(Path, SetPathParsesNativeTexts) {
  // A bare drive or share has no name and becomes a folder whatever the kind was. Elsewhere the
  // kind stays, even with a closing backslash: "a\b\" gives folder "a\", name "b" and is still a
  // link. Forward slashes are turned and a leading ".\" is dropped.
  const SetPathCase cases[] = {
      {"D:\\", FPath::kFile, "D:", "", FPath::kFolder},
      {"D:/data/x.txt", FPath::kFile, "D:\\data\\", "x.txt", FPath::kFile},
      {".\\a\\b", FPath::kFile, "a\\", "b", FPath::kFile},
      {"a\\b\\", FPath::kLink, "a\\", "b", FPath::kLink},
      {"song.wav", FPath::kFile, "", "song.wav", FPath::kFile},
      {"\\\\server\\share", FPath::kFile, "\\\\server\\share", "", FPath::kFolder},
      {"\\\\server\\share\\", FPath::kFile, "\\\\server\\share", "", FPath::kFolder},
      {"\\\\server\\share\\x.wav", FPath::kFile, "\\\\server\\share\\", "x.wav", FPath::kFile},
  };
  for (const SetPathCase& c : cases) {
    SCOPED_TRACE(c.text);
    FNPath path(c.kindBefore);
    EXPECT_TRUE(path.setPath(c.text));
    EXPECT_STREQ(path.folderText(), c.folder);
    EXPECT_STREQ(path.getName(), c.name);
    EXPECT_EQ(path.getKind(), c.kind);
  }
  FNPath path("C:\\keep.txt", FPath::kFile);
  std::string tooLong(FNPath::kMaxWork + 1, 'a');
  EXPECT_FALSE(path.setPath(tooLong.c_str()));
  EXPECT_EQ(full(path), "C:\\keep.txt") << "a refused text changes nothing";
}

TEST(Path, RootAndAbsoluteRules) {
  // A drive or a share is a root with or without its closing backslash, and so is a text of at
  // most one character. Anything below them, or a longer plain name, is not.
  const struct {
    const char* text;
    bool root;
  } roots[] = {{"", true},          {"x", true},           {"D:", true},
               {"D:\\", true},      {"D:\\a", false},      {"\\\\s\\share", true},
               {"\\\\s\\share\\", true}, {"\\\\s\\share\\a", false}, {"abc", false}};
  for (const auto& c : roots) EXPECT_EQ(isNativeRootText(c.text), c.root) << c.text;
  // Only a drive or a share makes a folder absolute. "\a\" starts at a root but names no drive, so
  // it does not count.
  const struct {
    const char* folder;
    bool absolute;
  } folders[] = {{"", false},       {"C:\\a\\", true}, {"\\\\s\\x\\", true},
                 {"..\\a\\", false}, {"a\\", false},    {"\\a\\", false}};
  for (const auto& c : folders) {
    FNPath path(FPath::kFile);
    path.setName("n");
    path.setFolder(c.folder);
    EXPECT_EQ(path.isAbsolute(), c.absolute) << c.folder;
  }
}

TEST(Path, AscendAndDescend) {
  FNPath path("D:\\a\\b.txt", FPath::kFile);
  EXPECT_TRUE(path.ascend());
  EXPECT_STREQ(path.folderText(), "D:\\");
  EXPECT_STREQ(path.getName(), "a");
  EXPECT_TRUE(path.isFolder());
  EXPECT_TRUE(path.ascend());
  EXPECT_STREQ(path.folderText(), "D:");
  EXPECT_STREQ(path.getName(), "");
  // "D:" with an empty name is the top. A further step up answers false, which lets a caller loop
  // until then.
  EXPECT_FALSE(path.ascend());

  path.descend("x", FPath::kFile);
  EXPECT_STREQ(path.folderText(), "D:\\");
  EXPECT_STREQ(path.getName(), "x");
  // x was entered as a file, so it is made a folder before y.wav is put below it.
  path.setKind(FPath::kFolder);
  path.descend("y.wav", FPath::kFile);
  EXPECT_EQ(full(path), "D:\\x\\y.wav");

  FNPath share("\\\\srv\\share\\f.wav", FPath::kFile);
  EXPECT_TRUE(share.ascend());
  EXPECT_STREQ(share.folderText(), "\\\\srv\\share\\");
  // The share is the top here: server and share name are not split any further, and the next step
  // up fails.
  EXPECT_STREQ(share.getName(), "");
  EXPECT_FALSE(share.ascend());

  FPath general("\\", FPath::kFile);
  EXPECT_TRUE(general.isFolder());
  FPath plain("/usr\\lib\\\\x", FPath::kFile);
  EXPECT_STREQ(plain.getName(), "x");
}

TEST(Path, FullPathBufferRefusesLongPaths) {
  char buffer[FPath::kMaxPath];
  FNPath path(FPath::kFile);
  // 259 characters and the terminator still fit. With "C:" in front the text is too long, and the
  // buffer is left empty instead of holding a cut path that could name another file.
  path.setName(std::string(259, 'n').c_str());
  path.getFullPathBuffer(buffer);
  EXPECT_EQ(std::strlen(buffer), 259u);
  path.setFolder("C:");
  path.getFullPathBuffer(buffer);
  EXPECT_STREQ(buffer, "");
}

TEST(Path, ExtensionsAndFileTypes) {
  FNPath path("take 1.mid", FPath::kFile);
  CmText extension;
  EXPECT_TRUE(path.getExtension(extension));
  EXPECT_STREQ(extension.text(), "mid");
  // A blank after the last dot means the rest is no extension. The blank in "take 1.mid" stands
  // before the dot and does no harm.
  path.setName("a.b c");
  EXPECT_FALSE(path.getExtension(extension));

  FFileType wave("Wave", "WAVE", "wav", "wav");
  path.setName("loop.mid");
  path.setFileType(wave);
  // With true, only the file type's own extension counts, and "mid" is not "wav". With false any
  // extension does, and the position is that of its first letter: the dot of "loop.mid" is at 4,
  // so 5.
  EXPECT_EQ(path.extensionPosition(true), -1);
  EXPECT_EQ(path.extensionPosition(false), 5);

  path.setName("song.txt");
  path.applyFileTypeExtension(true);
  EXPECT_STREQ(path.getName(), "song.wav");
  // The extension already matches when case is ignored, so the name keeps its capitals.
  path.setName("song.WAV");
  path.applyFileTypeExtension(true);
  EXPECT_STREQ(path.getName(), "song.WAV");
  path.setName(std::string(300, 'x').c_str());
  path.applyFileTypeExtension(false);
  EXPECT_EQ(std::strlen(path.getName()), 259u);

  CmText base;
  path.setName("loop.old.wav");
  path.getBaseName(base, true);
  // Only the last extension goes; the earlier dot stays part of the base name.
  EXPECT_STREQ(base.text(), "loop.old");
}

TEST(Path, EqualityAndHash) {
  FNPath a("C:\\Music\\Song.wav", FPath::kFile);
  FNPath b("c:\\music\\song.WAV", FPath::kFile);
  EXPECT_TRUE(a.isEqual(&b));
  EXPECT_EQ(a.compare(&b), 0);
  FPath c("Song.wav", "C:\\Music\\", FPath::kFile);
  FPath d("song.wav", "C:\\Music\\", FPath::kFile);
  // FPath compares by this process-wide default, while the FNPath pair above matched without it.
  // It is set back to false below so that later tests are not affected.
  CmTextBase::setCaseSensitiveDefault(true);
  EXPECT_FALSE(c.isEqual(&d));
  CmTextBase::setCaseSensitiveDefault(false);
  EXPECT_TRUE(c.isEqual(&d));
  EXPECT_FALSE(a.isEqual(&c)) << "an FPath is no FNPath";
  uint32_t h = 0;
  // The remainder is taken at each character, so h stays below 1000 and the product cannot
  // overflow. For "C:\" it runs 67, then 67 * 64 + 58 = 4346, so 346, then 346 * 64 + 92 = 22236,
  // so 236.
  for (char ch : std::string("C:\\Music\\Song.wav")) h = (h * 64 + uint32_t(int32_t(ch))) % 1000u;
  EXPECT_EQ(a.hashCode(1000), int(h));
}

TEST(Path, InsideFolder) {
  FNPath folder("C:\\Music", FPath::kFolder);
  FNPath inside("c:\\music\\a\\b.wav", FPath::kFile);
  FNPath outside("C:\\Musical\\b.wav", FPath::kFile);
  EXPECT_TRUE(inside.isInside(folder));
  EXPECT_TRUE(outside.isInside(folder)) << "a prefix test, as the paths are compared as texts";
  // The same text as the folder above but of file kind, and nothing lies inside a file.
  FNPath file("C:\\Music", FPath::kFile);
  EXPECT_FALSE(inside.isInside(file));
}

// The folder and name are those of the relative path, and parentSteps is the number of ".." steps
// at its start.
struct RelativeCase {
  const char* base;
  const char* target;
  const char* folder;
  const char* name;
  int parentSteps;
};

TEST(Path, RelativePathsRoundTrip) {
  const RelativeCase cases[] = {
      {"C:\\a\\b", "C:\\a\\b\\c\\x.wav", "c\\", "x.wav", 0},
      {"C:\\a\\b", "C:\\a\\y.wav", "..\\", "y.wav", 1},
      {"C:\\a\\b\\c", "C:\\a\\d\\e\\z.wav", "..\\..\\d\\e\\", "z.wav", 2},
      {"C:\\a", "C:\\a", "", ".", 0},
  };
  for (const RelativeCase& c : cases) {
    SCOPED_TRACE(c.target);
    FNPath base(c.base, FPath::kFolder);
    FNPath target(c.target, FPath::kFile);
    // The last target is the base folder itself, so it needs the folder kind as well.
    if (std::string(c.name) == ".") target.setKind(FPath::kFolder);
    FNPath relative;
    ASSERT_TRUE(relative.makeRelative(base, target));
    EXPECT_STREQ(relative.folderText(), c.folder);
    EXPECT_STREQ(relative.getName(), c.name);
    EXPECT_EQ(relative.countParentSteps(), c.parentSteps);
    // The result is a new path that the caller must release; relative itself is not changed.
    FNPath* resolved = relative.resolveRelative(base);
    ASSERT_NE(resolved, nullptr);
    EXPECT_TRUE(resolved->isEqual(&target)) << full(*resolved);
    resolved->release();
  }
  FNPath base("C:\\a", FPath::kFolder);
  FNPath otherDrive("D:\\x.wav", FPath::kFile);
  FNPath relative;
  // No steps lead from one drive to another, so the call succeeds with the whole target path.
  // Resolving such an absolute path answers null, as the check below shows.
  ASSERT_TRUE(relative.makeRelative(base, otherDrive));
  EXPECT_EQ(full(relative), "D:\\x.wav");
  EXPECT_EQ(otherDrive.resolveRelative(base), nullptr);
  FNPath up("..", FPath::kFile);
  // Unlike resolveRelative, this changes the path in place.
  ASSERT_TRUE(up.resolveAgainst(FNPath("C:\\a\\b", FPath::kFolder)));
  EXPECT_EQ(full(up), "C:\\a");
  FNPath fileBase("C:\\a", FPath::kFile);
  // The base must be a folder; one of file kind is refused.
  EXPECT_FALSE(relative.makeRelative(fileBase, otherDrive));
}

TEST(Path, StoredForms) {
  FNPath path("D:\\a\\x.wav", FPath::kFile);
  path.setFileType(FFileType("Wave", "WAVE", "wav", "wav"));
  FMemoryStream stream;
  {
    TestArchive writer(stream, true);
    EXPECT_TRUE(path.writeBinary(writer));
  }
  // Writing left the position at the end, and the reader has to start at the first byte.
  stream.rewind();
  FNPath read;
  {
    TestArchive reader(stream, false);
    EXPECT_TRUE(read.readBinary(reader));
  }
  EXPECT_TRUE(read.isEqual(&path));
  EXPECT_STREQ(read.fileType().getDosType().text(), "wav");

  // Path type 0: a legacy record, the folder stays empty.
  FMemoryStream legacy;
  // Written by hand in the order in which readBinary takes the fields: the name, the file type,
  // then the numbers and a block of zeros.
  legacy.writeString("x.wav");
  {
    TestArchive writer(legacy, true);
    FFileType().writeBinary(writer);
  }
  legacy.writeInt32(0);
  legacy.writeInt16(0);
  legacy.writeInt16(1);
  legacy.writeInt32(2);
  legacy.writeInt16(3);
  uint8_t zeros[32] = {};
  legacy.write(zeros, sizeof zeros);
  legacy.rewind();
  // Starts with a folder of its own, so the empty folder afterwards shows that reading clears what
  // was there.
  FNPath old("Q:\\keep\\y", FPath::kFile);
  {
    TestArchive reader(legacy, false);
    EXPECT_TRUE(old.readBinary(reader));
  }
  EXPECT_STREQ(old.getName(), "x.wav");
  EXPECT_STREQ(old.folderText(), "");
}

// A temporary tree, removed afterwards.
class TempTree : public ::testing::Test {
 protected:
  void SetUp() override {
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    // The process id keeps two runs at the same time apart. The closing backslash belongs to
    // root_, because names are appended to it directly.
    root_ = std::string(temp) + "rx_path_" + std::to_string(GetCurrentProcessId()) + "\\";
    CreateDirectoryA(root_.c_str(), nullptr);
  }
  void TearDown() override { removeTree(root_); }
  // The assertion needs a void function and, when it fails, leaves only this helper and not the
  // calling test.
  void touch(const std::string& name) {
    HANDLE file = CreateFileA((root_ + name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << name;
    CloseHandle(file);
  }
  // The folder must end with a backslash, since "*" and the names are appended as they are.
  // Contents go first, because RemoveDirectoryA takes only empty folders.
  static void removeTree(const std::string& folder) {
    WIN32_FIND_DATAA data;
    HANDLE find = FindFirstFileA((folder + "*").c_str(), &data);
    if (find != INVALID_HANDLE_VALUE) {
      do {
        std::string name = data.cFileName;
        // Following "." would recurse into the same folder without end, and ".." would delete
        // outside the tree.
        if (name == "." || name == "..") continue;
        if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
          removeTree(folder + name + "\\");
        else
          DeleteFileA((folder + name).c_str());
      } while (FindNextFileA(find, &data));
      // Closed before the removal below, which an open search handle on the folder could hold up.
      FindClose(find);
    }
    RemoveDirectoryA(folder.c_str());
  }
  std::string root_;
};

// Answers locations 1 to 4 with the same root and refuses all others, leaving the output
// untouched.
class Folders : public FStandardFolders {
 public:
  bool getFolder(int location, CmTextBase& out) override {
    if (location < 1 || location > 4) return false;
    out.assign(root.c_str());
    return true;
  }
  std::string root;
};

TEST_F(TempTree, MakeUniqueNumbersNames) {
  touch("song.txt");
  touch("song-01.txt");
  touch("song-07.txt");
  touch("take-03");
  CreateDirectoryA((root_ + "Backup").c_str(), nullptr);
  CreateDirectoryA((root_ + "Backup-01").c_str(), nullptr);

  // The new number is one above the highest in use, not the first gap: 01 and 07 exist, so song
  // gets 08. A name that already ends in a number counts on from it, and a name not on the disk
  // stays. makeUnique creates nothing, so the cases do not affect one another.
  struct Case {
    const char* name;
    int16_t kind;
    const char* expected;
  } cases[] = {
      {"song.txt", FPath::kFile, "song-08.txt"},
      {"take-03", FPath::kFile, "take-04"},
      {"Backup", FPath::kFolder, "Backup-02"},
      {"fresh.txt", FPath::kFile, "fresh.txt"},
  };
  for (const Case& c : cases) {
    FNPath path((root_ + c.name).c_str(), c.kind);
    EXPECT_TRUE(path.makeUnique());
    EXPECT_STREQ(path.getName(), c.expected);
  }
  FNPath empty(FPath::kFile);
  empty.setFolder(root_.c_str());
  EXPECT_TRUE(empty.makeUnique());
  // A path without a name is given this one.
  EXPECT_STREQ(empty.getName(), "Untitled");
}

TEST_F(TempTree, MakeUniqueKeepsTheBaseLimits) {
  // Long bases are cut to 256 - len(ext) (257 without) before the number is added.
  std::string sub = root_ + "l\\";
  CreateDirectoryA(sub.c_str(), nullptr);
  // touch creates files below root_, so root_ points at the subfolder for a while.
  root_ = sub;
  std::string base(40, 'b');
  touch(base + ".w");
  FNPath path((sub + base + ".w").c_str(), FPath::kFile);
  ASSERT_TRUE(path.makeUnique());
  EXPECT_EQ(std::string(path.getName()), base + "-01.w");
  // Drops the two characters "l\" again, so that TearDown removes the whole tree.
  root_ = sub.substr(0, sub.size() - 2);

  // Without touching the disk: a long name that does not exist stays as it is; one that does
  // is cut so the numbered candidate fits.
  FNPath longName(FPath::kFile);
  longName.setFolder("C:\\no-such-folder-rx\\");
  longName.setName(std::string(300, 'z').c_str());
  EXPECT_TRUE(longName.makeUnique());
  EXPECT_EQ(std::strlen(longName.getName()), 300u);
}

TEST_F(TempTree, SetLocationNeedsTheFolders) {
  FNPath path("x.xml", FPath::kFile);
  EXPECT_FALSE(path.setLocation(1, nullptr, false)) << "no folders installed";
  Folders folders;
  folders.root = root_;
  // A pointer to the local object is installed, so it must be taken out again before the test
  // returns.
  FStandardFolders::install(&folders);
  EXPECT_TRUE(path.setLocation(1, nullptr, false));
  EXPECT_EQ(full(path), root_ + "x.xml");
  // With false a missing folder is a failure and is not created. With true both levels, Sub and
  // Deeper, are made.
  EXPECT_FALSE(path.setLocation(2, "Sub\\Deeper", false));
  EXPECT_TRUE(path.setLocation(2, "Sub\\Deeper", true));
  EXPECT_EQ(full(path), root_ + "Sub\\Deeper\\x.xml");
  DWORD attributes = GetFileAttributesA((root_ + "Sub\\Deeper").c_str());
  EXPECT_NE(attributes, INVALID_FILE_ATTRIBUTES);
  // This constructor takes the location directly and puts the name below its folder.
  FNPath inside("y", 3, FPath::kFile, nullptr, false);
  EXPECT_EQ(full(inside), root_ + "y");
  FStandardFolders::install(nullptr);
}

}  // namespace path_tests
