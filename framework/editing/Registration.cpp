#include "framework/editing/Registration.h"

#include "framework/base/Hooks.h"
#include "framework/base/MetaClass.h"
#include "framework/controls/Registration.h"
#include "framework/editing/DesktopService.h"
#include "framework/editing/DocWindow.h"
#include "framework/editing/DropTarget.h"

namespace {

bool startDesktopService() {
  registerDesktopService();
  return true;
}

}  // namespace

void registerFrameworkEditing() {
  registerFrameworkControls();
  UDesktopServiceHost::installControlAccess();
  CmClassRegistry::registerClasses({
      &UDocWindow::kMetaClass,
      &UDataPackage::kMetaClass,
  });
  static FInitializer desktopService(&startDesktopService, "UDesktopService");
}
