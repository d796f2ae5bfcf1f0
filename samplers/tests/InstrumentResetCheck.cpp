// The instrument's graph on the lite content, switched off and on as the plug-in does it
// after it has played: the next notes sound as in an instrument only just switched on, bit
// for bit, wherever in the parameter clock's 1,024-frame cycle the switch falls.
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
// on channel 1. `shift` moves the pattern, so that what plays before a switch differs.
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

// An instrument switched off and on after it played, the switch at each place of the
// parameter clock's cycle in turn, plays the notes that follow as an instrument just
// switched on does, bit for bit: nothing of what played before is left.
TEST(InstrumentReset, SwitchingOffAndOnPlaysTheNextNotesAsAnInstrumentJustSwitchedOn) {
  constexpr int kNotes = 240;  // blocks after the switch: the notes and the reverb's start
  Instrument fresh;
  ASSERT_TRUE(fresh.opened) << fresh.error;
  const std::vector<float> expected = fresh.play(pattern(0), kNotes);
  float peak = 0.0f;
  for (float x : expected) peak = std::max(peak, std::fabs(x));
  ASSERT_GT(peak, 0.05f);

  Instrument played;
  ASSERT_TRUE(played.opened) << played.error;
  for (int position = 0; position < 8; ++position) {
    // Other notes, for long enough that the switch falls `position` blocks after a slow
    // tick of the running clock (kNotes blocks ran since the last switch, if any).
    const int since = position == 0 ? 0 : kNotes;
    played.play(pattern(position + 1), 8 * 24 + (position - since % 8 + 8) % 8);
    played.switchOff();
    played.switchOn();
    const std::vector<float> heard = played.play(pattern(0), kNotes);
    ASSERT_EQ(heard.size(), expected.size());
    size_t first = heard.size();
    for (size_t i = 0; i < heard.size() && first == heard.size(); ++i)
      if (std::memcmp(&heard[i], &expected[i], sizeof(float)) != 0) first = i;
    EXPECT_EQ(first, heard.size()) << "switched at block " << position << " of the cycle: frame "
                                   << first / (kOutputs * kBlock) * kBlock + first % kBlock << " differs, "
                                   << heard[first] << " where the instrument just switched on gives "
                                   << expected[first];
  }
}

}  // namespace instrument_reset_check
