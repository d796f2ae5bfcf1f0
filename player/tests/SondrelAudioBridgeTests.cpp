// The audio bridge between the ZEPO test driver and the test plug-in: the mix into driver
// channels, cleared buffers for accumulating plug-ins, dropped ports, the transport, the pairs
// the routing activates, a failed driver, the MIDI block limit, what is stored at the end, and
// the driver's record of every block written.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "framework/base/ModalSeam.h"
#include "framework/devices/MidiEvent.h"
#include "framework/io/Defaults.h"
#include "framework/io/Message.h"
#include "player/KzoPlugin.h"
#include "player/KzoPluginManager.h"
#include "player/SondrelAudioBridge.h"
#include "player/SondrelMidiIn.h"
#include "player/SondrelRouting.h"
#include "player/ZepoAudioDevice.h"
#include "player/tests/PluginHostTestSupport.h"
#include "player/tests/ZepoRegistryFixture.h"

namespace sondrel_audio_bridge_tests {

using plugin_host_support::TestPluginDll;
using zepo_test_support::Control;
using zepo_test_support::kDriverName;
using Settings = std::initializer_list<std::pair<const char*, intptr_t>>;
using Samples = std::vector<float>;

constexpr int32_t kFrames = 32;

// A driver of outputs channels rendered inside its callback, keeping the host's floats as they
// are (sample type 19).
ZepoTestSetup floats(int32_t outputs) { return zepo_test_support::setup(outputs, 1, 19); }

class Bridge : public zepo_test_support::RegistryFixture {
 protected:
  void SetUp() override {
    dll_.reset(new TestPluginDll(RX_TEST_PLUGIN_DLL));
    ASSERT_TRUE(dll_->loaded());
    CmText group;
    SondrelRouting::groupName("kzo_test_plugin", kDriverName, group);
    FDefaultPool::global().removeGroup(group.text(), 0);
    FDefaultPool::global().removeGroup(SondrelAudioBridge::kSettingsGroup, 0);
  }
  void TearDown() override {
    close();
    manager_.reset();
    dll_.reset();
  }

  // The plug-in with settings, the bridge, the device on the test driver set up as s, and the
  // routing loaded for it; not started.
  void open(const ZepoTestSetup& s, Settings settings) {
    for (const auto& setting : settings) dll_->configure(setting.first, setting.second);
    manager_.reset(new KzoPluginManager(nullptr, true));
    plugin_ = manager_->loadPlugin(0);
    ASSERT_NE(plugin_, nullptr);
    bridge_ = new SondrelAudioBridge(plugin_);
    ASSERT_EQ(SondrelAudioBridge::instance(), bridge_);
    device_.reset(new ZepoAudioDevice(bridge_, false));
    const int32_t index = device_->findDriver(kDriverName);
    ASSERT_GE(index, 0);
    ASSERT_TRUE(device_->openDriver(index));
    control_ = Control::get();
    ASSERT_NE(control_.configure, nullptr);
    control_.configure(&s);
    device_->closeDriver();  // the driver made again takes the set-up
    ASSERT_TRUE(device_->openDriver(index));
    bridge_->loadRouting();
  }
  // As the player stops audio: the device stops, the bridge goes, then the device.
  void close() {
    if (device_) device_->stop();
    if (bridge_) bridge_->release();
    bridge_ = nullptr;
    device_.reset();
  }
  void setPorts(const std::vector<int32_t>& ports) {
    int32_t output = 0;
    for (int32_t port : ports) bridge_->getRouting()->setPort(output++, port);
  }
  // One block rendered inside the driver's callback.
  void block() { control_.runSwitches(1); }
  // What the mix left in a driver channel's float buffer; empty when the channel has none.
  Samples channel(int32_t ch) const {
    const float* p = device_->getOutputBuffer(ch);
    return p ? Samples(p, p + kFrames) : Samples();
  }

  std::unique_ptr<TestPluginDll> dll_;
  std::unique_ptr<KzoPluginManager> manager_;
  KzoPlugin* plugin_ = nullptr;
  SondrelAudioBridge* bridge_ = nullptr;
  std::unique_ptr<ZepoAudioDevice> device_;
  Control control_{};
};

// A counting plug-in writes frame i of output c in block b as b * frames * outputs +
// c * frames + i + 1.
float counted(int32_t block, int32_t output, int32_t frame, int32_t outputs) {
  return float(block * kFrames * outputs + output * kFrames + frame + 1);
}

TEST_F(Bridge, TwoStereoOutputsOnOnePairAreSummedAndTheFirstIsCopied) {
  ASSERT_NO_FATAL_FAILURE(open(floats(2), {{"outputs", 4}, {"stereoMask", 0x5}, {"passThrough", 1}}));
  EXPECT_FALSE(dll_->takeLines("block 32").empty());
  EXPECT_EQ(bridge_->getBlockSize(), kFrames);
  EXPECT_EQ(bridge_->getSampleRate(), 48000.0);
  ASSERT_TRUE(device_->start());
  EXPECT_EQ(dll_->takeLines("on").size(), 1u);
  // Four blocks: each half is written twice, so its second block lands on stale data.
  for (int32_t b = 0; b < 4; ++b) {
    block();
    const Samples left = channel(0), right = channel(1);
    ASSERT_EQ(left.size(), size_t(kFrames));
    ASSERT_EQ(right.size(), size_t(kFrames));
    for (int32_t i = 0; i < kFrames; ++i) {
      ASSERT_EQ(left[size_t(i)], counted(b, 0, i, 4) + counted(b, 2, i, 4)) << b << " " << i;
      ASSERT_EQ(right[size_t(i)], counted(b, 1, i, 4) + counted(b, 3, i, 4)) << b << " " << i;
    }
  }
  device_->stop();
  EXPECT_EQ(dll_->takeLines("off").size(), 1u);
}

TEST_F(Bridge, AccumulatingPluginsGetClearedBuffers) {
  ASSERT_NO_FATAL_FAILURE(open(floats(2), {{"outputs", 2}, {"stereoMask", 0x1}, {"accumulate", 1}}));
  ASSERT_EQ(plugin_->flags(), 0);
  ASSERT_TRUE(device_->start());
  for (int32_t b = 0; b < 3; ++b) {
    block();
    // The plug-in adds 1 to each sample it is given.
    EXPECT_EQ(channel(0), Samples(kFrames, 1.0f)) << b;
    EXPECT_EQ(channel(1), Samples(kFrames, 1.0f)) << b;
  }
}

TEST_F(Bridge, PortsOutsideTheDriverOrInactiveAreDropped) {
  ASSERT_NO_FATAL_FAILURE(open(floats(6), {{"outputs", 4}, {"stereoMask", 0x5}, {"passThrough", 1}}));
  ASSERT_TRUE(device_->start());
  // Pair 4/5 stays inactive: the port is set after the routing was applied.
  setPorts({200, -1, 4, 1});
  ASSERT_FALSE(device_->isOutputActive(4));
  block();
  Samples expected(kFrames);
  for (int32_t i = 0; i < kFrames; ++i) expected[size_t(i)] = counted(0, 3, i, 4);
  EXPECT_EQ(channel(1), expected);
  EXPECT_EQ(channel(0), Samples(kFrames, 0.0f)) << "active, but no output reaches it";
  EXPECT_TRUE(channel(4).empty());

  // A channel that loses its last output plays silence, not its last block again.
  setPorts({0, 1, -1, -1});
  block();
  block();
  setPorts({-1, 1, -1, -1});
  block();
  block();
  EXPECT_EQ(channel(0), Samples(kFrames, 0.0f));
  EXPECT_NE(channel(1), Samples(kFrames, 0.0f));
}

// The player has no transport of its own and says so: a style armed to a host's transport
// goes by its own switches.
TEST_F(Bridge, TransportIsStoppedWhileThePositionAdvancesAndTheRecordSaysThereIsNone) {
  ZepoTestSetup s = floats(2);
  s.useTimeInfo = 1;
  ASSERT_NO_FATAL_FAILURE(open(s, {{"outputs", 2}, {"stereoMask", 0x1}}));
  ASSERT_TRUE(device_->start());
  block();
  double previous = KzoPluginManager::timeInfo().framePosition;
  for (int32_t b = 0; b < 3; ++b) {
    block();
    const KzoTimeInfo& info = KzoPluginManager::timeInfo();
    EXPECT_EQ(info.framePosition - previous, double(kFrames)) << b;
    EXPECT_EQ(info.validFlags & kzo::time::Playing, 0) << b;
    EXPECT_NE(info.validFlags & kzo::time::QuarterValid, 0) << b;
    EXPECT_NE(info.validFlags & kzo::time::NoTransport, 0) << b;
    previous = info.framePosition;
  }
}

TEST_F(Bridge, ApplyRoutingActivatesThePairsInUse) {
  ASSERT_NO_FATAL_FAILURE(open(floats(8), {{"outputs", 4}, {"stereoMask", 0x5}}));
  ASSERT_TRUE(device_->start());
  struct Case {
    std::vector<int32_t> ports;
    const char* active;  // channels 0 to 7
  };
  const Case cases[] = {
      {{0, 1, 0, 1}, "11000000"},
      {{3, 3, 3, 3}, "00110000"},
      {{1, -1, 200, 7}, "11000011"},
      {{4, 5, -1, -1}, "00001100"},
      {{-1, -1, -1, -1}, "00000000"},
      {{2, 7, 4, 0}, "11111111"},
  };
  for (const Case& c : cases) {
    setPorts(c.ports);
    bridge_->applyRouting();
    std::string active;
    int32_t count = 0;
    for (int32_t ch = 0; ch < 8; ++ch) {
      active += device_->isOutputActive(ch) ? '1' : '0';
      count += device_->isOutputActive(ch) ? 1 : 0;
    }
    EXPECT_EQ(active, c.active);
    EXPECT_TRUE(device_->isStarted()) << c.active;
    EXPECT_EQ(control_.now().buffersCreated, count) << c.active;
  }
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

TEST_F(Bridge, AResetAfterWhichTheDriverDoesNotStartIsToldAsAFailedStartIs) {
  ASSERT_NO_FATAL_FAILURE(open(floats(2), {{"outputs", 2}}));
  ASSERT_TRUE(device_->start());
  AlertLog log;
  FModalSeam::install(&log);
  FMessage idle("Idle");
  // A reset that works says nothing.
  EXPECT_EQ(control_.message(3, 0), 1);
  EXPECT_EQ(bridge_->notify(idle), 1);
  EXPECT_TRUE(log.alerts.empty());
  EXPECT_TRUE(device_->isStarted());

  ZepoTestSetup s = floats(2);
  s.startFails = 1;
  control_.configure(&s);
  EXPECT_EQ(control_.message(3, 0), 1);
  EXPECT_EQ(bridge_->notify(idle), 1);
  EXPECT_EQ(log.alerts, std::vector<std::string>{"Audio Engine could not be started !"});
  EXPECT_FALSE(device_->isStarted());
  EXPECT_EQ(control_.now().started, 0);
  EXPECT_FALSE(device_->isResetRequested());
  FModalSeam::install(nullptr);
}

TEST_F(Bridge, AFailedDriverResetsTheRoutingAndAnotherClampsIt) {
  ASSERT_NO_FATAL_FAILURE(open(floats(8), {{"outputs", 4}, {"stereoMask", 0x5}}));
  setPorts({6, 7, 4, 5});
  bridge_->applyRouting();
  ASSERT_TRUE(device_->isOutputActive(6));
  bridge_->driverChanged(true);
  for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(bridge_->getRouting()->getPort(i), i % 2) << i;
  EXPECT_TRUE(device_->isOutputActive(0));
  EXPECT_FALSE(device_->isOutputActive(6));

  // The driver reopened (a reset request at idle) with two outputs: ports above 1 fall back.
  setPorts({1, 3, 0, 5});
  ZepoTestSetup two = floats(2);
  control_.configure(&two);
  ASSERT_TRUE(device_->start());
  EXPECT_EQ(control_.message(3, 0), 1);
  FMessage idle("Idle");
  EXPECT_EQ(bridge_->notify(idle), 1);
  EXPECT_FALSE(device_->isResetRequested());
  EXPECT_EQ(device_->getOutputCount(), 2);
  const int32_t expected[] = {1, 1, 0, 1};
  for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(bridge_->getRouting()->getPort(i), expected[i]) << i;
  FMessage other("Other");
  EXPECT_EQ(bridge_->notify(other), 0);
}

TEST_F(Bridge, AtMost4096EventsReachThePluginInOneBlock) {
  ASSERT_NO_FATAL_FAILURE(open(floats(2), {{"outputs", 2}, {"stereoMask", 0x1}, {"logEvents", 1}}));
  SondrelMidiIn midi;
  bridge_->setMidiInput(&midi);
  ASSERT_TRUE(device_->start());
  for (int32_t i = 0; i < 5000; ++i) {
    auto* event = new PMidiEvent(0xB0, 7, uint8_t(i & 0x7F));
    event->setTime(double(i));
    midi.receive(nullptr, event);
    event->release();
  }
  block();
  const std::vector<std::string> first = dll_->takeLines("ev ");
  ASSERT_EQ(first.size(), 4096u);
  EXPECT_EQ(first.front(), "ev 0 b0 7 0");
  block();
  EXPECT_EQ(dll_->takeLines("ev ").size(), 5000u - 4096u) << "the rest waited for the next block";
  block();
  EXPECT_TRUE(dll_->takeLines("ev ").empty());
  device_->stop();
  bridge_->setMidiInput(nullptr);
  midi.disconnect();
}

TEST_F(Bridge, TheDriverAndTheRoutingAreStoredAndLoadedAgain) {
  ASSERT_NO_FATAL_FAILURE(open(floats(4), {{"outputs", 2}, {"stereoMask", 0x1}}));
  setPorts({2, 3});
  bridge_->applyRouting();
  close();
  FDefaults* audio = FDefaultPool::global().getGroup(SondrelAudioBridge::kSettingsGroup, 0, false);
  ASSERT_NE(audio, nullptr);
  ASSERT_NE(audio->getString(SondrelAudioBridge::kDriverKey), nullptr);
  EXPECT_STREQ(audio->getString(SondrelAudioBridge::kDriverKey), kDriverName);
  EXPECT_EQ(SondrelAudioBridge::instance(), nullptr);

  ASSERT_NO_FATAL_FAILURE(open(floats(4), {}));
  EXPECT_EQ(bridge_->getRouting()->getPort(0), 2);
  EXPECT_EQ(bridge_->getRouting()->getPort(1), 3);
  EXPECT_FALSE(device_->isOutputActive(0));
  EXPECT_TRUE(device_->isOutputActive(3));
}

// The driver's set-up file and its 16-bit record of the blocks: a note through the bridge.
TEST_F(Bridge, TheDriverRecordsEveryBlockItWasGiven) {
  char temp[MAX_PATH];
  ASSERT_GT(GetTempPathA(MAX_PATH, temp), 0u);
  const std::string folder = std::string(temp) + "player_bridge_tests-" + std::to_string(GetCurrentProcessId());
  CreateDirectoryA(folder.c_str(), nullptr);
  const std::string setupPath = folder + "\\setup.txt", wavPath = folder + "\\blocks.wav";
  DeleteFileA(wavPath.c_str());
  {
    std::ofstream file(setupPath, std::ios::binary);
    file << "outputs 4\nblockSize 32\nsampleRate 44100\ndirectProcess 1\nsampleTypes 18 18 16 17\n"
         << "unknown 5\nwav " << wavPath << "\n";
  }
  ASSERT_TRUE(SetEnvironmentVariableA(ZEPO_TEST_SETUP_VARIABLE, setupPath.c_str()));
  ASSERT_NO_FATAL_FAILURE(open(zepo_test_support::setup(2, 1), {{"outputs", 2}, {"stereoMask", 0x1}}));
  SetEnvironmentVariableA(ZEPO_TEST_SETUP_VARIABLE, nullptr);
  EXPECT_EQ(device_->getOutputCount(), 4) << "taken from the file";
  EXPECT_EQ(bridge_->getSampleRate(), 44100.0);
  SondrelMidiIn midi;
  bridge_->setMidiInput(&midi);
  setPorts({2, 3});
  bridge_->applyRouting();
  ASSERT_TRUE(device_->start());
  auto* note = new PMidiEvent(0x90, 60, 127);
  midi.receive(nullptr, note);
  note->release();
  block();
  // A stop closes the record; the next start goes on writing it.
  device_->stop();
  ASSERT_TRUE(device_->start());
  block();
  block();
  device_->stop();
  bridge_->setMidiInput(nullptr);
  midi.disconnect();

  std::ifstream in(wavPath, std::ios::binary);
  ASSERT_TRUE(in.good()) << wavPath;
  std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_EQ(bytes.size(), 44u + 3u * kFrames * 4u * 2u);
  auto u32 = [&](size_t at) { return uint32_t(bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | uint32_t(bytes[at + 3]) << 24); };
  auto u16 = [&](size_t at) { return uint16_t(bytes[at] | bytes[at + 1] << 8); };
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "RIFF");
  EXPECT_EQ(u32(4), uint32_t(bytes.size() - 8));
  EXPECT_EQ(u16(22), 4) << "channels";
  EXPECT_EQ(u32(24), 44100u);
  EXPECT_EQ(u16(34), 16) << "bits";
  EXPECT_EQ(u32(40), uint32_t(bytes.size() - 44));
  // The gate is open from the first frame: 0.5 on channel 2 (16 bits), 0.25 on channel 3 (24
  // bits), nothing on the inactive pair.
  for (size_t f = 0; f < size_t(3 * kFrames); ++f) {
    const size_t at = 44 + f * 8;
    ASSERT_EQ(int16_t(u16(at)), 0) << f;
    ASSERT_EQ(int16_t(u16(at + 2)), 0) << f;
    ASSERT_EQ(int16_t(u16(at + 4)), 16383) << f;
    ASSERT_EQ(int16_t(u16(at + 6)), 8191) << f;
  }
  in.close();
  DeleteFileA(wavPath.c_str());
  DeleteFileA(setupPath.c_str());
  RemoveDirectoryA(folder.c_str());
}

}  // namespace sondrel_audio_bridge_tests
