/*
 * Drives the MIDI controller and MIDI note modules with raw status and data bytes and checks what
 * they store and what they send. Each fixture puts its module into a root compound and wires the
 * outputs to captures. Messages go straight to the module, through a small two-pass helper, or
 * through the root's own dispatch. They change targets and note state at once, while captured
 * audio changes only when a block is processed; smoothing times set through parameters are
 * followed by a tick before they are relied on.
 */
#include "modules/MidiModules.h"

#include "engine/graph/CompoundModule.h"
#include "engine/kernel/ParamKinds.h"
#include "modules/tests/UtilityTestKit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace midi_modules_test {

// The root's note dispatch as receivers see it: first pass, then a second pass when
// nobody took the note.
bool dispatchNote(CompoundModule& root, uint8_t status, uint8_t d1, uint8_t d2) {
  // A refusal in the first pass lets the other receivers try before anyone is asked again. The
  // first receiver to accept ends the dispatch, so later ones do not see the note.
  for (bool second : {false, true})
    for (MidiReceiver* r : root.getMidiReceivers())
      if (r->acceptsNotes() && r->listensOnChannel(0) && r->receiveMidi(status, d1, d2, 0, second))
        return true;
  return false;
}

class MidiControllerFixture : public ::testing::Test {
 protected:
  MidiControllerFixture() {
    ctl = new MidiController(151, "MIDI Controller", 44100.0, &root);
    root.addModule(ctl);
    cap = new ut::Capture(&root);
    root.addModule(cap);
    ctl->getMonoOutputs()[0]->connect(cap->in);
    ctl->findParam("Controller")->setValue(74, 1);
    ctl->findParam("Min")->setValue(100, 1);
    ctl->findParam("Max")->setValue(500, 1);
  }
  CompoundModule root{20002, "root", 44100, nullptr};
  MidiController* ctl;
  ut::Capture* cap;
};

TEST_F(MidiControllerFixture, RegistersAsAControllerReceiver) {
  ASSERT_EQ(root.getMidiReceivers().size(), 1u);
  EXPECT_EQ(root.getMidiReceivers()[0], static_cast<MidiReceiver*>(ctl));
  EXPECT_FALSE(ctl->acceptsNotes());
  EXPECT_TRUE(ctl->acceptsControllers());
  // The module must leave the receiver list together with the graph, or the root would go on
  // offering it messages.
  root.removeModule(ctl);
  EXPECT_TRUE(root.getMidiReceivers().empty());
}

TEST_F(MidiControllerFixture, MapsTheControllerIntoMinToMaxOnTheChosenChannel) {
  // The high half of the status byte is the message kind and the low half the channel. No channel
  // is chosen yet, so both 0xB3 and 0xBF are accepted.
  EXPECT_TRUE(ctl->receiveMidi(0xB3, 74, 127, 0, false));
  EXPECT_EQ(ctl->getTarget(), 500.0f);
  EXPECT_TRUE(ctl->receiveMidi(0xBF, 74 | 0x80, 0, 0, false));  // data bytes are masked
  EXPECT_EQ(ctl->getTarget(), 100.0f);
  EXPECT_FALSE(ctl->receiveMidi(0xB0, 75, 64, 0, false));
  EXPECT_FALSE(ctl->receiveMidi(0x90, 74, 64, 0, false));
  EXPECT_FALSE(ctl->receiveMidi(0xE0, 74, 64, 0, false));
  EXPECT_EQ(ctl->getTarget(), 100.0f);

  // Entry 0 accepts any channel, so entry 5 stands for channel nibble 4: 0xB4 passes and 0xB0 is
  // refused.
  static_cast<EnumParam*>(ctl->findParam("Channel"))->setSelectedIndex(5);
  EXPECT_FALSE(ctl->receiveMidi(0xB0, 74, 127, 0, false));
  EXPECT_TRUE(ctl->receiveMidi(0xB4, 74, 127, 0, false));

  ctl->findParam("Min")->setValue(400, 1);
  ctl->findParam("Max")->setValue(0, 1);
  ctl->receiveMidi(0xB4, 74, 127, 0, false);
  EXPECT_EQ(ctl->getTarget(), 0.0f);  // Min above Max maps downwards
}

TEST_F(MidiControllerFixture, OutputFollowsTheTargetWithOnePoleSmoothing) {
  ctl->receiveMidi(0xB0, 74, 127, 0, false);
  ctl->processBlock(128);  // before the first tick the output holds still
  EXPECT_NEAR(cap->blocks[0].left[127], 0.0f, 1e-15);

  ctl->tick(128);  // Smooth 30 ms
  EXPECT_FLOAT_EQ(ctl->getCoefficient(), std::exp(-1000.0f / (30.0f * 44100.0f)));
  // 30 ms at 44100 Hz is 1323 frames, one time constant. Starting from 0, the output covers 1 -
  // 1/e of the way to 500, about 316. The loop runs ten blocks of 128 and a last one of 43.
  const int frames30ms = 1323;
  for (int done = 0; done < frames30ms; done += 128) ctl->processBlock(std::min(128, frames30ms - done));
  EXPECT_NEAR(ctl->getOutput(), 500.0f * (1.0f - std::exp(-1.0f)), 0.5f);

  ctl->findParam("Smooth")->setValue(0, 1);
  ctl->tick(128);
  ctl->receiveMidi(0xB0, 74, 0, 0, false);
  ctl->processBlock(128);
  EXPECT_EQ(cap->blocks.back().left[0], 100.0f);  // jumps at the next block
}

class MidiNoteFixture : public ::testing::Test {
 protected:
  MidiNoteFixture() {
    note = new MidiNote(152, "MIDI Notes", 44100.0, &root);
    root.addModule(note);
    gate = new ut::Capture(&root);
    root.addModule(gate);
    freq = new ut::Capture(&root);
    root.addModule(freq);
    note->getMonoOutputs()[0]->connect(gate->in);
    note->getMonoOutputs()[1]->connect(freq->in);
  }
  // Reads the last frame of the newest block, so a block must have been processed first.
  float lastFreq() { return freq->blocks.back().left.back(); }
  float lastGate() { return gate->blocks.back().left.back(); }

  CompoundModule root{20002, "root", 44100, nullptr};
  MidiNote* note;
  ut::Capture* gate;
  ut::Capture* freq;
};

TEST_F(MidiNoteFixture, GateAndFrequencyOfANote) {
  // The gate level is velocity / 127, so velocity 127 gives exactly 1; note 69 is the 440 Hz
  // reference.
  EXPECT_TRUE(note->receiveMidi(0x90, 69, 127, 0, false));
  note->processBlock(128);
  EXPECT_EQ(lastGate(), 1.0f);
  EXPECT_FLOAT_EQ(lastFreq(), 440.0f);
  EXPECT_TRUE(note->receiveMidi(0x80, 69, 0, 0, false));
  note->processBlock(128);
  EXPECT_EQ(lastGate(), 0.0f);
  EXPECT_FLOAT_EQ(lastFreq(), 440.0f);  // the frequency stays
}

TEST_F(MidiNoteFixture, GateStaysOpenWhileAnyKeyIsHeld) {
  EXPECT_TRUE(dispatchNote(root, 0x90, 60, 100));
  EXPECT_TRUE(dispatchNote(root, 0x90, 64, 50));  // refused first, taken in the second pass
  EXPECT_EQ(note->getHeldNotes(), 2);              // counted once per dispatch
  EXPECT_FALSE(dispatchNote(root, 0x80, 60, 0));   // one key still held
  // The gate keeps the velocity of the latest note, 50, although the first key was struck at 100.
  EXPECT_NEAR(note->getGate(), 50.0f / 127.0f, 1e-6);
  EXPECT_TRUE(dispatchNote(root, 0x80, 64, 0));
  EXPECT_EQ(note->getGate(), 0.0f);
  EXPECT_EQ(note->getHeldNotes(), 0);
  EXPECT_TRUE(dispatchNote(root, 0x90, 60, 0));  // a note-on of velocity 0 is a note-off
  // With no key held, a further note-off must not take the count below zero.
  EXPECT_EQ(note->getHeldNotes(), 0);
}

TEST_F(MidiNoteFixture, ChannelFilterRefusesOtherChannelsWithoutCounting) {
  static_cast<EnumParam*>(note->findParam("Channel"))->setSelectedIndex(3);
  EXPECT_TRUE(note->receiveMidi(0x92, 60, 100, 0, false));
  // The filter listens to nibble 2, so this note-off belongs to another channel and the held note
  // must survive it.
  EXPECT_FALSE(note->receiveMidi(0x80, 60, 0, 0, false));
  EXPECT_EQ(note->getHeldNotes(), 1);
  EXPECT_GT(note->getGate(), 0.0f);
}

struct BendCase {
  int range;
  uint8_t d1, d2;
  float factor;
};

// The two data bytes form a 14-bit value, d2 * 128 + d1, with its centre at 8192. Full up is
// 16383, or 8191 steps above; with range 2 that is 2 * 8191 / 8192 semitones, and dividing by 12
// for octaves gives the 98304. Full down with range 12 is one octave, a factor of 0.5.
TEST_F(MidiNoteFixture, PitchBendTable) {
  const BendCase cases[] = {
      {2, 127, 127, std::pow(2.0f, 2.0f * 8191.0f / 98304.0f)},
      {2, 0, 0, std::pow(2.0f, -2.0f / 12.0f)},
      {12, 0, 0, 0.5f},
      {12, 127, 127, 1.99983f},
      {2, 0, 64, 1.0f},
  };
  for (const BendCase& c : cases) {
    note->findParam("Pitchbend")->setValue(static_cast<float>(c.range), 1);
    EXPECT_TRUE(note->receiveMidi(0xE0, c.d1, c.d2, 0, false));
    EXPECT_NEAR(note->getBendTarget(), c.factor, 1e-4) << c.range << " " << int(c.d2);
  }
}

TEST_F(MidiNoteFixture, CoefficientsExistFromConstructionAndGlidesTakeTheirTime) {
  // Before any tick: bend glides (30 ms), frequency jumps (Legato 0).
  EXPECT_FLOAT_EQ(note->getBendCoefficient(), std::exp(-1000.0f / (30.0f * 44100.0f)));
  EXPECT_EQ(note->getFrequencyCoefficient(), 0.0f);
  note->receiveMidi(0xE0, 127, 127, 0, false);
  note->processBlock(128);
  // 128 frames of a 1323-frame time constant cover only about 9 percent of the way.
  EXPECT_GT(note->getBend(), 1.0f);
  EXPECT_LT(note->getBend(), note->getBendTarget());

  note->findParam("Legato")->setValue(100.0f, 1);
  note->tick(128);
  note->findParam("Pitchbend")->setValue(0, 1);
  note->receiveMidi(0xE0, 0, 64, 0, false);
  note->reset();  // bend back to 1
  note->receiveMidi(0x90, 81, 100, 0, false);  // 880 Hz from 440
  // 100 ms is 4410 frames, exactly 35 blocks of 126, so the glide has run one time constant and
  // stands near 718 Hz.
  for (int done = 0; done < 4410; done += 126) note->processBlock(126);
  EXPECT_NEAR(note->getFrequency(), 440.0f + 440.0f * (1.0f - std::exp(-1.0f)), 1.0f);
}

TEST_F(MidiNoteFixture, ResetReleasesHeldNotes) {
  note->receiveMidi(0x90, 60, 100, 0, false);
  note->receiveMidi(0x90, 62, 100, 0, true);
  note->reset();
  EXPECT_EQ(note->getHeldNotes(), 0);
  // A note-off arriving after the reset is still accepted and leaves the gate closed.
  EXPECT_TRUE(note->receiveMidi(0x80, 62, 0, 0, false));
  EXPECT_EQ(note->getGate(), 0.0f);
}

TEST_F(MidiNoteFixture, ANoteTakenWhileOneSoundsClosesTheGateForOneBlock) {
  EXPECT_TRUE(dispatchNote(root, 0x90, 36, 127));
  note->processBlock(128);
  EXPECT_EQ(lastGate(), 1.0f);
  EXPECT_TRUE(dispatchNote(root, 0x90, 36, 127));  // no note-off between
  EXPECT_TRUE(note->isRetriggering());
  note->processBlock(128);
  // Checking both the first and the last frame shows that the gate is closed for the block's whole
  // length, so an envelope behind it can see a new edge.
  EXPECT_EQ(gate->blocks.back().left.front(), 0.0f);
  EXPECT_EQ(lastGate(), 0.0f);
  note->processBlock(128);
  EXPECT_EQ(gate->blocks.back().left.front(), 1.0f);
  EXPECT_EQ(note->getGate(), 1.0f);
}

// With a channel chosen, only that channel's message ends the notes: entry 3 obeys 0xB2 and
// ignores 0xB3. With entry 0, a message on nibble 5 ends notes that were started on nibble 0.
// Controllers 7 and 121 leave the notes held.
TEST_F(MidiNoteFixture, AllNotesOffAndAllSoundOffEndEveryHeldNoteOfTheirChannel) {
  struct Case {
    int controller;
    int status;    // the controller's status byte
    int selected;  // "Channel" entry; 0 = any
    bool ends;
  };
  const Case cases[] = {{123, 0xB0, 0, true},  {120, 0xB5, 0, true},  {123, 0xB2, 3, true},
                        {120, 0xB2, 3, true},  {123, 0xB3, 3, false}, {7, 0xB0, 0, false},
                        {121, 0xB0, 0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.controller) + " on " + std::to_string(c.status & 15));
    // Cases that do not end their notes leave two held, which would spoil the next case's count.
    note->reset();
    note->endAllNotes(-1);
    static_cast<EnumParam*>(note->findParam("Channel"))->setSelectedIndex(c.selected);
    // The notes are sent on the channel the module listens to: entry 3 gives 0x92, and entry 0
    // uses 0x90.
    const uint8_t on = static_cast<uint8_t>(0x90 | (c.selected > 0 ? c.selected - 1 : 0));
    ASSERT_TRUE(root.dispatchMidiEvent(on, 60, 100, 0, 0).size() == 1);
    ASSERT_TRUE(root.dispatchMidiEvent(on, 64, 90, 0, 0).size() == 1);
    EXPECT_EQ(note->getHeldNotes(), 2);
    root.dispatchMidiEvent(c.status, c.controller, 0, 0, 0);
    EXPECT_EQ(note->getHeldNotes(), c.ends ? 0 : 2);
    EXPECT_EQ(note->getGate() == 0.0f, c.ends);
    // The second note makes the gate read 0 for one block even when the notes go on, so only the
    // block after it tells the cases apart.
    note->processBlock(128);  // the second note's retrigger block
    note->processBlock(128);
    EXPECT_EQ(lastGate() == 0.0f, c.ends);
  }
  // Switching off: the root ends the notes of every receiver.
  ASSERT_EQ(root.dispatchMidiEvent(0x90, 60, 100, 0, 0).size(), 1);
  // The last case left its two notes held, so this has to clear them along with the one just sent.
  root.endAllNotes();
  EXPECT_EQ(note->getHeldNotes(), 0);
  EXPECT_EQ(note->getGate(), 0.0f);
}

}  // namespace midi_modules_test
