/*
 * Checks volumes mounted under texts such as "arc:\\Kit": how the texts are parsed, how the table
 * keeps and drops entries, and how file system calls on such paths reach the volume. FolderVolume
 * plays the volume by serving a native folder. The file system finds it through the shared
 * FArchiveManager, strips the prefix and passes an inner path like "\sub\b.txt", which the volume
 * turns into a native path again. Entries being listed travel the other way, through
 * InnerIterator. The last test looks at the machine's real drives. Volumes must outlive the tables
 * they are mounted in, since a table calls them when an entry ends.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <set>
#include <string>
#include <vector>

#include "framework/base/Lists.h"
#include "framework/io/FileIterator.h"
#include "framework/io/FileStream.h"
#include "framework/io/FileSystem.h"
#include "framework/io/Path.h"
#include "framework/io/VolumeTable.h"
#include "TestFiles.h"

namespace volume_table_tests {

// Returns a copy, so the result stays valid after the local text is gone.
std::string fullText(const FPath& path) {
  CmText text;
  path.getFullPath(text);
  return text.text();
}

// Lists a native folder and hands its entries out as inner paths ("\a\b.txt").
class InnerIterator : public FFileIterator {
 public:
  // Takes over the caller's reference to folder and gives it up in the destructor. rootLength
  // counts the closing backslash of the volume's native folder.
  InnerIterator(FNPath* folder, int rootLength)
      : folder_(folder), native_(folder, 0), rootLength_(rootLength) {}
  ~InnerIterator() override { folder_->release(); }
  FPath* current() override { return wrap(native_.current()); }
  FPath* next() override { return wrap(native_.next()); }

 private:
  // One entry_ is refilled for each result, so a returned path is valid only until the next call
  // and must not be released by the caller.
  FPath* wrap(FPath* found) {
    if (!found) return nullptr;
    entry_.setName("");
    // Cuts off the native root but keeps its last backslash as the start of the inner path. With
    // the root "C:\skin\" (length 8), "C:\skin\a\b.txt" is read from offset 7 and becomes
    // "\a\b.txt".
    entry_.setFullPath(fullText(*found).c_str() + rootLength_ - 1, found->getKind());
    entry_.setFlags(found->getFlags());
    return &entry_;
  }
  FNPath* folder_;
  FNFileIterator native_;
  int rootLength_;
  FPath entry_;
};

// A volume served from a native folder; it also mounts itself.
class FolderVolume : public FFileSystem, public FVolumeOwner {
 public:
  FolderVolume(std::string folder, const char* scheme, const char* volume)
      : folder_(std::move(folder)), scheme_(scheme), volume_(volume) {}

  // The outputs are filled even when the volume refuses; the false answer alone is what makes
  // mount fail.
  bool describe(FFileSystem*& fileSystem, CmTextBase& scheme, CmTextBase& volume) override {
    fileSystem = this;
    scheme.assign(scheme_.c_str());
    volume.assign(volume_.c_str());
    return !refuse;
  }
  // Counts the notices, so tests can tell exactly when the last reference to an entry went away.
  void volumeRemoved() override { ++removed; }

  FStream* openFile(FPath* path, uint32_t flags, uint32_t* error) override {
    // Kept so a test can see which flags reached the volume, as opposed to those its caller asked
    // for.
    openFlags = flags;
    // nativeOf returns a new path on each call, so every method that uses it for a single query
    // releases it afterwards.
    FNPath* file = nativeOf(path);
    FStream* stream = FNFileSystem::instance().openFile(file, flags, error);
    file->release();
    return stream;
  }
  bool closeStream(FStream* stream) override {
    return FNFileSystem::instance().closeStream(stream);
  }
  bool fileExists(FPath* path) override {
    FNPath* file = nativeOf(path);
    bool exists = FNFileSystem::instance().fileExists(file);
    file->release();
    return exists;
  }
  int64_t getFileSize(FPath* path) override {
    FNPath* file = nativeOf(path);
    int64_t size = FNFileSystem::instance().getFileSize(file);
    file->release();
    return size;
  }
  FFileIterator* newIterator(FPath* path, int32_t) override {
    // No release here: the iterator takes over the reference made by nativeOf.
    return new InnerIterator(nativeOf(path), int(folder_.size()));
  }

  bool refuse = false;
  int removed = 0;
  uint32_t openFlags = 0;

 private:
  FNPath* nativeOf(FPath* inner) {
    // Skips the leading backslash of the inner path because folder_ already ends with one:
    // "C:\skin\" and "\a\b.txt" give "C:\skin\a\b.txt". The inner text must therefore not be
    // empty; the volume root arrives as "\" and gives the folder itself.
    std::string text = folder_ + (fullText(*inner).c_str() + 1);
    return new FNPath(text.c_str(), inner->getKind());
  }
  std::string folder_;  // ends with a backslash
  std::string scheme_;
  std::string volume_;
};

TEST(VolumePaths, TextsOfMountedVolumes) {
  struct Case {
    const char* text;
    const char* volume;  // null: no volume
    bool root;
  };
  // Volume names come out in upper case. A volume needs a scheme, a colon, two backslashes and a
  // name, so a drive path, a network share and a text without a scheme have none. "res:\\" names
  // no volume, yet it counts as a root.
  const Case cases[] = {
      {"res:\\\\Skin\\a\\b.txt", "SKIN", false},
      {"res:\\\\Skin", "SKIN", true},
      {"res:\\\\Skin\\", "SKIN", true},
      {"res:\\\\", nullptr, true},
      {":\\\\Skin", nullptr, false},
      {"C:\\Skin", nullptr, false},
      {"\\\\server\\share", nullptr, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    CmText volume;
    ASSERT_EQ(volumeOfText(c.text, volume), c.volume != nullptr);
    if (c.volume) {
      EXPECT_STREQ(volume.text(), c.volume);
    }
    EXPECT_EQ(isVolumeRootText(c.text), c.root);
  }
  // Nothing mounted: a volume text is parsed as any other.
  FArchiveManager::releaseInstance();
  FPath path("arc:\\\\Vol\\in\\x.bin", FPath::kFile);
  CmText text;
  ASSERT_TRUE(schemeOf(path, text));
  EXPECT_STREQ(text.text(), "arc");
  // The prefix is the scheme as written plus the folded volume name, and what follows it is the
  // inner path.
  ASSERT_TRUE(mountPrefix(path, text));
  EXPECT_STREQ(text.text(), "arc:\\\\VOL");
  // A new path that keeps the kind of the original; the caller releases it.
  FPath* inner = translateMountedPath(path);
  ASSERT_NE(inner, nullptr);
  EXPECT_EQ(fullText(*inner), "\\in\\x.bin");
  EXPECT_TRUE(inner->isFile());
  inner->release();
  // h = (h * 64 + b) mod 10 over "SKIN" (83 75 73 78): 3, 7, 1, 2.
  EXPECT_EQ(FArchiveManager::bucketOf("SKIN"), 2);
  EXPECT_EQ(FArchiveManager::bucketOf(""), 0);
}

TEST(VolumeTable, MountFindUnmountAndOwnersHearTheEnd) {
  // These live on the stack and must outlast both the table and its copy, which call volumeRemoved
  // on them. clash differs from skin in scheme but has the same volume name apart from case.
  FolderVolume skin("C:\\skin\\", "res", "Skin"), other("C:\\o\\", "arc", "Other"),
      clash("C:\\c\\", "arc", "SKIN"), refusing("C:\\r\\", "arc", "No"), empty("C:\\e\\", "arc", "");
  refusing.refuse = true;
  auto* table = new FArchiveManager();
  EXPECT_TRUE(table->mount(&skin));
  EXPECT_TRUE(table->mount(&other));
  EXPECT_FALSE(table->mount(&clash)) << "a volume name once, in any case";
  EXPECT_EQ(clash.removed, 1) << "the dropped entry tells its owner";
  EXPECT_FALSE(table->mount(&refusing));
  EXPECT_FALSE(table->mount(&empty));
  EXPECT_EQ(table->getCount(), 2);
  for (const char* name : {"SKIN", "skin", "Skin"}) {
    ASSERT_NE(table->findEntry(name), nullptr) << name;
    EXPECT_EQ(table->findEntry(name)->getFileSystem(), &skin);
  }
  EXPECT_EQ(table->findEntry("none"), nullptr);
  EXPECT_TRUE(table->isMountedText("res:\\\\skin\\a.txt"));
  // The whole name between the backslashes is compared, so "skinny" does not match the mounted
  // "skin".
  EXPECT_FALSE(table->isMountedText("res:\\\\skinny\\a.txt"));
  FNPath inside("res:\\\\SKIN\\a\\b.txt", FPath::kFile);
  EXPECT_EQ(table->fileSystemOf(&inside), &skin);

  // Table order: bucket by bucket ("OTHER" lies in bucket 0, "SKIN" in 2).
  CmLinkedList volumes;
  // An owning list releases the paths that listVolumes creates for it.
  volumes.setOwnership(CmContainer::kOwning);
  table->listVolumes(volumes);
  ASSERT_EQ(volumes.getCount(), 2);
  // The same sum over "OTHER" (79 84 72 69 82) runs 9, 0, 2, 7, 0, which puts it ahead of "SKIN"
  // although it was mounted later.
  EXPECT_EQ(FArchiveManager::bucketOf("OTHER"), 0);
  EXPECT_EQ(fullText(*static_cast<FPath*>(volumes.at(0))), "arc:\\\\Other");
  EXPECT_EQ(fullText(*static_cast<FPath*>(volumes.at(1))), "res:\\\\Skin");
  EXPECT_TRUE(static_cast<FPath*>(volumes.at(1))->isFolder());
  FNPath* root = table->volumeRootPath("skin");
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(fullText(*root), "res:\\\\Skin");
  root->release();

  // A copy holds its own references: the owners hear nothing until both are gone.
  auto* copy = static_cast<FArchiveManager*>(table->clone());
  // This removes the entry from one table only, so a second unmount finds nothing while the copy
  // still holds its reference.
  EXPECT_TRUE(table->unmount(&skin));
  EXPECT_EQ(skin.removed, 0);
  EXPECT_FALSE(table->unmount(&skin));
  copy->release();
  EXPECT_EQ(skin.removed, 1);
  EXPECT_EQ(other.removed, 0);
  table->release();
  EXPECT_EQ(other.removed, 1);
}

// Builds a small native tree and mounts its "volume" folder as "arc:\\Kit" in the shared table for
// each test. Files beside that folder, such as the copy target "out", lie outside the volume but
// are still removed at the end.
class Volumes : public ::testing::Test {
 protected:
  void SetUp() override {
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    base_ = std::string(temp) + "rx_vol_" + std::to_string(GetCurrentProcessId()) + "\\";
    // Parents come first, because CreateDirectoryA creates only the last folder of a path.
    CreateDirectoryA(base_.c_str(), nullptr);
    CreateDirectoryA((base_ + "volume").c_str(), nullptr);
    CreateDirectoryA((base_ + "volume\\sub").c_str(), nullptr);
    CreateDirectoryA((base_ + "volume\\sub\\deeper").c_str(), nullptr);
    ASSERT_TRUE(test_files::writeAll(base_ + "volume\\a.txt", "alpha"));
    ASSERT_TRUE(test_files::writeAll(base_ + "volume\\sub\\b.txt", "bravo!"));
    ASSERT_TRUE(test_files::writeAll(base_ + "volume\\sub\\deeper\\a.txt", "again"));
    // The closing backslash is required: FolderVolume joins and cuts paths on the assumption that
    // it is there.
    volume_ = new FolderVolume(base_ + "volume\\", "arc", "Kit");
    ASSERT_TRUE(FArchiveManager::instance().mount(volume_));
  }
  void TearDown() override {
    // The volume leaves the table before it is deleted; otherwise the table would later call an
    // object that is gone.
    FArchiveManager::instance().unmount(volume_);
    FArchiveManager::releaseInstance();
    delete volume_;
    FNPath base(base_.c_str(), FPath::kFolder);
    system_.deleteFolder(&base, true);
  }
  std::string base_;
  FolderVolume* volume_ = nullptr;
  FNFileSystem system_;
};

TEST_F(Volumes, PathsInAVolumeReachItsFileSystem) {
  // Written "kit" on purpose: the volume was mounted as "Kit" and is found in any case.
  FNPath* file = new FNPath("arc:\\\\kit\\sub\\b.txt", FPath::kFile);
  EXPECT_TRUE(system_.fileExists(file));
  EXPECT_EQ(system_.getFileSize(file), 6);
  FStream* stream = system_.openFile(file, FFileStream::kWrite, nullptr);
  ASSERT_NE(stream, nullptr) << "volumes open for reading whatever was asked";
  // Writing was requested, but the volume is asked for shared reading only.
  EXPECT_EQ(volume_->openFlags, FFileStream::kRead | FFileStream::kShareRead);
  char bytes[8] = {};
  // Asks for more than the file holds; the six bytes read leave zeros behind them, so the buffer
  // is a terminated text.
  EXPECT_EQ(stream->read(bytes, 8), 6);
  EXPECT_STREQ(bytes, "bravo!");
  system_.closeStream(stream);
  // Unbuffered access is refused for volume paths, even for reading.
  EXPECT_EQ(system_.openFile(file, FFileStream::kRead | FFileStream::kUnbuffered, nullptr),
            nullptr);
  EXPECT_FALSE(system_.isWritable(file));
  EXPECT_FALSE(system_.setWritable(file, true));
  EXPECT_TRUE(system_.isAbsolutePath(file));
  EXPECT_TRUE(file->isAbsolute());
  EXPECT_EQ(system_.getDriveTypeFlags(file), uint32_t(kDriveMounted));
  EXPECT_FALSE(system_.isHidden(file));

  // Made with the wrong kind first: for a volume path the answer depends on the kind set in the
  // path, so a caller must set it before asking.
  FNPath folder("arc:\\\\KIT\\sub", FPath::kFile);
  EXPECT_FALSE(system_.folderExists(&folder)) << "a volume folder is asked as a folder";
  folder.setKind(FPath::kFolder);
  EXPECT_TRUE(system_.folderExists(&folder));
  FNPath missing("arc:\\\\Kit\\nothing.txt", FPath::kFile);
  EXPECT_FALSE(system_.fileExists(&missing));

  // The volume root is a root, and the volume's own parser sees a single backslash.
  FNPath root("arc:\\\\Kit\\", FPath::kFile);
  // The path was built as a file, but naming only the volume makes it a root folder, and its
  // closing backslash is dropped.
  EXPECT_TRUE(root.isRoot());
  EXPECT_TRUE(root.isFolder());
  EXPECT_EQ(fullText(root), "arc:\\\\Kit");
  EXPECT_TRUE(system_.isRootPathText("arc:\\\\Kit\\"));
  FPath* inner = translateMountedPath(root);
  ASSERT_NE(inner, nullptr);
  EXPECT_EQ(fullText(*inner), "\\") << "the volume itself";
  EXPECT_TRUE(inner->isFolder());
  inner->release();
  EXPECT_FALSE(system_.isRootPathText("arc:\\\\Kit\\sub"));
  // A copy, so file keeps its place. The steps go from "sub\b.txt" to "sub" to the root, where a
  // third one fails. The volume name stays spelled as it was written.
  FNPath up(*file);
  EXPECT_TRUE(up.ascend());
  EXPECT_TRUE(up.ascend());
  EXPECT_EQ(fullText(up), "arc:\\\\kit");
  EXPECT_FALSE(up.ascend());

  // Volumes are read-only: nothing is created, renamed or deleted through their texts.
  FNPath made("arc:\\\\Kit\\new.txt", FPath::kFile);
  EXPECT_EQ(system_.createFile(&made, FFileStream::kWrite, nullptr), nullptr);
  EXPECT_FALSE(system_.deleteFile(file));
  EXPECT_FALSE(system_.renameFile(file, "c.txt"));
  FNPath newFolder("arc:\\\\Kit\\newfolder", FPath::kFolder);
  EXPECT_FALSE(system_.createFolder(&newFolder));
  EXPECT_FALSE(system_.deleteFolder(&folder, true));
  // Read natively, past the volume, to show that the refused calls changed nothing on disk.
  EXPECT_EQ(test_files::readAll(base_ + "volume\\sub\\b.txt"), "bravo!");

  // A copy out of the volume into a native folder.
  FNPath* target = new FNPath((base_ + "out").c_str(), FPath::kFolder);
  ASSERT_TRUE(system_.createFolder(target));
  // Given a folder as target, the copy keeps the source's name, and the returned path must be
  // released.
  FPath* copied = system_.copyFile(file, target, nullptr, nullptr);
  ASSERT_NE(copied, nullptr);
  EXPECT_EQ(test_files::readAll(base_ + "out\\b.txt"), "bravo!");
  copied->release();
  target->release();
  file->release();
}

TEST_F(Volumes, IteratorsWalkersAndSearchesListVolumePaths) {
  FNPath* root = new FNPath("arc:\\\\Kit", FPath::kFolder);
  // The wrapper puts the volume prefix back on what the volume's own iterator reports: "\a.txt"
  // becomes "arc:\\Kit\a.txt". It lists one level only, so nothing below "sub" appears.
  FFileIterator* iterator = system_.newIterator(root, 0);
  ASSERT_NE(iterator, nullptr);
  EXPECT_TRUE(iterator->isKindOf("FFileIteratorUrlWrapper"));
  std::set<std::string> names;
  while (FPath* entry = iterator->next())
    names.insert(fullText(*entry) + (entry->isFolder() ? "/" : ""));
  iterator->release();
  EXPECT_EQ(names, (std::set<std::string>{"arc:\\\\Kit\\a.txt", "arc:\\\\Kit\\sub/"}));

  int64_t total = 0;
  // The three files at all levels are counted and the two folders are not; the total is the sum of
  // their sizes, 16 bytes.
  EXPECT_EQ(system_.countEntries(root, false, true, &total), 3);
  EXPECT_EQ(total, 5 + 6 + 5);

  FFolderWalker walker(*root);
  std::vector<std::string> walked;
  while (FPath* entry = walker.next()) walked.push_back(entry->getName());
  EXPECT_EQ(walked.size(), 5u) << "two files, two folders and the file below them";

  CmLinkedList found;
  found.setOwnership(CmContainer::kOwning);
  // Whether anything was found can be told only from the list, not from the return value.
  EXPECT_FALSE(system_.findByName("a.txt", root, found)) << "the search always answers false";
  ASSERT_EQ(found.getCount(), 2);
  std::set<std::string> where;
  found.forEach([&](CmObject* path) {
    where.insert(fullText(*static_cast<FPath*>(path)));
    return true;
  });
  EXPECT_EQ(where, (std::set<std::string>{"arc:\\\\Kit\\a.txt",
                                          "arc:\\\\Kit\\sub\\deeper\\a.txt"}));

  CmLinkedList drives;
  drives.setOwnership(CmContainer::kOwning);
  EXPECT_TRUE(system_.collectDrives(drives, kDriveMounted));
  ASSERT_EQ(drives.getCount(), 1) << "only the volumes";
  EXPECT_EQ(fullText(*static_cast<FPath*>(drives.at(0))), "arc:\\\\Kit");
  root->release();
}

TEST(Drives, LogicalDrivesTypesAndRoots) {
  FNFileSystem& system = FNFileSystem::instance();
  CmLinkedList drives;
  drives.setOwnership(CmContainer::kOwning);
  // The type flags act as a filter, and each drive returned is checked against the same flag
  // below.
  ASSERT_TRUE(system.collectDrives(drives, kDriveFixed));
  ASSERT_GE(drives.getCount(), 1);
  std::set<std::string> roots;
  drives.forEach([&](CmObject* drive) {
    auto* path = static_cast<FNPath*>(drive);
    EXPECT_TRUE(path->isFolder());
    EXPECT_TRUE(path->isRoot());
    EXPECT_EQ(system.getDriveTypeFlags(path), uint32_t(kDriveFixed));
    roots.insert(path->folderText());
    return true;
  });
  char windows[MAX_PATH];
  GetWindowsDirectoryA(windows, MAX_PATH);
  // Drive roots read like "C:", without a backslash, so the first two characters of the Windows
  // folder are enough to compare.
  EXPECT_EQ(roots.count(std::string(windows, 2)), 1u) << "the system drive is a fixed disk";

  // Nothing here creates this file: the root and the disk space are worked out from the drive the
  // path names.
  FNPath deep((std::string(windows) + "\\system32\\x.dll").c_str(), FPath::kFile);
  FNPath* root = system.getRoot(&deep);
  ASSERT_NE(root, nullptr);
  EXPECT_TRUE(root->isRoot());
  EXPECT_EQ(fullText(*root), std::string(windows, 2));
  root->release();
  // Negative start values expose a call that reports success without writing its results.
  int64_t free = -1, total = -1;
  EXPECT_TRUE(system.getDiskSpace(&deep, &free, &total));
  EXPECT_GT(total, 0);
  EXPECT_GE(free, 0);

  EXPECT_STREQ(FNFileSystem::getDriveTypeName(kDriveFixed), "Harddisk");
  EXPECT_STREQ(FNFileSystem::getDriveTypeName(kDriveNetwork), "Network Drive");
  // Not each type has a name, so callers must be ready for null.
  EXPECT_EQ(FNFileSystem::getDriveTypeName(kDriveRam), nullptr);
  EXPECT_EQ(FNFileSystem::getDriveTypeName(kDriveMounted), nullptr);
}

}  // namespace volume_table_tests
