/*
 * Carries messages from posting threads to their targets through two linked queues. Posting
 * appends to the input queue under a short lock; dispatch moves the whole input queue to the
 * delivery queue and delivers from there, so posters do not wait for receivers. Code that needs
 * both queues takes the delivery lock before the input lock. Named targets and channels are
 * lookups under a third lock that end in a post or in a direct notify on the caller's thread.
 * Targets and receivers are held without a reference, so they must be unregistered and their
 * messages removed before they are destroyed.
 */
#include "framework/io/Messenger.h"

#include <new>

#include "framework/base/BitSet.h"
#include "framework/base/HostClassRegistry.h"
#include "framework/base/MetaClass.h"

const FUID FMessengerInterface::kIid(0xC3BB1A7E, 0x4A0042AB, 0x95143F8E, 0x6042499D);

namespace {

struct LockScope {
  explicit LockScope(FLock& lock) : lock(lock) { lock.enter(); }
  ~LockScope() { lock.leave(); }
  FLock& lock;
};

// A function static is built on first use, so receivers constructed during static initialization
// already find the set.
FIDSet& receiverIds() {
  static FIDSet ids(FReceiver::kFirstId, FReceiver::kIdGrowth);
  return ids;
}

std::atomic<FMessenger::Forwarder> gForwarder{nullptr};
std::atomic<FMessenger*> gMessenger{nullptr};
// Tells a cleared messenger from one not built yet, as gMessenger is null in both cases.
std::atomic<bool> gMessengerCleared{false};

void forward(const char* name, FMessage* message) {
  if (FMessenger::Forwarder forwarder = gForwarder.load()) forwarder(name, message);
}

CmObject* frameworkObject(FUnknown* unknown) {
  void* object = nullptr;
  if (!unknown || unknown->queryInterface(FUID(), &object) != kResultOk || !object) return nullptr;
  auto* cm = static_cast<CmObject*>(object);
  return cm->isKindOf("CmObject") ? cm : nullptr;
}

// Queues hold FMessage objects, so another implementation of the message interface gives null here
// and cannot be posted.
FMessage* messageOf(FMessageInterface* message) {
  CmObject* object = frameworkObject(message);
  return object && object->isKindOf("FMessage") ? static_cast<FMessage*>(object) : nullptr;
}

FUnknown* createMessage() {
  auto* message = new (std::nothrow) FMessage;
  // FMessage reaches FUnknown through CmObject and through FMessageInterface; the cast names the
  // path, which a direct conversion would leave ambiguous.
  return message ? static_cast<FMessageInterface*>(message) : nullptr;
}

// Hands out the existing messenger instead of creating one; null after clearInstance.
FUnknown* messengerInterface() {
  FMessenger* messenger = FMessenger::instance();
  return messenger ? static_cast<FMessengerInterface*>(messenger) : nullptr;
}

}  // namespace

// ---- FReceiver

CM_REGISTER_CLASS(FReceiver, CmObject, 0);

FReceiver::FReceiver(int32_t value) : id_(receiverIds().allocate()), value_(value) {}

FReceiver::FReceiver(const FReceiver& other) : CmObject(), id_(other.id_), value_(other.value_) {}

FReceiver::~FReceiver() { receiverIds().release(id_); }

int FReceiver::compare(const CmObject* other) const {
  if (!other || !other->isKindOf("FReceiver")) return CmObject::compare(other);
  int32_t otherId = static_cast<const FReceiver*>(other)->id_;
  return id_ == otherId ? 0 : (id_ > otherId ? 1 : -1);
}

// ---- FPostedMessage

FPostedMessage::~FPostedMessage() {
  if (message_) message_->release();
}

int32_t FPostedMessage::deliver() {
  if (!target_ || !message_) return -1;
  void* sink = nullptr;
  // The sink is preferred even when the target also has a notify. A successful query adds a
  // reference, which is given back after the call.
  if (target_->queryInterface(FMessageSinkInterface::kIid, &sink) == kResultOk && sink) {
    auto* receiver = static_cast<FMessageSinkInterface*>(sink);
    int32_t result = receiver->receive(message_);
    receiver->releaseThunk();
    return result;
  }
  if (CmObject* object = frameworkObject(target_)) return object->notify(*message_);
  return -1;
}

// ---- queues

void FMessenger::Queue::append(FPostedMessage* posted) {
  // The queues do no locking of their own, so the caller holds the lock. A null tail means an
  // empty queue, and then the head is set instead of a next link.
  posted->next = nullptr;
  (tail ? tail->next : head) = posted;
  tail = posted;
  ++count;
}

FPostedMessage* FMessenger::Queue::take() {
  FPostedMessage* posted = head;
  if (!posted) return nullptr;
  head = posted->next;
  // Without this, the next append would write through a tail that has already been handed out.
  if (!head) tail = nullptr;
  posted->next = nullptr;
  --count;
  return posted;
}

// Targets are compared by address. An object with several interfaces can have several FUnknown
// addresses, so removal must use the same pointer that was posted. Example: in A, B, C with B and
// C matching, previous stays at A while both are unlinked, tail moves back to A and count goes
// from 3 to 1.
void FMessenger::Queue::extract(FUnknown* target, FMessage* filter, Queue& out) {
  FPostedMessage* previous = nullptr;
  for (FPostedMessage* posted = head; posted;) {
    // Saved first, because append clears the link when the node moves to the other queue.
    FPostedMessage* next = posted->next;
    if (posted->getTarget() == target &&
        (!filter || posted->getMessage()->isName(filter->getName()))) {
      (previous ? previous->next : head) = next;
      if (tail == posted) tail = previous;
      --count;
      out.append(posted);
    } else {
      previous = posted;
    }
    posted = next;
  }
}

bool FMessenger::Queue::holds(FUnknown* target) const {
  for (FPostedMessage* posted = head; posted; posted = posted->next)
    if (posted->getTarget() == target) return true;
  return false;
}

void FMessenger::Queue::releaseAll() {
  while (FPostedMessage* posted = take()) posted->release();
}

// ---- FMessenger

CM_REGISTER_CLASS(FMessenger, CmObject, 0);

FMessenger::FMessenger()
    : inputLock_("FMessenger input"), deliveryLock_("FMessenger delivery"),
      channelLock_("FMessenger channels") {}

FMessenger::~FMessenger() {
  // A messenger made by class name can be destroyed while the program's is in use, so the
  // installed pointers are cleared only if they point to this one.
  if (FThreadMessages::instance() == this) FThreadMessages::install(nullptr);
  FMessenger* self = this;
  gMessenger.compare_exchange_strong(self, nullptr);
  delete channels_;
  input_.releaseAll();
  delivery_.releaseAll();
}

FMessenger* FMessenger::instance() {
  if (gMessengerCleared.load()) return nullptr;
  static FMessenger* messenger = [] {
    static FMessenger object;
    // Makes addRef and release leave the count alone, so a release can never delete this static
    // object.
    object.programMessenger_ = true;
    gMessenger.store(&object);
    FThreadMessages::install(&object);
    return &object;
  }();
  (void)messenger;
  // Reads the shared pointer and not the static one, so a clearInstance that came after the first
  // test still yields null.
  return gMessenger.load();
}

bool FMessenger::isProgramMessenger() const { return programMessenger_; }

// Only access through instance() ends. The object lives on and stays installed in FThreadMessages
// until its destructor runs.
void FMessenger::clearInstance() {
  gMessengerCleared.store(true);
  gMessenger.store(nullptr);
}

void FMessenger::registerHostClasses() {
  registerClass(FMessageInterface::kIid, &createMessage);
  registerClass(FMessengerInterface::kIid, &messengerInterface);
}

void FMessenger::setForwarder(Forwarder forwarder) { gForwarder.store(forwarder); }

FResult FW_COMCALL FMessenger::queryInterface(const FUID& id, void** object) {
  if (object && id == FMessengerInterface::kIid) {
    *object = static_cast<FMessengerInterface*>(this);
    return kResultOk;
  }
  return CmObject::queryInterface(id, object);
}

void FMessenger::postMessage(FUnknown* target, FMessage* message, bool dropDuplicate) {
  if (!message) return;
  LockScope scope(inputLock_);
  // The older message stays and the new one is dropped. Only target and name are compared, not
  // attributes, and a message already moved to the delivery queue does not count as a duplicate.
  if (dropDuplicate) {
    for (FPostedMessage* posted = input_.head; posted; posted = posted->next) {
      if (posted->getTarget() == target && posted->getMessage()->isName(message->getName())) {
        message->release();
        return;
      }
    }
  }
  auto* posted = new (std::nothrow) FPostedMessage(message, target);
  if (!posted) {
    message->release();
    return;
  }
  input_.append(posted);
  // Published inside the lock, so the count matches the queue; dispatch reads it without the lock.
  inputCount_.store(input_.count, std::memory_order_release);
}

void FMessenger::removeMessages(FUnknown* target, FMessage* filter) {
  Queue removed;
  {
    // Dispatch holds this lock for its whole delivery run, so a call from another thread waits
    // until that run is over. Taking the locks in the same order as dispatch keeps the two from
    // deadlocking.
    LockScope delivery(deliveryLock_);
    LockScope input(inputLock_);
    input_.extract(target, filter, removed);
    inputCount_.store(input_.count, std::memory_order_relaxed);
    delivery_.extract(target, filter, removed);
  }
  // Released after both locks are left, since destroying a message may destroy objects it owns,
  // and their code should not run under the locks.
  removed.releaseAll();
}

bool FW_COMCALL FMessenger::hasPendingMessages(FUnknown* target) {
  // Both locks are needed: with one alone, a message on its way from input to delivery could be
  // missed.
  LockScope delivery(deliveryLock_);
  LockScope input(inputLock_);
  if (!target) return input_.head != nullptr;
  return input_.holds(target) || delivery_.holds(target);
}

void FMessenger::dispatch() {
  // Set before the early returns, so even a suspended or skipped dispatch marks its thread as the
  // main thread.
  mainThread_.store(std::this_thread::get_id());
  if (suspended_) return;
  // Tested after suspension, so a requested skip is kept until the first dispatch that is not
  // suspended.
  if (skipOnce_) {
    skipOnce_ = false;
    return;
  }
  // Avoids both locks when idle. A post that arrives just after this test is picked up by the next
  // dispatch.
  if (inputCount_.load(std::memory_order_acquire) == 0) return;
  LockScope delivery(deliveryLock_);
  inputLock_.enter();
  while (FPostedMessage* posted = input_.take()) delivery_.append(posted);
  inputCount_.store(0, std::memory_order_release);
  inputLock_.leave();
  // Posts made while delivering (by receivers too) wait for the next dispatch.
  while (FPostedMessage* posted = delivery_.take()) {
    // The message has already left the queue, so a receiver that calls removeMessages drops its
    // later messages but not the one it is handling. That call enters the delivery lock again on
    // this thread, so the lock must allow it.
    posted->deliver();
    posted->release();
  }
}

// Returns the former state so that nested callers can restore it.
bool FMessenger::setSuspended(bool suspended) {
  bool previous = suspended_;
  suspended_ = suspended;
  return previous;
}

bool FMessenger::registerTarget(const char* name, CmObject* target) {
  if (!name) return false;
  LockScope scope(channelLock_);
  // An existing name keeps its target and the call returns false; unregister it first to replace
  // it.
  return targets_.emplace(name, target).second;
}

bool FMessenger::unregisterTarget(const char* name) {
  if (!name) return false;
  LockScope scope(channelLock_);
  auto found = targets_.find(name);
  if (found == targets_.end()) return false;
  CmObject* target = found->second;
  targets_.erase(found);
  // Drops everything pending for the target, including messages posted to it directly or under
  // another name.
  removeMessages(target);
  return true;
}

void FMessenger::postToTarget(const char* name, FMessage* message, bool forwardIt) {
  if (!message) return;
  // Must come before the post, which gives the reference away; afterwards the message may already
  // be gone.
  if (forwardIt) forward(name, message);
  CmObject* target = nullptr;
  {
    LockScope scope(channelLock_);
    auto found = name ? targets_.find(name) : targets_.end();
    if (found != targets_.end()) target = found->second;
  }
  if (target)
    postMessage(target, message);
  else
    message->release();
}

int FMessenger::sendToTarget(const char* name, FMessage& message, bool forwardIt) {
  if (forwardIt) forward(name, &message);
  // The lock is held through notify, so another thread cannot unregister the target during the
  // call. A result of 0 can mean no target as well as a notify that returned 0.
  LockScope scope(channelLock_);
  auto found = name ? targets_.find(name) : targets_.end();
  if (found == targets_.end() || !found->second) return 0;
  return found->second->notify(message);
}

std::vector<CmObject*>* FMessenger::channel(int number) {
  // Numbers start at 1: with three channels, 3 gives index 2, while 0 and 4 give null. The
  // returned pointer holds only until the channel list changes.
  if (!channels_ || number < 1 || number > int(channels_->size())) return nullptr;
  return &(*channels_)[size_t(number - 1)];
}

int FMessenger::newChannel() {
  LockScope scope(channelLock_);
  if (!channels_) channels_ = new std::vector<std::vector<CmObject*>>;
  channels_->emplace_back();
  return int(channels_->size());
}

bool FMessenger::deleteChannel(int number) {
  LockScope scope(channelLock_);
  if (!channel(number)) return false;
  // Later channels move down by one: after deleting 2 of 3, the former channel 3 answers to number
  // 2.
  channels_->erase(channels_->begin() + (number - 1));
  return true;
}

bool FMessenger::addToChannel(int number, CmObject* receiver) {
  LockScope scope(channelLock_);
  std::vector<CmObject*>* members = channel(number);
  if (!members || !receiver) return false;
  // Duplicates are kept: a receiver added twice is told twice and must be removed twice.
  members->push_back(receiver);
  return true;
}

bool FMessenger::removeFromChannel(int number, CmObject* receiver) {
  LockScope scope(channelLock_);
  std::vector<CmObject*>* members = channel(number);
  if (!members) return false;
  for (auto it = members->begin(); it != members->end(); ++it) {
    if (*it != receiver) continue;
    members->erase(it);
    return true;
  }
  return false;
}

int FMessenger::getChannelCount() {
  LockScope scope(channelLock_);
  return channels_ ? int(channels_->size()) : 0;
}

bool FMessenger::postToChannel(int number, FMessage* message) {
  bool found = false;
  {
    LockScope scope(channelLock_);
    if (std::vector<CmObject*>* members = channel(number)) {
      found = true;
      // Each post uses up one reference, so every receiver gets its own clone and the original is
      // released at the end. An existing channel without receivers still returns true.
      for (CmObject* receiver : *members)
        if (auto* copy = static_cast<FMessage*>(message ? message->clone() : nullptr))
          postMessage(receiver, copy);
    }
  }
  if (message) message->release();
  return found;
}

bool FMessenger::broadcast(int number, FMessage& message) {
  LockScope scope(channelLock_);
  if (!channels_) return false;
  if (std::vector<CmObject*>* members = channel(number)) {
    // Copy: a receiver may leave the channel while it is told.
    std::vector<CmObject*> receivers(*members);
    // The receivers share one message, so attributes set by one are seen by the next.
    for (CmObject* receiver : receivers) receiver->notify(message);
  }
  return true;
}

FResult FW_COMCALL FMessenger::post(FUnknown* target, FMessageInterface* message) {
  FMessage* posted = messageOf(message);
  // On failure the reference stays with the caller; only a successful post takes it over.
  if (!posted) return kResultFalse;
  postMessage(target, posted);
  return kResultOk;
}

FResult FW_COMCALL FMessenger::removeMessages(FUnknown* target, FMessageInterface* filter) {
  removeMessages(target, messageOf(filter));
  return kResultOk;
}

void FMessenger::sendNow(CmObject* client, const char* name, int64_t id) {
  if (!client) return;
  // The message lives on the stack, so a receiver that wants to keep it must clone it.
  FMessage message(name);
  message.setInt64("id", id);
  client->notify(message);
}

void FMessenger::post(CmObject* client, const char* name, int64_t id) {
  if (!client) return;
  auto* message = new (std::nothrow) FMessage(name);
  if (!message) return;
  message->setInt64("id", id);
  // The reference from new passes to postMessage, so nothing is released here.
  postMessage(client, message);
}
