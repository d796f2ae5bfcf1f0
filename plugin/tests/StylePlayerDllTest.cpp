// The style player end to end: the real library in the test host, started from a content
// whose graph is a Classic player before a kit sampler. The host runs its transport at
// 120 BPM; the style (note 36 on every beat) sounds on the beats and reaches the host as
// MIDI at the same frames of its calls.
#include "engine/Platform.h"
#include "plugin/KzoContract.h"
#include "plugin/RegistrySettings.h"
#include "plugin/tests/DllTestSupport.h"
#include "tools/kzohost/KzoHost.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

namespace style_player_dll_test {

constexpr int kCall = 512;
constexpr long kLatency = 128;  // what the plug-in reports

class StylePlayerDllTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::deleteRegistryKey(kRhyvexSettingsKey);
    ASSERT_TRUE(storeInstallDir(windowsPath(RX_STYLE_CONTENT_DIR)));
  }
  void TearDown() override {
    unload();
    platform::deleteRegistryKey(kRhyvexSettingsKey);
  }
  bool start(float rate = 44100.0f) {
    std::string error;
    if (host_.load(windowsPath(RX_RHYVEX_DLL), error) != KzoHost::LoadResult::Loaded) {
      ADD_FAILURE() << error;
      return false;
    }
    host_.dispatch(kzo::op::Open);
    host_.setSampleRate(rate);
    host_.setBlockSize(kCall);
    host_.dispatch(kzo::op::Switch, 0, 1);
    return timer_.find();
  }
  void unload() {
    timer_.forget();
    host_.unload();
  }
  // The style played from the host's start for nine beats at `rate`, checked.
  void playBeats(int rate);
  std::vector<ChannelStats> stats_;
  std::ostringstream log_;
  KzoHost host_{log_};
  InstanceTimer timer_;  // the instance's own, not a timer another instance left
};

// At every rate each beat sounds, and reaches the host, exactly the reported latency after
// the host's frame for it.
TEST_F(StylePlayerDllTest, AStyleInHostSyncSoundsOnTheBeatsAndReachesTheHostAtThoseFrames) {
  for (int rate : {44100, 48000, 88200, 96000, 192000}) {
    SCOPED_TRACE(::testing::Message() << rate << " Hz");
    unload();
    playBeats(rate);
  }
}

void StylePlayerDllTest::playBeats(int rate) {
  const double framesPerBeat = rate / 2.0;  // 120 BPM
  ASSERT_TRUE(start(static_cast<float>(rate)));
  host_.setTempo(120.0);
  host_.setMeter(4, 4);
  host_.setPlaying(false);
  // Stopped: the player asks for its style and the sampler for its kit; the timer loads.
  // The style and the kit load at the tick after the blocks that asked for them.
  for (int round = 0; round < 2; ++round) {
    for (int i = 0; i < 4; ++i) host_.process(kCall, stats_);
    ASSERT_TRUE(timer_.run(2)) << "the plug-in's timer did not tick twice within 30 s";
  }

  long position = 8 * kCall;  // frames the host has processed so far
  host_.setPosition(0.0);     // the host's start, wherever the last run left its transport
  host_.setPlaying(true);
  host_.clearCapture();
  host_.setCapture(true);
  std::vector<long> midiOnsets;
  const long end = position + static_cast<long>(9 * framesPerBeat);
  for (; position < end; position += kCall) {
    const size_t before = host_.eventsFromPlugin().size();
    host_.process(kCall, stats_);
    for (size_t i = before; i < host_.eventsFromPlugin().size(); ++i) {
      const KzoMidiEvent& e = host_.eventsFromPlugin()[i];
      ASSERT_GE(e.frameOffset, 0);
      ASSERT_LT(e.frameOffset, kCall);
      if ((e.midiBytes[0] & 0xF0) == 0x90 && e.midiBytes[2] > 0) {
        EXPECT_EQ(e.midiBytes[1], 36);
        midiOnsets.push_back(position + e.frameOffset);
      }
    }
  }
  host_.setCapture(false);
  const std::vector<float>& left = host_.captured().at(0);
  const long captureStart = 8 * kCall;

  // Onsets: the first frame above the threshold after a silence of 1000 frames.
  std::vector<long> audioOnsets;
  long quiet = 1000;
  for (size_t i = 0; i < left.size(); ++i) {
    if (std::fabs(left[i]) > 1e-3f) {
      if (quiet >= 1000) audioOnsets.push_back(captureStart + static_cast<long>(i));
      quiet = 0;
    } else {
      ++quiet;
    }
  }
  ASSERT_GE(audioOnsets.size(), 7u);
  ASSERT_EQ(midiOnsets.size(), audioOnsets.size());
  // The host's musical time runs from its transport start (beat 0 at captureStart). Every
  // onset lies the reported latency after its beat; the host's copy at the same frame.
  for (size_t k = 0; k < audioOnsets.size(); ++k) {
    const long beatFrame = captureStart + std::lround(static_cast<double>(k) * framesPerBeat);
    EXPECT_NEAR(audioOnsets[k] - beatFrame, kLatency, 1) << k;
    EXPECT_NEAR(midiOnsets[k], audioOnsets[k], 1) << k;
  }
}

// A memory note (channel 16) from the host chooses the program at the next timer tick.
TEST_F(StylePlayerDllTest, AMemoryNoteChangesTheProgramAtTheTimer) {
  ASSERT_TRUE(start());
  host_.process(kCall, stats_);
  EXPECT_EQ(host_.dispatch(kzo::op::GetProgram), 0);
  host_.queueMidi(0, 0x9F, 82, 100);  // slot 5 (index 4)
  host_.process(kCall, stats_);
  EXPECT_EQ(host_.dispatch(kzo::op::GetProgram), 0);  // not inside the call
  ASSERT_TRUE(runTimerTicks(1)) << "the plug-in's timer did not tick within 30 s";
  EXPECT_EQ(host_.dispatch(kzo::op::GetProgram), 4) << "after the first tick";
}

}  // namespace style_player_dll_test
