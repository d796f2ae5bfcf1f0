#include "engine/AudioWriteMeeting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

namespace audio_write_meeting_test {

using Clock = std::chrono::steady_clock;
using Write = AudioWriteMeeting::Write;

constexpr std::size_t kValues = 64;

// What a worker makes: each write's value and place, in the order made.
struct Made {
  std::vector<Write> writes;
  std::vector<bool> last;
};

Made makeAll(AudioWriteMeeting& meeting) {
  Made made;
  made.writes.reserve(AudioWriteMeeting::kLog + kValues);
  meeting.make([](const Write& w) { return w.held; },
               [&](const Write& w, bool last) {
                 made.writes.push_back(w);
                 made.last.push_back(last);
               });
  return made;
}

// One thread: writes while no worker works go through; while one works (and those the writer
// asks to hold) wait and come out in the order made, each value's last told, once each; a
// value outside the table always goes through.
TEST(AudioWriteMeetingTest, HeldWritesComeOutOnceInTheOrderMade) {
  AudioWriteMeeting meeting(kValues);
  {
    const AudioWriteMeeting::Writing w(meeting, 3, 0.1f, 1, false);
    EXPECT_FALSE(w.held());
  }
  EXPECT_FALSE(meeting.anyHeld());
  meeting.hold();
  struct Case {
    int32_t index;
    float value;
    bool held;
  };
  for (const Case c : {Case{5, 0.5f, true}, Case{3, 0.3f, true}, Case{5, 0.7f, true}, Case{-1, 0.2f, false},
                       Case{static_cast<int32_t>(kValues), 0.2f, false}}) {
    const AudioWriteMeeting::Writing w(meeting, c.index, c.value, 1, false);
    EXPECT_EQ(w.held(), c.held) << c.index;
  }
  meeting.release();
  {
    const AudioWriteMeeting::Writing w(meeting, 9, 0.9f, 2, true);  // its call waits
    EXPECT_TRUE(w.held());
  }
  EXPECT_TRUE(meeting.anyHeld());
  const Made made = makeAll(meeting);
  ASSERT_EQ(made.writes.size(), 4u);
  const int32_t indices[] = {5, 3, 5, 9};
  const float values[] = {0.5f, 0.3f, 0.7f, 0.9f};
  const bool last[] = {false, true, true, true};
  for (size_t k = 0; k < 4; ++k) {
    EXPECT_EQ(made.writes[k].index, indices[k]) << k;
    EXPECT_EQ(made.writes[k].value, values[k]) << k;
    EXPECT_EQ(made.last[k], last[k]) << k;
    if (k > 0) {
      EXPECT_TRUE(AudioWriteMeeting::before(made.writes[k - 1].order, made.writes[k].order));
    }
  }
  EXPECT_EQ(made.writes[3].after, 2u);
  EXPECT_FALSE(meeting.anyHeld());
  EXPECT_TRUE(makeAll(meeting).writes.empty()) << "made twice";
}

// A held write that a later write of its value passed (one that went through) is done; what
// `due` leaves stays held for a later make.
TEST(AudioWriteMeetingTest, APassedWriteIsDoneAndOneNotDueStays) {
  AudioWriteMeeting meeting(kValues);
  meeting.hold();
  { const AudioWriteMeeting::Writing w(meeting, 1, 0.1f, 1, false); }
  { const AudioWriteMeeting::Writing w(meeting, 2, 0.2f, 5, false); }  // after call 4
  meeting.release();
  { const AudioWriteMeeting::Writing w(meeting, 1, 0.4f, 1, false); }  // went through
  std::vector<Write> made;
  meeting.make([](const Write& w) { return w.held && w.after - 1 < 4; }, [&](const Write& w, bool) { made.push_back(w); });
  EXPECT_TRUE(made.empty()) << "the passed write was made, or one not due";
  EXPECT_TRUE(meeting.anyHeld());
  meeting.make([](const Write& w) { return w.held; }, [&](const Write& w, bool) { made.push_back(w); });
  ASSERT_EQ(made.size(), 1u);
  EXPECT_EQ(made[0].index, 2);
  EXPECT_FALSE(meeting.anyHeld());
}

// Far more writes than the log holds while a worker works: the room does not grow, the log's
// writes come out in order and each value's last write stands, in its place among them.
TEST(AudioWriteMeetingTest, PastTheLogsRoomEachValuesLastStands) {
  AudioWriteMeeting meeting(kValues);
  meeting.hold();
  const int writes = 3 * static_cast<int>(AudioWriteMeeting::kLog);
  std::vector<float> lastValue(kValues, -1.0f);
  for (int n = 0; n < writes; ++n) {
    const int32_t index = n % static_cast<int32_t>(kValues);
    const float value = static_cast<float>(n);
    const AudioWriteMeeting::Writing w(meeting, index, value, 1, false);
    ASSERT_TRUE(w.held());
    lastValue[static_cast<size_t>(index)] = value;
  }
  const Made made = makeAll(meeting);
  EXPECT_LE(made.writes.size(), AudioWriteMeeting::kLog + kValues);
  std::vector<float> final(kValues, -1.0f);
  for (size_t k = 0; k < made.writes.size(); ++k) {
    if (k > 0) {
      ASSERT_TRUE(AudioWriteMeeting::before(made.writes[k - 1].order, made.writes[k].order)) << k;
    }
    final[static_cast<size_t>(made.writes[k].index)] = made.writes[k].value;
  }
  EXPECT_EQ(final, lastValue);
}

// Two audio threads write hand over hand (each keeps its write open until the other has opened
// its next one), so no moment is ever free of an open write, at full rate, for a second; a
// worker holds, checks that no write that went through is open, and releases, again and
// again. Every hold returns (it waits only for the writes open at its mark, one a thread),
// none by far takes as long as the 1 s bound, and what the writers kept of their own order
// comes out in it.
TEST(AudioWriteMeetingTest, AWorkersWaitIsBoundedAtFullRateAndTheOrderKept) {
  AudioWriteMeeting meeting(kValues);
  std::atomic<bool> stop{false};
  std::atomic<int> opened[2] = {{0}, {0}};
  std::atomic<int> insideThrough{0};  // writes that went through and are open now
  std::atomic<bool> overlap{false};
  auto writer = [&](int me) {
    const int other = 1 - me;
    float sequence = 0.0f;
    while (!stop.load()) {
      const int seen = opened[other].load();
      const AudioWriteMeeting::Writing w(meeting, static_cast<int32_t>(me), sequence, 1, false);
      ++opened[me];
      if (!w.held()) ++insideThrough;  // a worker that holds now waits for it
      sequence += 1.0f;
      // Open until the other thread has opened another (bounded, so that the end is seen).
      const auto start = Clock::now();
      while (opened[other].load() == seen && !stop.load() && Clock::now() - start < std::chrono::milliseconds(50)) {
      }
      if (opened[other].load() != seen) overlap = true;
      if (!w.held()) --insideThrough;
    }
  };
  std::thread a(writer, 0), b(writer, 1);
  // A worker that waited out the writes gets its quiet moment after 5 s.
  std::atomic<bool> worked{false};
  std::thread watchdog([&] {
    const auto begun = Clock::now();
    while (!worked.load() && Clock::now() - begun < std::chrono::seconds(5)) std::this_thread::yield();
    stop = true;
  });
  double worstMs = 0.0;
  int holds = 0, metAWrite = 0;
  std::vector<float> lastMade(2, -1.0f);
  bool inOrder = true;
  const auto start = Clock::now();
  while (Clock::now() - start < std::chrono::seconds(1)) {
    const auto at = Clock::now();
    meeting.hold();
    worstMs = std::max(worstMs, std::chrono::duration<double, std::milli>(Clock::now() - at).count());
    ++holds;
    // Working: nothing goes through.
    if (insideThrough.load() != 0) ++metAWrite;
    meeting.make([](const Write& w) { return w.held; },
                 [&](const Write& w, bool) {
                   if (w.value <= lastMade[static_cast<size_t>(w.index)]) inOrder = false;
                   lastMade[static_cast<size_t>(w.index)] = w.value;
                 });
    if (insideThrough.load() != 0) ++metAWrite;
    meeting.release();
  }
  worked = true;
  stop = true;
  watchdog.join();
  a.join();
  b.join();
  EXPECT_TRUE(overlap.load()) << "the writers never overlapped";
  EXPECT_GT(holds, 20);
  EXPECT_LT(worstMs, 1000.0) << "a worker waited out the writes";
  EXPECT_EQ(metAWrite, 0) << "a write went through while the worker worked";
  EXPECT_TRUE(inOrder) << "held writes came out of their order";
  EXPECT_GT(lastMade[0] + lastMade[1], 0.0f) << "no write was held";
}

}  // namespace audio_write_meeting_test
