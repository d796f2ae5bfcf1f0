/*
 * Runs trees of actions: each action passes execute, undo and redo to its sub-actions and then to
 * its target, as a message that carries the action itself. Execute and redo go through the
 * children in list order, undo goes backwards, and the target's own message comes last in all
 * three. Data for the target travels in a table of named attributes that is created on the first
 * write, while reads fall back to zero or null. Searching, counting and pruning recurse through
 * the same owned child list, so a removal can reach any depth.
 */
#include "framework/app/Action.h"

#include "framework/base/MetaClass.h"
#include "framework/base/String.h"
#include "framework/io/AttributeValue.h"
#include "framework/io/Message.h"

CM_REGISTER_CLASS(GAction, CmObject, 0);

GAction::GAction() { subActions_.setOwnership(CmContainer::kOwning); }

GAction::GAction(const char* category, const char* name) : GAction() {
  category_.assign(category);
  name_.assign(name);
}

// The base is built fresh instead of copied from other, and the table is created only if the
// source has one.
GAction::GAction(const GAction& other)
    : CmObject(),
      undoable_(other.undoable_),
      target_(other.target_),
      description_(other.description_),
      category_(other.category_),
      name_(other.name_),
      subActions_(other.subActions_) {
  if (other.attributes_) table().copyFrom(*other.attributes_);
}

GAction::~GAction() { delete attributes_; }

FAttributeTable& GAction::table() {
  if (!attributes_) attributes_ = new FAttributeTable;
  return *attributes_;
}

// The list takes over the reference held by subAction. If the append fails, detach is skipped and
// the CmRef drops the reference on return.
void GAction::addAction(CmRef<GAction> subAction) {
  if (subAction && subActions_.append(subAction.get())) subAction.detach();
}

GAction* GAction::copyAction() const {
  auto* copy = new GAction(category_, name_);
  copy->description_ = description_;
  if (attributes_) copy->table().copyFrom(*attributes_);
  return copy;
}

// ---- Attributes

namespace {
// Lets the getters run on an action without a table, so that reading does not create one.
FAttributeValue* entryOf(const FAttributeTable* table, const char* name) {
  return table ? table->find(name) : nullptr;
}
}  // namespace

int64_t GAction::getInt64(const char* name) const {
  FAttributeValue* entry = entryOf(attributes_, name);
  return entry ? entry->getInt64() : 0;
}

bool GAction::setInt64(const char* name, int64_t value) { return table().setInt(name, value); }

double GAction::getDouble(const char* name) const {
  FAttributeValue* entry = entryOf(attributes_, name);
  return entry ? entry->getDouble() : 0.0;
}

bool GAction::setDouble(const char* name, double value) { return table().setFloat(name, value); }

const char* GAction::getString(const char* name) const {
  FAttributeValue* entry = entryOf(attributes_, name);
  return entry ? entry->getString() : nullptr;
}

bool GAction::setString(const char* name, const char* text) {
  return table().setString(name, text, false);
}

CmObject* GAction::getObject(const char* name) const {
  FAttributeValue* entry = entryOf(attributes_, name);
  return entry ? entry->getObject() : nullptr;
}

// Setting null removes the entry, and the result is then that of the removal.
bool GAction::setObject(const char* name, CmObject* object, bool adopt) {
  if (!object) return removeAttribute(name);
  FStringIDAttribute* entry = table().create(name);
  if (!entry) {
    // An adopted reference is used up on failure too, so the caller must not release it whatever
    // the result is.
    if (adopt) object->release();
    return false;
  }
  entry->setObject(object, adopt ? FAttributeValue::kOwned : 0);
  return true;
}

void* GAction::getPointer(const char* name) const {
  FAttributeValue* entry = entryOf(attributes_, name);
  return entry ? entry->getPointer() : nullptr;
}

bool GAction::setPointer(const char* name, void* pointer) {
  FStringIDAttribute* entry = table().create(name);
  if (!entry) return false;
  entry->setPointer(pointer);
  return true;
}

bool GAction::removeAttribute(const char* name) {
  return attributes_ && attributes_->remove(name);
}

// Empties the table but keeps it, so a pointer from getAttributes() stays valid.
void GAction::clearAttributes() {
  if (attributes_ && attributes_->peekList()) attributes_->peekList()->removeAll();
}

// ---- Tree

bool GAction::hasTarget() const {
  if (target_) return true;
  for (CmLinkedListNode* n = subActions_.getHead(); n; n = n->next)
    if (childAt(n)->hasTarget()) return true;
  return false;
}

// Compares addresses, so a null object matches an action that has no target.
bool GAction::refersTo(const CmObject* object) const {
  if (target_ == object) return true;
  for (CmLinkedListNode* n = subActions_.getHead(); n; n = n->next)
    if (childAt(n)->refersTo(object)) return true;
  return false;
}

// This action is not counted. With two children, one of which has three of its own, the result is
// 2, or 5 when recursive.
int GAction::countActions(bool recursive) const {
  int count = subActions_.getCount();
  if (recursive)
    for (CmLinkedListNode* n = subActions_.getHead(); n; n = n->next)
      count += childAt(n)->countActions(true);
  return count;
}

GAction* GAction::findAction(GActionPredicate& predicate) const {
  for (CmLinkedListNode* n = subActions_.getHead(); n; n = n->next) {
    GAction* child = childAt(n);
    if (predicate.test(child)) return child;
    if (GAction* found = child->findAction(predicate)) return found;
  }
  return nullptr;
}

void GAction::collectActions(CmContainer& container) const {
  for (CmLinkedListNode* n = subActions_.getHead(); n; n = n->next) {
    container.add(childAt(n));
    childAt(n)->collectActions(container);
  }
}

// A direct child is removed at once, otherwise each subtree is tried. If the removal leaves a
// child without targets, that child goes as well: when A without a target holds only B, removing B
// also removes A. The action this is called on stays, even if it ends up empty.
bool GAction::removeAction(GAction* action) {
  if (!action || !subActions_.getHead()) return false;
  if (subActions_.contains(action)) return subActions_.remove(action);
  for (CmLinkedListNode* n = subActions_.getHead(); n; n = n->next) {
    GAction* child = childAt(n);
    if (child->removeAction(action)) {
      if (!child->hasTarget()) subActions_.remove(child);
      // Returning here matters, since the node n may just have been removed from the list.
      return true;
    }
  }
  return false;
}

bool GAction::describe(CmString& text) {
  // The answer is stored first and the children are asked regardless, because each of them may
  // append its own text.
  bool any = sendToTarget("Get Action Description", "String", &text) == 1;
  for (CmLinkedListNode* n = subActions_.getHead(); n; n = n->next)
    if (childAt(n)->describe(text)) any = true;
  return any;
}

int GAction::sendToTarget(const char* name, const char* extraName, CmObject* extra) {
  if (!target_) return 0;
  // The message lives on the stack and borrows this action and the extra object, so the target has
  // to be done with it when notify returns.
  FMessage message(name);
  message.setObject("Action", this, false);
  if (extraName) message.setObject(extraName, extra, false);
  return target_->notify(message);
}

// ---- Execution

bool GAction::execute() {
  for (CmLinkedListNode* n = subActions_.getHead(); n;) {
    GAction* child = childAt(n);
    // The next node is fetched before the child runs, because the child's own node may be removed
    // below.
    n = n->next;
    child->execute();
    if (!child->isUndoable()) subActions_.remove(child);
  }
  sendToTarget("Execute");
  // One surviving child is enough to make the whole action undoable. Without any, the flag keeps
  // its value, including one the target set while handling "Execute".
  if (subActions_.getHead()) undoable_ = true;
  return true;
}

bool GAction::undo() {
  // A singly linked list: walk it into a small array to go backwards.
  int count = subActions_.getCount();
  if (count > 0) {
    GAction* local[16];
    // Up to 16 children fit the local array; 17 or more use the heap. The array is filled before
    // the first undo runs.
    GAction** children = count <= 16 ? local : new GAction*[count];
    int i = 0;
    for (CmLinkedListNode* n = subActions_.getHead(); n; n = n->next) children[i++] = childAt(n);
    while (i > 0) children[--i]->undo();
    if (children != local) delete[] children;
  }
  sendToTarget("Undo");
  return true;
}

// Unlike execute, this drops no children and leaves the undoable flag alone.
bool GAction::redo() {
  for (CmLinkedListNode* n = subActions_.getHead(); n; n = n->next) childAt(n)->redo();
  sendToTarget("Redo");
  return true;
}
