// Modules whose slow tick only follows their parameters skip it while none was written.
// Each case runs two copies of a module in a root on the same stereo signal, the second
// woken before every block so that each of its slow ticks runs, writes a parameter of both
// between two slow ticks (and resets both where a reset clears what the tick set) and
// compares their outputs bit for bit.
#include "engine/graph/CompoundModule.h"
#include "engine/graph/DspModuleFactory.h"
#include "modules/ModuleRegistry.h"
#include "modules/tests/ModuleTestKit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace quiet_ticks_test {

struct Copy {
  explicit Copy(int typeId) : module(DspModuleFactory::instance().createModule(&root, typeId, 44100)) {
    feeder.outS->connect(module->getStereoInputs()[0]);
    module->getStereoOutputs()[0]->connect(capture.inS);
    module->onEffectLoaded();
  }
  void block(int at, bool wake) {
    std::vector<float> left(128), right(128);
    for (int i = 0; i < 128; ++i) {
      left[static_cast<size_t>(i)] = static_cast<float>(std::sin(0.031 * (at + i)));
      right[static_cast<size_t>(i)] = static_cast<float>(0.5 * std::cos(0.017 * (at + i)));
    }
    if (wake) module->noteParamWrite();
    root.getParamClock()->tick(128);
    feeder.outS->send(left.data(), right.data(), 128, 0, false);
  }
  CompoundModule root{CompoundModule::kTypeId, "root", 44100, nullptr};
  mtk::Feeder feeder{&root};
  mtk::Capture capture{&root};
  std::unique_ptr<ADspModule> module;
};

struct Case {
  int typeId;
  const char* module;
  const char* param;
  float value;
  bool reset;
  float gain;  // "Gain" from the start (an equaliser at 0 dB passes its input as it is)
};

const Case kCases[] = {
    {62, "stereo peak", "Gain", 9.0f, false, 0.0f},       {62, "stereo peak", "Freq", 300.0f, false, 6.0f},
    {62, "stereo peak", "Q", 4.0f, false, 6.0f},          {60, "stereo low shelf", "Gain", -6.0f, false, 0.0f},
    {3, "stereo volume", "Vol", -9.0f, false, 0.0f},      {3, "stereo volume", "Vol", -9.0f, true, 0.0f},
    {139, "stereo panner", "Position", 0.2f, false, 0.0f}, {80, "stereo mixer", "Vol 1", -12.0f, false, 0.0f},
    {80, "stereo mixer", "Vol 1", -12.0f, true, 0.0f},
};

TEST(QuietTicks, AWrittenParameterTakesEffectAsAtEverySlowTick) {
  registerAllModules();
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.module) + " " + c.param + (c.reset ? " and a reset" : ""));
    Copy quiet(c.typeId), everyTick(c.typeId), unwritten(c.typeId);
    ASSERT_TRUE(quiet.module->hasQuietTicks());
    ASSERT_NE(quiet.module->findParam(c.param), nullptr);
    if (c.gain != 0.0f)
      for (Copy* copy : {&quiet, &everyTick, &unwritten}) copy->module->findParam("Gain")->setValue(c.gain, 1);
    for (int b = 0; b < 64; ++b) {
      if (b == 20) {
        // Two slow ticks went by without a write.
        for (Copy* copy : {&quiet, &everyTick}) copy->module->findParam(c.param)->setValue(c.value, 1);
      }
      if (b == 43 && c.reset) {
        for (Copy* copy : {&quiet, &everyTick, &unwritten}) copy->module->reset();
      }
      quiet.block(b * 128, false);
      everyTick.block(b * 128, true);
      unwritten.block(b * 128, false);
    }
    ASSERT_EQ(quiet.capture.blocks.size(), 64u);
    EXPECT_EQ(quiet.capture.left(), everyTick.capture.left());
    EXPECT_EQ(quiet.capture.right(), everyTick.capture.right());
    // The write changed the output.
    EXPECT_NE(quiet.capture.left(), unwritten.capture.left());
  }
}

// A volume whose "Vol" a signal drives ticks every block in which the signal changed.
TEST(QuietTicks, ASignalDrivenVolumeFollowsEveryChangeOfItsSignal) {
  registerAllModules();
  Copy quiet(3), everyTick(3);
  mtk::Feeder controlQuiet(&quiet.root), controlEvery(&everyTick.root);
  controlQuiet.out->connectParam(quiet.module->findParam("Vol"));
  controlEvery.out->connectParam(everyTick.module->findParam("Vol"));
  for (int b = 0; b < 40; ++b) {
    const std::vector<float> vol(128, b < 9 ? -6.0f : b < 23 ? -6.0f + 0.5f * float(b % 3) : 3.0f);
    controlQuiet.out->send(vol.data(), 128, 0, false);
    controlEvery.out->send(vol.data(), 128, 0, false);
    quiet.block(b * 128, false);
    everyTick.block(b * 128, true);
  }
  ASSERT_EQ(quiet.capture.blocks.size(), 40u);
  EXPECT_EQ(quiet.capture.left(), everyTick.capture.left());
  EXPECT_EQ(quiet.capture.right(), everyTick.capture.right());
}

}  // namespace quiet_ticks_test
