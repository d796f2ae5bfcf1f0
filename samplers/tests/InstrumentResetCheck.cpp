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

// A note at `frame` frames from the start of the stretch that plays it.
struct Note {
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
  const auto at = [](int block, int frame) { return block * kBlock + frame; };
  for (int beat = 0; beat < 8; ++beat) {
    const int block = beat * 22 + shift % 7;
    const int frame = (beat * 37 + shift * 11) % kBlock;
    notes.push_back({at(block, frame), 0x99, beat % 2 ? 38 : 36, 90 + beat * 4});
    notes.push_back({at(block + 5, frame), 0x89, beat % 2 ? 38 : 36, 0});
    notes.push_back({at(block + 11, (frame + 64) % kBlock), 0x99, 42, 70});
    notes.push_back({at(block + 13, (frame + 64) % kBlock), 0x89, 42, 0});
    if (beat % 4 == 1) notes.push_back({at(block + 3, frame), 0x90, beat % 8 == 1 ? 36 : 38, 120});
    if (beat % 4 == 2)
      notes.push_back({at(block + 2, (frame + 17) % kBlock), 0x91, beat % 8 == 2 ? 36 : 38, 110});
  }
  return notes;
}

int routingOf(int status) {
  const int channel = status & 0x0F;
  return channel == 9 ? 0 : channel;
}

// The instrument in host blocks of `block` frames, notes queued as the plug-in queues them.
struct Instrument {
  explicit Instrument(int hostBlock) : block(hostBlock) {
    platform::writeRegistryString(kRhyvexRegistryKey, "InstallDir", RX_CONTENT_DIR);
    DiskImageStore::setVirtualRoot("C:/RX3/");
    registerAllModules();
    registerSamplerModules();
    root = std::make_unique<CompoundModule>(CompoundModule::kTypeId, "", 44100, nullptr);
    opened = root->openEffect("CommonFiles/Rhyvex3.enc", error);
    if (!opened) return;
    HostTimeInfo* time = root->getHostTimeInfo();
    time->setMaxBlockSize(block);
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
  // `calls` host blocks with the notes; both outputs of a call in turn.
  std::vector<float> play(const std::vector<Note>& notes, int calls) {
    const ScopedFlushToZero flushToZero;
    std::vector<float> in(static_cast<size_t>(block), 0.0f);
    std::vector<std::vector<float>> out(kOutputs, std::vector<float>(static_cast<size_t>(block)));
    std::vector<float> render;
    for (int c = 0; c < calls; ++c) {
      for (const Note& n : notes)
        if (n.frame / block == c)
          root->queueMidiEvent(n.status, n.note, n.velocity, n.frame % block, routingOf(n.status));
      for (auto& channel : out) std::fill(channel.begin(), channel.end(), 0.0f);
      float* outputs[kOutputs] = {out[0].data(), out[1].data()};
      root->process(in.data(), in.data(), outputs, block, false);
      for (const auto& channel : out) render.insert(render.end(), channel.begin(), channel.end());
    }
    return render;
  }
  int callsOf(int engineBlocks) const { return (engineBlocks * kBlock + block - 1) / block; }

  int block;
  std::unique_ptr<CompoundModule> root;
  std::string error;
  bool opened = false;
};

// Two instruments play the same notes, one of them switched off and on in a quiet stretch
// between them, the switch at each place of the parameter clock's cycle and, in host blocks
// that end inside the engine's, at each place against the engine's blocks: from the switch
// on both renders are equal bit for bit, the next notes' round robins, sends and reverb
// included.
TEST(InstrumentReset, SwitchingOffAndOnBetweenNotesChangesNothingThatFollows) {
  constexpr int kPlayed = 8 * 24;  // engine blocks of a pattern and its tails
  constexpr int kQuiet = 400;      // the last voices end well within it
  constexpr int kNotes = 240;      // engine blocks after the switch: the notes and the reverb's start
  for (int hostBlock : {128, 64, 100}) {
    // 8 calls of 128 frames meet every place of the 1,024-frame cycle; 8 of 64 frames both
    // places a call can end in an engine block, 8 of 100 frames 8 of them.
    for (int position = 0; position < 8; ++position) {
      const std::string row = "blocks of " + std::to_string(hostBlock) + ", switched at " + std::to_string(position);
      Instrument steady(hostBlock);
      ASSERT_TRUE(steady.opened) << steady.error;
      Instrument switched(hostBlock);
      ASSERT_TRUE(switched.opened) << switched.error;
      const std::vector<Note> before = pattern(position + 1);
      const int played = steady.callsOf(kPlayed) + position;
      ASSERT_EQ(steady.play(before, played), switched.play(before, played)) << row << ": the two differ before the switch";
      // The last half of the quiet stretch is exactly silent: the switch comes after the tails.
      const std::vector<float> quiet = steady.play({}, steady.callsOf(kQuiet));
      float tail = 0.0f;
      for (size_t i = quiet.size() / 2; i < quiet.size(); ++i) tail = std::max(tail, std::fabs(quiet[i]));
      switched.play({}, switched.callsOf(kQuiet));
      ASSERT_EQ(tail, 0.0f) << row << ": the notes before the switch still sound";

      switched.switchOff();
      switched.switchOn();
      const std::vector<float> expected = steady.play(pattern(0), steady.callsOf(kNotes));
      const std::vector<float> heard = switched.play(pattern(0), switched.callsOf(kNotes));
      float peak = 0.0f;
      for (float x : expected) peak = std::max(peak, std::fabs(x));
      ASSERT_GT(peak, 0.05f) << row;
      ASSERT_EQ(heard.size(), expected.size()) << row;
      size_t first = heard.size();
      float largest = 0.0f;  // the largest difference
      for (size_t i = 0; i < heard.size(); ++i) {
        if (std::memcmp(&heard[i], &expected[i], sizeof(float)) == 0) continue;
        if (first == heard.size()) first = i;
        largest = std::max(largest, std::fabs(heard[i] - expected[i]));
      }
      const size_t frames = static_cast<size_t>(kOutputs * hostBlock);
      EXPECT_EQ(first, heard.size()) << row << ": frame " << first / frames * hostBlock + first % hostBlock
                                     << " after the switch differs, " << heard[first]
                                     << " where the instrument left on gives " << expected[first]
                                     << "; the largest difference " << largest << ", peak " << peak;
    }
  }
}

}  // namespace instrument_reset_check
