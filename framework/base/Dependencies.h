// FDependencies: the process-wide registry of (object, dependent) pairs behind CmObject's
// change notification, with deferred changes. FPlugDependencies: the same service for
// components that only know interfaces (FPlugDependenciesInterface, FDependentInterface).
#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>

#include "framework/base/Locks.h"
#include "framework/base/Object.h"
#include "framework/base/Uid.h"

// A pair array sorted by object address; the dependents of one object stay in insertion order.
class FDependencyPairs {
 public:
  struct Pair {
    const void* object;
    void* dependent;
  };
  static constexpr int kGrowth = 10;

  FDependencyPairs() = default;
  ~FDependencyPairs();
  FDependencyPairs(const FDependencyPairs&) = delete;
  FDependencyPairs& operator=(const FDependencyPairs&) = delete;

  // After every pair of an equal or smaller address; false when the array cannot grow.
  bool insert(const void* object, void* dependent);
  int firstOf(const void* object) const;  // -1 when the object has no pair
  void removeAt(int index);
  Pair at(int index) const;  // (null, null) outside the array
  int getCount() const { return count_; }

 private:
  Pair* pairs_ = nullptr;
  int count_ = 0;
  int capacity_ = 0;
};

// A queue of (object, hint) changes, appended at the tail and taken from the head.
struct FDeferredChange {
  const void* object;
  int32_t hint;
  FDeferredChange* next;
};

// An index of the queued (object, hint) pairs keeps contains constant-time, so queueing n
// different changes costs n steps, not n².
class FDeferredQueue {
 public:
  ~FDeferredQueue() { clear(); }
  bool contains(const void* object, int32_t hint) const;
  bool append(const void* object, int32_t hint);
  void appendNode(FDeferredChange* node);
  FDeferredChange* takeHead();
  // The first entry of the object, unlinked; null when none.
  FDeferredChange* takeFirstOf(const void* object);
  // Calls drop(object) for each removed entry.
  template <class Drop>
  void removeAllOf(const void* object, Drop drop);
  bool isEmpty() const { return head_ == nullptr; }
  int getCount() const { return count_; }
  void clear();

 private:
  struct Key {
    const void* object;
    int32_t hint;
    bool operator==(const Key& other) const { return object == other.object && hint == other.hint; }
  };
  struct KeyHash {
    size_t operator()(const Key& key) const {
      return std::hash<const void*>()(key.object) ^ (size_t(uint32_t(key.hint)) * 0x9E3779B9u);
    }
  };
  void unindex(const FDeferredChange* node);

  std::unordered_map<Key, int32_t, KeyHash> queued_;  // entries per pair
  FDeferredChange* head_ = nullptr;
  FDeferredChange* tail_ = nullptr;
  int count_ = 0;
};

template <class Drop>
void FDeferredQueue::removeAllOf(const void* object, Drop drop) {
  FDeferredChange* previous = nullptr;
  for (FDeferredChange* node = head_; node;) {
    FDeferredChange* next = node->next;
    if (node->object == object) {
      (previous ? previous->next : head_) = next;
      if (tail_ == node) tail_ = previous;
      --count_;
      unindex(node);
      drop(node->object);
      delete node;
    } else {
      previous = node;
    }
    node = next;
  }
}

class FDependencies : public CmObject, public CmDependencyRegistry {
  CM_CLASS(FDependencies, CmObject)
 public:
  static constexpr int kBuckets = 256;
  static constexpr int kMaxCalled = 5000;  // dependents called per change

  FDependencies();
  ~FDependencies() override;  // uninstalls itself when installed

  // The program's instance, built on first use and installed as CmObject's registry.
  static FDependencies* instance();

  bool addDependent(CmObject* object, CmObject* dependent) override;
  bool removeDependent(CmObject* object, CmObject* dependent) override;
  bool changed(CmObject* object, int32_t hint) override;
  void deferChanged(CmObject* object, int32_t hint) override;
  // Null: every queued change, then the component registry's.
  void flushDeferred(CmObject* object);
  void cancelDeferred(CmObject* object);
  int getDeferredCount();

  // The CmObject slot does nothing here: the registry itself never defers.
  void deferChanged(int32_t) override {}
  using CmObject::changed;
  using CmObject::addDependent;
  using CmObject::removeDependent;

 private:
  struct Running;
  static int bucketOf(const void* object) { return int((uintptr_t(object) >> 12) & 0xFF); }
  bool isRunning(const void* object) const;  // under the lock

  FLock lock_;
  FDependencyPairs buckets_[kBuckets];
  FDeferredQueue deferred_;
  Running* running_ = nullptr;
};

// Slot 3 of a component dependent.
class FDependentInterface : public FUnknown {
 public:
  virtual void FW_COMCALL update(FUnknown* identity, int32_t hint) = 0;

 protected:
  ~FDependentInterface() = default;
};

class FPlugDependenciesInterface : public FUnknown {
 public:
  static const FUID kIid;
  // 0 on success, 1 when the object has no identity.
  virtual FResult FW_COMCALL addDependent(FUnknown* object, FDependentInterface* dependent) = 0;
  virtual FResult FW_COMCALL removeDependent(FUnknown* object, FDependentInterface* dependent) = 0;
  virtual FResult FW_COMCALL changed(FUnknown* object, int32_t hint) = 0;
  virtual FResult FW_COMCALL deferChanged(FUnknown* object, int32_t hint) = 0;

 protected:
  ~FPlugDependenciesInterface() = default;
};

class FPlugDependencies : public FPlugDependenciesInterface {
 public:
  static constexpr int kBuckets = 16;

  FPlugDependencies() = default;
  virtual ~FPlugDependencies();
  FPlugDependencies(const FPlugDependencies&) = delete;
  FPlugDependencies& operator=(const FPlugDependencies&) = delete;

  // The single instance: made on the first request, deleted by destroyInstance (exit hook).
  static FPlugDependencies* instance();
  static FPlugDependencies* existing();
  static void destroyInstance();
  // Registers the interface id with the host class registry (start-up hook).
  static void registerHostClass();

  FResult FW_COMCALL queryInterface(const FUID& id, void** object) override;
  uint32_t FW_COMCALL addRefThunk() override { return 1; }
  uint32_t FW_COMCALL releaseThunk() override { return 1; }
  FResult FW_COMCALL addDependent(FUnknown* object, FDependentInterface* dependent) override;
  FResult FW_COMCALL removeDependent(FUnknown* object, FDependentInterface* dependent) override;
  FResult FW_COMCALL changed(FUnknown* object, int32_t hint) override;
  FResult FW_COMCALL deferChanged(FUnknown* object, int32_t hint) override;

  void flushDeferred();
  bool hasDependents(const void* identity);
  // Calls the identity's dependents; true when any was called. FDependencies uses this for
  // framework objects (changed would come back to it).
  bool notifyDependents(const void* identity, int32_t hint);

  // The CmObject of an interface, the pointer of its IUnknown query, or null.
  static const void* identityOf(FUnknown* object, bool* isFramework = nullptr);

 private:
  static int bucketOf(const void* identity) { return int((uintptr_t(identity) >> 8) & 0xF); }

  FLock lock_;
  FDependencyPairs buckets_[kBuckets];
  FDeferredQueue deferred_;  // each entry holds a reference to its object
};
