/*
 * Edits macros, which are commands holding a list of other commands, in two forms: a view with a
 * macro list beside a step list, and an informer that presents the same data as a tree. Both
 * change the command manager's macros directly, so an edit takes effect at once, and both go
 * through the shared rules for making, filling and renaming. The step list keeps no data of its
 * own: it follows the macro list's selection by depending on that list's view. After a change to
 * the manager, row counts or tree entries have to be refreshed, with the macros before the steps.
 */
#include "framework/shell/MacroEditor.h"

#include <algorithm>

#include "framework/app/Command.h"
#include "framework/app/CommandManager.h"
#include "framework/base/Lists.h"
#include "framework/base/ModalSeam.h"
#include "framework/controls/Alert.h"
#include "framework/controls/Control.h"
#include "framework/controls/DialogControl.h"
#include "framework/controls/SeparatorView.h"
#include "framework/controls/TextDisplay.h"
#include "framework/lists/ColumnList.h"
#include "framework/lists/MatrixView.h"
#include "framework/lists/Tree.h"
#include "framework/lists/TreeViewer.h"
#include "framework/views/Controller.h"
#include "framework/views/DrawPort.h"
#include "framework/views/Scheme.h"
#include "framework/views/values/Value.h"

namespace macro_editor {

constexpr const char* kNewMacroName = "New Command";
constexpr int32_t kCellInset = 3;
constexpr int32_t kButtonWidth = 110;
constexpr uint32_t kMacroListFlags = 0x18001A;  // header, bars, single row selection

// A checked cast that gives null for null and for any other class, so callers can pass whatever a
// category or a tree entry holds.
GMacroCommand* asMacro(CmObject* object) {
  return object && object->isKindOf("GMacroCommand") ? static_cast<GMacroCommand*>(object)
                                                      : nullptr;
}

GCommand* asCommand(CmObject* object) {
  return object && object->isKindOf("GCommand") ? static_cast<GCommand*>(object) : nullptr;
}

void drawInsetText(UDrawPort& port, const URect& cellRect, const char* text) {
  URect inset(cellRect);
  inset.left += kCellInset;
  port.drawStringInRect(text ? text : "", inset, 1, 0);
}

// "category - command" with the translated names (the step list's cell).
void stepText(const GCommand& step, CmText& out) {
  out.assign(translateText(step.getCategory().text()));
  out.append(" - ");
  out.append(translateText(step.getName().text()));
}

// The first selected entry of the viewer, else its current one.
GTreeEntry* selectedEntry(GTreeViewer* viewer) {
  if (!viewer) return nullptr;
  if (GTreeSelection* selection = viewer->getSelection()) {
    CmObject* first = selection->getEntries().getCount() > 0 ? selection->getEntries().at(0)
                                                             : nullptr;
    if (first && first->isKindOf("GTreeEntry")) return static_cast<GTreeEntry*>(first);
  }
  return viewer->getCurrent();
}

// Counts the siblings in front, so the third child gives 2. This equals the step's index in its
// macro only while the tree lists steps in macro order, which getObjectChildren and addToMacro
// both keep up.
int indexInParent(const GTreeEntry* entry) {
  int index = 0;
  for (const GTreeEntry* e = entry->previousSibling(); e; e = e->previousSibling()) ++index;
  return index;
}

}  // namespace macro_editor


// ---- shared rules

namespace macro_rules {

bool hasEmptyMacro(GCommandManager& manager) {
  GCommandCategory* category = manager.findCategory(GMacroCommand::kCategory);
  if (!category) return false;
  for (GCommand* command : category->commands()) {
    GMacroCommand* macro = macro_editor::asMacro(command);
    if (macro && macro->countCommands() == 0) return true;
  }
  return false;
}

// Gives null while some macro has no steps, so a second request before the first macro is filled
// adds nothing.
GMacroCommand* newMacro(GCommandManager& manager) {
  if (hasEmptyMacro(manager)) return nullptr;
  return macro_editor::asMacro(manager.addMacro(macro_editor::kNewMacroName, UKeyCode()));
}

// A null command fails silently; only one that canBeInMacro refuses brings up the alert. Callers
// should therefore ask only when the user really tries to add a step.
bool checkStepAllowed(GCommand* command) {
  if (!command) return false;
  if (GCommand::canBeInMacro(command->getCategory().text(), command->getName().text()))
    return true;
  askAlert(translateText("This command is not allowed to be used in a macro!"));
  return false;
}

// Name and title are set to the same text because macros are shown by title but found and removed
// by name. The menus are rebuilt afterwards so that they pick up the new text.
void renameMacro(GCommandManager& manager, GMacroCommand* macro, const char* text) {
  if (!macro || !text) return;
  macro->setTitle(text);
  macro->setName(text);
  manager.rebuildMacroMenus();
}

}  // namespace macro_rules

// ---- GMacroCommandListDef

GMacroCommandListDef::GMacroCommandListDef(GMacroEditorLink* editor) : editor_(editor) {
  // Brings the manager's changes to update. The destructor must undo it, or the manager would go
  // on notifying a destroyed object.
  GCommandManager::get().addDependent(this);
}

GMacroCommandListDef::~GMacroCommandListDef() { GCommandManager::get().removeDependent(this); }

GCommandCategory* GMacroCommandListDef::getCategory() const {
  // Looked up each time: the manager makes the category on demand and may drop it.
  return GCommandManager::get().findCategory(GMacroCommand::kCategory);
}

int GMacroCommandListDef::countMacros() const {
  GCommandCategory* category = getCategory();
  return category ? category->countCommands() : 0;
}

// The redraw is asked for besides the count, as a renamed or exchanged macro leaves the number of
// rows the same.
void GMacroCommandListDef::recount() {
  if (UMatrixView* view = getView()) {
    view->setRowCount(countMacros());
    view->redrawRow(-1);
  }
}

bool GMacroCommandListDef::refreshRows() {
  recount();
  return true;
}

GMacroCommand* GMacroCommandListDef::getMacro(int row) const {
  GCommandCategory* category = getCategory();
  return category ? macro_editor::asMacro(category->getCommand(row)) : nullptr;
}

// Read from the view at each call and not remembered, so the step list and the buttons act on the
// row selected at that moment.
GMacroCommand* GMacroCommandListDef::getSelectedMacro() const {
  UMatrixView* view = getView();
  return view ? getMacro(view->getFirstSelectedRow()) : nullptr;
}

bool GMacroCommandListDef::drawCell(UDrawPort& port, const URect& cellRect, int column, int row) {
  GCommandCategory* category = getCategory();
  GCommand* macro = category ? category->getCommand(row) : nullptr;
  if (column == 0 && macro) macro_editor::drawInsetText(port, cellRect, macro->getTitle().text());
  return true;
}

const char* GMacroCommandListDef::getRowText(int row) {
  GCommandCategory* category = getCategory();
  GCommand* macro = category ? category->getCommand(row) : nullptr;
  return macro ? macro->getTitle().text() : nullptr;
}

bool GMacroCommandListDef::cellClicked(const URect&, int column, int row, int) {
  return beginRename(column, row, false);
}

// A user's click starts the edit only as a double click, while newMacro passes byProgram to open
// the field without one. True means that the view really has an edit control afterwards.
bool GMacroCommandListDef::beginRename(int column, int row, bool byProgram) {
  UMatrixView* view = getView();
  if (!view || column != 0 || row < 0 || row >= countMacros()) return false;
  if (!byProgram) {
    UController* controller = UController::get();
    if (!controller || !controller->isDoubleClick()) return false;
  }
  // The category needs no test: without one countMacros gives 0, and the range check above has
  // refused every row.
  GCommand* macro = getCategory()->getCommand(row);
  URect cell;
  if (!view->getCellRect(0, row, cell)) return false;
  // update finds the macro to rename through the current row, so this has to be set before the
  // edit begins.
  view->setCurrentRow(row);
  view->editCell(cell, macro->getTitle().text(), this, kEditTag, 1);
  return view->getEditControl() != nullptr;
}

void GMacroCommandListDef::update(CmObject* sender, int32_t hint) {
  GCommandManager& manager = GCommandManager::get();
  // Two senders matter here: the manager, whose change means a recount, and the edit field's
  // value, known by its tag, which carries the new name. Anything else goes to the base class.
  if (sender == &manager) {
    recount();
    return;
  }
  auto* value = sender && sender->isKindOf("UValue") ? static_cast<UValue*>(sender) : nullptr;
  if (!value || value->getTag() != kEditTag) {
    UMatrixDef::update(sender, hint);
    return;
  }
  UMatrixView* view = getView();
  GMacroCommand* macro = view ? getMacro(view->getCurrentRow()) : nullptr;
  if (!macro) return;
  CmText text;
  value->getText(text);
  macro_rules::renameMacro(manager, macro, text.text());
  // Told after the rename, so that an editor reading the category again meets the new name.
  if (editor_) editor_->macroCategoryChanged(GMacroCommand::kCategory);
  if (view) view->redrawRow(view->getCurrentRow());
}

// ---- GMacroStepListDef

GMacroStepListDef::GMacroStepListDef(GMacroCommandListDef* macros) : macros_(macros) {
  // The macro list's view must already exist at this point, or the steps would never follow its
  // selection. The extra reference keeps the view alive until the destructor has removed the
  // dependency.
  macroView_ = macros ? macros->getView() : nullptr;
  if (macroView_) {
    macroView_->addRef();
    macroView_->addDependent(this);
  }
}

GMacroStepListDef::~GMacroStepListDef() {
  if (macroView_) {
    macroView_->removeDependent(this);
    macroView_->release();
  }
}

GCommand* GMacroStepListDef::getStep(int row) const {
  GMacroCommand* macro = macros_ ? macros_->getSelectedMacro() : nullptr;
  return macro ? macro->getCommand(row) : nullptr;
}

bool GMacroStepListDef::drawCell(UDrawPort& port, const URect& cellRect, int column, int row) {
  GCommand* step = getStep(row);
  if (column != 0 || !step) return true;
  CmText text;
  macro_editor::stepText(*step, text);
  macro_editor::drawInsetText(port, cellRect, text.text());
  return true;
}

const char* GMacroStepListDef::getRowText(int row) {
  GCommand* step = getStep(row);
  if (!step) return nullptr;
  // Built in a member because the returned pointer must outlive this call; it holds good until the
  // next call for a row's text.
  macro_editor::stepText(*step, rowText_);
  return rowText_.text();
}

void GMacroStepListDef::recount() {
  UMatrixView* view = getView();
  if (!view) return;
  GMacroCommand* macro = macros_ ? macros_->getSelectedMacro() : nullptr;
  const int count = macro ? macro->countCommands() : 0;
  // The old selection belongs to the steps shown before, perhaps those of another macro.
  view->deselectAll();
  // Switching between two macros of three steps each leaves the count at 3, so the new texts need
  // an explicit redraw.
  if (count == view->getRowCount())
    view->redrawRow(-1);
  else
    view->setRowCount(count);
  // With the first step selected, an addCommand right after a change of macro inserts at index 1
  // and not at the end.
  if (count > 0) view->selectRow(0);
}

void GMacroStepListDef::update(CmObject* sender, int32_t hint) {
  // Any notice from the macro view reloads the steps, not only a change of selection, and so puts
  // the step selection back to the first row.
  if (sender && sender == macroView_) {
    recount();
    return;
  }
  UMatrixDef::update(sender, hint);
}

// ---- GMacroCommandView

GMacroCommandView::GMacroCommandView(const URect& frame, GMacroEditorLink* editor)
    : UView(frame, "GMacroCommandView"), editor_(editor) {
  const UScheme& scheme = schemeOrPlain(nullptr);
  const int32_t m = scheme.getMetric(0), bh = scheme.getMetric(1);
  const int32_t width = frame.getWidth(), height = frame.getHeight();
  // With width 600 and margin 4 the lists end at 600 - 110 - 8 = 482 and meet at 241, and the
  // buttons run from 486 to 596. The lower bound keeps both lists from collapsing in a very narrow
  // frame.
  const int32_t listsRight = std::max(2 * m + 2, width - macro_editor::kButtonWidth - 2 * m);
  const int32_t middle = listsRight / 2;

  auto* macroColumns = new UColumnList;
  macroColumns->addColumn(std::max(1, middle - 2 * m), translateText("Macros"));
  macroDef_ = new GMacroCommandListDef(editor);
  macroList_ = new UMatrixView(URect(m, m, middle, height - m), macro_editor::kMacroListFlags, 0, macroDef_,
                               macroColumns);
  macroColumns->release();
  macroList_->setAttachment(kAttachLeft | kAttachTop | kAttachBottom);
  addSubView(macroList_);

  auto* stepColumns = new UColumnList;
  stepColumns->addColumn(std::max(1, listsRight - middle - 2 * m), translateText("Commands"));
  // Made only after the macro list's view, since its constructor takes that view from macroDef_.
  stepDef_ = new GMacroStepListDef(macroDef_);
  stepList_ = new UMatrixView(URect(middle, m, listsRight, height - m), macro_editor::kMacroListFlags, 0, stepDef_,
                              stepColumns);
  stepColumns->release();
  stepList_->setAttachment(kAttachMask);
  addSubView(stepList_);

  auto* separator = new USeparatorView(macroList_, stepList_, 0, nullptr);
  separator->setFirstLimit(width / 6);
  separator->setSecondLimit(std::max(1, (middle - m) / 2));
  addSubView(separator);

  static const char* const kTitles[] = {"New Macro", "Delete Macro", "Add Command",
                                        "Remove Command"};
  int32_t top = m;
  for (int i = 0; i < 4; ++i) {
    auto* button = new UTextButton(URect(width - macro_editor::kButtonWidth - m, top, width - m, top + bh), 0,
                                   nullptr, translateText(kTitles[i]));
    // The tags run on from kNewMacro in the order of the titles, and update switches on them.
    // Reordering the titles without the tags would put the wrong action behind a button.
    button->setTarget(this, kNewMacro + i);
    button->setAttachment(kAttachRight | kAttachTop);
    addSubView(button);
    top += bh + m;
  }
  // Comes after the lists are built, because a notice from the manager makes update use macroDef_
  // without a test.
  GCommandManager::get().addDependent(this);
  // The macros are counted before the steps, as the step count depends on which macro is selected.
  macroDef_->recount();
  stepDef_->recount();
}

GMacroCommandView::~GMacroCommandView() { GCommandManager::get().removeDependent(this); }

void GMacroCommandView::update(CmObject* sender, int32_t hint) {
  if (sender == &GCommandManager::get()) {
    macroDef_->recount();
    return;
  }
  auto* value = sender && sender->isKindOf("UValue") ? static_cast<UValue*>(sender) : nullptr;
  if (!value) {
    CmObject::update(sender, hint);
    return;
  }
  switch (value->getTag()) {
    case kNewMacro: newMacro(); break;
    case kDeleteMacro: deleteMacro(); break;
    case kAddCommand: addCommand(); break;
    case kRemoveCommand: removeCommand(); break;
    default: CmObject::update(sender, hint); break;
  }
}

void GMacroCommandView::newMacro() {
  GCommandManager& manager = GCommandManager::get();
  // Asked before the macro is made, because adding the first one can bring the category into
  // being.
  const bool hadCategory = manager.findCategory(GMacroCommand::kCategory) != nullptr;
  if (!macro_rules::newMacro(manager)) return;
  // The editor lists categories: a new one resets its selection and lists.
  if (!hadCategory && editor_) editor_->macroManagerChanged();
  macroDef_->recount();
  // The new macro is taken to be the last row, so the recount must have come first.
  const int last = macroList_->getRowCount() - 1;
  if (last < 0) return;
  macroList_->makeCellVisible(0, last);
  macroList_->deselectAll();
  macroList_->selectRow(last);
  stepDef_->recount();
  if (editor_) editor_->macroCategoryChanged(GMacroCommand::kCategory);
  // The edit field opens last, once the row is visible and selected and the editor has been told
  // of the new macro.
  macroDef_->beginRename(0, last, true);
}

void GMacroCommandView::deleteMacro() {
  GMacroCommand* macro = macroDef_->getSelectedMacro();
  if (!macro) return;
  // The name is copied because the macro that owns the text may be destroyed during the removal.
  CmText name(macro->getName().text());
  // Without this the macro moving up into the freed row could appear selected, and a second press
  // would delete it too.
  macroList_->deselectAll();
  GCommandManager::get().removeCommand(GMacroCommand::kCategory, name.text());
  macroDef_->recount();
  stepDef_->recount();
  if (editor_) editor_->macroCategoryChanged(GMacroCommand::kCategory);
}

void GMacroCommandView::addCommand() {
  GCommand* command = editor_ ? editor_->getMacroSourceCommand() : nullptr;
  GMacroCommand* macro = macroDef_->getSelectedMacro();
  // The command is checked before the macro, so a forbidden one brings its alert even when no
  // macro is selected.
  if (!command || !macro_rules::checkStepAllowed(command) || !macro) return;
  const int selected = stepList_->getFirstSelectedRow();
  // With steps A, B, C and B selected (row 1) the new one goes to index 2, before C; with no
  // selection it goes to index 3. The added step is then selected, so commands added one after the
  // other keep their order.
  const int index = selected >= 0 ? selected + 1 : macro->countCommands();
  macro->insertCommand(index, command);
  stepList_->setRowCount(macro->countCommands());
  stepList_->deselectAll();
  stepList_->selectRow(index);
  stepList_->redrawRow(-1);
}

void GMacroCommandView::removeCommand() {
  GMacroCommand* macro = macroDef_->getSelectedMacro();
  const int selected = stepList_->getFirstSelectedRow();
  if (!macro || selected < 0 || !macro->removeCommandAt(selected)) return;
  // No step stays selected, so pressing again removes nothing and the next addCommand appends at
  // the end.
  stepList_->deselectAll();
  stepList_->setRowCount(macro->countCommands());
  stepList_->redrawRow(-1);
}

// ---- GMacroCommandInformer

GMacroCommandInformer::GMacroCommandInformer(GTree* tree, CmObject* controller)
    : GTreeInformer(tree, 0), controller_(controller) {}

GMacroCommandInformer::~GMacroCommandInformer() = default;

// Macros are tested before plain commands, so a macro used as a step shows its title alone,
// without a category. The combined text lives in title_ and is overwritten by the next step's
// title; a step whose category the manager does not know gets its bare title.
const char* GMacroCommandInformer::getTitle(CmObject* object) {
  GCommandManager& manager = GCommandManager::get();
  if (object == &manager) return translateText("Macros");
  if (GMacroCommand* macro = macro_editor::asMacro(object)) return macro->getTitle().text();
  GCommand* step = macro_editor::asCommand(object);
  if (!step) return GTreeInformer::getTitle(object);
  GCommandCategory* category = manager.findCategory(step->getCategory().text());
  if (!category) return step->getTitle().text();
  title_.assign(category->getTitle().text());
  title_.append(" - ");
  title_.append(step->getTitle().text());
  return title_.text();
}

bool GMacroCommandInformer::renameObject(GTreeEntry* entry, const char* text) {
  GMacroCommand* macro = entry ? macro_editor::asMacro(entry->getData()) : nullptr;
  if (!macro || !text || !canRename(macro)) return false;
  GCommandManager& manager = GCommandManager::get();
  macro_rules::renameMacro(manager, macro, text);
  // The controller hears of the rename after name and title are set, and the manager's own change
  // notice is requested last.
  if (controller_) controller_->update(this, kRenamedHint);
  manager.deferChanged(1);
  return true;
}

int GMacroCommandInformer::getObjectIcon(CmObject*, bool, int32_t& icon) {
  icon = -1;
  return 1;
}

bool GMacroCommandInformer::setupColumns(CmObject*, UColumnList* columns, bool) {
  if (!columns) return false;
  // Emptied first, so that a repeated setup does not add a second column.
  columns->removeAllColumns();
  columns->addColumn(150, translateText("Macros"));
  return true;
}

bool GMacroCommandInformer::canHaveChildren(CmObject* object, GTreeEntry* parent) {
  // Together with the depth test below this makes three levels at most: root, macros, steps. A
  // macro standing as a step never unfolds, which keeps the tree finite even if macros held one
  // another.
  if (object == &GCommandManager::get()) return true;
  // Only the macros directly below the root show their steps.
  return macro_editor::asMacro(object) && parent && !parent->getParentEntry();
}

bool GMacroCommandInformer::getObjectChildren(CmObject* object, CmContainer& out, int& flags) {
  GCommandManager& manager = GCommandManager::get();
  flags |= 0x2;
  if (object == &manager) {
    if (GCommandCategory* category = manager.findCategory(GMacroCommand::kCategory))
      for (GCommand* command : category->commands()) out.add(command);
    return true;
  }
  if (GMacroCommand* macro = macro_editor::asMacro(object)) {
    // The steps go out in macro order, on which indexInParent relies when a tree position is used
    // as a step index.
    for (int i = 0; i < macro->countCommands(); ++i) out.add(macro->getCommand(i));
    return true;
  }
  return false;
}

// Looks the macro up by name and demands the very same object, so one that the manager no longer
// holds, or whose name leads to another macro, cannot be renamed.
bool GMacroCommandInformer::canRename(CmObject* object) {
  GMacroCommand* macro = macro_editor::asMacro(object);
  GCommandCategory* category = GCommandManager::get().findCategory(GMacroCommand::kCategory);
  return macro && category && category->findCommand(macro->getName().text()) == macro;
}

void GMacroCommandInformer::refresh() {
  // The viewers let go of the old entries before the root's children are read again.
  if (GTree* tree = getTree()) entryChanged(tree->getRoot(), true, true);
}

bool GMacroCommandInformer::newMacro(GTreeViewer* macroViewer) {
  GMacroCommand* macro = macro_rules::newMacro(GCommandManager::get());
  if (!macro) return false;
  // The entry of the new macro can be found only after the root's children have been read again.
  refresh();
  GTree* tree = getTree();
  GTreeEntry* entry = tree ? tree->findEntryByPointer(macro) : nullptr;
  if (macroViewer && entry) {
    macroViewer->selectEntry(entry, false, true);
    macroViewer->renameEntry(entry);
  }
  return true;
}

bool GMacroCommandInformer::deleteMacro(GTreeViewer* macroViewer) {
  GTreeEntry* entry = macro_editor::selectedEntry(macroViewer);
  GTree* tree = getTree();
  // The root entry stands for the manager itself and cannot be deleted.
  if (!entry || !tree || !entry->getParentEntry()) return false;
  GTreeEntry* parent = entry->getParentEntry();
  GTreeEntry* neighbour = entry->nextSibling() ? entry->nextSibling() : entry->previousSibling();
  // The selection moves away while the entry still exists: to the next sibling, else the previous
  // one, else the parent.
  macroViewer->selectEntry(neighbour ? neighbour : parent, false, true);
  // An entry with a grandparent is a step of a macro; one directly below the root is a macro and
  // is handled further down.
  if (GMacroCommand* macro = macro_editor::asMacro(parent->getData()); macro && parent->getParentEntry()) {
    // The step at the entry's place, so that a command used twice loses the one chosen.
    GCommand* step = macro_editor::asCommand(entry->getData());
    const int index = macro_editor::indexInParent(entry);
    // Tree and macro normally agree about the place; if they do not, the step is removed by its
    // pointer.
    if (macro->getCommand(index) == step)
      macro->removeCommandAt(index);
    else
      macro->removeCommand(step);
    tree->removeEntry(entry);
    entryChanged(parent, true, false);
    return true;
  }
  GMacroCommand* macro = macro_editor::asMacro(entry->getData());
  if (!macro) return false;
  CmText name(macro->getName().text());
  GCommandManager::get().removeCommand(GMacroCommand::kCategory, name.text());
  refresh();
  return true;
}

bool GMacroCommandInformer::addToMacro(GTreeViewer* macroViewer, GCommand* command) {
  GTreeEntry* entry = macro_editor::selectedEntry(macroViewer);
  GTree* tree = getTree();
  if (!command || !entry || !tree) return false;
  GTreeEntry* parent = entry->getParentEntry();
  // The depth decides, not the class alone, because a macro may also stand as a step: a macro
  // entry has the root as parent, a step entry has a macro in between.
  const bool isMacroEntry = parent && !parent->getParentEntry() && macro_editor::asMacro(entry->getData());
  const bool isStepEntry = parent && parent->getParentEntry() && macro_editor::asMacro(parent->getData());
  GTreeEntry* macroEntry = isMacroEntry ? entry : isStepEntry ? parent : nullptr;
  GMacroCommand* macro = macroEntry ? macro_editor::asMacro(macroEntry->getData()) : nullptr;
  // A macro must not become its own step, as running it would lead back into itself. This is
  // refused without an alert.
  if (!macro || command == macro) return false;
  if (!macro_rules::checkStepAllowed(command)) return false;
  if (isMacroEntry) {
    // The macro gets the command before the tree does, so an entry whose children are not loaded
    // yet finds the step when expanding reads them.
    macro->appendCommand(command);
    // Loaded children get the new entry; unloaded ones read it with the rest.
    if (macroEntry->isLoaded()) tree->addEntry(macroEntry, command, nullptr, -1);
    if (!macroEntry->isExpanded()) tree->setExpanded(macroEntry, true);
    macroViewer->refit();
  } else {
    // The same index serves macro and tree: with the step at 0 selected, the new one goes to 1 in
    // both. If they differed, deleteMacro would look at the wrong place.
    const int index = macro_editor::indexInParent(entry) + 1;
    macro->insertCommand(index, command);
    GTreeEntry* added = tree->addEntry(macroEntry, command, nullptr, index);
    if (added) macroViewer->selectEntry(added, false, true);
  }
  entryChanged(macroEntry, true, false);
  return true;
}
