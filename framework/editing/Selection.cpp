/*
 * Keeps the selected objects and reports changes to the viewing view. GSelection handles the
 * viewer's registration and the notice flag; GSelectionList holds the objects in order in list_
 * and mirrors them in index_ for fast membership tests. Each change updates both and count_, then
 * calls noteChange.
 */
#include "framework/editing/Selection.h"

#include "framework/base/Dependencies.h"
#include "framework/base/MetaClass.h"
#include "framework/views/View.h"

CM_REGISTER_ABSTRACT(GSelection, CmContainer, 0);
CM_REGISTER_CLASS(GSelectionList, GSelection, 0);

namespace {

// Acts only when the registry in use exists and is the FDependencies one.
void cancelDeferredChanges(CmObject* object) {
  CmDependencyRegistry* registry = CmDependencyRegistry::instance();
  if (registry && registry == FDependencies::instance()) FDependencies::instance()->cancelDeferred(object);
}

}  // namespace

GSelection::GSelection(UView* viewer) : viewer_(viewer) {
  // The result is kept so that the destructor removes only a registration that was made.
  if (viewer_) registered_ = FDependencies::instance()->addDependent(this, viewer_);
}

// registered_ stays false in the copy, so destroying it leaves the original's registration alone.
GSelection::GSelection(const GSelection& other)
    : CmContainer(other), viewer_(other.viewer_), flags_(other.flags_) {
  count_ = other.count_;
  ownership_ = other.ownership_;
}

GSelection::~GSelection() {
  if (registered_) FDependencies::instance()->removeDependent(this, viewer_);
  // A change still waiting for delivery would otherwise refer to a destroyed object.
  cancelDeferredChanges(this);
}

void GSelection::setNotifying(bool on) {
  if (on == isNotifying()) return;
  if (on) {
    flags_ |= kNotifying;
    changed(1);
  } else {
    flags_ &= ~kNotifying;
  }
}

// ---------------------------------------------------------------- GSelectionList

GSelectionList::GSelectionList(const GSelectionList& other) : GSelection(other) {
  for (CmDLinkedListNode* n = other.list_.getHead(); n; n = n->next)
    if (list_.append(n->element)) index_.insert(n->element);
  count_ = list_.getCount();
}

bool GSelectionList::add(CmObject* object) {
  if (!object || index_.count(object)) return false;
  // Entered first and taken back if the list refuses, so index and list agree either way.
  index_.insert(object);
  if (!list_.append(object)) {
    index_.erase(object);
    return false;
  }
  count_ = list_.getCount();
  noteChange();
  return true;
}

// Call this after the list removal, because the count is read from the list.
void GSelectionList::forget(const CmObject* object) {
  // An object is in the list at most once, so the index follows every removal.
  index_.erase(object);
  count_ = list_.getCount();
  noteChange();
}

bool GSelectionList::removeAtIterator(CmIterator& iterator) {
  // Read before the removal, while the iterator still stands on the object.
  CmObject* object = iterator.current();
  if (!list_.removeAtIterator(iterator)) return false;
  forget(object);
  return true;
}

bool GSelectionList::remove(CmObject* object) {
  if (!object || !index_.count(object) || !list_.remove(object)) return false;
  forget(object);
  return true;
}

bool GSelectionList::removeAt(int index) {
  CmObject* object = list_.at(index);
  if (!object || !list_.removeAt(index)) return false;
  forget(object);
  return true;
}

void GSelectionList::removeAll() {
  list_.removeAll();
  index_.clear();
  count_ = 0;
  noteChange();
}

bool GSelectionList::contains(const CmObject* object) const { return object && index_.count(object) != 0; }
