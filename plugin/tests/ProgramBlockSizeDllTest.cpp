// A program chosen at a frame while the host plays, through the real library in the test
// host: an export (offline) plays the same samples at every block size and wherever the host
// splits its calls, for the host's program change and for a memory note at that frame alike,
// for every player of both twins.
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

namespace program_block_size_dll_test {

constexpr int kRate = 44100;
constexpr int kEighth = 11025;  // at 120 beats a minute
constexpr int kBar = 8 * kEighth;

using Stored = KzoInstanceRig::StoredValue;

// A program chosen at a frame of the song.
struct Change {
  int frame;
  int program;
};

// The host's calls: blocks of `block` frames, after a first call of `shift` (0: none).
struct Grid {
  int block;
  int shift;
};

struct Song {
  const char* what;
  std::vector<Stored> stored;  // written before the song, each settled
  int first;                   // the program the song starts on
  std::vector<Change> changes;
  int bars;
};

class ProgramBlockSizeDllTest : public KzoDefaultContentTest {
 protected:
  ProgramBlockSizeDllTest() : KzoDefaultContentTest(kRate, 512, 16 * 128) {}

  void selectProgram(int program) { host_.dispatch(kzo::op::SetProgram, 0, program); }

  // One call, or the host's blocks, of `frames`; every output's channels taken together by
  // the largest magnitude, appended to `mixed`.
  void play(int frames, std::vector<float>& mixed) {
    if (frames <= 0) return;
    host_.clearCapture();
    host_.setCapture(true);
    std::vector<ChannelStats> stats;
    host_.process(frames, stats);
    host_.setCapture(false);
    const size_t from = mixed.size();
    mixed.resize(from + static_cast<size_t>(frames), 0.0f);
    for (const std::vector<float>& channel : host_.captured())
      for (size_t i = 0; i < static_cast<size_t>(frames) && i < channel.size(); ++i)
        mixed[from + i] = std::max(mixed[from + i], std::fabs(channel[i]));
  }

  // The song exported from a fresh instance in the grid's calls: the host chooses each program
  // between two calls split at its frame, or a memory note at that frame chooses it.
  std::vector<float> exportSong(const Song& song, const Grid& grid, bool byNotes);
  // Every song by the host's changes and by memory notes in every grid plays the samples of
  // the first; those sound, and differ from the song without its changes and stored values.
  void expectSameBarsInEveryGrid(const std::vector<Song>& songs);
};

// A memory note (channel 16) for `program` at `frame` of the next process; its note-off after it.
void memoryNote(KzoHost& host, int program, int frame) {
  static const unsigned char kNotes[] = {73, 75, 78, 80, 82, 85, 87, 90, 92, 94};
  ASSERT_LT(program, 10) << "no memory note chooses program " << program;
  host.queueMidi(frame, 0x9F, kNotes[program], 100);
  host.queueMidi(frame + 8, 0x8F, kNotes[program], 0);
}

std::vector<float> ProgramBlockSizeDllTest::exportSong(const Song& song, const Grid& grid, bool byNotes) {
  std::vector<float> mixed;
  if (!KzoInstanceRig::open(RX_RHYVEX_DLL, grid.block) || !switchOn() || !storeValues(song.stored)) return mixed;
  selectProgram(song.first);
  EXPECT_TRUE(settleRounds());
  host_.setProcessLevel(kzo::kProcessLevelOffline);
  host_.setPosition(0.0);
  host_.setPlaying(true);
  const int length = song.bars * kBar;
  play(grid.shift, mixed);
  if (byNotes) {
    for (const Change& c : song.changes) memoryNote(host_, c.program, c.frame - grid.shift);
    play(length - grid.shift, mixed);
  } else {
    for (const Change& c : song.changes) {
      play(c.frame - static_cast<int>(mixed.size()), mixed);
      selectProgram(c.program);
    }
    play(length - static_cast<int>(mixed.size()), mixed);
  }
  EXPECT_EQ(host_.dispatch(kzo::op::GetProgram), song.changes.empty() ? song.first : song.changes.back().program);
  return mixed;
}

// The peak of each eighth note.
std::vector<float> eighths(const std::vector<float>& mixed) {
  std::vector<float> peaks;
  for (size_t from = 0; from + kEighth <= mixed.size(); from += kEighth)
    peaks.push_back(*std::max_element(mixed.begin() + static_cast<long>(from), mixed.begin() + static_cast<long>(from + kEighth)));
  return peaks;
}

// Eighth by eighth, within 2 % (float noise and the kits' random picks of a layer's sample).
::testing::AssertionResult sameEighths(const std::vector<float>& reference, const std::vector<float>& played) {
  if (reference.size() != played.size()) return ::testing::AssertionFailure() << "not as long";
  std::string apart;
  int count = 0;
  float worst = 0.0f;
  for (size_t i = 0; i < reference.size(); ++i) {
    const float d = std::fabs(reference[i] - played[i]);
    if (d <= 0.02f * std::max(reference[i], 0.05f)) continue;
    ++count;
    worst = std::max(worst, d);
    if (count <= 6) apart += " " + std::to_string(i) + " (" + std::to_string(played[i]) + " for " + std::to_string(reference[i]) + ")";
  }
  if (count == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << count << " of " << reference.size() << " eighths apart, up to " << worst
                                       << ":" << apart;
}

std::string gridText(const Grid& g) {
  return std::to_string(g.block) + "-frame calls" + (g.shift ? " after one of " + std::to_string(g.shift) : "");
}

void ProgramBlockSizeDllTest::expectSameBarsInEveryGrid(const std::vector<Song>& songs) {
  // Memory notes in grids of three phases against the engine's blocks, the host's changes in all.
  const Grid grids[] = {{64, 0}, {441, 0}, {512, 212}, {128, 0}, {512, 0}, {1024, 0}};
  for (const Song& song : songs) {
    std::vector<float> reference;
    for (const Grid& grid : grids) {
      for (bool byNotes : {true, false}) {
        if (byNotes && &grid - grids >= 3) continue;
        SCOPED_TRACE(::testing::Message() << song.what << ", " << gridText(grid) << ", "
                                          << (byNotes ? "memory notes" : "the host's program changes"));
        const std::vector<float> played = exportSong(song, grid, byNotes);
        ASSERT_EQ(played.size(), static_cast<size_t>(song.bars * kBar));
        if (reference.empty()) {
          reference = played;
          ASSERT_GT(*std::max_element(reference.begin(), reference.end()), 0.3f) << "the song is silent";
          continue;
        }
        EXPECT_TRUE(sameEighths(eighths(reference), eighths(played)));
        // Sample for sample: the frame they first part at.
        const auto [a, b] = std::mismatch(reference.begin(), reference.end(), played.begin());
        EXPECT_TRUE(a == reference.end()) << "apart from frame " << (a - reference.begin()) << ": " << *b
                                          << " for " << *a;
      }
    }
    SCOPED_TRACE(::testing::Message() << song.what << ", without its changes and stored values");
    const Song plain{song.what, {}, song.first, {}, song.bars};
    EXPECT_FALSE(sameEighths(eighths(reference), eighths(exportSong(plain, {512, 0}, false))))
        << "the changes are not heard";
  }
}

// The upper players (Classic; SA and PA with the host's transport): programs chosen on bar
// lines and off them.
TEST_F(ProgramBlockSizeDllTest, AProgramChosenAtAFramePlaysTheSameUpperBarsInEveryGridOfCalls) {
  expectSameBarsInEveryGrid({
      {"the Classic player, on bar lines", {}, 0, {{kBar, 1}, {2 * kBar, 5}, {4 * kBar, 3}}, 5},
      {"the Classic player, off bar lines", {}, 0, {{kBar + 164, 1}, {2 * kBar + 3000, 5}, {3 * kBar + kEighth, 3}}, 4},
      // Program 1 given "SA Straight"'s phrases alone, program 2 the lite content's one
      // percussion instrument, "Bossa & Congas"'s (memory notes choose programs 0 to 9).
      {"the SA and PA players",
       {{1, "SA Style", 0.0f, 11}, {1, "SA Phrases", 0.0f, 11}, {1, "Pause Active", 0.0f, 11},
        {2, "PA 1 Style", 0.0f, 14}, {2, "PA 1 Inst", 0.0f, 14}, {2, "PA 1 Variation", 0.0f, 14}},
       0,
       {{kBar, 1}, {2 * kBar + 164, 2}, {3 * kBar, 1}},
       4},
  });
}

// The lower twin's players, run by the program chosen 164 frames after a bar line while the
// host plays another.
TEST_F(ProgramBlockSizeDllTest, AProgramChosenAtAFramePlaysTheSameLowerBarsInEveryGridOfCalls) {
  expectSameBarsInEveryGrid({
      {"the lower Classic player", {{0, "Style Run RX L", 1.0f}}, 1, {{kBar + 164, 0}}, 3},
      {"the lower SA player", {{0, "SA Run RX L", 1.0f}}, 1, {{kBar + 164, 0}}, 3},
      // The lite content's one percussion instrument, program 14's, on the lower PA 1.
      {"the lower PA 1 player",
       {{0, "PA 1 Style RX L", 0.0f, 14}, {0, "PA 1 Inst RX L", 0.0f, 14}, {0, "PA 1 Variation RX L", 0.0f, 14},
        {0, "PA 1 Run RX L", 1.0f}},
       1,
       {{kBar + 164, 0}},
       3},
  });
}

}  // namespace program_block_size_dll_test
