#include "framework/shell/Registration.h"

#include "framework/base/MetaClass.h"
#include "framework/lists/Registration.h"
#include "framework/shell/InputDialogs.h"
#include "framework/shell/PreferenceEditor.h"

void registerFrameworkShell() {
  registerFrameworkLists();
  CmClassRegistry::registerClasses({
      &GPreferenceTreeInformer::kMetaClass,
      &GPreferenceEditor::kMetaClass,
  });
  installInputDialogs();
}
