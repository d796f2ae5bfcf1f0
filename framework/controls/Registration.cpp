#include "framework/controls/Registration.h"

#include "framework/base/HostClassRegistry.h"
#include "framework/base/MetaClass.h"
#include "framework/controls/FormattedValue.h"
#include "framework/controls/TimeDate.h"
#include "framework/controls/TimeValues.h"
#include "framework/controls/ValueProxy.h"
#include "framework/io/FileSystemInterface.h"
#include "framework/views/Registration.h"

namespace {

bool storeCalendarTime(CmObject* time, int year, int month, int day, int hour, int minute,
                       int second) {
  if (!time || !time->isKindOf("CmTime")) return false;
  *static_cast<CmTime*>(time) = CmTime(CmDate(day, month, year), hour, minute, second);
  return true;
}

}  // namespace

void registerFrameworkControls() {
  registerFrameworkViews();
  CmClassRegistry::registerClasses({
      &CmTime::kMetaClass,
      &CmDate::kMetaClass,
      &USecondsValue::kMetaClass,
      &UDateValue::kMetaClass,
      &UFormatedValue::kMetaClass,
      &UValueProxy::kMetaClass,
      &UAliasValue::kMetaClass,
      &UValueSelector::kMetaClass,
      &UKeySelector::kMetaClass,
  });
  static const bool hostClasses = (addDeferredRegistration(&CmTime::registerHostClasses), true);
  // The file system's component view fills time objects through this.
  setCalendarTimeStore(&storeCalendarTime);
  (void)hostClasses;
}
