// The front panel written into a graph text and read back by the engine's effect reader:
// views in the compound that owns each parameter, tweaks already there kept, pages and
// page switches at the root; and the graphs the writer refuses.
#include "tools/content/PanelGraph.h"

#include "engine/content/GraphicalObjects.h"
#include "engine/effects/EffectGraphReader.h"
#include "engine/graph/CompoundModule.h"
#include "engine/graph/ParamTweaks.h"
#include "engine/kernel/Observable.h"
#include "engine/kernel/Param.h"
#include "engine/kernel/ParamKinds.h"
#include "engine/tests/EffectTestKit.h"
#include "modules/ModuleRegistry.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace panel_graph_test {

using panel_graph::Panel;

// A control module a line, in a section; "Level" at the root, "Drive" and "Tone" in the
// compound "Inner", whose "Tone" already has a tweak. The parameter lines are short, as a
// hand-written graph has them.
std::string control(const std::string& module, const std::string& param, const char* published = "1") {
  return "10002|10|10|" + module + "\n1\n0.5|0|1|0|" + published + "|" + param + "\nIM|0\nIS|0\nOM|0\nOS|0\n";
}

// With `rootDrive` the root also holds a module of its own with an unpublished "Drive".
std::string graph(const char* drivePublished = "1", bool rootDrive = false) {
  return std::string("V|9\nN|Root\nM|0\n") + (rootDrive ? "3" : "2") +
         "\n20002|10|10|Inner\nInner\n2\n0.5|0|1|0|1|Drive\n0.5|0|1|0|1|Tone\n"
         "IM|0\nIS|0\nOM|0\nOS|0\n" +
         (rootDrive ? control("Drive Here", "Drive", "0") : "") + control("Level Ctl", "Level") + "0\n0\n0\nFP|0\n640|400\n[D]\nRoot\n[EOD]\n" +
         "N|Inner\nM|0\n2\n" + control("Drive Ctl", "Drive", drivePublished) + control("Tone Ctl", "Tone") +
         "0\n0\n1\n0|0|Tone|Knobs\\tone-030.bmp|1|0|4\nFP|0\n640|400\n";
}

Panel panel(const std::string& driveName = "Drive") {
  Panel p;
  p.width = 300;
  p.height = 200;
  p.pages = {{"a.png"}, {"b.png"}};
  p.hotSpots = {{0, 1, 5, 5, 40, 20, "tab.png", "To b"}, {1, 0, 50, 5, 40, 20, "tab.png", "To a"}};
  p.controls = {{driveName, "k-010.png", 0, 1, 30, 40}, {"Level", "k-010.png", 3, 0, 5, 6}, {"Level", "k-010.png", 3, 1, 7, 8}};
  return p;
}

ADspParam* find(CompoundModule& compound, const std::string& name) {
  for (ADspParam* param : compound.getParamList())
    if (param->getName() == name) return param;
  return nullptr;
}

TEST(PanelGraph, TheEngineReadsTheViewsFromTheOwningCompoundAndThePagesFromTheRoot) {
  std::string text, error;
  ASSERT_TRUE(panel_graph::addPanel(graph(), panel(), text, error)) << error;
  et::MemorySource source;
  et::UseSource use(source);
  registerAllModules();
  CompoundModule root(CompoundModule::kTypeId, "", 44100, nullptr);
  ASSERT_TRUE(EffectReaderV9(root).read(text, "Root", error)) << error;
  EXPECT_EQ(error, "");

  ASSERT_TRUE(root.getPanelFlag());
  EXPECT_EQ(root.getEditorWidth(), 300);
  EXPECT_EQ(root.getEditorHeight(), 200);
  const std::vector<GraphicalBackground*> pages = root.getViewGroups();
  ASSERT_EQ(pages.size(), 2u);
  EXPECT_EQ(pages[1]->getName(), "b.png");
  ASSERT_EQ(root.getHotSpotCount(), 2);
  EXPECT_EQ(root.getHotSpot(1)->getPage(), 1);
  EXPECT_EQ(root.getHotSpot(1)->getTag(), 0);
  EXPECT_EQ(root.getHotSpot(1)->getName(), "To a");
  EXPECT_TRUE(root.getUserPresetFolders().empty());

  // A root parameter on two pages, a toggle drawn transparently.
  ADspParam* level = find(root, "Level");
  ASSERT_NE(level, nullptr);
  EXPECT_EQ(root.getParamViews(level), (std::vector<int>{0, 1}));
  EXPECT_EQ(root.getParamViewX(level, 1), 7);
  EXPECT_EQ(root.getParamTweakMode(level), 3);
  EXPECT_TRUE(root.getParamTweaksFlag(level));

  // The nested compound's parameter has its view there, not at the root; the tweak that
  // was there keeps its bitmap and mode.
  auto* inner = dynamic_cast<CompoundModule*>(root.getChildren()[0]);
  ASSERT_NE(inner, nullptr);
  ASSERT_TRUE(inner->getPanelFlag());
  ADspParam* drive = find(*inner, "Drive");
  ASSERT_NE(drive, nullptr);
  EXPECT_EQ(inner->getParamViews(drive), (std::vector<int>{1}));
  EXPECT_EQ(inner->getParamViewX(drive, 1), 30);
  EXPECT_EQ(inner->getParamViewY(drive, 1), 40);
  EXPECT_EQ(inner->getParamViewBitmap(drive, 1), "k-010.png");
  EXPECT_TRUE(inner->getParamTweaksFlag(drive));
  EXPECT_TRUE(root.getParamViews(drive).empty());
  ADspParam* tone = find(*inner, "Tone");
  ASSERT_NE(tone, nullptr);
  EXPECT_EQ(inner->getParamTweaks(tone)->getKnobBitmap(), "Knobs\\tone-030.bmp");
  EXPECT_EQ(inner->getParamTweakMode(tone), 4);
  EXPECT_TRUE(inner->getParamViews(tone).empty());
  EXPECT_FALSE(inner->getParamTweaksFlag(tone));
  EXPECT_TRUE(inner->getViewGroups().empty());
}

// A module's unpublished parameter met first does not hide the published one of that name.
TEST(PanelGraph, AControlBindsToThePublishedParameterOfItsName) {
  std::string text, error;
  ASSERT_TRUE(panel_graph::addPanel(graph("1", true), panel(), text, error)) << error;
  et::MemorySource source;
  et::UseSource use(source);
  registerAllModules();
  CompoundModule root(CompoundModule::kTypeId, "", 44100, nullptr);
  ASSERT_TRUE(EffectReaderV9(root).read(text, "Root", error)) << error;
  auto* inner = dynamic_cast<CompoundModule*>(root.getChildren()[0]);
  ASSERT_NE(inner, nullptr);
  ADspParam* drive = find(*inner, "Drive");
  ASSERT_NE(drive, nullptr);
  EXPECT_EQ(inner->getParamViews(drive), (std::vector<int>{1}));
  ADspParam* own = root.getChildren()[1]->getParamList().at(0);
  EXPECT_EQ(own->getName(), "Drive");
  EXPECT_TRUE(root.getParamViews(own).empty());
}

// An icon is a host parameter of the compound that owns its targets; it moves every
// parameter placed where a target is, whether or not that one has a view.
TEST(PanelGraph, AnIconMovesTheParametersAtItsTargetsPlaces) {
  Panel p = panel();
  p.icons = {{"Both", {{"Drive", 1, 30, 40}, {"Tone", 1, 60, 40}}}};
  std::string text, error;
  ASSERT_TRUE(panel_graph::addPanel(graph(), p, text, error)) << error;
  et::MemorySource source;
  et::UseSource use(source);
  registerAllModules();
  CompoundModule root(CompoundModule::kTypeId, "", 44100, nullptr);
  ASSERT_TRUE(EffectReaderV9(root).read(text, "Root", error)) << error;
  EXPECT_EQ(error, "");
  auto* inner = dynamic_cast<CompoundModule*>(root.getChildren()[0]);
  ASSERT_NE(inner, nullptr);
  ASSERT_EQ(inner->getIconList().size(), 1u);
  EXPECT_TRUE(root.getIconList().empty());
  ControlParam* both = inner->getIconList()[0]->param;
  ASSERT_NE(both, nullptr);
  EXPECT_EQ(both->getName(), "Both");
  ADspParam* drive = find(*inner, "Drive");
  ADspParam* tone = find(*inner, "Tone");
  ASSERT_NE(drive, nullptr);
  ASSERT_NE(tone, nullptr);
  EXPECT_EQ(both->getControlled(), (std::vector<ADspParam*>{drive, tone}));
  EXPECT_TRUE(inner->getParamViews(tone).empty());
  both->setValue(0.25f, NotifyCode::ValueChanged);
  EXPECT_FLOAT_EQ(drive->getValue(), 0.25f);
  EXPECT_FLOAT_EQ(tone->getValue(), 0.25f);
  // The host sees it after the graph's own parameters.
  const std::vector<ADspParam*> host = root.collectParams(true);
  ASSERT_FALSE(host.empty());
  EXPECT_EQ(host.back(), both);

  // Targets in two sections, or none, have no compound to go into.
  p.icons = {{"Split", {{"Drive", 1, 30, 40}, {"Level", 0, 5, 6}}}};
  EXPECT_FALSE(panel_graph::addPanel(graph(), p, text, error));
  EXPECT_NE(error.find("icon [Split] has targets in [Inner] and [Root]"), std::string::npos) << error;
  p.icons = {{"Empty", {}}};
  EXPECT_FALSE(panel_graph::addPanel(graph(), p, text, error));
  EXPECT_NE(error.find("icon [Empty] has no target"), std::string::npos) << error;
}

TEST(PanelGraph, GraphsThePanelCannotGoIntoAreRefusedWithTheReason) {
  std::string withPanel, error;
  ASSERT_TRUE(panel_graph::addPanel(graph(), panel(), withPanel, error)) << error;
  const struct {
    std::string graph;
    std::string control;
    std::string reason;
  } cases[] = {
      {graph(), "Nothing", "no module of the graph has a parameter named [Nothing]"},
      {graph("0"), "Drive", "parameter [Drive] of [Inner] is not published"},
      {withPanel, "Drive", "section [Root] already has a front panel"},
      {"V|8\n" + graph().substr(4), "Drive", "not a version-9 effect text"},
      {graph().substr(0, 200), "Drive", "the graph ends early"},
  };
  for (const auto& c : cases) {
    std::string out;
    error.clear();
    EXPECT_FALSE(panel_graph::addPanel(c.graph, panel(c.control), out, error)) << c.reason;
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
  }
}

}  // namespace panel_graph_test
