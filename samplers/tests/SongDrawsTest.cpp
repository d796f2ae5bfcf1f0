#include "samplers/SongDraws.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace song_draws_test {

constexpr double kFramesPerBeat = 22050.0;  // 120 beats a minute at 44.1 kHz

// A playing host's time at `frame` of the song.
HostTimeInfo playingAt(double frame) {
  HostTimeInfo time(nullptr);
  time.setSampleRate(44100.0f);
  time.setTempo(120.0);
  time.setPlaying(true);
  time.setPpqPosition(frame / kFramesPerBeat);
  return time;
}

// Three draws in each of the song's 128-frame blocks from `fromBlock` to `toBlock`, the
// position reported as a host does whose calls are `call` frames long: set at each call's
// first block, advanced block by block in between.
std::vector<int> drawBlocks(SongDraws& draws, int fromBlock, int toBlock, int call) {
  std::vector<int> values;
  HostTimeInfo time = playingAt(fromBlock * 128.0);
  for (int block = fromBlock; block < toBlock; ++block) {
    if ((block * 128) % call < 128) time.setPpqPosition(block * 128.0 / kFramesPerBeat);
    for (int i = 0; i < 3; ++i) values.push_back(draws.next(&time));
    time.advance();
  }
  return values;
}

TEST(SongDraws, ABlockDrawsTheSameWhateverWasDrawnBeforeAndHoweverTheHostCalls) {
  for (int call : {128, 256, 2048, 37 * 128}) {
    SCOPED_TRACE(call);
    SongDraws plain;
    plain.setSeed(99);
    const std::vector<int> reference = drawBlocks(plain, 100, 400, 128);
    SongDraws played;
    played.setSeed(99);
    drawBlocks(played, 0, 100, call);  // what played before
    HostTimeInfo stopped(nullptr);
    played.next(&stopped);
    played.next(nullptr);
    EXPECT_EQ(drawBlocks(played, 100, 400, call), reference);
  }
}

TEST(SongDraws, SeedsAndPlacesDrawApart) {
  SongDraws a;
  a.setSeed(1);
  SongDraws b;
  b.setSeed(2);
  HostTimeInfo time = playingAt(128.0 * 10);
  const int first = a.next(&time);
  EXPECT_NE(first, a.next(&time)) << "the second draw of a block";
  EXPECT_NE(first, b.next(&time)) << "another seed";
  time.advance();
  EXPECT_NE(first, SongDraws::value(1, 128 * 11, 0)) << "the next block";
}

// Stopped, the player's own sequence, as the runtime's rand-like generator it always had.
TEST(SongDraws, StoppedDrawsTheSeedsOwnSequence) {
  SongDraws draws;
  draws.setSeed(7);
  HostTimeInfo stopped(nullptr);
  std::uint32_t state = 7;
  for (int i = 0; i < 20; ++i) {
    state = state * 1103515245u + 12345u;
    EXPECT_EQ(draws.next(i % 2 ? &stopped : nullptr), static_cast<int>((state >> 16) & 0x7FFF));
  }
}

// Uniform over 0..32767: sixteen bins of the draws of 64,000 blocks each within 4 % of the
// same share, and every value inside the range.
TEST(SongDraws, DrawsAreUniformOverTheRuntimesRange) {
  std::vector<int> bins(16, 0);
  constexpr int kDraws = 64000;
  for (int block = 0; block < kDraws; ++block) {
    const int v = SongDraws::value(0x5EEDu, 128LL * block, static_cast<std::uint32_t>(block % 3));
    ASSERT_GE(v, 0);
    ASSERT_LE(v, SongDraws::kMax);
    ++bins[static_cast<size_t>(v / 2048)];
  }
  for (int count : bins) EXPECT_NEAR(count, kDraws / 16, kDraws / 16 * 0.04);
}

}  // namespace song_draws_test
