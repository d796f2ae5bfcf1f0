// Prints the cost of post + dispatch (1 and 4 posting threads) and of FDependencies::changed
// (1, 10 and 100 dependents) next to a std::unordered_multimap registry.
// Usage: fw_io_messaging_bench [messages]   (default 200000)
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <unordered_map>
#include <vector>

#include "framework/base/Dependencies.h"
#include "framework/io/Messenger.h"

namespace messaging_bench {

using Clock = std::chrono::steady_clock;

// Average time for one of count operations since start; count must not be 0.
double nanosecondsSince(Clock::time_point start, long count) {
  return std::chrono::duration<double, std::nano>(Clock::now() - start).count() / double(count);
}

// The counter is a plain long, which holds only while notify runs on the thread that calls
// dispatch and reads it.
class Sink : public CmObject {
 public:
  int notify(FMessage&) override {
    ++received;
    return 1;
  }
  long received = 0;
};

// Does as little as possible, so the figures for both registries show the cost of lookup and call,
// not of the work.
class Counter : public CmObject {
 public:
  void update(CmObject*, int32_t) override { ++updates; }
  long updates = 0;
};

// Posts from the given number of threads while the calling thread dispatches, so the time includes
// contention on the queue as well as starting and joining the threads.
void postAndDispatch(int threads, long messages) {
  FMessenger messenger;
  Sink sink;
  // The remainder is dropped: 10 messages on 4 threads give 2 each, and the loop and the average
  // both count 8.
  long perThread = messages / threads;
  std::atomic<int> running{threads};
  Clock::time_point start = Clock::now();
  std::vector<std::thread> posters;
  for (int t = 0; t < threads; ++t)
    posters.emplace_back([&] {
      for (long i = 0; i < perThread; ++i)
        messenger.postMessage(&sink, CmRef<FMessage>::adopt(new FMessage("Tick")));
      // Tells the dispatching loop that this thread has posted everything; the loop goes on until
      // the sink has received the full number as well.
      --running;
    });
  while (running.load() > 0 || sink.received < perThread * threads) messenger.dispatch();
  for (std::thread& poster : posters) poster.join();
  std::printf("post+dispatch, %d posting thread%s: %8.1f ns per message\n", threads,
              threads == 1 ? " " : "s", nanosecondsSince(start, perThread * threads));
}

void changedWith(int dependents, long changes) {
  FDependencies registry;
  CmObject object;
  // Sized once up front, as both registries keep the addresses of the elements.
  std::vector<Counter> counters(static_cast<size_t>(dependents));
  for (Counter& counter : counters) registry.addDependent(&object, &counter);
  Clock::time_point start = Clock::now();
  for (long i = 0; i < changes; ++i) registry.changed(&object, 1);
  double framework = nanosecondsSince(start, changes);

  std::unordered_multimap<const CmObject*, CmObject*> map;
  for (Counter& counter : counters) map.emplace(&object, &counter);
  start = Clock::now();
  for (long i = 0; i < changes; ++i) {
    auto range = map.equal_range(&object);
    for (auto it = range.first; it != range.second; ++it) it->second->update(&object, 1);
  }
  double standard = nanosecondsSince(start, changes);
  std::printf("changed, %3d dependents: FDependencies %8.1f ns, unordered_multimap %8.1f ns\n",
              dependents, framework, standard);
}

}  // namespace messaging_bench

int main(int argc, char** argv) {
  long messages = argc > 1 ? std::atol(argv[1]) : 200000;
  messaging_bench::postAndDispatch(1, messages);
  messaging_bench::postAndDispatch(4, messages);
  // One change reaches every dependent, so fewer rounds suffice: by default 20000 changes, which
  // at 100 dependents make 2000000 updates per registry.
  for (int dependents : {1, 10, 100}) messaging_bench::changedWith(dependents, messages / 10);
  return 0;
}
