// Timing figures of string lists: 10,000 addString and 10,000 addStringSorted (pseudo-random
// texts) into a titled list, each on a fresh list, in a shown window's absence as a dialog
// fills one before it opens. Not a test; run it by hand (target: sorted inserts under 500 ms).
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "framework/base/Dependencies.h"
#include "framework/lists/Registration.h"
#include "framework/lists/StringList.h"
#include "framework/views/Scheme.h"

namespace {

double milliseconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - since).count();
}

std::vector<std::string> texts(int count) {
  std::vector<std::string> out;
  unsigned x = 4711;
  for (int i = 0; i < count; ++i) {
    x = x * 1103515245u + 12345u;
    out.push_back("row " + std::to_string((x >> 8) % 1000000) + " of the list");
  }
  return out;
}

// The fastest of a few runs, each on a new list.
template <class Fill>
double best(const std::vector<std::string>& rows, Fill fill, int times = 3) {
  double fastest = 1e30;
  for (int i = 0; i < times; ++i) {
    auto* list = new UStringList(URect(0, 0, 300, 400), UMatrixView::kRowSelection, 0, 0, "Title");
    auto start = std::chrono::steady_clock::now();
    for (const std::string& row : rows) fill(*list, row.c_str());
    FDependencies::instance()->flushDeferred(nullptr);
    const double ms = milliseconds(start);
    if (list->getCount() != int32_t(rows.size())) {
      fprintf(stderr, "the list holds %d rows, not %d\n", list->getCount(), int(rows.size()));
      return -1;
    }
    list->release();
    if (ms < fastest) fastest = ms;
  }
  return fastest;
}

}  // namespace

int main() {
  registerFrameworkLists();
  auto* scheme = new UScheme;
  UScheme::setCurrent(scheme);
  const std::vector<std::string> rows = texts(10000);
  const double plain = best(rows, [](UStringList& list, const char* text) { list.addString(text); });
  const double sorted = best(rows, [](UStringList& list, const char* text) { list.addStringSorted(text); });
  printf("10,000 addString:       %8.1f ms\n", plain);
  printf("10,000 addStringSorted: %8.1f ms (target < 500 ms)\n", sorted);
  UScheme::setCurrent(nullptr);
  scheme->release();
  return plain < 0 || sorted < 0 ? 1 : 0;
}
