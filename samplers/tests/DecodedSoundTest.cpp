// Whole decodes held as 16-bit values only when every frame reads back bit for bit; the
// pages of frame arrays made in a batch, in chunks of the batch's size.
#include "samplers/DecodedSound.h"

#include "engine/Platform.h"
#include "engine/tests/ThreadHeapCalls.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <thread>
#include <vector>

namespace decoded_sound_test {

constexpr int kFrames = 6;

// A float sound of kFrames frames (capacity the same), right null for one array.
DecodedSound soundOf(const std::vector<float>& left, const std::vector<float>* right) {
  DecodedSound d;
  d.frames = d.capacity = kFrames;
  d.left.reset(new float[kFrames]);
  std::memcpy(d.left.get(), left.data(), sizeof(float) * kFrames);
  if (right) {
    d.right.reset(new float[kFrames]);
    std::memcpy(d.right.get(), right->data(), sizeof(float) * kFrames);
  }
  return d;
}

bool sameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

TEST(DecodedSound, HeldAsSixteenBitOnlyWhenEveryFrameReadsBackBitForBit) {
  const float s = 1.0f / 32768.0f;
  const std::vector<float> sixteen = {-1.0f, -s, 0.0f, s, 32767 * s, 12345 * s};
  const struct {
    const char* label;
    float odd;  // put in the right side's frame 4
    bool packs;
  } cases[] = {
      {"all 16-bit", 77 * s, true},
      {"full scale +1", 1.0f, false},
      {"half a step", 0.5f * s, false},
      {"24-bit value", 3.0f / 8388608.0f, false},
      {"negative zero", -0.0f, false},
      {"not a number", std::numeric_limits<float>::quiet_NaN(), false},
      {"below -1", -1.0f - 2 * s, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    std::vector<float> right = sixteen;
    right[4] = c.odd;
    DecodedSound d = soundOf(sixteen, &right);
    frame_memory::resetPeak();
    const std::int64_t heldBefore = frame_memory::held();
    packWhenShort(d);
    // A sound that does not pack is found out before any array is made for it.
    if (!c.packs) {
      EXPECT_EQ(frame_memory::peak(), heldBefore);
    }
    EXPECT_EQ(d.left16 != nullptr, c.packs);
    EXPECT_EQ(d.right16 != nullptr, c.packs);
    EXPECT_EQ(d.left == nullptr, c.packs);
    EXPECT_EQ(d.heldBytes(), static_cast<std::size_t>(kFrames) * (c.packs ? 4 : 8));
    const SampleFrames f = d.framesAt(0);
    EXPECT_EQ(f.isShort(), c.packs);
    for (int i = 0; i < kFrames; ++i) {
      EXPECT_TRUE(sameBits(f.leftAt(i), sixteen[static_cast<size_t>(i)])) << i;
      EXPECT_TRUE(sameBits(f.rightAt(i), right[static_cast<size_t>(i)])) << i;
    }
  }
}

TEST(DecodedSound, OneArraySoundHandsTheSameFramesToBothSides) {
  const float s = 1.0f / 32768.0f;
  const std::vector<float> mono = {0.0f, s, -2 * s, 3 * s, -4 * s, 5 * s};
  for (bool packable : {true, false}) {
    SCOPED_TRACE(packable);
    std::vector<float> left = mono;
    if (!packable) left[1] = 0.1f;
    DecodedSound d = soundOf(left, nullptr);
    packWhenShort(d);
    EXPECT_EQ(d.heldBytes(), static_cast<std::size_t>(kFrames) * (packable ? 2 : 4));
    const SampleFrames f = d.framesAt(2);
    for (int i = 0; i + 2 < kFrames; ++i) {
      EXPECT_TRUE(sameBits(f.leftAt(i), left[static_cast<size_t>(i + 2)])) << i;
      EXPECT_TRUE(sameBits(f.rightAt(i), f.leftAt(i))) << i;
    }
  }
}

// Frame arrays of count frames each, the first, middle and last frame set to its number.
std::vector<FrameArray<std::int16_t>> arraysOf(int arrays, std::size_t count) {
  std::vector<FrameArray<std::int16_t>> out;
  for (int a = 0; a < arrays; ++a) {
    out.push_back(allocateFrames<std::int16_t>(count));
    if (!out.back()) break;
    out.back()[0] = out.back()[count / 2] = out.back()[count - 1] = static_cast<std::int16_t>(a);
  }
  return out;
}

bool holdTheirNumbers(const std::vector<FrameArray<std::int16_t>>& arrays, std::size_t count) {
  for (std::size_t a = 0; a < arrays.size(); ++a)
    for (std::size_t i : {std::size_t{0}, count / 2, count - 1})
      if (arrays[a][i] != static_cast<std::int16_t>(a)) return false;
  return true;
}

// Arrays made while a batch is in use share its chunks of pages, also those made on other
// threads using it; arrays past 1 MB, and arrays made outside a batch, take pages of their
// own. Every region goes back once the batch and the last array cut from it are gone, and
// the arrays keep their frames after the batch went.
TEST(FrameBatch, ArraysOfABatchShareChunksThatGoWithTheLastOfThem) {
  const struct {
    const char* label;
    bool inBatch;
    int threads;
    std::size_t frames;  // 16-bit frames an array
    int regions;         // regions the arrays take
  } cases[] = {
      {"outside a batch", false, 1, 50000, 24},
      {"in a batch", true, 1, 50000, 1},
      {"in a batch from four threads", true, 4, 50000, 1},
      {"past 1 MB in a batch", true, 1, 600000, 24},
      {"filling three chunks", true, 1, 500000, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const std::int64_t regionsBefore = frame_memory::regions();
    const std::int64_t heldBefore = frame_memory::held();
    std::vector<std::vector<FrameArray<std::int16_t>>> made(static_cast<std::size_t>(c.threads));
    {
      FrameBatch batch;
      std::vector<std::thread> threads;
      for (int t = 0; t < c.threads; ++t)
        threads.emplace_back([&, t] {
          const FrameBatch::Use use(c.inBatch ? &batch : nullptr);
          made[static_cast<std::size_t>(t)] = arraysOf(24 / c.threads, c.frames);
        });
      for (std::thread& t : threads) t.join();
    }
    for (const auto& arrays : made) {
      ASSERT_EQ(arrays.size(), static_cast<std::size_t>(24 / c.threads));
      EXPECT_TRUE(holdTheirNumbers(arrays, c.frames));
    }
    EXPECT_EQ(frame_memory::regions() - regionsBefore, c.regions);
    EXPECT_EQ(frame_memory::held() - heldBefore, static_cast<std::int64_t>(24 * c.frames * 2));
    made.clear();
    EXPECT_EQ(frame_memory::regions(), regionsBefore);
    EXPECT_EQ(frame_memory::held(), heldBefore);
  }
}

// A thread's uses nest, and are its own: another thread's batch does not reach it. On a
// thread the system made (as a host makes its audio thread) asking for the batch and using
// one make no heap call.
TEST(FrameBatch, AThreadsUsesNestAreItsOwnAndMakeNoHeapCall) {
  FrameBatch outer, inner;
  const FrameBatch* seen[4] = {&outer, &outer, &inner, &outer};
  long heapCalls = -1;
  auto run = [&] {
#ifdef _WIN32
    thread_heap_calls::Scope heap;
#endif
    seen[0] = FrameBatch::current();
    {
      const FrameBatch::Use first(&outer);
      {
        const FrameBatch::Use second(&inner);
        seen[1] = FrameBatch::current();
      }
      seen[2] = FrameBatch::current();
    }
    seen[3] = FrameBatch::current();
#ifdef _WIN32
    heapCalls = heap.stop();
#else
    heapCalls = 0;
#endif
  };
  const FrameBatch::Use mine(&inner);
#ifdef _WIN32
  ASSERT_TRUE(thread_heap_calls::runOnSystemThread(run));
#else
  std::thread(run).join();
#endif
  EXPECT_EQ(heapCalls, 0);
  EXPECT_EQ(seen[0], nullptr);
  EXPECT_EQ(seen[1], &inner);
  EXPECT_EQ(seen[2], &outer);
  EXPECT_EQ(seen[3], nullptr);
  EXPECT_EQ(FrameBatch::current(), &inner);
}

// A chunk stays while any array cut from it lives, and only that chunk.
TEST(FrameBatch, AChunkStaysWhileOneOfItsArraysLives) {
  const std::int64_t before = frame_memory::regions();
  std::vector<FrameArray<std::int16_t>> arrays;
  {
    FrameBatch batch;
    const FrameBatch::Use use(&batch);
    arrays = arraysOf(24, 500000);  // 1 MB each: eight to a chunk
  }
  ASSERT_EQ(arrays.size(), 24u);
  EXPECT_EQ(frame_memory::regions() - before, 3);
  for (std::size_t a = 0; a < arrays.size(); ++a)
    if (a != 9) arrays[a].reset();
  EXPECT_EQ(frame_memory::regions() - before, 1);
  EXPECT_EQ(arrays[9][499999], 9);
  arrays.clear();
  EXPECT_EQ(frame_memory::regions(), before);
}

// Chunks whose last array goes while a batch takes them over serve that batch's cuts, and
// those it did not cut from go back with it; a second batch meanwhile takes none.
TEST(FrameBatch, ABatchCutsFromTheChunksReleasedWhileItTakesThemOver) {
  const std::int64_t before = frame_memory::regions();
  std::vector<FrameArray<std::int16_t>> old;
  {
    FrameBatch batch;
    const FrameBatch::Use use(&batch);
    old = arraysOf(24, 500000);  // three chunks
  }
  ASSERT_EQ(old.size(), 24u);
  std::vector<FrameArray<std::int16_t>> fresh;
  {
    FrameBatch batch, other;
    EXPECT_TRUE(batch.takeReleasedChunks());
    EXPECT_FALSE(other.takeReleasedChunks());
    std::thread([&old] { old.clear(); }).join();
    EXPECT_EQ(frame_memory::regions() - before, 3);  // taken over, not given back
    const FrameBatch::Use use(&batch);
    fresh = arraysOf(12, 500000);  // two chunks' worth
    ASSERT_EQ(fresh.size(), 12u);
    EXPECT_TRUE(holdTheirNumbers(fresh, 500000));
    EXPECT_EQ(frame_memory::regions() - before, 3);
  }
  EXPECT_EQ(frame_memory::regions() - before, 2);  // the third went with the batch
  fresh.clear();
  EXPECT_EQ(frame_memory::regions(), before);
  {
    FrameBatch later;
    EXPECT_TRUE(later.takeReleasedChunks());  // the first gave the place up
  }
}

// A chunk's pages past its last cut go back to the system when the batch moves on to the
// next chunk and when it goes: the backed pages a style or kit keeps are its frames' own.
// The arrays keep their frames, and a batch taking the chunks over backs them again and
// cuts from them.
TEST(FrameBatch, PagesPastTheLastCutGoBackWhenTheBatchMovesOnOrGoes) {
  constexpr std::size_t kSlack = std::size_t{64} << 10;  // a page or so a chunk
  const struct {
    const char* label;
    std::size_t chunkBytes;
    int arrays;
    std::size_t frames;  // 16-bit frames an array
    int regions;
  } cases[] = {
      {"one 8 MB chunk, four 200 KB arrays", std::size_t{8} << 20, 4, 100000, 1},
      {"4 MB chunks, five 700 KB arrays to a chunk", std::size_t{4} << 20, 12, 350000, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const std::int64_t before = frame_memory::backed();
    const std::int64_t regionsBefore = frame_memory::regions();
    std::vector<FrameArray<std::int16_t>> arrays;
    {
      FrameBatch batch(c.chunkBytes);
      const FrameBatch::Use use(&batch);
      arrays = arraysOf(c.arrays, c.frames);
    }
    ASSERT_EQ(arrays.size(), static_cast<std::size_t>(c.arrays));
    EXPECT_TRUE(holdTheirNumbers(arrays, c.frames));
    EXPECT_EQ(frame_memory::regions() - regionsBefore, c.regions);
    const std::size_t cut = static_cast<std::size_t>(c.arrays) * ((c.frames * 2 + 63) / 64 * 64);
    EXPECT_LE(frame_memory::backed() - before, static_cast<std::int64_t>(cut + c.regions * kSlack));
    {
      FrameBatch batch(c.chunkBytes);
      ASSERT_TRUE(batch.takeReleasedChunks());
      arrays.clear();
      EXPECT_EQ(frame_memory::regions() - regionsBefore, c.regions);  // taken over
      const FrameBatch::Use use(&batch);
      arrays = arraysOf(c.arrays, c.frames);
      ASSERT_EQ(arrays.size(), static_cast<std::size_t>(c.arrays));
      EXPECT_TRUE(holdTheirNumbers(arrays, c.frames));
      EXPECT_EQ(frame_memory::regions() - regionsBefore, c.regions);  // cut from them again
    }
    EXPECT_LE(frame_memory::backed() - before, static_cast<std::int64_t>(cut + c.regions * kSlack));
    arrays.clear();
    EXPECT_EQ(frame_memory::regions(), regionsBefore);
    EXPECT_EQ(frame_memory::backed(), before);
  }
}

// From eight threads at once a thread may move the batch on while the thread that took
// the chunk still has the system back it: the chunk's pages past its last cut go back all
// the same. Small chunks filled by few cuts, many times over, to meet that often.
TEST(FrameBatch, PagesPastTheLastCutGoBackWhenTheBatchMovesOnWhileAChunkIsBacked) {
  constexpr std::size_t kChunk = std::size_t{1} << 20;
  constexpr std::size_t kFrames = 125000;  // 250,000 bytes: four arrays to a chunk
  constexpr int kThreads = 8;
  constexpr int kArrays = 8;  // each thread
  for (int round = 0; round < 24; ++round) {
    SCOPED_TRACE(round);
    std::vector<std::vector<FrameArray<std::int16_t>>> made(kThreads);
    {
      FrameBatch batch(kChunk);
      std::vector<std::thread> threads;
      for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
          const FrameBatch::Use use(&batch);
          made[static_cast<std::size_t>(t)] = arraysOf(kArrays, kFrames);
        });
      for (std::thread& t : threads) t.join();
    }
    std::vector<char*> cuts;
    for (const auto& arrays : made) {
      ASSERT_EQ(arrays.size(), static_cast<std::size_t>(kArrays));
      EXPECT_TRUE(holdTheirNumbers(arrays, kFrames));
      for (const auto& a : arrays) cuts.push_back(reinterpret_cast<char*>(a.get()));
    }
    std::sort(cuts.begin(), cuts.end());
    // A chunk starts at its first cut; each chunk's end past its last cut holds no backing.
    int chunks = 0;
    for (std::size_t i = 0; i < cuts.size(); ++chunks) {
      char* const base = cuts[i];
      char* end = base;
      for (; i < cuts.size() && cuts[i] < base + kChunk; ++i) end = cuts[i] + kFrames * 2;
      ASSERT_EQ(platform::backedWithin(end, static_cast<std::size_t>(base + kChunk - end)), 0u) << "chunk " << chunks;
      EXPECT_GT(platform::backedWithin(base, static_cast<std::size_t>(end - base)), 0u);
    }
    EXPECT_EQ(chunks, kThreads * kArrays / 4);
  }
}

// A batch cuts from chunks of the size it was made with; an array of more than a quarter
// of a chunk (or of more than 1 MB) takes pages of its own.
TEST(FrameBatch, CutsFromChunksOfTheSizeItWasMadeWith) {
  const struct {
    const char* label;
    std::size_t chunkBytes;
    std::size_t frames;  // 16-bit frames an array, twelve arrays
    int regions;
  } cases[] = {
      {"8 MB chunks, eight 1 MB arrays to a chunk", std::size_t{8} << 20, 500000, 2},
      {"4 MB chunks, four 1 MB arrays to a chunk", std::size_t{4} << 20, 500000, 3},
      {"2 MB chunks, 1 MB arrays on pages of their own", std::size_t{2} << 20, 500000, 12},
      {"2 MB chunks, five 400 KB arrays to a chunk", std::size_t{2} << 20, 200000, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const std::int64_t before = frame_memory::regions();
    std::vector<FrameArray<std::int16_t>> arrays;
    {
      FrameBatch batch(c.chunkBytes);
      const FrameBatch::Use use(&batch);
      arrays = arraysOf(12, c.frames);
    }
    ASSERT_EQ(arrays.size(), 12u);
    EXPECT_TRUE(holdTheirNumbers(arrays, c.frames));
    EXPECT_EQ(frame_memory::regions() - before, c.regions);
    arrays.clear();
    EXPECT_EQ(frame_memory::regions(), before);
  }
}

// The chunks a batch took over and did not cut from leave it whole: they stay until their
// holder lets them go, and a later batch cuts from them before taking any anew; a batch
// that takes nothing over, or of another size, does not keep them.
TEST(FrameBatch, SpareChunksLeftByABatchServeTheNextOrGoWithTheirHolder) {
  const std::int64_t before = frame_memory::regions();
  auto threeChunks = [] {
    FrameBatch batch;
    const FrameBatch::Use use(&batch);
    return arraysOf(24, 500000);
  };
  std::vector<FrameArray<std::int16_t>> old = threeChunks();
  ASSERT_EQ(old.size(), 24u);
  SpareChunks left;
  {
    FrameBatch batch;
    ASSERT_TRUE(batch.takeReleasedChunks());
    old.clear();
    left = batch.leaveSpare();
    FrameBatch other;
    EXPECT_TRUE(other.takeReleasedChunks());  // the first gave the place up
  }
  EXPECT_EQ(left.count(), 3u);
  EXPECT_EQ(frame_memory::regions() - before, 3);  // not given back with the batch
  const std::int64_t taken = frame_memory::regionsTaken();
  std::vector<FrameArray<std::int16_t>> fresh;
  {
    FrameBatch batch;
    ASSERT_TRUE(batch.takeReleasedChunks());
    batch.adoptSpare(std::move(left));
    const FrameBatch::Use use(&batch);
    fresh = arraysOf(12, 500000);
    ASSERT_EQ(fresh.size(), 12u);
    EXPECT_TRUE(holdTheirNumbers(fresh, 500000));
    left = batch.leaveSpare();
  }
  EXPECT_EQ(frame_memory::regionsTaken(), taken);  // cut from the spare ones
  EXPECT_EQ(left.count(), 1u);
  left = SpareChunks();
  EXPECT_EQ(frame_memory::regions() - before, 2);
  fresh.clear();
  EXPECT_EQ(frame_memory::regions(), before);

  const struct {
    const char* label;
    bool takesOver;
    std::size_t chunkBytes;
  } refusing[] = {{"taking nothing over", false, FrameBatch::kChunkBytes},
                  {"of another size", true, std::size_t{4} << 20}};
  for (const auto& c : refusing) {
    SCOPED_TRACE(c.label);
    old = threeChunks();
    {
      FrameBatch batch;
      ASSERT_TRUE(batch.takeReleasedChunks());
      old.clear();
      left = batch.leaveSpare();
    }
    ASSERT_EQ(frame_memory::regions() - before, 3);
    FrameBatch batch(c.chunkBytes);
    if (c.takesOver) {
      ASSERT_TRUE(batch.takeReleasedChunks());
    }
    batch.adoptSpare(std::move(left));
    EXPECT_EQ(frame_memory::regions(), before);
  }
}

// A batch takes over the released chunks of its own size only; others go back at once.
TEST(FrameBatch, TakesOverReleasedChunksOfItsOwnSizeOnly) {
  const std::int64_t before = frame_memory::regions();
  auto oneChunkOf = [](std::size_t chunkBytes, int arrays) {
    FrameBatch batch(chunkBytes);
    const FrameBatch::Use use(&batch);
    return arraysOf(arrays, 500000);
  };
  std::vector<FrameArray<std::int16_t>> large = oneChunkOf(std::size_t{8} << 20, 8);
  std::vector<FrameArray<std::int16_t>> small = oneChunkOf(std::size_t{4} << 20, 4);
  ASSERT_EQ(large.size() + small.size(), 12u);
  EXPECT_EQ(frame_memory::regions() - before, 2);
  {
    FrameBatch batch(std::size_t{4} << 20);
    EXPECT_TRUE(batch.takeReleasedChunks());
    large.clear();
    EXPECT_EQ(frame_memory::regions() - before, 1);  // given back
    small.clear();
    EXPECT_EQ(frame_memory::regions() - before, 1);  // taken over
    const FrameBatch::Use use(&batch);
    small = arraysOf(4, 500000);
    ASSERT_EQ(small.size(), 4u);
    EXPECT_EQ(frame_memory::regions() - before, 1);
  }
  small.clear();
  EXPECT_EQ(frame_memory::regions(), before);
}

// A thread uses a batch only within its Use; the one in use before comes back after.
TEST(FrameBatch, UsesNestAndEndWithTheirScope) {
  FrameBatch outer, inner;
  EXPECT_EQ(FrameBatch::current(), nullptr);
  {
    const FrameBatch::Use a(&outer);
    EXPECT_EQ(FrameBatch::current(), &outer);
    {
      const FrameBatch::Use b(&inner);
      EXPECT_EQ(FrameBatch::current(), &inner);
      std::thread([] { EXPECT_EQ(FrameBatch::current(), nullptr); }).join();
    }
    EXPECT_EQ(FrameBatch::current(), &outer);
  }
  EXPECT_EQ(FrameBatch::current(), nullptr);
}

// Pages that no array of a chunk holds any more go back to the system while the chunk's
// other arrays live (a kit that went beside one that stays), once no cut can come to them;
// the arrays that stay keep their frames, and a batch that takes the chunk over later backs
// it again and cuts from it.
TEST(FrameBatch, PagesNoArrayHoldsGoBackWhileTheChunksOtherArraysLive) {
  constexpr std::size_t kFrames = 250000;  // 500,000 bytes: eight arrays in one 8 MB chunk
  constexpr std::size_t kCut = (kFrames * 2 + 63) / 64 * 64;
  const std::size_t page = platform::pageBytes();
  const std::int64_t backedBefore = frame_memory::backed();
  const std::int64_t regionsBefore = frame_memory::regions();
  std::vector<FrameArray<std::int16_t>> arrays;
  {
    FrameBatch batch;
    const FrameBatch::Use use(&batch);
    arrays = arraysOf(8, kFrames);
    ASSERT_EQ(arrays.size(), 8u);
    EXPECT_EQ(frame_memory::discardUnused(), 0);  // nothing released yet
  }
  ASSERT_EQ(frame_memory::regions() - regionsBefore, 1);
  char* const first = reinterpret_cast<char*>(arrays[1].get());
  for (std::size_t a = 1; a < 7; ++a) arrays[a].reset();
  const std::int64_t backed = frame_memory::backed();
  // The whole pages between the first array and the last are no array's.
  char* const from = reinterpret_cast<char*>((reinterpret_cast<std::uintptr_t>(first) + page - 1) / page * page);
  char* const to = reinterpret_cast<char*>((reinterpret_cast<std::uintptr_t>(first) + 6 * kCut) / page * page);
  ASSERT_GT(platform::backedWithin(from, static_cast<std::size_t>(to - from)), 0u);
  const std::int64_t given = frame_memory::discardUnused();
  EXPECT_EQ(given, to - from);
  EXPECT_EQ(frame_memory::backed(), backed - given);
  EXPECT_EQ(platform::backedWithin(from, static_cast<std::size_t>(to - from)), 0u);
  EXPECT_EQ(frame_memory::discardUnused(), 0);  // given back once
  EXPECT_EQ(arrays[0][kFrames - 1], 0);
  EXPECT_EQ(arrays[7][0], 7);
  EXPECT_EQ(arrays[7][kFrames - 1], 7);
  {
    FrameBatch batch;
    ASSERT_TRUE(batch.takeReleasedChunks());
    arrays.clear();
    EXPECT_EQ(frame_memory::regions() - regionsBefore, 1);  // taken over
    const FrameBatch::Use use(&batch);
    arrays = arraysOf(8, kFrames);
    ASSERT_EQ(arrays.size(), 8u);
    EXPECT_EQ(frame_memory::regions() - regionsBefore, 1);  // cut from it again
    for (auto& a : arrays) std::fill(a.get(), a.get() + kFrames, std::int16_t{3});  // every page writable
  }
  arrays.clear();
  EXPECT_EQ(frame_memory::regions(), regionsBefore);
  EXPECT_EQ(frame_memory::backed(), backedBefore);
}

// A new chunk is backed a step ahead of its cuts, not whole: a load that cuts little from
// its last chunk leaves no backed room behind while it runs.
TEST(FrameBatch, ANewChunkIsBackedAStepAheadOfItsCuts) {
  constexpr std::size_t kChunk = std::size_t{8} << 20;
  FrameBatch batch(kChunk);
  const FrameBatch::Use use(&batch);
  const std::vector<FrameArray<std::int16_t>> arrays = arraysOf(1, 100000);
  ASSERT_EQ(arrays.size(), 1u);
  char* const base = reinterpret_cast<char*>(arrays[0].get());  // a chunk starts at its first cut
  EXPECT_LE(platform::backedWithin(base, kChunk), std::size_t{2} << 20);
  EXPECT_TRUE(holdTheirNumbers(arrays, 100000));
}

}  // namespace decoded_sound_test
