/*
 * Keeps the program-wide list of ports together with the saved settings of system ports. A port
 * enters through registerPort, which marks and numbers it and loads its saved entry before the
 * list is announced as changed; leaving the registry stores that entry again. Queries run each
 * port through a PPortFilter. Every change goes through reportChange, which first refreshes the
 * live port values and then notifies the registry's dependents. IPortRegistry holds no state of
 * its own and forwards to the single instance.
 */
#include "framework/devices/PortRegistry.h"

#include "framework/base/MetaClass.h"
#include "framework/devices/PortViews.h"
#include "framework/io/Attributes.h"
#include "framework/io/SettingsFile.h"

const FUID kIPortRegistryId(0xB6C29A8E, 0x5476493E, 0xA8E99F1C, 0xB51AB756);

CM_REGISTER_CLASS(PPortIDMapping, CmObject, 0);
CM_REGISTER_ABSTRACT(PPortRegistry, CmObject, 0);

namespace {
// A null b is compared as an empty string.
bool sameText(const CmString& a, const char* b) {
  return a.getText().compare(b ? b : "") == 0;
}

bool isSystemPort(const PPort* port) {
  const char* subtype = port->getSubtype();
  return subtype && CmString(subtype).getText().compare("system", kCaseIgnore) == 0;
}

// True when subtype matches one piece of the "|"-separated list.
bool listHas(const CmString& list, const char* subtype) {
  // A null subtype matches no piece, so such a port passes any exclusion list and fails any
  // non-empty inclusion list.
  bool found = false;
  splitText(list.text(), '|', true, [&](CmRef<CmString> piece) {
    if (subtype && piece->getText().compare(subtype, kCaseIgnore) == 0) found = true;
  });
  return found;
}

bool listEmpty(const CmString& list) {
  int pieces = 0;
  splitText(list.text(), '|', true, [&](CmRef<CmString>) { ++pieces; });
  return pieces == 0;
}

void appendSubtype(CmString& list, const char* subtype) {
  // The bar is written only between pieces: adding "alias" and then "merged" gives "alias|merged",
  // with no leading bar.
  if (list.text() && *list.text()) list.getText().append("|");
  list.getText().append(subtype ? subtype : "");
}

// Installed in PPort by the registry's constructor, so that changes a port makes by itself take
// the same path as registering and unregistering.
void registryHook(PPort* port, int32_t code) { PPortRegistry::instance().reportChange(port, code); }
}  // namespace

// ---- PPortIDMapping

bool PPortIDMapping::storeState(FAttributeStore& attributes) {
  // Null texts are written as empty strings, so both attributes exist when restoreState asks for
  // them.
  return attributes.setStringRef("SourceID", sourceID.text() ? sourceID.text() : "") &&
         attributes.setStringRef("DestID", destinationID.text() ? destinationID.text() : "");
}

bool PPortIDMapping::restoreState(FAttributeStore& attributes) {
  return attributes.getString("SourceID", sourceID.getText()) &&
         attributes.getString("DestID", destinationID.getText());
}

// ---- PPortFilter

PPortFilter::PPortFilter(int16_t direction_, const char* type_)
    : direction(direction_), type(type_ ? type_ : "") {}

PPortFilter::PPortFilter(const PPortFilter& other)
    : direction(other.direction),
      visibility(other.visibility),
      connection(other.connection),
      type(other.type),
      includedSubtypes(other.includedSubtypes),
      excludedSubtypes(other.excludedSubtypes),
      owner(other.owner),
      excludedPorts(other.excludedPorts) {}

void PPortFilter::addIncludedSubtype(const char* subtype) { appendSubtype(includedSubtypes, subtype); }
void PPortFilter::addExcludedSubtype(const char* subtype) { appendSubtype(excludedSubtypes, subtype); }

// All conditions must hold, and exclusion is tested before inclusion, so a subtype on both lists
// is rejected. An empty type, an empty inclusion list or a null owner places no restriction.
bool PPortFilter::matches(PPort* port) const {
  if (!port) return false;
  if (visibility != kAnyVisibility && port->isHidden() != (visibility == kHidden)) return false;
  const int32_t connections = port->countConnections();
  if (connection == kConnected && connections == 0) return false;
  if (connection == kUnconnected && connections != 0) return false;
  if (direction != kBothKinds && port->isOutputKind() != (direction == kOutputKind)) return false;
  if (type.text() && *type.text() && !port->getInterface()->isType(type.text())) return false;
  const char* subtype = port->getSubtype();
  if (listHas(excludedSubtypes, subtype)) return false;
  if (!listEmpty(includedSubtypes) && !listHas(includedSubtypes, subtype)) return false;
  // The owner is compared by address only; the filter takes no reference to it.
  if (owner && port->getOwner() != owner) return false;
  return excludedPorts.indexOfIdentical(port) < 0;
}

// ---- IPortRegistry

FResult IPortRegistry::queryInterface(const FUID& id, void** object) {
  return PPortRegistry::instance().queryInterface(id, object);
}

int32_t IPortRegistry::count() { return PPortRegistry::instance().getCount(); }

IPort* IPortRegistry::port(int32_t index) {
  PPort* p = PPortRegistry::instance().getPort(index);
  return p ? p->getInterface() : nullptr;
}

IPort* IPortRegistry::find(const char* id) {
  PPort* p = PPortRegistry::instance().findPort(id);
  return p ? p->getInterface() : nullptr;
}

// The port loses its connections before it leaves the list. A port that was not registered is
// still disconnected, and the answer is then kResultFalse.
FResult IPortRegistry::unregister(FUnknown* object) {
  constexpr FResult kInvalidArgument = int32_t(0x80070057u);
  void* answer = nullptr;
  // The null id answers the object itself without a reference.
  if (!object || object->queryInterface(FUID(), &answer) != kResultOk || !answer)
    return kInvalidArgument;
  auto* cm = static_cast<CmObject*>(answer);
  // The class check must come before the downcast, because the caller may pass any FUnknown.
  if (!cm->isKindOf("PPort")) return kInvalidArgument;
  auto* port = static_cast<PPort*>(cm);
  port->disconnectAll();
  return PPortRegistry::instance().unregisterPort(port) ? kResultOk : kResultFalse;
}

// Builds the text a port is looked up by, for example "I|Synth|Left" for device "Synth", name
// "Left" and outputKind true. If the device or name is missing or empty, the receiver gets an
// empty text and the call still succeeds.
FResult IPortRegistry::makeID(FUnknown* receiver, const char* device, const char* name,
                              bool outputKind) {
  if (!receiver) return int32_t(0x80070057u);
  CmString id;
  if (device && *device && name && *name) {
    id.getText() = outputKind ? "I|" : "O|";
    id.getText().append(device);
    id.getText().append("|");
    id.getText().append(name);
  }
  // Only the position of setText counts here: the receiver's class must have it as the first
  // virtual method after those of FUnknown, with the same signature.
  struct Receiver : FUnknown {
    virtual FResult FW_COMCALL setText(const char* text) = 0;
  };
  static_cast<Receiver*>(receiver)->setText(id.text() ? id.text() : "");
  return kResultOk;
}

// ---- PPortRegistry

PPortRegistry::PPortRegistry() : ports_(20, 20), mappings_(0, 10), settings_(0, 10) {
  // Both arrays own their entries, so removing an entry or clearing the array also gives up its
  // reference.
  mappings_.setOwnership(CmContainer::kOwning);
  settings_.setOwnership(CmContainer::kOwning);
  PPort::setRegistryHook(&registryHook);
}

// Ports can outlive the registry during shutdown; with the hook cleared, their reports no longer
// lead to a destroyed object.
PPortRegistry::~PPortRegistry() { PPort::setRegistryHook(nullptr); }

PPortRegistry& PPortRegistry::instance() {
  static PPortRegistry registry;
  return registry;
}

// The answered interface is a member of the registry and its reference methods return a constant
// 1, so no reference is counted here.
FResult PPortRegistry::queryInterface(const FUID& id, void** object) {
  if (object && id == kIPortRegistryId) {
    *object = &interface_;
    return kResultOk;
  }
  return CmObject::queryInterface(id, object);
}

// Entries without an "ID" are passed over. The pointer stays owned by settings_ and must not be
// kept across clearSettings or readSetup.
FAttributes* PPortRegistry::settingsFor(const CmString& id) const {
  for (int32_t i = 0; i < settings_.getCount(); ++i) {
    auto* entry = static_cast<FAttributes*>(settings_.at(i));
    CmString stored;
    if (entry->getString("ID", stored.getText()) && sameText(stored, id.text())) return entry;
  }
  return nullptr;
}

// Flag, number and settings are in place before the port is added and announced, because the views
// that react look ports up by number and check kRegistered.
bool PPortRegistry::registerPort(PPort* port) {
  if (!port) return false;
  port->setFlags(port->getFlags() | PPort::kRegistered);
  port->assignNumber();
  CmString id;
  if (port->getID(id) && isSystemPort(port))
    if (FAttributes* entry = settingsFor(id)) port->loadSettings(*entry);
  ports_.add(port);
  reportChange(port, kPortsChanged);
  return true;
}

// The registered flag guards against a second call, which answers false. It is cleared before the
// report, so port values reselecting their peer no longer pick this port.
bool PPortRegistry::unregisterPort(PPort* port) {
  if (!port || !(port->getFlags() & PPort::kRegistered)) return false;
  port->setFlags(port->getFlags() & ~PPort::kRegistered);
  ports_.remove(port);
  if (isSystemPort(port)) storeSettings(port);
  reportChange(port, kPortsChanged);
  return true;
}

// Ports that cannot supply an ID are skipped; the first match in registration order wins.
PPort* PPortRegistry::findPort(const char* id) const {
  for (int32_t i = 0; i < ports_.getCount(); ++i) {
    CmString own;
    if (getPort(i)->getID(own) && sameText(own, id)) return getPort(i);
  }
  return nullptr;
}

PPort* PPortRegistry::portByNumber(int32_t number) const {
  for (int32_t i = 0; i < ports_.getCount(); ++i)
    if (getPort(i)->getNumber() == number) return getPort(i);
  return nullptr;
}

// Appends to out without clearing it, and the answer reflects the whole array, so pass an empty
// one to learn whether this filter matched.
bool PPortRegistry::queryPorts(const PPortFilter& filter, CmArray& out) const {
  for (int32_t i = 0; i < ports_.getCount(); ++i)
    if (filter.matches(getPort(i))) out.add(getPort(i));
  return out.getCount() > 0;
}

// Port values are refreshed at once, within this call; the registry's dependents are served
// through deferChanged.
void PPortRegistry::reportChange(PPort* port, int32_t code) {
  refreshPortValues(port, code);
  deferChanged(code);
}

// Creates the entry on first use and otherwise refills the existing one, so there is one entry per
// ID. Ports without an ID are not stored.
void PPortRegistry::storeSettings(PPort* port) {
  CmString id;
  if (!port || !port->getID(id)) return;
  FAttributes* entry = settingsFor(id);
  if (!entry) {
    entry = new FAttributes;
    settings_.add(entry);
  }
  // Clearing drops attributes the port no longer writes, but also the key, so "ID" has to be set
  // again for settingsFor to find the entry.
  entry->clear();
  entry->setString("ID", id.text());
  port->saveSettings(*entry);
}

void PPortRegistry::clearSettings() {
  settings_.removeAll();
  mappings_.removeAll();
}

void PPortRegistry::readSetup(FAttributes& setup) {
  settings_.removeAll();
  const int32_t n = setup.getListCount("Settings");
  setup.resetList("Settings");
  for (int32_t i = 0; i < n; ++i) {
    FAttributes* entry = setup.nextAttributes("Settings");
    if (!entry) break;
    settings_.add(entry);  // takes over the reference nextAttributes added
  }
  // Unlike the settings entries, a mapping's attributes are only read and then released; the array
  // keeps the new mapping object. One that lacks either ID is dropped.
  mappings_.removeAll();
  setup.resetList("Mappings");
  while (FAttributes* entry = setup.nextAttributes("Mappings")) {
    auto* mapping = new PPortIDMapping;
    if (mapping->restoreState(*entry))
      mappings_.add(mapping);
    else
      mapping->release();
    entry->release();
  }
}

// Entries of system ports present now are refreshed first. Entries of ports that are absent stay
// as they were, so a device that is unplugged keeps its settings.
bool PPortRegistry::writeSetup(FAttributes& setup) {
  for (int32_t i = 0; i < ports_.getCount(); ++i)
    if (isSystemPort(getPort(i))) storeSettings(getPort(i));
  for (int32_t i = 0; i < settings_.getCount(); ++i) {
    auto* entry = static_cast<FAttributes*>(settings_.at(i));
    if (entry->getCount() == 0) continue;
    // The entry ends up in both settings_ and setup, and each needs a reference of its own.
    entry->addRef();
    setup.appendAttributes("Settings", entry);
  }
  for (int32_t i = 0; i < mappings_.getCount(); ++i)
    setup.appendStoredObject("Mappings", mappings_.at(i), false);
  return setup.getCount() > 0;
}

void PPortRegistry::load() {
  FAttributes setup;
  if (loadAttributesFromSettingsFile(kSettingsFile, kSettingsRoot, setup)) readSetup(setup);
}

// Having nothing to keep counts as success, so the answer is true in that case too.
bool PPortRegistry::save() {
  FAttributes setup;
  if (!writeSetup(setup)) {
    if (settingsFileExists(kSettingsFile)) deleteSettingsFile(kSettingsFile);
    return true;
  }
  return saveAttributesToSettingsFile(kSettingsFile, kSettingsRoot, setup, false);
}
