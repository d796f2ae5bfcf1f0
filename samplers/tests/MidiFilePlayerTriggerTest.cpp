// Presses that ask the style player for something (stop and run notes, "Run", "Stop" and
// "Fill" set on and back off), of 1 to 1,100 frames, at every place in the parameter cycle
// (slow ticks on every eighth block): the player acts on each, however short.
#include "samplers/MidiFilePlayer.h"
#include "samplers/PhraseSampler.h"
#include "samplers/tests/KitContentEnvironment.h"
#include "samplers/tests/PlayerTestKit.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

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

}  // namespace midi_file_player_trigger_test
