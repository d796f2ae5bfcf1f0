// MIDI dispatch of the root compound: who gets an event, MIDI learn, outgoing events,
// and that dispatching allocates nothing.
#include "engine/tests/CountingNew.h"
#include "engine/tests/PresetFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace compound_midi_test {

using pt::Receiver;

// Each test gets a fresh graph. The reference is initialised from g, so g has to stay declared
// before it.
struct Midi : ::testing::Test {
  pt::Graph g;
  CompoundModule& root = g.root;

  Receiver* receiver(const char* name, bool notes, bool controllers, int channel,
                     Receiver::Take take = Receiver::Always) {
    // The tests keep the raw pointer and never delete it. The order of these calls is the order in
    // which the receivers are asked. A channel of -1 makes a receiver that hears the event
    // whichever channel the dispatch names.
    auto* r = new Receiver(&root, name, notes, controllers, channel, take);
    root.addModule(r);
    return r;
  }
  // The channel travels apart from the status byte and the two need not agree: the learn test
  // sends 0xB3 with channel 0. The result is copied into a vector so that it can be compared as a
  // whole.
  std::vector<MidiReceiver*> dispatch(int status, int d1, int d2, int channel = 0) {
    return root.dispatchMidiEvent(status, d1, d2, 0, channel).toVector();
  }
};

// Both receivers would take the note, so the empty call list of the second shows that the walk
// stops at the first taker.
TEST_F(Midi, NoteGoesOnlyToTheFirstReceiverThatTakesIt) {
  Receiver* a = receiver("a", true, false, 0);
  Receiver* b = receiver("b", true, false, 0);
  EXPECT_EQ(dispatch(0x90, 36, 100), (std::vector<MidiReceiver*>{a}));
  EXPECT_EQ(a->calls, (std::vector<Receiver::Call>{{0x90, false}}));
  EXPECT_TRUE(b->calls.empty());
}

// The first pass asks with the forced flag false. Only when it ends without a taker does a second
// one ask again with true. The channel and kind filters hold in both, so the two receivers set to
// Always are not called at all.
TEST_F(Midi, NoteNobodyTakesGetsAForcedSecondPassInTheSameOrder) {
  Receiver* wrongChannel = receiver("c", true, false, 3, Receiver::Always);
  Receiver* controllersOnly = receiver("cc", false, true, 0, Receiver::Always);
  Receiver* a = receiver("a", true, false, 0, Receiver::Never);
  Receiver* b = receiver("b", true, false, 0, Receiver::OnlyForced);
  EXPECT_EQ(dispatch(0x80, 36, 0), (std::vector<MidiReceiver*>{b}));
  EXPECT_EQ(a->calls, (std::vector<Receiver::Call>{{0x80, false}, {0x80, true}}));
  EXPECT_EQ(b->calls, (std::vector<Receiver::Call>{{0x80, false}, {0x80, true}}));
  EXPECT_TRUE(wrongChannel->calls.empty());
  EXPECT_TRUE(controllersOnly->calls.empty());

  // The forced pass is also the last one: two calls, then an empty result.
  Receiver* never = receiver("n", true, false, 5, Receiver::Never);
  EXPECT_TRUE(dispatch(0x95, 36, 1, 5).empty());
  EXPECT_EQ(never->calls.size(), 2u);
}

TEST_F(Midi, ControllerReachesEveryInterestedReceiverThenTheLearnedParameters) {
  Receiver* a = receiver("a", false, true, 0);
  Receiver* notesOnly = receiver("n", true, false, 0);
  // Set to Never and still expected in the result below: for a controller the list holds the
  // receivers that were reached, and a refusal doesn't take one out.
  Receiver* b = receiver("b", true, true, -1, Receiver::Never);
  Receiver* other = receiver("o", false, true, 2);
  pt::Knobs* k = g.knobs({"Cutoff", "Res"});
  // Controller value 127 maps to the top of the knob's range, 1000. The second knob has learned
  // nothing and has to stay at 0.
  k->at(0)->learnMidiController(74);

  EXPECT_EQ(dispatch(0xB0, 74, 127), (std::vector<MidiReceiver*>{a, b}));
  EXPECT_TRUE(notesOnly->calls.empty());
  EXPECT_TRUE(other->calls.empty());
  EXPECT_FLOAT_EQ(k->at(0)->getValue(), 1000.0f);
  EXPECT_FLOAT_EQ(k->at(1)->getValue(), 0.0f);

  // Pitch bend: receivers that accept notes.
  EXPECT_EQ(dispatch(0xE0, 0, 64), (std::vector<MidiReceiver*>{notesOnly, b}));
}

TEST_F(Midi, OtherStatusesReachNobodyAndLeaveALearnPending) {
  // Accepts notes and controllers on any channel, so only the status can keep an event from it.
  Receiver* all = receiver("a", true, true, -1);
  pt::Knobs* k = g.knobs({"Cutoff"});
  root.startMidiLearn(k->at(0));
  for (int status : {0xA0, 0xC0, 0xD0, 0xF0, 0xF8, 0x00})
    EXPECT_TRUE(dispatch(status, 1, 2).empty()) << status;
  EXPECT_TRUE(all->calls.empty());
  EXPECT_TRUE(root.isLearnPending());
}

TEST_F(Midi, LearnCompletesOnTheNextControllerWhichAlsoSetsTheValue) {
  pt::Knobs* k = g.knobs({"Cutoff"});
  kt::Recorder rec;
  root.addObserver(&rec);
  root.startMidiLearn(k->at(0));
  // 74 | 0x80 is 202, no valid data byte. The learned number is 74, so the top bit has to be
  // dropped before it is stored or compared. Value 100 then gives 1000 * 100 / 127, about 787.4.
  dispatch(0xB3, 74 | 0x80, 100);
  EXPECT_EQ(k->at(0)->getMidiController(), 74);
  EXPECT_FALSE(root.isLearnPending());
  EXPECT_EQ(root.getLearnTarget(), nullptr);
  // The observer must have heard code 9 by now. Other codes may come with it, so the test searches
  // instead of comparing the list.
  EXPECT_NE(std::find(rec.codes.begin(), rec.codes.end(), 9), rec.codes.end());
  EXPECT_NEAR(k->at(0)->getValue(), 1000.0f * 100.0f / 127.0f, 0.01f);

  dispatch(0xB0, 74, 0);
  EXPECT_FLOAT_EQ(k->at(0)->getValue(), 0.0f);
  dispatch(0xB0, 75, 127);
  EXPECT_FLOAT_EQ(k->at(0)->getValue(), 0.0f);

  // Relearning keeps one list entry.
  root.startMidiLearn(k->at(0));
  dispatch(0xB0, 11, 5);
  const auto& learned = root.getEngineRoot()->getLearnedParams();
  EXPECT_EQ(std::count(learned.begin(), learned.end(), k->at(0)), 1);
  EXPECT_EQ(k->at(0)->getMidiController(), 11);
  // The recorder is a local and dies before the fixture's graph, so it must leave the observers
  // first.
  root.removeObserver(&rec);
}

TEST_F(Midi, LearnedControllerTravelsThroughAPresetBlockAndDrivesTheParameterAgain) {
  pt::Knobs* k = g.knobs({"Cutoff", "Res"});
  root.startMidiLearn(k->at(0));
  dispatch(0xB0, 10, 0);  // controller 10: a line feed byte in the block
  root.startMidiLearn(k->at(1));
  dispatch(0xB0, 13, 0);  // and a carriage return
  // The block is written while both knobs still hold their controllers. They are forgotten
  // afterwards, so the numbers checked below can only have come out of the block.
  const std::vector<char> block = root.writePreset(root.capturePreset(), false);

  k->at(0)->forgetMidiController();
  k->at(1)->forgetMidiController();
  std::string first;
  root.applyPreset(root.readPreset(block.data(), static_cast<int>(block.size()), first, false));
  EXPECT_EQ(k->at(0)->getMidiController(), 10);
  EXPECT_EQ(k->at(1)->getMidiController(), 13);
  dispatch(0xB0, 13, 127);
  EXPECT_FLOAT_EQ(k->at(1)->getValue(), 1000.0f);
  EXPECT_FLOAT_EQ(k->at(0)->getValue(), 0.0f);
}

TEST_F(Midi, ReceiversJoiningOrLeavingDuringADispatchDoNotChangeItsWalk) {
  Receiver* a = receiver("a", false, true, 0);
  Receiver* b = receiver("b", false, true, 0);
  // The first receiver takes the second off the list in the middle of the walk. That dispatch
  // still reaches both; the removal shows from the next one on.
  a->onReceive = [&] { root.removeMidiReceiver(b); };
  EXPECT_EQ(dispatch(0xB0, 1, 1), (std::vector<MidiReceiver*>{a, b}));
  a->onReceive = nullptr;
  EXPECT_EQ(dispatch(0xB0, 1, 1), (std::vector<MidiReceiver*>{a}));
  root.addMidiReceiver(b);  // b's destructor leaves again
}

TEST_F(Midi, NestedDispatchKeepsTheOuterResultAndEndsAtTheDepthLimit) {
  Receiver* echo = receiver("echo", true, false, 0);
  Receiver* sink = receiver("sink", false, true, 0);
  int depth = 0, deepest = 0;
  // A dispatch made at depth d runs one level deeper. With a limit of 4, the note reaches this
  // receiver at levels 1 to 4 and the dispatches made from level 4 are refused. The controllers
  // sent from levels 1 to 3 arrive, hence one call fewer for the sink than the limit.
  echo->onReceive = [&] {
    deepest = std::max(deepest, ++depth);
    // A receiver that plays a controller and feeds its own note back, forever.
    root.dispatchMidiEvent(0xB0, 1, 1, 0, 0);
    root.dispatchMidiEvent(0x90, 36, 1, 0, 0);
    --depth;
  };
  // The result is read after the nested dispatches have come and gone, so they must not have
  // overwritten it.
  const MidiTakers outer = root.dispatchMidiEvent(0x90, 36, 1, 0, 0);
  ASSERT_EQ(outer.size(), 1);
  EXPECT_EQ(outer[0], echo);
  EXPECT_EQ(deepest, MidiDispatchScratch::kMaxDepth);
  EXPECT_EQ(sink->calls.size(), static_cast<size_t>(MidiDispatchScratch::kMaxDepth - 1));
}

TEST_F(Midi, DispatchAndOutgoingEventsAllocateNothing) {
  for (int i = 0; i < 6; ++i) receiver("r", i % 2 == 0, i % 3 == 0, i % 2, i == 5 ? Receiver::OnlyForced : Receiver::Never);
  pt::Knobs* k = g.knobs({"A", "B", "C", "D", "E"});
  for (int i = 1; i < 5; ++i) k->at(i)->learnMidiController(20 + i);
  const auto& learned = root.getEngineRoot()->getLearnedParams();
  ASSERT_EQ(learned.size(), learned.capacity());  // learning one more would have to grow it
  // Started before counting begins, so only the completion of the learn falls inside the measured
  // stretch.
  root.startMidiLearn(k->at(0));
  // The receivers log their calls in vectors, whose growth would be counted too. The 17 dispatches
  // below make at most two calls each to a receiver, 34 in all, so 64 is enough. The cast needs
  // every registered receiver to be a pt::Receiver.
  for (auto* r : root.getMidiReceivers()) static_cast<Receiver*>(r)->calls.reserve(64);
  MidiEvent event;

  counting_new::Scope scope;
  root.dispatchMidiEvent(0xB0, 30, 64, 0, 0);  // completes the learn
  for (int i = 0; i < 4; ++i) {
    root.dispatchMidiEvent(0xB1, 21, 64, i, 1);
    root.dispatchMidiEvent(0x91, 36, 64, i, 1);
    root.dispatchMidiEvent(0x80, 36, 0, i, 0);
    root.dispatchMidiEvent(0xE0, 0, 64, i, 0);
    root.addMidiEvent(&event);
  }
  // Counting stops before the checks, since the test framework may allocate.
  const int allocations = scope.stop();
  const size_t queued = root.getMidiOutEventList().size();
  EXPECT_EQ(allocations, 0);
  EXPECT_EQ(queued, 4u);
  EXPECT_EQ(k->at(0)->getMidiController(), 30);
}

TEST_F(Midi, OutgoingListDropsEventsOnceItsRoomIsFull) {
  MidiEvent event;
  const size_t room = root.getMidiOutEventList().capacity();
  ASSERT_GT(room, 0u);
  // The same pointer is queued over and over: repeats are kept, and only the lack of room turns an
  // event away.
  for (size_t i = 0; i < room + 10; ++i) root.addMidiEvent(&event);
  EXPECT_EQ(root.getMidiOutEventList().size(), room);
  root.clearMidiOutEvents();
  EXPECT_TRUE(root.getMidiOutEvents().empty());
}

}  // namespace compound_midi_test
