// The SA and PA style players: loop and fill switching with the phrase samplers, missing
// files, PA silence, return and offset, and their MIDI input.
#include "samplers/MidiFilePlayer.h"
#include "engine/content/DiskImage.h"
#include "samplers/PhraseSampler.h"
#include "samplers/StyleLibrary.h"
#include "samplers/tests/PlayerTestKit.h"
#include "samplers/tests/KitContentEnvironment.h"
#include "samplers/tests/SamplerTestKit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

namespace midi_file_player_phrase_test {

using plk::PlayerRig;

// "Motown  Groove": variation 1 loops note 40, variation 2 note 41; fill 1 plays note 45.
struct SaRig : PlayerRig {
  // The base class is built first, so the root already exists when the sampler is created on it
  // and added.
  SaRig() : PlayerRig(MidiFilePlayer::kSaTypeId, "", 1) {
    sampler = new SamplerSa(SamplerSa::kTypeId, "SA", 44100, &root);
    root.addModule(sampler);
  }
  SamplerSa* sampler;
};

// "Shaker T": variation 1 plays 52 on downbeats and 50 between, variation 2 plays 51.
struct PaRig : PlayerRig {
  PaRig() : PlayerRig(MidiFilePlayer::kPaTypeId, "", 2) {
    sampler = new SamplerPa(SamplerPa::kTypeId, "PA", 44100, &root);
    root.addModule(sampler);
  }
  SamplerPa* sampler;
};

// True when the list holds nothing but `note`. An empty list gives false, so a stretch in which
// the player fell silent fails the check instead of passing it.
bool allAre(const std::vector<int>& notes, int note) {
  for (int n : notes)
    if (n != note) return false;
  return !notes.empty();
}

// Each request is made just after a bar line or inside a bar, so the test can tell a change that
// waits for the next bar from one that acts at once. The loop change waits; the fill starts inside
// the running bar and ends at its bar line.
TEST(SaPlayer, LoopsChangeAtTheBarAndAFillLeadsBackWithAnAccent) {
  SaRig rig;
  ASSERT_EQ(rig.player->getFiles().published()->loopFiles.size(), 25u);
  EXPECT_EQ(rig.enumParam("Range")->getSelectedText(), "Mid");
  rig.set("Variation", 1);
  rig.select("Run", 1);
  rig.playTo(4.0);
  EXPECT_TRUE(allAre(rig.notesBetween(0.0, 4.0), 40));
  // Set at beat 4, when that bar has already begun, so the new loop is due at beat 8: note 40 must
  // go on up to there and note 41 follows. The first window ends at 7.9 to keep the bar line's own
  // note out of it.
  rig.set("Variation", 2);
  rig.playTo(9.0);
  EXPECT_TRUE(allAre(rig.notesBetween(4.0, 7.9), 40));
  EXPECT_TRUE(allAre(rig.notesBetween(8.0, 9.0), 41));

  // Asked for at beat 9, within the bar from 8 to 12: the fill's note 45 is expected from 9.1 on,
  // and beat 12 brings back the loop together with the accent.
  rig.set("FillVar", 1);
  rig.select("Fill", 1);
  rig.playTo(13.0);
  EXPECT_EQ(rig.sampler->getFillIndex(), 1);
  EXPECT_TRUE(allAre(rig.notesBetween(9.1, 11.9), 45));
  // The window opens 0.01 beat before the bar line, so an onset a few frames early still counts.
  const std::vector<int> bar = rig.notesBetween(11.99, 13.0);
  const std::set<int> got(bar.begin(), bar.end());
  EXPECT_TRUE(got.count(41));
  EXPECT_TRUE(got.count(32));
  // One of the three notes is enough; which of them sounds is left open.
  EXPECT_TRUE(got.count(33) || got.count(34) || got.count(35));
  // Nothing in the test writes "Fill" back to 0: the player releases it when the fill ends.
  EXPECT_EQ(rig.index("Fill"), 0);
  EXPECT_FALSE(rig.player->isFillActive());
}

// Variation 10 and fill 5 name files the style lacks: the current loop plays on.
TEST(SaPlayer, AVariationOrFillWithoutAFileKeepsTheCurrentLoop) {
  SaRig rig;
  rig.set("Variation", 2);
  rig.select("Run", 1);
  rig.playTo(2.0);
  // Kept as a pointer, so the later comparison shows that the very same loaded file is still
  // current, not just one with equal notes.
  MidiFile* loop = rig.player->getCurrentFile();
  rig.set("Variation", 10);
  // Beat 6 lies past the bar line at 4, where a change of variation would have taken effect. The
  // fill asked for next likewise has the bar line at 8 behind it by beat 12.
  rig.playTo(6.0);
  rig.set("FillVar", 5);
  rig.select("Fill", 1);
  rig.playTo(12.0);
  EXPECT_EQ(rig.player->getCurrentFile(), loop);
  std::vector<int> pattern;
  for (int n : rig.notesBetween(0.0, 12.0))
    if (n < 32 || n > 35) pattern.push_back(n);  // the fill's end still brings its accent
  EXPECT_TRUE(allAre(pattern, 41));
}

TEST(SaPlayer, MidiInputChoosesVariationsFillsAndSections) {
  SaRig rig;
  MidiFilePlayer& p = *rig.player;
  EXPECT_TRUE(p.receiveMidi(0x90, 26, 1, 0, false));
  EXPECT_TRUE(p.receiveMidi(0x80, 26, 64, 0, false));
  rig.block();
  EXPECT_EQ(rig.index("Stop"), 0);
  EXPECT_TRUE(p.receiveMidi(0x90, 27, 100, 0, false));
  // Read without a block in between: "Accent" and "1/2 Tempo" change inside receiveMidi, while
  // "Stop", "Run" and "Fill" are read after a block has run.
  EXPECT_EQ(rig.index("Accent"), 1);
  EXPECT_EQ(p.getAccentVelocity(), 100);
  // A note-on of velocity 0 counts as the release of the key, so the accent lasts as long as the
  // key is held.
  EXPECT_TRUE(p.receiveMidi(0x90, 27, 0, 0, false));
  EXPECT_EQ(rig.index("Accent"), 0);
  // Each note-on of key 28 flips the switch, 0 to 1 and back to 0. Its note-off is not taken,
  // otherwise one key press would flip it twice.
  EXPECT_TRUE(p.receiveMidi(0x90, 28, 10, 0, false));
  EXPECT_EQ(rig.index("1/2 Tempo"), 1);
  EXPECT_TRUE(p.receiveMidi(0x90, 28, 10, 0, false));
  EXPECT_EQ(rig.index("1/2 Tempo"), 0);
  EXPECT_FALSE(p.receiveMidi(0x80, 28, 10, 0, false));
  // A note-off repeats the choice at velocity 0: no fill.
  EXPECT_TRUE(p.receiveMidi(0x80, 5, 100, 0, false));
  EXPECT_EQ(rig.value("Variation"), 4.0f);
  EXPECT_EQ(rig.value("FillVar"), 4.0f);
  rig.block();
  EXPECT_EQ(rig.index("Run"), 1);
  EXPECT_EQ(rig.index("Fill"), 0);
  EXPECT_EQ(rig.sampler->getFillIndex(), 4);
  // The same kind of key as above, but struck at velocity 91: now the fill starts.
  EXPECT_TRUE(p.receiveMidi(0x90, 6, 91, 0, false));
  rig.block();
  EXPECT_EQ(rig.index("Fill"), 1);
  EXPECT_FALSE(p.receiveMidi(0x90, 30, 100, 0, false));
  EXPECT_TRUE(p.receiveMidi(0xB0, 66, 100, 0, false));
}

TEST(PaPlayer, VariationZeroIsSilentAndAChoiceComesBackInTheBar) {
  PaRig rig;
  rig.set("Variation", 1);
  rig.select("Run", 1);
  rig.playTo(8.0);
  for (const auto& n : rig.recorder.onsets()) {
    const double beat = rig.beatOf(n.frame);
    EXPECT_NEAR(beat, std::round(beat), 2.0 / plk::kFramesPerBeat);
    // Both sides are truth values, so this checks both directions: an onset at beat 4 must be note
    // 52 (4 % 4 is 0), and one at beat 5 must not be.
    EXPECT_EQ(n.note == 52, static_cast<int>(std::lround(beat)) % 4 == 0) << beat;
  }
  rig.set("Variation", 0);
  rig.playTo(12.0);
  // The window starts at 8.1 because a note on beat 8 itself may still belong to the old pattern.
  // The player stays running through the silence.
  EXPECT_TRUE(rig.notesBetween(8.1, 12.0).empty());
  EXPECT_TRUE(rig.player->isRunning());
  rig.set("Variation", 2);
  rig.playTo(16.0);
  const std::vector<int> back = rig.notesBetween(12.1, 16.0);
  EXPECT_TRUE(allAre(back, 51));
  // With onsets on whole beats, the window holds beats 13, 14 and 15. Three notes therefore mean
  // that the pattern came back within this bar; waiting for the bar line at 16 would leave none.
  EXPECT_GE(back.size(), 3u);
  rig.set("Variation", 3);  // no file: pattern 2 plays on
  rig.playTo(20.0);
  EXPECT_TRUE(allAre(rig.notesBetween(16.0, 20.0), 51));
  // Goes over the whole run again, so a shift of the beat caused by the silence or by a change of
  // pattern would show.
  for (const auto& n : rig.recorder.onsets())
    EXPECT_NEAR(rig.beatOf(n.frame), std::round(rig.beatOf(n.frame)), 2.0 / plk::kFramesPerBeat);
}

// A variation set as a value (by the host or a program), not by a note, reaches the
// sampler too: the sampler plays the library of the pattern the player plays.
TEST(PaPlayer, AVariationSetAsAValueReachesTheSampler) {
  PaRig rig;
  EXPECT_EQ(rig.sampler->getVariationIndex(), -1);
  rig.set("Variation", 2);
  rig.select("Run", 1);
  rig.playTo(2.0);
  // The sampler's index is the variation less one: 2 gives 1, 1 gives 0, and 0, the silent choice,
  // gives -1, the same as before any choice.
  EXPECT_EQ(rig.sampler->getVariationIndex(), 1);
  rig.set("Variation", 1);
  rig.playTo(4.0);
  EXPECT_EQ(rig.sampler->getVariationIndex(), 0);
  rig.set("Variation", 0);
  rig.playTo(6.0);
  EXPECT_EQ(rig.sampler->getVariationIndex(), -1);
}

TEST(PaPlayer, OffsetFourStartsThePatternHalfABarLater) {
  PaRig rig;
  rig.set("Variation", 1);
  rig.set("Offset", 4);
  rig.select("Run", 1);
  rig.playTo(12.0);
  std::set<int> downbeats;
  for (const auto& n : rig.recorder.onsets())
    if (n.note == 52) downbeats.insert(static_cast<int>(std::lround(rig.beatOf(n.frame))));
  // Without an offset the downbeat note 52 falls on beats 0, 4 and 8; offset 4 moves it by two
  // beats.
  EXPECT_EQ(downbeats, (std::set<int>{2, 6, 10}));
}

TEST(PaPlayer, MidiInputStartsStopsAndChoosesTheSamplersVariation) {
  PaRig rig;
  MidiFilePlayer& p = *rig.player;
  EXPECT_FALSE(p.receiveMidi(0xB0, 1, 100, 0, false));  // no "Fill"
  EXPECT_TRUE(p.receiveMidi(0x90, 26, 100, 0, false));  // hard while stopped: run
  rig.block();
  EXPECT_EQ(rig.index("Run"), 1);
  EXPECT_TRUE(p.receiveMidi(0x90, 26, 100, 0, false));  // hard while running: nothing
  rig.block();
  EXPECT_EQ(rig.index("Run"), 1);
  EXPECT_EQ(rig.index("Stop"), 0);
  EXPECT_TRUE(p.receiveMidi(0x90, 26, 30, 0, false));   // soft while running: stop
  rig.block();
  EXPECT_EQ(rig.index("Run"), 0);
  EXPECT_FALSE(rig.player->isRunning());
  EXPECT_TRUE(p.receiveMidi(0x80, 26, 30, 0, false));   // off while stopped: nothing
  rig.block();
  EXPECT_FALSE(rig.player->isRunning());
  EXPECT_EQ(rig.index("Stop"), 0);
  EXPECT_TRUE(p.receiveMidi(0x90, 7, 1, 0, false));
  EXPECT_EQ(rig.index("Random"), 1);
  EXPECT_TRUE(p.receiveMidi(0x90, 7, 1, 0, false));
  EXPECT_EQ(rig.index("Random"), 0);
  // The note sets the player's value and the sampler's index within the call, with no block run: 3
  // gives index 2.
  EXPECT_TRUE(p.receiveMidi(0x90, 3, 1, 0, false));
  EXPECT_EQ(rig.value("Variation"), 3.0f);
  EXPECT_EQ(rig.sampler->getVariationIndex(), 2);
  // Unlike the SA player, this one does not take the note-off of a variation key.
  EXPECT_FALSE(p.receiveMidi(0x80, 4, 1, 0, false));
  EXPECT_FALSE(p.receiveMidi(0x90, 6, 1, 0, false));
}

TEST(PhrasePlayers, ClearUnloadsAndReloadBringsTheStyleBack) {
  SaRig rig;
  rig.select("Run", 1);
  rig.playTo(1.0);
  // One block stops the player, puts "Style" on entry 0 and releases "Clear"; the files themselves
  // are checked only after the idle call, onTimer.
  rig.select("Clear", 1);
  rig.block();
  EXPECT_FALSE(rig.player->isRunning());
  EXPECT_EQ(rig.index("Style"), 0);
  EXPECT_EQ(rig.index("Clear"), 0);
  rig.root.onTimer();
  EXPECT_EQ(rig.player->getFiles().published()->currentFile, nullptr);
  // The block puts back the style choice and the range; the loop files are counted after the next
  // idle call.
  rig.select("Reload", 1);
  rig.block();
  EXPECT_EQ(rig.index("Style"), 1);
  EXPECT_EQ(rig.enumParam("Range")->getSelectedText(), "Mid");
  rig.root.onTimer();
  EXPECT_EQ(rig.player->getFiles().published()->loopFiles.size(), 25u);
}

// Reads the content under another virtual root for its lifetime.
struct OtherRoot {
  // The member initialiser saves the old root before the body replaces it.
  explicit OtherRoot(const std::string& root) : saved(DiskImageStore::getVirtualRoot()) {
    DiskImageStore::setVirtualRoot(root);
  }
  // Runs on every way out of the scope, also when a failed ASSERT returns early, so later tests
  // find the root as it was.
  ~OtherRoot() { DiskImageStore::setVirtualRoot(saved); }
  // A copy would set the saved root a second time when it is destroyed.
  OtherRoot(const OtherRoot&) = delete;
  OtherRoot& operator=(const OtherRoot&) = delete;
  std::string saved;
};

// Reduces records to their names, in order, so that whole lists can be compared with ==.
std::vector<std::string> styleNames(const std::vector<PhraseStyleConfig>& records) {
  std::vector<std::string> names;
  for (const PhraseStyleConfig& r : records) names.push_back(r.styleName);
  return names;
}

// The players and samplers read the style configs once: players of one content share one
// list, read as buildSaConfigList/buildPaConfigList read it; a player built while the
// content reads otherwise (another virtual root, where no config is found) has its own.
TEST(PhrasePlayers, PlayersOfOneContentShareTheirConfigListAndOtherContentHasItsOwn) {
  for (const bool sa : {true, false}) {
    SCOPED_TRACE(sa ? "SA" : "PA");
    const int type = sa ? MidiFilePlayer::kSaTypeId : MidiFilePlayer::kPaTypeId;
    const char* choice = sa ? "Style" : "Inst";
    auto list = [sa](PlayerRig& rig) { return sa ? rig.player->getFiles().saConfigs : rig.player->getFiles().paConfigs; };
    auto sampler = [sa](PlayerRig& rig) -> PhraseSampler* {
      // The cast gives both branches a common type: the two sampler pointers do not convert to
      // each other.
      PhraseSampler* s = sa ? static_cast<PhraseSampler*>(new SamplerSa(SamplerSa::kTypeId, "S", 44100, &rig.root))
                            : new SamplerPa(SamplerPa::kTypeId, "S", 44100, &rig.root);
      rig.root.addModule(s);
      return s;
    };
    // One array serves both kinds, so it has to hold the SA names as well.
    std::string names[kPaStyleCount];
    int count = sa ? fillSaStyleNames(names) : fillPaStyleNames(names);
    const std::vector<PhraseStyleConfig> byHand = sa ? buildSaConfigList(names, count) : buildPaConfigList(names, count);
    ASSERT_EQ(byHand.size(), 3u);

    PlayerRig first(type), second(type);
    ASSERT_TRUE(list(first) && list(second));
    // Compares addresses: the two players must hold one and the same list, not equal copies.
    EXPECT_EQ(list(first).get(), list(second).get());
    EXPECT_EQ(styleNames(*list(first)), styleNames(byHand));
    EXPECT_EQ(first.enumParam(choice)->getEntryList(), styleChoiceEntries(byHand));
    EXPECT_EQ(styleNames(sampler(first)->getRecords()), styleNames(byHand));
    {
      // The root must change before the third player is built, and its sampler is made inside this
      // scope too, since both read the content on construction.
      OtherRoot other("D:/Elsewhere/");
      PlayerRig third(type);
      ASSERT_TRUE(list(third));
      // The first player still holds its list, so the new one cannot have been given the same
      // address.
      EXPECT_NE(list(third).get(), list(first).get());
      EXPECT_EQ(styleNames(*list(third)), std::vector<std::string>{""});
      EXPECT_EQ(third.enumParam(choice)->getEntryList(), std::vector<std::string>{"--"});
      EXPECT_EQ(styleNames(sampler(third)->getRecords()), std::vector<std::string>{""});
    }
    // Built after the old root is back: it must read the full list again, and the first player's
    // list must have stayed as it was.
    PlayerRig fourth(type);
    EXPECT_EQ(styleNames(*list(fourth)), styleNames(byHand));
    EXPECT_EQ(styleNames(*list(first)), styleNames(byHand));
    EXPECT_EQ(styleNames(sampler(fourth)->getRecords()), styleNames(byHand));
  }
}

}  // namespace midi_file_player_phrase_test
