// Linked containers: CmLinkedList (singly linked) and CmDLinkedList (doubly linked) on
// CmNodeList, the intrusive CmILinkedList of CmILink and CmIDLinkedList of CmIDLink on
// CmIntrusiveList, and the adaptors CmStack and CmQueue.
// Insertions retain as the mode says, discarding removals release; removeFirst, removeLast, pop
// and dequeue hand the container's reference to the caller.
#pragma once

#include "framework/base/Container.h"

struct CmLinkedListNode {
  CmLinkedListNode* next;
  CmObject* element;
};

struct CmDLinkedListNode {
  CmDLinkedListNode* next;
  CmObject* element;
  CmDLinkedListNode* previous;
};

// What the two node lists share: the chain's ends, emptying, and the searches that follow the
// next pointers. The searches ask the element: element->isEqual(object).
template <class NodeType>
class CmNodeList : public CmContainer {
 public:
  using Node = NodeType;

  ~CmNodeList() override { CmNodeList::removeAll(); }

  void removeAll() override;
  CmObject* findEqual(const CmObject* object) const override;
  bool containsEqual(const CmObject* object) const override;
  int countEqual(const CmObject* object) const override;
  // First position whose element x satisfies x->isEqual(object); -1 when none.
  int indexOfEqualElement(const CmObject* object) const;
  int indexOfIterator(const CmIterator& iterator) const;

  Node* getHead() const { return head_; }
  Node* getTail() const { return tail_; }

 protected:
  CmNodeList() = default;
  CmNodeList(const CmNodeList& other) : CmContainer(other) {}

  Node* head_ = nullptr;
  Node* tail_ = nullptr;
};

class CmLinkedList : public CmNodeList<CmLinkedListNode> {
  CM_CLASS(CmLinkedList, CmContainer)
 public:
  CmLinkedList() = default;
  CmLinkedList(const CmLinkedList& other) : CmNodeList(other) { copyFrom(other); }
  CmLinkedList& operator=(const CmLinkedList& other);
  CmObject* clone() const override { return new CmLinkedList(*this); }

  bool add(CmObject* element) override { return append(element); }
  bool removeAtIterator(CmIterator& iterator) override;
  bool remove(CmObject* element) override;  // identity
  bool removeAt(int index) override;
  CmObject* at(int index) const override;
  bool contains(const CmObject* element) const override;
  CmIterator* newIterator() const override;

  bool append(CmObject* element);
  bool prepend(CmObject* element);
  // Keeps a list ordered by element->compare; equals go after a run of equals (before the head
  // when equal to it).
  bool insertSorted(CmObject* element);
  bool insertAt(int index, CmObject* element);  // index = count appends
  bool insertAfter(const CmObject* anchor, CmObject* element);   // anchor by x->isEqual
  bool insertBefore(const CmObject* anchor, CmObject* element);
  bool insertAfterIterator(const CmIterator& iterator, CmObject* element);
  bool insertBeforeIterator(const CmIterator& iterator, CmObject* element);
  bool replaceAt(int index, CmObject* element);
  CmObject* removeFirst();
  CmObject* removeLast();
  bool appendAll(const CmContainer& other);  // never clones

 private:
  bool insertAfterNode(Node* node, CmObject* element);   // node null: prepend
  Node* findNodeOf(const CmObject* element, Node** before) const;
  void unlink(Node* node, Node* before);
};

class CmDLinkedList : public CmNodeList<CmDLinkedListNode> {
  CM_CLASS(CmDLinkedList, CmContainer)
 public:
  CmDLinkedList() = default;
  CmDLinkedList(const CmDLinkedList& other) : CmNodeList(other) { copyFrom(other); }
  CmDLinkedList& operator=(const CmDLinkedList& other);
  CmObject* clone() const override { return new CmDLinkedList(*this); }

  bool add(CmObject* element) override { return append(element); }
  bool removeAtIterator(CmIterator& iterator) override;
  bool remove(CmObject* element) override;  // identity
  bool removeAt(int index) override;
  CmObject* at(int index) const override;
  bool contains(const CmObject* element) const override;
  CmIterator* newIterator() const override;

  bool append(CmObject* element);
  bool prepend(CmObject* element);
  bool insertAt(int index, CmObject* element);  // 0..count-1 only: before that element
  bool insertAfter(const CmObject* anchor, CmObject* element);
  bool insertBefore(const CmObject* anchor, CmObject* element);
  bool insertAfterIterator(const CmIterator& iterator, CmObject* element);
  bool insertBeforeIterator(const CmIterator& iterator, CmObject* element);
  bool replaceAt(int index, CmObject* element);
  CmObject* removeFirst();
  CmObject* removeLast();

 private:
  Node* nodeAt(int index) const;
  Node* findNode(const CmObject* element) const;  // identity
  Node* findEqualNode(const CmObject* object) const;
  bool linkAfter(Node* node, CmObject* element);   // node null: prepend
  bool linkBefore(Node* node, CmObject* element);  // node null: append
  void unlink(Node* node);
};

// The intrusive lists' elements carry the links; a link sits in one list at a time, and every
// insertion of a link that is in a list already (this one or another) is refused. A copy is in
// no list, and an assignment leaves the links of the one assigned to as they were.
class CmILink : public CmObject {
  CM_CLASS(CmILink, CmObject)
 public:
  CmILink() = default;
  CmILink(const CmILink&) : CmObject() {}
  CmILink& operator=(const CmILink&) { return *this; }
  CmObject* clone() const override { return new CmILink(*this); }
  CmILink* getNext() const { return next_; }
  bool isLinked() const { return linked_; }

 private:
  friend class CmILinkedList;
  template <class, class>
  friend class CmIntrusiveList;
  CmILink* next_ = nullptr;
  bool linked_ = false;
};

class CmIDLink : public CmObject {
  CM_CLASS(CmIDLink, CmObject)
 public:
  CmIDLink() = default;
  CmIDLink(const CmIDLink&) : CmObject() {}
  CmIDLink& operator=(const CmIDLink&) { return *this; }
  CmObject* clone() const override { return new CmIDLink(*this); }
  CmIDLink* getNext() const { return next_; }
  CmIDLink* getPrevious() const { return previous_; }
  bool isLinked() const { return linked_; }

 private:
  friend class CmIDLinkedList;
  template <class, class>
  friend class CmIntrusiveList;
  CmIDLink* next_ = nullptr;
  CmIDLink* previous_ = nullptr;
  bool linked_ = false;
};

// What the two intrusive lists share: the chain's ends, the container slots and the searches
// that follow next pointers. The container slots remove, findEqual, containsEqual and
// countEqual find nothing; removeLink and the *Link searches (x->isEqual(object)) do the work.
// Copies clone the links (mode 1 only; other modes copy nothing, since a link cannot sit in two
// lists). List supplies append, removeLink and at.
template <class Link, class List>
class CmIntrusiveList : public CmContainer {
 public:
  ~CmIntrusiveList() override { removeAll(); }

  bool add(CmObject* element) override;  // elements must be Links
  bool removeAtIterator(CmIterator& iterator) override;
  bool remove(CmObject* element) override;
  bool removeAt(int index) override;
  void removeAll() override;  // the links' own pointers are left as they were; they leave the list
  CmObject* findEqual(const CmObject*) const override { return nullptr; }
  bool containsEqual(const CmObject*) const override { return false; }
  int countEqual(const CmObject*) const override { return 0; }
  CmIterator* newIterator() const override;
  bool copyFrom(const CmContainer& other) override;

  bool removeIfContained(const CmObject* object);
  Link* findLink(const CmObject* object) const;
  bool containsLink(const CmObject* object) const { return findLink(object) != nullptr; }
  int countLinks(const CmObject* object) const;
  int indexOfLink(const CmObject* object) const;
  int indexOfIterator(const CmIterator& iterator) const;

  Link* getHead() const { return head_; }
  Link* getTail() const { return tail_; }

 protected:
  CmIntrusiveList() = default;
  CmIntrusiveList(const CmIntrusiveList& other) : CmContainer(other) {}
  void clearLinks() { head_ = tail_ = nullptr, count_ = 0; }

  Link* head_ = nullptr;
  Link* tail_ = nullptr;

 private:
  List& self() { return static_cast<List&>(*this); }
};

class CmILinkedList : public CmIntrusiveList<CmILink, CmILinkedList> {
  CM_CLASS(CmILinkedList, CmContainer)
 public:
  CmILinkedList() = default;
  CmILinkedList(const CmILinkedList& other) : CmIntrusiveList(other) { copyFrom(other); }
  CmILinkedList& operator=(const CmILinkedList& other);
  CmObject* clone() const override { return new CmILinkedList(*this); }

  CmObject* at(int index) const override;
  bool append(CmILink* link);
  bool prepend(CmILink* link);
  bool insertAfter(const CmObject* anchor, CmILink* link);
  bool insertBefore(const CmObject* anchor, CmILink* link);
  bool insertAfterIterator(const CmIterator& iterator, CmILink* link);
  bool insertBeforeIterator(const CmIterator& iterator, CmILink* link);
  bool insertAt(int index, CmILink* link);   // 0..count-1: before the link at index
  bool replaceAt(int index, CmILink* link);  // 1..count-1
  CmILink* removeFirst();
  CmILink* removeLast();
  bool removeLink(CmILink* link);

 private:
  bool linkAfter(CmILink* anchor, CmILink* link);  // anchor null: prepend
  CmILink* before(const CmILink* link) const;      // the link before, null for the head
  CmILink* findIdentical(const CmObject* pointer) const;
};

class CmIDLinkedList : public CmIntrusiveList<CmIDLink, CmIDLinkedList> {
  CM_CLASS(CmIDLinkedList, CmContainer)
 public:
  CmIDLinkedList() = default;
  CmIDLinkedList(const CmIDLinkedList& other) : CmIntrusiveList(other) { copyFrom(other); }
  CmIDLinkedList& operator=(const CmIDLinkedList& other);
  CmObject* clone() const override { return new CmIDLinkedList(*this); }

  CmObject* at(int index) const override;
  bool append(CmIDLink* link);
  bool prepend(CmIDLink* link);
  bool insertAfterLink(CmIDLink* anchor, CmIDLink* link);
  bool insertBeforeLink(CmIDLink* anchor, CmIDLink* link);
  bool insertAfterIterator(const CmIterator& iterator, CmIDLink* link);
  bool insertBeforeIterator(const CmIterator& iterator, CmIDLink* link);
  bool insertAt(int index, CmIDLink* link);  // 0 prepends, count appends
  bool insertSorted(CmIDLink* link);
  bool replaceAt(int index, CmIDLink* link);
  bool removeLink(CmIDLink* link);  // constant time
  CmIDLink* removeFirst();
  CmIDLink* removeLast();
  // removeAll here, then take the other's links, count and mode; the other is left empty.
  bool takeOver(CmIDLinkedList& other);
  bool swapWith(CmIDLinkedList& other);
  // Moves all the other's links (constant time); no reference changes.
  bool appendList(CmIDLinkedList& other);
  bool prependList(CmIDLinkedList& other);

 private:
  CmIDLink* linkAt(int index) const;
};

class CmStack : public CmLinkedList {
  CM_CLASS(CmStack, CmLinkedList)
 public:
  CmStack() = default;
  CmStack(const CmStack& other) : CmLinkedList(other) {}
  CmStack& operator=(const CmStack& other) {
    CmLinkedList::operator=(other);
    return *this;
  }
  CmObject* clone() const override { return new CmStack(*this); }

  bool push(CmObject* element) { return prepend(element); }
  CmObject* pop() { return removeFirst(); }
  CmObject* top() const { return getHead() ? getHead()->element : nullptr; }
  CmObject* removeBottom() { return removeLast(); }
};

class CmQueue : public CmLinkedList {
  CM_CLASS(CmQueue, CmLinkedList)
 public:
  CmQueue() = default;
  CmQueue(const CmQueue& other) : CmLinkedList(other) {}
  CmQueue& operator=(const CmQueue& other) {
    CmLinkedList::operator=(other);
    return *this;
  }
  CmObject* clone() const override { return new CmQueue(*this); }

  bool enqueue(CmObject* element) { return append(element); }
  CmObject* dequeue() { return removeFirst(); }
  CmObject* front() const { return getHead() ? getHead()->element : nullptr; }
};
