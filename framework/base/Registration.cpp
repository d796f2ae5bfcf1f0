/*
 * Hands the base library's metaclass records to the class registry in one call, then sets up a
 * start and an end hook around FPlugDependencies and asks for the FDependencies instance. The two
 * functions in the anonymous namespace adapt the static FPlugDependencies calls to the callback
 * form that the hook objects take.
 */
#include "framework/base/Registration.h"

#include "framework/base/Allocators.h"
#include "framework/base/Arrays.h"
#include "framework/base/BTree.h"
#include "framework/base/BitSet.h"
#include "framework/base/Buffer.h"
#include "framework/base/Container.h"
#include "framework/base/DelegatingUnknown.h"
#include "framework/base/Dependencies.h"
#include "framework/base/Dictionary.h"
#include "framework/base/HashTable.h"
#include "framework/base/Hooks.h"
#include "framework/base/Lists.h"
#include "framework/base/MetaClass.h"
#include "framework/base/String.h"
#include "framework/base/Uid.h"
#include "framework/base/ValueContainers.h"
#include "framework/base/Variant.h"

namespace {
// The result is a constant true, so the hook learns nothing about how registerHostClass went.
bool startPlugDependencies() {
  FPlugDependencies::registerHostClass();
  return true;
}
bool endPlugDependencies() {
  FPlugDependencies::destroyInstance();
  return true;
}
}  // namespace

void registerFrameworkBase() {
  // A class added to the library needs its kMetaClass in this list, since nothing else in this
  // call looks for records.
  CmClassRegistry::registerClasses({
      &CmObject::kMetaClass,
      &CmString::kMetaClass,
      &CmVariant::kMetaClass,
      &CmUID::kMetaClass,
      &CmDelegatingUnknown::kMetaClass,
      &CmBitSet::kMetaClass,
      &CmContainer::kMetaClass,
      &CmLinkedList::kMetaClass,
      &CmDLinkedList::kMetaClass,
      &CmILink::kMetaClass,
      &CmILinkedList::kMetaClass,
      &CmIDLink::kMetaClass,
      &CmIDLinkedList::kMetaClass,
      &CmStack::kMetaClass,
      &CmQueue::kMetaClass,
      &CmArray::kMetaClass,
      &CmOrderedArray::kMetaClass,
      &CmBTree::kMetaClass,
      &CmHashTable::kMetaClass,
      &CmAssociation::kMetaClass,
      &CmDictionary::kMetaClass,
      &CmBTreeDictionary::kMetaClass,
      &CmHashDictionary::kMetaClass,
      &FPointer::kMetaClass,
      &FIndex::kMetaClass,
      &FAllocator::kMetaClass,
      &FSharedAllocator::kMetaClass,
      &FLockedAllocator::kMetaClass,
      &CmBuffer::kMetaClass,
      &FInitializer::kMetaClass,
      &FTerminator::kMetaClass,
      &FDependencies::kMetaClass,
  });
  // Hooks and singletons: built by the first call, in this order, and torn down in reverse.
  static FInitializer plugDependenciesStart(&startPlugDependencies, "FPlugDependencies");
  // Function-local statics are initialised once, so a repeated call passes over both hook objects
  // and runs only registerClasses and the instance request again.
  static FTerminator plugDependenciesEnd(&endPlugDependencies, "FPlugDependencies");
  FDependencies::instance();
}
