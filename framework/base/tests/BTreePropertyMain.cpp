// Randomised B-tree check against std::multiset: `fw_base_btree_property [rounds] [seed]`.
// The test run uses a short count; pass a larger one to run longer.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "BTreeProperty.h"

int main(int argc, char** argv) {
  int rounds = argc > 1 ? std::atoi(argv[1]) : 200;
  uint32_t seed = argc > 2 ? uint32_t(std::strtoul(argv[2], nullptr, 10)) : 20240611u;
  std::string failure;
  if (!runBTreeProperty(seed, rounds, &failure)) {
    std::printf("FAILED: %s (seed %u)\n", failure.c_str(), unsigned(seed));
    return 1;
  }
  std::printf("passed %d rounds (seed %u)\n", rounds, unsigned(seed));
  return 0;
}
