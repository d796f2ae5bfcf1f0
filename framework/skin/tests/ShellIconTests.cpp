/*
 * Checks which icons the icon cache and the shell icon functions return, who owns them, and how
 * often the shell is asked. The fixture swaps the shell query for one that records its calls and
 * returns an icon or a failure on demand. Tests then compare that record with the returned
 * pointers and reference counts. Building a UIconCache already makes two queries, so a test either
 * clears the log afterwards or counts them in. The last test runs without the fixture and depends
 * on the system shell.
 */
#include <gtest/gtest.h>

#include <shlobj.h>

#include <string>
#include <vector>

#include "framework/base/String.h"
#include "framework/io/FileType.h"
#include "framework/io/Path.h"
#include "framework/io/Url.h"
#include "framework/skin/Registration.h"
#include "framework/skin/ShellIcons.h"
#include "framework/skin/SkinBitmap.h"
#include "framework/views/Bitmap.h"

namespace shell_icon_tests {

struct Query {
  std::string text;  // empty for item lists
  UINT flags;
};

// Every shell query the code makes, answered with a fresh icon unless told to fail.
struct QueryLog {
  std::vector<Query> queries;
  bool fail = false;
};
// The query is a plain function with no context argument, so it finds the running test's log
// through this pointer. It is set only between SetUp and TearDown, and a recorded query outside
// that span would dereference null.
QueryLog* gLog = nullptr;

DWORD_PTR countingQuery(const char* path, DWORD, SHFILEINFOA* info, UINT, UINT flags) {
  // With SHGFI_PIDL the pointer leads to an item list rather than text, so it must not be read as
  // a string. The call is logged before the failure check, so failed queries count too.
  gLog->queries.push_back({(flags & SHGFI_PIDL) ? std::string() : std::string(path), flags});
  if (gLog->fail) return 0;
  // LoadIcon returns a shared system icon that must not be destroyed. The copy gives the receiver
  // a handle of its own to destroy, as with an icon from the real shell query.
  info->hIcon = CopyIcon(LoadIcon(nullptr, IDI_APPLICATION));
  return 1;
}

class ShellIcons : public ::testing::Test {
 protected:
  void SetUp() override {
    registerFrameworkSkin();
    // The log has to be in place before the recording query is installed. TearDown undoes the two
    // in reverse order for the same reason.
    gLog = &log;
    previous = setShellInfoQuery(&countingQuery);
  }
  void TearDown() override {
    setShellInfoQuery(previous);
    gLog = nullptr;
  }
  size_t count() const { return log.queries.size(); }
  // The bitmap starts with one reference, which the test must release or hand to an adopting call.
  UIconBitmap* newIcon() { return new UIconBitmap(LoadIcon(nullptr, IDI_APPLICATION)); }

  // Each test gets a new fixture object, so the recorded queries and the failure switch start
  // fresh.
  QueryLog log;
  UShellInfoQuery previous = nullptr;
};

TEST_F(ShellIcons, TwoFilesOfOneTypeCostOneShellQueryPerIconSize) {
  UIconCache cache;
  log.queries.clear();
  FNPath first("C:\\music\\one.qzt", FPath::kFile);
  // Folder, base name and letter case all differ, so a hit here shows that the extension alone is
  // the key and that its case is ignored.
  FNPath second("D:\\other\\two.QZT", FPath::kFile);
  UBitmap* icon = cache.getIcon(&first, false, kSmallIconIndex);
  ASSERT_NE(icon, nullptr);
  EXPECT_EQ(cache.getIcon(&second, false, kSmallIconIndex), icon);
  EXPECT_EQ(count(), 1u);
  EXPECT_EQ(icon->getRefCount(), 1);  // the cache's own
  UBitmap* large = cache.getIcon(&second, false, kLargeIconIndex);
  ASSERT_NE(large, nullptr);
  EXPECT_NE(large, icon);
  EXPECT_EQ(cache.getIcon(&first, false, kLargeIconIndex), large);
  EXPECT_EQ(count(), 2u);
  EXPECT_EQ(cache.getEntryCount(), 1);
}

TEST_F(ShellIcons, ShortcutsProgramsAndBareNamesAreNotCachedButAskedEachTimeByGetShellIcon) {
  UIconCache cache;
  // Shortcuts and programs can each have their own icon, and a bare name has no extension to use
  // as a key. The cache therefore declines all three without a query.
  for (const char* name : {"C:\\apps\\start.lnk", "C:\\apps\\run.EXE", "C:\\apps\\README"}) {
    SCOPED_TRACE(name);
    FNPath path(name, FPath::kFile);
    log.queries.clear();
    EXPECT_EQ(cache.getIcon(&path, false, kSmallIconIndex), nullptr);
    EXPECT_EQ(count(), 0u);
    for (int round = 1; round <= 2; ++round) {
      UBitmap* icon = getShellIcon(&path, kSmallIconIndex);
      ASSERT_NE(icon, nullptr);
      EXPECT_EQ(icon->getRefCount(), 1);  // the caller's only
      icon->release();
      EXPECT_EQ(count(), size_t(round));
    }
  }
  EXPECT_EQ(cache.getEntryCount(), 0);
}

TEST_F(ShellIcons, QueryTextAndFlagsFollowThePathKindSizeAndOpenState) {
  FNPath drive(FPath::kFolder);
  drive.setName("C:");
  FNPath file("C:\\music\\one.qzt", FPath::kFile);
  FNPath folder("C:\\music\\", FPath::kFolder);  // held as the folder "C:\" and the name "music"
  // Only the plain file is asked for with SHGFI_USEFILEATTRIBUTES, which lets the shell answer
  // from the name without the file existing. SHGFI_LARGEICON is zero, so a large query differs
  // from a small one only by lacking SHGFI_SMALLICON.
  const struct {
    const FNPath* path;
    bool open;
    int index;
    const char* text;
    UINT flags;
  } kCases[] = {
      {&drive, false, kSmallIconIndex, "C:\\", SHGFI_SMALLICON | SHGFI_ICON},
      {&file, false, kSmallIconIndex, "C:\\music\\one.qzt",
       SHGFI_SMALLICON | SHGFI_ICON | SHGFI_USEFILEATTRIBUTES},
      {&file, true, kLargeIconIndex, "C:\\music\\one.qzt",
       SHGFI_LARGEICON | SHGFI_ICON | SHGFI_USEFILEATTRIBUTES | SHGFI_OPENICON},
      {&folder, true, kSmallIconIndex, "C:\\music",
       SHGFI_SMALLICON | SHGFI_ICON | SHGFI_OPENICON},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.text);
    log.queries.clear();
    UIconBitmap* icon = getShellFileIcon(*c.path, c.open, c.index);
    ASSERT_NE(icon, nullptr);
    EXPECT_NE(icon->getIcon(), nullptr);
    icon->release();
    ASSERT_EQ(count(), 1u);
    EXPECT_EQ(log.queries[0].text, c.text);
    EXPECT_EQ(log.queries[0].flags, c.flags);
  }
  log.fail = true;
  EXPECT_EQ(getShellFileIcon(file, false, kSmallIconIndex), nullptr);
  EXPECT_EQ(getSpecialFolderIcon(CSIDL_DESKTOP, kSmallIconIndex), nullptr);
}

TEST_F(ShellIcons, FoldersAnswerTheProgramFoldersClosedAndOpenIcons) {
  UIconCache cache;
  // Both queries come from the constructor: one path, asked first closed and then open.
  ASSERT_EQ(count(), 2u);
  EXPECT_EQ(log.queries[0].text, log.queries[1].text);
  EXPECT_FALSE(log.queries[0].flags & SHGFI_OPENICON);
  EXPECT_TRUE(log.queries[1].flags & SHGFI_OPENICON);
  EXPECT_FALSE(log.queries[0].flags & SHGFI_USEFILEATTRIBUTES);
  ASSERT_NE(cache.getClosedFolderIcon(), nullptr);
  ASSERT_NE(cache.getOpenFolderIcon(), nullptr);
  // Neither folder is looked up itself. Both borrow the two icons loaded by the constructor, so
  // the count stays at 2.
  for (const char* name : {"C:\\music\\", "Z:\\somewhere\\else\\"}) {
    FNPath folder(name, FPath::kFolder);
    EXPECT_EQ(cache.getIcon(&folder, false, kSmallIconIndex), cache.getClosedFolderIcon());
    EXPECT_EQ(cache.getIcon(&folder, true, kSmallIconIndex), cache.getOpenFolderIcon());
  }
  EXPECT_EQ(count(), 2u);
  EXPECT_EQ(cache.getIconChecked(nullptr, false, kSmallIconIndex), nullptr);
}

TEST_F(ShellIcons, AUrlAnswersItsProtocolsIconByNameWithoutAskingTheShell) {
  UIconCache cache;
  UIconBitmap* web = newIcon();
  // Passing true hands the test's reference to the cache, so the test must not release the icon.
  cache.setIconForName("http", web, true, kSmallIconIndex);
  log.queries.clear();
  FUrl url("http://example.test/music/one.qzt");
  EXPECT_EQ(cache.getIcon(&url, false, kSmallIconIndex), web);
  EXPECT_EQ(count(), 0u);

  // Another protocol: the file's type when set, else nothing.
  FUrl untyped("ftp://example.test/music/one.qzt");
  EXPECT_EQ(cache.getIcon(&untyped, false, kSmallIconIndex), nullptr);
  EXPECT_EQ(count(), 0u);
  FUrl typed("ftp://example.test/music/one.qzt");
  // With a type set, the shell is asked with the bare file name from the URL, not the whole
  // address.
  typed.setFileType(FFileType("Quartz", nullptr, "qzt", "qzt"));
  UBitmap* fileIcon = cache.getIcon(&typed, false, kSmallIconIndex);
  EXPECT_NE(fileIcon, nullptr);
  ASSERT_EQ(count(), 1u);
  EXPECT_EQ(log.queries[0].text, "one.qzt");
}

TEST_F(ShellIcons, DriveKindsMapToTheirNamesAndEveryOtherKindToHarddisk) {
  UIconCache cache;
  const char* const kNames[] = {"Harddisk", "Floppy", "CD-ROM", "Network Drive"};
  UBitmap* icons[4];
  for (int i = 0; i < 4; ++i) {
    icons[i] = newIcon();
    cache.setIconForName(kNames[i], icons[i], true, kSmallIconIndex);
  }
  // The name field is an index into kNames: kind 4 gives 1, "Floppy", while 0, 16 and 64 fall back
  // to 0, "Harddisk".
  const struct {
    int kind;
    int name;
  } kCases[] = {{2, 0}, {4, 1}, {8, 2}, {16, 0}, {32, 3}, {64, 0}, {0, 0}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.kind);
    EXPECT_EQ(cache.getDriveIcon(c.kind, kSmallIconIndex), icons[c.name]);
    // Only small icons were stored, and a missing size is not filled from the other one.
    EXPECT_EQ(cache.getDriveIcon(c.kind, kLargeIconIndex), nullptr);
  }
}

TEST_F(ShellIcons, StoringCountsReferencesAndKeepsOneEntryPerKey) {
  UIconCache cache;
  UIconBitmap* first = newIcon();
  cache.setIconForName("Place", first, false, kSmallIconIndex);
  EXPECT_EQ(first->getRefCount(), 2);
  cache.setIconForName("Place", first, false, kSmallIconIndex);  // the same icon again
  EXPECT_EQ(first->getRefCount(), 2);
  // The extra reference makes 3. The adopting call below gives one up because the cache already
  // holds this icon, which leaves 2.
  first->addRef();
  cache.setIconForName("Place", first, true, kSmallIconIndex);  // adopted, already held
  EXPECT_EQ(first->getRefCount(), 2);
  UIconBitmap* second = newIcon();
  // Replacing the icon drops the cache's reference to the first, leaving the test's own. The
  // second is adopted, so its count stays 1.
  cache.setIconForName("Place", second, true, kSmallIconIndex);
  EXPECT_EQ(first->getRefCount(), 1);
  EXPECT_EQ(second->getRefCount(), 1);
  EXPECT_EQ(cache.getIconForName("Place", kSmallIconIndex), second);
  EXPECT_EQ(cache.getEntryCount(), 1);
  first->release();

  FFileType type("Quartz", nullptr, "qzt", "qzt");
  cache.setIconForType(type, second, false, kLargeIconIndex);
  EXPECT_EQ(second->getRefCount(), 2);
  EXPECT_EQ(cache.getIconForKey(&type, kLargeIconIndex), second);
  EXPECT_EQ(cache.getIconForKey(&type, kSmallIconIndex), nullptr);
  EXPECT_EQ(cache.getEntryCount(), 2);
}

TEST_F(ShellIcons, AnUnavailableSkinIconIsReplacedByTheShellsOnFirstUse) {
  UIconCache cache;
  FFileType type("Quartz", nullptr, "qzt", "qzt");
  cache.setSkinIconForType(type, "quartzIcon", kSmallIconIndex);
  UBitmap* skin = cache.getIconForKey(&type, kSmallIconIndex);
  ASSERT_NE(skin, nullptr);
  ASSERT_TRUE(skin->isKindOf("USkinBitmap"));
  EXPECT_STREQ(static_cast<USkinBitmap*>(skin)->getName().text(), "quartzIcon");
  log.queries.clear();
  FNPath file("C:\\music\\one.qzt", FPath::kFile);
  // The file's extension leads to the entry stored above. Its skin bitmap is unavailable, so one
  // shell query supplies an icon that takes its place in the entry.
  UBitmap* icon = cache.getIcon(&file, false, kSmallIconIndex);
  ASSERT_NE(icon, nullptr);
  EXPECT_TRUE(icon->isKindOf("UIconBitmap"));
  EXPECT_EQ(count(), 1u);
  EXPECT_EQ(cache.getIconForKey(&type, kSmallIconIndex), icon);
}

TEST_F(ShellIcons, AFailedShellQueryStoresNothing) {
  UIconCache cache;
  log.fail = true;
  FNPath file("C:\\music\\one.qzt", FPath::kFile);
  // A failure is not remembered, so the next call asks the shell again.
  EXPECT_EQ(cache.getIcon(&file, false, kSmallIconIndex), nullptr);
  EXPECT_EQ(cache.getIcon(&file, false, kSmallIconIndex), nullptr);
  EXPECT_EQ(count(), 4u);  // two for the folder icons, then one per ask
  EXPECT_EQ(cache.getEntryCount(), 0);
  EXPECT_EQ(getShellIcon(&file, kSmallIconIndex), nullptr);
}

TEST_F(ShellIcons, IndexesOtherThanSmallAndLargeStoreAndLendNothing) {
  UIconCache cache;
  FNPath file("C:\\music\\one.qzt", FPath::kFile);
  UIconBitmap* icon = newIcon();
  for (int index : {-1, 2}) {
    SCOPED_TRACE(index);
    EXPECT_EQ(cache.getIcon(&file, false, index), nullptr);
    // The icon is refused before a reference is taken, so the count stays 1 and the test still
    // owns it.
    cache.setIconForName("Place", icon, false, index);
    EXPECT_EQ(icon->getRefCount(), 1);
    EXPECT_EQ(cache.getIconForName("Place", index), nullptr);
    EXPECT_EQ(cache.getEntryCount(), 0);
  }
  icon->release();
}

TEST_F(ShellIcons, GetShellIconHandsTheCallerAReferenceOfTheCachedIcon) {
  UIconCache cache;
  FNPath file("C:\\music\\one.qzt", FPath::kFile);
  UBitmap* cached = cache.getIcon(&file, false, kSmallIconIndex);
  ASSERT_NE(cached, nullptr);
  log.queries.clear();
  // No cache is passed in; the function finds the live one through UIconCache::current(). It adds
  // a reference for the caller, raising the count from 1 to 2.
  UBitmap* icon = getShellIcon(&file, kSmallIconIndex);
  EXPECT_EQ(icon, cached);
  EXPECT_EQ(cached->getRefCount(), 2);
  EXPECT_EQ(count(), 0u);
  icon->release();
  EXPECT_EQ(getShellIcon(nullptr, kSmallIconIndex), nullptr);
}

TEST_F(ShellIcons, TheFirstCacheIsCurrentUntilItGoes) {
  EXPECT_EQ(UIconCache::current(), nullptr);
  {
    UIconCache first;
    {
      // A later cache neither takes over as current nor clears the first when it is destroyed.
      UIconCache second;
      EXPECT_EQ(UIconCache::current(), &first);
    }
    EXPECT_EQ(UIconCache::current(), &first);
  }
  EXPECT_EQ(UIconCache::current(), nullptr);
  // Without a cache only the shell answers, for native paths.
  FNPath file("C:\\music\\one.qzt", FPath::kFile);
  log.queries.clear();
  UBitmap* icon = getShellIcon(&file, kSmallIconIndex);
  ASSERT_NE(icon, nullptr);
  icon->release();
  EXPECT_EQ(count(), 1u);
}

TEST_F(ShellIcons, AnEntryCopyTakesItsOwnReferencesToKeyAndIcons) {
  auto* key = new CmString("Place");
  UIconBitmap* small = newIcon();
  UIconBitmap* large = newIcon();
  auto* entry = new UIconEntry(CmRef<CmObject>::adopt(key), CmRef<UBitmap>::adopt(small), kSmallIconIndex);
  entry->setIcon(kLargeIconIndex, CmRef<UBitmap>::adopt(large));
  EXPECT_EQ(entry->getIcon(kSmallIconIndex), small);
  EXPECT_EQ(entry->getIcon(kLargeIconIndex), large);
  EXPECT_EQ(entry->getIcon(2), nullptr);
  CmObject* copy = entry->clone();
  ASSERT_TRUE(copy->isKindOf("UIconEntry"));
  EXPECT_TRUE(copy->isKindOf("CmILink"));
  EXPECT_EQ(static_cast<UIconEntry*>(copy)->getNext(), nullptr);
  // The copy shares the key object instead of duplicating it, so each entry accounts for one
  // reference.
  EXPECT_EQ(static_cast<UIconEntry*>(copy)->getKey(), key);
  CmObject* const held[] = {key, small, large};
  auto expectCounts = [&held](int count) {
    for (CmObject* object : held) EXPECT_EQ(object->getRefCount(), count);
  };
  expectCounts(2);
  // This raises each count to 3. Releasing the entry leaves 2 and releasing the copy leaves 1.
  // Without it the objects would be gone before the last count is read.
  for (CmObject* object : held) object->addRef();  // kept to be counted after both go
  entry->release();
  expectCounts(2);
  copy->release();
  expectCounts(1);
  for (CmObject* object : held) object->release();
}

TEST_F(ShellIcons, StandardIconsHoldTheSpecialPlacesAndTheDrivesPresent) {
  UIconCache cache;
  log.queries.clear();
  cache.addStandardIcons();
  for (const char* name : {"Desktop", "My Computer", "Recycle Bin"}) {
    SCOPED_TRACE(name);
    EXPECT_NE(cache.getIconForName(name, kSmallIconIndex), nullptr);
  }
  // The three special places are asked for by item list, while drives are asked for by path text
  // such as "C:\".
  int pidlQueries = 0;
  for (const Query& q : log.queries)
    if (q.flags & SHGFI_PIDL) ++pidlQueries;
  EXPECT_EQ(pidlQueries, 3);
  // The prefix's C: is a fixed drive: the cache holds the only reference to its icon.
  UBitmap* disk = cache.getIconForName("Harddisk", kSmallIconIndex);
  ASSERT_NE(disk, nullptr);
  EXPECT_EQ(disk->getRefCount(), 1);
  bool askedForC = false;
  for (const Query& q : log.queries) askedForC = askedForC || q.text == "C:\\";
  EXPECT_TRUE(askedForC);
}

TEST(ShellIconsOnTheSystemShell, TheShellAnswersIconsForATypeAndTheDesktop) {
  UIconBitmap* desktop = getSpecialFolderIcon(CSIDL_DESKTOP, kSmallIconIndex);
  ASSERT_NE(desktop, nullptr);
  EXPECT_NE(desktop->getIcon(), nullptr);
  desktop->release();
  // The file need not exist, since a plain file's icon is chosen from its name.
  FNPath file("C:\\nowhere\\notes.txt", FPath::kFile);
  UIconBitmap* text = getShellFileIcon(file, false, kLargeIconIndex);
  ASSERT_NE(text, nullptr);
  EXPECT_NE(text->getIcon(), nullptr);
  text->release();
}

}  // namespace shell_icon_tests
