// The style on the host's grid, through the real library in the test host: the first hit
// after play lies one engine block (the reported latency) after the host's frame for its
// position and the render is the same samples whatever the host processed before play, and
// a program chosen at a frame plays the same samples at every block size and rate, a bar
// line on an engine block's edge included.
#include "engine/Platform.h"
#include "plugin/KzoContract.h"
#include "plugin/RegistrySettings.h"
#include "plugin/tests/DllTestSupport.h"
#include "plugin/tests/KzoInstanceSupport.h"
#include "tools/kzohost/KzoHost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace host_grid_dll_test {

constexpr int kLatency = 128;  // what the plug-in reports
constexpr int kChanging = 0;   // calls whose sizes change from call to call

// A render: the host's calls, its rate, what it processed stopped before play, and the
// program it chooses at `change` frames from the bar line of bar 1 (or none).
struct Render {
  int rate;
  int block;             // kChanging: the sizes of kCallSizes in turn
  int preRoll = 0;       // stopped frames on top of the settling rounds
  bool offOn = false;    // switched off and on just before play
  int change = 1 << 30;  // from the bar line
};

constexpr int kCallSizes[] = {1, 37, 128, 511, 4096, 300, 2048, 64, 1000, 7};

std::string text(const Render& r) {
  std::string t = std::to_string(r.rate) + " Hz, " +
                  (r.block == kChanging ? std::string("changing calls") : std::to_string(r.block) + "-frame calls") +
                  ", pre-roll " + std::to_string(r.preRoll) + (r.offOn ? " and a switch off and on" : "");
  if (r.change < (1 << 30)) t += ", program 5 at the bar line " + std::to_string(r.change);
  return t;
}

class HostGridDllTest : public KzoDefaultContentTest {
 protected:
  HostGridDllTest() : KzoDefaultContentTest(44100, 512, 16 * 128) {}

  // Program 1 played from position 0 for `bars` bars (120 beats a minute, 4/4), offline,
  // every channel's samples after play.
  Audio render(const Render& r, int bars) {
    Audio out;
    const int hostBlock = r.block == kChanging ? 4096 : r.block;
    if (!open(RX_RHYVEX_DLL, hostBlock)) return out;
    host_.setSampleRate(static_cast<float>(r.rate));
    if (!switchOn()) return out;
    host_.dispatch(kzo::op::SetProgram, 0, 1);
    EXPECT_TRUE(settleRounds());
    host_.setProcessLevel(kzo::kProcessLevelOffline);
    std::vector<ChannelStats> stats;
    if (r.preRoll > 0) host_.process(r.preRoll, stats);
    if (r.offOn) {
      host_.dispatch(kzo::op::Switch, 0, 0);
      host_.dispatch(kzo::op::Switch, 0, 1);
    }
    host_.setPosition(0.0);
    host_.setPlaying(true);
    const long bar = 2L * r.rate;
    const long length = bars * bar;
    const long change = bar + r.change;
    host_.clearCapture();
    host_.setCapture(true);
    long done = 0;
    size_t call = 0;
    while (done < length) {
      long n = r.block == kChanging ? kCallSizes[call++ % std::size(kCallSizes)] : hostBlock;
      n = std::min(n, length - done);
      if (done < change && done + n > change) n = change - done;  // the host's change between two calls
      if (done == change) host_.dispatch(kzo::op::SetProgram, 0, 5);
      if (n <= 0) continue;
      // One call of n frames: the host's block size is the largest it makes.
      host_.process(static_cast<int32_t>(n), stats);
      done += n;
    }
    host_.setCapture(false);
    out = host_.captured();
    return out;
  }
};

// Sample for sample; the first frames apart when not.
::testing::AssertionResult sameSamples(const KzoInstanceRig::Audio& reference, const KzoInstanceRig::Audio& played) {
  if (reference.size() != played.size()) return ::testing::AssertionFailure() << "not as many channels";
  long apart = 0;
  std::string where;
  float worst = 0.0f;
  for (size_t c = 0; c < reference.size(); ++c) {
    if (reference[c].size() != played[c].size()) return ::testing::AssertionFailure() << "not as long";
    for (size_t i = 0; i < reference[c].size(); ++i) {
      const float d = std::fabs(reference[c][i] - played[c][i]);
      if (d == 0.0f) continue;
      if (++apart <= 4) where += " " + std::to_string(c) + ":" + std::to_string(i);
      worst = std::max(worst, d);
    }
  }
  if (apart == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << apart << " samples apart, up to " << worst << ", first at" << where;
}

// Whatever the host processed stopped before play, and a switch off and on, the first hit
// (beat 0) sounds exactly one engine block after play, as a host that compensates the
// reported latency expects, and two bars play the same samples as without a pre-roll: the
// engine's blocks begin at the host's start, so nothing they do block by block (a voice's
// gain steps, the slow ticks) falls elsewhere on the host's timeline.
TEST_F(HostGridDllTest, AfterAnyPreRollTheStylePlaysTheSameSamplesFromOneReportedLatencyAfterPlay) {
  for (int rate : {44100, 48000, 88200, 96000}) {
    const Render first{rate, 512, 0};
    const Audio reference = render(first, 2);
    ASSERT_FALSE(reference.empty());
    for (const Render& r : {first, Render{rate, 512, 1}, Render{rate, 512, 64}, Render{rate, 512, 127},
                            Render{rate, 512, 100, true}, Render{rate, kChanging, 37}}) {
      SCOPED_TRACE(text(r));
      const Audio audio = r.preRoll == 0 ? reference : render(r, 2);
      ASSERT_FALSE(audio.empty());
      // The first hit's first frame above 0.1; the sample's attack reaches it within a few
      // frames of its start.
      long onset = -1;
      for (size_t i = 0; i < audio[0].size() && onset < 0; ++i)
        for (const auto& c : audio)
          if (std::fabs(c[i]) > 0.1f) onset = static_cast<long>(i);
      EXPECT_GE(onset, kLatency) << "the style does not sound, or sounds before play";
      EXPECT_LE(onset, kLatency + 8);
      EXPECT_GT(peak(audio, static_cast<size_t>(rate)), 0.1f) << "the second bar is silent";
      EXPECT_TRUE(sameSamples(reference, audio));
    }
  }
}

// A program chosen by the host on the bar line, a frame before and after it and mid-bar
// plays the same samples at every block size as at 64-frame blocks, at every rate: at 48
// and 96 kHz the bar line falls on an engine block's edge.
TEST_F(HostGridDllTest, AProgramChosenAtAFramePlaysTheSameSamplesAtEveryBlockSizeAndRate) {
  struct Row {
    int rate;
    std::vector<int> blocks;
  };
  const Row rows[] = {{96000, {100, 512, 2048, kChanging}}, {44100, {441, kChanging}}, {48000, {512}}, {88200, {1024}}};
  for (const Row& row : rows) {
    for (int change : {0, -1, 1, row.rate}) {
      Render r{row.rate, 64};
      r.change = change;
      SCOPED_TRACE(text(r));
      const Audio reference = render(r, 3);
      ASSERT_FALSE(reference.empty());
      const long bar = 2L * row.rate;
      // The new program sounds through the bar after its choice.
      EXPECT_GT(peak(reference, static_cast<size_t>(2 * bar), static_cast<size_t>(3 * bar)), 0.05f) << "silent";
      for (int block : row.blocks) {
        r.block = block;
        SCOPED_TRACE(text(r));
        EXPECT_TRUE(sameSamples(reference, render(r, 3)));
      }
    }
  }
}

}  // namespace host_grid_dll_test
