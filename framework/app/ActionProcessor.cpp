/*
 * Keeps undo histories in three forms that work together through change hints. The basic processor
 * owns an undo and a redo list and moves actions between them. The filtered one works on the lists
 * of a source processor but picks just the actions its filter accepts, and the combined one
 * remembers in which order its members changed, so that undo goes to the right member. Dependents
 * learn of changes through changed() and update(), which is how the combined order is built. The
 * process-wide settings hold the open compound action, which takes in added actions until it is
 * closed, as well as the clock, depth limit and menu target.
 */
#include "framework/app/ActionProcessor.h"

#include "framework/base/MetaClass.h"
#include "framework/io/Message.h"
#include "framework/io/Messenger.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <chrono>
#endif

CM_REGISTER_CLASS(GActionProcessorBase, CmObject, 0);
CM_REGISTER_CLASS(GActionProcessor, GActionProcessorBase, 0);
CM_REGISTER_CLASS(GFilteredActionProcessor, GActionProcessorBase, 0);
CM_REGISTER_CLASS(GCombinedActionProcessor, GActionProcessorBase, 0);

// ---- Process-wide state

GUndoSettings& GUndoSettings::get() {
  static GUndoSettings settings;
  return settings;
}

// Milliseconds in 32 bits, which wrap around after about 49.7 days, so two times may be compared
// only by their difference. A tick source that is set replaces the system clock.
uint32_t GUndoSettings::now() {
  if (GTickSource source = get().tickSource) return source();
#ifdef _WIN32
  return GetTickCount();
#else
  using namespace std::chrono;
  return uint32_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
#endif
}

// One compound can be open at a time. The caller's reference is taken over in either case, so the
// action must not be used after a refusal unless the caller holds another one.
bool GUndoSettings::openCompound(GAction* action) {
  GUndoSettings& s = get();
  if (!action) return false;
  if (s.openCompoundAction) {
    action->release();  // refused: the reference was handed over all the same
    return false;
  }
  s.openCompoundAction = action;
  // Stays null until the first processor adds something to the compound.
  s.compoundActionProcessor = nullptr;
  return true;
}

// Hands the reference back to the caller, along with the processor that first added to the
// compound, or null if none did. The state is cleared before returning, so adding the returned
// action to a processor stores it there instead of putting it into itself.
GAction* GUndoSettings::closeCompound(GActionProcessorBase** receiver) {
  GUndoSettings& s = get();
  GAction* action = s.openCompoundAction;
  if (receiver) *receiver = s.compoundActionProcessor;
  s.openCompoundAction = nullptr;
  s.compoundActionProcessor = nullptr;
  return action;
}

// ---- GActionProcessorBase

GActionProcessorBase::~GActionProcessorBase() {
  // Messages still waiting for this processor must go, or they would be delivered to a destroyed
  // object.
  if (FMessenger* messenger = FMessenger::instance())
    messenger->removeMessages(this, static_cast<FMessage*>(nullptr));
  GUndoSettings& s = GUndoSettings::get();
  // The settings hold plain pointers, so they are cleared here and not left dangling.
  if (s.compoundActionProcessor == this) s.compoundActionProcessor = nullptr;
  if (s.defaultActionProcessor == this) s.defaultActionProcessor = nullptr;
}

void GActionProcessorBase::postUpdateEditMenus() {
  CmObject* target = GUndoSettings::get().menuTarget;
  if (!target) return;
  if (FMessenger* messenger = FMessenger::instance())
    messenger->postMessage(target, CmRef<FMessage>::adopt(new FMessage("UpdateEditMenus")), true);
}

// Execution comes first because it can make the action undoable, and GActionProcessor::add()
// ignores actions that are not.
void GActionProcessorBase::perform(GAction* action) {
  if (!action) return;
  action->execute();
  add(action);
}

// Locks nest: after two lock(true) calls the first lock(false) changes nothing outside. Menus are
// updated on the steps 0 to 1 and 1 to 0, and an unlock without a lock is ignored.
void GActionProcessorBase::lock(bool on) {
  if (on) {
    if (++lockCount_ == 1) postUpdateEditMenus();
  } else if (lockCount_ > 0) {
    if (--lockCount_ == 0) postUpdateEditMenus();
  }
}

void GActionProcessorBase::setUpdatesMenus(bool on, bool postNow) {
  if (updatesMenus() == on) return;
  if (on) {
    flags_ |= kUpdatesMenus;
    if (postNow) postUpdateEditMenus();
    // Switching on tells dependents to look again, as changes may have passed unreported before;
    // switching off is silent.
    changed(kRemoved);
  } else {
    flags_ &= ~kUpdatesMenus;
  }
}

// ---- GActionProcessor

namespace {
GAction* actionAt(CmLinkedListNode* node) { return static_cast<GAction*>(node->element); }

// Each element gets a reference of its own; the list keeps it (mode 1).
void shareInto(CmStack& to, const CmStack& from) {
  to.setOwnership(CmContainer::kOwning);
  for (CmLinkedListNode* n = from.getHead(); n; n = n->next) {
    // The reference is added before the append, so the list never holds an element it has no
    // reference for, and it is given back if the append fails.
    n->element->addRef();
    if (!to.append(n->element)) n->element->release();
  }
}

// The entry that is the action or holds it somewhere below; an entry left without any
// target goes with it. True when found.
bool removeFromList(CmStack& list, GAction* action) {
  // Both removals are followed by a return, so the loop does not step on from a node that is gone.
  for (CmLinkedListNode* n = list.getHead(); n; n = n->next) {
    GAction* entry = actionAt(n);
    if (entry == action) return list.remove(entry);
    if (entry->removeAction(action)) {
      if (!entry->hasTarget()) list.remove(entry);
      return true;
    }
  }
  return false;
}
}  // namespace

GActionProcessor::GActionProcessor() {
  undoList_.setOwnership(CmContainer::kOwning);
  redoList_.setOwnership(CmContainer::kOwning);
}

// The copy holds the same action objects, not clones, with references of its own. The cached unite
// message is not shared.
GActionProcessor::GActionProcessor(const GActionProcessor& other)
    : GActionProcessorBase(other), lastAddTime_(other.lastAddTime_) {
  shareInto(undoList_, other.undoList_);
  shareInto(redoList_, other.redoList_);
}

GActionProcessor::~GActionProcessor() {
  if (uniteMessage_) uniteMessage_->release();
}

// Asks the action's target whether the new action can be merged into the previous one; 1 means it
// was. The caller must have checked that there is a target.
int GActionProcessor::askToUnite(GAction* action, GAction* previous) {
  // A count other than 1 means somebody kept the message from an earlier question. It is left to
  // them and a new one made, so their copy does not change under them.
  if (uniteMessage_ && uniteMessage_->getRefCount() != 1) {
    uniteMessage_->release();
    uniteMessage_ = nullptr;
  }
  if (!uniteMessage_) uniteMessage_ = new FMessage("UniteActions");
  // Both attributes are set on every use, so nothing of an earlier question shows.
  uniteMessage_->setObject("Action", action, false);
  uniteMessage_->setObject("PrevAction", previous, false);
  return action->getTarget()->notify(*uniteMessage_);
}

// The flag governs the menu message alone; dependents are told either way.
void GActionProcessor::notifyChange(int32_t hint) {
  if (updatesMenus()) postUpdateEditMenus();
  changed(hint);
}

// Takes a reference of its own when it stores the action, so the caller's reference stays with the
// caller.
void GActionProcessor::add(GAction* action) {
  if (!action || !action->isUndoable()) return;
  GUndoSettings& s = GUndoSettings::get();
  if (s.openCompoundAction) {
    // While a compound is open, the action skips merging, the depth limit and the change notice.
    // The first processor to get here is remembered as the receiver.
    s.openCompoundAction->addAction(CmRef<GAction>::retain(action));
    if (!s.compoundActionProcessor) s.compoundActionProcessor = this;
    return;
  }
  uint32_t now = GUndoSettings::now();
  // 32-bit difference taken as signed, so the counter's wrap-around is harmless. After an undo
  // or a redo nothing merges into the step below: the next add starts a step of its own.
  GAction* top = getUndoAction();
  if (top && uniteOpen_ && redoList_.isEmpty()) {
    // With a last add at 0xFFFFFFF0 and now at 0x10 the difference is 32 ms. Actions with children
    // are not offered for merging.
    if (int32_t(now - lastAddTime_) < int32_t(GUndoSettings::kUniteWindow) &&
        action->getTarget() && action->countActions(false) == 0 &&
        askToUnite(action, top) == 1) {
      // The previous action has absorbed the new one, so nothing is stored and no kAdded is sent.
      // The time still moves on, so a long run of quick changes keeps merging as long as each gap
      // is within the window.
      lastAddTime_ = now;
      return;
    }
  }
  lastAddTime_ = now;
  uniteOpen_ = true;
  // A new step makes the undone ones unreachable, so they are released.
  if (!redoList_.isEmpty()) redoList_.removeAll();
  int32_t depth = s.maximumUndoDepth;
  // A depth of -1 means no limit. With a depth of 3 and three entries the oldest one goes, leaving
  // room for the new one; the loop also catches up after the limit was lowered.
  if (depth != -1) {
    while (!undoList_.isEmpty() && undoList_.getCount() >= depth)
      if (CmObject* oldest = undoList_.removeBottom()) oldest->release();
  }
  // At depth 0 the loop above has emptied the list, and the action is not stored either.
  if (depth != 0) {
    action->addRef();
    if (!undoList_.push(action)) action->release();
  }
  notifyChange(kAdded);
}

// Does nothing while locked or when the list is empty. The action is in neither list while its
// undo or redo runs.
void GActionProcessor::step(bool undoing) {
  CmStack& from = undoing ? undoList_ : redoList_;
  CmStack& to = undoing ? redoList_ : undoList_;
  if (isLocked() || from.isEmpty()) return;
  // The list's reference moves with the action.
  auto* action = static_cast<GAction*>(from.pop());
  if (undoing)
    action->undo();
  else
    action->redo();
  if (!to.push(action)) action->release();
  uniteOpen_ = false;  // the unite clock starts again with the next add
  // Sent after both lists are settled, so dependents that ask for the next undo or redo action get
  // the new one.
  notifyChange(undoing ? kUndone : kRedone);
}

// Dependents always hear kCleared; the combined processor needs it to drop its entries for this
// one.
void GActionProcessor::clear() {
  undoList_.removeAll();
  redoList_.removeAll();
  changed(kCleared);
}

// Removes a whole entry if anything inside it refers to the target, whereas removeAction() trims
// the entry. The result is true even when nothing matched.
bool GActionProcessor::removeActionsOf(CmObject* target) {
  bool removed = false;
  for (CmStack* list : {&undoList_, &redoList_}) {
    for (CmLinkedListNode* n = list->getHead(); n;) {
      GAction* entry = actionAt(n);
      n = n->next;
      // The removal stands before the || so that it still runs once removed is true.
      if (entry->refersTo(target)) removed = list->remove(entry) || removed;
    }
  }
  if (removed && updatesMenus()) notifyChange(kRemoved);
  return true;
}

// The open compound is searched first, and a hit there sends no notice because the lists have not
// changed.
bool GActionProcessor::removeAction(GAction* action) {
  if (!action) return false;
  GAction* compound = GUndoSettings::get().openCompoundAction;
  if (compound && compound->removeAction(action)) return true;
  bool found = removeFromList(undoList_, action) || removeFromList(redoList_, action);
  if (found && updatesMenus()) notifyChange(kRemoved);
  return found;
}

// Looks in the open compound, then in the undo list, then in the redo list. The match may lie deep
// inside an entry.
GAction* GActionProcessor::findAction(GActionPredicate& predicate) {
  if (GAction* compound = GUndoSettings::get().openCompoundAction)
    if (GAction* found = compound->findAction(predicate)) return found;
  for (CmStack* list : {&undoList_, &redoList_}) {
    for (CmLinkedListNode* n = list->getHead(); n; n = n->next) {
      GAction* entry = actionAt(n);
      if (predicate.test(entry)) return entry;
      if (GAction* found = entry->findAction(predicate)) return found;
    }
  }
  return nullptr;
}

// Returns the list entry that is or contains the match, not the nested action itself, and leaves
// the open compound out.
GAction* GActionProcessor::findTopAction(GActionPredicate& predicate) {
  for (CmStack* list : {&undoList_, &redoList_}) {
    for (CmLinkedListNode* n = list->getHead(); n; n = n->next) {
      GAction* entry = actionAt(n);
      if (predicate.test(entry) || entry->findAction(predicate)) return entry;
    }
  }
  return nullptr;
}

// False when both lists are empty or no dialog is installed; the dialog gets the lists themselves,
// not copies.
bool GActionProcessor::showHistory() {
  if (undoList_.isEmpty() && redoList_.isEmpty()) return false;
  GHistoryDialog dialog = GUndoSettings::get().historyDialog;
  if (!dialog) return false;
  dialog(*this, undoList_, redoList_);
  return true;
}

// ---- GFilteredActionProcessor

GFilteredActionProcessor::GFilteredActionProcessor(GActionProcessor* source,
                                                   GActionPredicate* filter)
    : source_(source), filter_(filter) {
  // The reference keeps the source alive, and being its dependent brings its changes to update().
  if (source_) {
    source_->addRef();
    source_->addDependent(this);
  }
}

// The filter is cloned because each processor deletes its own in the destructor; a shared one
// would be deleted twice.
GFilteredActionProcessor::GFilteredActionProcessor(const GFilteredActionProcessor& other)
    : GActionProcessorBase(other),
      source_(other.source_),
      filter_(other.filter_ ? other.filter_->clone() : nullptr) {
  if (source_) {
    source_->addRef();
    source_->addDependent(this);
  }
}

GFilteredActionProcessor::~GFilteredActionProcessor() {
  if (source_) {
    // Has to come before the release, which may destroy the source.
    source_->removeDependent(this);
    source_->release();
  }
  delete filter_;
}

void GFilteredActionProcessor::add(GAction* action) {
  if (source_) source_->add(action);
  postUpdateEditMenus();
}

void GFilteredActionProcessor::clear() {
  if (source_) source_->clear();
}

bool GFilteredActionProcessor::removeActionsOf(CmObject* target) {
  return source_ && source_->removeActionsOf(target);
}

bool GFilteredActionProcessor::removeAction(GAction* action) {
  return source_ && source_->removeAction(action);
}

GAction* GFilteredActionProcessor::findAction(GActionPredicate& predicate) {
  return source_ ? source_->findAction(predicate) : nullptr;
}

GAction* GFilteredActionProcessor::findTopAction(GActionPredicate& predicate) {
  return source_ ? source_->findTopAction(predicate) : nullptr;
}

// The lock count lives in the source, so locking through this view also locks the source and its
// other views.
void GFilteredActionProcessor::lock(bool on) {
  if (source_) source_->lock(on);
}

bool GFilteredActionProcessor::isLocked() { return source_ && source_->isLocked(); }

GAction* GFilteredActionProcessor::firstAccepted(CmStack& list) {
  for (CmLinkedListNode* n = list.getHead(); n; n = n->next)
    if (accepts(actionAt(n))) return actionAt(n);
  return nullptr;
}

// The accepted action need not be the source's top one, so this can differ from what the source
// would undo next.
GAction* GFilteredActionProcessor::getUndoAction() {
  return source_ ? firstAccepted(source_->getUndoList()) : nullptr;
}

GAction* GFilteredActionProcessor::getRedoAction() {
  return source_ ? firstAccepted(source_->getRedoList()) : nullptr;
}

// Takes the first accepted action out of the source's list and leaves the others in place. With C,
// B, A in the undo list and only B accepted, undo moves B to the redo list and C and A stay.
void GFilteredActionProcessor::move(bool undoing) {
  if (!source_ || isLocked()) return;
  CmStack& from = undoing ? source_->getUndoList() : source_->getRedoList();
  CmStack& to = undoing ? source_->getRedoList() : source_->getUndoList();
  GAction* action = firstAccepted(from);
  if (!action) return;
  // Out of the list without releasing it: the reference moves to the other list.
  from.setOwnership(CmContainer::kNone);
  from.remove(action);
  // Put back before the action runs, so that code called from it finds a list that owns its
  // elements again.
  from.setOwnership(CmContainer::kOwning);
  if (undoing)
    action->undo();
  else
    action->redo();
  if (!to.push(action)) action->release();
  postUpdateEditMenus();
  int32_t hint = undoing ? kUndone : kRedone;
  // The source's notice comes back to this object as one of its dependents. The flag makes
  // update() swallow it, so dependents of this view hear of the change once, from the call at the
  // end.
  ownChange_ = true;
  source_->changed(hint);
  ownChange_ = false;  // also when no registry delivered the change back to us
  changed(hint);
}

void GFilteredActionProcessor::undo() { move(true); }
void GFilteredActionProcessor::redo() { move(false); }

// Both flags are set: the source's for its own notices, and this one because update() checks it
// before passing a change on.
void GFilteredActionProcessor::setUpdatesMenus(bool on, bool postNow) {
  if (source_) source_->setUpdatesMenus(on, postNow);
  GActionProcessorBase::setUpdatesMenus(on, postNow);
}

// Passes the source's changes on to dependents of this view, except for the one that move() caused
// itself.
void GFilteredActionProcessor::update(CmObject* sender, int32_t hint) {
  if (!sender || sender != source_) return;
  if (ownChange_) {
    ownChange_ = false;
    return;
  }
  if (hint != -1 && updatesMenus()) {
    postUpdateEditMenus();
    changed(hint);
  }
}

// ---- GCombinedActionProcessor

GCombinedActionProcessor::GCombinedActionProcessor() {
  members_.setOwnership(CmContainer::kShared);
}

// Going through addProcessor also makes the copy a dependent of each member. The orders are copied
// as well, so the copy would undo in the same sequence.
GCombinedActionProcessor::GCombinedActionProcessor(const GCombinedActionProcessor& other)
    : GActionProcessorBase(other), currentMember_(other.currentMember_) {
  members_.setOwnership(CmContainer::kShared);
  for (CmLinkedListNode* n = other.members_.getHead(); n; n = n->next) addProcessor(member(n));
  undoOrder_.appendAll(other.undoOrder_);
  redoOrder_.appendAll(other.redoOrder_);
}

GCombinedActionProcessor::~GCombinedActionProcessor() {
  // Members may outlive this object, so they must stop sending it their changes.
  for (CmLinkedListNode* n = members_.getHead(); n; n = n->next) member(n)->removeDependent(this);
}

void GCombinedActionProcessor::addProcessor(GActionProcessorBase* processor) {
  if (!processor) return;
  processor->addDependent(this);
  members_.append(processor);
}

// Without a current member the default processor is used, and without either the action is
// ignored. The order is not touched here: the kAdded sent by a member comes back through update()
// and records it.
void GCombinedActionProcessor::add(GAction* action) {
  GActionProcessorBase* target = currentMember_;
  if (!target) target = GUndoSettings::get().defaultActionProcessor;
  if (target) target->add(action);
}

// The order has one entry for each recorded step, not for each member. After adds to A, B and A,
// three undos go to A, B and A. The entry is not popped here but in update() on kUndone, so it
// stays if the member is locked and does nothing.
void GCombinedActionProcessor::undo() {
  if (auto* top = static_cast<GActionProcessorBase*>(undoOrder_.top())) top->undo();
}

void GCombinedActionProcessor::redo() {
  if (auto* top = static_cast<GActionProcessorBase*>(redoOrder_.top())) top->redo();
}

GAction* GCombinedActionProcessor::getUndoAction() {
  auto* top = static_cast<GActionProcessorBase*>(undoOrder_.top());
  return top ? top->getUndoAction() : nullptr;
}

GAction* GCombinedActionProcessor::getRedoAction() {
  auto* top = static_cast<GActionProcessorBase*>(redoOrder_.top());
  return top ? top->getRedoAction() : nullptr;
}

// Each member's kCleared already drops its entries through update(); the two calls below empty
// whatever is left.
void GCombinedActionProcessor::clear() {
  for (CmLinkedListNode* n = members_.getHead(); n; n = n->next) member(n)->clear();
  undoOrder_.removeAll();
  redoOrder_.removeAll();
}

bool GCombinedActionProcessor::removeActionsOf(CmObject* target) {
  bool any = false;
  // The member is called before the || so that all of them are asked, even after one returned
  // true.
  for (CmLinkedListNode* n = members_.getHead(); n; n = n->next)
    any = member(n)->removeActionsOf(target) || any;
  return any;
}

bool GCombinedActionProcessor::removeAction(GAction* action) {
  for (CmLinkedListNode* n = members_.getHead(); n; n = n->next)
    if (member(n)->removeAction(action)) return true;
  return false;
}

GAction* GCombinedActionProcessor::findAction(GActionPredicate& predicate) {
  for (CmLinkedListNode* n = members_.getHead(); n; n = n->next)
    if (GAction* found = member(n)->findAction(predicate)) return found;
  return nullptr;
}

GAction* GCombinedActionProcessor::findTopAction(GActionPredicate& predicate) {
  for (CmLinkedListNode* n = members_.getHead(); n; n = n->next)
    if (GAction* found = member(n)->findTopAction(predicate)) return found;
  return nullptr;
}

void GCombinedActionProcessor::lock(bool on) {
  for (CmLinkedListNode* n = members_.getHead(); n; n = n->next) member(n)->lock(on);
}

// One locked member is enough, although lock() addresses them all.
bool GCombinedActionProcessor::isLocked() {
  for (CmLinkedListNode* n = members_.getHead(); n; n = n->next)
    if (member(n)->isLocked()) return true;
  return false;
}

void GCombinedActionProcessor::setUpdatesMenus(bool on, bool postNow) {
  for (CmLinkedListNode* n = members_.getHead(); n; n = n->next)
    member(n)->setUpdatesMenus(on, postNow);
  GActionProcessorBase::setUpdatesMenus(on, postNow);
}

void GCombinedActionProcessor::update(CmObject* sender, int32_t hint) {
  // The order lists are later cast back to processors without a check, so other senders must not
  // get in.
  if (!sender || !sender->isKindOf("GActionProcessorBase")) return;
  switch (hint) {
    case kAdded:
      // A new step in one member ends redo for the whole group, so the entries of the other
      // members go too.
      redoOrder_.removeAll();
      undoOrder_.push(sender);
      postUpdateEditMenus();
      return;
    case kUndone:
      // Mirrors what the member did: its step moves from one order to the other, and the remaining
      // entries keep their sequence.
      redoOrder_.push(sender);
      undoOrder_.remove(sender);  // the topmost occurrence
      break;
    case kRedone:
      undoOrder_.push(sender);
      redoOrder_.remove(sender);
      break;
    case kCleared:
      // A member appears once for each of its steps, so removal repeats until none is found.
      while (undoOrder_.remove(sender)) {
      }
      while (redoOrder_.remove(sender)) {
      }
      break;
    default:
      return;
  }
  if (updatesMenus()) postUpdateEditMenus();
}
