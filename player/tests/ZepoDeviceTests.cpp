/*
 * Drives the driver list and the audio device against a test driver library that RegistryFixture
 * registers for each suite. A device test opens the driver first, because Control::get finds the
 * library's exports only once it is loaded, and then hands it a ZepoTestSetup. The test next plays
 * the driver's part with runSwitches, message and rate; the device calls Client::process, and
 * expectRamp compares the driver's buffers with the ramp written there. With directProcess at 0
 * the device's own thread renders, so the tests wait on waitOutputReady or Client's atomics before
 * they look.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <cstring>
#include <limits>
#include <string>
#include <thread>

#include "player/ZepoAudioDevice.h"
#include "player/RefusedValues.h"
#include "player/ZepoDriverList.h"
#include "player/tests/ZepoRegistryFixture.h"

namespace zepo_device_test {

using zepo_test_support::Control;
using zepo_test_support::RegistryFixture;
using zepo_test_support::setup;

// Writes a ramp per channel; can hold a block until released.
class Client : public ZepoAudioClient {
 public:
  void bufferSizeChanged(int32_t size, double rate) override { blockSize = size, sampleRate = rate; }
  void driverChanged(bool failed) override { changed = failed ? 2 : 1; }
  void started() override { ++starts; }
  void stopped() override { ++stops; }
  void process() override {
    ++blocks;
    // Set before the wait, so a test can spin on it and know that the block is held.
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
  // Null lets blocks pass. The test that sets it owns the handle and closes it only after stop,
  // when process no longer waits on it.
  HANDLE gate = nullptr;
  DWORD slowMs = 0;
};

// Reads the buffer as little-endian 32-bit integers, which setup's default type 18 gives. Samples
// 0, 7, 14, 21 and 28 are compared; at 28 the channels hold 0.4375 and -0.21875, so swapped
// channels fail. A null buffer ends this helper, not the calling test.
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
  // The bare driver has no description, so its registry key's name is listed. Either order is
  // accepted.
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
  // Starting at 5 shows that the call writes both: one left alone would make the sum 5, not 0.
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
  // The first open served to load the library; reopening has the device take its block size and
  // rate from the new setup.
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
  // Taken before the switch: the count runs on, and read afterwards it might already include this
  // block, so the wait for one more would fail.
  const int32_t ready = c.now().outputReadyCalls;
  c.runSwitches(1);  // threaded: the device's thread renders half 0
  ASSERT_TRUE(c.waitOutputReady(ready + 1));
  expectRamp(c, 0);

  // A switch while a block is held in process is skipped.
  client.gate = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  // Earlier blocks left this true; without the reset the loop below would end before the new block
  // is held.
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
  // The messages have only left a reset pending; reopening the driver waits for idle().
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
  // process sets finished as its last step, so true here shows that stop did not return during the
  // 1100 ms sleep.
  EXPECT_TRUE(client.finished.load());
  EXPECT_EQ(c.now().buffersCreated, -1);
}

TEST_F(ZepoDeviceTest, ADriversRateOutsideMusicIsRefusedToldAndTheLastGoodOneKept) {
  // The refusal text is kept outside the device, so it is cleared at both ends of the test to keep
  // other tests' messages apart.
  refused_values::reset();
  Client client;
  ZepoAudioDevice device(&client, false);
  const int32_t index = device.findDriver("Zepo Test Driver");
  ASSERT_TRUE(device.openDriver(index));
  Control c = Control::get();
  ASSERT_NE(c.rate, nullptr);
  ZepoTestSetup s = setup(2, 1);
  c.configure(&s);
  device.closeDriver();
  ASSERT_TRUE(device.openDriver(index));
  ASSERT_EQ(device.getSampleRate(), 48000.0);
  ASSERT_TRUE(device.start());
  std::string text;
  EXPECT_FALSE(refused_values::take(text));

  // Several of these pass a simpler check: denorm_min is above zero, NaN makes both range
  // comparisons false, 1e300 is finite and -48000 has a playable magnitude. Neighbours differ,
  // because a refusal repeated at once is not told again.
  const double bad[] = {std::numeric_limits<double>::denorm_min(), std::numeric_limits<double>::infinity(),
                        -std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN(),
                        1.0e300, 100.0, -48000.0};
  for (double rate : bad) {
    SCOPED_TRACE(rate);
    c.rate(rate);  // the driver's rate callback
    EXPECT_EQ(device.getSampleRate(), 48000.0);
    ASSERT_TRUE(refused_values::take(text));
    EXPECT_EQ(text.rfind("The ZEPO driver's sample rate of ", 0), 0u) << text;
    EXPECT_NE(text.find(" Hz was refused (8000 to 768000 Hz are played); 48000 Hz is kept."), std::string::npos)
        << text;
  }
  c.rate(-48000.0);  // the last one again: told once
  EXPECT_FALSE(refused_values::take(text));
  EXPECT_EQ(device.getSampleRate(), 48000.0);
  // An accepted rate replaces the one to fall back on: the reopening below keeps 96000, not 48000.
  c.rate(96000.0);
  EXPECT_EQ(device.getSampleRate(), 96000.0);
  EXPECT_FALSE(refused_values::take(text));

  // A driver that reports a rate beyond music when it opens: the last good rate stays.
  s.sampleRate = std::numeric_limits<double>::infinity();
  c.configure(&s);
  device.closeDriver();
  ASSERT_TRUE(device.openDriver(index));
  EXPECT_EQ(device.getSampleRate(), 96000.0);
  EXPECT_EQ(client.sampleRate, 96000.0);
  ASSERT_TRUE(refused_values::take(text));
  EXPECT_EQ(text, "The ZEPO driver's sample rate of inf Hz was refused (8000 to 768000 Hz are played); 96000 Hz is kept.");
  device.stop();
  refused_values::reset();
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
  // Output 3 does not exist here, but its index still names the pair, of which only output 2
  // becomes active.
  device.setOutputPairActive(3, true);  // pair 2-3 of a 3-output driver
  EXPECT_TRUE(device.isOutputActive(2));
  EXPECT_FALSE(device.isOutputActive(3));
  device.setOutputPairActive(4, true);  // past the outputs: ignored
  ASSERT_TRUE(device.start());
  const ZepoTestState st = c.now();
  // Outputs 0 and 1, active without being asked for, plus output 2; a buffer for the missing
  // output 3 would make it 4.
  ASSERT_EQ(st.buffersCreated, 3);
  EXPECT_EQ(st.lastChannels[2], 2);
  char name[32];
  EXPECT_TRUE(device.getOutputChannelName(name, 2));
  EXPECT_STREQ(name, "Out2");
  EXPECT_FALSE(device.getOutputChannelName(name, 3));
  device.stop();
}

}  // namespace zepo_device_test
