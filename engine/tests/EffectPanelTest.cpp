// The sections after the graph: the version-9 front-panel block read from a fixture with
// every section, the trailer sections of versions 3, 8 and 9, and the mended bounds.
#include "engine/tests/ContentTestFiles.h"
#include "engine/tests/EffectTestKit.h"

#include "engine/graph/CompoundModule.h"
#include "engine/effects/EffectGraphReader.h"
#include "engine/effects/EffectPanelReader.h"
#include "engine/kernel/Param.h"
#include "engine/kernel/ParamKinds.h"
#include "engine/graph/ParamTweaks.h"
#include "engine/Platform.h"
#include "modules/ModuleRegistry.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace effect_panel_test {

using ::testing::HasSubstr;
namespace fs = std::filesystem;

// The fixture archives with an install folder of the test's choosing.
class InstallSource : public et::ArchiveSource {
 public:
  // An empty install string stands for "no install folder": the call then returns false and leaves
  // the error text alone.
  bool getInstallFolder(std::string& folder, std::string&) override {
    folder = install;
    return !install.empty();
  }
  // To be set before the effect is opened, since the read asks for the folder while it works.
  std::string install;
};

std::unique_ptr<CompoundModule> makeRoot() {
  registerAllModules();
  return std::make_unique<CompoundModule>(CompoundModule::kTypeId, "", 44100, nullptr);
}

// Reads a whole version-9 text into a new root (no install folder).
std::unique_ptr<CompoundModule> readV9(const std::string& text, std::string& error) {
  // The source lives as long as this call, so callers may inspect the returned root but should not
  // open another effect through it. The section must be called "t". The reader is used directly,
  // without openEffect() and what it does with names.
  InstallSource source;
  et::UseSource use(source);
  auto root = makeRoot();
  EffectReaderV9 reader(*root);
  EXPECT_TRUE(reader.read(text, "t", error)) << error;
  return root;
}

// the fixture with every section of the block

TEST(EffectPanel, FixtureWithEverySectionFillsEachListInOrder) {
  InstallSource source;
  source.install = freshFolder("panel_scratch", "install");
  // UserKits is the one folder made by hand; SavedKits and SilentMem, checked further down, have
  // to be created by the read itself.
  fs::create_directories(source.install + "/UserKits");
  // The lines are the effect path, the compound name, the preset name, the parameter count, then
  // name, value and controller character, and a closing count of 0.
  std::string warmText = "Effects/panel-v9.txt\npanel-v9\nWarm\n1\nGain\n0.25\n\xff\n0\n";
  // Added as a single character, because a NUL inside the literal would end the string there.
  warmText += '\0';
  writeFileBytes(source.install + "/UserKits/warm.kit", warmText);
  writeFileBytes(source.install + "/UserKits/broken.kit", "fx\npanel-v9\nBroken\n2\nGain\n0.5\n\xff\n");
  writeFileBytes(source.install + "/UserKits/notes.txt", "not a preset");
  et::UseSource use(source);
  auto root = makeRoot();
  std::string error;
  ASSERT_TRUE(root->openEffect("Effects/panel-v9.txt", error)) << error;
  ASSERT_EQ(root->getName(), "panel-v9");
  ASSERT_TRUE(root->getPanelFlag());
  // The broken preset file is the only message.
  EXPECT_THAT(error, HasSubstr("broken.kit] line 8: the text ends early; file skipped"));

  // Tweaks: one line for both parameters named "Gain"; views and tooltip per parameter.
  ASSERT_EQ(root->getModuleCount(), 2);
  // Both modules have a first parameter called "Gain". Entries that go by name reach both, while
  // views, places and tooltips are expected on the first one alone.
  ADspParam* gainA = root->getChildren()[0]->getParamList()[0];
  ADspParam* gainB = root->getChildren()[1]->getParamList()[0];
  for (ADspParam* gain : {gainA, gainB}) {
    EXPECT_EQ(root->getParamTweaks(gain)->getKnobBitmap(), "Knobs\\knob-big.bmp");
    EXPECT_TRUE(root->getParamKnobFlagA(gain));
    EXPECT_FALSE(root->getParamKnobFlagB(gain));
    EXPECT_EQ(root->getParamTweakMode(gain), 2);
  }
  EXPECT_EQ(root->getParamViews(gainA), (std::vector<int>{1, 3}));
  EXPECT_EQ(root->getParamViewX(gainA, 3), 10);
  EXPECT_EQ(root->getParamViewThirdY(gainA, 3), 60);
  EXPECT_EQ(root->getParamViewSecondX(gainA, 1), 31);
  EXPECT_EQ(root->getParamViewBitmap(gainA, 3), "view3.bmp");
  EXPECT_EQ(root->getParamViewBitmap(gainA, 1), "Knobs\\knob-060.bmp");  // empty field: kept
  EXPECT_TRUE(root->getParamHasTooltip(gainA));
  EXPECT_EQ(root->getParamTooltip(gainA), "Low\nMid\nHigh");
  EXPECT_TRUE(root->getParamViews(gainB).empty());
  EXPECT_FALSE(root->getParamHasTooltip(gainB));

  // Presets: the file's, then the user preset adapted to both parameters; the broken
  // file and the other extension left out.
  ASSERT_EQ(root->getPresetCount(), 2);
  // File presets come first, so a user preset found on disk does not shift their indexes.
  const CmPreset* soft = root->getPreset(0);
  EXPECT_EQ(soft->getName(), "Soft");
  ASSERT_EQ(soft->getParamEntries().size(), 2u);
  EXPECT_EQ(soft->getParamEntries()[0].getValue(), -12.0f);
  // The controller is kept as a character code: '5' is 53 here, not controller number 5.
  EXPECT_EQ(soft->getParamEntries()[0].getController(), '5');
  const CmPreset* warm = root->getPreset(1);
  EXPECT_EQ(warm->getName(), "Warm");
  // The preset file has one "Gain" entry, but the compound has two parameters of that name. The
  // entry is given to both, so the count grows from 1 to 2.
  ASSERT_EQ(warm->getParamEntries().size(), 2u);
  for (const CmPresetParam& entry : warm->getParamEntries()) {
    EXPECT_EQ(entry.getName(), "Gain");
    EXPECT_EQ(entry.getValue(), 0.25f);
  }
  ASSERT_EQ(root->getUserPresetFolders().size(), 1u);
  EXPECT_EQ(root->getUserPresetFolders()[0].folder, "UserKits");
  EXPECT_EQ(root->getUserPresetFolders()[0].extension, "kit");
  EXPECT_FALSE(root->getUserPresetFolders()[0].applyToAll);

  // Bendy sliders: two sliders, each group found from the lengths before it.
  ASSERT_EQ(root->getBendySliderContainerCount(), 1);
  GraphicalBendySliderContainer* container = root->getBendySliderContainer(0);
  ASSERT_EQ(container->getSliderCount(), 2);
  GraphicalBendySlider* first = container->getSlider(0);
  EXPECT_EQ(first->getPage(), 2);
  EXPECT_TRUE(first->getFirstOption());
  EXPECT_FALSE(first->getSecondOption());
  // The bar that separates fields may also be part of a name; here it is kept and the name is not
  // cut. "Spot|One" and "Save|It" below check the same for other sections.
  EXPECT_EQ(first->getLabel(), "Drive|Amount");
  EXPECT_EQ(first->getText(), "knob");
  ASSERT_EQ(first->getObjectCount(), 2);
  // Position and size come first, then the four mouse-area numbers. The two halves of a row are
  // read from different lines, so a mismatch in one half points to the line at fault.
  const int objects[2][8] = {{10, 20, 30, 40, 1, 2, 3, 4}, {5, 6, 7, 8, 5, 6, 7, 8}};
  for (int i = 0; i < 2; ++i) {
    GraphicalObject* o = first->getObject(i);
    const int got[8] = {o->getX(),
                        o->getY(),
                        o->getWidth(),
                        o->getHeight(),
                        o->getMouseArea()->getFirst(),
                        o->getMouseArea()->getSecond(),
                        o->getMouseArea()->getThird(),
                        o->getMouseArea()->getFourth()};
    EXPECT_TRUE(std::equal(got, got + 8, objects[i])) << "object " << i;
    // Objects have no page of their own in the text; they take the page of their slider.
    EXPECT_EQ(o->getPage(), 2);
  }
  GraphicalBendySlider* second = container->getSlider(1);
  EXPECT_EQ(second->getPage(), 3);
  EXPECT_FALSE(second->getFirstOption());
  EXPECT_TRUE(second->getSecondOption());
  EXPECT_FALSE(second->hasLabel());
  EXPECT_EQ(second->getText(), "dial");
  ASSERT_EQ(second->getObjectCount(), 1);
  EXPECT_EQ(second->getObject(0)->getMouseArea()->getFourth(), 14);
  EXPECT_EQ(container->getImage()->getBitmapName(), "bendy.bmp");
  EXPECT_EQ(container->getImage()->getName(), "Bendy");
  EXPECT_EQ(container->getImage()->getX(), 100);

  // Memory slots, places and the icon that drives the parameter placed under it.
  const auto slots = root->getMemorySlotObjects();
  ASSERT_EQ(slots.size(), 2u);
  EXPECT_EQ(slots[0]->getPage(), 1);
  EXPECT_EQ(slots[1]->getX(), 7);
  // The place put on the first "Gain" is what the icon finds. The second "Gain" has no place, so
  // the icon's parameter controls the first and not the second.
  EXPECT_TRUE(root->hasParamPlaceOfKind(gainA, 1, 10, 20, 3));
  EXPECT_FALSE(root->getParamTweaks(gainB)->hasPlaces());
  const auto icons = root->getIconList();
  ASSERT_EQ(icons.size(), 1u);
  EXPECT_EQ(icons[0]->param->getName(), "Icon Ctl");
  EXPECT_TRUE(icons[0]->param->controls(gainA));
  EXPECT_FALSE(icons[0]->param->controls(gainB));

  // Hot spots, stoppers and partners: a partner at a stopper's place links to the stopper.
  ASSERT_EQ(root->getHotSpotCount(), 2);
  EXPECT_EQ(root->getHotSpot(0)->getTag(), 7);
  EXPECT_EQ(root->getHotSpot(0)->getName(), "Spot|One");
  EXPECT_EQ(root->getHotSpot(0)->getBitmapName(), "hs1.bmp");
  EXPECT_TRUE(root->getHotSpot(0)->getFlag());
  EXPECT_EQ(root->getHotSpot(1)->getTag(), 8);
  EXPECT_EQ(root->getHotSpot(1)->getBitmapName(), "notAvailable");
  ASSERT_EQ(root->getHotSpotStopperCount(), 1);
  ASSERT_EQ(root->getHotSpotPartnerCount(), 2);
  // Partners are matched to stoppers by position, not by name or index.
  EXPECT_EQ(root->getHotSpotPartner(0)->getPartner(), root->getHotSpotStopper(0));
  EXPECT_TRUE(root->getHotSpotPartner(0)->hasPartner());
  EXPECT_EQ(root->getHotSpotPartner(0)->getName(), "Partner");
  EXPECT_EQ(root->getHotSpotPartner(1)->getPartner(), nullptr);
  // The flag and the pointer are separate: this partner has no stopper at its place and returns a
  // null pointer, yet hasPartner() is true. Test the pointer before using it.
  EXPECT_TRUE(root->getHotSpotPartner(1)->hasPartner());
  ASSERT_EQ(root->getHotSpotParamCount(), 1);
  EXPECT_EQ(root->getHotSpotParam(0)->getValue(), 42);
  EXPECT_EQ(root->getHotSpotParam(0)->getBitmapName(), "hsp");  // a word ends at the blank

  ASSERT_EQ(root->getOverlayCount(), 1);
  OverlayImageInfo* overlay = root->getOverlay(0);
  EXPECT_EQ(overlay->getHeight(), 5);
  EXPECT_EQ(overlay->getTag(), 6);
  EXPECT_EQ(overlay->getValue(), 8);
  EXPECT_EQ(overlay->getColour().getBlue(), 12);
  EXPECT_TRUE(overlay->getColourFlag());
  EXPECT_EQ(overlay->getArea()->getFirst(), 13);
  EXPECT_EQ(overlay->getBitmapName(), "overlay.bmp");

  ASSERT_EQ(root->getFileSelectorCount(), 1);
  EXPECT_EQ(root->getFileSelector(0)->getColour().getGreen(), 20);
  EXPECT_TRUE(root->getFileSelector(0)->getSecondFlag());
  EXPECT_FALSE(root->getFileSelector(0)->getFirstFlag());

  ASSERT_EQ(root->getSaveDialogCount(), 1);
  // An output argument of getFolder(). It starts with the opposite of the expected value, so the
  // check shows that the call wrote it.
  bool firstFlag = true;
  EXPECT_EQ(root->getSaveDialog(0)->getFolder(firstFlag), "SavedKits");
  EXPECT_FALSE(firstFlag);
  EXPECT_FALSE(root->getSaveDialog(0)->getSecondFlag());
  EXPECT_EQ(root->getSaveDialog(0)->getName(), "Save|It");
  EXPECT_TRUE(platform::isDirectory(source.install + "/SavedKits"));

  ASSERT_EQ(root->getReseterCount(), 1);
  EXPECT_EQ(root->getReseter(0)->getBitmapName(), "reset.bmp");
  ASSERT_EQ(root->getCopyPasteButtonCount(), 1);
  EXPECT_TRUE(root->getCopyPasteButton(0)->getFlag());
  ASSERT_EQ(root->getTooltipEnablerCount(), 1);
  EXPECT_EQ(root->getTooltipEnabler(0)->getBitmapName(), "notAvailable");
  ASSERT_EQ(root->getMemoryButtons().size(), 1u);
  EXPECT_EQ(root->getMemoryButtons()[0]->getSlot(), 6);
  EXPECT_EQ(root->getMemoryButtons()[0]->getName(), "Memory 6");
  ASSERT_EQ(root->getSilentMemoryButtons().size(), 1u);
  SilentGraphicalMemoryButton* silent = root->getSilentMemoryButtons()[0].get();
  EXPECT_EQ(silent->getFolder(), "Slots");
  EXPECT_EQ(silent->getFile(), "SilentMem");
  EXPECT_EQ(silent->getSecondNumber(), 9);
  // The directory made on disk is the one named by the file field, while the folder field "Slots"
  // is just stored.
  EXPECT_TRUE(platform::isDirectory(source.install + "/SilentMem"));
  ASSERT_EQ(root->getMemoryCopyButtons().size(), 1u);
  EXPECT_EQ(root->getMemoryCopyButtons()[0]->getName(), "Copy");
  ASSERT_EQ(root->getSilentMemoryCopyButtons().size(), 1u);
  EXPECT_EQ(root->getSilentMemoryCopyButtons()[0]->getBitmapName(), "notAvailable");
  ASSERT_EQ(root->getWebsiteCount(), 1);
  EXPECT_EQ(root->getWebsite(0)->getLink(), "http://example.invalid/");
  EXPECT_EQ(root->getWebsite(0)->getBitmapName(), "web.bmp");
  ASSERT_EQ(root->getDefaultSaveCount(), 1);
  EXPECT_EQ(root->getDefaultSave(0)->getName(), "Default");
  ASSERT_EQ(root->getOptionMenuCount(), 1);
  EXPECT_TRUE(root->getOptionMenu(0)->getSecondMenuOption());
  EXPECT_EQ(root->getOptionMenu(0)->getName(), "Menu");
  ASSERT_EQ(root->getPresetMenuCount(), 1);
  EXPECT_TRUE(root->getPresetMenu(0)->getFirstMenuOption());
  EXPECT_FALSE(root->getPresetMenu(0)->getSecondMenuOption());
  ASSERT_EQ(root->getImageCount(), 1);
  EXPECT_TRUE(root->getImage(0)->getFlag());
  EXPECT_EQ(root->getImage(0)->getName(), "Picture");
  ASSERT_EQ(root->getTimeTextFieldCount(), 1);
  EXPECT_EQ(root->getTimeTextField(0)->getTag(), 500);
  EXPECT_EQ(root->getTimeTextField(0)->getThirdSetting(), 8);
  ASSERT_EQ(root->getTextFieldCount(), 1);
  EXPECT_FALSE(root->getTextField(0)->getFlag());
  EXPECT_EQ(root->getTextField(0)->getFirstSetting(), 9);

  EXPECT_EQ(root->getEditorWidth(), 640);
  EXPECT_EQ(root->getEditorHeight(), 480);
  const auto groups = root->getViewGroups();
  ASSERT_EQ(groups.size(), 1u);
  EXPECT_EQ(groups[0]->getName(), "Main Page");
  // A view group carries its own flag and list of images, apart from the single images counted
  // above.
  EXPECT_TRUE(groups[0]->getFlag());
  ASSERT_EQ(groups[0]->getImageCount(), 2);
  EXPECT_EQ(groups[0]->getImage(0)->getBitmapName(), "bg main.bmp");  // rest keeps blanks
  EXPECT_EQ(groups[0]->getImage(1)->getX(), 10);
  EXPECT_EQ(groups[0]->getImage(1)->getPage(), 1);

  ASSERT_EQ(root->getAboutScreenCount(), 1);
  EXPECT_TRUE(root->getAboutScreen(0)->hasOffset());
  EXPECT_EQ(root->getAboutScreen(0)->getOffset().getY(), 40);
  EXPECT_EQ(root->getAboutScreen(0)->getSecondBitmapName(), "about2.bmp");
  ASSERT_EQ(root->getMultiParamCount(), 1);
  EXPECT_EQ(root->getMultiParam(0)->getTag(), 4);
  EXPECT_EQ(root->getMultiParam(0)->getBitmapName(), "multi.bmp");
  EXPECT_EQ(root->getMultiParam(0)->getName(), "Multi");

  EXPECT_EQ(root->getDescription(), "One\nTwo");
  // The default preset holds the state right after the read, the icon included.
  EXPECT_EQ(root->getDefaultPreset().getName(), "Current Preset");
  // Two parameters named "Gain" and the icon's "Icon Ctl" make three. A default preset taken
  // before the icons were read would have two.
  EXPECT_EQ(root->getDefaultPreset().getParamEntries().size(), 3u);
  fs::remove_all("panel_scratch");
}

// trailer sections of the older versions

TEST(EffectTrailer, Version8FixtureSetsTweaksPresetsPanelAndDescription) {
  InstallSource source;
  et::UseSource use(source);
  auto root = makeRoot();
  std::string error;
  ASSERT_TRUE(root->openEffect("Effects/trailer-v8.txt", error)) << error;
  EXPECT_EQ(error, "");
  // at() throws when the module or parameter is missing, so the test ends there instead of going
  // on with a bad pointer.
  ADspParam* level = root->getChildren().at(0)->getParamList().at(0);
  ParamTweaks* tweaks = root->getParamTweaks(level);
  EXPECT_EQ(tweaks->getHostValueA(), 3);
  EXPECT_EQ(tweaks->getHostValueB(), 4);
  EXPECT_EQ(tweaks->getKnobBitmap(), "Knobs\\knob-small.bmp");
  EXPECT_FALSE(tweaks->getKnobFlagA());
  EXPECT_TRUE(tweaks->getKnobFlagB());
  EXPECT_EQ(tweaks->getMode(), 7);

  ASSERT_EQ(root->getPresetCount(), 2);
  EXPECT_EQ(root->getPreset(0)->getName(), "Quiet");
  ASSERT_EQ(root->getPreset(0)->getParamEntries().size(), 1u);
  EXPECT_EQ(root->getPreset(0)->getParamEntries()[0].getValue(), -20.0f);
  // The controller character is stored as it stands in the text, here a letter.
  EXPECT_EQ(root->getPreset(0)->getParamEntries()[0].getController(), 'A');
  EXPECT_EQ(root->getPreset(1)->getName(), "Loud");
  EXPECT_EQ(root->getPreset(1)->getParamEntries()[0].getValue(), 6.0f);
  EXPECT_EQ(level->getValue(), -3.0f);  // presets are stored, not applied

  EXPECT_EQ(root->getEditorWidth(), 640);
  EXPECT_EQ(root->getEditorHeight(), 480);
  EXPECT_EQ(root->getBackgroundName(), "bg-custom.bmp");
  // The two lines are joined without a break between them, unlike the "One\nTwo" of the version-9
  // panel fixture.
  EXPECT_EQ(root->getDescription(), "First lineSecond line");
}

// The value -3 is what a preset gets for Level when its own lines do not give one. The last field,
// 255, means no controller, and the 1 after the second 0 puts the parameter on the compound's
// face.
const char* const kVolume =
    "2|50|10|Vol\n1\n-3|-30|30|0|1|Level|0|0.5|0|1|255\nIM|1\n0|In\nIS|0\nOM|1\n0|Out\nOS|0\n";

// A preset read starts from the graph as it stands, with what the compound has selected:
// a selected index set before the read names a preset once that preset is in.
TEST(EffectTrailer, PresetsReadAfterTheSelectedIndexArrivedNameTheSelection) {
  InstallSource source;
  et::UseSource use(source);
  auto root = makeRoot();
  // No preset exists yet; the index is kept and takes effect when the preset at index 1 has been
  // read.
  root->setSelectedPreset(1);
  std::string error;
  std::string text = "V|9\nN|t\nM|0\n1\n";
  text += kVolume;
  // The first three zeros are the mono connections, stereo connections and tweaks. Of the four
  // presets, A and D carry a line for Level while B and C carry none.
  text += "0\n0\n0\nFP|4\nA|1|0\nLevel|1|\xff\nB|0|0\nC|0|0\nD|1|0\nLevel|4|\xff\n300|100|bg.bmp\n";
  EffectReaderV9 reader(*root);
  ASSERT_TRUE(reader.read(text, "t", error)) << error;
  ASSERT_EQ(root->getPresetCount(), 4);
  ASSERT_EQ(root->getSelectedPreset(), root->getPreset(1));
  // preset, its value of Level, the compound's text entry ("" for none)
  const struct {
    const char* name;
    float level;
    const char* selection;
  } kCases[] = {{"A", 1.0f, ""}, {"B", -3.0f, ""}, {"C", -3.0f, "B"}, {"D", 4.0f, "B"}};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(kCases[i].name);
    const CmPreset* preset = root->getPreset(i);
    EXPECT_EQ(preset->getName(), kCases[i].name);
    // B and C list no parameters and still have one entry, because each preset starts as a picture
    // of the whole graph.
    ASSERT_EQ(preset->getParamEntries().size(), 1u);
    EXPECT_EQ(preset->getParamEntries()[0].getValue(), kCases[i].level);
    // The selection is stored as a text entry under the compound's own name; without such an entry
    // the string stays empty.
    std::string selection;
    for (const CmPresetStrParam& entry : preset->getStringEntries())
      if (entry.getName() == root->getName()) selection = entry.getText();
    EXPECT_EQ(selection, kCases[i].selection);
  }
}

TEST(EffectTrailer, Version3TweakWithFourFieldsAndDescriptionLineEnds) {
  InstallSource source;
  et::UseSource use(source);
  auto root = makeRoot();
  // The tweak line stops after the bitmap, the preset line has no controller and the size line has
  // no background name. Each of these gaps is checked below.
  const std::string text =
      std::string("V|3\nN|t\n1\n") +
      "2|50|10|Vol\n1\n-3|-30|30|0|1|Level|x\nIM|1\n0|In\nIS|0\nOM|1\n0|Out\nOS|0\n" +
      "0\n0\n1\n5|6|Level|big.bmp\nFP|1\nP|1\nLevel|2\n300|100\n[D]\nOne\nTw\ro\n[EOD]\n";
  std::string error;
  ASSERT_TRUE(root->readEffectV3(text, "t", error)) << error;
  ADspParam* level = root->getChildren().at(0)->getParamList().at(0);
  ParamTweaks* tweaks = root->getParamTweaks(level);
  EXPECT_EQ(tweaks->getHostValueA(), 5);
  EXPECT_EQ(tweaks->getKnobBitmap(), "big.bmp");
  EXPECT_TRUE(tweaks->getKnobFlagA());  // not in the line: left alone
  ASSERT_EQ(root->getPresetCount(), 1);
  // With no controller on the line the entry gets 255, the same number that stands for "none" on
  // parameter lines.
  EXPECT_EQ(root->getPreset(0)->getParamEntries()[0].getController(), 255);
  EXPECT_EQ(root->getEditorWidth(), 300);
  // The size line "300|100" names no bitmap, so the standard background is set.
  EXPECT_EQ(root->getBackgroundName(), "bg-standard-v2.bmp");
  // Line feeds between the lines are dropped, which joins "One" and "Tw", while a carriage return
  // inside a line becomes "\r\n".
  EXPECT_EQ(root->getDescription(), "OneTw\r\no");
}

TEST(EffectTrailer, Version9WithoutPanelReadsSettingsLineAndKeepsDescriptionWithoutBlock) {
  std::string error;
  // The tweak line has all seven fields, the last being mode 4. "FP|x" holds no number and is
  // taken as no presets, and "no block" stands where a description would start; neither leaves a
  // message.
  auto root = readV9(std::string("V|9\nN|t\nM|0\n1\n") + kVolume +
                         "0\n0\n1\n1|2|Level|k.bmp|1|1|4\nFP|x\n320|240|back.bmp\nno block\n",
                     error);
  ADspParam* level = root->getChildren().at(0)->getParamList().at(0);
  EXPECT_EQ(root->getParamTweaks(level)->getMode(), 4);
  EXPECT_EQ(root->getPresetCount(), 0);
  EXPECT_EQ(root->getEditorHeight(), 240);
  EXPECT_EQ(root->getBackgroundName(), "back.bmp");
  EXPECT_EQ(root->getDescription(), "");
  // The default preset is captured after the read even when the section has no front-panel block.
  EXPECT_EQ(root->getDefaultPreset().getName(), "Current Preset");
  EXPECT_EQ(error, "");
}

// bounds and unsafe names

// A version-9 text whose block starts with the given lines; later sections are missing.
std::string panelText(const std::string& block) {
  return std::string("V|9\nN|t\nM|1\n0\n0\n0\n0\nFP|0\n") + block;
}

TEST(EffectPanel, SliderGroupsPastTheEndOfTheLineAreSkippedWithAMessage) {
  std::string error;
  auto root = readV9(panelText("UP|0\nBS|1\n"
                               "Slider|0|3|0|0|0|\n10|20|30|40|\nArea\n"
                               "Slider|0|2|0|0|0|\n010|20|30|40|5|6|7|8|knob\n"
                               "MouseArea|1|2|3|4|5|6|7|8\n"
                               "0|0|0|img.bmp|0|\n"),
                     error);
  ASSERT_EQ(root->getBendySliderContainerCount(), 1);
  GraphicalBendySlider* first = root->getBendySliderContainer(0)->getSlider(0);
  ASSERT_EQ(first->getObjectCount(), 1);
  EXPECT_EQ(first->getObject(0)->getMouseArea()->getFirst(), 0);  // area line too short
  EXPECT_EQ(error,
            "Effect file line 13: bendy slider area line shorter than its name; areas "
            "left as they were");
  // A leading zero puts the second group in the wrong place.
  GraphicalBendySlider* second = root->getBendySliderContainer(0)->getSlider(1);
  // The start of a group is worked out from the parsed numbers. "010" is read as 10 and counted as
  // two characters, so the second group is looked for at offset 12, on the bar, and not at 13,
  // where the 5 stands.
  ASSERT_EQ(second->getObjectCount(), 2);
  EXPECT_EQ(second->getObject(0)->getX(), 10);
  EXPECT_NE(second->getObject(1)->getX(), 5);
  // The minus sign counts as a character, as it takes up room on the line: "-120" is four long.
  EXPECT_EQ(EffectPanelReader::numberLength(-120), 4);
}

TEST(EffectPanel, ObjectPastTheEndIsReported) {
  std::string error;
  // The count is the largest int. The loop has to end with the text on the line, not with the
  // count, and must not reserve room for that many objects.
  auto root = readV9(panelText("UP|0\nBS|1\nSlider|0|2147483647|0|0|0|\n1|2|3|4|\n"
                               "MouseArea|1|2|3|4\nSlider|0|0|0|0|0|\nw\nMouseArea\n0|0|0|i|0|\n"),
                     error);
  GraphicalBendySlider* first = root->getBendySliderContainer(0)->getSlider(0);
  EXPECT_EQ(first->getObjectCount(), 1);
  EXPECT_EQ(first->getObject(0)->getMouseArea()->getFourth(), 4);
  // The first area fits and is stored, as the 4 above shows; the message is about the second.
  EXPECT_THAT(error, HasSubstr("bendy slider area 2 lies past the end of the line"));
}

TEST(EffectPanel, FoldersThatLeaveTheInstallFolderAreLeftOut) {
  // The second preset folder is harmless by name, but its extension field climbs out through "..",
  // so that field is tested as well. The silent memory button is refused for its file field "..",
  // although its folder field "Memory" is acceptable.
  const std::string block =
      "UP|3\n0|../Escape|kit\n0|Kits|k/../../x\n1|Good|kit\nBS|0\nComp|0|0\nICON|0\nHS|0\n"
      "HSS|0\nHSSF|0\nHSP|0\nOLV|0\nOD|0\nPSD|2\n1|2|3|4|5|0|1|1|C:\\Windows|0|x|0|\n"
      "1|2|3|4|5|0|0|1|x|0|x|0|\nReseter|0\nCP|0\nTT|0\nMB|0\nSMB|1\n"
      "1|2|3|4|5|1|0|0|Memory|..|b|0|\n";
  std::string error;
  // readV9() provides no install folder, so these refusals are decided from the names alone,
  // without looking at the disk.
  auto root = readV9(panelText(block), error);
  ASSERT_EQ(root->getUserPresetFolders().size(), 1u);
  EXPECT_EQ(root->getUserPresetFolders()[0].folder, "Good");
  // The leading 1 on the line of this folder sets the flag; the fixture's folder has it off.
  EXPECT_TRUE(root->getUserPresetFolders()[0].applyToAll);
  // The dialog without folder keeps the default; the one naming a drive is left out.
  ASSERT_EQ(root->getSaveDialogCount(), 1);
  // Starts as false, the opposite of what is expected, to show that getFolder() sets it.
  bool firstFlag = false;
  EXPECT_EQ(root->getSaveDialog(0)->getFolder(firstFlag), "NotAvailable");
  EXPECT_TRUE(firstFlag);
  EXPECT_TRUE(root->getSilentMemoryButtons().empty());
  EXPECT_THAT(error, HasSubstr("file [..] is not below the install folder"));
}

TEST(EffectPanel, MissingCountLinesReadAsZeroAndTheBlockEndsCleanly) {
  std::string error;
  // "CP|2" where "PSD|%d" is expected: used up as a count of 0.
  auto root = readV9(panelText("UP|0\nBS|0\nComp|0|0\nICON|0\nHS|1\n0|1|2|3|4|5|1|0|x|0|\nHSS|0\n"
                               "HSSF|0\nHSP|0\nOLV|0\nOD|0\nCP|2\nReseter|0\n"),
                     error);
  EXPECT_EQ(root->getHotSpotCount(), 1);
  EXPECT_EQ(root->getSaveDialogCount(), 0);
  EXPECT_EQ(root->getReseterCount(), 0);
  // The line "CP|2" was already spent on the save dialogs, so it is not seen again when the
  // buttons' turn comes.
  EXPECT_EQ(root->getCopyPasteButtonCount(), 0);
  // Text that ends where a count is expected is not an error; the remaining sections are simply
  // empty. Ending among the rows of a counted section is one, as the next test shows.
  EXPECT_EQ(error, "");
}

TEST(EffectPanel, TextEndingInsideACountedSectionIsReportedOnce) {
  std::string error;
  // A billion hot spots are announced and one row follows. Reading must stop at the end of the
  // text, after the one that is there.
  auto root = readV9(panelText("UP|0\nBS|0\nComp|0|0\nICON|0\nHS|1000000000\n0|1|2|3|4|5|1|0|x|0|\n"), error);
  EXPECT_EQ(root->getHotSpotCount(), 1);
  EXPECT_EQ(error, "Effect file line 15: the text ends inside the hot spots");
}

}  // namespace effect_panel_test
