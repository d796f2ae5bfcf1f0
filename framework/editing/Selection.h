// GSelection: the objects selected in an editing view; the view is a dependant of its selection
// and hears update (selection, 1) once deferred changes are delivered. GSelectionList: a
// selection kept in a doubly linked list (no references held on the objects).
#pragma once

#include <cstdint>
#include <unordered_set>

#include "framework/base/Container.h"
#include "framework/base/Lists.h"

class UView;

class GSelection : public CmContainer {
  CM_CLASS(GSelection, CmContainer)
 public:
  static constexpr uint32_t kNotifying = 0x1;

  // Notices on; the viewer (when given) becomes a dependant.
  explicit GSelection(UView* viewer = nullptr);
  // The count, viewer and flags are copied; the copy does not notify the viewer.
  GSelection(const GSelection& other);
  ~GSelection() override;

  // The selected items as they are kept (a tree selection: its entries).
  virtual CmIterator* newEntryIterator() const { return newIterator(); }
  virtual int isTreeSelection() const = 0;
  // Turning notices on announces a change at once.
  virtual void setNotifying(bool on);
  // Kind bits that tools and views compare with the kinds they work on.
  virtual int getKind() const = 0;
  // Called when a tool change makes the selection unsuitable; does nothing here.
  virtual void reset() {}

  bool isNotifying() const { return (flags_ & kNotifying) != 0; }
  UView* getViewer() const { return viewer_; }

 protected:
  // A deferred change (hint 1) while notices are on.
  void noteChange() {
    if (isNotifying()) deferChanged(1);
  }

 private:
  UView* viewer_;  // not referenced
  uint32_t flags_ = kNotifying;
  bool registered_ = false;
};

class GSelectionList : public GSelection {
  CM_CLASS(GSelectionList, GSelection)
 public:
  GSelectionList() : GSelection(nullptr) {}
  explicit GSelectionList(UView* viewer) : GSelection(viewer) {}
  // The same object pointers; the copy does not notify the viewer.
  GSelectionList(const GSelectionList& other);
  CmObject* clone() const override { return new GSelectionList(*this); }

  int isTreeSelection() const override { return 0; }
  int getKind() const override { return 1; }

  // An object already selected (or null) is refused.
  bool add(CmObject* object) override;
  bool removeAtIterator(CmIterator& iterator) override;
  bool remove(CmObject* object) override;
  bool removeAt(int index) override;
  void removeAll() override;
  bool contains(const CmObject* object) const override;
  CmObject* at(int index) const override { return list_.at(index); }
  // Caller deletes.
  CmIterator* newIterator() const override { return list_.newIterator(); }

  const CmDLinkedList& getList() const { return list_; }

 private:
  void forget(const CmObject* object);

  CmDLinkedList list_;                        // mode 0: holds no references
  std::unordered_set<const CmObject*> index_;  // the list's members, for constant-time tests
};
