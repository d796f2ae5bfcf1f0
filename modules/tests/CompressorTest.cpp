#include "modules/Compressor.h"
#include "engine/kernel/PushScratch.h"
#include "modules/CompressorModules.h"
#include "modules/tests/DynamicsTestKit.h"
#include "modules/tests/KernelSetTest.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace compressor_test {

using namespace dyt;

float lin(double db) { return static_cast<float>(std::pow(10.0, db / 20.0)); }

// Output level of the static curve for an input level, both in dB, at the table step
// that the level selects (the step's own level, as the table stands for it).
double curveDb(const Compressor& c, double inDb, double* stepDb = nullptr) {
  const int i = Compressor::stepFor(lin(inDb) * 1.0001f);
  const double level = c.levelDbTable()[i];
  if (stepDb) *stepDb = level;
  return level + toDb(c.gainTable()[i]);
}

// The compressor's curve as the design defines it, from the step's level L.
double expectedCompressor(double L, double T, double R, double K) {
  if (K == 0.0) K = 0.1;
  const double lo = T - K / 2, hi = T + K / 2;
  if (L <= lo) return L;
  if (L > hi) return T + (L - T) * R;
  const double t = (L - lo) / K;
  const double u = lo + (T + (hi - T) * R - lo) * t;
  return u + (L - u) * (1 - t);
}

TEST(CompressorCurve, StaticCurvesInputToOutputLevelTable) {
  struct Curve {
    const char* label;
    bool expander;
    float thresholdDb, slope, kneeDb;
  };
  const Curve curves[] = {
      {"comp -20 2:1 knee 0", false, -20, 0.5f, 0},
      {"comp -20 4:1 knee 10", false, -20, 0.25f, 10},
      {"comp -30 10:1 knee 6", false, -30, 0.1f, 6},
      {"exp -30 1:2", true, -30, 0.5f, 0},
      {"exp -20 gate", true, -20, 0.01f, 0},
  };
  // Input levels on the table's own steps (about -54, -40, -30 ... +5 dB).
  const int steps[] = {1, 5, 16, 28, 50, 89, 158, 281, 500, 889};
  std::vector<double> inputs;
  for (int i : steps) inputs.push_back(toDb(i * 0.002));
  std::printf("\n%-22s", "out dB for in dB");
  for (double in : inputs) std::printf("%8.2f", in);
  std::printf("\n");
  for (const Curve& k : curves) {
    Compressor c(44100.0f, lin(k.thresholdDb), k.slope, 1.0f, 100.0f, k.kneeDb, false, k.expander);
    c.thresholdDb = k.thresholdDb;
    c.recompute();
    std::printf("%-22s", k.label);
    for (double in : inputs) {
      double L = 0.0;
      const double out = curveDb(c, in, &L);
      std::printf("%8.2f", out < -200 ? -999.0 : out);
      if (!k.expander) {
        EXPECT_NEAR(out, expectedCompressor(L, k.thresholdDb, k.slope, k.kneeDb), 0.01)
            << k.label << " in " << in;
      } else if (std::fabs(L - k.thresholdDb) < 0.01) {
        continue;  // on the hard knee itself
      } else if (L > k.thresholdDb) {
        EXPECT_NEAR(out, L, 1e-3) << k.label << " in " << in;
      } else if (k.slope >= 0.5f) {
        EXPECT_NEAR(out, k.thresholdDb + (L - k.thresholdDb) / k.slope, 0.01) << k.label;
      } else {
        EXPECT_LT(out, L - 100.0) << k.label << " in " << in;  // the gate closes
      }
    }
    std::printf("\n");
  }
}

TEST(CompressorCurve, KneeBlendsFromUnityIntoTheRatioLine) {
  // -20 dB, 2:1, 10 dB knee: the knee runs from -25 to -15 dB; at the threshold the blend
  // gives -20.625 dB, at the top of the knee exactly the ratio line (-17.5 dB).
  Compressor c(44100.0f, lin(-20), 0.5f, 1.0f, 100.0f, 10.0f, false, false);
  c.thresholdDb = -20.0f;
  c.recompute();
  double L = 0.0;
  const double atThreshold = curveDb(c, -20.0, &L);
  EXPECT_NEAR(atThreshold, expectedCompressor(L, -20, 0.5, 10), 0.005);
  EXPECT_NEAR(expectedCompressor(-20, -20, 0.5, 10), -20.625, 1e-9);
  const double below = curveDb(c, -30.0, &L);
  EXPECT_NEAR(below, L, 1e-4);  // below the knee: unity
}

TEST(CompressorCurve, EdgeRules) {
  // 1:1 is the identity for both kinds.
  Compressor one(44100.0f, lin(-20), 1.0f, 1.0f, 100.0f, 6.0f, false, false);
  for (int i = 0; i < Compressor::kSteps; ++i) EXPECT_NEAR(one.gainTable()[i], 1.0f, 1e-4);
  Compressor oneExp(44100.0f, lin(-20), 1.0f, 1.0f, 100.0f, 0.0f, false, true);
  for (int i = 1; i < Compressor::kSteps; ++i) EXPECT_NEAR(oneExp.gainTable()[i], 1.0f, 1e-3);

  // Knee 0 behaves exactly like knee 0.1.
  Compressor k0(44100.0f, lin(-20), 0.5f, 1.0f, 100.0f, 0.0f, false, false);
  Compressor k01(44100.0f, lin(-20), 0.5f, 1.0f, 100.0f, 0.1f, false, false);
  for (int i = 0; i < Compressor::kSteps; ++i) ASSERT_EQ(k0.gainTable()[i], k01.gainTable()[i]);

  // Auto gain: what the curve takes from a 0 dB input.
  struct Case {
    float thresholdDb, slope, makeUp;
  };
  for (const Case& c : {Case{-20, 0.5f, lin(10)}, Case{0, 0.5f, 1.0f}, Case{-20, 1.0f, 1.0f}}) {
    Compressor auto_(44100.0f, lin(c.thresholdDb), c.slope, 1.0f, 100.0f, 0.0f, true, false);
    auto_.thresholdDb = c.thresholdDb;
    auto_.recompute();
    EXPECT_NEAR(auto_.makeUpGain, c.makeUp, 1e-5);
  }

  EXPECT_EQ(Compressor::stepFor(2.0f), 999);
  EXPECT_EQ(Compressor::stepFor(50.0f), 999);
  EXPECT_EQ(Compressor::stepFor(0.1f), 50);
  EXPECT_EQ(Compressor::stepFor(std::nanf("")), 0);
}

TEST(CompressorSensor, DetectsTheRootOfTheMeanMagnitude) {
  Sensor s;
  s.setLength(44);
  float level = 0.0f;
  for (int i = 0; i < 1000; ++i) level = s.process(0.0f);
  EXPECT_NEAR(level, 0.01f, 1e-5);  // silence reads as about -40 dB
  s.setLength(1);
  EXPECT_NEAR(s.process(0.25f), std::sqrt(0.2501f), 1e-6);

  // The same length keeps the history, another clears it (even one held to 1 again).
  Sensor t;
  t.setLength(4);
  for (int i = 0; i < 4; ++i) t.process(1.0f);
  t.setLength(4);
  EXPECT_NEAR(t.process(1.0f), std::sqrt(1.0001f), 1e-5);
  t.setLength(1);
  t.process(1.0f);
  t.setLength(0);  // held to 1, but a different request: cleared
  EXPECT_EQ(t.getLength(), 1);
  EXPECT_NEAR(t.process(0.0f), 0.01f, 1e-6);
}

TEST(CompressorEngine, AZeroSampleSmoothingTimeMakesTheGainJump) {
  // 0.1 ms at 8000 Hz is 0.8 samples: truncated to 0.
  Compressor c(8000.0f, lin(-20), 0.5f, 0.1f, 0.1f, 0.0f, false, false);
  EXPECT_EQ(c.fallSamples, 0);
  EXPECT_EQ(c.fallCoef, 1.0f);
  EXPECT_EQ(c.riseCoef, 1.0f);
  Compressor e(8000.0f, lin(-20), 0.5f, 0.1f, 0.1f, 0.0f, false, true);
  EXPECT_EQ(e.riseCoef, 1.0f);
  EXPECT_EQ(e.fallCoef, 1.0f);
  for (int i = 0; i < 100; ++i) {
    float x = (i & 1) ? 0.9f : -0.9f;
    ASSERT_TRUE(std::isfinite(c.processMono(x)));
    ASSERT_TRUE(std::isfinite(x));
  }
  Compressor zero(44100.0f, lin(-20), 0.5f, 0.0f, 10.0f, 0.0f, false, false);
  EXPECT_EQ(zero.fallSamples, 0);
  EXPECT_EQ(zero.fallCoef, 1.0f);
}

TEST(CompressorEngine, TheGainTableIsRebuiltOnlyWhenTheCurveChanges) {
  Compressor c(44100.0f, lin(-20), 0.5f, 1.0f, 100.0f, 0.0f, false, false);
  const int builds = c.getTableBuilds();
  c.attackMs = 5.0f;
  c.recompute();
  c.releaseMs = 50.0f;
  c.recompute();
  c.detectorMs = 3.0f;
  c.recompute();
  EXPECT_EQ(c.getTableBuilds(), builds);
  EXPECT_EQ(c.sensor().getLength(), 132);
  c.slope = 0.25f;
  c.recompute();
  EXPECT_EQ(c.getTableBuilds(), builds + 1);
}

TEST(CompressorEngine, ExpanderHoldKeepsTheGainFor440SamplesAndFallsOnThe441st) {
  for (bool keyed : {false, true}) {
    Compressor e(44100.0f, lin(-20), 0.5f, 0.1f, 1.0f, 0.0f, false, true);
    e.detectorMs = 0.0f;  // the level follows each sample
    e.holdMs = 10.0f;
    e.recompute();
    EXPECT_EQ(e.holdSamples, 441);
    for (int i = 0; i < 100; ++i) {
      float x = 0.8f;
      if (keyed) e.processSidechainMono(x, 0.8f);
      else e.processMono(x);
    }
    const float open = e.gain;
    std::vector<float> gains;
    for (int i = 0; i < 460; ++i) {
      float x = 0.0f;
      gains.push_back(keyed ? e.processSidechainMono(x, 0.0f) : e.processMono(x));
    }
    for (int i = 0; i < 440; ++i) ASSERT_EQ(gains[i], open) << i << (keyed ? " keyed" : "");
    EXPECT_LT(gains[440], open);
  }
}

// ---- modules

template <class M>
struct Rig {
  explicit Rig(bool stereo, int typeId)
      : feeder(&root), key(&root), out(&root), gain(&root),
        module(typeId, "dyn", 44100u, stereo, &root) {
    const auto& monoIns = module.getMonoInputs();
    const auto& stereoIns = module.getStereoInputs();
    if (stereo) {
      feeder.outS->connect(stereoIns[0]);
      if (stereoIns.size() > 1) key.outS->connect(stereoIns[1]);
      module.getStereoOutputs()[0]->connect(out.inS);
    } else {
      feeder.out->connect(monoIns[0]);
      if (monoIns.size() > 1) key.out->connect(monoIns[1]);
      module.getMonoOutputs()[0]->connect(out.in);
    }
    for (OutputPinM* pin : module.getMonoOutputs())
      if (pin->getName() == "Gain") pin->connect(gain.in);
  }
  Root root;
  Feeder feeder;
  Feeder key;
  Capture out;
  Capture gain;
  M module;
};

TEST(CompressorModules, PinsParametersAndIdsFollowTheFamilyTable) {
  Root root;
  struct Case {
    std::unique_ptr<ADspModule> module;
    std::vector<std::string> params;
    std::vector<std::string> paramIds;
    std::vector<std::string> inputIds;
    std::vector<std::string> outputs;
    const char* help;
  };
  std::vector<Case> cases;
  cases.push_back({std::make_unique<CompressorModule>(27, "Compressor", 44100u, false, &root),
                   {"Thresh", "Ratio", "Attack", "Release", "Knee", "AutoGain", "RMS Time"},
                   {"CompressorModuleA", "CompressorModuleB", "CompressorModuleC",
                    "CompressorModuleD", "CompressorModuleE", "CompressorModuleF",
                    "CompressorModuleH"},
                   {"InputPinM"},
                   {"Out", "Gain"},
                   "CompressorModule"});
  cases.push_back({std::make_unique<CompressorScModule>(92, "S/C Compressor", 44100u, false, &root),
                   {"Thresh", "Ratio", "Attack", "Release", "Knee", "AutoGain"},
                   {"CompressorScModuleA", "CompressorScModuleB", "CompressorScModuleC",
                    "CompressorScModuleD", "CompressorScModuleE", "CompressorScModuleF"},
                   {"CompressorScModuleG", "CompressorScModuleH"},
                   {"Out", "Gain"},
                   "CompressorScModule"});
  cases.push_back({std::make_unique<GateModule>(51, "Expander", 44100u, false, &root),
                   {"Thresh", "Ratio", "Attack", "Release", "Hold"},
                   {"GateModuleA", "GateModuleB", "GateModuleC", "GateModuleD", "GateModuleE"},
                   {"InputPinM"},
                   {"Out"},
                   "GateModule"});
  cases.push_back({std::make_unique<GateScModule>(156, "S/C Expander", 44100u, false, &root),
                   {"Thresh", "Ratio", "Attack", "Release", "Hold"},
                   {"GateScModuleA", "GateScModuleB", "GateScModuleC", "GateScModuleD",
                    "GateScModuleE"},
                   {"GateScModuleF", "GateScModuleG"},
                   {"Out"},
                   "GateScModule"});
  for (Case& c : cases) {
    const auto& params = c.module->getParamList();
    ASSERT_EQ(params.size(), c.params.size()) << c.help;
    for (size_t i = 0; i < params.size(); ++i) {
      EXPECT_EQ(params[i]->getName(), c.params[i]) << c.help;
      EXPECT_EQ(params[i]->getHelpText(), c.paramIds[i]) << c.help;
    }
    const auto& ins = c.module->getMonoInputs();
    ASSERT_EQ(ins.size(), c.inputIds.size());
    for (size_t i = 0; i < ins.size(); ++i) EXPECT_EQ(ins[i]->getHelpText(), c.inputIds[i]);
    const auto& outs = c.module->getMonoOutputs();
    ASSERT_EQ(outs.size(), c.outputs.size());
    for (size_t i = 0; i < outs.size(); ++i) EXPECT_EQ(outs[i]->getName(), c.outputs[i]);
    EXPECT_EQ(c.module->getHelpText(), c.help);
  }
  // The ratio runs downwards: position 0 is 1:1, position 1 is 100:1.
  CompressorModule comp(27, "Compressor", 44100u, false, &root);
  ADspParam* ratio = comp.findParam("Ratio");
  ratio->setNormalized(0.0f);
  EXPECT_FLOAT_EQ(ratio->valueAt(0), 1.0f);
  ratio->setNormalized(1.0f);
  EXPECT_FLOAT_EQ(ratio->valueAt(0), 0.01f);
  comp.findParam("Attack")->setValue(500.0f, 1);
  EXPECT_FLOAT_EQ(comp.findParam("Attack")->valueAt(0), 50.0f);
}

TEST(CompressorModules, StereoCompressorSendsOneSharedGainOnAMonoGainOutput) {
  Rig<CompressorModule> rig(true, 37);
  setParam(rig.module, "Thresh", -20.0f);
  rig.module.tick(128);
  const std::vector<float> l = sine(500, 44100, 4096, 0.9), r = sine(700, 44100, 4096, 0.1);
  pushStereo(rig.feeder.outS, l, r);
  const auto gains = rig.gain.samples(), outL = rig.out.samples(), outR = rig.out.rightSamples();
  ASSERT_EQ(gains.size(), l.size());
  for (size_t i = 0; i < l.size(); i += 97) {
    EXPECT_NEAR(outL[i], l[i] * gains[i], 1e-6);
    EXPECT_NEAR(outR[i], r[i] * gains[i], 1e-6);
  }
  EXPECT_LT(gains.back(), 0.6f);  // the loud left channel pulls both down
}

// A stereo module's output goes on in a pair the engine lends for the push, the same
// values its own blocks would carry, and the pair is free again after the push.
TEST(CompressorModules, StereoOutputGoesOutInAPairTheEngineLends) {
  Rig<CompressorModule> rig(true, 37);
  mtk::PointerTap tap(&rig.root);
  rig.module.getStereoOutputs()[0]->connect(tap.in);
  setParam(rig.module, "Thresh", -20.0f);
  rig.module.tick(128);
  const std::vector<float> l = sine(500, 44100, 512, 0.9), r = sine(700, 44100, 512, 0.3);
  pushStereo(rig.feeder.outS, l, r);
  const PushScratch& scratch = rig.root.engine().getPushScratch();
  ASSERT_EQ(tap.lefts.size(), 4u);
  const auto outL = rig.out.samples(), outR = rig.out.rightSamples();
  for (size_t k = 0; k < tap.lefts.size(); ++k) {
    EXPECT_TRUE(scratch.holds(tap.lefts[k])) << k;
    EXPECT_EQ(tap.firstLeft[k], outL[128 * k]) << k;
    EXPECT_EQ(tap.firstRight[k], outR[128 * k]) << k;
  }
  EXPECT_EQ(scratch.getLent(), 0);
}

TEST(CompressorModules, ASilentBlockSendsSilenceOnOutOnly) {
  Rig<CompressorModule> rig(false, 27);
  rig.feeder.out->send(nullptr, 128, 3, true);
  ASSERT_EQ(rig.out.blocks.size(), 1u);
  EXPECT_TRUE(rig.out.blocks[0].silent);
  EXPECT_EQ(rig.out.blocks[0].tag, 0);
  EXPECT_TRUE(rig.gain.blocks.empty());
  // A latency query goes on through "Out" unchanged, then through "Gain".
  EXPECT_EQ(rig.feeder.out->send(nullptr, 0, 12, false), 12);
  EXPECT_EQ(rig.gain.blocks.size(), 1u);
}

TEST(CompressorModules, ChangesInOneTickEqualASingleRebuild) {
  Rig<CompressorModule> rig(false, 27);
  setParam(rig.module, "Attack", 7.0f);
  setParam(rig.module, "Release", 300.0f);
  setParam(rig.module, "Knee", 12.0f);
  rig.module.tick(128);
  Compressor fresh(44100.0f, lin(-6), 0.5f, 7.0f, 300.0f, 12.0f, false, false);
  fresh.thresholdDb = -6.0f;
  fresh.recompute();
  Compressor& e = rig.module.engine();
  for (int i = 0; i < Compressor::kSteps; ++i) ASSERT_EQ(e.gainTable()[i], fresh.gainTable()[i]);
  EXPECT_EQ(e.fallCoef, fresh.fallCoef);
  EXPECT_EQ(e.riseCoef, fresh.riseCoef);
}

TEST(CompressorModules, SideChainKeysTheGainAndKeepsTheLastKeyThroughSilence) {
  Rig<CompressorScModule> rig(false, 92);
  setParam(rig.module, "Thresh", -30.0f);
  setParam(rig.module, "Ratio", 0.1f);
  rig.module.tick(128);
  const std::vector<float> quiet(128, 0.01f), loud(128, 0.9f);
  // Unconnected or silent key: zero keys, the detector reads about -40 dB: no reduction.
  for (int i = 0; i < 20; ++i) rig.feeder.out->send(quiet.data(), 128, 0, false);
  EXPECT_NEAR(rig.gain.samples().back(), 1.0f, 1e-3);
  // A loud key pulls the quiet main signal down.
  for (int i = 0; i < 40; ++i) {
    rig.key.out->send(loud.data(), 128, 0, false);
    rig.feeder.out->send(quiet.data(), 128, 0, false);
  }
  const float keyed = rig.gain.samples().back();
  EXPECT_LT(keyed, 0.2f);
  // The key source goes silent: the last key block keeps acting.
  for (int i = 0; i < 40; ++i) {
    rig.key.out->send(nullptr, 128, 0, true);
    rig.feeder.out->send(quiet.data(), 128, 0, false);
  }
  EXPECT_NEAR(rig.gain.samples().back(), keyed, 0.02f);
  // Reset clears the stored keys.
  rig.module.reset();
  EXPECT_EQ(rig.module.keyBlock(0)[5], 0.0f);
  // The key input answers 0 and sends nothing, also for a latency query.
  EXPECT_EQ(rig.key.out->send(nullptr, 0, 9, false), 0);
}

TEST(CompressorModules, StereoKeyedExpanderUsesBothKeyChannels) {
  Rig<GateScModule> rig(true, 157);
  setParam(rig.module, "Thresh", -20.0f);
  setParam(rig.module, "Ratio", 0.01f);
  rig.module.tick(128);
  const std::vector<float> sig(128, 0.5f), zero(128, 0.0f), loud(128, 0.9f);
  for (int i = 0; i < 20; ++i) {
    rig.key.outS->send(zero.data(), zero.data(), 128, 0, false);
    rig.feeder.outS->send(sig.data(), sig.data(), 128, 0, false);
  }
  EXPECT_LT(std::fabs(rig.out.samples().back()), 1e-3f);  // gate closed on a quiet key
  for (int i = 0; i < 20; ++i) {
    rig.key.outS->send(zero.data(), loud.data(), 128, 0, false);  // key only on the right
    rig.feeder.outS->send(sig.data(), sig.data(), 128, 0, false);
  }
  EXPECT_NEAR(rig.out.samples().back(), 0.5f, 1e-3);
  EXPECT_NEAR(rig.out.rightSamples().back(), 0.5f, 1e-3);
}

// A reset starts the detector and the gain again as in a new module; the curve stays.
TEST(CompressorModules, ResetStartsTheDetectorAndTheGainAgain) {
  Rig<GateModule> rig(false, 51);
  const std::vector<float> loud(128, 0.9f);
  for (int i = 0; i < 4; ++i) rig.feeder.out->send(loud.data(), 128, 0, false);
  ASSERT_NE(rig.module.engine().gain, 1.0f);
  rig.module.reset();
  EXPECT_EQ(rig.module.engine().gain, 1.0f);
  EXPECT_EQ(rig.module.engine().holdCounter, 0);
  EXPECT_NEAR(rig.module.engine().sensor().process(0.0f), std::sqrt(0.0001f / 44.0f), 1e-6);
}

// An input stays in the detector's running mean for exactly the detector's length: a
// single loud input lifts the level for that many inputs, then it falls back to silence.
int inputsLifted(Sensor& s) {
  for (int i = 0; i < 2 * s.getLength(); ++i) s.process(0.0f);
  // The impulse alone gives a mean of 0.01 over the whole length: a level near 0.1.
  int lifted = s.process(0.01f * static_cast<float>(s.getLength())) > 0.05f ? 1 : 0;
  for (int i = 0; i < 2 * s.getLength(); ++i) lifted += s.process(0.0f) > 0.05f ? 1 : 0;
  return lifted;
}

// The detector holds the longest length its module's parameters allow ("RMS Time" at its
// top, 50 ms, even when asked for more; 1 ms for the modules without it) at any rate, in
// room sized for that length alone.
TEST(CompressorModules, TheDetectorHoldsTheLongestLengthItsParametersAllow) {
  struct Case {
    const char* kind;
    unsigned rate;
    int longest;  // samples: floor(ms * rate / 1000)
  };
  const Case cases[] = {{"Compressor", 44100, 2205}, {"Compressor", 96000, 4800}, {"Compressor", 192000, 9600},
                        {"Compressor", 8000, 400},   {"CompressorSc", 44100, 44},  {"Gate", 96000, 96},
                        {"GateSc", 44100, 44}};
  Root root;
  for (const Case& c : cases) {
    for (const bool stereo : {false, true}) {
      SCOPED_TRACE(std::string(c.kind) + " at " + std::to_string(c.rate) + (stereo ? " stereo" : " mono"));
      const std::string kind = c.kind;
      std::unique_ptr<DynamicsModule> module;
      if (kind == "Compressor") module = std::make_unique<CompressorModule>(27, "C", c.rate, stereo, &root);
      else if (kind == "CompressorSc") module = std::make_unique<CompressorScModule>(92, "C", c.rate, stereo, &root);
      else if (kind == "Gate") module = std::make_unique<GateModule>(51, "C", c.rate, stereo, &root);
      else module = std::make_unique<GateScModule>(156, "C", c.rate, stereo, &root);
      if (ADspParam* rms = module->findParam("RMS Time")) {
        rms->setValue(1e9f, 1);
        EXPECT_EQ(rms->valueAt(0), 50.0f);
      }
      module->tick(128);
      Sensor& sensor = module->engine().sensor();
      EXPECT_EQ(sensor.getLength(), c.longest);
      EXPECT_EQ(sensor.getCapacity(), c.longest);
      EXPECT_EQ(inputsLifted(sensor), c.longest);
    }
  }
  // A sensor of its own keeps a length up to its capacity.
  for (const int capacity : {1, 10, 2205, Sensor::kCapacity}) {
    Sensor s(capacity);
    s.setLength(capacity);
    EXPECT_EQ(inputsLifted(s), capacity) << capacity;
    s.setLength(capacity + 1);
    EXPECT_EQ(s.getLength(), capacity) << capacity;
  }
}

// The block path gives bit for bit what the per-frame calls give: outputs, gains and the
// state left for the next block, over bursts, silence, hold and uneven block sizes.
// On each kernel set: the block's loops run eight frames at a time on the wide ones.
class CompressorBlock : public KernelSetTest {};

TEST_P(CompressorBlock, SameBitsAsFrameByFrame) {
  struct Case {
    const char* name;
    bool stereo, keyed, expander;
    float thresholdDb, slope, attackMs, releaseMs, kneeDb, holdMs, detectorMs;
    bool autoGain;
  };
  const Case cases[] = {
      {"mono", false, false, false, -20, 0.25f, 1, 50, 6, 0, 1, false},
      {"stereo", true, false, false, -3, 0.5f, 10, 100, 6, 0, 1, false},
      {"stereo auto gain", true, false, false, -30, 0.1f, 0.1f, 20, 0, 0, 5, true},
      {"keyed mono", false, true, false, -12, 0.5f, 2, 80, 3, 0, 1, false},
      {"keyed stereo", true, true, false, -24, 0.3f, 5, 200, 10, 0, 1, false},
      {"expander hold", false, false, true, -30, 0.5f, 1, 30, 0, 3, 1, false},
      {"keyed stereo expander hold", true, true, true, -20, 0.2f, 0.5f, 10, 0, 2, 1, false},
  };
  const int sizes[] = {128, 1, 37, 128, 64, 128, 5, 128};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    auto make = [&] {
      auto c = std::make_unique<Compressor>(44100.0f, lin(k.thresholdDb), k.slope, k.attackMs,
                                            k.releaseMs, k.kneeDb, k.autoGain, k.expander);
      c->holdMs = k.holdMs;
      c->detectorMs = k.detectorMs;
      c->recompute();
      return c;
    };
    auto frame = make();
    auto block = make();
    unsigned seed = 12345;
    auto noise = [&seed] {
      seed = seed * 1664525u + 1013904223u;
      return static_cast<float>(seed >> 8) / 8388608.0f - 1.0f;
    };
    long at = 0;
    for (int round = 0; round < 40; ++round) {
      const int n = sizes[round % 8];
      float in[2][128], key[2][128], outA[2][128], outB[2][128], gainA[128], gainB[128];
      for (int i = 0; i < n; ++i, ++at) {
        // bursts that decay, then silence, louder and softer in turn
        const float envelope = (at / 700) % 3 == 2 ? 0.0f : std::exp(-float(at % 700) / 150.0f);
        const float level = (at / 2100) % 2 ? 1.5f : 0.2f;
        for (int c = 0; c < 2; ++c) {
          in[c][i] = level * envelope * noise();
          key[c][i] = 0.7f * envelope * noise();
        }
      }
      for (int i = 0; i < n; ++i) {
        float l = in[0][i], r = in[1][i];
        if (k.stereo) {
          gainA[i] = k.keyed ? frame->processSidechainStereo(l, r, key[0][i], key[1][i])
                             : frame->processStereo(l, r);
        } else {
          gainA[i] = k.keyed ? frame->processSidechainMono(l, key[0][i]) : frame->processMono(l);
        }
        outA[0][i] = l;
        outA[1][i] = r;
      }
      block->processBlock(in[0], k.stereo ? in[1] : nullptr, k.keyed ? key[0] : nullptr,
                          k.keyed ? key[1] : nullptr, outB[0], outB[1], gainB, n);
      ASSERT_EQ(std::memcmp(gainA, gainB, sizeof(float) * n), 0) << "round " << round;
      ASSERT_EQ(std::memcmp(outA[0], outB[0], sizeof(float) * n), 0) << "round " << round;
      if (k.stereo) {
        ASSERT_EQ(std::memcmp(outA[1], outB[1], sizeof(float) * n), 0);
      }
      ASSERT_EQ(frame->gain, block->gain);
      ASSERT_EQ(frame->holdCounter, block->holdCounter);
    }
    // the detectors hold the same history
    for (int i = 0; i < 50; ++i) ASSERT_EQ(frame->sensor().process(0.1f), block->sensor().process(0.1f));
  }
}

INSTANTIATE_TEST_SUITE_P(KernelSets, CompressorBlock, ::testing::Bool(), kernelSetName);

}  // namespace compressor_test
