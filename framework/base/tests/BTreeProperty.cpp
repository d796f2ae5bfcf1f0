/*
 * Plays random adds, removals and queries on a tree and on a sorted multiset side by side and
 * compares the two after each step. Every choice comes from one seeded generator, so a seed and
 * round count repeat the same sequences. Each round takes a new tree of random order; after its
 * steps the tree is walked both ways, then destroyed to check that no element is left over. The
 * first mismatch ends the run through fail.
 */
#include "BTreeProperty.h"

#include <iterator>
#include <memory>
#include <random>
#include <set>
#include <vector>

#include "ContainerFixtures.h"
#include "framework/base/BTree.h"

namespace b_tree_property {

// Returns false in every case, so a caller can report and leave in one statement; a null failure
// drops the text.
bool fail(std::string* failure, const std::string& what, uint32_t round, int step) {
  if (failure) *failure = what + " (round " + std::to_string(round) + ", step " + std::to_string(step) + ")";
  return false;
}

}  // namespace b_tree_property

bool runBTreeProperty(uint32_t seed, int rounds, std::string* failure) {
  using b_tree_property::fail;
  std::mt19937 rng(seed);
  for (int round = 0; round < rounds; ++round) {
    // Orders run from 3 to 8.
    int order = 3 + int(rng() % 6);
    int range = 1 + int(rng() % 60);  // small ranges make many duplicates
    int steps = 1 + int(rng() % 400);
    int liveBefore = TestValue::live;
    {
      CmBTree tree(order);
      tree.setOwnership(CmContainer::kOwning);
      std::multiset<int> model;
      for (int step = 0; step < steps; ++step) {
        int v = int(rng() % uint32_t(range));
        int action = int(rng() % 10);
        // Of ten values, 0 to 4 add, 5 to 7 remove by value, 8 removes by position and 9 queries.
        // An 8 on an empty model becomes a query.
        if (action < 5) {
          if (!tree.add(new TestValue(v))) return fail(failure, "add failed", round, step);
          model.insert(v);
        } else if (action < 8) {
          TestValue probe(v);
          bool removed = tree.remove(&probe);
          auto it = model.find(v);
          if (removed != (it != model.end())) return fail(failure, "remove disagrees", round, step);
          // Erasing by iterator drops one copy; erasing by value would drop all duplicates.
          if (it != model.end()) model.erase(it);
        } else if (action < 9 && !model.empty()) {
          // Positional removal: by identity on the element's search path.
          int index = int(rng() % model.size());
          CmObject* element = tree.at(index);
          int expected = *std::next(model.begin(), index);
          if (!element || valueOf(element) != expected) return fail(failure, "at disagrees", round, step);
          // Among duplicates the element can lie off the search path, and the removal then fails.
          // The model gives up a copy only on success.
          if (tree.removeAt(index)) model.erase(model.find(expected));
        } else {
          TestValue probe(v);
          if (tree.countEqual(&probe) != int(model.count(v)))
            return fail(failure, "countEqual disagrees", round, step);
          if (tree.containsEqual(&probe) != (model.count(v) > 0))
            return fail(failure, "containsEqual disagrees", round, step);
        }
        if (!tree.checkInvariants()) return fail(failure, "invariants broken", round, step);
        if (tree.getCount() != int(model.size())) return fail(failure, "count disagrees", round, step);
      }
      std::vector<int> expected(model.begin(), model.end());
      if (valuesOf(tree) != expected) return fail(failure, "in-order walk disagrees", round, steps);
      // Backwards as well.
      std::unique_ptr<CmIterator> it(tree.newIterator());
      it->last();
      std::vector<int> backwards;
      while (!it->isDone()) backwards.push_back(valueOf(it->previous()));
      if (std::vector<int>(expected.rbegin(), expected.rend()) != backwards)
        return fail(failure, "reverse walk disagrees", round, steps);
    }
    // Checked after the inner scope, where the owning tree has released its elements.
    if (TestValue::live != liveBefore) return fail(failure, "elements leaked or lost", round, steps);
  }
  return true;
}

