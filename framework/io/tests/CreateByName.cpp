// A program that names no framework class: everything it creates, it creates by name after the
// libraries' registration call, as the archive readers do. Without that call the linker would
// keep none of the classes' files.
#include <gtest/gtest.h>

#include <string>

#include "framework/base/MetaClass.h"
#include "framework/base/Object.h"
#include "framework/io/Registration.h"

namespace create_by_name {

TEST(CreateByName, EveryRegisteredClassAndAliasIsCreatedByName) {
  EXPECT_EQ(CmClassRegistry::instance(), nullptr) << "nothing registers before the call";
  registerFrameworkIo();
  CmClassRegistry* registry = CmClassRegistry::instance();
  ASSERT_NE(registry, nullptr);

  for (const char* name : {"CmObject", "CmString", "CmUID", "CmArray", "CmOrderedArray",
                           "CmDLinkedList", "CmIDLinkedList", "CmBTree", "CmHashTable",
                           "CmDictionary", "CmHashDictionary", "CmBitSet", "CmBuffer",
                           "FMemoryStream", "FFileType", "FAttributes", "Attributes", "FObjectList",
                           "FXmlInstance"})
    EXPECT_NE(registry->findMetaClass(name), nullptr) << name;
  for (const char* name : {"CmContainer", "FStream", "FAttrList"}) {
    EXPECT_NE(registry->findMetaClass(name), nullptr) << name;
    EXPECT_EQ(CmClassRegistry::createObject(name), nullptr) << name << " is abstract";
  }

  int created = 0;
  registry->forEach([&](const CmMetaClass* record) {
    const std::string name = record->getName();
    CmObject* object = CmClassRegistry::createObject(name.c_str());
    if (!record->getCreateFunction()) {
      EXPECT_EQ(object, nullptr) << name;
      return;
    }
    ASSERT_NE(object, nullptr) << name;
    ++created;
    EXPECT_EQ(object->getRefCount(), 1) << name;
    // An alias record has no parent; its objects are stored under the alias.
    if (record->getParent() || name == "CmObject") {
      EXPECT_EQ(object->getMetaClass(), record) << name;
      EXPECT_EQ(object->getClassName(), name);
    } else {
      EXPECT_EQ(object->getMetaClass()->getStoredName(), name);
    }
    EXPECT_EQ(object->release(), 0) << name;
  });
  EXPECT_GE(created, 30);

  int count = registry->getCount();
  registerFrameworkIo();
  EXPECT_EQ(registry->getCount(), count) << "a second call registers nothing again";
}

}  // namespace create_by_name
