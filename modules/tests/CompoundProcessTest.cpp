// The root compound's block processing with input module, router and output bus.
#include "modules/tests/GraphTestKit.h"

#include "engine/kernel/ParamKinds.h"
#include "modules/OutputBus.h"
#include "modules/OutputRouters.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

namespace compound_process_test {

using gt::RootGraph;

// Feeds a stream with a left impulse at `left` and a right impulse (0.5) at `right` in host
// blocks of `block` frames; returns both output channels as streams. Every call must
// leave the frames after its own untouched.
void runImpulse(int block, int left, int right, int length, std::vector<float>& outL,
                std::vector<float>& outR) {
  RootGraph g(1, 2, 1024);
  // Input "St Out" straight to the router's "St In".
  g.input->getStereoOutputs()[0]->connect(g.router->getStereoInputs()[0]);
  g.start();
  for (int pos = 0; pos < length; pos += block) {
    std::vector<float> inL(static_cast<size_t>(block), 0.0f), inR(static_cast<size_t>(block), 0.0f);
    if (left >= pos && left < pos + block) inL[static_cast<size_t>(left - pos)] = 1.0f;
    if (right >= pos && right < pos + block) inR[static_cast<size_t>(right - pos)] = 0.5f;
    // Guard frames after the host's frames must stay as they are.
    std::vector<float> l(static_cast<size_t>(block) + 8, 0.0f), r(static_cast<size_t>(block) + 8, 0.0f);
    for (int i = block; i < block + 8; ++i) l[static_cast<size_t>(i)] = r[static_cast<size_t>(i)] = 7.0f;
    float* outs[2] = {l.data(), r.data()};
    ASSERT_TRUE(g.root->process(inL.data(), inR.data(), outs, block, false));
    for (int i = block; i < block + 8; ++i) {
      ASSERT_EQ(l[static_cast<size_t>(i)], 7.0f);
      ASSERT_EQ(r[static_cast<size_t>(i)], 7.0f);
    }
    outL.insert(outL.end(), l.begin(), l.begin() + block);
    outR.insert(outR.end(), r.begin(), r.begin() + block);
  }
}

class ImpulseLatency : public ::testing::TestWithParam<int> {};

TEST_P(ImpulseLatency, ImpulseLeavesExactly128FramesLater) {
  const int block = GetParam();
  std::vector<float> outL, outR;
  const int left = 300, right = 451;
  runImpulse(block, left, right, 2200, outL, outR);
  ASSERT_GE(outL.size(), 2200u);
  for (size_t i = 0; i < outL.size(); ++i) {
    EXPECT_EQ(outL[i], i == static_cast<size_t>(left + 128) ? 1.0f : 0.0f) << "left frame " << i;
    EXPECT_EQ(outR[i], i == static_cast<size_t>(right + 128) ? 0.5f : 0.0f) << "right frame " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(HostBlockSizes, ImpulseLatency, ::testing::Values(1, 100, 128, 1024, 77));

TEST(CompoundProcess, HostCallsLongerThanTheBlockSizeAreSplitWithTheSameLatency) {
  RootGraph g(1, 2, 64);
  g.input->getStereoOutputs()[0]->connect(g.router->getStereoInputs()[0]);
  g.start();
  std::vector<float> inL(500, 0.0f), inR(500, 0.0f);
  inL[10] = 1.0f;
  inR[20] = -1.0f;
  auto out = g.run(inL, inR, 2);
  for (int i = 0; i < 500; ++i) {
    EXPECT_EQ(out[0][static_cast<size_t>(i)], i == 138 ? 1.0f : 0.0f) << i;
    EXPECT_EQ(out[1][static_cast<size_t>(i)], i == 148 ? -1.0f : 0.0f) << i;
  }
}

TEST(CompoundProcess, FirstCallOf100FramesHoldsFifoAndCarry) {
  RootGraph g(1, 2, 1024);
  g.input->getStereoOutputs()[0]->connect(g.router->getStereoInputs()[0]);
  g.start();
  std::vector<float> ramp(100);
  for (int i = 0; i < 100; ++i) ramp[static_cast<size_t>(i)] = static_cast<float>(i + 1);
  auto first = g.run(ramp, ramp, 2);
  for (float x : first[0]) EXPECT_EQ(x, 0.0f);  // the 128 prefilled zero frames come first
  auto second = g.run(ramp, ramp, 2);
  // 28 zero frames from the carry, then the first 72 input frames.
  for (int i = 0; i < 100; ++i)
    EXPECT_EQ(second[0][static_cast<size_t>(i)], i < 28 ? 0.0f : static_cast<float>(i - 27)) << i;
}

TEST(CompoundProcess, TwoRoutesOnOnePairAreSummedAndOtherPairsStaySilent) {
  RootGraph g(167, 4, 256, -1);  // MultiChannelOut4Stereo, no input module
  auto* router = static_cast<MultiChannelOut*>(g.router);
  auto* a = new gt::ConstSource(g.root.get(), 0.25f, -0.5f);
  auto* b = new gt::ConstSource(g.root.get(), 0.125f, 0.75f);
  g.root->addModule(a);
  g.root->addModule(b);
  a->out->connect(router->getStereoInputs()[0]);
  b->out->connect(router->getStereoInputs()[1]);
  router->getNumOuts()->selectText("2");
  router->syncRoutes();  // the routes' bound follows at the next slow tick
  router->getRoute(0)->selectText("Output 2");
  router->getRoute(1)->selectText("Output 2");
  g.start();
  const std::vector<float> zero(128, 0.0f);
  g.run(zero, zero, 4);  // the first block runs on the 128 prefilled frames
  auto out = g.run(zero, zero, 4);
  for (int i = 0; i < 128; ++i) {
    EXPECT_EQ(out[0][static_cast<size_t>(i)], 0.0f);
    EXPECT_EQ(out[1][static_cast<size_t>(i)], 0.0f);
    EXPECT_FLOAT_EQ(out[2][static_cast<size_t>(i)], 0.375f);
    EXPECT_FLOAT_EQ(out[3][static_cast<size_t>(i)], 0.25f);
  }
}

TEST(CompoundProcess, NumOutsBoundsTheRoutes) {
  RootGraph g(167, 4, 256, -1);
  auto* router = static_cast<MultiChannelOut*>(g.router);
  auto* a = new gt::ConstSource(g.root.get(), 0.25f, -0.5f);
  g.root->addModule(a);
  a->out->connect(router->getStereoInputs()[0]);
  // "Num Outs" stays at "1": a route to "Output 2" is held at "Output 1".
  router->getRoute(0)->selectText("Output 2");
  EXPECT_EQ(router->getRoute(0)->getSelectedText(), "Output 1");
  g.start();
  const std::vector<float> zero(128, 0.0f);
  g.run(zero, zero, 4);
  auto out = g.run(zero, zero, 4);
  EXPECT_FLOAT_EQ(out[0][5], 0.25f);
  EXPECT_FLOAT_EQ(out[1][5], -0.5f);
  EXPECT_EQ(out[2][5], 0.0f);
  EXPECT_EQ(router->getOutputChannelCount(), 2);
}

TEST(CompoundProcess, HostChannelsBeyondTheRouterStayCleared) {
  RootGraph g(1, 6, 256);  // two router channels, six host channels
  g.input->getStereoOutputs()[0]->connect(g.router->getStereoInputs()[0]);
  g.start();
  std::vector<float> one(128, 1.0f);
  g.run(one, one, 6);
  auto out = g.run(one, one, 6);
  EXPECT_EQ(out[0][0], 1.0f);
  EXPECT_EQ(out[1][0], 1.0f);
  for (int c = 2; c < 6; ++c)
    for (float x : out[static_cast<size_t>(c)]) EXPECT_EQ(x, 0.0f);
}

TEST(CompoundProcess, GraphWithoutRouterOrInputProcessesSilence) {
  for (int variant = 0; variant < 3; ++variant) {
    RootGraph g(variant == 1 ? -1 : 1, 2, 256, variant == 0 ? -1 : 0);
    if (variant == 2) g.root->removeModule(g.router);
    g.start();
    std::vector<float> one(200, 1.0f);
    for (int call = 0; call < 3; ++call) {
      auto out = g.run(one, one, 2);
      for (const auto& channel : out)
        for (float x : channel) ASSERT_EQ(x, 0.0f) << "variant " << variant;
    }
  }
}

TEST(CompoundProcess, BusyBypassesAndTheNextCallResetsTheGraph) {
  RootGraph g(1, 2, 256);
  g.input->getStereoOutputs()[0]->connect(g.router->getStereoInputs()[0]);
  auto* source = new gt::ConstSource(g.root.get(), 0.0f, 0.0f);
  g.root->addModule(source);
  g.start();
  GlobalClock* clock = g.root->getGlobalClock();
  clock->setRunning(true);
  std::vector<float> inL(64), inR(64);
  for (int i = 0; i < 64; ++i) {
    inL[static_cast<size_t>(i)] = 0.01f * static_cast<float>(i);
    inR[static_cast<size_t>(i)] = -0.02f * static_cast<float>(i);
  }
  g.root->setBusy(true);
  const int resetsBefore = source->resets;
  auto out = g.run(inL, inR, 2);
  EXPECT_EQ(out[0], inL);
  EXPECT_EQ(out[1], inR);
  EXPECT_EQ(clock->getSampleCount(), 64);
  EXPECT_EQ(source->resets, resetsBefore);

  // With no copy the outputs stay as the caller cleared them.
  std::vector<float> l(64, 0.0f), r(64, 0.0f);
  float* outs[2] = {l.data(), r.data()};
  g.root->process(inL.data(), inR.data(), outs, 64, true);
  EXPECT_EQ(l, std::vector<float>(64, 0.0f));

  g.root->setBusy(false);
  g.run(inL, inR, 2);
  EXPECT_EQ(source->resets, resetsBefore + 1);
  EXPECT_EQ(clock->getSampleCount(), 128);  // reset to 0, then one engine block
}

TEST(CompoundProcess, NullHostChannelsAreSkipped) {
  RootGraph g(1, 2, 64);
  g.input->getStereoOutputs()[0]->connect(g.router->getStereoInputs()[0]);
  g.start();
  std::vector<float> inL(200, 0.0f), inR(200, 0.0f), right(200, 0.0f);
  inL[5] = 1.0f;
  inR[5] = 0.5f;
  float* outs[2] = {nullptr, right.data()};
  ASSERT_TRUE(g.root->process(inL.data(), inR.data(), outs, 200, false));  // split in parts
  EXPECT_EQ(right[133], 0.5f);
  ASSERT_TRUE(g.root->process(inL.data(), inR.data(), outs, 50, false));
  ASSERT_TRUE(g.root->process(inL.data(), inR.data(), nullptr, 50, false));

  g.root->setBusy(true);
  std::fill(right.begin(), right.end(), 0.0f);
  ASSERT_TRUE(g.root->process(inL.data(), inR.data(), outs, 200, false));
  EXPECT_EQ(right, inR);
  g.root->setBusy(false);
}

// In the per-block list; the first block it runs stays inside until the graph is asked
// for, and notes whether the asking thread had already gone on by then.
class Gate : public ADspModule {
 public:
  explicit Gate(CompoundModule* root)
      : ADspModule(8, "gate", 44100, ModuleOwner(root), false), root_(root) {
    level = new ADspParam(this, "Level", 0.0f, 1.0f, 0.0f, true, false);
    addParam(level);
  }
  bool wantsBlockProcessing() const override { return true; }
  void processBlock(int) override {
    ++blocks;
    if (!holding) return;
    holding = false;
    inside = true;
    while (!root_->isBusy()) std::this_thread::yield();
    handedOverWhileInside = handedOver.load();
  }
  ADspParam* level;
  std::atomic<bool> inside{false};
  std::atomic<bool> handedOver{false};
  bool holding = true;
  bool handedOverWhileInside = true;
  int blocks = 0;

 private:
  CompoundModule* root_;
};

TEST(CompoundProcess, TakingTheGraphWaitsForTheAudioCallInsideThenEveryCallBypasses) {
  RootGraph g(1, 2, 256);
  g.input->getStereoOutputs()[0]->connect(g.router->getStereoInputs()[0]);
  auto* gate = new Gate(g.root.get());
  g.root->addModule(gate);
  g.start();
  std::thread editor([&] {
    while (!gate->inside) std::this_thread::yield();
    g.root->setBusy(true);
    gate->handedOver = true;
  });
  const std::vector<float> in(256, 0.25f);
  g.run(in, in, 2);
  editor.join();
  EXPECT_TRUE(gate->handedOver);
  EXPECT_FALSE(gate->handedOverWhileInside) << "the graph was taken while a call was inside";

  const int blocks = gate->blocks;
  const auto out = g.run(in, in, 2);
  EXPECT_EQ(gate->blocks, blocks);
  EXPECT_EQ(out[0], in);
  gate->level->learnMidiController(7);
  g.root->dispatchMidiEvent(0xB0, 7, 127, 0, 0);
  EXPECT_EQ(gate->level->getValue(), 0.0f) << "MIDI reached the graph while it was taken";
  g.root->setBusy(false);
  g.run(in, in, 2);
  EXPECT_GT(gate->blocks, blocks);
  g.root->dispatchMidiEvent(0xB0, 7, 127, 0, 0);
  EXPECT_EQ(gate->level->getValue(), 1.0f);
}

// Modules replaced over and over while another thread plays: under ASan a module freed
// under the audio thread would show.
TEST(CompoundProcess, ReplacingModulesWhileTheAudioThreadPlaysFreesNothingUnderIt) {
  RootGraph g(1, 2, 128);
  g.input->getStereoOutputs()[0]->connect(g.router->getStereoInputs()[0]);
  g.start();
  std::atomic<bool> stop{false};
  std::atomic<int> calls{0};
  std::thread audio([&] {
    const std::vector<float> in(128, 0.1f);
    while (!stop) {
      g.run(in, in, 2);
      ++calls;
    }
  });
  for (int round = 0; round < 200; ++round) {
    g.root->setBusy(true);
    for (ADspModule* m : std::vector<ADspModule*>(g.root->getChildren()))
      if (m != g.input && m != g.router) g.root->removeModule(m);
    auto* source = new gt::ConstSource(g.root.get(), 0.5f, -0.5f);
    g.root->addModule(source);
    source->out->connect(g.router->getStereoInputs()[0]);
    g.root->setBusy(false);
    const int seen = calls;
    while (calls == seen) std::this_thread::yield();  // at least one call per graph
  }
  stop = true;
  audio.join();
}

TEST(CompoundProcess, MonoInputModulePassesTheLeftChannelOnly) {
  RootGraph g(1, 2, 256, 175);
  gt::Recorder* rec = new gt::Recorder(g.root.get());
  g.root->addModule(rec);
  g.input->getMonoOutputs()[0]->connect(rec->in);
  g.start();
  std::vector<float> l(128, 0.25f), r(128, 0.75f);
  g.run(l, r, 2);
  ASSERT_EQ(rec->blocks.size(), 1u);
  g.run(l, r, 2);
  ASSERT_EQ(rec->blocks.size(), 2u);
  EXPECT_EQ(rec->blocks[1].left[0], 0.25f);
  EXPECT_FALSE(rec->blocks[1].silent);
}

TEST(CompoundProcess, OnlyTheFirstInputModuleReceivesTheInput) {
  RootGraph g(1, 2, 256);
  ADspModule* second = g.root->addModuleOfType(174);
  auto* rec = new gt::Recorder(g.root.get());
  g.root->addModule(rec);
  second->getStereoOutputs()[0]->connect(rec->inS);
  g.start();
  std::vector<float> one(300, 1.0f);
  g.run(one, one, 2);
  EXPECT_EQ(g.root->getInputModule(), g.input);
  EXPECT_TRUE(rec->blocks.empty());
}

// The search for the input module is not repeated every block; adding or removing a
// child must still bring the next call a new one.
TEST(CompoundProcess, InputModuleAddedOrReplacedAfterCallsWithoutOneIsFed) {
  RootGraph g(1, 2, 256, -1);
  g.start();
  const std::vector<float> one(256, 1.0f);
  const auto sounds = [&g, &one] {
    bool any = false;
    for (int call = 0; call < 3; ++call)
      for (const auto& channel : g.run(one, one, 2))
        for (float x : channel) any = any || x != 0.0f;
    return any;
  };
  EXPECT_FALSE(sounds());
  EXPECT_EQ(g.root->getInputModule(), nullptr);
  struct Case {
    int inputType;
    bool removeOldFirst;
  };
  ADspModule* input = nullptr;
  for (const Case& c : {Case{0, false}, Case{174, true}, Case{0, true}}) {
    if (c.removeOldFirst) {
      g.root->removeModule(input);
      EXPECT_FALSE(sounds()) << "type " << c.inputType;
    }
    input = g.root->addModuleOfType(c.inputType);
    ASSERT_NE(input, nullptr);
    input->getStereoOutputs()[0]->connect(g.router->getStereoInputs()[0]);
    EXPECT_TRUE(sounds()) << "type " << c.inputType;
    EXPECT_EQ(g.root->getInputModule(), input);
  }
}

// Host frames that came while the graph had no input module reach one added later as
// they reach an input module that was there all along: calls of uneven sizes, some too
// short for a whole block, then the input joins the router in both graphs.
TEST(CompoundProcess, FramesBeforeTheGraphHadAnInputReachItAsIfItHadOneAllAlong) {
  RootGraph late(1, 2, 512, -1), along(1, 2, 512, 0);
  late.start();
  along.start();
  int frame = 0;
  const auto call = [&frame](int frames) {
    std::vector<float> l(static_cast<size_t>(frames)), r(static_cast<size_t>(frames));
    for (int i = 0; i < frames; ++i, ++frame) {
      l[static_cast<size_t>(i)] = static_cast<float>(frame + 1);
      r[static_cast<size_t>(i)] = -0.5f * static_cast<float>(frame + 1);
    }
    return std::make_pair(l, r);
  };
  for (int frames : {100, 27, 1, 300, 5, 512, 128, 77}) {
    const auto [l, r] = call(frames);
    late.run(l, r, 2);
    along.run(l, r, 2);
  }
  late.input = late.root->addModuleOfType(0);
  ASSERT_NE(late.input, nullptr);
  for (RootGraph* g : {&late, &along}) {
    g->root->setBusy(true);
    g->input->getStereoOutputs()[0]->connect(g->router->getStereoInputs()[0]);
    g->root->setBusy(false);
  }
  bool sounded = false;
  for (int frames : {90, 1, 400, 128, 37}) {
    SCOPED_TRACE(frame);
    const auto [l, r] = call(frames);
    const auto a = late.run(l, r, 2);
    const auto b = along.run(l, r, 2);
    EXPECT_EQ(a, b);
    for (float x : b[1]) sounded = sounded || x != 0.0f;
  }
  EXPECT_TRUE(sounded);
}

}  // namespace compound_process_test
