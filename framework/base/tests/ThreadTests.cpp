/*
 * Exercises the thread, lock, event, semaphore, barrier, thread-list and notifying-worker classes
 * with real Windows threads. Small FThread subclasses do the work in run, and what run returns is
 * read back as the Win32 exit code, so it doubles as a verdict. Events hold a thread at a known
 * point while the test thread looks at it; short waits are expected to time out, long ones only
 * bound a hang. Plain fields written by a worker are read after waitForEnd or an event has ordered
 * the two threads. The notifying-worker tests swap in a recording message channel for their
 * duration.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "framework/base/Locks.h"
#include "framework/base/Thread.h"

namespace thread_test {

// Reads its priority from inside the running thread, so the test sees what Windows applied and not
// just what was stored. The exit code carries the level as well: level 2 ends with 42.
class ProbeThread : public FThread {
 public:
  uint32_t run() override {
    observedPriority = GetThreadPriority(GetCurrentThread());
    ran = true;
    return 40 + uint32_t(getPriorityLevel());
  }
  std::atomic<bool> ran{false};
  // Lies outside the expected priorities, so a run that stored nothing cannot match by chance.
  int observedPriority = -999;
};

TEST(FThread, EveryPriorityLevelRunsAndIsJoined) {
  // Windows is asked for the real priority class because it selects the table that applies: level
  // 1 maps to -1 in the normal class but to -2 in another.
  bool normalClass = GetPriorityClass(GetCurrentProcess()) == NORMAL_PRIORITY_CLASS;
  const int expectedNormal[] = {-15, -1, 0, 1, 2, 15};
  const int expectedOther[] = {-15, -2, -1, 0, 1, 15};
  // Both tables hold six entries in level order, so raising kLevels means extending them too;
  // otherwise the lookups run past their ends.
  for (int level = 0; level < FThread::kLevels; ++level) {
    SCOPED_TRACE(level);
    EXPECT_EQ(FThread::win32Priority(level, true), expectedNormal[level]);
    EXPECT_EQ(FThread::win32Priority(level, false), expectedOther[level]);
    ProbeThread thread;
    EXPECT_TRUE(thread.setPriority(level));  // before start: stored, applied by start
    thread.start("Probe");
    ASSERT_NE(thread.getHandle(), nullptr);
    ASSERT_TRUE(thread.waitForEnd(10000));
    EXPECT_TRUE(thread.ran);
    DWORD code = 0;
    // The exit code is fetched after the join, so waitForEnd has to leave the handle open.
    GetExitCodeThread(static_cast<HANDLE>(thread.getHandle()), &code);
    EXPECT_EQ(code, 40u + level);
    EXPECT_EQ(thread.observedPriority, FThread::win32Priority(level, normalClass));
  }
}

TEST(FThread, OutOfRangeLevelFailsOnARunningThread) {
  FEvent go;
  struct Waiter : FThread {
    explicit Waiter(FEvent& e) : event(e) {}
    uint32_t run() override {
      event.wait();
      return 0;
    }
    FEvent& event;
  } thread(go);
  EXPECT_TRUE(thread.waitForEnd(0));  // never started
  thread.setPriority(3);
  thread.start("Waiter");
  int before = GetThreadPriority(static_cast<HANDLE>(thread.getHandle()));
  // Level 6 is one past the last valid one. The call fails and the system priority stays put, yet
  // the stored level still becomes 6, so getPriorityLevel alone does not prove what the thread
  // runs at.
  EXPECT_FALSE(thread.setPriority(6));
  EXPECT_EQ(thread.getPriorityLevel(), 6);
  EXPECT_EQ(GetThreadPriority(static_cast<HANDLE>(thread.getHandle())), before);
  EXPECT_FALSE(thread.setAffinity(-2));
  EXPECT_TRUE(thread.setAffinity(-1));
  // The first processor this process may use, counted up by 32: the number wraps to it.
  DWORD_PTR processMask = 0, systemMask = 0;
  ASSERT_TRUE(GetProcessAffinityMask(GetCurrentProcess(), &processMask, &systemMask));
  int first = 0;
  while (first < 31 && !((processMask >> first) & 1)) ++first;
  EXPECT_TRUE(thread.setAffinity(32 + first));
  // The waiter is still blocked on the event, so this join must time out and report false; only
  // the set that follows lets run return.
  EXPECT_FALSE(thread.waitForEnd(10));
  go.set();
  EXPECT_TRUE(thread.waitForEnd(10000));
}

TEST(FThread, MultimediaSchedulingFollowsTheLibrary) {
  // avrt.dll may be missing (it is under Wine); then joining fails and nothing else happens.
  struct MmThread : FThread {
    uint32_t run() override {
      // Both calls are made inside run because they act on the calling thread: the first argument
      // true joins the scheduler, false leaves it.
      joined = setMultimediaPriority(true, true);
      left = setMultimediaPriority(false, false);
      return 0;
    }
    bool joined = false, left = false;
  } thread;
  thread.start("Audio");
  ASSERT_TRUE(thread.waitForEnd(10000));
  RecordProperty("avrt", FThread::multimediaAvailable() ? "present" : "absent");
  // Where the system offers the scheduler, the thread must join it and leave it again.
  EXPECT_EQ(thread.joined, FThread::multimediaAvailable());
  EXPECT_EQ(thread.left, FThread::multimediaAvailable());
}

TEST(FLock, HeldLockBlocksAnotherThread) {
  FLock lock;
  FEvent attempted, entered;
  std::atomic<bool> gotIt{false};
  struct Contender : FThread {
    Contender(FLock& l, FEvent& a, FEvent& e, std::atomic<bool>& g)
        : lock(l), attempted(a), entered(e), got(g) {}
    uint32_t run() override {
      // The result is kept because exactly one of tryEnter and enter may succeed here; the single
      // leave below then balances it. Signalling attempted after the try ensures that the test
      // still holds the lock when it is made.
      bool immediate = lock.tryEnter();
      attempted.set();
      if (!immediate) lock.enter();
      got = true;
      entered.set();
      lock.leave();
      return immediate ? 1 : 0;
    }
    FLock& lock;
    FEvent& attempted;
    FEvent& entered;
    std::atomic<bool>& got;
  } thread(lock, attempted, entered, gotIt);

  lock.enter();
  lock.enter();  // recursive for the owner
  thread.start("Contender");
  ASSERT_TRUE(attempted.waitFor(10000));
  EXPECT_FALSE(entered.waitFor(100));
  EXPECT_FALSE(gotIt);
  lock.leave();
  EXPECT_FALSE(entered.waitFor(50));  // still held once
  lock.leave();
  EXPECT_TRUE(entered.waitFor(10000));
  ASSERT_TRUE(thread.waitForEnd(10000));
  // Starts at a value run cannot return, so a failed GetExitCodeThread is not mistaken for
  // success.
  DWORD code = 9;
  GetExitCodeThread(static_cast<HANDLE>(thread.getHandle()), &code);
  EXPECT_EQ(code, 0u);  // tryEnter failed while the lock was held
  EXPECT_TRUE(lock.tryEnter());
  lock.leave();
}

TEST(FEvent, AutoResetsAndTimesOut) {
  FEvent event;
  EXPECT_FALSE(event.waitFor(0));
  event.set();
  EXPECT_TRUE(event.waitFor(0));
  EXPECT_FALSE(event.waitFor(0));  // auto-reset
  event.set();
  event.reset();
  EXPECT_FALSE(event.waitFor(0));

  // The count goes from 1 to 0, a second wait finds nothing, release(2) lifts it to 2, and the
  // next two waits take it back to 0. The wait with -1 therefore has a count to take and does not
  // block.
  FSemaphore semaphore(1);
  EXPECT_TRUE(semaphore.isValid());
  EXPECT_TRUE(semaphore.wait(0));
  EXPECT_FALSE(semaphore.wait(0));
  EXPECT_TRUE(semaphore.release(2));
  EXPECT_TRUE(semaphore.wait(0));
  EXPECT_TRUE(semaphore.wait(-1));
  semaphore.close();
  EXPECT_FALSE(semaphore.isValid());
}

TEST(FReadWriteLock, WriterWaitsForReadersAndReadersShare) {
  FReadWriteLock rw;
  ASSERT_TRUE(rw.isValid());
  ASSERT_TRUE(rw.beginRead());
  ASSERT_TRUE(rw.beginRead());  // readers share
  FEvent written;
  struct Writer : FThread {
    Writer(FReadWriteLock& l, FEvent& w) : rw(l), written(w) {}
    // The exit code names the step that failed: 1 for beginWrite, 2 for endWrite, 0 when both
    // worked.
    uint32_t run() override {
      if (!rw.beginWrite()) return 1;
      written.set();
      return rw.endWrite() ? 0 : 2;
    }
    FReadWriteLock& rw;
    FEvent& written;
  } writer(rw, written);
  writer.start("Writer");
  EXPECT_FALSE(written.waitFor(100));
  EXPECT_TRUE(rw.endRead());
  // One of the two read holds is still open, so the writer must stay out until the second endRead.
  EXPECT_FALSE(written.waitFor(50));
  EXPECT_TRUE(rw.endRead());
  EXPECT_TRUE(written.waitFor(10000));
  ASSERT_TRUE(writer.waitForEnd(10000));
  DWORD code = 9;
  GetExitCodeThread(static_cast<HANDLE>(writer.getHandle()), &code);
  EXPECT_EQ(code, 0u);
  EXPECT_TRUE(rw.beginWrite());
  EXPECT_TRUE(rw.endWrite());
}

TEST(FThreadBarrier, EveryRoundWaitsForAllThreads) {
  constexpr int kThreads = 4;
  constexpr int kRounds = 50;
  FThreadBarrier barrier(kThreads);
  ASSERT_TRUE(barrier.isValid());
  std::atomic<int> round[kThreads] = {};  // the round each thread has reached
  struct Arriver : FThread {
    Arriver(FThreadBarrier& b, std::atomic<int>* r, int i) : barrier(b), round(r), index(i) {}
    uint32_t run() override {
      uint32_t faults = 0;
      for (int r = 1; r <= kRounds; ++r) {
        round[index] = r;
        // Faults can reach at most 50 rounds times 4 threads, that is 200, so 1000 unmistakably
        // means that arrive itself failed.
        if (!barrier.arrive()) return 1000;
        // Past round r: everyone reached it, and nobody can be beyond r + 1.
        for (int j = 0; j < kThreads; ++j) {
          int seen = round[j].load();
          // After round 3 another thread may already have stored 4, so 3 and 4 are both fine. A 5
          // would mean that round 4 opened without this thread, and a 2 that round 3 opened too
          // early.
          if (seen < r || seen > r + 1) ++faults;
        }
      }
      return faults;
    }
    FThreadBarrier& barrier;
    std::atomic<int>* round;
    int index;
  };
  std::vector<std::unique_ptr<Arriver>> threads;
  for (int i = 0; i < kThreads; ++i) {
    // Each thread object has its own allocation, so its address stays the same when the vector
    // grows while earlier threads are running.
    threads.push_back(std::make_unique<Arriver>(barrier, round, i));
    threads.back()->start("Arriver");
  }
  bool hung = false;
  for (auto& t : threads) {
    if (!t->waitForEnd(20000)) {
      hung = true;
      continue;
    }
    DWORD faults = 9;
    GetExitCodeThread(static_cast<HANDLE>(t->getHandle()), &faults);
    EXPECT_EQ(faults, 0u) << "a thread passed a round before the others arrived";
  }
  if (hung)
    for (auto& t : threads) t->terminate();  // nothing may wait on the barrier once it is gone
  EXPECT_FALSE(hung) << "threads still waiting at the barrier";
}

TEST(FThreadList, FindsAThreadStartedAfterTheSnapshot) {
  FThreadList list;
  ASSERT_TRUE(list.snapshot());
  EXPECT_GE(list.getCount(), 1);
  FEvent release;
  struct Sleeper : FThread {
    explicit Sleeper(FEvent& e) : event(e) {}
    uint32_t run() override {
      event.wait();
      return 0;
    }
    FEvent& event;
  } sleeper(release);
  sleeper.start("Sleeper");
  list.collectNew();
  bool found = false;
  // Other threads of the process may appear after the snapshot too, so the test searches all new
  // ids instead of expecting exactly one.
  for (int i = 0; i < list.getNewCount(); ++i) found |= list.getNewId(i) == sleeper.getThreadId();
  EXPECT_TRUE(found);
  void* handle = list.openNew(0);
  EXPECT_NE(handle, nullptr);
  if (handle) CloseHandle(handle);
  // The index equal to the count is one past the end and must give null.
  EXPECT_EQ(list.openNew(list.getNewCount()), nullptr);
  release.set();
  ASSERT_TRUE(sleeper.waitForEnd(10000));
  list.clear();
  EXPECT_EQ(list.getNewCount(), 0);
}

struct RecordedMessage {
  std::string name;
  int64_t id;
  bool onMain;
};

// Stands in for the message channel and logs each call. The log has no lock: the tests read it
// only once the worker has been joined or done has been signalled, and post sets done after its
// entry is in place.
class FakeMessages : public FThreadMessages {
 public:
  void sendNow(CmObject* client, const char* name, int64_t id) override {
    log.push_back({name, id, GetCurrentThreadId() == mainThread});
    if (dropClient) client->release();  // the owner lets go while the work runs
  }
  void post(CmObject*, const char* name, int64_t id) override {
    log.push_back({name, id, false});
    done.set();
  }
  // Captured when the fixture is built, on the test's own thread; sendNow compares against it to
  // show where the work ran.
  DWORD mainThread = GetCurrentThreadId();
  bool dropClient = false;
  std::vector<RecordedMessage> log;
  FEvent done;
};

class Client : public CmObject {
 public:
  ~Client() override { destroyed.set(); }
  // Static, so that it can still be asked after the client it reports on has been deleted.
  static FEvent destroyed;
};
FEvent Client::destroyed;

// Installs the fake message channel and always takes it away again.
class FNotifiyInThreadTest : public ::testing::Test {
 protected:
  void SetUp() override { FThreadMessages::install(&messages); }
  void TearDown() override { FThreadMessages::install(nullptr); }

  // Runs a worker to its end; an extra reference keeps it alive to be joined.
  void runWorker(Client* client, int32_t id) {
    auto* worker = new FNotifiyInThread(client, "Loader", id, true);
    // The count goes from 1 to 2; run drops one when it ends, so the worker survives the join and
    // the release below must bring it to 0.
    worker->addRef();
    worker->start("FThread");
    EXPECT_TRUE(worker->waitForEnd(10000));
    EXPECT_EQ(worker->release(), 0) << "run dropped its own reference";
  }

  FakeMessages messages;
};

TEST_F(FNotifiyInThreadTest, SendsEntryOnTheWorkerAndPostsTheEnd) {
  Client* client = new Client;
  auto* worker = new FNotifiyInThread(client, "Loader", -3, true);
  EXPECT_STREQ(worker->getClassName(), "FNotifiyInThread");
  EXPECT_TRUE(worker->isKindOf("CmObject"));
  EXPECT_STREQ(worker->getName(), "Loader");
  worker->release();

  runWorker(client, -3);
  ASSERT_EQ(messages.log.size(), 2u);
  EXPECT_EQ(messages.log[0].name, "threadEntry");
  EXPECT_EQ(messages.log[0].id, -3);
  EXPECT_FALSE(messages.log[0].onMain);
  EXPECT_EQ(messages.log[1].name, "threadFinished");
  EXPECT_EQ(messages.log[1].id, -3);
  // The count is back to the test's own reference, so the worker has kept none on the client.
  EXPECT_EQ(client->getRefCount(), 1);
  client->release();
}

TEST_F(FNotifiyInThreadTest, AClientReleasedWhileTheWorkRunsHearsNoEnd) {
  messages.dropClient = true;
  // Clients of other tests signal the same event when they die, so an old signal has to be cleared
  // first.
  Client::destroyed.reset();
  // The client's only reference is handed over here and released by the fake in sendNow, so the
  // test must not touch the client afterwards.
  runWorker(new Client, 4);
  EXPECT_TRUE(Client::destroyed.waitFor(0));
  ASSERT_EQ(messages.log.size(), 1u);
  EXPECT_EQ(messages.log[0].name, "threadEntry");
}

TEST_F(FNotifiyInThreadTest, StartsItselfUnlessToldNot) {
  // The self-starting form deletes itself; its end is seen through the posted message.
  Client* client = new Client;
  new FNotifiyInThread(client, "Loader", 5);
  // The worker cannot be joined through a pointer that may already be deleted. Waiting for the
  // posted end is enough, as both log entries exist by then.
  ASSERT_TRUE(messages.done.waitFor(10000));
  ASSERT_EQ(messages.log.size(), 2u);
  EXPECT_EQ(messages.log[1].id, 5);
  client->release();
}

}  // namespace thread_test
