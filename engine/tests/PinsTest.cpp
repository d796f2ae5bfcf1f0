/*
 * Checks how output pins push blocks, delay queries and mute flags into connected inputs and
 * parameters, and how the wiring between them changes. A test builds a root, hangs fixture modules
 * on it, connects their pins and then sends. The call runs down the chain, and the smallest answer
 * comes back up as its result. Call counts, event lists and mute flags on the receiving side show
 * what was reached. Mono and stereo pins are held to the same rules in several tests.
 */
#include "KernelFixtures.h"

#include "engine/kernel/Terminator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace pins_test {

using namespace kt;

// One row of the table; an empty answers list means that the output has no connection at all.
struct PushCase {
  const char* what;
  std::vector<int32_t> answers;  // one connected input per answer
  int32_t expected;
};

class PushResult : public ::testing::TestWithParam<PushCase> {};

TEST_P(PushResult, IsTheUnsignedMinimumOrMinusOne) {
  TestRoot root;
  Probe source(&root);
  // Targets are held by pointer because the vector may grow after an input is connected, and the
  // pins must not move with it.
  std::vector<std::unique_ptr<Probe>> targets;
  for (int32_t answer : GetParam().answers) {
    targets.push_back(std::make_unique<Probe>(&root, answer));
    source.out->connect(targets.back()->in);
  }
  const float block[128] = {};
  EXPECT_EQ(source.out->send(block, 128, 0, false), GetParam().expected);
  // A target is called once whatever it answers, so a low answer does not end the push early.
  for (auto& target : targets) EXPECT_EQ(target->calls, 1);
}

// The minimum starts at 1000000 and answers are compared as unsigned numbers. So -1 counts as
// 4294967295 and loses to 7, and 1000001 never gets below the start. A minimum still at 1000000
// after the push is returned as -1, which makes 999999 the largest answer that can come through.
INSTANTIATE_TEST_SUITE_P(
    Cases, PushResult,
    ::testing::Values(PushCase{"nothing connected", {}, -1},
                      PushCase{"smallest wins", {5, 1000001}, 5},
                      PushCase{"all at the start value", {1000000, 1000000}, -1},
                      PushCase{"above the start value", {1000001}, -1},
                      PushCase{"minus one counts as largest", {-1, 7}, 7},
                      PushCase{"only minus one", {-1}, -1},
                      PushCase{"zero", {3, 0}, 0},
                      PushCase{"just below the start", {999999}, 999999}));

TEST(Push, StereoOutputKeepsTheSameMinimum) {
  TestRoot root;
  Probe source(&root), a(&root, 12), b(&root, -1);
  // Null buffers are allowed here because the last argument marks the block as silent.
  EXPECT_EQ(source.outS->send(nullptr, nullptr, 128, 0, true), -1);
  source.outS->connect(a.inS);
  source.outS->connect(b.inS);
  EXPECT_EQ(source.outS->send(nullptr, nullptr, 128, 0, true), 12);
}

TEST(Push, ParametersGetTagZeroAndDoNotChangeTheResult) {
  TestRoot root;
  Probe source(&root), target(&root, 9);
  auto* param = new ADspParam(&target, "Gain", -10.0f, 10.0f, 1.0f, true, false);
  target.addParam(param);

  source.out->connectParam(param);
  float block[128];
  for (int i = 0; i < 128; ++i) block[i] = static_cast<float>(i) * 0.01f;
  EXPECT_EQ(source.out->send(block, 128, 33, false), -1);  // a parameter alone answers nothing

  source.out->connect(target.in);
  EXPECT_EQ(source.out->send(block, 128, 33, false), 9);
  EXPECT_EQ(target.lastTag, 33);
  EXPECT_FLOAT_EQ(param->valueAt(100), 1.0f);
  // The parameter was connected before the input, yet it is listed second: the order follows the
  // kind of connection, not the time it was made.
  ASSERT_EQ(source.out->getConnectedInputs().size(), 2u);
  EXPECT_EQ(source.out->getConnectedInputs()[0], target.in);  // inputs first, then parameters
  EXPECT_EQ(source.out->getConnectedInputs()[1], param);
}

// Each step connects or disconnects one target; after it a push reaches exactly the
// connected ones and answers the smallest of their answers.
TEST(Push, ReachesExactlyTheConnectedInputsThroughEveryChange) {
  struct Step {
    int target;  // index into the targets
    bool connect;
    std::vector<int> reached;
    int32_t expected;
  };
  // The answers are 5, 3 and 8, so with targets 0 and 1 connected the result is 3, and with target
  // 2 alone it is 8. The sixth step empties the output and the last one connects to it again, so
  // an emptied output must still be usable.
  const std::vector<Step> steps{{0, true, {0}, 5},        {1, true, {0, 1}, 3},
                                {0, false, {1}, 3},       {2, true, {1, 2}, 3},
                                {1, false, {2}, 8},       {2, false, {}, -1},
                                {1, true, {1}, 3}};
  for (const bool stereo : {false, true}) {
    SCOPED_TRACE(stereo ? "stereo" : "mono");
    // Both passes build their own modules, so no connection from the mono pass is left in the
    // stereo one.
    TestRoot root;
    Probe source(&root), a(&root, 5), b(&root, 3), c(&root, 8);
    Probe* targets[] = {&a, &b, &c};
    const float block[128] = {};
    for (size_t n = 0; n < steps.size(); ++n) {
      SCOPED_TRACE("step " + std::to_string(n));
      const Step& step = steps[n];
      Probe* target = targets[step.target];
      if (step.connect) {
        if (stereo)
          source.outS->connect(target->inS);
        else
          source.out->connect(target->in);
      } else if (stereo) {
        // The cut is made at the input, and the output has to drop its entry as a result.
        target->inS->disconnect();
      } else {
        target->in->disconnect();
      }
      int before[3];
      // The call counters run on through all steps, so the check below uses the difference made by
      // this one push.
      for (int k = 0; k < 3; ++k) before[k] = targets[k]->calls;
      const int32_t result = stereo ? source.outS->send(block, block, 128, 0, false)
                                    : source.out->send(block, 128, 0, false);
      EXPECT_EQ(result, step.expected);
      for (int k = 0; k < 3; ++k) {
        const bool reached = std::find(step.reached.begin(), step.reached.end(), k) != step.reached.end();
        EXPECT_EQ(targets[k]->calls - before[k], reached ? 1 : 0) << "target " << k;
      }
    }
  }
}

TEST(Push, AParameterBesideOneInputIsStillFed) {
  TestRoot root;
  Probe source(&root), target(&root, 6);
  auto* param = new ADspParam(&target, "Gain", -10.0f, 10.0f, 1.0f, true, false);
  target.addParam(param);
  source.out->connect(target.in);
  source.out->connectParam(param);
  float block[128];
  // 2.5 differs from the parameter's own value of 1.0, so reading it back shows that the block
  // arrived.
  for (float& x : block) x = 2.5f;
  EXPECT_EQ(source.out->send(block, 128, 11, false), 6);
  EXPECT_EQ(target.calls, 1);
  EXPECT_FLOAT_EQ(param->valueAt(100), 2.5f);

  param->disconnect();  // one input again
  for (float& x : block) x = -1.5f;
  EXPECT_EQ(source.out->send(block, 128, 11, false), 6);
  EXPECT_EQ(target.calls, 2);
  EXPECT_FLOAT_EQ(param->valueAt(100), 1.0f);  // its own value, not the block
}

// Silence is passed on as a flag next to null pointers, so a module in the chain must test the
// flag before it touches a buffer.
TEST(Push, SilentChainNeverReadsItsNullBuffers) {
  TestRoot root;
  Probe source(&root);
  Terminator terminator(Terminator::kInputTypeId, "Audio In", 44100.0, true, &root);
  Stage stage(&root);
  Sink sink(&root);
  source.out->connect(terminator.getMonoIn());
  terminator.getMonoOut()->connect(stage.in);
  stage.out->connect(sink.in);
  source.outS->connect(stage.inS);
  stage.outS->connect(sink.inS);

  EXPECT_EQ(source.out->send(nullptr, 128, 0, true), 0);
  EXPECT_EQ(source.outS->send(nullptr, nullptr, 128, 0, true), 0);
  // One silent block for each of the two sends, mono and stereo, which end in the same sink.
  EXPECT_EQ(sink.silentBlocks, 2);
  EXPECT_EQ(sink.soundingBlocks, 0);

  float block[128];
  for (float& x : block) x = 1.0f;
  source.out->send(block, 128, 0, false);
  EXPECT_EQ(sink.soundingBlocks, 1);
  // 128 samples of 1.0 halved give 128 * 0.5 = 64; the silent blocks before added nothing to the
  // sum.
  EXPECT_DOUBLE_EQ(sink.sum, 64.0);  // halved once by the stage
}

TEST(Push, ZeroFrameCallsReturnTheSmallestPathDelay) {
  TestRoot root;
  Probe source(&root), deadEnd(&root, -1);
  Stage longPath(&root, 10), first(&root, 3), second(&root, 4);
  Sink sinkA(&root), sinkB(&root);
  source.out->connect(longPath.in);
  longPath.out->connect(sinkA.in);
  source.out->connect(first.in);
  first.out->connect(second.in);
  second.out->connect(sinkB.in);
  source.out->connect(deadEnd.in);

  // With zero frames a send only asks for the delay. The paths give 10 and 3 + 4 = 7, and the dead
  // end's -1 counts as largest, so the answer is 7. The third argument is the delay gathered so
  // far, hence 100 + 7 = 107 below.
  EXPECT_EQ(source.out->send(nullptr, 0, 0, false), 7);
  EXPECT_EQ(source.out->send(nullptr, 0, 100, false), 107);
  EXPECT_EQ(sinkA.soundingBlocks + sinkA.silentBlocks, 0);  // a delay query carries no audio
}

TEST(Wiring, ReconnectingAnInputMovesIt) {
  TestRoot root;
  Probe oldSource(&root), newSource(&root), target(&root, 4);
  oldSource.out->connect(target.in);
  // An input has one source at most, so this connect first takes it off the old output; that is
  // the "disconnected" between the two "connected" events.
  newSource.out->connect(target.in);

  EXPECT_EQ(target.in->getSource(), newSource.out);
  EXPECT_EQ(target.events, (std::vector<std::string>{"connected", "disconnected", "connected"}));
  EXPECT_EQ(oldSource.out->getInputConnectionCount(), 0u);
  EXPECT_TRUE(oldSource.out->getConnectedInputs().empty());
  EXPECT_EQ(oldSource.out->send(nullptr, 128, 0, true), -1);
  EXPECT_EQ(newSource.out->send(nullptr, 128, 0, true), 4);
  EXPECT_EQ(target.calls, 1);

  // The stereo form moves the same way.
  oldSource.outS->connect(target.inS);
  newSource.outS->connect(target.inS);
  EXPECT_EQ(target.inS->getSource(), newSource.outS);
  EXPECT_EQ(oldSource.outS->getInputConnectionCount(), 0u);
}

TEST(Wiring, ConnectingTheSameInputTwiceLeavesOneEntry) {
  TestRoot root;
  Probe source(&root), target(&root);
  source.out->connect(target.in);
  source.out->connect(target.in);
  EXPECT_EQ(source.out->getInputConnectionCount(), 1u);
  ASSERT_EQ(source.out->getConnectedInputs().size(), 1u);
  source.out->send(nullptr, 128, 0, true);
  // A second entry for the same input would deliver the block twice.
  EXPECT_EQ(target.calls, 1);
}

TEST(Wiring, AParameterGivenAsAnInputIsWiredAsAParameter) {
  TestRoot root;
  Probe source(&root), target(&root);
  auto* param = new ADspParam(&target, "Gain", 0.0f, 1.0f, 0.5f, true, false);
  target.addParam(param);
  // connect looks at what it is given and puts a parameter in the parameter list, so the two
  // connection counts stay apart.
  source.out->connect(param);
  EXPECT_EQ(source.out->getInputConnectionCount(), 0u);
  EXPECT_EQ(source.out->getParamConnectionCount(), 1u);
  EXPECT_TRUE(target.events.empty());  // a parameter's connect does not report inputConnected
  param->disconnect();
  // The events are not symmetrical: the module hears of the parameter's disconnect although it
  // never heard of the connect.
  EXPECT_EQ(target.events, (std::vector<std::string>{"disconnected"}));
  EXPECT_EQ(source.out->getParamConnectionCount(), 0u);
}

TEST(Wiring, DeletingAModuleDisconnectsBothSides) {
  TestRoot root;
  Probe upstream(&root), downstream(&root);
  auto middle = std::make_unique<Probe>(&root);
  Recorder recorder;
  middle->addObserver(&recorder);
  upstream.out->connect(middle->in);
  middle->out->connect(downstream.in);
  auto* param = new ADspParam(&downstream, "Gain", 0.0f, 1.0f, 0.5f, true, false);
  downstream.addParam(param);
  middle->out->connectParam(param);

  // Deleting the module here, while the recorder still lives, lets the Destroyed notice be
  // recorded; cutting the pins adds no other code.
  middle.reset();
  EXPECT_EQ(recorder.codes, (std::vector<int>{NotifyCode::Destroyed}));
  EXPECT_EQ(upstream.out->getInputConnectionCount(), 0u);
  // The output upstream must have forgotten the deleted input, or this push would run into freed
  // memory.
  EXPECT_EQ(upstream.out->send(nullptr, 128, 0, true), -1);
  EXPECT_FALSE(downstream.in->isConnected());
  EXPECT_FALSE(param->isSignalConnected());
}

TEST(Wiring, MuteFlagTravelsThroughPlainModules) {
  TestRoot root;
  Probe source(&root), end(&root);
  Stage stage(&root);
  source.out->connect(stage.in);
  // The stage is entered through its mono input and left through its stereo output, so the flag
  // has to cross from one kind of pin to the other.
  stage.outS->connect(end.inS);
  source.out->propagateFlag(true);
  EXPECT_TRUE(stage.in->isMuted());
  EXPECT_TRUE(end.inS->isMuted());
  source.out->propagateFlag(false);
  EXPECT_FALSE(end.inS->isMuted());
}

// A module hears once that it fell silent: when all its outputs are flagged muted while
// every connected input is; an input that still plays keeps it going.
class CountingStage : public Stage {
 public:
  using Stage::Stage;
  // Counts the calls, so the tests can tell one notice from a repeated one.
  void silenced() override { ++silences; }
  int silences = 0;
};

TEST(Wiring, AModuleIsSilencedOnceWhenItsOutputsAndInputsAreAllMuted) {
  TestRoot root;
  Probe mono(&root), stereo(&root);
  CountingStage stage(&root), next(&root);
  mono.out->connect(stage.in);
  stereo.outS->connect(stage.inS);
  stage.outS->connect(next.inS);

  mono.out->propagateFlag(true);  // the outputs follow, the stereo input still plays
  // The outputs are flagged as soon as one input is muted, so a muted output alone does not mean
  // that the module has fallen silent.
  EXPECT_TRUE(stage.out->isMuted());
  EXPECT_TRUE(stage.outS->isMuted());
  EXPECT_EQ(stage.silences, 0);
  EXPECT_EQ(next.silences, 1) << "its one input is muted";

  stereo.outS->propagateFlag(true);
  EXPECT_EQ(stage.silences, 1);
  mono.out->propagateFlag(true);  // nothing changes
  EXPECT_EQ(stage.silences, 1);
  EXPECT_EQ(next.silences, 1);

  // Unmuting one input clears the outputs and arms the notice again, so the next mute brings both
  // counts from 1 to 2.
  mono.out->propagateFlag(false);
  EXPECT_FALSE(stage.outS->isMuted());
  mono.out->propagateFlag(true);
  EXPECT_EQ(stage.silences, 2);
  EXPECT_EQ(next.silences, 2);

  // A disconnected input counts for nothing.
  stereo.outS->propagateFlag(false);
  // The stereo input is cut while it is unmuted. If it still counted as playing, the mute below
  // would leave the count at 2.
  stage.inS->disconnect();
  mono.out->propagateFlag(false);
  mono.out->propagateFlag(true);
  EXPECT_EQ(stage.silences, 3);
}

// A push runs through every module it enters on one stack, so a ring would never end.
TEST(Wiring, ConnectionsThatWouldCloseALoopAreRefused) {
  TestRoot root;
  Probe source(&root);
  Stage a(&root), b(&root), c(&root);
  Sink sink(&root);
  source.out->connect(a.in);
  EXPECT_TRUE(a.out->connect(b.in));
  EXPECT_TRUE(b.out->connect(c.in));
  EXPECT_TRUE(a.out->connect(c.in));  // a second path is no loop
  EXPECT_TRUE(c.outS->connect(sink.inS));

  EXPECT_FALSE(a.out->connect(a.in));    // onto itself
  EXPECT_FALSE(c.out->connect(a.in));    // a ring of three
  EXPECT_FALSE(b.outS->connect(a.inS));  // stereo back into a mono chain
  EXPECT_FALSE(c.outS->connect(c.inS));
  // The loop test has to come before the input leaves its old source, since an accepted connect
  // would have moved it.
  EXPECT_EQ(a.in->getSource(), source.out) << "a refused connection moves nothing";
  EXPECT_FALSE(a.inS->isConnected());
  // The output side must stay untouched as well, with no entry left from the refused attempts.
  EXPECT_TRUE(c.out->getPushedInputs().empty());

  float block[128];
  for (float& x : block) x = 1.0f;
  // Both the push and the mute flag walk through the connections, so a ring let in above would
  // show here as a call that does not return.
  source.out->send(block, 128, 0, false);
  source.out->propagateFlag(true);
  EXPECT_TRUE(c.in->isMuted());

  // Once the ring is open the same connection is allowed.
  b.in->disconnect();
  // With both inputs cut, a no longer reaches c, so c may feed a. That in turn makes the opposite
  // connection the one that closes a loop.
  c.in->disconnect();
  EXPECT_TRUE(c.out->connect(a.in));
  EXPECT_FALSE(a.out->connect(c.in));
}

TEST(TerminatorModule, PassesBlocksThroughAndPublishesTheOuterPin) {
  TestRoot root;
  Terminator in(Terminator::kInputTypeId, "Audio In", 44100.7, true, &root);
  Terminator out(Terminator::kOutputTypeId, "Audio Out", 44100.0, false, &root);
  EXPECT_EQ(in.getHelpText(), "Terminator");
  EXPECT_EQ(out.getHelpText(), "TerminatorA");
  // The fraction is dropped, not rounded: 44100.7 becomes 44100, not 44101.
  EXPECT_EQ(in.getSampleRate(), 44100.0);
  // Only the pin facing outwards is published: the input of an input terminator, the output of an
  // output terminator.
  EXPECT_TRUE(in.getMonoIn()->isPublished());
  EXPECT_FALSE(in.getMonoOut()->isPublished());
  EXPECT_TRUE(out.getMonoOut()->isPublished());
  EXPECT_TRUE(in.isInputTerminator());
  EXPECT_FALSE(out.isInputTerminator());
  EXPECT_EQ(in.findParam("IsInput"), in.getIsInputParam());

  Probe target(&root, 21);
  in.getMonoOut()->connect(target.in);
  const float block[128] = {};
  EXPECT_EQ(in.getMonoIn()->receive(block, 128), 21);
  // The same pointer arrives, so the terminator hands the block on without copying it.
  EXPECT_EQ(target.lastBuffer, block);
}

}  // namespace pins_test
