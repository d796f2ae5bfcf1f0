// Layered samples, sample sets and the library: velocity curves and crossfades, set kinds,
// round robin, set lookup by keys and the volume setters.
#include "samplers/Sample.h"
#include "samplers/SampleLibrary.h"
#include "samplers/tests/SamplerTestKit.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <set>
#include <vector>

namespace sample_library_test {

// Each test gets three small stereo files in a scratch directory, with channel levels that differ
// between the files. Tests mostly tell which sample answered by comparing getName() with these
// paths.
class Library : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = stk::scratch("library");
    a = stk::constantWav(dir, "a.wav", 0.5f, 0.25f);
    b = stk::constantWav(dir, "b.wav", 0.25f, 0.5f);
    c = stk::constantWav(dir, "c.wav", 0.125f, 0.125f);
  }
  // Builds the expected table with the same fill function the layers use, so comparisons against
  // it show what adding a layer did to a table, not whether the curve itself is right. The array
  // starts at zero, so velocities the fill leaves out read as 0.
  static std::array<float, 128> curve(int lo, int hi) {
    std::array<float, 128> t{};
    LayeredSample::fillVelocityTable(t.data(), lo, hi);
    return t;
  }
  std::string dir, a, b, c;
};

// The literal values here pin the curve itself. Over 0-127 it is 0.1 + 127/128 * (1.2 * v /
// 127)^3: 0.1 at velocity 0, about 0.319 at 64 and about 1.814 at 127.
TEST_F(Library, VelocityCurveRisesFromTheBottomOfItsRange) {
  const auto full = curve(0, 127);
  EXPECT_FLOAT_EQ(full[0], 0.1f);
  EXPECT_NEAR(full[127], 0.1 + 127.0 / 128.0 * 1.728, 1e-5);
  EXPECT_NEAR(full[64], 0.1 + 127.0 / 128.0 * std::pow(1.2 * 64 / 127, 3), 1e-5);
  const auto upper = curve(64, 127);
  EXPECT_EQ(upper[63], 0.0f);
  // The bottom of a range starts at low / 128 + 0.1, here 64 / 128 + 0.1 = 0.6. For a range
  // starting at 0 the same sum gives the 0.1 checked above.
  EXPECT_FLOAT_EQ(upper[64], 0.6f);
  // One velocity: the bottom of the curve at that velocity, nothing elsewhere.
  const auto single = curve(60, 60);
  // A range of one velocity has no width to take a fraction of, so just the starting value
  // remains: 60 / 128 + 0.1 = 0.56875.
  EXPECT_FLOAT_EQ(single[60], 60.0f / 128.0f + 0.1f);
  EXPECT_EQ(single[59], 0.0f);
  EXPECT_EQ(single[61], 0.0f);
}

// The ranges meet at 63 and 64 but share no velocity, so both tables must equal the plain curves
// exactly, without a tolerance.
TEST_F(Library, SeparateLayersDoNotCrossfade) {
  LayeredSample layered;
  Sample* low = layered.addSample(true, a, 0, 0, 0, 63, false, true, 0);
  Sample* high = layered.addSample(true, b, 0, 0, 64, 127, false, true, 0);
  ASSERT_TRUE(low && high);
  EXPECT_EQ(low->velocityTable, curve(0, 63));
  EXPECT_EQ(high->velocityTable, curve(64, 127));
}

TEST_F(Library, OverlappingLayersCrossfadeOverTheOverlap) {
  LayeredSample layered;
  Sample* first = layered.addSample(true, a, 0, 0, 0, 80, false, true, 0);
  Sample* second = layered.addSample(true, b, 0, 0, 60, 127, false, true, 0);
  ASSERT_TRUE(first && second);
  const auto f = curve(0, 80);
  const auto s = curve(60, 127);
  for (int v = 0; v < 128; ++v) {
    // The fade covers velocities 60 to 79, twenty steps of 0.05. The first layer's weight is 1 at
    // 60, 0.5 at 70 and 0.05 at 79, and the second layer gets the rest. From 80 on, both are
    // expected at their unfaded curve values.
    const bool fading = v >= 60 && v < 80;
    const float w = fading ? 1.0f - 0.05f * static_cast<float>(v - 60) : 1.0f;
    SCOPED_TRACE(v);
    EXPECT_NEAR(first->velocityTable[v], fading ? f[v] * w : f[v], 1e-5);
    EXPECT_NEAR(second->velocityTable[v], fading ? s[v] * (1.0f - w) : s[v], 1e-5);
  }
  // Checked exactly, since the tolerance in the loop would accept a small remainder. Unfaded, this
  // entry would be 60 / 128 + 0.1 = 0.56875.
  EXPECT_EQ(second->velocityTable[60], 0.0f);
}

// The order of the three adds matters: the first layer's table must already be faded when the twin
// with the same range arrives, so that a copied table can be told from a fresh curve.
TEST_F(Library, AnEqualRangeCopiesTheTableItFinds) {
  LayeredSample layered;
  Sample* first = layered.addSample(true, a, 0, 0, 0, 127, false, true, 0);
  layered.addSample(true, b, 0, 0, 64, 127, false, true, 0);  // fades the first out above 64
  Sample* twin = layered.addSample(true, c, 0, 0, 0, 127, false, true, 0);
  ASSERT_TRUE(first && twin);
  // Without this check the equality below would also hold if nothing had been faded and both
  // tables were plain curves.
  EXPECT_NE(first->velocityTable, curve(0, 127));
  EXPECT_EQ(twin->velocityTable, first->velocityTable);
}

// Each layered sample: a layer over 0-80 and one over 60-127 (a crossfade over 60-80).
TEST_F(Library, LayersOfTheSameValuesShareOneTableAndAnotherLayerChangesOnlyItsOwn) {
  LayeredSample one, other;
  Sample* oneLow = one.addSample(true, a, 0, 0, 0, 80, false, true, 0);
  Sample* oneHigh = one.addSample(true, b, 0, 0, 60, 127, false, true, 0);
  Sample* otherLow = other.addSample(true, c, 0, 0, 0, 80, false, true, 0);
  Sample* otherHigh = other.addSample(true, a, 0, 0, 60, 127, false, true, 0);
  ASSERT_TRUE(oneLow && oneHigh && otherLow && otherHigh);
  // Addresses are compared because separate tables with equal values would pass a comparison of
  // contents. The two low layers play different files, so sharing depends on the table's values
  // and not on the sound.
  EXPECT_EQ(&oneLow->velocityTable.values(), &otherLow->velocityTable.values());
  EXPECT_EQ(&oneHigh->velocityTable.values(), &otherHigh->velocityTable.values());
  EXPECT_NE(&oneLow->velocityTable.values(), &oneHigh->velocityTable.values());
  // These are copies, not references, so they keep the values from before the third layer is added
  // and can show whether the other layered sample's tables moved.
  const VelocityTable::Values low = otherLow->velocityTable.values(), high = otherHigh->velocityTable.values();
  // A third layer of the first one fades both of its layers; the other's stay as they were.
  Sample* middle = one.addSample(true, c, 0, 0, 40, 100, false, true, 0);
  ASSERT_TRUE(middle);
  EXPECT_NE(oneLow->velocityTable, low);
  EXPECT_NE(oneHigh->velocityTable, high);
  EXPECT_EQ(otherLow->velocityTable, low);
  EXPECT_EQ(otherHigh->velocityTable, high);
  // Made again in a third layered sample, the changed tables are the first one's.
  LayeredSample third;
  // Same ranges in the same order as the first layered sample, because each add fades the tables
  // already there and the result depends on that sequence.
  third.addSample(true, a, 0, 0, 0, 80, false, true, 0);
  third.addSample(true, b, 0, 0, 60, 127, false, true, 0);
  Sample* thirdMiddle = third.addSample(true, c, 0, 0, 40, 100, false, true, 0);
  ASSERT_TRUE(thirdMiddle);
  EXPECT_EQ(&thirdMiddle->velocityTable.values(), &middle->velocityTable.values());
}

// A refused add returns null and leaves the layered sample empty, so the size is still 0 after
// both failures and the accepted sample is at index 0.
TEST_F(Library, RefusedFilesAddNothingAndTuneFollowsTheLastAdd) {
  const std::string wrongRate = stk::constantWav(dir, "r.wav", 0.5f, 0.5f, 100, 48000);
  LayeredSample layered;
  EXPECT_EQ(layered.addSample(true, wrongRate, 0, 0, 0, 127, false, true, 0), nullptr);
  // A disk file that cannot be opened is reported in a box (answered here).
  static int boxes = 0;
  // The hook answers in place of a real box, which would stop the test run. The counter is static
  // so that the lambda can reach it without a capture, and the previous hook is put back before
  // the count is checked.
  const auto previous = platform::setMessageBoxHook([](const char*, const char*, unsigned) {
    ++boxes;
    return 1;
  });
  EXPECT_EQ(layered.addSample(true, dir + "/missing.wav", 0, 0, 0, 127, false, true, 0), nullptr);
  platform::setMessageBoxHook(previous);
  EXPECT_EQ(boxes, 1);
  EXPECT_EQ(layered.size(), 0);
  ASSERT_NE(layered.addSample(true, a, 12, -6, 0, 127, true, true, 0), nullptr);
  // A tune of 12 semitones is a ratio of 2^(12/12) = 2, and the gain of -6 dB checked below is
  // 10^(-6/20) = 0.501187.
  EXPECT_NEAR(layered.getTune(), 2.0f, 1e-4);
  EXPECT_TRUE(layered.getLayerFlag());
  EXPECT_NEAR(layered.getSample(0)->getBaseGain(), 0.501187f, 1e-5);
}

TEST_F(Library, AlternatingSetTakesItsMapsInTurn) {
  SampleLibrary library("test");
  for (int alt = 0; alt < 3; ++alt)
    ASSERT_TRUE(library.addSample(true, false, alt, 0, 0, 38, alt == 0 ? a : alt == 1 ? b : c,
                                  false, 0, 0, 0, 127, false, 0, true));
  ASSERT_TRUE(library.addSample(true, false, 0, 0, 0, 40, a, false, 0, 0, 0, 127, false, 0, true));
  // Passing an alternative of 0 or more to addSample made this set an alternating one. Its keys
  // are 0 and 0, and the lookups with key 1 below still reach it as the default set.
  ASSERT_NE(dynamic_cast<AlternatingSampleSet*>(library.findSet(0)), nullptr);
  // Lookups alone (hasSample too) never turn; each voice taken turns its own note only.
  const std::string expected[] = {a, b, c, a, b};
  // Five rounds go past the third map, so the wrap from c back to a is covered as well.
  for (const std::string& name : expected) {
    for (int i = 0; i < 3; ++i) EXPECT_EQ(library.lookup(1, 38)->getSample(0)->getName(), name);
    EXPECT_TRUE(library.hasSample(1, 38));
    EXPECT_EQ(library.takeForVoice(1, 40)->getSample(0)->getName(), a);  // only in map 0
    // takeForVoice hands out the alternative that lookup just showed and turns the note
    // afterwards, so the next name appears in the following round.
    LayeredSample* found = library.takeForVoice(1, 38);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->getSample(0)->getName(), name);
  }
  EXPECT_EQ(library.takeForVoice(1, 41), nullptr);
}

// Held steps taken back leave every note where the standing steps alone take it, whatever
// came between them (a note missing from a map included); kept, where all of them do: as a
// library that took only those steps, alternative for alternative afterwards.
TEST_F(Library, HeldRoundRobinStepsTakenBackLeaveWhatTheOthersAloneLeave) {
  // The lambda returns nothing, which ASSERT_TRUE needs, as a failed one leaves the function with
  // a plain return.
  auto make = [&](SampleLibrary& library) {
    const std::string names[] = {a, b, c};
    for (int alt = 0; alt < 3; ++alt)
      ASSERT_TRUE(
          library.addSample(true, false, alt, 0, 0, 38, names[alt], false, 0, 0, 0, 127, false, 0, true));
    // Note 36 in maps 0 and 2 only.
    ASSERT_TRUE(library.addSample(true, false, 0, 0, 0, 36, a, false, 0, 0, 0, 127, false, 0, true));
    ASSERT_TRUE(library.addSample(true, false, 2, 0, 0, 36, c, false, 0, 0, 0, 127, false, 0, true));
  };
  struct Step {
    int note;
    bool held;
  };
  // Held and standing steps alternate unevenly on both notes. Taken back, the comparison library
  // takes 38 twice and 36 twice; kept, it takes them four and five times. With the one take before
  // the hold, 38 has then moved 3 or 5 times, so its next name is a or c.
  const std::vector<Step> steps = {{38, true}, {36, true}, {38, false}, {36, false}, {38, true},
                                   {36, true}, {36, true}, {38, false}, {36, false}};
  for (const bool takeBack : {true, false}) {
    SCOPED_TRACE(takeBack ? "taken back" : "kept");
    SampleLibrary held("held"), alone("alone");
    make(held);
    make(alone);
    // One take ahead of the hold puts note 38 on its second map, so taking steps back must return
    // to where the hold began and not simply to the first map.
    for (SampleLibrary* library : {&held, &alone}) library->takeForVoice(1, 38);  // before the hold
    held.holdTurns();
    for (const Step& step : steps) {
      // The mark is set for one take and cleared at once, so each step is recorded as held or
      // standing by itself.
      held.markHeldSteps(step.held);
      held.takeForVoice(1, step.note);
      held.markHeldSteps(false);
      if (!step.held || !takeBack) alone.takeForVoice(1, step.note);
    }
    held.releaseTurns(takeBack);
    // Six takes go twice round the three maps of 38 and three times round the two of 36, so a
    // difference in position cannot hide behind one matching name.
    for (int i = 0; i < 6; ++i)
      for (int note : {36, 38})
        EXPECT_EQ(held.takeForVoice(1, note)->getSample(0)->getName(),
                  alone.takeForVoice(1, note)->getSample(0)->getName())
            << "note " << note << ", take " << i;
  }
}

TEST_F(Library, AlternativeBeyondTheLastMapAppendsEmptyMaps) {
  AlternatingSampleSet set(0, 0);
  ASSERT_TRUE(set.addSample(true, false, 2, 36, a, false, 0, 0, 0, 127, false, 0, true));
  EXPECT_EQ(set.getMapCount(), 3);
  EXPECT_EQ(set.currentMap(36), 2);  // the only map holding the note answers
  // Advancing skips maps without the note. Maps 0 and 1 are empty, so the turn comes back to map
  // 2.
  set.advance(36);
  EXPECT_EQ(set.currentMap(36), 2);
  EXPECT_NE(set.lookup(36), nullptr);
  // A note that no map holds gives -1, and a negative alternative is refused by the add below.
  EXPECT_EQ(set.currentMap(37), -1);
  EXPECT_FALSE(set.addSample(true, false, -1, 36, a, false, 0, 0, 0, 127, false, 0, true));
}

TEST_F(Library, RandomSetAnswersOneOfItsAlternativesWhateverTheNote) {
  RandomSampleSet set(0, 0);
  EXPECT_EQ(set.lookup(36), nullptr);
  ASSERT_TRUE(set.addAlternative(true, 0, a, 0, 0, 0, 0, 127, false, 0, true));
  LayeredSample* only = set.lookup(36);
  ASSERT_NE(only, nullptr);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(set.lookup(i), only);
  ASSERT_TRUE(set.addAlternative(true, 0, b, 0, 0, 0, 0, 127, false, 0, true));
  // If both alternatives are equally likely, the chance that 100 draws show just one of them is
  // 2^-99, so this does not fail by bad luck in practice.
  std::set<LayeredSample*> seen;
  for (int i = 0; i < 100; ++i) seen.insert(set.lookup(0));
  EXPECT_EQ(seen.size(), 2u);
  EXPECT_EQ(set.size(), 2);
}

TEST_F(Library, FindSetPrefersKeyMatchesAndFallsBackToTheDefault) {
  SampleLibrary library("test");
  EXPECT_EQ(library.findSet(1), nullptr);
  // Three sets differing only in their two keys: (0, 0) is the default, (5, 0) answers to the
  // selector and (0, 7) to the key passed to findSet. All hold note 36, so the set chosen depends
  // on the keys alone.
  library.addSample(true, false, -1, 0, 0, 36, a, false, 0, 0, 0, 127, false, 0, true);
  library.addSample(true, false, -1, 5, 0, 36, b, false, 0, 0, 0, 127, false, 0, true);
  library.addSample(true, false, -1, 0, 7, 36, c, false, 0, 0, 0, 127, false, 0, true);
  ASSERT_EQ(library.getSets().size(), 3u);
  SampleSet* plain = library.getSets()[0].get();
  EXPECT_EQ(library.findSet(7), library.getSets()[2].get());
  // No set has key 3, so the one with both keys 0 answers.
  EXPECT_EQ(library.findSet(3), plain);
  EXPECT_EQ(library.findSet(0), plain);
  library.setSelector(5);
  EXPECT_EQ(library.findSet(7), library.getSets()[1].get());  // the selector's set comes first
  EXPECT_TRUE(library.hasSample(7, 36));
  EXPECT_FALSE(library.hasSample(7, 37));
  // Random choice on note -1 makes a random set.
  library.addSample(true, false, -1, 9, 9, -1, a, false, 0, 0, 0, 127, true, 0, true);
  EXPECT_NE(dynamic_cast<RandomSampleSet*>(library.getSets()[3].get()), nullptr);
}

TEST_F(Library, VolumesReachDryAndAmbienceSamplesApart) {
  SampleLibrary library("test");
  library.addSample(true, false, -1, 0, 0, 36, a, false, 0, -6, 0, 127, false, 0, true);
  library.addSample(true, true, -1, 0, 0, 36, b, false, 0, 0, 0, 127, false, 0, true);
  Sample* dry = library.lookup(0, 36)->getSample(0);
  // Both adds share keys and note, so they land in one layered sample in the order they were
  // added: dry at 0, ambience at 1.
  Sample* wet = library.lookup(0, 36)->getSample(1);
  EXPECT_FALSE(dry->isAmbience());
  EXPECT_TRUE(wet->isAmbience());
  library.setDryVolume(0.5f);
  library.setAmbienceVolume(0.5f);
  // The dry sample has a base gain below 1, so this shows that the volume multiplies it: 0.5 *
  // 0.501187 is about 0.2506. The ambience one has base gain 1 and gives 2 * 0.5 = 1.
  EXPECT_FLOAT_EQ(dry->getGain(), 0.5f * dry->getBaseGain());
  EXPECT_FLOAT_EQ(wet->getGain(), 1.0f);  // the library doubles the ambience volume
}

}  // namespace sample_library_test
