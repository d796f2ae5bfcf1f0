/*
 * Runs the key command dialog: a tree of commands, the keys of the selected one, and the buttons
 * that assign, remove, reset, search, store and import. Presses reach update(), which passes them
 * to runCommand() by tag, while window events reach notify(). Edits go to the command manager at
 * once and the views are then refilled from it; changed_ makes the destructor bring the menus up
 * to date. The template asks createView() for the special views, so their pointers may be null.
 * Once beforeClose() has set closed_, updates are ignored until the next opening.
 */
#include "framework/shell/CommandEditController.h"

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "framework/app/Action.h"
#include "framework/app/CommandManager.h"
#include "framework/base/MetaClass.h"
#include "framework/base/ModalSeam.h"
#include "framework/base/Wildcard.h"
#include "framework/io/Attributes.h"
#include "framework/io/Message.h"
#include "framework/lists/ColumnList.h"
#include "framework/lists/StringList.h"
#include "framework/lists/Tree.h"
#include "framework/lists/TreeIterator.h"
#include "framework/lists/TreeView.h"
#include "framework/lists/TreeViewer.h"
#include "framework/shell/CommandEditor.h"
#include "framework/shell/KeyCommandFiles.h"
#include "framework/shell/KeyCommandLists.h"
#include "framework/shell/MacroEditor.h"
#include "framework/shell/PresetPool.h"
#include "framework/skin/Wizard.h"
#include "framework/skin/description/Element.h"
#include "framework/skin/description/Elements.h"
#include "framework/views/Controller.h"
#include "framework/views/DrawPort.h"
#include "framework/views/Scheme.h"
#include "framework/views/Window.h"
#include "framework/views/values/Value.h"

CM_REGISTER_CLASS(GCommandInformer, GTreeInformer, 0);
CM_REGISTER_CLASS(GCommandEditController, UDialogController, 0);

namespace command_edit_controller {

constexpr int32_t kCommandsWidth = 150;
constexpr int32_t kKeysWidth = 120;
constexpr const char* kMacroCategory = "Macro";

bool isCategory(CmObject* object) { return object && object->isKindOf("GCommandCategory"); }
bool isCommand(CmObject* object) { return object && object->isKindOf("GCommand"); }

// Null for a missing entry as well as for one without a command, such as a category, so callers
// need a single test.
GCommand* commandOf(GTreeEntry* entry) {
  CmObject* data = entry ? entry->getData() : nullptr;
  return isCommand(data) ? static_cast<GCommand*>(data) : nullptr;
}

// The command's keys as translated texts, in the manager's order.
std::vector<std::string> keyTexts(GCommandManager& manager, GCommand* command) {
  std::vector<std::string> texts;
  std::vector<GKeyCommand*> keys;
  if (!command) return texts;
  manager.keyCommandsFor(command->getCategory(), command->getName(), keys);
  for (GKeyCommand* key : keys) {
    CmText text;
    // keyFieldText() uses the same arguments. Texts in the key list and the text of the key field
    // are compared with each other, so both must be written in one form.
    key->getKey().toString(text, true, false);
    texts.emplace_back(text.text());
  }
  return texts;
}

}  // namespace command_edit_controller

namespace cec = command_edit_controller;

// ---------------------------------------------------------------- GCommandInformer

GCommandInformer::GCommandInformer(GTree* tree, GCommandManager* manager)
    : GTreeInformer(tree, 0), manager_(manager) {}

const char* GCommandInformer::getTitle(CmObject* object) {
  if (cec::isCategory(object)) return static_cast<GCommandCategory*>(object)->getTitle().text();
  if (cec::isCommand(object)) return static_cast<GCommand*>(object)->getTitle().text();
  return GTreeInformer::getTitle(object);
}

// An entry without data shows its own name. Several keys are joined into one text: the keys "F2"
// and "F3" give "F2; F3". A category has no key text, because commandOf() gives null for it and
// keyTexts() then returns nothing.
void GCommandInformer::getCellText(GTreeEntry* entry, int column, CmTextBase& out) {
  out.assign("");
  if (!entry) return;
  if (column == 0) {
    const char* title = entry->getData() ? getTitle(entry->getData()) : entry->getOwnName();
    out.assign(title ? title : "");
  } else if (column == kKeysColumn && manager_) {
    const std::vector<std::string> texts = cec::keyTexts(*manager_, cec::commandOf(entry));
    for (size_t i = 0; i < texts.size(); ++i) {
      if (i) out.append("; ");
      out.append(texts[i].c_str());
    }
  } else if (column == kStoreColumn && entry->hasFlag(kStoreFlag)) {
    out.assign("x");
  }
}

// Draws the key and store columns and returns false for the others. An empty cell of these two
// still returns true, since blank is its finished state.
bool GCommandInformer::drawCell(GTreeEntry* entry, UDrawPort& port, const URect& cell, int column,
                                int /*row*/) {
  if (column != kKeysColumn && column != kStoreColumn) return false;
  CmText text;
  getCellText(entry, column, text);
  if (column == kStoreColumn && !text.isEmpty()) {
    // a tick drawn as two strokes in the middle of the cell
    const int32_t x = (cell.left + cell.right) / 2 - 4, y = (cell.top + cell.bottom) / 2;
    // In a cell from 0 to 40 across and 0 to 20 down, x is 16 and y is 10, so the strokes run from
    // (16, 10) to (19, 13) and up to (25, 6).
    port.moveTo(UPoint(x, y));
    port.lineTo(UPoint(x + 3, y + 3));
    port.lineTo(UPoint(x + 9, y - 4));
    return true;
  }
  if (!text.isEmpty()) port.drawStringInRect(text.text(), cell, 0, 2);
  return true;
}

// The order of adding fixes the column numbers that getCellText(), drawCell() and beginEdit()
// test. The store column comes last, so leaving it out does not shift the other two.
bool GCommandInformer::setupColumns(CmObject* /*object*/, UColumnList* columns, bool /*flag*/) {
  if (!columns) return false;
  columns->addColumn(cec::kCommandsWidth, "Commands");
  columns->addColumn(cec::kKeysWidth, "Keys");
  if (!isStoreHidden()) columns->addColumn(-1, "Store");
  return true;
}

// A click in the store column flips the tick instead of starting a text edit. The new state is the
// opposite of the clicked entry's own. With a modifier key held it goes to the whole tree, so such
// a click on an unticked command ticks everything; otherwise it goes to the entry and what lies
// below it.
bool GCommandInformer::beginEdit(GTreeEntry* entry, const URect& /*cell*/, int column,
                                 GTreeViewerBase* viewer, int /*mode*/) {
  if (column != kStoreColumn || !entry) return false;
  const bool on = !entry->hasFlag(kStoreFlag);
  UController* controller = UController::get();
  const bool everything = controller && controller->getModifiers() != 0;
  GTree* tree = getTree();
  setStoreTick(everything && tree ? tree->getRoot() : entry, on);
  if (viewer) viewer->invalidate();
  return true;
}

// Ticking a category also ticks its commands. The recursion reaches the children the tree holds at
// this moment, and beforeOpen() loads them before the user can click.
void GCommandInformer::setStoreTick(GTreeEntry* entry, bool on) {
  if (!entry) return;
  entry->setFlag(kStoreFlag, on);
  for (GTreeEntry* child = entry->firstChild(); child; child = child->nextSibling())
    setStoreTick(child, on);
}

// Has to name the same kinds of object that getObjectChildren() can list: the manager and the
// categories.
bool GCommandInformer::canHaveChildren(CmObject* object, GTreeEntry* /*parent*/) {
  return object && (object == manager_ || cec::isCategory(object));
}

// Gives the tree its two levels: the manager yields its categories and a category yields its
// commands. A command returns false and stays a leaf.
bool GCommandInformer::getObjectChildren(CmObject* object, CmContainer& out, int& flags) {
  if (!object || !manager_) return false;
  flags |= 0x2;  // the manager's order
  if (object == manager_) {
    for (int i = 0; i < manager_->countCategories(); ++i)
      if (GCommandCategory* category = manager_->getCategory(i)) out.add(category);
    return true;
  }
  if (!cec::isCategory(object)) return false;
  for (GCommand* command : static_cast<GCommandCategory*>(object)->commands()) out.add(command);
  return true;
}

// ---------------------------------------------------------------- GCommandEditController

GCommandEditController::GCommandEditController()
    : GCommandEditController(&GCommandManager::get()) {}

GCommandEditController::GCommandEditController(GCommandManager* manager)
    : UDialogController(kTemplateName, 0), manager_(manager) {
  // Preset requests come back through this pointer, so it is set before getSubController() can
  // hand source_ to a preset value.
  source_.owner = this;
  addValues();
  // Both trees have the manager as their root object and differ in their informer and sorting.
  // Without a manager they stay null, and createView() then makes no views; the values exist in
  // either case.
  if (manager_) {
    commandTreeData_ = new GTree(nullptr, manager_, GTree::kSortNewEntries);
    commandInformer_ = new GCommandInformer(commandTreeData_, manager_);
    macroTreeData_ = new GTree(nullptr, manager_, 0);
    macroInformer_ = new GMacroCommandInformer(macroTreeData_, this);
  }
}

GCommandEditController::~GCommandEditController() {
  // Menus are brought up to date once, here, and not after each edit.
  if (changed_ && manager_) {
    manager_->updateAllMenuKeys();
    manager_->rebuildMacroMenus();
  }
  // The views are gone with the dialog by now; only a macro block out of it is ours.
  if (macroControlsOut_ && macroControls_) macroControls_->release();
  // The controller goes before the preset list its value was made with, and each informer before
  // its tree. The list came from the pool, so it is given back with unuse() instead of release().
  if (presets_) presets_->release();
  if (presetList_) presetList_->unuse();
  if (macroInformer_) macroInformer_->release();
  if (macroTreeData_) macroTreeData_->release();
  if (commandInformer_) commandInformer_->release();
  if (commandTreeData_) commandTreeData_->release();
}

void GCommandEditController::addValues() {
  // The names are what findValueNamed() looks up; the tags are what update() and runCommand() act
  // on. A new button needs an entry here and a case in runCommand().
  static const struct {
    int32_t tag;
    const char* name;
  } kCommands[] = {
      {kOk, "ok"},
      {kResetAll, "resetAll"},
      {kResetCurrent, "resetCurrent"},
      {kShowMacros, "showMacros"},
      {kNewMacro, "newMacro"},
      {kDeleteMacro, "deleteMacro"},
      {kAddToMacro, "addToMacro"},
      {kExpandAll, "expandAll"},
      {kCollapseAll, "collapseAll"},
      {kRemoveKeyCommand, "removeKeyCommand"},
      {kAssignKeyCommand, "assignKeyCommand"},
      {kFindCommandFromKey, "findCommandFromKey"},
      {kSearch, "search"},
      {kStorageFilter, "storageFilter"},
      {kImportKeyFile, "importKeyFile"},
      {kStoreAlternateSet, "storeAlternateSet"},
      {kDeleteAlternateSet, "deleteAlternateSet"},
      {kLoadAlternateSet, "loadAlternateSet"},
  };
  for (const auto& command : kCommands) values_.addValue(this, command.tag, command.name);
  values_.addStringValue(this, kSearchText, "searchText");
  values_.addStringValue(this, kAssignedCommand, "assignedCommand");
}

UValue* GCommandEditController::findValueNamed(const char* name, int /*flags*/) {
  return name ? values_.findValue(name) : nullptr;
}

// Knows a single condition, which is true when the manager has macros enabled; other names give
// false.
bool GCommandEditController::testCondition(const char* condition) {
  return cmNameEquals(condition, "macroCommands") && manager_ && manager_->macrosEnabled();
}

// The controller is made at the first request and kept for later ones. When the pool gives no
// list, nothing is stored and the next request tries again.
UHandlerBase* GCommandEditController::getSubController(const char* name) {
  if (!cmNameEquals(name, "Preset") || !manager_) return nullptr;
  if (!presets_) {
    if (!presetList_) presetList_ = FPresetPool::instance().findList("KeyCommands", 2, nullptr);
    if (!presetList_) return nullptr;
    // The value's creation reference is adopted here, so there is no release() for it.
    presets_ = new UPresetController(
        CmRef<UPresetListValue>::adopt(new UPresetListValue(nullptr, presetList_, &source_)));
  }
  return presets_;
}

// Chooses the view by the element's name and returns null for names it does not know. An element
// that is not a view element leaves rect as constructed.
CmObject* GCommandEditController::createView(UIDescriptionElement* element,
                                             CmObject* /*description*/) {
  if (!element || !manager_) return nullptr;
  const char* name = element->getName().text();
  URect rect;
  if (element->isType(kUITagView)) static_cast<UIViewElement*>(element)->getRect(rect);
  if (cmNameEquals(name, "commandTree")) return makeCommandTree(rect);
  if (cmNameEquals(name, "macroView")) return makeMacroTree(rect);
  if (cmNameEquals(name, "keyList")) {
    keyList_ = new UStringList(rect, 0, 0, 0, "Keys");
    keyList_->setSelectionTarget(this, kKeyListTag);
    return keyList_;
  }
  if (cmNameEquals(name, "keyInput")) {
    keyField_ = new UKeyCodeEdit(rect, 0);
    // Brings each change of the field to update(), which then looks up the holder of the key.
    // beforeClose() undoes it.
    keyField_->addDependent(this);
    return keyField_;
  }
  if (cmNameEquals(name, "altKeySetList")) {
    altSetList_ = new UStringList(rect, 0, 0, 0, translateText("Alternative Key Sets"));
    return altSetList_;
  }
  return nullptr;
}

GTreeView* GCommandEditController::makeCommandTree(const URect& rect) {
  // The root entry stands for the manager and is hidden, so the categories appear as the top
  // level.
  commandTree_ = new GTreeView(rect, commandInformer_, GTreeViewer::kColumnHeader | GTreeViewer::kHideRoot, 19);
  auto* columns = new UColumnList(3);
  commandInformer_->setupColumns(nullptr, columns, true);
  commandTree_->setColumnList(columns);
  columns->release();
  if (GTreeViewer* viewer = commandTree_->getViewer()) {
    viewer->addDependent(this);
    // Remembers the registration, so that beforeClose() removes it exactly when it was made.
    watchingViewer_ = true;
  }
  return commandTree_;
}

// Here the root stays visible, and the controller does not watch the selection: macroCommand()
// passes the viewer to the informer, which reports renames through update().
GTreeView* GCommandEditController::makeMacroTree(const URect& rect) {
  macroTree_ = new GTreeView(rect, macroInformer_, GTreeViewer::kColumnHeader, 19);
  macroTree_->setName(translateText("Macros"));
  auto* columns = new UColumnList(3);
  macroInformer_->setupColumns(nullptr, columns, true);
  macroTree_->setColumnList(columns);
  columns->release();
  return macroTree_;
}

// Remembers two views built by the template itself and hands the view back unchanged.
CmObject* GCommandEditController::viewCreated(CmObject* view, UIDescriptionElement* element) {
  if (!view || !element || !view->isKindOf("UView")) return view;
  const char* name = element->getName().text();
  if (cmNameEquals(name, "showMacros")) showMacros_ = static_cast<UView*>(view);
  if (cmNameEquals(name, "macroControls")) macroControls_ = static_cast<UView*>(view);
  return view;
}

void GCommandEditController::templateViewCreated(CmObject* /*view*/,
                                                 UIDescriptionElement* /*templateElement*/) {
  // The dialog starts without the macro controls. They can be taken out only now that the
  // template's views exist and the controls have a parent, which is remembered for putting them
  // back.
  if (macroControls_ && !macroControlsOut_) {
    macroParent_ = macroControls_->getParent();
    if (macroParent_) {
      macroParent_->takeSubViewClosingGap(macroControls_, 0, 3).detach();  // ours while out
      macroControlsOut_ = true;
    }
  }
  setShowMacrosTitle("Show Macros");
}

void GCommandEditController::setShowMacrosTitle(const char* title) {
  if (!showMacros_) return;
  showMacros_->setName(translateText(title));
  showMacros_->invalidate();
}

bool GCommandEditController::macroControlsShown() const {
  return macroControls_ && !macroControlsOut_;
}

// macroControlsOut_ also tells who owns the controls: this object while it is set, the parent
// while it is clear. View and flag must change together, because beforeClose() and the destructor
// release the controls when the flag is set.
void GCommandEditController::toggleMacroControls() {
  if (!macroControls_ || !macroParent_) return;
  if (macroControlsShown()) {
    macroParent_->takeSubViewClosingGap(macroControls_, 0, 3).detach();  // ours while out
    macroControlsOut_ = true;
    setShowMacrosTitle("Show Macros");
    return;
  }
  UScheme* scheme = UScheme::getCurrent() ? UScheme::getCurrent() : UScheme::getApplicationScheme();
  const int32_t spacing = scheme ? scheme->getMetric(UScheme::kMargin) : 0;
  // Adopting passes our reference on to the parent, the counterpart of detach() when the controls
  // were taken out, so no release() follows.
  macroParent_->insertSubViewMakingRoom(CmRef<UView>::adopt(macroControls_), spacing, 3);
  macroControlsOut_ = false;  // the parent holds it again
  setShowMacrosTitle("Hide Macros");
}

// ---- messages

int GCommandEditController::notify(FMessage& message) {
  // The messages named here end in this method; others go on to the base class.
  if (message.isName("Before Open")) {
    CmObject* window = message.getObject("Window");
    beforeOpen(window && window->isKindOf("UWindow") ? static_cast<UWindow*>(window) : nullptr);
    return 0;
  }
  if (message.isName("Before Close")) {
    beforeClose();
    return 1;
  }
  if (message.isName("MsgWindowSized")) {
    CmObject* window = message.getObject("Window");
    CmObject* oldSize = message.getObject("OldSize");
    if (window && window->isKindOf("UWindow") && oldSize && oldSize->isKindOf("URect"))
      windowSized(static_cast<UWindow*>(window), *static_cast<URect*>(oldSize));
    return 0;
  }
  if (message.isName("Interpret")) {
    CmObject* action = message.getObject("Action");
    if (action && action->isKindOf("GAction")) {
      auto* a = static_cast<GAction*>(action);
      // The "Key Commands" action of "File" closes the dialog while it is open, and 1 reports it
      // as handled. Other actions get 0.
      if (a->getCategory().equalsText("File") && a->getName().equalsText("Key Commands")) {
        closeDialog();
        return 1;
      }
    }
    return 0;
  }
  return UDialogController::notify(message);
}

// Lets updates through again, loads both trees and returns to the command that beforeClose()
// stored in the manager. When that command is not found, selectCommand() gets null and selects
// nothing.
void GCommandEditController::beforeOpen(UWindow* window) {
  window_ = window;
  closed_ = false;
  fillAlternateSets();
  if (commandTreeData_) loadAll(commandTreeData_->getRoot());
  if (macroTreeData_) loadAll(macroTreeData_->getRoot());
  if (manager_)
    selectCommand(manager_->findCommand(manager_->getEditorCategory().text(),
                                        manager_->getEditorCommand().text()));
}

void GCommandEditController::beforeClose() {
  if (closed_) return;
  // A rename in progress ends now, while the views it reports to are still there.
  if (GTreeViewer* viewer = macroTree_ ? macroTree_->getViewer() : nullptr) viewer->setEditControl(nullptr);
  // Set after the rename has ended, because update() must still take the rename notice and would
  // drop it once this is true. It comes before the rest, so notices caused by the closing itself
  // are ignored. A second call stops at the first line.
  closed_ = true;
  GCommand* command = getSelectedCommand();
  if (command && manager_)
    manager_->setEditorSelection(command->getCategory().text(), command->getName().text());
  if (watchingViewer_) {
    if (GTreeViewer* viewer = getCommandViewer()) viewer->removeDependent(this);
    watchingViewer_ = false;
  }
  if (keyField_) keyField_->removeDependent(this);
  // Controls that are out have no parent to destroy them. Pointer and flag are cleared as well, or
  // the destructor would release them a second time.
  if (macroControlsOut_ && macroControls_) {
    macroControls_->release();
    macroControls_ = nullptr;
    macroControlsOut_ = false;
  }
}

// Controls outside the view tree are not resized with their parent, so their frame follows the
// window here and fits when they are put back. If the window grows by 60, a frame from 10 to 110
// becomes 70 to 170 when attached on the right alone, and 10 to 170 when attached on both sides.
// One attached to neither right nor bottom stays as it is.
void GCommandEditController::windowSized(UWindow* window, const URect& oldSize) {
  if (!macroControlsOut_ || !macroControls_) return;
  const int32_t dw = window->getBounds().getWidth() - oldSize.getWidth();
  const int32_t dh = window->getBounds().getHeight() - oldSize.getHeight();
  URect frame = macroControls_->getFrameRect();
  const uint32_t attach = macroControls_->getAttachment();
  const bool left = (attach & UView::kAttachLeft) != 0, right = (attach & UView::kAttachRight) != 0;
  const bool top = (attach & UView::kAttachTop) != 0, bottom = (attach & UView::kAttachBottom) != 0;
  if (right) {
    frame.right += dw;
    if (!left) frame.left += dw;
  }
  if (bottom) {
    frame.bottom += dh;
    if (!top) frame.top += dh;
  }
  macroControls_->setFrameRect(frame, false);
}

// The command tree's window stands in when "Before Open" brought none.
void GCommandEditController::closeDialog() {
  UWindow* window = window_;
  if (!window && commandTree_) window = commandTree_->getWindow();
  if (window) window->close();
}

bool GCommandEditController::run() {
  UIWizard* wizard = UIWizard::instance();
  return wizard && wizard->runTemplateDialog(kTemplateName, this, kDialogStyle,
                                             translateText("Key Commands"));
}

// ---- changes

void GCommandEditController::update(CmObject* sender, int32_t hint) {
  // The key field, the command viewer and the macro informer are recognised by pointer. Other
  // senders that are not values go to the base class, and values this controller did not add are
  // dropped.
  if (!sender || closed_) return;
  if (sender == keyField_) {
    updateAssignedCommand();
    return;
  }
  if (commandTree_ && sender == getCommandViewer()) {
    refillKeyList();
    return;
  }
  if (sender == macroInformer_ && hint == GMacroCommandInformer::kRenamedHint) {
    changed_ = true;
    reloadCommandMacros();
    return;
  }
  if (!sender->isKindOf("UValue")) {
    UDialogController::update(sender, hint);
    return;
  }
  auto* value = static_cast<UValue*>(sender);
  if (values_.indexOf(value) < 0) return;
  const int32_t tag = value->getTag();
  // The search runs with each change of the text, not just when the search button is pressed.
  if (tag == kSearchText) {
    CmText text;
    value->getText(text);
    search(text.text());
    return;
  }
  // Output only: updateAssignedCommand() writes this value, so its own change notice needs no
  // answer.
  if (tag == kAssignedCommand) return;
  // A switch, so both directions count, unlike the buttons below.
  if (tag == kStorageFilter) {
    showStoreColumn(value->getValue() > 0);
    return;
  }
  // a press: the value goes up (its way back does nothing)
  if (value->getValue() <= 0) return;
  runCommand(tag);
}

void GCommandEditController::runCommand(int32_t tag) {
  switch (tag) {
    case kOk:
      // The edits are already in the manager, so OK has nothing to collect and just closes and
      // saves.
      closeDialog();
      if (manager_) manager_->saveKeyCommands();
      break;
    case kResetAll:
      resetAll();
      break;
    case kResetCurrent:
      resetCurrent();
      break;
    case kShowMacros:
      toggleMacroControls();
      break;
    case kNewMacro:
    case kDeleteMacro:
    case kAddToMacro:
      macroCommand(tag);
      break;
    case kExpandAll:
    case kCollapseAll:
      if (commandTreeData_) {
        // Loading comes first, so that expanding reaches every level; the viewer is fitted
        // afterwards, when the number of visible rows has changed.
        loadAll(commandTreeData_->getRoot());
        commandTreeData_->expandAll(tag == kExpandAll);
        if (GTreeViewer* viewer = getCommandViewer()) viewer->refit();
        redrawCommandTree();
      }
      break;
    case kRemoveKeyCommand:
      removeSelectedKey();
      break;
    case kAssignKeyCommand:
      assignKey();
      break;
    case kFindCommandFromKey:
      findCommandFromKey();
      break;
    case kSearch: {
      // Pressing the button again with the same text goes on to the next match, because search()
      // starts behind the selected command.
      CmText text;
      values_.getTextByTag(kSearchText, text);
      search(text.text());
      break;
    }
    case kImportKeyFile:
      importKeyFile();
      break;
    case kStoreAlternateSet:
      storeAlternateSet();
      break;
    case kDeleteAlternateSet:
      deleteAlternateSet();
      break;
    case kLoadAlternateSet:
      loadAlternateSet();
      break;
    default:
      break;
  }
}

// ---- the command tree

GTreeViewer* GCommandEditController::getCommandViewer() const {
  return commandTree_ ? commandTree_->getViewer() : nullptr;
}

GCommand* GCommandEditController::getSelectedCommand() const {
  GTreeViewer* viewer = getCommandViewer();
  return viewer ? cec::commandOf(viewer->getCurrent()) : nullptr;
}

// Loads an entry's children before walking them, down through all levels. Finding an entry by its
// object and iterating over the tree both need the entries to exist, which is why those methods
// call this first.
void GCommandEditController::loadAll(GTreeEntry* entry) {
  if (!entry || !entry->getTree()) return;
  GTree* tree = entry->getTree();
  tree->loadChildren(entry);
  for (GTreeEntry* child = entry->firstChild(); child; child = child->nextSibling()) loadAll(child);
}

// False for a null command, one that is not in the tree, or a dialog without a command view. The
// key list is refilled directly, so it is right even if the viewer sends no notice.
bool GCommandEditController::selectCommand(GCommand* command) {
  if (!command || !commandTreeData_) return false;
  loadAll(commandTreeData_->getRoot());
  GTreeEntry* entry = commandTreeData_->findEntryByPointer(command);
  GTreeViewer* viewer = getCommandViewer();
  if (!entry || !viewer) return false;
  viewer->selectEntry(entry, false, true);
  viewer->revealEntry(entry);
  refillKeyList();
  return true;
}

void GCommandEditController::redrawCommandTree() {
  if (commandTree_) commandTree_->invalidate();
  if (GTreeViewer* viewer = getCommandViewer()) viewer->invalidate();
}

// With no command selected the list ends up empty. Otherwise its first row is selected, so that
// the remove button has a key to act on.
void GCommandEditController::refillKeyList() {
  if (!keyList_ || !manager_) return;
  keyList_->removeAll();
  for (const std::string& text : cec::keyTexts(*manager_, getSelectedCommand()))
    keyList_->addString(text.c_str());
  if (keyList_->getCount() > 0) keyList_->setSelectedRow(0);
  keyList_->invalidate();
}

// Empty when there is no key and also when there is no field. A non-empty text therefore proves
// that keyField_ is set, and callers rely on that when they read the key code afterwards.
void GCommandEditController::keyFieldText(CmTextBase& out) const {
  out.assign("");
  if (keyField_) keyField_->getKeyCode().toString(out, true, false);
}

// Shows the category and title of the command that holds the key in the field, joined by " - ".
// The text is cleared when the key is free, and also when its holder names a command the manager
// cannot find.
void GCommandEditController::updateAssignedCommand() {
  CmText text, assigned;
  keyFieldText(text);
  GKeyCommand* holder = !text.isEmpty() && manager_ ? manager_->findKeyCommand(keyField_->getKeyCode()) : nullptr;
  GCommand* command = holder ? manager_->findCommand(holder->getCategory().text(),
                                                     holder->getCommandName().text())
                             : nullptr;
  if (command) {
    assigned.assign(translateText(command->getCategory().text()));
    assigned.append(" - ");
    assigned.append(command->getTitle());
  }
  values_.setTextByTag(kAssignedCommand, assigned.text());
}

void GCommandEditController::assignKey() {
  GCommand* command = getSelectedCommand();
  if (!command || !keyField_ || !manager_) return;
  CmText text;
  keyFieldText(text);
  if (text.isEmpty()) return;
  // The list shows the selected command's keys, so a key found there is already assigned and
  // nothing is left to do.
  if (keyList_)
    for (int row = 0; row < keyList_->getCount(); ++row)
      if (text.equalsText(keyList_->getString(row))) return;
  const UKeyCode key = keyField_->getKeyCode();
  if (GKeyCommand* holder = manager_->findKeyCommand(key)) {
    // The question needs a command to name. When the holder's command cannot be found, the key is
    // taken over without asking; when it can, an answer other than 1 leaves everything as it was.
    if (GCommand* other = manager_->findCommand(holder->getCategory().text(),
                                                holder->getCommandName().text())) {
      char question[1024];
      std::snprintf(question, sizeof question,
                    translateFormatText("\"%s\" is already used as key command by \"%s->%s\".\n"
                                        "Do you want to reassign this existing key command?"),
                    text.text(), translateText(other->getCategory().text()), other->getTitle().text());
      if (askAlert(question, translateText("Assign"), translateText("Cancel")) != 1) return;
    }
    // Taken from its holder before it is added below, so that the key does not stand for two
    // commands.
    manager_->removeKeyCommand(key);
  }
  manager_->addKeyCommand(command->getCategory().text(), command->getName().text(), key);
  changed_ = true;
  // The tree's key column, the key list and the assigned-command text each show the manager's
  // keys, so all three are brought up to date.
  redrawCommandTree();
  refillKeyList();
  updateAssignedCommand();
}

void GCommandEditController::removeSelectedKey() {
  if (!keyList_ || !manager_) return;
  const int32_t row = keyList_->getSelectedRow();
  if (row < 0 || row >= keyList_->getCount()) return;
  // A copy, because the text is still compared with the key field after removeString() has dropped
  // the row.
  const std::string rowText = keyList_->getString(row);
  char question[512];
  std::snprintf(question, sizeof question,
                translateFormatText("Do you want to remove this key command\n\"%s\" ?"), rowText.c_str());
  if (askAlert(question, translateText("Remove"), translateText("Cancel")) != 1) return;
  UKeyCode key;
  // The list holds texts and no key codes, so the key is parsed back from its row. If the manager
  // removes nothing for it, the list stays unchanged.
  key.parse(rowText.c_str(), true);
  if (!manager_->removeKeyCommand(key)) return;
  keyList_->removeString(row);
  changed_ = true;
  redrawCommandTree();
  CmText fieldText;
  keyFieldText(fieldText);
  // A field that still shows the removed key is emptied too. changed() then leads through update()
  // to updateAssignedCommand(), which clears the text naming the former holder. A field with
  // another key keeps its text, which is still right.
  if (keyField_ && fieldText.equalsText(rowText.c_str())) {
    keyField_->setKeyCode(UKeyCode());
    keyField_->setText("");
    keyField_->changed(0);
  }
}

void GCommandEditController::resetCurrent() {
  GCommand* command = getSelectedCommand();
  if (!command || !manager_) return;
  const CmText category(command->getCategory()), name(command->getName());
  // A command without default keys ends up with no keys, since the loop below then adds none.
  manager_->removeKeyCommandsOf(category.text(), name.text());
  for (int i = 0; i < command->countDefaultKeys(); ++i) {
    const UKeyCode key = command->getDefaultKey(i);
    // Takes the default key from whichever command holds it now, without a question. If F2 is a
    // default of this command but was given to another, the other one loses it.
    manager_->removeKeyCommand(key);
    manager_->addKeyCommand(category.text(), name.text(), key);
  }
  changed_ = true;
  redrawCommandTree();
  refillKeyList();
  updateAssignedCommand();
}

void GCommandEditController::resetAll() {
  if (!manager_) return;
  if (askAlert(translateText("Do you want to reset all key commands?"), translateText("Reset All"),
               translateText("Cancel")) != 1)
    return;
  manager_->resetToDefaultKeys();
  // Also sets changed_, so the menus follow when the controller goes.
  refreshWithTreeReload();
}

// Goes from the key in the field to its command and selects that in the tree. A key nobody holds
// leaves the selection alone.
void GCommandEditController::findCommandFromKey() {
  CmText text;
  keyFieldText(text);
  if (text.isEmpty() || !manager_) return;
  GKeyCommand* holder = manager_->findKeyCommand(keyField_->getKeyCode());
  if (holder)
    selectCommand(manager_->findCommand(holder->getCategory().text(), holder->getCommandName().text()));
}

// Searches in two passes to wrap around. The first skips everything up to and including the
// selected command, the second starts from the top. With Copy, Cut and Paste in the tree and Cut
// selected, the order is Paste, then Copy, Cut, Paste. Without a selection the first pass already
// covers the tree and no second one follows.
void GCommandEditController::search(const char* text) {
  if (!text || !*text || !commandTreeData_) return;
  CmText patternText;
  key_command_lists::makeSearchPattern(text, patternText);
  const char* pattern = patternText.text();
  loadAll(commandTreeData_->getRoot());
  GCommand* selected = getSelectedCommand();
  for (int pass = 0; pass < 2; ++pass) {
    bool skipping = pass == 0 && selected != nullptr;
    std::string lastCategory;
    bool first = true;
    for (GTreeIterator it(commandTreeData_, GTreeIterator::kDescend | GTreeIterator::kWithData); !it.done();
         it.next()) {
      GCommand* command = cec::commandOf(it.current());
      if (!command) continue;
      if (skipping) {
        if (command == selected) skipping = false;
        continue;
      }
      if (cmWildcardMatch(pattern, command->getTitle().text(), false)) {
        selectCommand(command);
        return;
      }
      const char* category = command->getCategory().text();
      // A category's name is compared at the first of its commands not skipped in this pass.
      // Behind a selected command in the middle of a category, the next command counts as such a
      // first one. If the pattern matches the category but no title, the first search selects its
      // first command and repeated searches step through the rest.
      if (first || lastCategory != category) {
        first = false;
        lastCategory = category;
        if (cmWildcardMatch(pattern, translateText(category), false)) {
          selectCommand(command);
          return;
        }
      }
    }
    if (!selected) return;
  }
}

void GCommandEditController::showStoreColumn(bool on) {
  if (!commandInformer_) return;
  // Set before the columns are rebuilt, because setupColumns() asks for it. It also decides
  // whether createPresetData() takes the whole state or the ticked commands.
  commandInformer_->setOptionValue(on ? 0 : GCommandInformer::kHideStore);
  GTreeViewer* viewer = getCommandViewer();
  if (!viewer) return;
  viewer->changeOptions(GTreeViewer::kColumnLines | GTreeViewer::kRowLines, on);
  UWindow* window = commandTree_->getWindow();
  // The earlier state is put back at the end instead of plain false, so a caller that had already
  // suspended painting does not get it resumed too early.
  const bool suspended = window && window->isPaintSuspended();
  if (window) window->setPaintSuspended(true);
  auto* columns = new UColumnList(3);
  commandInformer_->setupColumns(nullptr, columns, true);
  commandTree_->setColumnList(columns);
  columns->release();
  if (window) window->setPaintSuspended(suspended);
  redrawCommandTree();
}

// ---- refresh

void GCommandEditController::reloadTree(GTree* tree, GTreeEntry* entry) {
  if (!tree) return;
  // A null entry stands for the whole tree. The reloaded part is filled down to its last level
  // before the viewers are told of the change.
  tree->reloadEntry(entry ? entry : tree->getRoot());
  loadAll(tree->getRoot());
  tree->changed(0);  // the viewers drop entries that went
}

// Reloads the macro category's branch alone where it can. If the category does not exist or has no
// entry yet, as with a first macro, the whole tree is reloaded, and that also brings in the new
// category.
void GCommandEditController::reloadCommandMacros() {
  if (!commandTreeData_ || !manager_) return;
  // Noted before the reload, since the entries may be replaced; the pointer then serves to find
  // the command's new entry.
  GCommand* selected = getSelectedCommand();
  GCommandCategory* macros = manager_->findCategory(cec::kMacroCategory);
  reloadTree(commandTreeData_, macros ? commandTreeData_->findEntryByPointer(macros) : nullptr);
  // the selection stays on its command when that is still listed
  GTreeViewer* viewer = getCommandViewer();
  GTreeEntry* entry = selected ? commandTreeData_->findEntryByPointer(selected) : nullptr;
  if (viewer && entry) viewer->selectEntry(entry, false, false);
}

// The full refresh after a reset, a restored preset, a loaded set or an import, where keys and
// macros may both differ. Painting is held back so the steps between are not seen. The key list
// and the assigned text come last, because they depend on the selection made again by
// reloadCommandMacros().
void GCommandEditController::refreshWithTreeReload() {
  changed_ = true;
  UWindow* window = commandTree_ ? commandTree_->getWindow() : nullptr;
  const bool suspended = window && window->isPaintSuspended();
  if (window) window->setPaintSuspended(true);
  reloadTree(macroTreeData_, nullptr);
  reloadCommandMacros();
  if (macroTree_) macroTree_->invalidate();
  redrawCommandTree();
  if (window) window->setPaintSuspended(suspended);
  refillKeyList();
  updateAssignedCommand();
}

void GCommandEditController::macroCommand(int32_t tag) {
  if (!macroInformer_ || !macroTree_) return;
  GTreeViewer* viewer = macroTree_->getViewer();
  bool changed = false;
  if (tag == kNewMacro)
    changed = macroInformer_->newMacro(viewer);
  else if (tag == kDeleteMacro)
    changed = macroInformer_->deleteMacro(viewer);
  else
    changed = macroInformer_->addToMacro(viewer, getSelectedCommand());
  // The informer reports whether it changed something. If not, changed_ and the command tree stay
  // as they are.
  if (!changed) return;
  changed_ = true;
  reloadCommandMacros();
  redrawCommandTree();
}

// ---- presets and alternate sets

FAttributes* GCommandEditController::createPresetData() {
  // The result is a new object the caller releases. It is null without a manager, when storing
  // fails, or when the store column is shown and no command was taken.
  if (!manager_) return nullptr;
  auto* full = new FAttributes;
  if (!manager_->storeState(*full)) {
    full->release();
    return nullptr;
  }
  // With the store column hidden there are no ticks to go by, so the complete state is the result.
  if (!commandInformer_ || commandInformer_->isStoreHidden() || !commandTree_) return full;
  // The manager's sets by category and command name, to take the ticked ones in tree order.
  std::map<std::pair<std::string, std::string>, FAttributes*> commandSets;
  std::map<std::string, FAttributes*> macroSets;
  // The sets taken out here carry a reference. It moves into the map, or is released at once when
  // the same category and name came before, so the first set wins.
  while (FAttributes* category = full->nextAttributes("Categories")) {
    CmText categoryName;
    category->getString("Name", categoryName);
    while (FAttributes* command = category->nextAttributes("Commands")) {
      CmText name;
      command->getString("Name", name);
      auto key = std::make_pair(std::string(categoryName.text()), std::string(name.text()));
      if (!commandSets.emplace(key, command).second) command->release();
    }
    category->release();
  }
  while (FAttributes* macro = full->nextAttributes("Macros")) {
    CmText name;
    macro->getString("Name", name);
    if (!macroSets.emplace(name.text(), macro).second) macro->release();
  }
  auto* out = new FAttributes;
  FAttributes* currentCategory = nullptr;
  std::string currentName;
  bool taken = false;
  loadAll(commandTreeData_->getRoot());
  for (GTreeIterator it(commandTreeData_, GTreeIterator::kDescend | GTreeIterator::kWithData); !it.done();
       it.next()) {
    GTreeEntry* entry = it.current();
    GCommand* command = cec::commandOf(entry);
    if (!command || !entry->hasFlag(GCommandInformer::kStoreFlag)) continue;
    auto found = commandSets.find({command->getCategory().text(), command->getName().text()});
    if (found == commandSets.end() || !found->second) continue;
    // A new category set begins when the category differs from that of the last command taken.
    // This counts on the tree keeping a category's commands together; a category without a ticked
    // command gets no set.
    if (!currentCategory || currentName != command->getCategory().text()) {
      currentName = command->getCategory().text();
      currentCategory = new FAttributes;
      currentCategory->setString("Name", currentName.c_str());
      // Handed over while still empty: out holds the category from here on, and currentCategory
      // merely points to it for filling.
      out->appendAttributes("Categories", currentCategory);
    }
    currentCategory->appendAttributes("Commands", found->second);  // hands over our reference
    // Null marks a set as handed over, so the clean-up below releases just the remaining ones.
    found->second = nullptr;
    taken = true;
    // A macro's key set does not describe its steps, so a ticked macro command also takes along
    // the macro stored under its name.
    if (command->isKindOf("GMacroCommand")) {
      auto macro = macroSets.find(command->getName().text());
      if (macro != macroSets.end() && macro->second) {
        out->appendAttributes("Macros", macro->second);
        macro->second = nullptr;
      }
    }
  }
  for (auto& set : commandSets)
    if (set.second) set.second->release();
  for (auto& set : macroSets)
    if (set.second) set.second->release();
  full->release();
  // Null instead of an empty object, so that storeAlternateSet() stops before storing a set
  // without content.
  if (!taken) {
    out->release();
    return nullptr;
  }
  return out;
}

// Restoring can change macros as well as keys, which is why both trees are loaded again.
void GCommandEditController::applyPresetData(FAttributes& attributes) {
  if (!manager_) return;
  manager_->restoreState(attributes);
  refreshWithTreeReload();
}

// Connects the preset value with the controller. The argument is not needed, since owner leads to
// the one state there is.
CmObject* GCommandEditController::PresetSource::createSnapshot(void* /*argument*/) {
  return owner ? owner->createPresetData() : nullptr;
}

void GCommandEditController::PresetSource::applySnapshot(void* /*argument*/, CmObject* object) {
  if (owner && object && object->isKindOf("FAttributes"))
    owner->applyPresetData(*static_cast<FAttributes*>(object));
}

// The rows keep the order of listAlternateKeySets(), because deleting and loading pass the
// selected row on as the set's index.
void GCommandEditController::fillAlternateSets() {
  if (!altSetList_) return;
  altSetList_->removeAll();
  std::vector<CmText> names;
  listAlternateKeySets(names);
  for (const CmText& name : names) altSetList_->addString(name.text());
  altSetList_->invalidate();
}

// A cancelled name or missing data ends the method before something is stored. The data is ours to
// release once it has been stored.
void GCommandEditController::storeAlternateSet() {
  CmText name;
  if (!askAlternateKeySetName(name)) return;
  FAttributes* data = createPresetData();
  if (!data) return;
  storeAlternateKeySet(name.text(), *data);
  data->release();
  fillAlternateSets();
}

void GCommandEditController::deleteAlternateSet() {
  if (!altSetList_ || altSetList_->getSelectedRow() < 0) return;
  // Deleting a set moves the later ones up, so the list is filled again to keep rows and indexes
  // in step.
  if (deleteAlternateKeySet(altSetList_->getSelectedRow())) fillAlternateSets();
}

void GCommandEditController::loadAlternateSet() {
  if (!altSetList_ || altSetList_->getSelectedRow() < 0 || !manager_) return;
  // The dialog is refreshed only when loading reports success.
  if (loadAlternateKeySet(altSetList_->getSelectedRow(), *manager_)) refreshWithTreeReload();
}

void GCommandEditController::importKeyFile() {
  // An import that returns false leaves the trees and changed_ as they were.
  if (manager_ && importKeyCommandFile(*manager_)) refreshWithTreeReload();
}

void registerCommandEditController() {
  CmClassRegistry::registerClasses({&GCommandInformer::kMetaClass, &GCommandEditController::kMetaClass});
}
