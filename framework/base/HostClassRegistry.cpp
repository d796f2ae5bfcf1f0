/*
 * Keeps two process-wide lists, creators found by class id and wrap functions found by class name,
 * and a queue of functions to call later. runDeferredRegistrations empties the queue; the create
 * functions search what registerClass and registerWrapper have stored.
 */
#include "framework/base/HostClassRegistry.h"

#include "framework/base/Lists.h"
#include "framework/base/MetaClass.h"
#include "framework/base/ValueContainers.h"

namespace {

// Created on first use, so static initialisers of any order can reach them.
CmLinkedList& hostClasses() {
  static CmLinkedList list;
  return list;
}

CmLinkedList& wrappers() {
  static CmLinkedList list;
  return list;
}

// Null before any static constructor runs, so queueing works at any point of static
// initialisation.
ValueList* gDeferred = nullptr;

}  // namespace

bool FHostClassEntry::isEqual(const CmObject* other) const {
  if (auto* entry = dynamic_cast<const FHostClassEntry*>(other)) return entry->classId == classId;
  return CmObject::isEqual(other);
}

void addDeferredRegistration(FRegistrationFunction function) {
  if (!function) return;
  if (!gDeferred) gDeferred = new (std::nothrow) ValueList;
  if (gDeferred) gDeferred->append(reinterpret_cast<intptr_t>(function));
}

void runDeferredRegistrations() {
  ValueList* list = gDeferred;
  if (!list) return;
  // gDeferred stays set during the loop, so a function queued by a running one joins this list and
  // runs in the same pass.
  for (ValueList::Node* n = list->getHead(); n; n = n->next)
    reinterpret_cast<FRegistrationFunction>(n->value)();
  gDeferred = nullptr;
  delete list;
}

void registerClass(const FUID& classId, FHostCreator creator) {
  CmLinkedList& list = hostClasses();
  // An empty list is either new or was emptied by clearHostClasses; ownership is set before the
  // first entry goes in.
  if (list.isEmpty()) list.setOwnership(CmContainer::kOwning);
  auto* entry = new (std::nothrow) FHostClassEntry(classId, creator);
  // A refused entry was not taken over by the list, so its reference is dropped here.
  if (entry && !list.add(entry)) entry->release();
}

void registerWrapper(const char* className, FWrapFunction wrapFunction) {
  CmLinkedList& list = wrappers();
  if (list.isEmpty()) list.setOwnership(CmContainer::kOwning);
  auto* entry = new (std::nothrow) FWrapperEntry(className, wrapFunction);
  if (entry && !list.add(entry)) entry->release();
}

FUnknown* createHostObject(const FUID& classId) {
  for (CmLinkedList::Node* n = hostClasses().getHead(); n; n = n->next) {
    auto* entry = static_cast<FHostClassEntry*>(n->element);
    // The first match decides: with a null creator the search ends and the answer is null.
    if (entry->classId == classId) return entry->creator ? entry->creator() : nullptr;
  }
  return nullptr;
}

FResult FW_COMCALL createHostInstance(void*, const FUID& classId, void** object) {
  FUnknown* created = createHostObject(classId);
  if (object) *object = created;
  return created ? kResultOk : kResultFalse;
}

FUnknown* createWrapper(CmObject* object) {
  if (!object || wrappers().isEmpty()) return nullptr;
  // The class chain is the outer loop, so the nearest class wins over registration order: an
  // object of a derived class gets that class's wrapper even if its parent's was registered
  // earlier.
  for (const CmMetaClass* record = object->getMetaClass(); record; record = record->getParent()) {
    for (CmLinkedList::Node* n = wrappers().getHead(); n; n = n->next) {
      auto* entry = static_cast<FWrapperEntry*>(n->element);
      if (cmNameEquals(entry->className, record->getName()))
        return entry->wrapFunction ? entry->wrapFunction(object) : nullptr;
    }
  }
  return nullptr;
}

void clearHostClasses() {
  hostClasses().removeAll();
  wrappers().removeAll();
}
