// Prints insert and look-up timings of the framework containers next to the standard library's.
// Usage: fw_base_container_bench [--elements=N]   (default 100000; CmDictionary is linear and
// gets a tenth of that). Google Benchmark's --benchmark_... options, which the bench script
// gives every benchmark, are taken and ignored; any other argument fails. A container that
// holds or finds another count than its row names fails the run.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "framework/base/BTree.h"
#include "framework/base/Dictionary.h"
#include "framework/base/HashTable.h"

namespace container_bench {

// Element for the framework containers. One int drives isEqual, compare and hashCode alike, so a
// temporary Key finds a stored one of equal value. The casts are unchecked, so a container here
// must hold nothing but Keys.
class Key : public CmObject {
 public:
  explicit Key(int v) : value(v) {}
  bool isEqual(const CmObject* other) const override {
    return static_cast<const Key*>(other)->value == value;
  }
  int compare(const CmObject* other) const override {
    int o = static_cast<const Key*>(other)->value;
    return value == o ? 0 : (value > o ? 1 : -1);
  }
  int hashCode(int buckets) const override {
    // The product wraps in unsigned arithmetic, so negative values work too and the result lies in
    // 0 to buckets - 1. Value 1 with 50000 buckets gives 2654435761 % 50000 = 35761. Zero buckets
    // would divide by zero.
    return int((uint32_t(value) * 2654435761u) % uint32_t(buckets));
  }
  int value;
};

using Clock = std::chrono::steady_clock;

double millisecondsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Per-element columns turn milliseconds into nanoseconds: 12.5 ms over 100000 elements is 125 ns.
// n must not be 0.
void report(const char* name, int n, double insertMs, double lookupMs, long found) {
  std::printf("%-22s %9d %12.2f %12.2f %10.1f %10.1f %8ld\n", name, n, insertMs, lookupMs,
              insertMs * 1e6 / n, lookupMs * 1e6 / n, found);
}

// Set by measure() and read by main() once run() is back, so a bad row does not keep the later
// rows from printing.
bool failed = false;

// Look-ups probe every inserted key once in shuffled order. count() answers how many
// elements the container holds after the inserts: it and the keys found must be the
// row's element count.
template <class Insert, class Find>
void measure(const char* name, const std::vector<int>& keys, const std::vector<int>& probes,
             Insert insert, Find find, const std::function<long()>& count) {
  // Keys and probes are prepared beforehand, and count() runs after both timed spans, so its
  // std::function call costs the row nothing.
  auto start = Clock::now();
  for (int k : keys) insert(k);
  double insertMs = millisecondsSince(start);
  long found = 0;
  start = Clock::now();
  for (int k : probes) found += find(k) ? 1 : 0;
  report(name, int(keys.size()), insertMs, millisecondsSince(start), found);
  const long held = count();
  // The two checks differ: a container that stored an element twice would still find every probe,
  // but would hold too many.
  if (held != long(keys.size()) || found != long(probes.size())) {
    std::fprintf(stderr, "%s: holds %ld and found %ld of %zu elements\n", name, held, found, keys.size());
    failed = true;
  }
}

void run(int n) {
  // The fixed seed gives the same keys on each run.
  std::mt19937 rng(42);
  // Distinct keys, so that every container holds n of them.
  std::vector<int> keys;
  keys.reserve(static_cast<size_t>(n));
  std::unordered_set<int> drawn;
  // A repeated draw fails the insert and is drawn again. main() caps n far below the 2^32 values
  // rng can give, so the loop ends.
  while (int(keys.size()) < n)
    if (int k = int(rng()); drawn.insert(k).second) keys.push_back(k);
  std::vector<int> probes = keys;
  std::shuffle(probes.begin(), probes.end(), rng);
  // The framework rows share these Keys. Each container lives in its own block and is gone before
  // the Keys are released at the end.
  std::vector<Key*> objects;
  objects.reserve(size_t(n));
  for (int k : keys) objects.push_back(new Key(k));
  // Maps an int back to its Key. The framework rows use it inside their timed inserts, so their
  // insert times include one unordered_map look-up per element.
  std::unordered_map<int, Key*> byValue;
  for (Key* o : objects) byValue[o->value] = o;

  std::printf("%-22s %9s %12s %12s %10s %10s %8s\n", "container", "elements", "insert ms",
              "lookup ms", "ns/insert", "ns/lookup", "found");
  {
    std::multiset<int> set;
    measure("std::multiset", keys, probes, [&](int k) { set.insert(k); },
            [&](int k) { return set.find(k) != set.end(); }, [&] { return long(set.size()); });
  }
  {
    std::map<int, int> map;
    measure("std::map", keys, probes, [&](int k) { map.emplace(k, k); },
            [&](int k) { return map.find(k) != map.end(); }, [&] { return long(map.size()); });
  }
  {
    std::unordered_map<int, int> map;
    measure("std::unordered_map", keys, probes, [&](int k) { map.emplace(k, k); },
            [&](int k) { return map.find(k) != map.end(); }, [&] { return long(map.size()); });
  }
  for (int order : {3, 16, 64}) {
    CmBTree tree(order);
    char name[32];
    std::snprintf(name, sizeof name, "CmBTree order %d", order);
    measure(name, keys, probes, [&](int k) { tree.add(byValue[k]); },
            [&](int k) {
              // The probe is a different object from the stored Key, so the search has to succeed
              // by value. Building it is part of the timed look-up.
              Key probe(k);
              return tree.findEqual(&probe) != nullptr;
            },
            [&] { return long(tree.getCount()); });
  }
  {
    // Half the element count, but at least 1: n = 1 would otherwise give 0.
    CmHashTable table(n / 2 > 0 ? n / 2 : 1);
    measure("CmHashTable n/2", keys, probes, [&](int k) { table.add(byValue[k]); },
            [&](int k) {
              Key probe(k);
              return table.findEqual(&probe) != nullptr;
            },
            [&] { return long(table.getCount()); });
  }
  {
    CmBTreeDictionary dictionary(16);
    // The Key serves as its own value, so get() returns non-null exactly when the key was found.
    measure("CmBTreeDictionary 16", keys, probes,
            [&](int k) { dictionary.addPair(byValue[k], byValue[k]); },
            [&](int k) {
              Key probe(k);
              return dictionary.get(&probe) != nullptr;
            },
            [&] { return long(dictionary.getCount()); });
  }
  {
    CmHashDictionary dictionary(n / 2 > 0 ? n / 2 : 1);
    measure("CmHashDictionary n/2", keys, probes,
            [&](int k) { dictionary.addPair(byValue[k], byValue[k]); },
            [&](int k) {
              Key probe(k);
              return dictionary.get(&probe) != nullptr;
            },
            [&] { return long(dictionary.getCount()); });
  }
  {
    int small = n / 10 > 0 ? n / 10 : 1;
    std::vector<int> fewKeys(keys.begin(), keys.begin() + small);
    // The full probe list holds keys this smaller container never gets, so the first tenth is
    // shuffled on its own.
    std::vector<int> fewProbes = fewKeys;
    std::shuffle(fewProbes.begin(), fewProbes.end(), rng);
    CmDictionary dictionary;
    measure("CmDictionary (n/10)", fewKeys, fewProbes,
            [&](int k) { dictionary.addPair(byValue[k], byValue[k]); },
            [&](int k) {
              Key probe(k);
              return dictionary.get(&probe) != nullptr;
            },
            [&] { return long(dictionary.getCount()); });
    // std::map runs again on the reduced keys, which gives the CmDictionary row a neighbour of
    // equal size.
    std::map<int, int> map;
    measure("std::map (n/10)", fewKeys, fewProbes, [&](int k) { map.emplace(k, k); },
            [&](int k) { return map.find(k) != map.end(); }, [&] { return long(map.size()); });
  }
  for (Key* o : objects) o->release();
}

}  // namespace container_bench

int main(int argc, char** argv) {
  long n = 100000;
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    if (std::strncmp(arg, "--benchmark_", 12) == 0) continue;
    char* end = nullptr;
    if (std::strncmp(arg, "--elements=", 11) == 0) n = std::strtol(arg + 11, &end, 10);
    // end stays null for an argument that is not --elements=, so it is tested before being read.
    // An empty number leaves end at arg + 11, and "10x" leaves it on the x. The upper bound also
    // refuses what strtol clamps on overflow and keeps int(n) exact.
    if (!end || *end != '\0' || end == arg + 11 || n < 1 || n > 100000000) {
      std::fprintf(stderr, "fw_base_container_bench: unknown argument or element count: %s\n"
                   "usage: fw_base_container_bench [--elements=N]\n", arg);
      return 2;
    }
  }
  container_bench::run(int(n));
  if (container_bench::failed) return 1;
  return 0;
}
