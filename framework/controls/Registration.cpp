#include "framework/controls/Registration.h"

#include "framework/base/HostClassRegistry.h"
#include "framework/base/MetaClass.h"
#include "framework/controls/TimeDate.h"
#include "framework/io/Registration.h"

void registerFrameworkControls() {
  registerFrameworkIo();
  CmClassRegistry::registerClasses({
      &CmTime::kMetaClass,
      &CmDate::kMetaClass,
  });
  static const bool hostClasses = (addDeferredRegistration(&CmTime::registerHostClasses), true);
  (void)hostClasses;
}
