// GSelection: a container that knows its viewer and tells it about changes (the viewer is a
// dependant of the selection and hears update (selection, 1) once deferred changes are
// delivered). GTreeSelection: the selected entries of a tree viewer; its iterator hands out
// the entries' data objects.
#pragma once

#include <cstdint>

#include "framework/base/Container.h"
#include "framework/base/Lists.h"

class UView;

class GSelection : public CmContainer {
  CM_CLASS(GSelection, CmContainer)
 public:
  static constexpr uint32_t kNotifying = 0x1;

  // Notices on; the viewer (when given) becomes a dependant.
  explicit GSelection(UView* viewer = nullptr);
  // The viewer and flags are copied; the copy does not notify the viewer.
  GSelection(const GSelection& other);
  ~GSelection() override;

  // The selected items as they are kept (a tree selection: its entries).
  virtual CmIterator* newEntryIterator() const { return newIterator(); }
  virtual int isTreeSelection() const = 0;
  // Turning notices on announces a change at once.
  virtual void setNotifying(bool on);

  bool isNotifying() const { return (flags_ & kNotifying) != 0; }
  UView* getViewer() const { return viewer_; }

 protected:
  void noteChange() {
    if (isNotifying()) deferChanged(1);
  }

 private:
  UView* viewer_;  // not referenced
  uint32_t flags_ = kNotifying;
  bool registered_ = false;
};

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
