/*
 * Checks hooks that enter a process-wide list when constructed and are later run list by list.
 * Each callback appends a name to one shared log, and the tests compare that log with the expected
 * order. Initializers are ordered by dependency, pre-initializers by number, and terminators by
 * registration. Whether terminators run at all depends on a flag that running the initializers
 * sets, so the fixture resets the lists, the log and the flag before each test.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/base/Hooks.h"
#include "framework/base/Lists.h"

namespace hook_tests {

std::vector<std::string> gRan;

// A callback takes no arguments, so its name and its result are fixed at compile time; a false
// Result plays a failing hook.
template <const char* Name, bool Result = true>
bool record() {
  gRan.push_back(Name);
  return Result;
}

// These are named arrays because a string literal cannot be a template argument.
constexpr char kAlpha[] = "Alpha", kBeta[] = "Beta", kGamma[] = "Gamma", kDelta[] = "Delta";
constexpr char kP0[] = "p0", kP1[] = "p1", kP5a[] = "p5a", kP5b[] = "p5b";

class HookTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gRan.clear();
    deletePreInitializerList();
    deleteInitializerList();
    deletePostInitializerList();
    deleteTerminatorList();
    // Without this a run in an earlier test would let the terminators execute in the test that
    // expects them to stay idle.
    setInitializersRan(false);
  }
};

struct InitCase {
  const char* what;
  std::vector<std::pair<const char*, const char*>> hooks;  // name, dependency
  std::vector<std::string> order;
};

std::vector<InitCase> initCases() {
  // Beta is registered ahead of Gamma but must wait for it. In the cycle neither dependency can be
  // met first, so registration order decides. Nobody is not registered, so Delta yields to both
  // others.
  return {
      {"dependency later in the list", {{kAlpha, nullptr}, {kBeta, kGamma}, {kGamma, nullptr}},
       {"Alpha", "Gamma", "Beta"}},
      {"a cycle runs in the forced pass", {{kBeta, kGamma}, {kGamma, kBeta}}, {"Beta", "Gamma"}},
      {"an unknown name runs last", {{kDelta, "Nobody"}, {kAlpha, nullptr}, {kBeta, kAlpha}},
       {"Alpha", "Beta", "Delta"}},
  };
}

// Each hook's callback records its own name.
template <int I>
bool recordSlot();
// Maps a callback's slot to the name used by the current case; four slots limit a case to four
// hooks.
const char* gSlotNames[4];
template <int I>
bool recordSlot() {
  gRan.push_back(gSlotNames[I]);
  return true;
}
const FHookCallback kSlots[4] = {&recordSlot<0>, &recordSlot<1>, &recordSlot<2>, &recordSlot<3>};

TEST_F(HookTest, InitializersRunAfterTheirDependencies) {
  for (const InitCase& c : initCases()) {
    SCOPED_TRACE(c.what);
    SetUp();
    // Holding the hooks by pointer keeps each at the address it had when it registered, even when
    // the vector grows.
    std::vector<std::unique_ptr<FInitializer>> hooks;
    for (size_t i = 0; i < c.hooks.size(); ++i) {
      gSlotNames[i] = c.hooks[i].first;
      hooks.push_back(std::make_unique<FInitializer>(kSlots[i], c.hooks[i].first, c.hooks[i].second));
    }
    EXPECT_TRUE(runInitializers());
    EXPECT_EQ(gRan, c.order);
    EXPECT_EQ(getInitializerList(), nullptr);
    EXPECT_TRUE(initializersRan());
  }
}

TEST_F(HookTest, PreInitializersRunByOrderNumberThenRegistration) {
  FPreInitializer a(&record<kP5a>, "a", 5), b(&record<kP1>, "b", 1), c(&record<kP5b>, "c", 5),
      d(&record<kP0>, "d", 0);
  EXPECT_TRUE(runPreInitializers());
  // Both hooks numbered 5 keep their registration order, a before c.
  EXPECT_EQ(gRan, (std::vector<std::string>{"p0", "p1", "p5a", "p5b"}));
  EXPECT_EQ(getPreInitializerList(), nullptr);
  EXPECT_EQ(a.compare(&b), 1);
  EXPECT_EQ(a.compare(&c), 0);
}

TEST_F(HookTest, FailingInitializerStopsTheRunButTerminatorsStillRun) {
  FInitializer a(&record<kAlpha>, "Alpha"), b(&record<kBeta, false>, "Beta"),
      g(&record<kGamma>, "Gamma");
  FTerminator t1(&record<kDelta>, "t1"), t2(&record<kP0, false>, "t2");
  EXPECT_FALSE(runInitializers());
  EXPECT_EQ(gRan, (std::vector<std::string>{"Alpha", "Beta"}));
  // The failure keeps Gamma from running, yet the list is gone afterwards and the run still counts
  // for the terminators.
  EXPECT_EQ(getInitializerList(), nullptr);
  gRan.clear();
  EXPECT_FALSE(runTerminators());  // in registration order: the result of t2, run last
  EXPECT_EQ(gRan, (std::vector<std::string>{"Delta", "p0"}));
  EXPECT_EQ(getTerminatorList(), nullptr);
}

TEST_F(HookTest, TerminatorsDoNothingWhenInitializersNeverRan) {
  FTerminator t(&record<kDelta>, "t");
  // The list is discarded without calling its hook, which is why the next call finds none and
  // reports success.
  EXPECT_FALSE(runTerminators());
  EXPECT_TRUE(gRan.empty());
  EXPECT_EQ(getTerminatorList(), nullptr);
  EXPECT_TRUE(runTerminators());  // no list
}

TEST_F(HookTest, AHookDestroyedBeforeItsListRunsLeavesIt) {
  FPostInitializer kept(&record<kAlpha>, "kept");
  { FPostInitializer gone(&record<kBeta>, "gone"); }
  // The inner scope has ended, so only the surviving hook is called.
  EXPECT_TRUE(runPostInitializers());
  EXPECT_EQ(gRan, (std::vector<std::string>{"Alpha"}));
  EXPECT_TRUE(runPostInitializers());
}

}  // namespace hook_tests
