// Presses that ask the style player for something (stop and run notes, "Run", "Stop" and
// "Fill" set on and back off), of 1 to 1,100 frames, at every place in the parameter cycle
// (slow ticks on every eighth block): the player acts on each, however short. Two presses
// in one cycle, in either order: the player ends as the last one asked.
#include "engine/graph/ParamTweaks.h"
#include "engine/presets/Preset.h"
#include "samplers/MidiFilePlayer.h"
#include "samplers/PhraseSampler.h"
#include "samplers/tests/KitContentEnvironment.h"
#include "samplers/tests/PlayerTestKit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace midi_file_player_trigger_test {

using plk::PlayerRig;

// A player of each kind on a style with notes (plk::makeStyleRig), not armed, the
// host playing.
std::unique_ptr<PlayerRig> makeRig(MidiFilePlayer::Variant kind) {
  std::unique_ptr<PlayerRig> rig = plk::makeStyleRig(kind);
  rig->select("PAUSE", 0);
  return rig;
}

// One engine block as the root runs it: the parameter clock (slow ticks on blocks 0, 8, ...
// of the rig's clock), then the block.
void clockedBlock(PlayerRig& rig) {
  rig.host().setPpqPosition(rig.beat);
  rig.recorder.blockStart = rig.frame;
  rig.root.getParamClock()->tick(128);
  rig.root.processBlock(128);
  rig.frame += 128;
  rig.beat += plk::kBlockBeats;
}

// A press of `length` frames starting at place p of the cycle: on before that block, off
// before the block in which its last frame falls.
void press(PlayerRig& rig, int p, int length, const std::function<void(bool)>& set) {
  while ((rig.frame / 128) % 8 != p) clockedBlock(rig);
  set(true);
  for (int done = 0; done < length; done += 128) {
    if (length - done <= 128) set(false);
    clockedBlock(rig);
  }
  for (int b = 0; b < 16; ++b) clockedBlock(rig);
}

void playBlocks(PlayerRig& rig, int blocks) {
  for (int b = 0; b < blocks; ++b) clockedBlock(rig);
}

void note(PlayerRig& rig, int key, int velocity, bool on) {
  rig.player->receiveMidi(on ? 0x90 : 0x80, static_cast<uint8_t>(key), static_cast<uint8_t>(on ? velocity : 0), 0,
                          false);
}

TEST(StylePlayerTriggers, APressOfAnyLengthActsAtEveryPlaceInTheCycle) {
  using V = MidiFilePlayer::Variant;
  struct Kind {
    const char* what;
    V variant;
    bool startsRunning;
    std::function<void(PlayerRig&, bool)> set;
    std::function<bool(PlayerRig&)> acted;
  };
  auto stopped = [](PlayerRig& r) { return !r.player->isRunning(); };
  auto running = [](PlayerRig& r) { return r.player->isRunning(); };
  auto filling = [](PlayerRig& r) { return r.player->isFillActive(); };
  auto value = [](const char* name) {
    return [name](PlayerRig& r, bool on) { r.set(name, on ? 1.0f : 0.0f); };
  };
  const Kind kinds[] = {
      {"Classic stop note", V::Classic, true, [](PlayerRig& r, bool on) { note(r, 71, 100, on); }, stopped},
      {"SA stop note", V::Sa, true, [](PlayerRig& r, bool on) { note(r, 26, 100, on); }, stopped},
      {"PA stop note", V::Pa, true, [](PlayerRig& r, bool on) { note(r, 26, 40, on); }, stopped},
      {"Classic \"Stop\"", V::Classic, true, value("Stop"), stopped},
      {"PA \"Stop\"", V::Pa, true, value("Stop"), stopped},
      {"Classic \"Run\"", V::Classic, false, value("Run"), running},
      {"SA \"Run\"", V::Sa, false, value("Run"), running},
      {"PA \"Run\"", V::Pa, false, value("Run"), running},
      {"Classic \"Fill\"", V::Classic, true, value("Fill"), filling},
      {"SA \"Fill\"", V::Sa, true, value("Fill"), filling},
  };
  for (const Kind& kind : kinds) {
    for (int length : {1, 100, 600, 1100}) {
      for (int p = 0; p < 8; ++p) {
        SCOPED_TRACE(::testing::Message() << kind.what << ", " << length << " frames at place " << p);
        std::unique_ptr<PlayerRig> rig = makeRig(kind.variant);
        if (kind.startsRunning) {
          rig->set("Run", 1.0f);
          playBlocks(*rig, 16);
          ASSERT_TRUE(rig->player->isRunning());
        }
        ASSERT_FALSE(kind.acted(*rig));
        press(*rig, p, length, [&](bool on) { kind.set(*rig, on); });
        EXPECT_TRUE(kind.acted(*rig)) << "the press was not acted on";
      }
    }
  }
}

enum class Press { Run, Stop, Fill };
enum class Means { Note, Value };

const char* nameOf(Press p) { return p == Press::Run ? "run" : p == Press::Stop ? "stop" : "fill"; }

// The notes of a press for each kind (status, key, velocity; the note-off follows a frame
// later): Classic stop 71, run 72, fill 72 hard; SA stop 26, run 1, fill 1 hard; PA run 26
// hard, stop 26 soft.
struct PressNote {
  int key, velocity;
};
PressNote noteOf(MidiFilePlayer::Variant kind, Press p) {
  using V = MidiFilePlayer::Variant;
  switch (p) {
    case Press::Run:
      return kind == V::Classic ? PressNote{72, 80} : kind == V::Sa ? PressNote{1, 64} : PressNote{26, 100};
    case Press::Stop:
      return kind == V::Classic ? PressNote{71, 100} : kind == V::Sa ? PressNote{26, 100} : PressNote{26, 40};
    case Press::Fill:
      break;
  }
  return kind == V::Classic ? PressNote{72, 127} : PressNote{1, 127};
}

// Drives a rig in engine blocks (parameter clock, then the block) under a host calling in
// blocks of `hostBlock` frames. A note reaches the player in the engine block that holds its
// frame, at its offset; a host value is written before the engine block the host's call
// holding its frame starts in (or the next one, when that call starts inside a block).
// "Stop" and "Fill" are written 1 and back to 0 in one call; "Run" is written 1.
class PressDriver {
 public:
  PressDriver(PlayerRig& rig, MidiFilePlayer::Variant kind, Means means, int hostBlock)
      : rig_(rig), kind_(kind), means_(means), hostBlock_(hostBlock) {}

  void at(long frame, Press p) {
    if (means_ == Means::Note) {
      const PressNote n = noteOf(kind_, p);
      events_.push_back({frame, [this, n](int offset) { send(0x90, n.key, n.velocity, offset); }});
      events_.push_back({frame + 1, [this, n](int offset) { send(0x80, n.key, 0, offset); }});
      return;
    }
    const long call = frame / hostBlock_ * hostBlock_;
    const long block = (call + 127) / 128 * 128;
    const char* name = p == Press::Run ? "Run" : p == Press::Stop ? "Stop" : "Fill";
    events_.push_back({block, [this, name, p](int) {
                         rig_.set(name, 1.0f);
                         if (p != Press::Run) rig_.set(name, 0.0f);
                       }});
  }
  // Engine blocks until the rig's frame reaches `frame`.
  void playTo(long frame) {
    while (rig_.frame < frame) {
      const long start = rig_.frame;
      std::stable_sort(events_.begin(), events_.end(), [](const Event& a, const Event& b) { return a.frame < b.frame; });
      std::vector<Event> later;
      for (Event& e : events_) {
        if (e.frame < start + 128)
          e.act(static_cast<int>(std::max(0L, e.frame - start)));
        else
          later.push_back(e);
      }
      events_.swap(later);
      clockedBlock(rig_);
    }
  }

 private:
  struct Event {
    long frame;
    std::function<void(int)> act;
  };
  void send(int status, int key, int velocity, int offset) {
    rig_.player->receiveMidi(static_cast<uint8_t>(status), static_cast<uint8_t>(key), static_cast<uint8_t>(velocity),
                             offset, false);
  }
  PlayerRig& rig_;
  const MidiFilePlayer::Variant kind_;
  const Means means_;
  const int hostBlock_;
  std::vector<Event> events_;
};

// What a player ends in and what the host reads of it.
struct EndState {
  bool running = false, filling = false;
  int run = 0, stop = 0, fill = 0, pause = 0;
  bool soundsAfter = false;  // onsets from a block after the last press on, for a beat
  std::string text() const {
    std::ostringstream o;
    o << (running ? "running" : "stopped") << (filling ? " with a fill" : "") << ", Run " << run << " Stop " << stop
      << " Fill " << fill << " PAUSE " << pause << (soundsAfter ? ", sounding" : ", silent");
    return o.str();
  }
};

// A fresh rig of `kind` (not armed, the host playing), playing from beat 0.25 when `playing`;
// presses from the first block at cycle place p after beat 1, the second `gap` frames after
// the first; then two cycles, the state read, and a beat for what sounds.
EndState afterPresses(MidiFilePlayer::Variant kind, Means means, int hostBlock, bool playing,
                      const std::vector<Press>& presses, int p, int gap) {
  std::unique_ptr<PlayerRig> rig = makeRig(kind);
  PressDriver driver(*rig, kind, means, hostBlock);
  if (playing) {
    driver.playTo(static_cast<long>(0.25 * plk::kFramesPerBeat));
    rig->set("Run", 1.0f);
  }
  long first = static_cast<long>(plk::kFramesPerBeat) / 128 * 128;
  while ((first / 128) % 8 != p) first += 128;
  // A host call starts at the first press, whatever the host's block.
  first = (first + hostBlock - 1) / hostBlock * hostBlock;
  long last = first;
  for (size_t i = 0; i < presses.size(); ++i) {
    last = first + static_cast<long>(i) * gap;
    driver.at(last, presses[i]);
  }
  driver.playTo(last + 16 * 128);
  EndState s;
  s.running = rig->player->isRunning();
  s.filling = rig->player->isFillActive();
  s.run = rig->index("Run");
  s.stop = rig->index("Stop");
  s.fill = kind == MidiFilePlayer::Pa ? 0 : rig->index("Fill");
  s.pause = rig->index("PAUSE");
  driver.playTo(rig->frame + static_cast<long>(plk::kFramesPerBeat));
  const long quietFrom = (last / 128 + 1) * 128;
  for (const plk::Recorder::Note& n : rig->recorder.onsets())
    if (n.frame >= quietFrom) s.soundsAfter = true;
  return s;
}

// Two presses in one cycle, 1 to 600 frames apart, at every place in the cycle, at 64, 128
// and 512-frame host blocks, by notes and by host values, for each kind of player: the player
// ends in the state the last press asked for, plays or is silent as it says, and the host
// reads that state: "Run" on while it plays, "Stop" released, "Fill" on only while a fill
// plays, and "PAUSE" as one press of that last kind leaves it.
TEST(StylePlayerTriggers, TwoPressesInOneCycleEndAsTheLastAsked) {
  using V = MidiFilePlayer::Variant;
  const struct Row {
    Press first, second;
    bool playing;  // the player plays before the presses
    bool endsRunning, endsFilling;
  } rows[] = {
      {Press::Stop, Press::Run, true, true, false},   {Press::Stop, Press::Run, false, true, false},
      {Press::Run, Press::Stop, false, false, false}, {Press::Run, Press::Stop, true, false, false},
      {Press::Run, Press::Fill, false, true, true},   {Press::Fill, Press::Stop, true, false, false},
      {Press::Stop, Press::Stop, true, false, false}, {Press::Run, Press::Run, false, true, false},
  };
  std::map<std::string, int> failedRows;
  std::vector<std::string> shown;
  std::map<std::tuple<int, int, int, bool, int, int, int>, EndState> onePress;
  int cases = 0;
  for (V kind : {V::Classic, V::Sa, V::Pa}) {
    for (Means means : {Means::Note, Means::Value}) {
      for (int hostBlock : {64, 128, 512}) {
        for (const Row& row : rows) {
          if (kind == V::Pa && (row.first == Press::Fill || row.second == Press::Fill)) continue;  // no fills
          for (int gap : {1, 40, 300, 600}) {
            for (int p = 0; p < 8; ++p) {
              ++cases;
              const EndState got = afterPresses(kind, means, hostBlock, row.playing, {row.first, row.second}, p, gap);
              // What one press of the last kind leaves "PAUSE" at.
              const Press lone = row.endsRunning ? Press::Run : Press::Stop;
              const auto lonePress = std::make_tuple(int(kind), int(means), hostBlock, row.playing, int(lone), p, gap);
              auto found = onePress.find(lonePress);
              if (found == onePress.end())
                found = onePress.emplace(lonePress, afterPresses(kind, means, hostBlock, row.playing, {lone}, p, gap)).first;
              const EndState& one = found->second;
              EndState want;
              want.running = row.endsRunning;
              want.filling = row.endsFilling;
              want.run = row.endsRunning ? 1 : 0;
              want.fill = row.endsFilling ? 1 : 0;
              want.pause = one.pause;
              want.soundsAfter = row.endsRunning;
              if (got.running == want.running && got.filling == want.filling && got.run == want.run &&
                  got.stop == 0 && got.fill == want.fill && got.pause == want.pause &&
                  got.soundsAfter == want.soundsAfter)
                continue;
              std::ostringstream what;
              what << (kind == V::Classic ? "Classic" : kind == V::Sa ? "SA" : "PA") << " by "
                   << (means == Means::Note ? "notes" : "values") << ", " << nameOf(row.first) << " then "
                   << nameOf(row.second) << (row.playing ? " while playing" : " while stopped");
              const std::string key = what.str() + ", " + std::to_string(hostBlock) + "-frame blocks";
              if (failedRows[key]++ == 0 && shown.size() < 40)
                shown.push_back(key + ", " + std::to_string(gap) + " frames apart at place " + std::to_string(p) +
                                ": wanted " + want.text() + ", got " + got.text());
            }
          }
        }
      }
    }
  }
  std::ostringstream report;
  int failed = 0;
  for (const auto& f : failedRows) {
    failed += f.second;
    report << "\n  " << f.first << ": " << f.second << " of 32 cases";
  }
  report << "\nfirst case of each (up to 40):";
  for (const std::string& line : shown) report << "\n  " << line;
  EXPECT_EQ(failed, 0) << failed << " of " << cases << " cases did not end as the last press asked:" << report.str();
}

// The fill notes of the rigs' styles: Classic 80 + variation, SA 45 (fill 1).
bool isFillNote(MidiFilePlayer::Variant kind, int note) {
  return kind == MidiFilePlayer::Classic ? note >= 80 && note <= 82 : note == 45;
}

// A one-block "Fill" pulse while the style plays: "Fill" reads 1 in every block in which the
// fill plays and 0 once it has ended at the bar line; it reads 1 only while a fill plays.
TEST(StylePlayerTriggers, FillReadsOnWhileAFillPlaysAndOffAfter) {
  for (MidiFilePlayer::Variant kind : {MidiFilePlayer::Classic, MidiFilePlayer::Sa}) {
    SCOPED_TRACE(kind == MidiFilePlayer::Classic ? "Classic" : "SA");
    std::unique_ptr<PlayerRig> rig = makeRig(kind);
    if (kind == MidiFilePlayer::Sa) {
      rig->set("Variation", 1);
      rig->set("FillVar", 1);
    }
    rig->set("Run", 1.0f);
    while (rig->beat < 5.0) clockedBlock(*rig);
    rig->set("Fill", 1.0f);
    clockedBlock(*rig);
    rig->set("Fill", 0.0f);
    int blocksShown = 0, fillNotes = 0;
    while (rig->beat < 12.0) {
      const size_t before = rig->recorder.onsets().size();
      clockedBlock(*rig);
      const std::vector<plk::Recorder::Note> onsets = rig->recorder.onsets();
      bool fillHere = false;
      for (size_t i = before; i < onsets.size(); ++i) fillHere = fillHere || isFillNote(kind, onsets[i].note);
      fillNotes += fillHere ? 1 : 0;
      blocksShown += rig->index("Fill");
      EXPECT_EQ(rig->index("Fill"), rig->player->isFillActive() ? 1 : 0) << "at beat " << rig->beat;
      if (fillHere) {
        EXPECT_EQ(rig->index("Fill"), 1) << "a fill note at beat " << rig->beat << " with \"Fill\" 0";
      }
    }
    EXPECT_GT(fillNotes, 0) << "the pulse played no fill";
    EXPECT_GT(blocksShown, 0) << "\"Fill\" never read 1";
    EXPECT_EQ(rig->index("Fill"), 0) << "\"Fill\" reads 1 after the fill";
    EXPECT_FALSE(rig->player->isFillActive());
  }
}

// The style played and stopped; a one-block "Fill" pulse while stopped is dropped: "Fill"
// reads 0 after it, and the next run plays the groove, note for note as a twin's run without
// the pulse.
TEST(StylePlayerTriggers, AFillPressedWhileStoppedIsDroppedAndTheNextRunPlaysTheGroove) {
  for (MidiFilePlayer::Variant kind : {MidiFilePlayer::Classic, MidiFilePlayer::Sa}) {
    SCOPED_TRACE(kind == MidiFilePlayer::Classic ? "Classic" : "SA");
    std::unique_ptr<PlayerRig> rigs[2] = {makeRig(kind), makeRig(kind)};
    for (int r = 0; r < 2; ++r) {
      PlayerRig& rig = *rigs[r];
      if (kind == MidiFilePlayer::Sa) {
        rig.set("Variation", 1);
        rig.set("FillVar", 1);
      }
      rig.set("Run", 1.0f);
      while (rig.beat < 4.0) clockedBlock(rig);
      rig.set("Stop", 1.0f);
      clockedBlock(rig);
      rig.set("Stop", 0.0f);
      while (rig.beat < 8.0) clockedBlock(rig);
      ASSERT_FALSE(rig.player->isRunning());
      if (r == 1) {
        rig.set("Fill", 1.0f);
        clockedBlock(rig);
        rig.set("Fill", 0.0f);
      }
      while (rig.beat < 14.0) clockedBlock(rig);
      EXPECT_EQ(rig.index("Fill"), 0) << "\"Fill\" reads 1 with nothing playing";
      EXPECT_FALSE(rig.player->isFillActive());
      rig.recorder.notes.clear();
      rig.set("Run", 1.0f);
      while (rig.beat < 22.0) clockedBlock(rig);
    }
    const std::vector<plk::Recorder::Note> plain = rigs[0]->recorder.onsets(), pulsed = rigs[1]->recorder.onsets();
    ASSERT_FALSE(plain.empty()) << "the run without the pulse played nothing";
    for (const plk::Recorder::Note& n : pulsed)
      EXPECT_FALSE(isFillNote(kind, n.note)) << "a fill note at frame " << n.frame;
    EXPECT_EQ(pulsed.size(), plain.size()) << "the run after the pulse plays otherwise";
    for (size_t i = 0; i < std::min(plain.size(), pulsed.size()); ++i) {
      EXPECT_TRUE(plain[i].note == pulsed[i].note && plain[i].velocity == pulsed[i].velocity &&
                  plain[i].frame - rigs[0]->frame == pulsed[i].frame - rigs[1]->frame)
          << "onset " << i << ": note " << pulsed[i].note << " at frame " << pulsed[i].frame << " where the twin has "
          << plain[i].note << " at " << plain[i].frame;
      if (testing::Test::HasFailure()) break;
    }
  }
}

// A style started by "Run" (the editor's RUN) in a host without a transport (as the
// standalone player): a program applied with "Run" 0 stops it before the next block, "Run"
// reads 0 and nothing plays after. (With a playing transport "Run" arms the player, and a
// "Run" written off leaves a player that follows the playing host playing.)
TEST(StylePlayerTriggers, AProgramWithRunOffStopsAStyleRunStarted) {
  using V = MidiFilePlayer::Variant;
  for (V kind : {V::Classic, V::Sa, V::Pa}) {
    SCOPED_TRACE(kind == V::Classic ? "Classic" : kind == V::Sa ? "SA" : "PA");
    std::unique_ptr<PlayerRig> rig = makeRig(kind);
    rig->root.getParamTweaks(rig->param("Run"))->setViewsEnabled(true);  // a program's value
    rig->host().setPlaying(false);
    rig->host().setHasTransport(false);
    // The loading tick saw the host play; a "Stop" makes that forgotten.
    rig->set("Stop", 1.0f);
    clockedBlock(*rig);
    rig->set("Stop", 0.0f);
    clockedBlock(*rig);
    rig->set("Run", 1.0f);
    while (rig->beat < 4.0) clockedBlock(*rig);
    ASSERT_TRUE(rig->player->isRunning());
    ASSERT_FALSE(rig->recorder.onsets().empty()) << "Run started nothing";
    CmPreset program("stopped");
    program.addParamEntry("Run", 0.0f, CmPresetParam::kNoController, true);
    rig->root.applyPreset(program);
    const size_t heard = rig->recorder.onsets().size();
    while (rig->beat < 12.0) clockedBlock(*rig);
    EXPECT_FALSE(rig->player->isRunning());
    EXPECT_EQ(rig->index("Run"), 0);
    EXPECT_EQ(rig->recorder.onsets().size(), heard) << "the style plays on after the program";
  }
}

}  // namespace midi_file_player_trigger_test
