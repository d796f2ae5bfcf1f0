// The preset save button and the default-settings button in the real editor: the save
// dialog and the message boxes answered by the test, files in a fresh install folder.
#include "editor/OptionMenus.h"
#include "editor/RhyvexEditor.h"
#include "editor/SaveButtons.h"
#include "editor/tests/EditorTestKit.h"
#include "editor/tests/FileTestKit.h"
#include "plugin/RegistrySettings.h"

#include <algorithm>
#include <fstream>
#include <iterator>

namespace savebuttonstest {
using namespace edtest;

// Keeps notification codes in order of arrival, so a test can count how often one was sent. Tests
// add it to the root only after openEditor, which leaves out codes sent while the editor opens.
struct CodeLog : Observer {
  void update(Observable*, int code) override { codes.push_back(code); }
  size_t count(int code) const { return size_t(std::count(codes.begin(), codes.end(), code)); }
  std::vector<int> codes;
};

// Binary mode keeps the CR LF pairs as they are on disk; text mode would turn each pair into "\n"
// and hide the line ends the tests look at. A file that cannot be opened gives an empty string.
std::string fileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// SetUp builds a root compound with one page and one parameter module. Each editor test then adds
// its descriptors and presets to the root before openEditor, because buttonOf finds the views that
// the page builder made from them.
class SaveButtonsTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    // The folder is known by two names: tests open files through "relative" and give the dialog
    // "path", which the editor also reports as its start folder.
    install = std::make_unique<InstallFolder>("rx_install_save");
    std::filesystem::create_directories(install->relative + "/Presets");
    root = new CompoundModule(CompoundModule::kTypeId, "Drums", 44100, nullptr);
    auto* group = new GraphicalBackground;
    group->setName("page-a.bmp");
    root->addViewGroup(group);
    module = new PanelModule(root);
    root->addModule(module);
    for (ADspParam* p : module->getParamList()) root->setParamViews(p, true, {});
  }
  void TearDown() override {
    // The log is detached before the base class takes the editor down. This also runs for tests
    // that never added it.
    if (root) root->removeObserver(&log);
    ShellTest::TearDown();
    // The folder goes last, so it is still there while the base class tears down the editor.
    install.reset();
  }
  // Gives a descriptor a box of 10 by 20 on page 0 and returns the same pointer, so the call can
  // be nested in an add call. With x = 40 the box runs from (40, 10) to (50, 30), and a release at
  // (42, 12) lies inside.
  template <class D>
  D* place(D* d, int x) {
    d->setPage(0);
    d->setX(x);
    d->setY(10);
    d->setWidth(10);
    d->setHeight(20);
    d->setBitmapName("meter-002.bmp");
    return d;
  }
  // Expects exactly one view of the kind. A failed EXPECT does not end the function, so the empty
  // list is tested again before views[0] is read. The cast relies on both button kinds having
  // views based on VTLSaveFileView.
  VTLSaveFile* buttonOf(PageBuilder::Kind kind) {
    const auto& views = rootView().builder()->viewsOf(kind);
    EXPECT_EQ(views.size(), 1u);
    return views.empty() ? nullptr : static_cast<VTLSaveFileView*>(views[0])->control();
  }
  // Calls the control directly, with no hit test by the frame. That is why the fixed press point
  // (2, 12) also serves buttons placed at x 40 or 60; only the release point varies.
  static void click(VTLSaveFile* button, ViewPoint release) {
    button->mouseDown(ViewPoint(2, 12), kgmouse::left);
    button->mouseMoved(release, kgmouse::left);
    button->mouseUp(release, kgmouse::left);
  }
  CmPreset* stored(const char* name) {
    for (CmPreset* p : root->getPresetList())
      if (p->getName() == name) return p;
    return nullptr;
  }

  std::unique_ptr<InstallFolder> install;
  CompoundModule* root;
  PanelModule* module;
  CodeLog log;
  // Stands in for the save dialog: choose() sets the path it returns, an empty path means cancel,
  // and calls() keeps what the editor asked for.
  DialogAnswer dialog;
  BoxLog boxes;
};

// The stored Rock holds Level at 0.9 and the panel is then set to 0.25. Finding 0.25 in slot 0,
// with two presets still listed, shows that the save replaced the old entry in place and did not
// append a third.
TEST_F(SaveButtonsTest, SavingRockWritesACrLfFileThatTakesThePlaceOfTheStoredRock) {
  auto* d = place(new GraphicalSaveDialog, 0);
  d->setFolder("Presets", true);
  d->setSecondFlag(false);
  root->addSaveDialog(d);
  CmPreset old("Rock");
  old.addParamEntry("Level", 0.9f, 255, true);
  root->addPreset(old);
  root->addPreset(CmPreset("Jazz"));
  openEditor(root);
  root->addObserver(&log);
  // 0.25 has an exact binary form, so it survives the trip through text and can be compared with
  // == further down.
  module->getParamList()[0]->setValue(0.25f, NotifyCode::ValueChanged);
  dialog.choose(install->path + "\\Presets\\Rock");  // the dialog adds the extension

  // Released outside the button: the save runs all the same.
  click(buttonOf(PageBuilder::kSaveDialogs), ViewPoint(300, 300));

  // An ASSERT, because the next lines read calls()[0] and must not run on an empty list.
  ASSERT_EQ(dialog.calls().size(), 1u);
  EXPECT_TRUE(dialog.calls()[0].save);
  EXPECT_EQ(dialog.calls()[0].title, "Save as");
  EXPECT_EQ(dialog.calls()[0].initialDir, install->path + "\\Presets");
  EXPECT_NE(dialog.calls()[0].filter.find("*.gfx"), std::string::npos);
  EXPECT_TRUE(BoxLog::boxes().empty());

  const std::string text = fileText(install->relative + "/Presets/Rock.gfx");
  ASSERT_FALSE(text.empty());
  size_t lines = 0;
  for (size_t i = 0; i < text.size(); ++i)
    if (text[i] == '\n') {
      // The test for i > 0 keeps a newline at the very start of the file from reading the
      // character before the text.
      ++lines;
      EXPECT_TRUE(i > 0 && text[i - 1] == '\r') << "line end at " << i;
    }
  // Without a lower bound, a file with no newline at all would pass the loop above unchecked.
  EXPECT_GT(lines, 5u);
  EXPECT_NE(text.find("\r\nRock\r\n"), std::string::npos);

  ASSERT_EQ(root->getPresetCount(), 2);
  EXPECT_EQ(root->getPreset(0)->getName(), "Rock");
  EXPECT_EQ(root->getPreset(1)->getName(), "Jazz");
  bool level = false;
  // The flag stays false when no entry is called "Level", so a missing entry fails just like a
  // wrong value.
  for (const CmPresetParam& e : root->getPreset(0)->getParamEntries())
    if (e.getName() == "Level") level = e.getValue() == 0.25f;
  EXPECT_TRUE(level);
  EXPECT_GE(log.count(NotifyCode::PresetsApplied), 1u);
}

// A saved preset appears in the preset menus of the panel, once.
TEST_F(SaveButtonsTest, ASavedPresetAppearsInThePresetMenus) {
  auto* d = place(new GraphicalSaveDialog, 0);
  d->setFolder("Presets", true);
  d->setSecondFlag(false);
  root->addSaveDialog(d);
  root->addPresetMenu(place(new GraphicalImage, 40));
  root->addPreset(CmPreset("Jazz"));
  openEditor(root);
  const auto& menus = rootView().builder()->viewsOf(PageBuilder::kPresetMenus);
  ASSERT_EQ(menus.size(), 1u);
  VTLOptionMenu* menu = static_cast<PresetOptionMenuView*>(menus[0])->control();
  // Copies the menu's texts afresh on each call, so it shows the state after the latest save.
  auto entries = [menu] {
    std::vector<std::string> out;
    char text[KgOptionMenu::kTextSize];
    for (int32_t i = 0; i < menu->entryCount(); ++i)
      if (menu->entry(i, text)) out.push_back(text);
    return out;
  };
  EXPECT_EQ(entries(), (std::vector<std::string>{"--", "Jazz"}));
  // The second round saves the same name again: the list must stay at three entries and not gain
  // another "Rock". The round number is printed when a comparison fails.
  for (int round = 0; round < 2; ++round) {
    dialog.choose(install->path + "\\Presets\\Rock");
    click(buttonOf(PageBuilder::kSaveDialogs), ViewPoint(2, 12));
    EXPECT_EQ(entries(), (std::vector<std::string>{"--", "Jazz", "Rock"})) << round;
  }
}

// SetUp makes only "Presets", so the folder "Missing" does not exist and the file cannot be
// created.
TEST_F(SaveButtonsTest, AFailedSaveShowsOneSaveErrorAndReloadsNothing) {
  root->addSaveDialog(place(new GraphicalSaveDialog, 0));
  root->addPreset(CmPreset("Jazz"));
  openEditor(root);
  root->addObserver(&log);
  const std::string path = install->path + "\\Missing\\Bad.gfx";
  dialog.choose(path);
  click(buttonOf(PageBuilder::kSaveDialogs), ViewPoint(2, 12));
  // The descriptor names no folder: the dialog starts in the install folder.
  ASSERT_EQ(dialog.calls().size(), 1u);
  EXPECT_EQ(dialog.calls()[0].initialDir, install->path);
  ASSERT_EQ(BoxLog::boxes().size(), 1u);
  EXPECT_EQ(BoxLog::boxes()[0].caption, "Save Error");
  EXPECT_EQ(BoxLog::boxes()[0].text, "Could not save file\n" + path);
  // Only Jazz is left in the list: a preset whose file was not written must not join it.
  EXPECT_EQ(root->getPresetCount(), 1);
  EXPECT_EQ(log.count(NotifyCode::PresetsApplied), 0u);

  // A cancel does nothing at all.
  dialog.choose("");
  // The count is still 1 from the failed save before, so the cancel added no box.
  click(buttonOf(PageBuilder::kSaveDialogs), ViewPoint(2, 12));
  EXPECT_EQ(BoxLog::boxes().size(), 1u);
}

TEST_F(SaveButtonsTest, ThePresetIsNamedByTheFilePartWithoutItsExtension) {
  // Both kinds of slash end the folder part. In "D:\x.gfx\ab" the dot belongs to a folder and is
  // ignored, and a path that ends in a slash gives an empty name.
  const std::pair<const char*, const char*> cases[] = {
      {"D:\\Kits\\Rock.gfx", "Rock"}, {"D:/Kits/a.gfx", "a"}, {"a.gfx", "a"},
      {"D:\\x.gfx\\ab", "ab"},        {"D:\\Kits\\", ""},
  };
  for (const auto& [path, name] : cases) EXPECT_EQ(PresetSaveDialog::presetNameOf(path), name) << path;
}

// A save button over the memory slot of "ThePAAlgo" saves that compound without the
// parameters the shell names for it; the preset joins that compound's list.
TEST_F(SaveButtonsTest, APaSaveButtonSavesItsCompoundWithoutTheNamedParameters) {
  auto* pa = new CompoundModule(CompoundModule::kTypeId, "ThePAAlgo", 44100, root);
  root->addModule(pa);
  auto* params = new ADspModule(5, "pa params", 44100, pa, false);
  // Two of these names are on the filter list and "Level PA" is not. The list also holds "Ambience
  // PA U", which has no parameter here.
  for (const char* p : {"Play PA U", "Level PA", "Stop PA U"})
    params->addParam(new ADspParam(params, p, 0.0f, 1.0f, 0.0f, true, false));
  pa->addModule(params);
  for (ADspParam* p : params->getParamList()) pa->setParamViews(p, true, {});
  auto* d = place(new GraphicalSaveDialog, 60);
  d->setFolder("Presets", true);
  d->setSecondFlag(false);
  root->addSaveDialog(d);
  // The slot has the same position as the button descriptor, (60, 10); this is what ties the
  // button to the compound.
  pa->addMemorySlotObject(0, 60, 10);
  openEditor(root);
  auto* view = static_cast<PresetSaveDialogView*>(rootView().builder()->saveDialogs().at(0));
  EXPECT_EQ(view->compound(), pa);
  EXPECT_EQ(view->filterNames(), (std::vector<std::string>{"Play PA U", "Ambience PA U", "Stop PA U"}));

  // Set to a value other than its default, so that its absence from the file comes from the
  // filter. The last check expects it to be 1.0 still after the save.
  params->getParamList()[0]->setValue(1.0f, NotifyCode::ValueChanged);
  params->getParamList()[1]->setValue(0.5f, NotifyCode::ValueChanged);
  dialog.choose(install->path + "\\Presets\\Groove.gfx");
  click(view->control(), ViewPoint(62, 12));
  const std::string text = fileText(install->relative + "/Presets/Groove.gfx");
  // The lines run compound name, preset name, number of entries, then name and value. Of three
  // parameters two are filtered, which leaves the count at 1.
  EXPECT_NE(text.find("\r\nThePAAlgo\r\nGroove\r\n1\r\nLevel PA\r\n0.5\r\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("PA U"), std::string::npos);
  ASSERT_EQ(pa->getPresetCount(), 1);
  EXPECT_EQ(pa->getPreset(0)->getName(), "Groove");
  EXPECT_EQ(root->getPresetCount(), 0);
  EXPECT_EQ(params->getParamList()[0]->getValue(), 1.0f);
}

// The box comes after the settings are written, and only says so when they were.
struct SettingsBoxes {
  // The list is static and outlives each test, so it is cleared first. The hook captures nothing
  // and therefore has to reach the list through the static shown().
  SettingsBoxes() {
    shown().clear();
    previous = platform::setMessageBoxHook([](const char* text, const char* caption, unsigned) {
      int value = -1;
      // The registry is read at the moment the box appears. The prefix "written; " thus proves the
      // order: a box shown before the write would find no value and lack it.
      if (RegistrySettings(kRhyvexSettingsKey, false).readInt("Tooltip", value))
        shown().push_back(std::string("written; ") + caption + ": " + text);
      else
        shown().push_back(std::string(caption) + ": " + text);
      return IDOK;
    });
  }
  // Puts back the hook that was there before, at the end of the test body and so ahead of
  // TearDown.
  ~SettingsBoxes() { platform::setMessageBoxHook(previous); }
  static std::vector<std::string>& shown() {
    static std::vector<std::string> list;
    return list;
  }
  platform::MessageBoxHook previous;
};

TEST_F(SaveButtonsTest, TheDefaultButtonWritesTheSettingsThenSaysSo) {
  // Hides the fixture's member of the same name; from here on the messages land in
  // SettingsBoxes::shown().
  SettingsBoxes boxes;
  root->addDefaultSave(place(new GraphicalImage, 40));
  openEditor(root);
  click(buttonOf(PageBuilder::kDefaultSaves), ViewPoint(42, 12));
  EXPECT_EQ(SettingsBoxes::shown(), std::vector<std::string>{"written; Info: All settings are now stored as default."});
}

TEST_F(SaveButtonsTest, ADefaultSaveWhoseWritesFailSaysThatInstead) {
  SettingsBoxes boxes;
  root->addDefaultSave(place(new GraphicalImage, 40));
  // An editor whose settings key cannot be made.
  plugin = std::make_unique<RecordingPlugin>(root);
  // A registry key name may have at most 255 characters, so a subkey of 300 cannot be created and
  // the writes fail. The editor is made by hand here to pass in that key.
  editor = new RhyvexEditor(plugin.get(), std::string(kRhyvexSettingsKey) + "\\" + std::string(300, 'k'));
  ASSERT_TRUE(editor->openView(host.handle));
  click(buttonOf(PageBuilder::kDefaultSaves), ViewPoint(42, 12));
  EXPECT_EQ(SettingsBoxes::shown(),
            std::vector<std::string>{"Save Error: The settings could not be stored as default."});
}

}  // namespace savebuttonstest
