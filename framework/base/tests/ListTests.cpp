/*
 * Checks two families of linked containers. The first wraps each element in a node, so an object
 * may sit in several lists or twice in one; the stack and the queue are tested with it. In the
 * second the elements are themselves the links, so a link can be in only one list at a time. The
 * tests follow head, tail, neighbours and count through insertion, removal, replacement and
 * transfer. Two templates run the same checks on the singly and the doubly linked intrusive lists.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "ContainerFixtures.h"
#include "framework/base/Lists.h"

namespace list_test {

// An intrusive link with a value.
class ValueLink : public CmIDLink {
 public:
  explicit ValueLink(int v) : value(v) {}
  // Gives insertSorted its order. The cast is unchecked, so a list sorted this way must hold
  // nothing but ValueLink objects.
  int compare(const CmObject* other) const override {
    int o = static_cast<const ValueLink*>(other)->value;
    return value == o ? 0 : (value > o ? 1 : -1);
  }
  int value;
};

class SingleLink : public CmILink {
 public:
  explicit SingleLink(int v) : value(v) {}
  int value;
};

// Follows the links themselves from the head instead of using an iterator, so a broken next
// pointer shows up.
std::vector<int> linkValues(const CmIDLinkedList& list) {
  std::vector<int> values;
  for (CmIDLink* l = list.getHead(); l; l = l->getNext()) values.push_back(static_cast<ValueLink*>(l)->value);
  return values;
}

TEST(LinkedList, InsertSortedPutsTiesBeforeHeadAfterTailAndAfterInnerRuns) {
  CmLinkedList list;
  TestRank r1(1), r3(3), r3b(3), r5(5);
  list.insertSorted(&r3);
  list.insertSorted(&r1);
  list.insertSorted(&r5);
  list.insertSorted(&r3b);  // after the run of 3s
  EXPECT_EQ(list.at(2), &r3b);
  // Ties at either end follow other rules than ties inside. The list is 1, 3, 3, 5 here; the new 1
  // goes to index 0 and the new 5 to index 5.
  TestRank head(1), tail(5);
  list.insertSorted(&head);
  list.insertSorted(&tail);
  EXPECT_EQ(list.at(0), &head);  // equal to the head: before it
  EXPECT_EQ(list.at(5), &tail);  // equal to the tail: after it
  EXPECT_EQ(valuesOf(list), (std::vector<int>{1, 1, 3, 3, 5, 5}));
}

TEST(LinkedList, PositionalInsertionAndTailRemoval) {
  CmLinkedList list;
  TestValue a(1), b(2), c(3), d(4);
  // In an empty list only index 0 is valid; the largest valid index equals the count.
  EXPECT_FALSE(list.insertAt(1, &a));
  EXPECT_TRUE(list.insertAt(0, &a));
  EXPECT_TRUE(list.insertAt(1, &c));  // index = count appends
  EXPECT_TRUE(list.insertAt(1, &b));
  EXPECT_EQ(valuesOf(list), (std::vector<int>{1, 2, 3}));
  EXPECT_TRUE(list.remove(&c));
  // The tail must move back to b; otherwise the following append would attach d behind a removed
  // node.
  ASSERT_EQ(list.getTail()->element, &b);
  EXPECT_EQ(list.getTail()->next, nullptr);
  EXPECT_TRUE(list.append(&d));
  EXPECT_EQ(valuesOf(list), (std::vector<int>{1, 2, 4}));
  EXPECT_FALSE(list.remove(&c));  // the second removal of a pointer
  TestValue two(2);
  // The anchor comes first and is found by equality: two is not in the list but matches b. The
  // result has c on both sides of the 2, held by two separate nodes.
  EXPECT_TRUE(list.insertAfter(&two, &c));
  EXPECT_TRUE(list.insertBefore(&two, &c));
  EXPECT_EQ(valuesOf(list), (std::vector<int>{1, 3, 2, 3, 4}));
  EXPECT_EQ(list.indexOfEqualElement(&two), 2);
  std::unique_ptr<CmIterator> it(list.newIterator());
  it->last();
  EXPECT_TRUE(list.insertBeforeIterator(*it, &a));
  // The iterator stays on d, which the insertion pushes from index 4 to 5.
  EXPECT_EQ(list.indexOfIterator(*it), 5);
  EXPECT_EQ(list.removeLast(), &d);
  EXPECT_EQ(list.getTail()->element, &a);
}

TEST(LinkedList, ReplaceAtInSharedModeSwapsTheReferences) {
  CmLinkedList list;
  list.setOwnership(CmContainer::kShared);
  TestValue a(1), b(2);
  list.add(&a);
  EXPECT_FALSE(list.replaceAt(1, &b));
  EXPECT_TRUE(list.replaceAt(0, &b));
  // The list gives back its reference to a, 2 down to 1, and takes one on b, 1 up to 2.
  EXPECT_EQ(a.getRefCount(), 1);
  EXPECT_EQ(b.getRefCount(), 2);
  // Both elements are destroyed before the list, so it lets go of them first.
  list.removeAll();
}

TEST(LinkedList, IteratorWalksBothWays) {
  CmLinkedList list;
  CmDLinkedList dlist;
  TestValue v[3] = {TestValue(1), TestValue(2), TestValue(3)};
  for (auto& x : v) {
    list.add(&x);
    dlist.add(&x);
  }
  // The same three objects sit in both lists at once, and both iterators must behave alike.
  for (CmContainer* c : {static_cast<CmContainer*>(&list), static_cast<CmContainer*>(&dlist)}) {
    std::unique_ptr<CmIterator> it(c->newIterator());
    it->last();
    std::vector<int> back;
    while (!it->isDone()) back.push_back(valueOf(it->previous()));
    EXPECT_EQ(back, (std::vector<int>{3, 2, 1}));
    // Stepping back past the first element leaves the iterator done, and next does not revive it;
    // first does.
    EXPECT_EQ(it->next(), nullptr);
    it->first();
    EXPECT_EQ(it->current(), &v[0]);
  }
}

TEST(Stack, PopOnAnOwningStackHandsTheReferenceOver) {
  CmStack stack;
  stack.setOwnership(CmContainer::kOwning);
  auto* a = new TestValue(1);
  auto* b = new TestValue(2);
  stack.push(a);
  stack.push(b);
  EXPECT_EQ(stack.top(), b);
  CmObject* popped = stack.pop();
  EXPECT_EQ(popped, b);
  // The caller now holds the stack's only reference and must release it, as the next line does.
  EXPECT_EQ(popped->getRefCount(), 1);  // not released by the stack
  EXPECT_EQ(popped->release(), 0);
  // Takes from the end opposite to pop, with the same handover of the reference.
  EXPECT_EQ(stack.removeBottom(), a);
  a->release();
  EXPECT_EQ(stack.pop(), nullptr);
  EXPECT_EQ(stack.top(), nullptr);

  CmQueue queue;
  TestValue x(1), y(2);
  queue.enqueue(&x);
  queue.enqueue(&y);
  // The oldest element leaves first, the reverse of the stack.
  EXPECT_EQ(queue.front(), &x);
  EXPECT_EQ(queue.dequeue(), &x);
  EXPECT_EQ(queue.dequeue(), &y);
  EXPECT_EQ(queue.dequeue(), nullptr);
}

TEST(DLinkedList, InsertAtNeverAppendsAndRemovalsFixBothEnds) {
  CmDLinkedList list;
  TestValue a(1), b(2), c(3);
  // Unlike the singly linked list, the index must name an existing element to insert before, so
  // the first elements have to come in through add.
  EXPECT_FALSE(list.insertAt(0, &a));  // an empty list refuses every index
  list.add(&a);
  list.add(&c);
  EXPECT_FALSE(list.insertAt(2, &b));  // index = count
  EXPECT_TRUE(list.insertAt(1, &b));
  EXPECT_EQ(valuesOf(list), (std::vector<int>{1, 2, 3}));
  EXPECT_TRUE(list.remove(&b));
  // With the middle node gone, the two remaining nodes must point at each other in both
  // directions.
  EXPECT_EQ(list.getHead()->next, list.getTail());
  EXPECT_EQ(list.getTail()->previous, list.getHead());
  EXPECT_EQ(list.removeLast(), &c);
  EXPECT_EQ(list.removeFirst(), &a);
  // Taking out the last node has to clear both ends, or one would still point at a removed node.
  EXPECT_EQ(list.getHead(), nullptr);
  EXPECT_EQ(list.getTail(), nullptr);
}

TEST(IntrusiveList, ContainerRemoveRefusesWhileRemoveLinkRemoves) {
  SingleLink a(1), b(2), c(3);
  CmILinkedList list;
  list.add(&a);
  list.add(&b);
  list.add(&c);
  // The general remove does nothing on an intrusive list; a link is taken out by removeLink.
  // Likewise findEqual finds nothing, while findLink goes by identity.
  EXPECT_FALSE(list.remove(&b));
  EXPECT_EQ(list.getCount(), 3);
  EXPECT_EQ(list.findEqual(&b), nullptr);
  EXPECT_EQ(list.findLink(&b), &b);
  EXPECT_TRUE(list.removeLink(&b));
  // A removed link loses its next pointer, which lets it be inserted again below.
  EXPECT_EQ(b.getNext(), nullptr);
  EXPECT_EQ(a.getNext(), &c);
  EXPECT_FALSE(list.replaceAt(0, &b));  // the head is never replaced
  // The list is a, c at this point; b takes the place of c and so becomes the tail.
  EXPECT_TRUE(list.replaceAt(1, &b));
  EXPECT_EQ(list.getTail(), &b);
  EXPECT_EQ(list.removeLast(), &b);
  EXPECT_EQ(list.getTail(), &a);
  EXPECT_EQ(list.removeFirst(), &a);
  EXPECT_TRUE(list.isEmpty());
}

TEST(IntrusiveDList, RemoveLinkRefusesAForeignLoneLink) {
  ValueLink a(1), b(2), lone(9);
  CmIDLinkedList list;
  list.add(&a);
  list.add(&b);
  EXPECT_FALSE(list.remove(&a));
  // A link without neighbours looks, by its pointers alone, like the sole member of a list. The
  // refusal must leave the count at 2.
  EXPECT_FALSE(list.removeLink(&lone));
  EXPECT_EQ(list.getCount(), 2);
  EXPECT_TRUE(list.removeLink(&a));
  EXPECT_EQ(list.getHead(), &b);
  // The new head must not point back at the removed link.
  EXPECT_EQ(b.getPrevious(), nullptr);
}

TEST(IntrusiveDList, SortedInsertionPositionsAndReplacement) {
  ValueLink l5(5), l1(1), l3(3), l3b(3), l9(9), l0(0), r(7);
  CmIDLinkedList list;
  list.insertSorted(&l5);
  list.insertSorted(&l1);
  list.insertSorted(&l3);
  list.insertSorted(&l3b);
  EXPECT_EQ(linkValues(list), (std::vector<int>{1, 3, 3, 5}));
  EXPECT_EQ(l3.getNext(), &l3b);
  // Index 4 equals the count, so this appends and gives 1, 3, 3, 5, 9.
  EXPECT_TRUE(list.insertAt(4, &l9));
  EXPECT_TRUE(list.insertAt(0, &l0));
  // Six links are in the list, so 7 is past the end, and l0 is already linked as well.
  EXPECT_FALSE(list.insertAt(7, &l0));
  EXPECT_TRUE(list.replaceAt(5, &r));
  EXPECT_EQ(list.getTail(), &r);
  // The replaced link is cut from both neighbours, so it no longer leads into the list.
  EXPECT_EQ(l9.getPrevious(), nullptr);
  EXPECT_EQ(l9.getNext(), nullptr);
  EXPECT_EQ(linkValues(list), (std::vector<int>{0, 1, 3, 3, 5, 7}));
  // Backwards through previous pointers.
  std::unique_ptr<CmIterator> it(list.newIterator());
  it->last();
  EXPECT_EQ(it->previous(), &r);
  EXPECT_EQ(it->current(), &l5);
}

TEST(IntrusiveDList, AppendListMovesEveryLinkAndEmptiesTheOther) {
  ValueLink x(1), y(2), z(3);
  CmIDLinkedList a, b, empty;
  a.add(&x);
  b.add(&y);
  b.add(&z);
  // Set after the links were added, so they carry no shared reference; the move must not add or
  // release one either.
  b.setOwnership(CmContainer::kShared);
  EXPECT_TRUE(a.appendList(b));
  EXPECT_EQ(a.getCount(), 3);
  EXPECT_EQ(b.getCount(), 0);
  EXPECT_EQ(b.getHead(), nullptr);
  EXPECT_EQ(linkValues(a), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(y.getRefCount(), 1);  // no reference changes
  // A list cannot be appended to itself; the refusal leaves a whole for the next step.
  EXPECT_FALSE(a.appendList(a));

  EXPECT_TRUE(empty.prependList(a));  // into an empty list: a takeover, mode included
  EXPECT_EQ(empty.getCount(), 3);
  EXPECT_EQ(empty.getOwnership(), CmContainer::kNone);
  CmIDLinkedList other;
  other.setOwnership(CmContainer::kShared);
  // The swap exchanges the ownership modes along with the links.
  EXPECT_TRUE(other.swapWith(empty));
  EXPECT_EQ(other.getCount(), 3);
  EXPECT_EQ(other.getOwnership(), CmContainer::kNone);
  EXPECT_EQ(empty.getOwnership(), CmContainer::kShared);
}

// A copy of a link in a list is in no list: it carries none of the original's neighbours, goes
// into another list whole, and leaves the original's list as it was; an assignment moves no link.
template <class Link, class List>
void expectCopiesAreInNoList() {
  Link a, b, c;
  List list, other;
  list.add(&a);
  list.add(&b);
  list.add(&c);
  Link copy(b);
  EXPECT_FALSE(copy.isLinked());
  EXPECT_EQ(copy.getNext(), nullptr);
  // The virtual clone has to cut the neighbours just as the copy constructor does.
  std::unique_ptr<CmObject, void (*)(CmObject*)> clone(b.clone(), [](CmObject* o) { o->release(); });
  EXPECT_EQ(static_cast<Link*>(clone.get())->getNext(), nullptr);
  Link lone;
  // Assigning from a linked object leaves an unlinked target unlinked.
  lone = b;
  EXPECT_FALSE(lone.isLinked());
  EXPECT_EQ(lone.getNext(), nullptr);
  // The reverse direction: a linked target keeps its place and its neighbour when assigned from a
  // loose link.
  b = lone;
  EXPECT_TRUE(b.isLinked());
  EXPECT_EQ(b.getNext(), &c);
  EXPECT_TRUE(other.add(&copy));
  EXPECT_TRUE(other.add(&lone));
  EXPECT_EQ(other.getHead(), &copy);
  EXPECT_EQ(copy.getNext(), &lone);
  EXPECT_EQ(list.getCount(), 3);
  EXPECT_EQ(a.getNext(), &b);
  EXPECT_EQ(b.getNext(), &c);
  EXPECT_EQ(list.getTail(), &c);
  // copy and lone are declared after this list and destroyed before it, so it must drop them
  // first.
  other.removeAll();
  list.removeAll();
}

TEST(IntrusiveList, ACopyIsInNoList) { expectCopiesAreInNoList<CmILink, CmILinkedList>(); }

TEST(IntrusiveDList, ACopyIsInNoList) {
  expectCopiesAreInNoList<CmIDLink, CmIDLinkedList>();
  // Adds the backward pointer, which the shared template does not look at.
  ValueLink a(1), b(2);
  CmIDLinkedList list;
  list.add(&a);
  list.add(&b);
  ValueLink copy(b);
  EXPECT_EQ(copy.getPrevious(), nullptr);
  list.removeAll();
}

// Every insertion of a link that sits in a list (this one or another) is refused and changes
// nothing; once removed (by removeLink, removeFirst or removeAll) it may go in again.
template <class Link, class List>
void expectLinksSitInOneList(const std::vector<std::function<bool(List&, Link*)>>& insertions) {
  Link a, b, c;
  List list, other;
  list.add(&a);
  list.add(&b);
  other.add(&c);
  for (size_t i = 0; i < insertions.size(); ++i) {
    SCOPED_TRACE(i);
    // Each insertion is tried with the list's head, its tail and a link from another list, and
    // nothing may have moved afterwards.
    for (Link* link : {&a, &b, &c}) EXPECT_FALSE(insertions[i](list, link));
    EXPECT_EQ(list.getCount(), 2);
    EXPECT_EQ(list.getHead(), &a);
    EXPECT_EQ(a.getNext(), &b);
    EXPECT_EQ(list.getTail(), &b);
    EXPECT_EQ(b.getNext(), nullptr);
    EXPECT_EQ(other.getHead(), &c);
    EXPECT_EQ(c.getNext(), nullptr);
  }
  EXPECT_TRUE(other.removeLink(&c));
  EXPECT_FALSE(c.isLinked());
  EXPECT_TRUE(list.add(&c));
  // The list was a, b, c. This frees a, and removeAll then frees b and c, so all three fit into
  // the other list.
  EXPECT_EQ(list.removeFirst(), &a);
  EXPECT_TRUE(other.add(&a));
  list.removeAll();
  EXPECT_FALSE(b.isLinked());
  EXPECT_TRUE(other.add(&b));
  EXPECT_TRUE(other.add(&c));
  EXPECT_EQ(other.getCount(), 3);
  other.removeAll();
}

TEST(IntrusiveList, ALinkInAListIsRefusedByEveryInsertion) {
  using L = CmILinkedList;
  // Index 1 holds b, so the replacement case answers false for b without calling replaceAt, which
  // would succeed there.
  expectLinksSitInOneList<CmILink, L>(
      {[](L& l, CmILink* k) { return l.add(k); },
       [](L& l, CmILink* k) { return l.prepend(k); },
       [](L& l, CmILink* k) { return l.insertAt(1, k); },
       // Replacing a link by itself is allowed (and changes nothing).
       [](L& l, CmILink* k) { return k != l.at(1) && l.replaceAt(1, k); },
       [](L& l, CmILink* k) { return l.insertAfter(l.getHead(), k); },
       [](L& l, CmILink* k) { return l.insertBefore(l.getTail(), k); }});
}

TEST(IntrusiveDList, ALinkInAListIsRefusedByEveryInsertion) {
  using L = CmIDLinkedList;
  // insertAt is tried at 1, before an existing link, and at 2, the count, where it would append.
  expectLinksSitInOneList<CmIDLink, L>(
      {[](L& l, CmIDLink* k) { return l.add(k); },
       [](L& l, CmIDLink* k) { return l.prepend(k); },
       [](L& l, CmIDLink* k) { return l.insertAt(1, k); },
       [](L& l, CmIDLink* k) { return l.insertAt(2, k); },
       [](L& l, CmIDLink* k) { return k != l.at(1) && l.replaceAt(1, k); },
       [](L& l, CmIDLink* k) { return l.insertSorted(k); },
       [](L& l, CmIDLink* k) { return l.insertAfterLink(l.getHead(), k); },
       [](L& l, CmIDLink* k) { return l.insertBeforeLink(l.getTail(), k); }});
}

}  // namespace list_test
