/*
 * Connects the list, tree, text and preference classes to the framework's registries.
 * registerFrameworkLists is the entry point: it runs the views, app and editing registrations,
 * hands over the metaclasses, then stores a maker function for each view name. A maker later
 * receives a UIViewMaking record, builds one view from its fields and returns it to the caller.
 * Other functions are installed as hooks for alerts, progress dialogs, pick lists, undo history
 * and value references. Work that must wait for start-up or program end goes through FInitializer,
 * addDeferredRegistration and FTerminator, and function-local statics keep the one-time parts from
 * repeating.
 */
#include "framework/lists/Registration.h"

#include "framework/base/Hooks.h"
#include "framework/base/MetaClass.h"
#include "framework/app/Registration.h"
#include "framework/controls/Alert.h"
#include "framework/controls/ProgressDialog.h"
#include "framework/editing/Registration.h"
#include "framework/lists/BitmapDisplay.h"
#include "framework/lists/ColumnList.h"
#include "framework/lists/ColumnView.h"
#include "framework/lists/ExpandView.h"
#include "framework/lists/ExtensibleView.h"
#include "framework/lists/FrameworkPreferences.h"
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
#include "framework/lists/Preferences.h"
#include "framework/lists/PathSelector.h"
#include "framework/lists/Selection.h"
#include "framework/lists/TextEditor.h"
#include "framework/lists/TextStreamViewer.h"
#include "framework/lists/TextView.h"
#include "framework/lists/Tokens.h"
#include "framework/lists/FolderViewer.h"
#include "framework/lists/Tree.h"
#include "framework/lists/TreeCommands.h"
#include "framework/lists/TreeInformer.h"
#include "framework/lists/TreeView.h"
#include "framework/lists/TreeViewer.h"
#include "framework/lists/ValueReferences.h"
#include "framework/lists/WindowMover.h"
#include "framework/lists/WindowShape.h"
#include "framework/lists/HistoryDialog.h"
#include "framework/app/ActionProcessor.h"
#include "framework/skin/ViewClasses.h"
#include "framework/skin/description/Element.h"
#include "framework/views/values/Handler.h"
#include "framework/skin/ViewFactory.h"
#include "framework/views/Registration.h"

namespace {
// Has the bool() form that the FTerminator at the end of registerFrameworkLists is given; the
// result is true whatever destroyInstance does.
bool endValueReferences() {
  UValueReferenceStore::destroyInstance();
  return true;
}

// Only the rectangle comes from the record; the two 1 arguments are fixed, so a style, title or
// value given for a size handle has no effect.
UView* makeSizeHandle(const UIViewMaking& m) { return new USizeHandle(m.rect, 1, 1); }

UView* makeListBox(const UIViewMaking& m) { return new UListBox(m.rect, m.style, m.title, m.value); }

UView* makeBitmapDisplay(const UIViewMaking& m) {
  auto* view = new UBitmapDisplay(m.rect, m.value, m.bitmap, uint32_t(m.style));
  view->setName(m.title);
  return view;
}

// Takes two values and two bitmaps from the record, where makeBitmapDisplay takes one of each. The
// step is no constructor argument and is therefore set on the finished view.
UView* makeBitmapScale(const UIViewMaking& m) {
  auto* view = new UBitmapScale(m.rect, m.value, m.value2, uint32_t(m.style), m.bitmap, m.bitmap2,
                                m.offset);
  view->setStep(m.number);
  view->setName(m.title);
  return view;
}

// The content the factory built (its reference stays the factory's unless the section attached
// it), then the template to build again after a collapse.
UView* makeExpandView(const UIViewMaking& m) {
  auto* view = new UExpandView(m.rect, uint32_t(m.style), m.title, m.value);
  // The title always goes to the constructor, while the name prefers text2. With title "More" and
  // text2 "Details" the name is "Details"; with text2 null or "" it is "More".
  view->setName(m.text2 && *m.text2 ? m.text2 : m.title);
  // A null object, or one that is not a UView, leaves the section without content; the type test
  // is what makes the static_cast valid.
  if (m.object && m.object->isKindOf("UView")) {
    auto* content = static_cast<UView*>(m.object);
    view->setExtensionView(content);
    // The parent is checked only after setExtensionView, because that call decides whether the
    // content gets attached. Releasing earlier could destroy the content before the section holds
    // it, and releasing unattached content would drop a reference the factory still counts on.
    if (content->getParent()) content->release();
  }
  // The controller is kept with the template so that a rebuilt content can be bound to it; null or
  // empty text sets no template.
  if (m.text && *m.text) view->setTemplate(m.text, m.controller);
  return view;
}

// The factory's base view goes to the view. The extension is built for the
// controller the base was built for (the element's "data" sub-controller when there is one).
UView* makeExtensibleView(const UIViewMaking& m) {
  // An object that is not a view counts as no base, so the constructor then receives a null
  // reference.
  UView* base = m.object && m.object->isKindOf("UView") ? static_cast<UView*>(m.object) : nullptr;
  UHandlerBase* controller = m.controller;
  // The sub-controller replaces the controller only when the element names one and the lookup
  // finds it. Empty data or a null answer keeps the record's controller.
  if (controller && m.element && !m.element->getData().isEmpty())
    if (UHandlerBase* sub = controller->getSubController(m.element->getData().text())) controller = sub;
  auto* view =
      new UExtensibleView(m.rect, m.value, uint32_t(m.style), CmRef<UView>::adopt(base), controller, m.text);
  view->setName(m.title);
  return view;
}

// Returns true unconditionally, as the initializer callback needs a bool result.
bool registerExpansionBoxClass() {
  registerControlClass("ExpansionBox", &makeExpansionBoxFromSkin);
  return true;
}

UView* makeTextView(const UIViewMaking& m) {
  // A justification of 0 or more replaces the style entirely rather than being combined with it.
  // Justification 0 with style 5 gives 0; justification -1 with style 5 gives 5.
  const uint32_t style = m.justification >= 0 ? uint32_t(m.justification) : uint32_t(m.style);
  auto* view = new UTextView(m.rect, m.title, style, m.value);
  if (m.font) view->setFont(*m.font);
  return view;
}

UView* makeTextEditorView(const UIViewMaking& m) {
  // This constructor takes no rectangle, so the frame is set straight afterwards. Font and colour
  // are optional pointers, and null leaves the view's own setting.
  auto* view = new UTextEditorView(m.title, m.value, uint32_t(m.style));
  view->setFrameRect(m.rect, false);
  if (m.font) view->setFont(*m.font);
  if (m.color) view->setBackgroundColor(*m.color);
  return view;
}

// Alerts and progress dialogs show their texts in text views.
UView* makeAlertText(const URect& rect, const char* text, const UFont& font) {
  // The flags add up to 0x51, and the null value means the text passed in is the one source of
  // content.
  auto* view = new UTextView(rect, text, 0x1 | 0x10 | 0x40, nullptr);
  view->setFont(font);
  return view;
}

// Starts with empty text and passes the value to the view instead; the flags are 0x41, without the
// 0x10 used for alerts.
UView* makeProgressText(const URect& rect, UValue* value) {
  return new UTextView(rect, "", 0x1 | 0x40, value);
}

// One maker serves both UMultiPane and UTabView. A further pane class needs a constructor taking
// rectangle and style, plus setName, setValue and setFixedTabWidth.
template <class PaneView>
UView* makePaneView(const UIViewMaking& m) {
  auto* view = new PaneView(m.rect, m.style);
  if (m.title && *m.title) view->setName(m.title);
  // Unlike the title, the value is passed on even when null.
  view->setValue(m.value);
  // Zero or a negative number keeps the pane's own tab width; 80 would fix it at 80.
  if (m.number > 0) view->setFixedTabWidth(m.number);
  return view;
}
}  // namespace

void registerFrameworkLists() {
  registerFrameworkViews();
  registerFrameworkApp();
  registerFrameworkEditing();
  // Passes the addresses of static metaclass objects, so no instance of these classes is made
  // here.
  CmClassRegistry::registerClasses({
      &CmTokens::kMetaClass,
      &GModel::kMetaClass,
      &GTreeEntry::kMetaClass,
      &GTree::kMetaClass,
      &GContainerTree::kMetaClass,
      &GTreeInformer::kMetaClass,
      &GTreeObjectsInformer::kMetaClass,
      &GTreeViewerBase::kMetaClass,
      &GTreeViewer::kMetaClass,
      &GTreeViewBase::kMetaClass,
      &GTreeView::kMetaClass,
      &GExplorerView::kMetaClass,
      &GFolderViewer::kMetaClass,
      &GFolderTitleView::kMetaClass,
      &GFolderView::kMetaClass,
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
      &UBitmapDisplay::kMetaClass,
      &UBitmapScale::kMetaClass,
      &UExpandView::kMetaClass,
      &UExpansionBox::kMetaClass,
      &UExtensibleView::kMetaClass,
      &UTextView::kMetaClass,
      &UTextEditorBuffer::kMetaClass,
      &UTextEditorValue::kMetaClass,
      &UTextEditorView::kMetaClass,
      &UKeywordList::kMetaClass,
      &GEditModifierView::kMetaClass,
      &GEditModifierPreference::kMetaClass,
      &GPreference::kMetaClass,
      &GPreferenceValue::kMetaClass,
      &GPrefBoolValue::kMetaClass,
      &GPathPreference::kMetaClass,
      &GPreferenceManager::kMetaClass,
      &UPathSelectorView::kMetaClass,
      &UPathController::kMetaClass,
      &UPathListController::kMetaClass,
  });
  // The text is the lookup key for the maker, so renaming it would break descriptions that use the
  // old name. The template is instantiated once for each pane class.
  registerViewCreator("UMultiPane", &makePaneView<UMultiPane>);
  registerViewCreator("UTabView", &makePaneView<UTabView>);
  registerViewCreator("USizeHandle", &makeSizeHandle);
  registerViewCreator("UListBox", &makeListBox);
  registerViewCreator("UBitmapDisplay", &makeBitmapDisplay);
  registerViewCreator("UBitmapScale", &makeBitmapScale);
  registerViewCreator("UExpandView", &makeExpandView);
  registerViewCreator("UExtensibleView", &makeExtensibleView);
  // The skin's "ExpansionBox" control class comes at start-up.
  static FInitializer expansionBoxStart(&registerExpansionBoxClass, "UExpansionBox");
  registerViewCreator("UTextView", &makeTextView);
  registerViewCreator("UTextEditorView", &makeTextEditorView);
  setAlertMessageMaker(&makeAlertText);
  setProgressTextMaker(&makeProgressText);
  // String lists make the option menu's and the combo box's pick lists.
  setPickListMaker(&makeStringPickList);
  // The string list window component is created by class id once the application starts.
  static const bool hostClasses =
      (addDeferredRegistration(&UStringListComponent::registerHostClass),
       addDeferredRegistration(&UTextEditorValue::registerHostClass), true);
  (void)hostClasses;
  // Control classes are appended and never removed: once per program.
  static const bool controlClasses = [] {
    // The lambda runs when control first reaches the static, and later calls of
    // registerFrameworkLists skip it, which prevents duplicate entries in a list that only grows.
    registerControlClass("uoffsetview", &makeOffsetViewFromSkin);
    registerControlClass("ustretchview", &makeStretchViewFromSkin);
    return true;
  }();
  (void)controlClasses;
  installWindowShapeMakers();
  installFrameworkPreferenceHooks();
  // The undo processor's "History" opens the edit history dialog.
  GUndoSettings::get().historyDialog = &runEditHistoryDialog;
  setUIValueReferenceResolver(&resolveValueReference);
  // The global values live until the program ends.
  static FTerminator valueReferencesEnd(&endValueReferences, "UValueReferenceStore");
}
