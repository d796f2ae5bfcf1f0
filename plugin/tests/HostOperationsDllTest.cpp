// What a host does between songs leaves the next notes as they were, through the real library
// in the test host: the same script into fresh instances, one with a host operation in a
// stretch without notes, renders equal bit for bit from the operation on.
#include "engine/Platform.h"
#include "plugin/KzoContract.h"
#include "plugin/RegistrySettings.h"
#include "plugin/tests/DllTestSupport.h"
#include "plugin/tests/KzoInstanceSupport.h"
#include "tools/kzohost/KzoHost.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

namespace host_operations_dll_test {

using Audio = std::vector<std::vector<float>>;
constexpr int kRate = 44100;
// The engine runs blocks of 128 frames; its slow parameters tick once in 1,024 frames.
constexpr int kEngineBlock = 128;
constexpr int kCycleFrames = 1024;

enum class Context { Style, Groove };
enum class Operation {
  None,
  OffOn,
  Off,
  On,
  SameRate,
  SameBlockSize,
  ProgramChunk,
  BankChunk,
  ParametersRead,
  Editor,
  Transport
};

const char* contextName(Context c) { return c == Context::Style ? "after the style" : "after the groove"; }

const char* operationName(Operation op) {
  switch (op) {
    case Operation::None: return "nothing";
    case Operation::OffOn: return "off and on";
    case Operation::Off: return "off alone";
    case Operation::On: return "on alone";
    case Operation::SameRate: return "the same rate again";
    case Operation::SameBlockSize: return "the same block size again";
    case Operation::ProgramChunk: return "program chunk read";
    case Operation::BankChunk: return "bank chunk read";
    case Operation::ParametersRead: return "every parameter read";
    case Operation::Editor: return "editor opened and closed";
    case Operation::Transport: return "transport stopped and started";
  }
  return "?";
}

// The first frame from `from` on where two renders differ; SIZE_MAX when they are equal bit
// for bit (and of one shape).
size_t firstDifference(const Audio& a, const Audio& b, size_t from) {
  if (a.size() != b.size()) return from;
  size_t first = SIZE_MAX;
  for (size_t c = 0; c < a.size(); ++c) {
    if (a[c].size() != b[c].size()) return from;
    for (size_t i = from; i < a[c].size() && i < first; ++i)
      if (a[c][i] != b[c][i]) first = i;
  }
  return first;
}

// One run's script, in whole host blocks: a context that plays (1 s: half a bar at 120
// beats per minute), a quiet stretch of 1 s in which the context's tails die to exact
// silence (the longest, after the style, 0.62 s on this content), the probe notes and their
// tails (1.5 s, the last 0.2 s of it exact silence). An operation comes `before` blocks
// before the probe, for `before` from 0 up to one parameter cycle: every place in the
// cycle, and every distance from the operation to the next note below a cycle.
struct Script {
  Context context;
  bool transportQuiet;  // the transport plays through the quiet stretch, the style disarmed
  int block;            // host block, frames

  int blocksOf(int frames) const { return (frames + block - 1) / block; }
  int contextFrames() const { return blocksOf(kRate) * block; }
  int quietFrames() const { return blocksOf(kRate) * block; }
  int probeStart() const { return contextFrames() + quietFrames(); }
  int probeFrames() const { return blocksOf(kRate * 3 / 2) * block; }
  int places() const { return blocksOf(kCycleFrames); }
};

class HostOperationsDllTest : public ::testing::Test, protected KzoInstanceRig {
 protected:
  HostOperationsDllTest() : KzoInstanceRig(kRate, kEngineBlock, 0) {}
  // The library stays loaded between instances: each instance is fresh, the load is not.
  static void SetUpTestSuite() { library_ = LoadLibraryA(windowsPath(RX_RHYVEX_DLL).c_str()); }
  static void TearDownTestSuite() {
    if (library_) FreeLibrary(library_);
    library_ = nullptr;
  }
  void SetUp() override {
    ASSERT_NE(library_, nullptr);
    platform::deleteRegistryKey(kRhyvexSettingsKey);
    ASSERT_TRUE(useDefaultContent());
  }
  void TearDown() override {
    close();
    platform::deleteRegistryKey(kRhyvexSettingsKey);
  }

  // A fresh instance on program 0 at 44.1 kHz in blocks of `block`, switched on, the
  // transport stopped at 120 beats per minute; when `loadStyle`, with its style loaded (a
  // block asks for it, the instance's timer loads it).
  bool open(int block, bool loadStyle = true) {
    close();
    host_.setPosition(0.0);
    if (!KzoInstanceRig::open(RX_RHYVEX_DLL, block)) return false;
    host_.dispatch(kzo::op::Switch, 0, 1);
    if (!loadStyle) return true;
    std::vector<ChannelStats> stats;
    host_.process(kCycleFrames, stats);
    return findTimer();
  }
  void render(int frames, Audio& into) {
    if (frames <= 0) return;
    const Audio part = capture(frames);
    if (into.size() < part.size()) into.resize(part.size());
    for (size_t c = 0; c < part.size(); ++c) into[c].insert(into[c].end(), part[c].begin(), part[c].end());
  }

  // Drums of half a bar of eighths on MIDI channel 10 at 120 beats per minute: kick on one,
  // snare on two, a hi-hat on every eighth.
  void queueGroove() {
    const int eighth = kRate / 4;
    for (int e = 0; e < 4; ++e) {
      const int at = e * eighth;
      host_.queueMidi(at, 0x99, 42, 90);
      host_.queueMidi(at + eighth / 2, 0x89, 42, 0);
      if (e % 4 == 0) host_.queueMidi(at, 0x99, 36, 120);
      if (e % 4 == 2) host_.queueMidi(at, 0x99, 38, 110);
      if (e % 2 == 0) host_.queueMidi(at + eighth / 2, 0x89, e % 4 == 0 ? 36 : 38, 0);
    }
  }
  // The notes after the quiet stretch: a kick, a snare and a hi-hat on channel 10, a kick on
  // channel 1 and on the lower kits' channel 2.
  void queueProbe() {
    host_.queueMidi(0, 0x99, 36, 120);
    host_.queueMidi(4410, 0x99, 38, 110);
    host_.queueMidi(7717, 0x99, 42, 100);
    host_.queueMidi(11025, 0x90, 36, 120);
    host_.queueMidi(13230, 0x91, 36, 120);
    for (unsigned char status : {0x89, 0x80, 0x81}) host_.queueMidi(22050, status, 36, 0);
    host_.queueMidi(22050, 0x89, 38, 0);
    host_.queueMidi(22050, 0x89, 42, 0);
  }

  void apply(Operation op, int block) {
    std::vector<unsigned char> chunk;
    switch (op) {
      case Operation::None: break;
      case Operation::OffOn:
        host_.dispatch(kzo::op::Switch, 0, 0);
        host_.dispatch(kzo::op::Switch, 0, 1);
        break;
      case Operation::Off: host_.dispatch(kzo::op::Switch, 0, 0); break;
      case Operation::On: host_.dispatch(kzo::op::Switch, 0, 1); break;
      case Operation::SameRate: host_.setSampleRate(static_cast<float>(kRate)); break;
      case Operation::SameBlockSize: host_.setBlockSize(block); break;
      case Operation::ProgramChunk: EXPECT_TRUE(host_.readChunk(true, chunk)); break;
      case Operation::BankChunk: EXPECT_TRUE(host_.readChunk(false, chunk)); break;
      case Operation::ParametersRead:
        for (int i = 0; i < host_.record()->parameterCount; ++i) {
          char text[kzo::kParamTextSize] = {};
          host_.getParameter(i);
          host_.dispatch(kzo::op::GetParamText, i, 0, text);
          host_.dispatch(kzo::op::GetParamUnit, i, 0, text);
          host_.dispatch(kzo::op::GetParamTitle, i, 0, text);
        }
        break;
      case Operation::Editor: {
        int32_t width = 0, height = 0;
        EXPECT_TRUE(host_.openEditor(width, height));
        host_.idleEditor(60);  // drawn, idled, the instance's timer ticking
        host_.closeEditor();
        break;
      }
      case Operation::Transport: break;  // in play()
    }
  }

  // One run of the script into a fresh instance: the context, the quiet stretch with the
  // operation, the probe. The transport's operation stops it for the block before its place
  // and starts it there, the song position going on as in the reference.
  Audio play(const Script& s, Operation op, int before) {
    Audio out;
    if (!open(s.block, s.context == Context::Style)) return out;
    if (s.context == Context::Style) {
      host_.setPlaying(true);
      render(s.contextFrames(), out);
      host_.setPlaying(false);
    } else {
      queueGroove();
      render(s.contextFrames(), out);
    }
    if (s.transportQuiet) {
      host_.setParameter(find("Pause Active"), 0.0f);
      host_.setPlaying(true);
    }
    const int operationAt = s.probeStart() - before * s.block;
    if (op == Operation::Transport) {
      render(operationAt - s.block - s.contextFrames(), out);
      host_.setPlaying(false);
      render(s.block, out);
      host_.setPosition(host_.position() + s.block);
      host_.setPlaying(true);
    } else {
      render(operationAt - s.contextFrames(), out);
      apply(op, s.block);
    }
    render(before * s.block, out);
    queueProbe();
    render(s.probeFrames(), out);
    return out;
  }

  // Each operation at each place against the script without operation; failures name the
  // row. The window compared starts at the operation (a block before it for the transport):
  // the reference is exactly silent there, so the context's tails have died.
  void runTable(const Script& s, const std::vector<Operation>& operations) {
    const Audio reference = play(s, Operation::None, 0);
    ASSERT_EQ(reference.size(), 2u);
    ASSERT_EQ(reference[0].size(), static_cast<size_t>(s.probeStart() + s.probeFrames()));
    const std::string name = std::string(contextName(s.context)) + ", blocks of " + std::to_string(s.block);
    EXPECT_GT(peak(reference, 0, s.contextFrames()), 0.05f) << name << ": the context is silent";
    const size_t quietFrom = s.probeStart() - (s.places() + 1) * s.block;
    ASSERT_EQ(peak(reference, quietFrom, s.probeStart()), 0.0f)
        << name << ": the context's tails still sound where operations come";
    const float probePeak = peak(reference, s.probeStart());
    EXPECT_GT(probePeak, 0.05f) << name << ": the probe is silent";
    ASSERT_EQ(peak(reference, reference[0].size() - kRate / 5), 0.0f) << name << ": the probe's tails go on";
    for (Operation op : operations) {
      // Nothing done: one fresh instance renders as the other.
      const int places = op == Operation::None ? 1 : s.places();
      for (int before = 0; before < places; ++before) {
        const Audio audio = play(s, op, before);
        const size_t from = s.probeStart() - (before + (op == Operation::Transport ? 1 : 0)) * s.block;
        const size_t at = firstDifference(reference, audio, from);
        if (at == SIZE_MAX) continue;
        ADD_FAILURE() << name << ", " << operationName(op) << " " << before
                      << " blocks before the probe: the render differs from frame "
                      << static_cast<long>(at) - s.probeStart() << " of the probe on; probe peak "
                      << peak(audio, s.probeStart()) << " where the reference has " << probePeak;
      }
    }
  }

  static HMODULE library_;
};

HMODULE HostOperationsDllTest::library_ = nullptr;

// Every operation, at every place in the parameter cycle, after a style and after a groove:
// from the operation on the render equals the reference bit for bit, probe notes and tails.
TEST_F(HostOperationsDllTest, NoHostOperationBetweenSongsChangesTheNextNotes) {
  const std::vector<Operation> operations = {
      Operation::None,         Operation::OffOn,     Operation::Off,           Operation::On,
      Operation::SameRate,     Operation::SameBlockSize, Operation::ProgramChunk, Operation::BankChunk,
      Operation::ParametersRead, Operation::Editor};
  for (Context context : {Context::Style, Context::Groove}) {
    runTable({context, false, kEngineBlock}, operations);
    runTable({context, true, kEngineBlock}, {Operation::None, Operation::Transport});
  }
}

// Blocks of 100 frames, which end inside the engine's blocks: the same block size or rate set
// again leaves the engine's blocks where they were against the host's.
TEST_F(HostOperationsDllTest, TheSameSizesSetAgainLeaveBlocksThatEndInsideTheEnginesBlocksAlone) {
  runTable({Context::Groove, false, 100}, {Operation::None, Operation::SameRate, Operation::SameBlockSize});
}

// Blocks of 64 and 100 frames: a switch off and on, or either alone, falls between the
// engine's blocks or inside one; the engine's blocks stay where they were against the host's
// and the next notes sound as without the switch, after the style and after a groove.
TEST_F(HostOperationsDllTest, SwitchingInBlocksThatEndInsideTheEnginesBlocksChangesNothing) {
  for (int block : {64, 100})
    for (Context context : {Context::Style, Context::Groove})
      runTable({context, false, block}, {Operation::None, Operation::OffOn, Operation::Off, Operation::On});
}

// A fresh instance: 2 s of blocks, off, on, one kick at the first frame, 2 s: as loud as the
// same kick without the switch, and the same render.
TEST_F(HostOperationsDllTest, AKickAfterSwitchingOffAndOnSoundsAsWithoutTheSwitch) {
  constexpr int kTwoSeconds = (2 * kRate + kEngineBlock - 1) / kEngineBlock * kEngineBlock;
  Audio renders[2];
  for (int switched = 0; switched < 2; ++switched) {
    ASSERT_TRUE(open(kEngineBlock, false));
    Audio quiet;
    render(kTwoSeconds, quiet);
    if (switched) {
      host_.dispatch(kzo::op::Switch, 0, 0);
      host_.dispatch(kzo::op::Switch, 0, 1);
    }
    host_.queueMidi(0, 0x99, 36, 120);
    render(kTwoSeconds, renders[switched]);
  }
  const float plain = peak(renders[0]), switched = peak(renders[1]);
  EXPECT_GT(plain, 0.1f);
  EXPECT_EQ(switched, plain);
  EXPECT_EQ(firstDifference(renders[0], renders[1], 0), SIZE_MAX);
}

}  // namespace host_operations_dll_test
