/*
 * Checks how changes to objects reach their dependents, at once or through a queue, and what
 * happens when dependents are removed while calls or queued changes are outstanding. The fixture
 * installs its own registry as the current instance, which is how calls made on an object and
 * calls made on the registry meet in the same data. Dependents write "name:hint" into a shared
 * log, so one vector shows both who was called and in which order. The last test adds the
 * component registry, which serves objects and dependents known through interfaces and works
 * together with the framework registry.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "framework/base/Dependencies.h"

namespace dependencies_tests {

struct Log {
  std::vector<std::string> calls;
};

// Counts the calls of afterChanged, which show that a change was completed even if nobody depends
// on the object.
class Observed : public CmObject {
 public:
  void afterChanged() override { ++afterChangedCount; }
  int afterChangedCount = 0;
};

// Records each update; optionally runs an action inside it.
class Dependent : public CmObject {
 public:
  Dependent(Log& log, const char* name) : log(log), name(name) {}
  void update(CmObject*, int32_t hint) override {
    // Logged before the action runs, so an action that looks at the log already finds its own call
    // there.
    log.calls.push_back(name + ":" + std::to_string(hint));
    if (action) action();
  }
  Log& log;
  std::string name;
  std::function<void()> action;
};

// The registry is a member and starts empty for each test. TearDown puts the previous instance
// back before the member is destroyed, so the installed pointer doesn't outlive its target.
class DependenciesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previous = CmDependencyRegistry::instance();
    CmDependencyRegistry::install(&registry);
  }
  void TearDown() override { CmDependencyRegistry::install(previous); }

  FDependencies registry;
  CmDependencyRegistry* previous = nullptr;
  Log log;
};

// The order b, a, c, b differs from both the alphabet and the order of construction, so neither
// sorting by name nor by address could pass for insertion order.
TEST_F(DependenciesTest, DependentsAreCalledInInsertionOrder) {
  Observed object;
  Dependent a(log, "a"), b(log, "b"), c(log, "c");
  // Other objects share buckets and sorted arrays; their dependents stay out of it.
  std::vector<Observed> others(40);
  for (Observed& other : others) other.addDependent(&c);
  object.addDependent(&b);
  object.addDependent(&a);
  object.addDependent(&c);
  object.addDependent(&b);  // a pair added twice is called twice
  object.changed(7);
  EXPECT_EQ(log.calls, (std::vector<std::string>{"b:7", "a:7", "c:7", "b:7"}));
  EXPECT_EQ(object.afterChangedCount, 1);
  for (Observed& other : others) other.removeDependent(nullptr);
}

TEST_F(DependenciesTest, ChangedWithoutDependentsIsFalseButRunsAfterChanged) {
  Observed object;
  // Calling the registry directly answers false and leaves the counter alone. The single
  // afterChanged counted below comes from the object's own changed.
  EXPECT_FALSE(registry.changed(&object, 1));
  object.changed(1);
  EXPECT_EQ(object.afterChangedCount, 1);
  EXPECT_FALSE(registry.changed(nullptr, 1));
  EXPECT_FALSE(registry.addDependent(&object, nullptr));
}

// On the first change a removes c, which was still waiting for its turn, and b removes itself in
// the middle of its call. The log therefore ends after b:1, and the second change finds a alone.
TEST_F(DependenciesTest, DependentRemovedDuringChangedIsNotCalled) {
  Observed object;
  Dependent a(log, "a"), b(log, "b"), c(log, "c");
  object.addDependent(&a);
  object.addDependent(&b);
  object.addDependent(&c);
  a.action = [&] { object.removeDependent(&c); };  // another one
  b.action = [&] { object.removeDependent(&b); };  // itself
  object.changed(1);
  EXPECT_EQ(log.calls, (std::vector<std::string>{"a:1", "b:1"}));
  log.calls.clear();
  // An empty function is skipped by update, so the second change removes nothing.
  a.action = nullptr;
  object.changed(2);
  EXPECT_EQ(log.calls, (std::vector<std::string>{"a:2"}));
  object.removeDependent(&a);
}

TEST_F(DependenciesTest, RemovingWithNullObjectRemovesTheDependentEverywhere) {
  Observed one, two;
  Dependent a(log, "a"), b(log, "b");
  one.addDependent(&a);
  two.addDependent(&a);
  two.addDependent(&b);
  EXPECT_TRUE(registry.removeDependent(nullptr, &a));
  // With a gone, one has no dependents left and the answer is false, while two still has b.
  EXPECT_FALSE(registry.changed(&one, 1));
  EXPECT_TRUE(registry.changed(&two, 1));
  EXPECT_EQ(log.calls, (std::vector<std::string>{"b:1"}));
  // With neither an object nor a dependent given there is nothing to remove, and the call is
  // refused.
  EXPECT_FALSE(registry.removeDependent(nullptr, nullptr));
  two.removeDependent(nullptr);
}

// A queued change is identified by its object and hint. Four calls leave three entries, because
// the second object/1 matches the first, and that entry keeps its original place ahead of
// object/2.
TEST_F(DependenciesTest, DeferredChangesOfOnePairAreDeliveredOnceInOrder) {
  Observed object, other;
  Dependent a(log, "a"), o(log, "o");
  object.addDependent(&a);
  other.addDependent(&o);
  object.deferChanged(1);
  other.deferChanged(5);
  object.deferChanged(1);
  object.deferChanged(2);
  EXPECT_EQ(registry.getDeferredCount(), 3);
  EXPECT_TRUE(log.calls.empty());
  registry.flushDeferred(&object);  // only this object's changes
  EXPECT_EQ(log.calls, (std::vector<std::string>{"a:1", "a:2"}));
  // Two entries were delivered, so afterChanged ran twice, not once per deferChanged call.
  EXPECT_EQ(object.afterChangedCount, 2);
  EXPECT_EQ(registry.getDeferredCount(), 1);
  registry.flushDeferred(nullptr);
  EXPECT_EQ(log.calls.back(), "o:5");
  EXPECT_EQ(registry.getDeferredCount(), 0);
  object.removeDependent(&a);
  other.removeDependent(&o);
}

// Without dependents there is nobody to wait for, so the change is finished on the spot and not
// queued.
TEST_F(DependenciesTest, DeferWithoutDependentsRunsAfterChangedAtOnce) {
  Observed object;
  object.deferChanged(3);
  EXPECT_EQ(object.afterChangedCount, 1);
  EXPECT_EQ(registry.getDeferredCount(), 0);
}

TEST_F(DependenciesTest, RemovingTheLastDependentDropsQueuedChanges) {
  Observed object;
  Dependent a(log, "a"), b(log, "b");
  object.addDependent(&a);
  object.addDependent(&b);
  object.deferChanged(1);
  object.removeDependent(&a);  // b still depends: the change stays
  EXPECT_EQ(registry.getDeferredCount(), 1);
  // Once the last dependent has gone, the queued change has no receiver. The flush below then has
  // nothing to deliver.
  object.removeDependent(&b);
  EXPECT_EQ(registry.getDeferredCount(), 0);
  registry.flushDeferred(nullptr);
  EXPECT_TRUE(log.calls.empty());
}

// The flush inside the action must neither call update again from within itself nor lose the
// change. Hint 9 stays queued until the flush made after changed has returned.
TEST_F(DependenciesTest, ChangeDeferredWhileItsNotificationRunsWaitsForALaterFlush) {
  Observed object;
  Dependent a(log, "a");
  object.addDependent(&a);
  a.action = [&] {
    // Acts on the first call alone. When a:9 arrives the log holds two lines, so the change isn't
    // deferred again without end.
    if (log.calls.size() == 1) {
      object.deferChanged(9);
      registry.flushDeferred(nullptr);  // object's changed is running: put aside
    }
  };
  object.changed(1);
  EXPECT_EQ(log.calls, (std::vector<std::string>{"a:1"}));
  EXPECT_EQ(registry.getDeferredCount(), 1);
  registry.flushDeferred(nullptr);
  EXPECT_EQ(log.calls, (std::vector<std::string>{"a:1", "a:9"}));
  object.removeDependent(&a);
}

// A component dependent of the interface registry.
class PlugDependent : public FDependentInterface {
 public:
  FResult FW_COMCALL queryInterface(const FUID&, void**) override { return kNoInterface; }
  // The object lives on the test's stack, so the count is a constant and a release can't destroy
  // it.
  uint32_t FW_COMCALL addRefThunk() override { return 1; }
  uint32_t FW_COMCALL releaseThunk() override { return 1; }
  void FW_COMCALL update(FUnknown*, int32_t hint) override { hints.push_back(hint); }
  std::vector<int32_t> hints;
};

// A component object that is not a framework object.
class Component : public FUnknown {
 public:
  // Answers to the basic interface alone, so a query for anything else fails and the object has to
  // be treated as a plain component. A successful query hands out a counted reference.
  FResult FW_COMCALL queryInterface(const FUID& id, void** object) override {
    if (id == kIUnknownId) {
      *object = this;
      ++references;
      return kResultOk;
    }
    return kNoInterface;
  }
  uint32_t FW_COMCALL addRefThunk() override { return uint32_t(++references); }
  uint32_t FW_COMCALL releaseThunk() override { return uint32_t(--references); }
  // Starts with the test's own reference. Nothing is deleted at zero, since the object is a local
  // variable.
  int references = 1;
};

// The hints arrive as 4, 5, 7, 6: the first two at once, the others from the flush. One flush of
// the framework registry empties both queues, its own entry 7 before the component's 6, although 6
// was deferred earlier.
TEST_F(DependenciesTest, ComponentRegistryHearsFrameworkAndComponentChanges) {
  FPlugDependencies* plug = FPlugDependencies::instance();
  PlugDependent dependent;
  Observed object;
  Component component;
  ASSERT_EQ(plug->addDependent(&object, &dependent), kResultOk);
  ASSERT_EQ(plug->addDependent(&component, &dependent), kResultOk);
  EXPECT_TRUE(registry.changed(&object, 4));  // told through the component registry
  plug->changed(&component, 5);
  plug->deferChanged(&component, 6);
  plug->deferChanged(&component, 6);
  EXPECT_EQ(component.references, 2);  // one reference for the queued entry
  object.deferChanged(7);              // queued: only a component depends on it
  registry.flushDeferred(nullptr);
  EXPECT_EQ(dependent.hints, (std::vector<int32_t>{4, 5, 7, 6}));
  // Delivering the queued entry gave its reference back, leaving the test's own.
  EXPECT_EQ(component.references, 1);
  plug->deferChanged(&component, 8);
  plug->removeDependent(&component, &dependent);  // the last one: queued change dropped
  EXPECT_EQ(component.references, 1);
  plug->removeDependent(&object, &dependent);
  // Destroyed here so that no registration is carried over into another test.
  FPlugDependencies::destroyInstance();
  EXPECT_EQ(FPlugDependencies::existing(), nullptr);
}

}  // namespace dependencies_tests
