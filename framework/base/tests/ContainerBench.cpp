// Prints insert and look-up timings of the framework containers next to the standard library's.
// Usage: fw_base_container_bench [elements]   (default 100000; CmDictionary is linear and gets
// a tenth of that).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <set>
#include <unordered_map>
#include <vector>

#include "framework/base/BTree.h"
#include "framework/base/Dictionary.h"
#include "framework/base/HashTable.h"

namespace container_bench {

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
    return int((uint32_t(value) * 2654435761u) % uint32_t(buckets));
  }
  int value;
};

using Clock = std::chrono::steady_clock;

double millisecondsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void report(const char* name, int n, double insertMs, double lookupMs, long found) {
  std::printf("%-22s %9d %12.2f %12.2f %10.1f %10.1f %8ld\n", name, n, insertMs, lookupMs,
              insertMs * 1e6 / n, lookupMs * 1e6 / n, found);
}

// Look-ups probe every inserted key once in shuffled order.
template <class Insert, class Find>
void measure(const char* name, const std::vector<int>& keys, const std::vector<int>& probes,
             Insert insert, Find find) {
  auto start = Clock::now();
  for (int k : keys) insert(k);
  double insertMs = millisecondsSince(start);
  long found = 0;
  start = Clock::now();
  for (int k : probes) found += find(k) ? 1 : 0;
  report(name, int(keys.size()), insertMs, millisecondsSince(start), found);
}

void run(int n) {
  std::mt19937 rng(42);
  std::vector<int> keys(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) keys[size_t(i)] = int(rng());
  std::vector<int> probes = keys;
  std::shuffle(probes.begin(), probes.end(), rng);
  std::vector<Key*> objects;
  objects.reserve(size_t(n));
  for (int k : keys) objects.push_back(new Key(k));
  std::unordered_map<int, Key*> byValue;
  for (Key* o : objects) byValue[o->value] = o;

  std::printf("%-22s %9s %12s %12s %10s %10s %8s\n", "container", "elements", "insert ms",
              "lookup ms", "ns/insert", "ns/lookup", "found");
  {
    std::multiset<int> set;
    measure("std::multiset", keys, probes, [&](int k) { set.insert(k); },
            [&](int k) { return set.find(k) != set.end(); });
  }
  {
    std::map<int, int> map;
    measure("std::map", keys, probes, [&](int k) { map.emplace(k, k); },
            [&](int k) { return map.find(k) != map.end(); });
  }
  {
    std::unordered_map<int, int> map;
    measure("std::unordered_map", keys, probes, [&](int k) { map.emplace(k, k); },
            [&](int k) { return map.find(k) != map.end(); });
  }
  for (int order : {3, 16, 64}) {
    CmBTree tree(order);
    char name[32];
    std::snprintf(name, sizeof name, "CmBTree order %d", order);
    measure(name, keys, probes, [&](int k) { tree.add(byValue[k]); },
            [&](int k) {
              Key probe(k);
              return tree.findEqual(&probe) != nullptr;
            });
  }
  {
    CmHashTable table(n / 2 > 0 ? n / 2 : 1);
    measure("CmHashTable n/2", keys, probes, [&](int k) { table.add(byValue[k]); },
            [&](int k) {
              Key probe(k);
              return table.findEqual(&probe) != nullptr;
            });
  }
  {
    CmBTreeDictionary dictionary(16);
    measure("CmBTreeDictionary 16", keys, probes,
            [&](int k) { dictionary.addPair(byValue[k], byValue[k]); },
            [&](int k) {
              Key probe(k);
              return dictionary.get(&probe) != nullptr;
            });
  }
  {
    CmHashDictionary dictionary(n / 2 > 0 ? n / 2 : 1);
    measure("CmHashDictionary n/2", keys, probes,
            [&](int k) { dictionary.addPair(byValue[k], byValue[k]); },
            [&](int k) {
              Key probe(k);
              return dictionary.get(&probe) != nullptr;
            });
  }
  {
    int small = n / 10 > 0 ? n / 10 : 1;
    std::vector<int> fewKeys(keys.begin(), keys.begin() + small);
    std::vector<int> fewProbes = fewKeys;
    std::shuffle(fewProbes.begin(), fewProbes.end(), rng);
    CmDictionary dictionary;
    measure("CmDictionary (n/10)", fewKeys, fewProbes,
            [&](int k) { dictionary.addPair(byValue[k], byValue[k]); },
            [&](int k) {
              Key probe(k);
              return dictionary.get(&probe) != nullptr;
            });
    std::map<int, int> map;
    measure("std::map (n/10)", fewKeys, fewProbes, [&](int k) { map.emplace(k, k); },
            [&](int k) { return map.find(k) != map.end(); });
  }
  for (Key* o : objects) o->release();
}

}  // namespace container_bench

int main(int argc, char** argv) {
  int n = argc > 1 ? std::atoi(argv[1]) : 100000;
  if (n < 1) n = 1;
  container_bench::run(n);
  return 0;
}
