// The default content's upper style player through the real library in the test host, at
// every place in the engine's parameter cycle (eight 128-frame blocks): it starts in the
// block in which the host's transport starts, from the host's position, at every block size;
// a run, stop, fill or variation asked for by a note of any length or by a host value of one
// block acts; All Sound Off cuts the style's voices at once.
#include "engine/Platform.h"
#include "plugin/KzoContract.h"
#include "plugin/RegistrySettings.h"
#include "plugin/tests/DllTestSupport.h"
#include "plugin/tests/KzoInstanceSupport.h"
#include "tools/kzohost/KzoHost.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

namespace style_timing_dll_test {

constexpr int kRate = 44100;
constexpr int kSecond = 344 * 128;         // about a second, in whole engine blocks
constexpr int kCycle = 8 * 128;            // frames of one parameter cycle
constexpr double kBarFrames = 4 * 22050.0;  // 4/4 at 120 beats a minute
constexpr float kQuiet = 1e-4f;            // below any drum of a style; above a reverb's last tail
constexpr float kDownbeat = 0.3f;          // kick and hat on beat 1 peak about 0.4

class StyleTimingDllTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::deleteRegistryKey(kRhyvexSettingsKey);
    ASSERT_TRUE(storeInstallDir(windowsPath(RX_CONTENT_DIR)));
  }
  void TearDown() override {
    timer_.forget();
    host_.unload();
    platform::deleteRegistryKey(kRhyvexSettingsKey);
  }

  // A fresh instance on program 0 (the upper player armed to the transport), its kits and
  // styles loaded, the transport stopped.
  bool open(int block) {
    timer_.forget();
    host_.unload();
    frames_ = 0;
    if (!openInstance(host_, RX_RHYVEX_DLL, kRate, block)) return false;
    host_.dispatch(kzo::op::Switch, 0, 1);
    if (!timer_.find()) {
      ADD_FAILURE() << "the plug-in's timer did not tick within 30 s";
      return false;
    }
    settle();
    return true;
  }
  // Frames in the host's blocks, counted from the switch-on.
  void run(int frames) {
    std::vector<ChannelStats> stats;
    host_.process(frames, stats);
    frames_ += frames;
    lastPeak_ = 0.0f;
    for (const ChannelStats& s : stats) lastPeak_ = std::max(lastPeak_, s.peak);
  }
  float peak(int frames) {
    run(frames);
    return lastPeak_;
  }
  // Blocks and timer ticks: what the engine wrote reaches the host's reading.
  void settle() {
    for (int round = 0; round < 3; ++round) {
      run(16 * 128);
      ASSERT_TRUE(timer_.run(2)) << "the plug-in's timer did not tick twice within 30 s";
    }
  }
  // Runs on until the next call starts at place p (0 to 7 blocks) of the cycle.
  void toCycle(int p) {
    const long gap = ((128L * p - frames_) % kCycle + kCycle) % kCycle;
    if (gap > 0) run(static_cast<int>(gap));
  }
  int find(const std::string& name) { return findParameter(host_, name); }
  float hostValue(int index) {
    settle();
    return host_.getParameter(index);
  }
  // A note of `length` frames on channel 1 from the start of the next call.
  void note(unsigned char key, unsigned char velocity, int length) {
    host_.queueMidi(0, 0x90, key, velocity);
    host_.queueMidi(length, 0x80, key, 0);
  }
  // The first frames of the next `frames`, left channel of every output pair summed in peak.
  std::vector<float> capture(int frames) {
    host_.clearCapture();
    host_.setCapture(true);
    run(frames);
    host_.setCapture(false);
    std::vector<float> mixed(static_cast<size_t>(frames), 0.0f);
    for (const std::vector<float>& channel : host_.captured())
      for (size_t i = 0; i < mixed.size() && i < channel.size(); ++i) mixed[i] = std::max(mixed[i], std::fabs(channel[i]));
    return mixed;
  }

  std::ostringstream log_;
  KzoHost host_{log_};
  InstanceTimer timer_;
  long frames_ = 0;
  float lastPeak_ = 0.0f;
};

// The first frame above a drum's attack, or -1.
int onset(const std::vector<float>& render) {
  for (size_t i = 0; i < render.size(); ++i)
    if (render[i] > 0.01f) return static_cast<int>(i);
  return -1;
}

float peakOf(const std::vector<float>& render, size_t from, size_t to) {
  float p = 0.0f;
  for (size_t i = from; i < to && i < render.size(); ++i) p = std::max(p, render[i]);
  return p;
}

// The host starts from bar 1 and from bar 3, and jumps back to bar 1 while playing, at every
// place in the cycle: the downbeat there sounds in the block of the start, and at block sizes
// the engine's blocks divide a start on the tick renders as every other start. The host's
// calls before a start add up to whole engine blocks, so that each start meets the engine's
// blocks alike.
TEST_F(StyleTimingDllTest, TheStyleStartsInTheBlockTheHostStartsAtEveryPlaceInTheCycle) {
  for (int block : {64, 100, 128, 512, 4096}) {
    ASSERT_TRUE(open(block));
    for (double from : {0.0, 2 * kBarFrames}) {
      std::vector<std::vector<float>> renders;
      for (int p = 0; p < 8; ++p) {
        SCOPED_TRACE(::testing::Message() << block << "-frame blocks, from frame " << from << ", place " << p);
        host_.setPlaying(false);
        run(3 * kSecond);  // the tails
        toCycle(p);
        host_.setPosition(from);
        host_.setPlaying(true);
        const std::vector<float> render = capture(kSecond / 2);
        const int first = onset(render);
        EXPECT_GE(first, 0) << "nothing played";
        EXPECT_LT(first, std::max(block, 128)) << "the style started after the host's block";
        EXPECT_GT(peakOf(render, 0, 2205), kDownbeat) << "the downbeat was lost";
        renders.push_back(render);
      }
      // The kit picks some of its samples at random, and the draws differ between starts an
      // odd number of blocks apart: starts an even number of blocks apart are compared.
      if (block % 128 != 0) continue;
      for (int p = 2; p < 8; ++p) {
        float difference = 0.0f;
        size_t at = 0;
        for (size_t i = 0; i < renders[0].size(); ++i) {
          const float d = std::fabs(renders[static_cast<size_t>(p)][i] - renders[static_cast<size_t>(p % 2)][i]);
          if (d > difference) at = i;
          difference = std::max(difference, d);
        }
        EXPECT_LT(difference, 1e-6f) << block << "-frame blocks, from frame " << from << ": place " << p
                                     << " renders otherwise than place " << p % 2 << ", most at frame " << at;
      }
    }
    // A loop back to bar 1 from within bar 2, while playing.
    host_.setPosition(0.0);
    for (int p = 0; p < 8; ++p) {
      SCOPED_TRACE(::testing::Message() << block << "-frame blocks, a loop at place " << p);
      run(static_cast<int>(kBarFrames) + kSecond / 4);
      toCycle(p);
      host_.setPosition(0.0);
      const std::vector<float> render = capture(2205);
      EXPECT_GT(peakOf(render, 0, 2205), kDownbeat) << "the downbeat after the loop was lost";
    }
  }
}

// The host starts, or loops back, in a call that runs no engine block (the calls before it
// leave frames in the engine's FIFO, and the call is too short to complete a block): the
// next call reports a later position before the engine's next block runs. That block plays
// from the host's start all the same, so the downbeat sounds in it, within a block of the
// start, at every place in the cycle.
TEST_F(StyleTimingDllTest, TheStyleStartsFromTheHostsStartInACallThatRunsNoBlock) {
  struct Case {
    int block;
    int before;  // frames of the call before the start's: the FIFO holds them then
  };
  for (const Case& c : {Case{64, 64}, Case{100, 1}, Case{100, 28}}) {
    ASSERT_TRUE(open(c.block));
    for (double from : {0.0, 2 * kBarFrames}) {
      for (int p = 0; p < 8; ++p) {
        SCOPED_TRACE(::testing::Message() << c.block << "-frame blocks after a call of " << c.before
                                          << ", from frame " << from << ", place " << p);
        host_.setPlaying(false);
        run(3 * kSecond);  // the tails
        toCycle(p);
        run(c.before);
        host_.setPosition(from);
        host_.setPlaying(true);
        const std::vector<float> render = capture(kSecond / 2);
        const int first = onset(render);
        EXPECT_GE(first, 0) << "nothing played";
        EXPECT_LT(first, 2 * 128) << "the style started after the first block after the host's start";
        EXPECT_GT(peakOf(render, 0, 2205), kDownbeat) << "the downbeat was lost";
      }
    }
    // A loop back to bar 1 from within bar 2, while playing.
    host_.setPosition(0.0);
    for (int p = 0; p < 8; ++p) {
      SCOPED_TRACE(::testing::Message() << c.block << "-frame blocks after a call of " << c.before
                                        << ", a loop at place " << p);
      run(static_cast<int>(kBarFrames) + kSecond / 4);
      toCycle(p);
      run(c.before);
      host_.setPosition(0.0);
      const std::vector<float> render = capture(2205);
      EXPECT_GT(peakOf(render, 0, 2205), kDownbeat) << "the downbeat after the loop was lost";
    }
  }
}

// Notes of 1 to 1,100 frames at every place in the cycle, with the transport playing: a stop
// note (71) stops the style, a run note (72) starts it again, a hard variation note (74)
// plays a fill into variation C.
TEST_F(StyleTimingDllTest, TriggerNotesOfAnyLengthActAtEveryPlaceInTheCycle) {
  ASSERT_TRUE(open(128));
  const int fill = find("Style Fill"), variation = find("Variation");
  ASSERT_GE(fill, 0);
  ASSERT_GE(variation, 0);
  host_.setPlaying(true);
  ASSERT_GT(peak(kRate), 0.05f) << "the style does not play with the transport";
  // What the host reads for variation C, chosen by a long note.
  note(74, 80, 4096);
  const float variationC = hostValue(variation);
  ASSERT_GT(variationC, 0.0f);
  host_.setParameter(variation, 0.0f);
  for (int length : {1, 100, 600, 1100}) {
    for (int p = 0; p < 8; ++p) {
      SCOPED_TRACE(::testing::Message() << "notes of " << length << " frames at place " << p);
      toCycle(p);
      note(71, 100, length);
      run(2 * kRate);  // the tails
      EXPECT_LT(peak(kRate), kQuiet) << "the stop note did not stop the style";
      toCycle(p);
      note(72, 80, length);
      EXPECT_GT(peak(2 * kRate), 0.05f) << "the run note did not start the style";

      host_.setPosition(kBarFrames * 4 + 11025);  // half a beat into bar 5
      run(4 * 128);
      toCycle(p);
      note(74, 127, length);
      EXPECT_EQ(hostValue(fill), 1.0f) << "the fill note played no fill";
      EXPECT_EQ(hostValue(variation), variationC) << "the variation note chose no variation";
      host_.setParameter(variation, 0.0f);
      run(static_cast<int>(2 * kBarFrames));
    }
  }
}

// "Style Stop", "Style Run" and "Style Fill" set by the host for one block and set back, at
// every place in the cycle: each acts. The player does not follow a transport here.
TEST_F(StyleTimingDllTest, OneBlockHostPulsesActAtEveryPlaceInTheCycle) {
  for (int block : {128, 512}) {
    ASSERT_TRUE(open(block));
    const int run = find("Style Run"), stop = find("Style Stop"), fill = find("Style Fill"),
              pause = find("Pause Active");
    ASSERT_GE(run, 0);
    ASSERT_GE(stop, 0);
    ASSERT_GE(fill, 0);
    ASSERT_GE(pause, 0);
    host_.setParameter(pause, 0.0f);
    settle();
    auto pulse = [&](int index) {
      host_.setParameter(index, 1.0f);
      this->run(block);
      host_.setParameter(index, 0.0f);
    };
    for (int p = 0; p < 8; ++p) {
      SCOPED_TRACE(::testing::Message() << block << "-frame blocks, place " << p);
      toCycle(p);
      pulse(run);
      EXPECT_GT(peak(2 * kRate), 0.05f) << "the Style Run pulse started nothing";
      EXPECT_EQ(hostValue(run), 1.0f) << "the host does not read the run that plays";
      toCycle(p);
      pulse(fill);
      EXPECT_EQ(hostValue(fill), 1.0f) << "the Style Fill pulse played no fill";
      this->run(static_cast<int>(2 * kBarFrames));
      toCycle(p);
      pulse(stop);
      this->run(2 * kRate);  // the tails
      EXPECT_LT(peak(kRate), kQuiet) << "the Style Stop pulse did not stop the style";
      EXPECT_EQ(hostValue(run), 0.0f) << "the host reads a run after the stop";
    }
  }
}

// All Sound Off cuts the voices the style started as it cuts a host note's, on each channel a
// user sends it on: the run note's, the drum channel and the last; the engine takes the host's
// events two blocks later. All Notes Off stops the style and lets its last notes end.
TEST_F(StyleTimingDllTest, AllSoundOffCutsTheStylesVoicesWithinTheBlock) {
  ASSERT_TRUE(open(128));
  const int pause = find("Pause Active"), runSwitch = find("Style Run");
  ASSERT_GE(pause, 0);
  ASSERT_GE(runSwitch, 0);
  host_.setParameter(pause, 0.0f);
  settle();
  constexpr int kLatency = 256;
  // The peak from the block the controller reaches the engine on, for half a second.
  auto after = [&](unsigned char channel, unsigned char controller) {
    host_.queueMidi(0, static_cast<unsigned char>(0xB0 | channel), controller, 0);
    run(kLatency);
    return peak(kRate / 2);
  };
  for (unsigned char channel : {0, 9, 15}) {
    SCOPED_TRACE(::testing::Message() << "channel " << channel + 1);
    // The level a host note's ambience leaves after its cut on that channel: the reverb's tail.
    host_.queueMidi(0, static_cast<unsigned char>(0x90 | channel), 36, 127);
    run(kRate / 10);
    const float hostNoteAfter = after(channel, 120);
    run(3 * kRate);
    for (int p = 0; p < 8; ++p) {
      SCOPED_TRACE(::testing::Message() << "place " << p);
      note(72, 80, 1);
      ASSERT_GT(peak(2 * kRate), 0.05f) << "the run note started no style";
      toCycle(p);
      EXPECT_LE(after(channel, 120), std::max(2.0f * hostNoteAfter, 0.01f)) << "the style's voices ring on";
      EXPECT_EQ(hostValue(runSwitch), 0.0f) << "the host reads a run after All Sound Off";
      run(3 * kRate);
    }
  }
  // All Notes Off on the drum channel: the style stops, and a note sounding there rings out.
  float ringing = 0.0f;
  for (int p = 0; p < 8; ++p) {
    SCOPED_TRACE(::testing::Message() << "All Notes Off at place " << p);
    note(72, 80, 1);
    ASSERT_GT(peak(2 * kRate), 0.05f) << "the run note started no style";
    toCycle(p);
    ringing = std::max(ringing, after(9, 123));
    EXPECT_EQ(hostValue(runSwitch), 0.0f) << "the host reads a run after All Notes Off";
    run(2 * kRate);  // the tails
    EXPECT_LT(peak(kRate), kQuiet) << "the style plays on after All Notes Off";
  }
  EXPECT_GT(ringing, 0.05f) << "All Notes Off cut the style's last notes";
}

}  // namespace style_timing_dll_test
