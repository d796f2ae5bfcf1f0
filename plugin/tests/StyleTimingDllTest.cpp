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
#include <string>
#include <vector>

namespace style_timing_dll_test {

constexpr int kRate = 44100;
constexpr int kSecond = 344 * 128;         // about a second, in whole engine blocks
constexpr int kCycle = 8 * 128;            // frames of one parameter cycle
constexpr int kLatency = 128;              // what the plug-in reports
constexpr double kBarFrames = 4 * 22050.0;  // 4/4 at 120 beats a minute
constexpr float kQuiet = 1e-4f;            // below any drum of a style; above a reverb's last tail
constexpr float kDownbeat = 0.3f;          // kick and hat on beat 1 peak about 0.4

class StyleTimingDllTest : public KzoDefaultContentTest {
 protected:
  StyleTimingDllTest() : KzoDefaultContentTest(kRate, 128, 16 * 128) {}

  // A fresh instance on program 0 (the upper player armed to the transport), its kits and
  // styles loaded, the transport stopped.
  bool open(int block) {
    frames_ = 0;
    if (!KzoInstanceRig::open(RX_RHYVEX_DLL, block) || !switchOn()) return false;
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
  float hostValue(int index) {
    settle();
    return host_.getParameter(index);
  }
  // A note of `length` frames on channel 1 from `at` frames into the next call.
  void note(unsigned char key, unsigned char velocity, int length, int at = 0) {
    host_.queueMidi(at, 0x90, key, velocity);
    host_.queueMidi(at + length, 0x80, key, 0);
  }
  // The next `frames`, every output's channels taken together by the largest magnitude.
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
// place in the cycle: the downbeat there sounds one reported latency after the start. The
// host's calls before a start add up to whole engine blocks, and at block sizes the engine's
// blocks divide a start on the tick renders as every other start; or a call of `before`
// frames comes first and leaves frames in the engine's FIFO: the start begins the engine's
// blocks anew at its first frame all the same.
TEST_F(StyleTimingDllTest, TheStyleStartsOneReportedLatencyAfterTheHostAtEveryPlaceInTheCycle) {
  const struct Case {
    int block;
    int before;  // frames of a call just before the start's
  } cases[] = {{64, 0}, {100, 0}, {128, 0}, {512, 0}, {4096, 0}, {64, 64}, {100, 1}, {100, 28}};
  for (const Case& c : cases) {
    ASSERT_TRUE(open(c.block));
    const std::string rows = std::to_string(c.block) + "-frame blocks after a call of " + std::to_string(c.before);
    for (double from : {0.0, 2 * kBarFrames}) {
      std::vector<std::vector<float>> renders;
      for (int p = 0; p < 8; ++p) {
        SCOPED_TRACE(::testing::Message() << rows << ", from frame " << from << ", place " << p);
        host_.setPlaying(false);
        run(3 * kSecond);  // the tails
        toCycle(p);
        if (c.before > 0) run(c.before);
        host_.setPosition(from);
        host_.setPlaying(true);
        const std::vector<float> render = capture(kSecond / 2);
        const int first = onset(render);
        EXPECT_GE(first, 0) << "nothing played";
        // One reported latency after the host's start, as the host's own notes; a drum's
        // attack passes 0.01 within a few frames.
        EXPECT_GE(first, kLatency) << "the style sounds before the host's start";
        EXPECT_LT(first, kLatency + 8) << "the style started after the host's start";
        EXPECT_GT(peakOf(render, 0, 2205), kDownbeat) << "the downbeat was lost";
        renders.push_back(render);
      }
      // The kit picks some of its samples at random, and the draws differ between starts an
      // odd number of blocks apart: starts an even number of blocks apart are compared.
      if (c.block % 128 != 0 || c.before > 0) continue;
      for (int p = 2; p < 8; ++p) {
        float difference = 0.0f;
        size_t at = 0;
        for (size_t i = 0; i < renders[0].size(); ++i) {
          const float d = std::fabs(renders[static_cast<size_t>(p)][i] - renders[static_cast<size_t>(p % 2)][i]);
          if (d > difference) at = i;
          difference = std::max(difference, d);
        }
        EXPECT_LT(difference, 1e-6f) << rows << ", from frame " << from << ": place " << p
                                     << " renders otherwise than place " << p % 2 << ", most at frame " << at;
      }
    }
    // A loop back to bar 1 from within bar 2, while playing.
    host_.setPosition(0.0);
    for (int p = 0; p < 8; ++p) {
      SCOPED_TRACE(::testing::Message() << rows << ", a loop at place " << p);
      run(static_cast<int>(kBarFrames) + kSecond / 4);
      toCycle(p);
      if (c.before > 0) run(c.before);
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

// The first attack in frames [from, to): a frame above 0.01 and above twice every frame of
// the 256 before it, so that the tails of what rang before do not count; -1 when none.
int onsetIn(const std::vector<float>& render, size_t from, size_t to) {
  for (size_t i = from; i < to && i < render.size(); ++i) {
    if (render[i] <= 0.01f) continue;
    const size_t back = i >= 256 ? i - 256 : 0;
    if (render[i] > 2.0f * peakOf(render, back, i)) return static_cast<int>(i);
  }
  return -1;
}

constexpr int kQuarter = 22050;  // frames of a quarter note at 120 beats a minute

// The first play of an instance: a fresh one, or one whose state (a bank saved on program 0
// or 5) was just read; the host starts its transport with the first block, 512-frame blocks
// with a timer turn after each. The downbeat at the host's start plays as a settled
// instance's start there plays it (the synced reference), and the first onset falls in the
// first block.
TEST_F(StyleTimingDllTest, TheFirstPlayOfAnInstancePlaysItsDownbeat) {
  constexpr int kBlock = 512;
  const struct Case {
    const char* what;
    int program;  // -1: a fresh instance; else a bank saved on that program is read first
    double from;  // the host's start, frames
  } cases[] = {{"a fresh instance", -1, 0.0},
               {"a fresh instance, from quarter 2", -1, 2.0 * kQuarter},
               {"a bank saved on program 0 read", 0, 0.0},
               {"a bank saved on program 5 read", 5, 0.0},
               {"a bank saved on program 5 read, from quarter 2", 5, 2.0 * kQuarter}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The synced reference, and the bank, from a settled instance.
    ASSERT_TRUE(open(kBlock));
    Bytes bank;
    if (c.program >= 0) {
      host_.dispatch(kzo::op::SetProgram, 0, c.program);
      settle();
      bank = chunk(false);
      ASSERT_FALSE(bank.empty());
    }
    host_.setPosition(c.from);
    host_.setPlaying(true);
    const std::vector<float> reference = capture(kSecond / 2);
    const float referencePeak = peakOf(reference, 0, 2205);
    ASSERT_GT(referencePeak, 0.05f) << "the settled instance's start plays no downbeat";

    ASSERT_TRUE(KzoInstanceRig::open(RX_RHYVEX_DLL, kBlock));
    frames_ = 0;
    if (c.program >= 0) restore(false, bank);
    ASSERT_TRUE(switchOn());
    host_.setPosition(c.from);
    host_.setPlaying(true);
    std::vector<float> render;
    for (int b = 0; b < kSecond / 2 / kBlock; ++b) {
      const std::vector<float> part = capture(kBlock);
      render.insert(render.end(), part.begin(), part.end());
      ASSERT_TRUE(timer_.run(1)) << "the plug-in's timer did not tick within 30 s";
    }
    const int first = onset(render);
    EXPECT_GE(first, 0) << "nothing played";
    EXPECT_LT(first, kBlock) << "the style started after the first block";
    EXPECT_GT(peakOf(render, 0, 2205), 0.75f * referencePeak)
        << "the downbeat was lost: the reference's is " << referencePeak << ", the first onset at frame " << first;
  }
}

// A run note with the host playing and the player not armed ("Pause Active" 0), at each place
// in the cycle, on quarter 0 (in the host's first block) or exactly on quarter 2, at 128 and
// 512-frame blocks: the note's beat plays with the synced reference's peak, and the next
// eighths come in time with the reference's (3.5 ms).
TEST_F(StyleTimingDllTest, ARunNoteOnABeatWithTheHostPlayingPlaysThatBeat) {
  constexpr int kEighth = kQuarter / 2;
  constexpr int kInTime = 154;  // 3.5 ms
  for (int block : {128, 512}) {
    ASSERT_TRUE(open(block));
    const int pause = find("Pause Active");
    ASSERT_GE(pause, 0);
    // The reference: the armed player started by the host from quarter 0.
    host_.setPosition(0.0);
    host_.setPlaying(true);
    const std::vector<float> reference = capture(4 * kQuarter);
    host_.setPlaying(false);
    host_.setParameter(pause, 0.0f);
    settle();
    for (int quarter : {0, 2}) {
      const int beat = quarter * kQuarter;
      const float referencePeak = peakOf(reference, static_cast<size_t>(beat), static_cast<size_t>(beat) + 2205);
      ASSERT_GT(referencePeak, 0.05f) << "the reference plays nothing on quarter " << quarter;
      for (int p = 0; p < 8; ++p) {
        SCOPED_TRACE(::testing::Message() << block << "-frame blocks, quarter " << quarter << ", place " << p);
        note(71, 100, 1);  // stops what the last case started
        run(3 * kSecond);  // the tails
        // The engine block that holds the beat is at place p.
        toCycle(p);
        host_.setPosition(0.0);
        host_.setPlaying(true);
        const int call = beat / block * block;  // the host's call that holds the beat
        if (call > 0) run(call);
        note(72, 80, 1, beat - call);
        const std::vector<float> render = capture(2 * kQuarter);
        host_.setPlaying(false);
        const size_t at = static_cast<size_t>(beat - call);
        const float got = peakOf(render, at, at + 2205);
        EXPECT_GT(got, 0.75f * referencePeak) << "the note's beat was lost: " << got << " where the synced reference has "
                                              << referencePeak << "; first onset at "
                                              << onset(render) - static_cast<int>(at) << " frames after the note";
        for (int k = 1; k <= 3; ++k) {
          const size_t from = at + static_cast<size_t>(k * kEighth - kInTime);
          const int want = onsetIn(reference, static_cast<size_t>(beat + k * kEighth - kInTime),
                                   static_cast<size_t>(beat + k * kEighth + 2205));
          const int have = onsetIn(render, from, from + 2205 + kInTime);
          if (want < 0) continue;
          EXPECT_GE(have, 0) << "eighth " << k << " after the note is silent";
          if (have >= 0) {
            EXPECT_NEAR(have - static_cast<int>(at), want - beat, kInTime) << "eighth " << k << " after the note is late";
          }
        }
      }
    }
  }
}

// The transport stopped and the player not armed: a run note at each place in the cycle
// starts the style within one engine block of the note.
TEST_F(StyleTimingDllTest, AFreeStartBeginsWithinABlockOfTheRunNote) {
  ASSERT_TRUE(open(128));
  const int pause = find("Pause Active");
  ASSERT_GE(pause, 0);
  host_.setParameter(pause, 0.0f);
  settle();
  for (int at : {0, 77}) {
    for (int p = 0; p < 8; ++p) {
      SCOPED_TRACE(::testing::Message() << "place " << p << ", the note at frame " << at << " of its block");
      note(71, 100, 1);
      run(3 * kSecond);  // the tails
      toCycle(p);
      note(72, 80, 1, at);
      const std::vector<float> render = capture(kSecond / 2);
      const int first = onset(render);
      ASSERT_GE(first, 0) << "the run note started nothing";
      EXPECT_LE(first - at, 128) << "the style started " << (first - at) * 1000.0 / kRate << " ms after the note";
    }
  }
}

// The style plays with the host's transport; a stop note of one frame at each place of the
// cycle, a block or more before a bar line (the style plays one engine block ahead of the
// notes the host sends with it, so a note within the block before the line comes after the
// downbeat was played): the downbeat there does not sound, nor anything after it.
TEST_F(StyleTimingDllTest, AStopNoteJustBeforeABarLineLetsNoDownbeatSound) {
  ASSERT_TRUE(open(128));
  const int pause = find("Pause Active");
  ASSERT_GE(pause, 0);
  const int bar = static_cast<int>(kBarFrames);
  for (int p = 0; p < 8; ++p) {
    SCOPED_TRACE(::testing::Message() << "place " << p);
    host_.setPlaying(false);
    run(3 * kSecond);  // the tails
    host_.setParameter(pause, 1.0f);  // armed again, as the program holds it
    settle();
    toCycle(0);
    host_.setPosition(0.0);
    host_.setPlaying(true);
    // The engine block at place p within the eight before the last one before the bar line.
    int block = (bar - 128) / 128;
    while (block % 8 != p) --block;
    const int stopAt = block * 128;
    ASSERT_GT(stopAt, bar - kCycle - 128);
    ASSERT_GT(peak(stopAt), 0.05f) << "the style does not play with the transport";
    note(71, 100, 1);
    const std::vector<float> render = capture(2 * kRate);
    const size_t line = static_cast<size_t>(bar - stopAt);
    const float downbeat = peakOf(render, line, line + 2205);
    EXPECT_LT(downbeat, 0.1f) << "the downbeat after the stop note sounds";
    EXPECT_LT(peakOf(render, line + 2205, render.size()), 0.1f) << "the style sounds after the stop note";
  }
}

// The style plays with the host's transport; "Style Stop" set 1 and 0 by the host, then,
// before the next block, a bank read (the bank saved before) or program 1 then 0. The bank
// read plays as a clean load of it (the transport plays on, and so does the synced style,
// with a clean load's peak) and "Pause Active" is the bank's. The program change comes after
// the press: program 0 comes back as the press left it, disarmed, and plays and reads as when
// a block comes between the press and the change. The bank's get, set, get is byte-equal.
TEST_F(StyleTimingDllTest, AStopPendingAtAProgramChangeOrBankReadChangesNothingItApplies) {
  for (bool bankRead : {true, false}) {
    // The same load without the stop press first (clean), with it and a block between, then
    // with it and nothing between.
    float cleanPeak = 0.0f, cleanPause = 0.0f, betweenPeak = 0.0f, betweenPause = 0.0f;
    for (int variant : {0, 1, 2}) {
      const bool pressed = variant > 0;
      SCOPED_TRACE(::testing::Message() << (bankRead ? "a bank read" : "program 1 then 0")
                                        << (pressed ? " after a stop press" : ", clean")
                                        << (variant == 1 ? " and a block" : ""));
      ASSERT_TRUE(open(128));
      const int stop = find("Style Stop"), pause = find("Pause Active");
      ASSERT_GE(stop, 0);
      ASSERT_GE(pause, 0);
      const Bytes saved = chunk(false);
      host_.setPosition(0.0);
      host_.setPlaying(true);
      ASSERT_GT(peak(kRate), 0.05f) << "the style does not play with the transport";
      if (pressed) {
        host_.setParameter(stop, 1.0f);
        host_.setParameter(stop, 0.0f);
      }
      if (variant == 1) run(128);
      if (bankRead) {
        restore(false, saved);
      } else {
        host_.dispatch(kzo::op::SetProgram, 0, 1);
        host_.dispatch(kzo::op::SetProgram, 0, 0);
      }
      ASSERT_TRUE(timer_.run(2));
      const float played = peak(2 * kRate);
      settle();
      const float pauseRead = host_.getParameter(pause);
      if (!pressed) {
        cleanPeak = played;
        cleanPause = pauseRead;
        ASSERT_GT(cleanPeak, 0.05f) << "the clean load does not play with the transport";
        continue;
      }
      if (variant == 1) {
        betweenPeak = played;
        betweenPause = pauseRead;
        continue;
      }
      if (bankRead)
        EXPECT_GT(played, 0.75f * cleanPeak) << "the transport plays " << played << " where a clean load plays "
                                             << cleanPeak;
      else
        EXPECT_EQ(played > kQuiet, betweenPeak > kQuiet)
            << "the style plays " << played << " where, with a block between, it plays " << betweenPeak;
      // A bank read restores the program; a program change comes after the press, so the
      // program the press disarmed comes back as a block between would have left it.
      EXPECT_EQ(pauseRead, bankRead ? cleanPause : betweenPause) << "\"Pause Active\" is not the program's";
      const Bytes first = chunk(false);
      restore(false, first);
      settle();
      const Bytes again = chunk(false);
      EXPECT_TRUE(first == again) << "bank get, set, get differs: " << firstDifference(first, again);
    }
  }
}

// The host plays the style; a program change, applied by the timer's next turns, and a bank
// saved then, before the next block: it reads back as the bank saved after a block does.
TEST_F(StyleTimingDllTest, ABankSavedJustAfterAProgramChangeEqualsOneSavedAfterABlock) {
  for (int program : {1, 0, 11}) {
    SCOPED_TRACE(::testing::Message() << "program " << program);
    ASSERT_TRUE(open(128));
    host_.setPosition(0.0);
    host_.setPlaying(true);
    ASSERT_GT(peak(kRate), 0.05f) << "the style does not play with the transport";
    host_.dispatch(kzo::op::SetProgram, 0, program);
    ASSERT_TRUE(timer_.run(2));
    const Bytes now = chunk(false);
    run(128);
    ASSERT_TRUE(timer_.run(2));
    run(128);
    const Bytes later = chunk(false);
    EXPECT_TRUE(now == later) << firstDifference(now, later);
  }
}

}  // namespace style_timing_dll_test
