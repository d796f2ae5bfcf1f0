// Every delivered program through the real library in the test host: silent with the
// transport stopped and no notes; a drum on MIDI channels 1 (upper kits), 2 (lower kits) and
// 10, and the lower phrases' run note on channel 3, each sound; the lower style starts by its
// run note (72 on channel 2) and stops by its stop note (71).
#include "engine/Platform.h"
#include "plugin/KzoContract.h"
#include "plugin/RegistrySettings.h"
#include "plugin/tests/DllTestSupport.h"
#include "plugin/tests/KzoInstanceSupport.h"
#include "tools/kzohost/KzoHost.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

namespace content_programs_dll_test {

constexpr int kBlock = 512;
constexpr int kRate = 44100;
constexpr float kQuiet = 1e-4f;  // below any drum; above a reverb's last tail
constexpr float kSounds = 0.05f;

class ContentProgramsDllTest : public KzoDefaultContentTest {
 protected:
  ContentProgramsDllTest() : KzoDefaultContentTest(kRate, kBlock, 4 * kBlock) {}

  // A fresh instance on program 0, its kits, styles and phrases loaded, the transport stopped.
  bool start() {
    if (!KzoInstanceRig::start(RX_RHYVEX_DLL)) return false;
    settle();
    return true;
  }
  // Blocks and timer ticks: what a block or a program asks the idle call for is done by the
  // next tick, and what a tick applies may ask for more at the one after.
  void settle() { ASSERT_TRUE(settleRounds()); }
  // The largest sample of every output over `frames` frames.
  float peak(int frames) { return outputPeak(frames); }
  // A note held for half a second; the peak over `seconds` from it, the idle call's ticks
  // after its first block (a player loads its pattern there).
  float play(unsigned char status, unsigned char note, int seconds) {
    host_.queueMidi(0, status, note, 110);
    host_.queueMidi(kRate / 2, static_cast<unsigned char>(0x80 | (status & 0x0F)), note, 0);
    float p = peak(kBlock);
    if (!timer_.run(2)) ADD_FAILURE() << "the plug-in's timer did not tick twice within 30 s";
    return std::max(p, peak(seconds * kRate - kBlock));
  }
};

// Each program chosen in turn in one instance: nothing sounds until a note; a drum on each
// kit channel and the lower phrases' run note sound and end; the lower style plays from its
// run note until its stop note, with "Style Run RX L" reading so.
TEST_F(ContentProgramsDllTest, EveryProgramSoundsOnChannels1To3And10AndPlaysTheLowerStyle) {
  ASSERT_TRUE(start());
  const int programs = host_.record()->programCount;
  ASSERT_EQ(programs, 20);
  const int lowerRun = findParameter(host_, "Style Run RX L");
  ASSERT_GE(lowerRun, 0);
  const struct Probe {
    const char* what;
    unsigned char status, note, stop;  // stop: the note that stops what it started, or 0
  } probes[] = {
      {"a kick on MIDI channel 1", 0x90, 36, 0},
      {"a snare on MIDI channel 2", 0x91, 38, 0},
      {"a hi-hat on MIDI channel 10", 0x99, 42, 0},
      {"the lower phrases' run note on MIDI channel 3", 0x92, 72, 71},
  };
  for (int p = 0; p < programs; ++p) {
    SCOPED_TRACE("program " + std::to_string(p) + " " + programName(p));
    host_.dispatch(kzo::op::SetProgram, 0, p);
    settle();
    EXPECT_LT(peak(2 * kRate), kQuiet) << "sounds without notes";
    for (const Probe& probe : probes) {
      SCOPED_TRACE(probe.what);
      EXPECT_GT(play(probe.status, probe.note, 1), kSounds) << "silent";
      if (probe.stop) play(probe.status, probe.stop, 1);
      peak(2 * kRate);  // the tails
      EXPECT_LT(peak(kRate), kQuiet) << "still sounds";
    }

    EXPECT_GT(play(0x91, 72, 3), kSounds) << "the lower style does not play";
    settle();
    EXPECT_EQ(host_.getParameter(lowerRun), 1.0f) << "the host does not read the lower style's run";
    play(0x91, 71, 1);
    peak(2 * kRate);  // the tails
    EXPECT_LT(peak(3 * kRate), kQuiet) << "the lower style does not stop";
    settle();
    EXPECT_EQ(host_.getParameter(lowerRun), 0.0f) << "the host reads a run after the stop note";
  }
}

}  // namespace content_programs_dll_test
