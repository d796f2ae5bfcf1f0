#include "framework/shell/MacroEditor.h"

#include "framework/app/Command.h"
#include "framework/app/CommandManager.h"
#include "framework/lists/MatrixView.h"

namespace macro_rules {
bool hasEmptyMacro(GCommandManager&) { return false; }
GMacroCommand* newMacro(GCommandManager&) { return nullptr; }
bool checkStepAllowed(GCommand*) { return false; }
void renameMacro(GCommandManager&, GMacroCommand*, const char*) {}
}  // namespace macro_rules

GMacroCommandListDef::GMacroCommandListDef(GMacroEditorLink* editor) : editor_(editor) {}
GMacroCommandListDef::~GMacroCommandListDef() = default;
bool GMacroCommandListDef::refreshRows() { return true; }
bool GMacroCommandListDef::drawCell(UDrawPort&, const URect&, int, int) { return true; }
bool GMacroCommandListDef::cellClicked(const URect&, int, int, int) { return false; }
const char* GMacroCommandListDef::getRowText(int) { return nullptr; }
void GMacroCommandListDef::update(CmObject*, int32_t) {}
bool GMacroCommandListDef::beginRename(int, bool) { return false; }
GMacroCommand* GMacroCommandListDef::getMacro(int) const { return nullptr; }
GMacroCommand* GMacroCommandListDef::getSelectedMacro() const { return nullptr; }
bool GMacroCommandListDef::takeCategory() { return false; }
void GMacroCommandListDef::recount() {}

GMacroStepListDef::GMacroStepListDef(GMacroCommandListDef* macros) : macros_(macros) {}
GMacroStepListDef::~GMacroStepListDef() = default;
bool GMacroStepListDef::drawCell(UDrawPort&, const URect&, int, int) { return true; }
const char* GMacroStepListDef::getRowText(int) { return nullptr; }
void GMacroStepListDef::update(CmObject*, int32_t) {}
void GMacroStepListDef::recount() {}

GMacroCommandView::GMacroCommandView(const URect& frame, GMacroEditorLink* editor)
    : UView(frame, "GMacroCommandView"), editor_(editor) {}
GMacroCommandView::~GMacroCommandView() = default;
void GMacroCommandView::update(CmObject*, int32_t) {}
void GMacroCommandView::newMacro() {}
void GMacroCommandView::deleteMacro() {}
void GMacroCommandView::addCommand() {}
void GMacroCommandView::removeCommand() {}

GMacroCommandInformer::GMacroCommandInformer(GTree* tree, CmObject* controller)
    : GTreeInformer(tree, 0), controller_(controller) {}
GMacroCommandInformer::~GMacroCommandInformer() = default;
const char* GMacroCommandInformer::getTitle(CmObject*) { return ""; }
bool GMacroCommandInformer::renameObject(GTreeEntry*, const char*) { return false; }
int GMacroCommandInformer::getObjectIcon(CmObject*, bool, int32_t& icon) {
  icon = -1;
  return -1;
}
bool GMacroCommandInformer::setupColumns(CmObject*, UColumnList*, bool) { return false; }
bool GMacroCommandInformer::canHaveChildren(CmObject*, GTreeEntry*) { return false; }
bool GMacroCommandInformer::getObjectChildren(CmObject*, CmContainer&, int&) { return false; }
bool GMacroCommandInformer::canRename(CmObject*) { return false; }
bool GMacroCommandInformer::newMacro(GTreeViewer*) { return false; }
bool GMacroCommandInformer::deleteMacro(GTreeViewer*) { return false; }
bool GMacroCommandInformer::addToMacro(GTreeViewer*, GCommand*) { return false; }
