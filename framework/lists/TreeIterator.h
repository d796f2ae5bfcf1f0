// GTreeIterator: a depth-first walk over a GTree, forward or backward, with filters.
#pragma once

#include <cstdint>
#include <vector>

class GTree;
class GTreeEntry;

class GTreeIterator {
 public:
  enum Options : uint32_t {
    kFoldersOnly = 0x02,
    kWithData = 0x04,
    kDescend = 0x08,
    kExpandedOnly = 0x10,
    kAskInformer = 0x20,
  };
  // Whole tree from the root.
  GTreeIterator(const GTree* tree, uint32_t options);
  // The entry's descendants (not the entry itself).
  GTreeIterator(const GTree* tree, GTreeEntry* entry, uint32_t options);

  void first();
  void last();
  // Return the current entry, then move.
  GTreeEntry* next();
  GTreeEntry* previous();
  bool done() const { return current_ == nullptr; }
  GTreeEntry* current() const { return current_; }
  int depth() const { return int(stack_.size()); }

 private:
  bool acceptable(GTreeEntry* entry) const;
  bool canDescend(GTreeEntry* entry) const;
  void stepForward();
  void stepBackward();
  // Down to the deepest last descendant, pushing each parent.
  void descendToLast();

  GTreeEntry* current_ = nullptr;
  const GTree* tree_;
  uint32_t options_;
  std::vector<GTreeEntry*> stack_;
  GTreeEntry* start_ = nullptr;
  bool childrenOnly_;
};
