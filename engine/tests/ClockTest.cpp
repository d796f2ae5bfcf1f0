#include "KernelFixtures.h"

#include "engine/graph/CompoundModule.h"
#include "engine/kernel/EngineRoot.h"
#include "engine/kernel/HostTimeInfo.h"
#include "engine/kernel/ParamClock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

namespace clock_test {

using namespace kt;

// Remembers the blocks in which it was ticked.
class TickLog : public ADspModule {
 public:
  explicit TickLog(ModuleOwner owner) : ADspModule(4, "log", 44100, owner, false) {}
  void tick(int frames) override {
    blocks.push_back(*block);
    lastFrames = frames;
    if (onTick) onTick();
  }
  std::function<void()> onTick;
  const int* block = nullptr;
  std::vector<int> blocks;
  int lastFrames = 0;
};

TEST(ParamClockTest, SlowObserversTickInBlocks1_9_17_25AndBlockObserversEveryBlock) {
  TestRoot root;
  ParamClock& clock = root.engine().getParamClock();
  int block = 0;
  TickLog slow(&root), fast(&root), twice(&root);
  slow.block = fast.block = twice.block = &block;
  slow.registerSlowTick();
  clock.addBlockObserver(&fast);
  clock.addSlowObserver(&twice);
  clock.addSlowObserver(&twice);
  for (block = 1; block <= 25; ++block) clock.tick(128);

  EXPECT_EQ(slow.blocks, (std::vector<int>{1, 9, 17, 25}));
  EXPECT_EQ(slow.lastFrames, 128);
  EXPECT_EQ(fast.blocks.size(), 25u);
  EXPECT_EQ(twice.blocks, (std::vector<int>{1, 1, 9, 9, 17, 17, 25, 25}));

  clock.removeObserver(&twice);
  twice.blocks.clear();
  for (block = 26; block <= 33; ++block) clock.tick(128);
  EXPECT_EQ(twice.blocks, (std::vector<int>{33}));
}

TEST(ParamClockTest, AModuleWithASignalDrivenParameterTicksEveryBlock) {
  TestRoot root;
  ParamClock& clock = root.engine().getParamClock();
  int block = 0;
  TickLog driven(&root);
  driven.block = &block;
  driven.registerSlowTick();
  auto* param = new ADspParam(&driven, "Rate", 0.0f, 1.0f, 0.0f, true, false);
  driven.addParam(param);
  Probe lfo(&root);

  EXPECT_TRUE(clock.contains(&driven));
  lfo.out->connectParam(param);
  EXPECT_TRUE(clock.getSlowList().empty());
  EXPECT_EQ(clock.getBlockList(), (std::vector<ADspModule*>{&driven}));
  for (block = 1; block <= 4; ++block) clock.tick(128);
  EXPECT_EQ(driven.blocks, (std::vector<int>{1, 2, 3, 4}));

  // A module that was never on the clock is not put there.
  Probe unticked(&root);
  auto* other = new ADspParam(&unticked, "Gain", 0.0f, 1.0f, 0.0f, true, false);
  unticked.addParam(other);
  lfo.out->connectParam(other);
  EXPECT_FALSE(clock.contains(&unticked));
}

// A module that declares its slow tick quiet is ticked once, then only after something it
// reads was written: a value, a bound, smoothing, the sample rate. A write of the value it
// already has wakes nothing; a connected signal makes it tick every block.
TEST(ParamClockTest, AQuietModuleSkipsSlowTicksUntilItsParameterIsWritten) {
  TestRoot root;
  ParamClock& clock = root.engine().getParamClock();
  int block = 0;
  TickLog quiet(&root);
  quiet.block = &block;
  quiet.registerSlowTick();
  quiet.setQuietTicks();
  auto* param = new ADspParam(&quiet, "Rate", 0.0f, 10.0f, 5.0f, true, false);
  quiet.addParam(param);
  auto slowTicks = [&] {
    quiet.blocks.clear();
    for (int i = 0; i < 8; ++i) {
      ++block;
      clock.tick(128);
    }
    return quiet.blocks.size();
  };
  EXPECT_EQ(slowTicks(), 1u);  // the first one always runs
  EXPECT_EQ(slowTicks(), 0u);

  struct Write {
    const char* what;
    std::function<void()> write;
    size_t ticks;
  };
  const Write writes[] = {
      {"value", [&] { param->setValue(7.0f, NotifyCode::ValueChanged); }, 1},
      {"the same value", [&] { param->setValue(7.0f, NotifyCode::ValueChanged); }, 0},
      {"normalized", [&] { param->setNormalized(0.25f); }, 1},
      {"minimum", [&] { param->setMin(1.0f); }, 1},
      {"maximum", [&] { param->setMax(9.0f); }, 1},
      {"smoothing", [&] { param->setSmoothing(true); }, 1},
      {"sample rate", [&] { quiet.setSampleRate(48000); }, 1},
      {"a wake", [&] { quiet.noteParamWrite(); }, 1},
  };
  for (const Write& w : writes) {
    SCOPED_TRACE(w.what);
    w.write();
    EXPECT_EQ(slowTicks(), w.ticks);
    EXPECT_EQ(slowTicks(), 0u);
  }

  // A write during its own tick is seen by the next one.
  quiet.onTick = [&] { param->setValue(param->getValue() + 1.0f, NotifyCode::ValueChanged); };
  quiet.noteParamWrite();
  EXPECT_EQ(slowTicks(), 1u);
  quiet.onTick = nullptr;
  EXPECT_EQ(slowTicks(), 1u);
  EXPECT_EQ(slowTicks(), 0u);

  Probe lfo(&root);
  // With a signal connected it is on the block list: it ticks in the blocks whose signal
  // differs from the last one bit for bit, silence included.
  lfo.out->connectParam(param);
  EXPECT_EQ(slowTicks(), 1u);  // the connection
  struct Signal {
    float value;  // every frame; NaN: a silent block
    bool ticks;
  };
  const Signal signals[] = {{0.5f, true}, {0.5f, false}, {0.75f, true}, {NAN, true}, {NAN, false},
                            {0.0f, false}, {-0.0f, true}, {-0.0f, false}, {0.25f, true}};
  for (const Signal& signal : signals) {
    SCOPED_TRACE(signal.value);
    const std::vector<float> frames(128, signal.value);
    const bool silent = std::isnan(signal.value);
    lfo.out->send(silent ? nullptr : frames.data(), 128, 0, silent);
    quiet.blocks.clear();
    clock.tick(128);
    EXPECT_EQ(quiet.blocks.size(), signal.ticks ? 1u : 0u);
  }
  // A signal that changes a frame other than the first is a change too.
  std::vector<float> frames(128, 0.25f);
  frames[100] = 0.5f;
  lfo.out->send(frames.data(), 128, 0, false);
  quiet.blocks.clear();
  clock.tick(128);
  EXPECT_EQ(quiet.blocks.size(), 1u);
  param->disconnect();
  EXPECT_FALSE(quiet.isSlowTickQuiet());  // the disconnection is a write
  EXPECT_TRUE(quiet.isSlowTickQuiet());
}

// While no module with quiet ticks was written, a walk reads only the modules that tick
// without writes: those without quiet ticks, those with a signal on a parameter (slow
// list) and those whose writes count on another engine's clock.
TEST(ParamClockTest, AWalkAfterNoWriteAsksOnlyTheModulesThatTickWithoutOne) {
  TestRoot root, elsewhere;
  ParamClock& clock = root.engine().getParamClock();
  int block = 0;
  TickLog plain(&root), quietA(&root), quietB(&root), foreign(&elsewhere), signalled(&root);
  std::vector<ADspParam*> params;
  for (TickLog* log : {&plain, &quietA, &quietB, &foreign, &signalled}) {
    log->block = &block;
    auto* param = new ADspParam(log, "Rate", 0.0f, 10.0f, 5.0f, true, false);
    log->addParam(param);
    params.push_back(param);
    if (log != &plain) log->setQuietTicks();
  }
  for (TickLog* log : {&plain, &quietA, &quietB, &foreign}) clock.addSlowObserver(log);
  Probe lfo(&root);
  signalled.registerSlowTick();
  lfo.out->connectParam(params[4]);  // onto the block list
  clock.addSlowObserver(&signalled);  // and once more on the slow one
  const std::vector<float> constant(128, 0.5f);

  struct Step {
    const char* what;
    std::function<void()> before;
    size_t asked;  // both lists, in the slow tick's block
    std::vector<TickLog*> ticked;
  };
  const Step steps[] = {
      {"the first walk", [] {}, 6, {&plain, &quietA, &quietB, &foreign, &signalled, &signalled}},
      {"no write", [] {}, 3, {&plain, &signalled}},
      {"a write to one", [&] { params[2]->setValue(7.0f, NotifyCode::ValueChanged); }, 6, {&plain, &quietB, &signalled}},
      {"no write again", [] {}, 3, {&plain, &signalled}},
      {"a write on the other engine's clock", [&] { params[3]->setValue(7.0f, NotifyCode::ValueChanged); }, 3,
       {&plain, &foreign, &signalled}},
      {"a changed signal", [&] { params[4]->receiveSignal(constant.data(), 128, 0, false); }, 6, {&plain, &signalled, &signalled}},
      {"the same signal", [&] { params[4]->receiveSignal(constant.data(), 128, 0, false); }, 3, {&plain, &signalled}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.before();
    for (TickLog* log : {&plain, &quietA, &quietB, &foreign, &signalled}) log->blocks.clear();
    ++block;
    clock.tick(128);  // a slow tick: blocks 1, 9, 17 ...
    EXPECT_EQ(clock.getAskedInLastTick(), step.asked);
    std::vector<TickLog*> ticked;
    for (TickLog* log : {&plain, &quietA, &quietB, &foreign, &signalled})
      for (size_t i = 0; i < log->blocks.size(); ++i) ticked.push_back(log);
    EXPECT_EQ(ticked, step.ticked);
    for (int i = 0; i < 7; ++i) {
      ++block;
      clock.tick(128);
      EXPECT_EQ(clock.getAskedInLastTick(), 0u);
    }
  }
}

TEST(GlobalClockTest, RunCountNeverGoesBelowZeroAndStoppingClears) {
  GlobalClock clock;
  clock.advance(128);
  EXPECT_EQ(clock.getSampleCount(), 0);  // stopped clocks do not count
  EXPECT_EQ(clock.setRunning(false), 0);
  EXPECT_EQ(clock.getRunCount(), 0);

  clock.setRunning(true);
  clock.setRunning(true);
  clock.advance(128);
  clock.setRunning(false);
  EXPECT_TRUE(clock.isRunning());
  clock.advance(128);
  EXPECT_EQ(clock.getSampleCount(), 256);
  clock.setRunning(false);
  EXPECT_EQ(clock.getSampleCount(), 0);
  EXPECT_FALSE(clock.isRunning());
}

TEST(HostTimeInfoTest, PpqPositionSetsBeatsPerBlockAndTheSamplePosition) {
  TestRoot root(48000);
  HostTimeInfo& info = root.engine().getHostTimeInfo();
  GlobalClock& clock = root.engine().getGlobalClock();
  clock.setRunning(true);
  info.setTempo(120.0);
  info.setPpqPosition(2.0);
  EXPECT_NEAR(info.getBeatsPerBlock(), 256.0 / 48000.0, 1e-12);
  EXPECT_DOUBLE_EQ(info.getSamplePosition(), 48000.0);
  EXPECT_EQ(clock.getSampleCount(), 48000);
  EXPECT_DOUBLE_EQ(info.getPositionSampleOffset(), 0.0);

  info.advance();
  EXPECT_NEAR(info.getMusicalPosition(), 2.0 + 256.0 / 48000.0, 1e-12);
}

TEST(HostTimeInfoTest, AdvanceWithoutAHostPositionChangesNothing) {
  TestRoot root;
  HostTimeInfo& info = root.engine().getHostTimeInfo();
  info.setPpqPosition(-1.0);
  info.advance();
  EXPECT_DOUBLE_EQ(info.getMusicalPosition(), -1.0);
  EXPECT_DOUBLE_EQ(info.getBarStart(), -1.0);
}

TEST(HostTimeInfoTest, BarStartMovesAtMostOneBarPerBlock) {
  TestRoot root;
  HostTimeInfo& info = root.engine().getHostTimeInfo();
  info.setPpqPosition(9.5);
  info.setBarStart(0.0);
  info.advance();
  EXPECT_DOUBLE_EQ(info.getBarStart(), 4.0);
  info.advance();
  EXPECT_DOUBLE_EQ(info.getBarStart(), 8.0);
  info.advance();
  EXPECT_DOUBLE_EQ(info.getBarStart(), 8.0);
}

// A root compound in host calls of any length, reporting a playing host's position at each
// call's first frame as the plug-in does; a module in it logs the position each engine block
// sees.
class PositionLog : public ADspModule {
 public:
  explicit PositionLog(ModuleOwner owner) : ADspModule(5, "positions", 44100, owner, false) {}
  bool wantsBlockProcessing() const override { return true; }
  void processBlock(int) override {
    seen.push_back(getHostTimeInfo()->getPositionInBeats());
    started.push_back(seen.back() + getHostTimeInfo()->startCutFrames() / 22050.0);
  }
  std::vector<double> seen;
  std::vector<double> started;  // where the host's start or jump lies, from the block's cut
};

class HostCalls {
 public:
  static constexpr double kFramesPerBeat = 22050.0;  // 120 beats a minute at 44.1 kHz

  HostCalls() {
    info().setOutputCount(2);
    info().setMaxBlockSize(512);
    info().setTempo(120.0);
    log = new PositionLog(&root);
    root.addModule(log);
    root.setActive(true);
  }
  HostTimeInfo& info() { return *root.getHostTimeInfo(); }
  // One call of `frames`; a playing host reports `position` (frames) at its first frame
  // and moves on by the call.
  void call(int frames) {
    if (playing) info().reportPlayingPosition(position / kFramesPerBeat, false, 0.0);
    else info().setPpqPosition(-1.0);
    std::vector<float> in(static_cast<size_t>(frames), 0.0f), left(in), right(in);
    float* outs[2] = {left.data(), right.data()};
    root.process(in.data(), in.data(), outs, frames, false);
    if (playing) position += frames;
  }
  // Calls of `frames` until the frames since the stream began come to `total`.
  void callUpTo(long total, int frames) {
    while (streamed < total) {
      const int n = static_cast<int>(std::min<long>(frames, total - streamed));
      call(n);
      streamed += n;
    }
  }
  void callOf(int frames) {
    call(frames);
    streamed += frames;
  }

  CompoundModule root{CompoundModule::kTypeId, "", 44100, nullptr};
  PositionLog* log;
  bool playing = false;
  double position = 0.0;
  long streamed = 0;
};

struct NoBlockStartCase {
  int frames;  // the host's calls
  int before;  // the call before the start's: the engine's FIFO holds its frames then
};

class StartInACallWithoutBlock : public ::testing::TestWithParam<NoBlockStartCase> {};

// The host starts in a call that would run no engine block, and later jumps back in one:
// the start begins the engine's blocks anew, so that its call runs one; after the jump the
// next block sees the jump's position, not the later one the next call reports.
TEST_P(StartInACallWithoutBlock, TheNextBlockSeesTheStartsPosition) {
  const NoBlockStartCase& c = GetParam();
  HostCalls host;
  host.callUpTo(40 * 128, c.frames);
  host.callOf(c.before);
  long gridFrom = 40 * 128;  // a host frame on an engine block's edge
  for (const double at : {88200.0, 11025.0}) {  // the start at bar 2, then a jump to beat 2
    SCOPED_TRACE(at);
    const bool start = !host.playing;
    if (start) gridFrom = host.streamed;
    host.playing = true;
    host.position = at;
    const size_t blocks = host.log->seen.size();
    host.callOf(c.frames);
    if (start) {
      ASSERT_GT(host.log->seen.size(), blocks) << "the start's call ran no block";
    } else {
      ASSERT_EQ(host.log->seen.size(), blocks) << "the jump's call ran a block";
      while (host.log->seen.size() == blocks) host.callOf(c.frames);
    }
    EXPECT_NEAR(host.log->started[blocks], at / HostCalls::kFramesPerBeat, 1e-12);
    // Playing on, into the same place against the engine's blocks for the jump.
    host.callUpTo(host.streamed + 9 * 1024 - (host.streamed - gridFrom) % 1024, c.frames);
    host.callOf(c.before);
  }
}

INSTANTIATE_TEST_SUITE_P(HostCalls, StartInACallWithoutBlock,
                         ::testing::Values(NoBlockStartCase{64, 64}, NoBlockStartCase{100, 1},
                                           NoBlockStartCase{100, 28}, NoBlockStartCase{32, 32},
                                           NoBlockStartCase{32, 96}));

// The host starts off an engine block's edge, plays on, and jumps back, in calls of any size
// (each start and jump at the same frame for all of them). The start's first block sees the
// start's position, the jump's first block the jump's; every other block the position after
// the one before it, so that every block sees the same position whatever the calls.
TEST(HostTimeInfoTest, EveryBlockSeesTheSamePositionWhateverTheHostsCalls) {
  const double perBlock = 128 / HostCalls::kFramesPerBeat;
  std::vector<double> reference;
  for (int frames : {128, 64, 100, 441, 512, 1024}) {
    SCOPED_TRACE(frames);
    HostCalls host;
    host.callUpTo(8 * 128 + 37, frames);
    host.playing = true;
    host.position = 44100.0;
    const size_t start = host.log->seen.size();
    host.callUpTo(host.streamed + 20000, frames);
    host.position = 1000.0;  // a jump back
    const size_t jump = host.log->seen.size();
    host.callUpTo(host.streamed + 20000, frames);
    const std::vector<double>& seen = host.log->seen;
    ASSERT_GT(seen.size(), jump + 100);
    EXPECT_NEAR(host.log->started[start], 44100.0 / HostCalls::kFramesPerBeat, 1e-12);
    EXPECT_NEAR(host.log->started[jump], 1000.0 / HostCalls::kFramesPerBeat, 1e-12);
    for (size_t b = start + 1; b < seen.size(); ++b) {
      if (b != jump) {
        EXPECT_NEAR(seen[b], seen[b - 1] + perBlock, 1e-9) << "block " << b;
      }
    }
    const std::vector<double> played(seen.begin() + static_cast<long>(start), seen.end());
    if (reference.empty()) reference = played;
    ASSERT_EQ(played.size(), reference.size());
    for (size_t b = 0; b < played.size(); ++b) EXPECT_NEAR(played[b], reference[b], 1e-9) << "block " << b;
  }
}

struct BarBeatCase {
  int numerator, denominator;
  double position;  // beats; -1 leaves it to the global clock
  double barStart;
  double expectedBeats;
  const char* expectedText;
};

class BarBeat : public ::testing::TestWithParam<BarBeatCase> {};

TEST_P(BarBeat, PositionAndText) {
  const BarBeatCase& c = GetParam();
  TestRoot root;
  HostTimeInfo& info = root.engine().getHostTimeInfo();
  root.engine().getGlobalClock().setRunning(true);
  root.engine().getGlobalClock().advance(44100);  // 2 beats at 120 bpm
  info.setTimeSigDenominator(c.denominator);
  info.setTimeSigNumerator(c.numerator);
  info.setPpqPosition(c.position);
  info.setBarStart(c.barStart);
  EXPECT_NEAR(info.getPositionInBeats(), c.expectedBeats, 1e-9);
  EXPECT_EQ(info.formatBarBeat(), c.expectedText);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BarBeat,
    ::testing::Values(BarBeatCase{6, 8, 7.5, -1.0, 7.5, "3 : 4"},
                      BarBeatCase{6, 8, 7.5, 0.0, 1.5, "1 : 4"},
                      BarBeatCase{4, 4, 5.0, -1.0, 5.0, "2 : 2"},
                      BarBeatCase{4, 4, 13.0, 8.0, 9.0, "3 : 2"},
                      BarBeatCase{3, 2, 3.0, -1.0, 3.0, "1 : 1"},  // below 4 the beat stays 1
                      BarBeatCase{4, 4, -1.0, -1.0, 2.0, "1 : 3"}));

TEST(HostTimeInfoTest, MaxBlockSizeRunsTheRootsHandler) {
  TestRoot root;
  HostTimeInfo& info = root.engine().getHostTimeInfo();
  int calls = 0;
  info.setMaxBlockSize(512);  // no handler yet
  info.setMaxBlockSizeHandler([&] { ++calls; });
  info.setMaxBlockSize(2048);
  EXPECT_EQ(info.getMaxBlockSize(), 2048);
  EXPECT_EQ(calls, 1);
  info.setTimeSigDenominator(0);  // ignored: a signature needs a positive denominator
  EXPECT_DOUBLE_EQ(info.getBeatsPerBar(), 4.0);
}

// A set stays open until the outermost of a nesting ends; only that end tells the listeners.
TEST(EngineRootTest, NestedValueSetsStayOpenAndAreAppliedOnceWhenTheOutermostEnds) {
  struct Counting : ValueSetListener {
    int applied = 0;
    void valueSetApplied() override { ++applied; }
  } listener;
  TestRoot root;
  EngineRoot& engine = root.engine();
  engine.addValueSetListener(&listener);
  EXPECT_FALSE(engine.isValueSetOpen());
  {
    const ValueSetScope outer(&engine);
    {
      const ValueSetScope inner(&engine);
      EXPECT_TRUE(engine.isValueSetOpen());
    }
    EXPECT_TRUE(engine.isValueSetOpen()) << "the outer set is still open";
    EXPECT_EQ(listener.applied, 0);
  }
  EXPECT_FALSE(engine.isValueSetOpen());
  EXPECT_EQ(listener.applied, 1);
  { const ValueSetScope none(nullptr); }
  EXPECT_EQ(listener.applied, 1);
  engine.removeValueSetListener(&listener);
  { const ValueSetScope after(&engine); }
  EXPECT_EQ(listener.applied, 1);
}

}  // namespace clock_test
