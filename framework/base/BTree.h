// CmBTree: an ordered container of element pointers sorted by compare, with a configurable
// order (most children per node, at least 3), duplicates (a new element goes after its equals),
// in-order iteration and removal with rebalancing.
#pragma once

#include "framework/base/Container.h"

class CmBTree : public CmContainer {
  CM_CLASS(CmBTree, CmContainer)
 public:
  struct Node {
    int32_t keyCount;
    Node* parent;
    CmObject** keys;   // order slots: one more than a node keeps, used while it overflows
    Node** children;   // order + 1 slots, all null in a leaf
  };

  explicit CmBTree(int order = 3);
  CmBTree(const CmBTree& other);
  explicit CmBTree(const CmContainer& other);
  CmBTree& operator=(const CmBTree& other);
  ~CmBTree() override;
  CmObject* clone() const override { return new CmBTree(*this); }

  // Null elements are refused: every search asks the element's compare.
  bool add(CmObject* element) override;
  bool removeAtIterator(CmIterator& iterator) override;  // by identity on its search path
  bool remove(CmObject* element) override;  // the first key on the path that compares equal
  bool removeAt(int index) override;
  void removeAll() override;
  // These use object->compare(key) == 0 as equality.
  CmObject* findEqual(const CmObject* object) const override;
  bool containsEqual(const CmObject* object) const override;
  int countEqual(const CmObject* object) const override;
  CmIterator* newIterator() const override;

  int getOrder() const { return order_; }
  int getHeight() const;
  Node* getRoot() const { return root_; }
  // The fewest keys a node other than the root keeps: ceil(order / 2) - 1.
  int minKeys() const { return (order_ + 1) / 2 - 1; }
  // Checks order, parent links, key counts, leaf depth and the count; for tests and tools.
  bool checkInvariants() const;

 private:
  Node* newNode();
  void freeNode(Node* node);
  void freeSubtree(Node* node, bool releaseKeys);
  static int position(const Node* node, const CmObject* element);
  static int equalIndex(const Node* node, const CmObject* element);
  static int identityIndex(const Node* node, const CmObject* element);
  static int childIndex(const Node* node, const Node* child);
  static void insertKey(Node* node, int at, CmObject* key, Node* child, int side);
  static bool removeKey(Node* node, int at, int side);
  Node* findLeaf(const CmObject* element) const;
  Node* findNodeEqual(const CmObject* element) const;
  Node* findNodeIdentical(const CmObject* element) const;
  bool removeKeyAt(Node* node, int index);

  int32_t order_;
  Node* root_ = nullptr;
};
