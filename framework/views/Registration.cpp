#include "framework/views/Registration.h"

#include "framework/base/MetaClass.h"
#include "framework/io/Registration.h"
#include "framework/views/Colors.h"
#include "framework/views/Geometry.h"

void registerFrameworkViews() {
  registerFrameworkIo();
  CmClassRegistry::registerClasses({
      &UPoint::kMetaClass,
      &URect::kMetaClass,
      &UColor::kMetaClass,
      &UFont::kMetaClass,
  });
}
