#include "modules/Recorder.h"

#include "modules/tests/UtilityTestKit.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace recorder_test {

class RecorderFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    src.out->connect(rec.getMonoInputs()[0]);
    rec.getMonoOutputs()[0]->connect(cap.in);
  }
  void set(const char* name, float v) { rec.findParam(name)->setValue(v, 1); }
  // A "Seconds" change takes effect once an idle call made the buffer and a tick took it.
  void makeBuffer(float seconds) {
    set("Seconds", seconds);
    rec.onTimer();
    rec.tick(128);
  }
  static std::vector<float> blockAt(int b) {
    std::vector<float> x(128);
    for (int i = 0; i < 128; ++i) x[i] = static_cast<float>(b * 128 + i) * 1e-5f;
    return x;
  }
  // A buffer of a second, playing, armed and recording from the next block on.
  void startRecording() {
    makeBuffer(1);
    set("Play", 1);
    set("Arm", 1);
    set("Record", 1);
    rec.tick(128);
  }
  void recordBlocks(int blocks) {
    for (int b = 0; b < blocks; ++b) {
      const std::vector<float> x = blockAt(b);
      src.out->send(x.data(), 128, 0, false);
    }
  }

  ut::Root root;
  Recorder rec{184, "Recorder", 44100.0, &root};
  ut::Feeder src{&root};
  ut::Capture cap{&root};
};

TEST_F(RecorderFixture, InertUntilABufferIsMade) {
  set("Play", 1);
  set("Arm", 1);
  set("Record", 1);
  rec.tick(128);
  recordBlocks(1);
  rec.processBlock(128);
  EXPECT_TRUE(cap.blocks.empty());
  EXPECT_FALSE(rec.hasBuffer());
  set("Seconds", 1);
  rec.tick(128);
  EXPECT_FALSE(rec.hasBuffer());  // made by the next idle call, never on the audio thread
  rec.onTimer();
  rec.tick(128);
  EXPECT_EQ(rec.getLength(), 44100u);
}

TEST_F(RecorderFixture, RecordsUntilTheNextBlockWouldPassTheEndThenPlaysBack) {
  startRecording();
  recordBlocks(345);
  EXPECT_EQ(cap.blocks.size(), 344u);  // 344 * 128 = 44032; the next block would pass 44100
  EXPECT_EQ(rec.getPosition(), 44032.0);
  EXPECT_NEAR(rec.findParam("Position")->getValue(), 44032.0f / 44100.0f, 1e-6);

  cap.blocks.clear();
  set("Record", 0);
  set("Direction", 1);
  set("Position", 0);
  rec.tick(128);
  for (int b = 0; b < 345; ++b) rec.processBlock(128);
  ASSERT_EQ(cap.blocks.size(), 344u);
  for (int b = 0; b < 344; b += 43) EXPECT_EQ(cap.blocks[static_cast<size_t>(b)].left, blockAt(b)) << b;
  EXPECT_EQ(rec.findParam("Play")->getValue(), 0.0f);  // reaching the end stops playback
  rec.processBlock(128);
  EXPECT_EQ(cap.blocks.size(), 344u);
}

// A reset (the plug-in switched off and on) keeps the recording and starts the position
// over: playback forwards then starts at the recording's first frame.
TEST_F(RecorderFixture, AResetKeepsTheRecordingAndPlaysItFromTheStart) {
  startRecording();
  recordBlocks(20);
  ASSERT_EQ(rec.getPosition(), 20.0 * 128);
  set("Record", 0);
  set("Direction", 1);
  rec.tick(128);
  rec.reset();
  EXPECT_EQ(rec.getPosition(), 0.0);
  rec.tick(128);
  cap.blocks.clear();
  for (int b = 0; b < 3; ++b) rec.processBlock(128);
  ASSERT_EQ(cap.blocks.size(), 3u);
  for (int b = 0; b < 3; ++b) EXPECT_EQ(cap.blocks[static_cast<size_t>(b)].left, blockAt(b)) << b;
}

TEST_F(RecorderFixture, BackwardsAndHalfSpeedPlayback) {
  startRecording();
  recordBlocks(20);
  set("Record", 0);  // not recording: plays instead
  set("Position", 1000.0f / 44100.0f);
  rec.tick(128);
  cap.blocks.clear();
  rec.processBlock(128);  // Direction 0: backwards
  ASSERT_EQ(cap.blocks.size(), 1u);
  EXPECT_FLOAT_EQ(cap.blocks[0].left[0], 1000e-5f);
  EXPECT_FLOAT_EQ(cap.blocks[0].left[1], 999e-5f);
  EXPECT_FLOAT_EQ(cap.blocks[0].left[127], 873e-5f);

  set("Direction", 1);
  set("Speed", 0.5f);
  set("Position", 200.0f / 44100.0f);
  rec.tick(128);
  rec.processBlock(128);
  const std::vector<float>& half = cap.blocks[1].left;
  EXPECT_FLOAT_EQ(half[0], 200e-5f);
  EXPECT_FLOAT_EQ(half[1], 200.5e-5f);
  EXPECT_FLOAT_EQ(half[2], 201e-5f);
}

TEST_F(RecorderFixture, FastPlaybackNearTheEndsStaysInsideTheBuffer) {
  makeBuffer(1);
  set("Play", 1);
  set("Direction", 1);
  set("Speed", 2.0f);
  set("Position", 44000.0f / 44100.0f);
  rec.tick(128);
  rec.processBlock(128);  // 128 frames at speed 2 would run past the end: stops instead
  EXPECT_TRUE(cap.blocks.empty());
  EXPECT_EQ(rec.findParam("Play")->getValue(), 0.0f);

  set("Play", 1);
  set("Direction", 0);
  set("Position", 1.0f);  // the very end: backwards reads start at the last sample
  rec.tick(128);
  for (int b = 0; b < 200; ++b) rec.processBlock(128);
  EXPECT_FALSE(cap.blocks.empty());
  EXPECT_GE(rec.getPosition(), 0.0);
  EXPECT_LE(rec.getPosition(), 44100.0);
}

TEST_F(RecorderFixture, SecondsChangeReplacesTheBufferAndTheCapHolds) {
  startRecording();
  recordBlocks(4);
  makeBuffer(2);
  EXPECT_EQ(rec.getLength(), 88200u);
  EXPECT_EQ(rec.getPosition(), 0.0);
  EXPECT_EQ(rec.data()[5], 0.0f);
  rec.onTimer();  // frees the retired buffer

  EXPECT_EQ(rec.lengthForSeconds(3600), 600u * 44100u);
  EXPECT_EQ(rec.lengthForSeconds(0), 0u);
  set("Record", 0);
  makeBuffer(0);
  EXPECT_TRUE(rec.hasBuffer());
  EXPECT_EQ(rec.getLength(), 0u);
  rec.processBlock(128);
  EXPECT_EQ(rec.findParam("Play")->getValue(), 0.0f);
}

TEST(RecorderTest, CapLimitsLongBuffersAtHighRates) {
  ut::Root root(96000);
  Recorder rec(184, "Recorder", 96000.0, &root);
  EXPECT_EQ(rec.lengthForSeconds(3600), Recorder::kMaxSamples);
  EXPECT_EQ(rec.lengthForSeconds(10), 960000u);
}

TEST_F(RecorderFixture, BufferSwapsWhileTheAudioThreadRuns) {
  startRecording();
  std::atomic<bool> done{false};
  std::thread audio([&] {
    const std::vector<float> x(128, 0.25f);
    while (!done.load()) {
      rec.tick(128);
      src.out->send(x.data(), 128, 0, false);
      rec.processBlock(128);
    }
  });
  for (int i = 0; i < 300; ++i) {
    rec.findParam("Seconds")->setValue(static_cast<float>(1 + i % 3), 1);
    rec.onTimer();
    std::this_thread::yield();
  }
  done.store(true);
  audio.join();
  // AddressSanitizer reports any use of a freed buffer; the last request wins.
  rec.onTimer();
  rec.tick(128);
  EXPECT_EQ(rec.getLength(), 44100u * static_cast<uint32_t>(1 + 299 % 3));
}

}  // namespace recorder_test
