// The module factory's id table and the creators the module families register.
#include "engine/graph/CompoundModule.h"
#include "engine/graph/DspModuleFactory.h"
#include "modules/AudioInputs.h"
#include "modules/BitCrusher.h"
#include "modules/Mixers.h"
#include "modules/ModuleRegistry.h"
#include "modules/OutputRouters.h"
#include "modules/Volume.h"

#include <gtest/gtest.h>

#include <iostream>
#include <memory>
#include <sstream>
#include <string>

namespace module_factory_test {

// One expected row, keyed by id because class names repeat: ids 5 and 20 are both ModDelay.
struct IdCase {
  int id;
  const char* className;
  const char* displayName;
};

// A sample of the table, including the shared and trailing-space names.
const IdCase kTableCases[] = {
    {0, "MultiChannelIn2Stereo", "Audio In"},     {1, "MultiChannelOut2Stereo", "Audio Out"},
    {5, "ModDelay", "Delay"},                     {20, "ModDelay", "Delay"},
    {25, "Terminator", "Audio In"},               {26, "Terminator", "Audio Out"},
    {57, "EqFilter", "High shelf"},               {65, "SampleAndHold", "Sample & Hold"},
    {102, "Switch1N", "Switch"},                  {118, "MultimodeModule", "Multimode Filt"},
    {134, "BitCrusher", "Bit Crusher"},           {138, "StepSeq", "32 Step Sequencer"},
    {163, "MidiFilePlayer", "Classic Midi"},      {173, "MultiChannelOut16Stereo", "Audio Out"},
    {176, "MidiFilePlayer", "SA Midi "},          {177, "MultiChannelOut18Stereo", "Audio Out"},
    {180, "MultiChannelOut24Stereo", "Audio Out"}, {183, "MidiFilePlayer", "PA Midi "},
    {188, "Mixer12SV", "Mixer 12x"},              {189, "Volume12St", "Vol 12 Stereo"},
    {192, "Rx3UserSamples", "RX3 User Samples"},  {10000, "DspModulator", "Oscillator"},
    {10003, "TempoModulator", "Oscillator"},      {10007, "DspModulator2", "Oscillator"},
    {10008, "NoiseGenerator", "Noise Generator"}, {20002, "CompoundModule", "Compound module"},
};

class ModuleFactoryTest : public ::testing::Test {
 protected:
  // Runs before each test, so within one process the registration is repeated against the same
  // factory and has to tolerate that.
  void SetUp() override { registerAllModules(); }
  DspModuleFactory& factory = DspModuleFactory::instance();
  // Passed as owner to the modules the tests build. As a fixture member it outlives the smart
  // pointers local to a test body, so no module is left with a dangling owner.
  CompoundModule root{CompoundModule::kTypeId, "", 44100, nullptr};
};

TEST_F(ModuleFactoryTest, TableGivesClassAndDisplayNamePerId) {
  // Pins the table's size, so adding or removing an id means updating this number as well.
  EXPECT_EQ(DspModuleFactory::typeTable().size(), 197u);
  for (const IdCase& c : kTableCases) {
    const DspModuleFactory::TypeInfo* info = DspModuleFactory::typeInfo(c.id);
    ASSERT_NE(info, nullptr) << c.id;
    // Compares the characters, not the pointers, so the trailing space in "SA Midi " counts.
    EXPECT_STREQ(info->className, c.className) << c.id;
    EXPECT_STREQ(info->displayName, c.displayName) << c.id;
  }
}

TEST_F(ModuleFactoryTest, UnassignedIdsGiveNull) {
  // Takes in the neighbours of assigned ids, such as 193 after 192 and 20001 and 20003 around
  // 20002, plus a negative id.
  for (int id : {12, 149, 150, 153, 154, 162, 193, 9999, 10009, 20001, 20003, -1}) {
    EXPECT_EQ(DspModuleFactory::typeInfo(id), nullptr) << id;
    EXPECT_EQ(factory.createModule(&root, id, 44100), nullptr) << id;
  }
}

TEST_F(ModuleFactoryTest, EveryRegisteredIdBuildsItsModuleAndTheGapIsListed) {
  std::ostringstream missing;
  int missingCount = 0;
  for (const DspModuleFactory::TypeInfo& info : DspModuleFactory::typeTable()) {
    // createModule returns a raw pointer that the caller has to free; the smart pointer does so on
    // each pass.
    std::unique_ptr<ADspModule> module(factory.createModule(&root, info.typeId, 44100));
    // An id in the table without a creator is counted and listed, not failed, but creating it must
    // still give null.
    if (!factory.hasCreator(info.typeId)) {
      EXPECT_EQ(module, nullptr);
      missing << ' ' << info.typeId << ' ' << info.className << ';';
      ++missingCount;
      continue;
    }
    ASSERT_NE(module, nullptr) << info.typeId;
    EXPECT_EQ(module->getTypeId(), info.typeId);
    EXPECT_EQ(module->getName(), info.displayName) << info.typeId;
    EXPECT_EQ(module->getOwner(), &root);
  }
  // The ids whose module families are not built yet.
  RecordProperty("idsStillNull", missing.str());
  // The count is printed and not asserted, so the test passes whatever its value.
  std::cout << "[ factory  ] " << missingCount << " ids still give null:" << missing.str() << "\n";
}

TEST_F(ModuleFactoryTest, RoutingIdsBuildTheirClasses) {
  // A temporary from make() lives to the end of its full expression, long enough for a cast and
  // comparison; crusher and nested are kept in variables because later lines use them again.
  auto make = [&](int id) { return std::unique_ptr<ADspModule>(factory.createModule(&root, id, 44100)); };
  EXPECT_NE(dynamic_cast<MultiChannelOut16Stereo*>(make(173).get()), nullptr);
  EXPECT_NE(dynamic_cast<MultiChannelOut18Stereo*>(make(177).get()), nullptr);
  EXPECT_NE(dynamic_cast<MultiChannelOut2Stereo*>(make(166).get()), nullptr);
  EXPECT_NE(dynamic_cast<MultiChannelIn1Mono*>(make(175).get()), nullptr);
  EXPECT_NE(dynamic_cast<Mixer5SV*>(make(89).get()), nullptr);
  EXPECT_NE(dynamic_cast<Mixer12SV*>(make(188).get()), nullptr);
  auto crusher = make(135);
  ASSERT_NE(dynamic_cast<BitCrusher*>(crusher.get()), nullptr);
  EXPECT_EQ(crusher->getStereoInputs().size(), 1u);
  EXPECT_EQ(make(134)->getMonoInputs().size(), 1u);
  auto nested = make(20002);
  auto* compound = dynamic_cast<CompoundModule*>(nested.get());
  ASSERT_NE(compound, nullptr);
  EXPECT_EQ(compound->getPlugin(), nullptr);
  // A nested compound uses its owner's parameter clock rather than one of its own.
  EXPECT_EQ(compound->getParamClock(), root.getParamClock());
}

TEST_F(ModuleFactoryTest, SampleRateReachesTheModule) {
  // The rate differs from root's 44100, so a module that took its owner's rate would fail here.
  std::unique_ptr<ADspModule> volume(factory.createModule(&root, 2, 48000));
  EXPECT_EQ(volume->getSampleRate(), 48000.0);
  std::unique_ptr<ADspModule> compound(factory.createModule(&root, 20002, 96000));
  EXPECT_EQ(compound->getSampleRate(), 96000.0);
}

}  // namespace module_factory_test
