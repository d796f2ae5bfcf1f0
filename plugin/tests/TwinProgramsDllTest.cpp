// Both twins' style players against a program chosen at a frame while the host plays, through
// the real library in the test host: the host's program change and a memory note at the same
// frame, in an export and in playback, play the same samples and leave the players' "Run"
// switches as the program chosen stores them, on a bar line, just before and after it, and
// mid-bar.
#include "engine/Platform.h"
#include "plugin/KzoContract.h"
#include "plugin/RegistrySettings.h"
#include "plugin/tests/DllTestSupport.h"
#include "plugin/tests/KzoInstanceSupport.h"
#include "tools/kzohost/KzoHost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <string>
#include <vector>

namespace twin_programs_dll_test {

constexpr int kRate = 44100;
constexpr int kBlock = 512;
constexpr int kEighth = 11025;  // at 120 beats a minute
constexpr int kBar = 8 * kEighth;
constexpr int kBars = 5;

using Stored = KzoInstanceRig::StoredValue;

// One player: what programs 0 and 1 store for it (program 1 holds it off, program 0 runs
// it), and its "Run" switch.
struct Player {
  const char* what;
  const char* run;
  std::vector<Stored> stored;
};

// The song: the host plays program 1 from 0; program 0 is chosen at `on`, program 1 again at
// `off`.
struct Moment {
  const char* what;
  int on;
  int off;
};

enum class Path { HostExport, NotesExport, HostPlayback, NotesPlayback };

const char* pathText(Path p) {
  switch (p) {
    case Path::HostExport: return "the host's program changes, export";
    case Path::NotesExport: return "memory notes, export";
    case Path::HostPlayback: return "the host's program changes, playback";
    case Path::NotesPlayback: return "memory notes, playback";
  }
  return "";
}

bool byNotes(Path p) { return p == Path::NotesExport || p == Path::NotesPlayback; }
bool offline(Path p) { return p == Path::HostExport || p == Path::NotesExport; }

// What a song left: every output, and "Run" as read after each change.
struct Played {
  std::vector<std::vector<float>> outputs;
  std::vector<float> runs;
};

class TwinProgramsDllTest : public KzoDefaultContentTest, public ::testing::WithParamInterface<int> {
 protected:
  TwinProgramsDllTest() : KzoDefaultContentTest(kRate, kBlock, 16 * 128) {}

  void selectProgram(int program) { host_.dispatch(kzo::op::SetProgram, 0, program); }

  // `frames` more of the song, in the host's blocks.
  void play(int frames, Played& song) {
    if (frames <= 0) return;
    host_.clearCapture();
    host_.setCapture(true);
    std::vector<ChannelStats> stats;
    host_.process(frames, stats);
    host_.setCapture(false);
    const std::vector<std::vector<float>>& captured = host_.captured();
    song.outputs.resize(captured.size());
    for (size_t c = 0; c < captured.size(); ++c)
      song.outputs[c].insert(song.outputs[c].end(), captured[c].begin(), captured[c].begin() + frames);
  }

  // The song from a fresh instance, along `path`: each call of the host's 512-frame blocks,
  // split at a change of the host's; in playback a timer turn after each change's calls.
  Played playSong(const Player& player, const Moment& moment, Path path) {
    Played song;
    if (!KzoInstanceRig::open(RX_RHYVEX_DLL, kBlock) || !switchOn() || !storeQuietPrograms(player.stored)) return song;
    const int run = find(player.run);
    if (run < 0) return song;
    selectProgram(1);
    EXPECT_TRUE(settleRounds());
    host_.setProcessLevel(offline(path) ? kzo::kProcessLevelOffline : 0);
    host_.setPosition(0.0);
    host_.setPlaying(true);
    int done = 0;
    const std::pair<int, int> changes[] = {{moment.on, 0}, {moment.off, 1}};
    for (const auto& [frame, program] : changes) {
      // Two blocks past the one that holds it: the engine's delay has played the note.
      const int end = (frame / kBlock + 3) * kBlock;
      if (byNotes(path)) {
        memoryNote(program, frame - done);
        play(end - done, song);
      } else {
        play(frame - done, song);
        selectProgram(program);
        play(end - frame, song);
      }
      done = end;
      if (!offline(path)) {
        EXPECT_TRUE(timer_.run(1));
      }
      EXPECT_EQ(host_.dispatch(kzo::op::GetProgram), program);
      song.runs.push_back(host_.getParameter(run));
    }
    play(kBars * kBar - done, song);
    return song;
  }

  // A memory note (channel 16) for `program` at `frame` of the next call; its note-off after it.
  void memoryNote(int program, int frame) {
    static const unsigned char kNotes[] = {73, 75};
    host_.queueMidi(frame, 0x9F, kNotes[program], 100);
    host_.queueMidi(frame + 8, 0x8F, kNotes[program], 0);
  }
};

// The largest difference, sample for sample, and the first frame it exceeds 0.
struct Apart {
  float largest = 0.0f;
  long first = -1;
};

Apart apart(const std::vector<std::vector<float>>& a, const std::vector<std::vector<float>>& b) {
  Apart r;
  if (a.size() != b.size()) return {INFINITY, 0};
  for (size_t c = 0; c < a.size(); ++c) {
    if (a[c].size() != b[c].size()) return {INFINITY, 0};
    for (size_t i = 0; i < a[c].size(); ++i) {
      const float d = std::fabs(a[c][i] - b[c][i]);
      if (d == 0.0f) continue;
      if (r.first < 0 || static_cast<long>(i) < r.first) r.first = static_cast<long>(i);
      r.largest = std::max(r.largest, d);
    }
  }
  return r;
}

// The largest sample of the outputs in frames [from, to).
float peakOf(const std::vector<std::vector<float>>& outputs, int from, int to) {
  return peak(outputs, static_cast<size_t>(from), static_cast<size_t>(to));
}

const Player kPlayers[] = {
    {"the upper Classic player", "Style Run", {{0, "Pause Active", 1.0f}}},
    {"the lower Classic player", "Style Run RX L", {{0, "Style Run RX L", 1.0f}}},
    {"the lower SA player", "SA Run RX L", {{0, "SA Run RX L", 1.0f}}},
    // Program 14's percussion phrase on the lower PA 1, in both programs.
    {"the lower PA 1 player",
     "PA 1 Run RX L",
     {{0, "PA 1 Style RX L", 0.0f, 14},
      {0, "PA 1 Inst RX L", 0.0f, 14},
      {0, "PA 1 Variation RX L", 0.0f, 14},
      {1, "PA 1 Style RX L", 0.0f, 14},
      {1, "PA 1 Inst RX L", 0.0f, 14},
      {1, "PA 1 Variation RX L", 0.0f, 14},
      {0, "PA 1 Run RX L", 1.0f}}},
};

const Moment kMoments[] = {
    {"on the bar lines", kBar, 3 * kBar},
    {"a frame before the bar lines", kBar - 1, 3 * kBar - 1},
    {"a frame after bar 1, 127 after bar 3", kBar + 1, 3 * kBar + 127},
    {"mid-bar", kBar + 3 * kEighth + 164, 3 * kBar + 5 * kEighth + 300},
};

// Every player of both twins, run by program 0 and held off by program 1: whichever way a
// program is chosen at a frame, the song is the same samples, the player sounds while program
// 0 plays and is silent a bar after program 1 comes back, and "Run" reads what the program
// chosen stores.
TEST_P(TwinProgramsDllTest, AProgramChosenAtAFramePlaysAndLeavesTheSame) {
  const Player& player = kPlayers[GetParam()];
  {
    for (const Moment& moment : kMoments) {
      Played reference;
      for (Path path : {Path::HostExport, Path::NotesExport, Path::HostPlayback, Path::NotesPlayback}) {
        SCOPED_TRACE(::testing::Message() << player.what << ", " << moment.what << ", " << pathText(path));
        const Played song = playSong(player, moment, path);
        ASSERT_EQ(song.runs.size(), 2u);
        const bool upper = std::string(player.run) == "Style Run";
        if (!upper) {
          EXPECT_EQ(song.runs[0], 1.0f) << player.run << " after program 0";
          EXPECT_EQ(song.runs[1], 0.0f) << player.run << " after program 1 again";
        }
        ASSERT_FALSE(song.outputs.empty());
        EXPECT_GT(peakOf(song.outputs, moment.on + kBar / 2, moment.off), 0.05f) << "silent while program 0 plays";
        // Past the tails of the runs that stored the programs.
        EXPECT_LT(peakOf(song.outputs, kBar / 2, moment.on - 1), 1e-4f) << "program 1 plays";
        if (path == Path::HostExport) {
          reference = song;
          continue;
        }
        EXPECT_EQ(song.runs, reference.runs) << "not the switches the host's export left";
        const Apart a = apart(reference.outputs, song.outputs);
        EXPECT_EQ(a.largest, 0.0f) << "apart from the host's export from frame " << a.first << " (bar "
                                   << (a.first >= 0 ? a.first / kBar : -1) << "), up to " << a.largest;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(EveryPlayerOfBothTwins, TwinProgramsDllTest,
                         ::testing::Range(0, static_cast<int>(std::size(kPlayers))));

}  // namespace twin_programs_dll_test
