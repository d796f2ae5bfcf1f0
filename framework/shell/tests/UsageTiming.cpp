// Timing figure of counting actions: four threads count among 1,000 usage records (each count
// searches the list under the process lock). Not a test; run it by hand under Wine. Fails
// (exit 1) when it did not measure what it says.
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "framework/base/tests/BestOfRuns.h"
#include "framework/shell/Application.h"
#include "framework/shell/Registration.h"
#include "framework/shell/UsageProfile.h"
#include "framework/views/Controller.h"

namespace usage_timing {

using timing_support::best;

constexpr int kRecords = 1000;
constexpr int kThreads = 4;
constexpr int kCountsPerThread = 20000;

int fail(const char* what) {
  std::fprintf(stderr, "usage timing: %s\n", what);
  return 1;
}

int64_t total(GApplication& app) {
  int64_t sum = 0;
  for (auto* node = app.getUsageProfile().getHead(); node; node = node->next)
    sum += static_cast<UsageProfile*>(node->element)->count;
  return sum;
}

}  // namespace usage_timing

int main() {
  using namespace usage_timing;
  registerFrameworkShell();
  UController::setApplicationName("Rx-fw_shell_usage_timing");
  GApplication app(UController::kSingleFrame, "Rx-fw_shell_usage_timing", false);
  if (app.isStartAborted()) return fail("the application did not start");
  app.setUsageProfiling(true);
  std::vector<std::string> labels;
  for (int i = 0; i < kRecords; ++i) labels.push_back("GCommandFire-Command " + std::to_string(i));
  for (const std::string& label : labels) app.countAction(label.c_str(), "Menu", 1);
  if (app.getUsageProfile().getCount() != kRecords) return fail("the records were not made");

  // Each thread walks the records in its own order, so searches reach every depth.
  const double ms = best([&] {
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
      threads.emplace_back([&, t] {
        for (int i = 0; i < kCountsPerThread; ++i)
          app.countAction(labels[size_t((i * 7 + t * 251) % kRecords)].c_str(), "Menu", 1);
      });
    for (std::thread& thread : threads) thread.join();
  }, 3);
  const int64_t expected = kRecords + 3LL * kThreads * kCountsPerThread;
  if (total(app) != expected || app.getUsageProfile().getCount() != kRecords)
    return fail("counts were lost or records added");
  const double perCount = ms * 1000.0 / double(kThreads * kCountsPerThread);
  std::printf("countAction among %d records from %d threads: %.3f us a count (%d counts in %.1f ms; "
              "target < 5 us)\n",
              kRecords, kThreads, perCount, kThreads * kCountsPerThread, ms);
  return 0;
}
