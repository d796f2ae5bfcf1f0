// The instrument's MIDI both ways, in process on the generated default content: the
// host's events through the channel and note map to a recording receiver, and MIDI the
// engine queues back to the host.
#include "engine/graph/CompoundModule.h"
#include "engine/content/ContentFolder.h"
#include "engine/kernel/HostTimeInfo.h"
#include "engine/kernel/MidiReceiver.h"
#include "engine/kernel/Param.h"
#include "engine/Platform.h"
#include "modules/MidiModules.h"
#include "plugin/RegistrySettings.h"
#include "plugin/Rhyvex.h"
#include "plugin/OwnTurns.h"
#include "plugin/tests/DllTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <vector>

namespace rhyvex_midi_test {

// What the recording host saw.
struct HostLog {
  std::vector<std::vector<KzoMidiEvent>> lists;  // one entry per SendEvents request
  std::vector<KzoEffectRecord*> automated;        // the record of each Automate request
};
HostLog* hostLog = nullptr;

intptr_t KZO_CALL recordingHost(KzoEffectRecord* record, int32_t opcode, int32_t, intptr_t, void* ptr, float) {
  if (opcode == kzo::host::Version) return 2400;
  if (opcode == kzo::host::Automate && hostLog) hostLog->automated.push_back(record);
  if (opcode == kzo::host::SendEvents && hostLog && ptr) {
    auto* list = static_cast<KzoEventList*>(ptr);
    std::vector<KzoMidiEvent> copy;
    for (int32_t i = 0; i < list->eventCount; ++i) copy.push_back(*list->events[i]);
    hostLog->lists.push_back(copy);
    return 1;
  }
  return 0;
}

struct Received {
  int status, data1, data2, channel, offset;
  bool operator==(const Received& o) const {
    return status == o.status && data1 == o.data1 && data2 == o.data2 && channel == o.channel &&
           offset == o.offset;
  }
};

std::ostream& operator<<(std::ostream& out, const Received& r) {
  return out << "{" << r.status << ", " << r.data1 << ", " << r.data2 << ", ch " << r.channel << ", @"
             << r.offset << "}";
}

// Takes every event; the routing channel comes with the question that precedes it.
class RecordingReceiver : public MidiReceiver {
 public:
  bool acceptsNotes() const override { return true; }
  bool acceptsControllers() const override { return true; }
  bool listensOnChannel(int8_t channel) const override {
    channel_ = channel;
    return true;
  }
  bool receiveMidi(uint8_t status, uint8_t data1, uint8_t data2, int32_t offset, bool) override {
    events.push_back({status, data1, data2, channel_, offset});
    return true;
  }
  std::vector<Received> events;

 private:
  mutable int channel_ = -1;
};

// Events reach the receivers in the engine block that holds their frame: a host call of
// 256 frames runs the blocks of every frame of the list sent before it.
void render(KzoEffectBaseX* plugin) {
  if (plugin->getBlockSize() < 256) plugin->dispatch(kzo::op::SetBlockSize, 0, 256, nullptr, 0.0f);
  std::vector<float> left(256), right(256);
  float* outputs[2] = {left.data(), right.data()};
  plugin->renderBlock(nullptr, outputs, 256);
}

class RhyvexMidiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::deleteRegistryKey(kRhyvexSettingsKey);
    RegistrySettings(kRhyvexSettingsKey, false).writeString("InstallDir", windowsPath(RX_CONTENT_DIR));
    forgetInstallDirectory();
    hostLog = &log_;
    plugin_ = std::make_unique<RhyvexEdit>(recordingHost);
    engine_ = plugin_->getEngine();
    ASSERT_NE(engine_, nullptr);
    // The recorder stands in for the kit's own receivers (the graph's modules).
    for (MidiReceiver* r : engine_->getMidiReceivers())
      if (dynamic_cast<ADspModule*>(r)) engine_->removeMidiReceiver(r);
    engine_->addMidiReceiver(&recorder_);
  }
  void TearDown() override {
    if (engine_) engine_->removeMidiReceiver(&recorder_);
    plugin_.reset();
    hostLog = nullptr;
    platform::deleteRegistryKey(kRhyvexSettingsKey);
  }

  // Sends one list of (status, data1, data2) events, offsets 0, 1, 2, ...
  void send(const std::vector<std::array<int, 3>>& events) {
    records_.assign(events.size(), KzoMidiEvent{});
    std::vector<intptr_t> storage(2 + events.size());
    auto* list = reinterpret_cast<KzoEventList*>(storage.data());
    list->eventCount = static_cast<int32_t>(events.size());
    for (size_t i = 0; i < events.size(); ++i) {
      KzoMidiEvent& e = records_[i];
      e.eventKind = kzo::kMidiEventKind;
      e.eventSize = kzo::kMidiEventSize;
      e.frameOffset = static_cast<int32_t>(i);
      for (int b = 0; b < 3; ++b) e.midiBytes[b] = static_cast<unsigned char>(events[i][b]);
      list->events[i] = &e;
    }
    EXPECT_EQ(plugin_->dispatch(kzo::op::ProcessEvents, 0, 0, list, 0.0f), 1);
    render(plugin_.get());
  }

  HostLog log_;
  std::unique_ptr<RhyvexEdit> plugin_;
  CompoundModule* engine_ = nullptr;
  RecordingReceiver recorder_;
  std::vector<KzoMidiEvent> records_;
};

TEST(MidiRemapTable, MapsChannelsAndNotesOntoTheEnginePlayers) {
  struct Case {
    int status, data1;
    MidiRemap::Action action;
    int data1Out, channel;
  };
  using A = MidiRemap;
  const Case cases[] = {
      {0x90, 36, A::Dispatch, 36, 0},   {0x91, 36, A::Dispatch, 36, 1},    // channels 0, 1 pass
      {0x92, 80, A::Dispatch, 9, 11},   {0x92, 72, A::Dispatch, 1, 11},    // 72..96 -> 1..25
      {0x93, 96, A::Dispatch, 25, 2},   {0x93, 71, A::Dispatch, 26, 2},
      {0x82, 70, A::Dispatch, 27, 11},  {0x92, 52, A::Dispatch, 28, 11},
      {0x93, 69, A::Dispatch, 28, 2},   {0x92, 36, A::Skip, 36, 11},       // no pad
      {0xB2, 10, A::Dispatch, 10, 11},  {0xC3, 72, A::Dispatch, 1, 2},     // program numbers too
      {0x94, 48, A::Dispatch, 0, 5},    {0x94, 49, A::Dispatch, 6, 5},     // octave 2, classes 0, 1
      {0x95, 50, A::Dispatch, 1, 14},   {0x95, 52, A::Dispatch, 2, 14},
      {0x94, 53, A::Dispatch, 3, 5},    {0x94, 54, A::Dispatch, 7, 5},
      {0x94, 55, A::Dispatch, 4, 5},    {0x94, 56, A::Dispatch, 56, 5},    // class 8 unchanged
      {0x94, 57, A::Dispatch, 5, 5},    {0x94, 58, A::Dispatch, 58, 5},
      {0x94, 59, A::EightPads, 26, 3},  {0x95, 35, A::EightPads, 26, 12},
      {0x94, 23, A::Skip, 23, 3},       {0x95, 120, A::Skip, 120, 12},
      {0x94, 24, A::Dispatch, 0, 3},    {0x95, 119, A::EightPads, 26, 12},
      {0xB4, 1, A::Dispatch, 6, 2},     // a controller below 24: octave -1 (truncated)
      {0x99, 42, A::Dispatch, 42, 0},   {0x9E, 42, A::Dispatch, 42, 0},
      {0x9F, 42, A::Dispatch, 42, 0},   {0x9A, 42, A::Dispatch, 42, 10},
      {0xE0, 0, A::Skip, 0, 0},         {0xE9, 0, A::Skip, 0, 0},
  };
  for (const Case& c : cases) {
    const MidiRemap r = MidiRemap::map(static_cast<uint8_t>(c.status), static_cast<uint8_t>(c.data1));
    EXPECT_EQ(r.action, c.action) << std::hex << c.status << std::dec << " " << c.data1;
    if (r.action == A::Skip) continue;
    EXPECT_EQ(r.data1, c.data1Out) << std::hex << c.status << std::dec << " " << c.data1;
    EXPECT_EQ(r.channel, c.channel) << std::hex << c.status << std::dec << " " << c.data1;
  }
  const MidiRemap solo = MidiRemap::map(0x95, 39);  // octave 1, class 3
  EXPECT_EQ(solo.action, A::SoloToggle);
  EXPECT_EQ(solo.soloSlot, 2);
  EXPECT_FALSE(solo.soloUpper);
  EXPECT_TRUE(MidiRemap::map(0x94, 27).soloUpper);
}

TEST_F(RhyvexMidiTest, TheMapReachesTheReceiverAndRefusedEventsStopNothing) {
  send({{0x92, 80, 100},   // -> note 9 on engine channel 11
        {0xE0, 0, 64},     // pitch bend: not for the engine
        {0x92, 36, 100},   // no pad for note 36
        {0x94, 48, 90},    // -> note 0 on engine channel 5
        {0xB0, 91, 64},    // "Ambience"
        {0x94, 20, 90},    // below the pads
        {0x99, 42, 70},    // -> engine channel 0
        {0xB0, 7, 127},    // "Master Volume"
        {0x9A, 42, 70}});  // keeps channel 10
  const std::vector<Received> expected = {{0x92, 9, 100, 11, 0}, {0x94, 0, 90, 5, 3}, {0xB0, 91, 64, 0, 4},
                                         {0x99, 42, 70, 0, 6},   {0xB0, 7, 127, 0, 7}, {0x9A, 42, 70, 10, 8}};
  EXPECT_EQ(recorder_.events, expected);
  // The host's records are left as the host made them.
  EXPECT_EQ(records_[0].midiBytes[1], 80);
  EXPECT_EQ(records_[3].midiBytes[1], 48);
  // Controllers 7 and 91 reach the engine as they came, at their frames, and the user
  // control named for 7 took it there.
  ADspParam* volume = nullptr;
  for (ADspParam* p : engine_->collectParams(true))
    if (p->getName() == "Master Volume") volume = p;
  ASSERT_NE(volume, nullptr);
  EXPECT_FLOAT_EQ(volume->getNormalizedValue(), 1.0f);
}

// The default content's solo buttons answer the solo notes: channel 5 the upper
// percussion compound's, channel 6 the lower one's, a slot an octave.
TEST_F(RhyvexMidiTest, TheSoloNotesToggleTheDefaultContentsSoloButtons) {
  auto solo = [&](const std::string& name) {
    for (ADspParam* p : engine_->collectParams(false))
      if (p->getName() == name) return p->getValue();
    ADD_FAILURE() << "no parameter " << name;
    return -1.0f;
  };
  EXPECT_EQ(solo("Solo PA Slot 2 U"), 0.0f);
  send({{0x94, 39, 100}, {0x84, 39, 0}});
  EXPECT_EQ(solo("Solo PA Slot 2 U"), 1.0f);
  EXPECT_EQ(solo("Solo PA Slot 2 L"), 0.0f);
  send({{0x95, 27, 100}});
  EXPECT_EQ(solo("Solo PA Slot 1 L"), 1.0f);
  EXPECT_EQ(solo("Solo PA Slot 1 U"), 0.0f);
  send({{0x94, 39, 100}});
  EXPECT_EQ(solo("Solo PA Slot 2 U"), 0.0f);
}

TEST_F(RhyvexMidiTest, APadBelowTheOctavesReachesEightEngineChannels) {
  send({{0x94, 59, 100}, {0x85, 71, 0}, {0x90, 38, 50}});
  std::vector<Received> expected;
  for (int k = 0; k < 8; ++k) expected.push_back({0x94, 26, 100, 3 + k, 0});
  for (int k = 0; k < 8; ++k) expected.push_back({0x85, 26, 0, 12 + k, 1});
  expected.push_back({0x90, 38, 50, 0, 2});
  EXPECT_EQ(recorder_.events, expected);
}

TEST_F(RhyvexMidiTest, MidiTheEngineQueuesGoesBackToTheHostInListsOf512) {
  std::vector<MidiEvent> made(600);
  for (size_t i = 0; i < made.size(); ++i) {
    made[i].kind = i % 2 ? MidiEvent::NoteOff : MidiEvent::NoteOn;
    made[i].channel = static_cast<uint8_t>(i % 16);
    made[i].note = static_cast<uint8_t>(i % 128);
    made[i].velocity = static_cast<uint8_t>(i % 2 ? 0 : 100);
    made[i].frameOffset = static_cast<float>(i % 128) + 0.75f;
    engine_->addMidiEvent(&made[i]);
  }
  float left[64], right[64];
  float* outputs[2] = {left, right};
  plugin_->renderBlock(nullptr, outputs, 64);

  ASSERT_EQ(log_.lists.size(), 2u);
  EXPECT_EQ(log_.lists[0].size(), 512u);
  EXPECT_EQ(log_.lists[1].size(), 88u);
  size_t i = 0;
  for (const auto& list : log_.lists) {
    for (const KzoMidiEvent& e : list) {
      SCOPED_TRACE("event " + std::to_string(i));
      EXPECT_EQ(e.eventKind, 1);
      EXPECT_EQ(e.eventSize, 24);
      EXPECT_EQ(e.frameOffset, static_cast<int>(i % 128));
      EXPECT_EQ(e.midiBytes[0], (i % 2 ? 0x80 : 0x90) | (i % 16));
      EXPECT_EQ(e.midiBytes[1], i % 128);
      EXPECT_EQ(e.midiBytes[2], i % 2 ? 0 : 100);
      EXPECT_EQ(e.midiBytes[3], 0);
      ++i;
    }
  }
  EXPECT_TRUE(engine_->getMidiOutEventList().empty());
  // Nothing new: nothing is sent.
  plugin_->renderBlock(nullptr, outputs, 64);
  EXPECT_EQ(log_.lists.size(), 2u);
}

TEST_F(RhyvexMidiTest, ARefusedBlockSizeKeepsTheOldOneAndQueuesAMessage) {
  plugin_->dispatch(kzo::op::SetBlockSize, 0, 256, nullptr, 0.0f);
  ASSERT_EQ(plugin_->getBlockSize(), 256);
  ASSERT_TRUE(plugin_->getMessageQueue().empty());
  EXPECT_EQ(plugin_->dispatch(kzo::op::SetBlockSize, 0, 0x7FFFFFFF, nullptr, 0.0f), 0);
  EXPECT_EQ(plugin_->getBlockSize(), 256);
  EXPECT_EQ(engine_->getHostTimeInfo()->getMaxBlockSize(), 256);
  ASSERT_EQ(plugin_->getMessageQueue().size(), 1u);
  EXPECT_EQ(plugin_->getMessageQueue().entry(0).first, "Rhyvex Info");
  EXPECT_NE(plugin_->getMessageQueue().entry(0).second.find("2147483647"), std::string::npos);
  // A call longer than the block size is rendered in parts, every frame written.
  std::vector<float> left(1000, 7.0f), right(1000, 7.0f);
  float* outputs[2] = {left.data(), right.data()};
  plugin_->renderBlock(nullptr, outputs, 1000);
  EXPECT_EQ(std::count(left.begin(), left.end(), 7.0f), 0);
  EXPECT_EQ(std::count(right.begin(), right.end(), 7.0f), 0);
}

// Opcode 43 takes the block size as opcode 11 does: refused sizes with the message, taken
// ones with buffers of that size, so a call of the new size runs whole.
TEST_F(RhyvexMidiTest, TheBlockSizeAndRateOpcodeResizesAsTheBlockSizeOpcodeDoes) {
  plugin_->dispatch(kzo::op::SetBlockSize, 0, 256, nullptr, 0.0f);
  ASSERT_TRUE(plugin_->getMessageQueue().empty());
  EXPECT_EQ(plugin_->dispatch(kzo::op::SetBlockSizeAndRate, 0, 0x7FFFFFFF, nullptr, 44100.0f), 1);
  EXPECT_EQ(plugin_->getBlockSize(), 256);
  EXPECT_EQ(engine_->getHostTimeInfo()->getMaxBlockSize(), 256);
  ASSERT_EQ(plugin_->getMessageQueue().size(), 1u);
  EXPECT_EQ(plugin_->getMessageQueue().entry(0).first, "Rhyvex Info");
  EXPECT_NE(plugin_->getMessageQueue().entry(0).second.find("2147483647"), std::string::npos);

  EXPECT_EQ(plugin_->dispatch(kzo::op::SetBlockSizeAndRate, 0, 3000, nullptr, 48000.0f), 1);
  EXPECT_EQ(plugin_->getBlockSize(), 3000);
  EXPECT_EQ(plugin_->getSampleRate(), 48000.0f);
  EXPECT_EQ(engine_->getHostTimeInfo()->getMaxBlockSize(), 3000);
  EXPECT_EQ(engine_->getHostTimeInfo()->getSampleRate(), 48000.0f);
  EXPECT_EQ(plugin_->getMessageQueue().size(), 1u);
  std::vector<float> left(3000, 7.0f), right(3000, 7.0f);
  float* outputs[2] = {left.data(), right.data()};
  plugin_->renderBlock(nullptr, outputs, 3000);
  EXPECT_EQ(std::count(left.begin(), left.end(), 7.0f), 0);
  EXPECT_EQ(std::count(right.begin(), right.end(), 7.0f), 0);
}

// The kit's own receivers, in process: what ends the notes they hold.
// Records the note endings the engine hands its receivers; listens where channels 1 and
// 10 of the host arrive (engine channel 0).
struct EndProbe : MidiReceiver {
  std::vector<int> ended;
  bool acceptsNotes() const override { return true; }
  bool listensOnChannel(int8_t channel) const override { return channel == 0; }
  bool acceptsControllers() const override { return false; }
  bool receiveMidi(uint8_t, uint8_t, uint8_t, int32_t, bool) override { return false; }
  void endAllNotes(int channel) override { ended.push_back(channel); }
};

TEST(RhyvexHeldNotes, ControllersOneTwentyAndOneTwentyThreeAndSwitchingOffEndHeldNotes) {
  platform::deleteRegistryKey(kRhyvexSettingsKey);
  RegistrySettings(kRhyvexSettingsKey, false).writeString("InstallDir", windowsPath(RX_CONTENT_DIR));
  forgetInstallDirectory();
  auto plugin = std::make_unique<RhyvexEdit>(recordingHost);
  ASSERT_NE(plugin->getEngine(), nullptr);
  EndProbe probe;
  plugin->getEngine()->addMidiReceiver(&probe);

  auto send = [&](std::vector<std::array<unsigned char, 3>> events) {
    std::vector<KzoMidiEvent> records(events.size());
    std::vector<intptr_t> storage(2 + events.size());
    auto* list = reinterpret_cast<KzoEventList*>(storage.data());
    list->eventCount = static_cast<int32_t>(events.size());
    for (size_t i = 0; i < events.size(); ++i) {
      records[i].eventKind = kzo::kMidiEventKind;
      records[i].eventSize = kzo::kMidiEventSize;
      for (int b = 0; b < 3; ++b) records[i].midiBytes[b] = events[i][b];
      list->events[i] = &records[i];
    }
    plugin->dispatch(kzo::op::ProcessEvents, 0, 0, list, 0.0f);
    render(plugin.get());
  };

  send({{0xB0, 123, 0}});  // channel 1
  EXPECT_EQ(probe.ended, std::vector<int>({0}));
  send({{0xB1, 120, 0}, {0xB9, 123, 0}});  // channel 2 goes elsewhere; channel 10 arrives
  EXPECT_EQ(probe.ended, std::vector<int>({0, 9}));
  send({{0xB0, 7, 100}});  // other controllers end nothing
  EXPECT_EQ(probe.ended.size(), 2u);

  plugin->dispatch(kzo::op::Switch, 0, 0, nullptr, 0.0f);
  EXPECT_EQ(probe.ended, std::vector<int>({0, 9, -1}));  // every channel
  plugin->dispatch(kzo::op::Switch, 0, 1, nullptr, 0.0f);
  EXPECT_EQ(probe.ended.size(), 3u);
  plugin->getEngine()->removeMidiReceiver(&probe);
  plugin.reset();
  platform::deleteRegistryKey(kRhyvexSettingsKey);
}

TEST_F(RhyvexMidiTest, AnInstanceNeverRefreshesAnotherInstancesHostParameters) {
  auto other = std::make_unique<RhyvexEdit>(recordingHost);
  ASSERT_NE(other->getEngine(), nullptr);
  ADspParam* volume = nullptr;
  for (ADspParam* p : engine_->collectParams(true))
    if (p->getName() == "Master Volume") volume = p;
  ASSERT_NE(volume, nullptr);

  plugin_->notifyParameterChanged(volume);  // found, reported by its own instance
  ASSERT_EQ(log_.automated.size(), 1u);
  EXPECT_EQ(log_.automated[0], plugin_->getEffectRecord());
  other->notifyParameterChanged(volume);  // not one of its parameters: nothing
  EXPECT_EQ(log_.automated.size(), 1u);
  plugin_->notifyParameterChanged(volume);
  EXPECT_EQ(log_.automated.size(), 2u);
}

TEST_F(RhyvexMidiTest, TheEightyMillisecondTimerRunsWhileTheInstanceLives) {
  TimerCallback* timer = plugin_->getTimer();
  ASSERT_NE(timer, nullptr);
  EXPECT_TRUE(timer->isRunning());
  EXPECT_EQ(timer->getPeriod(), 80u);
  const int running = TimerCallback::runningCount();
  EXPECT_FALSE(timer->setPeriod(80));  // unchanged
  EXPECT_TRUE(timer->setPeriod(40));   // restarted
  EXPECT_TRUE(timer->isRunning());
  EXPECT_EQ(TimerCallback::runningCount(), running);
  plugin_.reset();
  EXPECT_EQ(TimerCallback::runningCount(), running - 1);
  engine_ = nullptr;
}

}  // namespace rhyvex_midi_test
