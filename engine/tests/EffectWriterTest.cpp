// The effect-file writer: every fixture graph written, read back and written again gives
// the same text; a graph made in code keeps what the text can hold; what it can't write.
#include "engine/tests/EffectTestKit.h"

#include "engine/effects/EffectGraphReader.h"
#include "engine/effects/EffectWriter.h"
#include "engine/graph/CompoundModule.h"
#include "engine/graph/DspModuleFactory.h"
#include "engine/graph/ParamTweaks.h"
#include "engine/kernel/Param.h"
#include "engine/kernel/Pins.h"
#include "modules/ModuleRegistry.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace effect_writer_test {

using et::ArchiveSource;
using et::UseSource;

// The module types are registered before the root exists, so the tests can ask the factory or a
// compound for modules by type number.
std::unique_ptr<CompoundModule> makeRoot() {
  registerAllModules();
  return std::make_unique<CompoundModule>(CompoundModule::kTypeId, "", 44100, nullptr);
}

// A refused write is recorded as a test failure but does not stop the caller, which then goes on
// with whatever text was left.
std::string write(CompoundModule& compound, const std::string& section) {
  std::string text, error;
  EXPECT_TRUE(writeEffectText(compound, section, text, error)) << error;
  return text;
}

// The text read into a fresh root and written again.
std::string rewrite(const std::string& text, const std::string& section,
                    std::unique_ptr<CompoundModule>* keep = nullptr) {
  // The fresh root shares nothing with the graph that produced the text, so whatever appears in
  // the second text must have come through the first.
  auto root = makeRoot();
  std::string error;
  EXPECT_TRUE(EffectReaderV9(*root).read(text, section, error)) << error;
  EXPECT_EQ(error, "");
  std::string again = write(*root, section);
  // The root is handed over only after it has been written, so the caller can inspect the same
  // graph that gave the returned text.
  if (keep) *keep = std::move(root);
  return again;
}

class FixtureRewrite : public ::testing::TestWithParam<const char*> {};

TEST_P(FixtureRewrite, WritesWhatReadsBackToTheSameText) {
  ArchiveSource source;
  // Stops here when the archives are not found, for example from a wrong working folder, before
  // every later check fails for that reason.
  ASSERT_EQ(source.store().getArchiveCount(), 2) << "fixture archives missing";
  // Declared after the source, so it is destroyed first and the previous source is back in place
  // before this one goes away.
  UseSource use(source);
  auto root = makeRoot();
  std::string error;
  ASSERT_TRUE(root->openEffect(GetParam(), error)) << error;
  const std::string section = effectBaseName(GetParam());
  const std::string first = write(*root, section);
  // Searching backwards from position 0 can only match at the start, which makes this a prefix
  // test. The output begins with V|9 for each fixture, whatever form it was read from.
  ASSERT_EQ(first.rfind("V|9\nN|" + section + "\nM|0\n", 0), 0u) << first.substr(0, 80);
  std::unique_ptr<CompoundModule> again;
  EXPECT_EQ(rewrite(first, section, &again), first);
  ASSERT_TRUE(again);
  // Equal texts alone would not show something the writer left out both times, so the counts are
  // compared with the graph opened from the fixture.
  EXPECT_EQ(again->collectAllModules().size(), root->collectAllModules().size());
  EXPECT_EQ(again->collectParams(true).size(), root->collectParams(true).size());
  EXPECT_EQ(again->getPresetCount(), root->getPresetCount());
}

INSTANTIATE_TEST_SUITE_P(Fixtures, FixtureRewrite,
                         ::testing::Values("Effects/graph-v3.txt", "Effects/graph-v8.txt",
                                           "Effects/trailer-v8.txt", "CommonFiles/Rhyvex3.enc",
                                           "CommonFiles/Bench.enc"));

// A graph made in code: volumes in a nested compound, a parameter wired from an output,
// a learned controller, tweaks, a preset and the panel settings.
TEST(EffectWriter, AGraphMadeInCodeReadsBackWithEveryWrittenProperty) {
  auto root = makeRoot();
  // The nested compound is built and filled on its own and joins the root only once its pins are
  // exposed.
  auto* inner = dynamic_cast<CompoundModule*>(
      DspModuleFactory::instance().createModule(root.get(), CompoundModule::kTypeId, 44100));
  ASSERT_NE(inner, nullptr);
  inner->setName("Inner");
  ADspModule* vol = inner->addModuleOfType(3);
  ASSERT_NE(vol, nullptr);
  vol->setName("Vol");
  vol->setLayout(12, 34);
  ADspParam* gain = vol->getParamList().at(0);
  gain->setRange(-48.0f, 12.0f);
  gain->setValue(-7.25f, NotifyCode::ValueChanged);
  gain->setName("Inner Gain");
  gain->setSmoothing(true);
  gain->setSmoothingFactor(0.3f);
  gain->setMidiCurve(2);
  gain->learnMidiController(74);
  // The parameter is enabled in the inner compound here and in the root below. After reading, it
  // is the only entry in the root's parameter list.
  inner->getParamTweaks(gain)->setViewsEnabled(true);
  inner->setExposed(vol->getStereoInputs().at(0), true);
  inner->setExposed(vol->getStereoOutputs().at(0), true);
  // Updates the compound's own pin lists from the exposed ones; the connection to Second further
  // down takes the first stereo output from that list.
  inner->updateExposedPins();
  root->addModule(inner);
  root->getParamTweaks(gain)->setViewsEnabled(true);
  root->updateExposedPins();
  ADspModule* mono = root->addModuleOfType(2);
  ASSERT_NE(mono, nullptr);
  mono->setName("Mono");
  ADspModule* second = root->addModuleOfType(3);
  second->setName("Second");
  ASSERT_TRUE(inner->getStereoOutputs().at(0)->connect(second->getStereoInputs().at(0)));
  // This wire ends at a parameter instead of an input pin, so it is kept in the output's list of
  // connected parameters and checked there after reading.
  mono->getMonoOutputs().at(0)->connectParam(second->getParamList().at(0));
  root->setParamHostValueA(gain, 3);
  root->setParamTweakMode(gain, 7);
  root->setEditorWidth(900);
  root->setEditorHeight(560);
  root->setBackgroundName("back.bmp");
  root->setDescription("One\nTwo");
  // The preset is captured after the values are set, then one entry is changed from -7.25 to 6.
  // That leaves a single entry that differs from the graph, which the text check at the end relies
  // on.
  CmPreset preset = root->capturePreset();
  preset.setName("Loud");
  preset.setParamEntry("Inner Gain", 6.0f, CmPresetParam::kNoController);
  root->addPreset(preset);

  const std::string text = write(*root, "Top");
  std::unique_ptr<CompoundModule> read;
  EXPECT_EQ(rewrite(text, "Top", &read), text);
  ASSERT_TRUE(read);
  // Reading builds new objects, so modules are looked up by name; the pointers from above still
  // belong to the first graph.
  auto* readInner = dynamic_cast<CompoundModule*>(read->findModule("Inner"));
  ASSERT_NE(readInner, nullptr);
  ADspModule* readVol = readInner->findModule("Vol");
  ASSERT_NE(readVol, nullptr);
  EXPECT_EQ(readVol->getLayoutX(), 12);
  EXPECT_EQ(readVol->getLayoutY(), 34);
  const ADspParam* g = readVol->getParamList().at(0);
  EXPECT_EQ(g->getName(), "Inner Gain");
  EXPECT_FLOAT_EQ(g->getValue(), -7.25f);
  EXPECT_FLOAT_EQ(g->getMin(), -48.0f);
  EXPECT_FLOAT_EQ(g->getMax(), 12.0f);
  EXPECT_TRUE(g->isSmoothing());
  EXPECT_FLOAT_EQ(g->getSmoothingFactor(), 0.3f);
  EXPECT_EQ(g->getMidiCurve(), 2);
  EXPECT_EQ(g->getMidiController(), 74);
  ASSERT_EQ(read->getParamList().size(), 1u);
  // Compares addresses: the root must list the very parameter held by Vol two levels down, not a
  // copy with equal values.
  EXPECT_EQ(read->getParamList()[0], g);
  EXPECT_EQ(read->getParamHostValueA(g), 3);
  EXPECT_EQ(read->getParamTweakMode(g), 7);
  ASSERT_EQ(readInner->getStereoOutputs().size(), 1u);
  ADspModule* readSecond = read->findModule("Second");
  ADspModule* readMono = read->findModule("Mono");
  ASSERT_TRUE(readSecond && readMono);
  // The wire is followed from the compound's exposed output to the exact input object of Second,
  // which a count of connections would not prove.
  EXPECT_EQ(readInner->getStereoOutputs()[0]->getConnectedInputs().at(0),
            readSecond->getStereoInputs().at(0));
  ASSERT_EQ(readMono->getMonoOutputs().at(0)->getConnectedParams().size(), 1u);
  EXPECT_EQ(readMono->getMonoOutputs()[0]->getConnectedParams()[0],
            readSecond->getParamList().at(0));
  EXPECT_EQ(read->getEditorWidth(), 900);
  EXPECT_EQ(read->getEditorHeight(), 560);
  EXPECT_EQ(read->getBackgroundName(), "back.bmp");
  // The text is read line by line, so a line feed inside the description has to survive without
  // ending it early.
  EXPECT_EQ(read->getDescription(), "One\nTwo");
  ASSERT_EQ(read->getPresetCount(), 1);
  const CmPreset* loud = read->getPreset(0);
  EXPECT_EQ(loud->getName(), "Loud");
  // Without this flag the loop would pass silently if the preset had no entry of that name.
  bool found = false;
  for (const CmPresetParam& entry : loud->getParamEntries()) {
    if (entry.getName() != "Inner Gain") continue;
    found = true;
    EXPECT_FLOAT_EQ(entry.getValue(), 6.0f);
    EXPECT_EQ(entry.getController(), 0xFF);
  }
  EXPECT_TRUE(found);
  // Only the differing entry is written, with its controller byte.
  EXPECT_NE(text.find("\nLoud|1|0\nInner Gain|6|\xFF\n"), std::string::npos);
}

TEST(EffectWriter, RefusesFrontPanelsAndTwoDifferentCompoundsUnderOneName) {
  std::string text, error;
  auto root = makeRoot();
  // The flag alone is enough for a refusal, even on a root with no modules. The writer reports it
  // by returning false with a message.
  root->setPanelFlag(true);
  EXPECT_FALSE(writeEffectText(*root, "Top", text, error));
  EXPECT_NE(error.find("front panel"), std::string::npos) << error;

  root = makeRoot();
  for (int i = 0; i < 2; ++i) {
    auto* nested = dynamic_cast<CompoundModule*>(root->addModuleOfType(CompoundModule::kTypeId));
    ASSERT_NE(nested, nullptr);
    nested->setName("Same");
    // Widths of 400 and 401 make the two compounds differ while sharing a name, which is what the
    // writer must refuse.
    nested->setEditorWidth(400 + i);
  }
  // Cleared so that the message checked below can only come from the second call.
  error.clear();
  EXPECT_FALSE(writeEffectText(*root, "Top", text, error));
  EXPECT_NE(error.find("[Same]"), std::string::npos) << error;
}

}  // namespace effect_writer_test
