// Skin packs and the skin manager: the scan of a fixture "Skins" folder (folders with
// "skin.xml", XML files, resource archives, foreign and broken skins), the folder search up the
// program's folders, validation alerts, the menu and its "loadSkin" post, and the application's
// skin steps with a manager set.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "framework/app/Menu.h"
#include "framework/base/ModalSeam.h"
#include "framework/io/Defaults.h"
#include "framework/io/Message.h"
#include "framework/io/Messenger.h"
#include "framework/shell/Application.h"
#include "framework/shell/Registration.h"
#include "framework/shell/SkinManager.h"
#include "framework/shell/tests/SkinPackFixtures.h"
#include "framework/shell/tests/SkinPackFuzz.h"
#include "framework/skin/Wizard.h"
#include "framework/skin/description/Description.h"
#include "framework/skin/description/DescriptionReader.h"
#include "framework/views/tests/WindowTestSupport.h"
#include "framework/views/values/StringListValue.h"

namespace skin_manager_tests {

using skin_pack_fixtures::AlertSeam;
using skin_pack_fixtures::fullPath;
using skin_pack_fixtures::skinText;
using skin_pack_fixtures::writeSkinFile;
using window_test_support::appName;

// An application for the skin tests, on a fake system and with the fixture's folders in place of
// the program's. The order in the constructor counts: the base class installs its own folders
// first, so the fixture's must be installed afterwards.
class TestApp : public UApplication {
 public:
  // The controller installs the program's folders; the tree's come back.
  explicit TestApp(FStandardFolders& folders) : UApplication(UController::kSingleFrame, appName(), false) {
    getController()->setSystem(&system);
    FStandardFolders::install(&folders);
  }
  // The member system is destroyed before the base class, so the controller must forget it here.
  // Otherwise the application's shut-down could still reach a clock that is gone.
  ~TestApp() override {
    if (getController()) getController()->setSystem(nullptr);
  }
  window_test_support::FakeSystem system;
};

// The application name in another case among other names: still meant for this program.
std::string sharedApplications() {
  // The cast to unsigned char is needed because toupper() is undefined for negative values other
  // than EOF, which a plain char may hold.
  std::string upper = appName();
  for (char& c : upper) c = char(toupper(static_cast<unsigned char>(c)));
  return "Some Tool, " + upper;
}

// An info element is an error in this place. Reading the header alone does not reach it, while a
// parse of the whole text fails on it.
const char* const kErrorOutsideHeader = "<resources><info name=\"i\"/></resources>";

class SkinPacks : public ::testing::Test {
 protected:
  // The stored skin path lives in a pool shared by the whole process. It is cleared before and
  // after each test, so that no test starts from another one's skin.
  void SetUp() override {
    registerFrameworkShell();
    UController::setApplicationName(appName());
    FDefaultPool::global().setObject("UApplication", "LastSkinfile", nullptr);
  }
  // The global manager is dropped together with the stored path, and the wizard instance goes
  // last. The next test then begins without a loaded description.
  void TearDown() override {
    FSkinManager::setGlobal(nullptr);
    FDefaultPool::global().setObject("UApplication", "LastSkinfile", nullptr);
    UIWizard::releaseInstance();
  }
  std::string skins() const { return tree_.program + "Skins\\"; }
  // The fixture folder: what each entry is and whether a scan lists it.
  void writeFixture() {
    // Of these entries a scan lists four: Blue, Green, Late and Packed. Tests below count on that
    // number, so a new entry that validates changes their expectations too.
    writeSkinFile(skins() + "Blue\\skin.xml", skinText("Blue"));
    writeSkinFile(skins() + "Empty\\other.xml", skinText("Empty"));
    writeSkinFile(skins() + "Green.xml", skinText("Green", sharedApplications().c_str()));
    writeSkinFile(skins() + "Red.xml", skinText("Red", "Other Program"));
    writeSkinFile(skins() + "Late.xml", skinText("Late", nullptr, kErrorOutsideHeader));
    writeSkinFile(skins() + "Bad.xml", "<skin><header><define name=\"d\" value=\"1\"/></header></skin>");
    writeSkinFile(skins() + "notes.txt", skinText("Notes"));
    // The source of the archive lies outside the "Skins" folder. Inside it the scan would list the
    // same skin a second time as a plain folder.
    writeSkinFile(tree_.root + "source\\skin.xml", skinText("Packed"));
    ASSERT_TRUE(skin_pack_fixtures::buildArchive(skins() + "Packed.qrf", tree_.root + "source\\"));
  }
  FNPath file(const std::string& path) const { return FNPath(path.c_str(), FPath::kFile); }
  // The paths come in the manager's own order, so that two results can be compared for order as
  // well as for content.
  std::vector<std::string> listedPaths(const FSkinManager& manager) const {
    std::vector<std::string> paths;
    for (int32_t i = 0; i < manager.countPacks(); ++i)
      paths.push_back(fullPath(*manager.getPack(i)->getPath()));
    return paths;
  }

  // The fixture's folders on disk and the recorder for alerts. Both are made anew for each test,
  // so alert counts start at zero.
  skin_pack_fixtures::ProgramTree tree_{"fw_shell_skin_pack_tests_"};
  AlertSeam seam_;
};

TEST_F(SkinPacks, AScanListsTheSkinsMeantForThisApplication) {
  writeFixture();
  {
    // The late error is real: a whole read fails on it.
    const std::string late = skinText("Late", nullptr, kErrorOutsideHeader);
    // This parse shows that the fixture does what it is meant to. If the late error were harmless,
    // listing "Late.xml" below would prove nothing.
    UIDescriptionReader reader(late.data(), int(late.size()));
    ASSERT_FALSE(reader.parse(nullptr));
  }
  FSkinManager manager;
  EXPECT_EQ(manager.scan("none"), 4);
  struct Case {
    const char* path;
    bool listed;
    const char* skinName;
  };
  const Case cases[] = {
      {"Blue\\skin.xml", true, "Blue"},    // a folder with "skin.xml": listed by that path
      {"Blue", false, nullptr},            // ... not by the folder's
      {"Empty\\other.xml", false, nullptr},  // a folder without "skin.xml" is ignored
      {"Green.xml", true, "Green"},        // this application among others, other case
      {"Red.xml", false, nullptr},         // a foreign application
      {"Late.xml", true, "Late"},          // an error outside the header
      {"Bad.xml", false, nullptr},         // an error in the header
      {"notes.txt", false, nullptr},       // no skin type
      {"Packed.qrf", true, "Packed"},      // a resource archive
  };
  for (const Case& c : cases) {
    FNPath path = file(skins() + c.path);
    EXPECT_EQ(manager.contains(path), c.listed) << c.path;
    if (!c.listed) continue;
    // The list's order is not part of this test, so the pack is looked up by its path before its
    // name and author are compared.
    for (int32_t i = 0; i < manager.countPacks(); ++i) {
      FSkinPack* pack = manager.getPack(i);
      if (!pack->getPath()->isEqual(&path)) continue;
      EXPECT_EQ(std::string(pack->getSkinName().text()), c.skinName);
      EXPECT_EQ(std::string(pack->getAuthor().text()), "A. Author");
    }
  }
  // No skin is called "none", so the scan lists the packs without selecting one.
  EXPECT_EQ(manager.getSelected(), nullptr);
}

TEST_F(SkinPacks, ASecondScanAddsNothingAndTheCurrentPathFollowsTheName) {
  writeFixture();
  FSkinManager manager;
  ASSERT_EQ(manager.scan("Green.xml"), 4);
  const std::vector<std::string> first = listedPaths(manager);
  // The name given to scan() is matched against the listed packs, and the full path of the match
  // becomes the current path.
  EXPECT_EQ(fullPath(manager.getCurrentPath()), skins() + "Green.xml");
  EXPECT_EQ(manager.scan("Blue"), 4) << "a second scan lists nothing twice";
  EXPECT_EQ(listedPaths(manager), first) << "the list keeps its order";
  EXPECT_EQ(fullPath(manager.getCurrentPath()), skins() + "Blue\\skin.xml")
      << "a folder's name names its skin.xml";
  EXPECT_EQ(manager.scan("Nothing"), 4);
  // A name that matches no pack is still kept, but as a bare file name without a folder. The list
  // itself stays at four.
  EXPECT_STREQ(manager.getCurrentPath().getName(), "Nothing");
  EXPECT_STREQ(manager.getCurrentPath().folderText(), "") << "only the name";
  // addPack() validates what it is given: the foreign skin is turned down. A path that is already
  // listed counts as success and adds no second entry.
  EXPECT_FALSE(manager.addPack(file(skins() + "Red.xml")));
  EXPECT_TRUE(manager.addPack(file(skins() + "Green.xml"))) << "already listed";
  EXPECT_EQ(manager.countPacks(), 4);
}

TEST_F(SkinPacks, TheSkinsFolderIsFoundUpToThreeLevelsAboveTheProgram) {
  struct Case {
    int levels;
    const char* folder;
    int32_t found;
  };
  // Level 0 is the starting point of the search, and each further level is one folder higher. The
  // skin is found up to level 3 and no longer at level 4.
  const Case cases[] = {{0, "Skins", 1}, {1, "skins", 1}, {2, "skins", 1}, {3, "skins", 1},
                        {4, "skins", 0}};
  for (const Case& c : cases) {
    const std::string folder = tree_.above(c.levels) + c.folder + "\\";
    writeSkinFile(folder + "One.xml", skinText("One"));
    FSkinManager manager;
    EXPECT_EQ(manager.scan("One.xml"), c.found) << folder;
    if (c.found) {
      EXPECT_EQ(fullPath(manager.getCurrentPath()), folder + "One.xml");
    }
    // Each folder is removed before the next round. A nearer one left behind would be found first
    // and hide whether the higher level works.
    skin_fixtures::removeTree(folder);
  }
  FSkinManager manager;
  EXPECT_EQ(manager.scan("One.xml"), 0) << "no skins folder at all";
  EXPECT_EQ(manager.countPacks(), 0);
}

TEST_F(SkinPacks, ValidateShowsBothAlertsOnlyWhenAsked) {
  writeFixture();
  FSkinManager manager;
  // With the flag off, the broken, foreign, valid and absent files are all checked without a word.
  // Any alert counted below therefore comes from the calls that ask for one.
  for (const char* name : {"Bad.xml", "Red.xml", "Green.xml", "missing.xml"})
    manager.validate(file(skins() + name), false);
  EXPECT_TRUE(seam_.alerts.empty());

  EXPECT_FALSE(manager.validate(file(skins() + "Bad.xml"), true));
  ASSERT_EQ(seam_.alerts.size(), 1u);
  const std::string prefix = "Skin validation failed: " + skins() + "Bad.xml\n";
  // Only the start of the alert is compared. The rest is the reader's own wording, and the next
  // check merely asks that there is some.
  EXPECT_EQ(seam_.alerts[0].substr(0, prefix.size()), prefix);
  EXPECT_GT(seam_.alerts[0].size(), prefix.size()) << "the reader's message follows";

  EXPECT_FALSE(manager.validate(file(skins() + "Red.xml"), true));
  ASSERT_EQ(seam_.alerts.size(), 2u);
  EXPECT_EQ(seam_.alerts[1], "'Red.xml' is no valid skin file for this application!");

  EXPECT_TRUE(manager.validate(file(skins() + "Green.xml"), true));
  EXPECT_TRUE(manager.validate(file(skins() + "Packed.qrf"), true));
  EXPECT_EQ(seam_.alerts.size(), 2u);
  EXPECT_EQ(manager.countPacks(), 0) << "validation lists nothing";
}

// A packed skin.xml is inflated only up to its header's end: a pack whose compressed text is
// damaged far past the header (in a large resources section) still validates with its name;
// damage inside the header still fails it.
TEST_F(SkinPacks, APackIsReadOnlyUpToItsHeader) {
  std::string noise;
  uint32_t seed = 7;
  // A small generator in wrapping 32-bit arithmetic gives the same noise on each run. From seed 7
  // the first step is 7 * 1664525 + 1013904223 = 1025555898, whose top byte is 61, and 61 % 26 = 9
  // gives 'j'. Letters chosen this way shrink only a little, so the packed text stays large.
  for (int i = 0; i < 256 * 1024; ++i) noise += char('a' + ((seed = seed * 1664525u + 1013904223u) >> 24) % 26);
  writeSkinFile(tree_.root + "big\\skin.xml",
                skinText("Big", nullptr, "<resources><!-- " + noise + " --></resources>"));
  const std::string pack = skins() + "Big.qrf";
  // The archive is written straight into this folder, and no writeSkinFile() call has created it
  // in this test.
  CreateDirectoryA(skins().c_str(), nullptr);
  {
    FNPath archiveFile(pack.c_str(), FPath::kFile);
    FNPath source((tree_.root + "big\\").c_str(), FPath::kFolder);
    auto* archive = new FResourceArchive(&archiveFile);
    ASSERT_TRUE(archive->build(&source, FResourceArchive::kRecurse | FResourceArchive::kCompress,
                               nullptr, nullptr));
    // The archive is released before its file is read back and overwritten below.
    archive->release();
  }
  std::string bytes = skin_fixtures::readFileText(pack);
  ASSERT_GT(bytes.size(), 100000u) << "the noise is packed, not stored smaller";
  ASSERT_LT(bytes.size(), noise.size()) << "the entry is compressed";
  struct Case {
    const char* name;
    size_t at;  // where 64 bytes of the packed file are overwritten
    bool valid;
  };
  // The file is over 100000 bytes long, so its middle lies more than 50000 bytes in, far behind
  // the short header. Offset 40 falls near the start, where the header's data is.
  const Case cases[] = {{"damaged past the header", bytes.size() / 2, true},
                        {"damaged in the header", 40, false}};
  FSkinManager manager;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from the undamaged bytes, so the damage of one case does not carry over to
    // the next.
    std::string damaged = bytes;
    // XOR with a non-zero value changes each of the 64 bytes for certain. Writing a fixed value
    // could happen to match what is already there.
    for (size_t i = c.at; i < c.at + 64; ++i) damaged[i] = char(0xA5 ^ damaged[i]);
    ASSERT_TRUE(skin_fixtures::writeFileText(pack, damaged));
    EXPECT_EQ(manager.validate(file(pack), false), c.valid);
  }
  EXPECT_TRUE(seam_.alerts.empty());
  // The intact file is put back, and the pack must then be scanned and listed under its name as
  // usual.
  ASSERT_TRUE(skin_fixtures::writeFileText(pack, bytes));
  EXPECT_EQ(manager.scan("Big.qrf"), 1);
  ASSERT_EQ(manager.countPacks(), 1);
  EXPECT_EQ(std::string(manager.getPack(0)->getSkinName().text()), "Big");
}

TEST_F(SkinPacks, AMenuChoicePostsLoadSkinAndTheApplicationLoadsIt) {
  writeFixture();
  TestApp app(tree_);
  auto* manager = new FSkinManager;
  // The global slot takes over the reference that new has given, so the test does not release the
  // manager. TearDown() ends it by clearing the slot.
  FSkinManager::setGlobal(CmRef<FSkinManager>::adopt(manager));
  ASSERT_EQ(manager->scan("none"), 4);
  UMenu* menu = manager->createMenu(manager);
  ASSERT_EQ(menu->countOwnItems(), 4);
  EXPECT_STREQ(menu->getTitle(), "Skins");
  int32_t green = -1;
  for (int32_t i = 0; i < 4; ++i) {
    CmText title;
    manager->getPack(i)->getMenuTitle(title);
    EXPECT_STREQ(menu->getItem(int(i))->getTitle(), title.text());
    // A menu title is the skin's name, " - " and the file name. The index found here also serves
    // as the menu position, since items and packs are in the same order.
    if (title.compare("Green - Green.xml", kCaseExact) == 0) green = i;
  }
  ASSERT_GE(green, 0);
  FMessenger* messenger = FMessenger::instance();
  // Messages that are already waiting are delivered now, so the pending checks below see only what
  // this test causes.
  messenger->dispatch();

  FMessage outside("MenuSelect");
  // Tag 9 lies outside the four packs. The message still counts as handled, but no "loadSkin" may
  // follow from it.
  outside.setInt64("Tag", 9);
  EXPECT_EQ(manager->notify(outside), 1);
  EXPECT_FALSE(messenger->hasPendingMessages(manager)) << "no pack there";

  // Choosing the item only posts a message to the manager. The skin is loaded when dispatch()
  // delivers it, after the menu has finished its work.
  static_cast<UCommandMenuItem*>(menu->getItem(int(green)))->select();
  EXPECT_TRUE(messenger->hasPendingMessages(manager)) << "loadSkin is posted";
  CmText name;
  // There may be no description at all before the first load, hence the null test in the check
  // that follows.
  UIDescription* early = UIWizard::instance()->peekDescription();
  EXPECT_FALSE(early && early->getInfo("Skin-Name", name)) << "nothing loads while the menu is open";
  messenger->dispatch();
  ASSERT_TRUE(UIWizard::instance()->peekDescription()->getInfo("Skin-Name", name));
  EXPECT_STREQ(name.text(), "Green");
  EXPECT_EQ(manager->getSelectedIndex(), green);
  UStringListValue* value = manager->buildMenu();
  EXPECT_EQ(value->getCount(), 4);
  // The value made for the menu holds one entry per pack and stands on the selected one. The test
  // owns it and releases it.
  EXPECT_EQ(value->getValue(), green);
  value->release();
  // The load has also stored the skin's path in the pool, where the next program start looks for
  // it.
  auto* stored = dynamic_cast<FNPath*>(
      FDefaultPool::global().getObject("UApplication", "LastSkinfile", nullptr));
  ASSERT_NE(stored, nullptr);
  EXPECT_EQ(fullPath(*stored), skins() + "Green.xml");
  EXPECT_TRUE(seam_.alerts.empty());

  FMessage noPath("loadSkin");
  // "loadSkin" without a path attribute is not handled and loads nothing.
  EXPECT_EQ(manager->notify(noPath), 0);
  menu->release();
}

TEST_F(SkinPacks, TheApplicationLoadsOnlyListedSkinsAndStartsFromTheManagersChoice) {
  writeFixture();
  writeSkinFile(tree_.root + "elsewhere\\Outside.xml", skinText("Outside"));
  DeleteFileA((skins() + "Late.xml").c_str());  // listed, but a whole load fails on it
  TestApp app(tree_);
  auto* manager = new FSkinManager;
  FSkinManager::setGlobal(CmRef<FSkinManager>::adopt(manager));
  // With "Late.xml" deleted three skins are left, and "Green.xml" becomes the current path, which
  // the second choice below depends on.
  ASSERT_EQ(manager->scan("Green.xml"), 3);

  // The file is a valid skin, but it is refused because the manager does not list it. The alert
  // has the same wording as the one for a foreign skin.
  EXPECT_FALSE(app.loadSkinFile(file(tree_.root + "elsewhere\\Outside.xml"), true));
  ASSERT_EQ(seam_.alerts.size(), 1u);
  EXPECT_EQ(seam_.alerts[0], "'Outside.xml' is no valid skin file for this application!");
  EXPECT_FALSE(app.loadSkinFile(file(skins() + "Red.xml"), true));
  ASSERT_EQ(seam_.alerts.size(), 2u) << "validate's own alert, once";
  EXPECT_EQ(seam_.alerts[1], "'Red.xml' is no valid skin file for this application!");

  // Stored but not listed: the current skin path comes next.
  FDefaultPool::global().setObject(
      "UApplication", "LastSkinfile",
      CmRef<CmObject>::adopt(new FNPath(file(tree_.root + "elsewhere\\Outside.xml"))));
  // loadLastSkin() tries three sources in turn: the stored path if it is listed, then the
  // manager's current path, then the first listed pack. Here the stored path is not listed, so
  // "Green.xml" is loaded.
  ASSERT_TRUE(app.loadLastSkin(true));
  CmText name;
  UIWizard::instance()->peekDescription()->getInfo("Skin-Name", name);
  EXPECT_STREQ(name.text(), "Green");
  ASSERT_NE(manager->getSelected(), nullptr);
  EXPECT_EQ(fullPath(*manager->getSelected()->getPath()), skins() + "Green.xml");

  // A listed stored skin comes first.
  FDefaultPool::global().setObject("UApplication", "LastSkinfile",
                                   CmRef<CmObject>::adopt(new FNPath(file(skins() + "Packed.qrf"))));
  ASSERT_TRUE(app.loadLastSkin(true));
  UIWizard::instance()->peekDescription()->getInfo("Skin-Name", name);
  EXPECT_STREQ(name.text(), "Packed");
  EXPECT_EQ(seam_.alerts.size(), 2u);

  // Neither stored nor current: the first listed pack.
  FDefaultPool::global().setObject("UApplication", "LastSkinfile", nullptr);
  // This name matches no pack, so the current path becomes a bare name that cannot be loaded. With
  // the stored path cleared too, only the first pack is left.
  manager->scan("Nothing");
  ASSERT_TRUE(app.loadLastSkin(true));
  EXPECT_EQ(manager->getSelectedIndex(), 0);
}

TEST_F(SkinPacks, PacksAreEqualByPathAndACopySelectsItsOwnPack) {
  writeFixture();
  const FNPath green = file(skins() + "Green.xml");
  // Two separate packs with one path must compare equal. The third has no path at all and must
  // still be comparable.
  FSkinPack a(&green), b(&green), other(nullptr);
  EXPECT_TRUE(a.isEqual(&b));
  EXPECT_FALSE(a.isEqual(&other));
  EXPECT_FALSE(a.isEqual(&green)) << "a path is no pack";

  FSkinManager manager;
  manager.scan("none");
  manager.select(green, nullptr);
  EXPECT_EQ(manager.countPacks(), 4) << "a listed path is selected, not added";
  auto* copy = static_cast<FSkinManager*>(manager.clone());
  ASSERT_EQ(copy->countPacks(), 4);
  EXPECT_EQ(copy->getSelectedIndex(), manager.getSelectedIndex());
  // The copy has packs of its own, so its selection is the same index but a different object.
  // Pointing into the original's list would leave it hanging once the original is gone.
  EXPECT_NE(copy->getSelected(), manager.getSelected());
  copy->release();
  const FNPath unlisted = file(skins() + "Red.xml");
  // Unlike addPack(), select() does not validate: the foreign "Red.xml" is refused there but
  // appended here, as the fifth pack at index 4, and selected.
  manager.select(unlisted, nullptr);
  EXPECT_EQ(manager.countPacks(), 5) << "select appends a path it does not list";
  EXPECT_EQ(manager.getSelectedIndex(), 4);
}

TEST_F(SkinPacks, TheRobustnessRoundListsWhatValidatesFromPlainAndMutatedInputs) {
  // An input is one byte for the kind, followed by the skin's text. Kind 0 makes a plain file, 1 a
  // folder and 2 an archive.
  auto input = [](uint8_t kind, const std::string& text) {
    skin_pack_fuzz::Input bytes(1, kind);
    bytes.insert(bytes.end(), text.begin(), text.end());
    return bytes;
  };
  const std::vector<skin_pack_fuzz::Input> plain = {
      input(0, skinText("File")), input(1, skinText("Folder")), input(2, skinText("Archive")),
      input(0, skinText("Foreign", "Other Program")), input(2, "<skin><header><define/></header>")};
  skin_pack_fuzz::ScanResult result = skin_pack_fuzz::scanSkinInputs(tree_.root, plain);
  EXPECT_EQ(result.written, 5);
  // All five inputs are written, but only the first three validate. The fourth is meant for
  // another program and the fifth has a broken header.
  EXPECT_EQ(result.listed, 3);
  EXPECT_EQ(result.validated, 3);
  EXPECT_TRUE(seam_.alerts.empty()) << "the round answers its alerts itself";

  const auto mutated = skin_pack_fuzz::makeMutatedSkins(7, 12);
  EXPECT_EQ(skin_pack_fuzz::makeMutatedSkins(7, 12), mutated) << "a seed gives the same inputs";
  result = skin_pack_fuzz::scanSkinInputs(tree_.root, mutated);
  EXPECT_EQ(result.written, 12);
  // How many mutated skins still validate depends on the mutations, so no fixed number is
  // expected. The rule is that the scan lists exactly as many as validate.
  EXPECT_EQ(result.listed, result.validated);
}

}  // namespace skin_manager_tests
