#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "framework/devices/MidiEvent.h"
#include "framework/devices/MidiInterface.h"
#include "framework/devices/MmeApi.h"
#include "framework/devices/MmeMidiDevice.h"
#include "framework/devices/Registration.h"
#include "framework/io/Message.h"
#include "framework/views/values/Value.h"
#include "tools/midi-test-ports/mme/MmeTestPorts.h"

namespace mme_device_test {

// A flat copy of one event, so that a test can still look at it after the delivered event is gone.
// For a sysex event the bytes are in sysex; for a short message that vector stays empty.
struct Received {
  uint8_t status;
  uint8_t data1;
  uint8_t data2;
  double time;
  std::vector<uint8_t> sysex;
};

// Records what a program MIDI input receives (on the stand-in's port thread).
class Recorder : public PMidiReceiver {
 public:
  void receive(void*, PEvent* event) override {
    PMidiEvent* midi = static_cast<PMidiEvent*>(event);
    Received r{midi->getStatusByte(), midi->getData1(), midi->getData2(), event->getTime(), {}};
    // The class is checked before the cast because getData() and getSize() belong to the sysex
    // event only.
    if (event->isKindOf("PSysexEvent")) {
      PSysexEvent* sysex = static_cast<PSysexEvent*>(event);
      r.sysex.assign(sysex->getData(), sysex->getData() + sysex->getSize());
    }
    // The copy is complete before the lock is taken, so the lock covers just the append to the
    // shared list.
    std::lock_guard<std::mutex> hold(lock);
    events.push_back(r);
  }
  // Returns what has arrived since the last call and leaves the list empty. The flush must come
  // before the lock: receive() needs the same lock on the port thread, so waiting for that thread
  // while holding it could block for good.
  std::vector<Received> take() {
    mme_test::flush();
    std::lock_guard<std::mutex> hold(lock);
    std::vector<Received> out;
    out.swap(events);
    return out;
  }
  std::mutex lock;
  std::vector<Received> events;
};

// The default time of -1.0 marks an event that is to go out without waiting for the clock; a test
// that wants it to wait passes a time in seconds. The caller owns the returned reference and
// releases it after handing the event over.
PMidiEvent* shortEvent(uint8_t status, uint8_t data1, uint8_t data2, double time = -1.0) {
  PMidiEvent* event = new PMidiEvent(status, data1, data2);
  event->setTime(time);
  return event;
}

PSysexEvent* sysexEvent(const std::vector<uint8_t>& bytes) {
  PSysexEvent* event = new PSysexEvent;
  event->appendBytes(bytes.data(), uint32_t(bytes.size()));
  event->setTime(-1.0);
  return event;
}

// Filler bytes run from 0 to 0x6F, so none has the high bit set and could pass for a status byte.
// The closing F7 is written only for two bytes or more: size 1 without the leading F0 gives the
// single byte 0x00.
std::vector<uint8_t> sysexBytes(size_t size, bool leadingF0) {
  std::vector<uint8_t> bytes(size);
  for (size_t i = 0; i < size; ++i) bytes[i] = uint8_t(i % 0x70);
  if (leadingF0 && size) bytes[0] = 0xF0;
  if (size > 1) bytes[size - 1] = 0xF7;
  return bytes;
}

// What the driver got as one byte stream: long messages whole, short ones packed.
std::vector<uint32_t> chunkSizes(const std::vector<mme_test::OutputRecord>& records) {
  std::vector<uint32_t> sizes;
  // Short messages are skipped, so a clock byte sent between two chunks does not show up in the
  // sizes.
  for (const auto& r : records)
    if (r.isLong) sizes.push_back(uint32_t(r.bytes.size()));
  return sizes;
}

// Shares one device, one source, one sink and one recorder between the helpers and the test body.
// The destructor runs after TearDown(), when device is already null, so closeAll() then only
// disconnects and releases source and sink.
class MmeDevice : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { registerFrameworkDevices(); }
  void SetUp() override {
    mme_test::reset();
    setMmeApi(mme_test::api());
  }
  void TearDown() override {
    if (device) device->release();
    device = nullptr;
    mme_test::reset();
    setMmeApi(nullptr);
  }
  // Overwrites the device pointer without releasing the old one, so a test that builds a second
  // device must release the first beforehand.
  PMmeMidiDevice* make(PDevice* directMusic = nullptr, bool ignoreFilter = false) {
    device = new PMmeMidiDevice(directMusic, ignoreFilter);
    return device;
  }
  // Directions flip here: what the program sends into the device leaves through a MIDI output, so
  // output sockets are found among the device's inputs, and input sockets among its outputs.
  PMmeMidiOutSocket* outSocket(int index) {
    return static_cast<PMmeMidiOutSocket*>(device->getInput(index));
  }
  PMmeMidiInSocket* inSocket(int index) {
    return static_cast<PMmeMidiInSocket*>(device->getOutput(index));
  }
  // An output socket, active and connected (so open), without the device's worker.
  PMmeMidiOutSocket* openOutput(int index) {
    PMmeMidiOutSocket* socket = outSocket(index);
    socket->activate();
    source = new PMidiOutput(nullptr, "source", PMidiOutput::kSystemSubtype);
    socket->connect(source);
    return socket;
  }
  PMmeMidiInSocket* openInput(int index) {
    PMmeMidiInSocket* socket = inSocket(index);
    socket->activate();
    // The sink passes each event it gets to the recorder, which is how take() later sees it.
    sink = new PMidiInput(nullptr, "sink", PMidiOutput::kSystemSubtype, &recorder, nullptr);
    socket->connect(sink);
    return socket;
  }
  void closeAll() {
    for (int i = 0; device && i < device->countInputs(); ++i) device->getInput(i)->deactivate();
    for (int i = 0; device && i < device->countOutputs(); ++i) device->getOutput(i)->deactivate();
    if (source) source->disconnectAll(), source->release();
    if (sink) sink->disconnectAll(), sink->release();
    source = nullptr;
    sink = nullptr;
  }
  ~MmeDevice() override { closeAll(); }

  PMmeMidiDevice* device = nullptr;
  PMidiOutput* source = nullptr;
  PMidiInput* sink = nullptr;
  Recorder recorder;
};

TEST_F(MmeDevice, TimeBaseExactlyIsNotRegisteredButANumberedOneIs) {
  mme_test::addOutput("Time Base");
  mme_test::addOutput("Time Base 1");
  mme_test::addInput("Time Base");
  mme_test::addInput("Keys");
  make();
  ASSERT_EQ(device->countInputs(), 2);
  ASSERT_EQ(device->countOutputs(), 2);
  // The name is compared as a whole: "Time Base" loses the registered flag in both directions
  // while "Time Base 1" keeps it. The unregistered port still gets its socket, which is why both
  // counts above are 2.
  struct Case {
    PPort* port;
    const char* name;
    bool registered;
  } cases[] = {
      {device->getInput(0), "Time Base", false},
      {device->getInput(1), "Time Base 1", true},
      {device->getOutput(0), "Time Base", false},
      {device->getOutput(1), "Keys", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_STREQ(c.port->getName().text(), c.name);
    EXPECT_EQ((c.port->getFlags() & PPort::kRegistered) != 0, c.registered);
    EXPECT_STREQ(c.port->getSubtype(), "system");
    EXPECT_NE(c.port->getFlags() & PPort::kDeviceSocket, 0u);
  }
  EXPECT_TRUE(device->getInput(0)->isKindOf("PMmeMidiOutSocket"));
  EXPECT_TRUE(device->getOutput(0)->isKindOf("PMmeMidiInSocket"));
}

TEST_F(MmeDevice, PortsDirectMusicOffersAreLeftOutUnlessItsFilterIsOff) {
  PDevice* directMusic = new PDevice("DirectMusic", nullptr);
  directMusic->addInput(new PMultiInput(nullptr, "USB Keys [Kernel]"), false);
  directMusic->addInput(new PMultiInput(nullptr, "Other Wavetable"), false);
  directMusic->addInput(new PMultiInput(nullptr, "Time Base 7"), false);
  directMusic->addOutput(new PMultiOutput(nullptr, "Pads (DM)"), false);
  // A port counts as offered when its name begins a DirectMusic port name of the same direction.
  // "USB" begins "USB Keys [Kernel]" and is left out, while "Wavetable" stands only at the end of
  // "Other Wavetable" and stays. "USB Keys" as an input stays too, since DirectMusic has that name
  // only among its inputs, which are compared with midiOut devices.
  struct Case {
    const char* name;
    bool output;  // a midiOut device, compared with DirectMusic's inputs
    bool offered;
  } cases[] = {
      {"USB Keys", true, true},     {"USB", true, true},
      {"Wavetable", true, false},  // only contained further on
      {"Time Base", true, false},  // never filtered
      {"Pads", false, true},        {"USB Keys", false, false},
  };
  for (const Case& c : cases) {
    if (c.output) mme_test::addOutput(c.name);
    else mme_test::addInput(c.name);
  }
  for (bool ignore : {false, true}) {
    SCOPED_TRACE(ignore ? "filter off" : "filter on");
    make(directMusic, ignore);
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      PPort* port = c.output ? device->getInput(c.name) : device->getOutput(c.name);
      // With the filter off every port must appear; with it on, only those DirectMusic does not
      // offer.
      const bool expected = ignore || !c.offered;
      EXPECT_EQ(port != nullptr, expected);
    }
    // Released inside the loop because make() would otherwise drop the first device's pointer on
    // the second pass.
    device->release();
    device = nullptr;
  }
  EXPECT_TRUE(PMmeMidiDevice::isOfferedByDirectMusic("USB Keys", directMusic, true));
  EXPECT_FALSE(PMmeMidiDevice::isOfferedByDirectMusic("", directMusic, true));
  directMusic->release();
}

TEST_F(MmeDevice, ShortInputDropsActiveSensingKeepsClockAndStampsTime) {
  mme_test::addInput("Keys");
  make();
  // The clock at opening is the base for driver times, which count from the start of the input:
  // opened at 10000 ms, a message stamped 1500 gets 10.0 + 1.5 = 11.5 seconds.
  mme_test::setClock(10000);
  PMmeMidiInSocket* socket = openInput(0);
  ASSERT_TRUE(socket->isOpen());
  EXPECT_EQ(mme_test::queuedBuffers(0), PMmeMidiInSocket::kBufferCount);

  mme_test::postShort(0, 0xFE, 10);
  mme_test::postShort(0, 0xF8, 20);
  // The status sits in the lowest byte, so 0x403C90 unpacks to status 0x90, data1 0x3C and data2
  // 0x40.
  mme_test::postShort(0, 0x403C90, 1500);
  mme_test::postShort(0, 0x3C, 1600);  // no status byte
  std::vector<Received> got = recorder.take();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].status, 0xF8);
  EXPECT_EQ(got[1].status, 0x90);
  EXPECT_EQ(got[1].data1, 0x3C);
  EXPECT_EQ(got[1].data2, 0x40);
  EXPECT_DOUBLE_EQ(got[1].time, 11.5);

  // The option stamps the time of arrival, whatever the driver says.
  device->getUseSystemTimestamp()->setValue(1);
  // The driver still reports 1500, but the expected 20.25 seconds comes from the clock alone.
  mme_test::setClock(20250);
  mme_test::postShort(0, 0x7F3C80, 1500);
  got = recorder.take();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_DOUBLE_EQ(got[0].time, 20.25);
}

TEST_F(MmeDevice, DriverTimeWrapsAsUnsignedMilliseconds) {
  mme_test::addInput("Keys");
  make();
  // The sum must wrap in 32 bits: 0xFFFFFF00 + 0x200 leaves 0x100, which is 256 ms or 0.256
  // seconds. Wider arithmetic would give a time of more than 49 days.
  mme_test::setClock(0xFFFFFF00u);
  openInput(0);
  mme_test::postShort(0, 0x90, 0x200);  // 0x100 ms past the wrap
  std::vector<Received> got = recorder.take();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_DOUBLE_EQ(got[0].time, 0.256);
}

TEST_F(MmeDevice, LongInputAssemblesSysexAndGivesBuffersBack) {
  mme_test::addInput("Keys");
  make();
  mme_test::setClock(2000);
  openInput(0);
  const uint8_t split1[] = {0xF0, 0x41, 0x10};
  // A real-time byte may stand inside a sysex message. The F8 here must not end or enter the
  // assembled message, so seven bytes in two buffers give six bytes of sysex.
  const uint8_t split2[] = {0x42, 0xF8, 0x12, 0xF7};
  mme_test::postLong(0, split1, sizeof(split1), 500);
  mme_test::postLong(0, split2, sizeof(split2), 510);
  const uint8_t error[] = {0xF0, 0x01, 0xF7};
  // A buffer reported with an error yields no event, yet it has to go back to the driver like the
  // others; the count at the end would be short by one if it did not.
  mme_test::postLongError(0, error, sizeof(error), 520);
  std::vector<Received> got = recorder.take();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].sysex, (std::vector<uint8_t>{0xF0, 0x41, 0x10, 0x42, 0x12, 0xF7}));
  // The message carries the time of its first buffer: 2000 + 500 ms, not the 510 of the second.
  EXPECT_DOUBLE_EQ(got[0].time, 2.5);
  EXPECT_EQ(mme_test::queuedBuffers(0), PMmeMidiInSocket::kBufferCount);
}

TEST_F(MmeDevice, ALongBuffersByteCountIsBoundedByItsLength) {
  mme_test::addInput("Keys");
  make();
  openInput(0);
  std::vector<uint8_t> bytes(PMmeMidiInSocket::kBufferSize, 0x01);
  bytes[0] = 0xF0;
  // The last argument is the byte count the driver claims, far above the real buffer. The socket
  // must cut it to the buffer's length, so the message ends up as one full buffer plus the single
  // F7 that follows.
  mme_test::postLong(0, bytes.data(), DWORD(bytes.size()), 0, 0x7FFFFFFF);
  const uint8_t end[] = {0xF7};
  mme_test::postLong(0, end, 1, 0);
  std::vector<Received> got = recorder.take();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].sysex.size(), size_t(PMmeMidiInSocket::kBufferSize) + 1);
}

TEST_F(MmeDevice, ClosingAnInputKeepsTheReturnedBuffers) {
  mme_test::addInput("Keys");
  make();
  PMmeMidiInSocket* socket = openInput(0);
  ASSERT_TRUE(mme_test::isOpen(true, 0));
  // Closing makes the driver hand back its queued buffers. They must not be queued again, so the
  // count falls to 0 and a message posted afterwards reaches nobody.
  socket->deactivate();
  EXPECT_FALSE(socket->isOpen());
  EXPECT_FALSE(mme_test::isOpen(true, 0));
  EXPECT_EQ(mme_test::queuedBuffers(0), 0);
  mme_test::postShort(0, 0x90, 0);
  EXPECT_TRUE(recorder.take().empty());
}

TEST_F(MmeDevice, SysexGoesOutInChunksThroughConsecutiveSlots) {
  struct Case {
    size_t size;
    bool leadingF0;
    // A chunk holds at most 128 bytes, so 300 becomes 128 + 128 + 44. Without a leading F0 the
    // socket adds one: 127 bytes become 128 in all but leave as 127 and 1, and a single byte
    // leaves as a chunk of 2.
    std::vector<uint32_t> chunks;
  } cases[] = {
      {300, true, {128, 128, 44}},
      {127, false, {127, 1}},
      {128, true, {128}},
      {1, false, {2}},
  };
  mme_test::addOutput("Synth");
  make();
  PMmeMidiOutSocket* socket = openOutput(0);
  ASSERT_TRUE(socket->isOpen());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    const std::vector<uint8_t> bytes = sysexBytes(c.size, c.leadingF0);
    PSysexEvent* event = sysexEvent(bytes);
    EXPECT_TRUE(socket->receive(event));
    event->release();
    // One call has to push out all that remains of the message, after which nothing may be
    // pending.
    socket->processDue(0.0);
    EXPECT_FALSE(socket->isSysexPending());
    const auto records = mme_test::takeOutput(0);
    EXPECT_EQ(chunkSizes(records), c.chunks);
    std::vector<uint8_t> stream;
    for (size_t i = 0; i < records.size(); ++i) {
      stream.insert(stream.end(), records[i].bytes.begin(), records[i].bytes.end());
      if (i) {
        EXPECT_NE(records[i].header, records[i - 1].header);  // the ring moves on
      }
    }
    std::vector<uint8_t> expected = bytes;
    // The input had no F0 in this case, so the expected stream gets the one that the socket puts
    // in front.
    if (!c.leadingF0) expected.insert(expected.begin(), 0xF0);
    EXPECT_EQ(stream, expected);
  }
}

TEST_F(MmeDevice, ANoteWaitsBehindSysexButAClockByteDoesNot) {
  mme_test::addOutput("Synth");
  make();
  PMmeMidiOutSocket* socket = openOutput(0);
  // 300 bytes need three chunks, so the message is still under way when the note and the clock
  // byte arrive.
  PSysexEvent* sysex = sysexEvent(sysexBytes(300, true));
  socket->receive(sysex);
  sysex->release();
  PMidiEvent* note = shortEvent(0x90, 60, 100);
  PMidiEvent* clock = shortEvent(0xF8, 0, 0);
  socket->receive(note);
  socket->receive(clock);
  // Only the note is queued. The clock byte has already gone to the driver, which is why it turns
  // up right after the first chunk, ahead of the other two.
  EXPECT_EQ(socket->countImmediate(), 1);
  socket->processDue(0.0);
  note->release();
  clock->release();
  const auto records = mme_test::takeOutput(0);
  ASSERT_EQ(records.size(), 5u);
  EXPECT_TRUE(records[0].isLong);
  EXPECT_EQ(records[1].message, 0xF8u);
  EXPECT_TRUE(records[2].isLong);
  EXPECT_TRUE(records[3].isLong);
  // Packed with the status lowest: velocity 100 is 0x64, key 60 is 0x3C, status 0x90.
  EXPECT_EQ(records[4].message, 0x643C90u);
  EXPECT_EQ(socket->countImmediate(), 0);
}

// One event sent to two sockets that both wait behind sysex: each keeps its own copy.
TEST_F(MmeDevice, WaitingQueuesHoldCopiesOfTheLentEvent) {
  mme_test::addOutput("A");
  mme_test::addOutput("B");
  make();
  PMmeMidiOutSocket* sockets[] = {outSocket(0), outSocket(1)};
  for (PMmeMidiOutSocket* socket : sockets) {
    socket->activate();
    socket->openDevice();
    // 200 bytes take two chunks, so each socket still has sysex pending when the note comes and
    // has to queue it.
    PSysexEvent* sysex = sysexEvent(sysexBytes(200, true));
    socket->sendNow(sysex);
    sysex->release();
  }
  PMidiEvent* note = shortEvent(0x91, 62, 90, 3.0);
  for (PMmeMidiOutSocket* socket : sockets) socket->sendNow(note);
  // An event has just one pair of list links, so it could not stand in two queues at once. Null
  // links, an unchanged time and a reference count of 1 show that neither socket touched the lent
  // event.
  EXPECT_EQ(note->getNext(), nullptr);
  EXPECT_EQ(note->getPrevious(), nullptr);
  EXPECT_DOUBLE_EQ(note->getTime(), 3.0);
  EXPECT_EQ(note->getRefCount(), 1);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(sockets[i]->countImmediate(), 1);
    // The note goes out at 0.0 although its time is 3.0, since sendNow() does not wait for an
    // event's time.
    sockets[i]->processDue(0.0);
    const auto records = mme_test::takeOutput(i);
    ASSERT_FALSE(records.empty());
    EXPECT_EQ(records.back().message, 0x5A3E91u);
  }
  note->release();
  for (PMmeMidiOutSocket* socket : sockets) socket->deactivate();
}

TEST_F(MmeDevice, AllNotesOffSendsTheNoteOffsOfWaitingNotesToo) {
  mme_test::addOutput("Synth");
  make();
  PMmeMidiOutSocket* socket = openOutput(0);
  // Due at 5.0 seconds, so the note is still in the timed queue when the all-notes-off controller
  // (0xB0, 0x7B) arrives.
  PMidiEvent* note = shortEvent(0x90, 64, 100, 5.0);
  note->setLength(0.5);
  socket->receive(note);
  note->release();
  PMidiEvent* off = shortEvent(0xB0, 0x7B, 0);
  socket->receive(off);
  off->release();
  const auto records = mme_test::takeOutput(0);
  ASSERT_EQ(records.size(), 2u);
  // The note-off for key 64 (0x40) goes out ahead of the controller, though its note-on was never
  // sent. The mask leaves the release velocity out of the comparison.
  EXPECT_EQ(records[0].message & 0xFFFF, 0x4080u);
  EXPECT_EQ(records[1].message, 0x7BB0u);
  EXPECT_EQ(socket->getTimedQueue().getFirst(), nullptr);
}

TEST_F(MmeDevice, AnOutputWhoseDriverRefusesStaysClosedAndSendsNothing) {
  mme_test::addOutput("Broken", true);
  make();
  PMmeMidiOutSocket* socket = outSocket(0);
  EXPECT_FALSE(socket->openDevice());
  openOutput(0);
  EXPECT_FALSE(socket->isOpen());
  PMidiEvent* note = shortEvent(0x90, 60, 1);
  socket->receive(note);
  note->release();
  EXPECT_TRUE(mme_test::takeOutput(0).empty());
}

TEST_F(MmeDevice, ClosingAnOutputWaitsForChunksInTheDriver) {
  mme_test::addOutput("Synth");
  mme_test::setDoneMode(mme_test::DoneMode::kLate);
  make();
  PMmeMidiOutSocket* socket = openOutput(0);
  PSysexEvent* sysex = sysexEvent(sysexBytes(300, true));
  socket->receive(sysex);
  sysex->release();
  socket->processDue(0.0);
  // All three chunks are handed over but not yet reported done. WinMM refuses to close an output
  // with MIDIERR_STILLPLAYING while long buffers are queued, so deactivate() has to wait for them
  // first.
  EXPECT_EQ(mme_test::pendingLong(0), 3);
  socket->deactivate();
  EXPECT_FALSE(mme_test::isOpen(false, 0));
  EXPECT_EQ(mme_test::pendingLong(0), 0);
  EXPECT_EQ(mme_test::stillPlayingErrors(), 0);
}

TEST_F(MmeDevice, APortKeepsItsUIDAcrossRuns) {
  mme_test::addOutput("Synth");
  mme_test::addInput("Keys");
  FUID first[2], second[2];
  make();
  ASSERT_TRUE(outSocket(0)->getUID(first[0]));
  ASSERT_TRUE(inSocket(0)->getUID(first[1]));
  EXPECT_FALSE(first[0] == first[1]);
  // Building the device a second time stands for a new run: the identifiers must come from
  // something that outlives the object, and must differ between the output and the input.
  device->release();
  make();
  outSocket(0)->getUID(second[0]);
  inSocket(0)->getUID(second[1]);
  EXPECT_TRUE(first[0] == second[0]);
  EXPECT_TRUE(first[1] == second[1]);
}

TEST_F(MmeDevice, TheWorkerSendsTimedEventsWhenTheyAreDue) {
  mme_test::addOutput("Synth");
  make();
  mme_test::setClock(1000);
  source = new PMidiOutput(nullptr, "source", PMidiOutput::kSystemSubtype);
  outSocket(0)->connect(source);
  // Activating the device starts its worker thread, which does the sending here; processDue() is
  // never called by the test.
  device->activate();
  ASSERT_TRUE(device->isWorkerRunning());
  PMidiEvent* note = shortEvent(0x90, 60, 100, 1.5);
  // With this flag no note-off is made for the note, so exactly one record is expected below.
  note->setFlags(uint16_t(note->getFlags() | PMidiEvent::kNoAutoNoteOffFlag));
  source->send(note);
  note->release();
  EXPECT_TRUE(mme_test::takeOutput(0).empty());
  // The event is due at 1.5 seconds and the clock jumps from 1.0 to 1.6. The loop then gives the
  // worker up to 200 waits of 5 ms, about a second, and stops at the first record.
  mme_test::setClock(1600);
  std::vector<mme_test::OutputRecord> records;
  for (int i = 0; i < 200 && records.empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    records = mme_test::takeOutput(0);
  }
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].message, 0x643C90u);
  device->deactivate();
  EXPECT_FALSE(device->isWorkerRunning());
}

TEST_F(MmeDevice, TheTimestampOptionIsStoredUnderWindowsMidi) {
  make();
  device->getUseSystemTimestamp()->setValue(1);
  device->storeDeviceSettings();
  device->release();
  make();
  EXPECT_TRUE(device->usesSystemTimestamp());
  // The stored value outlives this test, and the test of short input counts on the option being
  // off at first, so it is put back.
  device->getUseSystemTimestamp()->setValue(0);
  device->storeDeviceSettings();
}

TEST_F(MmeDevice, UpdatePriorityChoosesTimeCriticalAboveLevelZero) {
  make();
  // Any level above zero gives time-critical priority, so 5 acts like 1; zero and negative levels
  // give the highest normal one.
  struct Case {
    int level;
    int priority;
  } cases[] = {{0, THREAD_PRIORITY_HIGHEST}, {1, THREAD_PRIORITY_TIME_CRITICAL},
               {-1, THREAD_PRIORITY_HIGHEST}, {5, THREAD_PRIORITY_TIME_CRITICAL}};
  for (const Case& c : cases) {
    FMessage message("UpdatePriority");
    message.setInt64("level", c.level);
    EXPECT_EQ(device->notify(message), 1);
    EXPECT_EQ(device->threadPriority(), c.priority) << c.level;
  }
}

TEST(MmeSetupFile, ReadsDevicesAndRefusesUnknownLines) {
  char path[MAX_PATH];
  // The process id in the name keeps two test runs in the same directory from overwriting each
  // other's file.
  std::snprintf(path, sizeof(path), "mme_setup_%lu.txt", GetCurrentProcessId());
  FILE* file = std::fopen(path, "wb");
  ASSERT_NE(file, nullptr);
  std::fputs("# ports\nin Keys\nout Synth\nout-fails Broken\ndone late\nclock 42\n", file);
  std::fclose(file);
  mme_test::reset();
  ASSERT_TRUE(mme_test::loadSetupFile(path));
  const PMmeApi* api = mme_test::api();
  EXPECT_EQ(api->inGetNumDevs(), 1u);
  // A port that refuses to open is still listed, so "out" and "out-fails" together make 2.
  EXPECT_EQ(api->outGetNumDevs(), 2u);
  EXPECT_EQ(api->timeGetTime(), 42u);
  file = std::fopen(path, "wb");
  std::fputs("in Keys\nsideways Port\n", file);
  std::fclose(file);
  // Clears the ports of the first file, so the second load starts from nothing and fails on its
  // unknown word alone.
  mme_test::reset();
  EXPECT_FALSE(mme_test::loadSetupFile(path));
  std::remove(path);
  mme_test::reset();
}

}  // namespace mme_device_test
