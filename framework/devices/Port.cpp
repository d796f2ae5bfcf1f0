/*
 * Connects ports in pairs, each side listing the other, and passes events, messages and cancel
 * requests along those links. A connection list is guarded by its port's own lock, and connecting
 * or disconnecting takes the two sides' locks one after the other, never together. Sending and
 * cancelling hold the list's lock while the peers are called. A cancel request crosses a device
 * from the port it reached to the ports of the opposite kind, then on to their peers. IPort is a
 * view embedded in the port that shares its reference count, and name or visibility changes reach
 * one program-wide hook.
 */
#include "framework/devices/Port.h"

#include <cstring>

#include "framework/base/MetaClass.h"
#include "framework/base/Persistence.h"
#include "framework/io/Attributes.h"
#include "framework/io/Message.h"

const FUID kIPortId(0xC7241571, 0x2D484403, 0x865285D9, 0xE162758D);

CM_REGISTER_ABSTRACT(PPort, CmObject, 0);
CM_REGISTER_CLASS(PInput, PPort, 0);
CM_REGISTER_CLASS(POutput, PPort, 0);
CM_REGISTER_CLASS(PMultiInput, PInput, 0);
CM_REGISTER_CLASS(PMultiOutput, POutput, 0);

namespace {
std::atomic<PPort::RegistryHook> gRegistryHook{nullptr};
std::atomic<int32_t> gLastPortNumber{0};

void reportToRegistry(PPort* port, int32_t hint) {
  // The hook is loaded once into a local, so clearing it from another thread between test and call
  // cannot lead to a null call.
  if (PPort::RegistryHook hook = gRegistryHook.load()) hook(port, hint);
}

// Holds a port's connection list for one pass.
class ListGuard {
 public:
  explicit ListGuard(FLock& lock) : lock_(lock) { lock_.enter(); }
  ~ListGuard() { lock_.leave(); }
  ListGuard(const ListGuard&) = delete;
  ListGuard& operator=(const ListGuard&) = delete;

 private:
  FLock& lock_;
};
}  // namespace

void PPort::setRegistryHook(RegistryHook hook) { gRegistryHook.store(hook); }

// ---- IPort

FResult IPort::queryInterface(const FUID& id, void** object) {
  return port_.queryInterface(id, object);
}
uint32_t IPort::addRefThunk() { return uint32_t(port_.addRef()); }
uint32_t IPort::releaseThunk() { return uint32_t(port_.release()); }

// The text receiver's first own method, after the three COM entries.
class PTextReceiver : public FUnknown {
 public:
  virtual FResult FW_COMCALL setText(const char* text) = 0;

 protected:
  ~PTextReceiver() = default;
};

bool IPort::getID(FUnknown* receiver) {
  CmString id;
  if (!receiver || !port_.getID(id)) return false;
  // The cast is unchecked: the receiver's first virtual method after the three COM entries must
  // take a text, or a wrong method is called.
  static_cast<PTextReceiver*>(receiver)->setText(id.text());
  return true;
}

bool IPort::isType(const char* type) {
  const char* own = port_.getType();
  return type && own && CmString(own).getText().compare(type, kCaseIgnore) == 0;
}

bool IPort::isSubtype(const char* subtype) {
  const char* own = port_.getSubtype();
  return subtype && own && CmString(own).getText().compare(subtype, kCaseIgnore) == 0;
}

bool IPort::isOutputKind() { return port_.isOutputKind(); }

const char* IPort::getName() {
  const char* text = port_.getSystemName().text();
  return text ? text : "";
}

const char* IPort::getDeviceName() {
  // The text lives in a member so the pointer outlasts this call; the next call overwrites it.
  if (!port_.getDeviceName(deviceName_)) return "";
  return deviceName_.text() ? deviceName_.text() : "";
}

const char* IPort::getDisplayName() {
  const char* user = port_.getUserName().text();
  return user && *user ? user : getName();
}

bool IPort::setUserName(const char* name) {
  port_.setUserName(name);
  return true;
}

bool IPort::isVisible() { return !port_.isHidden(); }
void IPort::setVisible(bool visible) { port_.setHidden(!visible); }
bool IPort::isConnected() { return port_.countConnections() > 0; }

// ---- PPort

PPort::PPort(CmObject* owner, const char* name, uint32_t flags)
    : interface_(*this), owner_(owner), flags_(flags), name_(name ? name : "") {}

// The view is bound to the new port, not copied, since its reference must lead to the copy. The
// lock and the cancel flag start fresh, while the number is carried over.
PPort::PPort(const PPort& other)
    : CmObject(),
      interface_(*this),
      owner_(other.owner_),
      connections_(other.connections_),
      flags_(other.flags_),
      name_(other.name_),
      userName_(other.userName_),
      number_(other.number_) {}

PPort::~PPort() = default;

FResult PPort::queryInterface(const FUID& id, void** object) {
  if (object && id == kIPortId) {
    // The reference is taken on the port itself; releasing through the view gives it back to the
    // same count.
    addRef();
    *object = &interface_;
    return kResultOk;
  }
  return CmObject::queryInterface(id, object);
}

bool PPort::getID(CmString& id) const {
  CmString device;
  const char* name = getName().text();
  if (!getDeviceName(device) || !name || !*name) {
    id.getText() = "";
    return false;
  }
  id.getText() = isOutputKind() ? "I|" : "O|";
  id.getText().append(device.text());
  id.getText().append("|");
  id.getText().append(name);
  return true;
}

bool PPort::getUID(FUID&) const { return false; }

bool PPort::getDeviceName(CmString& name) const {
  auto* owner = dynamic_cast<PPortOwner*>(owner_);
  // Emptied before the owner is asked, so a port without an owner leaves no old text behind. An
  // owner that reports success with an empty name still counts as having none.
  name.getText() = "";
  if (!owner || !owner->getOwnerName(name)) return false;
  return name.text() && *name.text();
}

void PPort::setName(const char* name) { name_.getText() = name ? name : ""; }

void PPort::setUserName(const char* name) {
  if (userName_.getText().compare(name ? name : "") == 0) return;
  userName_.getText() = name ? name : "";
  reportToRegistry(this, kUserNameChanged);
}

void PPort::getDisplayName(CmString& name) const {
  const char* user = userName_.text();
  name.getText() = user && *user ? userName_.getText() : getSystemName().getText();
}

void PPort::setHidden(bool hidden) {
  if (isHidden() == hidden) return;
  flags_ = hidden ? flags_ | kHidden : flags_ & ~kHidden;
  reportToRegistry(this, kVisibilityChanged);
}

void PPort::assignNumber() {
  // -1 marks a port without a number; later calls leave the number alone. The atomic increment
  // keeps numbers distinct when several threads assign them.
  if (number_ == -1) number_ = ++gLastPortNumber;
}

void PPort::setEnabled(bool enabled) {
  flags_ = enabled ? flags_ & ~kDisabled : flags_ | kDisabled;
  // Peers are told on every call, even when the state did not change, and with this port's list
  // locked.
  ListGuard guard(connectionsLock_);
  for (auto* n = connections_.getHead(); n; n = n->next)
    static_cast<PPort*>(n->element)->peerEnabledChanged(this);
}

bool PPort::listContains(PPort* port) const {
  for (auto* n = connections_.getHead(); n; n = n->next)
    if (n->element == port) return true;
  return false;
}

bool PPort::addConnection(PPort* port) {
  if (!port) return false;
  {
    ListGuard guard(connectionsLock_);
    // Tested before the single-connection rule below, so adding a peer again fails without
    // dropping the existing link.
    if (listContains(port)) return false;
  }
  // A port without kMultiple gives up its old peer first. The lock is released here because
  // disconnectAll() takes it again and also changes the peer's list.
  if (!(flags_ & kMultiple)) disconnectAll();
  {
    ListGuard guard(connectionsLock_);
    // The list was unlocked in between, so another thread may have added the same port; hence the
    // second test.
    if (listContains(port) || !connections_.add(port)) return false;
  }
  // Reported only after the lock is released.
  deferChanged(kConnectionsChanged);
  return true;
}

bool PPort::removeConnection(PPort* port) {
  {
    ListGuard guard(connectionsLock_);
    if (!port || !listContains(port)) return false;
    connections_.remove(port);
  }
  deferChanged(kConnectionsChanged);
  return true;
}

bool PPort::connect(PPort* other) {
  if (!other || !addConnection(other)) return false;
  if (other->addConnection(this)) return true;
  // Undoes this side when the peer refuses, so no one-sided link remains.
  removeConnection(other);
  return false;
}

bool PPort::disconnect(PPort* other) {
  if (!other || !removeConnection(other)) return false;
  other->removeConnection(this);
  return true;
}

bool PPort::disconnectAll() {
  // One at a time, never holding this list while the peer changes its own.
  for (;;) {
    // Always takes the first entry, as each pass shortens the list; a null answer means it is
    // empty.
    PPort* peer = getConnection(0);
    if (!peer) return true;
    removeConnection(peer);
    peer->removeConnection(this);
  }
}

int32_t PPort::countConnections() const {
  ListGuard guard(connectionsLock_);
  return connections_.getCount();
}

PPort* PPort::getConnection(int32_t index) const {
  ListGuard guard(connectionsLock_);
  return static_cast<PPort*>(connections_.at(index));
}

void PPort::cancelDownstream(CmObject* source) {
  ListGuard guard(connectionsLock_);
  for (auto* n = connections_.getHead(); n; n = n->next) static_cast<PPort*>(n->element)->cancel(source);
}

void PPort::cancel(CmObject* source) {
  if (flags_ & kDeviceSocket) return;
  auto* device = dynamic_cast<PPortOwner*>(owner_);
  // Owners that are no devices end the request here, as device sockets do above.
  if (!device || !device->isPortDevice()) return;
  // A request that comes round to a port still passing it on stops here.
  if (cancelling_.exchange(true)) return;
  const bool outputs = !isOutputKind();
  for (int32_t i = 0, n = device->countPorts(outputs); i < n; ++i)
    if (PPort* port = device->getPort(outputs, i)) port->cancelDownstream(source);
  cancelling_.store(false);
}

int32_t PPort::forwardMessage(FMessage* message) {
  if (!message) return 0;
  int32_t result = 0;
  ListGuard guard(connectionsLock_);
  // The answer is that of the last peer in the list, or 0 without peers.
  for (auto* n = connections_.getHead(); n; n = n->next) result = n->element->notify(*message);
  return result;
}

int32_t PPort::send(PEvent* event) {
  int32_t result = 0;
  // Walks the nodes: no iterator is allocated on the sender's thread.
  ListGuard guard(connectionsLock_);
  for (auto* n = connections_.getHead(); n; n = n->next)
    result = static_cast<PPort*>(n->element)->receive(event) ? 1 : 0;
  return result;
}

bool PPort::saveSettings(FAttributes& attributes) {
  const char* user = userName_.text();
  // A user name equal to the port's own name is not stored, so loading leaves it empty and the
  // display falls back to the system name.
  if (user && *user && userName_.getText().compare(name_.text() ? name_.text() : "") != 0)
    attributes.setString("UserName", user);
  if (isHidden()) attributes.setInt("Hidden", 1);
  return true;
}

bool PPort::loadSettings(FAttributes& attributes) {
  CmString user;
  if (!attributes.getString("UserName", user.getText())) user.getText() = "";
  // Missing attributes reset the port to no user name and visible. The fields are set directly, so
  // loading does not call the registry hook.
  userName_.getText() = user.getText();
  int64_t hidden = 0;
  const bool hide = attributes.getInt64("Hidden", hidden) && hidden > 0;
  flags_ = hide ? flags_ | kHidden : flags_ & ~kHidden;
  return true;
}

bool PPort::writeBinary(FObjectArchive& archive) {
  FBinaryIO* stream = archive.getStream();
  if (!stream) return false;
  // The count is read once so that the number written matches the pairs that follow, even if
  // connections change meanwhile. A port "A" with two peers gives "A", 0, 2 and four empty
  // strings.
  const int32_t n = countConnections();
  bool ok = stream->writeString(name_.text() ? name_.text() : "") && stream->writeInt32(0) &&
            stream->writeInt32(n);
  for (int32_t i = 0; ok && i < n; ++i) ok = stream->writeString("") && stream->writeString("");
  return ok && archive.getStatus() == 0;
}

bool PPort::readBinary(FObjectArchive& archive) {
  FBinaryIO* stream = archive.getStream();
  if (!stream) return false;
  int32_t zero = 0, n = 0;
  if (!stream->readString(name_.getText()) || !stream->readInt32(zero) || !stream->readInt32(n))
    return false;
  CmString skipped;
  // The pairs are read only to move the stream past them; connections are not restored from here.
  for (int32_t i = 0; i < n; ++i)
    if (!stream->readString(skipped.getText()) || !stream->readString(skipped.getText()))
      return false;
  return archive.getStatus() == 0;
}

bool PPort::isValidID(const char* id) {
  // The tests stop at the first mismatch, so an empty or one-character text is never read past its
  // terminator.
  return id && (id[0] == 'I' || id[0] == 'O') && id[1] == '|';
}

bool PPort::splitID(const char* id, CmString& device, CmString& name) {
  if (!isValidID(id)) return false;
  const char* last = std::strrchr(id, '|');
  const char* first = id + 1;
  // For "I|a|b|c" the bars used are at 1 and 5, so the device is the 5 - 1 - 1 = 3 characters
  // "a|b" and the name is "c". With a single bar, as in "I|c", both pointers meet and the device
  // length is 0.
  device.getText().assign(first + 1, last > first ? int(last - first - 1) : 0);
  name.getText() = last + 1;
  return true;
}
