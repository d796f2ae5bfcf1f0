#include "engine/CrossThread.h"

#include "engine/tests/ThreadHeapCalls.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <set>
#include <thread>
#include <vector>

namespace per_thread_test {

PerThread<int, 2> twoPlaces;
PerThread<int, 4> fourPlaces;
PerThread<int, 1> onePlace;

// Threads as a host makes them: by the system on Windows (the C runtime did not start them).
#ifdef _WIN32
using HostThread = thread_heap_calls::SystemThread;
#else
struct HostThread : std::thread {
  using std::thread::thread;
  bool started() const { return true; }
};
#endif

struct FirstTouch {
  bool placed = false;   // mine() answered the place ifMine() answers after
  int first = -1;        // what the place held then
  long heapCalls = -1;   // by the first mine()
  bool errorKept = false;  // the thread's last error as it was
  unsigned long id = 0;  // the system's id of the thread
};

// Threads one after another, more than the places and (on Windows) until the system gives
// an ended thread's id to a new one: each starts from a fresh place, whatever its id, its
// first touch making no heap call.
TEST(PerThread, AnEndedThreadsPlaceGoesToALaterThreadFreshWhateverIdItIsGiven) {
#ifdef _WIN32
  constexpr int kMostThreads = 6000;
#else
  constexpr int kMostThreads = 300;
#endif
  std::set<unsigned long> ids;
  bool recycled = false;
  int threads = 0;
  for (; threads < kMostThreads && !(recycled && threads >= 100); ++threads) {
    FirstTouch seen;
    HostThread thread([&] {
#ifdef _WIN32
      thread_heap_calls::Scope heap;
      SetLastError(1234);
      int* mine = twoPlaces.mine();
      seen.heapCalls = heap.stop();
      seen.errorKept = GetLastError() == 1234;
      seen.id = GetCurrentThreadId();
#else
      int* mine = twoPlaces.mine();
      seen.heapCalls = 0;
      seen.errorKept = true;
#endif
      if (!mine) return;
      seen.placed = twoPlaces.ifMine() == mine;
      seen.first = *mine;
      *mine = 7;
    });
    ASSERT_TRUE(thread.started());
    thread.join();
    ASSERT_TRUE(seen.placed) << "thread " << threads;
    ASSERT_EQ(seen.first, 0) << "thread " << threads;
    ASSERT_EQ(seen.heapCalls, 0) << "thread " << threads;
    ASSERT_TRUE(seen.errorKept) << "thread " << threads;
#ifdef _WIN32
    recycled = recycled || !ids.insert(seen.id).second;
#endif
  }
#ifdef _WIN32
  EXPECT_TRUE(recycled) << threads << " threads, no id given twice";
#endif
  EXPECT_EQ(twoPlaces.ifMine(), nullptr);  // this thread never took one
}

// More live threads than places: as many as the places get one each, the rest none, and
// what each wrote stays its own while all live. Once they end, as many later ones get one.
TEST(PerThread, ThreadsBeyondThePlacesGetNoneAndNoTwoLiveThreadsShareOne) {
  constexpr int kThreads = 10;
  for (int round = 0; round < 2; ++round) {
    int* places[kThreads] = {};
    bool kept[kThreads] = {};
    std::atomic<int> holding{0};
    std::vector<std::unique_ptr<HostThread>> threads;
    for (int t = 0; t < kThreads; ++t)
      threads.push_back(std::make_unique<HostThread>([&, t] {
        int* mine = fourPlaces.mine();
        places[t] = mine;
        if (mine) *mine = t + 1;
        ++holding;
        while (holding.load() < kThreads) std::this_thread::yield();  // all hold theirs now
        kept[t] = fourPlaces.ifMine() == mine && (!mine || *mine == t + 1);
      }));
    for (auto& thread : threads) {
      ASSERT_TRUE(thread->started());
      thread->join();
    }
    std::set<int*> distinct;
    for (int t = 0; t < kThreads; ++t) {
      EXPECT_TRUE(kept[t]) << "round " << round << ", thread " << t;
      if (places[t]) distinct.insert(places[t]);
    }
    EXPECT_EQ(std::count_if(std::begin(places), std::end(places), [](int* p) { return p != nullptr; }), 4)
        << "round " << round;
    EXPECT_EQ(distinct.size(), 4u) << "round " << round;
  }
}

// A place given back goes to another live thread at once; the giver's next one is fresh.
TEST(PerThread, APlaceGivenBackGoesToAnotherLiveThreadAndComesBackFresh) {
  std::atomic<int> step{0};
  int again = -1;
  HostThread holder([&] {
    *onePlace.mine() = 5;
    onePlace.giveBack();
    step = 1;
    while (step.load() < 2) std::this_thread::yield();
    if (int* mine = onePlace.mine()) again = *mine;
  });
  ASSERT_TRUE(holder.started());
  while (step.load() < 1) std::this_thread::yield();
  int* mine = onePlace.mine();
  ASSERT_NE(mine, nullptr);
  EXPECT_EQ(*mine, 0);
  onePlace.giveBack();
  EXPECT_EQ(onePlace.ifMine(), nullptr);
  step = 2;
  holder.join();
  EXPECT_EQ(again, 0);
}

}  // namespace per_thread_test
