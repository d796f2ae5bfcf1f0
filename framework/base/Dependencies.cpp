/*
 * Keeps two registries of who depends on whom and delivers change notifications, at once or from a
 * queue. Pairs are hashed by object address into sorted arrays; a change copies the matching
 * dependents under the lock and calls them after leaving it. FDependencies serves framework
 * objects and, after its own dependents, also notifies those held by FPlugDependencies for the
 * same address. FPlugDependencies reduces an interface to an identity first and passes framework
 * objects back to the framework path. Deferred changes wait, one per object and hint, until
 * flushDeferred turns them into ordinary changes.
 */
#include "framework/base/Dependencies.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

#include "framework/base/HostClassRegistry.h"
#include "framework/base/MetaClass.h"

// ---- FDependencyPairs

FDependencyPairs::~FDependencyPairs() { std::free(pairs_); }

bool FDependencyPairs::insert(const void* object, void* dependent) {
  if (count_ == capacity_) {
    // The result goes to a separate pointer because realloc leaves the old block valid when it
    // fails; the existing pairs then stay usable.
    auto* grown = static_cast<Pair*>(std::realloc(pairs_, sizeof(Pair) * (capacity_ + kGrowth)));
    if (!grown) return false;
    pairs_ = grown;
    capacity_ += kGrowth;
  }
  // Upper bound: after every pair whose address is equal or smaller.
  int low = 0, high = count_;
  // With addresses 10, 20, 20, 30 and a new 20, middle 2 moves low to 3, then middle 3 moves high
  // to 3. The pair lands at index 3, behind the older 20s, which keeps the calling order equal to
  // the insertion order.
  while (low < high) {
    int middle = (low + high) / 2;
    if (uintptr_t(pairs_[middle].object) <= uintptr_t(object))
      low = middle + 1;
    else
      high = middle;
  }
  std::memmove(pairs_ + low + 1, pairs_ + low, sizeof(Pair) * (count_ - low));
  pairs_[low] = {object, dependent};
  ++count_;
  return true;
}

int FDependencyPairs::firstOf(const void* object) const {
  int low = 0, high = count_;
  // A lower bound, in contrast to insert: among 10, 20, 20, 30 a search for 20 ends at index 1,
  // the oldest pair. Callers walk forward from there until the address changes.
  while (low < high) {
    int middle = (low + high) / 2;
    if (uintptr_t(pairs_[middle].object) < uintptr_t(object))
      low = middle + 1;
    else
      high = middle;
  }
  return low < count_ && pairs_[low].object == object ? low : -1;
}

void FDependencyPairs::removeAt(int index) {
  if (index < 0 || index >= count_) return;
  std::memmove(pairs_ + index, pairs_ + index + 1, sizeof(Pair) * (count_ - index - 1));
  --count_;
}

FDependencyPairs::Pair FDependencyPairs::at(int index) const {
  // The null pair lets callers step past the end: its object never equals the non-null one they
  // look for, so their loops stop.
  if (index < 0 || index >= count_) return {nullptr, nullptr};
  return pairs_[index];
}

// ---- FDeferredQueue

bool FDeferredQueue::contains(const void* object, int32_t hint) const {
  return queued_.count(Key{object, hint}) != 0;
}

void FDeferredQueue::unindex(const FDeferredChange* node) {
  auto found = queued_.find(Key{node->object, node->hint});
  // The index holds a count, not a flag, because appendNode does not refuse duplicates: a change
  // put aside during a flush can return after an equal one was queued. The key disappears only
  // with its last entry.
  if (found != queued_.end() && --found->second == 0) queued_.erase(found);
}

bool FDeferredQueue::append(const void* object, int32_t hint) {
  auto* node = new (std::nothrow) FDeferredChange{object, hint, nullptr};
  if (!node) return false;
  appendNode(node);
  return true;
}

// Takes over a node that may come from another queue, so next is reset first. It does not look for
// duplicates; callers that want one entry per pair ask contains beforehand.
void FDeferredQueue::appendNode(FDeferredChange* node) {
  node->next = nullptr;
  (tail_ ? tail_->next : head_) = node;
  tail_ = node;
  ++count_;
  ++queued_[Key{node->object, node->hint}];
}

FDeferredChange* FDeferredQueue::takeHead() {
  FDeferredChange* node = head_;
  if (!node) return nullptr;
  head_ = node->next;
  // An emptied queue must forget its tail, or the next append would link onto a node that the
  // caller has since deleted.
  if (!head_) tail_ = nullptr;
  --count_;
  unindex(node);
  return node;
}

FDeferredChange* FDeferredQueue::takeFirstOf(const void* object) {
  FDeferredChange* previous = nullptr;
  for (FDeferredChange* node = head_; node; previous = node, node = node->next) {
    if (node->object != object) continue;
    (previous ? previous->next : head_) = node->next;
    // When the only node is taken, previous is null, so head_ and tail_ both become null.
    if (tail_ == node) tail_ = previous;
    --count_;
    unindex(node);
    return node;
  }
  return nullptr;
}

void FDeferredQueue::clear() {
  while (FDeferredChange* node = takeHead()) delete node;
}

// ---- FDependencies

namespace {
struct LockScope {
  explicit LockScope(FLock& lock) : lock(lock) { lock.enter(); }
  ~LockScope() { lock.leave(); }
  FLock& lock;
};
}  // namespace

// One per changed() that is calling dependents; lives on that call's stack.
struct FDependencies::Running {
  const void* object;
  // Blanked under the lock by removeDependent on any thread while changed reads it.
  std::atomic<CmObject*>* dependents;
  // Counts the copied entries, including those blanked since.
  int count;
  // The list starts at running_ and is changed only under lock_; it mixes nested calls and calls
  // from several threads.
  Running* next;
};

CM_REGISTER_CLASS(FDependencies, CmObject, 0);

FDependencies::FDependencies() : lock_("FDependencies") {}

FDependencies::~FDependencies() {
  // Another registry may have been installed since, and that one must stay.
  if (CmDependencyRegistry::instance() == this) CmDependencyRegistry::install(nullptr);
}

FDependencies* FDependencies::instance() {
  // The language runs this initializer once, even when threads race here, so the install also
  // happens only once.
  static FDependencies* registry = [] {
    static FDependencies object;
    CmDependencyRegistry::install(&object);
    return &object;
  }();
  return registry;
}

bool FDependencies::isRunning(const void* object) const {
  for (Running* record = running_; record; record = record->next)
    if (record->object == object) return true;
  return false;
}

bool FDependencies::addDependent(CmObject* object, CmObject* dependent) {
  if (!object || !dependent) return false;
  LockScope scope(lock_);
  // The bucket comes from address bits 12 to 19: 0x12345678 goes to bucket 0x45. Adding the same
  // pair twice stores it twice, and the dependent is then called twice per change.
  return buckets_[bucketOf(object)].insert(object, dependent);
}

bool FDependencies::removeDependent(CmObject* object, CmObject* dependent) {
  if (!object && !dependent) return false;
  LockScope scope(lock_);
  // A dependent removed during a notification is not called afterwards.
  if (dependent) {
    for (Running* record = running_; record; record = record->next) {
      // A null object means every object, so the dependent is blanked in all running
      // notifications.
      if (object && record->object != object) continue;
      for (int i = 0; i < record->count; ++i)
        if (record->dependents[i].load(std::memory_order_relaxed) == dependent)
          record->dependents[i].store(nullptr, std::memory_order_relaxed);
    }
  }
  if (!object) {
    // Walks backwards because removeAt shifts later pairs down; a forward walk would skip the pair
    // after each removal. Queued changes are left alone on this path.
    for (FDependencyPairs& bucket : buckets_)
      for (int i = bucket.getCount() - 1; i >= 0; --i)
        if (bucket.at(i).dependent == dependent) bucket.removeAt(i);
    return true;
  }
  FDependencyPairs& bucket = buckets_[bucketOf(object)];
  int first = bucket.firstOf(object);
  if (first >= 0) {
    int index = first;
    // The index stays put after a removal, since the next pair has moved into its place. Unlike
    // the component registry, this removes every copy of the pair.
    while (bucket.at(index).object == object) {
      if (!dependent || bucket.at(index).dependent == dependent)
        bucket.removeAt(index);
      else
        ++index;
    }
    // Queued changes stay while another dependent still waits for them; once the last is gone,
    // they are dropped below.
    if (dependent && bucket.firstOf(object) >= 0) return true;
  }
  deferred_.removeAllOf(object, [](const void*) {});
  return true;
}

bool FDependencies::changed(CmObject* object, int32_t hint) {
  if (!object) return false;
  std::atomic<CmObject*> dependents[kMaxCalled];
  Running record{object, dependents, 0, nullptr};
  // The lock covers only the copying and the linking of the record. The dependents run without it,
  // so an update can add, remove or notify through this registry.
  lock_.enter();
  const FDependencyPairs& bucket = buckets_[bucketOf(object)];
  // At most kMaxCalled dependents are copied; later ones in insertion order are not called for
  // this change.
  for (int i = bucket.firstOf(object); i >= 0 && record.count < kMaxCalled; ++i) {
    FDependencyPairs::Pair pair = bucket.at(i);
    if (pair.object != object) break;
    dependents[record.count++].store(static_cast<CmObject*>(pair.dependent),
                                     std::memory_order_relaxed);
  }
  if (record.count > 0) {
    record.next = running_;
    running_ = &record;
  }
  lock_.leave();

  int called = 0;
  for (int i = 0; i < record.count; ++i) {
    // Read each entry as late as possible: removeDependent may blank it meanwhile.
    CmObject* dependent = dependents[i].load(std::memory_order_relaxed);
    if (!dependent) continue;
    dependent->update(object, hint);
    ++called;
  }
  // The record lives on this stack frame and must be unlinked before returning. It is searched
  // for, because another thread may have linked a newer record in front of it.
  if (record.count > 0) {
    LockScope scope(lock_);
    Running** link = &running_;
    while (*link && *link != &record) link = &(*link)->next;
    if (*link) *link = record.next;
  }
  // Component dependents of a framework object are stored under the same address. They count
  // towards the result, on which flushDeferred bases its afterChanged call.
  if (FPlugDependencies* plug = FPlugDependencies::existing())
    if (plug->notifyDependents(object, hint)) ++called;
  return called > 0;
}

void FDependencies::deferChanged(CmObject* object, int32_t hint) {
  if (!object) return;
  lock_.enter();
  bool hasDependents = buckets_[bucketOf(object)].firstOf(object) >= 0;
  if (!hasDependents) {
    // The component registry has its own lock, so this one is left before asking it; the two are
    // not held together here.
    lock_.leave();
    FPlugDependencies* plug = FPlugDependencies::existing();
    hasDependents = plug && plug->hasDependents(object);
    if (!hasDependents) {
      // With nobody to notify there is nothing to postpone, so the object gets its afterChanged at
      // once.
      object->afterChanged();
      return;
    }
    lock_.enter();
  }
  // Equal changes merge, different hints do not: queueing hints 1, 1, 2 for one object leaves two
  // entries.
  if (!deferred_.contains(object, hint)) deferred_.append(object, hint);
  lock_.leave();
}

// Takes one entry at a time and holds no lock during the calls, so changes that dependents queue
// meanwhile are handled by the same loop.
void FDependencies::flushDeferred(CmObject* object) {
  FDeferredQueue putAside;
  for (;;) {
    lock_.enter();
    FDeferredChange* entry = object ? deferred_.takeFirstOf(object) : deferred_.takeHead();
    bool running = entry && isRunning(entry->object);
    lock_.leave();
    if (!entry) break;
    // The object is already being notified, here or on another thread. Its entry goes to a local
    // queue, since putting it straight back would make this loop take it again and again.
    if (running) {
      putAside.appendNode(entry);
      continue;
    }
    auto* changedObject = static_cast<CmObject*>(const_cast<void*>(entry->object));
    int32_t hint = entry->hint;
    delete entry;
    if (changed(changedObject, hint)) changedObject->afterChanged();
  }
  if (!object)
    if (FPlugDependencies* plug = FPlugDependencies::existing()) plug->flushDeferred();
  if (!putAside.isEmpty()) {
    // The entries return at the tail in their old relative order, behind anything queued
    // meanwhile, and wait for a later flush.
    LockScope scope(lock_);
    while (FDeferredChange* entry = putAside.takeHead()) deferred_.appendNode(entry);
  }
}

void FDependencies::cancelDeferred(CmObject* object) {
  LockScope scope(lock_);
  deferred_.removeAllOf(object, [](const void*) {});
}

int FDependencies::getDeferredCount() {
  LockScope scope(lock_);
  return deferred_.getCount();
}

// ---- FPlugDependencies

const FUID FPlugDependenciesInterface::kIid(0xF5246D56, 0x86544D60, 0xB026AFB5, 0x7B697B37);

namespace {
// Null until instance() is first called and again after destroyInstance. The framework registry
// asks existing(), so it never creates the component registry just to find it empty.
std::atomic<FPlugDependencies*> gPlugDependencies{nullptr};
FLock& plugCreationLock() {
  // Built on first use, so it is ready even when a static initializer elsewhere asks for the
  // registry.
  static FLock lock("FPlugDependencies");
  return lock;
}
FUnknown* createPlugDependencies() { return FPlugDependencies::instance(); }
// Gives back the reference that deferChanged took for a queued entry.
void releaseIdentity(const void* identity) {
  static_cast<FUnknown*>(const_cast<void*>(identity))->releaseThunk();
}
}  // namespace

FPlugDependencies::~FPlugDependencies() {
  while (FDeferredChange* entry = deferred_.takeHead()) {
    releaseIdentity(entry->object);
    delete entry;
  }
}

FPlugDependencies* FPlugDependencies::instance() {
  if (FPlugDependencies* existing = gPlugDependencies.load()) return existing;
  LockScope scope(plugCreationLock());
  // Tested again under the lock, because another thread may have created the instance after the
  // first test. The result is null when the allocation fails.
  if (!gPlugDependencies.load()) gPlugDependencies.store(new (std::nothrow) FPlugDependencies);
  return gPlugDependencies.load();
}

FPlugDependencies* FPlugDependencies::existing() { return gPlugDependencies.load(); }

// The pointer is cleared before the delete, so existing() already answers null while the
// destructor releases the queued objects.
void FPlugDependencies::destroyInstance() { delete gPlugDependencies.exchange(nullptr); }

void FPlugDependencies::registerHostClass() { registerClass(kIid, &createPlugDependencies); }

FResult FW_COMCALL FPlugDependencies::queryInterface(const FUID& id, void** object) {
  if (!object) return kNoInterface;
  if (id == kIid || id == kIUnknownId) {
    *object = static_cast<FPlugDependenciesInterface*>(this);
    return kResultOk;
  }
  *object = nullptr;
  return kNoInterface;
}

// One component can be reached through several interface pointers, so pairs need a single address
// for it. Framework objects answer with their CmObject address, which matches the key
// FDependencies passes in; others answer with their IUnknown pointer.
const void* FPlugDependencies::identityOf(FUnknown* object, bool* isFramework) {
  if (isFramework) *isFramework = false;
  if (!object) return nullptr;
  void* found = nullptr;
  if (object->queryInterface(FUID(), &found) == kResultOk && found &&
      static_cast<CmObject*>(found)->isKindOf("CmObject")) {
    if (isFramework) *isFramework = true;
    return found;
  }
  found = nullptr;
  if (object->queryInterface(kIUnknownId, &found) != kResultOk || !found) return nullptr;
  // Only the address is needed, so the query's reference is returned at once. The identity is
  // valid just as long as the caller keeps the object alive.
  static_cast<FUnknown*>(found)->releaseThunk();
  return found;
}

FResult FW_COMCALL FPlugDependencies::addDependent(FUnknown* object,
                                                   FDependentInterface* dependent) {
  const void* identity = identityOf(object);
  if (!identity) return kResultFalse;
  LockScope scope(lock_);
  // Bits 8 to 11 choose the bucket: 0x12345678 goes to bucket 6.
  buckets_[bucketOf(identity)].insert(identity, dependent);
  return kResultOk;
}

FResult FW_COMCALL FPlugDependencies::removeDependent(FUnknown* object,
                                                      FDependentInterface* dependent) {
  const void* identity = identityOf(object);
  if (!identity) return kResultFalse;
  LockScope scope(lock_);
  FDependencyPairs& bucket = buckets_[bucketOf(identity)];
  int first = bucket.firstOf(identity);
  for (int i = first; first >= 0 && bucket.at(i).object == identity; ++i) {
    if (bucket.at(i).dependent != dependent) continue;
    // Removes one pair per call, so a dependent added twice must be removed twice. Losing the last
    // pair also drops the queued changes and their references.
    bucket.removeAt(i);
    if (bucket.firstOf(identity) < 0) deferred_.removeAllOf(identity, releaseIdentity);
    break;
  }
  return kResultOk;
}

bool FPlugDependencies::notifyDependents(const void* identity, int32_t hint) {
  FDependentInterface* dependents[FDependencies::kMaxCalled];
  int count = 0;
  lock_.enter();
  const FDependencyPairs& bucket = buckets_[bucketOf(identity)];
  for (int i = bucket.firstOf(identity); i >= 0 && count < FDependencies::kMaxCalled; ++i) {
    FDependencyPairs::Pair pair = bucket.at(i);
    if (pair.object != identity) break;
    dependents[count++] = static_cast<FDependentInterface*>(pair.dependent);
  }
  lock_.leave();
  auto* identityUnknown = static_cast<FUnknown*>(const_cast<void*>(identity));
  for (int i = 0; i < count; ++i) dependents[i]->update(identityUnknown, hint);
  return count > 0;
}

FResult FW_COMCALL FPlugDependencies::changed(FUnknown* object, int32_t hint) {
  bool framework = false;
  const void* identity = identityOf(object, &framework);
  if (framework) {
    // Goes through the object itself, so framework dependents are notified too.
    static_cast<CmObject*>(const_cast<void*>(identity))->changed(hint);
    return kResultOk;
  }
  if (!identity) return kResultFalse;
  notifyDependents(identity, hint);
  return kResultOk;
}

FResult FW_COMCALL FPlugDependencies::deferChanged(FUnknown* object, int32_t hint) {
  bool framework = false;
  const void* identity = identityOf(object, &framework);
  if (framework) {
    if (FDependencies* registry = FDependencies::instance())
      registry->deferChanged(static_cast<CmObject*>(const_cast<void*>(identity)), hint);
    return kResultOk;
  }
  if (!identity) return kResultFalse;
  LockScope scope(lock_);
  if (buckets_[bucketOf(identity)].firstOf(identity) >= 0 && !deferred_.contains(identity, hint)) {
    // The queued entry holds this reference, so the object outlives the wait even if its other
    // users let go.
    static_cast<FUnknown*>(const_cast<void*>(identity))->addRefThunk();
    deferred_.append(identity, hint);
  }
  return kResultOk;
}

void FPlugDependencies::flushDeferred() {
  for (;;) {
    lock_.enter();
    FDeferredChange* entry = deferred_.takeHead();
    lock_.leave();
    if (!entry) break;
    auto* identity = static_cast<FUnknown*>(const_cast<void*>(entry->object));
    changed(identity, entry->hint);
    // Released only after the notification, because this may be the last reference to the object.
    identity->releaseThunk();
    delete entry;
  }
}

bool FPlugDependencies::hasDependents(const void* identity) {
  LockScope scope(lock_);
  return buckets_[bucketOf(identity)].firstOf(identity) >= 0;
}
