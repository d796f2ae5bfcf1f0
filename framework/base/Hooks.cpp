/*
 * Collects hook objects in one list per kind as they are constructed; a run function later walks
 * the list, calls the callbacks and deletes it. Constructors reach their list through hookList and
 * ensureList, and destructors take the hook out through leaveList. A deleted list is a null
 * pointer, which the run functions and leaveList check before use. runInitializers sets
 * gInitializersRan, and runTerminators calls its hooks only when that flag is set, so the order of
 * these two runs matters.
 */
#include "framework/base/Hooks.h"

#include <cstring>
#include <new>

#include "framework/base/Lists.h"
#include "framework/base/MetaClass.h"
#include "framework/base/StaticRegistration.h"

namespace {

// One list per kind, made by the first hook of the kind and deleted by its run. The hooks are
// static objects: the lists hold them without ownership. A list no run deleted goes with the
// other statics at exit.
struct HookList {
  CmLinkedList* list = nullptr;
  ~HookList() {
    delete list;
    list = nullptr;
  }
};
// The Hook type selects the instance, which gives each kind its own pointer. It is returned by
// reference so that ensureList and deleteList can change it in place.
template <class Hook>
CmLinkedList*& hookList() {
  return FStaticInstance<HookList, Hook>::get().list;
}
bool gInitializersRan = false;

// Null when the allocation fails; the constructors then leave their hook unlisted, and it will not
// run.
CmLinkedList* ensureList(CmLinkedList*& list) {
  if (!list) list = new (std::nothrow) CmLinkedList;
  return list;
}

// Resetting the pointer matters: hooks outlive their list, and their destructors would otherwise
// call remove on a deleted one.
void deleteList(CmLinkedList*& list) {
  delete list;
  list = nullptr;
}

void leaveList(CmLinkedList* list, CmObject* hook) {
  if (list) list->remove(hook);
}

// Accepts null on either side and narrows the result to -1, 0 or 1.
int compareBytes(const char* a, const char* b) {
  int result = std::strcmp(a ? a : "", b ? b : "");
  return result < 0 ? -1 : (result > 0 ? 1 : 0);
}

template <class Hook>
bool runInOrder(CmLinkedList*& list) {
  bool result = true;
  if (list) {
    for (CmLinkedList::Node* node = list->getHead(); node; node = node->next) {
      auto* hook = static_cast<Hook*>(node->element);
      // A hook without a callback counts as passed. The first false ends the run, and the hooks
      // after it are never called, because the list is deleted either way.
      if (hook->callback && !hook->callback()) {
        result = false;
        break;
      }
    }
  }
  deleteList(list);
  return result;
}

}  // namespace

// ---- FPreInitializer

FPreInitializer::FPreInitializer(FHookCallback callback, const char* name, int32_t order)
    : callback(callback), name(name), order(order) {
  CmLinkedList* list = ensureList(hookList<FPreInitializer>());
  if (!list) return;
  // Not below the last: appended; not above the first: in front; else before the first greater.
  CmLinkedList::Node* head = list->getHead();
  // With orders 10, 20, 20 in the list, a new 15 fails both end tests, the loop stops at index 1
  // and the list becomes 10, 15, 20, 20. Equal numbers keep registration order, except that one
  // equal to the head's and below the tail's goes in front.
  if (!head || order >= static_cast<FPreInitializer*>(list->getTail()->element)->order) {
    list->append(this);
  } else if (order <= static_cast<FPreInitializer*>(head->element)->order) {
    list->prepend(this);
  } else {
    int index = 0;
    for (CmLinkedList::Node* node = head; node; node = node->next, ++index)
      if (static_cast<FPreInitializer*>(node->element)->order > order) break;
    list->insertAt(index, this);
  }
}

// The copy joins no list, so the run functions do not call it.
FPreInitializer::FPreInitializer(const FPreInitializer& other)
    : CmObject(), callback(other.callback), name(other.name), order(other.order) {}

FPreInitializer::~FPreInitializer() { leaveList(hookList<FPreInitializer>(), this); }

int FPreInitializer::compare(const CmObject* other) const {
  if (!other || !other->isEqualClass("FPreInitializer")) return CmObject::compare(other);
  int32_t otherOrder = static_cast<const FPreInitializer*>(other)->order;
  // Compared and not subtracted, so numbers far apart cannot overflow.
  return order == otherOrder ? 0 : (order > otherOrder ? 1 : -1);
}

// ---- FInitializer

CM_REGISTER_CLASS(FInitializer, CmObject, 0);

FInitializer::FInitializer(FHookCallback callback, const char* name, const char* dependency)
    : name(name), dependency(dependency), callback(callback) {
  // A hook with only a name is listed too: it does nothing when run, but lets the hooks that
  // depend on that name go ahead. A default-constructed hook stays out.
  if (callback || name)
    if (CmLinkedList* list = ensureList(hookList<FInitializer>())) list->append(this);
}

FInitializer::FInitializer(const FInitializer& other)
    : CmObject(), name(other.name), dependency(other.dependency), callback(other.callback) {}

FInitializer::~FInitializer() { leaveList(hookList<FInitializer>(), this); }

// A result of 0 can mean a dependency match as well as equal names: this name "a" against a hook
// depending on "a" gives 0. The other hook's string comes first when the names are compared, so
// "a" against "b" gives 1.
int FInitializer::compare(const CmObject* other) const {
  if (!other || !other->isKindOf("FInitializer")) return CmObject::compare(other);
  auto* hook = static_cast<const FInitializer*>(other);
  if (hook->dependency) return compareBytes(hook->dependency, name);
  if (dependency) return compareBytes(dependency, hook->name);
  return compareBytes(hook->name, name);
}

// ---- FPostInitializer

FPostInitializer::FPostInitializer(FHookCallback callback, const char* name)
    : callback(callback), name(name) {
  if (CmLinkedList* list = ensureList(hookList<FPostInitializer>())) list->append(this);
}

FPostInitializer::FPostInitializer(const FPostInitializer& other)
    : CmObject(), callback(other.callback), name(other.name) {}

FPostInitializer::~FPostInitializer() { leaveList(hookList<FPostInitializer>(), this); }

// ---- FTerminator

CM_REGISTER_CLASS(FTerminator, CmObject, 0);

FTerminator::FTerminator(FHookCallback callback, const char* name)
    : name(name), callback(callback) {
  if (callback || name)
    if (CmLinkedList* list = ensureList(hookList<FTerminator>())) list->append(this);
}

FTerminator::FTerminator(const FTerminator& other)
    : CmObject(), name(other.name), callback(other.callback) {}

FTerminator::~FTerminator() { leaveList(hookList<FTerminator>(), this); }

// ---- Running the lists

bool runPreInitializers() { return runInOrder<FPreInitializer>(hookList<FPreInitializer>()); }
bool runPostInitializers() { return runInOrder<FPostInitializer>(hookList<FPostInitializer>()); }

bool runInitializers() {
  // Set before any callback and even without a list, so runTerminators calls its hooks also after
  // a failed start or one with no initialisers.
  gInitializersRan = true;
  if (!hookList<FInitializer>()) return true;
  // Works in passes over current. With A needing B, then B, then C needing A, the first pass
  // postpones A, runs B and postpones C; the second runs A and C, giving the order B, A, C.
  CmLinkedList current, done, postponed;
  current.appendAll(*hookList<FInitializer>());
  bool force = false;
  bool result = true;
  while (result) {
    int ran = 0;
    for (CmLinkedList::Node* node = current.getHead(); node; node = node->next) {
      auto* hook = static_cast<FInitializer*>(node->element);
      if (hook->dependency && !force) {
        bool ready = false;
        // done grows during the pass, so a dependency that ran earlier in the same pass already
        // counts.
        for (CmLinkedList::Node* d = done.getHead(); d && !ready; d = d->next) {
          const char* doneName = static_cast<FInitializer*>(d->element)->name;
          ready = doneName && std::strcmp(doneName, hook->dependency) == 0;
        }
        if (!ready) {
          postponed.append(hook);
          continue;
        }
      }
      ++ran;
      if (hook->callback && !hook->callback()) {
        result = false;
        break;
      }
      done.append(hook);
    }
    if (!result || postponed.isEmpty()) break;
    // A pass that ran nothing postponed each hook in current, as happens with a missing name or a
    // cycle. current is therefore already the right list, and the next pass skips the dependency
    // test, so the loop ends.
    if (ran == 0) {
      force = true;  // nothing can make progress: the stuck hooks run in list order
    } else {
      current.removeAll();
      current.appendAll(postponed);
    }
    // Must be emptied each round, or hooks postponed before would be loaded and run again.
    postponed.removeAll();
  }
  deleteList(hookList<FInitializer>());
  return result;
}

// True when there is no list, false when hooks exist but the initialisers never ran; those hooks
// are dropped uncalled.
bool runTerminators() {
  if (!hookList<FTerminator>()) return true;
  bool result = false;
  if (gInitializersRan) {
    result = true;
    // Registration order; each runs whatever the others answer.
    CmLinkedList* list = hookList<FTerminator>();
    // The count is read anew each round, so a terminator constructed by a running callback is
    // reached as well.
    for (int i = 0; i < list->getCount(); ++i) {
      auto* hook = static_cast<FTerminator*>(list->at(i));
      // Each answer replaces the one before: false followed by true returns true.
      result = hook->callback ? hook->callback() : true;
    }
  }
  deleteList(hookList<FTerminator>());
  return result;
}

void deletePreInitializerList() { deleteList(hookList<FPreInitializer>()); }
void deleteInitializerList() { deleteList(hookList<FInitializer>()); }
void deletePostInitializerList() { deleteList(hookList<FPostInitializer>()); }
void deleteTerminatorList() { deleteList(hookList<FTerminator>()); }
CmLinkedList* getPreInitializerList() { return hookList<FPreInitializer>(); }
CmLinkedList* getInitializerList() { return hookList<FInitializer>(); }
CmLinkedList* getPostInitializerList() { return hookList<FPostInitializer>(); }
CmLinkedList* getTerminatorList() { return hookList<FTerminator>(); }
bool initializersRan() { return gInitializersRan; }
void setInitializersRan(bool ran) { gInitializersRan = ran; }
