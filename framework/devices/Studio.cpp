/*
 * Keeps the program's devices as children of a tree root and carries them through adding,
 * activation, change notices and removal. Activation runs over the devices from first to last and
 * deactivation from last to first; in between, the studio is a command handler and a dependent of
 * the port registry, and passes the changes it receives on to its devices. Detection of new
 * devices is posted as a message to the studio itself and runs when that message arrives.
 * Components reach the same studio through a nested interface object that counts no references.
 * The setup classes at the end store a list of category and name pairs.
 */
#include "framework/devices/Studio.h"

#include <cstring>

#include "framework/app/Action.h"
#include "framework/app/CommandManager.h"
#include "framework/base/Dependencies.h"
#include "framework/base/HostClassRegistry.h"
#include "framework/base/MetaClass.h"
#include "framework/base/ModalSeam.h"
#include "framework/devices/DeviceTree.h"
#include "framework/devices/PortRegistry.h"
#include "framework/io/ComponentRegistry.h"
#include "framework/io/Defaults.h"
#include "framework/io/Messenger.h"
#include "framework/shell/Application.h"
#include "framework/shell/HostServices.h"
#include "framework/views/Window.h"

// Both IStudio ids lead to the same interface object, in queryInterface as well as in the host
// class registration.
const FUID IStudio::kIid(0x7F60CB8A, 0xB7784BB5, 0x9465FBB7, 0xF9CCC827);
const FUID IStudio::kIid2(0xA2370BD2, 0xDF0D4030, 0x90A65AA5, 0x7A3F3172);
const FUID IDeviceDetection::kIid(0xCD115F16, 0xAD8243A5, 0xA355A7CB, 0xAFBD5D0C);

CM_REGISTER_CLASS(PStudioSetupItem, CmObject, 0);
CM_REGISTER_CLASS(PStudioSetup, CmObject, 0);

namespace studio_model {

// Not owned. The constructor sets it, so the studio made last is the instance.
PStudio* gStudio = nullptr;
// Shared by all studios; while it is null, openPanelStrip makes the window by its class name.
PStudio::PanelStripMaker gPanelStripMaker = nullptr;

// Null for a null object and for one of another class, so callers can pass on whatever the tree or
// the registry gives them.
PDevice* asDevice(CmObject* object) {
  return object && object->isKindOf("PDevice") ? static_cast<PDevice*>(object) : nullptr;
}

// The device must not be null. The result refers to the device's own string, so copy it before
// calling setDisplayName if the old title is still needed.
const CmText& titleOf(PDevice* device) { return device->getDisplayName()->getString(); }

// The interface is lent: no reference is added, and it is valid only as long as the studio lives.
FUnknown* createStudioInterface() {
  PStudio* studio = PStudio::instance();
  return studio ? studio->getInterface() : nullptr;
}

// The window the class registry makes under "PPanelStrip" (it opens itself), or null.
UWindow* makePanelStripByName() {
  CmObject* made = CmClassRegistry::createObject("PPanelStrip");
  if (made && !made->isKindOf("UWindow")) {
    // The registry's reference is given back here, otherwise an object of the wrong class would
    // leak.
    made->release();
    made = nullptr;
  }
  return static_cast<UWindow*>(made);
}

}  // namespace studio_model

// ---- PStudio

PStudio::PStudio() : GModel(""), access_(*this), tree_(new PDeviceTree) {
  studio_model::gStudio = this;
}

// The studio withdraws from everything that could still call it before the tree is released. The
// devices are not deactivated here; that is the work of deactivate().
PStudio::~PStudio() {
  if (isActive()) {
    PPortRegistry::instance().removeDependent(this);
    if (GCommandManager* commands = GCommandManager::instance()) commands->removeHandler(this);
  }
  forgetPanelStrip();
  // Posted messages hold no reference to their target.
  if (FMessenger* messenger = FMessenger::instance()) messenger->removeMessages(static_cast<CmObject*>(this));
  tree_->release();
  // A studio made later may already have taken the place, and its entry must stay.
  if (studio_model::gStudio == this) studio_model::gStudio = nullptr;
}

PStudio* PStudio::instance() { return studio_model::gStudio; }

FResult FW_COMCALL PStudio::queryInterface(const FUID& id, void** object) {
  if (object && (id == IStudio::kIid || id == IStudio::kIid2)) {
    *object = static_cast<IStudio*>(&access_);
    return kResultOk;
  }
  return GModel::queryInterface(id, object);
}

// Only the direct children of the root count, including any child that is not a PDevice.
int32_t PStudio::countDevices() const {
  FNode* root = tree_->getRoot();
  return root ? root->childCount() : 0;
}

// Null also for a child that is not a device, which is why the loops over countDevices() test each
// result.
PDevice* PStudio::getDevice(int32_t index) const {
  FNode* root = tree_->getRoot();
  return root ? studio_model::asDevice(root->childAt(index)) : nullptr;
}

// For a single device that joins a running studio: its after-activation hook follows at once,
// while activate() runs the hooks in a second pass.
void PStudio::activateDevice(PDevice* device) {
  if (device->activate())
    device->afterActivation();
  else
    device->setNodeFlags(device->getNodeFlags() | kActivationFailed);
}

// True even when single devices fail; the failure is kept only in the device's flags.
bool PStudio::activate() {
  if (isActive()) return true;
  // This happens before the first device activates, so no device finds entries left from an
  // earlier run.
  FDefaultPool::global().removeGroup("MIDIPortReassign", 0);
  const int32_t count = countDevices();
  for (int32_t i = 0; i < count; ++i) {
    PDevice* device = getDevice(i);
    if (!device) continue;
    if (UApplication* application = UApplication::get())
      application->showStartupStatus(studio_model::titleOf(device).text());
    // A device that fails is tried again at the next activation and skipped at deactivation.
    if (!device->activate()) device->setNodeFlags(device->getNodeFlags() | kActivationFailed);
  }
  // A second pass, so that each hook runs after activation has been tried on all devices of the
  // list.
  for (int32_t i = 0; i < count; ++i)
    if (PDevice* device = getDevice(i)) device->afterActivation();
  GCommandManager::get().addHandler(this);
  // Set only after both passes: until then update() forwards nothing to the devices, and
  // addDevice() does not activate what it adds.
  flags_ |= kActive;
  postDetection();
  PPortRegistry::instance().addDependent(this);
  return true;
}

bool PStudio::deactivate() {
  if (!isActive()) return true;
  // Port changes and commands are cut off first, so neither reaches the studio while its devices
  // are going down.
  PPortRegistry::instance().removeDependent(this);
  if (GCommandManager* commands = GCommandManager::instance()) commands->removeHandler(this);
  for (int32_t i = countDevices() - 1; i >= 0; --i) {
    PDevice* device = getDevice(i);
    if (device && !(device->getNodeFlags() & kActivationFailed)) device->deactivate();
    // Runs once per index, also for a skipped device, so deferred work does not pile up until the
    // loop has ended.
    FDependencies::instance()->flushDeferred(nullptr);
  }
  if (UWindow* strip = panelStrip_) {
    // The local pointer is needed because this call clears the member. Leaving the window's
    // dependents before close() keeps the closing from coming back through update().
    forgetPanelStrip();
    strip->close();
  }
  flags_ &= ~kActive;
  return true;
}

bool PStudio::removeAllDevices() {
  bool removed = false;
  // Going backwards keeps the indices still to be visited valid while children disappear. Unlike
  // removeDevice(), this loop neither looks at kNotRemovable nor deactivates the devices.
  for (int32_t i = countDevices() - 1; i >= 0; --i) {
    PDevice* device = getDevice(i);
    if (device && tree_->removeNode(device)) {
      device->release();
      removed = true;
    }
  }
  // One notice for the whole batch, and none when nothing was removed.
  if (removed) devicesChanged();
  return true;
}

// The device named by except may hold the title itself without counting as a conflict.
bool PStudio::titleTaken(const char* title, const PDevice* except) const {
  PDevice* holder = findDeviceByTitle(title);
  return holder && holder != except;
}

bool PStudio::addDevice(PDevice* device, uint32_t flags) {
  if (!device) return false;
  // Rejects only this same device when it is already in the tree; another device with an equal ID
  // does not stop the call.
  if (findDeviceByName(device->getID().text()) == device) return false;
  // A copy, since setDisplayName() below changes the string that titleOf() refers to.
  const CmText title(studio_model::titleOf(device));
  if (findDeviceByTitle(title.text()) == device) return false;
  if (titleTaken(title.text(), device)) {
    CmText candidate;
    // Numbers are appended to the full original title, starting at 2. With "Piano" and "Piano 2"
    // taken, a new "Piano" becomes "Piano 3"; a new "Piano 2" becomes "Piano 2 2".
    int32_t number = 2;
    for (;; ++number) {
      if (number > kMaxTitleNumber) return false;
      candidate.format("%s %d", title.text() ? title.text() : "", number);
      if (!findDeviceByTitle(candidate.text())) break;
    }
    device->setDisplayName(candidate.text());
  }
  // The flags are set before the device enters the tree, and the old word is kept so that a
  // refused device gets it back.
  const uint32_t before = device->getNodeFlags();
  device->setNodeFlags(before | flags);
  if (!tree_->addNode(device)) {
    device->setNodeFlags(before);
    return false;
  }
  // In an inactive studio the device waits for the next activate().
  if (isActive()) activateDevice(device);
  devicesChanged();
  return true;
}

bool PStudio::addNumberedDevice(PDevice* device, int32_t number, bool flag) {
  if (!device) return false;
  const uint32_t flags = flag ? 0x200 : 0x202;
  // Below 1 the device keeps its own names. Otherwise number + 1 is appended, so number 1 turns
  // "Piano" into "Piano 2".
  if (number < 1) return addDevice(device, flags);
  CmText name, title;
  name.format("%s %d", device->getID().text() ? device->getID().text() : "", number + 1);
  const CmText& ownTitle = studio_model::titleOf(device);
  title.format("%s %d", ownTitle.text() ? ownTitle.text() : "", number + 1);
  // Both new texts are complete before this test, so a device already in the tree under them is
  // refused with its names unchanged.
  if (findDeviceByName(name.text()) == device || findDeviceByTitle(title.text()) == device)
    return false;
  device->setID(name.text());
  device->setDisplayName(title.text());
  // The numbered title may itself be taken; addDevice() then appends a further number.
  return addDevice(device, flags);
}

bool PStudio::removeDevice(PDevice* device) {
  if (!device) return false;
  if (device->getNodeFlags() & kNotRemovable) {
    CmText text;
    text.format(translateFormatText("This device \"%s\" can not be removed."),
                studio_model::titleOf(device).text() ? studio_model::titleOf(device).text() : "");
    showAlert(text.text());
    return false;
  }
  FNode* root = tree_->getRoot();
  // Tested before the deactivation, so a device that is not in this tree is left untouched.
  if (!root || root->indexOfChild(device) < 0) return false;
  if (isActive() && !(device->getNodeFlags() & kActivationFailed)) device->deactivate();
  // This gives up the studio's reference. The device may be gone afterwards, so it must not be
  // used below.
  if (tree_->removeNode(device)) device->release();
  devicesChanged();
  return true;
}

// Two sets of listeners are told: the studio's dependents with hint 102 and those of the tree's
// root with hint 1.
void PStudio::devicesChanged() {
  changed(kHintDevicesChanged);
  if (FNode* root = tree_->getRoot()) root->changed(kHintRootChanged);
}

PDevice* PStudio::findDeviceByName(const char* name) const {
  // The cast relies on the device tree having a PDeviceNode as its root.
  auto* root = static_cast<PDeviceNode*>(tree_->getRoot());
  if (!root || !name) return nullptr;
  return studio_model::asDevice(root->findChild(name));
}

// A linear search in tree order; the first match wins.
PDevice* PStudio::findDeviceByTitle(const char* title) const {
  if (!title) return nullptr;
  const int32_t count = countDevices();
  for (int32_t i = 0; i < count; ++i) {
    PDevice* device = getDevice(i);
    if (device && studio_model::titleOf(device).compare(title, kCaseDefault) == 0) return device;
  }
  return nullptr;
}

// isKindOf also accepts derived classes, while the class queries of the component interface
// compare the exact class text.
PDevice* PStudio::findDeviceOfClass(const char* className) const {
  const int32_t count = countDevices();
  for (int32_t i = 0; i < count; ++i) {
    PDevice* device = getDevice(i);
    if (device && device->isKindOf(className)) return device;
  }
  return nullptr;
}

bool PStudio::isModified() const {
  const int32_t count = countDevices();
  for (int32_t i = 0; i < count; ++i) {
    PDevice* device = getDevice(i);
    // Either bit of the mask, 0x100 or 0x800, is enough; a device with neither is not asked and
    // cannot make the studio modified.
    if (device && (device->getNodeFlags() & kModifiedMask) && device->isModified()) return true;
  }
  return false;
}

void PStudio::clearModified() {
  const int32_t count = countDevices();
  for (int32_t i = 0; i < count; ++i) {
    PDevice* device = getDevice(i);
    if (device && (device->getNodeFlags() & kModifiedMask)) device->clearModified();
  }
}

void PStudio::setSettingsObject(const char* section, const char* key, CmRef<CmObject> held) {
  // The reference moves from the parameter to the store through detach and adopt, with no extra
  // count in between.
  CmObject* object = held.detach();
  FDefaultPool::global().setObject(section, key, CmRef<CmObject>::adopt(object), 0);
}

void PStudio::setSettingsInt(const char* section, const char* key, int32_t value) {
  // Without a group the value is dropped silently, as the method has no result to report it.
  if (FDefaults* group = FDefaultPool::global().getGroup(section, 0, true)) group->setInt(key, value);
}

CmObject* PStudio::getSettingsObject(const char* section, const char* key) {
  return FDefaultPool::global().getObject(section, key, "CmObject", 0);
}

bool PStudio::getSettingsInt(const char* section, const char* key, int32_t& value) {
  return FDefaultPool::global().getInt(section, key, value);
}

// Panels are only ever appended, so an index stays valid for the life of the studio.
int32_t PStudio::addPanel(const char* name, PanelOpener opener) {
  panels_.push_back(Panel{CmText(name), opener});
  return int32_t(panels_.size()) - 1;
}

// The text belongs to an element of the vector; do not hold it across addPanel(), which may move
// the elements.
const char* PStudio::getPanelName(int32_t index) const {
  return index >= 0 && index < countPanels() ? panels_[size_t(index)].name.text() : nullptr;
}

bool PStudio::openPanel(int32_t index) {
  // A panel may be registered with a null opener; it then has a name but cannot be opened.
  if (index < 0 || index >= countPanels() || !panels_[size_t(index)].opener) return false;
  panels_[size_t(index)].opener(*this, index);
  return true;
}

// The first panel of that name decides: if it has no opener the result is false, even when a later
// one has the same name.
bool PStudio::openPanel(const char* name) {
  for (int32_t i = 0; i < countPanels(); ++i)
    if (name && panels_[size_t(i)].name.equalsText(name)) return openPanel(i);
  return false;
}

// The caller can keep the old maker and put it back later.
PStudio::PanelStripMaker PStudio::setPanelStripMaker(PanelStripMaker maker) {
  PanelStripMaker old = studio_model::gPanelStripMaker;
  studio_model::gPanelStripMaker = maker;
  return old;
}

void PStudio::openPanelStrip() {
  if (panelStrip_) {
    panelStrip_->toFront();
    return;
  }
  UWindow* strip = studio_model::gPanelStripMaker ? studio_model::gPanelStripMaker()
                                                  : studio_model::makePanelStripByName();
  if (!strip) return;
  panelStrip_ = strip;
  // Observing the window is what lets update() clear the pointer, which holds no reference, when
  // the window goes away.
  panelStrip_->addDependent(this);
}

// The pointer and the dependency are dropped together; with no strip the call does nothing.
void PStudio::forgetPanelStrip() {
  if (!panelStrip_) return;
  panelStrip_->removeDependent(this);
  panelStrip_ = nullptr;
}

// Detection runs later, when notify() receives the message, and not inside the activation or port
// change that asked for it. Without a messenger nothing is posted.
void PStudio::postDetection() {
  if (FMessenger* messenger = FMessenger::instance())
    messenger->postMessage(static_cast<CmObject*>(this), CmRef<FMessage>::adopt(new FMessage(kDetectDevices)),
                           true);
}

void PStudio::detectDevices(const char* name, const char* category) {
  if (!name) return;
  FComponentRegistry& registry = FComponentRegistry::instance();
  const int32_t count = registry.countClasses(kDetectionCategory);
  for (int32_t i = 0; i < count; ++i) {
    CmObject* component = registry.createComponent(0, kDetectionCategory, i);
    if (!component) continue;
    FServiceInterface* base = nullptr;
    IDeviceDetection* detection = nullptr;
    // A component must offer both interfaces. A failed query resets its pointer to null, so that
    // only references really obtained are released below.
    if (component->queryInterface(FServiceInterface::kInterfaceId, reinterpret_cast<void**>(&base)) != kResultOk)
      base = nullptr;
    if (component->queryInterface(IDeviceDetection::kIid, reinterpret_cast<void**>(&detection)) != kResultOk)
      detection = nullptr;
    if (base && detection) {
      if (base->initialize(UHostContext::context()) == kResultOk) {
        // The description is asked for only after initialize() has succeeded, and starts with null
        // fields so that one left unfilled can be recognised. When a category is given, a
        // description without a kind does not match.
        PDetectionDescription description{nullptr, 0, nullptr};
        if (detection->getDescription(&description) == kResultOk && description.name &&
            std::strcmp(description.name, name) == 0 &&
            (!category || (description.kind && std::strcmp(description.kind, category) == 0)))
          detection->detect();
      }
      base->terminate();
    }
    // The interface references go before the reference from createComponent, so the component is
    // still alive during these calls.
    if (base) base->releaseThunk();
    if (detection) detection->releaseThunk();
    component->release();
  }
}

void PStudio::update(CmObject* changed, int32_t hint) {
  // Handled before the test for activity, so the pointer is cleared in an inactive studio too.
  // Other hints from the window go on to the devices like any change.
  if (panelStrip_ && changed == static_cast<CmObject*>(panelStrip_)) {
    if (hint == 2) {
      forgetPanelStrip();
      return;
    }
  }
  if (!isActive()) return;
  // A port change does two things: it posts a new detection and, in the loop below, still reaches
  // each device.
  if (changed == static_cast<CmObject*>(&PPortRegistry::instance()) &&
      hint == PPortRegistry::kPortsChanged)
    postDetection();
  const int32_t count = countDevices();
  for (int32_t i = 0; i < count; ++i)
    if (PDevice* device = getDevice(i)) device->update(changed, hint);
}

// 1 means the message was handled, 0 leaves it to others. The two commands answer 1 even if no
// window or panel could be opened.
int PStudio::notify(FMessage& message) {
  if (message.isName("Interpret")) {
    CmObject* object = message.getObject("Action");
    if (!object || !object->isKindOf("GAction")) return 0;
    auto* action = static_cast<GAction*>(object);
    if (!action->getCategory().equalsText("Devices")) return 0;
    if (action->getName().equalsText("Show Panels")) {
      openPanelStrip();
      return 1;
    }
    if (action->getName().equalsText("Setup")) {
      openPanel("Setup");
      return 1;
    }
    return 0;
  }
  if (message.isName(kDetectDevices)) {
    detectDevices("Remote Devices", "Plug and Play");
    return 1;
  }
  if (message.isName("Quitting")) {
    const int32_t count = countDevices();
    for (int32_t i = 0; i < count; ++i)
      if (PDevice* device = getDevice(i)) device->notify(message);
    return 1;
  }
  return 0;
}

void PStudio::registerHostClasses() {
  registerClass(IStudio::kIid, &studio_model::createStudioInterface);
  registerClass(IStudio::kIid2, &studio_model::createStudioInterface);
}

// ---- PStudio::Access

FResult FW_COMCALL PStudio::Access::queryInterface(const FUID& id, void** object) {
  return studio_.queryInterface(id, object);
}

int32_t FW_COMCALL PStudio::Access::countDevices() { return studio_.countDevices(); }

IDeviceNode* FW_COMCALL PStudio::Access::getDevice(int32_t index) {
  PDevice* device = studio_.getDevice(index);
  return device ? device->getNodeAccess() : nullptr;
}

int32_t FW_COMCALL PStudio::Access::countDevicesOfClass(const char* className) {
  if (!className) return 0;
  int32_t found = 0;
  for (int32_t i = 0; i < studio_.countDevices(); ++i) {
    PDevice* device = studio_.getDevice(i);
    if (device && device->getNodeClassName().equalsText(className)) ++found;
  }
  return found;
}

// The index counts matching devices only, because && decrements it just for a match. With index 1
// the first match lowers it to 0 and the second is returned.
IDeviceNode* FW_COMCALL PStudio::Access::getDeviceOfClass(const char* className, int32_t index) {
  if (!className || index < 0) return nullptr;
  for (int32_t i = 0; i < studio_.countDevices(); ++i) {
    PDevice* device = studio_.getDevice(i);
    if (device && device->getNodeClassName().equalsText(className) && index-- == 0)
      return device->getNodeAccess();
  }
  return nullptr;
}

IDeviceNode* PStudio::Access::adopt(CmObject* made, int32_t number, int32_t flag) {
  if (!made) return nullptr;
  PDevice* device = studio_model::asDevice(made);
  // On success the reference from the registry passes to the studio. On failure, or for an object
  // that is no device, it is still held here and must be released.
  if (!device || !studio_.addNumberedDevice(device, number, flag != 0)) {
    made->release();
    return nullptr;
  }
  return device->getNodeAccess();
}

IDeviceNode* FW_COMCALL PStudio::Access::createDevice(const FUID& classId, int32_t number,
                                                      int32_t flag) {
  if (!classId.isValid()) return nullptr;
  return adopt(FComponentRegistry::instance().createComponent(0, classId), number, flag);
}

IDeviceNode* FW_COMCALL PStudio::Access::createDeviceByName(const char* category,
                                                            const char* name, int32_t number,
                                                            int32_t flag) {
  if (!category || !name) return nullptr;
  return adopt(FComponentRegistry::instance().createComponent(0, category, name), number, flag);
}

FResult FW_COMCALL PStudio::Access::removeDevice(FUnknown* object) {
  void* found = nullptr;
  if (!object || object->queryInterface(FUID(), &found) != kResultOk || !found)
    return kResultInvalidArg;
  PDevice* device = studio_model::asDevice(static_cast<CmObject*>(found));
  // Testing the flag here answers a component with an error code before PStudio::removeDevice()
  // could show its alert.
  if (!device || (device->getNodeFlags() & kNotRemovable)) return kResultInvalidArg;
  return studio_.removeDevice(device) ? kResultOk : kResultFalse;
}

// ---- PStudioSetupItem

bool PStudioSetupItem::storeState(FAttributeStore& attributes) {
  // A null text is stored as an empty one. If the category cannot be written, the name is not
  // tried.
  return attributes.setStringRef("Category", category.text() ? category.text() : "") &&
         attributes.setStringRef("Name", name.text() ? name.text() : "");
}

bool PStudioSetupItem::restoreState(FAttributeStore& attributes) {
  CmText text;
  if (attributes.getString("Category", text)) category.getText().assign(text);
  // Emptied so that the second read does not start with the category's text in it.
  text.assign("");
  if (attributes.getString("Name", text)) name.getText().assign(text);
  return true;
}

// ---- PStudioSetup

PStudioSetup::PStudioSetup() { items_.setOwnership(CmContainer::kOwning); }

PStudioSetup::PStudioSetup(const PStudioSetup& other) : CmObject(), items_(other.items_) {
  // Ownership is set on the copied container explicitly, as in the default constructor.
  items_.setOwnership(CmContainer::kOwning);
}

PStudioSetupItem* PStudioSetup::getItem(int32_t index) const {
  // The cast holds because addItem(), restoreState() and readBinary() put nothing but
  // PStudioSetupItem objects into the list.
  return static_cast<PStudioSetupItem*>(items_.at(index));
}

bool PStudioSetup::storeState(FAttributeStore& attributes) {
  // Stops at the first item that cannot be written; those before it have already been appended.
  for (int32_t i = 0; i < items_.getCount(); ++i)
    if (!attributes.appendObject("Devices", items_.at(i), false)) return false;
  return true;
}

bool PStudioSetup::restoreState(FAttributeStore& attributes) {
  while (CmObject* object = attributes.nextObject("Devices", "PStudioSetupItem")) {
    // The list owns the clone, and the object that was read is released at once. Items are added
    // to what the list already holds, which is not cleared first.
    items_.add(object->clone());
    object->release();
  }
  return true;
}

bool PStudioSetup::readBinary(FObjectArchive& archive) {
  CmArray strings(0, 10);
  // The qualified call runs the reader of CmContainer itself, whatever CmArray may override.
  const bool read = strings.CmContainer::readBinary(archive);
  // Strings that did arrive become items even when the read failed, so a false result can leave a
  // partly filled list. Elements of other classes are skipped.
  for (int32_t i = 0; i < strings.getCount(); ++i) {
    CmObject* element = strings.at(i);
    if (element && element->isKindOf("CmString"))
      items_.add(new PStudioSetupItem(kDeviceClassCategory, static_cast<CmString*>(element)->text()));
  }
  // A container that could not be read whole is a failed read, whatever the status says.
  return read && archive.getStatus() == 0;
}
