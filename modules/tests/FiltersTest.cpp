/*
 * Drives the filter modules through their ports with sines, constants and silence, and checks the
 * captured output, parameters and design values. Most signal tests wire a feeder to a module and
 * the module to a capture, push blocks in and read back what arrived. A parameter edit changes
 * only the parameter; the module takes it up on its next tick, so the tests tick, or let the
 * root's clock or a latency query do it, before they look at the design. Feeder, module and
 * capture hang on one root object, which must outlive them.
 */
#include "modules/Filters.h"
#include "modules/tests/DynamicsTestKit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace filters_test {

using namespace dyt;

// Equals the 44100.0f given to the modules, so a frequency in hertz means the same to the sine
// generator and to the filter.
constexpr double kRate = 44100.0;

// A filter module wired between a feeder and a capture.
template <class M>
struct Rig {
  explicit Rig(bool stereo, int typeId = 7)
      : feeder(&root), capture(&root), module(typeId, "filter", 44100.0f, stereo, &root) {
    // The flag the module was built with also picks the ports: element 0 of the stereo lists or of
    // the mono lists. Wiring the other kind would index a list this variant is not expected to
    // fill.
    if (stereo) {
      feeder.outS->connect(module.getStereoInputs()[0]);
      module.getStereoOutputs()[0]->connect(capture.inS);
    } else {
      feeder.out->connect(module.getMonoInputs()[0]);
      module.getMonoOutputs()[0]->connect(capture.in);
    }
  }
  // Steady-state gain of a sine through the module, in dB.
  double gainDb(double hz) {
    // Old blocks are dropped and the filter memory cleared, so several calls on one rig do not
    // affect each other. The run lasts half a second, and the amplitude is read from frame 11025
    // on, after the transient has died away.
    capture.blocks.clear();
    module.reset();
    const int frames = 22050;
    pushMono(feeder.out, sine(hz, kRate, frames));
    return toDb(amplitudeAt(capture.samples(), frames / 2, hz, kRate));
  }
  // Members are built in this order, whatever the constructor's list says. Root comes first
  // because the other three take its address, and for the same reason it is destroyed last.
  Root root;
  Feeder feeder;
  Capture capture;
  M module;
};

TEST(LowPass, ANewModuleIsA2PoleChebyshevAt1000HzWithHalfADecibelOfRipple) {
  Rig<LpModule> rig(false);
  const Filt& f = rig.module.getFilt();
  EXPECT_EQ(f.getOptions(), Filt::kOptChebyshev | Filt::kOptLowPass);
  EXPECT_EQ(f.getPoleCount(), 2);
  EXPECT_FLOAT_EQ(f.getLowerCorner(), 1000.0f);
  EXPECT_FLOAT_EQ(f.getRipple(), -0.5f);
  // 4096 frames of a constant let the filter settle, so the last sample shows the gain at DC.
  pushMono(rig.feeder.out, std::vector<float>(4096, 1.0f));
  EXPECT_NEAR(rig.capture.samples().back(), 1.0f, 1e-3);  // unity at DC
  // The figure agrees with a bilinear 2-pole design: 0.5 dB of ripple gives about -25.4 dB at 5000
  // Hz relative to the ripple peak, and scaling the filter to unity at DC lifts that by 0.5 dB.
  EXPECT_NEAR(rig.gainDb(5000), -24.9, 0.2);
  EXPECT_EQ(rig.module.getHelpText(), "LpModule");
}

TEST(FilterModules, ParameterIdsAndOrderFollowTheFamilyTable) {
  Root root;
  // Names and ids run in parallel: entry i of both describes parameter i. The cases own their
  // modules, and as the vector is declared after root, the modules are gone before root is.
  struct Case {
    std::unique_ptr<ADspModule> module;
    std::vector<std::string> names;
    std::vector<std::string> ids;
    const char* help;
  };
  std::vector<Case> cases;
  cases.push_back({std::make_unique<LpModule>(7, "Low Pass", 44100.0f, false, &root),
                   {"Freq", "Q", "Type"}, {"LpModuleA", "LpHpModuleB", "LpHpModuleC"}, "LpModule"});
  cases.push_back({std::make_unique<HpModule>(8, "High Pass", 44100.0f, false, &root),
                   {"Freq", "Q", "Type"}, {"HpModuleA", "LpHpModuleB", "LpHpModuleC"}, "HpModule"});
  // Ids are not simply the class name plus a letter. The band pass shares "LpHpModuleC" for its
  // Type with the low and high pass, while the notch has an id of its own, so a renamed id in one
  // class can affect another.
  cases.push_back({std::make_unique<BpModule>(23, "Band Pass", 44100.0f, false, &root),
                   {"Freq", "Width", "Q", "Type"},
                   {"BpModuleA", "BpModuleB", "BpModuleC", "LpHpModuleC"}, "BpModule"});
  cases.push_back({std::make_unique<BsModule>(24, "Notch", 44100.0f, false, &root),
                   {"Freq", "Width", "Q", "Type"},
                   {"BsModuleA", "BsModuleB", "BsModuleC", "BsModuleD"}, "BsModule"});
  cases.push_back({std::make_unique<MultimodeModule>(118, "Multimode Filt", 44100.0f, true, &root),
                   {"Filter", "Freq", "Width", "Q", "Type"},
                   {"MultimodeModuleA", "MultimodeModuleB", "MultimodeModuleC", "MultimodeModuleD",
                    "MultimodeModuleE"},
                   "MultimodeModule"});
  for (Case& c : cases) {
    const auto& params = c.module->getParamList();
    // Stops the test on a wrong count, since the loop below indexes names and ids by the module's
    // own parameter count.
    ASSERT_EQ(params.size(), c.names.size()) << c.help;
    for (size_t i = 0; i < params.size(); ++i) {
      EXPECT_EQ(params[i]->getName(), c.names[i]);
      EXPECT_EQ(params[i]->getHelpText(), c.ids[i]);
    }
    EXPECT_EQ(c.module->getHelpText(), c.help);
    // The cast is unchecked, so "Type" has to exist and be an EnumParam in every module of the
    // table.
    EXPECT_EQ(static_cast<EnumParam*>(c.module->findParam("Type"))->getSelectedText(), "2-pole");
  }
}

TEST(BandFilters, BandPassAndNotchPlaceTheirBandsAsTheFamilyDefines) {
  // "Band Pass" at 1000 / 1000 runs from 500 to 2000 Hz, "Notch" from 1000 to 2000 Hz.
  Rig<BpModule> bp(false, 23);
  EXPECT_FLOAT_EQ(bp.module.getFilt().getLowerCorner(), 500.0f);
  EXPECT_FLOAT_EQ(bp.module.getFilt().getUpperCorner(), 2000.0f);
  // A band pass needs two poles for each pole of the chosen type, so the default "2-pole" runs
  // with 4.
  EXPECT_EQ(bp.module.getRunnerPoles(), 4);
  EXPECT_NEAR(bp.gainDb(1250), 0.0, 0.1);
  EXPECT_LT(bp.gainDb(100), -25.0);
  EXPECT_LT(bp.gainDb(10000), -30.0);

  Rig<BsModule> bs(false, 24);
  EXPECT_FLOAT_EQ(bs.module.getFilt().getLowerCorner(), 1000.0f);
  EXPECT_FLOAT_EQ(bs.module.getFilt().getUpperCorner(), 2000.0f);
  // 1414 Hz is about the square root of 1000 x 2000, the geometric centre of the stop band, where
  // the notch is deepest.
  EXPECT_LT(bs.gainDb(1414), -40.0);
  EXPECT_NEAR(bs.gainDb(100), 0.0, 0.1);
}

TEST(LowPass, SwitchingTypeClearsTheMemoryAtTheNextSlowTick) {
  Rig<LpModule> rig(false);
  // Charges the filter with a constant. Without stored energy there would be no ringing to tell a
  // kept memory from a cleared one.
  pushMono(rig.feeder.out, std::vector<float>(1024, 1.0f));
  selectEntry(rig.module, "Type", 0);
  rig.capture.blocks.clear();
  pushMono(rig.feeder.out, std::vector<float>(128, 0.0f));
  EXPECT_GT(rig.capture.samples()[0], 0.5f);  // not yet: the old filter still rings
  rig.root.clockBlock();                     // first clock block: slow tick
  EXPECT_EQ(rig.module.getRunnerPoles(), 1);
  rig.capture.blocks.clear();
  pushMono(rig.feeder.out, std::vector<float>(128, 0.0f));
  // A cleared filter fed with zeros puts out exactly the tiny constant 1e-20. Any remainder of the
  // old signal would be far larger, so the exact comparison proves the memory was emptied.
  EXPECT_EQ(rig.capture.samples()[0], 1e-20f);
}

// A new filter object may start with the very values the parameters hold. If the module designed
// only on a changed value, such a filter would never get coefficients, so building one must itself
// force a design.
TEST(LowPass, ARebuildAtTheFiltersOwnDefaultsIsStillDesigned) {
  Rig<LpModule> rig(false);
  setParam(rig.module, "Freq", 30.0f);
  setParam(rig.module, "Q", 20.0f);
  // This tick brings 30 Hz and 20 dB into the 2-pole filter first, so at the later rebuild only
  // the type differs.
  rig.module.tick(128);
  selectEntry(rig.module, "Type", 0);
  rig.module.tick(128);  // new 1-pole filter at 30 Hz, ripple 20 dB: nothing changes
  EXPECT_FLOAT_EQ(rig.module.getFilt().getLowerCorner(), 30.0f);
  // One second of a constant, because a corner as low as 30 Hz settles slowly.
  pushMono(rig.feeder.out, std::vector<float>(44100, 1.0f));
  EXPECT_NEAR(rig.capture.samples().back(), 1.0f, 1e-3);
}

TEST(FilterModules, ASilentBlockGoesOnAsSilence) {
  Rig<HpModule> mono(false, 8);
  // Arguments are buffer, frames, tag and silent flag. The 64 frames and tag 7 do not come out
  // again: the module sends a silent block of its own with 128 frames and tag 0.
  mono.feeder.out->send(nullptr, 64, 7, true);
  ASSERT_EQ(mono.capture.blocks.size(), 1u);
  const Block& b = mono.capture.blocks[0];
  EXPECT_TRUE(b.silent);
  EXPECT_FALSE(b.hadBuffer);
  EXPECT_EQ(b.frames, 128);
  EXPECT_EQ(b.tag, 0);

  Rig<HpModule> stereo(true, 34);
  stereo.feeder.outS->send(nullptr, nullptr, 32, 9, true);
  ASSERT_EQ(stereo.capture.blocks.size(), 1u);
  EXPECT_TRUE(stereo.capture.blocks[0].silent);
  EXPECT_EQ(stereo.capture.blocks[0].frames, 128);
}

TEST(FilterModules, ALatencyQueryGrowsByThePoleCountOfTheDesign) {
  Rig<BpModule> bp(true, 35);
  // A block of 0 frames that is not silent acts as the latency query, and its tag carries the
  // latency so far. The 2-pole band pass has 4 poles, so 10 becomes 14.
  EXPECT_EQ(bp.feeder.outS->send(nullptr, nullptr, 0, 10, false), 14);
  Rig<LpModule> lp(false, 7);
  selectEntry(lp.module, "Type", 0);
  // The query runs the module's own tick first, so the new order counts at once.
  EXPECT_EQ(lp.feeder.out->send(nullptr, 0, 10, false), 11);

  Root root;
  Feeder feeder(&root);
  Capture capture(&root);
  DcFilter dc(101, "DC filter", 44100.0f, true, &root);
  feeder.outS->connect(dc.getStereoInputs()[0]);
  dc.getStereoOutputs()[0]->connect(capture.inS);
  // The DC filter counts as 2 poles: 10 + 2 = 12.
  EXPECT_EQ(feeder.outS->send(nullptr, nullptr, 0, 10, false), 12);
}

TEST(Multimode, SwitchingToBandPassAt1PoleRunsA2PoleBandPass) {
  Rig<MultimodeModule> rig(false, 118);
  selectEntry(rig.module, "Type", 0);
  // Ticks with the filter kind unchanged first, so the later switch to band pass starts from a
  // module that already runs 1 pole.
  rig.module.tick(128);
  EXPECT_EQ(rig.module.getRunnerPoles(), 1);
  selectEntry(rig.module, "Filter", 2);
  rig.module.tick(128);
  // The pole count doubles for a band filter, so 1-pole becomes 2 here, just as 2-pole becomes 4
  // in BpModule.
  EXPECT_EQ(rig.module.getRunnerPoles(), 2);
  EXPECT_EQ(rig.module.getFilt().getOptions(), Filt::kOptChebyshev | Filt::kOptBandPass);
  // The band starts at Freq itself, 1000 to 2000 Hz, unlike BpModule, whose band at its defaults
  // starts at 500 Hz.
  EXPECT_FLOAT_EQ(rig.module.getFilt().getLowerCorner(), 1000.0f);
  EXPECT_FLOAT_EQ(rig.module.getFilt().getUpperCorner(), 2000.0f);
}

TEST(FilterModules, StereoFiltersEachChannelAsTheMonoVariantDoes) {
  Rig<HpModule> stereo(true, 34), monoL(false, 8), monoR(false, 8);
  // The channels differ in frequency and level, so swapped channels or shared filter memory would
  // show. Equality is exact because both variants must do the same arithmetic.
  const std::vector<float> l = sine(300, kRate, 512), r = sine(3000, kRate, 512, 0.25);
  pushStereo(stereo.feeder.outS, l, r);
  pushMono(monoL.feeder.out, l);
  pushMono(monoR.feeder.out, r);
  EXPECT_EQ(stereo.capture.samples(), monoL.capture.samples());
  EXPECT_EQ(stereo.capture.rightSamples(), monoR.capture.samples());
}

TEST(DcFilter, RemovesAnOffsetAndKeepsTheSignal) {
  Root root;
  Feeder feeder(&root);
  Capture capture(&root);
  DcFilter dc(100, "DC filter", 44100.0f, false, &root);
  feeder.out->connect(dc.getMonoInputs()[0]);
  dc.getMonoOutputs()[0]->connect(capture.in);
  std::vector<float> s = sine(1000, kRate, 88200, 0.5);
  for (float& x : s) x += 0.3f;
  pushMono(feeder.out, s);
  const std::vector<float> out = capture.samples();
  double mean = 0.0;
  // Skips the first second, while the offset still decays. The 44100 frames left hold exactly 1000
  // periods of the sine, which average to zero, so the mean shows only the remaining offset.
  for (size_t i = 44100; i < out.size(); ++i) mean += out[i];
  EXPECT_NEAR(mean / 44100.0, 0.0, 1e-3);
  EXPECT_NEAR(amplitudeAt(out, 44100, 1000, kRate), 0.5, 0.01);
}

// A stereo filter whose output goes only to another filter runs both in one pass: the
// chain's output is bit for bit that of the same chain whose first filter also feeds a
// second receiver (and so runs each filter on its own), over 2-pole and 1-pole kinds and
// a change of corner between blocks.
TEST(FilterModules, AChainOfTwoFiltersGivesWhatEachFilterGivesOnItsOwn) {
  struct Case {
    int firstType, secondType;  // "Type" entries: 0 1-pole, 1 2-pole
  };
  const Case cases[] = {{1, 1}, {0, 1}, {1, 0}};
  std::vector<float> l(128 * 40), r(128 * 40);
  for (size_t i = 0; i < l.size(); ++i) {
    // The left channel alternates 350 frames at full level with 350 scaled by 1e-30, far below the
    // filters' 1e-20 constant, so the comparison also covers stretches where almost only the
    // filter's own decay is left.
    l[i] = static_cast<float>(std::sin(0.05 * static_cast<double>(i)) * (i % 700 < 350 ? 1.0 : 1e-30));
    r[i] = static_cast<float>(std::cos(0.3 * static_cast<double>(i)) * 0.5);
  }
  for (const Case& c : cases) {
    // Marks a failure with the case: 11, 1 or 10, the last two being 1-pole into 2-pole and 2-pole
    // into 1-pole.
    SCOPED_TRACE(c.firstType * 10 + c.secondType);
    Root root;
    Feeder feeder(&root);
    Capture chained(&root), plain(&root), tap(&root);
    HpModule hp1(34, "hp1", 44100.0f, true, &root), hp2(34, "hp2", 44100.0f, true, &root);
    LpModule lp1(33, "lp1", 44100.0f, true, &root), lp2(33, "lp2", 44100.0f, true, &root);
    feeder.outS->connect(hp1.getStereoInputs()[0]);
    hp1.getStereoOutputs()[0]->connect(lp1.getStereoInputs()[0]);
    lp1.getStereoOutputs()[0]->connect(chained.inS);
    feeder.outS->connect(hp2.getStereoInputs()[0]);
    hp2.getStereoOutputs()[0]->connect(lp2.getStereoInputs()[0]);
    hp2.getStereoOutputs()[0]->connect(tap.inS);  // a second receiver: no series run
    lp2.getStereoOutputs()[0]->connect(plain.inS);
    // Gives both chains identical settings and ticks each filter, so the design is in place before
    // the next block. A filter left out here would make the chains differ for reasons unrelated to
    // the series run.
    auto setUp = [&](float hpHz, float lpHz) {
      for (FilterModule* m : {static_cast<FilterModule*>(&hp1), static_cast<FilterModule*>(&hp2)}) {
        selectEntry(*m, "Type", c.firstType);
        setParam(*m, "Freq", hpHz);
        m->tick(128);
      }
      for (FilterModule* m : {static_cast<FilterModule*>(&lp1), static_cast<FilterModule*>(&lp2)}) {
        selectEntry(*m, "Type", c.secondType);
        setParam(*m, "Freq", lpHz);
        m->tick(128);
      }
    };
    setUp(276.0f, 4116.0f);
    mtk::forEachBlock(l.size(), 128, [&](size_t at, int n) {
      // Half of 5120 is 2560, which is 20 blocks of 128, so the equality is met exactly once, on a
      // block boundary.
      if (at == l.size() / 2) setUp(900.0f, 2000.0f);
      // One send reaches both chains, as the feeder's output is connected to hp1 and hp2 alike.
      feeder.outS->send(l.data() + at, r.data() + at, n, 0, false);
    });
    ASSERT_EQ(chained.samples().size(), l.size());
    // Comparing bytes is stricter than ==, which takes 0.0 and -0.0 as equal. The size check above
    // keeps the read within the chained samples.
    EXPECT_EQ(0, std::memcmp(chained.samples().data(), plain.samples().data(), l.size() * sizeof(float)));
    EXPECT_EQ(0, std::memcmp(chained.rightSamples().data(), plain.rightSamples().data(), r.size() * sizeof(float)));
    // Two silent outputs would also match, so this makes sure signal came through. The right input
    // advances 0.3 radians per frame, about 2106 Hz; the first 128 frames are skipped.
    EXPECT_GT(amplitudeAt(chained.rightSamples(), 128, 0.3 * 44100.0 / (2.0 * kPi), kRate), 0.1);
  }
}

}  // namespace filters_test
