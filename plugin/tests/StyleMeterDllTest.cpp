// The default content's upper style player (program 0, "Rock 8ths" in 4/4) through the real
// library in the test host, in the host's meters other than 4/4 and across the host's tempo
// changes: every eighth of the style lands at the host's frame for its position plus the
// reported latency, at several block sizes. The style's bar restarts at each host bar line.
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

namespace style_meter_dll_test {

constexpr int kRate = 44100;
constexpr int kLatency = 128;  // what the plug-in reports
// A drum's attack passes 0.01 within a few frames of its note.
constexpr int kRise = 8;

class StyleMeterDllTest : public KzoDefaultContentTest {
 protected:
  StyleMeterDllTest() : KzoDefaultContentTest(kRate, 128, 16 * 128) {}

  // A fresh instance on program 0 (the upper player armed to the transport), settled, the
  // transport stopped.
  bool open(int block) {
    if (!KzoInstanceRig::open(RX_RHYVEX_DLL, block) || !switchOn()) return false;
    return settleRounds();
  }
  // The next `frames`: how much each frame moves from the one before, by the largest of every
  // output's channels (the drums' attacks stand out of the low tails that way).
  std::vector<float> capture(int frames) {
    std::vector<ChannelStats> stats;
    host_.clearCapture();
    host_.setCapture(true);
    host_.process(frames, stats);
    host_.setCapture(false);
    std::vector<float> steps(static_cast<size_t>(frames), 0.0f);
    for (const std::vector<float>& channel : host_.captured())
      for (size_t i = 1; i < steps.size() && i < channel.size(); ++i)
        steps[i] = std::max(steps[i], std::fabs(channel[i] - channel[i - 1]));
    return steps;
  }
  // The transport stopped and the tails rung out.
  void stopAndRingOut() {
    std::vector<ChannelStats> stats;
    host_.setPlaying(false);
    host_.process(3 * kRate, stats);
    host_.clearTimeChanges();
    host_.setTempo(120.0);
    host_.setMeter(4, 4);
  }
};

float peakOf(const std::vector<float>& render, size_t from, size_t to) {
  float p = 0.0f;
  for (size_t i = from; i < to && i < render.size(); ++i) p = std::max(p, render[i]);
  return p;
}

// The first attack in frames [from, to) of a capture's steps: a step above 0.003 and above
// three times every step of the 256 frames before it (of those captured: a capture starts
// after the tails rang out); -1 when none.
int onsetIn(const std::vector<float>& steps, size_t from, size_t to) {
  for (size_t i = std::max<size_t>(from, 1); i < to && i < steps.size(); ++i)
    if (steps[i] > 0.003f && steps[i] > 3.0f * peakOf(steps, i < 256 ? 0 : i - 256, i)) return static_cast<int>(i);
  return -1;
}

// The eighths from quarter `from` up to `to` of a play from 0: each attack found near one lies
// at the host's frame for it plus the latency, within the attack's rise (a test failure names
// each one off). Answers how many it found; the hi-hat alone between two beats may not stand
// out of the tails before it.
int checkEighths(const KzoHost& host, const std::vector<float>& steps, double from, double to, const std::string& what) {
  int found = 0;
  std::ostringstream off;
  for (double q = from; q < to; q += 0.5) {
    const long expected = std::lround(host.frameAtQuarter(q)) + kLatency;
    // Eighths are 9,450 frames or more apart: a window of a tenth of that either side.
    const int onset = onsetIn(steps, static_cast<size_t>(std::max(0L, expected - 945)), static_cast<size_t>(expected + 945));
    if (onset < 0) continue;
    ++found;
    const long d = onset - expected;
    if (d < 0 || d >= kRise) off << " quarter " << q << ": " << d << ";";
  }
  EXPECT_EQ(off.str(), "") << what << ": attacks off the host's frame + " << kLatency << " (frames)";
  return found;
}

// The host says 3/4, 6/8 or 7/8 from the start: the 4/4 style restarts its bar on each of the
// host's bar lines, and every eighth plays on the host's grid, the bar lines' frames inside the
// engine's blocks whatever they are, at calls of 64, 441 and 1,024 frames.
TEST_F(StyleMeterDllTest, EveryEighthLandsOnTheHostsGridInEveryMeter) {
  const struct Meter {
    int numerator;
    int denominator;
  } meters[] = {{3, 4}, {6, 8}, {7, 8}};
  for (int block : {64, 441, 1024}) {
    ASSERT_TRUE(open(block));
    for (const Meter& m : meters) {
      const std::string what = std::to_string(m.numerator) + "/" + std::to_string(m.denominator) + " at " +
                               std::to_string(block) + "-frame calls";
      SCOPED_TRACE(what);
      host_.setMeter(m.numerator, m.denominator);
      const double bar = 4.0 * m.numerator / m.denominator;
      const double quarters = 7 * bar;
      host_.setPosition(0.0);
      host_.setPlaying(true);
      const std::vector<float> render =
          capture(static_cast<int>(host_.frameAtQuarter(quarters)) + kRate / 4);
      ASSERT_GT(peakOf(render, 0, render.size()), 0.05f) << "nothing played";
      // Every beat at least, from the first downbeat.
      EXPECT_GE(checkEighths(host_, render, 0.0, quarters, what), static_cast<int>(quarters));
      stopAndRingOut();
    }
  }
}

// The host's meter changes while it plays, on its bar lines: 4/4, 3/4 from bar 3, 7/8 from
// bar 6; every eighth stays on the host's grid, at calls of 64, 441 and 1,024 frames.
TEST_F(StyleMeterDllTest, EveryEighthStaysOnTheHostsGridAcrossItsMeterChanges) {
  for (int block : {64, 441, 1024}) {
    ASSERT_TRUE(open(block));
    const std::string what = "meter changes at " + std::to_string(block) + "-frame calls";
    SCOPED_TRACE(what);
    host_.addTimeChange(8 * 22050.0, 120.0, 3, 4);
    host_.addTimeChange(17 * 22050.0, 120.0, 7, 8);
    const double quarters = 17.0 + 3 * 3.5;
    host_.setPosition(0.0);
    host_.setPlaying(true);
    const std::vector<float> render = capture(static_cast<int>(host_.frameAtQuarter(quarters)) + kRate / 4);
    ASSERT_GT(peakOf(render, 0, render.size()), 0.05f) << "nothing played";
    // Every beat at least, from the first downbeat.
    EXPECT_GE(checkEighths(host_, render, 0.0, quarters, what), static_cast<int>(quarters));
    stopAndRingOut();
  }
}

// The host's tempo changes while it plays, on bar lines (120, 97.3 from bar 3, 140 from bar 5)
// and between them (on the second half of beat 2 of bars 2 and 4): after each change every
// eighth follows the host's positions to the frame, at calls of 64, 441 and 512 frames (the
// host splits its call at a change).
TEST_F(StyleMeterDllTest, EveryEighthFollowsTheHostsTempoChanges) {
  const struct Case {
    const char* what;
    double firstQuarter, firstBpm, secondQuarter, secondBpm;
  } cases[] = {{"changes on bar lines", 8.0, 97.3, 16.0, 140.0}, {"changes mid-bar", 5.5, 97.3, 13.5, 140.0}};
  for (int block : {64, 441, 512}) {
    ASSERT_TRUE(open(block));
    for (const Case& c : cases) {
      const std::string what = std::string(c.what) + " at " + std::to_string(block) + "-frame calls";
      SCOPED_TRACE(what);
      const double first = c.firstQuarter * 22050.0;
      host_.addTimeChange(first, c.firstBpm, 4, 4);
      host_.addTimeChange(first + (c.secondQuarter - c.firstQuarter) * 60.0 / c.firstBpm * kRate, c.secondBpm, 4, 4);
      const double quarters = 24.0;
      host_.setPosition(0.0);
      host_.setPlaying(true);
      const std::vector<float> render = capture(static_cast<int>(host_.frameAtQuarter(quarters)) + kRate / 4);
      ASSERT_GT(peakOf(render, 0, render.size()), 0.05f) << "nothing played";
      // Every beat at least, from the first downbeat.
      EXPECT_GE(checkEighths(host_, render, 0.0, quarters, what), static_cast<int>(quarters));
      stopAndRingOut();
    }
  }
}

}  // namespace style_meter_dll_test
