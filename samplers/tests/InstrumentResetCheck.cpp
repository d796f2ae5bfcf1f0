// The instrument's graph on the lite content, switched off and on as the plug-in does it
// between notes: the next notes sound as in the same instrument left on, bit for bit,
// wherever in the parameter clock's 1,024-frame cycle the switch falls.
#include "engine/Platform.h"
#include "engine/content/ContentFolder.h"
#include "engine/content/DiskImage.h"
#include "engine/graph/CompoundModule.h"
#include "engine/kernel/Denormals.h"
#include "engine/kernel/HostTimeInfo.h"
#include "modules/ModuleRegistry.h"
#include "samplers/SamplerRegistry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace instrument_reset_check {

constexpr int kBlock = 128;
constexpr int kOutputs = 2;

struct Note {
  int block;
  int frame;
  int status;
  int note;
  int velocity;
};

// Kick, snare and hats on channel 10 (engine channel 0), with note-offs; a kick and a snare
// on channel 1 and on channel 2 (the lower kits). `shift` moves the pattern, so that what
// plays before a switch differs.
std::vector<Note> pattern(int shift) {
  std::vector<Note> notes;
  for (int beat = 0; beat < 8; ++beat) {
    const int block = beat * 22 + shift % 7;
    const int frame = (beat * 37 + shift * 11) % kBlock;
    notes.push_back({block, frame, 0x99, beat % 2 ? 38 : 36, 90 + beat * 4});
    notes.push_back({block + 5, frame, 0x89, beat % 2 ? 38 : 36, 0});
    notes.push_back({block + 11, (frame + 64) % kBlock, 0x99, 42, 70});
    notes.push_back({block + 13, (frame + 64) % kBlock, 0x89, 42, 0});
    if (beat % 4 == 1) notes.push_back({block + 3, frame, 0x90, beat % 8 == 1 ? 36 : 38, 120});
    if (beat % 4 == 2) notes.push_back({block + 2, (frame + 17) % kBlock, 0x91, beat % 8 == 2 ? 36 : 38, 110});
  }
  return notes;
}

int routingOf(int status) {
  const int channel = status & 0x0F;
  return channel == 9 ? 0 : channel;
}

struct Instrument {
  Instrument() {
    platform::writeRegistryString(kRhyvexRegistryKey, "InstallDir", RX_CONTENT_DIR);
    DiskImageStore::setVirtualRoot("C:/RX3/");
    registerAllModules();
    registerSamplerModules();
    root = std::make_unique<CompoundModule>(CompoundModule::kTypeId, "", 44100, nullptr);
    opened = root->openEffect("CommonFiles/Rhyvex3.enc", error);
    if (!opened) return;
    HostTimeInfo* time = root->getHostTimeInfo();
    time->setMaxBlockSize(kBlock);
    time->setOutputCount(kOutputs);
    root->onTimer();  // the kits load
    switchOn();
  }
  // As the plug-in switches on and off.
  void switchOn() {
    root->getHostTimeInfo()->setSampleRate(44100.0f);
    root->setSampleRate(44100);
    root->reset();
    root->setActive(true);
  }
  void switchOff() {
    root->endAllNotes();
    root->reset();
    root->setActive(false);
  }
  // `blocks` host blocks of 128 frames with the notes; both outputs of a block in turn.
  std::vector<float> play(const std::vector<Note>& notes, int blocks) {
    const ScopedFlushToZero flushToZero;
    std::vector<float> in(kBlock, 0.0f);
    std::vector<std::vector<float>> out(kOutputs, std::vector<float>(kBlock));
    std::vector<float> render;
    for (int b = 0; b < blocks; ++b) {
      for (const Note& n : notes)
        if (n.block == b) root->dispatchMidiEvent(n.status, n.note, n.velocity, n.frame, routingOf(n.status));
      for (auto& channel : out) std::fill(channel.begin(), channel.end(), 0.0f);
      float* outputs[kOutputs] = {out[0].data(), out[1].data()};
      root->process(in.data(), in.data(), outputs, kBlock, false);
      for (const auto& channel : out) render.insert(render.end(), channel.begin(), channel.end());
    }
    return render;
  }
  std::unique_ptr<CompoundModule> root;
  std::string error;
  bool opened = false;
};

// Two instruments play the same notes, one of them switched off and on in a quiet stretch
// between them, the switch at each place of its parameter clock's cycle in turn: from the
// switch on both renders are equal bit for bit, the next notes' round robins, sends and
// reverb included.
TEST(InstrumentReset, SwitchingOffAndOnBetweenNotesChangesNothingThatFollows) {
  constexpr int kPlayed = 8 * 24;  // blocks of a pattern and its tails
  constexpr int kQuiet = 400;      // the last voices end well within it
  constexpr int kNotes = 240;      // blocks after the switch: the notes and the reverb's start
  Instrument steady;
  ASSERT_TRUE(steady.opened) << steady.error;
  Instrument switched;
  ASSERT_TRUE(switched.opened) << switched.error;
  int sinceRestart = 0;  // blocks the switched instrument's clock ran since its last restart
  for (int position = 0; position < 8; ++position) {
    const int extra = ((position - (sinceRestart + kPlayed + kQuiet)) % 8 + 8) % 8;
    const std::vector<Note> before = pattern(position + 1);
    const std::vector<float> playedSteady = steady.play(before, kPlayed + extra);
    const std::vector<float> playedSwitched = switched.play(before, kPlayed + extra);
    ASSERT_EQ(playedSteady, playedSwitched) << "at block " << position << ": the two differ before the switch";
    // The last half of the quiet stretch is exactly silent: the switch comes after the tails.
    const std::vector<float> quiet = steady.play({}, kQuiet);
    float tail = 0.0f;
    for (size_t i = quiet.size() / 2; i < quiet.size(); ++i) tail = std::max(tail, std::fabs(quiet[i]));
    switched.play({}, kQuiet);
    ASSERT_EQ(tail, 0.0f) << "at block " << position << ": the notes before the switch still sound";

    switched.switchOff();
    switched.switchOn();
    sinceRestart = 0;
    const std::vector<float> expected = steady.play(pattern(0), kNotes);
    const std::vector<float> heard = switched.play(pattern(0), kNotes);
    sinceRestart += kNotes;
    float peak = 0.0f;
    for (float x : expected) peak = std::max(peak, std::fabs(x));
    ASSERT_GT(peak, 0.05f);
    ASSERT_EQ(heard.size(), expected.size());
    size_t first = heard.size();
    for (size_t i = 0; i < heard.size() && first == heard.size(); ++i)
      if (std::memcmp(&heard[i], &expected[i], sizeof(float)) != 0) first = i;
    float heardPeak = 0.0f;
    for (float x : heard) heardPeak = std::max(heardPeak, std::fabs(x));
    EXPECT_EQ(first, heard.size()) << "switched at block " << position << " of the cycle: frame "
                                   << first / (kOutputs * kBlock) * kBlock + first % kBlock
                                   << " after the switch differs, " << heard[first]
                                   << " where the instrument left on gives " << expected[first]
                                   << "; peaks " << heardPeak << " and " << peak;
  }
}

}  // namespace instrument_reset_check
