/*
 * Connects the editing classes to the libraries below them. One call registers the lower libraries
 * first, then hands over this library's class records, window creators and lookup functions, and
 * queues the start-up steps. The small functions above it adapt this library's calls to the
 * signatures those hooks take.
 */
#include "framework/editing/Registration.h"

#include "framework/base/Hooks.h"
#include "framework/base/MetaClass.h"
#include "framework/controls/Control.h"
#include "framework/controls/Image.h"
#include "framework/controls/Registration.h"
#include "framework/editing/Clipboard.h"
#include "framework/editing/DesktopService.h"
#include "framework/editing/Dialog.h"
#include "framework/editing/DocWindow.h"
#include "framework/editing/DropTarget.h"
#include "framework/editing/Selection.h"
#include "framework/editing/EditModifiers.h"
#include "framework/editing/Manipulator.h"
#include "framework/editing/Tool.h"
#include "framework/views/BaseView.h"

namespace {

bool startDesktopService() {
  registerDesktopService();
  return true;
}

UWindow* makeDocWindow(const URect& frame, uint32_t style, const char* title) {
  return new UDocWindow(frame, style, title);
}

UWindow* makeDialog(const URect& frame, uint32_t style, const char* title) {
  return new UDialog(frame, style, title);
}

// The kind check guards the cast: a package of another class yields null instead of an item.
CmObject* packageItem(CmObject* package, int32_t index) {
  if (!package->isKindOf("UDataPackage")) return nullptr;
  return static_cast<UDataPackage*>(package)->getItem(index);
}

uint64_t poolModifierBits(const char* set, const char* entry) {
  // Going through uint32_t stops sign extension: -1 becomes 0xFFFFFFFF, not 64 set bits.
  return uint64_t(uint32_t(getEditModifiers(set, entry)));
}

}  // namespace

void registerFrameworkEditing() {
  registerFrameworkControls();
  UDesktopServiceHost::installControlAccess();
  setDragItemLister(&packageItem);
  CmClassRegistry::registerClasses({
      &UDocWindow::kMetaClass,
      &UDialog::kMetaClass,
      &UDataPackage::kMetaClass,
      &UDragPack::kMetaClass,
      &UClipboard::kMetaClass,
      &GSelection::kMetaClass,
      &GSelectionList::kMetaClass,
      &GEditModifiers::kMetaClass,
      &GEditModifierPool::kMetaClass,
      &GManipulationHook::kMetaClass,
      &GManipulator::kMetaClass,
      &GNullManipulator::kMetaClass,
      &GDirectManipulator::kMetaClass,
      &GSelectManipulator::kMetaClass,
      &GSizeManipulator::kMetaClass,
      &GLineManipulator::kMetaClass,
      &GToolButton::kMetaClass,
  });
  // The source is in place before registerControlEditModifiers, which may run at once just below.
  setEditModifierSource(&poolModifierBits);
  // The control sets of the edit modifiers, at start-up (at once when that has passed).
  if (initializersRan())
    registerControlEditModifiers();
  else
    static FInitializer controlModifiers(&registerControlEditModifiers, "Controls");
  // UBaseView gets functions that build this library's windows, filed by kind and class name.
  UBaseView::registerWindowCreator(UBaseView::kDocument, "UDocWindow", &makeDocWindow);
  UBaseView::registerWindowCreator(UBaseView::kDialog, "UDialog", &makeDialog);
  // A static local is constructed once, so a repeated call does not queue the step again. The same
  // holds for the other initializers here.
  static FInitializer desktopService(&startDesktopService, "UDesktopService");
  // "Popup Toolbox" joins the preferences through the registrar the lists library installs.
  static FInitializer popupToolbox(&registerPopupToolbox, "GEditor");
}
