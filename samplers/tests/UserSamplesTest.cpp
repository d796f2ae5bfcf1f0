// The user-samples module and the user kit: note lookup with the neighbour notes, the
// "Clear" button, one reload for many edits, refused files, and the names set aside.
#include "samplers/tests/SamplerTestKit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace user_samples_test {

using stk::KitRig;

// Gives each test three constant-level WAV files in a scratch folder: two that load and one that
// the reader refuses. SetUp runs before the test body, so the kit content and the files are there
// when a KitRig is built.
class UserSamples : public ::testing::Test {
 protected:
  void SetUp() override {
    stk::useKitContent();
    dir = stk::scratch("user");
    kick = stk::constantWav(dir, "kick.wav", 0.5f, 0.25f);
    wet = stk::constantWav(dir, "room.wav", 0.125f, 0.125f);
    refused = stk::constantWav(dir, "fast.wav", 0.5f, 0.5f, 441, 48000);
  }
  // Goes through slotOf, so a neighbour note such as 40 writes the names of slot 38. An empty
  // string clears a name.
  static void setSlot(Rx3UserSamples& m, int note, const std::string& dry, const std::string& wetName) {
    const int slot = Rx3UserSamples::slotOf(note);
    m.getSlotParam(slot, 0)->setText(dry);
    m.getSlotParam(slot, 1)->setText(wetName);
  }
  // Processing until the module's reload interval has passed.
  static void tickPastInterval(Rx3UserSamples& m) {
    // The total has to go beyond kReloadFrames: with <= an interval of 1000 frames would get 8
    // calls, 1024 frames in all. The tests call idle() afterwards and look for the reload then.
    for (int frames = 0; frames <= Rx3UserSamples::kReloadFrames; frames += 128) m.tick(128);
  }
  std::string dir, kick, wet, refused;
};

TEST_F(UserSamples, NeighbourNotesAnswerWithTheirSlot) {
  KitRig rig(1, true);
  Rx3UserSamples& m = *rig.user;
  // Volume and pan get different values, both exact in a float, so swapped outputs would show and
  // EXPECT_EQ needs no tolerance. Balance is left alone and must come back as 0.5.
  m.findParam("Vol 38")->setValue(0.75f, 1);
  m.findParam("Pan 38")->setValue(0.25f, 1);
  setSlot(m, 38, "snare.wav", "snare_room.wav");
  std::string dry, wetName;
  float pan = 0, volume = 0, balance = 0;
  ASSERT_TRUE(m.getUserSample(40, dry, wetName, pan, volume, balance));
  EXPECT_EQ(dry, "snare.wav");
  EXPECT_EQ(wetName, "snare_room.wav");
  EXPECT_EQ(volume, 0.75f);
  EXPECT_EQ(pan, 0.25f);
  EXPECT_EQ(balance, 0.5f);
  EXPECT_FALSE(m.getUserSample(49, dry, wetName, pan, volume, balance));
  // Each first note lies two above the note that names the slot, and both must give the same
  // index.
  const std::pair<int, int> neighbours[] = {{43, 41}, {47, 45}, {50, 48}, {40, 38}};
  for (auto [note, slotNote] : neighbours) EXPECT_EQ(Rx3UserSamples::slotOf(note), Rx3UserSamples::slotOf(slotNote));
  // 27 slots of five parameters make 135, and one more makes 136. Slots follow each other in the
  // list, so index 134 = 26 * 5 + 4 is the fifth parameter of the last slot.
  EXPECT_EQ(m.getParamList().size(), 27u * 5u + 1u);
  EXPECT_EQ(m.getParamList()[0]->getName(), "Dry 35");
  EXPECT_EQ(m.getParamList()[134]->getName(), "Bal 69");
}

TEST_F(UserSamples, ClearEmptiesEveryNameInOneIdleCall) {
  KitRig rig(0, true);
  Rx3UserSamples& m = *rig.user;
  for (int i = 0; i < Rx3UserSamples::kSlotCount; ++i) {
    m.getSlotParam(i, 0)->setText("d.wav");
    m.getSlotParam(i, 1)->setText("w.wav");
  }
  auto* clear = dynamic_cast<EnumParam*>(m.findParam("Clear"));
  // A single idle() follows the press, with no tick() between: that call must empty all the names
  // and put the button back to 0.
  clear->setSelectedIndex(1);
  rig.idle();
  int named = 0;
  for (int i = 0; i < Rx3UserSamples::kSlotCount; ++i)
    named += !m.getSlotParam(i, 0)->getText().empty() + !m.getSlotParam(i, 1)->getText().empty();
  EXPECT_EQ(named, 0);
  EXPECT_EQ(clear->getSelectedIndex(), 0);
}

TEST_F(UserSamples, UserKitPlaysTheFilesAndManyEditsGiveOneReload) {
  KitRig rig(0, true);
  Rx3UserSamples& m = *rig.user;
  // The names are set before the load, so the first library already holds both files: dry as
  // sample 0, wet as sample 1.
  setSlot(m, 36, kick, wet);
  rig.load("USER");
  SampleLibrary* first = rig.sampler->getLibrary();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->getName(), "RX3 User Sample Library");
  LayeredSample* layered = first->lookup(1, 36);
  ASSERT_NE(layered, nullptr);
  ASSERT_EQ(layered->size(), 2);
  // Volume 0.5, balance 0.5: each side 0.25 (-12 dB); pan 0.5: centred.
  EXPECT_NEAR(layered->getSample(0)->getBaseGain(), 0.25f, 1e-6);
  EXPECT_NEAR(layered->getSample(1)->getBaseGain(), 0.25f, 1e-6);
  EXPECT_TRUE(layered->getSample(1)->isAmbience());
  EXPECT_TRUE(rig.note(0x90, 36, 100));
  EXPECT_EQ(rig.sampler->getAuditionList(), (std::vector<int>{36}));

  // Later counts are compared with this one, so the loads made so far do not matter.
  const int loads = rig.sampler->getLoadCount();
  for (int i = 0; i < 20; ++i) m.findParam("Vol 36")->setValue(0.5f + i * 0.02f, 1);
  rig.idle();
  EXPECT_EQ(rig.sampler->getLoadCount(), loads);  // not before the interval has passed
  tickPastInterval(m);
  rig.idle();
  EXPECT_EQ(rig.sampler->getLoadCount(), loads + 1);
  // The library is fetched again because the gain must be read from the reloaded one. The last of
  // the 20 edits wins: i = 19 gives a volume of 0.5 + 0.38 = 0.88, and the balance of 0.5 halves
  // it to 0.44.
  SampleLibrary* second = rig.sampler->getLibrary();
  EXPECT_NEAR(second->lookup(1, 36)->getSample(0)->getBaseGain(), 0.5f * (0.5f + 19 * 0.02f), 1e-5);
  tickPastInterval(m);
  rig.idle();
  EXPECT_EQ(rig.sampler->getLoadCount(), loads + 1);  // nothing changed since
}

TEST_F(UserSamples, RefusedFileEmptiesItsSlot) {
  KitRig rig(1, true);
  Rx3UserSamples& m = *rig.user;
  setSlot(m, 40, refused, wet);  // note 40 lives in slot 38
  // The load is what finds the refused file: its name is emptied, the wet name stays, and the note
  // keeps a layer of one sample.
  rig.load("USER");
  EXPECT_EQ(m.getSlotParam(Rx3UserSamples::slotOf(38), 0)->getText(), "");
  EXPECT_EQ(m.getSlotParam(Rx3UserSamples::slotOf(38), 1)->getText(), wet);
  ASSERT_NE(rig.sampler->getLibrary()->lookup(1, 38), nullptr);
  EXPECT_EQ(rig.sampler->getLibrary()->lookup(1, 38)->size(), 1);
}

// Files the reader refuses (another rate; float frames that are not finite, which would
// poison every filter after the sampler) are reported by name, and a note whose files are
// all refused stays free.
TEST_F(UserSamples, ANoteWhoseFilesAreAllRefusedStaysFree) {
  const float kNotFinite[] = {std::nanf(""), std::numeric_limits<float>::infinity(),
                              -std::numeric_limits<float>::infinity()};
  for (float bad : kNotFinite) {
    SCOPED_TRACE(bad);
    std::vector<float> frames(441, 0.25f);
    // One bad frame among 441 is enough for a refusal.
    frames[100] = bad;
    const std::string poisoned = dir + "/poisoned.wav";
    stk::writeWav(poisoned, frames, std::vector<float>(441, 0.25f));
    // Adding straight to a library shows the refusal without the module; the failed add must leave
    // no entry behind for the note.
    SampleLibrary direct("direct");
    EXPECT_FALSE(direct.addSample(true, false, -1, 0, 0, 36, poisoned, false, 0, 0, 0, 127, false, 0, true));
    EXPECT_EQ(direct.lookup(0, 36), nullptr);

    KitRig rig(0, true);
    // Drops what was collected while the rig was built, so the list below holds only what comes
    // after.
    rig.root.getMessages().takeCollected();
    // Dry and wet are refused for different reasons, a frame value and the rate, and must be
    // reported in this order.
    setSlot(*rig.user, 36, poisoned, refused);
    rig.load("USER");
    EXPECT_EQ(rig.sampler->getLibrary()->lookup(1, 36), nullptr);
    std::vector<std::string> reported;
    for (const EngineMessage& message : rig.root.getMessages().takeCollected())
      if (message.caption == "RX3 - Missing Sample") reported.push_back(message.text);
    EXPECT_EQ(reported, (std::vector<std::string>{poisoned, refused}));
    EXPECT_FALSE(rig.note(0x90, 36, 100));
    EXPECT_EQ(rig.voiceCount(), 0);
  }
}

TEST_F(UserSamples, NamesSetAsideOnceAndBroughtBackOnce) {
  KitRig rig(0, true);
  Rx3UserSamples& m = *rig.user;
  setSlot(m, 36, "a.wav", "b.wav");
  m.restoreNames();  // nothing set aside: nothing changes
  EXPECT_EQ(m.getSlotParam(1, 0)->getText(), "a.wav");
  m.saveNames();
  EXPECT_EQ(m.getSlotParam(1, 0)->getText(), "");
  setSlot(m, 36, "c.wav", "");
  // A second save while a snapshot is held must not replace it, or restoring would bring back
  // c.wav and an empty wet name.
  m.saveNames();  // the first snapshot stays
  m.restoreNames();
  EXPECT_EQ(m.getSlotParam(1, 0)->getText(), "a.wav");
  EXPECT_EQ(m.getSlotParam(1, 1)->getText(), "b.wav");
}

TEST_F(UserSamples, UserKitWithoutModuleStaysEmpty) {
  // Without the second argument the rig has no user-samples module; the kit still gets a library,
  // but note 36 is not taken.
  KitRig rig(0);
  rig.load("USER");
  ASSERT_NE(rig.sampler->getLibrary(), nullptr);
  EXPECT_FALSE(rig.note(0x90, 36, 100));
}

}  // namespace user_samples_test
