#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tools/rewire-test-mixer/ReWireStandIn.h"
#include "tools/rewire-test-mixer/ReWireStandInNames.h"
#include "tools/rewire-test-mixer/ReWireTestMixer.h"

namespace rewire_standin_test {

using namespace rwstandin;

// The process id keeps test programs running at the same time apart: process 1234 gets
// rwstandin_tests_1234_drop for "drop".
std::string uniqueName(const char* what) {
  return std::string("rwstandin_tests_") + std::to_string(GetCurrentProcessId()) + "_" + what;
}

std::string tempPath(const char* what) {
  char folder[MAX_PATH] = {};
  GetTempPathA(MAX_PATH, folder);
  // GetTempPathA ends its result with a backslash, so the file name follows directly.
  return std::string(folder) + uniqueName(what);
}

// Changes the variable for the whole process, so the loaded library sees it too, and a child
// process started later inherits it.
void useSession(const char* suffix) {
  SetEnvironmentVariableA(kSessionVariable, uniqueName(suffix).c_str());
}

// A file that cannot be opened gives an empty vector, which the size checks in the tests then
// report.
std::vector<uint8_t> readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Reads a value stored low byte first: 80 BB 00 00 gives 48000. at() throws beyond the end, so a
// short file fails the test instead of reading stray memory.
uint32_t le(const std::vector<uint8_t>& b, size_t at, int bytes) {
  uint32_t v = 0;
  for (int i = 0; i < bytes; ++i) v |= uint32_t(b.at(at + size_t(i))) << (8 * i);
  return v;
}

// The stand-in library's entry points, loaded from its file.
struct LibraryEntries {
  HMODULE module = nullptr;
  RWPOpenImpFn open = nullptr;
  RWPCloseImpFn close = nullptr;
  RWIsReWireMixerAppRunningImpFn mixerRunning = nullptr;
  RWPComConnectImpFn connect = nullptr;
  RWPComCheckConnectionImpFn check = nullptr;
  RWPComDisconnectImpFn disconnect = nullptr;
  RWPComSendImpFn send = nullptr;
  RWPComReadImpFn read = nullptr;
  RWPComBytesAvailableImpFn available = nullptr;
  RWPRegisterDeviceImpFn registerDevice = nullptr;
  RwStandInGetStateFn state = nullptr;
  RwStandInResetFn reset = nullptr;

  // Copies the address by its bytes because each entry has its own function type. A missing export
  // leaves fn null, which load() catches at its end.
  template <typename T>
  void get(T& fn, const char* name) {
    const FARPROC p = GetProcAddress(module, name);
    static_assert(sizeof fn == sizeof p, "function pointers");
    std::memcpy(&fn, &p, sizeof fn);
  }
  bool load() {
    // The module is not freed again, so the pointers stay valid for the life of the test program.
    module = LoadLibraryA(RX_REWIRE_STANDIN_DLL);
    if (!module) return false;
    get(open, "RWPOpenImp");
    get(close, "RWPCloseImp");
    get(mixerRunning, "RWIsReWireMixerAppRunningImp");
    get(connect, "RWPComConnectImp");
    get(check, "RWPComCheckConnectionImp");
    get(disconnect, "RWPComDisconnectImp");
    get(send, "RWPComSendImp");
    get(read, "RWPComReadImp");
    get(available, "RWPComBytesAvailableImp");
    get(registerDevice, "RWPRegisterDeviceImp");
    get(state, "RwStandInGetState");
    get(reset, "RwStandInReset");
    return open && close && mixerRunning && connect && check && disconnect && send && read && available &&
           registerDevice && state && reset;
  }
  // Takes a fresh snapshot on each call; a kept copy does not follow later changes.
  RwStandInState current() const {
    RwStandInState s{};
    state(&s);
    return s;
  }
  // Sends a record that is only a 12-byte header, on channel 0.
  bool sendCode(int32_t handle, int32_t code) const {
    const MessageHeader record{kMagic, code, int32_t(sizeof(MessageHeader))};
    return send(handle, 0, int32_t(sizeof record), &record) == kOk;
  }
  // Waits up to timeoutMs for a whole message and reads it; the read's answer.
  int32_t readWithin(int32_t handle, void* buffer, int32_t capacity, int32_t* received, DWORD timeoutMs) const {
    const DWORD begin = GetTickCount();
    for (;;) {
      int32_t bytes = 0;
      if (available(handle, 0, &bytes) != kOk) return kFailed;
      // When the time is up it still reads once, so the caller gets the library's own answer,
      // kNothing, and *received is cleared. A timeout of 0 therefore means a single try.
      if (bytes > 0 || GetTickCount() - begin >= timeoutMs) return read(handle, 0, capacity, buffer, received);
      Sleep(1);
    }
  }
};

LibraryEntries& entries() {
  static LibraryEntries instance;
  // Loads once, on the first call. The result is checked on every call, so each test that needs
  // the library reports a failed load.
  static const bool loaded = instance.load();
  EXPECT_TRUE(loaded) << RX_REWIRE_STANDIN_DLL;
  return instance;
}

// Takes channels 0 and 2 of 4, which gives the bits 0x5. The gap at channel 1 shows whether a
// channel that was not taken is left out.
MixerSetup smallSetup(const char* what) {
  MixerSetup setup;
  setup.ipcName = uniqueName(what);
  setup.signature = uniqueName(what) + "Sig";
  setup.channels = 4;
  setup.blockSize = 64;
  setup.sampleRate = 48000.0f;
  std::memset(setup.taken, 0, sizeof setup.taken);
  setBit(setup.taken, 0);
  setBit(setup.taken, 2);
  return setup;
}

// The player's side of the named objects: opens them as the player does and serves blocks
// on a thread, writing 0.25 x (channel + 1) into every channel below the header's count
// (plus 1.0 at each note-on's frame on channel 0) and flagging the channels the mixer takes.
class PlayerSide {
 public:
  // Opens existing objects and creates none, so the mixer must have started first; otherwise
  // opened() is false.
  explicit PlayerSide(const std::string& ipc) {
    headerMap_ = OpenFileMappingA(FILE_MAP_ALL_ACCESS, FALSE, ipc.c_str());
    audioMap_ = OpenFileMappingA(FILE_MAP_ALL_ACCESS, FALSE, (ipc + kAudioBufferSuffix).c_str());
    eventMap_ = OpenFileMappingA(FILE_MAP_ALL_ACCESS, FALSE, (ipc + kEventBufferSuffix).c_str());
    start_ = OpenEventA(SYNCHRONIZE | EVENT_MODIFY_STATE, FALSE, (ipc + kStartSignalSuffix).c_str());
    stop_ = OpenEventA(SYNCHRONIZE | EVENT_MODIFY_STATE, FALSE, (ipc + kStopSignalSuffix).c_str());
    if (headerMap_) header_ = static_cast<BlockHeader*>(MapViewOfFile(headerMap_, FILE_MAP_ALL_ACCESS, 0, 0, 0));
    if (audioMap_) audio_ = static_cast<float*>(MapViewOfFile(audioMap_, FILE_MAP_ALL_ACCESS, 0, 0, 0));
    if (eventMap_) events_ = static_cast<EventRecord*>(MapViewOfFile(eventMap_, FILE_MAP_ALL_ACCESS, 0, 0, 0));
  }
  ~PlayerSide() {
    // The thread uses the views and events, so it has to end before they are released.
    join();
    if (header_) UnmapViewOfFile(header_);
    if (audio_) UnmapViewOfFile(audio_);
    if (events_) UnmapViewOfFile(events_);
    for (HANDLE h : {headerMap_, audioMap_, eventMap_, start_, stop_})
      if (h) CloseHandle(h);
  }
  bool opened() const { return header_ && audio_ && events_ && start_ && stop_; }
  // Starts the thread and returns at once. Call it before the mixer runs its blocks, with as many
  // blocks as the mixer will run.
  void serve(int blocks, int eventCapacity) {
    thread_ = std::thread([this, blocks, eventCapacity] {
      for (int b = 0; b < blocks; ++b) {
        // The limit lets the thread end when the mixer stops sending blocks; without it join()
        // would wait forever.
        if (WaitForSingleObject(start_, 10000) != WAIT_OBJECT_0) return;
        const int channels = header_->channelCount;
        const int size = header_->blockSize;
        const int frames = std::min(header_->frames, size);
        for (int c = 0; c < channels; ++c) {
          // Channels lie blockSize floats apart even when a block has fewer frames: with size 64,
          // channel 2 starts at index 128.
          for (int f = 0; f < frames; ++f) audio_[c * size + f] = 0.25f * float(c + 1);
          // Every channel gets samples but only taken ones get their bit, so the mixer's copy of
          // the bits must equal the taken set.
          if (testBit(header_->taken, c)) setBit(header_->written, c);
        }
        // The header may count more events than the buffer holds, such as 3 with a capacity of 2,
        // so the reading stops at the capacity.
        const int count = std::min(header_->eventCount, eventCapacity);
        for (int e = 0; e < count; ++e) {
          seen_.push_back(events_[e]);
          // The mask drops the low four bits, so 0x90 to 0x9F count as note-on. The sample on
          // channel 0 is replaced by 1.0, not added to.
          if ((events_[e].status & 0xF0) == 0x90 && events_[e].frameOffset < frames) audio_[events_[e].frameOffset] = 1.0f;
        }
        ++served_;
        // Comes last: the mixer reads the bits and samples as soon as this signal is set.
        SetEvent(stop_);
      }
    });
  }
  void join() {
    // The check allows a test to join and the destructor to join again.
    if (thread_.joinable()) thread_.join();
  }
  int served() const { return served_; }
  const std::vector<EventRecord>& seen() const { return seen_; }

 private:
  HANDLE headerMap_ = nullptr, audioMap_ = nullptr, eventMap_ = nullptr, start_ = nullptr, stop_ = nullptr;
  BlockHeader* header_ = nullptr;
  float* audio_ = nullptr;
  EventRecord* events_ = nullptr;
  std::thread thread_;
  // Atomic because the test's thread may read it while blocks run. The vector below has no such
  // protection and is read after join().
  std::atomic<int> served_{0};
  std::vector<EventRecord> seen_;
};

// Gives each test a library in its reset state and an idle mixer. The mixer is a member, so it
// stops after TearDown() has closed the library's connections.
class StandInLibrary : public ::testing::Test {
 protected:
  void SetUp() override {
    useSession("library");
    lib_ = &entries();
    ASSERT_NE(lib_->module, nullptr);
    // Also clears what a test outside this fixture may have left in the shared module.
    lib_->reset();
  }
  void TearDown() override {
    if (lib_->module) lib_->reset();
  }
  // Opens the library and connects to the mixer; the handle.
  int32_t openAndConnect(const MixerSetup& setup) {
    // The mixer must be started already, because connecting opens an existing pipe. A failure here
    // is recorded but does not end the test, and the handle is then 0.
    EXPECT_EQ(lib_->open(kOpenVersion), kOk);
    int32_t handle = 0;
    EXPECT_EQ(lib_->connect(setup.signature.c_str(), &handle), kOk);
    EXPECT_TRUE(mixer_.waitForPlayer(2000));
    return handle;
  }
  LibraryEntries* lib_ = nullptr;
  ReWireTestMixer mixer_;
};

TEST(ReWireStandInExports, TheLibraryHasAllFifteenEntryPoints) {
  // Looks the names up directly, since LibraryEntries loads just the entries that the other tests
  // call.
  HMODULE module = entries().module;
  ASSERT_NE(module, nullptr);
  for (const char* name :
       {"RWPOpenImp", "RWPCloseImp", "RWPIsCloseOKImp", "RWIsReWireMixerAppRunningImp", "RWPComConnectImp",
        "RWPComCheckConnectionImp", "RWPComDisconnectImp", "RWPComSendImp", "RWPComReadImp",
        "RWPComBytesAvailableImp", "RWPRegisterDeviceImp", "RWPLoadDeviceImp", "RWPUnloadDeviceImp",
        "RWPComDoesMessageFitImp", "RWPUnregisterDeviceImp"})
    EXPECT_NE(GetProcAddress(module, name), nullptr) << name;
}

TEST_F(StandInLibrary, OpensOnlyWithThePlayersVersionAndCloses) {
  EXPECT_EQ(lib_->open(1), kFailed);
  EXPECT_EQ(lib_->current().open, 0);
  EXPECT_EQ(lib_->open(kOpenVersion), kOk);
  EXPECT_EQ(lib_->current().open, 1);
  lib_->close();
  EXPECT_EQ(lib_->current().open, 0);
  // The refused open is not counted, and closing leaves the count as it was.
  EXPECT_EQ(lib_->current().openCount, 1);
}

TEST_F(StandInLibrary, MixerRunningFollowsTheMixersObjectInItsSession) {
  int32_t running = -1;
  ASSERT_EQ(lib_->mixerRunning(&running), kOk);
  EXPECT_EQ(running, 0);
  ASSERT_TRUE(mixer_.start(smallSetup("running")));
  ASSERT_EQ(lib_->mixerRunning(&running), kOk);
  EXPECT_EQ(running, 1);
  // The library reads the session on each call, so the same running mixer disappears from its view
  // without being touched.
  useSession("elsewhere");
  ASSERT_EQ(lib_->mixerRunning(&running), kOk);
  EXPECT_EQ(running, 0) << "a mixer of another session";
  useSession("library");
  mixer_.stop();
  // This also shows that the earlier queries kept no handle, which would have held the object
  // alive.
  ASSERT_EQ(lib_->mixerRunning(&running), kOk);
  EXPECT_EQ(running, 0);
}

TEST_F(StandInLibrary, RegistersADeviceFileOnceAndRefusesAMissingOne) {
  const std::string device = tempPath("Device.dll");
  { std::ofstream(device.c_str(), std::ios::binary); }  // an empty file registers
  const std::string missing = tempPath("Missing.dll");
  struct Case {
    const std::string* path;
    // The order matters: the same path is accepted once and then reported as known, and the
    // missing file must not raise the count checked below.
    int32_t answer;
  } cases[] = {{&device, kOk}, {&device, kAlreadyRegistered}, {&missing, kFailed}};
  for (const Case& c : cases) EXPECT_EQ(lib_->registerDevice(c.path->c_str()), c.answer) << *c.path;
  EXPECT_EQ(lib_->current().registeredCount, 1);
  EXPECT_EQ(std::string(lib_->current().lastRegistered), device);
  DeleteFileA(device.c_str());
}

TEST_F(StandInLibrary, ConnectFailsWhenClosedOrWithoutMixer) {
  const MixerSetup setup = smallSetup("nomixer");
  // Starts at -1 so that the 0 expected below must have been written by the failed connect.
  int32_t handle = -1;
  EXPECT_EQ(lib_->connect(setup.signature.c_str(), &handle), kFailed) << "library not open";
  ASSERT_EQ(lib_->open(kOpenVersion), kOk);
  EXPECT_EQ(lib_->connect(setup.signature.c_str(), &handle), kFailed) << "no mixer";
  EXPECT_EQ(handle, 0);
  // Handle 0 belongs to no slot, so using it after a failed connect gives an answer and reaches no
  // pipe.
  EXPECT_EQ(lib_->check(handle), kNotConnected);
  const MessageHeader record{kMagic, kRequestInfo, 12};
  EXPECT_EQ(lib_->send(handle, 0, 12, &record), kNotConnected);
}

TEST_F(StandInLibrary, ExchangesRecordsBothWays) {
  const MixerSetup setup = smallSetup("exchange");
  ASSERT_TRUE(mixer_.start(setup));
  const int32_t handle = openAndConnect(setup);
  EXPECT_EQ(lib_->check(handle), kConnected);

  // The request has to be in the pipe first, because the mixer sends its audio info only after
  // reading it.
  ASSERT_TRUE(lib_->sendCode(handle, kRequestInfo));
  ASSERT_TRUE(mixer_.answerInfoRequest(5000));
  uint8_t buffer[256] = {};
  int32_t received = 0;
  ASSERT_EQ(lib_->readWithin(handle, buffer, sizeof buffer, &received, 5000), kOk);
  // The 12-byte header, then 4 bytes of block size and 4 of sample rate.
  ASSERT_EQ(received, 20);
  AudioInfoMessage info{};
  std::memcpy(&info, buffer, sizeof info);
  EXPECT_EQ(info.header.magic, kMagic);
  EXPECT_EQ(info.header.code, kAudioInfo);
  EXPECT_EQ(info.header.size, 20);
  EXPECT_EQ(info.blockSize, 64);
  EXPECT_EQ(info.sampleRate, 48000.0f);
  // The magic is stored low byte first, so this fixes its byte order as well as its value.
  EXPECT_EQ(std::memcmp(buffer, "gsMR", 4), 0) << "the magic's bytes in memory";

  ASSERT_TRUE(lib_->sendCode(handle, kPlayerReady));
  EXPECT_TRUE(mixer_.waitForCode(kPlayerReady, 5000));
  ASSERT_TRUE(mixer_.sendQuit());
  ASSERT_EQ(lib_->readWithin(handle, buffer, sizeof buffer, &received, 5000), kOk);
  ASSERT_EQ(received, 12);
  MessageHeader quit{};
  std::memcpy(&quit, buffer, sizeof quit);
  EXPECT_EQ(quit.code, kQuit);
  // The two records sent by the mixer have been read, so an open connection answers kNothing with
  // a length of 0.
  EXPECT_EQ(lib_->read(handle, 0, sizeof buffer, buffer, &received), kNothing);
  EXPECT_EQ(received, 0);

  const RwStandInState state = lib_->current();
  // Two each way: the player sent the info request and the ready code and read the audio info and
  // the quit.
  EXPECT_EQ(state.sent, 2);
  EXPECT_EQ(state.received, 2);
  EXPECT_EQ(state.connections, 1);
  EXPECT_EQ(mixer_.received(), (std::vector<int32_t>{kRequestInfo, kPlayerReady}));
}

TEST_F(StandInLibrary, ReadDropsAMessageLargerThanTheBufferAndGoesOn) {
  const MixerSetup setup = smallSetup("drop");
  ASSERT_TRUE(mixer_.start(setup));
  const int32_t handle = openAndConnect(setup);
  // A 100-byte record cannot fit the 16-byte buffer below, while the 12-byte quit behind it can.
  std::vector<uint8_t> big(100, 0xAB);
  ASSERT_TRUE(mixer_.sendRaw(big.data(), int32_t(big.size())));
  ASSERT_TRUE(mixer_.sendQuit());
  uint8_t buffer[16] = {};
  int32_t received = -1;
  EXPECT_EQ(lib_->readWithin(handle, buffer, sizeof buffer, &received, 5000), kMessageDropped);
  EXPECT_EQ(received, 0);
  // The dropped record was taken out of the pipe whole, so this read starts exactly at the head of
  // the next one.
  ASSERT_EQ(lib_->readWithin(handle, buffer, sizeof buffer, &received, 5000), kOk);
  EXPECT_EQ(received, 12);
}

TEST_F(StandInLibrary, AStoppedMixerLeavesTheConnectionGone) {
  const MixerSetup setup = smallSetup("gone");
  ASSERT_TRUE(mixer_.start(setup));
  const int32_t handle = openAndConnect(setup);
  mixer_.stop();
  // The slot is still in use, so the answer is gone and not kNotConnected. That changes only when
  // the player disconnects.
  EXPECT_EQ(lib_->check(handle), kConnectionGone);
  const MessageHeader record{kMagic, kPlayerKill, 12};
  EXPECT_EQ(lib_->send(handle, 0, 12, &record), kConnectionGone);
  EXPECT_EQ(lib_->disconnect(handle), kOk);
  EXPECT_EQ(lib_->check(handle), kNotConnected);
  EXPECT_EQ(lib_->current().connections, 0);
}

TEST(ReWireTestMixerObjects, ASecondMixerWithTheSameNamesIsRefused) {
  useSession("objects");
  ReWireTestMixer first, second;
  const MixerSetup setup = smallSetup("twice");
  ASSERT_TRUE(first.start(setup));
  // The header mapping's name is taken, so the second mixer gives up at its first object. Its
  // cleanup has no handle to the first mixer's objects.
  EXPECT_FALSE(second.start(setup));
  EXPECT_FALSE(second.started());
  first.stop();
  // A named object disappears with its last handle, so this also shows that stop() closed them.
  EXPECT_TRUE(second.start(setup)) << "the names are free again";
}

TEST(ReWireTestMixerObjects, ABlockWithoutPlayerTimesOut) {
  useSession("objects");
  ReWireTestMixer mixer;
  ASSERT_TRUE(mixer.start(smallSetup("timeout")));
  MixerBlock block;
  block.frames = 64;
  // Nothing sets the stop signal, so the wait runs out after 50 ms and the block must leave no
  // trace in the count or the recording.
  EXPECT_FALSE(mixer.runBlock(block, 50));
  EXPECT_EQ(mixer.blocksRun(), 0);
  EXPECT_TRUE(mixer.recording().empty());
}

TEST(ReWireTestMixerObjects, RunsBlocksWithAPlayerAndRecordsTheTakenChannels) {
  useSession("objects");
  ReWireTestMixer mixer;
  MixerSetup setup = smallSetup("blocks");
  // One fewer than the three events sent below, to reach the limit of the buffer.
  setup.eventCapacity = 2;
  ASSERT_TRUE(mixer.start(setup));
  // Opened after start(), because the named objects do not exist before it.
  PlayerSide player(setup.ipcName);
  ASSERT_TRUE(player.opened());
  player.serve(2, setup.eventCapacity);

  MixerBlock block;
  block.frames = 32;
  block.songPosition = 30720;
  block.tempo = 120000;
  block.events = {{5, 0x13, 0x90, 36, 100}, {7, 1, 0x80, 36, 0}, {9, 2, 0x90, 38, 90}};
  ASSERT_TRUE(mixer.runBlock(block, 5000));
  EXPECT_EQ(mixer.header()->eventCount, 3) << "the count says every event";
  EXPECT_EQ(mixer.header()->songPosition, 30720);
  EXPECT_EQ(mixer.header()->tempo, 120000u);
  EXPECT_EQ(mixer.lastWritten()[0], 0x5u) << "channels 0 and 2 taken";
  // The second block has no note, so frame 5 of that block, frame 37 of the recording, must be
  // back at the plain level.
  block.events.clear();
  ASSERT_TRUE(mixer.runBlock(block, 5000));
  // Seen events are filled by the thread, so they may be compared only after it has ended.
  player.join();
  EXPECT_EQ(player.served(), 2);
  EXPECT_EQ(mixer.blocksRun(), 2);

  ASSERT_EQ(player.seen().size(), 2u) << "events beyond the buffer are not stored";
  struct Expected {
    int32_t frame;
    uint8_t channel, status, data1, data2;
  } expected[] = {{5, 0x13, 0x90, 36, 100}, {7, 1, 0x80, 36, 0}};
  for (size_t i = 0; i < 2; ++i) {
    const EventRecord& r = player.seen()[i];
    EXPECT_EQ(r.frameOffset, expected[i].frame);
    EXPECT_EQ(r.channel, expected[i].channel);
    EXPECT_EQ(r.status, expected[i].status);
    EXPECT_EQ(r.data1, expected[i].data1);
    EXPECT_EQ(r.data2, expected[i].data2);
  }

  // Two taken channels, 32 frames a block, the note at frame 5 of the first block.
  ASSERT_EQ(mixer.recordedChannels(), 2);
  const std::vector<int16_t>& rec = mixer.recording();
  // Two blocks of 32 frames with 2 channels make 128 samples, although the block size is 64: only
  // the frames of the block are recorded.
  ASSERT_EQ(rec.size(), size_t(2 * 32 * 2));
  // 0.25 x 32767 rounds to 8192 and 0.75 x 32767 to 24575, the levels written to channels 0 and 2.
  const int16_t quarter = int16_t(std::lround(0.25 * 32767)), threeQuarters = int16_t(std::lround(0.75 * 32767));
  for (size_t f = 0; f < 64; ++f) {
    EXPECT_EQ(rec[2 * f], f == 5 ? 32767 : quarter) << "frame " << f;
    EXPECT_EQ(rec[2 * f + 1], threeQuarters) << "frame " << f;
  }

  const std::string wav = tempPath("blocks.wav");
  ASSERT_TRUE(mixer.writeWav(wav));
  const std::vector<uint8_t> bytes = readFile(wav);
  ASSERT_EQ(bytes.size(), 44u + rec.size() * 2);
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "RIFF");
  // The offsets are those of a 44-byte header: channels at 22, rate at 24, bits per sample at 34
  // and data size at 40.
  EXPECT_EQ(le(bytes, 22, 2), 2u);
  EXPECT_EQ(le(bytes, 24, 4), 48000u);
  EXPECT_EQ(le(bytes, 34, 2), 16u);
  EXPECT_EQ(le(bytes, 40, 4), uint32_t(rec.size() * 2));
  // Frame 5 starts 5 x 2 channels x 2 bytes = 20 bytes into the data. The next check reads 2 bytes
  // in, the second channel of frame 0.
  EXPECT_EQ(int16_t(le(bytes, 44 + 2 * 5 * 2, 2)), 32767);
  EXPECT_EQ(int16_t(le(bytes, 44 + 2, 2)), threeQuarters);
  DeleteFileA(wav.c_str());
}

// The mixer program with this test in the player's part: it answers 'rInf', runs three blocks
// with a note in the second, sends 'quit', takes 'pKil' and ends with 0.
TEST(ReWireTestMixerProgram, PlaysBlocksSendsQuitAndLogsTheKill) {
  // Set before the program starts, so that it inherits the session and uses the same pipe name as
  // the library here.
  useSession("program");
  LibraryEntries& lib = entries();
  ASSERT_NE(lib.module, nullptr);
  lib.reset();
  const std::string ipc = uniqueName("prog"), signature = uniqueName("progSig");
  const std::string wav = tempPath("program.wav"), log = tempPath("program.log");
  // Two channels of 64 frames, both taken, for three blocks. The paths are quoted because the
  // temporary folder may contain spaces.
  std::string command = std::string("\"") + RX_REWIRE_MIXER_EXE + "\" --ipc " + ipc + " --signature " + signature +
                        " --channels 2 --block 64 --rate 48000 --take 0-1 --blocks 3 --note 1:10:36:100 --quit" +
                        " --connect-timeout-ms 20000 --block-timeout-ms 10000 --wav \"" + wav + "\" --log \"" +
                        log + "\"";
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  // The command line parameter is not const, so the string's own buffer is passed.
  ASSERT_TRUE(CreateProcessA(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process));

  ASSERT_EQ(lib.open(kOpenVersion), kOk);
  int32_t handle = 0;
  // The program needs some time to create its pipe, so connecting is tried again every 20 ms for
  // up to 20 seconds.
  const DWORD begin = GetTickCount();
  while (lib.connect(signature.c_str(), &handle) != kOk && GetTickCount() - begin < 20000) Sleep(20);
  ASSERT_NE(handle, 0) << "the mixer's pipe";
  // The mixer creates its pipe after the mappings and signals, so once the connection stands they
  // can be opened.
  PlayerSide player(ipc);
  ASSERT_TRUE(player.opened());
  // The thread has to be waiting before the ready code below lets the blocks begin. The capacity
  // is the default of MixerSetup.
  player.serve(3, 4096);

  ASSERT_TRUE(lib.sendCode(handle, kRequestInfo));
  uint8_t buffer[64] = {};
  int32_t received = 0;
  ASSERT_EQ(lib.readWithin(handle, buffer, sizeof buffer, &received, 20000), kOk);
  ASSERT_EQ(received, 20);
  ASSERT_TRUE(lib.sendCode(handle, kPlayerReady));
  // The quit arrives after the three blocks, so this wait covers their running time too.
  ASSERT_EQ(lib.readWithin(handle, buffer, sizeof buffer, &received, 20000), kOk);
  MessageHeader quit{};
  std::memcpy(&quit, buffer, sizeof quit);
  EXPECT_EQ(quit.code, kQuit);
  ASSERT_TRUE(lib.sendCode(handle, kPlayerKill));

  ASSERT_EQ(WaitForSingleObject(process.hProcess, 20000), WAIT_OBJECT_0);
  // Starts at a value other than 0, so a failed query cannot pass for a successful end.
  DWORD code = 99;
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hProcess);
  CloseHandle(process.hThread);
  lib.reset();
  // Waits for the thread before its count is read; it ends after the third block or when a wait
  // runs out.
  player.join();
  EXPECT_EQ(code, 0u);
  EXPECT_EQ(player.served(), 3);

  const std::vector<uint8_t> text = readFile(log);
  const std::string logText(text.begin(), text.end());
  // Both channels are taken and flagged, which gives bits 0 and 1, or 00000003.
  for (const char* line : {"received rInf", "received pRdy", "block 0 written 00000003", "block 2 written 00000003",
                           "quit sent", "received pKil", "exit 0"})
    EXPECT_NE(logText.find(line), std::string::npos) << line << "\n" << logText;

  const std::vector<uint8_t> bytes = readFile(wav);
  // Three blocks of 64 frames, 2 channels and 2 bytes make 768 bytes after the header, 812 in all.
  ASSERT_EQ(bytes.size(), 44u + 3 * 64 * 2 * 2);
  EXPECT_EQ(le(bytes, 22, 2), 2u);
  // A step of 4 bytes picks channel 0 of each frame. The note lies in block 1, counted from 0, at
  // frame 10, so it is frame 74 of the file.
  for (size_t f = 0; f < 3 * 64; ++f)
    EXPECT_EQ(int16_t(le(bytes, 44 + f * 4, 2)), f == 64 + 10 ? 32767 : int16_t(std::lround(0.25 * 32767)))
        << "frame " << f;
  DeleteFileA(wav.c_str());
  DeleteFileA(log.c_str());
}

}  // namespace rewire_standin_test
