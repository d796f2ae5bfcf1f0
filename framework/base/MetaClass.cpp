#include "framework/base/MetaClass.h"

#include <cstring>
#include <mutex>
#include <new>
#include <type_traits>

#include "framework/base/Object.h"

namespace {

CmClassRegistry* gRegistry = nullptr;

int compareNames(const char* a, const char* b) {
  // Byte-wise as unsigned characters.
  return std::strcmp(a, b);
}

}  // namespace

bool CmMetaClass::isNamed(const char* name) const {
  return name && compareNames(className_, name) == 0;
}

bool CmMetaClass::isKindOf(const char* name) const {
  for (const CmMetaClass* m = this; m; m = m->parent_)
    if (m->isNamed(name)) return true;
  return false;
}

CmObject* CmMetaClass::createInstance() const {
  CmCreateFunction create = getCreateFunction();
  return create ? create() : nullptr;
}

// The registry's tree: a B-tree of order 3 (one or two keys per node, up to three children).
// A 2-3 tree of n keys is at most log2(n + 1) high: 64 covers any count.
constexpr int kMaxNodesPerInsertion = 64;

struct CmClassRegistry::Node {
  static constexpr int kOrder = 3;
  int keyCount = 0;
  Node* parent = nullptr;
  const CmMetaClass* keys[kOrder] = {};  // one spare slot while a node splits
  Node* children[kOrder + 1] = {};
  bool isLeaf() const { return children[0] == nullptr; }
};

CmClassRegistry* CmClassRegistry::instance() { return gRegistry; }

CmClassRegistry* CmClassRegistry::ensure() {
  if (!gRegistry) gRegistry = new (std::nothrow) CmClassRegistry;
  return gRegistry;
}

bool CmClassRegistry::registerClasses(std::initializer_list<CmMetaClass*> records) {
  // Serialises registration calls of several threads; lookups still take no lock.
  static std::mutex lock;
  std::lock_guard<std::mutex> guard(lock);
  CmClassRegistry* registry = ensure();
  if (!registry) return false;
  bool complete = true;
  for (CmMetaClass* record : records) {
    if (!record || registry->holds(record)) continue;
    if (!registry->add(record)) {
      complete = false;
      continue;
    }
    if (record->aliasTarget_) record->aliasTarget_->storedName_ = record->className_;
  }
  return complete;
}

CmClassRegistry::CmClassRegistry() = default;

CmClassRegistry::~CmClassRegistry() {
  if (gRegistry == this) gRegistry = nullptr;
  removeAll();
}

void* CmClassRegistry::allocateNode(size_t size) { return ::operator new(size, std::nothrow); }

void CmClassRegistry::freeNode(void* node) { ::operator delete(node); }

bool CmClassRegistry::add(const CmMetaClass* record) {
  if (!record || !record->getName()) return false;
  const char* name = record->getName();
  // Descend to a leaf; equal names go to the right.
  Node* node = root_;
  int pos = 0;
  while (node) {
    pos = 0;
    while (pos < node->keyCount && compareNames(node->keys[pos]->getName(), name) <= 0) ++pos;
    if (node->isLeaf()) break;
    node = node->children[pos];
  }
  // Every node the insertion needs is allocated first, so a failure changes nothing: one per
  // full node on the way up, and a new root when the splits reach it (or the tree is empty).
  int needed = 1;
  if (node) {
    Node* full = node;
    for (needed = 0; full && full->keyCount == Node::kOrder - 1; full = full->parent) ++needed;
    if (!full) ++needed;
  }
  static_assert(std::is_trivially_destructible<Node>::value, "freeNode runs no destructor");
  Node* spare[kMaxNodesPerInsertion] = {};
  for (int i = 0; i < needed; ++i) {
    void* memory = allocateNode(sizeof(Node));
    if (!memory) {
      for (int j = 0; j < i; ++j) freeNode(spare[j]);
      return false;
    }
    spare[i] = new (memory) Node;
  }
  int used = 0;

  if (!node) {
    root_ = spare[used++];
    root_->keys[0] = record;
    root_->keyCount = 1;
    ++count_;
    return true;
  }
  // Insert key (and a right child, null at the leaf), splitting upwards while full.
  const CmMetaClass* key = record;
  Node* right = nullptr;
  for (;;) {
    for (int i = node->keyCount; i > pos; --i) {
      node->keys[i] = node->keys[i - 1];
      node->children[i + 1] = node->children[i];
    }
    node->keys[pos] = key;
    node->children[pos + 1] = right;
    if (right) right->parent = node;
    ++node->keyCount;
    if (node->keyCount < Node::kOrder) break;

    Node* sibling = spare[used++];
    sibling->keys[0] = node->keys[2];
    sibling->children[0] = node->children[2];
    sibling->children[1] = node->children[3];
    for (int i = 0; i < 2; ++i)
      if (sibling->children[i]) sibling->children[i]->parent = sibling;
    sibling->keyCount = 1;
    key = node->keys[1];
    node->keys[1] = node->keys[2] = nullptr;
    node->children[2] = node->children[3] = nullptr;
    node->keyCount = 1;
    right = sibling;

    Node* parent = node->parent;
    if (!parent) {
      Node* newRoot = spare[used++];
      newRoot->keys[0] = key;
      newRoot->children[0] = node;
      newRoot->children[1] = sibling;
      newRoot->keyCount = 1;
      node->parent = sibling->parent = newRoot;
      root_ = newRoot;
      break;
    }
    pos = 0;
    while (pos <= parent->keyCount && parent->children[pos] != node) ++pos;
    node = parent;
  }
  ++count_;
  return true;
}

bool CmClassRegistry::holds(const CmMetaClass* record) const {
  if (!record || !record->getName()) return false;
  const CmMetaClass* found = findMetaClass(record->getName());
  if (!found || found == record) return found != nullptr;
  bool held = false;  // another record of that name: look at every one
  forEach([&](const CmMetaClass* m) { held = held || m == record; });
  return held;
}

const CmMetaClass* CmClassRegistry::findMetaClass(const char* name) const {
  if (!name) return nullptr;
  for (Node* node = root_; node;) {
    int pos = 0;
    for (; pos < node->keyCount; ++pos) {
      int c = compareNames(node->keys[pos]->getName(), name);
      if (c == 0) return node->keys[pos];
      if (c > 0) break;
    }
    node = node->children[pos];
  }
  return nullptr;
}

int CmClassRegistry::countNamed(const char* name) const {
  int n = 0;
  if (name)
    forEach([&](const CmMetaClass* m) { n += m->isNamed(name) ? 1 : 0; });
  return n;
}

void CmClassRegistry::forEach(const std::function<void(const CmMetaClass*)>& visit) const {
  std::function<void(Node*)> walk = [&](Node* node) {
    if (!node) return;
    for (int i = 0; i < node->keyCount; ++i) {
      walk(node->children[i]);
      visit(node->keys[i]);
    }
    walk(node->children[node->keyCount]);
  };
  walk(root_);
}

bool CmClassRegistry::remove(const CmMetaClass* record) {
  if (!record || !record->getName()) return false;
  const char* name = record->getName();
  // Find the node holding the name.
  Node* node = root_;
  int pos = -1;
  while (node) {
    int i = 0;
    for (; i < node->keyCount; ++i) {
      int c = compareNames(node->keys[i]->getName(), name);
      if (c == 0) { pos = i; break; }
      if (c > 0) break;
    }
    if (pos >= 0) break;
    node = node->children[i];
  }
  if (!node) return false;

  // An inner key is replaced by its in-order successor, which is then removed from its leaf.
  if (!node->isLeaf()) {
    Node* leaf = node->children[pos + 1];
    while (!leaf->isLeaf()) leaf = leaf->children[0];
    node->keys[pos] = leaf->keys[0];
    node = leaf;
    pos = 0;
  }
  for (int i = pos; i < node->keyCount - 1; ++i) node->keys[i] = node->keys[i + 1];
  node->keys[--node->keyCount] = nullptr;
  --count_;

  // Repair underflow: borrow through the parent from a sibling with two keys, else merge.
  while (node->keyCount == 0) {
    Node* parent = node->parent;
    if (!parent) {
      root_ = node->children[0];
      if (root_) root_->parent = nullptr;
      freeNode(node);
      break;
    }
    int idx = 0;
    while (parent->children[idx] != node) ++idx;
    Node* rightSib = idx < parent->keyCount ? parent->children[idx + 1] : nullptr;
    Node* leftSib = idx > 0 ? parent->children[idx - 1] : nullptr;
    if (rightSib && rightSib->keyCount == 2) {
      node->keys[0] = parent->keys[idx];
      node->children[1] = rightSib->children[0];
      if (node->children[1]) node->children[1]->parent = node;
      node->keyCount = 1;
      parent->keys[idx] = rightSib->keys[0];
      rightSib->keys[0] = rightSib->keys[1];
      rightSib->keys[1] = nullptr;
      rightSib->children[0] = rightSib->children[1];
      rightSib->children[1] = rightSib->children[2];
      rightSib->children[2] = nullptr;
      rightSib->keyCount = 1;
      break;
    }
    if (!rightSib && leftSib && leftSib->keyCount == 2) {
      node->children[1] = node->children[0];
      node->keys[0] = parent->keys[idx - 1];
      node->children[0] = leftSib->children[2];
      if (node->children[0]) node->children[0]->parent = node;
      node->keyCount = 1;
      parent->keys[idx - 1] = leftSib->keys[1];
      leftSib->keys[1] = nullptr;
      leftSib->children[2] = nullptr;
      leftSib->keyCount = 1;
      break;
    }
    // Merge with a sibling (it holds one key) and the separating key of the parent.
    Node* left = rightSib ? node : leftSib;
    Node* right = rightSib ? rightSib : node;
    int sep = rightSib ? idx : idx - 1;
    Node* keep = left->keyCount ? left : right;  // the non-empty one receives the keys
    Node* gone = keep == left ? right : left;
    if (keep == left) {
      // left has one key, right (the empty node) has one child.
      left->keys[1] = parent->keys[sep];
      left->children[2] = right->children[0];
      if (left->children[2]) left->children[2]->parent = left;
      left->keyCount = 2;
    } else {
      // right has one key, left (the empty node) has one child.
      right->keys[1] = right->keys[0];
      right->keys[0] = parent->keys[sep];
      right->children[2] = right->children[1];
      right->children[1] = right->children[0];
      right->children[0] = left->children[0];
      if (right->children[0]) right->children[0]->parent = right;
      right->keyCount = 2;
    }
    // Take the separator and the vanished node's slot out of the parent.
    int goneSlot = (gone == left) ? sep : sep + 1;
    for (int i = sep; i < parent->keyCount - 1; ++i) parent->keys[i] = parent->keys[i + 1];
    for (int i = goneSlot; i < parent->keyCount; ++i) parent->children[i] = parent->children[i + 1];
    parent->children[parent->keyCount] = nullptr;
    parent->keys[--parent->keyCount] = nullptr;
    freeNode(gone);
    node = parent;
  }
  return true;
}

void CmClassRegistry::removeAll() {
  std::function<void(Node*)> drop = [&](Node* node) {
    if (!node) return;
    for (int i = 0; i <= node->keyCount; ++i) drop(node->children[i]);
    freeNode(node);
  };
  drop(root_);
  root_ = nullptr;
  count_ = 0;
}

CmObject* CmClassRegistry::createObject(const char* name) {
  CmClassRegistry* registry = instance();
  if (!registry) return nullptr;
  const CmMetaClass* record = registry->findMetaClass(name);
  return record ? record->createInstance() : nullptr;
}
