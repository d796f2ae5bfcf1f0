// The preset pool: start-up from the user's and the program's folders and the legacy archive,
// saves that keep the old files on failure, folder lists, and names that would leave their
// folder. Fixtures are written by the pool and the archives themselves.
#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "framework/io/AttributeArchive.h"
#include "framework/io/Attributes.h"
#include "framework/io/BinaryArchive.h"
#include "framework/io/Defaults.h"
#include "framework/io/MemoryStream.h"
#include "framework/io/Path.h"
#include "framework/io/tests/TempSettingsFolders.h"
#include "framework/io/tests/TestFiles.h"
#include "framework/shell/PresetPool.h"
#include "framework/shell/Presets.h"
#include "framework/shell/Registration.h"

namespace preset_pool_tests {

using test_files::present;
using test_files::readAll;
using test_files::writeAll;

// Prepares preset folders on disk with throwaway pools, then drives the shared
// FPresetPool::instance() against them and compares list counts, folder entries and file bytes.
// The fixture class empties that shared pool around every test and supplies temporary user and
// program folders, so the tests meet only through what SetUp and TearDown reset. A test that loads
// a second time clears the pool first; otherwise lists still in memory could pass for lists read
// from disk. Lists from findList with kind 2 are counted and must be given back with unuse, while
// the lists from getList are used without that step.
FNPath* pathObject(const char* name) {
  return new FNPath((std::string("C:\\kits\\") + name).c_str(), FPath::kFile);
}

FNPath folderPath(const std::string& text) {
  std::string trimmed = text;
  if (!trimmed.empty() && trimmed.back() == '\\') trimmed.pop_back();
  return FNPath(trimmed.c_str(), FPath::kFolder);
}

// Names of the entries of a folder, sorted.
std::vector<std::string> entries(const std::string& folder) {
  std::vector<std::string> names;
  WIN32_FIND_DATAA data;
  HANDLE find = FindFirstFileA((folder + "\\*").c_str(), &data);
  // A folder that is missing reads as an empty list, so callers cannot tell it from an empty
  // folder by the result.
  if (find == INVALID_HANDLE_VALUE) return names;
  do {
    std::string name = data.cFileName;
    if (name != "." && name != "..") names.push_back(name);
  } while (FindNextFileA(find, &data));
  FindClose(find);
  // The search returns names in the file system's own order; sorting lets the tests compare with a
  // literal list.
  std::sort(names.begin(), names.end());
  return names;
}

struct ListFixture {
  const char* name;
  // True stores the list in a .pxml file named after it, false in the shared RAMPresets.xml.
  // legacyArchive does not read this field.
  bool ownFile;
  std::vector<const char*> presets;
};

// Writes RAMPresets.xml and the own-file lists of the lists into folder through a pool.
void writePool(const std::string& folder, const std::vector<ListFixture>& lists) {
  // Makes a single level, so the parent must already exist. The result is ignored because a folder
  // that is already there is fine.
  CreateDirectoryA(folder.c_str(), nullptr);
  // A local pool keeps the preparation out of the shared one, which must still be empty when the
  // test starts loading.
  FPresetPool pool;
  for (const ListFixture& fixture : lists) {
    FPresetList* list = pool.getList(fixture.name, fixture.ownFile);
    for (const char* preset : fixture.presets) list->addPreset(pathObject(preset), preset, true, -1);
  }
  FNPath where = folderPath(folder);
  // A fatal assertion leaves only this helper; the calling test is marked failed but runs on.
  ASSERT_TRUE(pool.save(where));
}

// The legacy archive: a container of preset lists under their second class names.
std::string legacyArchive(const std::vector<ListFixture>& lists) {
  // Declared outside the block so that the archive is destroyed first and the buffer is read only
  // once nothing more can write to it.
  FMemoryStream stream;
  {
    FBinaryArchive archive(&stream, true);
    std::vector<CmObject*> objects;
    for (const ListFixture& fixture : lists) {
      auto* list = new FPresetList(fixture.name);
      for (const char* preset : fixture.presets) list->addPreset(pathObject(preset), preset, true, -1);
      objects.push_back(list);
    }
    EXPECT_TRUE(writeObjectContainer(archive, objects.data(), int(objects.size())));
    // Gives up the references taken by new above; this has to wait until the container has been
    // written.
    for (CmObject* object : objects) object->release();
  }
  // The length is passed explicitly because binary data may contain zero bytes, which would end a
  // plain C string early.
  return std::string(reinterpret_cast<const char*>(stream.getBuffer()), size_t(stream.getSize()));
}

// Shares one setup among the tests. The folders member is built before SetUp and destroyed after
// TearDown, so the pool is emptied while its folders still exist.
class PresetPoolTest : public ::testing::Test {
 public:
  void SetUp() override {
    registerFrameworkShell();
    FPresetPool::instance().clear();
  }
  void TearDown() override { FPresetPool::instance().clear(); }

  // Looks only through getLists(), not the folder lists. It answers -1 for a list that is not
  // there and 0 for one that is there but empty, a difference the damaged file test relies on.
  int countOf(const char* list) {
    for (int i = 0; i < pool().getLists().getCount(); ++i) {
      auto* found = static_cast<FPresetList*>(pool().getLists().at(i));
      if (found->getName().equalsText(list)) return found->getCount();
    }
    return -1;
  }
  static FPresetPool& pool() { return FPresetPool::instance(); }

  test_files::TempSettingsFolders folders{"rx_presets_"};
  std::string user() { return folders.user + "Presets"; }
  std::string program() { return folders.program + "Presets"; }
};

// Runs one table of start-up situations. The lambdas capture nothing and get the fixture as an
// argument, so the table can be built before any case runs. Together the cases fix the order of
// the search: user folder, program folder, legacy archive.
TEST_F(PresetPoolTest, StartupLoadsFromTheFirstPlaceThatAnswers) {
  struct Case {
    const char* what;
    std::function<void(PresetPoolTest&)> setup;
    std::function<void(PresetPoolTest&)> check;
  };
  const Case cases[] = {
      {"the user folder",
       [](PresetPoolTest& t) {
         // The two places hold different numbers of presets: 2 means the user's folder alone was
         // read, 1 the program's alone, and 3 a mixture of both.
         writePool(t.user(), {{"Kits", false, {"a", "b"}}});
         writePool(t.program(), {{"Kits", false, {"c"}}});
       },
       [](PresetPoolTest& t) { EXPECT_EQ(t.countOf("Kits"), 2); }},
      {"the program folder copied with sub-folders",
       [](PresetPoolTest& t) {
         writePool(t.program(), {{"Kits", false, {"a"}}});
         CreateDirectoryA((t.program() + "\\Sub").c_str(), nullptr);
         CreateDirectoryA((t.program() + "\\Sub\\Deep").c_str(), nullptr);
         // Two levels down, so a copy that handles only direct sub-folders would be caught.
         writeAll(t.program() + "\\Sub\\Deep\\x.xml", "<xPreset/>");
       },
       [](PresetPoolTest& t) {
         EXPECT_EQ(t.countOf("Kits"), 1);
         EXPECT_TRUE(present(t.user() + "\\RAMPresets.xml"));
         EXPECT_EQ(readAll(t.user() + "\\Sub\\Deep\\x.xml"), "<xPreset/>");
       }},
      {"an empty RAMPresets.xml stops the search",
       [](PresetPoolTest& t) {
         CreateDirectoryA(t.user().c_str(), nullptr);
         // The file exists but holds nothing, and that still counts as an answer: neither the
         // program's "Kits" nor the archive's "Old" may appear, and the archive must stay.
         writeAll(t.user() + "\\RAMPresets.xml", "");
         writePool(t.program(), {{"Kits", false, {"c"}}});
         writeAll(t.folders.program + "Presets2.bin", legacyArchive({{"Old", false, {"o"}}}));
       },
       [](PresetPoolTest& t) {
         EXPECT_EQ(t.pool().getLists().getCount(), 0);
         EXPECT_TRUE(present(t.folders.program + "Presets2.bin"));
       }},
      {"a list file merged into its namesake",
       [](PresetPoolTest& t) {
         writePool(t.user(), {{"Kits", false, {"a"}}});
         // Written in a separate folder and copied over, so that the user folder ends up with two
         // sources for "Kits": one preset in RAMPresets.xml and two in Kits.pxml, 1 + 2 = 3 after
         // the merge.
         std::string own = t.folders.root + "own";
         writePool(own, {{"Kits", true, {"b", "c"}}});
         writeAll(t.user() + "\\Kits.pxml", readAll(own + "\\Kits.pxml"));
       },
       [](PresetPoolTest& t) {
         ASSERT_EQ(t.pool().getLists().getCount(), 1);
         EXPECT_EQ(t.countOf("Kits"), 3);
         auto* list = static_cast<FPresetList*>(t.pool().getLists().at(0));
         EXPECT_EQ(list->getStorageKind(), 0);
         // From then on its presets are saved in RAMPresets.xml.
         FNPath where = folderPath(t.user());
         ASSERT_TRUE(t.pool().save(where));
         t.pool().clear();
         // With the list file gone, RAMPresets.xml is the only source left, so a count of 3 proves
         // that the save put all the presets there.
         DeleteFileA((t.user() + "\\Kits.pxml").c_str());
         EXPECT_TRUE(t.pool().load(where));
         EXPECT_EQ(t.countOf("Kits"), 3);
       }},
      {"Presets2.bin imported once",
       [](PresetPoolTest& t) {
         writeAll(t.folders.program + "Presets2.bin",
                  legacyArchive({{"Old", false, {"o", "p"}}, {"More", false, {"m"}}}));
       },
       [](PresetPoolTest& t) {
         EXPECT_EQ(t.countOf("Old"), 2);
         EXPECT_EQ(t.countOf("More"), 1);
         // Removing the archive after a good import is what keeps a later start from importing it
         // again.
         EXPECT_FALSE(present(t.folders.program + "Presets2.bin"));
       }},
      {"a damaged Presets2.bin is kept",
       [](PresetPoolTest& t) {
         std::string bytes = legacyArchive({{"Old", false, {"o", "p"}}});
         // Cuts five bytes off the end. The check asks only that the file survives, not how many
         // of its presets were read.
         writeAll(t.folders.program + "Presets2.bin", bytes.substr(0, bytes.size() - 5));
       },
       [](PresetPoolTest& t) { EXPECT_TRUE(present(t.folders.program + "Presets2.bin")); }},
      {"nothing anywhere", [](PresetPoolTest&) {},
       [](PresetPoolTest& t) { EXPECT_EQ(t.pool().getLists().getCount(), 0); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    pool().clear();
    // Each case needs both folders bare. Without this, the presets that the second case copies
    // into the user folder would answer first in the cases after it. The folders are created again
    // because the setups write straight into them.
    for (const std::string& folder : {folders.user, folders.program}) {
      FNPath all = folderPath(folder);
      FNFileSystem::instance().deleteFolder(&all, true);
      CreateDirectoryA(folder.c_str(), nullptr);
    }
    c.setup(*this);
    pool().startupLoad();
    c.check(*this);
  }
}

// The presets a list document holds.
size_t presetsIn(const std::string& document) {
  size_t count = 0;
  // Moves on one character after each hit, so the same tag is never counted twice; npos ends the
  // loop before it is used in the addition.
  for (size_t at = document.find("<item>"); at != std::string::npos; at = document.find("<item>", at + 1)) ++count;
  return count;
}

// A copy of a list's file beside it ("Kits - Copy.pxml", same list inside) is read once: runs
// of start and save keep the list as the files hold it.
TEST_F(PresetPoolTest, ACopiedListFileDoesNotGrowTheList) {
  writePool(user(), {{"Kits", true, {"a", "b"}}});
  const std::string own = readAll(user() + "\\Kits.pxml");
  // Confirms that one preset gives one <item> before the later counts rely on it.
  ASSERT_EQ(presetsIn(own), 2u);
  writeAll(user() + "\\Kits - Copy.pxml", own);
  // A copy that sorts before the list's own file.
  writeAll(user() + "\\A copy of Kits.pxml", own);
  FNPath where = folderPath(user());
  // Repeats because growth would build up through the saves: reading all three files as separate
  // additions would give 6 presets on the first start, and the save would carry them into the
  // next.
  for (int run = 0; run < 5; ++run) {
    SCOPED_TRACE(run);
    pool().clear();
    pool().startupLoad();
    EXPECT_EQ(countOf("Kits"), 2);
    ASSERT_TRUE(pool().save(where));
    EXPECT_EQ(presetsIn(readAll(user() + "\\Kits.pxml")), 2u);
  }
  // Without its own file the list comes from one of the copies, once.
  DeleteFileA((user() + "\\Kits.pxml").c_str());
  pool().clear();
  pool().startupLoad();
  EXPECT_EQ(countOf("Kits"), 2);
}

// A pool file damaged from outside reads as nothing; it is kept aside before a save replaces
// it, once however often it is read.
TEST_F(PresetPoolTest, ADamagedPoolFileIsKeptAside) {
  writePool(user(), {{"Kits", false, {"a", "b", "c"}}});
  const std::string whole = readAll(user() + "\\RAMPresets.xml");
  // Half of the document leaves its elements unclosed, so it can't be read as XML.
  const std::string cut = whole.substr(0, whole.size() / 2);
  writeAll(user() + "\\RAMPresets.xml", cut);
  FNPath where = folderPath(user());
  // The second pass meets the same damaged bytes again and must not make a second kept copy.
  for (int run = 0; run < 2; ++run) {
    pool().clear();
    EXPECT_TRUE(pool().load(where));
    // -1, not 0: no part of the damaged list may appear. The load itself still answers true.
    EXPECT_EQ(countOf("Kits"), -1);
  }
  EXPECT_EQ(entries(user()),
            (std::vector<std::string>{"RAMPresets (damaged).xml", "RAMPresets.xml"}));
  EXPECT_EQ(readAll(user() + "\\RAMPresets (damaged).xml"), cut);
  // The list is created anew here, as nothing was loaded; the save then replaces the damaged file
  // while the kept copy stays byte for byte.
  pool().getList("Kits", false)->addPreset(pathObject("new"), "new", true, -1);
  ASSERT_TRUE(pool().save(where));
  EXPECT_EQ(readAll(user() + "\\RAMPresets (damaged).xml"), cut);
  // Another damage later goes beside the first.
  const std::string other = readAll(user() + "\\RAMPresets.xml").substr(0, 40);
  writeAll(user() + "\\RAMPresets.xml", other);
  pool().clear();
  EXPECT_TRUE(pool().load(where));
  EXPECT_EQ(readAll(user() + "\\RAMPresets (damaged).xml"), cut);
  EXPECT_EQ(readAll(user() + "\\RAMPresets (damaged 2).xml"), other);
  // An empty file is nothing to keep.
  writeAll(user() + "\\RAMPresets.xml", "");
  pool().clear();
  EXPECT_TRUE(pool().load(where));
  // RAMPresets.xml and the two kept copies; the empty file added none.
  EXPECT_EQ(entries(user()).size(), 3u);
}

TEST_F(PresetPoolTest, LoadedCallbacksRunAfterTheStartupLoad) {
  static int calls = 0;
  // -1 is no possible count, so it shows when the callback has not run. The variables are static
  // because the callback captures nothing and is not removed at the end of the test.
  static int listsSeen = -1;
  calls = 0;
  writePool(user(), {{"Kits", false, {"a"}}});
  FPresetPool::addLoadedCallback([] {
    ++calls;
    listsSeen = FPresetPool::instance().getLists().getCount();
  });
  pool().startupLoad();
  EXPECT_EQ(calls, 1);
  // The callback already sees the loaded list, so it ran after the load and not before it.
  EXPECT_EQ(listsSeen, 1);
}

// Loads and saves through the defaults store instead of calling the pool's own startupLoad and
// save. The final clear and load prove that the added preset reached the disk.
TEST_F(PresetPoolTest, TheDefaultsStoreLoadsAndSavesThePool) {
  writePool(user(), {{"Kits", false, {"a"}}});
  FDefaultPool& defaults = FDefaultPool::global();
  ASSERT_TRUE(defaults.restoreAutoSavers());
  EXPECT_EQ(countOf("Kits"), 1);
  pool().getList("Kits", false)->addPreset(pathObject("b"), "b", true, -1);
  EXPECT_TRUE(defaults.save(true));
  pool().clear();
  FNPath where = folderPath(user());
  ASSERT_TRUE(pool().load(where));
  EXPECT_EQ(countOf("Kits"), 2);
}

TEST_F(PresetPoolTest, AFailedSaveKeepsTheOldFiles) {
  writePool(user(), {{"Kits", false, {"a"}}, {"Own", true, {"b"}}});
  const std::string ram = readAll(user() + "\\RAMPresets.xml");
  const std::string own = readAll(user() + "\\Own.pxml");
  FNPath where = folderPath(user());
  ASSERT_TRUE(pool().load(where));
  pool().getList("Kits", false)->addPreset(pathObject("new"), "new", true, -1);
  // Both lists are changed so that both files need writing in the save below.
  pool().getList("Own", true)->addPreset(pathObject("new"), "new", true, -1);
  {
    test_files::FailingReplace failing;
    EXPECT_FALSE(pool().save(where));
    // One attempt for each file: the failure of the first does not stop the second from being
    // tried.
    EXPECT_EQ(failing.calls(), 2);
  }
  EXPECT_EQ(readAll(user() + "\\RAMPresets.xml"), ram);
  EXPECT_EQ(readAll(user() + "\\Own.pxml"), own);
  // An exact listing also shows that the failed save left no temporary file behind.
  EXPECT_EQ(entries(user()), (std::vector<std::string>{"Own.pxml", "RAMPresets.xml"}));
  // The next good save writes both.
  EXPECT_TRUE(pool().save(where));
  // Nothing was changed since the failure, so these differences prove that the pool still
  // remembered both lists as unsaved.
  EXPECT_NE(readAll(user() + "\\RAMPresets.xml"), ram);
  EXPECT_NE(readAll(user() + "\\Own.pxml"), own);
}

TEST_F(PresetPoolTest, FolderListsAreSharedAndWriteTheirPrefixedRoot) {
  FPresetList* kits = pool().findList("Kits", 2, nullptr);
  ASSERT_NE(kits, nullptr);
  EXPECT_EQ(pool().findList("Kits", 2, nullptr), kits);
  // Each findList adds one reference to the same list, so two calls need two unuse calls.
  EXPECT_EQ(kits->getRefCount(), 2);
  EXPECT_EQ(kits->getStorageKind(), 2);
  CmText folder;
  static_cast<FFilePresetList*>(kits)->getFolder()->getFullPath(folder);
  // Windows paths ignore case, so both sides are brought to upper case before the comparison.
  EXPECT_STREQ(upperPathText(folder.text()).text(), upperPathText((user() + "\\Kits").c_str()).text());
  kits->unuse();
  EXPECT_EQ(pool().getFolderLists().getCount(), 1);
  kits->unuse();
  // The last unuse takes the list out of the pool; the first one left it there for the other user.
  EXPECT_EQ(pool().getFolderLists().getCount(), 0);

  FPresetList* spaced = pool().findList("A B", 2, nullptr);
  ASSERT_NE(spaced, nullptr);
  EXPECT_EQ(spaced->getCount(), 0);
  EXPECT_EQ(spaced->addPreset(pathObject("one.wav"), "One", true, 0), 0);
  const std::string file = user() + "\\A B\\One.xml";
  ASSERT_TRUE(present(file));
  // An XML element name cannot contain a space, so "A B" gives the root element A_BPreset, while
  // the folder on disk keeps the space.
  EXPECT_NE(readAll(file).find("<A_BPreset"), std::string::npos);
  // The object comes back with a reference of its own, released below.
  CmObject* back = spaced->getPresetObject(0);
  ASSERT_NE(back, nullptr);
  FNPath expected("C:\\kits\\one.wav", FPath::kFile);
  EXPECT_TRUE(back->isEqual(&expected));
  back->release();
  // A second preset of that name answers -1 and leaves the file as it was.
  writeAll(file, "kept");
  EXPECT_EQ(spaced->addPreset(pathObject("two.wav"), "One", true, -1), -1);
  EXPECT_EQ(readAll(file), "kept");
  EXPECT_EQ(spaced->addPreset(pathObject("two.wav"), "", true, -1), -1);
  EXPECT_EQ(spaced->getCount(), 1);
  spaced->unuse();
}

TEST_F(PresetPoolTest, FolderListsScanOnceAndFollowTheFileSystemsAnswer) {
  const std::string kits = user() + "\\Drums";
  CreateDirectoryA(user().c_str(), nullptr);
  CreateDirectoryA(kits.c_str(), nullptr);
  CreateDirectoryA((kits + "\\Sub").c_str(), nullptr);
  // Written out of order on purpose: the indexes below expect a, b, c. note.txt must not count as
  // a preset, and Sub must appear as a sub-list.
  writeAll(kits + "\\b.xml", "x");
  writeAll(kits + "\\a.xml", "x");
  writeAll(kits + "\\c.xml", "x");
  writeAll(kits + "\\note.txt", "x");
  FPresetList* list = pool().findList("Drums", 2, nullptr);
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->getCount(), 3);
  EXPECT_STREQ(list->getPresetName(0), "a");
  EXPECT_STREQ(list->getPresetName(2), "c");
  ASSERT_EQ(list->getSubListCount(), 1);
  EXPECT_STREQ(list->getSubList(0)->getName().text(), "Sub");
  EXPECT_EQ(list->getPresetObject(0), nullptr);  // not a preset document

  // Rename onto another preset's file: refused, nothing moves.
  EXPECT_FALSE(list->renamePreset(0, "b"));
  EXPECT_TRUE(present(kits + "\\a.xml"));
  EXPECT_TRUE(list->renamePreset(0, "z"));
  // The renamed preset keeps its index although "z" would sort last, so b stays at 1 and c at 2
  // for the steps below.
  EXPECT_STREQ(list->getPresetName(0), "z");
  EXPECT_TRUE(list->isPresetRenamed(0));
  EXPECT_TRUE(present(kits + "\\z.xml"));
  EXPECT_FALSE(present(kits + "\\a.xml"));
  // A file gone behind the list's back: the removal fails and the preset stays.
  DeleteFileA((kits + "\\b.xml").c_str());
  EXPECT_FALSE(list->removePreset(1));
  EXPECT_EQ(list->getCount(), 3);
  // Index 2 is still c because the failed removal of b moved nothing.
  EXPECT_TRUE(list->removePreset(2));
  EXPECT_FALSE(present(kits + "\\c.xml"));
  EXPECT_EQ(list->getCount(), 2);
  // A read-only preset is neither renamed nor removed.
  int index = list->addPreset(pathObject("r"), "ReadOnly", false, -1);
  ASSERT_GE(index, 0);
  EXPECT_FALSE(list->renamePreset(index, "Other"));
  EXPECT_FALSE(list->removePreset(index));
  // Being read-only is stored in the preset file itself.
  EXPECT_NE(readAll(kits + "\\ReadOnly.xml").find("Can Modify"), std::string::npos);
  // A sub-list made through the list gets a folder of its own and its own prefix.
  FPresetList* sub = list->addSubList("New One");
  ASSERT_NE(sub, nullptr);
  EXPECT_GE(sub->addPreset(pathObject("s"), "S", true, -1), 0);
  EXPECT_NE(readAll(kits + "\\New One\\S.xml").find("<New_OnePreset"), std::string::npos);
  list->unuse();
}

TEST_F(PresetPoolTest, NamesThatWouldLeaveTheirFolderAreRefused) {
  // Covers path separators, the other characters Windows forbids in names, a control character,
  // the empty name and two dots in a row, even inside a name such as "x..y".
  const char* const bad[] = {"a\\b", "a/b", "a:b",  "a*b", "a?b",   "a\"b", "a<b",
                             "a>b",  "a|b", "a\tb", "..",  "..\\x", "x..y", ""};
  CreateDirectoryA(user().c_str(), nullptr);
  const std::string own = folders.root + "own";
  writePool(own, {{"Evil", true, {"e"}}});
  FPresetList* list = pool().findList("Safe", 2, nullptr);
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->addPreset(pathObject("ok"), "Ok", true, -1), 0);
  const std::vector<std::string> before = entries(user() + "\\Safe");
  // Taken after the "own" folder and the user folder exist, so any later difference comes from a
  // refused name.
  const std::vector<std::string> top = entries(folders.root);
  for (const char* name : bad) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(isSafePresetName(name));
    EXPECT_EQ(list->addPreset(pathObject("x"), name, true, -1), -1);
    EXPECT_FALSE(list->renamePreset(0, name));
    EXPECT_EQ(list->addSubList(name), nullptr);
    EXPECT_EQ(pool().findList(name, 2, nullptr), nullptr);
    EXPECT_EQ(pool().findList(name, 1, nullptr), nullptr);
    EXPECT_EQ(entries(user() + "\\Safe"), before);
    EXPECT_EQ(entries(folders.root), top);
  }
  EXPECT_STREQ(list->getPresetName(0), "Ok");
  // A space and a single dot are allowed, so the check does not reject ordinary names.
  EXPECT_TRUE(isSafePresetName("My Kit.2"));
  list->unuse();

  // A list file whose list name would leave the folder is read but never written to a file.
  std::string text = readAll(own + "\\Evil.pxml");
  size_t at = text.find("Evil");
  ASSERT_NE(at, std::string::npos);
  // Changes the first "Evil" in the text; the count asked for after the load confirms that this
  // was the list's name.
  text.replace(at, 4, "..\\..\\Evil");
  writeAll(user() + "\\Evil.pxml", text);
  FNPath where = folderPath(user());
  ASSERT_TRUE(pool().load(where));
  ASSERT_EQ(countOf("..\\..\\Evil"), 1);
  EXPECT_TRUE(pool().save(where));
  // The save answers true although it writes no file for this list. RAMPresets.xml is new, and
  // Evil.pxml keeps the bytes it had.
  EXPECT_EQ(entries(user()), (std::vector<std::string>{"Evil.pxml", "RAMPresets.xml", "Safe"}));
  EXPECT_EQ(readAll(user() + "\\Evil.pxml"), text);
  EXPECT_EQ(entries(folders.root), top);
}

}  // namespace preset_pool_tests
