/*
 * Models device events as reference-counted list links with a time, length and offset, and queues
 * them in time order. Each event embeds a second interface object that forwards queries and
 * reference counting back to it, so both share one lifetime. The locked queue adds an atomically
 * changed usage counter.
 */
#include "framework/devices/Event.h"

#include <algorithm>

#include "framework/base/Interlocked.h"
#include "framework/base/MetaClass.h"

const FUID kPEventInterfaceId(0x88AB30A8, 0x31784413, 0x8EA2586B, 0xF7AA320B);
const FUID kPEventContextInterfaceId(0x7A6F999F, 0xBDBC4BCC, 0xAC403DAB, 0xACE8A171);

CM_REGISTER_CLASS(PEvent, CmIDLink, 0);
CM_REGISTER_CLASS(PEventQueue, CmIDLinkedList, 0);
CM_REGISTER_CLASS(PEventQueueLocked, PEventQueue, 0);

FResult PEventInterface::queryInterface(const FUID& id, void** object) {
  return event_.queryInterface(id, object);
}
uint32_t PEventInterface::addRefThunk() { return uint32_t(event_.addRef()); }
uint32_t PEventInterface::releaseThunk() { return uint32_t(event_.release()); }

// The event holds its context uncounted, so the returned pointer stays valid only while something
// else keeps that object alive.
void* PEventInterface::getContextInterface() {
  FUnknown* context = event_.getContext();
  if (!context) return nullptr;
  void* answer = nullptr;
  if (context->queryInterface(kPEventContextInterfaceId, &answer) != kResultOk || !answer)
    return nullptr;
  // The caller keeps no reference.
  static_cast<FUnknown*>(answer)->releaseThunk();
  return answer;
}

PEventInterface* PEventInterface::getNextEvent(CmObject* object) {
  if (!object || !object->isKindOf("PEvent")) return nullptr;
  auto* next = static_cast<PEvent*>(static_cast<PEvent*>(object)->getNext());
  return next ? next->getEventInterface() : nullptr;
}

double PEventInterface::getTime() { return event_.getTime(); }
double PEventInterface::getLength() { return event_.getLength(); }
double PEventInterface::getEnd() { return event_.getTime() + event_.getLength(); }
double PEventInterface::getOffset() { return event_.getOffset(); }

// The copy starts unlinked, with an interface bound to itself and scratch_ at 0. It shares the
// context uncounted but takes its own reference on the attached object.
PEvent::PEvent(const PEvent& other)
    : CmIDLink(),
      interface_(*this),
      user1_(other.user1_),
      user2_(other.user2_),
      context_(other.context_),
      attached_(other.attached_),
      tag_(other.tag_),
      flags_(other.flags_),
      time_(other.time_),
      length_(other.length_),
      offset_(other.offset_) {
  if (attached_) attached_->addRef();
}

PEvent::~PEvent() {
  if (attached_) attached_->release();
}

FResult PEvent::queryInterface(const FUID& id, void** object) {
  if (object && id == kPEventInterfaceId) {
    // The reference is counted on the event because interface_ lives inside it and forwards its
    // release there.
    addRef();
    *object = &interface_;
    return kResultOk;
  }
  return CmObject::queryInterface(id, object);
}

void PEvent::setAttached(CmObject* object) {
  // Counting the new object first keeps it alive when it is also the one being released.
  if (object) object->addRef();
  if (attached_) attached_->release();
  attached_ = object;
}

// An end before the start gives length 0: time 5 with end 3 yields max(0, -2).
void PEvent::setEnd(double end) { setLength(std::max(0.0, end - getTime())); }

// Keeps the end in place: time 4, length 3, offset 0 moved by 1 become 5, 2 and 1, still ending at
// 7.
void PEvent::moveStart(double delta) {
  setTime(getTime() + delta);
  setLength(getLength() - delta);
  setOffset(getOffset() + delta);
}

void PEvent::trimEnd(double delta) { setLength(std::max(0.0, getLength() - delta)); }

bool PEventQueue::insertByTime(PEvent* event) {
  if (!event) return false;
  const double time = event->getTime();
  // With >= a new 3 lands behind both in 1, 3, 3, and a 2 lands after the 1. An empty queue or an
  // earliest event falls through to prepend.
  for (CmIDLink* p = getTail(); p; p = p->getPrevious())
    if (time >= static_cast<PEvent*>(p)->getTime()) return insertAfterLink(p, event);
  return prepend(event);
}

bool PEventQueue::removeEvent(PEvent* event) {
  if (!event) return false;
  // The links alone do not tell which list an event sits in: walk back to this head.
  const CmIDLink* first = event;
  while (first->getPrevious()) first = first->getPrevious();
  if (first != getHead()) return false;
  return removeLink(event);
}

void PEventQueueLocked::enter() { interlockedIncrement(&usage_); }
void PEventQueueLocked::leave() { interlockedDecrement(&usage_); }

void PEventQueueLocked::removeAll() {
  if (interlockedIncrement(&usage_) == 0) {
    PEventQueue::removeAll();
    clearPending_ = false;
  } else {
    clearPending_ = true;
  }
  interlockedDecrement(&usage_);
}
