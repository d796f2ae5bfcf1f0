/*
 * Lets an edit act as the target of a GAction and combines several edits into one undoable step.
 * An executor is attached to an action as its "Executor" object and target, and a processor then
 * performs or adds that action. The action's messages reach GExecutor::notify, which calls the
 * matching virtual method and then records the new state. GMacroExecutor implements the same
 * methods over an owned list of members, running forwards to execute and redo and backwards to
 * undo. State and flags link the steps: a macro takes further members only while it is executed.
 */
#include "framework/app/Executor.h"

#include <utility>

#include "framework/app/Action.h"
#include "framework/app/ActionProcessor.h"
#include "framework/base/MetaClass.h"
#include "framework/base/String.h"
#include "framework/io/Message.h"

CM_REGISTER_ABSTRACT(GExecutor, CmObject, 0);
CM_REGISTER_CLASS(GMacroExecutor, GExecutor, 0);

namespace {
GExecutor* executorOf(const GAction* action) {
  CmObject* object = action ? action->getObject("Executor") : nullptr;
  return object && object->isKindOf("GExecutor") ? static_cast<GExecutor*>(object) : nullptr;
}

// Compares the exact class, unlike isKindOf, so a derived class does not match its base.
bool sameClass(const CmObject& a, const CmObject& b) { return a.isEqualClass(b.getClassName()); }
}  // namespace

// ---- GExecutor

int GExecutor::notify(FMessage& message) {
  CmObject* object = message.getObject("Action");
  GAction* action = object && object->isKindOf("GAction") ? static_cast<GAction*>(object) : nullptr;
  if (message.isName("Execute")) {
    execute();
    // Tested after execute because running can clear the flag: a macro that failed or kept no
    // members no longer has undo, and its action is then not marked undoable here.
    if (hasUndo() && action) action->setUndoable(true);
    setState(kExecuted);
    return 1;
  }
  if (message.isName("Undo")) {
    undo();
    setState(kUndone);
    return 1;
  }
  if (message.isName("Redo")) {
    redo();
    setState(kExecuted);
    return 1;
  }
  if (message.isName("UniteActions")) {
    CmObject* previous = message.getObject("PrevAction");
    GExecutor* earlier = previous && previous->isKindOf("GAction")
                             ? executorOf(static_cast<GAction*>(previous))
                             : nullptr;
    // The earlier executor absorbs this later one, not the reverse. Answering 1 reports the merge.
    return earlier && earlier != this && sameClass(*earlier, *this) && earlier->unite(this) ? 1 : 0;
  }
  if (message.isName("Get Action Description")) {
    CmObject* string = message.getObject("String");
    if (string && string->isKindOf("CmString") &&
        describe(static_cast<CmString*>(string)->getText()))
      return 1;
    // Separates a known request without a description (-1) from an unknown message (0).
    return -1;
  }
  return 0;
}

void GExecutor::attachTo(GAction& action, const char* description) {
  // This reference is handed over to the action with the owning setObject below; the caller keeps
  // its own.
  addRef();
  action.setObject("Executor", this, true);
  action.setDescription(description);
  action.setTarget(this);
}

void GExecutor::performWith(GAction& action, const char* description,
                            GActionProcessorBase& processor) {
  attachTo(action, description);
  processor.perform(&action);
}

void GExecutor::perform(const char* description, GActionProcessorBase& processor) {
  auto* action = new GAction("Edit", "Command");
  performWith(*action, description, processor);
  // Gives up the reference from new; from here the action lives only as long as others hold it.
  action->release();
}

void GExecutor::recordApplied(GAction& action, const char* description,
                              GActionProcessorBase& processor) {
  attachTo(action, description);
  // The edit does not run through "Execute" here, so the undoable mark and the executed state that
  // notify would set are set by hand.
  action.setUndoable(true);
  setState(kExecuted);
  processor.add(&action);
}

void GExecutor::record(const char* description, GActionProcessorBase& processor) {
  auto* action = new GAction("Edit", "Command");
  recordApplied(*action, description, processor);
  action->release();
}

void GExecutor::executeFresh() {
  // Resets the state first, so an execute that looks at it sees a new edit even after an earlier
  // run or undo.
  setState(kNew);
  execute();
  setState(kExecuted);
}

bool GExecutor::undoIfExecuted() {
  // The state check makes a repeated call harmless: the first call leaves kUndone, and a second
  // returns false without undoing again.
  if (state_ != kExecuted) return false;
  undo();
  setState(kUndone);
  return true;
}

// ---- GMacroExecutor

GMacroExecutor::GMacroExecutor() { executors_.setOwnership(CmContainer::kOwning); }

GMacroExecutor::GMacroExecutor(GAction& action) : GMacroExecutor() {
  GExecutor* first = executorOf(&action);
  // Without an executed executor the macro stays empty and new, and the action is left unchanged.
  if (!first || first->getState() != kExecuted) return;
  GExecutor::setState(kExecuted);
  setHasUndo(first->hasUndo());
  // The member's reference must be taken before "Executor" is replaced below, as the action may
  // hold the last one.
  appendExecutor(CmRef<GExecutor>::retain(first));
  // The action now carries the macro, so that later members are undone with it.
  if (action.getTarget() == first) action.setTarget(this);
  addRef();
  action.setObject("Executor", this, true);
}

GMacroExecutor::GMacroExecutor(const GMacroExecutor& other)
    : GExecutor(other), executors_(other.executors_) {}

void GMacroExecutor::appendExecutor(CmRef<GExecutor> executor) {
  // The list takes over the reference only if the append succeeds; otherwise the CmRef still holds
  // it and releases it on return.
  if (executor && executors_.append(executor.get())) executor.detach();
}

void GMacroExecutor::addAndExecute(CmRef<GExecutor> executor) {
  if (!executor || getState() != kExecuted) return;
  executor->execute();
  executor->setState(kExecuted);
  // An executor without undo has run by now but is not kept, since the macro could not reverse it.
  if (executor->hasUndo()) appendExecutor(std::move(executor));
}

bool GMacroExecutor::removeExecutor(GExecutor* executor) {
  if (!executor) return false;
  if (executors_.remove(executor)) return true;
  // Direct members come first, then nested macros depth first. Only members of exactly this
  // macro's class are entered, which also makes the cast valid.
  for (CmDLinkedListNode* n = executors_.getHead(); n; n = n->next)
    if (sameClass(*at(n), *this) && static_cast<GMacroExecutor*>(at(n))->removeExecutor(executor))
      return true;
  return false;
}

bool GMacroExecutor::containsExecutor(GExecutor* executor) const {
  if (!executor) return false;
  for (CmDLinkedListNode* n = executors_.getHead(); n; n = n->next) {
    if (at(n) == executor) return true;
    if (sameClass(*at(n), *this) && static_cast<GMacroExecutor*>(at(n))->containsExecutor(executor))
      return true;
  }
  return false;
}

void GMacroExecutor::execute() {
  for (CmDLinkedListNode* n = executors_.getHead(); n;) {
    GExecutor* member = at(n);
    // Read before the member runs, because the removal below can take this node out of the list.
    CmDLinkedListNode* next = n->next;
    member->execute();
    member->setState(kExecuted);
    if (member->hasFailed()) {
      // Undoes the earlier members, last first. If the third of four fails, the second and then
      // the first are undone, the third is not, and the fourth never runs. Members without undo
      // have already left the list, so the walk meets none of them.
      for (CmDLinkedListNode* p = n->previous; p; p = p->previous) {
        at(p)->undo();
        at(p)->setState(kUndone);
      }
      setHasUndo(false);
      setFailed(true);
      executors_.removeAll();
      return;
    }
    if (!member->hasUndo()) executors_.remove(member);
    n = next;
  }
  // Also covers a macro that was empty from the start: with no members there is nothing to undo.
  if (executors_.isEmpty()) setHasUndo(false);
}

void GMacroExecutor::undo() {
  // Goes from the tail because a later member may build on what an earlier one did.
  for (CmDLinkedListNode* n = executors_.getTail(); n; n = n->previous) {
    at(n)->undo();
    at(n)->setState(kUndone);
  }
}

void GMacroExecutor::redo() {
  for (CmDLinkedListNode* n = executors_.getHead(); n; n = n->next) {
    at(n)->redo();
    at(n)->setState(kExecuted);
  }
}

void GMacroExecutor::setState(int16_t state) {
  GExecutor::setState(state);
  // Passes the state on to each member; a nested macro hands it further down the same way.
  for (CmDLinkedListNode* n = executors_.getHead(); n; n = n->next) at(n)->setState(state);
}

bool GMacroExecutor::describe(CmTextBase& text) {
  int described = 0;
  CmText part;
  for (CmDLinkedListNode* n = executors_.getHead(); n; n = n->next) {
    // Cleared each round because describe appends. Members without a description are skipped and
    // not counted, so of three members with a silent second one, the text is the first and third
    // joined by a comma.
    part.assign("");
    if (!at(n)->describe(part)) continue;
    if (described > 0) text.append(", ");
    text.append(part);
    if (++described == kDescribedMembers) {
      text.append("...");
      break;
    }
  }
  return described > 0;
}

bool GMacroExecutor::unite(GExecutor* other) {
  if (!other || !sameClass(*other, *this)) return false;
  auto* macro = static_cast<GMacroExecutor*>(other);
  // Equal counts are needed for the pairwise walk below, where theirs advances without a null
  // check of its own.
  if (macro->executors_.getCount() != executors_.getCount()) return false;
  CmDLinkedListNode* theirs = macro->executors_.getHead();
  for (CmDLinkedListNode* mine = executors_.getHead(); mine; mine = mine->next) {
    // Members unite by position, first with first and second with second, and each pair must share
    // its exact class.
    if (!sameClass(*at(theirs), *at(mine)) || !at(mine)->unite(at(theirs))) return false;
    theirs = theirs->next;
  }
  return true;
}

bool GMacroExecutor::isOrContains(const char* className) const {
  if (isKindOf(className)) return true;
  for (CmDLinkedListNode* n = executors_.getHead(); n; n = n->next)
    if (at(n)->isOrContains(className)) return true;
  return false;
}
