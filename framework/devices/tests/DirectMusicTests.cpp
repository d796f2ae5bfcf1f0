// The DirectMusic MIDI device against the DirectMusic stand-in: input decoding and times,
// output stamps and system-exclusive parts, the port filter passes and its switch files, the
// time base ports, MIDI thru, the 64-handle limit, and Wine's own DirectMusic.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "framework/base/ModalSeam.h"
#include "framework/base/Text.h"
#include "framework/devices/DirectMusicDevice.h"
#include "framework/devices/MidiEvent.h"
#include "framework/devices/MmeApi.h"
#include "framework/io/Message.h"
#include "framework/io/ProgramLocation.h"
#include "tools/midi-test-ports/dmusic/DirectMusicStandIn.h"

namespace dmusic_test {

using Bytes = std::vector<uint8_t>;

// A plain copy of one received event, so the test thread can compare it after receive() has
// returned on the input thread.
struct Got {
  // A system-exclusive message is held whole. A short message takes three entries whatever its
  // real length, so a clock shows as F8 00 00.
  Bytes bytes;
  double time;
  uint16_t flags;
};

// Collects what a MIDI input receives (on the input thread).
class Collector : public PMidiReceiver {
 public:
  // Copies time and flags first, then the bytes by the event's real type. An event of neither type
  // is still recorded, with no bytes, so an unexpected one shows up in the counts.
  void receive(void*, PEvent* event) override {
    Got got{{}, event->getTime(), event->getFlags()};
    if (auto* sysex = dynamic_cast<PSysexEvent*>(event)) {
      for (uint32_t i = 0; i < sysex->getSize(); ++i) got.bytes.push_back(sysex->getByte(i));
    } else if (auto* midi = dynamic_cast<PMidiEvent*>(event)) {
      got.bytes = {midi->getStatusByte(), midi->getData1(), midi->getData2()};
    }
    // The lock is taken after the event is decoded and covers just the push, so the input thread
    // holds up the polling test thread as briefly as it can.
    FLockHold hold(lock_);
    events_.push_back(got);
  }
  // Hands over what has arrived and leaves the list empty, in one step under the lock. Each call
  // therefore gives the events since the last one, and a later waitFor() counts from zero again.
  std::vector<Got> take() {
    FLockHold hold(lock_);
    std::vector<Got> out;
    out.swap(events_);
    return out;
  }
  size_t count() {
    FLockHold hold(lock_);
    return events_.size();
  }
  // Polls up to 2000 times with a 1 ms sleep, so it gives up after two seconds or a little more.
  // It counts the events held now, not those already taken, and passes when there are more than n;
  // callers check the exact number themselves. The last count() also sees an event that came
  // during the final sleep.
  bool waitFor(size_t n) {
    for (int i = 0; i < 2000 && count() < n; ++i) Sleep(1);
    return count() >= n;
  }

 private:
  FLock lock_;
  std::vector<Got> events_;
};

// The same n gives the same id, which is how a test opens a port it configured: port(..., 2) is
// found again by portGuid(2), with first field 7D0C0002 and last byte 02. The first field keeps
// ids apart even where the last byte would wrap at 256.
constexpr GUID portGuid(uint32_t n) { return GUID{0x7D0C0000u + n, 0x1111, 0x4222, {0x83, 0, 0, 0, 0, 0, 0, uint8_t(n)}}; }

// Fields not set here keep the defaults of PortSpec.
dmstand::PortSpec port(const wchar_t* name, DWORD portClass, DWORD type, uint32_t n) {
  dmstand::PortSpec spec;
  spec.name = name, spec.portClass = portClass, spec.type = type, spec.guid = portGuid(n);
  return spec;
}

// The system time in milliseconds, moved by hand: it stands still until a test assigns it, so
// expected times can be exact. 100000 reads as 100 s.
uint32_t fixedMilliseconds = 100000;
uint32_t fixedClock() { return fixedMilliseconds; }

// The stand-in as the process's DirectMusic, a fixed system clock (100 s) and master clock 0.
class StandInFixture : public ::testing::Test {
 protected:
  // Runs before any device exists. With the system clock at 100 s and the master clock at 0, the
  // start offset becomes 100.0, on which the expected times and stamps of the tests rest.
  void SetUp() override {
    fixedMilliseconds = 100000;
    setDirectMusicSystemClock(&fixedClock);
    dmstand::StandIn::instance().setClock(0);
    dmstand::StandIn::instance().setCreatePortFails(false);
  }
  void TearDown() override {
    // Null when the test made no device, or released its own and cleared the pointer.
    if (device_) {
      device_->deactivate();
      device_->release();
    }
    // The listeners go after the device, as its sockets are what they are connected to.
    for (PMidiInput* input : inputs_) input->release();
    PDirectMusicDevice::setDirectMusic(nullptr);
    setDirectMusicSystemClock(nullptr);
    // Counted last, when the device, its ports and the class's DirectMusic object should all be
    // gone; a reference still held somewhere shows here as a number above 0.
    const dmstand::Counters left = dmstand::StandIn::instance().getCounters();
    EXPECT_EQ(left.livePorts, 0);
    EXPECT_EQ(left.liveBuffers, 0);
    EXPECT_EQ(left.directMusicObjects, 0);
  }
  // The ports are configured before the DirectMusic object is made, and that object is set before
  // make(), because the device builds its sockets from the ports it finds then.
  void makeDevice(const std::vector<dmstand::PortSpec>& ports) {
    dmstand::StandIn::instance().configure(ports);
    pdm::IDirectMusic* music = dmstand::StandIn::instance().createDirectMusic();
    PDirectMusicDevice::setDirectMusic(music);
    // Gives up the reference from createDirectMusic(). The device class has to hold its own from
    // setDirectMusic() on, or the object would be gone before make() uses it.
    music->Release();
    device_ = PDirectMusicDevice::make();
  }
  // The two sides cross: a port that brings MIDI in is a source for the program, so its socket is
  // among the device's outputs, and an output port's socket is among the inputs. The cast gives
  // null for a socket of the other kind.
  PDirectMusicInSocket* inSocket(int i) { return dynamic_cast<PDirectMusicInSocket*>(device_->getOutput(i)); }
  PDirectMusicOutSocket* outSocket(int i) { return dynamic_cast<PDirectMusicOutSocket*>(device_->getInput(i)); }
  // Connects a new input to the socket and returns it still owned by the fixture. It is stored
  // before the connect is checked, so TearDown() releases it even if that fails. Tests call this
  // before activate(), which then opens the connected socket.
  PMidiInput* listen(PPort* socket, Collector& collector) {
    auto* input = new PMidiInput(nullptr, "listener", nullptr, &collector, nullptr);
    inputs_.push_back(input);
    EXPECT_TRUE(socket->connect(input));
    return input;
  }

  PDirectMusicDevice* device_ = nullptr;
  std::vector<PMidiInput*> inputs_;
};

// ---- input

TEST_F(StandInFixture, InputPartsMakeOneSysexAndTheStatusTableDecides) {
  makeDevice({port(L"Keys In", pdm::kPortClassInput, pdm::kPortTypeKernel, 1)});
  ASSERT_EQ(device_->countOutputs(), 1);
  Collector collector;
  listen(inSocket(0), collector);
  ASSERT_TRUE(device_->activate());
  ASSERT_TRUE(inSocket(0)->isOpen());
  auto& standIn = dmstand::StandIn::instance();
  struct Case {
    Bytes in;
    pdm::ReferenceTime time;
  };
  // Six inputs give four events: the first two join into one message, and the song position is
  // dropped because its status has no short length in the table that DirectMusicShortLength
  // checks.
  const Case inputs[] = {
      {{0xF0, 0x41, 0x10}, 10000000}, {{0x42, 0x12, 0xF7}, 20000000},  // one message
      {{0xF2, 0x10, 0x20}, 30000000},                                  // song position: dropped
      {{0xF8}, 40000000},                                              // clock: one byte
      {{0xC5, 0x07}, 50000000},                                        // two bytes
      {{0x93, 0x3C}, 60000000},                                        // truncated: data 2 = 0
  };
  for (const Case& c : inputs) ASSERT_TRUE(standIn.injectInput(0, c.time, c.in));
  ASSERT_TRUE(collector.waitFor(4));
  // Four events are there already; waiting until the port is read empty, and a little longer,
  // gives a wrong fifth event time to arrive and fail the size check below.
  ASSERT_TRUE(standIn.waitInputRead(0, 2000));
  Sleep(20);
  const std::vector<Got> got = collector.take();
  ASSERT_EQ(got.size(), 4u);
  EXPECT_EQ(got[0].bytes, (Bytes{0xF0, 0x41, 0x10, 0x42, 0x12, 0xF7}));
  // Port times count units of 100 ns: 10000000 is 1 s, plus the start offset of 100 s gives 101.0.
  // The second part's 2 s would have given 102.0.
  EXPECT_DOUBLE_EQ(got[0].time, 101.0) << "the time of the first part";
  EXPECT_EQ(got[1].bytes, (Bytes{0xF8, 0, 0}));
  EXPECT_EQ(got[2].bytes, (Bytes{0xC5, 0x07, 0}));
  EXPECT_EQ(got[3].bytes, (Bytes{0x93, 0x3C, 0}));
  for (const Got& g : got) EXPECT_TRUE(g.flags & PEvent::kReceivedFlag);
}

TEST_F(StandInFixture, InputTimesFollowTheMasterClockOrTheSystemClock) {
  makeDevice({port(L"Keys In", pdm::kPortClassInput, pdm::kPortTypeKernel, 1)});
  Collector collector;
  listen(inSocket(0), collector);
  ASSERT_TRUE(device_->activate());
  EXPECT_DOUBLE_EQ(PDirectMusicDevice::startOffset(), 100.0);
  auto& standIn = dmstand::StandIn::instance();
  ASSERT_TRUE(standIn.injectInput(0, 25000000, {0x90, 0x40, 0x64}));
  ASSERT_TRUE(collector.waitFor(1));
  // 25000000 units are 2.5 s on the master clock, plus the offset of 100 s.
  EXPECT_DOUBLE_EQ(collector.take()[0].time, 102.5);

  device_->getUseSystemTimestamp()->setValue(1);
  // Set before the input is injected, since the input thread may read the clock at once. The event
  // then gets 123456 ms as 123.456 s, and the port's own 2.5 s plays no part.
  fixedMilliseconds = 123456;
  ASSERT_TRUE(standIn.injectInput(0, 25000000, {0x80, 0x40, 0x00}));
  ASSERT_TRUE(collector.waitFor(1));
  EXPECT_DOUBLE_EQ(collector.take()[0].time, 123.456);
}

TEST_F(StandInFixture, LengthsPastTheBufferAreNotRead) {
  makeDevice({port(L"Keys In", pdm::kPortClassInput, pdm::kPortTypeKernel, 1)});
  Collector collector;
  listen(inSocket(0), collector);
  ASSERT_TRUE(device_->activate());
  auto& standIn = dmstand::StandIn::instance();
  // The part has no F7, so the message stays open and the next part ends it: one event from two
  // inputs, whatever the claimed length.
  ASSERT_TRUE(standIn.injectInput(0, 0, {0xF0, 0x01}, 100000));  // claims 100000 bytes
  ASSERT_TRUE(standIn.injectInput(0, 0, {0x02, 0xF7}));
  ASSERT_TRUE(collector.waitFor(1));
  const std::vector<Got> got = collector.take();
  ASSERT_EQ(got.size(), 1u);
  // The claimed length may be cut to the bytes in use rather than to the real two, so the test
  // checks the bound and the two ends but not the bytes between.
  ASSERT_LE(got[0].bytes.size(), 8192u) << "bounded by the used bytes";
  EXPECT_EQ(got[0].bytes.front(), 0xF0);
  EXPECT_EQ(got[0].bytes.back(), 0xF7);
}

// Closes the socket when the first event arrives, as a receiver that disconnects might.
class ClosingCollector : public Collector {
 public:
  explicit ClosingCollector(PDirectMusicInSocket* socket) : socket_(socket) {}
  // Runs on the input thread, so deactivate() is called from inside the read that delivered this
  // event. The event is recorded first, and the pointer is cleared so that a second event would be
  // recorded but not close the socket again.
  void receive(void* context, PEvent* event) override {
    Collector::receive(context, event);
    if (socket_) socket_->deactivate();
    socket_ = nullptr;
  }

 private:
  PDirectMusicInSocket* socket_;
};

TEST_F(StandInFixture, AReceiverClosingTheSocketEndsTheReadItIsIn) {
  makeDevice({port(L"Keys In", pdm::kPortClassInput, pdm::kPortTypeKernel, 1)});
  // Made after the device, because it needs the socket to close.
  ClosingCollector collector(inSocket(0));
  listen(inSocket(0), collector);
  ASSERT_TRUE(device_->activate());
  ASSERT_TRUE(inSocket(0)->isOpen());
  auto& standIn = dmstand::StandIn::instance();
  // One read takes all three; the first closes the socket.
  ASSERT_TRUE(standIn.injectInputs(0, 0, {{0x90, 0x40, 0x64}, {0x90, 0x41, 0x64}, {0xF0, 0x01}}));
  ASSERT_TRUE(collector.waitFor(1));
  // The port cannot go while the read still stands on it, so it is released some time after
  // receive() returns. The test polls for that instead of checking at once.
  for (int i = 0; i < 2000 && standIn.getCounters().activePorts > 0; ++i) Sleep(1);
  Sleep(20);
  const std::vector<Got> got = collector.take();
  ASSERT_EQ(got.size(), 1u) << "nothing read after the close";
  EXPECT_EQ(got[0].bytes, (Bytes{0x90, 0x40, 0x64}));
  EXPECT_FALSE(inSocket(0)->isOpen());
  EXPECT_EQ(standIn.getCounters().activePorts, 0) << "the port is released after the read";
  EXPECT_EQ(standIn.getCounters().livePorts, 0);
}

// ---- the decoder alone (no thread)

class DecoderFixture : public ::testing::Test {
 protected:
  // Joins a plain output straight to the collector. The decoder sends through source_, so the
  // events arrive on the test's own thread and need no waiting.
  void SetUp() override {
    source_ = new PMidiOutput(nullptr, "source", PMidiOutput::kSystemSubtype);
    sink_ = new PMidiInput(nullptr, "sink", nullptr, &collector_, nullptr);
    ASSERT_TRUE(source_->connect(sink_));
  }
  void TearDown() override {
    // The connection is undone while both ends still exist.
    source_->disconnectAll();
    source_->release();
    sink_->release();
  }
  Collector collector_;
  PMidiOutput* source_ = nullptr;
  PMidiInput* sink_ = nullptr;
};

TEST_F(DecoderFixture, ANewStartDropsTheUnfinishedMessageAndDataAloneIsDropped) {
  // Taken before the decoder exists, to compare after the inner block: leaving that block destroys
  // the decoder while a message is pending, and that message must return to the event cache.
  const int before = deviceEventCachedCount();
  {
    PDirectMusicInputDecoder decoder(*source_);
    // In order: 01 02 has no start and is dropped; F0 10 opens a message; F0 20 drops it and opens
    // another; F7 completes F0 20 F7; FE has short length 0 and gives nothing; F0 30 stays
    // pending. One event comes out.
    const Bytes parts[] = {{0x01, 0x02}, {0xF0, 0x10}, {0xF0, 0x20}, {0xF7}, {0xFE}, {0xF0, 0x30}};
    for (const Bytes& b : parts) decoder.take(1.0, b.data(), uint32_t(b.size()));
    EXPECT_TRUE(decoder.hasPending());
  }
  const std::vector<Got> got = collector_.take();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].bytes, (Bytes{0xF0, 0x20, 0xF7}));
  EXPECT_GE(deviceEventCachedCount(), before) << "the unfinished message went back";
}

// Records the alerts instead of showing them.
class MissingAlerts : public FModalSeam {
 public:
  // Answers 1 at once, so no dialog waits for a user. A null message is kept as an empty string,
  // as std::string must not be built from null.
  int askAlert(const char* message, const char*, const char*, const char*, bool*) override {
    alerts.push_back(message ? message : "");
    return 1;
  }
  std::vector<std::string> alerts;
};

// The one failure that the device reports to the user: the interface does not exist here.
HRESULT refusingCreator(void** object) {
  *object = nullptr;
  return E_NOINTERFACE;
}

// Any other error code, which has to leave the device without ports and without an alert.
HRESULT failingCreator(void** object) {
  *object = nullptr;
  return E_FAIL;
}

TEST(DirectMusicMissing, OnlyAMissingInterfaceIsReportedAndTheDeviceStaysWithoutPorts) {
  struct Case {
    PDirectMusicDevice::Creator creator;
    size_t alerts;
  };
  for (const Case& c : {Case{&refusingCreator, 1}, Case{&failingCreator, 0}}) {
    MissingAlerts seam;
    FModalSeam::install(&seam);
    // Drops any object held from before, so that make() has to go through the creator.
    PDirectMusicDevice::setDirectMusic(nullptr);
    PDirectMusicDevice::setDirectMusicCreator(c.creator);
    PDirectMusicDevice* device = PDirectMusicDevice::make();
    EXPECT_EQ(PDirectMusicDevice::getDirectMusic(), nullptr);
    EXPECT_EQ(device->countInputs(), 0);
    EXPECT_EQ(device->countOutputs(), 0);
    // An ASSERT, because the next check reads alerts[0] and would go past the end of an empty
    // list.
    ASSERT_EQ(seam.alerts.size(), c.alerts);
    if (c.alerts) {
      EXPECT_EQ(seam.alerts[0], "DirectMusic is not installed!");
    }
    device->release();
    // The creator and the seam are process-wide. The seam is a local of this loop, so it must be
    // uninstalled before its scope ends.
    PDirectMusicDevice::setDirectMusicCreator(nullptr);
    FModalSeam::install(nullptr);
  }
}

DWORD WINAPI tableClock() { return 4242; }

TEST(DirectMusicSystemClock, IsTheWinmmTablesClockUnlessATestSetsOne) {
  // A copy of the table in use with one entry changed, so the other functions keep working while
  // it is set.
  PMmeApi table = mmeApi();
  table.timeGetTime = &tableClock;
  setMmeApi(&table);
  EXPECT_EQ(directMusicSystemMilliseconds(), 4242u) << "the clock the Windows MIDI device reads";
  // The table with 4242 is still set here, so reading 7 shows that the test clock goes before the
  // table.
  setDirectMusicSystemClock(&fixedClock);
  fixedMilliseconds = 7;
  EXPECT_EQ(directMusicSystemMilliseconds(), 7u);
  setDirectMusicSystemClock(nullptr);
  setMmeApi(nullptr);
  EXPECT_NE(directMusicSystemMilliseconds(), 4242u);
}

// The length is that of the whole message with its status byte. 0 marks a byte that makes no short
// message: the system-exclusive bytes F0 and F7, the dropped statuses, and 7F, which is data. The
// channel rows sit at the ends of the ranges, such as BF with 3 and C0 with 2.
TEST(DirectMusicShortLength, StatusTable) {
  const struct {
    uint8_t status;
    int length;
  } cases[] = {{0x80, 3}, {0xBF, 3}, {0xC0, 2}, {0xDF, 2}, {0xE0, 3}, {0xF1, 2}, {0xF3, 2}, {0xF5, 2},
               {0xF8, 1}, {0xFA, 1}, {0xFB, 1}, {0xFC, 1}, {0xF0, 0}, {0xF7, 0}, {0xF2, 0}, {0xF4, 0},
               {0xF6, 0}, {0xF9, 0}, {0xFD, 0}, {0xFE, 0}, {0xFF, 0}, {0x7F, 0}};
  // The status is cast to int because a uint8_t would be printed as a character.
  for (const auto& c : cases) EXPECT_EQ(directMusicShortLength(c.status), c.length) << std::hex << int(c.status);
}

// ---- output

class OutputFixture : public StandInFixture {
 protected:
  // Opens the output directly, without a socket or worker thread, so each step runs when the test
  // calls it. A failed ASSERT in here ends just this function, not the test that called it.
  void open() {
    makeDevice({port(L"Synth Out", pdm::kPortClassOutput, pdm::kPortTypeKernel, 2)});
    ASSERT_TRUE(output_.open(PDirectMusicDevice::getDirectMusic(), portGuid(2)));
  }
  void TearDown() override {
    // Closed first, as the base class goes on to count live ports and buffers and would count this
    // output's too.
    output_.close();
    StandInFixture::TearDown();
  }
  // The caller owns the event and releases it. A time of -1.0 means untimed: such an event is
  // stamped from the clock instead of its own time. The flags are added to those a new event
  // already has.
  static PMidiEvent* note(double time, uint16_t flags = 0) {
    auto* event = new PMidiEvent(0x90, 0x3C, 0x40);
    event->setTime(time);
    event->setFlags(uint16_t(event->getFlags() | flags));
    return event;
  }
  // Takes the messages away, so a second call gives just what was played since the first.
  std::vector<dmstand::Played> played() { return dmstand::StandIn::instance().takePlayed(0); }
  PDirectMusicOutput output_;
};

TEST_F(OutputFixture, StampsAdvanceByTenMicrosecondsAndTimedOnesNeverGoBack) {
  open();
  // Nothing activates the device here, so the offset is given by hand.
  output_.setStartOffset(100.0);
  struct Case {
    double time;
    uint16_t flags;
    pdm::ReferenceTime stamp;
  };
  // The rows run in order on one output, since each stamp depends on those before it. 10 us are
  // 100 units. 102.0 would be 20000000, behind the last timed 30000000, so it becomes 30000100.
  // The flagged untimed event goes by that timed stamp, giving 30000200, and not by the last
  // untimed one, 10000200.
  const Case cases[] = {
      {-1.0, 0, 10000100},                              // 1 s + 10 us
      {-1.0, 0, 10000200},                              // 1 s + 20 us
      {103.0, 0, 30000000},                             // (103 - 100) s
      {102.0, 0, 30000100},                             // before the last: last + 10 us
      {-1.0, PMidiEvent::kFollowsPreviousFlag, 30000200},  // timed stamp + 10 us, not kept
      {104.0, 0, 40000000},
  };
  for (const Case& c : cases) {
    PMidiEvent* event = note(c.time, c.flags);
    // Asking for a stamp also moves the output's last stamp on, so it is called just once per
    // event.
    EXPECT_EQ(output_.stampFor(*event), c.stamp) << c.time;
    event->release();
  }
}

TEST_F(OutputFixture, ShortMessagesAreStampedAndPlayed) {
  open();
  for (int i = 0; i < 2; ++i) {
    PMidiEvent* event = note(-1.0);
    output_.sendNow(event);
    event->release();
  }
  // Short messages are gathered in a buffer and reach the port when it is flushed.
  output_.flushOutput();
  const std::vector<dmstand::Played> got = played();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].time, 10000100);
  EXPECT_EQ(got[1].time, 10000200);
  EXPECT_EQ(got[0].bytes, (Bytes{0x90, 0x3C, 0x40}));
}

TEST_F(OutputFixture, SysexGoesOutInPartsAndANoteWaitsBehindIt) {
  open();
  auto* sysex = new PSysexEvent;
  // Longer than two parts of 256 bytes: 600 = 256 + 256 + 88, so the output is still busy after
  // the first part and the note has to queue.
  Bytes body(600, 0x11);
  body.front() = 0xF0, body.back() = 0xF7;
  sysex->appendBytes(body.data(), uint32_t(body.size()));
  output_.sendNow(sysex);
  PMidiEvent* waiting = note(-1.0);
  output_.sendNow(waiting);  // packs the second part, the note waits as a copy
  EXPECT_EQ(output_.countWaiting(), 1);
  EXPECT_EQ(waiting->getPrevious(), nullptr);
  // Events carry their own list links. Queuing the caller's event itself would change an object
  // that the caller still owns and may send elsewhere.
  EXPECT_EQ(waiting->getNext(), nullptr) << "the lent event is not linked into the queue";
  EXPECT_FALSE(output_.isIdle());
  double time = 0.0;
  while (!output_.isIdle()) ASSERT_TRUE(output_.processImmediate(time));
  const std::vector<dmstand::Played> got = played();
  // The loop ends when nothing waits, but the note then sits in the buffer until flushOutput()
  // below. The system-exclusive parts are played without that flush.
  ASSERT_EQ(got.size(), 3u) << "the note is packed, not yet played";
  EXPECT_EQ(got[0].bytes.size(), 256u);
  EXPECT_EQ(got[1].bytes.size(), 256u);
  EXPECT_EQ(got[2].bytes.size(), 88u);
  EXPECT_EQ(got[2].bytes.back(), 0xF7);
  output_.flushOutput();
  const std::vector<dmstand::Played> rest = played();
  ASSERT_EQ(rest.size(), 1u);
  EXPECT_EQ(rest[0].bytes, (Bytes{0x90, 0x3C, 0x40}));
  waiting->release();
  sysex->release();
}

TEST_F(OutputFixture, SysexWithoutItsStartGetsOne) {
  open();
  auto* sysex = new PSysexEvent;
  // Has its end but no F0. The output sends a lone F0 first and then these bytes unchanged, as two
  // messages.
  const Bytes body{0x43, 0x12, 0xF7};
  sysex->appendBytes(body.data(), uint32_t(body.size()));
  output_.sendNow(sysex);
  sysex->release();
  const std::vector<dmstand::Played> got = played();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].bytes, (Bytes{0xF0}));
  EXPECT_EQ(got[1].bytes, body);
  // 100 units are the 10 us step between untimed stamps; it keeps the F0 ahead of the body.
  EXPECT_EQ(got[1].time, got[0].time + 100);
}

TEST_F(OutputFixture, OneEventSentToTwoWaitingOutputsLeavesBothQueuesWhole) {
  open();
  PDirectMusicOutput second;
  ASSERT_TRUE(second.open(PDirectMusicDevice::getDirectMusic(), portGuid(2)));
  // 300 bytes need two parts, 256 + 44, so each output still has one to send when the note comes
  // and must queue it.
  Bytes body(300, 0x22);
  body.front() = 0xF0, body.back() = 0xF7;
  for (PDirectMusicOutput* out : {&output_, &second}) {
    auto* sysex = new PSysexEvent;
    sysex->appendBytes(body.data(), uint32_t(body.size()));
    out->sendNow(sysex);
    sysex->release();
  }
  // One event for both queues. If each linked the event itself, the second would overwrite the
  // links of the first; with copies, both hold one entry and the event keeps its time of -1.0.
  PMidiEvent* shared = note(-1.0);
  output_.sendNow(shared);
  second.sendNow(shared);
  EXPECT_EQ(output_.countWaiting(), 1);
  EXPECT_EQ(second.countWaiting(), 1);
  EXPECT_DOUBLE_EQ(shared->getTime(), -1.0);
  output_.drainImmediate();
  second.drainImmediate();
  EXPECT_TRUE(output_.isIdle());
  EXPECT_TRUE(second.isIdle());
  shared->release();
  // A local output, which TearDown() does not know; left open, it would be counted there as a live
  // port.
  second.close();
}

TEST_F(OutputFixture, AFailingPortLeavesTheOutputClosed) {
  makeDevice({port(L"Synth Out", pdm::kPortClassOutput, pdm::kPortTypeKernel, 2)});
  // Set after the device is made, so the port is listed and the failure comes when it is opened.
  dmstand::StandIn::instance().setCreatePortFails(true);
  EXPECT_FALSE(output_.open(PDirectMusicDevice::getDirectMusic(), portGuid(2)));
  EXPECT_FALSE(output_.isOpen());
  PMidiEvent* event = note(-1.0);
  output_.sendNow(event);  // nothing: closed
  event->release();
  EXPECT_TRUE(played().empty());
}

TEST_F(StandInFixture, TheWorkerSendsTimedEventsWhenDue) {
  makeDevice({port(L"Synth Out", pdm::kPortClassOutput, pdm::kPortTypeKernel, 2)});
  PDirectMusicOutSocket* socket = outSocket(0);
  ASSERT_NE(socket, nullptr);
  auto* source = new PMidiOutput(nullptr, "source", PMidiOutput::kSystemSubtype);
  ASSERT_TRUE(source->connect(socket));
  ASSERT_TRUE(device_->activate());
  ASSERT_TRUE(socket->isOpen());
  EXPECT_TRUE(device_->isWorkerRunning());
  auto* event = new PMidiEvent(0x91, 0x40, 0x50);
  event->setFlags(uint16_t(event->getFlags() | PMidiEvent::kNoAutoNoteOffFlag));
  // Due 2.5 s after the fixed clock's 100 s. As that clock stands still, the 30 ms of real waiting
  // below cannot make the event due; only the change to 102600 does.
  event->setTime(102.5);
  source->send(event);
  event->release();
  Sleep(30);
  EXPECT_TRUE(dmstand::StandIn::instance().takePlayed(0).empty()) << "not due yet";
  fixedMilliseconds = 102600;
  std::vector<dmstand::Played> got;
  // takePlayed() empties the list, so the result is kept and the loop stops at the first message.
  for (int i = 0; i < 2000 && got.empty(); ++i) {
    Sleep(1);
    got = dmstand::StandIn::instance().takePlayed(0);
  }
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].bytes, (Bytes{0x91, 0x40, 0x50}));
  EXPECT_EQ(got[0].time, 25000000) << "102.5 s less the start offset of 100 s";
  source->disconnectAll();
  source->release();
}

// ---- ports and passes

struct FilterCase {
  const char* what;
  DWORD portClass, type, flags, audio;
  const char* name;
  PDirectMusicPortFilter::Pass pass;
  // ignoreFilter is what the ignoreportfilter file switches on; existing is the answer the name
  // lookup gives for this row.
  bool ignoreFilter, existing;
  GUID guid;
  PDirectMusicPortChoice::Kind kind;
  // Compared just for rows that are not skipped.
  bool registered;
};

// These two replace the lookup for a port name already in use and give a fixed answer, whatever is
// asked.
bool existingYes(void*, bool, const char*) { return true; }
bool existingNo(void*, bool, const char*) { return false; }

TEST(DirectMusicPortFilter, PassesFlagsSynthesizersAndTimeBase) {
  using F = PDirectMusicPortFilter;
  using C = PDirectMusicPortChoice;
  // An id that is neither of the two time base ids, so these rows are decided by the other fields.
  const GUID plain = portGuid(9);
  // Most rows change one thing against an accepted row. "duplicate" and "duplicate kept" differ in
  // ignoreFilter alone, which turns the skip into an output. The Time Base rows need the id and
  // the class to agree: the output id on an input is skipped, and an accepted one is not
  // registered.
  const FilterCase cases[] = {
      {"kernel input", 0, 2, 0, 0, "A", F::kKernelPass, false, false, plain, C::kInput, true},
      {"kernel output", 1, 2, 0, 0, "A", F::kKernelPass, false, false, plain, C::kOutput, true},
      {"other class", 2, 2, 0, 0, "A", F::kKernelPass, false, false, plain, C::kSkip, false},
      {"emulated port in kernel pass", 1, 0, 0, 0, "A", F::kKernelPass, false, false, plain, C::kSkip, false},
      {"kernel port in emulated pass", 1, 2, 0, 0, "A", F::kEmulatedPass, false, false, plain, C::kSkip, false},
      {"DirectSound", 1, 2, 0x80, 0, "A", F::kKernelPass, false, false, plain, C::kSkip, false},
      {"audio path", 1, 2, 0x400, 0, "A", F::kKernelPass, false, false, plain, C::kSkip, false},
      {"wave", 1, 2, 0x800, 0, "A", F::kKernelPass, false, false, plain, C::kSkip, false},
      {"synthesizer", 1, 2, 0, 32, "A", F::kKernelPass, false, false, plain, C::kSkip, false},
      {"no audio limit", 1, 2, 0, 0x7FFFFFFF, "A", F::kKernelPass, false, false, plain, C::kOutput, true},
      {"duplicate", 1, 0, 0, 0, "A [Emu]", F::kEmulatedPass, false, true, plain, C::kSkip, false},
      {"duplicate kept", 1, 0, 0, 0, "A [Emu]", F::kEmulatedPass, true, true, plain, C::kOutput, true},
      {"Time Base other id", 0, 0, 0, 0, "Time Base", F::kEmulatedPass, false, false, plain, C::kSkip, false},
      {"Time Base input id", 0, 0, 0, 0, "Time Base", F::kEmulatedPass, false, false, pdm::kTimeBaseInputPort, C::kInput, false},
      {"Time Base output id", 1, 0, 0, 0, "Time Base", F::kEmulatedPass, false, false, pdm::kTimeBaseOutputPort, C::kOutput, false},
      {"output id on input", 0, 0, 0, 0, "Time Base", F::kEmulatedPass, false, false, pdm::kTimeBaseOutputPort, C::kSkip, false},
      {"Trovy kernel synth", 1, 2, 0x80, 32, "Trovy Synth", F::kKernelPass, false, false, plain, C::kOutput, true},
      {"Trovy emulated", 1, 0, 0, 0, "Trovy Out", F::kEmulatedPass, false, false, plain, C::kSkip, false},
  };
  for (const FilterCase& c : cases) {
    pdm::PortCaps caps{};
    caps.dwSize = sizeof(caps);
    caps.dwClass = c.portClass, caps.dwType = c.type, caps.dwFlags = c.flags, caps.dwMaxAudioChannels = c.audio;
    caps.guidPort = c.guid;
    const C choice = F::choose(caps, c.name, c.pass, c.ignoreFilter, c.existing ? &existingYes : &existingNo, nullptr);
    EXPECT_EQ(choice.kind, c.kind) << c.what;
    if (c.kind != C::kSkip) {
      EXPECT_EQ(choice.registered, c.registered) << c.what;
    }
  }
}

TEST(DirectMusicPortFilter, NamesComeFromTheDescription) {
  pdm::PortCaps caps{};
  const wchar_t text[] = L"MIDI Port 2";
  // sizeof counts bytes and includes the terminator, so the whole wide string is copied.
  std::memcpy(caps.wszDescription, text, sizeof(text));
  char name[256];
  PDirectMusicPortFilter::nameOf(caps, name);
  EXPECT_STREQ(name, "MIDI Port 2");
  // All 128 characters are filled, so the name has to end at the size of the field. The buffer of
  // 256 leaves room for the result and its terminator.
  for (WCHAR& c : caps.wszDescription) c = L'x';  // no terminator
  PDirectMusicPortFilter::nameOf(caps, name);
  EXPECT_EQ(std::strlen(name), 128u);
}

// Answers a folder of its own as the program's folder.
class FolderLocation : public FProgramLocation {
 public:
  // The process id keeps the folders of test programs running at the same time apart.
  // GetTempPathA() ends its answer with a backslash, so the name can follow directly.
  FolderLocation() {
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    folder_ = std::string(temp) + "dmusic_tests_" + std::to_string(GetCurrentProcessId()) + "\\";
    CreateDirectoryA(folder_.c_str(), nullptr);
  }
  ~FolderLocation() {
    // RemoveDirectoryA() removes just an empty folder, so the switch files go first. Deleting one
    // that was not made fails without harm.
    for (const char* name : {"ignoreportfilter", "enableemulated"}) DeleteFileA((folder_ + name).c_str());
    RemoveDirectoryA(folder_.c_str());
  }
  bool getProgramFileName(CmTextBase& out) override { return out.assign("dmusic_tests.exe"), true; }
  bool getProgramFolder(CmTextBase& out) override { return out.assign(folder_.c_str()), true; }
  // Leaves the file empty: its presence is the switch.
  void touch(const char* name) {
    FILE* file = std::fopen((folder_ + name).c_str(), "w");
    if (file) std::fclose(file);
  }

 private:
  std::string folder_;
};

// A kernel output, an emulated port for the same output, and two emulated inputs named Time Base,
// of which just the last has the real time base id.
std::vector<dmstand::PortSpec> passPorts() {
  auto timeBase = port(L"Time Base", pdm::kPortClassInput, pdm::kPortTypeWinmm, 4);
  timeBase.guid = pdm::kTimeBaseInputPort;
  return {port(L"Desk Out", pdm::kPortClassOutput, pdm::kPortTypeKernel, 1),
          port(L"Desk Out [Emulated]", pdm::kPortClassOutput, pdm::kPortTypeWinmm, 2),
          port(L"Time Base", pdm::kPortClassInput, pdm::kPortTypeWinmm, 3), timeBase};
}

TEST_F(StandInFixture, SwitchFilesChooseTheEmulatedPass) {
  FolderLocation location;
  FProgramLocation::install(&location);
  struct Case {
    const char* file;
    int outputs, inputs;
    bool ignore, emulated;
  };
  // The files add up, as none is removed between rows. First the kernel output alone; then the
  // emulated pass adds the time base input but skips the duplicate output; then, with both files
  // there, the duplicate is kept too, giving 2. The Time Base port with the other id is skipped
  // even then.
  const Case cases[] = {{nullptr, 1, 0, false, false},
                        {"enableemulated", 1, 1, false, true},
                        {"ignoreportfilter", 2, 1, true, true}};
  for (const Case& c : cases) {
    if (c.file) location.touch(c.file);
    // A new device for each row, made after the file is there, because the switches are read while
    // the device is made.
    makeDevice(passPorts());
    EXPECT_EQ(device_->isIgnoringPortFilter(), c.ignore);
    EXPECT_EQ(device_->isFilteringEmulated(), !c.emulated);
    // Output ports are counted by countInputs() and input ports by countOutputs(), as the device's
    // sides are those seen by the program.
    EXPECT_EQ(device_->countInputs(), c.outputs) << (c.file ? c.file : "no file");
    EXPECT_EQ(device_->countOutputs(), c.inputs) << (c.file ? c.file : "no file");
    ASSERT_NE(outSocket(0), nullptr);
    EXPECT_NE(outSocket(0)->getFlags() & PPort::kRegistered, 0u);
    if (c.inputs) {
      ASSERT_NE(inSocket(0), nullptr);
      EXPECT_TRUE(IsEqualGUID(inSocket(0)->getPortId(), pdm::kTimeBaseInputPort));
      EXPECT_EQ(inSocket(0)->getFlags() & PPort::kRegistered, 0u) << "a time base socket is not registered";
      FUID id;
      EXPECT_TRUE(inSocket(0)->getUID(id));
      FUID expected;
      expected.assignBytes(&pdm::kTimeBaseInputPort);
      EXPECT_EQ(id, expected);
    }
    device_->release();
    // Cleared so that TearDown() does not release the device again.
    device_ = nullptr;
    PDirectMusicDevice::setDirectMusic(nullptr);
  }
  FProgramLocation::install(nullptr);
}

// ---- thru and notify

TEST_F(StandInFixture, ConnectMidiThruIsAnsweredZeroAndDisconnectReachesTheSocket) {
  makeDevice({port(L"Keys In", pdm::kPortClassInput, pdm::kPortTypeKernel, 1),
              port(L"Synth Out", pdm::kPortClassOutput, pdm::kPortTypeKernel, 2)});
  Collector collector;
  listen(inSocket(0), collector);
  auto* source = new PMidiOutput(nullptr, "source", PMidiOutput::kSystemSubtype);
  ASSERT_TRUE(source->connect(outSocket(0)));
  ASSERT_TRUE(device_->activate());
  for (const char* name : {"ConnectMidiThru", "DisconnectMidiThru"}) {
    FMessage message(name);
    // "Input" takes the output port's socket and "Output" the input port's: again the names go by
    // the device's side.
    message.setObject("Input", outSocket(0), false);
    message.setObject("Output", inSocket(0), false);
    // -1 stands for every source channel.
    message.setInt64("SourceChannel", -1);
    message.setInt64("DestinationChannel", 3);
    EXPECT_EQ(device_->notify(message), name[0] == 'C' ? 0 : 1) << name;
  }
  const std::vector<dmstand::ThruCall> calls = dmstand::StandIn::instance().takeThruCalls();
  // Both messages have been sent by now, yet there are just the 16 calls of the disconnect, one
  // per source channel with destination port -1. The connect message is answered 0 and makes no
  // call.
  ASSERT_EQ(calls.size(), 16u) << "every source channel, no destination";
  for (DWORD i = 0; i < 16; ++i) {
    EXPECT_EQ(calls[i].sourceChannel, i);
    EXPECT_EQ(calls[i].destinationChannel, 3u);
    EXPECT_EQ(calls[i].destinationPort, -1);
  }
  EXPECT_TRUE(inSocket(0)->connectThru(outSocket(0), 2, 5));
  const std::vector<dmstand::ThruCall> connected = dmstand::StandIn::instance().takeThruCalls();
  ASSERT_EQ(connected.size(), 1u);
  // The second port configured above, counted from 0, is the destination.
  EXPECT_EQ(connected[0].destinationPort, 1);
  EXPECT_FALSE(inSocket(0)->connectThru(nullptr, 2, 5));
  source->disconnectAll();
  source->release();
}

// ---- the 64-handle limit

TEST_F(StandInFixture, TheSixtyFourthInputIsRefused) {
  std::vector<dmstand::PortSpec> ports;
  for (uint32_t i = 0; i < 64; ++i) {
    const std::wstring name = L"In " + std::to_wstring(i);
    ports.push_back(port(name.c_str(), pdm::kPortClassInput, pdm::kPortTypeKernel, i + 1));
  }
  makeDevice(ports);
  ASSERT_EQ(device_->countOutputs(), 64);
  Collector collector;
  // Each socket gets a listener so that activate() tries to open all 64.
  for (int i = 0; i < 64; ++i) listen(inSocket(i), collector);
  ASSERT_TRUE(device_->activate());
  int open = 0;
  for (int i = 0; i < 64; ++i) open += inSocket(i)->isOpen() ? 1 : 0;
  // One Windows wait takes at most 64 handles, and one of them is not a port's, so 63 inputs fit
  // and the last in order stays closed.
  EXPECT_EQ(open, 63);
  EXPECT_FALSE(inSocket(63)->isOpen());
  EXPECT_EQ(device_->getInputThread().countOpen(), 63);
  ASSERT_TRUE(dmstand::StandIn::instance().injectInput(62, 0, {0x90, 1, 2}));
  EXPECT_TRUE(collector.waitFor(1)) << "the last handle in the wait still reads";
  inSocket(0)->deactivate();
  EXPECT_EQ(device_->getInputThread().countOpen(), 62);
  // The place given up by socket 0 is free again, so the refused socket now opens on a direct call
  // without a new activate().
  EXPECT_TRUE(inSocket(63)->openDevice());
  EXPECT_EQ(device_->getInputThread().countOpen(), 63);
}

TEST_F(StandInFixture, ClosingWhileInputArrivesIsSafe) {
  makeDevice({port(L"Keys In", pdm::kPortClassInput, pdm::kPortTypeKernel, 1)});
  Collector collector;
  PMidiInput* listener = listen(inSocket(0), collector);
  ASSERT_TRUE(device_->activate());
  for (int round = 0; round < 20; ++round) {
    // Nothing waits for these to be read, so the disconnect below often meets the input thread at
    // work. How many events arrive depends on timing and is not checked.
    for (int i = 0; i < 20; ++i) dmstand::StandIn::instance().injectInput(0, 0, {0x90, uint8_t(i), 1});
    // Taking away the only listener closes the socket; connecting it again on the active device
    // opens a new port.
    inSocket(0)->disconnect(listener);
    EXPECT_FALSE(inSocket(0)->isOpen());
    ASSERT_TRUE(inSocket(0)->connect(listener));
    EXPECT_TRUE(inSocket(0)->isOpen());
  }
  // After 20 rounds one active port is left: each close has let go of its own.
  EXPECT_EQ(dmstand::StandIn::instance().getCounters().activePorts, 1);
}

// ---- Wine's own DirectMusic

TEST(DirectMusicSystem, WinesDirectMusicGivesADeviceWithoutPorts) {
  const HRESULT com = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  PDirectMusicDevice::setDirectMusic(nullptr);
  const HRESULT made = PDirectMusicDevice::createDirectMusic();
  // A failure here depends on the system and not on the device class, so the test is skipped.
  if (FAILED(made)) GTEST_SKIP() << "no DirectMusic here: " << std::hex << made;
  auto* device = PDirectMusicDevice::make();
  EXPECT_EQ(device->countInputs(), 0);
  EXPECT_EQ(device->countOutputs(), 0);
  device->release();
  // Releasing the only device has also given up the DirectMusic object, which has to happen while
  // COM is still initialized.
  EXPECT_EQ(PDirectMusicDevice::getDirectMusic(), nullptr);
  // CoUninitialize() may be paired with a successful call alone; if this thread already had
  // another COM mode, the call above failed and there is nothing to undo.
  if (SUCCEEDED(com)) CoUninitialize();
}

}  // namespace dmusic_test

namespace dmusic_server_test {

std::string besideThisProgram(const char* name) {
  char path[MAX_PATH];
  const DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string folder(path, n);
  return folder.substr(0, folder.find_last_of('\\') + 1) + name;
}

// Points the DirectMusic class at another server while it lives; puts the old one back.
class ClassRedirect {
 public:
  // Saves the default value of the key, then writes the server's path over it. If the key cannot
  // be opened or made, key_ stays null, isSet() is false and the destructor has nothing to put
  // back.
  explicit ClassRedirect(const std::string& server) {
    const char* key = "Software\\Classes\\CLSID\\{636B9F10-0C7D-11D1-95B2-0020AFDC7421}\\InprocServer32";
    if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, key, 0, nullptr, 0, KEY_READ | KEY_WRITE, nullptr, &key_, nullptr) !=
        ERROR_SUCCESS) {
      key_ = nullptr;
      return;
    }
    char old[MAX_PATH * 2] = {};
    // One byte less than the zeroed buffer, so the text is terminated even if the stored value is
    // not.
    DWORD size = sizeof(old) - 1, type = 0;
    hadOld_ = RegQueryValueExA(key_, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(old), &size) == ERROR_SUCCESS;
    // The type is kept with the text, so that the value goes back as the kind of string it was.
    old_ = old, oldType_ = type;
    set_ = RegSetValueExA(key_, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(server.c_str()),
                          DWORD(server.size() + 1)) == ERROR_SUCCESS;
  }
  // Writes the old value back, or deletes the default value if there was none before.
  ~ClassRedirect() {
    if (!key_) return;
    if (hadOld_)
      RegSetValueExA(key_, nullptr, 0, oldType_, reinterpret_cast<const BYTE*>(old_.c_str()), DWORD(old_.size() + 1));
    else
      RegDeleteValueA(key_, nullptr);
    RegCloseKey(key_);
  }
  bool isSet() const { return set_; }
  const std::string& previous() const { return old_; }

 private:
  HKEY key_ = nullptr;
  bool hadOld_ = false, set_ = false;
  std::string old_;
  DWORD oldType_ = REG_SZ;
};

// Returns the program's exit code, DWORD(-1) if it could not be started, or DWORD(-2) if it did
// not end within 60 seconds. Both lie far from the codes the probe answers.
DWORD runAndWait(const std::string& program) {
  STARTUPINFOA startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process{};
  // Quoted because the path may contain spaces, and held in a string of its own because
  // CreateProcessA() takes a command line it may write to.
  std::string line = "\"" + program + "\"";
  if (!CreateProcessA(program.c_str(), &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
    return DWORD(-1);
  DWORD code = DWORD(-2);
  if (WaitForSingleObject(process.hProcess, 60000) == WAIT_OBJECT_0) GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return code;
}

TEST(DirectMusicServer, AStartedProgramGetsTheStandInThroughTheRegistry) {
  char temp[MAX_PATH];
  GetTempPathA(MAX_PATH, temp);
  const std::string setup = std::string(temp) + "dmusic_tests_setup_" + std::to_string(GetCurrentProcessId()) + ".txt";
  FILE* file = std::fopen(setup.c_str(), "w");
  ASSERT_NE(file, nullptr);
  // The probe should answer 100 x 1 output + 2 inputs = 102. The fourth port has 32 audio channels
  // and is skipped as a synthesizer; if it were accepted the code would be 202.
  std::fputs("# direction type flags audio guid name\n"
             "out 2 0 0 - Probe Out\n"
             "in 2 0 0 - Probe In\n"
             "in 2 0 0 - Probe In 2\n"
             "out 1 0 32 - Probe Synth\n",
             file);
  std::fclose(file);
  // Set before the probe starts, as a new process gets a copy of the environment at that moment.
  SetEnvironmentVariableA("RX_DMUSIC_STANDIN_SETUP", setup.c_str());
  // Programs of one Wine session share the class registration: one redirect at a time.
  HANDLE turn = CreateMutexA(nullptr, FALSE, "rx_dmusic_class_redirect");
  ASSERT_NE(turn, nullptr);
  // The limit is twice the 60 seconds that another holder may wait for its own probe.
  ASSERT_EQ(WaitForSingleObject(turn, 120000), WAIT_OBJECT_0);
  DWORD code = 0;
  std::string previous;
  {
    // The redirect lives just for this block, so the registry is put back before it is read again
    // below and before the mutex is released.
    ClassRedirect redirect(besideThisProgram("dmusic-standin.dll"));
    ASSERT_TRUE(redirect.isSet());
    previous = redirect.previous();
    code = runAndWait(besideThisProgram("fw_devices_dmusic_probe.exe"));
  }
  SetEnvironmentVariableA("RX_DMUSIC_STANDIN_SETUP", nullptr);
  DeleteFileA(setup.c_str());
  EXPECT_EQ(code, 102u) << "one output socket, two input sockets, the synthesizer skipped";
  // The class is Wine's again.
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE,
                          "Software\\Classes\\CLSID\\{636B9F10-0C7D-11D1-95B2-0020AFDC7421}\\InprocServer32", 0,
                          KEY_READ, &key),
            ERROR_SUCCESS);
  char now[MAX_PATH * 2] = {};
  DWORD size = sizeof(now) - 1;
  // Read while the mutex is still held; after that, another test program may redirect the class
  // and the comparison would see its value.
  RegQueryValueExA(key, nullptr, nullptr, nullptr, reinterpret_cast<BYTE*>(now), &size);
  RegCloseKey(key);
  ReleaseMutex(turn);
  CloseHandle(turn);
  EXPECT_EQ(std::string(now), previous);
}

}  // namespace dmusic_server_test
