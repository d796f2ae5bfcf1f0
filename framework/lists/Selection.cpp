/*
 * Keeps a tree's selected entries in a list of borrowed pointers and presents them to callers as
 * the data objects behind those entries. A successful add or removal first changes the list, then
 * copies its size into count_, then calls noteChange, so the count is already right when the
 * notice goes out. Iteration wraps the list's own iterator and passes each element through
 * itemFor.
 */
#include "framework/lists/Selection.h"

#include <memory>
#include <new>

#include "framework/base/Dependencies.h"
#include "framework/base/MetaClass.h"
#include "framework/lists/Tree.h"
#include "framework/lists/TreeInformer.h"

CM_REGISTER_CLASS(GTreeSelection, GSelection, 0);

// A selection's plain iterator may yield data objects, so callers that need the entries themselves
// have to ask for the other iterator.
CmIterator* newEntryIteratorOf(CmContainer& container) {
  return container.isKindOf("GSelection") ? static_cast<GSelection&>(container).newEntryIterator()
                                          : container.newIterator();
}

namespace {

// The tree selection's iterator: an iterator over the entry list that yields items.
class GTreeSelectionIterator : public CmIterator {
 public:
  GTreeSelectionIterator(const GTreeSelection& selection, CmIterator* inner)
      : selection_(selection), inner_(inner) {}
  bool isDone() const override { return !inner_ || inner_->isDone(); }
  CmObject* next() override {
    // The item is read before the step, because afterwards current() belongs to the neighbouring
    // position.
    CmObject* item = current();
    if (inner_) inner_->next();
    return item;
  }
  CmObject* previous() override {
    CmObject* item = current();
    if (inner_) inner_->previous();
    return item;
  }
  CmObject* current() const override {
    return inner_ ? selection_.itemFor(inner_->current()) : nullptr;
  }
  void first() override {
    if (inner_) inner_->first();
  }
  void last() override {
    if (inner_) inner_->last();
  }
  CmIterator* inner() const { return inner_.get(); }

 private:
  const GTreeSelection& selection_;
  std::unique_ptr<CmIterator> inner_;
};

}  // namespace

// Copies the pointers, not the entries, and sets the count directly, so no notice is sent.
GTreeSelection::GTreeSelection(const GTreeSelection& other) : GSelection(other) {
  entries_.appendAll(other.entries_);
  count_ = entries_.getCount();
}

// Tries the informer's object first, then the entry's data, then the entry itself; null stays
// null. The static cast relies on add having let in nothing but GTreeEntry objects.
CmObject* GTreeSelection::itemFor(CmObject* object) const {
  auto* entry = static_cast<GTreeEntry*>(object);
  if (!entry || !entry->getData()) return entry;
  auto* viewer = dynamic_cast<GTreeViewerBase*>(getViewer());
  if (viewer && viewer->getInformer())
    if (CmObject* mapped = viewer->getInformer()->objectForSelection(entry->getData())) return mapped;
  return entry->getData();
}

bool GTreeSelection::add(CmObject* object) {
  auto* entry = dynamic_cast<GTreeEntry*>(object);
  if (!entry) return false;
  // With notices off this linear search is skipped.
  if (isNotifying() && entries_.contains(entry)) return false;
  if (!entries_.append(entry)) return false;
  count_ = entries_.getCount();
  noteChange();
  return true;
}

bool GTreeSelection::remove(CmObject* object) {
  if (!entries_.remove(object)) return false;
  count_ = entries_.getCount();
  noteChange();
  return true;
}

bool GTreeSelection::removeAtIterator(CmIterator& iterator) {
  // The list can remove only at its own iterator, so the wrapper is peeled off; one from
  // newEntryIterator is passed on as it is.
  auto* own = dynamic_cast<GTreeSelectionIterator*>(&iterator);
  CmIterator* inner = own ? own->inner() : &iterator;
  if (!inner || !entries_.removeAtIterator(*inner)) return false;
  count_ = entries_.getCount();
  noteChange();
  return true;
}

bool GTreeSelection::removeAt(int index) {
  if (!entries_.removeAt(index)) return false;
  count_ = entries_.getCount();
  noteChange();
  return true;
}

void GTreeSelection::removeAll() {
  // Emptying an empty selection sends no notice.
  if (count_ <= 0) return;
  entries_.removeAll();
  count_ = 0;
  noteChange();
}

bool GTreeSelection::contains(const CmObject* object) const {
  if (!object) return false;
  for (CmLinkedListNode* n = entries_.getHead(); n; n = n->next)
    if (n->element == object || static_cast<GTreeEntry*>(n->element)->getData() == object) return true;
  return false;
}

CmIterator* GTreeSelection::newIterator() const {
  return new (std::nothrow) GTreeSelectionIterator(*this, entries_.newIterator());
}
