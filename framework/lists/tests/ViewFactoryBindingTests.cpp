// Skin elements bound through this library's value references: "ctrl:" names resolved once per
// controller, "glob:" names once for all, other names through the controller.
#include <gtest/gtest.h>

#include "framework/lists/Registration.h"
#include "framework/skin/Registration.h"
#include "framework/skin/tests/ViewFactoryFixtures.h"
#include "framework/views/values/ValueKinds.h"

namespace view_factory_binding_tests {

using namespace view_factory_fixtures;

// The view factory's rig with this library's classes and reference resolver registered.
class ReferenceBinding : public ViewFactory {
 protected:
  void SetUp() override {
    registerFrameworkSkin();
    registerFrameworkLists();
    ViewFactory::SetUp();
  }
};

TEST_F(ReferenceBinding, ThroughReferencesAndTheController) {
  auto* level = new UIntValue(0, 10);
  controller_.add("level", level);
  controller_.add("Volume 2", new UIntValue(0, 10));
  load(
      "<text name=\"level\"/>"
      "<text name=\"ctrl:int:amount\"/>"
      "<text name=\"ctrl:int:amount\"/>"
      "<text name=\"glob:int:shared\"/>"
      "<text name=\"missing\"/>"
      "<label name=\"level\" title=\"unbound\"/>"
      "<text name=\"Volume $n\"/>");
  make(0);
  EXPECT_EQ(only().value, level);
  make(1);
  UValue* reference = only().value;
  ASSERT_NE(reference, nullptr) << "ctrl: made by the resolver";
  EXPECT_NE(reference, level);
  make(2);
  EXPECT_EQ(only().value, reference) << "one value per controller and name";
  make(3);
  EXPECT_NE(only().value, nullptr);
  make(4);
  EXPECT_EQ(only().value, nullptr);
  level->setValue(7);
  make(5);
  EXPECT_EQ(only().title, "7") << "a bound label shows the value's text";
  wizard_.pushVariable("$n", CmVariant(int32_t(2)));
  make(6);
  wizard_.popVariable();
  EXPECT_EQ(only().value, controller_.values["Volume 2"]) << "the name's variables substituted";
}

}  // namespace view_factory_binding_tests
