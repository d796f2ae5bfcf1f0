// The file selector of a user-sample slot in the real editor: the open dialog and the
// message box answered by the test, a WAV and a refused one made by the sample tool.
#include "editor/FileSelector.h"
#include "editor/RhyvexEditor.h"
#include "editor/tests/EditorTestKit.h"
#include "editor/tests/FileTestKit.h"
#include "engine/presets/StringParam.h"
#include "plugin/RegistrySettings.h"

#include <filesystem>

namespace fileselectortest {
using namespace edtest;

// Presses the file selector in an open editor and checks what reaches the text parameter, the
// stored folder, the plug-in's edit log and the message boxes. SetUp builds a graph with one text
// parameter and one selector, and puts an accepted sample file beside a refused one. A test first
// prepares settings or text, then calls open(), which hands the graph to the plug-in. The dialog
// is answered during the press itself, so choose() must come before it; without a choice the press
// counts as a cancel.
class SampleModule : public ADspModule {
 public:
  explicit SampleModule(CompoundModule* owner) : ADspModule(5, "samples", 44100, owner, false) {
    addParam(new StringParam(this, "Dry 35", "", false));
  }
};

// The dialog and box hooks are members, so they are in place before SetUp and are put back after
// TearDown. Their constructors empty the static logs, which keeps one test's calls out of the
// next.
class FileSelectorTest : public ShellTest {
 protected:
  void SetUp() override {
    // Runs first because it empties the settings key; the folder checks rely on starting without a
    // stored value.
    ShellTest::SetUp();
    root = new CompoundModule(CompoundModule::kTypeId, "Drums", 44100, nullptr);
    auto* group = new GraphicalBackground;
    group->setName("page-a.bmp");
    root->addViewGroup(group);
    auto* module = new SampleModule(root);
    root->addModule(module);
    param = static_cast<StringParam*>(module->getParamList()[0]);
    root->setParamViews(param, true, {});
    // The selector's descriptor below repeats the point 20, 30, and the tests press at 25, 35,
    // inside its 80 by 12 area. Move all of them together.
    root->addParamPlace(param, 20, 30, 0, 0);
    auto* d = new GraphicalFileSelector;
    d->setPage(0);
    d->setX(20);
    d->setY(30);
    d->setWidth(80);
    d->setHeight(12);
    d->setBitmapName("meter-002.bmp");
    d->setFirstFlag(true);
    root->addFileSelector(d);

    // "...\Samples\Kick 01.wav" and a 12-bit file the reader refuses.
    std::filesystem::create_directories("selector/Samples");
    // Overwriting lets the copy succeed when an aborted run has left the file behind.
    std::filesystem::copy_file("fixtures/samples/w20_st.wav", "selector/Samples/Kick 01.wav",
                               std::filesystem::copy_options::overwrite_existing);
    kick = fullPath("selector\\Samples\\Kick 01.wav");
    refused = fullPath("fixtures\\samples\\w12_st.wav");
  }
  void TearDown() override {
    // The editor and the graph are gone before the folder is deleted. The error code overload
    // keeps a failed delete from throwing.
    ShellTest::TearDown();
    std::error_code ignored;
    std::filesystem::remove_all("selector", ignored);
  }
  // Resolves against the current directory, so the tests must run where the fixtures folder is.
  static std::string fullPath(const char* relative) {
    char full[MAX_PATH] = {};
    GetFullPathNameA(relative, MAX_PATH, full, nullptr);
    return full;
  }
  VTLFileSelector* open() {
    openEditor(root);
    const auto& views = rootView().builder()->fileSelectors();
    // An ASSERT cannot be used in a function that returns a value, so a missing view comes back as
    // null and each test asserts on that.
    EXPECT_EQ(views.size(), 1u);
    return views.empty() ? nullptr : static_cast<VTLFileSelectorView*>(views[0])->control();
  }
  std::string lastAudioDir() const {
    // This text survives when the value does not exist, which is how the cancel test sees that no
    // folder was stored.
    std::string folder = "(none)";
    settings.readString("LastAudioDir", folder);
    return folder;
  }

  CompoundModule* root;
  StringParam* param;
  std::string kick, refused;
  RegistrySettings settings{kRhyvexSettingsKey, false};
  DialogAnswer dialog;
  BoxLog boxes;
};

TEST_F(FileSelectorTest, AChosenWavShowsItsNameStoresItsFolderAndSetsTheParameter) {
  // Written before the editor opens, so that the dialog's starting folder can be told from the one
  // stored after the choice.
  settings.writeString("LastAudioDir", "C:\\Older");
  VTLFileSelector* selector = open();
  ASSERT_NE(selector, nullptr);
  dialog.choose(kick);
  EXPECT_EQ(selector->mouseDown(ViewPoint(25, 35), kgmouse::left), kMouseHandled);

  ASSERT_EQ(dialog.calls().size(), 1u);
  EXPECT_FALSE(dialog.calls()[0].save);
  EXPECT_EQ(dialog.calls()[0].title, "Choose audio file");
  EXPECT_EQ(dialog.calls()[0].initialDir, "C:\\Older");
  EXPECT_NE(dialog.calls()[0].filter.find("*.wav;*.aif;*.aifc;*.aiff;*.ogg"), std::string::npos);
  EXPECT_TRUE(BoxLog::boxes().empty());
  EXPECT_STREQ(selector->displayText(), "Kick 01");
  // The stored folder is the chosen path up to its last backslash, without it: "...\Samples\Kick
  // 01.wav" gives "...\Samples".
  EXPECT_EQ(lastAudioDir(), kick.substr(0, kick.rfind('\\')));
  EXPECT_EQ(param->getText(), kick);
  EXPECT_EQ(plugin->edited, std::vector<std::string>{"Dry 35"});
}

TEST_F(FileSelectorTest, ARefusedFileGivesOneErrorBoxAndLeavesTheParameter) {
  // Set before the editor opens, so the check on "Snare" below shows that a new view takes over
  // the text already there.
  param->setText("C:\\Before\\Snare.wav");
  VTLFileSelector* selector = open();
  ASSERT_NE(selector, nullptr);
  EXPECT_STREQ(selector->displayText(), "Snare");
  dialog.choose(refused);
  selector->mouseDown(ViewPoint(25, 35), kgmouse::left);
  ASSERT_EQ(BoxLog::boxes().size(), 1u);
  EXPECT_EQ(BoxLog::boxes()[0].caption, "Error");
  EXPECT_EQ(BoxLog::boxes()[0].text, "Data Error - could not load sample file\n"
                                     "That wave file has a bit depth of 12. You can only load 16/24/32 bit files");
  EXPECT_EQ(param->getText(), "C:\\Before\\Snare.wav");
  EXPECT_STREQ(selector->displayText(), "Snare");
  EXPECT_TRUE(plugin->edited.empty());
  // The folder is remembered all the same.
  EXPECT_EQ(lastAudioDir(), refused.substr(0, refused.rfind('\\')));
}

TEST_F(FileSelectorTest, ACancelChangesNothingAndTheRightButtonOpensNoDialog) {
  VTLFileSelector* selector = open();
  ASSERT_NE(selector, nullptr);
  // The right button is tried first, while the call log is still empty; the left press after it
  // accounts for the single logged call.
  EXPECT_EQ(selector->mouseDown(ViewPoint(25, 35), kgmouse::right), kMouseNotHandled);
  EXPECT_TRUE(dialog.calls().empty());
  selector->mouseDown(ViewPoint(25, 35), kgmouse::left);
  EXPECT_EQ(dialog.calls().size(), 1u);
  EXPECT_EQ(param->getText(), "");
  EXPECT_EQ(lastAudioDir(), "(none)");
  EXPECT_TRUE(BoxLog::boxes().empty());
  EXPECT_TRUE(plugin->edited.empty());
}

// A text set in the engine reaches the control by the display rule, one after another.
TEST_F(FileSelectorTest, TheShownNameFollowsTheParameterByTheDisplayRule) {
  VTLFileSelector* selector = open();
  ASSERT_NE(selector, nullptr);
  // The order of the rows matters: the second and third expect the "a.b" left by the first. A null
  // marks the long name, whose 300 letters are shown as 255.
  const struct {
    std::string text;
    const char* shown;
  } cases[] = {
      {"C:\\loops\\a.b.wav", "a.b"},
      {"bare.wav", "a.b"},          // no separator before the last dot: the name stays
      {"C:\\loops\\noext", "a.b"},  // no dot at all
      {"D:/kits/Snare.aif", "Snare"},
      {"", ""},
      {"C:\\" + std::string(300, 'n') + ".wav", nullptr},
  };
  for (const auto& c : cases) {
    param->setText(c.text);
    // The path takes every text in full, even where the shown name stays or is cut.
    EXPECT_EQ(selector->path(), c.text);
    if (c.shown)
      EXPECT_STREQ(selector->displayText(), c.shown) << c.text;
    else
      EXPECT_EQ(std::string(selector->displayText()), std::string(255, 'n'));
  }
}

}  // namespace fileselectortest
