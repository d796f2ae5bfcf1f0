/*
 * Exercises run-time class records, the registry that finds them by name, and the reference
 * counting and identity rules of CmObject. The small shape classes register from a static
 * initialiser before the tests run, and the registry tests then create objects from those names or
 * add records of their own. Tests that change the process-wide registry or the installed
 * dependency registry share that state with the rest of the program, so they compare against a
 * count taken first or put back what they found. FailingRegistry works on a private tree instead,
 * which lets its node budget refuse an insertion halfway.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <set>
#include <string>
#include <vector>

#include "TestFixtures.h"
#include "framework/base/MetaClass.h"
#include "framework/base/Object.h"
#include "framework/base/Uid.h"

namespace object_test {

// Counts runs of ~TestShape, derived shapes included, since their destructors end in it. The test
// that reads it sets it to 0 first.
int gDestroyed = 0;

class TestShape : public CmObject {
  CM_CLASS(TestShape, CmObject)
 public:
  ~TestShape() override { ++gDestroyed; }
  CmObject* clone() const override { return new TestShape; }
};

class TestCircle : public TestShape {
  CM_CLASS(TestCircle, TestShape)
 public:
  CmObject* clone() const override { return new TestCircle; }
};

// A class without a record of its own answers its parent's record.
class TestDisc : public TestCircle {
  CM_CLASS_NAME(TestDisc, TestCircle)
};

// Registered below as abstract, so its record exists but createObject answers null for its name.
class TestAbstractShape : public CmObject {
  CM_CLASS(TestAbstractShape, CmObject)
};

CM_REGISTER_CLASS(TestShape, CmObject, 0);
CM_REGISTER_CLASS(TestCircle, TestShape, 3);
CM_REGISTER_ABSTRACT(TestAbstractShape, CmObject, 0);
// The alias is a second record that points to TestCircle's and adds a name; its own parent is null
// and its instance size 0.
static CmMetaClass gRoundAlias(&TestCircle::kMetaClass, "Round");
// Registration hangs on the initialiser of a constant so that it runs before gtest's main reaches
// the tests. The registry holds the records by address, which is why they are static.
static const bool gShapesRegistered = CmClassRegistry::registerClasses(
    {&TestShape::kMetaClass, &TestCircle::kMetaClass, &TestAbstractShape::kMetaClass, &gRoundAlias});

TEST(ClassRegistry, CreatesObjectsByClassNameAndByAlias) {
  struct Case {
    const char* name;
    const char* className;  // null: nothing is created
  };
  // Names match whole and by case, so "testshape" finds nothing. An alias creates its target:
  // "Round" gives an object that calls itself TestCircle.
  const Case cases[] = {
      {"TestShape", "TestShape"},   {"TestCircle", "TestCircle"}, {"Round", "TestCircle"},
      {"CmObject", "CmObject"},     {"CmString", "CmString"},     {"CmUID", "CmUID"},
      {"Attributes", "FAttributes"}, {"FAttributes", "FAttributes"},
      {"CmDelegatingUnknown", "CmDelegatingUnknown"},
      {"TestAbstractShape", nullptr}, {"NoSuchClass", nullptr},   {"testshape", nullptr},
      {nullptr, nullptr}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name ? c.name : "(null)");
    CmObject* object = CmClassRegistry::createObject(c.name);
    if (!c.className) {
      EXPECT_EQ(object, nullptr);
      continue;
    }
    ASSERT_NE(object, nullptr);
    EXPECT_STREQ(object->getClassName(), c.className);
    // A created object arrives with one reference, which belongs to the caller; the release below
    // returns 0 and destroys it.
    EXPECT_EQ(object->getRefCount(), 1);
    EXPECT_EQ(object->release(), 0);
  }
}

TEST(ClassRegistry, AliasStoresTargetUnderAliasName) {
  const CmMetaClass* alias = CmClassRegistry::instance()->findMetaClass("Round");
  ASSERT_NE(alias, nullptr);
  EXPECT_EQ(alias->getParent(), nullptr);
  EXPECT_EQ(alias->getInstanceSize(), 0);
  // The two names part here: getStoredName answers the alias, getName still the class's own name.
  EXPECT_STREQ(TestCircle::kMetaClass.getStoredName(), "Round");
  EXPECT_STREQ(TestCircle::kMetaClass.getName(), "TestCircle");
  EXPECT_STREQ(FAttributes::kMetaClass.getStoredName(), "Attributes");
  EXPECT_EQ(TestCircle::kMetaClass.getClassWord(), 3);
  EXPECT_EQ(TestCircle::kMetaClass.getInstanceSize(), sizeof(TestCircle));
}

TEST(ClassRegistry, KindOfFollowsTheParentChain) {
  // TestDisc has a name but no record. The object checks its own name as well as its ancestors',
  // while its record is TestCircle's and so denies being a TestDisc.
  TestDisc* disc = new TestDisc;
  struct Case {
    const char* name;
    bool kind;
    bool equalClass;
  };
  const Case cases[] = {{"TestDisc", true, true},    {"TestCircle", true, false},
                        {"TestShape", true, false},  {"CmObject", true, false},
                        {"CmString", false, false},  {"testcircle", false, false},
                        {"TestShap", false, false},  {nullptr, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name ? c.name : "(null)");
    EXPECT_EQ(disc->isKindOf(c.name), c.kind);
    EXPECT_EQ(disc->isEqualClass(c.name), c.equalClass);
  }
  // The record of a class without one is its nearest ancestor's.
  EXPECT_EQ(disc->getMetaClass(), &TestCircle::kMetaClass);
  EXPECT_TRUE(disc->getMetaClass()->isKindOf("TestShape"));
  EXPECT_TRUE(disc->getMetaClass()->isKindOf("CmObject"));
  EXPECT_FALSE(disc->getMetaClass()->isKindOf("TestDisc"));
  EXPECT_FALSE(TestShape::kMetaClass.isKindOf("TestCircle"));
  disc->release();
}

TEST(CmObject, ReferenceCountingDeletesOnLastRelease) {
  gDestroyed = 0;
  CmObject* shape = CmClassRegistry::createObject("TestShape");
  ASSERT_NE(shape, nullptr);
  // The count runs 1, 2, 3, 2, 1, 0 through this test. The plain calls and the thunks work on the
  // same counter, and the destructor runs only at 0.
  EXPECT_EQ(shape->addRef(), 2);
  EXPECT_EQ(shape->addRefThunk(), 3u);
  EXPECT_EQ(shape->release(), 2);
  EXPECT_EQ(shape->releaseThunk(), 1u);
  EXPECT_EQ(gDestroyed, 0);
  EXPECT_EQ(shape->release(), 0);
  EXPECT_EQ(gDestroyed, 1);
}

TEST(CmObject, TheLiveCountFollowsObjectsMadeWithNewAndDeleted) {
  const int32_t before = CmObject::getLiveCount();
  auto* shape = new TestShape;
  EXPECT_EQ(CmObject::getLiveCount(), before + 1);
  CmObject* copy = shape->clone();
  EXPECT_EQ(CmObject::getLiveCount(), before + 2);
  {
    TestCircle local;
    TestCircle copied(local);
    EXPECT_EQ(CmObject::getLiveCount(), before + 2) << "objects not made with new are not counted";
  }
  shape->addRef();
  shape->release();
  EXPECT_EQ(CmObject::getLiveCount(), before + 2) << "a release that keeps the object";
  shape->release();
  copy->release();
  EXPECT_EQ(CmObject::getLiveCount(), before);
}

TEST(CmObject, QueryInterfaceAnswersNullIdAndIUnknownOnly) {
  CmObject* object = new TestShape;
  void* out = reinterpret_cast<void*>(1);
  EXPECT_EQ(object->queryInterface(FUID(), &out), kResultOk);
  EXPECT_EQ(out, object);
  // The null id hands out the pointer without adding a reference; IUnknown adds one, which the
  // caller must release.
  EXPECT_EQ(object->getRefCount(), 1);

  EXPECT_EQ(object->queryInterface(kIUnknownId, &out), kResultOk);
  EXPECT_EQ(out, object);
  EXPECT_EQ(object->getRefCount(), 2);
  object->release();

  EXPECT_EQ(object->queryInterface(FUID(1, 2, 3, 4), &out), kNoInterface);
  // out still held the object from the query before, so null here shows that a refused id clears
  // it.
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(object->getRefCount(), 1);
  object->release();
}

TEST(CmObject, IdentityOrderAndHash) {
  CmObject* a = new CmObject;
  CmObject* b = new CmObject;
  // compare follows the addresses, so the test sorts the two pointers first to know which sign to
  // expect.
  CmObject* low = a < b ? a : b;
  CmObject* high = a < b ? b : a;
  EXPECT_EQ(high->compare(low), 1);
  EXPECT_EQ(low->compare(high), -1);
  EXPECT_EQ(a->compare(a), 0);
  EXPECT_TRUE(a->isEqual(a));
  EXPECT_FALSE(a->isEqual(b));
  // A hash must lie in 0 to buckets - 1 and stay the same between calls; with 1 bucket that leaves
  // only 0.
  for (int buckets : {1, 7, 1000}) {
    int h = a->hashCode(buckets);
    EXPECT_GE(h, 0);
    EXPECT_LT(h, buckets);
    EXPECT_EQ(h, a->hashCode(buckets));
  }
  CmObject* copy = a->clone();
  EXPECT_STREQ(copy->getClassName(), "CmObject");
  EXPECT_FALSE(copy->isEqual(a));
  copy->release();
  a->release();
  b->release();
}

class RecordingRegistry : public CmDependencyRegistry {
 public:
  bool addDependent(CmObject*, CmObject*) override { return ++added, true; }
  bool removeDependent(CmObject*, CmObject*) override { return ++removed, true; }
  bool changed(CmObject*, int32_t hint) override { return lastHint = hint, true; }
  void deferChanged(CmObject*, int32_t hint) override { deferredHint = hint; }
  int added = 0, removed = 0;
  int32_t lastHint = 0, deferredHint = 0;
};

class CountingObject : public CmObject {
 public:
  void afterChanged() override { ++afterChangedCalls; }
  int afterChangedCalls = 0;
};

TEST(CmObject, ChangesGoThroughTheDependencyRegistryWhenInstalled) {
  // The registry is process-wide: keep the present one and put it back below before the local one
  // goes out of scope, or the installed pointer would dangle.
  CmDependencyRegistry* installed = CmDependencyRegistry::instance();
  CmDependencyRegistry::install(nullptr);
  CountingObject object;
  object.changed(1);
  object.deferChanged(2);
  EXPECT_EQ(object.afterChangedCalls, 2);  // without a registry both run afterChanged at once
  EXPECT_FALSE(object.addDependent(&object));

  RecordingRegistry registry;
  CmDependencyRegistry::install(&registry);
  EXPECT_TRUE(object.addDependent(&object));
  EXPECT_TRUE(object.removeDependent(&object));
  object.changed(7);
  object.deferChanged(9);
  CmDependencyRegistry::install(installed);

  EXPECT_EQ(registry.added, 1);
  EXPECT_EQ(registry.removed, 1);
  EXPECT_EQ(registry.lastHint, 7);
  EXPECT_EQ(registry.deferredHint, 9);
  EXPECT_EQ(object.afterChangedCalls, 3);  // changed always runs it; deferral is the registry's
}

TEST(ClassRegistry, TreeKeepsOrderThroughManyInsertionsAndRemovals) {
  CmClassRegistry* registry = CmClassRegistry::instance();
  ASSERT_NE(registry, nullptr);
  int before = registry->getCount();
  std::vector<std::string> names;
  // 37 and 200 share no factor, so the 200 names are distinct and come in a scattered order: 0,
  // 37, 74, 111, 148, 185, 22 and on.
  for (int i = 0; i < 200; ++i) names.push_back("TreeClass" + std::to_string((i * 37) % 200));
  std::vector<CmMetaClass*> records;
  for (const std::string& n : names) {
    // The record keeps the pointer it is given, so the name is duplicated here and freed through
    // getName at the end, after the record has left the tree.
    records.push_back(new CmMetaClass(strdup(n.c_str()), nullptr, nullptr, 0, 0));
    EXPECT_TRUE(registry->add(records.back()));
  }
  EXPECT_EQ(registry->getCount(), before + 200);
  for (const std::string& n : names) EXPECT_NE(registry->findMetaClass(n.c_str()), nullptr) << n;

  std::vector<std::string> walked;
  registry->forEach([&](const CmMetaClass* m) { walked.push_back(m->getName()); });
  EXPECT_TRUE(std::is_sorted(walked.begin(), walked.end()));
  EXPECT_EQ(int(walked.size()), before + 200);

  // Remove every other record: the rest, and the program's own classes, are still found.
  for (size_t i = 0; i < records.size(); i += 2) EXPECT_TRUE(registry->remove(records[i]));
  EXPECT_EQ(registry->getCount(), before + 100);
  for (size_t i = 0; i < records.size(); ++i)
    EXPECT_EQ(registry->findMetaClass(records[i]->getName()) != nullptr, i % 2 == 1)
        << records[i]->getName();
  EXPECT_FALSE(registry->remove(records[0]));
  for (size_t i = 1; i < records.size(); i += 2) EXPECT_TRUE(registry->remove(records[i]));
  EXPECT_EQ(registry->getCount(), before);
  for (const char* name : {"CmObject", "CmString", "CmUID", "TestShape", "TestCircle", "Round"})
    EXPECT_NE(registry->findMetaClass(name), nullptr) << name;
  walked.clear();
  registry->forEach([&](const CmMetaClass* m) { walked.push_back(m->getName()); });
  EXPECT_TRUE(std::is_sorted(walked.begin(), walked.end()));
  EXPECT_EQ(int(walked.size()), before);
  for (CmMetaClass* r : records) {
    free(const_cast<char*>(r->getName()));
    delete r;
  }
}

TEST(ClassRegistry, DuplicateNamesAreCountedNotReported) {
  CmClassRegistry* registry = CmClassRegistry::instance();
  ASSERT_NE(registry, nullptr);
  int before = registry->getCount();
  // Static because the two stay registered after the test, so the registry goes on pointing at
  // them.
  static CmMetaClass first("TestTwin", nullptr, nullptr, 0, 0);
  static CmMetaClass second("TestTwin", nullptr, nullptr, 0, 0);
  EXPECT_TRUE(CmClassRegistry::registerClasses({&first, &second}));
  EXPECT_TRUE(CmClassRegistry::registerClasses({&first, &second}));  // held already: no change
  EXPECT_TRUE(registry->holds(&first));
  EXPECT_TRUE(registry->holds(&second));
  EXPECT_EQ(registry->getCount(), before + 2);
  EXPECT_EQ(registry->countNamed("TestTwin"), 2);
  // With equal names a lookup may return either record; holds tells them apart by address.
  const CmMetaClass* found = registry->findMetaClass("TestTwin");
  EXPECT_TRUE(found == &first || found == &second);
}

}  // namespace object_test

namespace object_test {

// A registry of its own (not the process-wide one) whose node allocations fail on demand.
class FailingRegistry : public CmClassRegistry {
 public:
  // Empties the tree here, while the overridden freeNode can still be called; in the base
  // destructor the virtual call would no longer reach it and liveNodes would miss those nodes.
  ~FailingRegistry() override { removeAll(); }
  int budget = -1;  // allocations left; negative: unlimited
  int liveNodes = 0;

 protected:
  void* allocateNode(size_t size) override {
    // A budget of 2 grants two nodes and refuses the third. The refusal comes before the counter
    // moves, so liveNodes counts granted nodes only.
    if (budget == 0) return nullptr;
    if (budget > 0) --budget;
    ++liveNodes;
    return CmClassRegistry::allocateNode(size);
  }
  void freeNode(void* node) override {
    --liveNodes;
    CmClassRegistry::freeNode(node);
  }
};

TEST(ClassRegistry, AFailedSplitKeepsEveryRecordAndLeaksNothing) {
  std::vector<std::string> names;
  // 53 and 120 share no factor, so the numbers 100 to 219 appear once each: 100, 153, 206, 139 and
  // on. With three digits throughout, string order equals number order.
  for (int i = 0; i < 120; ++i) names.push_back("Split" + std::to_string((i * 53) % 120 + 100));
  std::deque<CmMetaClass> records;  // records cannot move
  for (const std::string& n : names) records.emplace_back(n.c_str(), nullptr, nullptr, 0, 0);

  // Declared after the records so that it is destroyed first and empties itself while they still
  // exist.
  FailingRegistry registry;
  int deepestRefusal = -1;  // the largest budget an insertion found too small
  for (size_t i = 0; i < records.size(); ++i) {
    // Every partial budget first: an insertion that cannot have all its nodes changes nothing.
    for (int budget = 0; budget < 8; ++budget) {
      int nodesBefore = registry.liveNodes;
      registry.budget = budget;
      if (registry.add(&records[i])) {
        ASSERT_TRUE(registry.remove(&records[i]));  // undo, to retry with the next budget
        continue;
      }
      deepestRefusal = std::max(deepestRefusal, budget);
      ASSERT_EQ(registry.liveNodes, nodesBefore) << "a failed insertion keeps no node";
      ASSERT_EQ(registry.getCount(), int(i));
      for (size_t j = 0; j < i; ++j)
        ASSERT_TRUE(registry.holds(&records[j])) << records[j].getName() << " lost at " << i;
      std::vector<std::string> walked;
      registry.forEach([&](const CmMetaClass* m) { walked.push_back(m->getName()); });
      ASSERT_TRUE(std::is_sorted(walked.begin(), walked.end()));
      ASSERT_EQ(walked.size(), i);
    }
    registry.budget = -1;
    ASSERT_TRUE(registry.add(&records[i]));
  }
  // A refusal at 3 means the insertion needed at least 4 new nodes.
  EXPECT_GE(deepestRefusal, 3);  // splits through three levels and a new root were refused
  registry.removeAll();
  EXPECT_EQ(registry.liveNodes, 0);
}

}  // namespace object_test
