// GTreeSelection: the selected entries of a tree viewer; its iterator hands out the entries'
// data objects.
#pragma once

#include <cstdint>

#include "framework/base/Lists.h"
#include "framework/editing/Selection.h"

// A selection's entries, the elements of any other container (caller deletes; may be null).
CmIterator* newEntryIteratorOf(CmContainer& container);

class GTreeSelection : public GSelection {
  CM_CLASS(GTreeSelection, GSelection)
 public:
  GTreeSelection() : GSelection(nullptr) {}
  explicit GTreeSelection(UView* viewer) : GSelection(viewer) {}
  GTreeSelection(const GTreeSelection& other);
  CmObject* clone() const override { return new GTreeSelection(*this); }

  CmIterator* newEntryIterator() const override { return entries_.newIterator(); }
  int isTreeSelection() const override { return 1; }
  int getKind() const override { return 0; }

  // Entries only; with notices on an entry already selected is refused.
  bool add(CmObject* entry) override;
  bool remove(CmObject* entry) override;
  bool removeAtIterator(CmIterator& iterator) override;
  bool removeAt(int index) override;
  void removeAll() override;
  // An entry, or the data object of one.
  bool contains(const CmObject* object) const override;
  CmObject* at(int index) const override { return entries_.at(index); }
  // Yields the data objects (or what the informer makes of them); entries without one
  // themselves.
  CmIterator* newIterator() const override;

  const CmLinkedList& getEntries() const { return entries_; }
  // What the iterator yields for an entry.
  CmObject* itemFor(CmObject* entry) const;

 private:
  CmLinkedList entries_;  // not owning
};
