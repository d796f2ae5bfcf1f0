// The style selection control module on the fixture "Styles/styles.txt": a style row into
// eight kit samplers, the pattern into the Classic player, "Linked", and the "}" names.
#include "engine/content/DbFileWrapper.h"
#include "engine/graph/DspModuleFactory.h"
#include "modules/ModuleRegistry.h"
#include "samplers/MidiFilePlayer.h"
#include "samplers/Rx3ClassicControl.h"
#include "samplers/SamplerRegistry.h"
#include "samplers/tests/KitContentEnvironment.h"
#include "samplers/tests/SamplerTestKit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <sstream>
#include <vector>

namespace rx3_classic_control_test {

// The control, a Classic player and one kit sampler per slot 0..7 in one compound.
struct ControlRig {
  // The order matters: a sampler's ID has to hold its slot number before the timer call, because
  // that call fills its "Inst" list for the slot it then has. The tests select and compare entries
  // of that list by index.
  ControlRig() {
    control = new Rx3ClassicControl(Rx3ClassicControl::kTypeId, "RX3 Control", 44100, &root);
    root.addModule(control);
    player = new MidiFilePlayer(MidiFilePlayer::kClassicTypeId, "Classic Midi", 44100, &root);
    root.addModule(player);
    for (int slot = 0; slot < 8; ++slot) {
      auto* kit = new SamplerRx3(SamplerRx3::kTypeId, "Sampler", 44100, &root);
      root.addModule(kit);
      kit->findParam("ID")->setValue(static_cast<float>(slot), 1);
      kits.push_back(kit);
    }
    root.onTimer();  // each sampler lists the kits of its slot
  }
  // The name must be that of an EnumParam; for another kind of parameter the cast gives null, and
  // the tests use the result without checking it.
  EnumParam* choice(const char* name) const { return dynamic_cast<EnumParam*>(control->findParam(name)); }
  float kitValue(int slot, const char* name) const { return kits[static_cast<size_t>(slot)]->findParam(name)->getValue(); }
  int kitIndex(int slot, const char* name) const {
    return dynamic_cast<EnumParam*>(kits[static_cast<size_t>(slot)]->findParam(name))->getSelectedIndex();
  }

  // Built before the constructor body runs, so it can already be passed as the parent of the
  // modules created there.
  CompoundModule root{CompoundModule::kTypeId, "root", 44100, nullptr};
  Rx3ClassicControl* control;
  MidiFilePlayer* player;
  std::vector<SamplerRx3*> kits;
};

TEST(Rx3ClassicControl, ReadsTheStylesWithNeutralValuesForMissingNumbers) {
  const std::vector<Rx3Style> styles = Rx3ClassicControl::readStyles();
  // An ASSERT rather than an EXPECT, because the lines below index both rows and must not run on a
  // shorter list.
  ASSERT_EQ(styles.size(), 2u);
  EXPECT_EQ(styles[0].displayName, "Classic");
  EXPECT_EQ(styles[0].tempoLow, 90);
  EXPECT_EQ(styles[0].tempoHigh, 130);
  EXPECT_EQ(styles[0].slotKits[7], 1);
  EXPECT_EQ(styles[1].displayName, "Funk/Soul}Two");
  EXPECT_TRUE(styles[1].slotMutes[0]);
  EXPECT_FALSE(styles[1].slotMutes[1]);
  EXPECT_EQ(styles[1].slotKits[1], 1);
  // The neutral value of a kit index is 0, while that of the percent lists is 50; the cut-short
  // file in the next test shows the same two values.
  EXPECT_EQ(styles[1].slotKits[2], 0);
  EXPECT_EQ(styles[1].slotPitch[0], 100);
  EXPECT_EQ(styles[1].slotPitch[1], 50);
  EXPECT_EQ(styles[1].slotVolume[7], 50);
  EXPECT_EQ(Rx3ClassicControl::patternFileName("Funk/Soul}Two"), "Funk}Soul}Two.mid");
  // Only the first slash becomes "}": "A/B/C" gives "A}B/C.mid". A "}" already in the name passes
  // through unchanged, as in the line above.
  EXPECT_EQ(Rx3ClassicControl::patternFileName("A/B/C"), "A}B/C.mid");
}

// A list longer than the control holds stops at the two-hundredth row; a last row cut short
// still counts.
TEST(Rx3ClassicControl, ReadsAtMostTwoHundredStyles) {
  std::string text;
  for (int i = 0; i < 205; ++i) {
    // Each row is ten lines long: name, tempo, mutes, kits and six percent lists. The reader has
    // to consume exactly these to find the next name, so S199 as the last name proves that it
    // stayed in step over 200 rows.
    text += "S" + std::to_string(i) + "\r\nTempo range 80 120\r\nMute flags 0\r\nKit index 1 1 1 1 1 1 1 1\r\n";
    for (int n = 0; n < 6; ++n) text += "Some pc 50 50 50 50 50 50 50 50\r\n";
  }
  DbFileWrapper file(true, "styles.txt", 0);
  // adoptData takes the buffer over through a unique_ptr, so the text is copied into a block of
  // its own. The block has exactly the text's size, with no terminating zero for the reader to
  // rely on.
  auto block = std::make_unique<unsigned char[]>(text.size());
  std::copy(text.begin(), text.end(), block.get());
  file.adoptData(std::move(block), static_cast<std::int32_t>(text.size()));
  ASSERT_TRUE(file.open("rb"));
  const std::vector<Rx3Style> styles = Rx3ClassicControl::readStyles(file);
  ASSERT_EQ(styles.size(), static_cast<size_t>(Rx3ClassicControl::kMaxStyles));
  EXPECT_EQ(styles.front().displayName, "S0");
  EXPECT_EQ(styles.back().displayName, "S199");
  EXPECT_EQ(styles.back().tempoHigh, 120);
  EXPECT_EQ(styles.back().slotKits[7], 1);

  DbFileWrapper cut(true, "styles.txt", 0);
  // The text ends after the tempo line, before the mutes, the kits and the percent lists.
  const std::string shortText = "Last\r\nTempo range 70 90\r\n";
  auto shortBlock = std::make_unique<unsigned char[]>(shortText.size());
  std::copy(shortText.begin(), shortText.end(), shortBlock.get());
  cut.adoptData(std::move(shortBlock), static_cast<std::int32_t>(shortText.size()));
  ASSERT_TRUE(cut.open("rb"));
  const std::vector<Rx3Style> one = Rx3ClassicControl::readStyles(cut);
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0].tempoLow, 70);
  EXPECT_EQ(one[0].tempoHigh, 90);
  // The lists the file did not reach keep the neutral values.
  for (size_t s = 0; s < 8; ++s) {
    EXPECT_EQ(one[0].slotKits[s], 0);
    EXPECT_FALSE(one[0].slotMutes[s]);
    for (const std::array<int, 8>* list : {&one[0].slotAmbience, &one[0].slotVolume, &one[0].slotPitch,
                                           &one[0].slotDecay, &one[0].slotVelocity})
      EXPECT_EQ((*list)[s], 50) << s;
  }
}

TEST(Rx3ClassicControl, AStyleRowLandsInEveryKitSlotAndThePlayerLoadsItsPattern) {
  ControlRig rig;
  // Selecting row 1 first makes the next selection a real change, even if row 0 was selected from
  // the start.
  rig.choice("Style")->setSelectedIndex(1);
  rig.choice("Style")->setSelectedIndex(0);  // a change: row 0 is applied
  // The kit follows the style because "Linked" is on without the test setting it.
  EXPECT_EQ(rig.choice("Kit")->getSelectedIndex(), 0);
  const struct {
    int slot;
    bool mute;
    int inst;
    float pitch;
    float volume;
  } slots[] = {{0, false, 2, -12.0f, 0.8f}, {1, true, 0, 0.0f, 0.7f}, {2, false, 1, 1.5f, 0.6f},
               {3, false, 0, 12.0f, 0.5f}, {7, false, 1, -1.5f, 0.1f}};
  for (const auto& s : slots) {
    SCOPED_TRACE(s.slot);
    EXPECT_EQ(rig.kitIndex(s.slot, "Mute"), s.mute ? 1 : 0);
    EXPECT_EQ(rig.kitIndex(s.slot, "Inst"), s.inst);
    EXPECT_NEAR(rig.kitValue(s.slot, "Pitch"), s.pitch, 1e-4f);
    // Volume is compared as a normalised value from 0 to 1, whereas Pitch above is compared in the
    // parameter's own units.
    EXPECT_NEAR(rig.kits[static_cast<size_t>(s.slot)]->findParam("Volume")->getNormalizedValue(), s.volume, 1e-4f);
  }
  EXPECT_EQ(dynamic_cast<EnumParam*>(rig.player->findParam("Style"))->getSelectedText(), "Classic.mid");
  rig.root.onTimer();
  // The single entry joins the row's two tempo limits, 90 and 130, into one text.
  EXPECT_EQ(rig.choice("Range")->getEntryList(), (std::vector<std::string>{"90 - 130"}));
}

TEST(Rx3ClassicControl, LinkedCouplesStyleAndKitAndUnlinkedKeepsThemApart) {
  ControlRig rig;
  rig.choice("Kit")->setSelectedIndex(1);  // linked: the style follows
  EXPECT_EQ(rig.choice("Style")->getSelectedIndex(), 1);
  EXPECT_EQ(rig.choice("Style")->getSelectedText(), "Funk/Soul}Two");
  EXPECT_EQ(dynamic_cast<EnumParam*>(rig.player->findParam("Style"))->getSelectedText(), "Funk}Soul}Two.mid");
  EXPECT_EQ(rig.kitIndex(0, "Mute"), 1);

  // Index 0 of "Linked" is off. From here a style choice reaches only the player: its pattern
  // becomes Classic.mid, while slot 0 stays muted as row 1 left it, although row 0 would unmute
  // it.
  rig.choice("Linked")->setSelectedIndex(0);
  rig.choice("Style")->setSelectedIndex(0);
  EXPECT_EQ(rig.choice("Kit")->getSelectedIndex(), 1);
  EXPECT_EQ(rig.kitIndex(0, "Mute"), 1);  // the kit set-up stays
  EXPECT_EQ(dynamic_cast<EnumParam*>(rig.player->findParam("Style"))->getSelectedText(), "Classic.mid");
}

TEST(Rx3ClassicControl, AKitChangeSilencesARunningPlayerUntilTheNextBarLine) {
  ControlRig rig;
  // The player has to be running before the kit changes, since the wait for a bar line is that of
  // a running player.
  rig.player->start();
  rig.choice("Kit")->setSelectedIndex(1);
  // One block of 128 frames at 44100 Hz lasts about 2.9 ms, far less than a bar at usual tempos,
  // so the player must still be waiting afterwards.
  rig.player->tick(128);
  EXPECT_TRUE(rig.player->isWaitingForBarLine());
  for (int slot = 0; slot < 8; ++slot) {
    // resumed: takes notes again (none has a kit loaded, so none takes one)
    EXPECT_FALSE(rig.kits[static_cast<size_t>(slot)]->receiveMidi(0x90, 36, 100, 0, false));
  }
}

// Without styles.txt (the store answers for another root): one empty entry, and a
// choice changes nothing.
TEST(Rx3ClassicControl, WithoutStylesTxtItHasOneEmptyEntryAndDoesNothing) {
  // The virtual root is shared by the whole process, so it is switched only while the rig is built
  // and put back at once for the tests that follow. The checks below therefore see what the
  // control read during construction.
  DiskImageStore::setVirtualRoot("X:/");
  ControlRig rig;
  DiskImageStore::setVirtualRoot("C:/RX3/");
  EXPECT_TRUE(rig.control->getStyles().empty());
  EXPECT_EQ(rig.choice("Style")->getEntryList(), (std::vector<std::string>{""}));
  // Kept from before the choices, to show that with an empty style list neither they nor the
  // direct update call touch a sampler.
  const float pitch = rig.kitValue(0, "Pitch");
  rig.choice("Kit")->setSelectedIndex(0);
  rig.choice("Style")->setSelectedIndex(0);
  // Calls the control's handler directly, so that it runs even if choosing index 0 of a one-entry
  // list counts as no change.
  rig.control->update(rig.choice("Style"), 1);
  rig.root.onTimer();
  EXPECT_EQ(rig.kitValue(0, "Pitch"), pitch);
  // With no style to take the limits from, the range falls back to 80 to 140.
  EXPECT_EQ(rig.choice("Range")->getEntryList(), (std::vector<std::string>{"80 - 140"}));
}

// With the sampler modules every id of the factory table builds its module.
TEST(SamplerFactory, NoRegisteredIdGivesNull) {
  // Both registrations have to come before the loop: the sampler modules are registered
  // separately, and without them their ids would give null.
  registerAllModules();
  registerSamplerModules();
  DspModuleFactory& factory = DspModuleFactory::instance();
  CompoundModule root{CompoundModule::kTypeId, "", 44100, nullptr};
  // Collects every id that gives null, so that one run names them all instead of stopping at the
  // first.
  std::ostringstream missing;
  for (const DspModuleFactory::TypeInfo& info : DspModuleFactory::typeTable()) {
    // The module gets root as its parent but is not added to it; the unique_ptr deletes it at the
    // end of each pass.
    std::unique_ptr<ADspModule> module(factory.createModule(&root, info.typeId, 44100));
    if (!module) missing << ' ' << info.typeId << ' ' << info.className << ';';
    else EXPECT_EQ(module->getName(), info.displayName) << info.typeId;
  }
  EXPECT_EQ(missing.str(), "");
}

}  // namespace rx3_classic_control_test
