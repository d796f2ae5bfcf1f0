#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>

#include "player/ZepoAudioDevice.h"
#include "player/ZepoDriverList.h"
#include "tools/zepo-test-driver/ZepoTestDriver.h"

namespace zepo_device_test {

const char* const kGoodId = "{5a1e0c01-7d2b-4c11-9e55-0123456789a1}";
const char* const kBareId = "{5a1e0c01-7d2b-4c11-9e55-0123456789a2}";
const char* const kMissingId = "{5a1e0c01-7d2b-4c11-9e55-0123456789a3}";

std::string driverPath() {
  char path[MAX_PATH];
  GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string p(path);
  return p.substr(0, p.find_last_of("\\/") + 1) + "zepo-test-driver.dll";
}

void setText(HKEY root, const std::string& key, const char* value, const std::string& text) {
  HKEY k;
  ASSERT_EQ(RegCreateKeyExA(root, key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &k, nullptr),
            ERROR_SUCCESS);
  RegSetValueExA(k, value, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                 DWORD(text.size() + 1));
  RegCloseKey(k);
}

// The driver list's registry entries in this Wine prefix: a working driver, one without a
// description, one whose server file is missing.
class RegistryFixture : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    const std::string dll = driverPath();
    setText(HKEY_LOCAL_MACHINE, "software\\zepo\\Zepo Test", "clsid", kGoodId);
    setText(HKEY_LOCAL_MACHINE, "software\\zepo\\Zepo Test", "description", "Zepo Test Driver");
    setText(HKEY_LOCAL_MACHINE, "software\\zepo\\Zepo Bare", "clsid", kBareId);
    setText(HKEY_LOCAL_MACHINE, "software\\zepo\\Zepo Missing", "clsid", kMissingId);
    setText(HKEY_LOCAL_MACHINE, "software\\zepo\\Zepo Missing", "description", "Missing");
    for (const char* id : {kGoodId, kBareId}) {
      const std::string key = std::string("clsid\\") + id + "\\InprocServer32";
      setText(HKEY_CLASSES_ROOT, key, nullptr, dll);
      setText(HKEY_CLASSES_ROOT, key, "ThreadingModel", "Both");
    }
    setText(HKEY_CLASSES_ROOT, std::string("clsid\\") + kMissingId + "\\InprocServer32", nullptr,
            "C:\\windows\\no-such-driver.dll");
  }
  static void TearDownTestSuite() {
    RegDeleteTreeA(HKEY_LOCAL_MACHINE, "software\\zepo");
    for (const char* id : {kGoodId, kBareId, kMissingId})
      RegDeleteTreeA(HKEY_CLASSES_ROOT, (std::string("clsid\\") + id).c_str());
  }
};

template <class F>
F procedure(HMODULE module, const char* name) {
  FARPROC p = GetProcAddress(module, name);
  F f;
  static_assert(sizeof f == sizeof p, "function pointers");
  std::memcpy(&f, &p, sizeof f);
  return f;
}

// The test driver's control exports, from the module COM loaded.
struct Control {
  ZepoTestConfigureFn configure;
  ZepoTestStateFn state;
  ZepoTestSwitchFn runSwitches;
  ZepoTestMessageFn message;
  ZepoTestBufferFn buffer;
  static Control get() {
    HMODULE m = GetModuleHandleA("zepo-test-driver.dll");
    Control c{};
    if (!m) return c;
    c.configure = procedure<ZepoTestConfigureFn>(m, "zepoTestConfigure");
    c.state = procedure<ZepoTestStateFn>(m, "zepoTestState");
    c.runSwitches = procedure<ZepoTestSwitchFn>(m, "zepoTestSwitch");
    c.message = procedure<ZepoTestMessageFn>(m, "zepoTestMessage");
    c.buffer = procedure<ZepoTestBufferFn>(m, "zepoTestBuffer");
    return c;
  }
  ZepoTestState now() const {
    ZepoTestState s;
    state(&s);
    return s;
  }
  // Spins until the driver has seen count output-ready calls (the device thread's last step).
  bool waitOutputReady(int32_t count) const {
    for (int i = 0; i < 20000000; ++i) {
      if (now().outputReadyCalls >= count) return true;
      std::this_thread::yield();
    }
    return false;
  }
};

ZepoTestSetup setup(int32_t outputs, int32_t direct, int32_t type = 18) {
  ZepoTestSetup s{};
  s.outputs = outputs;
  s.blockSize = 32;
  s.sampleRate = 48000.0;
  s.initSucceeds = 1;
  s.directProcess = direct;
  for (int32_t& t : s.sampleTypes) t = type;
  return s;
}

// Writes a ramp per channel; can hold a block until released.
class Client : public ZepoAudioClient {
 public:
  void bufferSizeChanged(int32_t size, double rate) override { blockSize = size, sampleRate = rate; }
  void driverChanged(bool failed) override { changed = failed ? 2 : 1; }
  void started() override { ++starts; }
  void stopped() override { ++stops; }
  void process() override {
    ++blocks;
    inProcess.store(true);
    if (gate) WaitForSingleObject(gate, INFINITE);
    if (slowMs) Sleep(slowMs);
    for (int32_t ch = 0; ch < 2; ++ch)
      if (float* out = ZepoAudioDevice::instance()->getOutputBuffer(ch))
        for (int32_t i = 0; i < blockSize; ++i) out[i] = (ch ? -0.25f : 0.5f) * float(i) / 32.0f;
    finished.store(true);
  }
  int32_t blockSize = 0;
  double sampleRate = 0;
  int changed = 0, starts = 0, stops = 0;
  std::atomic<int> blocks{0};
  std::atomic<bool> inProcess{false}, finished{false};
  HANDLE gate = nullptr;
  DWORD slowMs = 0;
};

void expectRamp(const Control& c, int32_t half) {
  for (int32_t ch = 0; ch < 2; ++ch) {
    const auto* out = static_cast<const int32_t*>(c.buffer(ch, half));
    ASSERT_NE(out, nullptr);
    for (int32_t i = 0; i < 32; i += 7)
      EXPECT_EQ(out[i], zepoIntegerSample((ch ? -0.25f : 0.5f) * float(i) / 32.0f)) << ch << " " << i;
  }
}

using ZepoDriverListTest = RegistryFixture;

TEST_F(ZepoDriverListTest, ListsUsableDriversAndAnswersItsCodes) {
  ZepoDriverList list;
  ASSERT_EQ(list.getCount(), 2) << "the missing server is not listed";
  char names[64][32];
  ASSERT_EQ(list.getNames(names, 64), 2);
  const std::string a = names[0], b = names[1];
  EXPECT_TRUE((a == "Zepo Bare" && b == "Zepo Test Driver") || (b == "Zepo Bare" && a == "Zepo Test Driver"))
      << a << " / " << b;
  ZepoDriver* driver = nullptr;
  EXPECT_EQ(list.createDriver(0, nullptr), kZepoBadArgument);
  EXPECT_EQ(list.createDriver(7, &driver), kZepoNoEntry);
  ASSERT_EQ(list.createDriver(0, &driver), kZepoOk);
  ZepoDriver* second = nullptr;
  EXPECT_EQ(list.createDriver(0, &second), kZepoAlreadyCreated);
  EXPECT_EQ(second, nullptr);
  EXPECT_EQ(list.releaseDriver(0), kZepoOk);
  char name[32];
  EXPECT_EQ(list.getName(9, name, 32), kZepoNoEntry);

  // No current driver: every call answers not present and fills its outputs.
  EXPECT_EQ(zepoDriverStart(), kZepoNotPresent);
  ZepoChannelInfo info{};
  EXPECT_EQ(zepoGetChannelInfo(&info), kZepoNotPresent);
  EXPECT_EQ(info.channelGroup, -1);
  EXPECT_STREQ(info.name, "None");
  ZepoDriverInfo driverInfo{};
  EXPECT_EQ(zepoDriverInit(&driverInfo), kZepoNotPresent);
  EXPECT_STREQ(driverInfo.name, "No ZEPO Driver");
  int32_t in = 5, out = 5;
  EXPECT_EQ(zepoGetChannels(&in, &out), kZepoNotPresent);
  EXPECT_EQ(in + out, 0);
  EXPECT_FALSE(list.loadByName("Nothing like it"));
}

using ZepoDeviceTest = RegistryFixture;

TEST_F(ZepoDeviceTest, RendersBlocksDirectAndThreadedAndSkipsABusySwitch) {
  Client client;
  ZepoAudioDevice device(&client, false);
  const int32_t index = device.findDriver("Zepo Test Driver");
  ASSERT_GE(index, 0);
  ASSERT_TRUE(device.openDriver(index));
  Control c = Control::get();
  ASSERT_NE(c.configure, nullptr);
  ZepoTestSetup s = setup(2, 1);
  c.configure(&s);
  device.closeDriver();
  ASSERT_TRUE(device.openDriver(index));
  EXPECT_EQ(client.blockSize, 32);
  EXPECT_EQ(client.sampleRate, 48000.0);
  ASSERT_TRUE(device.start());
  EXPECT_EQ(client.starts, 1);
  EXPECT_EQ(c.now().buffersCreated, 2);

  c.runSwitches(1);  // direct: rendered inside the driver's callback
  EXPECT_EQ(client.blocks.load(), 1);
  expectRamp(c, 0);

  device.stop();
  s.directProcess = 0;
  c.configure(&s);
  ASSERT_TRUE(device.start());
  const int32_t ready = c.now().outputReadyCalls;
  c.runSwitches(1);  // threaded: the device's thread renders half 0
  ASSERT_TRUE(c.waitOutputReady(ready + 1));
  expectRamp(c, 0);

  // A switch while a block is held in process is skipped.
  client.gate = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  client.inProcess.store(false);
  const int before = client.blocks.load();
  c.runSwitches(1);
  while (!client.inProcess.load()) std::this_thread::yield();
  c.runSwitches(1);
  SetEvent(client.gate);
  ASSERT_TRUE(c.waitOutputReady(ready + 2));
  device.stop();
  EXPECT_EQ(client.blocks.load(), before + 1) << "the second switch came during processing";
  CloseHandle(client.gate);
  client.gate = nullptr;
}

TEST_F(ZepoDeviceTest, ResetRequestReopensAtIdleAndSlowStopWaits) {
  Client client;
  ZepoAudioDevice device(&client, false);
  const int32_t index = device.findDriver("Zepo Test Driver");
  ASSERT_TRUE(device.openDriver(index));
  Control c = Control::get();
  ZepoTestSetup s = setup(2, 0);
  s.useTimeInfo = 1;
  c.configure(&s);
  ASSERT_TRUE(device.start());
  EXPECT_EQ(c.message(1, 4), 0);
  EXPECT_EQ(c.message(1, 3), 1);
  EXPECT_EQ(c.message(2, 0), 2);
  EXPECT_EQ(c.message(3, 0), 1);
  EXPECT_TRUE(device.isResetRequested());
  device.idle();
  EXPECT_FALSE(device.isResetRequested());
  EXPECT_EQ(client.changed, 1) << "reopened without failure";
  EXPECT_TRUE(device.isStarted());
  EXPECT_EQ(device.getCurrentDriverIndex(), index);

  // A block that outlasts the stop time-out: stop returns only after it.
  client.slowMs = 1100;
  client.finished.store(false);
  client.inProcess.store(false);
  c.runSwitches(1);
  while (!client.inProcess.load()) std::this_thread::yield();
  device.stop();
  EXPECT_TRUE(client.finished.load());
  EXPECT_EQ(c.now().buffersCreated, -1);
}

TEST_F(ZepoDeviceTest, PairsNeverReachPastTheOutputCount) {
  Client client;
  ZepoAudioDevice device(&client, false);
  const int32_t index = device.findDriver("Zepo Test Driver");
  ASSERT_TRUE(device.openDriver(index));
  Control c = Control::get();
  ZepoTestSetup s = setup(3, 1);
  s.sampleRate = 0.0;
  c.configure(&s);
  device.closeDriver();
  ASSERT_TRUE(device.openDriver(index));
  EXPECT_EQ(device.getSampleRate(), 44100.0) << "a driver without a rate";
  device.setOutputPairActive(3, true);  // pair 2-3 of a 3-output driver
  EXPECT_TRUE(device.isOutputActive(2));
  EXPECT_FALSE(device.isOutputActive(3));
  device.setOutputPairActive(4, true);  // past the outputs: ignored
  ASSERT_TRUE(device.start());
  const ZepoTestState st = c.now();
  ASSERT_EQ(st.buffersCreated, 3);
  EXPECT_EQ(st.lastChannels[2], 2);
  char name[32];
  EXPECT_TRUE(device.getOutputChannelName(name, 2));
  EXPECT_STREQ(name, "Out2");
  EXPECT_FALSE(device.getOutputChannelName(name, 3));
  device.stop();
}

}  // namespace zepo_device_test
