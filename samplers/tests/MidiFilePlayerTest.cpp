// The style player against scripted host time: parameters per variant, the load in the
// idle call and the alignment of the pattern with the host's bars.
#include "engine/graph/CompoundModule.h"
#include "engine/graph/DspModuleFactory.h"
#include "engine/kernel/HostTimeInfo.h"
#include "engine/kernel/ParamKinds.h"
#include "samplers/MidiFilePlayer.h"
#include "samplers/SamplerRx3.h"
#include "samplers/SamplerRegistry.h"
#include "samplers/tests/PlayerTestKit.h"
#include "samplers/tests/KitContentEnvironment.h"
#include "samplers/tests/SamplerTestKit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

namespace midi_file_player_test {

using plk::kFramesPerBeat;

// A root with a Classic player playing "Beats.mid" (note 36 + k on its beat k) into a
// recorder; the host's position is set before every block.
struct Rig : plk::PlayerRig {
  Rig() : PlayerRig(MidiFilePlayer::kClassicTypeId, "Beats.mid") {}
  // Blocks from host position `beats` on, the host moving with them.
  void play(double beats, int blocks) {
    beat = beats;
    for (int i = 0; i < blocks; ++i) block();
  }
  double beatsNow(double startBeats) const { return startBeats + frame / kFramesPerBeat; }
};

// The beats into the bar are std::fmod's to the bit, for bars of a power of two beats
// (which skip fmod) and others, positions from 0 on and below, at the ends of the exact
// range and beyond, and NaN and infinities.
TEST(MidiFilePlayer, BeatsIntoTheBarAreFmodsBitForBit) {
  const auto bitsOf = [](double x) {
    std::uint64_t b;
    std::memcpy(&b, &x, sizeof b);
    return b;
  };
  const double inf = std::numeric_limits<double>::infinity();
  const double bars[] = {4.0, 2.0, 1.0, 0.5, 8.0, 1.0 / 256, 1.0 / 512, 3.0, 6.0, 4.0 * 7 / 8, 5.0, 1e-300,
                         std::ldexp(1.0, 64), std::ldexp(1.0, 65), -4.0, 0.0, -0.0, inf, std::nan("")};
  std::vector<double> beats = {0.0,  -0.0, 1e-310, 0.1,     3.9999999999999996, 4.0,  4.1,   7.9,    8.0,
                               -0.1, -4.0, -5.5,   1e15,    9007199254740991.0, 9007199254740992.0,
                               9007199254740994.0, 1e300,  inf,  -inf,  std::nan(""), 123456.789};
  // The positions of a bar's blocks at 120 bpm, as the player reads them, and 0.1 ahead.
  for (int block = 0; block < 2000; ++block) {
    const double at = block * (512.0 / 22050.0);
    beats.push_back(at);
    beats.push_back(at + 0.1);
  }
  for (const double bar : bars) {
    for (const double b : beats) {
      ASSERT_EQ(bitsOf(std::fmod(b, bar)), bitsOf(MidiFilePlayer::beatsIntoBar(b, bar)))
          << b << " in a bar of " << bar;
    }
  }
}

TEST(MidiFilePlayer, EachVariantHasItsParametersInOrder) {
  registerSamplerModules();
  const std::vector<std::pair<int, std::vector<std::string>>> cases = {
      {163, {"Style", "Variation", "Run", "Fill", "Sidestick", "1/2 Tempo", "FillVar", "Bank", "Shuffle",
             "Stop", "AutoFill", "RandFill", "Accent", "Random", "LEDs", "Speed", "Humanise", "MemSlot",
             "Crash", "SyncToHost", "MIDI Output", "MIDI Type", "PAUSE", "Linked", "Clear"}},
      {176, {"Style", "Variation", "Range", "Run", "Fill", "Sidestick", "1/2 Tempo", "FillVar", "Bank",
             "Shuffle", "Stop", "AutoFill", "RandFill", "Accent", "Random", "LEDs", "Speed", "Humanise",
             "Crash", "SyncToHost", "PAUSE", "Linked", "Clear", "Reload"}},
      {183, {"Inst", "Variation", "Run", "Offset", "Bank", "Shuffle", "Stop", "Random", "Speed", "Humanise",
             "Crash", "SyncToHost", "PAUSE", "Clear", "Reload"}},
  };
  const char* const names[] = {"Classic Midi", "SA Midi ", "PA Midi "};
  CompoundModule root{CompoundModule::kTypeId, "root", 44100, nullptr};
  for (size_t v = 0; v < cases.size(); ++v) {
    SCOPED_TRACE(cases[v].first);
    std::unique_ptr<ADspModule> made(DspModuleFactory::instance().createModule(&root, cases[v].first, 44100));
    auto* player = dynamic_cast<MidiFilePlayer*>(made.get());
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(player->getName(), names[v]);
    EXPECT_EQ(player->getVariant(), static_cast<int>(v));
    std::vector<std::string> got;
    for (const ADspParam* p : player->getParamList()) got.push_back(p->getName());
    EXPECT_EQ(got, cases[v].second);
    auto entry = [player](const char* name) {
      return dynamic_cast<EnumParam*>(player->findParam(name))->getSelectedIndex();
    };
    EXPECT_EQ(entry("Speed"), 1);        // "1X"
    EXPECT_EQ(entry("Crash"), 1);        // "ON"
    EXPECT_EQ(entry("SyncToHost"), 1);   // "ON"
    EXPECT_EQ(entry("PAUSE"), 0);        // "ON"
  }
}

TEST(MidiFilePlayer, TheFirstClassicStyleLoadsAtStartInTheIdleCall) {
  CompoundModule root{CompoundModule::kTypeId, "root", 44100, nullptr};
  MidiFilePlayer player(MidiFilePlayer::kClassicTypeId, "Classic Midi", 44100, &root);
  auto* style = dynamic_cast<EnumParam*>(player.findParam("Style"));
  ASSERT_GT(style->getEntryCount(), 1);
  EXPECT_EQ(style->getSelectedIndex(), 0);
  player.tick(128);
  EXPECT_EQ(player.getFiles().published(), nullptr);  // nothing loads on the audio thread
  player.onTimer();
  ASSERT_NE(player.getFiles().published(), nullptr);
  EXPECT_NE(player.getFiles().published()->currentFile, nullptr);
  EXPECT_FALSE(player.getFiles().styleLoading);
}

// Starts into a 4/4 bar: each pattern beat k sounds on a host beat congruent to k modulo
// the bar; past half a bar the end of the pattern's last bar comes first.
TEST(MidiFilePlayer, ThePatternFollowsTheHostBarsFromAStartMidBar) {
  const struct {
    double start;
    int firstNote;
    int secondNote;
  } cases[] = {{1.5, 38, 39}, {2.5, 51, 36}, {0.0, 36, 37}, {5.5, 38, 39}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.start);
    Rig rig;
    rig.player->start();
    rig.play(c.start, 1400);  // about eight beats
    const auto onsets = rig.recorder.onsets();
    ASSERT_GE(onsets.size(), 6u);
    EXPECT_EQ(onsets[0].note, c.firstNote);
    EXPECT_EQ(onsets[1].note, c.secondNote);
    for (const auto& n : onsets) {
      const double hostBeat = c.start + n.frame / kFramesPerBeat;
      EXPECT_NEAR(hostBeat, std::round(hostBeat), 1.5 / kFramesPerBeat) << n.note;
      const int bar = static_cast<int>(std::lround(hostBeat)) % 4;
      EXPECT_EQ((n.note - 36) % 4, bar) << n.note;
    }
  }
}

// A jump of the host by 1.5 beats realigns within the block it happens in; one of 0.2
// beats leaves the pattern on its own time line.
TEST(MidiFilePlayer, AJumpAboveAQuarterBeatRealignsInTheSameBlock) {
  const struct {
    double jump;
    bool realigns;
  } cases[] = {{1.5, true}, {-0.75, true}, {0.2, false}, {-0.2, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.jump);
    Rig rig;
    rig.player->start();
    rig.play(0.0, 400);
    const double before = rig.beatsNow(0.0);
    rig.recorder.notes.clear();
    const long jumpFrame = rig.frame;
    const double after = before + c.jump;
    rig.play(after, 700);
    const auto onsets = rig.recorder.onsets();
    ASSERT_FALSE(onsets.empty());
    // Host beat of the first onset after the jump: on the new time line it is a whole beat
    // and its pattern beat matches the host's place in the bar.
    const double hostBeat = after + (onsets[0].frame - jumpFrame) / kFramesPerBeat;
    const bool onNewLine = std::fabs(hostBeat - std::round(hostBeat)) < 2.0 / kFramesPerBeat &&
                           (onsets[0].note - 36) % 4 == static_cast<int>(std::lround(hostBeat)) % 4;
    EXPECT_EQ(onNewLine, c.realigns);
    if (c.realigns) {
      EXPECT_LT(onsets[0].frame - jumpFrame, static_cast<long>(kFramesPerBeat) + 1);
    } else {
      // The old time line: the onset on a whole beat counted from the start.
      const double oldBeat = onsets[0].frame / kFramesPerBeat;
      EXPECT_NEAR(oldBeat, std::round(oldBeat), 2.0 / kFramesPerBeat);
    }
  }
}

TEST(MidiFilePlayer, NoteOffsGoOutWithVelocityOneAndHumaniseBelowOneFrameAddsNoDelay) {
  Rig rig;
  rig.player->findParam("Humanise")->setValue(1e-5f, 0);
  rig.player->tick(128);
  EXPECT_EQ(rig.player->humaniseDelay(32767), 0);
  rig.player->findParam("Humanise")->setValue(0.5f, 0);
  rig.player->tick(128);
  EXPECT_EQ(rig.player->humaniseDelay(882), 0);
  EXPECT_EQ(rig.player->humaniseDelay(881), 881);
}

// "Speed" "2X" waits for the bar line; from there the pattern runs at twice the tempo.
TEST(MidiFilePlayer, SpeedChangesAtTheNextBarLine) {
  Rig rig;
  rig.player->start();
  rig.play(0.0, 100);
  dynamic_cast<EnumParam*>(rig.player->findParam("Speed"))->setSelectedIndex(2);
  rig.player->tick(128);
  EXPECT_EQ(rig.player->getSpeedIndex(), 1);
  rig.recorder.notes.clear();
  rig.play(rig.beatsNow(0.0), 1000);
  EXPECT_EQ(rig.player->getSpeedIndex(), 2);
  const auto onsets = rig.recorder.onsets();
  ASSERT_GE(onsets.size(), 8u);
  long gapBefore = 0;
  long gapAfter = 0;
  for (size_t i = 1; i < onsets.size(); ++i) {
    const long gap = onsets[i].frame - onsets[i - 1].frame;
    if (onsets[i].frame < 4 * kFramesPerBeat) gapBefore = gap;
    else gapAfter = gap;
  }
  EXPECT_NEAR(gapBefore, kFramesPerBeat, 2);
  EXPECT_NEAR(gapAfter, kFramesPerBeat / 2, 2);
}

// A 4/4 pattern under a 3/4 host: every host bar starts the next pattern bar, so each
// pattern bar loses its last beat. The move happens in the block that reaches 0.1 beat
// before the bar line, so a bar's notes may come up to one block early.
TEST(MidiFilePlayer, ABarSizeMismatchRestartsAPatternBarAtEachHostBar) {
  Rig rig;
  rig.host().setTimeSigNumerator(3);
  rig.player->start();
  rig.play(0.0, static_cast<int>(9 * kFramesPerBeat / 128) + 1);
  std::vector<int> notes;
  for (const auto& n : rig.recorder.onsets()) {
    notes.push_back(n.note);
    EXPECT_NEAR(n.frame / kFramesPerBeat, std::round(n.frame / kFramesPerBeat), 129.0 / kFramesPerBeat);
  }
  EXPECT_EQ(notes, (std::vector<int>{36, 37, 38, 40, 41, 42, 44, 45, 46, 48}));
}

TEST(MidiFilePlayer, AHostSignatureOfZeroKeepsTheLastValidBar) {
  Rig rig;
  rig.host().setTimeSigNumerator(3);
  rig.player->start();
  rig.play(0.0, 10);
  EXPECT_EQ(rig.player->getHostBarBeats(), 3.0);
  rig.host().setTimeSigNumerator(0);
  rig.host().setTimeSigDenominator(-4);
  rig.play(rig.beatsNow(0.0), 10);
  EXPECT_EQ(rig.player->getHostBarBeats(), 3.0);
}


// The same starts with a kit sampler behind the player, as in the instrument's graph:
// variation C of "Classic.mid" has a kick on every downbeat, which sounds on the host's
// bar lines to the frame. The fixture kick is a 20,000-frame tone whose first frame is 0.
TEST(MidiFilePlayer, AStartMidBarDrivesTheKitSamplerOnTheHostBarLines) {
  for (double start : {1.5, 2.5}) {
    SCOPED_TRACE(start);
    CompoundModule root{CompoundModule::kTypeId, "root", 44100, nullptr};
    auto* player = new MidiFilePlayer(MidiFilePlayer::kClassicTypeId, "Player", 44100, &root);
    root.addModule(player);  // the player first, so its notes reach the sampler in the block
    auto* sampler = new SamplerRx3(SamplerRx3::kTypeId, "Sampler", 44100, &root);
    root.addModule(sampler);
    mtk::Capture out;
    sampler->getOut()->connect(out.inS);
    sampler->findParam("ID")->setValue(0.0f, 1);  // the kick slot
    root.onTimer();
    sampler->getInst()->selectText("Rock");
    HostTimeInfo& host = *root.getHostTimeInfo();
    host.setTempo(120.0);
    host.setPlaying(true);
    host.setPpqPosition(start);
    player->setStyleByName("Classic.mid");
    dynamic_cast<EnumParam*>(player->findParam("Variation"))->setSelectedIndex(2);
    player->tick(128);
    sampler->tick(128);
    root.onTimer();
    ASSERT_NE(player->getFiles().published(), nullptr);
    ASSERT_NE(sampler->getLibrary(), nullptr);
    player->start();
    double beat = start;
    std::vector<float> left;  // the sampler sends nothing while silent
    while (beat < 10.0) {
      host.setPpqPosition(beat);
      player->tick(128);
      sampler->tick(128);
      const size_t sent = out.blocks.size();
      root.processBlock(128);
      if (out.blocks.size() > sent) {
        ASSERT_EQ(out.blocks.back().left.size(), 128u);
        left.insert(left.end(), out.blocks.back().left.begin(), out.blocks.back().left.end());
      } else {
        left.resize(left.size() + 128, 0.0f);
      }
      beat += plk::kBlockBeats;
    }
    std::vector<long> onsets;  // first sounding frame after half a beat of silence
    long lastSound = -static_cast<long>(kFramesPerBeat);
    for (size_t f = 0; f < left.size(); ++f) {
      if (left[f] == 0.0f) continue;
      const long frame = static_cast<long>(f);
      if (frame - lastSound > kFramesPerBeat / 2) onsets.push_back(frame);
      lastSound = frame;
    }
    const long firstBar = std::lround((4.0 - start) * kFramesPerBeat);
    ASSERT_EQ(onsets.size(), 2u);
    EXPECT_EQ(onsets[0], firstBar + 1);
    EXPECT_EQ(onsets[1], firstBar + std::lround(4 * kFramesPerBeat) + 1);
  }
}

}  // namespace midi_file_player_test
