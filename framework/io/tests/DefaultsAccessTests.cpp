/*
 * Checks a defaults pool through its component interfaces: values, objects and interfaces go in
 * and come out by group and key, and land in the pool's group of version 0. One access pointer,
 * queried from the pool, serves the whole test, so later steps build on what earlier ones stored.
 * Reference counts are followed throughout, and the pool must be back at one reference before its
 * release.
 */
#include <gtest/gtest.h>

#include "framework/base/String.h"
#include "framework/io/Defaults.h"

namespace defaults_access_test {

// A bare FUnknown that is no framework object. It lives on the stack and only counts, so releasing
// it never deletes it.
class Foreign : public FUnknown {
 public:
  FResult FW_COMCALL queryInterface(const FUID&, void** object) override {
    *object = nullptr;
    return kNoInterface;
  }
  uint32_t FW_COMCALL addRefThunk() override { return uint32_t(++count); }
  uint32_t FW_COMCALL releaseThunk() override { return uint32_t(--count); }
  int count = 1;
};

TEST(DefaultsInterface, TypedValuesObjectsAndInterfacesInGroupsOfVersionZero) {
  auto* pool = new FDefaultPool;
  void* object = nullptr;
  ASSERT_EQ(pool->queryInterface(FDefaultsInterface::kSecondClassId, &object), kResultOk);
  auto* access = static_cast<FDefaultsInterface*>(object);

  EXPECT_TRUE(access->setInt("G", "i", 7));
  int32_t i = 0;
  EXPECT_TRUE(access->getInt("G", "i", &i));
  EXPECT_EQ(i, 7);
  EXPECT_FALSE(access->getInt("G", "missing", &i));
  EXPECT_TRUE(access->setFloat("G", "f", 1.5));
  double f = 0;
  EXPECT_TRUE(access->getFloat("G", "f", &f));
  EXPECT_EQ(f, 1.5);
  char text[] = "copied";
  EXPECT_TRUE(access->setString("G", "s", text));
  text[0] = 'X';
  EXPECT_STREQ(access->getString("G", "s"), "copied");
  EXPECT_EQ(access->getString("G", "missing"), nullptr);
  EXPECT_EQ(pool->getGroup("G", 0, false)->getIntValue("i"), 7);

  auto* stored = new CmString("o");
  EXPECT_TRUE(access->setObject("G", "o", stored));
  EXPECT_EQ(stored->getRefCount(), 2) << "the group keeps its own reference";
  EXPECT_EQ(access->getObject("G", "o"), static_cast<FUnknown*>(stored));
  Foreign foreign;
  // False does not mean refused here: the object is stored and its count goes from 1 to 2. Setting
  // null for the same key drops that reference again.
  EXPECT_FALSE(access->setObject("G", "x", &foreign)) << "stored as an interface";
  EXPECT_EQ(foreign.count, 2);
  EXPECT_EQ(access->getObject("G", "x"), &foreign);
  EXPECT_EQ(access->getObject("G", "i"), nullptr);
  access->setObject("G", "x", nullptr);
  EXPECT_EQ(foreign.count, 1);
  EXPECT_EQ(access->getObject("G", "x"), nullptr);

  // The file interface of the same pool.
  ASSERT_EQ(access->queryInterface(FDefaultsFileInterface::kClassId, &object), kResultOk);
  auto* file = static_cast<FDefaultsFileInterface*>(object);
  // Each successful query added a reference, so both interfaces are released before the pool's
  // count can be 1.
  file->releaseThunk();
  access->releaseThunk();
  EXPECT_EQ(pool->getRefCount(), 1);
  pool->release();
  EXPECT_EQ(stored->getRefCount(), 1);
  stored->release();
}

}  // namespace defaults_access_test
