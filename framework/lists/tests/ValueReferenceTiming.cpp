// Timing figures for "ctrl:"/"glob:" look-ups: 100,000 look-ups of names already made, with
// 10 to 10,000 references in the store. Goal: the time per look-up does not grow with the
// number of references. For comparison, the same look-ups as a walk over the names in insertion
// order (a linear store). Not a test; run it by hand (under Wine for the Windows builds).
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "framework/base/Text.h"
#include "framework/lists/Registration.h"
#include "framework/lists/ValueReferences.h"
#include "framework/views/values/Value.h"

int main() {
  registerFrameworkLists();
  constexpr int kLookUps = 100000;
  CmObject controller;
  std::vector<UValue*> held;
  int made = 0;
  for (int references : {10, 100, 1000, 10000}) {
    std::vector<std::string> names;
    for (int i = 0; i < references; ++i)
      names.push_back((i % 2 ? "ctrl:int:0:100:" : "glob:int:0:100:") + std::to_string(i % 100) +
                      ":value " + std::to_string(i));
    // Made once and held, so that the look-ups below find them.
    for (; made < references; ++made) held.push_back(resolveValueReference(names[size_t(made)].c_str(), &controller));
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kLookUps; ++i) {
      UValue* value = resolveValueReference(names[size_t(i * 7919 % references)].c_str(), &controller);
      value->release();
    }
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::vector<CmText> linear;
    for (const std::string& name : names) linear.emplace_back(name.c_str());
    start = std::chrono::steady_clock::now();
    for (int i = 0; i < kLookUps; ++i) {
      const char* name = names[size_t(i * 7919 % references)].c_str();
      for (size_t k = 0; k < linear.size(); ++k)
        if (linear[k].compare(name, kCaseDefault) == 0) break;
    }
    double walk = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%5d references: %d look-ups %.3f s, %.0f ns each (a linear walk: %.0f ns)\n",
                references, kLookUps, seconds, seconds * 1e9 / kLookUps, walk * 1e9 / kLookUps);
  }
  for (UValue* value : held) value->release();
  return 0;
}
