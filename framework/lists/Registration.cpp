#include "framework/lists/Registration.h"

#include "framework/base/MetaClass.h"
#include "framework/lists/Tokens.h"
#include "framework/views/Registration.h"

void registerFrameworkLists() {
  registerFrameworkViews();
  CmClassRegistry::registerClasses({
      &CmTokens::kMetaClass,
  });
}
