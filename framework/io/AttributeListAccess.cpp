// FAttributes: the list accessors, cursors and archiving of referenced objects.
#include <new>

#include "framework/base/Buffer.h"
#include "framework/base/HashTable.h"
#include "framework/base/MetaClass.h"
#include "framework/io/Attributes.h"
#include "framework/io/MemoryStream.h"

// Keeps named lists in an attribute set, filled by the append methods and read back one item at a
// time by the next methods, and turns the objects of a set into placeholders that can be written
// out. The first append under a name makes its list; later calls find it again by name and class.
// The reading position lives in the list itself, so readers of one name share it until resetList
// or resetCursors. Archiving walks the set and the sets nested in it with one hash table keyed by
// object address, so a shared or circular object is stored once and referred to afterwards.
template <class List>
List* FAttributes::findList(const char* name) const {
  CmObject* object = table_.getObject(name, List::kMetaClass.getName());
  return static_cast<List*>(object);
}

namespace {

// Makes the list and stores it (owned) under name; null when memory runs out.
template <class List, class... Args>
List* makeList(FAttributes& set, const char* name, Args... args) {
  auto* list = new (std::nothrow) List(args...);
  // A list that could not be stored is reported as null, so the append methods never add to a list
  // the set does not hold.
  if (list && !set.setObject(name, list, true)) return nullptr;
  return list;
}

// Lets nextObject read archived and plain lists alike: a placeholder gives the object it stands
// for, which may be null, and anything else passes through unchanged.
CmObject* resolved(CmObject* object) {
  if (object && object->isKindOf("FXmlObject")) return static_cast<FXmlObject*>(object)->getObject();
  return object;
}

}  // namespace

bool FAttributes::appendInt(const char* name, int64_t value) {
  auto* list = findList<FIntList>(name);
  if (!list) list = makeList<FIntList>(*this, name);
  return list && list->add(value);
}

bool FAttributes::nextInt64(const char* name, int64_t& value) {
  auto* list = findList<FIntList>(name);
  return list && list->next(value);
}

bool FAttributes::nextInt32(const char* name, int32_t& value) {
  int64_t v = 0;
  if (!nextInt64(name, v)) return false;
  // Keeps the low 32 bits without a range check, so a stored 4294967297 comes back as 1. On
  // failure the method has already returned and value is untouched.
  value = int32_t(v);
  return true;
}

bool FAttributes::nextInt16(const char* name, int16_t& value) {
  int64_t v = 0;
  if (!nextInt64(name, v)) return false;
  value = int16_t(v);
  return true;
}

bool FAttributes::appendFloat(const char* name, double value) {
  auto* list = findList<FFloatList>(name);
  if (!list) list = makeList<FFloatList>(*this, name);
  return list && list->add(value);
}

bool FAttributes::nextFloat(const char* name, double& value) {
  auto* list = findList<FFloatList>(name);
  return list && list->next(value);
}

bool FAttributes::appendString(const char* name, const char* text, bool copy) {
  if (!text) return false;
  auto* list = findList<FStringList>(name);
  if (!list) list = makeList<FStringList>(*this, name, copy);
  // The first append fixes whether the list copies its strings. A later append with the other mode
  // fails instead of mixing owned and borrowed text in one list.
  if (!list || list->ownsCopies() != copy) return false;
  return list->add(text);
}

bool FAttributes::nextString(const char* name, CmTextBase& text) {
  auto* list = findList<FStringList>(name);
  const char* item = list ? list->next() : nullptr;
  if (!item) return false;
  text.assign(item);
  return true;
}

bool FAttributes::appendObject(const char* name, CmObject* object, bool owned) {
  if (!object) return false;
  auto* list = findList<FObjectList>(name);
  if (!list) list = makeList<FObjectList>(*this, name, owned);
  // Ownership is decided for the whole list by the append that made it, so an owned object is
  // refused by a list made with owned false, and the other way round.
  if (!list || list->isOwning() != owned) return false;
  return list->add(object);
}

CmObject* FAttributes::nextObject(const char* name, const char* className) {
  auto* list = findList<FObjectList>(name);
  if (!list) return nullptr;
  CmObject* object = resolved(list->next());
  // The item has already been taken from the list here, so a class mismatch skips it. Null can
  // therefore mean the end, an unresolved placeholder or a wrong class, and does not prove that
  // the list is finished.
  if (!object || (className && !object->isKindOf(className))) return nullptr;
  object->addRef();
  return object;
}

// On success the list takes over the caller's reference; on failure the caller still has it and
// must release it, as appendStoredObject does.
bool FAttributes::appendAttributes(const char* name, FAttributes* set) {
  if (!set) return false;
  auto* list = findList<FSubList>(name);
  if (!list) list = makeList<FSubList>(*this, name);
  return list && list->add(set);
}

FAttributes* FAttributes::nextAttributes(const char* name) {
  auto* list = findList<FSubList>(name);
  FAttributes* set = list ? list->next() : nullptr;
  if (set) set->addRef();
  return set;
}

bool FAttributes::appendStoredObject(const char* name, CmObject* object, bool archive) {
  if (!object) return false;
  auto* set = new (std::nothrow) FAttributes;
  if (!set) return false;
  if (!object->storeState(*set)) {
    set->release();
    return false;
  }
  // This starts a hash table of its own, so objects are recognised as shared only within this one
  // state, not across the states appended under the same name.
  if (archive) set->archiveObjects();
  if (appendAttributes(name, set)) return true;
  set->release();
  return false;
}

bool FAttributes::restoreNextObject(const char* name, CmObject* object) {
  FAttributes* set = nextAttributes(name);
  if (!set) return false;
  // The stored set is used up even when object is null or refuses the state, so a retry reads the
  // following one. The release balances the reference nextAttributes added.
  bool ok = object && object->restoreState(*set);
  set->release();
  return ok;
}

// Gives 0 for a missing list as well as for an empty one; resetList tells the two apart by its
// result.
int32_t FAttributes::getListCount(const char* name) const {
  auto* list = findList<FAttrList>(name);
  return list ? list->getCount() : 0;
}

bool FAttributes::resetList(const char* name) {
  auto* list = findList<FAttrList>(name);
  if (!list) return false;
  list->resetCursor();
  return true;
}

void FAttributes::resetCursors() {
  for (int32_t i = 0; i < getCount(); ++i) {
    CmObject* object = table_.at(i)->getObject();
    if (!object) continue;
    if (object->isKindOf("FAttrList")) {
      static_cast<FAttrList*>(object)->resetCursor();
      if (object->isKindOf("FSubList")) {
        auto* list = static_cast<FSubList*>(object);
        for (int32_t k = 0; k < list->getCount(); ++k)
          if (FAttributes* set = list->at(k)) set->resetCursors();
      }
    } else if (object->isKindOf("FAttributes") && object != this) {
      static_cast<FAttributes*>(object)->resetCursors();
    }
  }
}

// Finds only entries that hold a placeholder; an object that was never archived gives null. No
// reference is added here, unlike in nextAttributes.
FAttributes* FAttributes::getStoredState(const char* name) const {
  CmObject* object = table_.getObject(name, "FXmlObject");
  return object ? static_cast<FXmlObject*>(object)->getStoredState() : nullptr;
}

// ---- archiving

namespace {

// A placeholder for object: an FXmlInstance with its archived state the first time, an
// FXmlReference to that instance afterwards. Null when the object refuses to store itself.
CmObject* archiveObject(CmObject* object, CmHashTable& archived,
                        bool (*archiveSet)(FAttributes&, CmHashTable&)) {
  if (!object) return nullptr;
  int64_t id = int64_t(intptr_t(object));
  // A temporary on the stack that serves only as a search key carrying the id, which is the
  // object's address. For a list of A, B, A the placeholders become instance, instance, reference,
  // the last with the id of the first.
  FXmlReference probe(id);
  if (CmObject* known = archived.findEqual(&probe)) {
    auto* reference = new (std::nothrow) FXmlReference(id);
    // Resolved at once, so the set also works before it is written and read back.
    if (reference && known->isKindOf("FXmlInstance"))
      reference->setTarget(static_cast<FXmlInstance*>(known));
    return reference;
  }
  auto* state = new (std::nothrow) FAttributes;
  if (!state) return nullptr;
  if (!object->storeState(*state)) {
    state->release();
    return nullptr;
  }
  auto* instance =
      new (std::nothrow) FXmlInstance(id, object->getClassName(), CmRef<FAttributes>::adopt(state));
  // When the allocation gives null, the constructor arguments are not used and adopt has not taken
  // state over, so it still has to be released here.
  if (!instance) {
    state->release();
    return nullptr;
  }
  // Known before its state is archived, so an object that refers back to itself ends in a
  // reference instead of endless recursion.
  archived.add(instance);
  // Archives what the object itself stored, with the same table. On failure the instance is taken
  // out again before its release, so no later search can find a half archived one.
  if (!archiveSet(*state, archived)) {
    archived.remove(instance);
    instance->release();
    return nullptr;
  }
  return instance;
}

}  // namespace

// Each call begins with an empty table that lives until the whole walk is done, so sharing is
// detected across every nested level reached from this set.
bool FAttributes::archiveObjects() {
  CmHashTable archived(50);
  archived.setOwnership(CmContainer::kShared);
  return archiveObjectsInto(archived);
}

// Replaces entries in place as it goes. A false result can leave earlier entries already
// converted, so the set is not rolled back.
bool FAttributes::archiveObjectsInto(CmHashTable& archived) {
  // Without captures the lambda converts to the plain function pointer archiveObject expects,
  // which lets that free function recurse into this method.
  auto archiveSet = [](FAttributes& set, CmHashTable& table) { return set.archiveObjectsInto(table); };
  for (int32_t i = 0; i < getCount(); ++i) {
    FStringIDAttribute* entry = table_.at(i);
    CmObject* object = entry->getObject();
    if (object) {
      if (object->isKindOf("FAttrList")) {
        auto* list = static_cast<FAttrList*>(object);
        if (list->getCount() < 1) continue;
        list->resetCursor();
        if (object->isKindOf("FObjectList")) {
          auto* old = static_cast<FObjectList*>(object);
          // Placeholders are gathered in a new owning list, and the entry is switched over only
          // after the last item succeeded, so a failure midway leaves the old list in place.
          auto* fresh = new (std::nothrow) FObjectList(true);
          if (!fresh) return false;
          for (int32_t k = 0; k < old->getCount(); ++k) {
            CmObject* item = old->at(k);
            CmObject* placeholder = nullptr;
            // An item archived earlier is carried over with an added reference, because the new
            // list owns its items. Archiving a set twice thus does not wrap placeholders in
            // placeholders.
            if (item && item->isKindOf("FXmlObject")) {
              item->addRef();
              placeholder = item;
            } else {
              placeholder = archiveObject(item, archived, archiveSet);
            }
            if (!placeholder || !fresh->add(placeholder)) {
              if (placeholder) placeholder->release();
              fresh->release();
              return false;
            }
          }
          entry->setObject(fresh, FAttributeValue::kOwned);
        } else if (object->isKindOf("FSubList")) {
          auto* subs = static_cast<FSubList*>(object);
          for (int32_t k = 0; k < subs->getCount(); ++k)
            if (FAttributes* set = subs->at(k)) set->archiveObjectsInto(archived);
          subs->resetCursor();
        } else if (object->isKindOf("FStringList")) {
          static_cast<FStringList*>(object)->makeOwning();
        }
      } else if (object->isKindOf("FAttrBuffer")) {
        auto* buffer = static_cast<FAttrBuffer*>(object);
        // The bytes are copied into a stream of their own, so the entry no longer depends on the
        // buffer. An empty buffer becomes an empty stream, and a short write fails the walk.
        auto* copy = new (std::nothrow) FMemoryStream;
        if (!copy) return false;
        if (buffer->getSize() > 0 && buffer->getData() &&
            copy->write(buffer->getData(), buffer->getSize()) != buffer->getSize()) {
          copy->release();
          return false;
        }
        // Writing left the position at the end; without this a reader would start behind the data.
        copy->rewind();
        entry->setObject(copy, FAttributeValue::kOwned);
      } else if (object->isKindOf("CmBuffer") || object->isKindOf("FMemoryStream") ||
                 object->isKindOf("FXmlObject")) {
        // Kept as they are.
      } else if (object->isKindOf("FAttributes")) {
        if (object != this && !static_cast<FAttributes*>(object)->archiveObjectsInto(archived))
          return false;
      } else {
        CmObject* placeholder = archiveObject(object, archived, archiveSet);
        if (!placeholder) return false;
        entry->setObject(placeholder, FAttributeValue::kOwned);
      }
    } else if (entry->isString() && (entry->getFlags() & FAttributeValue::kShared)) {
      entry->setString(entry->getString(), false);
    }
  }
  return true;
}
