// A ZEPO driver of the project's own for tests: any class id it is asked for gives one driver
// object; tests steer it through the exports of ZepoTestDriver.h.
#include "tools/zepo-test-driver/ZepoTestDriver.h"

#include <windows.h>
#include <objbase.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <vector>

#include "player/ZepoInterface.h"
#include "tools/test-clock/TestClock.h"

namespace {

ZepoTestSetup gSetup = {0, 2, 64, 48000.0, 1, 0, 1, 0, 0, {18, 18, 18, 18, 18, 18, 18, 18}};
std::atomic<int32_t> gInstances{0};
std::atomic<int32_t> gServerLocks{0};
class TestDriver;
TestDriver* gCurrent = nullptr;

class TestDriver final : public ZepoDriver {
 public:
  TestDriver() {
    ++gInstances;
    gCurrent = this;
    requests_ = CreateSemaphoreA(nullptr, 0, 0x7FFFFFFF, nullptr);
    done_ = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  }
  ~TestDriver() {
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
    if (thread_) return 0;
    running_ = true;
    thread_ = CreateThread(nullptr, 0, &TestDriver::threadProc, this, 0, nullptr);
    return thread_ ? 0 : -1;
  }
  ZepoResult ZEPO_CALL stop() override {
    if (!thread_) return 0;
    running_ = false;
    ReleaseSemaphore(requests_, 1, nullptr);
    WaitForSingleObject(thread_, INFINITE);
    CloseHandle(thread_);
    thread_ = nullptr;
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
    setRate_ = rate;
    return 0;
  }
  ZepoResult ZEPO_CALL unused12(void*, int32_t*) override { return -1; }
  ZepoResult ZEPO_CALL unused13(int32_t) override { return -1; }
  ZepoResult ZEPO_CALL getSamplePosition(ZepoWide* position, ZepoWide* stamp) override {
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
    disposeBuffers();
    callbacks_ = callbacks;
    blockSize_ = blockSize;
    for (int32_t i = 0; i < count; ++i) {
      const int32_t limit = infos[i].isInput ? gSetup.inputs : gSetup.outputs;
      if (infos[i].channel < 0 || infos[i].channel >= limit) return -2;  // no such channel
      if (i < 16) lastChannels_[i] = infos[i].channel;
      for (int half = 0; half < 2; ++half) {
        memory_.emplace_back(size_t(blockSize) * 4, uint8_t(0xEE));
        infos[i].buffers[half] = memory_.back().data();
        if (!infos[i].isInput && infos[i].channel < 16)
          outputs_[infos[i].channel][half] = memory_.back().data();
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
    return channel >= 0 && channel < 16 && half >= 0 && half < 2 ? outputs_[channel][half] : nullptr;
  }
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
      const DWORD wait = gSetup.periodMs > 0 ? DWORD(gSetup.periodMs) : INFINITE;
      const bool requested = WaitForSingleObject(requests_, wait) == WAIT_OBJECT_0;
      if (!running_) break;
      logBlock();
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
  void* outputs_[16][2] = {};
};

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
    *object = static_cast<ZepoDriver*>(new TestDriver);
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
__declspec(dllexport) HRESULT __stdcall DllCanUnloadNow() { return S_FALSE; }

__declspec(dllexport) void __cdecl zepoTestConfigure(const ZepoTestSetup* setup) {
  gSetup = *setup;
  if (gCurrent) gCurrent->rate_ = setup->sampleRate;
}
__declspec(dllexport) void __cdecl zepoTestState(ZepoTestState* state) {
  std::memset(state, 0, sizeof *state);
  state->instances = gInstances.load();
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
  if (c) c->sampleRateChanged(rate);
}
__declspec(dllexport) const void* __cdecl zepoTestBuffer(int32_t channel, int32_t half) {
  return gCurrent ? gCurrent->buffer(channel, half) : nullptr;
}
}
