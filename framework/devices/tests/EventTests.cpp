/*
 * Checks a time-ordered event queue, its locked variant and the event object itself by reading
 * back reference counts, tags and times. Events are made with one creator's reference, and most
 * enter a queue through a helper that drops it. The tag lists then show the order the queue keeps.
 * Expected counts are sums of who still holds the event: the test, a queue, a copy or an interface
 * pointer.
 */
#include <gtest/gtest.h>

#include <vector>

#include "framework/devices/Event.h"

namespace event_test {

// The event comes back with its creator's reference, which the caller must release or pass on to
// insert.
PEvent* eventAt(double time, uint32_t tag) {
  auto* e = new PEvent;
  e->setTime(time);
  e->setTag(tag);
  return e;
}

// Copies the tags from head to tail, so the result does not depend on the events living on. The
// cast relies on each link in the queue being a PEvent.
std::vector<uint32_t> tags(const PEventQueue& queue) {
  std::vector<uint32_t> out;
  for (CmIDLink* p = queue.getHead(); p; p = p->getNext()) out.push_back(static_cast<PEvent*>(p)->getTag());
  return out;
}

// Inserts each event, dropping the caller's reference: the queue keeps one.
void insert(PEventQueue& queue, PEvent* e) {
  // Measured relative to the count on entry, because some tests take an extra reference first.
  const int before = e->getRefCount();
  ASSERT_TRUE(queue.insertByTime(e));
  EXPECT_EQ(e->getRefCount(), before + 1);
  e->release();
}

TEST(EventQueue, InsertsByTimeAndTiesKeepInsertionOrder) {
  struct Case {
    std::vector<double> times;
    std::vector<uint32_t> order;  // tags (index into times) from head to tail
  };
  // Last row traced by tag: 0; then 1 0; then 1 0 2, as the second 3.0 goes behind the first; then
  // 1 3 0 2; then 1 4 3 0 2, as the second 1.0 goes behind tag 1.
  const Case cases[] = {
      {{2.0, 1.0, 3.0}, {1, 0, 2}},
      {{1.0, 1.0}, {0, 1}},
      {{0.5, 1.0, -1.0, -1.0}, {2, 3, 0, 1}},
      {{3.0, 1.0, 3.0, 2.0, 1.0}, {1, 4, 3, 0, 2}},
  };
  for (const Case& c : cases) {
    PEventQueue queue;
    for (size_t i = 0; i < c.times.size(); ++i) insert(queue, eventAt(c.times[i], uint32_t(i)));
    EXPECT_EQ(tags(queue), c.order);
    EXPECT_EQ(queue.getCount(), int(c.times.size()));
    // Backward links agree with forward ones.
    std::vector<uint32_t> back;
    for (CmIDLink* p = queue.getTail(); p; p = p->getPrevious()) back.insert(back.begin(), static_cast<PEvent*>(p)->getTag());
    EXPECT_EQ(back, c.order);
  }
}

TEST(EventQueue, TakeHeadHandsOverTheReferenceAndRemoveChecksMembership) {
  PEventQueue queue, other;
  PEvent* a = eventAt(1.0, 1);
  PEvent* b = eventAt(2.0, 2);
  PEvent* stranger = eventAt(0.0, 9);
  // These references keep the events alive for the later count checks, since insert drops the
  // creator's one.
  a->addRef(), b->addRef(), stranger->addRef();
  insert(queue, a);
  insert(queue, b);
  insert(other, stranger);

  EXPECT_FALSE(queue.removeEvent(stranger)) << "an event of another queue";
  EXPECT_EQ(other.getCount(), 1);
  EXPECT_FALSE(queue.add(eventAt(0.0, 3)));  // disabled slots leave it unchanged
  EXPECT_FALSE(queue.remove(a));
  EXPECT_EQ(tags(queue), (std::vector<uint32_t>{1, 2}));

  PEvent* head = queue.takeHead();
  EXPECT_EQ(head, a);
  // The two are the test's own reference and the one the queue held; takeHead unlinks without
  // releasing.
  EXPECT_EQ(a->getRefCount(), 2) << "the queue's reference now belongs to the taker";
  a->release();
  EXPECT_TRUE(queue.removeEvent(b));
  // Unlike takeHead, removeEvent gives up the queue's reference itself, so 2 falls to 1.
  EXPECT_EQ(b->getRefCount(), 1);
  EXPECT_TRUE(queue.isEmpty());
  EXPECT_EQ(queue.takeHead(), nullptr);
  a->release(), b->release(), stranger->release();
}

TEST(EventQueue, ClearingReleasesEveryEvent) {
  PEvent* e = eventAt(1.0, 1);
  {
    PEventQueue queue;
    queue.insertByTime(e);
    queue.insertByTime(eventAt(0.0, 2));  // the queue's reference is the only one
  }
  // The queue's end released its reference, leaving the creator's.
  EXPECT_EQ(e->getRefCount(), 1);
  e->release();
}

TEST(EventQueueLocked, ClearWhileInUseKeepsEventsAndRecordsPending) {
  PEventQueueLocked queue;
  PEvent* e = eventAt(1.0, 1);
  queue.insertByTime(e);
  e->release();
  queue.enter();
  // Between enter and leave, removeAll keeps the event and just notes that a clear is wanted.
  queue.removeAll();
  EXPECT_EQ(queue.getCount(), 1);
  EXPECT_TRUE(queue.isClearPending());
  queue.leave();
  queue.removeAll();
  EXPECT_TRUE(queue.isEmpty());
  EXPECT_FALSE(queue.isClearPending());
}

TEST(Event, TimeOperations) {
  PEvent e;
  EXPECT_EQ(e.getTime(), -1.0);
  e.setTime(2.0);
  e.setEnd(1.0);
  // The difference would be -1.0; setEnd stops at zero.
  EXPECT_EQ(e.getLength(), 0.0) << "an end before the start";
  e.setLength(1.0);
  // Taking 3.0 off a length of 1.0 also stops at zero.
  e.trimEnd(3.0);
  EXPECT_EQ(e.getLength(), 0.0);
  e.setLength(1.0);
  // Start 2.0 + 1.5 = 3.5, length 1.0 - 1.5 = -0.5 and offset 0 + 1.5, so start plus length is
  // still 3.0.
  e.moveStart(1.5);
  EXPECT_EQ(e.getTime(), 3.5);
  EXPECT_EQ(e.getLength(), -0.5) << "not clamped";
  EXPECT_EQ(e.getOffset(), 1.5);
  EXPECT_EQ(e.getEnd(), 3.0) << "the end stays";
}

TEST(Event, CopyResetsScratchAndHoldsItsOwnAttachedReference) {
  auto* attached = new CmObject;
  PEvent e;
  e.setTime(1.0), e.setLength(2.0), e.setOffset(0.25), e.setFlags(0x84), e.setUserWords(7, 8);
  e.setTag(9), e.setScratch(5);
  e.setAttached(attached);
  // From here e's reference is the sole one, so the copy raises the count to 2 and its end brings
  // it back to 1.
  attached->release();
  {
    PEvent copy(e);
    EXPECT_EQ(copy.getTime(), 1.0);
    EXPECT_EQ(copy.getLength(), 2.0);
    EXPECT_EQ(copy.getOffset(), 0.25);
    EXPECT_EQ(copy.getFlags(), 0x84);
    EXPECT_EQ(copy.getUserWord1(), 7u);
    EXPECT_EQ(copy.getUserWord2(), 8u);
    EXPECT_EQ(copy.getTag(), 9u);
    EXPECT_EQ(copy.getScratch(), 0u);
    EXPECT_EQ(copy.getNext(), nullptr);
    EXPECT_EQ(attached->getRefCount(), 2);
  }
  EXPECT_EQ(attached->getRefCount(), 1);
}

TEST(Event, EventInterfaceAnswersTimesAndNextEvent) {
  PEventQueue queue;
  PEvent* a = eventAt(1.0, 1);
  PEvent* b = eventAt(2.0, 2);
  b->setLength(0.5);
  queue.insertByTime(a);
  queue.insertByTime(b);
  void* answer = nullptr;
  ASSERT_EQ(a->queryInterface(kPEventInterfaceId, &answer), kResultOk);
  auto* ia = static_cast<PEventInterface*>(answer);
  // Creator, queue and the interface pointer from queryInterface hold one each.
  EXPECT_EQ(a->getRefCount(), 3);
  PEventInterface* ib = ia->getNextEvent(a);
  ASSERT_EQ(ib, b->getEventInterface());
  EXPECT_EQ(ib->getEnd(), 2.5);
  EXPECT_EQ(ib->getNextEvent(b), nullptr);
  CmObject notAnEvent;
  EXPECT_EQ(ia->getNextEvent(&notAnEvent), nullptr);
  EXPECT_EQ(ia->getContextInterface(), nullptr);
  // Gives back the reference that queryInterface added; the releases below drop the creator's.
  ia->releaseThunk();
  a->release(), b->release();
}

}  // namespace event_test
