// Bounces (offline exports) of a song with program changes and humanised hits, through the
// real library in the test host: at every host block size, and with sizes that change from
// call to call, the song renders the bounce at 64-frame blocks sample for sample, for the
// host's program changes and for memory notes; bounced again in the same instance, it is the
// same file.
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

namespace bounce_sizes_dll_test {

constexpr int kRate = 44100;
constexpr int kEighth = 11025;  // at 120 beats a minute
constexpr int kBar = 8 * kEighth;
constexpr int kMaxBlock = 2048;
// Stopped frames before each bounce, the same for all (the start's phase held): the last
// bounce's tails die in them.
constexpr int kPreRoll = 700 * 128;

struct Change {
  int frame;
  int program;
};

// The host's calls: `block` frames each, or (0) the sizes of kChanging in turn.
struct Grid {
  int block;
};
constexpr int kChanging[] = {1, 700, 33, 2048, 128, 517, 64, 1999, 255, 1024, 3, 441};

// Programs chosen on bar lines, a frame before and after one, and inside bars.
const Change kChanges[] = {{kBar, 1}, {2 * kBar + 164, 5}, {3 * kBar - 1, 3}, {4 * kBar + 1, 0}, {5 * kBar + kEighth, 1}};
constexpr int kBars = 7;
constexpr int kRandomPrograms[] = {0, 1, 3, 5};

class BounceSizesDllTest : public KzoDefaultContentTest {
 protected:
  BounceSizesDllTest() : KzoDefaultContentTest(kRate, 64, 16 * 128) {}

  void selectProgram(int program) { host_.dispatch(kzo::op::SetProgram, 0, program); }

  bool fresh_ = true;  // each bounce in an instance of its own

  // The song's programs store the player's humanise (a random delay of every hit).
  void storeRandomChoices() {
    const std::pair<const char*, float> values[] = {{"Humanise", 0.6f}};
    for (int program : kRandomPrograms) {
      selectProgram(program);
      for (const auto& [name, value] : values) {
        const int index = find(name);
        ASSERT_GE(index, 0);
        host_.setParameter(index, value);
      }
      ASSERT_TRUE(settleRounds());
    }
  }

  // `frames` in the grid's calls, every output appended to `out`.
  void play(int frames, const Grid& grid, size_t& turn, Audio& out) {
    if (frames <= 0) return;
    host_.clearCapture();
    host_.setCapture(true);
    std::vector<ChannelStats> stats;
    if (grid.block > 0) {
      host_.process(frames, stats);
    } else {
      for (int done = 0; done < frames;) {
        const int n = std::min(kChanging[turn++ % std::size(kChanging)], frames - done);
        host_.process(n, stats);
        done += n;
      }
    }
    host_.setCapture(false);
    const Audio& captured = host_.captured();
    if (out.size() < captured.size()) out.resize(captured.size());
    for (size_t c = 0; c < captured.size(); ++c) out[c].insert(out[c].end(), captured[c].begin(), captured[c].end());
  }

  // The song bounced in the grid's calls: the host switches off, sets its block size and
  // switches on, chooses program 0, processes the stopped pre-roll, then plays the song from
  // its start offline; each program is chosen between two calls split at its frame, or by a
  // memory note at that frame.
  Audio bounce(const Grid& grid, bool byNotes) {
    Audio out;
    if (fresh_) {
      if (!KzoInstanceRig::open(RX_RHYVEX_DLL, grid.block > 0 ? grid.block : kMaxBlock) || !switchOn()) return out;
      storeRandomChoices();
    }
    host_.setProcessLevel(0);
    host_.setPlaying(false);
    host_.dispatch(kzo::op::Switch, 0, 0);
    host_.setBlockSize(grid.block > 0 ? grid.block : kMaxBlock);
    host_.dispatch(kzo::op::Switch, 0, 1);
    selectProgram(0);
    host_.setProcessLevel(kzo::kProcessLevelOffline);
    size_t turn = 0;
    Audio preRoll;
    play(kPreRoll, grid, turn, preRoll);
    host_.setPosition(0.0);
    host_.setPlaying(true);
    int done = 0;
    if (byNotes) {
      for (const Change& c : kChanges) memoryNote(c.program, c.frame);
    } else {
      for (const Change& c : kChanges) {
        play(c.frame - done, grid, turn, out);
        done = c.frame;
        selectProgram(c.program);
      }
    }
    play(kBars * kBar - done, grid, turn, out);
    EXPECT_EQ(host_.dispatch(kzo::op::GetProgram), std::end(kChanges)[-1].program);
    return out;
  }

  // A memory note (channel 16) for `program` at `frame` of the next process; its note-off after it.
  void memoryNote(int program, int frame) {
    static const unsigned char kNotes[] = {73, 75, 78, 80, 82, 85, 87, 90, 92, 94};
    host_.queueMidi(frame, 0x9F, kNotes[program], 100);
    host_.queueMidi(frame + 8, 0x8F, kNotes[program], 0);
  }
};

std::string gridText(const Grid& g) {
  return g.block > 0 ? std::to_string(g.block) + "-frame blocks" : std::string("changing sizes");
}

// Where two renders first part, and by how much at most.
::testing::AssertionResult sameSamples(const KzoInstanceRig::Audio& a, const KzoInstanceRig::Audio& b) {
  if (a.size() != b.size()) return ::testing::AssertionFailure() << "outputs " << a.size() << " and " << b.size();
  size_t first = SIZE_MAX;
  size_t count = 0;
  float worst = 0.0f;
  for (size_t c = 0; c < a.size(); ++c) {
    if (a[c].size() != b[c].size()) return ::testing::AssertionFailure() << "not as long";
    for (size_t i = 0; i < a[c].size(); ++i) {
      if (a[c][i] == b[c][i]) continue;
      first = std::min(first, i);
      ++count;
      worst = std::max(worst, std::fabs(a[c][i] - b[c][i]));
    }
  }
  if (count == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << count << " samples apart from frame " << first << " (bar " << first / kBar
                                       << ", eighth " << (first % kBar) / kEighth << "), up to " << worst;
}

// Each bounce from a fresh instance: the same pre-roll, the start's phase held.
TEST_F(BounceSizesDllTest, ABounceWithProgramChangesIsTheSameFileAtEveryBlockSize) {
  const Grid grids[] = {{64}, {100}, {441}, {512}, {1024}, {2048}, {0}};
  for (bool byNotes : {false, true}) {
    SCOPED_TRACE(byNotes ? "memory notes" : "the host's program changes");
    Audio reference;
    for (const Grid& grid : grids) {
      SCOPED_TRACE(gridText(grid));
      const Audio bounced = bounce(grid, byNotes);
      if (reference.empty()) {
        reference = bounced;
        ASSERT_GT(peak(reference), 0.3f) << "the song is silent";
        continue;
      }
      EXPECT_TRUE(sameSamples(reference, bounced));
    }
  }
}

// The song bounced again in the same instance: what played before (the first bounce's hits)
// draws nothing of the second.
TEST_F(BounceSizesDllTest, ABounceRepeatedInTheSameInstanceIsTheSameFile) {
  fresh_ = false;
  ASSERT_TRUE(start(RX_RHYVEX_DLL));
  storeRandomChoices();
  const Audio first = bounce({64}, false);
  ASSERT_GT(peak(first), 0.3f) << "the song is silent";
  EXPECT_TRUE(sameSamples(first, bounce({64}, false)));
}

}  // namespace bounce_sizes_dll_test
