// Modules whose slow tick only follows their parameters skip it while none was written.
// Each case runs two copies of a module in a root on the same stereo signal, the second
// woken before every block so that each of its slow ticks runs, writes a parameter of both
// between two slow ticks (and resets both where a reset clears what the tick set) and
// compares their outputs bit for bit.
#include "engine/graph/CompoundModule.h"
#include "engine/graph/DspModuleFactory.h"
#include "engine/kernel/ParamClock.h"
#include "engine/kernel/ParamKinds.h"
#include "modules/Globals.h"
#include "modules/ModuleRegistry.h"
#include "modules/OutputRouters.h"
#include "modules/Solo.h"
#include "modules/tests/ModuleTestKit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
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
    root.getHostTimeInfo()->advance();  // one engine block a push, as the block loop runs them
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
    {143, "stereo comb bank", "Feedback", 0.9f, false, 0.0f}, {143, "stereo comb bank", "Length2", 37.0f, true, 0.0f},
    {141, "stereo allpass bank", "Feedback", 0.9f, false, 0.0f}, {141, "stereo allpass bank", "Length1", 23.0f, true, 0.0f},
    {117, "stereo comb", "Damp", 0.1f, false, 0.0f},       {116, "stereo allpass", "Length", 45.0f, true, 0.0f},
    {33, "stereo low pass", "Freq", 300.0f, false, 0.0f}, {33, "stereo low pass", "Q", 4.0f, true, 0.0f},
    {119, "stereo multimode", "Filter", 2.0f, false, 0.0f}, {37, "stereo compressor", "Thresh", -30.0f, false, 0.0f},
    {37, "stereo compressor", "Ratio", 0.1f, true, 0.0f},  {52, "stereo gate", "Thresh", -3.0f, false, 0.0f},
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

// Modules of the slow list without an audio path of their own: a slow tick without a write
// asks none of them, and the first slow tick after a write acts on it.
TEST(QuietTicks, SlowControlsAreLeftAloneUntilAParameterIsWritten) {
  registerAllModules();
  struct ControlCase {
    int typeId;
    const char* module;
    std::function<void(ADspModule&)> write;
    std::function<bool(ADspModule&)> acted;
    std::function<void(ADspModule&)> before = nullptr;  // settles at the first slow tick
  };
  const ControlCase cases[] = {
      {186, "mono solo", [](ADspModule& m) { m.findParam("Solo 3")->setValue(1.0f, 1); },
       [](ADspModule& m) { return !static_cast<Solo&>(m).passes(0) && static_cast<Solo&>(m).passes(2); }},
      {191, "globals", [](ADspModule& m) { m.findParam("Ambience")->setValue(-0.4f, 1); },
       [](ADspModule& m) { return static_cast<Rx3Global&>(m).getLastAmbience() == -0.4f; }},
      {169, "router bound", [](ADspModule& m) { static_cast<MultiChannelOut&>(m).getNumOuts()->selectText("4"); },
       // The routes may go up to the fourth pair.
       [](ADspModule& m) {
         const EnumParam* route = static_cast<MultiChannelOut&>(m).getRoute(1);
         return route->getMax() == route->normalisedValueOf(3);
       }},
      {169, "router route", [](ADspModule& m) { static_cast<MultiChannelOut&>(m).getRoute(1)->setSelectedIndex(2); },
       [](ADspModule& m) { return static_cast<MultiChannelOut&>(m).getRouteTable().getDestination(2) == 4; },
       [](ADspModule& m) { static_cast<MultiChannelOut&>(m).getNumOuts()->selectText("4"); }},
  };
  for (const ControlCase& c : cases) {
    SCOPED_TRACE(c.module);
    CompoundModule root{CompoundModule::kTypeId, "root", 44100, nullptr};
    ADspModule* module = root.addModuleOfType(c.typeId);
    ASSERT_NE(module, nullptr);
    if (c.before) c.before(*module);
    ParamClock& clock = *root.getParamClock();
    // Slow ticks fall on blocks 0, 8, 16, ...
    for (int b = 0; b < 17; ++b) clock.tick(128);
    EXPECT_EQ(clock.getAskedInLastTick(), 0u);
    EXPECT_FALSE(c.acted(*module));
    c.write(*module);
    for (int b = 17; b < 24; ++b) clock.tick(128);
    EXPECT_FALSE(c.acted(*module));  // not before the next slow tick
    clock.tick(128);
    EXPECT_TRUE(c.acted(*module));
    EXPECT_EQ(clock.getAskedInLastTick(), 1u);
  }
}

}  // namespace quiet_ticks_test
