#include "framework/lists/Registration.h"

#include "framework/base/Hooks.h"
#include "framework/base/MetaClass.h"
#include "framework/lists/Tokens.h"
#include "framework/lists/ValueReferences.h"
#include "framework/views/Registration.h"

namespace {
bool endValueReferences() {
  UValueReferenceStore::destroyInstance();
  return true;
}
}  // namespace

void registerFrameworkLists() {
  registerFrameworkViews();
  CmClassRegistry::registerClasses({
      &CmTokens::kMetaClass,
  });
  // The global values live until the program ends.
  static FTerminator valueReferencesEnd(&endValueReferences, "UValueReferenceStore");
}
