/*
 * Walks a tree in pre-order, a parent before its children, and keeps the entered parents on
 * stack_, so the stack's size is the depth. A walk starts either at the root itself or at an
 * entry's first child, and then that entry is not returned. Both directions use the same stack, so
 * next() and previous() can be mixed until the walk runs off an end; after that, only first() or
 * last() restarts it.
 */
#include "framework/lists/TreeIterator.h"

#include "framework/lists/Tree.h"
#include "framework/lists/TreeInformer.h"

GTreeIterator::GTreeIterator(const GTree* tree, uint32_t options)
    : tree_(tree), options_(options), start_(tree ? tree->getRoot() : nullptr), childrenOnly_(false) {
  first();
}

GTreeIterator::GTreeIterator(const GTree* tree, GTreeEntry* entry, uint32_t options)
    : tree_(tree), options_(options), start_(entry), childrenOnly_(true) {
  first();
}

bool GTreeIterator::acceptable(GTreeEntry* entry) const {
  if ((options_ & kFoldersOnly) && !entry->hasFlag(GTreeEntry::kFolder)) return false;
  if ((options_ & kWithData) && !entry->getData()) return false;
  if (options_ & kAskInformer) {
    GTreeInformer* informer = tree_ ? tree_->getInformer() : nullptr;
    if (informer && !informer->isEntryVisible(entry)) return false;
  }
  return true;
}

// Without kAskInformer a filtered-out entry is still entered, so a kWithData walk can find data
// below an entry that has none. With kAskInformer a rejected entry hides its whole subtree,
// whichever filter rejected it.
bool GTreeIterator::canDescend(GTreeEntry* entry) const {
  return (options_ & kDescend) && entry->hasChildren() &&
         (!(options_ & kExpandedOnly) || entry->isExpanded()) &&
         (!(options_ & kAskInformer) || acceptable(entry));
}

void GTreeIterator::first() {
  stack_.clear();
  current_ = !start_ ? nullptr : childrenOnly_ ? start_->firstChild() : start_;
  while (current_ && !acceptable(current_)) stepForward();
}

void GTreeIterator::last() {
  stack_.clear();
  current_ = !start_ ? nullptr : childrenOnly_ ? start_->lastChild() : start_;
  if (current_) descendToLast();
  while (current_ && !acceptable(current_)) stepBackward();
}

void GTreeIterator::descendToLast() {
  while (canDescend(current_)) {
    stack_.push_back(current_);
    current_ = current_->lastChild();
  }
}

void GTreeIterator::stepForward() {
  GTreeEntry* e = current_;
  if (canDescend(e)) {
    stack_.push_back(e);
    current_ = e->firstChild();
    return;
  }
  // Climbs until some parent has a next sibling. An empty stack ends the walk, so a children-only
  // walk does not climb to the siblings of its start entry.
  for (;;) {
    if (GTreeEntry* sibling = e->nextSibling()) {
      // The start entry of a whole-tree walk is the root, which has no siblings.
      current_ = (!childrenOnly_ && e == start_) ? nullptr : sibling;
      return;
    }
    if (stack_.empty()) {
      current_ = nullptr;
      return;
    }
    e = stack_.back();
    stack_.pop_back();
  }
}

// Exact reverse of stepForward(): with kDescend and siblings A (holding A1 and A2) and B, B goes
// to A and down to A2, then A1, then back to A from the stack.
void GTreeIterator::stepBackward() {
  GTreeEntry* e = current_;
  GTreeEntry* sibling = (!childrenOnly_ && e == start_) ? nullptr : e->previousSibling();
  if (sibling) {
    current_ = sibling;
    if (sibling != start_) descendToLast();
    return;
  }
  if (stack_.empty()) {
    current_ = nullptr;
    return;
  }
  current_ = stack_.back();
  stack_.pop_back();
}

GTreeEntry* GTreeIterator::next() {
  GTreeEntry* result = current_;
  if (current_) {
    do stepForward();
    while (current_ && !acceptable(current_));
  }
  return result;
}

GTreeEntry* GTreeIterator::previous() {
  GTreeEntry* result = current_;
  if (current_) {
    do stepBackward();
    while (current_ && !acceptable(current_));
  }
  return result;
}
