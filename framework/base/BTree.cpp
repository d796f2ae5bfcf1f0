/*
 * Keeps element pointers sorted by compare in a B-tree that admits equal elements. position()
 * steers the searches. Insertion fills a leaf and splits overfull nodes upward; removal empties a
 * leaf slot and refills short nodes from a sibling, also upward, so all leaves stay at one depth.
 * Both climb by the parent links, which insertKey() and the split code keep current. The iterator
 * holds a raw node pointer into the same tree, so it must be restarted after the tree changes.
 */
#include "framework/base/BTree.h"

#include <cstring>
#include <new>

#include "framework/base/MetaClass.h"

CM_REGISTER_CLASS(CmBTree, CmContainer, 0);

namespace {

// Once the walk is over, in either direction, node_ stays null until first() or last() is called.
class BTreeIterator : public CmIterator {
 public:
  using Node = CmBTree::Node;
  explicit BTreeIterator(const CmBTree* tree) : tree_(tree) { first(); }

  bool isDone() const override { return node_ == nullptr; }
  CmObject* current() const override { return node_ ? node_->keys[index_] : nullptr; }

  void first() override {
    node_ = tree_->getRoot();
    index_ = 0;
    if (!node_) return;
    while (node_->children[0]) node_ = node_->children[0];
    if (node_->keyCount == 0) node_ = nullptr;
  }

  void last() override {
    node_ = tree_->getRoot();
    if (!node_) return;
    while (node_->children[node_->keyCount]) node_ = node_->children[node_->keyCount];
    index_ = node_->keyCount - 1;
    if (index_ < 0) node_ = nullptr;
  }

  // Returns the current key, then moves on: to the leftmost key below the right child if there is
  // one, else to the next slot, else up through climb().
  CmObject* next() override {
    if (!node_) return nullptr;
    CmObject* key = node_->keys[index_];
    if (Node* child = node_->children[index_ + 1]) {
      while (child->children[0]) child = child->children[0];
      node_ = child;
      index_ = 0;
    } else if (index_ < node_->keyCount - 1) {
      ++index_;
    } else {
      climb(true);
    }
    return key;
  }

  CmObject* previous() override {
    if (!node_) return nullptr;
    CmObject* key = node_->keys[index_];
    if (Node* child = node_->children[index_]) {
      while (child->children[child->keyCount]) child = child->children[child->keyCount];
      node_ = child;
      index_ = child->keyCount - 1;
    } else if (index_ > 0) {
      --index_;
    } else {
      climb(false);
    }
    return key;
  }

 private:
  // Up to the first ancestor with a key after (or before) the subtree just finished.
  void climb(bool forward) {
    // With leaves 10 and 30 under a root of 20, going forward from 10 finds child 0, so key 0 of
    // the root is next; from 30 it finds child 1, past the last key, and the walk ends.
    Node* child = node_;
    for (Node* parent = child->parent; parent; child = parent, parent = parent->parent) {
      int i = 0;
      while (i <= parent->keyCount && parent->children[i] != child) ++i;
      if (forward && i < parent->keyCount) {
        node_ = parent;
        index_ = i;
        return;
      }
      if (!forward && i > 0 && i <= parent->keyCount) {
        node_ = parent;
        index_ = i - 1;
        return;
      }
    }
    node_ = nullptr;
  }

  const CmBTree* tree_;
  Node* node_ = nullptr;
  int index_ = 0;
};

}  // namespace

// At order 2, minKeys() would be 0 and a split would leave its right node without keys.
CmBTree::CmBTree(int order) : order_(order < 3 ? 3 : order) {}

CmBTree::CmBTree(const CmBTree& other) : CmContainer(other), order_(other.order_) {
  copyFrom(other);
}

CmBTree::CmBTree(const CmContainer& other) : order_(3) { copyFrom(other); }

CmBTree& CmBTree::operator=(const CmBTree& other) {
  // removeAll() would empty the source of a self-assignment. order_ may change only while the tree
  // is empty, because it sizes the arrays of each node.
  if (&other != this) {
    removeAll();
    order_ = other.order_;
    copyFrom(other);
  }
  return *this;
}

CmBTree::~CmBTree() { removeAll(); }

CmIterator* CmBTree::newIterator() const { return new (std::nothrow) BTreeIterator(this); }

CmBTree::Node* CmBTree::newNode() {
  Node* node = new (std::nothrow) Node{0, nullptr, nullptr, nullptr};
  if (!node) return nullptr;
  node->keys = new (std::nothrow) CmObject*[size_t(order_)]();
  node->children = new (std::nothrow) Node*[size_t(order_) + 1]();
  if (!node->keys || !node->children) {
    freeNode(node);
    return nullptr;
  }
  return node;
}

void CmBTree::freeNode(Node* node) {
  delete[] node->keys;
  delete[] node->children;
  delete node;
}

void CmBTree::freeSubtree(Node* node, bool releaseKeys) {
  if (!node) return;
  for (int i = 0; i <= node->keyCount; ++i) freeSubtree(node->children[i], releaseKeys);
  if (releaseKeys)
    for (int i = 0; i < node->keyCount; ++i) releaseElement(node->keys[i]);
  freeNode(node);
}

// Counts the keys not greater than element: the slot for a new key and the child to search next.
// In 10, 20, 20, 30 the element 20 gets 3, after its equals. Callers rule out null, since -1 is no
// valid child index.
int CmBTree::position(const Node* node, const CmObject* element) {
  if (!element) return -1;
  int n = node->keyCount;
  if (n == 0 || element->compare(node->keys[0]) < 0) return 0;
  if (element->compare(node->keys[n - 1]) >= 0) return n;
  for (int i = n - 2; i >= 0; --i)
    if (element->compare(node->keys[i]) >= 0) return i + 1;
  return 0;
}

int CmBTree::equalIndex(const Node* node, const CmObject* element) {
  for (int i = 0; i < node->keyCount; ++i)
    if (element->compare(node->keys[i]) == 0) return i;
  return -1;
}

int CmBTree::identityIndex(const Node* node, const CmObject* element) {
  for (int i = 0; i < node->keyCount; ++i)
    if (node->keys[i] == element) return i;
  return -1;
}

int CmBTree::childIndex(const Node* node, const Node* child) {
  for (int i = 0; i <= node->keyCount; ++i)
    if (node->children[i] == child) return i;
  return -1;
}

// Side 1 puts child to the right of the new key, side 0 to the left. The node may briefly hold
// order_ keys and order_ + 1 children, which is what its arrays have room for; add() then splits
// it.
void CmBTree::insertKey(Node* node, int at, CmObject* key, Node* child, int side) {
  int n = node->keyCount;
  std::memmove(node->keys + at + 1, node->keys + at, sizeof(CmObject*) * size_t(n - at));
  node->keys[at] = key;
  int slot = side ? at + 1 : at;
  std::memmove(node->children + slot + 1, node->children + slot, sizeof(Node*) * size_t(n + 1 - slot));
  node->children[slot] = child;
  if (child) child->parent = node;
  node->keyCount = n + 1;
}

// Only unlinks the key and the child on the given side; the caller has already moved or released
// them.
bool CmBTree::removeKey(Node* node, int at, int side) {
  int n = node->keyCount;
  if (at < 0 || at >= n) return false;
  std::memmove(node->keys + at, node->keys + at + 1, sizeof(CmObject*) * size_t(n - at - 1));
  node->keys[n - 1] = nullptr;
  int slot = side ? at + 1 : at;
  std::memmove(node->children + slot, node->children + slot + 1, sizeof(Node*) * size_t(n - slot));
  node->children[n] = nullptr;
  node->keyCount = n - 1;
  return true;
}

CmBTree::Node* CmBTree::findLeaf(const CmObject* element) const {
  Node* node = root_;
  while (node) {
    Node* child = node->children[position(node, element)];
    if (!child) return node;
    node = child;
  }
  return nullptr;
}

// If a node has no equal key, any equals lie below the one child that position() picks, so a
// single path is enough.
CmBTree::Node* CmBTree::findNodeEqual(const CmObject* element) const {
  for (Node* node = root_; node; node = node->children[position(node, element)])
    if (equalIndex(node, element) >= 0) return node;
  return nullptr;
}

CmBTree::Node* CmBTree::findNodeIdentical(const CmObject* element) const {
  for (Node* node = root_; node; node = node->children[position(node, element)])
    if (identityIndex(node, element) >= 0) return node;
  return nullptr;
}

bool CmBTree::add(CmObject* element) {
  if (!element) return false;
  Node* p = findLeaf(element);
  // Every node the insertion may need is allocated first, so a failure changes nothing.
  int needed = 0;
  Node* n = p;
  // Each full node on the way up will split and needs one new node; the first node with room ends
  // the chain. Passing the root means that it splits too, or that the tree is empty.
  while (n && n->keyCount >= order_ - 1) {
    ++needed;
    n = n->parent;
  }
  if (!n) ++needed;  // a new root
  Node* spare[64];
  for (int i = 0; i < needed; ++i) {
    spare[i] = newNode();
    if (!spare[i]) {
      while (i > 0) freeNode(spare[--i]);
      return false;
    }
  }
  int used = 0;
  CmObject* key = element;
  Node* right = nullptr;
  Node* split = nullptr;
  while (p) {
    // A separator goes right after the node it came from: with equal keys, the search position
    // of the separator can lie further right.
    insertKey(p, split ? childIndex(p, split) : position(p, key), key, right, 1);
    if (p->keyCount <= order_ - 1) break;
    Node* sibling = spare[used++];
    // At order 3 the third key overflows the node: m is 1, so key 0 stays, key 1 goes up as
    // separator and key 2 goes to the sibling. At order 4 the halves keep 2 and 1 keys.
    int m = p->keyCount / 2;
    CmObject* separator = p->keys[m];
    int moved = p->keyCount - m - 1;
    for (int i = 0; i < moved; ++i) {
      sibling->keys[i] = p->keys[m + 1 + i];
      p->keys[m + 1 + i] = nullptr;
    }
    // Children outnumber keys by one, and each moved child must learn its new parent, since later
    // splits climb by that link.
    for (int i = 0; i <= moved; ++i) {
      sibling->children[i] = p->children[m + 1 + i];
      p->children[m + 1 + i] = nullptr;
      if (sibling->children[i]) sibling->children[i]->parent = sibling;
    }
    sibling->keyCount = moved;
    sibling->parent = p->parent;
    p->keys[m] = nullptr;
    p->keyCount = m;
    key = separator;
    right = sibling;
    if (!p->parent) {
      Node* root = spare[used++];
      root->keys[0] = key;
      root->children[0] = p;
      root->children[1] = right;
      root->keyCount = 1;
      p->parent = right->parent = root;
      root_ = root;
      break;
    }
    split = p;
    p = p->parent;
  }
  if (!root_) {
    Node* root = spare[used++];
    root->keys[0] = element;
    root->keyCount = 1;
    root_ = root;
  }
  while (used < needed) freeNode(spare[--needed]);
  retainElement(element);
  ++count_;
  return true;
}

bool CmBTree::removeKeyAt(Node* p, int i) {
  releaseElement(p->keys[i]);
  --count_;
  // An inner key separates two children, so its place is filled by its successor, the first key of
  // the leftmost leaf below its right child; the gap then lies in that leaf.
  if (p->children[0]) {
    Node* leaf = p->children[i + 1];
    while (leaf->children[0]) leaf = leaf->children[0];
    p->keys[i] = leaf->keys[0];
    p = leaf;
    i = 0;
  }
  removeKey(p, i, 0);
  const int low = minKeys();
  while (p->parent && p->keyCount < low) {
    Node* parent = p->parent;
    int j = childIndex(parent, p);
    if (j < 0) return false;
    if (j < parent->keyCount) {
      Node* s = parent->children[j + 1];
      // Borrowing turns through the parent: the separator comes down to p, the sibling's first key
      // replaces it, and the sibling's first child moves over. The parent keeps its key count, so
      // the loop can stop.
      if (s->keyCount > low) {
        insertKey(p, p->keyCount, parent->keys[j], s->children[0], 1);
        parent->keys[j] = s->keys[0];
        removeKey(s, 0, 0);
        return true;
      }
      // Merging joins low - 1 keys, the separator and low keys, which fits in order_ - 1: at order
      // 5 that is 1 + 1 + 2 = 4. The parent loses a key and is checked next.
      insertKey(p, p->keyCount, parent->keys[j], s->children[0], 1);
      for (int k = 0; k < s->keyCount; ++k) insertKey(p, p->keyCount, s->keys[k], s->children[k + 1], 1);
      freeNode(s);
      removeKey(parent, j, 1);
    } else {
      Node* s = parent->children[j - 1];
      if (s->keyCount > low) {
        insertKey(p, 0, parent->keys[j - 1], s->children[s->keyCount], 0);
        parent->keys[j - 1] = s->keys[s->keyCount - 1];
        removeKey(s, s->keyCount - 1, 1);
        return true;
      }
      insertKey(s, s->keyCount, parent->keys[j - 1], p->children[0], 1);
      for (int k = 0; k < p->keyCount; ++k) insertKey(s, s->keyCount, p->keys[k], p->children[k + 1], 1);
      freeNode(p);
      removeKey(parent, j - 1, 1);
    }
    p = parent;
  }
  // A merge can take the root's last key; its one remaining child becomes the root. At order 3
  // with root 20 over 10 and 30, removing 20 lifts 30 into the root, empties that leaf and merges
  // 10 and 30 into one node. An emptied leaf root leaves root_ null.
  if (p->keyCount == 0 && p == root_) {
    root_ = p->children[0];
    if (root_) root_->parent = nullptr;
    freeNode(p);
  }
  return true;
}

bool CmBTree::remove(CmObject* element) {
  if (!element) return false;
  Node* node = findNodeEqual(element);
  return node ? removeKeyAt(node, equalIndex(node, element)) : false;
}

bool CmBTree::removeAtIterator(CmIterator& iterator) {
  CmObject* element = iterator.current();
  Node* node = element ? findNodeIdentical(element) : nullptr;
  return node ? removeKeyAt(node, identityIndex(node, element)) : false;
}

bool CmBTree::removeAt(int index) {
  CmObject* element = at(index);
  Node* node = element ? findNodeIdentical(element) : nullptr;
  return node ? removeKeyAt(node, identityIndex(node, element)) : false;
}

void CmBTree::removeAll() {
  // The tree is detached first, so code that runs while elements are released finds it empty.
  Node* root = root_;
  root_ = nullptr;
  count_ = 0;
  freeSubtree(root, true);
}

CmObject* CmBTree::findEqual(const CmObject* object) const {
  if (!object) return nullptr;
  Node* node = findNodeEqual(object);
  return node ? node->keys[equalIndex(node, object)] : nullptr;
}

bool CmBTree::containsEqual(const CmObject* object) const {
  return CmBTree::findEqual(object) != nullptr;
}

int CmBTree::countEqual(const CmObject* object) const {
  if (!object) return 0;
  int n = 0;
  BTreeIterator it(this);
  while (!it.isDone()) n += object->compare(it.next()) == 0 ? 1 : 0;
  return n;
}

int CmBTree::getHeight() const {
  int height = 0;
  for (Node* node = root_; node; node = node->children[0]) ++height;
  return height;
}

bool CmBTree::checkInvariants() const {
  if (!root_) return count_ == 0;
  if (root_->parent || root_->keyCount < 1) return false;
  int total = 0;
  int leafDepth = -1;
  struct Walk {
    const CmBTree* tree;
    int* total;
    int* leafDepth;
    // The first leaf reached sets leafDepth and the others must match it. Equal keys may lie on
    // either side of a separator, so only a strict inversion fails.
    bool run(const Node* node, int depth) const {
      if (node->keyCount > tree->order_ - 1) return false;
      if (node != tree->root_ && node->keyCount < tree->minKeys()) return false;
      for (int i = 0; i + 1 < node->keyCount; ++i)
        if (node->keys[i]->compare(node->keys[i + 1]) > 0) return false;
      *total += node->keyCount;
      if (!node->children[0]) {
        for (int i = 0; i <= node->keyCount; ++i)
          if (node->children[i]) return false;
        if (*leafDepth < 0) *leafDepth = depth;
        return *leafDepth == depth;
      }
      for (int i = 0; i <= node->keyCount; ++i) {
        const Node* child = node->children[i];
        if (!child || child->parent != node) return false;
        if (i > 0 && child->keys[0]->compare(node->keys[i - 1]) < 0) return false;
        if (i < node->keyCount && child->keys[child->keyCount - 1]->compare(node->keys[i]) > 0)
          return false;
        if (!run(child, depth + 1)) return false;
      }
      return true;
    }
  };
  Walk walk{this, &total, &leafDepth};
  return walk.run(root_, 0) && total == count_;
}
