// Helpers of the style player tests: a receiver that records the notes the player sends
// and a root with one player whose host time the test moves block by block.
#pragma once

#include "engine/graph/CompoundModule.h"
#include "engine/kernel/HostTimeInfo.h"
#include "engine/kernel/MidiReceiver.h"
#include "engine/kernel/ParamKinds.h"
#include "samplers/MidiFilePlayer.h"
#include "samplers/PhraseSampler.h"

#include <cmath>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace plk {

constexpr double kFramesPerBeat = 22050.0;  // 120 BPM at 44100 Hz
constexpr double kBlockBeats = 128.0 / kFramesPerBeat;

// Takes every note on routing channel 0 and keeps its frame from the first block.
class Recorder : public MidiReceiver {
 public:
  struct Note {
    int status;
    int note;
    int velocity;
    long frame;
    int channel;  // 0 .. 15
  };
  bool acceptsNotes() const override { return true; }
  bool listensOnChannel(int8_t channel) const override { return channel == 0; }
  bool acceptsControllers() const override { return false; }
  bool receiveMidi(uint8_t status, uint8_t data1, uint8_t data2, int32_t offset, bool) override {
    notes.push_back({status & 0xF0, data1 & 0x7F, data2 & 0x7F, blockStart + offset, status & 0x0F});
    return true;
  }
  std::vector<Note> onsets() const {
    std::vector<Note> out;
    for (const Note& n : notes)
      if (n.status == 0x90) out.push_back(n);
    return out;
  }
  long blockStart = 0;
  std::vector<Note> notes;
};

// A root with one player (of the given type) playing into a recorder. The host plays at
// 120 BPM from beat 0; each block sets its position, runs the player's control tick and
// its block. The style, when given, is loaded by the idle call.
struct PlayerRig {
  explicit PlayerRig(int typeId = MidiFilePlayer::kClassicTypeId, const std::string& style = "",
                     int styleEntry = -1) {
    root.addMidiReceiver(&recorder);
    player = new MidiFilePlayer(typeId, "Player", 44100, &root);
    root.addModule(player);
    host().setTempo(120.0);
    host().setPlaying(true);
    host().setPpqPosition(0.0);
    if (!style.empty()) player->setStyleByName(style);
    if (styleEntry >= 0) select(typeId == MidiFilePlayer::kPaTypeId ? "Inst" : "Style", styleEntry);
    if (!style.empty() || styleEntry >= 0) {
      player->tick(128);
      root.onTimer();
    }
  }
  ~PlayerRig() { root.removeMidiReceiver(&recorder); }
  PlayerRig(const PlayerRig&) = delete;
  PlayerRig& operator=(const PlayerRig&) = delete;

  HostTimeInfo& host() { return *root.getHostTimeInfo(); }
  ADspParam* param(const std::string& name) const { return player->findParam(name); }
  EnumParam* enumParam(const std::string& name) const { return dynamic_cast<EnumParam*>(param(name)); }
  void select(const std::string& name, int index) { enumParam(name)->setSelectedIndex(index); }
  void set(const std::string& name, float value) { param(name)->setValue(value, 1); }
  int index(const std::string& name) const { return enumParam(name)->getSelectedIndex(); }
  float value(const std::string& name) const { return param(name)->getValue(); }

  void block() {
    host().setPpqPosition(beat);
    recorder.blockStart = frame;
    player->tick(128);
    root.processBlock(128);
    frame += 128;
    beat += kBlockBeats;
  }
  // Blocks until the host reaches `target` beats (the last block ends there or just after).
  void playTo(double target) {
    while (beat < target) block();
  }
  // Host beat of a recorded frame.
  double beatOf(long f) const { return startBeat + f / kFramesPerBeat; }
  int barOf(long f) const { return static_cast<int>(std::floor(beatOf(f) / 4.0 + 1e-6)); }
  // The notes played with onsets between two host beats.
  std::vector<int> notesBetween(double from, double to) const {
    std::vector<int> out;
    for (const Recorder::Note& n : recorder.onsets())
      if (beatOf(n.frame) >= from - 1e-6 && beatOf(n.frame) < to - 1e-6) out.push_back(n.note);
    return out;
  }
  // Bars holding an onset of one of the notes.
  std::set<int> barsWith(std::set<int> notes) const {
    std::set<int> bars;
    for (const Recorder::Note& n : recorder.onsets())
      if (notes.count(n.note)) bars.insert(barOf(n.frame));
    return bars;
  }
  MidiTrack* track() const {
    MidiFile* file = player->getCurrentFile();
    return file ? file->getCurrentTrack() : nullptr;
  }

  CompoundModule root{CompoundModule::kTypeId, "root", 44100, nullptr};
  Recorder recorder;
  MidiFilePlayer* player = nullptr;
  double startBeat = 0.0;
  double beat = 0.0;
  long frame = 0;
};

// A player of each kind on a style with notes: Classic "Classic.mid", SA "Motown  Groove"
// (entry 1), PA "Shaker T" (entry 2) on variation 1. Phrase samplers stand behind the
// recorder, which takes the notes first.
inline std::unique_ptr<PlayerRig> makeStyleRig(MidiFilePlayer::Variant kind) {
  std::unique_ptr<PlayerRig> rig;
  if (kind == MidiFilePlayer::Classic) {
    rig.reset(new PlayerRig(MidiFilePlayer::kClassicTypeId, "Classic.mid"));
  } else if (kind == MidiFilePlayer::Sa) {
    rig.reset(new PlayerRig(MidiFilePlayer::kSaTypeId, "", 1));
    rig->root.addModule(new SamplerSa(SamplerSa::kTypeId, "SA", 44100, &rig->root));
  } else {
    rig.reset(new PlayerRig(MidiFilePlayer::kPaTypeId, "", 2));
    rig->root.addModule(new SamplerPa(SamplerPa::kTypeId, "PA", 44100, &rig->root));
    rig->set("Variation", 1);
  }
  return rig;
}

}  // namespace plk
