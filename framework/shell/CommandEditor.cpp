#include "framework/shell/CommandEditor.h"

#include "framework/app/CommandManager.h"
#include "framework/base/MetaClass.h"
#include "framework/base/ModalSeam.h"
#include "framework/lists/StringList.h"

CM_REGISTER_CLASS(UKeyCodeEdit, UTextDisplay, 0);
CM_REGISTER_CLASS(GCommandEditorView, UView, 0);
CM_REGISTER_CLASS(GCommandEditor, UWindow, 0);

namespace command_editor {
GMacroPanelMaker gMacroPanelMaker = nullptr;
GKeyListShower gKeyListShower = nullptr;
GCommandSearcher gCommandSearcher = nullptr;
}  // namespace command_editor

void setMacroPanelMaker(GMacroPanelMaker maker) { command_editor::gMacroPanelMaker = maker; }
void setKeyListShower(GKeyListShower shower) { command_editor::gKeyListShower = shower; }
void setCommandSearcher(GCommandSearcher searcher) { command_editor::gCommandSearcher = searcher; }

// ---- UKeyCodeEdit (skeleton)

UKeyCodeEdit::UKeyCodeEdit() = default;
UKeyCodeEdit::UKeyCodeEdit(const URect& frame, uint32_t style)
    : UTextDisplay(frame, style, nullptr, "", -1) {}
UKeyCodeEdit::UKeyCodeEdit(const UKeyCodeEdit& other)
    : UTextDisplay(other), key_(other.key_), text_(other.text_) {}
bool UKeyCodeEdit::onKeyDown(const UKeyCode&) { return false; }
void UKeyCodeEdit::focusGained() {}
void UKeyCodeEdit::focusLost() {}
bool UKeyCodeEdit::isReservedKey(const UKeyCode&) { return false; }
void UKeyCodeEdit::setText(const char* text) { text_.assign(text ? text : ""); }
void UKeyCodeEdit::swapColors() {}

// ---- GCommandEditorView (skeleton)

GCommandEditorView::GCommandEditorView(const URect& frame, GCommandManager* manager)
    : UView(frame, nullptr), manager_(manager) {}
GCommandEditorView::~GCommandEditorView() = default;
int GCommandEditorView::notify(FMessage&) { return 0; }
void GCommandEditorView::update(CmObject*, int32_t) {}
void GCommandEditorView::resizeSubViews(const URect& oldBounds) { UView::resizeSubViews(oldBounds); }
void GCommandEditorView::assignKey() {}
void GCommandEditorView::removeKey() {}
void GCommandEditorView::resetKeys() {}
void GCommandEditorView::resetAllKeys() {}
void GCommandEditorView::exportKeys() {}
void GCommandEditorView::importKeys() {}
void GCommandEditorView::showKeyList() {}
bool GCommandEditorView::selectCommand(const char*, const char*) { return false; }
bool GCommandEditorView::resolveConflict(const UKeyCode&) { return true; }
void GCommandEditorView::selectCategory(int32_t) {}
void GCommandEditorView::selectCommandRow(int32_t) {}
void GCommandEditorView::selectKeyRow(int32_t) {}
void GCommandEditorView::updateHolder() {}
void GCommandEditorView::fillCategories() {}
void GCommandEditorView::fillCommands() {}
void GCommandEditorView::fillKeys() {}
void GCommandEditorView::resetSelection() {}
void GCommandEditorView::layout() {}
void GCommandEditorView::setHolder(const char* text) { holderText_.assign(text ? text : ""); }
void GCommandEditorView::showMenuKey(GCommand*, const UKeyCode&) {}
void GCommandEditorView::showLastMenuKey(GCommand*) {}
void GCommandEditorView::clearKeyField() {}

// ---- GCommandEditor (skeleton)

GCommandEditor::GCommandEditor() : GCommandEditor(nullptr) {}
GCommandEditor::GCommandEditor(GCommandManager* manager)
    : UModalDialog(URect(0, 0, kWidth, kHeight), kStyle, translateText("Key Commands")),
      manager_(manager ? manager : &GCommandManager::get()) {}
GCommandEditor::~GCommandEditor() = default;
void GCommandEditor::update(CmObject* sender, int32_t hint) { UModalDialog::update(sender, hint); }
void GCommandEditor::close() { UModalDialog::close(); }
void GCommandEditor::toggleMacroPanel() {}
bool GCommandEditor::isMacroPanelShown() const { return false; }
void GCommandEditor::runSearch() {}
void GCommandEditor::build() {}

void registerCommandEditor() {
  CmClassRegistry::registerClasses({
      &UKeyCodeEdit::kMetaClass,
      &GCommandEditorView::kMetaClass,
      &GCommandEditor::kMetaClass,
  });
}
