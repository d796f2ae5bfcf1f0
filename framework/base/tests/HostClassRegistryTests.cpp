/*
 * Checks two lookups: factories found by id, and wrapper factories found by class name.
 * Registration by id is queued during static initialization and takes effect only when the queue
 * is run. Registrations last beyond the call that makes them, so each test checks the unregistered
 * state before it registers anything. Objects obtained from the factories carry a reference that
 * the test releases.
 */
#include <gtest/gtest.h>

#include "ContainerFixtures.h"
#include "framework/base/Allocators.h"
#include "framework/base/HostClassRegistry.h"

namespace host_class_registry_test {

const FUID kValueId(0x11111111u, 0x22222222u, 0x33333333u, 0x44444444u);
// Differs from the other id only in its last word, so a lookup has to compare the whole id.
const FUID kValueAlias(0x11111111u, 0x22222222u, 0x33333333u, 0x55555555u);

FUnknown* createValue() { return new TestValue(42); }
void registerValue() {
  registerClass(kValueId, &createValue);
  registerClass(kValueAlias, &createValue);
}
// The comma expression turns a call without a result into an initializer, so queueing happens
// before the tests run.
const bool gQueued = (addDeferredRegistration(&registerValue), true);

class TestWrapper : public CmObject {
 public:
  explicit TestWrapper(int tag) : tag(tag) {}
  int tag;
};
FUnknown* wrapAny(CmObject*) { return new TestWrapper(1); }
FUnknown* wrapValue(CmObject*) { return new TestWrapper(2); }

// Reads the tag before releasing the wrapper, since the release may destroy it. A missing wrapper
// gives 0, which neither factory uses as a tag.
int tagOf(FUnknown* wrapper) {
  int tag = wrapper ? static_cast<TestWrapper*>(wrapper)->tag : 0;
  if (wrapper) static_cast<CmObject*>(wrapper)->release();
  return tag;
}

TEST(HostClassRegistry, DeferredRegistrationsCreateByIdOnlyAfterTheyRan) {
  ASSERT_TRUE(gQueued);
  EXPECT_EQ(createHostObject(kValueId), nullptr);
  EXPECT_EQ(createHostObject(FMemoryInterface::kInterfaceId), nullptr);
  runDeferredRegistrations();
  runDeferredRegistrations();  // the queue is gone: nothing registers twice

  for (const FUID& id : {kValueId, kValueAlias}) {
    CmObject* object = static_cast<CmObject*>(createHostObject(id));
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(valueOf(object), 42);
    EXPECT_EQ(object->getRefCount(), 1);
    object->release();
  }
  // Starts from a non-null value so that the check below proves a failed call clears the output.
  void* out = reinterpret_cast<void*>(1);
  EXPECT_EQ(createHostInstance(nullptr, FUID(1, 2, 3, 4), &out), kResultFalse);
  EXPECT_EQ(out, nullptr);

  // The process allocator is a service: the same object every time.
  ASSERT_EQ(createHostInstance(nullptr, FMemoryInterface::kInterfaceId, &out), kResultOk);
  auto* memory = static_cast<FMemoryInterface*>(out);
  EXPECT_EQ(memory, FMemoryInterface::instance());
  void* block = memory->allocate(16);
  block = memory->reallocate(block, 64);
  ASSERT_NE(block, nullptr);
  memory->free(block);
  // Releasing the service leaves its count at 1, and it goes on answering queries afterwards.
  EXPECT_EQ(memory->releaseThunk(), 1u);
  void* queried = nullptr;
  EXPECT_EQ(memory->queryInterface(kIUnknownId, &queried), kResultOk);
  EXPECT_EQ(queried, memory);
}

TEST(HostClassRegistry, WrappersFollowTheClassChainNearestFirst) {
  TestValue value(1);
  CmObject plain;
  EXPECT_EQ(createWrapper(&value), nullptr);
  registerWrapper("CmObject", &wrapAny);
  EXPECT_EQ(tagOf(createWrapper(&plain)), 1);
  // No wrapper is registered for TestValue yet, so the search moves up to its base class.
  EXPECT_EQ(tagOf(createWrapper(&value)), 1);
  registerWrapper("TestValue", &wrapValue);
  // The nearer class wins although its wrapper was registered later; plain objects keep the
  // general one.
  EXPECT_EQ(tagOf(createWrapper(&value)), 2);
  EXPECT_EQ(tagOf(createWrapper(&plain)), 1);
  EXPECT_EQ(createWrapper(nullptr), nullptr);
  FHostClassEntry a(kValueId), b(kValueId), c(kValueAlias);
  // Entries compare by id, not by address.
  EXPECT_TRUE(a.isEqual(&b));
  EXPECT_FALSE(a.isEqual(&c));
  EXPECT_STREQ(a.getClassName(), "FHostClassEntry");
}

}  // namespace host_class_registry_test
