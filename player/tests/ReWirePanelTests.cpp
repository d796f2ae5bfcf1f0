// ReWire device mode with the stand-ins: the stand-in library found beside the program, the test
// mixer in process (its named objects and the com channel's pipe), playing the test plug-in.
// Audio information and its answer, events and frames bounded by the block and the views,
// channels bound within the mapped audio, written bits, the transport, malformed records,
// quitting and closing, and the open's failures.
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "framework/base/ModalSeam.h"
#include "framework/devices/MidiEvent.h"
#include "framework/io/Message.h"
#include "player/KzoPlugin.h"
#include "player/KzoPluginManager.h"
#include "player/ReWireDescription.h"
#include "player/ReWirePanel.h"
#include "player/RefusedValues.h"
#include "player/SondrelMidiIn.h"
#include "player/tests/PluginHostTestSupport.h"
#include "tools/rewire-test-mixer/ReWireStandIn.h"
#include "tools/rewire-test-mixer/ReWireStandInNames.h"
#include "tools/rewire-test-mixer/ReWireTestMixer.h"

namespace rewire_panel_tests {

using plugin_host_support::TestPluginDll;
using rwstandin::MixerBlock;
using rwstandin::MixerEvent;
using rwstandin::MixerSetup;
using rwstandin::ReWireTestMixer;

constexpr DWORD kWait = 3000;

// The process id keeps two runs at the same time apart. The same word gives the same name within a
// run, which is how describe and setupOf agree on the signature.
std::string uniqueName(const char* what) {
  return std::string("RxPanelTests") + what + std::to_string(GetCurrentProcessId());
}

// The stand-in library in this process's own session, and the description naming the test
// mixer's objects.
void prepareSession() {
  // The flag makes later calls do nothing, so they do not undo a library file name another test
  // has set.
  static bool done = false;
  if (done) return;
  done = true;
  SetEnvironmentVariableA(rwstandin::kSessionVariable, uniqueName("Session").c_str());
  // The library is found by its plain name beside the program, where the stand-in lands.
  ReWireLibrary::setFileName(nullptr);
}

// Stands in for loading a description file. The clear comes first so that a DLL name from an
// earlier test cannot stay when dllName is empty, and the loaded flag is set by hand, as no file
// was read.
void describe(const std::string& ipcName, const std::string& dllName = "") {
  ReWireDeviceDescription& description = ReWireDeviceDescription::global();
  description.clear();
  description.setInfo("deviceIPCName", ipcName.c_str());
  description.setInfo("deviceSignature", uniqueName("Signature").c_str());
  if (!dllName.empty()) description.setInfo("deviceDLLName", dllName.c_str());
  description.setLoaded(true);
}

MixerSetup setupOf(const std::string& ipcName, int32_t channels, int32_t blockSize) {
  MixerSetup setup;
  setup.ipcName = ipcName;
  setup.signature = uniqueName("Signature");
  setup.channels = channels;
  setup.blockSize = blockSize;
  return setup;
}

// Takes the channel last so that it can be left out; MixerEvent itself holds it second, before the
// status.
MixerEvent eventAt(int32_t frame, uint8_t status, uint8_t data1, uint8_t data2, uint8_t channel = 0) {
  return MixerEvent{frame, channel, status, data1, data2};
}

class ReWireStandIns : public ::testing::Test {
 protected:
  void SetUp() override {
    prepareSession();
    dll_.reset(new TestPluginDll(RX_TEST_PLUGIN_DLL));
    ASSERT_TRUE(dll_->loaded());
  }
  // The order follows who uses whom: the panel's thread renders the plug-in and reads the mixer's
  // views, so the panel goes first; the manager goes before the library that holds the plug-in's
  // code. It must also work after a test that did not call play, and allow another SetUp, as the
  // event cases do.
  void TearDown() override {
    ReWirePanel::destroyInstance();
    manager_.reset();
    dll_.reset();
    mixer_.stop();
    ReWireDeviceDescription::global().clear();
  }

  // The mixer runs, the panel opens on it and plays a test plug-in of outputs outputs,
  // enabled by the mixer's 'AInf' (answered with 'pRdy').
  // A mixer the test started already keeps its header.
  void play(const MixerSetup& setup, int outputs, const char* logKey = "logEvents") {
    // An assertion that fails in this helper leaves only the helper, so the tests call it within
    // ASSERT_NO_FATAL_FAILURE.
    if (!mixer_.started()) {
      ASSERT_TRUE(mixer_.start(setup));
    }
    describe(setup.ipcName);
    dll_->configure("outputs", outputs);
    dll_->configure(logKey, 1);
    manager_.reset(new KzoPluginManager(nullptr, true));
    plugin_ = manager_->loadPlugin(0);
    ASSERT_NE(plugin_, nullptr);
    panel_ = ReWirePanel::instance();
    ASSERT_TRUE(panel_->open());
    panel_->attachPlugin(plugin_);
    EXPECT_TRUE(panel_->isThreadRunning());
    // 'rInf' came with the attach; the mixer answers it with 'AInf'.
    ASSERT_TRUE(mixer_.answerInfoRequest(kWait));
    ASSERT_TRUE(pollUntilEnabled());
    // Taking 'pRdy' here and emptying the log leaves the test with nothing from the setup: a later
    // 'pRdy' or log line is its own doing.
    ASSERT_TRUE(mixer_.waitForCode(rwstandin::kPlayerReady, kWait));
    dll_->takeLog();
  }

  bool pollUntilEnabled() {
    // The panel handles the mixer's messages in poll, so waiting without calling it would not
    // bring the enabled state.
    for (DWORD start = GetTickCount(); GetTickCount() - start < kWait; Sleep(5)) {
      panel_->poll();
      if (panel_->isProcessingEnabled()) return true;
    }
    return false;
  }

  // A block whose header the test writes itself (frames outside what the mixer would send).
  bool runRaw(int32_t frames) {
    // The header is filled before the start signal, since the panel's thread reads it as soon as
    // the signal comes.
    mixer_.header()->frames = frames;
    mixer_.header()->eventCount = 0;
    mixer_.signalStart();
    return mixer_.waitStop(kWait);
  }

  // Polls the panel for ms milliseconds.
  void pollFor(DWORD ms) {
    for (DWORD start = GetTickCount(); GetTickCount() - start < ms; Sleep(5)) panel_->poll();
  }

  std::vector<std::string> lines(const char* prefix) { return dll_->takeLines(prefix); }

  std::unique_ptr<TestPluginDll> dll_;
  std::unique_ptr<KzoPluginManager> manager_;
  ReWireTestMixer mixer_;
  KzoPlugin* plugin_ = nullptr;
  ReWirePanel* panel_ = nullptr;
};

TEST_F(ReWireStandIns, AudioInfoReconfiguresThePluginAndIsAnsweredReady) {
  MixerSetup setup = setupOf(uniqueName("Info"), 8, 256);
  setup.sampleRate = 48000.0f;
  ASSERT_NO_FATAL_FAILURE(play(setup, 2));
  EXPECT_EQ(panel_->getBlockSize(), 256);
  EXPECT_EQ(panel_->getSampleRate(), 48000.0f);

  // A later 'AInf' reconfigures again while staying enabled: off, block, rate, on, in order.
  ASSERT_TRUE(mixer_.sendAudioInfo(512, 44100.0f));
  for (DWORD start = GetTickCount(); GetTickCount() - start < kWait && panel_->getBlockSize() != 512; Sleep(5))
    panel_->poll();
  EXPECT_EQ(panel_->getBlockSize(), 512);
  EXPECT_TRUE(panel_->isProcessingEnabled());
  std::string log = dll_->takeLog();
  // Searching for "on" from the block line onward skips an earlier one. If the block line is
  // missing the search starts at 0, and the checks below report it with the log.
  const size_t off = log.find("off"), block = log.find("block 512"), rate = log.find("rate 44100"),
               on = log.find("on\n", block == std::string::npos ? 0 : block);
  ASSERT_NE(off, std::string::npos) << log;
  ASSERT_NE(block, std::string::npos) << log;
  ASSERT_NE(rate, std::string::npos) << log;
  ASSERT_NE(on, std::string::npos) << log;
  EXPECT_TRUE(off < block && block < rate && rate < on) << log;
  EXPECT_TRUE(mixer_.waitForCode(rwstandin::kPlayerReady, kWait));
}

TEST_F(ReWireStandIns, ASecondOpenKeepsTheViewsTheAudioThreadUses) {
  ASSERT_NO_FATAL_FAILURE(play(setupOf(uniqueName("Twice"), 8, 256), 2));
  // The thread runs on while open is called again; a new mapping would leave it with a pointer to
  // memory no longer mapped. An unchanged header pointer shows the old view was kept.
  volatile rwstandin::BlockHeader* header = panel_->getSharedMemory().header();
  EXPECT_TRUE(panel_->open());
  EXPECT_EQ(panel_->getSharedMemory().header(), header);
  EXPECT_TRUE(panel_->isThreadRunning());
  EXPECT_TRUE(panel_->isProcessingEnabled());
}

// kernel32 stands for a library that the search can find. The other names go beyond a plain file
// name by a separator, a drive or two full stops in a row, and must leave the buffer empty instead
// of a half-built path.
TEST(ReWireDeviceDll, OnlyAPlainFileNameIsLookedFor) {
  char path[MAX_PATH];
  EXPECT_TRUE(findDeviceDll("kernel32", path));
  for (const char* name : {"..\\kernel32", "C:\\windows\\system32\\kernel32", "system32/kernel32",
                           "c:kernel32", "a..b"}) {
    EXPECT_FALSE(findDeviceDll(name, path)) << name;
    EXPECT_STREQ(path, "") << name;
  }
}

// The delivered count is the smallest of what was sent, the list's 1024 and what the view holds:
// 2000 sent gives 1024 with room for 4096 records, but 256 with room for 256, which at 16 bytes
// fill one page exactly. In the first line, status b0 with channel 2 has become b2.
TEST_F(ReWireStandIns, EventsAreBoundedByTheListAndTheEventViewAndOffsetsByTheBlock) {
  struct Case {
    const char* what;
    int32_t eventCapacity;  // records the mixer's event mapping holds
    int32_t sent;
    size_t delivered;
  };
  const Case cases[] = {
      {"2000 events deliver the first 1024", 4096, 2000, 1024},
      {"a header count past the event view", 256, 2000, 256},  // 4096 bytes: one page
      {"a few", 4096, 3, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MixerSetup setup = setupOf(uniqueName("Events"), 8, 512);
    setup.eventCapacity = c.eventCapacity;
    ASSERT_NO_FATAL_FAILURE(play(setup, 2));
    MixerBlock block;
    block.frames = 512;
    for (int32_t i = 0; i < c.sent; ++i)
      block.events.push_back(eventAt(i % 512, 0xB0, 7, static_cast<uint8_t>(i % 128), 2));
    ASSERT_TRUE(mixer_.runBlock(block, kWait));
    const std::vector<std::string> events = lines("ev ");
    ASSERT_EQ(events.size(), c.delivered);
    EXPECT_EQ(events.front(), "ev 0 b2 7 0");
    // play would keep a mixer that already runs, so the next case's event capacity takes effect
    // only after a full teardown.
    TearDown();
    SetUp();
  }
}

// In a block of 300 frames the last is 299: offsets 300 and 100000 land there and -5 lands on 0.
// The order stays as sent, although the offsets no longer rise. Channel 9 turns 90 into 99; of
// channel 0x31 just the low four bits are merged in, as 9f shows, where the whole value would give
// bf.
TEST_F(ReWireStandIns, AnOffsetAtOrPastTheFrameCountComesAtTheLastFrame) {
  ASSERT_NO_FATAL_FAILURE(play(setupOf(uniqueName("Offsets"), 8, 512), 2));
  MixerBlock block;
  block.frames = 300;
  block.events = {eventAt(300, 0x90, 36, 100, 9), eventAt(299, 0x80, 36, 0), eventAt(100000, 0x90, 38, 1),
                  eventAt(-5, 0x90, 40, 2), eventAt(0, 0x9F, 42, 3, 0x31)};
  ASSERT_TRUE(mixer_.runBlock(block, kWait));
  const std::vector<std::string> expected = {"ev 299 99 36 100", "ev 299 80 36 0", "ev 299 90 38 1", "ev 0 90 40 2",
                                             "ev 0 9f 42 3"};
  EXPECT_EQ(lines("ev "), expected);
}

// F3 is 1111 0011 in binary, so bits 2 and 3 are clear. Those channels are still filled with
// samples, channel 2 from 1025 to 1536, but their written bits stay clear. Outputs 8 to 15 have no
// channel and must leave no bit in the other words.
TEST_F(ReWireStandIns, SixteenOutputsFillEightChannelsAndFlagOnlyTakenOnes) {
  MixerSetup setup = setupOf(uniqueName("Outputs"), 8, 512);
  setup.taken[0] = 0xF3;  // channels 2 and 3 are not taken
  ASSERT_NO_FATAL_FAILURE(play(setup, 16, "passThrough"));
  MixerBlock block;
  block.frames = 512;
  ASSERT_TRUE(mixer_.runBlock(block, kWait));
  // Without inputs each output counts on from the last: output c holds c x 512 + 1 ... .
  for (int32_t c = 0; c < 8; ++c) {
    ASSERT_NE(mixer_.channel(c), nullptr);
    EXPECT_EQ(mixer_.channel(c)[0], static_cast<float>(c * 512 + 1)) << c;
    EXPECT_EQ(mixer_.channel(c)[511], static_cast<float>(c * 512 + 512)) << c;
  }
  EXPECT_EQ(mixer_.lastWritten()[0], 0xF3u);
  for (int w = 1; w < 8; ++w) EXPECT_EQ(mixer_.lastWritten()[w], 0u) << w;
}

// 512 frames of 4 bytes take 2048 bytes a channel, so 4096 bytes hold two. Channel 2 is bound to
// null, and the plug-in's outputs past channel 1 must go elsewhere without a written bit: the mask
// is 3.
TEST_F(ReWireStandIns, ChannelsOutsideTheMappedAudioGoToScratchAndAreNotFlagged) {
  MixerSetup setup = setupOf(uniqueName("Short"), 8, 512);
  setup.audioBytes = 4096;  // room for channels 0 and 1 only
  ASSERT_NO_FATAL_FAILURE(play(setup, 4, "passThrough"));
  EXPECT_NE(panel_->getSharedMemory().channels()[1], nullptr);
  EXPECT_EQ(panel_->getSharedMemory().channels()[2], nullptr);
  MixerBlock block;
  block.frames = 512;
  ASSERT_TRUE(mixer_.runBlock(block, kWait));
  EXPECT_EQ(mixer_.channel(1)[0], 513.0f);
  EXPECT_EQ(mixer_.lastWritten()[0], 0x3u);
}

// 256 channels are eight words of 32 taken bits; the last word covers 224 to 255. The mixer is
// started first so that the header can say 300 before the panel binds, and play leaves a running
// mixer as it is.
TEST_F(ReWireStandIns, AHeaderOfMoreThan256ChannelsBindsAtMost256) {
  MixerSetup setup = setupOf(uniqueName("Wide"), 256, 16);
  setup.taken[7] = 0xFFFFFFFFu;
  ASSERT_TRUE(mixer_.start(setup));
  mixer_.header()->channelCount = 300;  // the panel binds when it opens
  ASSERT_NO_FATAL_FAILURE(play(setup, 2));
  ReWireSharedMemory& memory = panel_->getSharedMemory();
  EXPECT_EQ(memory.channelCount(), 256);
  EXPECT_NE(memory.channels()[255], nullptr);
  MixerBlock block;
  block.frames = 16;
  ASSERT_TRUE(mixer_.runBlock(block, kWait));
}

// Written straight into the header, 5000 becomes 256 and -7 becomes 0. A block of 0 frames still
// reaches the plug-in and counts as processed, and the mixer gets its stop signal.
TEST_F(ReWireStandIns, FramesAreClampedToTheAudioInfoBlockSize) {
  ASSERT_NO_FATAL_FAILURE(play(setupOf(uniqueName("Frames"), 8, 256), 2, "logRender"));
  for (int32_t frames : {100, 256, 5000, -7}) ASSERT_TRUE(runRaw(frames)) << frames;
  const std::vector<std::string> expected = {"render 100", "render 256", "render 256", "render 0"};
  EXPECT_EQ(lines("render "), expected);
  EXPECT_EQ(panel_->getProcessedBlocks(), 4u);
}

// The lines of a log that begin with prefix.
std::vector<std::string> linesOf(const std::string& log, const std::string& prefix) {
  std::vector<std::string> found;
  std::istringstream in(log);
  for (std::string line; std::getline(in, line);)
    if (line.compare(0, prefix.size(), prefix) == 0) found.push_back(line);
  return found;
}

// The plug-in's "op 25" lines: one per event call.
size_t eventCalls(const std::vector<std::string>& ops) {
  // The blank after 25 keeps longer numbers such as 250 out.
  size_t calls = 0;
  for (const std::string& line : ops) calls += line.compare(0, 6, "op 25 ") == 0 ? 1 : 0;
  return calls;
}

// Input and mixer events are gathered into one list before the plug-in is called: two notes and
// two mixer events make one call with four events. With nothing from either side no call is made.
// The pending count at the end shows that the block drained the input.
TEST_F(ReWireStandIns, InHybridModeEachBlocksEventsReachThePluginInOneCall) {
  ASSERT_NO_FATAL_FAILURE(play(setupOf(uniqueName("Hybrid"), 8, 512), 2));
  dll_->configure("logDispatch", 1);
  SondrelMidiIn midi;
  panel_->setMidiInput(&midi);
  struct Case {
    int input;                 // notes the MIDI input holds before the block
    std::vector<MixerEvent> mixer;
    size_t calls;              // event calls the block makes
  };
  const Case cases[] = {
      {1, {eventAt(5, 0xB0, 7, 100)}, 1},
      {2, {eventAt(0, 0x90, 40, 20), eventAt(300, 0x80, 40, 0)}, 1},
      {1, {}, 1},
      {0, {eventAt(9, 0xB0, 10, 64)}, 1},
      {0, {}, 0},
  };
  int note = 60;  // a new key each time: a held key played again brings its note-off along
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.input) + " + " + std::to_string(c.mixer.size()));
    const int first = note;
    for (int i = 0; i < c.input; ++i) {
      auto* event = new PMidiEvent(0x91, uint8_t(note++), 90);
      midi.receive(nullptr, event);
      event->release();
    }
    MixerBlock block;
    block.frames = 512;
    block.events = c.mixer;
    ASSERT_TRUE(mixer_.runBlock(block, kWait));
    const std::string log = dll_->takeLog();
    EXPECT_EQ(eventCalls(linesOf(log, "op ")), c.calls);
    const std::vector<std::string> events = linesOf(log, "ev ");
    ASSERT_EQ(events.size(), size_t(c.input) + c.mixer.size());
    // The input's notes first (at frame 0), then the mixer's in its order.
    for (int i = 0; i < c.input; ++i) EXPECT_EQ(events[size_t(i)], "ev 0 91 " + std::to_string(first + i) + " 90");
    for (size_t i = 0; i < c.mixer.size(); ++i) {
      const MixerEvent& e = c.mixer[i];
      char line[64];
      std::snprintf(line, sizeof line, "ev %d %02x %d %d", int(e.frameOffset), unsigned(e.status), int(e.data1),
                    int(e.data2));
      EXPECT_EQ(events[size_t(c.input) + i], line);
    }
    EXPECT_EQ(midi.getPendingCount(), 0u);
  }
  // midi lives in this function while the panel lasts until TearDown, so the panel must let go of
  // it here.
  panel_->setMidiInput(nullptr);
  midi.disconnect();
}

// The mixer runs blocks on a thread of its own while 'AInf' changes the block size again and
// again: the plug-in is never rendered while it is being reconfigured (between "off" and
// "on"), and never with more frames than its current block.
TEST_F(ReWireStandIns, AudioInfoNeverReconfiguresDuringABlock) {
  ASSERT_NO_FATAL_FAILURE(play(setupOf(uniqueName("Overlap"), 8, 512), 2, "logRender"));
  std::atomic<bool> done{false};
  std::atomic<int> blocks{0};
  // The thread asks for 512 frames in each block, also while the plug-in is set to 128. That gives
  // the later comparison its worth: the panel must cut the block to the size in force at that
  // moment.
  std::thread mixerThread([&] {
    while (!done.load()) {
      mixer_.header()->frames = 512;
      mixer_.signalStart();
      if (mixer_.waitStop(kWait)) ++blocks;
    }
  });
  int changes = 0;
  for (int round = 0; round < 40; ++round) {
    const int32_t size = round % 2 == 0 ? 128 : 512;
    // Leaves the loop instead of asserting: a return here would destroy a thread that is still
    // joinable, which ends the process. The count of changes reports the failure after the join.
    if (!mixer_.sendAudioInfo(size, 44100.0f)) break;
    for (DWORD start = GetTickCount(); GetTickCount() - start < kWait && panel_->getBlockSize() != size; Sleep(1))
      panel_->poll();
    changes += panel_->getBlockSize() == size ? 1 : 0;
    Sleep(2);
  }
  done.store(true);
  mixerThread.join();
  EXPECT_EQ(changes, 40);
  EXPECT_GT(blocks.load(), 40);

  std::istringstream log(dll_->takeLog());
  bool switchedOff = false;
  int32_t block = 512;
  int renders = 0;
  // Replays the log as a small state machine: after "off", "block 128", "on" a line "render 128"
  // passes, while "render 512" or a render before "on" would fail.
  for (std::string line; std::getline(log, line);) {
    if (line == "off") switchedOff = true;
    if (line == "on") switchedOff = false;
    if (line.compare(0, 6, "block ") == 0) block = std::atoi(line.c_str() + 6);
    if (line.compare(0, 7, "render ") == 0) {
      ++renders;
      EXPECT_FALSE(switchedOff) << "a block while reconfiguring";
      EXPECT_LE(std::atoi(line.c_str() + 7), block);
    }
  }
  EXPECT_GT(renders, 0);
}

// Tempo is in thousandths of a BPM, so 120000 is 120, and the song position runs at 15360 per
// quarter note: 30720 / 15360 = 2. info refers to the manager's shared time record, so the checks
// after the second block read its new values without fetching it again.
TEST_F(ReWireStandIns, TheHeaderSetsTempoPositionAndSignature) {
  ASSERT_NO_FATAL_FAILURE(play(setupOf(uniqueName("Transport"), 8, 512), 2));
  MixerBlock block;
  block.frames = 512;
  block.tempo = 120000;
  block.songPosition = 30720;
  block.numerator = 3;
  block.denominator = 4;
  block.playing = 1;
  ASSERT_TRUE(mixer_.runBlock(block, kWait));
  const KzoTimeInfo& info = KzoPluginManager::timeInfo();
  EXPECT_DOUBLE_EQ(info.tempoBpm, 120.0);
  EXPECT_DOUBLE_EQ(info.quarterPosition, 2.0);
  EXPECT_EQ(info.meterNumerator, 3);
  EXPECT_EQ(info.meterDenominator, 4);
  EXPECT_NE(info.validFlags & kzo::time::Playing, 0);
  EXPECT_DOUBLE_EQ(info.framePosition, 0.0);

  // A denominator below 1 keeps the signature; the sample position moved on by the block.
  block.numerator = 7;
  // The two signature fields are taken together or not at all: the denominator 0 also holds back
  // the valid numerator 7.
  block.denominator = 0;
  block.playing = 0;
  ASSERT_TRUE(mixer_.runBlock(block, kWait));
  EXPECT_EQ(info.meterNumerator, 3);
  EXPECT_EQ(info.meterDenominator, 4);
  EXPECT_DOUBLE_EQ(info.framePosition, 512.0);
  EXPECT_EQ(info.validFlags & kzo::time::Playing, 0);
}

// Raw records from the mixer: only a whole 'RMsg' 'AInf' of exactly 20 bytes is answered.
TEST_F(ReWireStandIns, MalformedRecordsAreIgnoredAndQuitAsksToQuit) {
  ASSERT_NO_FATAL_FAILURE(play(setupOf(uniqueName("Records"), 8, 512), 2));
  struct Case {
    const char* what;
    int32_t magic;
    int32_t code;
    int32_t sizeField;
    int32_t bytes;  // sent
    int32_t blockSize;
  };
  const Case cases[] = {
      {"a 24-byte 'AInf'", rwstandin::kMagic, rwstandin::kAudioInfo, 24, 24, 128},
      {"shorter than its size field", rwstandin::kMagic, rwstandin::kAudioInfo, 20, 16, 128},
      {"a wrong magic", rwstandin::fourCC('R', 'M', 's', 'h'), rwstandin::kAudioInfo, 20, 20, 128},
      {"a size field below the header", rwstandin::kMagic, rwstandin::kAudioInfo, 8, 20, 128},
      {"a block size of 0", rwstandin::kMagic, rwstandin::kAudioInfo, 20, 20, 0},
      {"a block size past the bound", rwstandin::kMagic, rwstandin::kAudioInfo, 20, 20, 1 << 20},
      {"an unknown code", rwstandin::kMagic, rwstandin::fourCC('x', 'y', 'z', 'w'), 20, 20, 128},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Six fields make 24 bytes, enough for the longest case; a proper record is the first five, 20
    // bytes. The rate is copied as raw bits because the slot is an integer and an assignment would
    // convert it.
    int32_t record[6] = {c.magic, c.code, c.sizeField, c.blockSize, 0, 0};
    const float rate = 44100.0f;
    std::memcpy(&record[4], &rate, sizeof(rate));
    ASSERT_TRUE(mixer_.sendRaw(record, c.bytes));
    // Nothing is to happen, so there is no state to wait for; a fixed time gives a wrong reaction
    // the chance to show.
    pollFor(150);
    EXPECT_EQ(panel_->getBlockSize(), 512);
    EXPECT_TRUE(panel_->isProcessingEnabled());
  }
  // The 'pRdy' from play is already taken, so another here would mean that a bad record was
  // answered.
  EXPECT_FALSE(mixer_.waitForCode(rwstandin::kPlayerReady, 200));
  EXPECT_EQ(panel_->getQuitRequests(), 0);

  // 'quit' through the poll timer's message; other messages are not the panel's.
  ASSERT_TRUE(mixer_.sendQuit());
  FMessage timer("Timer"), idle("Idle");
  EXPECT_EQ(panel_->onTimer(idle), 0);
  for (DWORD start = GetTickCount(); GetTickCount() - start < kWait && panel_->getQuitRequests() == 0; Sleep(5))
    EXPECT_EQ(panel_->onTimer(timer), 1);
  EXPECT_EQ(panel_->getQuitRequests(), 1);
}

TEST_F(ReWireStandIns, ClosingSaysKillStopsTheThreadAndUnmaps) {
  ASSERT_NO_FATAL_FAILURE(play(setupOf(uniqueName("Close"), 8, 512), 2));
  panel_->close();
  EXPECT_FALSE(panel_->isThreadRunning());
  EXPECT_FALSE(panel_->getSharedMemory().isOpen());
  EXPECT_EQ(panel_->getComChannel(), nullptr);
  EXPECT_FALSE(panel_->isReWireOpen());
  EXPECT_TRUE(mixer_.waitForCode(rwstandin::kPlayerKill, kWait));
  // The mixer's next block is not taken: nobody waits on the start signal.
  MixerBlock block;
  EXPECT_FALSE(mixer_.runBlock(block, 200));
}

TEST_F(ReWireStandIns, ClosingLetsTheThreadEndByItselfAndPutsTheProcessPriorityBack) {
  const DWORD before = GetPriorityClass(GetCurrentProcess());
  // If the process already ran at high priority, the checks below could not tell raising and
  // putting back from doing nothing.
  ASSERT_NE(before, DWORD(HIGH_PRIORITY_CLASS));
  ASSERT_NO_FATAL_FAILURE(play(setupOf(uniqueName("Priority"), 8, 512), 2));
  EXPECT_EQ(GetPriorityClass(GetCurrentProcess()), DWORD(HIGH_PRIORITY_CLASS)) << "while the thread plays";
  MixerBlock block;
  ASSERT_TRUE(mixer_.runBlock(block, kWait));
  panel_->close();
  EXPECT_FALSE(panel_->isThreadRunning());
  // One loop end shows that the thread left its loop by itself; a thread ended by force would not
  // have counted.
  EXPECT_EQ(panel_->getLoopEnds(), 1) << "the thread's loop returned";
  EXPECT_EQ(GetPriorityClass(GetCurrentProcess()), before);
}

// The alerts shown, answered "OK".
class AlertLog : public FModalSeam {
 public:
  int askAlert(const char* message, const char*, const char*, const char*, bool*) override {
    alerts.push_back(message ? message : "");
    return 1;
  }
  std::vector<std::string> alerts;
};

// What has been refused is remembered outside the fixture, so it is reset at both ends. Each
// message carries a usable block size of 256, yet the size stays 512: a bad rate turns down the
// message as a whole.
TEST_F(ReWireStandIns, RatesAndTemposBeyondAnyMusicAreRefusedToldOnceAndTheLastGoodOnesKept) {
  refused_values::reset();
  ASSERT_NO_FATAL_FAILURE(play(setupOf(uniqueName("Refused"), 8, 512), 2));
  AlertLog log;
  FModalSeam::install(&log);
  FMessage timer("Timer");
  const float rates[] = {std::numeric_limits<float>::denorm_min(), std::numeric_limits<float>::infinity(),
                         std::numeric_limits<float>::quiet_NaN(), -48000.0f, 4000.0f, 1.0e7f};
  for (float rate : rates) {
    SCOPED_TRACE(rate);
    ASSERT_TRUE(mixer_.sendAudioInfo(256, rate));
    pollFor(150);
    EXPECT_EQ(panel_->getBlockSize(), 512);
    EXPECT_EQ(panel_->getSampleRate(), 44100.0f);
    EXPECT_TRUE(panel_->isProcessingEnabled());
    log.alerts.clear();
    EXPECT_EQ(panel_->onTimer(timer), 1);
    ASSERT_EQ(log.alerts.size(), 1u);
    EXPECT_EQ(log.alerts[0].rfind("The ReWire mixer's sample rate of ", 0), 0u) << log.alerts[0];
    EXPECT_NE(log.alerts[0].find("Hz was refused (8000 to 768000 Hz are played); 44100 Hz is kept."),
              std::string::npos)
        << log.alerts[0];
  }
  EXPECT_FALSE(mixer_.waitForCode(rwstandin::kPlayerReady, 100));

  MixerBlock block;
  block.frames = 512;
  block.tempo = 133000;
  ASSERT_TRUE(mixer_.runBlock(block, kWait));
  const KzoTimeInfo& info = KzoPluginManager::timeInfo();
  EXPECT_DOUBLE_EQ(info.tempoBpm, 133.0);
  block.tempo = 2147483647;  // 2147483.647 BPM
  // The same tempo is refused in three blocks, yet one alert follows: blocks run on the panel's
  // thread and the timer reports later. After that, further refusals of it stay silent.
  for (int round = 0; round < 3; ++round) {
    ASSERT_TRUE(mixer_.runBlock(block, kWait));
    EXPECT_DOUBLE_EQ(info.tempoBpm, 133.0);
  }
  log.alerts.clear();
  EXPECT_EQ(panel_->onTimer(timer), 1);
  EXPECT_EQ(log.alerts, std::vector<std::string>{
                            "A tempo of 2.14748e+06 BPM was refused (at most 999 BPM are played); 133 BPM is kept."});
  ASSERT_TRUE(mixer_.runBlock(block, kWait));
  log.alerts.clear();
  EXPECT_EQ(panel_->onTimer(timer), 1);
  EXPECT_TRUE(log.alerts.empty()) << "told once";
  block.tempo = 999000;  // the fastest taken
  ASSERT_TRUE(mixer_.runBlock(block, kWait));
  EXPECT_DOUBLE_EQ(info.tempoBpm, 999.0);
  FModalSeam::install(nullptr);
  refused_values::reset();
}

TEST_F(ReWireStandIns, WithoutAMixerTheDeviceIsRegisteredAndTheOpenFails) {
  // An empty device library beside the program, where the search looks first; the
  // description names it by file name only.
  char program[MAX_PATH];
  const DWORD length = GetModuleFileNameA(nullptr, program, MAX_PATH);
  ASSERT_TRUE(length > 0 && length < MAX_PATH);
  std::string folder(program);
  folder.resize(folder.find_last_of("\\/"));
  const std::string name = "RhyvexReWire" + uniqueName("Device");
  const std::string device = folder + "\\" + name;
  if (std::FILE* f = std::fopen((device + ".dll").c_str(), "wb")) std::fclose(f);
  describe(uniqueName("NoMixer"), name);

  ReWirePanel* panel = ReWirePanel::instance();
  // The failed open leaves the library open with the device registered, while there is no com
  // channel; a missing mixer is not a reason to undo the registration.
  EXPECT_FALSE(panel->open());
  EXPECT_TRUE(panel->isReWireOpen());
  EXPECT_EQ(panel->getComChannel(), nullptr);
  RwStandInState state{};
  auto getState = reinterpret_cast<RwStandInGetStateFn>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleA(rwstandin::kLibraryFile), "RwStandInGetState")));
  ASSERT_NE(getState, nullptr);
  getState(&state);
  EXPECT_GE(state.registeredCount, 1);
  EXPECT_NE(std::string(state.lastRegistered).find("RhyvexReWire"), std::string::npos) << state.lastRegistered;
  ReWirePanel::destroyInstance();
  DeleteFileA((device + ".dll").c_str());
}

// The mixer starts under both names, so the difference must come from the panel: it opens at 188
// characters and refuses 189. A refused open may not leave the memory mapped.
TEST_F(ReWireStandIns, AnIpcNameOver188CharactersFailsTheOpen) {
  for (size_t length : {188u, 189u}) {
    SCOPED_TRACE(length);
    std::string name = uniqueName("Long");
    name.append(length - name.size(), 'x');
    MixerSetup setup = setupOf(name, 8, 512);
    ASSERT_TRUE(mixer_.start(setup));
    describe(name);
    ReWirePanel* panel = ReWirePanel::instance();
    EXPECT_EQ(panel->open(), length == 188);
    EXPECT_EQ(panel->getSharedMemory().isOpen(), length == 188);
    ReWirePanel::destroyInstance();
    mixer_.stop();
  }
}

// The set is eight words, bits 0 to 255; the ninth word is a guard. Bit 255 is word 7, bit 31,
// while 256 would be bit 0 of the guard and must change nothing.
TEST(ReWireBits, IndexesOutsideTheSetAreIgnored) {
  struct Case {
    int32_t bit;
    int word;
    uint32_t mask;
  };
  const Case cases[] = {{0, 0, 1u}, {31, 0, 0x80000000u}, {32, 1, 1u}, {255, 7, 0x80000000u}, {256, -1, 0},
                        {65536, -1, 0}, {-1, -1, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bit);
    volatile uint32_t words[9] = {};
    setBit(words, c.bit);
    for (int w = 0; w < 9; ++w) {
      const uint32_t word = words[w];
      EXPECT_EQ(word, w == c.word ? c.mask : 0u) << w;
    }
    EXPECT_EQ(testBit(words, c.bit), c.word >= 0);
    // With the guard full of ones, a false answer for 256 comes from the range check and not from
    // a zero that happened to be there.
    words[8] = ~0u;  // past the set
    EXPECT_FALSE(testBit(words, 256));
  }
}

// isCloseOK asks the library only once it is loaded: never loaded (no panel open yet, or a
// library file that is not there) says yes; a loaded library's answer decides, also after the
// panel closed it.
TEST(ReWireCloseOK, FollowsTheLibrarysAnswerOnceItIsLoaded) {
  prepareSession();
  struct Case {
    const char* what;
    const char* libraryFile;  // null: the stand-in beside the program
    int32_t answer;           // the stand-in's answer to RWPIsCloseOKImp
    bool expected;
  };
  // Of the three answers kOk alone counts as yes; 0 and kFailed both mean no. With no library file
  // there is nobody to ask, and the answer stays yes before the open, after it and after the
  // close.
  const Case cases[] = {
      {"no library file", "RxNoSuchReWireLibrary.dll", 0, true},
      {"the library says yes", nullptr, rwstandin::kOk, true},
      {"the library says no", nullptr, 0, false},
      {"the library answers a failure", nullptr, rwstandin::kFailed, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ReWireLibrary::setFileName(c.libraryFile);
    ReWirePanel* panel = ReWirePanel::instance();
    // A new panel has not loaded the library yet, so this is yes even in the cases whose answer is
    // no.
    EXPECT_TRUE(panel->isCloseOK()) << "before the open";
    // No mixer runs: the open fails after the library opened.
    EXPECT_FALSE(panel->open());
    EXPECT_EQ(panel->getLibrary().isLoaded(), c.libraryFile == nullptr);
    HMODULE standIn = GetModuleHandleA(rwstandin::kLibraryFile);
    auto setAnswer = reinterpret_cast<RwStandInSetCloseAnswerFn>(
        reinterpret_cast<void*>(standIn ? GetProcAddress(standIn, "RwStandInSetCloseAnswer") : nullptr));
    if (c.libraryFile == nullptr) {
      ASSERT_NE(setAnswer, nullptr);
      setAnswer(c.answer);
    }
    EXPECT_EQ(panel->isCloseOK(), c.expected) << "open";
    panel->close();
    EXPECT_EQ(panel->isCloseOK(), c.expected) << "closed";
    if (setAnswer) setAnswer(rwstandin::kOk);
    ReWirePanel::destroyInstance();
  }
  ReWireLibrary::setFileName(nullptr);
}

namespace timer_period {

// Global because the recorders are plain functions called through pointers and have nowhere else
// to keep their calls and answer.
std::vector<std::string> calls;
unsigned answer = 0;

unsigned __stdcall recordBegin(unsigned period) {
  calls.push_back("begin " + std::to_string(period));
  return answer;
}
unsigned __stdcall recordEnd(unsigned period) {
  calls.push_back("end " + std::to_string(period));
  return 0;
}

}  // namespace timer_period

// 1 ms is asked for once and released only when it was granted.
TEST(ReWireTimerPeriod, IsReleasedOnlyWhenTheRequestSucceeded) {
  struct Case {
    const char* what;
    unsigned answer;  // of the request: 0 granted, 97 refused
    int begins;
    int ends;
    std::vector<std::string> expected;
  };
  // Requests are not counted: a second one after a grant calls nothing, and the first release ends
  // it, so the second release calls nothing either. A refused request leaves no grant behind, so
  // asking again tries anew and there is nothing to release.
  const Case cases[] = {
      {"granted", 0, 1, 1, {"begin 1", "end 1"}},
      {"refused", 97, 1, 1, {"begin 1"}},
      {"asked twice, released twice", 0, 2, 2, {"begin 1", "end 1"}},
      {"released without a request", 0, 0, 1, {}},
      {"refused, asked again", 97, 2, 1, {"begin 1", "begin 1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each granted case ends with a release, so no grant carries over into the next one.
    timer_period::calls.clear();
    timer_period::answer = c.answer;
    setTimerPeriodCalls(timer_period::recordBegin, timer_period::recordEnd);
    for (int i = 0; i < c.begins; ++i) beginTimerPeriod();
    for (int i = 0; i < c.ends; ++i) endTimerPeriod();
    EXPECT_EQ(timer_period::calls, c.expected);
  }
  setTimerPeriodCalls(nullptr, nullptr);
}

}  // namespace rewire_panel_tests
