/*
 * Implements singly and doubly linked lists in two styles: lists that allocate a node for an
 * inserted element, and intrusive lists whose elements are the links themselves. Insertion goes
 * through a few linking primitives that repair head, tail and count and then call retainElement;
 * the remove family unlinks first and then calls releaseElement, while removeFirst and removeLast
 * hand the element back without releasing it. Searches by equality share one set of templates over
 * the chain, whereas removal and iterator positions go by pointer identity. An intrusive link
 * carries a linked_ flag, which the inserting methods test so that one link is not put into two
 * chains.
 */
#include "framework/base/Lists.h"

#include <new>
#include <type_traits>
#include <utility>

#include "framework/base/MetaClass.h"

CM_REGISTER_CLASS(CmLinkedList, CmContainer, 0);
CM_REGISTER_CLASS(CmDLinkedList, CmContainer, 0);
CM_REGISTER_CLASS(CmILink, CmObject, 0);
CM_REGISTER_CLASS(CmILinkedList, CmContainer, 0);
CM_REGISTER_CLASS(CmIDLink, CmObject, 0);
CM_REGISTER_CLASS(CmIDLinkedList, CmContainer, 0);
CM_REGISTER_CLASS(CmStack, CmLinkedList, 0);
CM_REGISTER_CLASS(CmQueue, CmLinkedList, 0);

namespace {

// Iterator over any list whose nodes have next and element; previous comes from Step.
template <class List, class Node, class Step>
class NodeIterator : public CmIterator {
 public:
  // Starts on the head, so on an empty list isDone() is true at once.
  explicit NodeIterator(const List* list) : list_(list), node_(Step::head(list)) {}
  bool isDone() const override { return node_ == nullptr; }
  // Answers the element it stands on and only then moves, so the step has already left that node
  // when the caller gets the element. On the list a, b the calls give a, b and then null.
  CmObject* next() override {
    if (!node_) return nullptr;
    CmObject* element = Step::element(node_);
    node_ = Step::next(node_);
    return element;
  }
  // The mirror of next(): it returns the current element, not the one before it, and then steps
  // back. After last() on a, b it gives b, then a; the step back from the head leaves node_ null,
  // and first() or last() is needed to go on.
  CmObject* previous() override {
    if (!node_) return nullptr;
    CmObject* element = Step::element(node_);
    node_ = Step::previous(list_, node_);
    return element;
  }
  CmObject* current() const override { return node_ ? Step::element(node_) : nullptr; }
  void first() override { node_ = Step::head(list_); }
  void last() override { node_ = Step::tail(list_); }

 private:
  const List* list_;
  // The node whose element comes next; null means done in either direction.
  Node* node_;
};

// Tells NodeIterator how to walk a CmLinkedList, whose nodes know only their successor.
struct LinkedStep {
  using Node = CmLinkedList::Node;
  static Node* head(const CmLinkedList* l) { return l->getHead(); }
  static Node* tail(const CmLinkedList* l) { return l->getTail(); }
  static Node* next(Node* n) { return n->next; }
  static CmObject* element(Node* n) { return n->element; }
  // With no back pointer this walks from the head, so each step back costs time proportional to
  // the position. It gives null for the head, and also for a node that is not in the chain.
  static Node* previous(const CmLinkedList* l, Node* n) {
    Node* p = l->getHead();
    if (p == n) return nullptr;
    while (p && p->next != n) p = p->next;
    return p;
  }
};

// The same steps for both intrusive lists. Link is the pointer type getHead() returns, and that
// type decides at compile time how to step back.
template <class List>
struct ILinkStep {
  using Link = decltype(std::declval<const List&>().getHead());
  static Link head(const List* l) { return l->getHead(); }
  static Link tail(const List* l) { return l->getTail(); }
  static Link next(Link n) { return n->getNext(); }
  static CmObject* element(Link n) { return n; }
  static Link previous(const List* l, Link n) {
    if constexpr (std::is_same_v<Link, CmIDLink*>) {
      (void)l;
      // A doubly linked link already knows its predecessor, so no walk is needed.
      return n->getPrevious();
    } else {
      // A singly linked link has to be searched for from the head, as in LinkedStep.
      Link p = l->getHead();
      if (p == n) return nullptr;
      while (p && p->getNext() != n) p = p->getNext();
      return p;
    }
  }
};

// The chains the searches below walk: nodes holding an element, or links that are one.
CmLinkedList::Node* nextOf(const CmLinkedList::Node* n) { return n->next; }
CmDLinkedList::Node* nextOf(const CmDLinkedList::Node* n) { return n->next; }
CmILink* nextOf(const CmILink* l) { return l->getNext(); }
CmIDLink* nextOf(const CmIDLink* l) { return l->getNext(); }
CmObject* elementOf(const CmLinkedList::Node* n) { return n->element; }
CmObject* elementOf(const CmDLinkedList::Node* n) { return n->element; }
// A link is itself the element, so the search templates can treat it like a node.
CmObject* elementOf(CmObject* link) { return link; }

// The searches every list shares; an element is equal when element->isEqual(object).
template <class Node>
Node* firstEqualIn(Node* head, const CmObject* object) {
  // A null object matches nothing, so callers may pass an unchecked pointer and isEqual is never
  // given null here.
  if (!object) return nullptr;
  for (Node* n = head; n; n = nextOf(n))
    if (elementOf(n)->isEqual(object)) return n;
  return nullptr;
}

template <class Node>
int countEqualIn(Node* head, const CmObject* object) {
  if (!object) return 0;
  int k = 0;
  for (Node* n = head; n; n = nextOf(n)) k += elementOf(n)->isEqual(object) ? 1 : 0;
  return k;
}

template <class Node>
int indexOfEqualIn(Node* head, const CmObject* object) {
  if (!object) return -1;
  int i = 0;
  // The index moves together with the node, so the first match wins: in a, b, b a search for b
  // gives 1.
  for (Node* n = head; n; n = nextOf(n), ++i)
    if (elementOf(n)->isEqual(object)) return i;
  return -1;
}

// Where the element the iterator stands on is; -1 when it stands on none.
template <class Node>
int indexOfCurrentIn(Node* head, const CmIterator& iterator) {
  // Only the element can be read from an iterator, not its node. The position is therefore that of
  // the first node holding the same pointer, compared by identity and not with isEqual.
  CmObject* element = iterator.current();
  if (!element) return -1;
  int i = 0;
  for (Node* n = head; n; n = nextOf(n), ++i)
    if (elementOf(n) == element) return i;
  return -1;
}

}  // namespace

template <class Node>
void CmNodeList<Node>::removeAll() {
  // The list is made empty before the first release, so code run by releaseElement finds an empty
  // list and not a half-deleted chain.
  Node* n = head_;
  head_ = tail_ = nullptr;
  count_ = 0;
  while (n) {
    // Read before the delete, because the node's memory is gone afterwards.
    Node* next = n->next;
    releaseElement(n->element);
    delete n;
    n = next;
  }
}

template <class Node>
CmObject* CmNodeList<Node>::findEqual(const CmObject* object) const {
  Node* n = firstEqualIn(head_, object);
  return n ? n->element : nullptr;
}

// Qualified: a dictionary gives findEqual another meaning.
template <class Node>
bool CmNodeList<Node>::containsEqual(const CmObject* object) const {
  return CmNodeList::findEqual(object) != nullptr;
}

template <class Node>
int CmNodeList<Node>::countEqual(const CmObject* object) const {
  return countEqualIn(head_, object);
}

template <class Node>
int CmNodeList<Node>::indexOfEqualElement(const CmObject* object) const {
  return indexOfEqualIn(head_, object);
}

template <class Node>
int CmNodeList<Node>::indexOfIterator(const CmIterator& iterator) const {
  return indexOfCurrentIn(head_, iterator);
}

// The member bodies are defined in this source file, so the two node types in use have to be
// instantiated explicitly for other sources to link against them.
template class CmNodeList<CmLinkedListNode>;
template class CmNodeList<CmDLinkedListNode>;

CmLinkedList& CmLinkedList::operator=(const CmLinkedList& other) {
  // Without this test, assigning a list to itself would empty the source before copyFrom could
  // read it.
  if (&other != this) {
    removeAll();
    copyFrom(other);
  }
  return *this;
}

CmIterator* CmLinkedList::newIterator() const {
  // Answers null when memory runs out instead of throwing; otherwise the caller receives a new
  // iterator to delete.
  return new (std::nothrow) NodeIterator<CmLinkedList, Node, LinkedStep>(this);
}

// On an empty list tail_ is null, which insertAfterNode takes to mean the front, so the first
// element needs no case of its own.
bool CmLinkedList::append(CmObject* element) { return insertAfterNode(tail_, element); }

bool CmLinkedList::prepend(CmObject* element) { return insertAfterNode(nullptr, element); }

// The insertion primitive for this list: a null node means insert at the front. Null elements are
// refused, which lets the searches and comparisons call methods on a stored element without a
// test. The element is retained only once it is linked, so a failed allocation leaves both list
// and element as they were.
bool CmLinkedList::insertAfterNode(Node* node, CmObject* element) {
  if (!element) return false;
  Node* fresh = new (std::nothrow) Node{nullptr, element};
  if (!fresh) return false;
  if (!node) {
    fresh->next = head_;
    head_ = fresh;
    // The first node is both head and tail.
    if (!tail_) tail_ = fresh;
  } else {
    fresh->next = node->next;
    node->next = fresh;
    if (tail_ == node) tail_ = fresh;
  }
  ++count_;
  retainElement(element);
  return true;
}

// Finds a node by pointer identity and also reports its predecessor, which unlink and insertion
// before a node need. For the head the predecessor is null; when nothing is found, *before is not
// written.
CmLinkedList::Node* CmLinkedList::findNodeOf(const CmObject* element, Node** before) const {
  Node* previous = nullptr;
  for (Node* n = head_; n; previous = n, n = n->next) {
    if (n->element == element) {
      if (before) *before = previous;
      return n;
    }
  }
  return nullptr;
}

// Takes the node out and deletes it but does not release the element; that is left to the caller.
// The before argument must be the node's true predecessor, or null for the head, since a wrong one
// would cut the chain.
void CmLinkedList::unlink(Node* node, Node* before) {
  if (before)
    before->next = node->next;
  else
    head_ = node->next;
  // When the last node goes, its predecessor becomes the tail; for a single node that is null,
  // which matches the now null head_.
  if (tail_ == node) tail_ = before;
  delete node;
  --count_;
}

bool CmLinkedList::insertSorted(CmObject* element) {
  if (!element) return false;
  // Testing the tail first makes adding in ascending order cheap, as no walk is needed. It relies
  // on the list already being in compare() order.
  if (!head_ || element->compare(tail_->element) >= 0) return append(element);
  // An element equal to the head, but below the tail, goes in front of it; equals further along
  // are passed by the loop below.
  if (element->compare(head_->element) <= 0) return prepend(element);
  // Stops at the last node not greater than the element. Putting 3 into 1, 3, 5 moves from 1 to
  // the existing 3, sees that 5 is greater, and inserts after that 3.
  Node* before = head_;
  while (before->next && element->compare(before->next->element) >= 0) before = before->next;
  return insertAfterNode(before, element);
}

bool CmLinkedList::insertAt(int index, CmObject* element) {
  // An index equal to count_ is valid here and means append.
  if (!element || index < 0 || index > count_) return false;
  if (index == count_) return append(element);
  if (index == 0) return prepend(element);
  Node* before = head_;
  // Ends on the node at index - 1. For index 2 the loop runs once and stops on the second node,
  // after which the new one is linked.
  for (int i = 1; i < index; ++i) before = before->next;
  return insertAfterNode(before, element);
}

bool CmLinkedList::insertAfter(const CmObject* anchor, CmObject* element) {
  if (!anchor || !element) return false;
  for (Node* n = head_; n; n = n->next)
    if (n->element->isEqual(anchor)) return insertAfterNode(n, element);
  return false;
}

bool CmLinkedList::insertBefore(const CmObject* anchor, CmObject* element) {
  if (!anchor || !element) return false;
  // Trails one node behind n. If the anchor is the head it is still null, which insertAfterNode
  // reads as the front.
  Node* previous = nullptr;
  for (Node* n = head_; n; previous = n, n = n->next)
    if (n->element->isEqual(anchor)) return insertAfterNode(previous, element);
  return false;
}

bool CmLinkedList::insertAfterIterator(const CmIterator& iterator, CmObject* element) {
  if (iterator.isDone() || !element || !head_) return false;
  // The iterator shows its element but not its node, so the node is looked up again from the head,
  // and the first one holding that pointer is used.
  Node* n = findNodeOf(iterator.current(), nullptr);
  return n ? insertAfterNode(n, element) : false;
}

bool CmLinkedList::insertBeforeIterator(const CmIterator& iterator, CmObject* element) {
  if (iterator.isDone() || !element || !head_) return false;
  Node* before = nullptr;
  Node* n = findNodeOf(iterator.current(), &before);
  return n ? insertAfterNode(before, element) : false;
}

bool CmLinkedList::replaceAt(int index, CmObject* element) {
  if (!element || index < 0 || index >= count_) return false;
  Node* n = head_;
  for (int i = 0; i < index; ++i) n = n->next;
  CmObject* old = n->element;
  n->element = element;
  // The node already holds the new element when the old and new ones are passed on for their
  // ownership handling.
  exchangeElement(old, element);
  return true;
}

// Gives the element back without calling releaseElement, unlike remove; null when the list is
// empty.
CmObject* CmLinkedList::removeFirst() {
  if (!head_) return nullptr;
  CmObject* element = head_->element;
  unlink(head_, nullptr);
  return element;
}

CmObject* CmLinkedList::removeLast() {
  if (!tail_) return nullptr;
  CmObject* element = tail_->element;
  // The predecessor has to be found by a walk from the head, so removing at the end costs time
  // proportional to the length, while removing at the front does not.
  unlink(tail_, LinkedStep::previous(this, tail_));
  return element;
}

bool CmLinkedList::remove(CmObject* element) {
  if (!element || !head_) return false;
  Node* before = nullptr;
  Node* n = findNodeOf(element, &before);
  if (!n) return false;
  unlink(n, before);
  releaseElement(element);
  return true;
}

// Qualified calls: subclasses may give remove and at other meanings.
bool CmLinkedList::removeAtIterator(CmIterator& iterator) {
  CmObject* element = iterator.current();
  return element ? CmLinkedList::remove(element) : false;
}

bool CmLinkedList::removeAt(int index) {
  CmObject* element = CmLinkedList::at(index);
  return element ? CmLinkedList::remove(element) : false;
}

CmObject* CmLinkedList::at(int index) const {
  if (index < 0 || index >= count_) return nullptr;
  Node* n = head_;
  for (int i = 0; i < index; ++i) n = n->next;
  return n->element;
}

bool CmLinkedList::contains(const CmObject* element) const {
  return element && findNodeOf(element, nullptr);
}

bool CmLinkedList::appendAll(const CmContainer& other) {
  // Refused because the iterator would be walking the very chain that add is changing.
  if (&other == this) return false;
  CmIterator* it = other.newIterator();
  while (it && !it->isDone()) add(it->next());
  delete it;
  return true;
}

CmDLinkedList& CmDLinkedList::operator=(const CmDLinkedList& other) {
  if (&other != this) {
    removeAll();
    copyFrom(other);
  }
  return *this;
}

namespace {
// Steps for the doubly linked nodes, where going back is a single pointer read.
struct DLinkedStep {
  using Node = CmDLinkedList::Node;
  static Node* head(const CmDLinkedList* l) { return l->getHead(); }
  static Node* tail(const CmDLinkedList* l) { return l->getTail(); }
  static Node* next(Node* n) { return n->next; }
  static CmObject* element(Node* n) { return n->element; }
  static Node* previous(const CmDLinkedList*, Node* n) { return n->previous; }
};
}  // namespace

CmIterator* CmDLinkedList::newIterator() const {
  return new (std::nothrow) NodeIterator<CmDLinkedList, Node, DLinkedStep>(this);
}

CmDLinkedList::Node* CmDLinkedList::nodeAt(int index) const {
  if (index < 0 || index >= count_) return nullptr;
  // The last position is answered directly, without walking the list.
  if (index == count_ - 1) return tail_;
  Node* n = head_;
  for (int i = 0; i < index; ++i) n = n->next;
  return n;
}

CmDLinkedList::Node* CmDLinkedList::findNode(const CmObject* element) const {
  if (!element) return nullptr;
  for (Node* n = head_; n; n = n->next)
    if (n->element == element) return n;
  return nullptr;
}

CmDLinkedList::Node* CmDLinkedList::findEqualNode(const CmObject* object) const {
  return firstEqualIn(head_, object);
}

// The insertion primitive for this list; linkBefore is built on it. A null node means the front,
// and the successor is then the old head. Between them the two pairs of branches repair both
// neighbours or, where one is missing, head_ or tail_.
bool CmDLinkedList::linkAfter(Node* node, CmObject* element) {
  if (!element) return false;
  Node* fresh = new (std::nothrow) Node{nullptr, element, node};
  if (!fresh) return false;
  Node* following = node ? node->next : head_;
  fresh->next = following;
  if (node)
    node->next = fresh;
  else
    head_ = fresh;
  if (following)
    following->previous = fresh;
  else
    tail_ = fresh;
  ++count_;
  retainElement(element);
  return true;
}

bool CmDLinkedList::linkBefore(Node* node, CmObject* element) {
  // Inserting before a node is inserting after its predecessor. For the head that predecessor is
  // null, which linkAfter takes as the front; a null node here means the end of the list.
  return linkAfter(node ? node->previous : tail_, element);
}

// Each missing neighbour is replaced by the matching list end, so removing the only node sets both
// head_ and tail_ to null. The element is not released here.
void CmDLinkedList::unlink(Node* node) {
  if (node->previous)
    node->previous->next = node->next;
  else
    head_ = node->next;
  if (node->next)
    node->next->previous = node->previous;
  else
    tail_ = node->previous;
  delete node;
  --count_;
}

bool CmDLinkedList::append(CmObject* element) { return linkAfter(tail_, element); }
bool CmDLinkedList::prepend(CmObject* element) { return linkAfter(nullptr, element); }

bool CmDLinkedList::insertAt(int index, CmObject* element) {
  // Unlike the singly linked list, an index equal to count_ is refused, so an empty list accepts
  // no index; append adds at the end.
  if (!element || index < 0 || index >= count_) return false;
  return linkBefore(nodeAt(index), element);
}

bool CmDLinkedList::insertAfter(const CmObject* anchor, CmObject* element) {
  // A null element skips the search, and a null anchor matches nothing, so both end in false.
  Node* n = element ? findEqualNode(anchor) : nullptr;
  return n ? linkAfter(n, element) : false;
}

bool CmDLinkedList::insertBefore(const CmObject* anchor, CmObject* element) {
  Node* n = element ? findEqualNode(anchor) : nullptr;
  return n ? linkBefore(n, element) : false;
}

bool CmDLinkedList::insertAfterIterator(const CmIterator& iterator, CmObject* element) {
  if (iterator.isDone() || !element || !head_) return false;
  Node* n = findNode(iterator.current());
  return n ? linkAfter(n, element) : false;
}

bool CmDLinkedList::insertBeforeIterator(const CmIterator& iterator, CmObject* element) {
  if (iterator.isDone() || !element || !head_) return false;
  Node* n = findNode(iterator.current());
  return n ? linkBefore(n, element) : false;
}

bool CmDLinkedList::replaceAt(int index, CmObject* element) {
  Node* n = element ? nodeAt(index) : nullptr;
  if (!n) return false;
  CmObject* old = n->element;
  n->element = element;
  exchangeElement(old, element);
  return true;
}

CmObject* CmDLinkedList::removeFirst() {
  if (!head_) return nullptr;
  CmObject* element = head_->element;
  unlink(head_);
  return element;
}

CmObject* CmDLinkedList::removeLast() {
  if (!tail_) return nullptr;
  CmObject* element = tail_->element;
  unlink(tail_);
  return element;
}

bool CmDLinkedList::remove(CmObject* element) {
  Node* n = findNode(element);
  if (!n) return false;
  unlink(n);
  releaseElement(element);
  return true;
}

bool CmDLinkedList::removeAtIterator(CmIterator& iterator) {
  CmObject* element = iterator.current();
  return element ? CmDLinkedList::remove(element) : false;
}

bool CmDLinkedList::removeAt(int index) {
  Node* n = nodeAt(index);
  if (!n) return false;
  // Saved before unlink deletes the node. Working on the node itself removes exactly this
  // position, even if the same element is stored elsewhere in the list.
  CmObject* element = n->element;
  unlink(n);
  releaseElement(element);
  return true;
}

CmObject* CmDLinkedList::at(int index) const {
  Node* n = nodeAt(index);
  return n ? n->element : nullptr;
}

bool CmDLinkedList::contains(const CmObject* element) const { return findNode(element); }

template <class Link, class List>
bool CmIntrusiveList<Link, List>::add(CmObject* element) {
  // An object of another type becomes null in the cast, and append refuses null. This check is
  // what allows the plain static_casts elsewhere.
  return self().append(dynamic_cast<Link*>(element));
}

template <class Link, class List>
bool CmIntrusiveList<Link, List>::removeAtIterator(CmIterator& iterator) {
  Link* link = static_cast<Link*>(iterator.current());
  return link ? self().removeLink(link) : false;
}

template <class Link, class List>
bool CmIntrusiveList<Link, List>::remove(CmObject* element) {
  // Removes only what containsEqual reports, and that slot finds nothing here.
  return containsEqual(element) ? self().removeLink(static_cast<Link*>(element)) : false;
}

template <class Link, class List>
bool CmIntrusiveList<Link, List>::removeAt(int index) {
  Link* link = static_cast<Link*>(at(index));
  return link ? self().removeLink(link) : false;
}

template <class Link, class List>
void CmIntrusiveList<Link, List>::removeAll() {
  Link* link = head_;
  clearLinks();
  // Each link leaves the list before it is released; its pointers are left.
  while (link) {
    // Read before the release, which may end the link's life.
    Link* next = link->next_;
    link->linked_ = false;
    releaseElement(link);
    link = next;
  }
}

template <class Link, class List>
CmIterator* CmIntrusiveList<Link, List>::newIterator() const {
  return new (std::nothrow) NodeIterator<List, Link, ILinkStep<List>>(static_cast<const List*>(this));
}

template <class Link, class List>
bool CmIntrusiveList<Link, List>::copyFrom(const CmContainer& other) {
  if (&other == this) return true;
  // Taken over before the test below, so the ownership setting is applied even when the answer is
  // false.
  setOwnership(other.getOwnership());
  // A link has room for only one chain, so the same links cannot be shared by two lists; copying
  // goes on only in the owning mode.
  if (getOwnership() != kOwning) return false;
  return CmContainer::copyFrom(other);
}

template <class Link, class List>
bool CmIntrusiveList<Link, List>::removeIfContained(const CmObject* object) {
  Link* link = findLink(object);
  return link ? self().removeLink(link) : false;
}

template <class Link, class List>
Link* CmIntrusiveList<Link, List>::findLink(const CmObject* object) const {
  return firstEqualIn(head_, object);
}

template <class Link, class List>
int CmIntrusiveList<Link, List>::countLinks(const CmObject* object) const {
  return countEqualIn(head_, object);
}

template <class Link, class List>
int CmIntrusiveList<Link, List>::indexOfLink(const CmObject* object) const {
  return indexOfEqualIn(head_, object);
}

template <class Link, class List>
int CmIntrusiveList<Link, List>::indexOfIterator(const CmIterator& iterator) const {
  return indexOfCurrentIn(head_, iterator);
}

// As with the node lists, the bodies are in this source file and both link types must be
// instantiated here.
template class CmIntrusiveList<CmILink, CmILinkedList>;
template class CmIntrusiveList<CmIDLink, CmIDLinkedList>;

CmILinkedList& CmILinkedList::operator=(const CmILinkedList& other) {
  if (&other != this) {
    removeAll();
    copyFrom(other);
  }
  return *this;
}

// The insertion primitive for the singly linked intrusive list, with a null anchor meaning the
// front. A link whose flag is set is refused, because overwriting its next_ would break the chain
// it is in.
bool CmILinkedList::linkAfter(CmILink* anchor, CmILink* link) {
  if (!link || link->linked_) return false;
  link->linked_ = true;
  if (anchor) {
    link->next_ = anchor->next_;
    anchor->next_ = link;
    if (tail_ == anchor) tail_ = link;
  } else {
    link->next_ = head_;
    head_ = link;
    if (!tail_) tail_ = link;
  }
  ++count_;
  retainElement(link);
  return true;
}

// Null has two meanings: the link is the head, or it is not in this list. Inserting callers use
// the first as the front; removeLink handles the head beforehand, so there null can only mean a
// stranger.
CmILink* CmILinkedList::before(const CmILink* link) const {
  if (head_ == link) return nullptr;
  CmILink* p = head_;
  while (p && p->next_ != link) p = p->next_;
  return p;
}

CmILink* CmILinkedList::findIdentical(const CmObject* pointer) const {
  if (!pointer) return nullptr;
  for (CmILink* l = head_; l; l = l->next_)
    if (l == pointer) return l;
  return nullptr;
}

bool CmILinkedList::append(CmILink* link) { return linkAfter(tail_, link); }

bool CmILinkedList::prepend(CmILink* link) { return linkAfter(nullptr, link); }

bool CmILinkedList::insertAfter(const CmObject* anchor, CmILink* link) {
  CmILink* a = link ? findLink(anchor) : nullptr;
  return a ? linkAfter(a, link) : false;
}

bool CmILinkedList::insertBefore(const CmObject* anchor, CmILink* link) {
  CmILink* a = link ? findLink(anchor) : nullptr;
  return a ? linkAfter(before(a), link) : false;
}

bool CmILinkedList::insertAfterIterator(const CmIterator& iterator, CmILink* link) {
  if (iterator.isDone() || !link || !head_) return false;
  CmILink* a = findIdentical(iterator.current());
  return a ? linkAfter(a, link) : false;
}

bool CmILinkedList::insertBeforeIterator(const CmIterator& iterator, CmILink* link) {
  if (iterator.isDone() || !link || !head_) return false;
  CmILink* a = findIdentical(iterator.current());
  return a ? linkAfter(before(a), link) : false;
}

bool CmILinkedList::insertAt(int index, CmILink* link) {
  if (!link || index < 0 || index >= count_) return false;
  CmILink* a = static_cast<CmILink*>(at(index));
  return linkAfter(before(a), link);
}

bool CmILinkedList::replaceAt(int index, CmILink* link) {
  // Position 0 is refused, so before(old) below always finds a predecessor and its result can be
  // used without a test.
  if (!link || index <= 0 || index >= count_) return false;
  CmILink* old = static_cast<CmILink*>(at(index));
  // Has to come before the linked_ test, which would otherwise refuse a link that is already in
  // its place.
  if (old == link) return true;
  if (link->linked_) return false;
  link->linked_ = true;
  old->linked_ = false;
  CmILink* previous = before(old);
  previous->next_ = link;
  link->next_ = old->next_;
  if (tail_ == old) tail_ = link;
  // The old link is fully detached before exchangeElement, which may let go of it.
  old->next_ = nullptr;
  exchangeElement(old, link);
  return true;
}

// Clears the link's pointer and flag so the caller can insert it into a list again. It is not
// released, and removeLink relies on that to release it exactly once.
CmILink* CmILinkedList::removeFirst() {
  CmILink* link = head_;
  if (!link) return nullptr;
  head_ = link->next_;
  if (tail_ == link) tail_ = nullptr;
  link->next_ = nullptr;
  link->linked_ = false;
  --count_;
  return link;
}

CmILink* CmILinkedList::removeLast() {
  CmILink* link = tail_;
  if (!link) return nullptr;
  CmILink* previous = before(link);
  if (previous)
    previous->next_ = nullptr;
  else
    head_ = nullptr;
  tail_ = previous;
  link->next_ = nullptr;
  link->linked_ = false;
  --count_;
  return link;
}

bool CmILinkedList::removeLink(CmILink* link) {
  if (!link || !head_) return false;
  if (link == head_) {
    removeFirst();
  } else {
    CmILink* previous = before(link);
    // The walk did not meet the link, so it does not belong to this list and nothing is changed.
    if (!previous) return false;
    previous->next_ = link->next_;
    if (tail_ == link) tail_ = previous;
    link->next_ = nullptr;
    link->linked_ = false;
    --count_;
  }
  releaseElement(link);
  return true;
}

CmObject* CmILinkedList::at(int index) const {
  if (index < 0 || index >= count_) return nullptr;
  CmILink* l = head_;
  for (int i = 0; i < index; ++i) l = l->next_;
  return l;
}

CmIDLinkedList& CmIDLinkedList::operator=(const CmIDLinkedList& other) {
  if (&other != this) {
    removeAll();
    copyFrom(other);
  }
  return *this;
}

bool CmIDLinkedList::append(CmIDLink* link) {
  if (!link || link->linked_) return false;
  link->linked_ = true;
  link->next_ = nullptr;
  link->previous_ = tail_;
  if (tail_)
    tail_->next_ = link;
  else
    head_ = link;
  tail_ = link;
  ++count_;
  retainElement(link);
  return true;
}

bool CmIDLinkedList::prepend(CmIDLink* link) {
  if (!link || link->linked_) return false;
  link->linked_ = true;
  link->previous_ = nullptr;
  link->next_ = head_;
  if (head_)
    head_->previous_ = link;
  else
    tail_ = link;
  head_ = link;
  ++count_;
  retainElement(link);
  return true;
}

// The anchor must be a link of this list; membership is not looked up. Handing the tail to append
// means tail_ needs no update below.
bool CmIDLinkedList::insertAfterLink(CmIDLink* anchor, CmIDLink* link) {
  if (!anchor || !link || !head_ || link->linked_) return false;
  if (anchor == tail_) return append(link);
  link->linked_ = true;
  link->previous_ = anchor;
  link->next_ = anchor->next_;
  if (anchor->next_) anchor->next_->previous_ = link;
  anchor->next_ = link;
  ++count_;
  retainElement(link);
  return true;
}

bool CmIDLinkedList::insertBeforeLink(CmIDLink* anchor, CmIDLink* link) {
  if (!anchor || !link || !head_ || link->linked_) return false;
  if (anchor == head_) return prepend(link);
  link->linked_ = true;
  link->next_ = anchor;
  link->previous_ = anchor->previous_;
  if (anchor->previous_) anchor->previous_->next_ = link;
  anchor->previous_ = link;
  ++count_;
  retainElement(link);
  return true;
}

bool CmIDLinkedList::insertAfterIterator(const CmIterator& iterator, CmIDLink* link) {
  // A finished iterator gives a null current(), which insertAfterLink refuses.
  return insertAfterLink(static_cast<CmIDLink*>(iterator.current()), link);
}

bool CmIDLinkedList::insertBeforeIterator(const CmIterator& iterator, CmIDLink* link) {
  return insertBeforeLink(static_cast<CmIDLink*>(iterator.current()), link);
}

CmIDLink* CmIDLinkedList::linkAt(int index) const {
  if (index < 0 || index >= count_) return nullptr;
  if (index == count_ - 1) return tail_;
  CmIDLink* l = head_;
  for (int i = 0; i < index; ++i) l = l->next_;
  return l;
}

bool CmIDLinkedList::insertAt(int index, CmIDLink* link) {
  // Here count_ is a valid index and means append; the two ends are split off so that linkAt is
  // asked only for existing positions.
  if (!link || index < 0 || index > count_) return false;
  if (index == 0) return prepend(link);
  if (index == count_) return append(link);
  return insertBeforeLink(linkAt(index), link);
}

bool CmIDLinkedList::insertSorted(CmIDLink* link) {
  if (!link) return false;
  if (!head_ || link->compare(tail_) >= 0) return append(link);
  if (link->compare(head_) <= 0) return prepend(link);
  // Finds the first link greater than the new one. With 2, 4, 6 and a new 4 it passes 2 and 4,
  // stops at 6 and inserts before it, so the new 4 follows the old one. The tail test above
  // ensures that a sorted list has such a link.
  CmIDLink* x = head_;
  while (x && link->compare(x) >= 0) x = x->next_;
  return insertBeforeLink(x, link);
}

bool CmIDLinkedList::replaceAt(int index, CmIDLink* link) {
  CmIDLink* old = link ? linkAt(index) : nullptr;
  if (!old) return false;
  // Replacing a link by itself succeeds; tested first because its own linked_ flag would make the
  // next line refuse it.
  if (old == link) return true;
  if (link->linked_) return false;
  link->linked_ = true;
  old->linked_ = false;
  link->previous_ = old->previous_;
  link->next_ = old->next_;
  if (old->previous_)
    old->previous_->next_ = link;
  else
    head_ = link;
  if (old->next_)
    old->next_->previous_ = link;
  else
    tail_ = link;
  // Cleared only after both neighbours have been joined to the new link, since they are reached
  // through these pointers.
  old->next_ = old->previous_ = nullptr;
  exchangeElement(old, link);
  return true;
}

bool CmIDLinkedList::removeLink(CmIDLink* link) {
  if (!link || !head_ || !link->linked_) return false;
  // A link without a predecessor must be the head, and one without a successor must be the tail.
  // These tests are quick but do not search the chain, so the caller has to pass a link of this
  // list.
  if (link != head_ && !link->previous_) return false;
  if (link != tail_ && !link->next_) return false;
  if (link->previous_)
    link->previous_->next_ = link->next_;
  else
    head_ = link->next_;
  if (link->next_)
    link->next_->previous_ = link->previous_;
  else
    tail_ = link->previous_;
  link->next_ = link->previous_ = nullptr;
  // Pointers and flag are reset before the release, as the link must not be touched once it may be
  // gone.
  link->linked_ = false;
  --count_;
  releaseElement(link);
  return true;
}

CmIDLink* CmIDLinkedList::removeFirst() {
  CmIDLink* link = head_;
  if (!link) return nullptr;
  head_ = link->next_;
  if (head_)
    head_->previous_ = nullptr;
  else
    tail_ = nullptr;
  link->next_ = link->previous_ = nullptr;
  link->linked_ = false;
  --count_;
  return link;
}

CmIDLink* CmIDLinkedList::removeLast() {
  CmIDLink* link = tail_;
  if (!link) return nullptr;
  tail_ = link->previous_;
  if (tail_)
    tail_->next_ = nullptr;
  else
    head_ = nullptr;
  link->next_ = link->previous_ = nullptr;
  link->linked_ = false;
  --count_;
  return link;
}

CmObject* CmIDLinkedList::at(int index) const { return linkAt(index); }

bool CmIDLinkedList::takeOver(CmIDLinkedList& other) {
  if (&other == this) return false;
  // The present contents are released first; the other list's chain then moves over whole,
  // together with its ownership mode. Nothing is retained or released for the moved links, and
  // their linked_ flags stay set because they are still in a list.
  removeAll();
  head_ = other.head_;
  tail_ = other.tail_;
  count_ = other.count_;
  ownership_ = other.ownership_;
  // The other list must forget the chain, or both would hold and later release the same links.
  other.clearLinks();
  return true;
}

bool CmIDLinkedList::swapWith(CmIDLinkedList& other) {
  if (&other == this) return false;
  // Only the list fields change places; the links are not visited, so the cost does not depend on
  // the lengths.
  std::swap(head_, other.head_);
  std::swap(tail_, other.tail_);
  std::swap(count_, other.count_);
  std::swap(ownership_, other.ownership_);
  return true;
}

bool CmIDLinkedList::appendList(CmIDLinkedList& other) {
  if (&other == this) return false;
  if (!other.head_) return true;
  // An empty target takes the other list's ownership mode as well; when it already has links, the
  // joined list keeps its own mode.
  if (!head_) return takeOver(other);
  // Joins the chains in both directions without a walk. Appending a list of 2 to one of 3 sets two
  // pointers, moves tail_ and makes count_ 5.
  tail_->next_ = other.head_;
  other.head_->previous_ = tail_;
  tail_ = other.tail_;
  count_ += other.count_;
  other.clearLinks();
  return true;
}

bool CmIDLinkedList::prependList(CmIDLinkedList& other) {
  if (&other == this) return false;
  if (!other.head_) return true;
  if (!head_) return takeOver(other);
  // The other list's tail now leads to the old head, so its links come first in their own order;
  // tail_ stays as it was.
  other.tail_->next_ = head_;
  head_->previous_ = other.tail_;
  head_ = other.head_;
  count_ += other.count_;
  other.clearLinks();
  return true;
}
