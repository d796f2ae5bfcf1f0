// Seeded robustness runs shared by the control programs. A program registers its cases
// (`RobustnessCase`) and its main calls `runRobustnessCases`:
//   <program> [iterations [seed]]     every case, `iterations` times, from one seed
//   <program> --replay <file>         the file's bytes seed one round of every case
// A case counts its findings through `robustnessFailure` or `checkRobustValue`; the program
// fails when any was counted, when no case is registered, or when the replay file cannot be read.
#pragma once

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "framework/views/values/Value.h"

namespace robustness_support {

using CaseFunction = void (*)(std::mt19937& random, int iteration);

struct CaseEntry {
  const char* name;
  CaseFunction run;
};

inline std::vector<CaseEntry>& registeredCases() {
  static std::vector<CaseEntry> cases;
  return cases;
}

inline int& failureCount() {
  static int failures = 0;
  return failures;
}

// Registers a case at static initialisation; declare one per case at namespace scope.
struct RobustnessCase {
  RobustnessCase(const char* name, CaseFunction run) { registeredCases().push_back({name, run}); }
};

inline void robustnessFailure(const char* format, ...) {
  ++failureCount();
  va_list arguments;
  va_start(arguments, format);
  std::vprintf(format, arguments);
  va_end(arguments);
  std::printf("\n");
}

// Counts a failure when the value's position is not a number or the value left its range.
inline void checkRobustValue(UValue* value, const char* what, int iteration) {
  const float position = value->getNormalized();
  const float asFloat = value->getFloat();
  if (std::isnan(position) || std::isnan(asFloat) || value->getValue() < value->getMin() ||
      value->getValue() > value->getMax())
    robustnessFailure("iteration %d, %s: value %d in %d..%d, position %g", iteration, what,
                      int(value->getValue()), int(value->getMin()), int(value->getMax()), double(position));
}

inline int runRobustnessCases(int argc, char** argv, int defaultIterations, unsigned defaultSeed) {
  auto& cases = registeredCases();
  if (cases.empty()) {
    std::printf("no robustness case is registered\n");
    return 1;
  }
  std::mt19937 random;
  int iterations = 1;
  unsigned seed = defaultSeed;
  const bool replay = argc >= 3 && std::strcmp(argv[1], "--replay") == 0;
  if (replay) {
    FILE* file = std::fopen(argv[2], "rb");
    if (!file) {
      std::printf("cannot read %s\n", argv[2]);
      return 2;
    }
    std::vector<unsigned> bytes;
    for (int c; (c = std::fgetc(file)) != EOF;) bytes.push_back(unsigned(c));
    std::fclose(file);
    std::seed_seq sequence(bytes.begin(), bytes.end());
    random.seed(sequence);
  } else {
    iterations = argc > 1 ? std::atoi(argv[1]) : defaultIterations;
    if (argc > 2) seed = unsigned(std::strtoul(argv[2], nullptr, 10));
    random.seed(seed);
  }
  for (int i = 0; i < iterations; ++i)
    for (const CaseEntry& entry : cases) entry.run(random, i);
  std::printf("%zu cases, %d rounds (%s %u), %d failures\n", cases.size(), iterations,
              replay ? "replayed" : "seed", seed, failureCount());
  return failureCount() == 0 ? 0 : 1;
}

}  // namespace robustness_support
