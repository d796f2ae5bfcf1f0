/*
 * Implements the tree of device nodes, the devices in it and the tree object that holds the root.
 * Nodes answer parameter requests through queryParameter and wrap the answers in typed helpers.
 * Added and removed children and automation switches are reported to the nearest listener up the
 * parent chain. Stored forms and presets are left to two globally installed objects, and the code
 * copes with either being absent. Devices add owned ports, a registry entry for some of them, and
 * a "Channels" child made on demand. Small inner objects expose nodes and devices as interfaces
 * and pass reference counting on to them.
 */
#include "framework/devices/DeviceTree.h"

#include <cstdlib>
#include <cstring>

#include "framework/app/CommandHost.h"
#include "framework/base/MetaClass.h"
#include "framework/base/ModalSeam.h"
#include "framework/base/String.h"
#include "framework/devices/PortRegistry.h"
#include "framework/io/Attributes.h"
#include "framework/io/ComponentRegistry.h"
#include "framework/io/Message.h"
#include "framework/shell/Application.h"

CM_REGISTER_CLASS(PDeviceNode, FNode, 0);
CM_REGISTER_CLASS(PDevice, PDeviceNode, 0);
CM_REGISTER_CLASS(PDeviceTree, FTree, 0);

const FUID IDeviceNode::kIid(0x967572B2, 0x3AA243EB, 0xA4ECACCC, 0xA81F8205);
const FUID IDeviceNode::kIid2(0x727BCA64, 0xD0EE4253, 0x89BB3B0C, 0x300EAC53);
const FUID IPortOwner::kIid(0x52F474D9, 0xA7284CA5, 0xA9CC0C30, 0x7B17127A);

namespace device_tree {

// Plain pointers without a reference: whoever installs an object must keep it alive until it is
// replaced. Null means none is installed, so users test for it.
PDeviceNodeFormats* gFormats = nullptr;
PDevicePresetLink* gPresetLink = nullptr;

// The class check makes the static cast valid; null and nodes of other classes give null.
PDeviceNode* asDeviceNode(FNode* node) {
  return node && node->isKindOf("PDeviceNode") ? static_cast<PDeviceNode*>(node) : nullptr;
}

// Null equals nothing, not even another null.
bool textEquals(const char* a, const char* b) { return a && b && std::strcmp(a, b) == 0; }

// A port accepts another of the opposite kind and the same type when neither is disabled.
bool portAccepts(PPort& own, PPort& other) {
  if (&own == &other || own.isOutputKind() == other.isOutputKind()) return false;
  if ((own.getFlags() | other.getFlags()) & PPort::kDisabled) return false;
  const char* a = own.getType();
  const char* b = other.getType();
  // Two ports without a type fit together, but an untyped port does not fit a typed one.
  if (!a || !b) return a == b;
  return CmText(a).compare(b, kCaseIgnore) == 0;
}

// "[Tag:n]" with a decimal n (sign allowed); false for any other form.
bool parseTagName(const char* name, int32_t& tag) {
  if (std::strncmp(name, "[Tag:", 5) != 0) return false;
  const char* digits = name + 5;
  char* end = nullptr;
  long value = std::strtol(digits, &end, 10);
  // Rejects a missing number and anything but a closing bracket at the very end: "[Tag:12]" gives
  // 12, while "[Tag:]" and "[Tag:12]x" give false.
  if (end == digits || *end != ']' || end[1] != 0) return false;
  tag = int32_t(value);
  return true;
}

}  // namespace device_tree

using device_tree::asDeviceNode;

void PDeviceNodeFormats::install(PDeviceNodeFormats* formats) { device_tree::gFormats = formats; }
PDeviceNodeFormats* PDeviceNodeFormats::get() { return device_tree::gFormats; }
void PDevicePresetLink::install(PDevicePresetLink* link) { device_tree::gPresetLink = link; }
PDevicePresetLink* PDevicePresetLink::get() { return device_tree::gPresetLink; }

// ---- PDeviceNode

PDeviceNode::PDeviceNode(const char* name, const char* display, PDeviceNode* parent)
    : FNode(name, parent),
      controller_(*this),
      access_(*this),
      displayName_(display ? display : (name ? translateText(name) : nullptr)),
      className_(name ? name : "") {
  initClassIDs();
}

PDeviceNode::PDeviceNode(const PDeviceNode& other)
    : FNode(other),
      controller_(*this),
      access_(*this),
      displayName_(other.displayName_),
      className_(other.className_),
      listener_(other.listener_),
      writeEnable_(other.writeEnable_),
      readEnable_(other.readEnable_),
      nodeFlags_(other.nodeFlags_),
      classIDs_(other.classIDs_) {
  // Listener and class id list are shared with the original, hence the added references. A change
  // to the list through one node shows in both.
  if (listener_) listener_->addRef();
  if (classIDs_) classIDs_->addRef();
  // Values bound to the original are bound to the copy.
  for (UValue* value : {static_cast<UValue*>(&displayName_), &writeEnable_, &readEnable_})
    if (value->getTargetObject() == &other) value->setTarget(this, value->getTag(), false);
}

PDeviceNode::~PDeviceNode() {
  // Takes this node off the choice's dependents as well as releasing it; otherwise the choice
  // would go on notifying a destroyed node.
  setPresetChoice(nullptr);
  if (listener_) listener_->release();
  listener_ = nullptr;
  if (classIDs_) classIDs_->release();
}

void PDeviceNode::initClassIDs() {
  classIDs_ = new CmArray(0, 5);
  // The array owns its ids, so releasing the array releases them too.
  classIDs_->setOwnership(CmContainer::kOwning);
  prependClassID(FUID(0xCA1729D0, 0x88FC4857, 0x937F78CC, 0x37D45B48));
  // Prepending puts this id at index 0 and moves the one above to index 1.
  prependClassID(FUID(0xAB9705CD, 0x467B4D7A, 0x946C8860, 0xC504F492));
}

FResult FW_COMCALL PDeviceNode::queryInterface(const FUID& id, void** object) {
  // Both ids lead to the same inner object. It lives inside the node and forwards its counting
  // there, so the reference is taken on the node. A null result pointer is left to the base class.
  if (object && (id == IDeviceNode::kIid || id == IDeviceNode::kIid2)) {
    addRef();
    *object = static_cast<IDeviceNode*>(&access_);
    return kResultOk;
  }
  return FNode::queryInterface(id, object);
}

FNode* PDeviceNode::findChild(const char* name) const {
  // The base lookup wins. Only when it finds nothing are display names compared, with exact case
  // and the first match taken.
  if (FNode* exact = FNode::findChild(name)) return exact;
  if (!name) return nullptr;
  for (int i = 0; i < childCount(); ++i) {
    PDeviceNode* child = asDeviceNode(childAt(i));
    if (child && child->displayName_.getString().compare(name, kCaseExact) == 0) return child;
  }
  return nullptr;
}

// Adds the display name match of findChild in front of the base search by name.
FNode* PDeviceNode::findChildByName(const char* text) const {
  if (FNode* found = findChild(text)) return found;
  return FNode::findChildByName(text);
}

void PDeviceNode::tellChildAdded(PDeviceNode& child) {
  if (PDeviceTreeListener* listener = findTreeListener()) listener->childAdded(*this, child);
}

bool PDeviceNode::addChild(FNode* child) {
  PDeviceNode* node = asDeviceNode(child);
  if (node) node->addRef();  // kept for the listener even when the insertion drops it
  bool added = FNode::addChild(child);
  if (node && added) tellChildAdded(*node);
  if (node) node->release();
  return added;
}

bool PDeviceNode::insertChild(FNode* child, int index) {
  PDeviceNode* node = asDeviceNode(child);
  // Holds the node across the insertion, as in addChild, so it can still be used afterwards.
  if (node) node->addRef();
  bool added = FNode::insertChild(child, index);
  if (node && added) tellChildAdded(*node);
  if (node) node->release();
  return added;
}

bool PDeviceNode::removeChild(FNode* child) {
  PDeviceNode* node = asDeviceNode(child);
  // The listener is told before the removal, while the node still has its place in the tree, and
  // only if the node really is a child here.
  PDeviceTreeListener* listener = node && indexOfChild(node) >= 0 ? findTreeListener() : nullptr;
  if (listener) listener->childRemoved(*this, *node);
  return FNode::removeChild(child);
}

// Starts at this node and climbs, so the nearest listener wins. Parents that are not device nodes
// are passed over.
PDeviceTreeListener* PDeviceNode::findTreeListener() const {
  for (const FNode* node = this; node; node = node->getParent()) {
    const PDeviceNode* deviceNode = asDeviceNode(const_cast<FNode*>(node));
    if (deviceNode && deviceNode->listener_) return deviceNode->listener_;
  }
  return nullptr;
}

void PDeviceNode::update(CmObject* changed, int32_t hint) {
  if (hint == UValue::kHintChanged) {
    if (changed == &writeEnable_) return automationChanged(writeEnable_, true);
    if (changed == &readEnable_) return automationChanged(readEnable_, false);
    // The first test keeps a null sender from matching a node that has no preset choice.
    if (changed && changed == presetChoice_) {
      if (PDevicePresetLink* link = PDevicePresetLink::get())
        link->presetChoiceChanged(*this, *presetChoice_);
      return;
    }
  }
  FNode::update(changed, hint);
}

void PDeviceNode::tellApplication(FMessage& message) {
  if (UApplication* application = UApplication::get()) application->notify(message);
}

void PDeviceNode::automationChanged(UValue& value, bool write) {
  bool on = value.getValue() != value.getMin();
  // Switching write on with no listener here asks the application for automation first. A handler
  // may install a listener during this call, which is why listener_ is read again further down.
  if (write && !listener_ && on) {
    FMessage* message = new FMessage("CreateAutomation");
    message->setObject("DeviceNode", this, false);
    tellApplication(*message);
    message->release();
  }
  PDeviceNode* deviceNode = nullptr;
  // Climbs from this node to the first one flagged as a device node; the node itself may be the
  // answer.
  for (FNode* node = this; node && !deviceNode; node = node->getParent()) {
    PDeviceNode* candidate = asDeviceNode(node);
    if (candidate && (candidate->nodeFlags_ & kDeviceNode)) deviceNode = candidate;
  }
  if (!deviceNode) return;
  // With a listener, the switch is set on the whole device node, including nested ones. Without
  // any, the value falls back to 0, as there is nothing to carry the automation.
  if (deviceNode->listener_ || listener_) {
    if (write)
      deviceNode->setWriteEnable(on, false);
    else
      deviceNode->setReadEnable(on, false);
  } else {
    value.setValue(0);
  }
}

// Sets the switch, tells the nearest listener and repeats this for the children. With keepDevices,
// a child flagged as a device node is skipped together with its subtree.
void PDeviceNode::setSwitch(UValue& value, bool on, bool keepDevices, bool write) {
  value.setValue(on ? 1 : 0);
  if (PDeviceTreeListener* listener = findTreeListener()) {
    if (write)
      listener->writeEnableChanged(*this, on);
    else
      listener->readEnableChanged(*this, on);
  }
  for (int i = 0; i < childCount(); ++i) {
    PDeviceNode* child = asDeviceNode(childAt(i));
    if (!child || (keepDevices && (child->nodeFlags_ & kDeviceNode))) continue;
    if (write)
      child->setWriteEnable(on, keepDevices);
    else
      child->setReadEnable(on, keepDevices);
  }
  // Runs for each node the recursion reaches, so the device's notice is deferred instead of being
  // sent on the spot.
  if (PDevice* device = getDevice()) device->deferChanged(kHintAutomation);
}

void PDeviceNode::setWriteEnable(bool on, bool keepDevices) {
  setSwitch(writeEnable_, on, keepDevices, true);
}

void PDeviceNode::setReadEnable(bool on, bool keepDevices) {
  setSwitch(readEnable_, on, keepDevices, false);
}

bool PDeviceNode::isWriteEnabled() const { return writeEnable_.getValue() > 0; }
bool PDeviceNode::isReadEnabled() const { return readEnable_.getValue() > 0; }

UValue* PDeviceNode::getWriteEnableValue() {
  // Binds the value to this node before handing it out, so that changes made through it come back
  // to the node.
  writeEnable_.setTarget(this, kWriteEnableTag, false);
  return &writeEnable_;
}

UValue* PDeviceNode::getReadEnableValue() {
  readEnable_.setTarget(this, kReadEnableTag, false);
  return &readEnable_;
}

void PDeviceNode::setTreeListener(PDeviceTreeListener* listener) {
  // The new reference is taken before the old one is released, so setting the same listener again
  // cannot destroy it in between.
  if (listener) listener->addRef();
  if (listener_) listener_->release();
  listener_ = listener;
  // Without a listener the switches go off, read before write. listener_ is already null here, so
  // the notices go to a listener further up, if there is one. Nested device nodes keep their
  // switches.
  if (!listener) {
    if (isReadEnabled()) setReadEnable(false, true);
    if (isWriteEnabled()) setWriteEnable(false, true);
  }
}

CmObject* PDeviceNode::getTreeContext() const {
  PDeviceNode* parent = asDeviceNode(getParent());
  return parent ? parent->getTreeContext() : nullptr;
}

PDevice* PDeviceNode::getDevice() const {
  // Each node asks its parent, and a node without a device node above it answers null.
  PDeviceNode* parent = asDeviceNode(getParent());
  return parent ? parent->getDevice() : nullptr;
}

void PDeviceNode::setDisplayName(const char* text) {
  // The target is bound before the text is set, so this first change is already seen by the node.
  // A target that is already set is kept.
  if (!displayName_.getTargetObject()) displayName_.setTarget(this, kDisplayNameTag, false);
  displayName_.setString(text ? translateText(text) : nullptr);
}

UStringValue* PDeviceNode::getDisplayName() { return &displayName_; }

int32_t PDeviceNode::countClassIDs() const { return classIDs_ ? classIDs_->getCount() : 0; }

const CmUID* PDeviceNode::getClassID(int32_t index) const {
  CmObject* element = classIDs_ ? classIDs_->at(index) : nullptr;
  // An element of another class is reported as null, so callers have to test each result even
  // within the count.
  return element && element->isKindOf("CmUID") ? static_cast<const CmUID*>(element) : nullptr;
}

void PDeviceNode::clearClassIDs() {
  if (classIDs_) classIDs_->removeAll();
}

void PDeviceNode::appendClassID(const FUID& id) {
  // The array takes over the new object's reference, so nothing is released here.
  if (classIDs_) classIDs_->add(new CmUID(id));
}

void PDeviceNode::prependClassID(const FUID& id) {
  if (classIDs_) classIDs_->insertAt(0, new CmUID(id));
}

bool PDeviceNode::hasClassID(const FUID& id) const {
  for (int32_t i = 0; i < countClassIDs(); ++i) {
    const CmUID* own = getClassID(i);
    if (own && own->id() == id) return true;
  }
  return false;
}

bool PDeviceNode::getParameterName(int32_t tag, CmTextBase& text) {
  // The answer is a string object whose text is copied out. On false the caller's text is left as
  // it was.
  CmObject* object = queryParameter(kQueryName, tag, nullptr);
  if (!object || !object->isKindOf("CmString")) return false;
  text.assign(static_cast<CmString*>(object)->getText());
  return true;
}

bool PDeviceNode::getParameterNameAt(int32_t index, CmTextBase& text) {
  // Turns the index into a tag first and then looks up the name by tag.
  return getParameterName(queryParameterNumber(kQueryTagOfIndex, index), text);
}

bool PDeviceNode::getParameterTitle(int32_t tag, CmTextBase& text) {
  CmObject* object = queryParameter(kQueryTitle, tag, nullptr);
  if (!object || !object->isKindOf("CmString")) return false;
  text.assign(static_cast<CmString*>(object)->getText());
  return true;
}

bool PDeviceNode::testParameter(int32_t tag) {
  return queryParameterNumber(kQueryTest, tag) != 0;
}

bool PDeviceNode::findParameterTagAt(int32_t index, int32_t& tag) {
  // The tag is written even when the result is false, so callers must look at the result before
  // using it. -1 stands for no tag at this index.
  tag = queryParameterNumber(kQueryTagOfIndex, index);
  return tag != -1 && testParameter(tag);
}

UValue* PDeviceNode::getParameter(int32_t tag) {
  CmObject* object = queryParameter(kQueryValueOfTag, tag, nullptr);
  // An answer that is not a value counts as no parameter, so the callers only have to test for
  // null.
  return object && object->isKindOf("UValue") ? static_cast<UValue*>(object) : nullptr;
}

void PDeviceNode::setParameterValue(int32_t tag, int32_t value) {
  if (UValue* parameter = getParameter(tag)) parameter->setValue(value);
}

int32_t PDeviceNode::getParameterValue(int32_t tag) {
  UValue* parameter = getParameter(tag);
  // An unknown tag gives 0, which cannot be told from a parameter whose value is 0.
  return parameter ? parameter->getValue() : 0;
}

const char* PDeviceNode::getParameterKeyword(int32_t tag) const {
  switch (tag) {
    case kVolumeTag:
      // The volume keyword is limited to nodes flagged as device nodes; pan and mute have theirs
      // on any node.
      return (nodeFlags_ & kDeviceNode) ? "volume" : nullptr;
    case kPanTag:
    case kPanTag2:
      return "pan";
    case kMuteTag:
      return "mute";
    default:
      return nullptr;
  }
}

bool PDeviceNode::isParameterKeyword(const char* text, int32_t tag) const {
  // A tag without a keyword matches no text, since textEquals refuses null.
  return device_tree::textEquals(text, getParameterKeyword(tag));
}

bool PDeviceNode::offerParameterEdit(UValue* value, double newValue) {
  // Only a listener set on this very node is asked, not one further up, and only for values that
  // report edits. All other edits go to acceptParameterEdit.
  if (value && (value->getFlags() & UValue::kReportEdits) && listener_)
    return listener_->offerParameterEdit(*this, *value, newValue);
  return acceptParameterEdit(value, newValue);
}

void PDeviceNode::setParameterNormalized(int32_t tag, float position) {
  UValue* value = getParameter(tag);
  // A value that is being edited or is disabled is left alone.
  if (!value || (value->getFlags() & UValue::kEditing) || !value->isEnabled()) return;
  CmText before;
  value->getText(before);
  // Notices are held back while the position is set, and a value that was silent before stays
  // silent afterwards.
  bool silent = (value->getFlags() & UValue::kSilent) != 0;
  value->setNotifying(false);
  value->setNormalized(position);
  value->setNotifying(!silent);
  CmText after;
  value->getText(after);
  // Announces by shown text: if a small move still reads "4" before and after, dependents hear
  // nothing although the position was set.
  if (before.compare(after, kCaseExact) != 0) value->changed(UValue::kHintChanged);
}

UValue* PDeviceNode::getPresetChoice() {
  // Created on the first request and kept. Without a link or a bank the result is null, and a
  // later call tries again.
  if (presetChoice_) return presetChoice_;
  PDevicePresetLink* link = PDevicePresetLink::get();
  PPresetBank* bank = getPresetBank(0);
  if (!link || !bank) return nullptr;
  setPresetChoice(
      CmRef<UValue>::adopt(link->createPresetChoice(*this, *bank, link->currentPresetIndex(*this, *bank))));
  return presetChoice_;
}

void PDeviceNode::setPresetChoice(CmRef<UValue> held) {
  // The caller's reference passes to this node, so the old choice must be let go and the new one
  // needs no further addRef.
  UValue* choice = held.detach();
  if (choice == presetChoice_) {
    if (choice) choice->release();  // the caller's reference; one is held already
    return;
  }
  if (presetChoice_) {
    // Must come before the release, which may destroy the old choice.
    presetChoice_->removeDependent(this);
    presetChoice_->release();
  }
  presetChoice_ = choice;
  if (presetChoice_) presetChoice_->addDependent(this);
}

CmObject* PDeviceNode::doCommand(int32_t number) {
  // Commands climb to the parent until some node handles them; at the top the answer is null.
  PDeviceNode* parent = asDeviceNode(getParent());
  return parent ? parent->doCommand(number) : nullptr;
}

void PDeviceNode::setFreezeLock(bool on) {
  // A node already in the wanted state returns at once, and its children are not visited either.
  if (isFrozen() == on) return;
  nodeFlags_ = on ? (nodeFlags_ | kFrozen) : (nodeFlags_ & ~kFrozen);
  deferChanged(kHintFrozen);
  for (int i = 0; i < childCount(); ++i)
    if (PDeviceNode* child = asDeviceNode(childAt(i))) child->setFreezeLock(on);
  // Children run before this point, so their messages go out ahead of their parent's. No message
  // is built without an application.
  if (UApplication::get()) {
    FMessage* message = new FMessage("SetFreezeLock");
    message->setInt64("State", on ? 1 : 0);
    message->setObject("Device", this, false);
    tellApplication(*message);
    message->release();
  }
}

bool PDeviceNode::isModified() const {
  // Stops at the first modified node in the subtree, while clearModified below has to visit all
  // device nodes in it.
  if (modified_) return true;
  for (int i = 0; i < childCount(); ++i) {
    PDeviceNode* child = asDeviceNode(childAt(i));
    if (child && child->isModified()) return true;
  }
  return false;
}

void PDeviceNode::clearModified() {
  modified_ = false;
  for (int i = 0; i < childCount(); ++i)
    if (PDeviceNode* child = asDeviceNode(childAt(i))) child->clearModified();
}

int PDeviceNode::notify(FMessage& message) {
  if (!message.isName("Get Value Name")) return FNode::notify(message);
  CmObject* value = message.getObject("Value");
  CmObject* text = message.getObject("String");
  // Returns -1 for a request without a usable value or string object and also when the name is
  // unknown, and 1 once the string has been filled.
  if (!value || !value->isKindOf("UValue") || !text || !text->isKindOf("CmString")) return -1;
  CmText name;
  if (!getParameterName(static_cast<UValue*>(value)->getTag(), name)) return -1;
  static_cast<CmString*>(text)->getText().assign(name);
  return 1;
}

bool PDeviceNode::storeState(FAttributeStore& attributes) {
  PDeviceNodeFormats* formats = PDeviceNodeFormats::get();
  // Without installed formats only the base state is stored. The formats object stores that base
  // part itself as one step of its own work.
  return formats ? formats->saveAttributes(*this, attributes) : FNode::storeState(attributes);
}

bool PDeviceNode::restoreState(FAttributeStore& attributes) {
  PDeviceNodeFormats* formats = PDeviceNodeFormats::get();
  return formats ? formats->loadAttributes(*this, attributes) : FNode::restoreState(attributes);
}

bool PDeviceNode::readBinary(FObjectArchive& archive) {
  PDeviceNodeFormats* formats = PDeviceNodeFormats::get();
  // There is no base form to fall back on here, so without installed formats the call fails. The
  // same holds for writing and for snapshots.
  return formats && formats->readBinary(*this, archive);
}

bool PDeviceNode::writeBinary(FObjectArchive& archive) {
  PDeviceNodeFormats* formats = PDeviceNodeFormats::get();
  return formats && formats->writeBinary(*this, archive);
}

bool PDeviceNode::saveSnapshot(FAttributes& attributes, CmObject* filter) {
  PDeviceNodeFormats* formats = PDeviceNodeFormats::get();
  return formats && formats->saveSnapshot(*this, attributes, filter);
}

bool PDeviceNode::restoreSnapshot(FAttributes& attributes) {
  PDeviceNodeFormats* formats = PDeviceNodeFormats::get();
  return formats && formats->restoreSnapshot(*this, attributes);
}

// Class-identifier paths: "" | "[Tag:..." | "[<32 hex>]rest" | "[<32 hex>,<1-4 digits>]rest".
PDeviceNode* PDeviceNode::resolvePath(const char* path, const char*& rest) {
  rest = path;
  if (!path || !*path) return this;
  size_t length = std::strlen(path);
  if (length > 4 && path[0] != '[') return nullptr;
  // Returns this node with rest still at the start of the path, leaving the tag to the caller.
  if (std::strncmp(path, "[Tag:", 5) == 0) return this;
  // The bracket and 32 digits fill positions 0 to 32, so position 33 must exist for the checks on
  // it below.
  if (path[0] != '[' || length <= 33) return nullptr;
  char digits[33];
  std::memcpy(digits, path + 1, 32);
  digits[32] = 0;
  FUID id;
  if (!id.fromString(digits)) return nullptr;
  if (path[33] == ']') {
    const char* after = path + 34;
    // The form without a number has to match this node itself and does not descend. In
    // "[id][Tag:5]" the id is checked here and "[Tag:5]" is left as rest.
    if (!hasClassID(id)) return nullptr;
    if (*after == '[') return resolvePath(after, rest);
    rest = after;
    return this;
  }
  if (path[33] != ',') return nullptr;
  const char* cursor = path + 34;
  int32_t n = 0;
  int count = 0;
  while (*cursor >= '0' && *cursor <= '9') {
    // Four digits limit the number to 9999, so the sum cannot overflow.
    if (++count > 4) return nullptr;
    n = n * 10 + (*cursor++ - '0');
  }
  if (count == 0 || *cursor != ']') return nullptr;
  const char* after = cursor + 1;
  for (int i = 0; i < childCount(); ++i) {
    PDeviceNode* child = asDeviceNode(childAt(i));
    if (!child || !child->hasClassID(id)) continue;
    // Counts matching children only, from 0. With n = 1 the first match lowers n to 0 and is
    // skipped, and the second one is taken.
    if (n-- > 0) continue;
    // The choice of child is final: if the remaining path fails below it, later siblings are not
    // tried.
    if (*after == '[') return child->resolvePath(after, rest);
    rest = after;
    return child;
  }
  return nullptr;
}

UValue* PDeviceNode::findControllerValue(const char* name) {
  // Fixed names come first, then a tag, then a class id path, and last the query by name. A tag
  // without a parameter and a path that leads nowhere also end up at that query.
  if (!name) return nullptr;
  if (std::strcmp(name, "readEnable") == 0) return getReadEnableValue();
  if (std::strcmp(name, "writeEnable") == 0) return getWriteEnableValue();
  if (std::strcmp(name, "preset") == 0) return getPresetChoice();
  if (std::strcmp(name, "deviceName") == 0) return &displayName_;
  int32_t tag = -1;
  if (device_tree::parseTagName(name, tag)) {
    if (UValue* parameter = tag >= 0 ? getParameter(tag) : nullptr) return parameter;
  } else if (name[0] == '[') {
    const char* rest = name;
    PDeviceNode* node = resolvePath(name, rest);
    // Requires that part of the path was used up. A text such as "[Tag:5]x" comes back from
    // resolvePath unchanged and would otherwise call this method forever.
    if (node && rest != name) return node->findControllerValue(rest);
  }
  CmObject* object = queryParameter(kQueryValueOfName, 0, name);
  return object && object->isKindOf("UValue") ? static_cast<UValue*>(object) : nullptr;
}

CmObject* PDeviceNode::Controller::getObject() { return &node_; }

UValue* PDeviceNode::Controller::findValue(const char* name) {
  return node_.findControllerValue(name);
}

bool PDeviceNode::Controller::testCondition(const char* name) {
  // Asking this may create the preset choice, because getPresetChoice() does so on first use.
  return device_tree::textEquals(name, "HasPresetValue") && node_.getPresetChoice() != nullptr;
}

CmObject* PDeviceNode::Controller::createView(UIDescriptionElement* element, CmObject*) {
  PDevicePresetLink* link = PDevicePresetLink::get();
  return link && element ? link->createPresetView(node_, element) : nullptr;
}

// ---- The node access interface

FResult FW_COMCALL PDeviceNode::Access::queryInterface(const FUID& id, void** object) {
  // Queries and counting go to the node, so the inner object and its node act as one object with
  // one count.
  return node_.queryInterface(id, object);
}
uint32_t FW_COMCALL PDeviceNode::Access::addRefThunk() { return uint32_t(node_.addRef()); }
uint32_t FW_COMCALL PDeviceNode::Access::releaseThunk() { return uint32_t(node_.release()); }

const char* FW_COMCALL PDeviceNode::Access::getClassName() {
  // The text is copied into a member so the returned pointer outlives this call. Each text getter
  // here has its own buffer, which its next call overwrites. A null text is returned as "".
  className_.assign(node_.className_);
  return className_.text() ? className_.text() : "";
}

const char* FW_COMCALL PDeviceNode::Access::getDisplayName() {
  displayName_.assign(node_.displayName_.getString());
  return displayName_.text() ? displayName_.text() : "";
}

int32_t FW_COMCALL PDeviceNode::Access::countParameters() {
  return node_.queryParameterNumber(kQueryCount, 0);
}

int32_t FW_COMCALL PDeviceNode::Access::getParameterTag(int32_t index) {
  return node_.queryParameterNumber(kQueryTagOfIndex, index);
}

const char* FW_COMCALL PDeviceNode::Access::getParameterName(int32_t tag) {
  // Clears the buffer when the name is unknown, so that the name from an earlier call is not
  // returned again.
  if (!node_.getParameterName(tag, parameterName_)) parameterName_.assign("");
  return parameterName_.text() ? parameterName_.text() : "";
}

IValue* FW_COMCALL PDeviceNode::Access::getValueByName(const char* name) {
  UValue* value = node_.findControllerValue(name);
  return value ? getValueInterface(value) : nullptr;
}

IValue* FW_COMCALL PDeviceNode::Access::getParameterValue(int32_t tag) {
  UValue* value = node_.getParameter(tag);
  return value ? getValueInterface(value) : nullptr;
}

int32_t FW_COMCALL PDeviceNode::Access::countChildren() { return node_.childCount(); }

IDeviceNode* FW_COMCALL PDeviceNode::Access::getChild(int32_t index) {
  // The index runs over all children, as in countChildren(), so null can appear in the middle for
  // a child that is not a device node.
  PDeviceNode* child = asDeviceNode(node_.childAt(index));
  return child ? child->getNodeAccess() : nullptr;
}

const char* FW_COMCALL PDeviceNode::Access::getPath() {
  node_.getPath(path_, nullptr);
  return path_.text() ? path_.text() : "";
}

const char* FW_COMCALL PDeviceNode::Access::getParameterTitle(int32_t tag) {
  if (!node_.getParameterTitle(tag, parameterTitle_)) parameterTitle_.assign("");
  return parameterTitle_.text() ? parameterTitle_.text() : "";
}

// ---- PDevice

PDevice::PDevice(const char* name, const char* display)
    : PDeviceNode(name, display, nullptr), portOwner_(*this) {
  inputs_.setOwnership(CmContainer::kOwning);
  outputs_.setOwnership(CmContainer::kOwning);
}

PDevice::PDevice(const PDevice& other)
    : PDeviceNode(other), PPortOwner(), portOwner_(*this), inputs_(other.inputs_),
      outputs_(other.outputs_) {
  inputs_.setOwnership(CmContainer::kOwning);
  outputs_.setOwnership(CmContainer::kOwning);
  // The node copy cloned the children; the channels node is the copy's "Channels" child.
  if (other.channels_) {
    // Relies on the copied children having the same order as the originals, so the same index
    // finds the copy's channels node.
    int index = other.indexOfChild(other.channels_);
    channels_ = asDeviceNode(childAt(index));
  }
}

PDevice::~PDevice() {
  // Registered ports leave the registry too: it keeps plain pointers.
  for (CmArray* ports : {&inputs_, &outputs_}) {
    // Disconnects and unregisters the ports while they still exist; emptying the owning array
    // comes after that.
    for (int i = 0; i < ports->getCount(); ++i) detachPort(static_cast<PPort*>(ports->at(i)));
    ports->removeAll();
  }
  if (channels_ && indexOfChild(channels_) >= 0) {
    // Calls the base removal directly, so no listener hears of it during destruction. The removal
    // hands the list's reference back, hence the release.
    FNode::removeChild(channels_);
    channels_->release();
  }
  channels_ = nullptr;
}

FResult FW_COMCALL PDevice::queryInterface(const FUID& id, void** object) {
  if (object && id == IPortOwner::kIid) {
    // The port interface is an inner object as well, so the reference is counted on the device.
    addRef();
    *object = static_cast<IPortOwner*>(&portOwner_);
    return kResultOk;
  }
  return PDeviceNode::queryInterface(id, object);
}

bool PDevice::removeChild(FNode* child) {
  // Forgets the pointer before the child leaves, as it would otherwise point to a node that may be
  // gone. The next insertChannel then makes a new one.
  if (child && child == channels_) channels_ = nullptr;
  return PDeviceNode::removeChild(child);
}

CmObject* PDevice::doCommand(int32_t number) {
  // The first "Setup" view registered for this class, else for a base class.
  if (number == 100) return FComponentRegistry::instance().createView(this, 0, "Setup", 0);
  return PDeviceNode::doCommand(number);
}

bool PDevice::activate() {
  // Outputs are activated before inputs, and deactivate keeps the same order. The result is true
  // whatever the ports do.
  for (int i = 0; i < outputs_.getCount(); ++i) static_cast<PPort*>(outputs_.at(i))->activate();
  for (int i = 0; i < inputs_.getCount(); ++i) static_cast<PPort*>(inputs_.at(i))->activate();
  return true;
}

bool PDevice::deactivate() {
  for (int i = 0; i < outputs_.getCount(); ++i) static_cast<PPort*>(outputs_.at(i))->deactivate();
  for (int i = 0; i < inputs_.getCount(); ++i) static_cast<PPort*>(inputs_.at(i))->deactivate();
  return true;
}

bool PDevice::reactivate() {
  deactivate();
  activate();
  // Called only by this full cycle and not by activate() alone.
  afterActivation();
  return true;
}

int32_t PDevice::countChannels() const {
  return channels_ && childCount() > 0 ? channels_->childCount() : 0;
}

PDeviceNode* PDevice::getChannel(int32_t index) const {
  return channels_ && childCount() > 0 ? asDeviceNode(channels_->childAt(index)) : nullptr;
}

int32_t PDevice::indexOfChannel(const PDeviceNode* node) const {
  return channels_ && childCount() > 0 ? channels_->indexOfChild(node) : -1;
}

bool PDevice::addChannel(PDeviceNode* node) { return insertChannel(node, -1); }

bool PDevice::insertChannel(PDeviceNode* node, int32_t index) {
  if (!node) return false;
  // The parent node for channels is made when the first channel arrives. It goes in through
  // addChild, so the tree listener hears of it, and it stays even if inserting the channel then
  // fails.
  if (!channels_) {
    PDeviceNode* channels = new PDeviceNode("Channels", nullptr, this);
    if (!addChild(channels)) {
      channels->release();
      return false;
    }
    channels_ = channels;
  }
  return channels_->insertChild(node, index);
}

bool PDevice::removeChannel(PDeviceNode* node) {
  return channels_ && node && channels_->removeChild(node);
}

bool PDevice::removeChannelAt(int32_t index) {
  // Null for an index without a device node, which ends the call before anything is removed.
  PDeviceNode* node = getChannel(index);
  if (!node || !removeChannel(node)) return false;
  node->release();  // removeChild handed the list's reference back
  return true;
}

PPort* PDevice::findPort(const char* deviceName, const char* portName, bool input) const {
  // A null device name fits any device, so the port name alone decides.
  if (deviceName && getID().compare(deviceName, kCaseDefault) != 0) return nullptr;
  return input ? getInput(portName) : getOutput(portName);
}

void PDevice::disconnectAllPorts() {
  for (int i = 0; i < inputs_.getCount(); ++i) static_cast<PPort*>(inputs_.at(i))->disconnectAll();
  for (int i = 0; i < outputs_.getCount(); ++i)
    static_cast<PPort*>(outputs_.at(i))->disconnectAll();
}

bool PDevice::addPort(CmArray& ports, PPort* port, bool registerPort) {
  // Registration follows the insertion, so a port that the array refuses does not get into the
  // registry.
  if (!port || !ports.add(port)) return false;
  if (registerPort) PPortRegistry::instance().registerPort(port);
  return true;
}

void PDevice::detachPort(PPort* port) {
  port->disconnectAll();
  // Ports that were added without registration are left out here; the flag tells them apart.
  if (port->getFlags() & PPort::kRegistered) PPortRegistry::instance().unregisterPort(port);
}

bool PDevice::removePort(CmArray& ports, PPort* port) {
  // Checks by identity that the port belongs to this array first, so a port of another device is
  // not disconnected by mistake.
  if (!port || ports.indexOfIdentical(port) < 0) return false;
  detachPort(port);
  return ports.remove(port);
}

bool PDevice::addInput(PPort* port, bool registerPort) { return addPort(inputs_, port, registerPort); }
bool PDevice::removeInput(PPort* port) { return removePort(inputs_, port); }
bool PDevice::addOutput(PPort* port, bool registerPort) {
  return addPort(outputs_, port, registerPort);
}
bool PDevice::removeOutput(PPort* port) { return removePort(outputs_, port); }

namespace device_tree {

bool portMatches(CmObject* element, const char* type) {
  // A null type matches every port, whereas a port without a type matches only that.
  if (!type) return true;
  const char* own = static_cast<PPort*>(element)->getType();
  return own && CmText(own).compare(type, kCaseIgnore) == 0;
}

int32_t countPortsOfType(const CmArray& ports, const char* type) {
  int32_t count = 0;
  for (int i = 0; i < ports.getCount(); ++i)
    if (portMatches(ports.at(i), type)) ++count;
  return count;
}

PPort* portOfType(const CmArray& ports, int32_t index, const char* type) {
  // The index counts matches only, because it is lowered after the type test succeeds. Among
  // audio, midi and audio, index 1 of type "audio" is the third port.
  for (int i = 0; i < ports.getCount(); ++i)
    if (portMatches(ports.at(i), type) && index-- == 0) return static_cast<PPort*>(ports.at(i));
  return nullptr;
}

PPort* portNamed(const CmArray& ports, const char* name) {
  if (!name) return nullptr;
  for (int i = 0; i < ports.getCount(); ++i) {
    PPort* port = static_cast<PPort*>(ports.at(i));
    // With equal names the first port in the array wins.
    if (port->getName().getText().compare(name, kCaseDefault) == 0) return port;
  }
  return nullptr;
}

}  // namespace device_tree

int32_t PDevice::countInputs(const char* type) const {
  return device_tree::countPortsOfType(inputs_, type);
}
PPort* PDevice::getInput(int32_t index, const char* type) const {
  return device_tree::portOfType(inputs_, index, type);
}
PPort* PDevice::getInput(const char* name) const { return device_tree::portNamed(inputs_, name); }
int32_t PDevice::countOutputs(const char* type) const {
  return device_tree::countPortsOfType(outputs_, type);
}
PPort* PDevice::getOutput(int32_t index, const char* type) const {
  return device_tree::portOfType(outputs_, index, type);
}
PPort* PDevice::getOutput(const char* name) const { return device_tree::portNamed(outputs_, name); }

PPort* PDevice::portForConnection(CmObject* object) const {
  PPort* other = static_cast<PPort*>(object);
  // An output is met by the first input and an input by the first output, whatever their types.
  // Callers have checked before that the object is a port.
  return other->isOutputKind() ? getInput(0) : getOutput(0);
}

FResult PDevice::connectPort(CmObject* object) {
  // Null is a request to disconnect everything and counts as success.
  if (!object) {
    disconnectAllPorts();
    return kResultOk;
  }
  if (!object->isKindOf("PPort")) return kResultInvalidArg;
  PPort* other = static_cast<PPort*>(object);
  PPort* own = portForConnection(other);
  if (!own) return kResultFail;
  // Tested before the disconnect below, so a refused port leaves the present connections in place.
  if (!device_tree::portAccepts(*own, *other)) return kResultInvalidArg;
  own->disconnectAll();
  return own->connect(other) ? kResultOk : kResultInvalidArg;
}

// Answers by the same choice of port and the same test as connectPort, without changing any
// connection.
bool PDevice::canConnectPort(CmObject* object) {
  if (!object || !object->isKindOf("PPort")) return false;
  PPort* other = static_cast<PPort*>(object);
  PPort* own = portForConnection(other);
  return own && device_tree::portAccepts(*own, *other);
}

bool PDevice::getOwnerName(CmString& name) const {
  // The name is written even when it is empty; the result tells the two cases apart.
  name.getText().assign(getID());
  return !getID().isEmpty();
}

// By kind, over both arrays: inputs first.
int32_t PDevice::countPorts(bool outputKind) const {
  int32_t count = 0;
  // Each port is asked for its kind, so a port counts by what it is and not by the array that
  // holds it.
  for (const CmArray* ports : {&inputs_, &outputs_})
    for (int i = 0; i < ports->getCount(); ++i)
      if (static_cast<PPort*>(ports->at(i))->isOutputKind() == outputKind) ++count;
  return count;
}

PPort* PDevice::getPort(bool outputKind, int32_t index) const {
  for (const CmArray* ports : {&inputs_, &outputs_})
    for (int i = 0; i < ports->getCount(); ++i) {
      PPort* port = static_cast<PPort*>(ports->at(i));
      // Walks the arrays in the order countPorts uses, so each index from 0 up to that count less
      // one finds a port.
      if (port->isOutputKind() == outputKind && index-- == 0) return port;
    }
  return nullptr;
}

FResult FW_COMCALL PDevice::PortOwner::queryInterface(const FUID& id, void** object) {
  return device_.queryInterface(id, object);
}
uint32_t FW_COMCALL PDevice::PortOwner::addRefThunk() { return uint32_t(device_.addRef()); }
uint32_t FW_COMCALL PDevice::PortOwner::releaseThunk() { return uint32_t(device_.release()); }

namespace device_tree {

// The framework object behind an interface pointer of this process, or null.
CmObject* objectOf(FUnknown* object) {
  if (!object) return nullptr;
  void* found = nullptr;
  // The null id answers the object itself without a reference.
  if (object->queryInterface(FUID(), &found) != kResultOk) return nullptr;
  return static_cast<CmObject*>(found);
}

}  // namespace device_tree

FResult FW_COMCALL PDevice::PortOwner::connectPort(FUnknown* object) {
  if (!object) return device_.connectPort(nullptr);
  CmObject* target = device_tree::objectOf(object);
  // An object that is not a framework object must be refused here. Passed on as null it would
  // disconnect all ports.
  return target ? device_.connectPort(target) : kResultInvalidArg;
}

int32_t FW_COMCALL PDevice::PortOwner::canConnectPort(FUnknown* object) {
  // No special case is needed for null, since the device refuses a null object.
  return device_.canConnectPort(device_tree::objectOf(object)) ? 1 : 0;
}

// ---- PDeviceTree

PDeviceTree::PDeviceTree() : name_("Devices"), root_(new PDeviceNode("Device Root", nullptr, nullptr)) {}

PDeviceTree::PDeviceTree(const PDeviceTree& other)
    : FTree(other), name_(other.name_),
      root_(static_cast<PDeviceNode*>(other.root_->clone())) {}

// Ends the reference the tree got when it created or cloned its root.
PDeviceTree::~PDeviceTree() { root_->release(); }

// Top-level nodes are children of the root, so a listener set on the root is found by lookups from
// any device node below it that has no nearer one.
bool PDeviceTree::addNode(PDeviceNode* node) { return root_->addChild(node); }
bool PDeviceTree::removeNode(PDeviceNode* node) { return root_->removeChild(node); }
