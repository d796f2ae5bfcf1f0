/*
 * Checks a step sequencer whose output holds the value of the current step for a whole block. The
 * step is the elapsed sample count divided by the step length, truncated and wrapped at the number
 * of steps, counted from the global clock or from the last trigger. The fixture sets the clock,
 * processes one block and reads the last captured sample. A tick has to come first, because the
 * step length is 0 until then.
 */
#include "modules/StepSeq.h"

#include "modules/tests/UtilityTestKit.h"

#include <gtest/gtest.h>

namespace step_seq_test {

class StepSeqFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    seq.getMonoOutputs()[0]->connect(cap.in);
    clock().setRunning(true);
    seq.tick(128);  // StepTime 100 ms: 4410 samples
  }
  GlobalClock& clock() { return root.engine().getGlobalClock(); }
  // The reset makes the position absolute, so successive calls do not add up.
  void clockAt(int samples) {
    clock().reset();
    clock().advance(samples);
  }
  float outputAt(int samples) {
    clockAt(samples);
    seq.processBlock(128);
    return cap.blocks.back().left.back();
  }

  ut::Root root;
  StepSeq seq{136, "8 Step Sequencer", 44100.0, &root, 8};
  ut::Feeder trig{&root};
  ut::Capture cap{&root};
};

TEST_F(StepSeqFixture, FollowsTheGlobalClock) {
  EXPECT_FLOAT_EQ(seq.getStepLength(), 4410.0f);
  // For example, 30000 / 4410 = 6.8 gives index 6, and 35280 / 4410 = 8 wraps to 0. The case 35279
  // stays last because the checks after the loop expect its value, 7, in the final block.
  const int cases[][2] = {{0, 0}, {4409, 0}, {4410, 1}, {30000, 6}, {35280, 0}, {35279, 7}};
  for (const auto& c : cases) EXPECT_EQ(outputAt(c[0]), static_cast<float>(c[1])) << c[0];
  EXPECT_EQ(cap.blocks.back().frames, 128);
  for (float v : cap.blocks.back().left) EXPECT_EQ(v, 7.0f);  // constant within the block
}

// At sample 30000 the index is 6, which is "Step 7". The value 5000 is held at the upper limit of
// 1000.
TEST_F(StepSeqFixture, StepValuesAreTheOutput) {
  seq.findParam("Step 7")->setValue(-3.5f, 1);
  EXPECT_EQ(outputAt(30000), -3.5f);
  seq.findParam("Step 7")->setValue(5000.0f, 1);
  EXPECT_EQ(outputAt(30000), 1000.0f);
}

TEST_F(StepSeqFixture, ARisingTriggerRestartsAtStepOne) {
  trig.out->connect(seq.getMonoInputs()[0]);
  // 88200 is 20 steps, which would be index 4 by the clock alone, so a later 0 can only come from
  // the trigger. The input rises at frame 37, giving a trigger time of 88200 + 37 = 88237.
  clockAt(88200);
  std::vector<float> x(128, 0.0f);
  for (int i = 37; i < 128; ++i) x[i] = 1.0f;
  EXPECT_EQ(trig.out->send(x.data(), 128, 0, false), 0);
  EXPECT_EQ(seq.getTriggerTime(), 88237.0);
  EXPECT_EQ(outputAt(88328), 0.0f);            // 91 / 4410 truncates to step 1
  EXPECT_EQ(outputAt(88237 + 4410 * 3), 3.0f);

  // Held high: no new trigger until the input falls to or below the level.
  clockAt(100000);
  trig.out->send(x.data(), 128, 0, false);
  EXPECT_EQ(seq.getTriggerTime(), 88237.0);
  // Exactly 0.5 already releases the latch, so the next rise is accepted at 100000 + 37.
  std::vector<float> low(128, 0.5f);
  trig.out->send(low.data(), 128, 0, false);
  EXPECT_FALSE(seq.isTriggerLatched());
  trig.out->send(x.data(), 128, 0, false);
  EXPECT_EQ(seq.getTriggerTime(), 100037.0);
  EXPECT_EQ(trig.out->send(nullptr, 128, 9, true), 9);  // silence returns the argument
}

TEST_F(StepSeqFixture, UnconnectedTriggerIsIgnored) {
  trig.out->connect(seq.getMonoInputs()[0]);
  clockAt(88200);
  std::vector<float> x(128, 1.0f);
  trig.out->send(x.data(), 128, 0, false);
  seq.getMonoInputs()[0]->disconnect();
  // With the pin disconnected the clock counts again: 88328 / 4410 = 20, and 20 % 8 = 4. Counting
  // from the trigger at 88200 would give 0.
  EXPECT_EQ(outputAt(88328), static_cast<float>((88328 / 4410) % 8));
}

TEST_F(StepSeqFixture, OutOfRangeQuotientsGiveStepOne) {
  seq.reset();  // step length 0 until the next tick
  EXPECT_EQ(seq.stepIndexAt(0.0), 0);       // 0 / 0
  EXPECT_EQ(seq.stepIndexAt(30000.0), 0);   // x / 0
  EXPECT_EQ(outputAt(30000), 0.0f);
  seq.findParam("StepTime")->setValue(0.0f, 1);  // held at the limit 0.1 ms
  seq.tick(128);
  EXPECT_FLOAT_EQ(seq.getStepLength(), 4.41f);
  // 1e12 / 4.41 is about 2.3e11, too large for a 32-bit integer, so the index falls back to 0.
  EXPECT_EQ(seq.stepIndexAt(1e12), 0);      // beyond int32
  EXPECT_EQ(seq.stepIndexAt(44.1), 10 % 8);
}

TEST(StepSeqTest, SixteenAndThirtyTwoSteps) {
  ut::Root root;
  StepSeq seq16(137, "16 Step Sequencer", 44100.0, &root, 16);
  StepSeq seq32(138, "32 Step Sequencer", 44100.0, &root, 32);
  // Each sequencer has one parameter per step plus two more.
  EXPECT_EQ(seq16.getParamList().size(), 18u);
  EXPECT_EQ(seq32.getParamList().size(), 34u);
  EXPECT_EQ(seq32.findParam("Step 32")->getValue(), 31.0f);
  EXPECT_EQ(seq32.findParam("Step 32")->getHelpText(), "StepSeqA");
  seq16.tick(128);
  // 17 whole steps wrap at 16 to index 1.
  EXPECT_EQ(seq16.stepIndexAt(4410.0 * 17), 1);
}

}  // namespace step_seq_test
