#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <string>
#include <vector>

#include "framework/base/Locks.h"
#include "framework/base/Thread.h"

namespace thread_test {

namespace {

class ProbeThread : public FThread {
 public:
  uint32_t run() override {
    observedPriority = GetThreadPriority(GetCurrentThread());
    ran = true;
    return 40 + uint32_t(getPriorityLevel());
  }
  std::atomic<bool> ran{false};
  int observedPriority = -999;
};

}  // namespace

TEST(FThread, EveryPriorityLevelRunsAndIsJoined) {
  bool normalClass = GetPriorityClass(GetCurrentProcess()) == NORMAL_PRIORITY_CLASS;
  const int expectedNormal[] = {-15, -1, 0, 1, 2, 15};
  const int expectedOther[] = {-15, -2, -1, 0, 1, 15};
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
  EXPECT_FALSE(thread.setPriority(6));
  EXPECT_EQ(thread.getPriorityLevel(), 6);
  EXPECT_EQ(GetThreadPriority(static_cast<HANDLE>(thread.getHandle())), before);
  EXPECT_FALSE(thread.setAffinity(-2));
  EXPECT_TRUE(thread.setAffinity(-1));
  EXPECT_TRUE(thread.setAffinity(32));  // processor 32 mod 32 = 0
  EXPECT_FALSE(thread.waitForEnd(10));
  go.set();
  EXPECT_TRUE(thread.waitForEnd(10000));
}

TEST(FThread, MultimediaSchedulingFollowsTheLibrary) {
  // avrt.dll may be missing (it is under Wine); then joining fails and nothing else happens.
  struct MmThread : FThread {
    uint32_t run() override {
      joined = setMultimediaPriority(true, true);
      left = setMultimediaPriority(false, false);
      return 0;
    }
    bool joined = false, left = false;
  } thread;
  thread.start("Audio");
  ASSERT_TRUE(thread.waitForEnd(10000));
  RecordProperty("avrt", FThread::multimediaAvailable() ? "present" : "absent");
  if (!FThread::multimediaAvailable()) {
    EXPECT_FALSE(thread.joined);
    EXPECT_FALSE(thread.left);
  } else {
    EXPECT_EQ(thread.joined, thread.left);
  }
}

TEST(FLock, HeldLockBlocksAnotherThread) {
  FLock lock;
  FEvent attempted, entered;
  std::atomic<bool> gotIt{false};
  struct Contender : FThread {
    Contender(FLock& l, FEvent& a, FEvent& e, std::atomic<bool>& g)
        : lock(l), attempted(a), entered(e), got(g) {}
    uint32_t run() override {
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
  rw.beginRead();
  rw.beginRead();  // readers share
  FEvent written;
  struct Writer : FThread {
    Writer(FReadWriteLock& l, FEvent& w) : rw(l), written(w) {}
    uint32_t run() override {
      rw.beginWrite();
      written.set();
      rw.endWrite();
      return 0;
    }
    FReadWriteLock& rw;
    FEvent& written;
  } writer(rw, written);
  writer.start("Writer");
  EXPECT_FALSE(written.waitFor(100));
  rw.endRead();
  EXPECT_FALSE(written.waitFor(50));
  rw.endRead();
  EXPECT_TRUE(written.waitFor(10000));
  ASSERT_TRUE(writer.waitForEnd(10000));
  rw.beginWrite();
  rw.endWrite();
}

TEST(FThreadBarrier, ReleasesAllThreadsTogether) {
  constexpr int kThreads = 4;
  FThreadBarrier barrier(kThreads);
  std::atomic<int> arrived{0}, passed{0};
  struct Arriver : FThread {
    Arriver(FThreadBarrier& b, std::atomic<int>& a, std::atomic<int>& p)
        : barrier(b), arrived(a), passed(p) {}
    uint32_t run() override {
      ++arrived;
      barrier.arrive();
      // Nobody passes before everyone arrived.
      uint32_t early = arrived.load() < kThreads ? 1 : 0;
      ++passed;
      return early;
    }
    FThreadBarrier& barrier;
    std::atomic<int>& arrived;
    std::atomic<int>& passed;
  };
  std::vector<Arriver*> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.push_back(new Arriver(barrier, arrived, passed));
    threads.back()->start("Arriver");
  }
  for (Arriver* t : threads) {
    ASSERT_TRUE(t->waitForEnd(10000));
    DWORD code = 9;
    GetExitCodeThread(static_cast<HANDLE>(t->getHandle()), &code);
    EXPECT_EQ(code, 0u);
    delete t;
  }
  EXPECT_EQ(passed.load(), kThreads);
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
  for (int i = 0; i < list.getNewCount(); ++i) found |= list.getNewId(i) == sleeper.getThreadId();
  EXPECT_TRUE(found);
  void* handle = list.openNew(0);
  EXPECT_NE(handle, nullptr);
  if (handle) CloseHandle(handle);
  EXPECT_EQ(list.openNew(list.getNewCount()), nullptr);
  release.set();
  ASSERT_TRUE(sleeper.waitForEnd(10000));
  list.clear();
  EXPECT_EQ(list.getNewCount(), 0);
}

namespace {

struct RecordedMessage {
  std::string name;
  int64_t id;
  bool onMain;
};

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
  DWORD mainThread = GetCurrentThreadId();
  bool dropClient = false;
  std::vector<RecordedMessage> log;
  FEvent done;
};

class Client : public CmObject {
 public:
  ~Client() override { destroyed.set(); }
  static FEvent destroyed;
};
FEvent Client::destroyed;

}  // namespace

TEST(FNotifiyInThread, SendsEntryOnTheWorkerAndPostsTheEnd) {
  FakeMessages messages;
  FThreadMessages::install(&messages);
  Client* client = new Client;
  auto* worker = new FNotifiyInThread(client, "Loader", -3, true);  // deletes itself when done
  EXPECT_STREQ(worker->getClassName(), "FNotifiyInThread");
  EXPECT_TRUE(worker->isKindOf("CmObject"));
  EXPECT_STREQ(worker->getName(), "Loader");
  worker->start("FThread");
  ASSERT_TRUE(messages.done.waitFor(10000));
  ASSERT_EQ(messages.log.size(), 2u);
  EXPECT_EQ(messages.log[0].name, "threadEntry");
  EXPECT_EQ(messages.log[0].id, -3);
  EXPECT_FALSE(messages.log[0].onMain);
  EXPECT_EQ(messages.log[1].name, "threadFinished");
  EXPECT_EQ(client->getRefCount(), 1);

  // A client released while the work runs hears no end message.
  messages.log.clear();
  messages.dropClient = true;
  new FNotifiyInThread(client, "Loader", 4);
  EXPECT_TRUE(Client::destroyed.waitFor(10000));
  sleepMilliseconds(50);
  EXPECT_EQ(messages.log.size(), 1u);
  FThreadMessages::install(nullptr);
}

}  // namespace thread_test
