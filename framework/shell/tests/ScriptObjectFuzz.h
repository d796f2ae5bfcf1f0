// Random calls on every script object for the robustness program: each round makes the seven
// global objects and the three classes (through their class descriptions' factories too) and
// calls properties and methods with random argument lists (counts, flags, wrong objects, null
// texts), then releases them all and checks that no bitmap wrapper or timer is left.
#pragma once

#include <cstdint>
#include <string>

namespace script_object_fuzz {

struct Outcome {
  int calls = 0;          // property and method calls made
  int leftWrappers = 0;   // "Bitmap" wrappers still alive after the round
  int leftTimers = 0;     // "Timer" objects still alive after the round
  std::string problem;    // empty when the round held every rule
};

// One round of `calls` random calls drawn from the seed. Needs the shell's classes registered;
// runs on the main thread. A controller, when one exists, serves the timers (stopped again).
Outcome runScriptObjectRound(uint32_t seed, int calls);

}  // namespace script_object_fuzz
