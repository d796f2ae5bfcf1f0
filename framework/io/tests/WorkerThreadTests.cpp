#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "framework/base/Locks.h"
#include "framework/base/Object.h"
#include "framework/io/WorkerThread.h"

namespace worker_tests {

// Shared by the jobs of one test: what ran, what was destroyed.
struct Log {
  std::mutex lock;
  std::vector<std::string> ran;
  std::atomic<int> destroyed{0};
  std::atomic<int> cancelled{0};
  FEvent allDestroyed;
  int expected = 0;
  void add(const std::string& entry) {
    std::lock_guard<std::mutex> hold(lock);
    ran.push_back(entry);
  }
};

class Job final : public FWorkerJob {
 public:
  Job(Log& log, std::string name, FEvent* gate = nullptr, FEvent* started = nullptr)
      : log_(log), name_(std::move(name)), gate_(gate), started_(started) {}
  void run(int64_t value) override {
    if (started_) started_->set();
    if (gate_) gate_->wait();  // ignores cancel on purpose
    log_.add(name_ + ":" + std::to_string(value));
  }
  void destroy() override {
    Log& log = log_;
    delete this;
    if (++log.destroyed == log.expected) log.allDestroyed.set();
  }
  void cancel() override { ++log_.cancelled; }

 private:
  Log& log_;
  std::string name_;
  FEvent* gate_;
  FEvent* started_;
};

TEST(WorkerThread, JobsRunInPostingOrderAndAFrontPostRunsNext) {
  Log log;
  log.expected = 4;
  FEvent gate, started;
  auto* worker = new FWorkerThread("test", 2);
  worker->post(new Job(log, "first", &gate, &started), 1);
  started.wait();  // "first" runs; the rest wait in the queue
  worker->post(new Job(log, "a"), 2);
  worker->post(new Job(log, "b"), 3);
  worker->postNext(new Job(log, "next"), 4);
  gate.set();
  ASSERT_TRUE(log.allDestroyed.waitFor(5000));
  EXPECT_EQ(log.ran, (std::vector<std::string>{"first:1", "next:4", "a:2", "b:3"}));
  worker->stop();
}

// A finished job is destroyed with the queue free: its destroy may wait on another thread that
// posts to the same worker (a job that lets its owner go, whose end waits on such a thread).
class WaitingOnAPosterJob final : public FWorkerJob {
 public:
  WaitingOnAPosterJob(FWorkerThread& worker, Log& log, std::atomic<bool>& queueWasFree)
      : worker_(worker), log_(log), queueWasFree_(queueWasFree) {}
  void run(int64_t) override {}
  void destroy() override {
    auto* posted = new FEvent;
    FWorkerThread& worker = worker_;
    Log& log = log_;
    std::thread poster([&worker, &log, posted] {
      worker.post(new Job(log, "posted"), 2);
      posted->set();
    });
    queueWasFree_.store(posted->waitFor(5000));
    // A poster still held up finishes once this returns.
    if (queueWasFree_.load()) {
      poster.join();
      delete posted;
    } else {
      poster.detach();
    }
    delete this;
    if (++log.destroyed == log.expected) log.allDestroyed.set();
  }
  void cancel() override {}

 private:
  FWorkerThread& worker_;
  Log& log_;
  std::atomic<bool>& queueWasFree_;
};

TEST(WorkerThread, AFinishedJobIsDestroyedWithTheQueueFree) {
  Log log;
  log.expected = 2;
  std::atomic<bool> queueWasFree{false};
  auto* worker = new FWorkerThread("test", 2);
  worker->post(new WaitingOnAPosterJob(*worker, log, queueWasFree), 1);
  ASSERT_TRUE(log.allDestroyed.waitFor(15000));
  EXPECT_TRUE(queueWasFree.load());
  EXPECT_EQ(log.ran, std::vector<std::string>{"posted:2"});
  worker->stop();
}

TEST(WorkerThread, PausedWhileIdleRunsTheNextJobThenWaitsForResume) {
  Log log;
  log.expected = 1;
  auto* worker = new FWorkerThread("test", 2);
  worker->pause();
  worker->post(new Job(log, "one"), 0);
  ASSERT_TRUE(log.allDestroyed.waitFor(5000));
  log.expected = 2;
  worker->post(new Job(log, "two"), 0);
  // Held by the pause: "two" runs only after resume.
  EXPECT_FALSE(log.allDestroyed.waitFor(100));
  EXPECT_EQ(log.ran.size(), 1u);
  worker->resume();
  ASSERT_TRUE(log.allDestroyed.waitFor(5000));
  EXPECT_EQ(log.ran, (std::vector<std::string>{"one:0", "two:0"}));
  worker->stop();
}

TEST(WorkerThread, StopEndsABusyWorkerWithoutTerminatingItsThread) {
  Log log;
  log.expected = 3;
  FEvent gate, started;
  auto* worker = new FWorkerThread("test", 2);
  worker->post(new Job(log, "busy", &gate, &started), 0);
  started.wait();
  worker->post(new Job(log, "dropped1"), 0);
  worker->post(new Job(log, "dropped2"), 0);
  worker->stop();  // the busy job ignores cancel: stop gives up after its wait and returns
  EXPECT_EQ(log.destroyed.load(), 2) << "the waiting jobs were dropped";
  EXPECT_EQ(log.cancelled.load(), 3);
  // The thread was not cut off: the job finishes and the thread cleans up after it.
  gate.set();
  ASSERT_TRUE(log.allDestroyed.waitFor(5000));
  EXPECT_EQ(log.ran, std::vector<std::string>{"busy:0"});
}

TEST(OwnerWorkerThread, AnOwnerHasOneJobWaitingAndCanBePromoted) {
  Log log;
  log.expected = 4;
  FEvent gate, started;
  CmObject ownerA, ownerB;
  auto* worker = new FOwnerWorkerThread("owners");
  ASSERT_TRUE(worker->postForOwner(new Job(log, "busyA", &gate, &started), &ownerA, 0));
  started.wait();
  // A running job does not count as waiting.
  EXPECT_TRUE(worker->isBusyOrPromote(&ownerA));
  ASSERT_TRUE(worker->postForOwner(new Job(log, "A"), &ownerA, 0));
  Job* refused = new Job(log, "A2");
  EXPECT_FALSE(worker->postForOwner(refused, &ownerA, 0));
  refused->destroy();
  ASSERT_TRUE(worker->postForOwner(new Job(log, "B"), &ownerB, 0));
  EXPECT_EQ(ownerB.getRefCount(), 2);
  EXPECT_TRUE(worker->promote(&ownerB));
  EXPECT_FALSE(worker->promote(nullptr));
  gate.set();
  ASSERT_TRUE(log.allDestroyed.waitFor(5000));
  EXPECT_EQ(log.ran, (std::vector<std::string>{"busyA:0", "B:0", "A:0"}));
  worker->stop();
  EXPECT_EQ(ownerA.getRefCount(), 1);
  EXPECT_EQ(ownerB.getRefCount(), 1);
}

TEST(OwnerWorkerThread, CancelAllDropsWaitingJobsAndReleasesTheirOwners) {
  Log log;
  log.expected = 3;
  FEvent gate, started;
  CmObject owner;
  auto* worker = new FOwnerWorkerThread("owners");
  worker->post(new Job(log, "busy", &gate, &started), 0);
  started.wait();
  worker->postForOwner(new Job(log, "x"), &owner, 0);
  worker->post(new Job(log, "y"), 0);
  worker->cancelAll();
  EXPECT_EQ(owner.getRefCount(), 1);
  EXPECT_EQ(log.destroyed.load(), 2);
  gate.set();
  ASSERT_TRUE(log.allDestroyed.waitFor(5000));
  EXPECT_EQ(log.ran, std::vector<std::string>{"busy:0"});
  worker->stop();
}

}  // namespace worker_tests
