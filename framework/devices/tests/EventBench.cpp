// Timing figures: queue insert and due processing with 10,000 events, and the event block
// allocator with two producers. Not a test; run it by hand.
#include <windows.h>

#include <cstdio>
#include <random>
#include <thread>
#include <vector>

#include "framework/base/tests/TimingClock.h"
#include "framework/devices/MidiEvent.h"

namespace {
double now() { return timingSeconds(); }
}  // namespace

int main() {
  const int kEvents = 10000;
  std::mt19937 random(36);
  for (bool ordered : {true, false}) {
    PEventQueue queue;
    std::vector<PMidiEvent*> events;
    for (int i = 0; i < kEvents; ++i) {
      auto* e = new PMidiEvent(0x90, 60, 100);
      e->setTime(ordered ? i * 0.001 : double(random() % 10000) * 0.001);
      events.push_back(e);
    }
    double t0 = now();
    for (PMidiEvent* e : events) {
      queue.insertByTime(e);
      e->release();
    }
    double t1 = now();
    // Due processing: take every event up to each 10 ms step.
    int taken = 0;
    for (double due = 0.0; !queue.isEmpty(); due += 0.01)
      while (PEvent* head = queue.getFirst()) {
        if (head->getTime() > due) break;
        queue.takeHead()->release();
        ++taken;
      }
    double t2 = now();
    std::printf("%s insert: %.1f ns/event, processDue: %.1f ns/event (%d)\n",
                ordered ? "in-order" : "random  ", (t1 - t0) * 1e9 / kEvents,
                (t2 - t1) * 1e9 / kEvents, taken);
  }
  const int kRounds = 200000;
  auto producer = [] {
    for (int i = 0; i < kRounds; ++i) (new PMidiEvent(0x80, 1, 2))->release();
  };
  double t0 = now();
  std::thread a(producer), b(producer);
  a.join(), b.join();
  double t1 = now();
  std::printf("allocator, two producers: %.1f ns/event, %d blocks cached\n",
              (t1 - t0) * 1e9 / (2.0 * kRounds), deviceEventCachedCount());
  return 0;
}
