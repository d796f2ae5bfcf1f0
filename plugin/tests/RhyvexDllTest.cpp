// The instrument end to end: the real library in the test host, started from the
// generated default content, with outputs from "Channels" and audio through the graph.
#include "engine/Platform.h"
#include "plugin/KzoContract.h"
#include "plugin/RegistrySettings.h"
#include "plugin/tests/DllTestSupport.h"
#include "plugin/tests/KzoInstanceSupport.h"
#include "tools/kzohost/KzoHost.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace rhyvex_dll_test {

constexpr int kKickChannel = 0;  // MIDI channel 1: the default kit's kick
constexpr int kKickNote = 36;
// The default kick's first frames before it passes 1e-4.
constexpr int kSampleLeadIn = 4;

class RhyvexInstrumentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::deleteRegistryKey(kRhyvexSettingsKey);
    ASSERT_TRUE(useDefaultContent());
  }
  void TearDown() override {
    host_.unload();
    platform::deleteRegistryKey(kRhyvexSettingsKey);
  }

  bool start(int blockSize = 512) {
    std::string error;
    if (host_.load(windowsPath(RX_RHYVEX_DLL), error) != KzoHost::LoadResult::Loaded) {
      ADD_FAILURE() << error;
      return false;
    }
    host_.dispatch(kzo::op::Open);
    host_.setSampleRate(44100.0f);
    host_.setBlockSize(blockSize);
    host_.dispatch(kzo::op::Switch, 0, 1);
    return true;
  }

  // Renders frames with everything queued so far; answers outputs 1 and 2 (and more).
  std::vector<std::vector<float>> render(int frames) {
    std::vector<ChannelStats> stats;
    host_.clearCapture();
    host_.setCapture(true);
    host_.process(frames, stats);
    host_.setCapture(false);
    return host_.captured();
  }

  std::string pinLabel(int index, intptr_t& answer, int32_t& flags) {
    KzoPinInfo info{};
    answer = host_.dispatch(kzo::op::GetOutputPinInfo, index, 0, &info);
    flags = info.flags;
    return info.label;
  }

  int findParam(const std::string& name) {
    for (int i = 0; i < host_.record()->parameterCount; ++i) {
      char text[kzo::kParamTextSize] = {};
      host_.dispatch(kzo::op::GetParamTitle, i, 0, text);
      if (name == text) return i;
    }
    return -1;
  }

  RegistrySettings settings_{kRhyvexSettingsKey, false};
  std::ostringstream log_;
  KzoHost host_{log_};
};

int firstAbove(const std::vector<float>& samples, float threshold) {
  for (size_t i = 0; i < samples.size(); ++i)
    if (std::fabs(samples[i]) > threshold) return static_cast<int>(i);
  return -1;
}

float peakOf(const std::vector<float>& samples, size_t from = 0) {
  float peak = 0.0f;
  for (size_t i = from; i < samples.size(); ++i) peak = std::max(peak, std::fabs(samples[i]));
  return peak;
}

TEST_F(RhyvexInstrumentTest, StartsFromTheGeneratedContentWithOutputsFromChannels) {
  struct Case {
    int stored;      // -1: no value
    int outputs;     // what the host is told
    bool widenRouter;  // the user opens the router's "Num Outs" to its largest choice
    int written;     // "Channels" after shutdown
  };
  const Case cases[] = {
      {-1, 2, false, 1}, {3, 6, true, 3}, {3, 6, false, 1}, {0, 2, true, 1}, {40, 24, true, 12}};
  for (const Case& c : cases) {
    SCOPED_TRACE("Channels " + std::to_string(c.stored));
    platform::deleteRegistryKey(kRhyvexSettingsKey);
    ASSERT_TRUE(useDefaultContent());
    if (c.stored >= 0) settings_.writeInt("Channels", c.stored);
    ASSERT_TRUE(start());
    KzoEffectRecord* r = host_.record();
    EXPECT_EQ(r->pluginId, kzo::fourCC("QRX3"));
    EXPECT_EQ(r->inputCount, 0);
    EXPECT_GT(r->parameterCount, 0);  // the kit's published controls
    ASSERT_EQ(r->outputCount, c.outputs);
    for (int i = 0; i < c.outputs; ++i) {
      intptr_t answer = 0;
      int32_t flags = 0;
      EXPECT_EQ(pinLabel(i, answer, flags), "RX " + std::to_string(i / 2 + 1));
      EXPECT_EQ(answer, 1);
      EXPECT_EQ(flags, kzo::pin::Active | kzo::pin::Stereo);
    }
    intptr_t answer = 1;
    int32_t flags = 0;
    pinLabel(c.outputs, answer, flags);
    EXPECT_EQ(answer, 0);
    // The default kit plays: the instance runs its graph, not a silent fallback.
    host_.queueMidi(0, 0x90 | kKickChannel, kKickNote, 120);
    EXPECT_GT(peakOf(render(4096)[0]), 0.05f);

    if (c.widenRouter) {
      const int index = findParam("Num Outs");
      ASSERT_GE(index, 0);
      host_.setParameter(index, 1.0f);  // bounded by "Channels" at the start
    }
    host_.unload();
    int written = 0;
    EXPECT_TRUE(settings_.readInt("Channels", written));
    EXPECT_EQ(written, c.written);
  }
}

TEST_F(RhyvexInstrumentTest, TheKitReachesTheOutputsWithTheEngineDelayForEveryBlockSize) {
  // A kick at host frame 12800 and its release 2560 frames later: both fall on the start
  // of a host block for every block size below, so each host hands them over alike.
  const int noteAt = 12800;
  const int releaseAt = noteAt + 2560;
  const int compared = releaseAt + 128;  // before the release can change anything
  std::vector<float> reference;
  int referenceOnset = -1;
  for (int block : {128, 32, 64, 100, 256, 512, 640}) {
    SCOPED_TRACE("block size " + std::to_string(block));
    ASSERT_TRUE(start(block));
    host_.queueMidi(noteAt, 0x90 | kKickChannel, kKickNote, 120);
    host_.queueMidi(releaseAt, 0x80 | kKickChannel, kKickNote, 0);
    const auto out = render(releaseAt + 8192);
    host_.unload();
    ASSERT_GE(out.size(), 2u);
    // The host filled its buffers with 1234.5: every frame of both sides was written.
    EXPECT_LT(peakOf(out[0]), 1.5f);
    EXPECT_LT(peakOf(out[1]), 1.5f);

    const int onset = firstAbove(out[0], 1e-4f);
    // The kit sampler starts the sample at the note's own frame, the engine's 128 later.
    EXPECT_GE(onset, noteAt + 128);
    EXPECT_LT(onset, noteAt + 256);
    EXPECT_GT(peakOf(out[0], static_cast<size_t>(noteAt)), 0.1f);
    if (reference.empty()) {
      reference = out[0];
      referenceOnset = onset;
      continue;
    }
    EXPECT_EQ(onset, referenceOnset);
    float diff = 0.0f;
    for (int i = 0; i < compared; ++i) diff = std::max(diff, std::fabs(out[0][i] - reference[i]));
    EXPECT_LT(diff, 1e-6f);
  }
}

// Notes at frames that fall anywhere in the host's blocks and in the engine's 128-frame
// blocks: each sounds the same fixed delay after its frame, whatever the block size.
TEST_F(RhyvexInstrumentTest, EveryNoteSoundsTheSameFixedDelayAfterItsFrameForAnyBlockSize) {
  const int noteFrames[] = {0, 1, 37, 127, 128, 300, 441, 500, 881, 999, 1000, 1001, 4095, 5000};
  int reference = -1;
  for (int block : {64, 441, 882, 1000, 4096}) {
    SCOPED_TRACE("block size " + std::to_string(block));
    ASSERT_TRUE(start(block));
    for (int noteAt : noteFrames) {
      SCOPED_TRACE("note at " + std::to_string(noteAt));
      // Switching off and on ends the last kick; the engine's blocks keep their phase,
      // which the lengths rendered before move on.
      host_.dispatch(kzo::op::Switch, 0, 0);
      host_.dispatch(kzo::op::Switch, 0, 1);
      host_.queueMidi(noteAt, 0x90 | kKickChannel, kKickNote, 120);
      host_.queueMidi(noteAt + 2000, 0x80 | kKickChannel, kKickNote, 0);
      const auto out = render(noteAt + 6000 + 7 * block / 3);
      ASSERT_GE(out.size(), 1u);
      const int onset = firstAbove(out[0], 1e-4f);
      ASSERT_GE(onset, 0);
      const int delay = onset - noteAt;
      if (reference < 0) reference = delay;
      EXPECT_NEAR(delay, reference, 1);
    }
    host_.unload();
  }
  // The engine's delay of 128 frames and the start of the kick's sample.
  EXPECT_GE(reference, 128);
  EXPECT_LT(reference, 256);
}

// The delay the plug-in reports to the host (the record's initial delay) is the one every
// note sounds with, whatever the block size: a host that moves the output earlier by it
// hears each kick start on its own frame (the sample's own first frames are near zero).
TEST_F(RhyvexInstrumentTest, TheReportedLatencyIsTheDelayEveryNoteSoundsWith) {
  const int noteFrames[] = {0, 37, 128, 500, 1001, 4095};
  for (int block : {64, 441, 512, 1000}) {
    SCOPED_TRACE("block size " + std::to_string(block));
    ASSERT_TRUE(start(block));
    const int latency = host_.record()->latencyFrames;
    for (int noteAt : noteFrames) {
      SCOPED_TRACE("note at " + std::to_string(noteAt));
      host_.dispatch(kzo::op::Switch, 0, 0);
      host_.dispatch(kzo::op::Switch, 0, 1);
      host_.queueMidi(noteAt, 0x90 | kKickChannel, kKickNote, 120);
      host_.queueMidi(noteAt + 2000, 0x80 | kKickChannel, kKickNote, 0);
      const auto out = render(noteAt + 6000 + block);
      ASSERT_GE(out.size(), 1u);
      const int onset = firstAbove(out[0], 1e-4f);
      ASSERT_GE(onset, 0);
      const int compensated = onset - latency;
      EXPECT_GE(compensated, noteAt);
      EXPECT_LT(compensated, noteAt + kSampleLeadIn);
    }
    host_.unload();
  }
}

// Controller 7 moves the master volume the engine plays: the host parameter reads that
// value at once, and the host is not told of it as of an edit (its display update comes
// from the timer, as for any change the plug-in makes itself).
TEST_F(RhyvexInstrumentTest, ControllerSevenIsWhatTheHostReadsAsTheMasterVolume) {
  ASSERT_TRUE(start());
  int volume = -1;
  for (int i = 0; i < host_.record()->parameterCount && volume < 0; ++i) {
    char title[kzo::kParamTextSize] = {};
    host_.dispatch(kzo::op::GetParamTitle, i, 0, title);
    if (std::string(title) == "Master Volume") volume = i;
  }
  ASSERT_GE(volume, 0);
  for (int value : {64, 0, 127, 100}) {
    SCOPED_TRACE(value);
    log_.str("");
    host_.queueMidi(0, 0xB0, 7, static_cast<unsigned char>(value));
    render(512);
    EXPECT_NEAR(host_.getParameter(volume), static_cast<float>(value) / 127.0f, 1e-6f);
    EXPECT_EQ(log_.str().find("automate"), std::string::npos) << log_.str();
  }
}

TEST_F(RhyvexInstrumentTest, ControllerSevenSetsTheMasterVolumeAndTheNotesAfterItStillPlay) {
  // One event list: controller 7 first, then the kick; the kick must still sound.
  float peaks[2] = {};
  const int values[2] = {127, 0};
  for (int k = 0; k < 2; ++k) {
    ASSERT_TRUE(start());
    host_.queueMidi(0, 0xB0, 7, static_cast<unsigned char>(values[k]));
    host_.queueMidi(0, 0x90 | kKickChannel, kKickNote, 120);
    host_.queueMidi(1024, 0x80 | kKickChannel, kKickNote, 0);
    // The kick after the controller in the same list reaches the engine.
    EXPECT_GT(peakOf(render(22050)[0]), 1e-7f);  // the volume takes its value within 1024 frames
    host_.queueMidi(0, 0x90 | kKickChannel, kKickNote, 120);
    peaks[k] = peakOf(render(8192)[0]);
    host_.unload();
  }
  EXPECT_GT(peaks[0], 0.3f);  // +6 dB
  EXPECT_GT(peaks[1], 0.0f);  // -96 dB, but played
  EXPECT_LT(peaks[1], peaks[0] * 1e-4f);
}

// The largest magnitude over every output from frame `from` up to `to`.
float peakOver(const std::vector<std::vector<float>>& outputs, int from, int to) {
  float peak = 0.0f;
  for (const std::vector<float>& channel : outputs)
    for (int i = std::max(from, 0); i < to && i < static_cast<int>(channel.size()); ++i)
      peak = std::max(peak, std::fabs(channel[static_cast<size_t>(i)]));
  return peak;
}

// Controller 7 moves the master volume in the engine block that holds its frame, in order with
// the notes. In 128-frame calls the engine's blocks start on the calls' frames and play 128
// frames later, so controller 7 at frame 0 or 256 acts from frame 128 or 384, the master's
// 20-frame ramp after it. A kick at frame 30 sounds from 158. The kick and controller 7 at 0
// at one frame, in either order, play the same: silent once the ramp is over.
TEST_F(RhyvexInstrumentTest, ControllerSevenActsInItsBlockInOrderWithTheNotes) {
  struct Event {
    int frame;
    unsigned char status, data1, data2;
  };
  const Event kick{30, 0x90 | kKickChannel, kKickNote, 120};
  constexpr int kRamp = 20;
  struct Case {
    const char* what;
    std::vector<Event> events;
    int soundsFrom, soundsTo;  // a window that sounds, or none
    int silentFrom, silentTo;  // a window below -80 dB of the kick
  };
  const Case cases[] = {
      {"the kick, then 0 at 256", {kick, {256, 0xB0, 7, 0}}, 158 + kSampleLeadIn, 384, 384 + kRamp, 8192},
      {"0 at 0, the kick, 127 at 256", {{0, 0xB0, 7, 0}, kick, {256, 0xB0, 7, 127}}, 384 + kRamp, 1024, 128 + kRamp, 384},
      {"0 and the kick at 30", {{30, 0xB0, 7, 0}, kick}, 0, 0, 158 + kRamp, 8192},
      {"the kick and 0 at 30", {kick, {30, 0xB0, 7, 0}}, 0, 0, 158 + kRamp, 8192},
  };
  // The kick alone, for its level.
  ASSERT_TRUE(start(128));
  host_.queueMidi(kick.frame, kick.status, kick.data1, kick.data2);
  const float loud = peakOver(render(8192), 0, 8192);
  host_.unload();
  ASSERT_GT(loud, 0.1f) << "the kick is silent";
  std::vector<std::vector<float>> atOneFrame;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(start(128));
    for (const Event& e : c.events) host_.queueMidi(e.frame, e.status, e.data1, e.data2);
    const std::vector<std::vector<float>> out = render(8192);
    host_.unload();
    if (c.soundsTo > c.soundsFrom) {
      EXPECT_GT(peakOver(out, c.soundsFrom, c.soundsTo), 0.1f * loud);
      // Right up to the controller's frame, or right from its ramp's end.
      EXPECT_GT(peakOver(out, c.soundsTo - 8, c.soundsTo) + peakOver(out, c.soundsFrom, c.soundsFrom + 8), 0.01f * loud);
    }
    EXPECT_LT(peakOver(out, c.silentFrom, c.silentTo), 1e-4f * loud);
    if (c.events.front().frame != c.events.back().frame) continue;
    if (atOneFrame.empty()) atOneFrame = out;
    else EXPECT_EQ(out, atOneFrame) << "the order at one frame matters";
  }
}

// Controller 91 moves the ambience in the engine block that holds its frame: a kick at frame
// 10 (its reverb comes in about 2,100 frames later), and controller 91 at 0 (-60 dB) at frame
// 2560 or at no frame, in 128-frame calls. The two play the same up to frame 2688 and apart
// within the 256 frames from there.
TEST_F(RhyvexInstrumentTest, ControllerNinetyOneActsInItsBlock) {
  constexpr int kSent = 2560, kActs = kSent + 128;
  std::vector<std::vector<float>> played[2];
  for (int withController = 0; withController < 2; ++withController) {
    ASSERT_TRUE(start(128));
    host_.queueMidi(10, 0x90 | kKickChannel, kKickNote, 120);
    if (withController) host_.queueMidi(kSent, 0xB0, 91, 0);
    played[withController] = render(8192);
    host_.unload();
  }
  ASSERT_GT(peakOver(played[0], 0, 8192), 0.1f) << "the kick is silent";
  float before = 0.0f, after = 0.0f;
  for (size_t c = 0; c < played[0].size() && c < played[1].size(); ++c)
    for (int i = 0; i < kActs + 256 && i < static_cast<int>(std::min(played[0][c].size(), played[1][c].size())); ++i) {
      float& worst = i < kActs ? before : after;
      worst = std::max(worst, std::fabs(played[0][c][static_cast<size_t>(i)] - played[1][c][static_cast<size_t>(i)]));
    }
  EXPECT_EQ(before, 0.0f) << "the ambience moved before the controller's frame";
  EXPECT_GT(after, 1e-4f) << "the ambience did not move from the controller's block";
}

TEST_F(RhyvexInstrumentTest, TheAccumulatingCallAddsIntoTheOutputsAndTheReplacingCallCopies) {
  // The same kick through both calls, on buffers the host prefilled with 0.25 (left) and
  // -0.5 (right): the replacing call leaves only the kit, the accumulating one adds it.
  const float prefill[2] = {0.25f, -0.5f};
  const int block = 256;
  std::vector<float> rendered[2][2];  // [accumulating][channel]
  for (int accumulating = 0; accumulating < 2; ++accumulating) {
    ASSERT_TRUE(start(block));
    KzoEffectRecord* r = host_.record();
    ASSERT_EQ(r->outputCount, 2);
    std::vector<float> left(block), right(block);
    float* outputs[2] = {left.data(), right.data()};
    for (int b = 0; b < 40; ++b) {
      if (b == 1) {
        KzoMidiEvent note{};
        note.eventKind = kzo::kMidiEventKind;
        note.eventSize = kzo::kMidiEventSize;
        note.midiBytes[0] = 0x90 | kKickChannel;
        note.midiBytes[1] = kKickNote;
        note.midiBytes[2] = 120;
        intptr_t storage[3] = {1, 0, reinterpret_cast<intptr_t>(&note)};
        host_.dispatch(kzo::op::ProcessEvents, 0, 0, storage);
      }
      std::fill(left.begin(), left.end(), prefill[0]);
      std::fill(right.begin(), right.end(), prefill[1]);
      if (accumulating)
        r->processAddEntry(r, nullptr, outputs, block);
      else
        r->processEntry(r, nullptr, outputs, block);
      for (int c = 0; c < 2; ++c)
        rendered[accumulating][c].insert(rendered[accumulating][c].end(), outputs[c], outputs[c] + block);
    }
    host_.unload();
  }
  ASSERT_GT(peakOf(rendered[0][0]), 0.05f);
  for (int c = 0; c < 2; ++c) {
    SCOPED_TRACE("channel " + std::to_string(c));
    ASSERT_EQ(rendered[1][c].size(), rendered[0][c].size());
    size_t wrong = 0;
    for (size_t i = 0; i < rendered[0][c].size(); ++i)
      if (rendered[1][c][i] != prefill[c] + rendered[0][c][i]) ++wrong;
    EXPECT_EQ(wrong, 0u);
  }
}

TEST_F(RhyvexInstrumentTest, ABlockSizeThatCannotBeAllocatedIsRefusedAndTheOldOneKept) {
  ASSERT_TRUE(start(512));
  for (intptr_t size : {intptr_t{0x7FFFFFFF}, intptr_t{-1}, intptr_t{0}, intptr_t{0x40000000}}) {
    SCOPED_TRACE(size);
    // The call returns to the host (no exception ends it) and answers 0.
    EXPECT_EQ(host_.dispatch(kzo::op::SetBlockSize, 0, size), 0);
  }
  // Blocks of the old size still play the kit.
  host_.queueMidi(0, 0x90 | kKickChannel, kKickNote, 120);
  const auto out = render(8192);
  ASSERT_GE(out.size(), 2u);
  EXPECT_GT(peakOf(out[0]), 0.05f);
  EXPECT_LT(peakOf(out[0]), 1.5f);
  // A size it can take is still taken.
  host_.setBlockSize(1000);
  host_.queueMidi(0, 0x90 | kKickChannel, kKickNote, 120);
  EXPECT_GT(peakOf(render(8000)[0]), 0.05f);
}

TEST_F(RhyvexInstrumentTest, TheKitsDrumsAreOneShotsWhateverNoteOffsCome) {
  struct Drum {
    unsigned char channel, note;
    const char* name;
  };
  const Drum drums[] = {{0, 36, "kick"}, {0, 38, "snare"}, {9, 42, "hat"}};
  const int spacing = 22050;
  const int hits = 4;
  const int length = hits * spacing + 4 * 44100;
  for (const Drum& d : drums) {
    // Note-ons only; each with its note-off; two note-ons to every note-off.
    std::vector<float> runs[3];
    float levels[3][hits] = {};  // RMS of each hit's first 4096 frames
    for (int run = 0; run < 3; ++run) {
      SCOPED_TRACE(std::string(d.name) + " run " + std::to_string(run));
      ASSERT_TRUE(start());
      for (int hit = 0; hit < hits; ++hit) {
        host_.queueMidi(hit * spacing, 0x90 | d.channel, d.note, 120);
        if (run == 1) host_.queueMidi(hit * spacing + 3000, 0x80 | d.channel, d.note, 0);
        if (run == 2 && hit % 2 == 1) host_.queueMidi(hit * spacing + 3000, 0x80 | d.channel, d.note, 0);
      }
      runs[run] = render(length)[0];
      host_.unload();
      ASSERT_EQ(runs[run].size(), static_cast<size_t>(length));
      // Every note-on strikes, and the last one has died away.
      for (int hit = 0; hit < hits; ++hit) {
        const auto from = runs[run].begin() + hit * spacing;
        EXPECT_GT(peakOf(std::vector<float>(from, from + 4096)), 0.05f) << "hit " << hit;
        double sum = 0.0;
        for (auto it = from; it != from + 4096; ++it) sum += static_cast<double>(*it) * *it;
        levels[run][hit] = static_cast<float>(std::sqrt(sum / 4096));
      }
      EXPECT_LT(peakOf(runs[run], static_cast<size_t>(length - 22050)), 1e-4f);
    }
    SCOPED_TRACE(d.name);
    for (int run = 1; run < 3; ++run) {
      // A note-off adds nothing: the first hit is the same to the sample, and a later one
      // (struck with or without the gate closed before it, the noise drums on other noise)
      // as loud.
      float diff = 0.0f;
      for (int i = 0; i < spacing; ++i) diff = std::max(diff, std::fabs(runs[run][i] - runs[0][i]));
      EXPECT_LT(diff, 1e-6f) << "run " << run;
      for (int hit = 1; hit < hits; ++hit)
        EXPECT_NEAR(levels[run][hit], levels[0][hit], 0.1f * levels[0][hit]) << "run " << run << " hit " << hit;
    }
  }
}

// Controllers 120 (all sound off) and 123 (all notes off) end the kit's voices: the kick
// that still rings without them falls silent right after either.
TEST_F(RhyvexInstrumentTest, AllSoundOffAndAllNotesOffSilenceTheKit) {
  const int controllerAt = 2048;
  const size_t after = controllerAt + 1024;
  float ringing = 0.0f;
  for (int controller : {0, 120, 123}) {
    SCOPED_TRACE(controller);
    ASSERT_TRUE(start());
    host_.queueMidi(0, 0x90 | kKickChannel, kKickNote, 120);
    if (controller) host_.queueMidi(controllerAt, 0xB0 | kKickChannel, static_cast<unsigned char>(controller), 0);
    const std::vector<float> out = render(controllerAt + 8192)[0];
    host_.unload();
    EXPECT_GT(peakOf(std::vector<float>(out.begin(), out.begin() + controllerAt)), 0.05f);
    if (controller == 0) {
      ringing = peakOf(out, after);
      EXPECT_GT(ringing, 1e-3f);
    } else {
      EXPECT_LT(peakOf(out, after), ringing * 1e-3f);
    }
  }
}

TEST_F(RhyvexInstrumentTest, AnswersItsTextsAndCapabilities) {
  ASSERT_TRUE(start());
  char text[kzo::kNameTextSize] = {};
  host_.dispatch(kzo::op::GetPluginName, 0, 0, text);
  EXPECT_STREQ(text, "Rhyvex 3");
  host_.dispatch(kzo::op::GetProductText, 0, 0, text);
  EXPECT_STREQ(text, "Rhyvex 3");
  EXPECT_EQ(host_.dispatch(kzo::op::GetVersion), (3 << 24) | (0 << 16) | (2 << 8) | 14);
  struct Can {
    const char* text;
    intptr_t answer;
  };
  for (const Can& c : {Can{"bypass", 1}, Can{"Bypass", -1}, Can{"receiveKzoEvents", 1}, Can{"sendKzoMidiEvent", 1},
                       Can{"midiProgramNames", 1}, Can{"receiveKzoEvent", -1}, Can{"", -1}}) {
    EXPECT_EQ(host_.dispatch(kzo::op::CanDo, 0, 0, const_cast<char*>(c.text)), c.answer) << c.text;
  }
  EXPECT_TRUE(host_.wantsEvents());
  EXPECT_TRUE(host_.wantsIdle());
  EXPECT_EQ(host_.record()->capabilityFlags & (kzo::flag::ProgramChunks | kzo::flag::Instrument | kzo::flag::Replacing),
            kzo::flag::ProgramChunks | kzo::flag::Instrument | kzo::flag::Replacing);
}

// The default content's host layout: one name a parameter, twenty programs, and each
// program, applied at the timer, selects its style and its kits.
TEST_F(RhyvexInstrumentTest, PublishesUniqueNamesAndTwentyProgramsThatSelectTheirStyleAndKits) {
  ASSERT_TRUE(start());
  const int count = host_.record()->parameterCount;
  EXPECT_EQ(count, 716);
  std::set<std::string> names;
  for (int i = 0; i < count; ++i) {
    char text[kzo::kParamTextSize] = {};
    host_.dispatch(kzo::op::GetParamTitle, i, 0, text);
    names.insert(text);
  }
  EXPECT_EQ(static_cast<int>(names.size()), count);
  ASSERT_EQ(host_.record()->programCount, 20);
  std::set<std::string> programs;
  for (int p = 0; p < 20; ++p) {
    char name[kzo::kProgramNameSize] = {};
    host_.dispatch(kzo::op::GetProgramNameAt, p, 0, name);
    programs.insert(name);
  }
  EXPECT_EQ(programs.size(), 20u);

  const int style = findParam("Style"), kick = findParam("Kick Kit"), hats = findParam("Hihat Kit");
  ASSERT_GE(style, 0);
  ASSERT_GE(kick, 0);
  ASSERT_GE(hats, 0);
  auto styleAt = [](int i) { return (static_cast<float>(i) + 0.5f) / 8.0f; };  // eight Classic styles
  auto kitAt = [](int i) { return (static_cast<float>(i) + 0.5f) / 5.0f; };    // OFF, three kits, USER
  // Before any program: the file's style row, the Studio kits.
  EXPECT_FLOAT_EQ(host_.getParameter(style), styleAt(0));
  EXPECT_FLOAT_EQ(host_.getParameter(kick), kitAt(1));
  struct Case {
    int program;
    const char* name;
    int style, kickKit, hatKit;
  };
  const Case cases[] = {{8, "Electro Funk", 1, 3, 3},     {0, "Studio Rock", 0, 1, 1},
                        {9, "Vintage Rock", 0, 2, 2},     {3, "Studio Waltz", 3, 1, 1},
                        {10, "Studio & Vintage", 4, 1, 2}, {7, "Studio Showcase", 7, 1, 1},
                        {18, "Ambient", 6, 1, 1},         {19, "Init", 0, 1, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    char name[kzo::kProgramNameSize] = {};
    host_.dispatch(kzo::op::GetProgramNameAt, c.program, 0, name);
    EXPECT_STREQ(name, c.name);
    host_.dispatch(kzo::op::SetProgram, 0, c.program);
    ASSERT_TRUE(runTimerTicks(2));  // the program is applied at the timer
    EXPECT_FLOAT_EQ(host_.getParameter(style), styleAt(c.style));
    EXPECT_FLOAT_EQ(host_.getParameter(kick), kitAt(c.kickKit));
    EXPECT_FLOAT_EQ(host_.getParameter(hats), kitAt(c.hatKit));
    // The chosen kits play.
    host_.queueMidi(0, 0x90 | kKickChannel, kKickNote, 120);
    EXPECT_GT(peakOf(render(4096)[0]), 0.05f);
  }
}

// An icon moves all its targets; a program keeps each target's own value afterwards, the
// icon's move and a single target's change alike.
TEST_F(RhyvexInstrumentTest, AnIconMovesItsTargetsAndAProgramKeepsEachTargetsValue) {
  ASSERT_TRUE(start());
  const int all = findParam("All Pitch"), kick = findParam("Kick Pitch"), snare = findParam("Snare Pitch");
  ASSERT_GE(all, 0);
  ASSERT_GE(kick, 0);
  ASSERT_GE(snare, 0);
  auto select = [&](int program) {
    host_.dispatch(kzo::op::SetProgram, 0, program);
    ASSERT_TRUE(runTimerTicks(2));  // the program is applied at the timer
  };
  select(2);
  host_.setParameter(all, 0.75f);
  EXPECT_FLOAT_EQ(host_.getParameter(kick), 0.75f);
  EXPECT_FLOAT_EQ(host_.getParameter(snare), 0.75f);
  host_.setParameter(kick, 0.25f);
  select(3);
  EXPECT_FLOAT_EQ(host_.getParameter(kick), 0.5f);
  EXPECT_FLOAT_EQ(host_.getParameter(snare), 0.5f);
  select(2);
  EXPECT_FLOAT_EQ(host_.getParameter(kick), 0.25f);
  EXPECT_FLOAT_EQ(host_.getParameter(snare), 0.75f);
}

}  // namespace rhyvex_dll_test
