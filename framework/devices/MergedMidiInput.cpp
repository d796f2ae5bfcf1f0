/*
 * Joins many MIDI ports into one device and links an external instrument to ports remembered by
 * name. PMergedMidiInput keeps its input port connected to the registry's matching ports minus a
 * stored exclusion list; events arriving there go through its Receiver to its output port.
 * PMidiDevice rebuilds port IDs from stored device and port names each time it is activated.
 * PMidiSetupView lets the user try a choice on two private holder ports, and only "Apply" writes
 * the names and reactivates the device, so storing must come before reactivating.
 */
#include "framework/devices/MergedMidiInput.h"

#include "framework/app/OptionMenu.h"
#include "framework/base/Hold.h"
#include "framework/base/MetaClass.h"
#include "framework/base/ModalSeam.h"
#include "framework/devices/PortViews.h"
#include "framework/devices/Studio.h"
#include "framework/io/Attributes.h"
#include "framework/io/Defaults.h"
#include "framework/io/Message.h"
#include "framework/views/Scheme.h"

CM_REGISTER_CLASS(PMergedMidiInput, PDevice, 0);
CM_REGISTER_CLASS(PMidiDevice, PDevice, 0);
CM_REGISTER_CLASS(PMidiSetupView, CmObject, 0);

namespace mergedmidi {

constexpr const char* kNotConnected = "Not Connected";
constexpr int32_t kViewChanged = 1;

const char* textOr(const char* text) { return text ? text : ""; }

bool portIDOf(PPort* port, CmString& id) { return port && port->getID(id); }

// Compares the whole text, so an ID that merely begins with an excluded ID does not count as
// excluded.
bool listHasText(const CmLinkedList& list, const char* text) {
  for (auto* n = list.getHead(); n; n = n->next)
    if (static_cast<CmString*>(n->element)->getText().compare(text) == 0) return true;
  return false;
}

bool isConnectedTo(PPort& a, PPort* b) {
  for (int32_t i = 0, n = a.countConnections(); i < n; ++i)
    if (a.getConnection(i) == b) return true;
  return false;
}

// The group of a device in the defaults store: its node name.
const char* groupOf(const PDevice& device) { return textOr(device.getID().text()); }

// Reconnects a device's port to just the one port (when found).
void connectOnly(PPort* own, PPort* target) {
  // A missing target leaves the existing connections alone: they are dropped only once there is a
  // port to replace them.
  if (!own || !target) return;
  own->disconnectAll();
  own->connect(target);
}

}  // namespace mergedmidi

// ---- PMergedMidiInput

PMergedMidiInput::PMergedMidiInput()
    : PDevice(kName, translateText(kName)),
      receiver_(*this),
      filter_(PPortFilter::kOutputKind, "midi") {
  // The list owns its CmString elements, so they are added with new and never deleted by hand
  // here.
  excluded_.setOwnership(CmContainer::kOwning);
  filter_.visibility = PPortFilter::kAnyVisibility;
  // The filter includes the system subtype, whereas this device's own output carries the merged
  // subtype. Keep the two apart, because whatever matches the filter gets connected to the input.
  filter_.addIncludedSubtype(PMidiOutput::kSystemSubtype);
  // The input is given a pointer to receiver_, a member of this object, so the port must not
  // deliver events after the device is gone.
  addInput(new PMidiInput(this, kName, PMidiOutput::kMergedSubtype, &receiver_, nullptr), false);
  addOutput(new PMidiOutput(this, kName, PMidiOutput::kMergedSubtype), true);
}

// The registry must stop calling update() before the members go. The input is taken off here
// because receiver_, which it points to, is destroyed before the PDevice base is.
PMergedMidiInput::~PMergedMidiInput() {
  if (following_) PPortRegistry::instance().removeDependent(this);
  // The registry must not keep the output once the device frees it.
  if (PPort* output = getOutput(int32_t(0))) removeOutput(output);
  if (PPort* input = getInput(int32_t(0))) removeInput(input);
}

PMidiInput* PMergedMidiInput::getMergedInput() const {
  // The cast relies on the constructor having added a PMidiInput as the first input.
  return static_cast<PMidiInput*>(getInput(int32_t(0)));
}

PMidiOutput* PMergedMidiInput::getMergedOutput() const {
  return static_cast<PMidiOutput*>(getOutput(int32_t(0)));
}

void PMergedMidiInput::Receiver::receive(void*, PEvent* event) {
  // The output is looked up for each event, so an event that arrives when there is no output is
  // simply not forwarded.
  if (PPort* out = device_.getOutput(int32_t(0))) out->send(event);
}

void PMergedMidiInput::loadExcluded() {
  // Emptied before the lookup, so a missing store entry means that nothing is excluded rather than
  // that the old list stays.
  excluded_.removeAll();
  auto* stored = static_cast<FAttributes*>(
      FDefaultPool::global().getObject(mergedmidi::groupOf(*this), kExcludedKey, "FAttributes"));
  if (!stored) return;
  // Rewinds the list so that nextString() starts at the first ID, even if the stored object was
  // read before.
  stored->resetList(kPortIDsList);
  CmText id;
  while (stored->nextString(kPortIDsList, id)) excluded_.add(new CmString(id));
}

void PMergedMidiInput::storeExcluded() {
  // A fresh object replaces the stored one as a whole, so IDs removed from excluded_ also vanish
  // from the store, and an empty list is stored as an object without IDs.
  auto* stored = new FAttributes;
  for (auto* n = excluded_.getHead(); n; n = n->next)
    stored->appendString(kPortIDsList, mergedmidi::textOr(static_cast<CmString*>(n->element)->text()));
  FDefaultPool::global().setObject(mergedmidi::groupOf(*this), kExcludedKey, CmRef<CmObject>::adopt(stored));
}

bool PMergedMidiInput::isExcluded(PPort* port) const {
  CmString id;
  // A null port or one that yields no ID counts as not excluded, so syncConnections() would
  // connect it if it matched the filter.
  return mergedmidi::portIDOf(port, id) && mergedmidi::listHasText(excluded_, mergedmidi::textOr(id.text()));
}

bool PMergedMidiInput::activate() {
  PDevice::activate();
  // The exclusions must be loaded before syncConnections(), which consults them for each new
  // connection. That first sync is called directly because update() ignores the registry until
  // following_ is set.
  loadExcluded();
  syncConnections();
  // The flag prevents a second registration when activate() is called twice without deactivate()
  // between.
  if (!following_) following_ = PPortRegistry::instance().addDependent(this);
  return true;
}

bool PMergedMidiInput::deactivate() {
  if (PMidiInput* input = getMergedInput()) input->disconnectAll();
  if (following_) PPortRegistry::instance().removeDependent(this);
  following_ = false;
  return PDevice::deactivate();
}

bool PMergedMidiInput::reactivate() {
  // activate() reloads the list from the store, so the list in memory is saved first or it would
  // be overwritten by an older one.
  storeExcluded();
  deactivate();
  return activate();
}

void PMergedMidiInput::storeDeviceSettings() { storeExcluded(); }

void PMergedMidiInput::syncConnections() {
  PMidiInput* input = getMergedInput();
  if (!input) return;
  CmArray found(20, 20);
  PPortRegistry::instance().queryPorts(filter_, found);
  // First pass: drops peers the registry no longer reports. Counting down keeps the indices still
  // to be visited valid when a connection is removed.
  for (int32_t i = input->countConnections() - 1; i >= 0; --i) {
    PPort* peer = input->getConnection(i);
    if (peer && found.indexOfIdentical(peer) < 0) input->disconnect(peer);
  }
  // Second pass: connects what is new. With A and B connected and B, C and D found, D being
  // excluded, the first pass drops A and this one adds only C.
  for (int32_t i = 0; i < found.getCount(); ++i) {
    auto* port = static_cast<PPort*>(found.at(i));
    if (!mergedmidi::isConnectedTo(*input, port) && !isExcluded(port)) input->connect(port);
  }
}

void PMergedMidiInput::update(CmObject* sender, int32_t hint) {
  // The hint is not examined: any notice from the registry leads to a full comparison, and notices
  // are ignored while the device is not following.
  if (sender == &PPortRegistry::instance()) {
    if (following_) syncConnections();
    return;
  }
  PDevice::update(sender, hint);
}

void PMergedMidiInput::setExcluded(PPort* port, bool excluded) {
  CmString id;
  // Returning when the state already matches keeps an ID from being added twice and avoids a
  // needless store.
  if (!mergedmidi::portIDOf(port, id) || isExcluded(port) == excluded) return;
  PMidiInput* input = getMergedInput();
  if (excluded) {
    excluded_.add(new CmString(id));
    if (input) input->disconnect(port);
  } else {
    for (auto* n = excluded_.getHead(); n; n = n->next) {
      if (static_cast<CmString*>(n->element)->getText().compare(mergedmidi::textOr(id.text())) == 0) {
        excluded_.remove(n->element);
        // Leaves the loop at once, as n must not be used after its element has been removed.
        break;
      }
    }
    // A port that no longer matches the filter loses its exclusion but is not connected.
    if (input && filter_.matches(port)) input->connect(port);
  }
  storeExcluded();
}

// ---- PMidiDevice

PMidiDevice::PMidiDevice(const char* name, const char* title) : PDevice(name, title) {}

// The studio's settings gateway when there is a studio, else the defaults store.
CmObject* PMidiDevice::getSetting(const char* key) const {
  if (PStudio* studio = PStudio::instance()) return studio->getSettingsObject(mergedmidi::groupOf(*this), key);
  return FDefaultPool::global().getObject(mergedmidi::groupOf(*this), key, nullptr);
}

void PMidiDevice::setSetting(const char* key, CmRef<CmObject> held) {
  // The reference is taken out of held and handed to exactly one of the two stores, so it must not
  // be released here.
  CmObject* object = held.detach();
  if (PStudio* studio = PStudio::instance())
    studio->setSettingsObject(mergedmidi::groupOf(*this), key, CmRef<CmObject>::adopt(object));
  else
    FDefaultPool::global().setObject(mergedmidi::groupOf(*this), key, CmRef<CmObject>::adopt(object));
}

PPort* PMidiDevice::lookupPort(bool input) const {
  CmObject* deviceSetting = getSetting(input ? kInputDeviceKey : kOutputDeviceKey);
  CmObject* portSetting = getSetting(input ? kInputPortKey : kOutputPortKey);
  // Settings come back as plain CmObjects, so the kind is checked before the cast; a value of
  // another kind is treated as missing.
  auto* device = deviceSetting && deviceSetting->isKindOf("CmString")
                     ? static_cast<CmString*>(deviceSetting)
                     : nullptr;
  auto* port = portSetting && portSetting->isKindOf("CmString") ? static_cast<CmString*>(portSetting)
                                                                : nullptr;
  if (!device || !port || !device->text() || !*device->text() || !port->text() || !*port->text())
    return nullptr;
  // Our input is fed by an output-kind port ("I|..."); our output feeds an input-kind one.
  CmString id;
  // For the input side, a stored device "Synth" and port "Out 1" give the ID "I|Synth|Out 1". An
  // ID that is not valid is not looked up.
  id.getText() = input ? "I|" : "O|";
  id.getText().append(device->text());
  id.getText().append("|");
  id.getText().append(port->text());
  return PPort::isValidID(id.text()) ? PPortRegistry::instance().findPort(id.text()) : nullptr;
}

void PMidiDevice::storePort(bool input, PPort* port) {
  CmString owner, name;
  // Both names start as the translated "Not Connected" text. The owner keeps it when the port's
  // owner is not a PDevice, even though the port name is replaced.
  owner.getText() = translateText(mergedmidi::kNotConnected);
  name.getText() = translateText(mergedmidi::kNotConnected);
  if (port) {
    if (auto* device = dynamic_cast<PDevice*>(port->getOwner())) device->getOwnerName(owner);
    name.getText() = port->getName().getText();
  }
  setSetting(input ? kInputDeviceKey : kOutputDeviceKey, CmRef<CmObject>::adopt(new CmString(owner)));
  setSetting(input ? kInputPortKey : kOutputPortKey, CmRef<CmObject>::adopt(new CmString(name)));
}

bool PMidiDevice::activate() {
  const bool ok = PDevice::activate();
  // When the stored names lead to no port, connectOnly() does nothing, and the result of the base
  // class is returned either way.
  if (PPort* in = getInput(int32_t(0))) mergedmidi::connectOnly(in, lookupPort(true));
  if (PPort* out = getOutput(int32_t(0))) mergedmidi::connectOnly(out, lookupPort(false));
  return ok;
}

bool PMidiDevice::deactivate() {
  const bool ok = PDevice::deactivate();
  if (PPort* in = getInput(int32_t(0))) in->disconnectAll();
  if (PPort* out = getOutput(int32_t(0))) out->disconnectAll();
  return ok;
}

UView* PMidiDevice::createSetupView() { return new PMidiSetupView(this); }

CmObject* PMidiDevice::doCommand(int32_t number) {
  return number == 100 ? createSetupView() : nullptr;
}

// ---- PMidiSetupView

PMidiSetupView::PMidiSetupView(PMidiDevice* device)
    : UView(URect(0, 0, 400, 350), nullptr),
      device_(device),
      holderOutput_(new PMidiOutput(nullptr, "Fake", nullptr)),
      holderInput_(new PMidiInput(nullptr, "Fake", nullptr, nullptr, nullptr)) {
  if (device_) device_->addRef();
  UScheme* scheme = UScheme::getApplicationScheme();
  const int32_t margin = scheme ? scheme->getMetric(0) : 0;
  // Distance from the top of the first menu to the second; without a scheme the 20 high rows are
  // 24 apart.
  const int32_t step = scheme ? scheme->getMetric(0) + scheme->getMetric(3) : 24;
  if (device_ && device_->getInput(int32_t(0))) {
    PPort* own = device_->getInput(int32_t(0));
    // A live connection takes precedence over the stored names, so the view opens with what is
    // really connected.
    PPort* initial = own->getConnection(0) ? own->getConnection(0) : device_->lookupPort(true);
    // An input is fed by outputs, hence the opposite kind in the filter; the output side below
    // mirrors this.
    inputValue_ = addPortValue(holderInput_, initial, PPortFilter::kOutputKind, "MIDI Input",
                               kInputTag, 0);
  }
  if (device_ && device_->getOutput(int32_t(0))) {
    PPort* own = device_->getOutput(int32_t(0));
    PPort* initial = own->getConnection(0) ? own->getConnection(0) : device_->lookupPort(false);
    outputValue_ = addPortValue(holderOutput_, initial, PPortFilter::kInputKind, "MIDI Output",
                                kOutputTag, step);
  }
  fitToSubViews(margin, margin);
}

PMidiSetupView::~PMidiSetupView() {
  // The option menus keep their own references to the values.
  if (inputValue_) inputValue_->release();
  if (outputValue_) outputValue_->release();
  holderInput_->disconnectAll();
  holderOutput_->disconnectAll();
  holderInput_->release();
  holderOutput_->release();
  if (device_) device_->release();
}

PPortValue* PMidiSetupView::addPortValue(PPort* holder, PPort* initial, int16_t direction,
                                         const char* title, int32_t tag, int32_t top) {
  // The holder is connected before the value is built on it and before this view becomes the
  // target, so the initial port does not arrive as a user's change.
  if (initial) holder->connect(initial);
  PPortFilter filter(direction, "midi");
  filter.addExcludedSubtype("virtual");
  filter.addExcludedSubtype("proxy");
  auto* value = new PPortValue(holder, filter);
  value->setTarget(this, tag, false);
  // "popupselect": the value shows its own list of ports with their connections.
  auto* menu = new UOptionMenu(URect(0, top, getFrameRect().getWidth(), top + 20),
                               UOptionMenu::kPopupSelect, value, translateText(title), 0);
  addSubView(menu);  // takes over the reference
  return value;
}

void PMidiSetupView::holderFollowsValue(PPort* holder, PPortValue* value) {
  // Clearing first leaves at most one connection, which notify() later reads as connection 0. An
  // unknown port number leaves the holder unconnected.
  holder->disconnectAll();
  const int32_t number = value->getValue();
  if (PPort* chosen =
          number != PPortValue::kNotConnected ? PPortRegistry::instance().portByNumber(number) : nullptr)
    holder->connect(chosen);
  changed(mergedmidi::kViewChanged);
  if (UView* parent = getParent()) parent->changed(mergedmidi::kViewChanged);
}

void PMidiSetupView::update(CmObject* sender, int32_t hint) {
  // The values may be null, so a null sender is ruled out first or it would match a side that does
  // not exist.
  if (sender && sender == inputValue_) {
    holderFollowsValue(holderInput_, inputValue_);
  } else if (sender && sender == outputValue_) {
    holderFollowsValue(holderOutput_, outputValue_);
  } else {
    CmObject::update(sender, hint);
  }
}

int PMidiSetupView::notify(FMessage& message) {
  if (!device_ || CmString(message.getName()).getText().compare("Apply") != 0)
    return UView::notify(message);
  // Both sides are stored before the device is reactivated, since its activate() finds the ports
  // through these names. An unconnected holder stores "Not Connected".
  device_->storePort(true, holderInput_->getConnection(0));
  device_->storePort(false, holderOutput_->getConnection(0));
  device_->reactivate();
  return 1;
}
