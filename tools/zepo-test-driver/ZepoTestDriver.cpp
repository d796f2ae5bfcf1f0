// A ZEPO driver of the project's own for tests: any class id it is asked for gives one driver
// object; tests steer it through the exports of ZepoTestDriver.h.
#include "tools/zepo-test-driver/ZepoTestDriver.h"

#include <windows.h>
#include <objbase.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "player/ZepoInterface.h"
#include "tools/test-clock/TestClock.h"

namespace {

// Read at the moment of use, so most changes reach a running driver. Sample type 18 means
// little-endian 32-bit integers to sample16: it is not below 16, and 18 & 15 is 2.
ZepoTestSetup gSetup = {0, 2, 64, 48000.0, 1, 0, 1, 0, 0, {18, 18, 18, 18, 18, 18, 18, 18}, 0};
std::atomic<int32_t> gInstances{0};
std::atomic<int32_t> gServerLocks{0};
class TestDriver;
// The driver made last, which the exports act on; null when that one is gone, even if an older one
// still lives.
TestDriver* gCurrent = nullptr;
// Size of the outputs_ table, and the limit for the channel counts read from the set-up file.
constexpr int32_t kMaxOutputs = 128;

// ---- the set-up file

int32_t clampSetting(long value, long low, long high) {
  return int32_t(value < low ? low : value > high ? high : value);
}

// The wav file's path from the last set-up file (empty: no recording).
std::string gWavPath;

// Reads the file the environment names into gSetup and gWavPath; at most 256 lines of 1 KiB.
void readSetupFile() {
  char path[MAX_PATH];
  const DWORD length = GetEnvironmentVariableA(ZEPO_TEST_SETUP_VARIABLE, path, MAX_PATH);
  // 0 means that the variable is not set or is empty, and a length of MAX_PATH or more that the
  // path did not fit. Either way the settings stay as they are, as do those the file does not
  // mention.
  if (length == 0 || length >= MAX_PATH) return;
  FILE* file = std::fopen(path, "rb");
  if (!file) return;
  char line[1024];
  for (int lines = 0; lines < 256 && std::fgets(line, sizeof line, file); ++lines) {
    char key[32] = {};
    int used = 0;
    // %n stores where the value starts and is not counted in the result. For "outputs 8" and a
    // line end, used is 8 and value starts at the digit; the loop below then trims the line end
    // and trailing blanks.
    if (std::sscanf(line, "%31s %n", key, &used) < 1) continue;
    char* value = line + used;
    for (size_t n = std::strlen(value); n > 0 && (value[n - 1] == '\n' || value[n - 1] == '\r' || value[n - 1] == ' ');)
      value[--n] = 0;
    const long number = std::strtol(value, nullptr, 10);
    const std::string k = key;
    if (k == "inputs") gSetup.inputs = clampSetting(number, 0, kMaxOutputs);
    else if (k == "outputs") gSetup.outputs = clampSetting(number, 0, kMaxOutputs);
    else if (k == "blockSize") gSetup.blockSize = clampSetting(number, 16, 4096);
    else if (k == "initSucceeds") gSetup.initSucceeds = number != 0 ? 1 : 0;
    else if (k == "startFails") gSetup.startFails = number != 0 ? 1 : 0;
    else if (k == "outputReady") gSetup.outputReady = number != 0 ? -1 : 0;
    else if (k == "directProcess") gSetup.directProcess = number != 0 ? 1 : 0;
    else if (k == "useTimeInfo") gSetup.useTimeInfo = number != 0 ? 1 : 0;
    else if (k == "periodMs") gSetup.periodMs = clampSetting(number, 0, 1000);
    else if (k == "sampleRate") {
      const double rate = std::strtod(value, nullptr);
      // A rate outside the range becomes 0, and the wav header then takes the rate the host has
      // set.
      gSetup.sampleRate = rate >= 8000.0 && rate <= 768000.0 ? rate : 0.0;
    } else if (k == "sampleTypes") {
      char* next = value;
      for (int32_t i = 0; i < 8; ++i) {
        char* end = next;
        const long type = std::strtol(next, &end, 10);
        // No further number: the rest of the list repeats the last one, so "16 18" gives 16 once
        // and 18 seven times. An empty list repeats the first type already set.
        if (end == next) {
          if (i > 0) gSetup.sampleTypes[i] = gSetup.sampleTypes[i - 1];
          continue;
        }
        gSetup.sampleTypes[i] = clampSetting(type, 0, 31);
        next = end;
      }
    } else if (k == "wav") {
      gWavPath = value;
    }
  }
  std::fclose(file);
}

// ---- the record of every block the host wrote

// One driver sample of the type as 16 bits.
int16_t sample16(const uint8_t* p, int32_t type) {
  // Types below 16 have their most significant byte first, those from 16 on their least; the low
  // four bits give the format.
  const bool big = type < 16;
  const int32_t code = type & 15;
  if (code == 3) {  // float
    uint8_t b[4];
    for (int i = 0; i < 4; ++i) b[i] = big ? p[3 - i] : p[i];
    float f;
    std::memcpy(&f, b, 4);
    // NaN passes both comparisons of the clipping below, and lround has no defined result for it.
    if (std::isnan(f)) return 0;
    const float clipped = f > 1.0f ? 1.0f : f < -1.0f ? -1.0f : f;
    return int16_t(std::lround(double(clipped) * 32767.0));
  }
  // The bytes are put together from the most significant down, whichever end comes first in
  // memory.
  const int32_t bytes = code == 0 ? 2 : code == 1 ? 3 : 4;
  uint32_t raw = 0;
  for (int32_t i = 0; i < bytes; ++i) raw = (raw << 8) | (big ? p[i] : p[bytes - 1 - i]);
  // Shifting up and back down extends the sign of shorter samples: the 24-bit 0xFFFFFE becomes
  // 0xFFFFFE00 and then -2.
  const int32_t value = int32_t(raw << (32 - 8 * bytes)) >> (32 - 8 * bytes);
  // The significant bits of the container.
  const int32_t bits = code == 0 ? 16 : code == 1 ? 24 : code == 2 ? 32 : code == 8 ? 16
                     : code == 9 ? 18 : code == 10 ? 20 : code == 11 ? 24 : 0;
  if (bits == 0) return 0;
  // Keeps the top 16 of the significant bits: 131071 in 18 bits gives 32767. A value beyond its
  // significant bits is limited, so 40000 in format 8 also gives 32767.
  const int32_t shifted = value >> (bits - 16);
  return int16_t(shifted > 32767 ? 32767 : shifted < -32768 ? -32768 : shifted);
}

// Must agree with the byte counts in sample16, and must not exceed the 4 bytes a frame gets in
// createBuffers.
int32_t sampleBytes(int32_t type) {
  const int32_t code = type & 15;
  return code == 0 ? 2 : code == 1 ? 3 : 4;
}

// One file per path: a driver made again with the same path goes on writing where the last
// one stopped; a new path starts a new file.
class WavRecorder {
 public:
  ~WavRecorder() { suspend(); }
  // Closes the file while no driver runs (it stays whole).
  void suspend() {
    // Blocks may be written from the driver's thread or from the thread that calls outputReady, so
    // the file is only touched under the lock.
    AcquireSRWLockExclusive(&lock_);
    if (file_) std::fclose(file_);
    file_ = nullptr;
    ReleaseSRWLockExclusive(&lock_);
  }
  // Appends frames of every output; channels without buffers are silent. The header's sizes
  // are kept current, so the file is whole after each block.
  void write(const std::string& path, void* (*outputs)[2], int32_t half, int32_t frames,
             double rate) {
    AcquireSRWLockExclusive(&lock_);
    if (path != path_) {
      if (file_) std::fclose(file_);
      file_ = nullptr;
      open(path, rate);
    } else if (!file_) {
      // "r+b" keeps what was recorded and still lets the header be rewritten: "wb" would empty the
      // file, and "ab" would put the new sizes at its end. dataBytes_ goes on from its old value.
      file_ = std::fopen(path.c_str(), "r+b");
      if (file_) std::fseek(file_, 0, SEEK_END);
    }
    if (file_ && frames > 0) {
      // Starts as silence, so a channel skipped below for want of a buffer stays at zero.
      frame_.assign(size_t(frames) * size_t(channels_), 0);
      for (int32_t ch = 0; ch < channels_; ++ch) {
        const auto* p = static_cast<const uint8_t*>(outputs[ch][half]);
        if (!p) continue;
        // The list holds eight types; channels from 8 on use the last one, as getChannelInfo tells
        // the host.
        const int32_t type = gSetup.sampleTypes[ch < 8 ? ch : 7];
        const int32_t step = sampleBytes(type);
        // Samples are interleaved: with 2 channels, frame 3 of channel 1 goes to index 3 * 2 + 1 =
        // 7.
        for (int32_t f = 0; f < frames; ++f)
          frame_[size_t(f) * size_t(channels_) + size_t(ch)] = sample16(p + size_t(f) * size_t(step), type);
      }
      std::fwrite(frame_.data(), sizeof(int16_t), frame_.size(), file_);
      dataBytes_ += uint32_t(frame_.size() * sizeof(int16_t));
      putSizes();
    }
    ReleaseSRWLockExclusive(&lock_);
  }

 private:
  void put32(long at, uint32_t v) {
    const uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    std::fseek(file_, at, SEEK_SET);
    std::fwrite(b, 1, 4, file_);
  }
  void open(const std::string& path, double rate) {
    path_ = path;
    if (path.empty()) return;
    file_ = std::fopen(path.c_str(), "wb");
    if (!file_) return;
    // Fixed for the life of the file, since the header states it and each frame is laid out by it;
    // a later change of the outputs setting does not alter it.
    channels_ = clampSetting(gSetup.outputs, 1, kMaxOutputs);
    dataBytes_ = 0;
    const uint32_t hz = uint32_t(rate > 0.0 ? rate : 44100.0);
    // Bytes per frame at 16 bits a sample: 2 channels give 4, and at 48000 Hz that makes 192000
    // bytes a second.
    const uint32_t align = uint32_t(channels_) * 2;
    uint8_t header[44] = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ',
                          16, 0, 0, 0, 1, 0, uint8_t(channels_), uint8_t(channels_ >> 8)};
    const uint32_t fields[] = {hz, hz * align};
    std::memcpy(header + 24, &fields[0], 4);
    std::memcpy(header + 28, &fields[1], 4);
    header[32] = uint8_t(align);
    header[33] = uint8_t(align >> 8);
    header[34] = 16;
    std::memcpy(header + 36, "data", 4);
    std::fwrite(header, 1, sizeof header, file_);
    putSizes();
  }
  void putSizes() {
    // The RIFF size leaves out its own first 8 bytes, so the 44-byte header counts as 36.
    put32(4, 36 + dataBytes_);
    put32(40, dataBytes_);
    // put32 leaves the position inside the header; without this seek the next block would
    // overwrite the start of the data.
    std::fseek(file_, 0, SEEK_END);
    std::fflush(file_);
  }

  SRWLOCK lock_ = SRWLOCK_INIT;
  FILE* file_ = nullptr;
  std::string path_;
  int32_t channels_ = 0;
  uint32_t dataBytes_ = 0;
  std::vector<int16_t> frame_;
};
WavRecorder gWav;

// The host is called from the driver's own thread: loop() wakes for a request or when the period
// runs out, and hands over the two buffer halves in turn. A half is recorded only once it counts
// as written, which is at the host's outputReady call or at the next switch, depending on the
// setting; pending_ holds it until then.
class TestDriver final : public ZepoDriver {
 public:
  TestDriver() {
    ++gInstances;
    gCurrent = this;
    requests_ = CreateSemaphoreA(nullptr, 0, 0x7FFFFFFF, nullptr);
    done_ = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  }
  ~TestDriver() {
    // The thread waits on requests_ and signals done_, so it must have ended before the handles
    // are closed.
    stop();
    CloseHandle(requests_);
    CloseHandle(done_);
    if (gCurrent == this) gCurrent = nullptr;
    --gInstances;
  }

  long ZEPO_CALL QueryInterface(const void*, void** object) override {
    *object = this;
    AddRef();
    return S_OK;
  }
  unsigned long ZEPO_CALL AddRef() override { return ULONG(++refs_); }
  unsigned long ZEPO_CALL Release() override {
    const long n = --refs_;
    if (n == 0) delete this;
    return ULONG(n);
  }
  int32_t ZEPO_CALL init(void*) override { return gSetup.initSucceeds; }
  void ZEPO_CALL getDriverName(char* name) override { std::strcpy(name, "Zepo Test"); }
  int32_t ZEPO_CALL getDriverVersion() override { return 3; }
  void ZEPO_CALL getErrorMessage(char* message) override { std::strcpy(message, "Test init failed"); }
  ZepoResult ZEPO_CALL start() override {
    if (gSetup.startFails) return -1;
    if (thread_) return 0;
    // Set before the thread exists, because loop() ends at its first wake-up if it finds this
    // false.
    running_ = true;
    thread_ = CreateThread(nullptr, 0, &TestDriver::threadProc, this, 0, nullptr);
    return thread_ ? 0 : -1;
  }
  ZepoResult ZEPO_CALL stop() override {
    if (!thread_) return 0;
    running_ = false;
    // Wakes a thread that may be waiting without limit; it sees running_ false right after the
    // wait and leaves without another block.
    ReleaseSemaphore(requests_, 1, nullptr);
    WaitForSingleObject(thread_, INFINITE);
    CloseHandle(thread_);
    thread_ = nullptr;
    // No further switch will come to record the last block, so it is done here, after the thread
    // has ended.
    if (gSetup.outputReady != 0) recordPending();
    pending_.store(-1);
    gWav.suspend();
    return 0;
  }
  ZepoResult ZEPO_CALL getChannels(int32_t* inputs, int32_t* outputs) override {
    *inputs = gSetup.inputs;
    *outputs = gSetup.outputs;
    return 0;
  }
  ZepoResult ZEPO_CALL unused7(int32_t*, int32_t*) override { return -1; }
  ZepoResult ZEPO_CALL getBufferSize(int32_t* minimum, int32_t* maximum, int32_t* preferred,
                                     int32_t* granularity) override {
    *minimum = 16, *maximum = 4096, *preferred = gSetup.blockSize, *granularity = 16;
    return 0;
  }
  ZepoResult ZEPO_CALL unused9(double) override { return -1; }
  ZepoResult ZEPO_CALL getSampleRate(double* rate) override {
    *rate = rate_;
    return 0;
  }
  ZepoResult ZEPO_CALL setSampleRate(double rate) override {
    // Only remembered: getSampleRate goes on reporting rate_, and this value serves the wav header
    // when rate_ is 0.
    setRate_ = rate;
    return 0;
  }
  ZepoResult ZEPO_CALL unused12(void*, int32_t*) override { return -1; }
  ZepoResult ZEPO_CALL unused13(int32_t) override { return -1; }
  ZepoResult ZEPO_CALL getSamplePosition(ZepoWide* position, ZepoWide* stamp) override {
    // Starts at 2^32 so that the upper half is in use from the beginning: after 3 switches of 64
    // frames the position is 1 in the upper word and 192 in the lower.
    const uint64_t p = uint64_t(switches_.load()) * uint64_t(gSetup.blockSize) + (1ull << 32);
    *position = {uint32_t(p >> 32), uint32_t(p)};
    *stamp = {0, 1000};
    return 0;
  }
  ZepoResult ZEPO_CALL getChannelInfo(ZepoChannelInfo* info) override {
    if (info->channel < 0 || info->channel >= (info->isInput ? gSetup.inputs : gSetup.outputs))
      return -1;
    info->isActive = 0;
    info->channelGroup = 0;
    info->sampleType = gSetup.sampleTypes[info->channel < 8 ? info->channel : 7];
    std::strcpy(info->name, info->isInput ? "In" : "Out");
    info->name[3] = char('0' + info->channel % 10);
    info->name[4] = 0;
    return 0;
  }
  ZepoResult ZEPO_CALL createBuffers(ZepoBufferInfo* infos, int32_t count, int32_t blockSize,
                                     ZepoCallbacks* callbacks) override {
    // Buffers from an earlier call are dropped first, so pointers handed out then are no longer
    // valid.
    disposeBuffers();
    callbacks_ = callbacks;
    blockSize_ = blockSize;
    for (int32_t i = 0; i < count; ++i) {
      const int32_t limit = infos[i].isInput ? gSetup.inputs : gSetup.outputs;
      if (infos[i].channel < 0 || infos[i].channel >= limit) return -2;  // no such channel
      if (i < 16) lastChannels_[i] = infos[i].channel;
      for (int half = 0; half < 2; ++half) {
        // Four bytes a frame hold the largest sample type. The 0xEE filling shows which parts the
        // host has not written.
        memory_.emplace_back(size_t(blockSize) * 4, uint8_t(0xEE));
        // The pointer stays valid while memory_ grows, because moving the inner vectors does not
        // move their contents.
        infos[i].buffers[half] = memory_.back().data();
        if (!infos[i].isInput && infos[i].channel < kMaxOutputs) outputs_[infos[i].channel][half] = memory_.back().data();
      }
    }
    created_ = count;
    return 0;
  }
  ZepoResult ZEPO_CALL disposeBuffers() override {
    memory_.clear();
    std::memset(outputs_, 0, sizeof outputs_);
    created_ = -1;
    return 0;
  }
  ZepoResult ZEPO_CALL controlPanel() override { return 0; }
  ZepoResult ZEPO_CALL unused19(int32_t, void*) override { return -1; }
  ZepoResult ZEPO_CALL outputReady() override {
    ++outputReadyCalls_;
    // With the setting at 0 the host's call itself marks the block as written, so it is recorded
    // at once on the calling thread.
    if (gSetup.outputReady == 0) recordPending();
    return gSetup.outputReady;
  }

  void state(ZepoTestState* s) const {
    s->started = thread_ != nullptr;
    s->buffersCreated = created_;
    s->switches = switches_.load();
    s->outputReadyCalls = outputReadyCalls_.load();
    s->hostBlockSize = blockSize_;
    std::memcpy(s->lastChannels, lastChannels_, sizeof lastChannels_);
  }
  void runSwitches(int32_t count) {
    ReleaseSemaphore(requests_, count, nullptr);
    for (int32_t i = 0; i < count; ++i) WaitForSingleObject(done_, INFINITE);
  }
  ZepoCallbacks* callbacks() const { return callbacks_; }
  const void* buffer(int32_t channel, int32_t half) const {
    return channel >= 0 && channel < kMaxOutputs && half >= 0 && half < 2 ? outputs_[channel][half] : nullptr;
  }
  // Copied when the driver is made; zepoTestConfigure has to update it separately.
  double rate_ = gSetup.sampleRate;
  double setRate_ = 0.0;

 private:
  static DWORD WINAPI threadProc(void* self) {
    static_cast<TestDriver*>(self)->loop();
    return 0;
  }
  void loop() {
    int32_t half = 0;
    for (;;) {
      // Without a period only requests cause a switch. With 10, a switch follows a request or 10
      // ms without one, whichever comes first.
      const DWORD wait = gSetup.periodMs > 0 ? DWORD(gSetup.periodMs) : INFINITE;
      const bool requested = WaitForSingleObject(requests_, wait) == WAIT_OBJECT_0;
      if (!running_) break;
      // Logged before the host is called, so the time does not include the host's work.
      logBlock();
      // Without output-ready calls a block counts as written at the next switch.
      if (gSetup.outputReady != 0) recordPending();
      // Stored before the callback, since the host may call outputReady from inside it; the
      // previous half has to be recorded before it is replaced here.
      pending_.store(half);
      if (callbacks_) {
        if (gSetup.useTimeInfo) {
          ZepoTimeRecord record;
          std::memset(&record, 0, sizeof record);
          record.samplePosition = {0, uint32_t(switches_.load() * blockSize_)};
          record.timeStamp = {1, 2};
          callbacks_->bufferSwitchTimeInfo(&record, half, gSetup.directProcess);
        } else {
          callbacks_->bufferSwitch(half, gSetup.directProcess);
        }
      }
      ++switches_;
      half ^= 1;
      // A switch caused by the period running out has nobody waiting for it and signals nothing.
      if (requested) SetEvent(done_);
    }
  }

  // "block <microseconds> <frames>" for each switch, on the stand-ins' one clock.
  void logBlock() const {
    static test_clock::LineLog blockLog("RX_ZEPO_TEST_BLOCK_LOG");
    if (!blockLog.enabled()) return;
    char line[64];
    std::snprintf(line, sizeof line, "block %lld %d", static_cast<long long>(test_clock::nowMicroseconds()),
                  int(blockSize_));
    blockLog.write(line);
  }

  std::atomic<long> refs_{1};
  HANDLE requests_;
  HANDLE done_;
  HANDLE thread_ = nullptr;
  std::atomic<bool> running_{false};
  ZepoCallbacks* callbacks_ = nullptr;
  int32_t blockSize_ = 0;
  int32_t created_ = -1;
  int32_t lastChannels_[16] = {};
  std::atomic<int32_t> switches_{0};
  std::atomic<int32_t> outputReadyCalls_{0};
  std::vector<std::vector<uint8_t>> memory_;
  // Points into memory_, so both are cleared together; null for a channel without a buffer.
  void* outputs_[kMaxOutputs][2] = {};
  std::atomic<int32_t> pending_{-1};  // the half of the last switch, until recorded

  void recordPending() {
    // Takes the half and clears it in one step, so a block is recorded once even if two threads
    // get here together.
    const int32_t half = pending_.exchange(-1);
    if (half < 0 || gWavPath.empty()) return;
    gWav.write(gWavPath, outputs_, half, blockSize_, rate_ > 0.0 ? rate_ : setRate_);
  }
};

// One static object serves every request and is never freed, so the reference counts are fixed
// numbers.
class Factory : public IClassFactory {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** object) override {
    *object = this;
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID, void** object) override {
    if (outer) return CLASS_E_NOAGGREGATION;
    gWavPath.clear();  // recording only while a set-up file names it
    // Read before the driver is made, because its rate_ is taken from gSetup during construction.
    readSetupFile();
    *object = static_cast<ZepoDriver*>(new TestDriver);
    // The count a new driver starts with, 1, belongs to the caller, so there is no AddRef here.
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override {
    gServerLocks += lock ? 1 : -1;
    return S_OK;
  }
};
Factory gFactory;

}  // namespace

extern "C" {
__declspec(dllexport) HRESULT __stdcall DllGetClassObject(REFCLSID, REFIID, void** object) {
  *object = &gFactory;
  return S_OK;
}
// Refusing to be unloaded keeps the settings and the recorder's file position from one driver to
// the next.
__declspec(dllexport) HRESULT __stdcall DllCanUnloadNow() { return S_FALSE; }

__declspec(dllexport) void __cdecl zepoTestConfigure(const ZepoTestSetup* setup) {
  gSetup = *setup;
  if (gCurrent) gCurrent->rate_ = setup->sampleRate;
}
__declspec(dllexport) void __cdecl zepoTestState(ZepoTestState* state) {
  std::memset(state, 0, sizeof *state);
  state->instances = gInstances.load();
  // -1 is also what a driver without buffers reports, so 0 is left to mean a createBuffers call
  // with no channels.
  state->buffersCreated = -1;
  if (gCurrent) gCurrent->state(state);
}
__declspec(dllexport) void __cdecl zepoTestSwitch(int32_t count) {
  if (gCurrent) gCurrent->runSwitches(count);
}
__declspec(dllexport) int32_t __cdecl zepoTestMessage(int32_t selector, int32_t value) {
  ZepoCallbacks* c = gCurrent ? gCurrent->callbacks() : nullptr;
  return c ? c->message(selector, value, nullptr, nullptr) : -1;
}
__declspec(dllexport) void __cdecl zepoTestRate(double rate) {
  ZepoCallbacks* c = gCurrent ? gCurrent->callbacks() : nullptr;
  // Only tells the host of a new rate; the rate the driver reports stays as it was.
  if (c) c->sampleRateChanged(rate);
}
// The pointer is good until the buffers are made again or disposed of; without a driver, or for a
// channel or half out of range, it is null.
__declspec(dllexport) const void* __cdecl zepoTestBuffer(int32_t channel, int32_t half) {
  return gCurrent ? gCurrent->buffer(channel, half) : nullptr;
}
}
