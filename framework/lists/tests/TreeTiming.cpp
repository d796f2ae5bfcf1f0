// Timing figures of the tree model: sorting 10,000 children, walking a 100,000-entry tree with
// options 9 and 0x10, and indexOfEntry of the last entry. Not a test; run it by hand.
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "framework/base/tests/BestOfRuns.h"
#include "framework/lists/Registration.h"
#include "framework/lists/Tree.h"
#include "framework/lists/TreeIterator.h"

namespace {

using timing_support::best;

}  // namespace

int main() {
  registerFrameworkLists();
  {
    GTree tree("root", nullptr, 0);
    GTreeEntry* root = tree.getRoot();
    // A fixed starting value and unsigned wrap-around give the same names in the same order on
    // each run, so the figures can be compared.
    unsigned x = 12345;
    for (int i = 0; i < 10000; ++i) {
      x = x * 1103515245u + 12345u;
      tree.addNamedEntry(root, ("entry " + std::to_string(x % 100000)).c_str(), -1);
    }
    root->setSorted(true);
    double sort = best([&] {
      // Switching the sign of the key turns the order round before each sort, so a repeated run
      // has to reorder the children instead of finding them already sorted.
      root->setSortKey(int16_t(root->getSortKey() < 0 ? 1 : -1));
      root->sortChildren(&tree);
    });
    printf("sort of 10,000 children: %.2f ms (target < 10 ms)\n", sort);
  }
  {
    // 10 top folders, 100 below each, 100 leaves below those: 101,011 entries.
    GTree tree("root", nullptr, 0);
    GTreeEntry* last = nullptr;
    for (int i = 0; i < 10; ++i) {
      GTreeEntry* top = tree.addNamedEntry(tree.getRoot(), "top", -1);
      top->setFlag(GTreeEntry::kExpanded, true);
      for (int j = 0; j < 100; ++j) {
        GTreeEntry* middle = tree.addNamedEntry(top, "middle", -1);
        // Only the even middle folders are open, so 10 * 50 * 100 = 50,000 of the 100,000 leaves
        // lie under an open folder.
        middle->setFlag(GTreeEntry::kExpanded, j % 2 == 0);
        for (int k = 0; k < 100; ++k) last = tree.addNamedEntry(middle, "leaf", -1);
      }
    }
    tree.getRoot()->setFlag(GTreeEntry::kExpanded, true);
    int count = 0;
    double all = best([&] {
      // The body may run more than once for one figure; without the reset the count would add up
      // over the runs.
      count = 0;
      for (GTreeIterator it(&tree, 9); !it.done(); it.next()) ++count;
    });
    printf("walk with options 9 over %d entries: %.2f ms (target < 20 ms)\n", count, all);
    double expanded = best([&] {
      count = 0;
      for (GTreeIterator it(&tree, 0x18); !it.done(); it.next()) ++count;
    });
    printf("walk with options 0x18 over %d expanded entries: %.2f ms\n", count, expanded);
    int index = -1;
    // The last leaf added ends the walk, so the search has the whole tree before it.
    double indexOf = best([&] { index = tree.indexOfEntry(last, 9); });
    printf("indexOfEntry of the last entry (%d): %.2f ms\n", index, indexOf);
  }
  return 0;
}
