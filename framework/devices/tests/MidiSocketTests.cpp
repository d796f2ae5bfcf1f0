// MIDI ports and sockets: opening while activated and connected, the output socket's timed
// queue and its note-offs, All Notes Off, "Reset MIDI", system-exclusive assembly, MIDI thru
// messages and the port nodes of a MIDI interface.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/devices/MidiEvent.h"
#include "framework/devices/MidiInterface.h"
#include "framework/devices/Registration.h"
#include "framework/devices/Studio.h"
#include "framework/io/Defaults.h"
#include "framework/base/Dependencies.h"
#include "framework/base/Hooks.h"
#include "framework/base/Lists.h"
#include "framework/base/Object.h"
#include "framework/io/Module.h"
#include "framework/io/Message.h"

namespace midi_socket_test {

// Flags are recorded for separate checks but take no part in the comparison, so expected lists
// simply put 0 there. Times are compared exactly.
struct Sent {
  uint8_t status, data1, data2;
  double time;
  uint16_t flags;
  bool operator==(const Sent& o) const {
    return status == o.status && data1 == o.data1 && data2 == o.data2 && time == o.time;
  }
};

// Lets the test framework print readable bytes when a comparison fails. Decimal output is restored
// before the time, so the stream does not stay in hexadecimal.
std::ostream& operator<<(std::ostream& out, const Sent& s) {
  return out << std::hex << int(s.status) << ' ' << int(s.data1) << ' ' << int(s.data2) << std::dec
             << " @" << s.time;
}

Sent sentOf(PEvent* event) {
  auto* midi = dynamic_cast<PMidiEvent*>(event);
  // A cast of null gives null as well, so this branch covers both a missing event and one of
  // another class. Either still leaves an entry with zero bytes, so an unexpected delivery shows
  // in the lists.
  if (!midi) return {0, 0, 0, event ? event->getTime() : 0.0, 0};
  return {midi->getStatusByte(), midi->getData1(), midi->getData2(), midi->getTime(),
          midi->getFlags()};
}

// Records what a MIDI input hands over.
class Recorder : public PMidiReceiver {
 public:
  void receive(void*, PEvent* event) override {
    // Copies the values instead of keeping the pointer, since senders release their events soon
    // after handing them over.
    events.push_back(sentOf(event));
    // A system-exclusive event is entered in both lists: once as a plain event, for its time, and
    // once with its bytes.
    if (auto* sysex = dynamic_cast<PSysexEvent*>(event)) {
      std::vector<uint8_t> bytes;
      for (uint32_t i = 0; i < sysex->getSize(); ++i) bytes.push_back(sysex->getByte(i));
      sysexes.push_back(bytes);
    }
  }
  std::vector<Sent> events;
  std::vector<std::vector<uint8_t>> sysexes;
};

// An output socket whose driver records what goes out; its open may be refused.
class RecordingOutSocket : public PMidiOutSocket {
 public:
  RecordingOutSocket() : PMidiOutSocket(nullptr, "Out") {}
  // Counts attempts, including refused ones. setOpen is called only on success, so after a refusal
  // the socket still counts as closed and may try again.
  bool openDevice() override {
    ++opens;
    if (refuseOpen) return false;
    setOpen(true);
    return true;
  }
  bool closeDevice() override {
    ++closes;
    setOpen(false);
    return true;
  }
  // The last step on the way out, so `sent` shows what has left the socket while queued() shows
  // what still waits.
  void sendNow(PEvent* event) override { sent.push_back(sentOf(event)); }
  void flushOutput() override { ++flushes; }
  int opens = 0, closes = 0, flushes = 0;
  bool refuseOpen = false;
  std::vector<Sent> sent;
};

// Counts the calls and leaves the real opening and closing to the base class, which the assembly
// tests depend on.
class RecordingInSocket : public PMidiInSocket {
 public:
  RecordingInSocket() : PMidiInSocket(nullptr, "In") {}
  bool openDevice() override {
    ++opens;
    if (refuseOpen) return false;
    return PMidiInSocket::openDevice();
  }
  bool closeDevice() override {
    ++closes;
    return PMidiInSocket::closeDevice();
  }
  int opens = 0, closes = 0;
  bool refuseOpen = false;
};

// A new event from the event blocks; the caller releases it.
PMidiEvent* makeEvent(uint8_t status, uint8_t data1, uint8_t data2, double time,
                      double length = 0.0) {
  auto* event = new PMidiEvent(status, data1, data2);
  event->setTime(time);
  event->setLength(length);
  return event;
}

// Sends one event as a client would and drops its own reference straight away, so a socket that
// queues the event must hold a reference itself.
void deliver(PPort& port, uint8_t status, uint8_t data1, uint8_t data2, double time,
             double length = 0.0, uint16_t extraFlags = 0) {
  PMidiEvent* event = makeEvent(status, data1, data2, time, length);
  // The extra flags are added to the existing ones; replacing them would remove the MIDI flag, and
  // the socket would refuse the event. The cast is needed because the operator yields an int.
  event->setFlags(uint16_t(event->getFlags() | extraFlags));
  port.receive(event);
  event->release();
}

// Events are links of the queue themselves, so the walk goes from link to link and casts each one.
// Nothing is removed from the queue.
std::vector<Sent> queued(PMidiOutSocket& socket) {
  std::vector<Sent> out;
  for (CmIDLink* p = socket.getTimedQueue().getHead(); p; p = p->getNext())
    out.push_back(sentOf(static_cast<PEvent*>(p)));
  return out;
}

// ---- Opening

template <class Socket, class Peer>
void checkOpensOnlyWhileActiveAndConnected() {
  // Input and output sockets run through the same sequence. The state to keep is that a socket is
  // open exactly while it is activated and has at least one connection, whichever of the two comes
  // last.
  auto* socket = new Socket;
  auto* peer = new Peer(nullptr, "peer", nullptr);
  auto* other = new Peer(nullptr, "other", nullptr);

  socket->activate();
  EXPECT_FALSE(socket->isOpen()) << "activated without connections";
  EXPECT_EQ(socket->opens, 0);
  ASSERT_TRUE(socket->connect(peer));
  EXPECT_TRUE(socket->isOpen()) << "the first connection opens";
  ASSERT_TRUE(socket->connect(other));
  EXPECT_EQ(socket->opens, 1) << "a second connection opens nothing more";
  socket->disconnect(peer);
  EXPECT_TRUE(socket->isOpen());
  socket->disconnect(other);
  EXPECT_FALSE(socket->isOpen()) << "the last disconnection closes";
  EXPECT_EQ(socket->closes, 1);

  socket->connect(peer);
  EXPECT_TRUE(socket->isOpen());
  socket->deactivate();
  EXPECT_FALSE(socket->isOpen()) << "deactivation closes";
  socket->disconnect(peer);
  // Connecting again after deactivation shows that a connection alone is not enough to open.
  socket->connect(peer);
  EXPECT_FALSE(socket->isOpen()) << "an inactive socket stays closed";

  // A refused open is tried again at the next connection or activation.
  socket->disconnect(peer);
  socket->refuseOpen = true;
  // There is no connection yet, so this makes no attempt. The refused attempt comes from the
  // connect() that follows.
  socket->activate();
  socket->connect(peer);
  EXPECT_FALSE(socket->isOpen());
  // Remembers the number of attempts so far, so that the check below can ask for exactly one more.
  const int tried = socket->opens;
  socket->refuseOpen = false;
  // The peer stays connected despite the refusal, so this is a second connection. It must still
  // try to open, because the socket is closed.
  socket->connect(other);
  EXPECT_EQ(socket->opens, tried + 1);
  EXPECT_TRUE(socket->isOpen());

  socket->disconnectAll();
  socket->release();
  peer->release();
  other->release();
}

class MidiInputPeer : public PMidiInput {
 public:
  // Offers the three-argument constructor that the shared check calls for both kinds of peer, and
  // passes no receiver.
  MidiInputPeer(CmObject* owner, const char* name, const char* subtype)
      : PMidiInput(owner, name, subtype, nullptr, nullptr) {}
};

TEST(MidiSockets, InputSocketIsOpenExactlyWhileActivatedAndConnected) {
  checkOpensOnlyWhileActiveAndConnected<RecordingInSocket, MidiInputPeer>();
}

TEST(MidiSockets, OutputSocketIsOpenExactlyWhileActivatedAndConnected) {
  checkOpensOnlyWhileActiveAndConnected<RecordingOutSocket, PMidiOutput>();
}

TEST(MidiSockets, SocketsAreSystemMidiPortsWithTheSocketFlag) {
  RecordingInSocket in;
  RecordingOutSocket out;
  for (PPort* port : {static_cast<PPort*>(&in), static_cast<PPort*>(&out)}) {
    EXPECT_STREQ(port->getType(), "midi");
    EXPECT_STREQ(port->getSubtype(), "system");
    EXPECT_TRUE(port->getFlags() & PPort::kDeviceSocket);
    EXPECT_GT(port->getNumber(), 0);
  }
  // Direction is seen from inside the program: incoming MIDI leaves the input socket towards other
  // ports, so that socket is of the output kind, and the output socket is the reverse.
  EXPECT_TRUE(in.isOutputKind());
  EXPECT_FALSE(out.isOutputKind());
}

// ---- The output socket's queue

TEST(MidiOutSocket, TimedNoteOnQueuesItsNoteOffAtItsEnd) {
  RecordingOutSocket socket;
  deliver(socket, 0x93, 60, 100, 1.0, 0.5);
  // The note-off is queued together with the note-on: 1.0 + 0.5 gives its time 1.5, and 0x93
  // becomes 0x83 on the same channel with velocity 0.
  const std::vector<Sent> expected = {{0x93, 60, 100, 1.0, 0}, {0x83, 60, 0, 1.5, 0}};
  EXPECT_EQ(queued(socket), expected);
  EXPECT_TRUE(socket.sent.empty());
}

TEST(MidiOutSocket, NoNoteOffWithoutTimeOrWhenTheFlagSaysSo) {
  struct Case {
    double time;
    uint16_t flags;
    size_t queuedCount;
    size_t sentCount;
  };
  const Case cases[] = {
      {0.0, 0, 1, 0},                                // at time 0: queued, no note-off
      {-1.0, 0, 0, 1},                               // without time: out at once
      {1.0, PMidiEvent::kNoAutoNoteOffFlag, 1, 0},  // flagged
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.time);
    RecordingOutSocket socket;
    // Note and length are the same in all three cases, so only the time or the flag can suppress
    // the note-off.
    deliver(socket, 0x90, 60, 100, c.time, 0.5, c.flags);
    EXPECT_EQ(queued(socket).size(), c.queuedCount);
    EXPECT_EQ(socket.sent.size(), c.sentCount);
  }
}

TEST(MidiOutSocket, EventsWithoutTheMidiFlagAreRefused) {
  RecordingOutSocket socket;
  auto* plain = new PEvent;
  // A negative time means sending at once, so an accepted event would show up in `sent`
  // immediately.
  plain->setTime(-1.0);
  EXPECT_FALSE(socket.receive(plain));
  EXPECT_FALSE(socket.receive(nullptr));
  plain->release();
  EXPECT_TRUE(socket.sent.empty());
}

TEST(MidiOutSocket, ProcessDueSendsOnlyWhatIsStrictlyPast) {
  RecordingOutSocket socket;
  EXPECT_EQ(socket.processDue(10.0), PMidiOutSocket::kNothingDue);
  deliver(socket, 0xB0, 7, 1, 2.0);
  // Delivered after the event for 2.0 but due earlier, so the queue has to order by time and not
  // by arrival.
  deliver(socket, 0xB0, 7, 0, 1.0);
  // Sends the event for 1.0 and keeps the one for 2.0. The result is 1.0 here and again at 2.0, so
  // it is not the exact distance to the next event, which would be 0.5 and then 0.
  EXPECT_EQ(socket.processDue(1.5), 1.0);
  ASSERT_EQ(socket.sent.size(), 1u);
  EXPECT_EQ(socket.sent[0], (Sent{0xB0, 7, 0, 1.0, 0}));
  EXPECT_EQ(socket.processDue(2.0), 1.0) << "equal to its time is not due";
  EXPECT_EQ(socket.sent.size(), 1u);
  EXPECT_EQ(socket.processDue(2.5), PMidiOutSocket::kNothingDue);
  EXPECT_EQ(socket.sent.size(), 2u);
  // This is the time carried by the last event, not the 2.5 at which it was processed.
  EXPECT_EQ(socket.getLastSentTime(), 2.0);
}

TEST(MidiOutSocket, AllNotesOffEndsSoundingNotesAndDropsWaitingOnes) {
  RecordingOutSocket socket;
  deliver(socket, 0x90, 62, 90, 1.0, 1.0);  // B: sounds at 1.0, off at 2.0
  deliver(socket, 0x90, 60, 80, 5.0, 1.0);  // A: waits
  // Sends the note for 1.0 only. Its note-off at 2.0 and both events of the second note are still
  // queued.
  socket.processDue(1.5);
  ASSERT_EQ(socket.sent.size(), 1u);
  deliver(socket, 0xB0, 0x7B, 0, -1.0);
  // The sounding note ends at 1.1, which is 0.1 after the last sent event, instead of at 2.0. The
  // note for 5.0 was never heard, so it disappears together with its note-off, and the controller
  // itself goes out last.
  const std::vector<Sent> expected = {
      {0x90, 62, 90, 1.0, 0}, {0x80, 62, 0, 1.1, 0}, {0xB0, 0x7B, 0, -1.0, 0}};
  EXPECT_EQ(socket.sent, expected);
  EXPECT_TRUE(queued(socket).empty());
}

TEST(MidiOutSocket, CancelTakesTheSourcesEventsAndSendsTheirNoteOffs) {
  RecordingOutSocket socket;
  auto* source = new PMidiOutput(nullptr, "source", nullptr);
  PMidiEvent* mine = makeEvent(0x91, 64, 100, 3.0, 1.0);
  // Set before the event is received, because the note-off is made during receive() and takes the
  // context over from the note-on.
  mine->setContext(source);
  socket.receive(mine);
  mine->release();
  deliver(socket, 0xB0, 7, 1, 3.5);  // another source's
  // The note-off clone kept the context: both go, the note-off is sent.
  socket.cancel(source);
  const std::vector<Sent> left = {{0xB0, 7, 1, 3.5, 0}};
  EXPECT_EQ(queued(socket), left);
  // The waiting note-on is dropped, but its note-off is sent early. Nothing has gone out before,
  // so its time is 0.1 and not 4.0.
  const std::vector<Sent> sent = {{0x81, 64, 0, 0.1, 0}};
  EXPECT_EQ(socket.sent, sent);
  // Null selects the events of every source and so empties the queue.
  socket.cancel(nullptr);
  EXPECT_TRUE(queued(socket).empty());
  source->release();
}

// ---- Reset MIDI

TEST(MidiReset, EveryChannelGetsTheSevenRowsInOrder) {
  Recorder recorder;
  auto* input = new PMidiInput(nullptr, "in", nullptr, &recorder, nullptr);
  FMessage message("Reset MIDI");
  EXPECT_EQ(input->notify(message), 1);
  // 16 channels with 7 messages each make 112. This must hold before the checks below index up to
  // 111.
  ASSERT_EQ(recorder.events.size(), 112u);
  // Five controllers, then channel pressure and pitch bend. The bend's data bytes 0x00 and 0x40
  // are its centre, 0x40 * 128 = 8192.
  const Sent firstChannel[7] = {{0xB0, 0x01, 0x00, -1, 0}, {0xB0, 0x02, 0x00, -1, 0},
                                {0xB0, 0x40, 0x00, -1, 0}, {0xB0, 0x79, 0x00, -1, 0},
                                {0xB0, 0x7B, 0x00, -1, 0}, {0xD0, 0x00, 0x7F, -1, 0},
                                {0xE0, 0x00, 0x40, -1, 0}};
  for (int i = 0; i < 7; ++i) EXPECT_EQ(recorder.events[size_t(i)], firstChannel[i]);
  // The last entry is the seventh row for the sixteenth channel: 0xE0 with channel bits 0x0F is
  // 0xEF.
  EXPECT_EQ(recorder.events[111], (Sent{0xEF, 0x00, 0x40, -1, 0}));
  for (const Sent& s : recorder.events)
    EXPECT_EQ(s.flags & (PMidiEvent::kResetFlag | PMidiEvent::kFollowsPreviousFlag),
              PMidiEvent::kResetFlag | PMidiEvent::kFollowsPreviousFlag);
  input->release();
}

TEST(MidiReset, OneChannelReducedGivesTwoControllersOnAnOutputSocketAtOnce) {
  RecordingOutSocket socket;
  FMessage message("Reset MIDI");
  // The message counts channels from 1, so 10 becomes the channel bits 9 and the status 0xB9.
  message.setInt64("Channel", 10);
  message.setInt64("Reduced", 1);
  EXPECT_EQ(socket.notify(message), 1);
  const std::vector<Sent> expected = {{0xB9, 0x79, 0, -1, 0}, {0xB9, 0x7B, 0, -1, 0}};
  // The reduced form keeps only controllers 0x79 and 0x7B. Their time of -1 bypasses the queue,
  // and no note is sounding, so 0x7B adds no note-offs.
  EXPECT_EQ(socket.sent, expected);
}

TEST(MidiReset, ResetEventsGoBackToTheBlocks) {
  const int32_t before = deviceEventCachedCount();
  Recorder recorder;
  auto* input = new PMidiInput(nullptr, "in", nullptr, &recorder, nullptr);
  FMessage message("Reset MIDI");
  input->notify(message);
  input->release();
  // The count may grow, because events allocated while the cache was empty join it on release. It
  // must not shrink, as it would if blocks taken from a filled cache were not returned.
  EXPECT_GE(deviceEventCachedCount(), before);
}

// ---- System-exclusive assembly

class SysexFixture : public ::testing::Test {
 protected:
  // Connects the socket without activating it; assembly and delivery work on a closed socket too.
  void SetUp() override {
    socket_ = new RecordingInSocket;
    input_ = new PMidiInput(nullptr, "in", nullptr, &recorder_, nullptr);
    ASSERT_TRUE(socket_->connect(input_));
  }
  void TearDown() override {
    socket_->disconnectAll();
    socket_->release();
    input_->release();
  }
  // Every block gets the time 4.0, which the finished event must carry. Each call is one block, so
  // a message may be spread over several calls.
  void feed(std::vector<uint8_t> bytes) {
    socket_->assembleSysex(4.0, bytes.data(), uint32_t(bytes.size()));
  }
  Recorder recorder_;
  RecordingInSocket* socket_ = nullptr;
  PMidiInput* input_ = nullptr;
};

TEST_F(SysexFixture, RealTimeBytesInsideAreIgnored) {
  // 0xF8 is a real-time message that may arrive in the middle of another one. It is left out, and
  // the 0x00 after it still belongs to the system-exclusive message.
  feed({0xF0, 0x43, 0x12, 0xF8, 0x00, 0xF7});
  ASSERT_EQ(recorder_.sysexes.size(), 1u);
  EXPECT_EQ(recorder_.sysexes[0], (std::vector<uint8_t>{0xF0, 0x43, 0x12, 0x00, 0xF7}));
  EXPECT_EQ(recorder_.events[0].time, 4.0);
}

TEST_F(SysexFixture, DataWithoutAStartSendsNothing) {
  // No 0xF0 came first, so the data is skipped and the closing 0xF7 must not produce an event
  // either.
  feed({0x00, 0x01, 0xF7});
  EXPECT_TRUE(recorder_.events.empty());
}

TEST_F(SysexFixture, ANewStartDropsTheUnfinishedMessageAndBlocksMayDivideOne) {
  feed({0xF0, 0x41, 0x10});
  feed({0xF0, 0x42});
  // Continues the message begun by the previous call, so the unfinished bytes must be kept between
  // calls.
  feed({0x12, 0xF7});
  ASSERT_EQ(recorder_.sysexes.size(), 1u);
  EXPECT_EQ(recorder_.sysexes[0], (std::vector<uint8_t>{0xF0, 0x42, 0x12, 0xF7}));
}

TEST_F(SysexFixture, ClosingDropsTheMessageUnderAssembly) {
  // SetUp has already made the connection, so activating is enough to open the socket.
  socket_->activate();
  ASSERT_TRUE(socket_->isOpen());
  feed({0xF0, 0x41});
  socket_->deactivate();
  // If closing kept the two earlier bytes, this block would complete them to F0 41 10 F7 and
  // deliver a message.
  feed({0x10, 0xF7});
  EXPECT_TRUE(recorder_.events.empty());
}

TEST_F(SysexFixture, AnEndlessMessageIsDroppedAtItsBound) {
  std::vector<uint8_t> block(64 * 1024, 0x11);
  block[0] = 0xF0;
  // 20 blocks of 65536 bytes are 1310720 bytes, more than the 1048576 of a megabyte.
  for (int i = 0; i < 20; ++i) {
    feed(block);
    // Only the first block may start with 0xF0; a start in each block would begin a new message
    // every time and never reach the bound.
    block[0] = 0x11;
  }
  feed({0xF7});
  EXPECT_TRUE(recorder_.sysexes.empty()) << "over a megabyte without F7 is dropped";
  // Dropping the long message must leave the assembly ready for the next start.
  feed({0xF0, 0x01, 0xF7});
  EXPECT_EQ(recorder_.sysexes.size(), 1u);
}

// ---- The MIDI interface

TEST(MidiInterface, ThruMessagesNeedBothSocketsOfTheRightKinds) {
  auto* device = new PMidiInterface("Test MIDI", "Test MIDI");
  RecordingInSocket in;
  RecordingOutSocket out;
  struct Case {
    CmObject* input;
    CmObject* output;
  };
  // Nothing set, one side missing in turn, and both sides set but exchanged. The valid pairing is
  // tested after the loop, with the output socket as "Input" and the input socket as "Output".
  const Case cases[] = {{nullptr, nullptr}, {&out, nullptr}, {nullptr, &in}, {&in, &out}};
  for (const char* name : {"ConnectMidiThru", "DisconnectMidiThru"}) {
    for (const Case& c : cases) {
      FMessage message(name);
      if (c.input) message.setObject("Input", c.input, false);
      if (c.output) message.setObject("Output", c.output, false);
      EXPECT_EQ(device->notify(message), 0) << name;
    }
    FMessage right(name);
    right.setObject("Input", &out, false);
    right.setObject("Output", &in, false);
    EXPECT_EQ(device->notify(right), 0) << "the base socket makes no thru";
  }
  EXPECT_STREQ(device->getDeviceType(), "MIDI");
  device->release();
}

TEST(MidiInterface, PortsGetPortNodesWithSixteenChannels) {
  auto* device = new PMidiInterface("Test MIDI", "Test MIDI");
  auto* in = new RecordingInSocket;
  auto* out = new RecordingOutSocket;
  // The input socket is of the output kind, so it joins the device's outputs, and the output
  // socket joins the inputs.
  ASSERT_TRUE(device->addOutput(in, false));
  ASSERT_TRUE(device->addInput(out, false));
  PDeviceNode* node = device->findPortNode(in, -1);
  ASSERT_NE(node, nullptr);
  EXPECT_STREQ(node->getID().text(), "In");
  EXPECT_EQ(node->childCount(), 16);
  PDeviceNode* tenth = device->findPortNode(in, 9);
  ASSERT_NE(tenth, nullptr);
  EXPECT_STREQ(tenth->getID().text(), "Channel 10");
  // A channel beyond 15 falls back to the node of the port, the same one that -1 gives.
  EXPECT_EQ(device->findPortNode(in, 16), node);
  auto* portNode = dynamic_cast<PMidiPortNode*>(node);
  ASSERT_NE(portNode, nullptr);
  EXPECT_FALSE(portNode->isInputPort());
  EXPECT_TRUE(dynamic_cast<PMidiPortNode*>(device->findPortNode(out, -1))->isInputPort());
  EXPECT_FALSE(portNode->matchesPort(out)) << "other name and direction";

  // Counted beforehand because the device may have other children; only the difference of one
  // matters.
  const int children = device->childCount();
  EXPECT_TRUE(device->removeOutput(in));
  EXPECT_EQ(device->childCount(), children - 1);
  // Removing one port must not take away the node of the other.
  EXPECT_EQ(device->findPortNode(out, -1) != nullptr, true);
  EXPECT_FALSE(device->removeOutput(nullptr));
  device->release();
}

TEST(MidiInterface, TheTimestampOptionIsAParameterByName) {
  auto* device = new PMidiInterface("Test MIDI", "Test MIDI");
  // Returns the option object itself, so a value set through it changes what usesSystemTimestamp()
  // reports.
  EXPECT_EQ(device->queryParameter(PDeviceNode::kQueryValueOfName, 0, "useSystemTimestamp"),
            device->getUseSystemTimestamp());
  EXPECT_FALSE(device->usesSystemTimestamp());
  device->getUseSystemTimestamp()->setValue(1);
  EXPECT_TRUE(device->usesSystemTimestamp());
  EXPECT_EQ(device->queryParameter(PDeviceNode::kQueryValueOfName, 0, "other"), nullptr);
  device->release();
}

// Without a studio to take the devices the call fails. With one it succeeds even if no device is
// made, as the last case of the studio test shows.
TEST(MidiInterface, NoStudioNoDevices) { EXPECT_FALSE(createMidiDevices()); }

// The status function is a plain function pointer and cannot carry an object, so the texts are
// collected in a global that each case clears.
std::vector<std::string> startTexts;
void recordStartText(const char* text) { startTexts.push_back(text); }

TEST(MidiInterface, TheStartInitializerShowsMidiOnlyWhenItCreatesDevices) {
  registerFrameworkDevices();
  CmLinkedList* initializers = getInitializerList();
  ASSERT_NE(initializers, nullptr);
  // Initializers are looked up by name, since their position in the list depends on what else has
  // been registered.
  CmObject* found = initializers->findFirst([](CmObject* e) {
    return cmNameEquals(static_cast<FInitializer*>(e)->name, "PDirectMusic");
  });
  ASSERT_NE(found, nullptr);
  FHookCallback atStart = static_cast<FInitializer*>(found)->callback;
  setComponentStatusFunction(&recordStartText);
  // The setting is global, so it is remembered here and put back at the end.
  const bool wasAutomatic = isAutomaticMidiDeviceCreation();
  struct Case {
    bool automatic;
    std::vector<std::string> texts;
  };
  for (const Case& c : {Case{true, {"MIDI"}}, Case{false, {}}}) {
    startTexts.clear();
    setAutomaticMidiDeviceCreation(c.automatic);
    // The callback reports success in both cases; only the status text tells them apart.
    EXPECT_TRUE(atStart());
    EXPECT_EQ(startTexts, c.texts) << c.automatic;
  }
  setAutomaticMidiDeviceCreation(wasAutomatic);
  setComponentStatusFunction(nullptr);
}

PDevice* makeDirectMusicLike() { return new PMidiInterface("Made DirectMusic", "Made DirectMusic"); }
PDevice* makeWindowsLike() { return new PMidiInterface("Made Windows", "Made Windows"); }
// A maker that exists but delivers no device, which must be passed over just like a null maker.
PDevice* makeNothing() { return nullptr; }

TEST(MidiInterface, TheStudioGetsTheDirectMusicDeviceThenTheWindowsOne) {
  registerFrameworkDevices();
  FDependencies::instance();
  PStudio studio;
  struct Case {
    PMidiDeviceMaker directMusic, windows;
    std::vector<std::string> ids;
  };
  const Case cases[] = {
      {&makeDirectMusicLike, &makeWindowsLike, {"Made DirectMusic", "Made Windows"}},  // NT: both
      {&makeNothing, &makeWindowsLike, {"Made Windows"}},
      {&makeDirectMusicLike, nullptr, {"Made DirectMusic"}},
      {nullptr, nullptr, {}},
  };
  for (const Case& c : cases) {
    setDirectMusicDeviceMaker(c.directMusic);
    setMmeDeviceMaker(c.windows);
    // Succeeds in all four cases, including the one where neither maker is set.
    EXPECT_TRUE(createMidiDevices());
    std::vector<std::string> ids;
    for (int32_t i = 0; i < studio.countDevices(); ++i) ids.push_back(studio.getDevice(i)->getID().text());
    EXPECT_EQ(ids, c.ids);
    // The studio is shared by the cases, so it must be empty before the next one counts its
    // devices.
    studio.removeAllDevices();
  }
  // The makers are kept globally; later tests must not create these devices.
  setDirectMusicDeviceMaker(nullptr);
  setMmeDeviceMaker(nullptr);
}

TEST(MidiInterface, OldPerDeviceSettingsMoveToThePortsOnce) {
  auto* device = new PMidiInterface("Legacy MIDI", "Legacy MIDI");
  auto* in = new RecordingInSocket;
  auto* out = new RecordingOutSocket;
  ASSERT_TRUE(device->addOutput(in, false));
  ASSERT_TRUE(device->addInput(out, false));
  FDefaults* group = FDefaultPool::global().getGroup("Legacy MIDI", 0, true);
  ASSERT_NE(group, nullptr);
  // The old key joins the port's direction and its name, so "Out In" is the user name of the
  // output called "In", and "Out Flags In" holds its flags.
  group->setString("Out In", "Keyboard");  // the input socket is one of the device's outputs
  group->setInt("Out Flags In", 1);        // hidden
  group->setString("In Out", "Synth");
  group->setInt("In Flags Out", 0);
  // Activation moves the settings: names go to the ports, flag 1 makes "In" invisible, and flag 0
  // leaves "Out" visible.
  ASSERT_TRUE(device->activate());
  EXPECT_STREQ(in->getUserName().text(), "Keyboard");
  EXPECT_FALSE(in->getInterface()->isVisible());
  EXPECT_STREQ(out->getUserName().text(), "Synth");
  EXPECT_TRUE(out->getInterface()->isVisible());
  for (const char* key : {"Out In", "Out Flags In", "In Out", "In Flags Out"})
    EXPECT_EQ(group->getString(key), nullptr) << key << " stays behind";
  // Moved once: a later activation keeps what the ports have now.
  in->setUserName("Renamed");
  device->deactivate();
  ASSERT_TRUE(device->activate());
  // If the old name were applied a second time, "Keyboard" would replace "Renamed" here.
  EXPECT_STREQ(in->getUserName().text(), "Renamed");
  device->deactivate();
  // The pool outlives the test, so the group is removed to keep its settings out of later ones.
  FDefaultPool::global().removeGroup("Legacy MIDI", 0);
  device->release();
}

}  // namespace midi_socket_test
