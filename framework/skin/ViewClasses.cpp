// The skin's class registries.
#include "framework/skin/ViewClasses.h"

#include "framework/views/Scheme.h"

CM_REGISTER_CLASS(UViewClass, CmILink, 0);
CM_REGISTER_CLASS(UControlClass, CmILink, 0);
CM_REGISTER_CLASS(USchemeClass, CmILink, 0);

USchemeClass::USchemeClass(const char* name, UScheme* scheme) : name(name), scheme(scheme) {
  if (scheme) scheme->addRef();
}

// The link base is default-constructed rather than copied, so the copy does not take over the
// other entry's place in a list. It holds its own reference to the scheme.
USchemeClass::USchemeClass(const USchemeClass& other)
    : CmILink(), name(other.name), scheme(other.scheme) {
  if (scheme) scheme->addRef();
}

USchemeClass::~USchemeClass() {
  if (scheme) scheme->release();
}

namespace uiclassregistry {

struct Registry {
  CmILinkedList list;
  bool changed = false;
};

// Made on first use and kept for the process (entries are never removed).
Registry& registryOf(UIClassRegistryKind kind) {
  // The kind's integer value is the index, so it has to be 0, 1 or 2.
  static Registry* registries = new Registry[3];
  return registries[int(kind)];
}

// Names are not checked for duplicates. Entries go to the end and find starts at the head, so the
// first one registered under a name keeps answering for it.
void add(UIClassRegistryKind kind, CmILink* entry) {
  Registry& registry = registryOf(kind);
  registry.list.append(entry);
  registry.changed = true;
}

template <class Entry>
Entry* find(UIClassRegistryKind kind, const char* name) {
  // A null or empty name finds nothing, even if an entry was registered with an empty name.
  if (!name || !*name) return nullptr;
  CmString wanted(name);
  for (auto* link = registryOf(kind).list.getHead(); link;
       link = link->getNext()) {
    // The cast holds because each register function puts a single entry type into the list of its
    // kind; a new one has to keep that pairing.
    auto* entry = static_cast<Entry*>(link);
    if (entry->name.isEqual(&wanted)) return entry;
  }
  return nullptr;
}

}  // namespace uiclassregistry

void registerViewClass(const char* name, UIViewMaker maker) {
  uiclassregistry::add(kUIViewClasses, new UViewClass(name, maker));
}

void registerControlClass(const char* name, UIViewMaker maker) {
  uiclassregistry::add(kUIControlClasses, new UControlClass(name, maker));
}

void registerSchemeClass(const char* name, UScheme* scheme) {
  uiclassregistry::add(kUISchemeClasses, new USchemeClass(name, scheme));
}

UViewClass* findViewClass(const char* name) {
  return uiclassregistry::find<UViewClass>(kUIViewClasses, name);
}

UControlClass* findControlClass(const char* name) {
  return uiclassregistry::find<UControlClass>(kUIControlClasses, name);
}

USchemeClass* findSchemeClassEntry(const char* name) {
  return uiclassregistry::find<USchemeClass>(kUISchemeClasses, name);
}

// True from the first registration of that kind until clearClassRegistryChanged is called; reading
// it does not reset it.
bool isClassRegistryChanged(UIClassRegistryKind kind) {
  return uiclassregistry::registryOf(kind).changed;
}

void clearClassRegistryChanged(UIClassRegistryKind kind) {
  uiclassregistry::registryOf(kind).changed = false;
}
