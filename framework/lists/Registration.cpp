#include "framework/lists/Registration.h"

#include "framework/base/Hooks.h"
#include "framework/base/MetaClass.h"
#include "framework/app/Registration.h"
#include "framework/editing/Registration.h"
#include "framework/lists/ColumnList.h"
#include "framework/lists/ColumnView.h"
#include "framework/lists/EditModifierPage.h"
#include "framework/lists/ListBox.h"
#include "framework/lists/MatrixClient.h"
#include "framework/lists/MatrixDef.h"
#include "framework/lists/MatrixPopupList.h"
#include "framework/lists/MatrixView.h"
#include "framework/lists/StringList.h"
#include "framework/lists/StringListComponent.h"
#include "framework/base/HostClassRegistry.h"
#include "framework/lists/MultiPane.h"
#include "framework/lists/OffsetViews.h"
#include "framework/lists/Selection.h"
#include "framework/lists/Tokens.h"
#include "framework/lists/Tree.h"
#include "framework/lists/TreeCommands.h"
#include "framework/lists/TreeInformer.h"
#include "framework/lists/ValueReferences.h"
#include "framework/lists/WindowMover.h"
#include "framework/lists/WindowShape.h"
#include "framework/lists/HistoryDialog.h"
#include "framework/app/ActionProcessor.h"
#include "framework/skin/ViewClasses.h"
#include "framework/skin/ViewFactory.h"
#include "framework/views/Registration.h"

namespace {
bool endValueReferences() {
  UValueReferenceStore::destroyInstance();
  return true;
}

UView* makeSizeHandle(const UIViewMaking& m) { return new USizeHandle(m.rect, 1, 1); }

UView* makeListBox(const UIViewMaking& m) { return new UListBox(m.rect, m.style, m.title, m.value); }

template <class PaneView>
UView* makePaneView(const UIViewMaking& m) {
  auto* view = new PaneView(m.rect, m.style);
  if (m.title && *m.title) view->setName(m.title);
  view->setValue(m.value);
  if (m.number > 0) view->setFixedTabWidth(m.number);
  return view;
}
}  // namespace

void registerFrameworkLists() {
  registerFrameworkViews();
  registerFrameworkApp();
  registerFrameworkEditing();
  CmClassRegistry::registerClasses({
      &CmTokens::kMetaClass,
      &GModel::kMetaClass,
      &GTreeEntry::kMetaClass,
      &GTree::kMetaClass,
      &GContainerTree::kMetaClass,
      &GTreeInformer::kMetaClass,
      &GTreeObjectsInformer::kMetaClass,
      &GTreeViewerBase::kMetaClass,
      &GTreeSelection::kMetaClass,
      &GTreeCommand::kMetaClass,
      &GTreeInsertCommand::kMetaClass,
      &GTreeRemoveCommand::kMetaClass,
      &GTreeMoveCommand::kMetaClass,
      &GTreeMacroCommand::kMetaClass,
      &UMultiPane::kMetaClass,
      &UTabView::kMetaClass,
      &UOffsetView::kMetaClass,
      &UStretchView::kMetaClass,
      &UColumn::kMetaClass,
      &UColumnList::kMetaClass,
      &UColumnView::kMetaClass,
      &UMatrixDef::kMetaClass,
      &UMatrixView::kMetaClass,
      &UMatrixClient::kMetaClass,
      &USelectAllNoneView::kMetaClass,
      &CmStringWithId::kMetaClass,
      &UStringListDef::kMetaClass,
      &UStringList::kMetaClass,
      &UStringListWithTranslation::kMetaClass,
      &UListBox::kMetaClass,
      &GEditModifierView::kMetaClass,
      &GEditModifierPreference::kMetaClass,
  });
  registerViewCreator("UMultiPane", &makePaneView<UMultiPane>);
  registerViewCreator("UTabView", &makePaneView<UTabView>);
  registerViewCreator("USizeHandle", &makeSizeHandle);
  registerViewCreator("UListBox", &makeListBox);
  // String lists make the option menu's and the combo box's pick lists.
  setPickListMaker(&makeStringPickList);
  // The string list window component is created by class id once the application starts.
  static const bool hostClasses =
      (addDeferredRegistration(&UStringListComponent::registerHostClass), true);
  (void)hostClasses;
  // Control classes are appended and never removed: once per program.
  static const bool controlClasses = [] {
    registerControlClass("uoffsetview", &makeOffsetViewFromSkin);
    registerControlClass("ustretchview", &makeStretchViewFromSkin);
    return true;
  }();
  (void)controlClasses;
  installWindowShapeMakers();
  // The undo processor's "History" opens the edit history dialog.
  GUndoSettings::get().historyDialog = &runEditHistoryDialog;
  setUIValueReferenceResolver(&resolveValueReference);
  // The global values live until the program ends.
  static FTerminator valueReferencesEnd(&endValueReferences, "UValueReferenceStore");
}
