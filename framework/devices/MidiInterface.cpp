/*
 * Moves MIDI events between the program's ports and a device's sockets, and shows those ports in
 * the device tree. Incoming system-exclusive bytes are assembled into one event and sent on.
 * Outgoing events go out at once when their time is negative; otherwise they wait in a
 * time-ordered, locked queue that is drained through processDue. Both socket kinds follow the same
 * rules for opening and closing as activation and connections change. The interface device pairs
 * its ports with tree nodes and passes thru requests to the sockets named in the message. A
 * start-up hook creates the devices through makers, which must be set before it runs.
 */
#include "framework/devices/MidiInterface.h"

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <new>

#include "framework/base/Hooks.h"
#include "framework/base/MetaClass.h"
#include "framework/devices/MidiEvent.h"
#include "framework/devices/Studio.h"
#include "framework/io/Defaults.h"
#include "framework/io/Message.h"
#include "framework/io/Module.h"

CM_REGISTER_CLASS(PMidiOutput, PMultiOutput, 0);
CM_REGISTER_CLASS(PMidiInput, PMultiInput, 0);
CM_REGISTER_CLASS(PMidiInSocket, PMidiOutput, 0);
CM_REGISTER_CLASS(PMidiOutSocket, PMidiInput, 0);
CM_REGISTER_ABSTRACT(PMidiParameterNode, PDeviceNode, 0);
CM_REGISTER_CLASS(PMidiPortNode, PMidiParameterNode, 0);
CM_REGISTER_CLASS(PMidiChannelNode, PMidiParameterNode, 0);
CM_REGISTER_CLASS(PMidiInterface, PDevice, 0);

namespace midi_interface {

// A system-exclusive message longer than this is dropped while it is assembled.
constexpr uint32_t kMaxSysexBytes = 1u << 20;

// "Reset MIDI" rows: status, data 1, data 2.
constexpr uint8_t kResetRows[7][3] = {
    {0xB0, 0x01, 0x00}, {0xB0, 0x02, 0x00}, {0xB0, 0x40, 0x00}, {0xB0, 0x79, 0x00},
    {0xB0, 0x7B, 0x00}, {0xD0, 0x00, 0x7F}, {0xE0, 0x00, 0x40},
};

bool nameIs(FMessage& message, const char* name) {
  const char* own = message.getName();
  return own && std::strcmp(own, name) == 0;
}

// A missing attribute reads as 0, and the callers rely on that: no "Channel" means all channels,
// no "Reduced" means the full reset.
int64_t intAttribute(FMessage& message, const char* name) {
  int64_t value = 0;
  return message.getInt64(name, value) == kResultOk ? value : 0;
}

int forwardToOwner(CmObject* owner, FMessage& message) {
  return owner ? owner->notify(message) : 0;
}

PMidiEvent* asMidi(PEvent* event) { return dynamic_cast<PMidiEvent*>(event); }

// False for null and for events that are not MIDI, so callers can pass any queue entry unchecked.
bool isType(PEvent* event, uint8_t type) {
  PMidiEvent* midi = asMidi(event);
  return midi && midi->getStatus() == type;
}

// A copy of the event with its class; null when the allocator or the heap is out.
PEvent* cloneEvent(const PEvent& event) {
  try {
    return static_cast<PEvent*>(event.clone());
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

PMidiDeviceMaker gDirectMusicMaker = nullptr;
PMidiDeviceMaker gMmeMaker = nullptr;
bool gAutomaticCreation = true;

// Channel names "Channel 1" .. "Channel 16", made on first use, freed at shut-down.
char* gChannelNames[16] = {};

// Null for a channel outside 0-15 or when memory is out; in the latter case the slot stays empty
// and the next call tries again. The longest text, "Channel 16", needs 11 bytes with its
// terminator and fits the buffer of 16.
const char* channelName(int32_t channel) {
  if (channel < 0 || channel > 15) return nullptr;
  if (!gChannelNames[channel]) {
    char text[16];
    std::snprintf(text, sizeof text, "Channel %d", int(channel + 1));
    gChannelNames[channel] = new (std::nothrow) char[std::strlen(text) + 1];
    if (gChannelNames[channel]) std::strcpy(gChannelNames[channel], text);
  }
  return gChannelNames[channel];
}

bool freeChannelNames() {
  for (char*& name : gChannelNames) {
    delete[] name;
    // Cleared so that a later channelName call builds the text anew instead of returning freed
    // memory.
    name = nullptr;
  }
  return true;
}

bool succeed() { return true; }

// The switch is read when the hook runs, so it has to be set before start-up reaches this point.
// The answer is true even if createMidiDevices fails: a missing studio does not make the hook
// report failure.
bool createDevicesAtStart() {
  if (!gAutomaticCreation) return true;
  showComponentStatus("MIDI");
  createMidiDevices();
  return true;
}

// The socket life cycle both socket classes share: open exactly while active and connected.
template <class Socket>
bool activateSocket(Socket& socket, bool& active) {
  // True is answered only for a real change from inactive to active; PMidiOutSocket::activate uses
  // this to reset its clock just once per activation.
  if (active) return false;
  // The device is opened before the flag is set, so an openDevice override still sees isActive()
  // as false here. When followConnections opens it instead, isActive() is already true.
  if (socket.countConnections() > 0) socket.openDevice();
  active = true;
  return true;
}

template <class Socket>
void deactivateSocket(Socket& socket, bool& active) {
  if (!active) return;
  if (socket.isOpen()) socket.closeDevice();
  active = false;
}

// After a connection came or went: the first opens an active socket, none left closes it.
template <class Socket>
void followConnections(Socket& socket) {
  // Runs after the base class has changed its connection list, because the count decides. With an
  // active socket, going from 0 to 1 connections opens it, from 1 to 2 does nothing as long as
  // isOpen() reports true, and from 1 to 0 closes it. An openDevice override therefore has to
  // record its success with setOpen, or each further connection tries to open again.
  if (socket.countConnections() > 0) {
    if (!socket.isOpen() && socket.isActive()) socket.openDevice();
  } else if (socket.isOpen()) {
    socket.closeDevice();
  }
}

}  // namespace midi_interface


// ---- PMidiOutput

PMidiOutput::PMidiOutput() : PMidiOutput(nullptr, nullptr, nullptr) {}

PMidiOutput::PMidiOutput(CmObject* owner, const char* name, const char* subtype)
    : PMidiOutput(owner, name, subtype, PPort::kMultiple) {}

PMidiOutput::PMidiOutput(CmObject* owner, const char* name, const char* subtype, uint32_t flags)
    : PMultiOutput(owner, name, flags), subtype_(subtype) {
  assignNumber();
}

PMidiOutput::PMidiOutput(const PMidiOutput& other) : PMultiOutput(other), subtype_(other.subtype_) {}

int PMidiOutput::notify(FMessage& message) { return midi_interface::forwardToOwner(getOwner(), message); }

// ---- PMidiInput

PMidiInput::PMidiInput() : PMidiInput(nullptr, nullptr, nullptr, nullptr, nullptr) {}

PMidiInput::PMidiInput(CmObject* owner, const char* name, const char* subtype,
                       PMidiReceiver* receiver, void* context)
    : PMidiInput(owner, name, subtype, PPort::kInputKind | PPort::kMultiple) {
  // Set in the body because a constructor that delegates to another cannot initialise members
  // itself.
  receiver_ = receiver;
  context_ = context;
}

PMidiInput::PMidiInput(CmObject* owner, const char* name, const char* subtype, uint32_t flags)
    : PMultiInput(owner, name, flags), subtype_(subtype) {
  assignNumber();
}

// The copy shares the receiver and its context without counting them, so both must outlive the
// copies as well.
PMidiInput::PMidiInput(const PMidiInput& other)
    : PMultiInput(other),
      subtype_(other.subtype_),
      receiver_(other.receiver_),
      context_(other.context_) {}

bool PMidiInput::receive(PEvent* event) {
  if (receiver_) receiver_->receive(context_, event);
  return true;
}

int PMidiInput::notify(FMessage& message) {
  if (midi_interface::nameIs(message, "Reset MIDI")) return resetMidi(message);
  return midi_interface::forwardToOwner(getOwner(), message);
}

int PMidiInput::resetMidi(FMessage& message) {
  const int64_t channel = midi_interface::intAttribute(message, "Channel");
  const bool reduced = midi_interface::intAttribute(message, "Reduced") != 0;
  // Channel 3 gives first = last = 2, so the control rows go out with status 0xB2. Anything
  // outside 1-16, such as 0 or 17, falls back to the whole range 0 to 15.
  const int first = channel >= 1 && channel <= 16 ? int(channel - 1) : 0;
  const int last = channel >= 1 && channel <= 16 ? int(channel - 1) : 15;
  for (int c = first; c <= last; ++c) {
    for (const auto& row : midi_interface::kResetRows) {
      // The reduced form keeps two of the seven rows, controllers 0x79 (reset controllers) and
      // 0x7B (all notes off): 2 events per channel instead of 7, or 32 instead of 112 for all
      // sixteen.
      if (reduced && row[1] != 0x79 && row[1] != 0x7B) continue;
      auto* event = new (std::nothrow) PMidiEvent(uint8_t(row[0] | c), row[1], row[2]);
      if (!event) continue;  // no block: this event is skipped
      // A negative time marks the event as untimed. An output socket then sends it at once instead
      // of queueing it, and the 0x7B row also makes it call allNotesOff.
      event->setTime(-1.0);
      event->setFlags(uint16_t(event->getFlags() | PMidiEvent::kResetFlag |
                               PMidiEvent::kFollowsPreviousFlag));
      // A virtual call: in an output socket it reaches PMidiOutSocket::receive, in a plain input
      // the receiver. The event is only lent, so this method releases its own reference right
      // after.
      receive(event);
      event->release();
    }
  }
  return 1;
}

// ---- PMidiInSocket

PMidiInSocket::PMidiInSocket() : PMidiInSocket(nullptr, nullptr) {}

PMidiInSocket::PMidiInSocket(CmObject* owner, const char* name)
    : PMidiOutput(owner, name, kSystemSubtype, PPort::kMultiple | PPort::kDeviceSocket) {}

// Only the port part is copied. The new socket starts closed and inactive, with no message under
// assembly, so the counted sysex_ pointer is never shared between two sockets.
PMidiInSocket::PMidiInSocket(const PMidiInSocket& other) : PMidiOutput(other) {}

PMidiInSocket::~PMidiInSocket() { dropSysex(); }

bool PMidiInSocket::activate() {
  midi_interface::activateSocket(*this, active_);
  return true;
}

bool PMidiInSocket::deactivate() {
  midi_interface::deactivateSocket(*this, active_);
  return true;
}

bool PMidiInSocket::addConnection(PPort* port) {
  const bool added = PMidiOutput::addConnection(port);
  midi_interface::followConnections(*this);
  return added;
}

bool PMidiInSocket::removeConnection(PPort* port) {
  PMidiOutput::removeConnection(port);
  midi_interface::followConnections(*this);
  return true;
}

bool PMidiInSocket::openDevice() {
  open_ = true;
  return true;
}

bool PMidiInSocket::closeDevice() {
  if (open_) {
    // A message whose end has not arrived is given up here; otherwise data bytes received after
    // reopening would be appended to the old beginning.
    dropSysex();
    open_ = false;
  }
  return true;
}

bool PMidiInSocket::connectThru(PMidiOutSocket*, int32_t, int32_t) { return false; }
bool PMidiInSocket::disconnectThru(PMidiOutSocket*, int32_t, int32_t) { return false; }

void PMidiInSocket::dropSysex() {
  if (sysex_) sysex_->release();
  sysex_ = nullptr;
}

// The unfinished message is kept in sysex_ between calls, so it may be spread over several blocks:
// F0 41 10 in one and 42 F7 in the next send a single event F0 41 10 42 F7. It carries the time of
// the block that held the F0. Data bytes with no message under assembly are skipped.
void PMidiInSocket::assembleSysex(double time, const uint8_t* bytes, uint32_t count) {
  if (!bytes) return;
  for (uint32_t i = 0; i < count;) {
    const uint8_t byte = bytes[i];
    if (byte < 0x80) {
      // A run of data bytes is appended in one step.
      uint32_t end = i + 1;
      while (end < count && bytes[end] < 0x80) ++end;
      const uint32_t run = end - i;
      // The size already includes the F0, and the sum is made in 64 bits so that a large run
      // cannot wrap around and pass the limit. After a drop sysex_ is null, so the rest of the
      // oversized message is ignored until the next F0.
      if (sysex_ && (sysex_->getSize() + uint64_t(run) > midi_interface::kMaxSysexBytes ||
                     !sysex_->appendBytes(bytes + i, run)))
        dropSysex();
      i = end;
      continue;
    }
    if (byte == 0xF0) {
      // A new start byte discards a message that never got its F7.
      dropSysex();
      sysex_ = new (std::nothrow) PSysexEvent;
      if (sysex_) {
        sysex_->setTime(time);
        // The start byte must be the one byte stored so far; if it could not be stored, the
        // message is abandoned and its data bytes are skipped.
        if (!sysex_->appendByte(0xF0) || sysex_->getSize() != 1) dropSysex();
      }
    } else if (byte == 0xF7 && sysex_) {
      // Only a message that took the end byte and reports itself complete is sent. The socket's
      // reference is dropped in either case, so the next message needs its own F0.
      if (sysex_->appendByte(0xF7) && sysex_->isComplete()) send(sysex_);
      dropSysex();
    }
    // Real-time and other status bytes neither end nor enter the message.
    ++i;
  }
}

// ---- PMidiOutSocket

PMidiOutSocket::PMidiOutSocket() : PMidiOutSocket(nullptr, nullptr) {}

PMidiOutSocket::PMidiOutSocket(CmObject* owner, const char* name)
    : PMidiInput(owner, name, PMidiOutput::kSystemSubtype,
                 PPort::kInputKind | PPort::kMultiple | PPort::kDeviceSocket) {}

// The queue, the lock and the open and active states are not copied: the new socket starts closed,
// inactive and with nothing queued.
PMidiOutSocket::PMidiOutSocket(const PMidiOutSocket& other) : PMidiInput(other) {}

PMidiOutSocket::~PMidiOutSocket() {
  FLockHold hold(lock_);
  // Events still waiting are discarded without being sent.
  timedQueue_.removeAll();
}

bool PMidiOutSocket::activate() {
  // The last sent time restarts at 0 only on a real activation. A repeated call leaves it alone,
  // since note-offs sent by takeQueuedLocked are stamped relative to it.
  if (midi_interface::activateSocket(*this, active_)) lastSentTime_ = 0.0;
  return true;
}

bool PMidiOutSocket::deactivate() {
  midi_interface::deactivateSocket(*this, active_);
  return true;
}

bool PMidiOutSocket::addConnection(PPort* port) {
  const bool added = PMidiInput::addConnection(port);
  midi_interface::followConnections(*this);
  return added;
}

bool PMidiOutSocket::removeConnection(PPort* port) {
  const bool removed = PMidiInput::removeConnection(port);
  midi_interface::followConnections(*this);
  return removed;
}

// Null and events without the MIDI flag are refused with false. The caller keeps its event:
// schedule lends it to sendNow or queues a copy.
bool PMidiOutSocket::receive(PEvent* event) {
  PMidiEvent* midi = event && (event->getFlags() & PEvent::kMidiFlag) ? midi_interface::asMidi(event) : nullptr;
  if (!midi) return false;
  midi->clearSentFlag();
  // An untimed all-notes-off first clears the queue and ends the notes that are sounding, then
  // goes out itself through schedule below. allNotesOff takes the lock on its own, which is why it
  // is called before the lock is held here.
  if (midi->getTime() < 0 && midi->getStatus() == 0xB0 && midi->getData1() == 0x7B) allNotesOff();
  FLockHold hold(lock_);
  schedule(midi);
  // The note-on and its note-off are queued under one lock, so processDue cannot run between the
  // two. A note from 2.0 to 2.5 yields an on at 2.0 and an off at 2.5. Untimed note-ons, and those
  // at exactly 0, get no note-off here.
  if (midi->getStatus() == 0x90 && midi->getTime() > 0 &&
      !(midi->getFlags() & PMidiEvent::kNoAutoNoteOffFlag)) {
    // The note-off is a plain short message, whatever the note-on's class.
    auto* off = new (std::nothrow) PMidiEvent(*midi);
    if (off) {
      off->setStatus(0x80);
      off->setData2(midi->getOffVelocity());
      off->setTime(midi->getEnd());
      off->setLength(0.0);
      timedQueue_.insertByTime(off);
      off->release();  // the queue holds the only reference
    }
  }
  return true;
}

void PMidiOutSocket::schedule(PEvent* event) {
  if (!event) return;
  if (event->getTime() < 0) {
    sendNow(event);
    flushOutput();
    return;
  }
  // A copy is queued because the caller's event is only lent and may change or go away before it
  // is due. If no copy can be made, the event is dropped.
  if (PEvent* copy = midi_interface::cloneEvent(*event)) {
    timedQueue_.insertByTime(copy);
    // The queue keeps its own reference, so the one from cloning is given back.
    copy->release();
  }
}

// With events at 1.0, 2.0 and 3.0, a call at now = 2.0 sends only the first, because an event at
// exactly now still waits, and answers 1.0. A call at 3.5 sends the other two and answers
// kNothingDue. If something waits but nothing was due, the answer is the time of an earlier send,
// or 0 after activation.
double PMidiOutSocket::processDue(double now) {
  FLockHold hold(lock_);
  if (!timedQueue_.getFirst()) return kNothingDue;
  bool waiting = false;
  while (PEvent* first = timedQueue_.getFirst()) {
    if (!(now > first->getTime())) {
      waiting = true;
      break;
    }
    // Recorded before sendNow, so an override that asks getLastSentTime() sees the time of the
    // event it is sending.
    lastSentTime_ = first->getTime();
    // takeHead hands over the queue's reference, which is released after the send.
    PEvent* taken = timedQueue_.takeHead();
    sendNow(taken);
    taken->release();
  }
  // One flush covers the whole batch, so a sendNow override may collect events until here.
  flushOutput();
  return waiting ? lastSentTime_ : kNothingDue;
}

// Ends the notes that have already started and forgets everything else. If the queue holds an off
// at 1.0, an on at 2.0 and an off at 3.0 for the same key and channel, the off at 3.0 belongs to a
// note that will not start. It is masked, the off at 1.0 is sent, and the rest is removed.
void PMidiOutSocket::allNotesOff() {
  FLockHold hold(lock_);
  // Notes not yet started lose their note-offs.
  for (CmIDLink* p = timedQueue_.getHead(); p; p = p->getNext()) {
    PMidiEvent* on = midi_interface::asMidi(static_cast<PEvent*>(p));
    if (!on || on->getStatus() != 0x90) continue;
    // Searching forward from the note-on relies on the queue being ordered by time: the first
    // match after it is taken as its note-off.
    for (CmIDLink* q = p->getNext(); q; q = q->getNext()) {
      PMidiEvent* off = midi_interface::asMidi(static_cast<PEvent*>(q));
      if (off && off->getStatus() == 0x80 && off->getChannel() == on->getChannel() &&
          off->getData1() == on->getData1()) {
        // With a status other than 0x80 the event is no longer seen as a note-off.
        // takeQueuedLocked passes over it, and a later note-on of the same key cannot claim it
        // again.
        off->setStatus(0xFE);
        break;
      }
    }
  }
  takeQueuedLocked(nullptr, true, true);
  timedQueue_.removeAll();
}

// A null source cancels the events of every source. Unlike allNotesOff, this does not mask
// anything: all note-offs it takes are sent, also those whose note-on is removed unsent, while
// other events taken vanish silently.
void PMidiOutSocket::cancel(CmObject* source) {
  FLockHold hold(lock_);
  takeQueuedLocked(source, source == nullptr, false);
}

// Takes the queued events of source (of every source when everySource; only the note-offs
// when onlyNoteOffs) from the queue; the note-offs among them go out at last sent + 0.1 s.
void PMidiOutSocket::takeQueuedLocked(CmObject* source, bool everySource, bool onlyNoteOffs) {
  // All note-offs of one call share this time: after a last send at 4.0 they are stamped 4.1. They
  // go straight to sendNow, not back into the queue, and lastSentTime_ stays as it was.
  const double time = lastSentTime_ + 0.1;
  for (CmIDLink* p = timedQueue_.getHead(); p;) {
    // Read before the event is removed, because removal takes it out of the list.
    CmIDLink* next = p->getNext();
    auto* event = static_cast<PEvent*>(p);
    const bool mine = everySource || event->getContext() == static_cast<FUnknown*>(source);
    const bool noteOff = midi_interface::isType(event, 0x80);
    if (mine && (noteOff || !onlyNoteOffs)) {
      // The queue may hold the last reference, so the event is kept alive until it has been sent.
      event->addRef();
      timedQueue_.removeEvent(event);
      if (noteOff) {
        event->setTime(time);
        sendNow(event);
      }
      event->release();
    }
    p = next;
  }
  flushOutput();
}

// ---- Port and channel nodes

PMidiParameterNode::PMidiParameterNode(const char* name, PDeviceNode* parent)
    : PDeviceNode(name, name, parent) {}

PMidiPortNode::PMidiPortNode(PDevice* device, PPort* port)
    : PMidiParameterNode(port ? port->getName().text() : nullptr, device), port_(port) {
  for (int32_t channel = 0; channel < 16; ++channel)
    addChild(new PMidiChannelNode(this, channel));
}

bool PMidiPortNode::isInputPort() const { return port_ && (port_->getFlags() & PPort::kInputKind); }

// Ports are compared by name, owner and direction, not by address, and a null name counts as
// empty. Two ports of one owner that agree in all three cannot be told apart, so findPortNode
// answers the first node.
bool PMidiPortNode::matchesPort(const PPort* other) const {
  if (!port_ || !other) return false;
  const char* a = port_->getName().text();
  const char* b = other->getName().text();
  return std::strcmp(a ? a : "", b ? b : "") == 0 && port_->getOwner() == other->getOwner() &&
         (port_->getFlags() & PPort::kInputKind) == (other->getFlags() & PPort::kInputKind);
}

// The channel nodes are told of the change first, then the base class runs.
void PMidiPortNode::afterChanged() {
  for (int i = 0, n = childCount(); i < n; ++i)
    if (FNode* child = childAt(i))
      if (child->isKindOf("PMidiChannelNode")) child->changed(1);
  PMidiParameterNode::afterChanged();
}

PMidiChannelNode::PMidiChannelNode(PMidiPortNode* portNode, int32_t channel)
    : PMidiParameterNode(midi_interface::channelName(channel), portNode), channel_(channel) {}

bool PMidiChannelNode::isInputPort() const {
  auto* port = dynamic_cast<PMidiPortNode*>(getParent());
  return port && port->isInputPort();
}

// ---- PMidiInterface

PMidiInterface::PMidiInterface() : PMidiInterface(nullptr, nullptr) {}

PMidiInterface::PMidiInterface(const char* name, const char* title)
    : PDevice(name, title), useSystemTimestamp_(new UValue) {}

// The copy gets its own option value, so changing the option in one device leaves the other alone.
PMidiInterface::PMidiInterface(const PMidiInterface& other)
    : PDevice(other), useSystemTimestamp_(new UValue(*other.useSystemTimestamp_)) {}

PMidiInterface::~PMidiInterface() { useSystemTimestamp_->release(); }

bool PMidiInterface::usesSystemTimestamp() const { return useSystemTimestamp_->getValue() > 0; }

bool PMidiInterface::activate() {
  PDevice::activate();
  moveLegacyPortSettings();
  return true;
}

bool PMidiInterface::deactivate() { return PDevice::deactivate(); }

bool PMidiInterface::addInput(PPort* port, bool registerPort) {
  if (!PDevice::addInput(port, registerPort)) return false;
  // The node goes into the tree with the reference from new; removeInput and removeOutput release
  // that reference after removeChild.
  return addChild(new PMidiPortNode(this, port));
}

bool PMidiInterface::addOutput(PPort* port, bool registerPort) {
  if (!PDevice::addOutput(port, registerPort)) return false;
  return addChild(new PMidiPortNode(this, port));
}

bool PMidiInterface::removeInput(PPort* port) {
  // Channel -1 asks for the port node itself. Without a node the port is left in the device and
  // the answer is false.
  PDeviceNode* node = port ? findPortNode(port, -1) : nullptr;
  if (!node || !removeChild(node)) return false;
  node->release();
  return PDevice::removeInput(port);
}

bool PMidiInterface::removeOutput(PPort* port) {
  PDeviceNode* node = port ? findPortNode(port, -1) : nullptr;
  if (!node || !removeChild(node)) return false;
  node->release();
  return PDevice::removeOutput(port);
}

int PMidiInterface::notify(FMessage& message) {
  const bool connect = midi_interface::nameIs(message, "ConnectMidiThru");
  if (!connect && !midi_interface::nameIs(message, "DisconnectMidiThru")) return PDevice::notify(message);
  // The names describe the port kinds: "Input" carries a PMidiOutSocket, which is an input-kind
  // port to the program, and "Output" a PMidiInSocket. If either is missing or of another class,
  // the answer is 0. Thru itself is up to the in-socket's class; the base PMidiInSocket refuses
  // it.
  auto* output = dynamic_cast<PMidiOutSocket*>(message.getObject("Input"));
  auto* input = dynamic_cast<PMidiInSocket*>(message.getObject("Output"));
  if (!output || !input) return 0;
  const auto source = int32_t(midi_interface::intAttribute(message, "SourceChannel"));
  const auto destination = int32_t(midi_interface::intAttribute(message, "DestinationChannel"));
  const bool done = connect ? input->connectThru(output, source, destination)
                            : input->disconnectThru(output, source, destination);
  return done ? 1 : 0;
}

CmObject* PMidiInterface::queryParameter(int32_t code, int32_t indexOrTag, const char* name) {
  if (code == kQueryValueOfName && name && std::strcmp(name, "useSystemTimestamp") == 0)
    return useSystemTimestamp_;
  return PDevice::queryParameter(code, indexOrTag, name);
}

PDeviceNode* PMidiInterface::findPortNode(const PPort* port, int32_t channel) const {
  for (int i = 0, n = childCount(); i < n; ++i) {
    auto* node = dynamic_cast<PMidiPortNode*>(childAt(i));
    if (!node || !node->matchesPort(port)) continue;
    // The unsigned cast turns -1 into a huge number, so one test catches both negative channels
    // and those above 15. Channel 3 goes on to the node named "Channel 4".
    if (uint32_t(channel) > 15) return node;
    for (int c = 0, m = node->childCount(); c < m; ++c) {
      auto* channelNode = dynamic_cast<PMidiChannelNode*>(node->childAt(c));
      if (channelNode && channelNode->getChannelIndex() == channel) return channelNode;
    }
    // The first matching port node decides; later nodes are not tried when it lacks the channel.
    return nullptr;
  }
  return nullptr;
}

// Old per-device settings of port names and visibility move to the port registry once.
void PMidiInterface::moveLegacyPortSettings() {
  // The old settings are stored in a group named after the device's ID; without an ID or such a
  // group there is nothing to move.
  const char* name = getID().text();
  if (!name || !*name) return;
  FDefaults* group = FDefaultPool::global().getGroup(name, 0, false);
  if (!group) return;
  auto move = [group](PPort* port, const char* nameKey, const char* flagsKey) {
    const char* portName = port ? port->getName().text() : nullptr;
    if (!portName) return;
    CmString key(nameKey), flags(flagsKey);
    key.getText().append(portName);
    flags.getText().append(portName);
    // For an input port named "A" the keys are "In A" for the user name and "In Flags A" for the
    // flags. A key that is absent leaves the port's present setting untouched.
    if (const char* user = group->getString(key.text())) port->setUserName(user);
    int32_t bits = 0;
    // Bit 0 of the old flags means hidden: 1 hides the port, 0 or 2 shows it.
    if (group->getInt(flags.text(), bits)) port->getInterface()->setVisible((bits & 1) == 0);
    // Removing both keys is what makes the move happen once. This runs at each activation, and a
    // key left behind would overwrite a name or visibility the user chose later.
    group->remove(key.text());
    group->remove(flags.text());
  };
  for (int32_t i = 0, n = countInputs(); i < n; ++i) move(getInput(i), "In ", "In Flags ");
  for (int32_t i = 0, n = countOutputs(); i < n; ++i) move(getOutput(i), "Out ", "Out Flags ");
}

// ---- Device creation

void setDirectMusicDeviceMaker(PMidiDeviceMaker maker) { midi_interface::gDirectMusicMaker = maker; }
void setMmeDeviceMaker(PMidiDeviceMaker maker) { midi_interface::gMmeMaker = maker; }
void setAutomaticMidiDeviceCreation(bool on) { midi_interface::gAutomaticCreation = on; }
bool isAutomaticMidiDeviceCreation() { return midi_interface::gAutomaticCreation; }

// True means that a studio exists, not that a device was made: a maker may be unset or answer
// null.
bool createMidiDevices() {
  PStudio* studio = PStudio::instance();
  if (!studio) return false;
  if (PDevice* device = midi_interface::gDirectMusicMaker ? midi_interface::gDirectMusicMaker() : nullptr) {
    // On success the studio keeps the maker's reference; on refusal it is released here.
    if (!studio->addDevice(device, 0x82)) device->release();
    OSVERSIONINFOA version{};
    // GetVersionExA fails unless the structure size is filled in first.
    version.dwOSVersionInfoSize = sizeof version;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    const bool nt = GetVersionExA(&version) && version.dwPlatformId == VER_PLATFORM_WIN32_NT;
#pragma GCC diagnostic pop
    // Once the DirectMusic maker has delivered a device, the MME maker is called only on the NT
    // platform. Without a DirectMusic device it is tried on any platform.
    if (!nt) return true;
  }
  if (PDevice* device = midi_interface::gMmeMaker ? midi_interface::gMmeMaker() : nullptr)
    if (!studio->addDevice(device, 0x82)) device->release();
  return true;
}

void registerMidiInterfaceClasses() {
  CmClassRegistry::registerClasses({
      &PMidiOutput::kMetaClass,
      &PMidiInput::kMetaClass,
      &PMidiInSocket::kMetaClass,
      &PMidiOutSocket::kMetaClass,
      &PMidiParameterNode::kMetaClass,
      &PMidiPortNode::kMetaClass,
      &PMidiChannelNode::kMetaClass,
      &PMidiInterface::kMetaClass,
  });
  // The static initialiser runs once, so calling this function again does not add the hooks a
  // second time.
  static const bool hooks =
      (new FInitializer(&midi_interface::createDevicesAtStart, "PDirectMusic"),
       new FInitializer(&midi_interface::succeed, "PMidiInterface"), new FTerminator(&midi_interface::succeed, "PMidiInterface"),
       new FTerminator(&midi_interface::freeChannelNames, "PMidiChannelNode"), true);
  (void)hooks;
}
