#include <gtest/gtest.h>

#include <vector>

#include "ContainerFixtures.h"
#include "framework/base/Arrays.h"

namespace ordered_contains_tests {

// TestRank compares by value while isEqual stays identity, so the two rules answer apart:
// up to two elements only isEqual decides, from three on the binary search by compare does.
TEST(OrderedArrayContains, AnswersAsContainsEqualByIsEqualOrByCompare) {
  struct Case {
    const char* what;
    std::vector<int> stored;
    int probe;           // a value, or -1: a null element
    bool probeIsStored;  // the stored element itself rather than an equal one
    bool contained;
  };
  const Case cases[] = {
      {"null on an empty array", {}, -1, false, false},
      {"null on a filled array", {1, 2, 3}, -1, false, false},
      {"any element on an empty array", {}, 4, false, false},
      {"one element: itself", {4}, 4, true, true},
      {"one element: an equal other by compare only", {4}, 4, false, false},
      {"two elements: itself", {4, 7}, 7, true, true},
      {"two elements: an equal other by compare only", {4, 7}, 7, false, false},
      {"three elements: itself", {1, 4, 7}, 4, true, true},
      {"three elements: an equal other by compare", {1, 4, 7}, 7, false, true},
      {"three elements: a value not stored", {1, 4, 7}, 5, false, false},
      {"five elements: an equal other below the middle", {1, 2, 4, 7, 9}, 2, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<TestRank*> ranks;
    CmOrderedArray ordered;
    for (int v : c.stored) {
      ranks.push_back(new TestRank(v));
      ordered.add(ranks.back());
    }
    TestRank* other = c.probe >= 0 && !c.probeIsStored ? new TestRank(c.probe) : nullptr;
    const CmObject* probe = other;
    if (c.probeIsStored)
      for (TestRank* r : ranks)
        if (r->value == c.probe) probe = r;
    EXPECT_EQ(ordered.contains(probe), c.contained);
    EXPECT_EQ(ordered.contains(probe), ordered.containsEqual(probe));
    // Through the container's own slot as well.
    const CmContainer& container = ordered;
    EXPECT_EQ(container.contains(probe), c.contained);
    ordered.removeAll();
    for (TestRank* r : ranks) r->release();
    if (other) other->release();
  }
}

}  // namespace ordered_contains_tests
