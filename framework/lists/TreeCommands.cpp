/*
 * Carries out changes to a GTree so that they can be taken back and repeated. perform wraps the
 * command in a GAction and hands it to a processor, whose messages come back through notify to
 * execute, undo and redo; notify then records the state. execute has to run first, since it
 * settles whether the change is undoable and leaves behind what undo needs. While an entry is out
 * of the tree, the insert and remove commands hold a reference to it; they take none to the tree,
 * the parents or the data objects.
 */
#include "framework/lists/TreeCommands.h"

#include <vector>

#include "framework/app/Action.h"
#include "framework/app/ActionProcessor.h"
#include "framework/base/MetaClass.h"
#include "framework/io/Message.h"
#include "framework/lists/Tree.h"
#include "framework/lists/TreeInformer.h"

CM_REGISTER_ABSTRACT(GTreeCommand, CmObject, 0);
CM_REGISTER_CLASS(GTreeInsertCommand, GTreeCommand, 0);
CM_REGISTER_CLASS(GTreeRemoveCommand, GTreeCommand, 0);
CM_REGISTER_CLASS(GTreeMoveCommand, GTreeCommand, 0);
CM_REGISTER_CLASS(GTreeMacroCommand, GTreeCommand, 0);

// ---------------------------------------------------------------- GTreeCommand

GTreeCommand::GTreeCommand(GTree* tree, bool undoableInLoadedFolders)
    : tree_(tree),
      options_(uint16_t(kUndoable | (undoableInLoadedFolders ? kUndoableInLoadedFolders : 0))),
      processor_(GUndoSettings::get().defaultActionProcessor) {}

GTreeCommand::GTreeCommand(const GTreeCommand& other)
    : CmObject(), tree_(other.tree_), state_(other.state_), options_(other.options_),
      processor_(other.processor_) {}

// Returns 1 for a message that was handled. For "TestAffected" a 0 can also mean that the object
// is not affected.
int GTreeCommand::notify(FMessage& message) {
  if (message.isName("Execute")) {
    execute();
    // Tested only after execute, because applyLoadedFolderRule, or a macro that lost all its
    // commands, may have cleared kUndoable during the run.
    if (isUndoable())
      if (auto* action = dynamic_cast<GAction*>(message.getObject("Action"))) action->setUndoable(true);
    state_ = kDone;
    return 1;
  }
  if (message.isName("Undo")) {
    undo();
    state_ = kUndone;
    return 1;
  }
  if (message.isName("Redo")) {
    redo();
    state_ = kDone;
    return 1;
  }
  if (message.isName("TestAffected")) return testAffected(message.getObject("Object")) ? 1 : 0;
  return 0;
}

GAction* GTreeCommand::createAction(const char* description, GAction* action) {
  if (!action) action = new GAction("Edit", "Command");
  // This reference passes to the action with the owning attribute, so whoever created the command
  // still has to release their own.
  addRef();
  action->setObject("TreeCommand", this, true);
  action->setDescription(description);
  action->setTarget(this);
  return action;
}

// A processor given here replaces the stored one for later calls too. Without either, the result
// is false and the command has not run.
bool GTreeCommand::perform(const char* description, GActionProcessorBase* processor) {
  if (processor) processor_ = processor;
  if (!processor_) return false;
  GAction* action = createAction(description);
  processor_->perform(action);
  // Drops the reference from creating the action, which lives on only if the processor kept one.
  action->release();
  return true;
}

bool GTreeCommand::performWith(GAction* action, const char* description, GActionProcessorBase* processor) {
  if (processor) processor_ = processor;
  if (!processor_ || !action) return false;
  processor_->perform(createAction(description, action));
  return true;
}

// Clears kUndoable for good, as nothing here sets it again. Under a loaded parent, options of 0x1
// become 0, while 0x3 stay as they are.
void GTreeCommand::applyLoadedFolderRule(const GTreeEntry* parent) {
  if (parent && parent->isLoaded() && !(options_ & kUndoableInLoadedFolders))
    options_ = uint16_t(options_ & ~kUndoable);
}

void GTreeCommand::treeChanged() {
  if (tree_) tree_->deferChanged(1);
}

namespace {
// Clears the folder bit when the informer says the entry's data object is none below parent.
void checkFolder(GTree* tree, GTreeEntry* entry, GTreeEntry* parent) {
  // Without data or an informer the folder bit stays as it was, since there is nothing to ask
  // about or nobody to ask.
  if (entry->getData() && tree->getInformer() && !tree->isFolderObject(entry->getData(), parent))
    entry->setFlag(GTreeEntry::kFolder, false);
}
}  // namespace

// ---------------------------------------------------------------- GTreeInsertCommand

GTreeInsertCommand::GTreeInsertCommand(GTree* tree, GTreeEntry* parent, CmObject* object,
                                       const char* name, bool undoableInLoadedFolders)
    : GTreeCommand(tree, undoableInLoadedFolders), parent_(parent), object_(object), name_(name) {}

GTreeInsertCommand::GTreeInsertCommand(const GTreeInsertCommand& other)
    : GTreeCommand(other), parent_(other.parent_), inserted_(other.inserted_), object_(other.object_),
      name_(other.name_), holdsInserted_(other.holdsInserted_) {
  // Both destructors release the entry, so the copy needs a reference of its own.
  if (holdsInserted_) inserted_->addRef();
}

GTreeInsertCommand::~GTreeInsertCommand() {
  if (holdsInserted_) inserted_->release();
}

// An object that is itself a GTreeEntry is inserted as it is; anything else becomes the data of a
// new entry made by addChild. If insertEntry refuses on a first run, inserted_ stays null, which
// makes undo and redo do nothing.
void GTreeInsertCommand::execute() {
  if (!tree_ || !parent_) return;
  applyLoadedFolderRule(parent_);
  if (auto* entry = dynamic_cast<GTreeEntry*>(object_)) {
    // The tree's list holds a reference of its own; the creator keeps theirs.
    entry->addRef();
    if (tree_->insertEntry(parent_, entry, -1))
      inserted_ = entry;
    else
      entry->release();
  } else {
    inserted_ = parent_->addChild(tree_, name_.isEmpty() ? nullptr : name_.text(), object_, -1);
  }
  // A parent without children gets the chance to load them first. Only one that ends up with
  // children is opened.
  if (!parent_->hasChildren()) tree_->loadChildren(parent_);
  if (parent_->hasChildren() && !parent_->isExpanded()) {
    parent_->setFlag(GTreeEntry::kExpanded, true);
    parent_->invalidate();
  }
  treeChanged();
}

void GTreeInsertCommand::undo() {
  if (!inserted_ || holdsInserted_) return;
  // Taken before the removal, because the list's reference may be the last one and redo needs the
  // entry alive.
  inserted_->addRef();
  holdsInserted_ = true;
  if (!tree_->removeEntry(inserted_)) {
    holdsInserted_ = false;
    inserted_->release();
  }
  treeChanged();
}

// Puts the same entry back instead of running execute again, so pointers to it in other commands
// stay valid. Without a preceding undo nothing happens, as holdsInserted_ is false.
void GTreeInsertCommand::redo() {
  if (!inserted_ || !holdsInserted_) return;
  checkFolder(tree_, inserted_, parent_);
  if (parent_->insertChild(tree_, inserted_, -1)) holdsInserted_ = false;  // the list's now
  treeChanged();
}

bool GTreeInsertCommand::testAffected(CmObject* object) {
  if (!object) return false;
  return object == inserted_ || (inserted_ && object == inserted_->getData()) || object == object_ ||
         object == parent_ || (parent_ && object == parent_->getData());
}

// ---------------------------------------------------------------- GTreeRemoveCommand

GTreeRemoveCommand::GTreeRemoveCommand(GTree* tree, GTreeEntry* entry, bool undoableInLoadedFolders)
    : GTreeCommand(tree, undoableInLoadedFolders), entry_(entry) {}

GTreeRemoveCommand::GTreeRemoveCommand(const GTreeRemoveCommand& other)
    : GTreeCommand(other), entry_(other.entry_), parent_(other.parent_), removed_(other.removed_) {
  if (removed_) entry_->addRef();
}

GTreeRemoveCommand::~GTreeRemoveCommand() {
  if (removed_) entry_->release();
}

void GTreeRemoveCommand::execute() {
  // removed_ blocks a second removal. Once undo has cleared it, the inherited redo comes through
  // here again.
  if (!tree_ || !entry_ || removed_) return;
  entry_->addRef();
  // Read while the entry is still in the tree, because undo needs the parent to insert under.
  parent_ = entry_->getParentEntry();
  applyLoadedFolderRule(parent_);
  if (!tree_->removeEntry(entry_)) {
    // Nothing changed: an undo must not put in an entry that never left.
    entry_->release();
    return;
  }
  removed_ = true;
  treeChanged();
}

// If insertChild refuses, removed_ stays set: the command goes on holding the entry and the
// destructor releases it.
void GTreeRemoveCommand::undo() {
  if (!removed_ || !parent_) return;
  checkFolder(tree_, entry_, parent_);
  if (parent_->insertChild(tree_, entry_, -1)) removed_ = false;  // the list's reference now
  treeChanged();
}

bool GTreeRemoveCommand::testAffected(CmObject* object) {
  return object && entry_ && (object == entry_ || object == entry_->getData());
}

// ---------------------------------------------------------------- GTreeMoveCommand

GTreeMoveCommand::GTreeMoveCommand(GTree* tree, GTreeEntry* entry, GTreeEntry* newParent,
                                   bool undoableInLoadedFolders)
    : GTreeCommand(tree, undoableInLoadedFolders), entry_(entry), other_(newParent) {}

// A successful run swaps the roles of the two parents, so the same code serves undo and redo. With
// the entry under A and other_ = B, it ends under B with other_ = A; the next run takes it back to
// A and sets other_ to B.
void GTreeMoveCommand::execute() {
  // Cleared first, so that an early return leaves a command whose undo does nothing.
  moved_ = false;
  if (!tree_ || !entry_ || !other_) return;
  GTreeEntry* current = entry_->getParentEntry();
  applyLoadedFolderRule(current);
  if (!current || !tree_->moveEntry(entry_, other_)) return;
  moved_ = true;
  other_ = current;
  // The previous parent has lost its last child, so its expanded and view-root flags no longer
  // apply.
  if (!current->hasChildren()) current->setFlag(GTreeEntry::kExpanded | GTreeEntry::kViewRoot, false);
  treeChanged();
}

void GTreeMoveCommand::undo() {
  // A move that failed left nothing to take back.
  if (moved_) execute();
}

bool GTreeMoveCommand::testAffected(CmObject* object) {
  if (!object) return false;
  return object == entry_ || (entry_ && object == entry_->getData()) || object == other_ ||
         (other_ && object == other_->getData());
}

// ---------------------------------------------------------------- GTreeMacroCommand

GTreeMacroCommand::GTreeMacroCommand(GTree* tree) : GTreeCommand(tree, false) {
  commands_.setOwnership(CmContainer::kOwning);
}

GTreeMacroCommand::GTreeMacroCommand(const GTreeMacroCommand& other)
    : GTreeCommand(other), commands_(other.commands_) {}

// The owning list takes over the reference, so the CmRef lets go without releasing. If append
// refuses, the CmRef still has it and releases it on return.
bool GTreeMacroCommand::add(CmRef<GTreeCommand> command) {
  if (!command || !commands_.append(command.get())) return false;
  command.detach();
  return true;
}

void GTreeMacroCommand::execute() {
  if (commands_.isEmpty()) return;
  for (CmLinkedListNode* n = commands_.getHead(); n;) {
    auto* command = static_cast<GTreeCommand*>(n->element);
    // Steps on before the command runs, since the remove below takes the current node out of the
    // list.
    n = n->next;
    command->execute();
    command->setState(kDone);
    // Only undoable commands stay for undo and redo. If the second of three is not, the first and
    // third remain, and the second's change simply stays in the tree.
    if (!command->isUndoable()) commands_.remove(command);
  }
  // With nothing left to undo, notify must not mark the action as undoable.
  if (commands_.isEmpty()) options_ = uint16_t(options_ & ~kUndoable);
}

// Later commands may build on earlier ones, so they are undone from last to first. The vector
// provides the backward walk.
void GTreeMacroCommand::undo() {
  std::vector<GTreeCommand*> commands;
  for (CmLinkedListNode* n = commands_.getHead(); n; n = n->next)
    commands.push_back(static_cast<GTreeCommand*>(n->element));
  for (auto c = commands.rbegin(); c != commands.rend(); ++c) {
    (*c)->undo();
    (*c)->setState(kUndone);
  }
}

// Calls each command's own redo rather than execute, so that an insert restores the entry it holds
// instead of making another.
void GTreeMacroCommand::redo() {
  for (CmLinkedListNode* n = commands_.getHead(); n; n = n->next) {
    auto* command = static_cast<GTreeCommand*>(n->element);
    command->redo();
    command->setState(kDone);
  }
}

bool GTreeMacroCommand::testAffected(CmObject* object) {
  for (CmLinkedListNode* n = commands_.getHead(); n; n = n->next)
    if (static_cast<GTreeCommand*>(n->element)->testAffected(object)) return true;
  return false;
}
