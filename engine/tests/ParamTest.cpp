/*
 * Checks parameters by writing a value through one route, such as text, an index, a raw or
 * normalised number, a signal block or a MIDI controller, and reading it back as raw value, text
 * and observer codes. Formatting and range tests use a Probe with no owner. Tests of signals,
 * smoothing and MIDI learn hang their modules under a TestRoot, because those need the engine's
 * clock and learned list. Parameters made with new go to addParam, and the module then deletes
 * them. Those on the stack are never added. Observers that must hear a parameter's end have to
 * outlive it, which fixes the order of several declarations.
 */
#include "KernelFixtures.h"

#include "engine/kernel/ParamKinds.h"
#include "engine/tests/CountingNew.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace param_test {

using namespace kt;

using MakeParam = std::function<ADspParam*(ADspModule*)>;

template <class P>
MakeParam kind(float min, float max, float initial = 0.0f) {
  // The lambda copies the bounds and initial value, so the maker stays usable inside a TextCase
  // long after this call returns. Each run of it allocates a fresh parameter that the caller must
  // give to a module.
  return [=](ADspModule* owner) { return new P(owner, "P", min, max, initial, true, false); };
}

// One typed text with the raw value it must leave behind and the text shown for that value. The
// two differ where a kind converts units: a ratio typed as 4 is stored as 0.25 and shown as 4.0:1.
struct TextCase {
  const char* kind;
  MakeParam make;
  const char* text;
  float stored;
  const char* shown;
};

class TextRoundTrip : public ::testing::TestWithParam<TextCase> {};

TEST_P(TextRoundTrip, ParsesClampsAndFormats) {
  const TextCase& c = GetParam();
  Probe owner(nullptr);
  ADspParam* param = c.make(&owner);
  owner.addParam(param);
  param->setFromText(c.text);
  // The tolerance is relative with a small absolute part: about 0.05 at 5000, and still 1e-6 when
  // the expected value is 0.
  EXPECT_NEAR(param->getRawValue(), c.stored, std::fabs(c.stored) * 1e-5f + 1e-6f) << c.kind;
  std::string text;
  param->formatValue(text, false);
  EXPECT_EQ(text, c.shown) << c.kind << " from \"" << c.text << "\"";
  // Holds for every case, including text that does not parse.
  EXPECT_TRUE(param->isTextSet());
}

// Clamping works on the stored value, after conversion. Ratio 200 becomes 1/200 = 0.005, is raised
// to 0.01 and shows as 100.0:1. A typed 12 dB is a gain of about 3.98, is cut to 2 and shows as
// 20*log10(2), or 6.0 dB. Percent runs across the range, so 25 in -1..1 gives -1 + 0.25 * 2 =
// -0.5. Integers round down, not toward zero: -2.5 becomes -3. Unparsable text stores 0 rather
// than keeping the initial 3, and bounds given in reverse still clamp to 0..10.
INSTANTIATE_TEST_SUITE_P(
    Kinds, TextRoundTrip,
    ::testing::Values(
        TextCase{"plain", kind<ADspParam>(0, 10), "1.234", 1.234f, "1.23"},
        TextCase{"plain unparsable", kind<ADspParam>(-5, 5, 3), "abc", 0.0f, "0.00"},
        TextCase{"reversed bounds high", kind<ADspParam>(10, 0), "12", 10.0f, "10.00"},
        TextCase{"reversed bounds low", kind<ADspParam>(10, 0), "-1", 0.0f, "0.00"},
        TextCase{"time", kind<TimeParam>(0, 5000), "9.99", 9.99f, "9.99 ms"},
        TextCase{"time", kind<TimeParam>(0, 5000), "10", 10.0f, "10.0 ms"},
        TextCase{"time", kind<TimeParam>(0, 5000), "100", 100.0f, "100 ms"},
        TextCase{"time clamped", kind<TimeParam>(1, 5000), "9000", 5000.0f, "5000 ms"},
        TextCase{"time clamped low", kind<TimeParam>(1, 5000), "-3", 1.0f, "1.00 ms"},
        TextCase{"freq", kind<FreqParam>(20, 20000), "999", 999.0f, "999 Hz"},
        TextCase{"freq", kind<FreqParam>(20, 20000), "1000", 1000.0f, "1.00 kHz"},
        TextCase{"freq", kind<FreqParam>(20, 20000), "10000", 10000.0f, "10.0 kHz"},
        TextCase{"freq", kind<FreqParam>(5, 20000), "50", 50.0f, "50.0 Hz"},
        TextCase{"freq clamped", kind<FreqParam>(20, 20000), "5", 20.0f, "20.0 Hz"},
        TextCase{"vol", kind<VolParam>(-96, 48), "-10", -10.0f, "-10.00 dB"},
        TextCase{"vol", kind<VolParam>(-96, 48), "-10.5", -10.5f, "-10.5 dB"},
        TextCase{"vol", kind<VolParam>(-96, 48), "30", 30.0f, "30.0 dB"},
        TextCase{"vol", kind<VolParam>(-96, 48), "45", 45.0f, "45 dB"},
        TextCase{"vol clamped", kind<VolParam>(-96, 12), "45", 12.0f, "12.0 dB"},
        TextCase{"ratio", kind<RatioParam>(0.01f, 1), "4", 0.25f, "4.0:1"},
        TextCase{"ratio below one", kind<RatioParam>(0.01f, 1), "0.5", 1.0f, "1.0:1"},
        TextCase{"ratio clamped", kind<RatioParam>(0.01f, 1), "200", 0.01f, "100.0:1"},
        TextCase{"db", kind<DbParam>(0, 4), "0", 1.0f, "0.0 dB"},
        TextCase{"db", kind<DbParam>(0, 4), "6", 1.9952623f, "6.0 dB"},
        TextCase{"db clamped", kind<DbParam>(0, 2), "12", 2.0f, "6.0 dB"},
        TextCase{"percent", kind<PercentParam>(0, 2), "50", 1.0f, "50.0 %"},
        TextCase{"percent offset range", kind<PercentParam>(-1, 1), "25", -0.5f, "25.0 %"},
        TextCase{"percent clamped", kind<PercentParam>(0, 2), "150", 2.0f, "100.0 %"},
        TextCase{"integer", kind<IntegerParam>(0, 16), "3.7", 3.0f, "3"},
        TextCase{"integer floors", kind<IntegerParam>(-8, 8), "-2.5", -3.0f, "-3"},
        TextCase{"integer clamped", kind<IntegerParam>(0, 16), "-2.5", 0.0f, "0"},
        TextCase{"integer clamped high", kind<IntegerParam>(0, 16), "20", 16.0f, "16"}));

TEST(ParamFormat, FrequencyPreciseAndDecibelFloor) {
  Probe owner(nullptr);
  FreqParam freq(&owner, "F", 20, 20000, 440, true, false);
  std::string text;
  // The last argument asks for the precise form: 440 shows two decimals with it and none without.
  freq.format(text, 440.0f, true);
  EXPECT_EQ(text, "440.00 Hz");
  freq.formatEffective(text, false);
  EXPECT_EQ(text, "440 Hz");
  DbParam gain(&owner, "G", 0, 2, 0, true, false);
  // A gain of 0 has no finite decibel value, so the text stops at a floor of -480 dB instead of
  // showing minus infinity.
  gain.formatValue(text, false);
  EXPECT_EQ(text, "-480.0 dB");
  FilenameParam file(&owner, "File", true);
  file.formatValue(text, false);
  EXPECT_EQ(text, "");
  EXPECT_FLOAT_EQ(file.normalizedAt(0), 0.0f);  // an empty range normalises to 0, not NaN
}

// Four entries split 0..1 into equal slots, and a value picks the slot it falls in: 0.74 * 4 =
// 2.96 gives index 2. The top value 1.0 would give 4 and is held at the last index, 3.
TEST(EnumParamTest, SelectsEntriesByValueIndexAndText) {
  Recorder recorder;  // outlives the parameter, which sends code 7 when it goes
  Probe owner(nullptr);
  const char* entries[] = {"A", "B", "C", "D"};
  EnumParam param(&owner, "Mode", entries, 4, true);
  EXPECT_EQ(param.getHelpText(), "EnumParam");
  struct { float value; int index; const char* text; } cases[] = {
      {0.99f, 3, "D"}, {1.0f, 3, "D"}, {0.25f, 1, "B"}, {0.0f, 0, "A"}, {0.74f, 2, "C"}};
  for (const auto& c : cases) {
    param.setValue(c.value, NotifyCode::ValueChanged);
    EXPECT_EQ(param.getSelectedIndex(), c.index) << c.value;
    EXPECT_EQ(param.getSelectedText(), c.text) << c.value;
    std::string text;
    param.formatValue(text, false);
    EXPECT_EQ(text, c.text);
  }
  // An index past the end is held at the last entry. Selecting stores the middle of the slot, (3 +
  // 0.5) / 4 = 0.875, and likewise (1 + 0.5) / 4 = 0.375 for "B", so small rounding cannot tip the
  // value into a neighbouring slot.
  param.setSelectedIndex(7);
  EXPECT_FLOAT_EQ(param.getRawValue(), 0.875f);
  param.selectText("B");
  EXPECT_FLOAT_EQ(param.getRawValue(), 0.375f);
  // Text that matches no entry selects the first one rather than keeping "B".
  param.selectText("nothing like it");
  EXPECT_EQ(param.getSelectedIndex(), 0);

  // Once limited to "B", a request for index 3 still ends on "B".
  param.limitToText("B");
  param.setSelectedIndex(3);
  EXPECT_EQ(param.getSelectedText(), "B");

  param.addObserver(&recorder);
  // Emptying the list tells observers once, and the selected text must then be empty rather than
  // read from an entry that is gone.
  param.setEntries({});
  EXPECT_EQ(recorder.codes, (std::vector<int>{NotifyCode::ValueChanged}));
  EXPECT_EQ(param.getSelectedText(), "");
}

// A plain parameter stays quiet when the value is unchanged and otherwise passes on the code it
// was given. An integer parameter differs: writing 3.7 notifies twice and ends at 3, and writing 3
// again notifies once more. Observers must therefore not take a notification as proof of a change.
TEST(ParamValue, NotificationCountsPerKind) {
  Recorder plainSeen, wholeSeen;
  Probe owner(nullptr);
  ADspParam plain(&owner, "P", 0, 10, 2, true, false);
  IntegerParam whole(&owner, "I", 0, 10, 2, true, false);
  plain.addObserver(&plainSeen);
  whole.addObserver(&wholeSeen);

  plain.setValue(2.0f, NotifyCode::ValueChanged);
  EXPECT_TRUE(plainSeen.codes.empty());
  plain.setValue(3.0f, NotifyCode::EngineChange);
  EXPECT_EQ(plainSeen.codes, (std::vector<int>{NotifyCode::EngineChange}));

  whole.setValue(3.7f, NotifyCode::ValueChanged);
  EXPECT_EQ(wholeSeen.codes.size(), 2u);
  EXPECT_FLOAT_EQ(whole.getRawValue(), 3.0f);
  whole.setValue(3.0f, NotifyCode::ValueChanged);
  EXPECT_EQ(wholeSeen.codes.size(), 3u);
  // Both ends count, so 0..10 has 11 values, and normalising divides by that count: 3 becomes
  // 3/11, not 3/10.
  EXPECT_EQ(whole.getRangeSize(), 11);
  EXPECT_FLOAT_EQ(whole.normalizedAt(0), 3.0f / 11.0f);
}

TEST(ParamValue, BoundsStayWithinTheLimitsAndReclampTheValue) {
  Probe owner(nullptr);
  ADspParam param(&owner, "P", 0, 10, 8, true, false);
  // The constructor's 0..10 stays the outer limit, so the requested -5 becomes 0 while 6 is
  // accepted. The value 8 no longer fits and is pulled down to 6, which is the new normalised 1.
  param.setRange(-5, 6);
  EXPECT_FLOAT_EQ(param.getMin(), 0.0f);
  EXPECT_FLOAT_EQ(param.getMax(), 6.0f);
  EXPECT_FLOAT_EQ(param.getRawValue(), 6.0f);
  EXPECT_FLOAT_EQ(param.getNormalizedValue(), 1.0f);
  param.setNormalized(0.5f);
  EXPECT_FLOAT_EQ(param.getRawValue(), 3.0f);
  // NaN must not be stored, since it would spread into whatever reads the parameter; it ends as 0
  // here.
  param.setValue(NAN, NotifyCode::ValueChanged);
  EXPECT_FLOAT_EQ(param.getRawValue(), 0.0f);
}

TEST(ParamSignal, AConnectedSignalReplacesTheStoredValueFrameByFrame) {
  TestRoot root;
  Probe source(&root), target(&root);
  auto* param = new ADspParam(&target, "Gain", 0.0f, 2.0f, 0.5f, true, false);
  target.addParam(param);
  source.out->connectParam(param);
  EXPECT_FLOAT_EQ(param->valueAt(0), 0.5f);  // filled with the stored value on connect

  float block[128];
  // A ramp of i/32: frame 16 carries 0.5 and frame 127 about 3.97, which is over the maximum of 2.
  for (int i = 0; i < 128; ++i) block[i] = static_cast<float>(i) / 32.0f;
  source.out->send(block, 128, 0, false);
  EXPECT_FLOAT_EQ(param->valueAt(16), 0.5f);
  EXPECT_FLOAT_EQ(param->valueAt(127), 2.0f);  // clamped into the bounds
  // The signal only overrides what valueAt reads; the stored value is untouched and takes over
  // again after the disconnect.
  EXPECT_FLOAT_EQ(param->getRawValue(), 0.5f);
  // A silent block comes with a null buffer and must read as zeros, without the pointer being
  // followed.
  source.out->send(nullptr, 128, 0, true);
  EXPECT_FLOAT_EQ(param->valueAt(64), 0.0f);

  param->disconnect();
  EXPECT_FLOAT_EQ(param->valueAt(64), 0.5f);
}

// Even with smoothing on, a factor of 0.5 and an active engine, a write must be readable in full
// before any tick, and ticks afterwards must not move it.
TEST(ParamSmoothing, StoresEachChangeAtOnceWhileTheEngineRuns) {
  TestRoot root;
  Probe owner(&root);
  auto* param = new ADspParam(&owner, "Level", 0.0f, 1.0f, 0.0f, true, true);
  owner.addParam(param);
  param->setSmoothing(true);
  param->setSmoothingFactor(0.5f);
  root.engine().setActive(true);

  std::string text;
  for (float x : {0.5f, 1.0f, 0.0f, 0.2502f}) {
    param->setValue(x, NotifyCode::ValueChanged);
    EXPECT_FLOAT_EQ(param->getValue(), x);
    EXPECT_FLOAT_EQ(param->getRawValue(), x);
    EXPECT_FLOAT_EQ(param->valueAt(0), x);  // what a module reads at its next tick
    param->formatValue(text, false);        // what presets and programs store
    // The text has two decimals, so 0.2502 is compared as 0.25.
    EXPECT_FLOAT_EQ(std::stof(text), std::round(x * 100.0f) / 100.0f);
    root.engine().getParamClock().tick(128);
    param->tick(128);  // no ramp left to run
    EXPECT_FLOAT_EQ(param->getRawValue(), x);
    EXPECT_TRUE(param->isSettled());
  }
}

TEST(ControlParamTest, DrivesItsControlledParametersInTheirOwnRanges) {
  Probe owner(nullptr);
  ControlParam control(&owner, "Icon", 0.0f, 1.0f, 0.0f, true, false);
  ADspParam small(&owner, "A", 0.0f, 10.0f, 0.4f, true, false);
  ADspParam large(&owner, "B", 0.0f, 100.0f, 20.0f, true, false);
  control.addControlled(&small);
  EXPECT_FLOAT_EQ(control.getRawValue(), 0.4f);  // takes the added one's value
  control.addControlled(&large);
  // Adding the same parameter twice keeps one entry, so the count stays at 2.
  control.addControlled(&small);
  EXPECT_EQ(control.getControlled().size(), 2u);
  EXPECT_TRUE(control.controls(&large));

  // A normalised write is scaled by each target's own range, giving 5 of 10 and 50 of 100. The
  // control then reads 5, although its own range was built as 0..1.
  control.setNormalized(0.5f);
  EXPECT_FLOAT_EQ(small.getRawValue(), 5.0f);
  EXPECT_FLOAT_EQ(large.getRawValue(), 50.0f);
  EXPECT_FLOAT_EQ(control.getValue(), 5.0f);

  // A raw write is not scaled: both targets get 0.75 itself.
  control.setValue(0.75f, NotifyCode::ValueChanged);
  EXPECT_FLOAT_EQ(small.getRawValue(), 0.75f);
  EXPECT_FLOAT_EQ(large.getRawValue(), 0.75f);
}

// Counts the notifications it gets; never allocates.
struct CountingObserver : Observer {
  // A bare counter stands in for Recorder, whose growing vectors would add heap calls to the ones
  // being counted.
  void update(Observable*, int) override { ++updates; }
  int updates = 0;
};

// A host's write to an icon on its audio thread: its targets read (the lowest of them, the
// first one's entries), written through the icon and read back, with observers on each and
// the engine running. No heap call on the way.
TEST(ControlParamTest, AWriteWalkingAnIconsTargetsMakesNoHeapCall) {
  CountingObserver observer;  // outlives the parameters, which tell it of their end
  TestRoot root;
  Probe owner(&root);
  auto* icon = new ControlParam(&owner, "All Pitch", 0.0f, 1.0f, 0.0f, true, false);
  owner.addParam(icon);
  icon->addObserver(&observer);
  std::vector<ADspParam*> targets;
  for (int k = 0; k < 8; ++k) {
    // Each target has a different range, 0..1 up to 0..8, so a write that ignored the ranges would
    // show in the final values.
    auto* target = new ADspParam(&owner, "Pitch " + std::to_string(k), 0.0f, 1.0f + k, 0.1f * k, true, k % 2 == 0);
    owner.addParam(target);
    target->addObserver(&observer);
    icon->addControlled(target);
    targets.push_back(target);
  }
  root.engine().setActive(true);

  float lowest = 1.0f;
  const ADspParam* first = nullptr;
  // Counting covers only the loop. The setup allocates freely before it, and the checks wait until
  // after stop() so that their own allocations are not counted.
  counting_new::Scope heap;
  for (float x : {0.25f, 0.75f, 0.5f}) {
    if (icon->getControlled().empty()) break;
    first = icon->getControlled().front();
    // Restarts the minimum each round, so the final figure comes from the last round alone: 0.75
    // before its writes, then 0.5 from the first target, whose range is 0..1.
    lowest = icon->getValue();
    for (const ADspParam* target : icon->getControlled()) lowest = std::min(lowest, target->getValue());
    icon->setValue(x, NotifyCode::ValueChanged);
    icon->setNormalized(x);
    for (const ADspParam* target : icon->getControlled()) lowest = std::min(lowest, target->getValue());
  }
  const int allocations = heap.stop();
  EXPECT_EQ(allocations, 0);
  // The walk reached every target, and each took the last write in its own range.
  EXPECT_EQ(first, targets.front());
  EXPECT_GT(observer.updates, 3 * 8);
  // The normalised write comes last in each round, so the final 0.5 leaves target k at half its
  // range: 0.5 for k = 0 and 4 for k = 7.
  for (size_t k = 0; k < targets.size(); ++k) EXPECT_FLOAT_EQ(targets[k]->getRawValue(), 0.5f * (1.0f + k)) << k;
  EXPECT_FLOAT_EQ(lowest, 0.5f);
}

struct CurveCase {
  int curve;
  int data;
  float expected;
};

class MidiCurve : public ::testing::TestWithParam<CurveCase> {};

TEST_P(MidiCurve, ShapesTheControllerValue) {
  TestRoot root;
  Probe owner(&root);
  auto* param = new ADspParam(&owner, "Cutoff", 0.0f, 1.0f, 0.0f, true, false);
  owner.addParam(param);
  param->setMidiCurve(GetParam().curve);
  param->learnMidiController(74);
  // A controller other than the learned one is refused, and the return value tells the caller so.
  EXPECT_FALSE(param->applyMidiController(73, GetParam().data));
  EXPECT_TRUE(param->applyMidiController(74, GetParam().data));
  EXPECT_NEAR(param->getRawValue(), GetParam().expected, 1e-6f);
}

// Data is divided by 127 and then shaped: 64 gives about 0.504 on curve 0, 0.128 cubed on curve 1
// and 0.796 as a cube root on curve 2.
INSTANTIATE_TEST_SUITE_P(Cases, MidiCurve,
                         ::testing::Values(CurveCase{0, 64, 64.0f / 127.0f},
                                           CurveCase{1, 64, std::pow(64.0f / 127.0f, 3.0f)},
                                           CurveCase{2, 64, std::cbrt(64.0f / 127.0f)},
                                           CurveCase{0, 255, 1.0f},  // data is masked to 7 bits
                                           CurveCase{2, 0, 0.0f}));

TEST(MidiLearn, RelearningKeepsOneEntryAndForgettingRemovesIt) {
  TestRoot root;
  Probe owner(&root);
  auto* param = new ADspParam(&owner, "Cutoff", 0.0f, 1.0f, 0.0f, true, false);
  owner.addParam(param);
  EXPECT_FALSE(param->applyMidiController(255, 10));  // nothing learned
  param->learnMidiController(10);
  param->learnMidiController(11);
  // Learning 11 replaces 10 on the same parameter; a second entry in the engine's list would
  // outlast a single forget.
  EXPECT_EQ(root.engine().getLearnedParams(), (std::vector<ADspParam*>{param}));
  EXPECT_EQ(param->getMidiController(), 11);
  param->forgetMidiController();
  EXPECT_TRUE(root.engine().getLearnedParams().empty());
  EXPECT_EQ(param->getMidiController(), ADspParam::kNoController);
}

TEST(ParamDestruction, LeavesNoLearnTargetLearnedEntryOrSmoothingEntryBehind) {
  TestRoot root;
  EngineRoot& engine = root.engine();
  Probe keeper(&root);
  auto* kept = new ADspParam(&keeper, "Kept", 0.0f, 1.0f, 0.0f, true, false);
  keeper.addParam(kept);
  kept->learnMidiController(7);

  // Held by pointer so the module can be destroyed while the engine and the recorder are still
  // alive. Left to the end of the scope, the recorder would go first and the parameter would
  // notify a dead observer.
  auto doomed = std::make_unique<Probe>(&root);
  auto* first = new ADspParam(doomed.get(), "First", 0.0f, 1.0f, 0.0f, true, true);
  doomed->addParam(first);
  auto* second = new TimeParam(doomed.get(), "Second", 0.0f, 1.0f, 0.0f, true, false);
  doomed->addParam(second);
  first->learnMidiController(20);
  second->learnMidiController(21);
  engine.startMidiLearn(second);
  doomed->registerSlowTick();
  Recorder recorder;
  first->addObserver(&recorder);
  // Three learned entries are kept, first and second. Only first was built with a true last
  // argument, and it is the one smoothing entry.
  ASSERT_EQ(engine.getLearnedParams().size(), 3u);
  ASSERT_EQ(engine.getParamClock().getSmoothingList().size(), 1u);

  // Deletes the module with both parameters, so first and second dangle from here on and only the
  // engine's lists and the recorder may be read. The unrelated entry of kept must survive.
  doomed.reset();
  EXPECT_EQ(recorder.codes.back(), NotifyCode::Destroyed);
  EXPECT_EQ(engine.getLearnedParams(), (std::vector<ADspParam*>{kept}));
  EXPECT_EQ(engine.getLearnTarget(), nullptr);
  EXPECT_FALSE(engine.isLearnPending());
  EXPECT_TRUE(engine.getParamClock().getSmoothingList().empty());
  EXPECT_TRUE(engine.getParamClock().getSlowList().empty());
  engine.getParamClock().tick(128);  // nothing dangling is ticked
}

}  // namespace param_test
