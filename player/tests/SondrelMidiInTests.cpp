// The player's MIDI input: time order, held notes, blocks past the maximum, what is not
// forwarded, the ring's bound, "Reset MIDI" and reconnecting the stored port, into the test
// plug-in.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "framework/devices/MidiEvent.h"
#include "framework/devices/PortRegistry.h"
#include "framework/io/Defaults.h"
#include "player/KzoPlugin.h"
#include "player/KzoPluginManager.h"
#include "player/SondrelMidiIn.h"
#include "player/tests/PluginHostTestSupport.h"

namespace sondrel_midi_in_tests {

using plugin_host_support::TestPluginDll;
using Lines = std::vector<std::string>;

// An event list with room for n prepared events.
class EventList {
 public:
  // The storage is one zeroed byte buffer: the list's header, then room for n more pointers, each
  // set to its own slot in events_. Neither vector is resized later, so the pointers stay good. A
  // copy of the object would still point into the source's events.
  explicit EventList(int32_t n)
      : events_(size_t(n)),
        storage_(sizeof(KzoEventList) + sizeof(KzoMidiEvent*) * size_t(n), 0) {
    list()->eventCount = 0;
    for (int32_t i = 0; i < n; ++i) list()->events[i] = &events_[size_t(i)];
  }
  KzoEventList* list() { return reinterpret_cast<KzoEventList*>(storage_.data()); }
  // Reads the slot whether or not it lies below eventCount, so i must be below n. The status is
  // printed in hexadecimal and the data bytes in decimal: 0x90, 60, 100 gives "90 60 100".
  std::string at(int32_t i) {
    const KzoMidiEvent* e = list()->events[i];
    char text[32];
    std::snprintf(text, sizeof text, "%02x %d %d", e->midiBytes[0], e->midiBytes[1],
                  e->midiBytes[2]);
    return text;
  }
  // Goes by the eventCount that the drain left, since slots past it may still hold events of an
  // earlier block.
  Lines written() {
    Lines out;
    for (int32_t i = 0; i < list()->eventCount; ++i) out.push_back(at(i));
    return out;
  }

 private:
  std::vector<KzoMidiEvent> events_;
  std::vector<unsigned char> storage_;  // the count, reserved word and the pointers
};

// A device holding one MIDI output port, as a MIDI interface's input socket would be.
class SourceDevice : public CmObject, public PPortOwner {
 public:
  explicit SourceDevice(const char* portName) : port(new PMidiOutput(this, portName, "system")) {}
  // Connections are cut while the port still exists; then the one reference taken by the
  // constructor is given back.
  ~SourceDevice() override {
    port->disconnectAll();
    port->release();
  }
  bool getOwnerName(CmString& name) const override {
    name.getText() = "Test Source";
    return true;
  }
  int32_t countPorts(bool outputKind) const override { return outputKind ? 1 : 0; }
  PPort* getPort(bool outputKind, int32_t) const override { return outputKind ? port : nullptr; }
  PMidiOutput* port;
};

// One MIDI input fed by one connected source port. send() fills the input's ring and drain()
// empties it as an audio block would, so a test can choose what falls into which block.
class MidiIn : public ::testing::Test {
 protected:
  void SetUp() override {
    midi_.reset(new SondrelMidiIn);
    source_ = new SourceDevice("Test Source In");
    ASSERT_TRUE(source_->port->connect(midi_->getInputPort()));
  }
  void TearDown() override {
    // Disconnecting also stores the connected port's name in the settings, so these tests leave a
    // name behind for whichever test comes next.
    midi_->disconnect();
    midi_.reset();
    source_->release();
  }
  // The sender's reference is released before the event is drained, so the input cannot rely on
  // it. Without a time, events are equal at 0 and keep their order of arrival.
  void send(uint8_t status, uint8_t data1, uint8_t data2, double time = 0.0) {
    auto* event = new PMidiEvent(status, data1, data2);
    event->setTime(time);
    source_->port->send(event);
    event->release();
  }
  // A new list for each call keeps the events of an earlier block out of the result; `maximum` is
  // both its room and the drain's limit.
  Lines drain(int32_t maximum = 64) {
    EventList list(maximum);
    midi_->drainEvents(list.list(), maximum);
    return list.written();
  }
  std::unique_ptr<SondrelMidiIn> midi_;
  SourceDevice* source_ = nullptr;
};

TEST_F(MidiIn, EqualTimesKeepTheirArrivalOrder) {
  // Sent first but timed last, key 1 has to move behind keys 2 and 3, which share the time 1.0.
  send(0x90, 1, 100, 2.0);
  send(0x90, 2, 100, 1.0);
  send(0x90, 3, 100, 1.0);
  EXPECT_EQ(drain(), (Lines{"90 2 100", "90 3 100", "90 1 100"}));
  EXPECT_TRUE(drain().empty());
}

TEST_F(MidiIn, HeldNotesTable) {
  struct Case {
    const char* name;
    std::vector<std::vector<uint8_t>> in;
    Lines out;
  };
  // All events are sent at time 0, so an inserted note-off has to hold its place between two
  // note-ons of the same time.
  const Case cases[] = {
      {"a repeated note-on gets a note-off first", {{0x90, 60, 100}, {0x90, 60, 90}},
       {"90 60 100", "80 60 0", "90 60 90"}},
      {"velocity 0 ends the note", {{0x91, 60, 100}, {0x91, 60, 0}, {0x91, 60, 90}},
       {"91 60 100", "91 60 0", "91 60 90"}},
      {"velocity 0 of a silent key holds nothing", {{0x92, 61, 0}, {0x92, 61, 80}},
       {"92 61 0", "92 61 80"}},
      {"a note-off clears the key", {{0x93, 62, 100}, {0x83, 62, 0}, {0x93, 62, 100}},
       {"93 62 100", "83 62 0", "93 62 100"}},
      {"other channels are other keys", {{0x94, 63, 100}, {0x95, 63, 100}},
       {"94 63 100", "95 63 100"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The input is shared by the rows, and the first row ends with key 60 still held; the clearing
    // keeps such notes out of the next row.
    midi_->clearNotes();
    for (const auto& bytes : c.in) send(bytes[0], bytes[1], bytes[2]);
    EXPECT_EQ(drain(), c.out);
  }
}

TEST_F(MidiIn, EventsPastTheMaximumWaitForTheNextBlock) {
  // The two data bytes spell out i, so a lost or swapped event shows. Event 4095 is 127 and 31 (31
  // * 128 + 127), event 4096 is 0 and 32, and 5000 - 4096 leaves 904 for the second block.
  for (int i = 0; i < 5000; ++i) send(0xB0, uint8_t(i % 128), uint8_t(i / 128 % 128), 0.001 * i);
  EventList list(4096);
  EXPECT_EQ(midi_->drainEvents(list.list(), 4096), 4096);
  EXPECT_EQ(list.list()->eventCount, 4096);
  EXPECT_EQ(list.at(4095), "b0 127 31");
  EXPECT_EQ(midi_->drainEvents(list.list(), 4096), 904);
  EXPECT_EQ(list.at(0), "b0 0 32") << "the next block starts where the last stopped";
  EXPECT_EQ(midi_->drainEvents(list.list(), 4096), 0);
  EXPECT_EQ(midi_->getDroppedCount(), 0u);
}

TEST_F(MidiIn, ARetriggerCutByTheMaximumPlaysItsNoteOnInTheNextBlock) {
  send(0x90, 60, 100);
  send(0x90, 61, 100);
  send(0x90, 60, 90);
  // Three sent events become four with the inserted note-off. It takes the third and last slot, so
  // its note-on has to be remembered for the next block.
  EXPECT_EQ(drain(3), (Lines{"90 60 100", "90 61 100", "80 60 0"}));
  EXPECT_EQ(drain(3), (Lines{"90 60 90"}));
  // The count goes 1, 0, 1 over the two blocks; 2 would mean that the cut retrigger was counted
  // twice.
  EXPECT_EQ(midi_->getHeldCount(0, 60), 1);
}

TEST_F(MidiIn, SystemExclusiveIsNotForwarded) {
  auto* sysex = new PSysexEvent;
  const uint8_t bytes[] = {0xF0, 0x43, 0x12, 0x00, 0xF7};
  sysex->appendBytes(bytes, sizeof bytes);
  source_->port->send(sysex);
  sysex->release();
  // A lone 0xF7 is held back like the whole message, while 0xF8 passes: the filter must not drop
  // every status from 0xF0 up.
  send(0xF7, 0, 0);
  send(0xF8, 0, 0);
  EXPECT_EQ(drain(), (Lines{"f8 0 0"}));
}

TEST_F(MidiIn, ARingFullRefusesAndCountsWhatItCannotHold) {
  const uint32_t extra = 10;
  for (uint32_t i = 0; i < SondrelMidiIn::kRingCapacity + extra; ++i) send(0xB0, 7, 1, 1.0);
  EXPECT_EQ(midi_->getDroppedCount(), extra);
  EXPECT_EQ(midi_->getPendingCount(), SondrelMidiIn::kRingCapacity);
  uint32_t drained = 0;
  // Eight drains take at most 8 * 4096 = 32768 events, so a ring with a larger capacity would need
  // more rounds here.
  for (int block = 0; block < 8; ++block) drained += uint32_t(drain(4096).size());
  EXPECT_EQ(drained, SondrelMidiIn::kRingCapacity);
}

TEST_F(MidiIn, ResetMidiInjectsTheResetRowsFirst) {
  send(0x90, 60, 100, 0.5);
  midi_->resetMidi();
  Lines out = drain(256);
  // 112 reset rows and the one note; the note's time of 0.5 puts it behind the rows, though it was
  // sent before the reset.
  ASSERT_EQ(out.size(), 113u);
  EXPECT_EQ(out[0], "b0 1 0");
  EXPECT_EQ(out[111], "ef 0 64");
  EXPECT_EQ(out[112], "90 60 100") << "reset events have no time and come first";
}

TEST_F(MidiIn, DrainLeavesTheEventBlocksAlone) {
  for (int i = 0; i < 100; ++i) send(0x90, uint8_t(i), 1);
  // Counted after the sends, so the blocks they used are already accounted for and a difference
  // can come from the drain alone.
  const int32_t cached = deviceEventCachedCount();
  drain(128);
  EXPECT_EQ(deviceEventCachedCount(), cached);
}

TEST(MidiInConnect, TheStoredPortIsConnectedAgainByName) {
  auto* source = new SourceDevice("Stored Port");
  auto* other = new SourceDevice("Other Port");
  // Registered ahead of the stored port, so that connecting to the first port in the registry
  // instead of the named one would fail the test.
  PPortRegistry::instance().registerPort(other->port);
  PPortRegistry::instance().registerPort(source->port);
  // Clears the name that an earlier disconnect may have stored; the first connect() below depends
  // on finding none.
  FDefaultPool::global().getGroup(SondrelMidiIn::kSettingsGroup, 0, true)->remove(SondrelMidiIn::kSettingsKey);
  {
    SondrelMidiIn first;
    EXPECT_FALSE(first.connect()) << "nothing stored";
    ASSERT_TRUE(first.getInputPort()->connect(source->port));
    // Stores the name of the connected port and gives up the input port, which is null from here
    // on.
    first.disconnect();
    EXPECT_EQ(first.getInputPort(), nullptr);
  }
  EXPECT_STREQ(FDefaultPool::global().getGroup(SondrelMidiIn::kSettingsGroup, 0, false)->getString(
                   SondrelMidiIn::kSettingsKey),
               "Stored Port");
  {
    SondrelMidiIn second;
    EXPECT_TRUE(second.connect());
    ASSERT_EQ(second.getInputPort()->countConnections(), 1);
    EXPECT_EQ(second.getInputPort()->getConnection(0), source->port);
    second.disconnect();
  }
  {
    SondrelMidiIn third;
    third.disconnect();  // unconnected: the empty text is stored
  }
  EXPECT_STREQ(FDefaultPool::global().getGroup(SondrelMidiIn::kSettingsGroup, 0, false)->getString(
                   SondrelMidiIn::kSettingsKey),
               "");
  PPortRegistry::instance().unregisterPort(source->port);
  PPortRegistry::instance().unregisterPort(other->port);
  source->release();
  other->release();
}

// ---- Into the test plug-in

class MidiIntoPlugin : public MidiIn {
 protected:
  void SetUp() override {
    MidiIn::SetUp();
    dll_.reset(new TestPluginDll(RX_TEST_PLUGIN_DLL));
    ASSERT_TRUE(dll_->loaded());
    dll_->configure("logEvents", 1);
    manager_.reset(new KzoPluginManager(nullptr, true));
    plugin_ = manager_->loadPlugin(0);
    ASSERT_NE(plugin_, nullptr);
  }
  // The manager goes before the DLL, because it still holds the plug-in whose code lies there.
  void TearDown() override {
    manager_.reset();
    dll_.reset();
    MidiIn::TearDown();
  }
  // One block: drain into the list and hand it to the plug-in; what the plug-in logged.
  Lines block() {
    EventList list(64);
    midi_->drainEvents(list.list(), 64);
    // Empties the log first, so the lines returned belong to this block alone.
    dll_->takeLog();
    plugin_->dispatch(kzo::op::ProcessEvents, 0, 0, list.list());
    return dll_->takeLines("ev ");
  }
  std::unique_ptr<TestPluginDll> dll_;
  std::unique_ptr<KzoPluginManager> manager_;
  KzoPlugin* plugin_ = nullptr;
};

TEST_F(MidiIntoPlugin, EventsReachTheNextBlockInTimeOrderAtItsStart) {
  send(0x90, 1, 100, 2.0);
  send(0x90, 2, 100, 1.0);
  send(0x80, 2, 0, 1.0);
  // The leading 0 is the same for times 1.0 and 2.0: times decide the order of the events, not
  // their place within the block.
  EXPECT_EQ(block(), (Lines{"ev 0 90 2 100", "ev 0 80 2 0", "ev 0 90 1 100"}));
  EXPECT_TRUE(block().empty());
}

TEST_F(MidiIntoPlugin, ARepeatedNoteOnArrivesAsOnOffOn) {
  send(0x90, 60, 100);
  send(0x90, 60, 100);
  EXPECT_EQ(block(), (Lines{"ev 0 90 60 100", "ev 0 80 60 0", "ev 0 90 60 100"}));
}

}  // namespace sondrel_midi_in_tests
