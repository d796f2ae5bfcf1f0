// "ctrl:" and "glob:" value references: a table of names and the values they make, sharing
// by name and owner, and the life of controller-bound values.
#include <gtest/gtest.h>

#include <string>

#include "framework/base/String.h"
#include "framework/base/Text.h"
#include "framework/base/Variant.h"
#include "framework/lists/Registration.h"
#include "framework/lists/ValueReferences.h"
#include "framework/views/values/Value.h"
#include "framework/views/values/ValueKinds.h"

namespace value_reference_tests {

struct Case {
  const char* name;
  const char* kind;  // class name, or null for no value
  int32_t min, max, value;
};

class ValueReferenceTest : public ::testing::Test {
 protected:
  void SetUp() override { registerFrameworkLists(); }
  CmObject controller, other;
};

TEST_F(ValueReferenceTest, ATableOfReferenceTexts) {
  const Case cases[] = {
      {"ctrl:bool", "UValue", 0, 1, 0},
      {"ctrl:bool:true", "UValue", 0, 1, 1},
      {"ctrl:bool:yes", "UValue", 0, 1, 0},
      {"ctrl: bool : true ", "UValue", 0, 1, 1},  // pieces trimmed
      {"ctrl::bool", "UValue", 0, 1, 0},           // empty pieces dropped
      {"ctrl:int", "UIntValue", 0, 0, 0},
      {"glob:int:0:10:5", "UIntValue", 0, 10, 5},
      {"glob: int :0 : 10:5", "UIntValue", 0, 10, 5},
      {"glob:int:-5:x7:3", "UIntValue", -5, 0, 0},  // no digits read 0; the value is clamped
      {"glob:int:1:9:4x", "UIntValue", 1, 9, 4},    // digits up to the first other character
      {"glob:int:3", "UIntValue", 3, 3, 3},         // the minimum raises the maximum
      {"glob:int:0:4294967301", "UIntValue", 0, 5, 0},  // taken as 32 bits
      {"glob:int:0:10:5:spare words", "UIntValue", 0, 10, 5},
      {"Ctrl:bool", nullptr, 0, 0, 0},   // the prefix is case-sensitive
      {" ctrl:bool", nullptr, 0, 0, 0},  // and tested on the untrimmed text
      {"glob :bool", nullptr, 0, 0, 0},
      {"ctrl:", nullptr, 0, 0, 0},
      {"ctrl:float:1", nullptr, 0, 0, 0},
      {"value", nullptr, 0, 0, 0},
      {"", nullptr, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UValue* value = resolveValueReference(c.name, &controller);
    if (!c.kind) {
      EXPECT_EQ(value, nullptr);
      continue;
    }
    ASSERT_NE(value, nullptr);
    EXPECT_STREQ(value->getClassName(), c.kind);
    EXPECT_EQ(value->getMin(), c.min);
    EXPECT_EQ(value->getMax(), c.max);
    EXPECT_EQ(value->getValue(), c.value);
    value->release();
  }
}

TEST_F(ValueReferenceTest, TheSameNameResolvesToOneSharedValue) {
  UValue* a = resolveValueReference("ctrl:int:0:9:1", &controller);
  UValue* b = resolveValueReference("ctrl:int:0:9:1", &controller);
  UValue* c = resolveValueReference("ctrl:int:0:9:1", &other);
  EXPECT_EQ(a, b);
  EXPECT_NE(a, c);
  EXPECT_EQ(a->getRefCount(), 2);  // each result carries its own reference

  UValue* g1 = resolveValueReference("glob:int:0:9:1", &controller);
  UValue* g2 = resolveValueReference("glob:int:0:9:1", &other);
  UValue* spaced = resolveValueReference("glob:int : 0:9:1", &other);
  EXPECT_EQ(g1, g2);
  EXPECT_NE(g1, spaced);  // the stored name is the text as given
  EXPECT_EQ(spaced->getMax(), 9);
  g1->setValue(7);
  UValue* again = resolveValueReference("glob:int:0:9:1", nullptr);
  EXPECT_EQ(again->getValue(), 7);
  for (UValue* v : {a, b, c, g1, g2, spaced, again}) v->release();

  // Global values outlive their users.
  UValue* kept = resolveValueReference("glob:int:0:9:1", nullptr);
  EXPECT_EQ(kept->getValue(), 7);
  kept->release();
}

TEST_F(ValueReferenceTest, ADestroyedControllerValueIsMadeAfresh) {
  UValueReferenceStore& store = UValueReferenceStore::instance();
  int before = store.countControllerBound();
  UValue* value = resolveValueReference("ctrl:bool:true", &controller);
  EXPECT_EQ(store.countControllerBound(), before + 1);
  value->setValue(0);
  value->release();  // its last holder: the entry goes with it
  EXPECT_EQ(store.countControllerBound(), before);
  UValue* fresh = resolveValueReference("ctrl:bool:true", &controller);
  EXPECT_EQ(fresh->getValue(), 1);
  fresh->release();
}

TEST_F(ValueReferenceTest, NamesCompareInTheDefaultCaseMode) {
  CmTextBase::setCaseSensitiveDefault(false);
  UValue* a = resolveValueReference("glob:int:0:5:Mode", nullptr);
  UValue* b = resolveValueReference("glob:int:0:5:MODE", nullptr);
  CmTextBase::setCaseSensitiveDefault(true);
  UValue* c = resolveValueReference("glob:int:0:5:mode", nullptr);
  EXPECT_EQ(a, b);
  EXPECT_NE(a, c);
  for (UValue* v : {a, b, c}) v->release();
}

TEST(VariantToValue, EachKindTakesItsSetter) {
  registerFrameworkLists();
  UIntValue number(-100, 100);
  UFloatValue real;
  UValue flag;
  CmVariant v;
  v.setInt64(0x100000007);  // the low 32 bits
  applyVariantToValue(v, number);
  EXPECT_EQ(number.getValue(), 7);
  v.setDouble(-2.9);
  applyVariantToValue(v, number);
  EXPECT_EQ(number.getValue(), -2);
  v.setDouble(1e30);
  applyVariantToValue(v, number);
  EXPECT_EQ(number.getValue(), 100);  // saturated, then clamped by the value
  v.setDouble(0.25);
  applyVariantToValue(v, real);
  EXPECT_FLOAT_EQ(real.getFloatValue(), 0.25f);
  v.setText("42", true);
  applyVariantToValue(v, number);
  EXPECT_EQ(number.getValue(), 42);
  CmString on("On");
  v.setObject(&on);
  applyVariantToValue(v, flag);
  EXPECT_EQ(flag.getValue(), 1);
}

}  // namespace value_reference_tests
