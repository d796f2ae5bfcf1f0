// Timing figures for deferred change notification of values: 10,000 values changed once each,
// and one value changed 10,000 times, each delivered by one flush as the message loop does.
// The goal is 10,000 deferred changes delivered in under 10 ms. Not a test; run it by hand.
#include <windows.h>

#include <cstdio>
#include <vector>

#include "framework/base/Dependencies.h"
#include "framework/views/Registration.h"
#include "framework/views/values/ValueKinds.h"

namespace {

class Counter : public CmObject {
 public:
  void update(CmObject*, int32_t) override { ++calls; }
  long calls = 0;
};

double milliseconds(const LARGE_INTEGER& from, const LARGE_INTEGER& to) {
  LARGE_INTEGER frequency;
  QueryPerformanceFrequency(&frequency);
  return double(to.QuadPart - from.QuadPart) * 1000.0 / double(frequency.QuadPart);
}

// Changes the values as given, then delivers them in one flush, and prints the figures.
template <class Change>
void measure(const char* what, Counter& counter, Change change) {
  counter.calls = 0;
  LARGE_INTEGER start, queued, delivered;
  QueryPerformanceCounter(&start);
  change();
  QueryPerformanceCounter(&queued);
  FDependencies::instance()->flushDeferred(nullptr);
  QueryPerformanceCounter(&delivered);
  printf("%s: queued %.3f ms, delivered %.3f ms, total %.3f ms (%ld calls)\n", what,
         milliseconds(start, queued), milliseconds(queued, delivered),
         milliseconds(start, delivered), counter.calls);
}

}  // namespace

int main() {
  registerFrameworkViews();
  constexpr int kChanges = 10000;
  Counter counter;
  std::vector<UIntValue*> values;
  for (int i = 0; i < kChanges; ++i) {
    values.push_back(new UIntValue(0, 100));
    values.back()->addDependent(&counter);
  }
  measure("10000 values, one change each", counter, [&] {
    for (UIntValue* value : values) value->setValue(50);
  });
  UIntValue* one = values.front();
  measure("one value, 10000 changes", counter, [&] {
    for (int i = 0; i < kChanges; ++i) one->setValue(i % 100);
  });
  for (UIntValue* value : values) {
    value->removeDependent(&counter);
    value->release();
  }
  return 0;
}
