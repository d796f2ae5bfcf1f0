#include "framework/editing/Registration.h"

#include "framework/base/Hooks.h"
#include "framework/base/MetaClass.h"
#include "framework/controls/Registration.h"
#include "framework/editing/DesktopService.h"
#include "framework/editing/DocWindow.h"
#include "framework/editing/DropTarget.h"
#include "framework/views/BaseView.h"

namespace {

bool startDesktopService() {
  registerDesktopService();
  return true;
}

UWindow* makeDocWindow(const URect& frame, uint32_t style, const char* title) {
  return new UDocWindow(frame, style, title);
}

}  // namespace

void registerFrameworkEditing() {
  registerFrameworkControls();
  UDesktopServiceHost::installControlAccess();
  CmClassRegistry::registerClasses({
      &UDocWindow::kMetaClass,
      &UDataPackage::kMetaClass,
  });
  UBaseView::registerWindowCreator(UBaseView::kDocument, "UDocWindow", &makeDocWindow);
  static FInitializer desktopService(&startDesktopService, "UDesktopService");
}
