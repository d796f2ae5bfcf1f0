#include "KernelFixtures.h"

#include "engine/kernel/Connectable.h"
#include "engine/kernel/Observable.h"
#include "engine/tests/ThreadHeapCalls.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <memory>
#include <thread>
#include <vector>

namespace observable_test {

using kt::Recorder;

struct HoldCase {
  const char* what;
  std::vector<int> heldCodes;  // sent while holding
  std::vector<int> expected;   // received once the hold ends
};

class ObservableHold : public ::testing::TestWithParam<HoldCase> {};

TEST_P(ObservableHold, EndingTheHoldSendsOnlyTheLastHeldCodeOnce) {
  Observable subject;
  Recorder recorder;
  subject.addObserver(&recorder);
  subject.setHolding(true);
  for (int code : GetParam().heldCodes) subject.notify(code);
  EXPECT_TRUE(recorder.codes.empty());
  subject.setHolding(false);
  EXPECT_EQ(recorder.codes, GetParam().expected);
  EXPECT_FALSE(subject.isPending());
}

INSTANTIATE_TEST_SUITE_P(Cases, ObservableHold,
                         ::testing::Values(HoldCase{"three codes", {1, 8, 1}, {1}},
                                           HoldCase{"last one wins", {1, 8}, {8}},
                                           HoldCase{"nothing held", {}, {}}));

TEST(Observable, NotifiesInRegistrationOrderAndRemovesOnlyTheFirstOccurrence) {
  Observable subject;
  Recorder a, b;
  subject.addObserver(&a);
  subject.addObserver(&b);
  subject.addObserver(&a);
  subject.notify(4);
  EXPECT_EQ(a.codes, (std::vector<int>{4, 4}));
  EXPECT_EQ(b.codes, (std::vector<int>{4}));

  subject.removeObserver(&a);
  subject.notify(5);
  EXPECT_EQ(a.codes.size(), 3u);  // still listed once
  ASSERT_EQ(subject.getObservers().size(), 2u);
  EXPECT_EQ(subject.getObservers()[0], &b);
}

TEST(Observable, ObserverAddedDuringTheWalkIsCalledInTheSameWalk) {
  Observable subject;
  Recorder late;
  struct Adder : Observer {
    Observable* subject;
    Observer* late;
    void update(Observable*, int) override {
      if (late) subject->addObserver(late);
      late = nullptr;
    }
  } adder;
  adder.subject = &subject;
  adder.late = &late;
  subject.addObserver(&adder);
  subject.notify(1);
  EXPECT_EQ(late.codes, (std::vector<int>{1}));
}

TEST(Observable, NotifyWithoutObserversClearsPending) {
  Observable subject;
  subject.setHolding(true);
  subject.notify(8);
  EXPECT_TRUE(subject.isPending());
  EXPECT_EQ(subject.getPendingCode(), 8);
  subject.setHolding(false);
  EXPECT_FALSE(subject.isPending());
}

// The last observer leaving leaves no list: a notify then walks nothing, and an
// observer added afterwards is called again.
TEST(Observable, EmptiedListSkipsTheWalkAndTakesNewObservers) {
  Observable subject;
  Recorder a, b;
  subject.addObserver(&a);
  subject.addObserver(&b);
  subject.removeObserver(&a);
  subject.removeObserver(&b);
  EXPECT_TRUE(subject.getObservers().empty());
  subject.setHolding(true);
  subject.notify(8);
  subject.setHolding(false);
  EXPECT_FALSE(subject.isPending());
  subject.notify(1);
  EXPECT_TRUE(a.codes.empty());
  EXPECT_TRUE(b.codes.empty());
  subject.addObserver(&b);
  subject.notify(4);
  EXPECT_EQ(b.codes, (std::vector<int>{4}));
  EXPECT_TRUE(a.codes.empty());
}

TEST(Connectable, SetNameCountsAndNotifiesEvenWhenUnchanged) {
  ADspConnectable pin(nullptr, "Mono In", true);
  Recorder recorder;
  pin.addObserver(&recorder);
  pin.setName("Mono In");
  pin.setName("Left");
  EXPECT_EQ(pin.getName(), "Left");
  EXPECT_EQ(pin.getChangeCount(), 2);
  EXPECT_EQ(recorder.codes, (std::vector<int>{NotifyCode::NameChanged, NotifyCode::NameChanged}));
}


// Observers bound and unbound on one thread while another notifies: an observer is
// deleted right after removeObserver returns, and no walk may reach it afterwards.
TEST(Observable, UnbindRacingANotifyingThreadNeverReachesADeletedObserver) {
  struct Counted : Observer {
    std::atomic<int>* alive;
    int marker = 0x5a5a;
    explicit Counted(std::atomic<int>* a) : alive(a) { ++*alive; }
    ~Counted() override {
      marker = 0;
      --*alive;
    }
    void update(Observable*, int) override { EXPECT_EQ(marker, 0x5a5a); }
  };
  Observable subject;
  std::atomic<int> alive{0};
  std::atomic<bool> stop{false};
  std::atomic<long> walks{0};
  Counted steady(&alive);
  subject.addObserver(&steady);
  std::thread notifier([&] {
    while (!stop.load()) {
      subject.notify(NotifyCode::ValueChanged);
      ++walks;
    }
  });
  for (int i = 0; i < 20000; ++i) {
    auto view = std::make_unique<Counted>(&alive);
    subject.addObserver(view.get());
    subject.removeObserver(view.get());
  }
  // Keep going until the notifier has walked a good number of times alongside.
  while (walks.load() < 1000) {
    auto view = std::make_unique<Counted>(&alive);
    subject.addObserver(view.get());
    subject.removeObserver(view.get());
  }
  stop = true;
  notifier.join();
  EXPECT_EQ(alive.load(), 1);
  EXPECT_EQ(subject.getObservers(), std::vector<Observer*>{&steady});
}

TEST(Observable, ObserverRemovingItselfDuringTheWalkIsNotCalledAgain) {
  Observable subject;
  Recorder after;
  struct Leaver : Observer {
    Observable* subject;
    int calls = 0;
    void update(Observable*, int) override {
      ++calls;
      subject->removeObserver(this);
    }
  } leaver;
  leaver.subject = &subject;
  subject.addObserver(&leaver);
  subject.addObserver(&after);
  subject.notify(1);
  subject.notify(1);
  EXPECT_EQ(leaver.calls, 1);
  // The walk read the shorter list: the next observer moved up and was skipped once.
  EXPECT_EQ(after.codes.size(), 1u);
}

// The audio thread's walk calls an observer that binds and unbinds a helper on the same
// list while the GUI thread unbinds its own observers: neither may wait for the other
// while holding the list's lock. A deadlock shows as a run that does not finish.
TEST(Observable, AWalkThatBindsAndUnbindsWhileAnotherThreadUnbindsNeverDeadlocks) {
  Observable subject;
  struct Helper : Observer {
    void update(Observable*, int) override {}
  } helper;
  struct Binder : Observer {
    Observable* subject;
    Observer* helper;
    std::atomic<long> updates{0};
    void update(Observable* source, int) override {
      if (source != subject) return;
      subject->addObserver(helper);
      subject->removeObserver(helper);
      ++updates;
    }
  } binder;
  binder.subject = &subject;
  binder.helper = &helper;
  subject.addObserver(&binder);

  auto run = std::async(std::launch::async, [&] {
    std::atomic<bool> stop{false};
    std::thread audio([&] {
      while (!stop.load()) subject.notify(NotifyCode::EngineChange);
    });
    long cycles = 0;
    while (cycles < 20000 || binder.updates.load() < 2000) {
      Helper view;
      subject.addObserver(&view);
      subject.removeObserver(&view);
      ++cycles;
    }
    stop = true;
    audio.join();
    return cycles;
  });
  if (run.wait_for(std::chrono::seconds(120)) != std::future_status::ready) {
    std::fprintf(stderr, "observer list deadlocked\n");
    std::fflush(stderr);
    std::_Exit(1);  // the stuck threads cannot be joined
  }
  EXPECT_GE(run.get(), 20000);
  EXPECT_EQ(subject.getObservers(), std::vector<Observer*>{&binder});
}

// More threads walk at once than there are places to mark a walk: one whose walk found none
// unbinds from inside it without waiting for its own walk, and what it unbound is not
// called again. A deadlock shows as a run that does not finish.
TEST(Observable, AWalkThatFoundNoPlaceUnbindsFromInsideItWithoutWaitingForItself) {
  constexpr int kParked = Observable::kWalkerPlaces + 3;
  Observable crowd, subject;
  std::atomic<int> inside{0};
  std::atomic<bool> release{false};
  struct Parker : Observer {
    std::atomic<int>* inside;
    std::atomic<bool>* release;
    void update(Observable*, int) override {
      ++*inside;
      while (!release->load()) std::this_thread::yield();
    }
  } parker;
  parker.inside = &inside;
  parker.release = &release;
  crowd.addObserver(&parker);
  Recorder helper;
  struct Unbinder : Observer {
    Observable* subject;
    Observer* helper;
    void update(Observable*, int) override { subject->removeObserver(helper); }
  } unbinder;
  unbinder.subject = &subject;
  unbinder.helper = &helper;
  subject.addObserver(&unbinder);
  subject.addObserver(&helper);

  std::vector<std::thread> parked;
  for (int t = 0; t < kParked; ++t) parked.emplace_back([&] { crowd.notify(NotifyCode::ValueChanged); });
  auto run = std::async(std::launch::async, [&] {
    while (inside.load() < kParked) std::this_thread::yield();
    std::thread([&] { subject.notify(NotifyCode::ValueChanged); }).join();  // finds no place
    return true;
  });
  const bool finished = run.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
  release = true;
  for (std::thread& t : parked) t.join();
  if (!finished) {
    std::fprintf(stderr, "an unbind inside a walk waited for it\n");
    std::fflush(stderr);
    std::_Exit(1);  // the stuck threads cannot be joined
  }
  EXPECT_TRUE(run.get());
  EXPECT_EQ(subject.getObservers(), std::vector<Observer*>{&unbinder});
  EXPECT_EQ(crowd.getObservers(), std::vector<Observer*>{&parker});
  subject.notify(NotifyCode::NameChanged);
  EXPECT_TRUE(helper.codes.empty());
}

#ifdef _WIN32
// A thread the system makes, as a host makes its audio thread, walks at its first notify
// without a heap call, one after another past the places a walk is marked in.
TEST(Observable, AFirstWalkOnASystemThreadMakesNoHeapCall) {
  Observable subject;
  struct Counter : Observer {
    int updates = 0;
    void update(Observable*, int) override { ++updates; }
  } observer;
  subject.addObserver(&observer);
  for (int t = 0; t < 2 * Observable::kWalkerPlaces; ++t) {
    long heapCalls = -1;
    ASSERT_TRUE(thread_heap_calls::runOnSystemThread([&] {
      thread_heap_calls::Scope heap;
      subject.notify(NotifyCode::ValueChanged);
      heapCalls = heap.stop();
    }));
    ASSERT_EQ(heapCalls, 0) << "thread " << t;
  }
  EXPECT_EQ(observer.updates, 2 * Observable::kWalkerPlaces);
}
#endif

}  // namespace observable_test
