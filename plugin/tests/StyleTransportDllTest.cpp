// The style players of the default content through the real library in the test host: a
// host's panic stops what a run note started, upper or lower, and leaves a style that plays
// with the transport; a host without a transport (as the standalone player) starts the armed upper
// style by "Style Run" and stops it by "Style Stop", while a host with one still starts and
// stops it with its transport.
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

namespace style_transport_dll_test {

constexpr int kBlock = 128;
constexpr int kRate = 44100;
constexpr float kQuiet = 1e-4f;  // below any drum of a style; above a reverb's last tail

class StyleTransportDllTest : public KzoDefaultContentTest {
 protected:
  StyleTransportDllTest() : KzoDefaultContentTest(kRate, kBlock, 16 * kBlock) {}

  // A fresh instance on program 0, its kits and styles loaded, the transport stopped.
  bool start(bool hasTransport) {
    if (!open(RX_RHYVEX_DLL)) return false;
    host_.setHasTransport(hasTransport);
    if (!switchOn()) return false;
    settle();
    return true;
  }
  // Blocks and timer ticks: what a block asks the idle call for is done by the next tick.
  void settle() { ASSERT_TRUE(settleRounds()); }
  // A host parameter as the host reads it once blocks and the plug-in's timer have passed on
  // what the engine wrote.
  float hostValue(int index) {
    settle();
    return host_.getParameter(index);
  }
  // The largest sample of every output over `frames` frames.
  float peak(int frames) { return outputPeak(frames); }
  // All Sound Off, Reset All Controllers, All Notes Off (as chosen) on all 16 channels.
  void panic(const std::vector<int>& controllers) {
    for (int channel = 0; channel < 16; ++channel)
      for (int controller : controllers)
        host_.queueMidi(0, static_cast<unsigned char>(0xB0 | channel), static_cast<unsigned char>(controller), 0);
  }
};

// A player started by a run note with the transport stopped (the upper Classic player
// disarmed, "Pause Active" "ON", as the lower players are delivered): after the panic and the
// tails nothing plays, for half a minute. The rows start the upper style, the lower style on
// the lower kits (channel 2) and the lower phrases (channel 3).
TEST_F(StyleTransportDllTest, APanicStopsTheStyleARunNoteStarted) {
  const struct Case {
    const char* what;
    unsigned char status, note;
    std::vector<int> controllers;
    const char* run;  // the host parameter that shows the player's run
  } cases[] = {
      {"note 72 on channel 1, CC 120", 0x90, 72, {120}, "Style Run"},
      {"note 73 on channel 1, CC 123", 0x90, 73, {123}, "Style Run"},
      {"note 72 on channel 15, CC 120, 121, 123", 0x9E, 72, {120, 121, 123}, "Style Run"},
      {"note 72 on channel 2, CC 120", 0x91, 72, {120}, "Style Run RX L"},
      {"note 74 on channel 2, CC 123", 0x91, 74, {123}, "Style Run RX L"},
      {"note 72 on channel 3, CC 120, 121, 123", 0x92, 72, {120, 121, 123}, "SA Run RX L"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(start(true));
    const int pause = find("Pause Active");
    ASSERT_GE(pause, 0);
    host_.setParameter(pause, 0.0f);
    settle();
    ASSERT_LT(peak(kRate), kQuiet);
    host_.queueMidi(0, c.status, c.note, 80);
    peak(2 * kRate);
    ASSERT_GT(peak(2 * kRate), 0.05f) << "the run note started no style";
    const int run = find(c.run);
    ASSERT_GE(run, 0);
    EXPECT_EQ(hostValue(run), 1.0f) << "the host does not read the run the note started";
    panic(c.controllers);
    peak(2 * kRate);  // the tails
    EXPECT_EQ(hostValue(run), 0.0f) << "the host reads a run after the panic";
    EXPECT_LT(peak(5 * kRate), kQuiet) << "the style plays on after the panic";
    EXPECT_LT(peak(25 * kRate), kQuiet) << "the style comes back after the panic";
  }
}

// The upper style plays with the transport: a panic leaves it playing, and it still stops
// with the transport and starts again with it.
TEST_F(StyleTransportDllTest, APanicLeavesTheStyleThatPlaysWithTheTransport) {
  ASSERT_TRUE(start(true));
  host_.setPlaying(true);
  ASSERT_GT(peak(2 * kRate), 0.05f);
  panic({120, 121, 123});
  peak(kRate / 2);
  EXPECT_GT(peak(2 * kRate), 0.05f) << "the panic stopped the transport's style";
  host_.setPlaying(false);
  peak(2 * kRate);
  EXPECT_LT(peak(3 * kRate), kQuiet) << "the style goes on after the transport stopped";
  host_.setPlaying(true);
  EXPECT_GT(peak(2 * kRate), 0.05f) << "the style does not start again with the transport";
}

// The delivered program arms the upper player to the transport. In a host with one, "Style
// Run" waits for it; in a host without one, "Style Run" starts the style at once, keeping the
// program's "Pause Active", "Style Stop" stops it, and "Style Run" starts it again.
TEST_F(StyleTransportDllTest, WithoutATransportStyleRunStartsTheArmedStyleAndStyleStopStopsIt) {
  for (bool hasTransport : {true, false}) {
    SCOPED_TRACE(hasTransport ? "a host with its transport stopped" : "a host without a transport");
    ASSERT_TRUE(start(hasTransport));
    const int run = find("Style Run"), stop = find("Style Stop"), pause = find("Pause Active");
    ASSERT_GE(run, 0);
    ASSERT_GE(stop, 0);
    ASSERT_GE(pause, 0);
    const float armed = hostValue(pause);
    if (!hasTransport) {
      EXPECT_EQ(hostValue(run), 0.0f) << "the arming shows as a run";
    }
    EXPECT_LT(peak(kRate), kQuiet);

    host_.setParameter(run, 0.0f);
    settle();
    host_.setParameter(run, 1.0f);
    const float played = peak(3 * kRate);
    if (hasTransport) {
      EXPECT_LT(played, kQuiet) << "the armed style started without the transport";
      host_.setPlaying(true);
      EXPECT_GT(peak(2 * kRate), 0.05f) << "the style does not play with the transport";
      host_.setPlaying(false);
      peak(2 * kRate);
      EXPECT_LT(peak(3 * kRate), kQuiet) << "the style goes on after the transport stopped";
      continue;
    }
    EXPECT_GT(played, 0.05f) << "Style Run started nothing";
    EXPECT_EQ(hostValue(run), 1.0f);
    EXPECT_EQ(hostValue(pause), armed) << "the program's arming changed";

    host_.setParameter(stop, 1.0f);
    peak(kRate / 4);
    host_.setParameter(stop, 0.0f);
    peak(2 * kRate);  // the tails
    EXPECT_LT(peak(3 * kRate), kQuiet) << "Style Stop did not stop the style";
    EXPECT_EQ(hostValue(run), 0.0f) << "the host reads a run after Style Stop";

    host_.setParameter(run, 1.0f);
    EXPECT_GT(peak(2 * kRate), 0.05f) << "Style Run does not start the style again";
  }
}

}  // namespace style_transport_dll_test
