// What the host does acts before the next block, in the order it was sent, through the real
// library in the test host: a program change, a bank read and a memory note, followed at
// once by the host's start, a stop note or a panic, with timer turns and with none at all;
// and a run that follows the playing host lands on the frames of the host's own start.
#include "engine/Platform.h"
#include "plugin/KzoContract.h"
#include "plugin/RegistrySettings.h"
#include "plugin/tests/DllTestSupport.h"
#include "plugin/tests/KzoInstanceSupport.h"
#include "tools/kzohost/KzoHost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace host_order_dll_test {

constexpr int kRate = 44100;
constexpr int kEighth = 11025;            // at 120 beats a minute
constexpr int kTwoBars = 16 * kEighth;
constexpr float kQuiet = 1e-4f;           // below any drum of a style; above a reverb's last tail
constexpr int kStyledProgram = 5;         // another style than program 0's
constexpr int kElectroProgram = 8;        // other kits than program 0's

class HostOrderDllTest : public KzoDefaultContentTest {
 protected:
  HostOrderDllTest() : KzoDefaultContentTest(kRate, 512, 16 * 128) {}

  // A fresh instance on program 0 in blocks of `block`, switched on; settled when asked.
  bool open(int block, bool settled = true) {
    if (!KzoInstanceRig::open(RX_RHYVEX_DLL, block) || !switchOn()) return false;
    if (settled) {
      EXPECT_TRUE(settleRounds());
    }
    return true;
  }
  void selectProgram(int program) { host_.dispatch(kzo::op::SetProgram, 0, program); }
  // Programs 1 and 0 given `one` and `zero` for the value `name`, each settled, program 0
  // current: the value's index, -1 when there is no such value.
  int holdInTwoPrograms(const char* name, float zero, float one) {
    const int index = find(name);
    if (index < 0) return -1;
    for (int program : {1, 0}) {
      selectProgram(program);
      host_.setParameter(index, program == 0 ? zero : one);
      EXPECT_TRUE(settleRounds());
    }
    return index;
  }
  // `frames` in the host's blocks, the first 16 each followed by a timer turn when `ticks`
  // (what waits for the timer acts at its first turn); every output's channels taken
  // together by the largest magnitude.
  std::vector<float> render(int frames, bool ticks) {
    std::vector<float> mixed;
    for (int done = 0; done < frames; done += block_, ticks = ticks && done < 16 * block_) {
      const std::vector<float> part = renderCall(block_);
      mixed.insert(mixed.end(), part.begin(), part.end());
      if (ticks) {
        EXPECT_TRUE(timer_.run(1)) << "the plug-in's timer did not tick within 30 s";
      }
    }
    return mixed;
  }
  // One process call of `frames`, the outputs' channels taken together as in render.
  std::vector<float> renderCall(int frames) {
    host_.clearCapture();
    host_.setCapture(true);
    std::vector<ChannelStats> stats;
    host_.process(frames, stats);
    host_.setCapture(false);
    std::vector<float> mixed(static_cast<size_t>(frames), 0.0f);
    for (const std::vector<float>& channel : host_.captured())
      for (size_t i = 0; i < mixed.size() && i < channel.size(); ++i) mixed[i] = std::max(mixed[i], std::fabs(channel[i]));
    return mixed;
  }
  // The peak of each eighth note.
  static std::vector<float> eighths(const std::vector<float>& mixed) {
    std::vector<float> peaks;
    for (size_t from = 0; from + kEighth <= mixed.size(); from += kEighth)
      peaks.push_back(*std::max_element(mixed.begin() + static_cast<long>(from), mixed.begin() + static_cast<long>(from + kEighth)));
    return peaks;
  }
  // Notes on every channel: All Notes Off and All Sound Off, at `frame` of the next call.
  void panic(int frame) {
    for (unsigned char c = 0; c < 16; ++c) {
      host_.queueMidi(frame, static_cast<unsigned char>(0xB0 | c), 123, 0);
      host_.queueMidi(frame, static_cast<unsigned char>(0xB0 | c), 120, 0);
    }
  }
  std::vector<float> settledStart(int index, float value, const std::vector<float>& before);
  // A kick and a snare at the next call's first frame: half a second of what they play.
  std::vector<float> kickAndSnare() {
    host_.queueMidi(0, 0x90, 36, 110);
    host_.queueMidi(0, 0x90, 38, 110);
    return render(kRate / 2, false);
  }
  // The first frame at which two renders differ by more than float noise.
  static size_t firstApart(const std::vector<float>& a, const std::vector<float>& b) {
    size_t i = 0;
    while (i < a.size() && i < b.size() && std::fabs(a[i] - b[i]) <= 1e-5f) ++i;
    return i;
  }
  float tailPeak(int frames) {
    const std::vector<float> tail = render(frames, false);
    return tail.empty() ? 0.0f : *std::max_element(tail.begin(), tail.end());
  }
};

// Eighth by eighth, within the float noise of a render that ran through other blocks before.
::testing::AssertionResult sameEighths(const std::vector<float>& reference, const std::vector<float>& played) {
  if (reference.size() != played.size()) return ::testing::AssertionFailure() << "not as long";
  for (size_t i = 0; i < reference.size(); ++i)
    if (std::fabs(reference[i] - played[i]) > 0.02f * std::max(reference[i], 0.05f))
      return ::testing::AssertionFailure() << "eighth " << i << " peaks " << played[i] << " where the settled instance's "
                                           << reference[i];
  return ::testing::AssertionSuccess();
}

// Two bars from the host's start in a fresh instance settled with `value` written at `index`,
// eighth by eighth; empty (a failure added) when they play no style or play as `before`.
std::vector<float> HostOrderDllTest::settledStart(int index, float value, const std::vector<float>& before) {
  if (!open(512)) {
    ADD_FAILURE() << "no instance";
    return {};
  }
  host_.setParameter(index, value);
  EXPECT_TRUE(settleRounds());
  host_.setPosition(0.0);
  host_.setPlaying(true);
  std::vector<float> reference = eighths(render(kTwoBars, false));
  if (*std::min_element(reference.begin(), reference.end()) <= 0.05f) {
    ADD_FAILURE() << value << " plays no style";
    return {};
  }
  if (sameEighths(before, reference)) {
    ADD_FAILURE() << value << " plays as program 0";
    return {};
  }
  return reference;
}

// A project opened and played, or exported at once: the host selects a program, or reads a
// bank saved on it, and starts its transport with the next block. The first two bars play as
// a settled instance on that program plays them, with a timer turn after every block and with
// none at all.
TEST_F(HostOrderDllTest, AProgramChosenOrReadPlaysFromTheNextBlock) {
  ASSERT_TRUE(open(512));
  selectProgram(kStyledProgram);
  ASSERT_TRUE(settleRounds());
  const Bytes bank = chunk(false);
  ASSERT_FALSE(bank.empty());
  host_.setPosition(0.0);
  host_.setPlaying(true);
  const std::vector<float> reference = eighths(render(kTwoBars, false));
  ASSERT_GT(*std::min_element(reference.begin(), reference.end()), 0.05f) << "the settled program plays no style";

  for (bool ticks : {true, false}) {
    for (const char* how : {"a program change", "a bank read"}) {
      SCOPED_TRACE(::testing::Message() << how << (ticks ? ", timer turns after the first blocks" : ", no timer turn"));
      ASSERT_TRUE(open(512));
      if (std::string(how) == "a bank read") {
        ASSERT_EQ(restore(false, bank), 1);
      } else {
        selectProgram(kStyledProgram);
      }
      host_.setPosition(0.0);
      host_.setPlaying(true);
      EXPECT_TRUE(sameEighths(reference, eighths(render(kTwoBars, ticks))));
    }
  }
}

// The host writes "Style" (or "Kit", which the linked style follows) as program 5 holds it, on
// program 0, and starts its transport with the next block, whichever block of the control
// tick's cycle it is: the first two bars play as an instance settled with that value plays
// them, with a timer turn after every block and with none at all (an export).
TEST_F(HostOrderDllTest, AStyleOrKitWrittenPlaysFromTheNextBlock) {
  ASSERT_TRUE(open(512));
  const std::vector<float> before = [&] {
    host_.setPosition(0.0);
    host_.setPlaying(true);
    return eighths(render(kTwoBars, false));
  }();
  for (const char* name : {"Style", "Kit"}) {
    ASSERT_TRUE(open(512));
    const int index = find(name);
    ASSERT_GE(index, 0);
    selectProgram(kStyledProgram);
    ASSERT_TRUE(settleRounds());
    const float value = host_.getParameter(index);

    const std::vector<float> reference = settledStart(index, value, before);
    ASSERT_FALSE(reference.empty()) << name << " " << value;

    for (bool ticks : {true, false}) {
      SCOPED_TRACE(::testing::Message() << name << " " << value << (ticks ? ", timer turns after the first blocks" : ", no timer turn"));
      ASSERT_TRUE(open(512));
      render(512, false);  // the next block is not one of the 1,024-frame control ticks
      host_.setParameter(index, value);
      host_.setPosition(0.0);
      host_.setPlaying(true);
      EXPECT_TRUE(sameEighths(reference, eighths(render(kTwoBars, ticks))));
    }
  }
}

// The editor's "Style" or "Kit" knob (the Style page of the default panel) turned up a little,
// then the host's start with the next block: the first two bars play as an instance settled
// with the value the knob left plays them, with a timer turn after every block and with none.
// The drag's messages are handled in the call, with no message pumped (no timer turn).
TEST_F(HostOrderDllTest, AStyleOrKitTurnedInTheEditorPlaysFromTheNextBlock) {
  ASSERT_TRUE(open(512));
  host_.setPosition(0.0);
  host_.setPlaying(true);
  const std::vector<float> before = eighths(render(kTwoBars, false));
  struct Knob {
    const char* name;
    int x, y;  // its middle on the Style page
  };
  for (const Knob& knob : {Knob{"Style", 64, 144}, Knob{"Kit", 124, 144}}) {
    for (bool ticks : {true, false}) {
      SCOPED_TRACE(::testing::Message() << knob.name << (ticks ? ", timer turns after the first blocks" : ", no timer turn"));
      ASSERT_TRUE(open(512));
      const int index = find(knob.name);
      ASSERT_GE(index, 0);
      int32_t width = 0, height = 0;
      ASSERT_TRUE(host_.openEditor(width, height));
      ASSERT_TRUE(host_.clickEditor(340 + 2 * 110 + 52, 33, false));  // the Style page's tab
      const float was = host_.getParameter(index);
      render(512, false);  // the next block is not one of the 1,024-frame control ticks
      const HWND panel = static_cast<HWND>(host_.editorChild());
      ASSERT_TRUE(panel);
      SendMessageA(panel, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(knob.x, knob.y));
      for (int step = 1; step <= 8; ++step)
        SendMessageA(panel, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(knob.x, knob.y - 5 * step));
      SendMessageA(panel, WM_LBUTTONUP, 0, MAKELPARAM(knob.x, knob.y - 40));
      const float value = host_.getParameter(index);
      ASSERT_NE(value, was) << "the drag left the knob where it was";
      host_.setPosition(0.0);
      host_.setPlaying(true);
      const std::vector<float> played = eighths(render(kTwoBars, ticks));

      const std::vector<float> reference = settledStart(index, value, before);
      ASSERT_FALSE(reference.empty()) << knob.name << " " << value;
      EXPECT_TRUE(sameEighths(reference, played)) << value;
    }
  }
}

// The lower twin's "Style RX L" written (program 5's upper style), then a run note on the lower
// channel in the next call, the transport stopped: the lower style plays from the note as in
// an instance settled with that value, with a timer turn after every block and with none.
TEST_F(HostOrderDllTest, ALowerStyleWrittenPlaysFromTheRunNoteAfterIt) {
  ASSERT_TRUE(open(512));
  const int upper = find("Style"), lower = find("Style RX L");
  ASSERT_TRUE(upper >= 0 && lower >= 0);
  selectProgram(kStyledProgram);
  ASSERT_TRUE(settleRounds());
  const float value = host_.getParameter(upper);
  auto runNote = [&] {
    host_.queueMidi(0, 0x91, 72, 100);
    host_.queueMidi(64, 0x81, 72, 0);
  };
  ASSERT_TRUE(open(512));
  ASSERT_NE(host_.getParameter(lower), value);
  runNote();
  const std::vector<float> before = eighths(render(kTwoBars, false));
  ASSERT_TRUE(open(512));
  host_.setParameter(lower, value);
  ASSERT_TRUE(settleRounds());
  runNote();
  const std::vector<float> reference = eighths(render(kTwoBars, false));
  ASSERT_GT(*std::max_element(reference.begin(), reference.end()), 0.05f) << "the lower style plays nothing";
  ASSERT_FALSE(sameEighths(before, reference)) << "the written lower style plays as the one before";
  for (bool ticks : {true, false}) {
    SCOPED_TRACE(ticks ? "timer turns after the first blocks" : "no timer turn");
    ASSERT_TRUE(open(512));
    render(512, false);  // the next block is not one of the 1,024-frame control ticks
    host_.setParameter(lower, value);
    runNote();
    EXPECT_TRUE(sameEighths(reference, eighths(render(kTwoBars, ticks))));
  }
}

// An export on another thread than the plug-in's, whose own thread runs no messages (it waits
// for the export): the host says it renders offline, and "Style" writes and a program change
// made between its blocks play from the next block as in an instance settled with them. In
// real time such a write loads nothing on that thread: the style waits for the plug-in's
// thread.
TEST_F(HostOrderDllTest, AnOfflineRenderPlaysWhatTheHostWroteBetweenItsBlocks) {
  ASSERT_TRUE(open(512));
  const int style = find("Style");
  ASSERT_GE(style, 0);
  const float programZeroStyle = host_.getParameter(style);
  selectProgram(kStyledProgram);
  ASSERT_TRUE(settleRounds());
  const float styledStyle = host_.getParameter(style);
  ASSERT_NE(programZeroStyle, styledStyle);

  struct Case {
    const char* what;
    int program;    // chosen before the write, or -1
    float written;  // "Style"
    bool offline;
  };
  const Case cases[] = {
      {"\"Style\" written offline", -1, styledStyle, true},
      {"a program change, then \"Style\" written offline", kStyledProgram, programZeroStyle, true},
      {"\"Style\" written in real time", -1, styledStyle, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The instance settled with the same calls.
    ASSERT_TRUE(open(512));
    if (c.program >= 0) selectProgram(c.program);
    ASSERT_TRUE(settleRounds());
    host_.setParameter(style, c.written);
    ASSERT_TRUE(settleRounds());
    host_.setPosition(0.0);
    host_.setPlaying(true);
    const std::vector<float> reference = eighths(render(kTwoBars, false));
    ASSERT_GT(*std::min_element(reference.begin(), reference.end()), 0.05f) << "the settled instance plays no style";

    ASSERT_TRUE(open(512));
    host_.setProcessLevel(c.offline ? kzo::kProcessLevelOffline : 0);
    std::vector<float> played;
    std::thread exporter([&] {
      render(4 * 512, false);  // the render is under way
      if (c.program >= 0) selectProgram(c.program);
      render(512, false);
      host_.setParameter(style, c.written);
      host_.setPosition(0.0);
      host_.setPlaying(true);
      played = eighths(render(kTwoBars, false));
    });
    exporter.join();
    if (c.offline) {
      EXPECT_TRUE(sameEighths(reference, played));
    } else {
      EXPECT_FALSE(sameEighths(reference, played)) << "a write on the audio thread loaded in real time";
    }
  }
}

// The host plays; a change to a program that arms the upper player, then a stop note at frame
// 0 of the next block: the stop comes after the program and the style is silent after it. The
// program alone plays on.
TEST_F(HostOrderDllTest, AStopNoteAfterAProgramChangeStopsTheStyle) {
  for (bool ticks : {true, false}) {
    for (bool stopNote : {false, true}) {
      SCOPED_TRACE(::testing::Message() << (stopNote ? "with" : "without") << " the stop note, "
                                        << (ticks ? "timer turns after the first blocks" : "no timer turn"));
      ASSERT_TRUE(open(128));
      selectProgram(11);  // the upper player stopped, not armed
      host_.setPosition(0.0);
      host_.setPlaying(true);
      render(kRate / 2, false);
      selectProgram(3);
      if (stopNote) {
        host_.queueMidi(0, 0x90, 71, 100);
        host_.queueMidi(64, 0x80, 71, 0);
      }
      render(kRate, ticks);  // the tails
      const float after = tailPeak(kRate);
      if (stopNote) {
        EXPECT_LT(after, kQuiet) << "the style plays on after the stop note";
      } else {
        EXPECT_GT(after, 0.05f) << "program 3 plays no style with the host playing";
      }
    }
  }
}

// The transport stopped, program 0 set to run free; program 1, then program 0 (or its
// memory note) and a panic on every channel before any timer turn: silence after. Without
// the panic, program 0 runs free again.
TEST_F(HostOrderDllTest, APanicAfterAProgramChangeOrAMemoryNoteStopsTheStyle) {
  for (bool memoryNote : {false, true}) {
    for (bool withPanic : {false, true}) {
      SCOPED_TRACE(::testing::Message() << (memoryNote ? "a memory note" : "a program change") << ", "
                                        << (withPanic ? "then a panic" : "alone"));
      ASSERT_TRUE(open(128));
      const int pause = find("Pause Active"), run = find("Style Run");
      ASSERT_GE(pause, 0);
      ASSERT_GE(run, 0);
      host_.setParameter(pause, 0.0f);
      host_.setParameter(run, 1.0f);
      render(kRate / 2, false);
      ASSERT_GT(tailPeak(kRate), 0.05f) << "program 0 does not run free";
      selectProgram(1);
      ASSERT_TRUE(settleRounds());
      if (memoryNote) {
        host_.queueMidi(0, 0x9F, 73, 100);
        host_.queueMidi(32, 0x8F, 73, 0);
        if (withPanic) panic(96);
      } else {
        selectProgram(0);
        if (withPanic) panic(0);
      }
      render(kRate, true);  // the tails; the memory note's program is applied by now
      const float after = tailPeak(kRate);
      if (withPanic) {
        EXPECT_LT(after, kQuiet) << "the style plays on after the panic";
      } else {
        EXPECT_GT(after, 0.05f) << "program 0 does not run free again";
      }
    }
  }
}

// The host plays and the upper player, armed, plays with it and lights "Style Run". A program
// saved stopped is loaded as Sondrel's Load Program does it: every value written in index
// order, here with one block between two of the writes (after "Style Run" itself, after a
// write of another compound, after the last write) or right after the load (-1). With no timer
// turn after it, the host reads "Style Run" lit, as the player shows it, and the style plays.
TEST_F(HostOrderDllTest, AStyleRunLitByABlockInsideAProgramsLoadReadsLit) {
  ASSERT_TRUE(open(512));
  const std::vector<float> stopped = dump();
  const int run = find("Style Run");
  ASSERT_GE(run, 0);
  ASSERT_EQ(stopped[static_cast<size_t>(run)], 0.0f);
  const int other = find("PA 6 Inst");  // a compound of its own
  ASSERT_GT(other, run);
  const int last = static_cast<int>(stopped.size()) - 1;
  for (int blockAfter : {run, other, last, -1}) {
    SCOPED_TRACE(::testing::Message() << "a block after write " << blockAfter);
    ASSERT_TRUE(open(512));
    host_.setPosition(0.0);
    host_.setPlaying(true);
    ASSERT_GT(tailPeak(kRate), 0.05f) << "the armed player does not play with the host";
    for (int i = 0; i <= last; ++i) {
      host_.setParameter(i, stopped[static_cast<size_t>(i)]);
      if (i == blockAfter) render(512, false);
    }
    if (blockAfter < 0) render(512, false);
    EXPECT_EQ(host_.getParameter(run), 1.0f);
    EXPECT_GT(tailPeak(kRate), 0.05f) << "the style stops";
    EXPECT_EQ(host_.getParameter(run), 1.0f);
  }
}

// "equal", or the first line in which two chunks differ, as each holds it.
std::string firstDifference(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b) {
  const std::string x(a.begin(), a.end()), y(b.begin(), b.end());
  size_t at = 0;
  while (at < x.size() && at < y.size() && x[at] == y[at]) ++at;
  if (at == x.size() && at == y.size()) return "equal";
  size_t line = x.rfind('\n', at) == std::string::npos ? 0 : x.rfind('\n', at) + 1;
  // With the line before it, which names the entry.
  if (line > 0) line = x.rfind('\n', line - 2) == std::string::npos ? 0 : x.rfind('\n', line - 2) + 1;
  auto lineOf = [line](const std::string& t) { return t.substr(line, t.find('\n', line) - line); };
  return "\"" + lineOf(x) + "\" against \"" + lineOf(y) + "\"";
}

// A bank saved right after a program change with the host playing, or right after a STOP
// press, before any block or timer turn, holds what one saved later holds, and reads back
// so.
TEST_F(HostOrderDllTest, ABankSavedRightAfterAChangeHoldsWhatOneSavedLaterHolds) {
  for (const char* change : {"a program change", "a STOP press"}) {
    SCOPED_TRACE(change);
    ASSERT_TRUE(open(128));
    host_.setPosition(0.0);
    host_.setPlaying(true);
    render(kRate / 2, false);
    if (std::string(change) == "a program change") {
      selectProgram(3);
    } else {
      const int stop = find("Style Stop");
      ASSERT_GE(stop, 0);
      host_.setParameter(stop, 1.0f);
      host_.setParameter(stop, 0.0f);
    }
    const Bytes now = chunk(false);
    render(128, false);
    ASSERT_TRUE(settleRounds());
    const Bytes later = chunk(false);
    EXPECT_EQ(firstDifference(now, later), "equal");
    ASSERT_TRUE(open(128));
    ASSERT_EQ(restore(false, now), 1);
    EXPECT_EQ(firstDifference(chunk(false), now), "equal") << "the bank read back holds otherwise";
  }
}

// A program change while the host plays tells the host of what the program sets, no more
// than with the host stopped: what the style player sets by itself (program 3 arms the upper
// player, which program 11 leaves alone, and it lights "Style Run" as it follows the playing
// host) is a display update.
TEST_F(HostOrderDllTest, AProgramChangeWhileTheHostPlaysAnnouncesNoMoreThanStopped) {
  size_t automated[2] = {};
  for (bool playing : {false, true}) {
    ASSERT_TRUE(open(128));
    selectProgram(11);
    host_.setPosition(0.0);
    host_.setPlaying(playing);
    ASSERT_TRUE(settleRounds());
    takeLog();
    selectProgram(3);
    ASSERT_TRUE(settleRounds());
    const std::string log = takeLog();
    size_t& n = automated[playing ? 1 : 0];
    for (size_t at = log.find("automate "); at != std::string::npos; at = log.find("automate ", at + 1)) ++n;
  }
  EXPECT_GT(automated[0], 0u) << "the program change told the host of nothing";
  EXPECT_LE(automated[1], automated[0]);
}

// A memory note (channel 16) for `program` at `frame` of the next call; its note-off after it.
void memoryNote(KzoHost& host, int program, int frame = 0) {
  static const unsigned char kNotes[] = {73, 75, 78, 80, 82, 85, 87, 90, 92, 94};
  host.queueMidi(frame, 0x9F, kNotes[program], 100);
  host.queueMidi(frame + 8, 0x8F, kNotes[program], 0);
}

// The first program of a bank: the text up to its first NUL.
std::string firstProgram(const std::vector<unsigned char>& bank) {
  const std::string all(bank.begin(), bank.end());
  return all.substr(0, all.find('\0'));
}

// The style player switches program 0 keeps when a memory note leaves it for program 1, as
// when the host chose program 1 there: the host plays program 0 and a stop note stops it; or
// the host stopped, program 1 set to run free. Then a timer turn and the host's program 0:
// program 0 plays as it was left (stopped), and a bank saved then holds program 0 as the
// host's choice leaves it.
TEST_F(HostOrderDllTest, AMemoryNoteLeavesTheProgramItLeftAsItWas) {
  for (bool runFree : {false, true}) {
    std::string hostBank;
    for (bool note : {false, true}) {
      SCOPED_TRACE(::testing::Message() << (runFree ? "program 1 runs free" : "a stop note with the host playing")
                                        << ", " << (note ? "a memory note" : "the host's program 1"));
      ASSERT_TRUE(open(128));
      if (runFree) {
        const int pause = find("Pause Active"), run = find("Style Run");
        ASSERT_TRUE(pause >= 0 && run >= 0);
        selectProgram(1);
        host_.setParameter(pause, 0.0f);
        host_.setParameter(run, 1.0f);
        ASSERT_TRUE(settleRounds());
        selectProgram(0);
        ASSERT_TRUE(settleRounds());
      } else {
        host_.setPosition(0.0);
        host_.setPlaying(true);
        ASSERT_GT(tailPeak(kRate), 0.05f) << "program 0 does not play with the host";
        host_.queueMidi(0, 0x90, 71, 100);
        host_.queueMidi(64, 0x80, 71, 0);
        render(kRate, false);
        ASSERT_LT(tailPeak(kRate / 2), kQuiet) << "the stop note did not stop program 0";
      }
      if (note) {
        memoryNote(host_, 1);
      } else {
        selectProgram(1);
      }
      render(4 * 128, false);
      ASSERT_TRUE(timer_.run(1));
      EXPECT_EQ(host_.dispatch(kzo::op::GetProgram), 1);
      if (runFree) {
        EXPECT_GT(tailPeak(kRate), 0.05f) << "program 1 does not run free";
      }
      selectProgram(0);
      render(kRate, false);  // the tails
      EXPECT_LT(tailPeak(kRate), kQuiet) << "program 0 plays where it was left stopped";
      const std::string bank = firstProgram(chunk(false));
      if (!note) {
        hostBank = bank;
      } else {
        EXPECT_EQ(firstDifference(Bytes(hostBank.begin(), hostBank.end()), Bytes(bank.begin(), bank.end())), "equal")
            << "program 0 holds otherwise than after the host's program 1";
      }
    }
  }
}

// Program 0 and program 1 hold "Humanise" 0.25 and 0.75. A memory note for program 1 and
// "Humanise" by its controller (77) in one call, the controller after the note or before it,
// then a timer turn: after the note the controller stands over program 1's value, before it
// program 1's value stands and program 0 keeps the controller's; the program left holds what
// it held just before the note. Both as with the host's program 1 in place of the note, and
// the bank holds the same.
TEST_F(HostOrderDllTest, AValueSetAroundAMemoryNoteActsInItsOrder) {
  constexpr float kController = 32.0f / 127.0f;
  for (bool controllerFirst : {false, true}) {
    std::string hostBank;
    for (bool note : {false, true}) {
      SCOPED_TRACE(::testing::Message() << (note ? "a memory note" : "the host's program 1") << ", the controller "
                                        << (controllerFirst ? "before" : "after"));
      ASSERT_TRUE(open(128));
      const int humanise = holdInTwoPrograms("Humanise", 0.25f, 0.75f);
      ASSERT_GE(humanise, 0);
      if (note) {
        memoryNote(host_, 1, controllerFirst ? 20 : 0);
        host_.queueMidi(controllerFirst ? 0 : 20, 0xB0, 77, 32);
      } else if (controllerFirst) {
        host_.queueMidi(0, 0xB0, 77, 32);
        render(4 * 128, false);
        selectProgram(1);
      } else {
        selectProgram(1);
        host_.queueMidi(20, 0xB0, 77, 32);
      }
      render(4 * 128, false);  // past the engine's delay
      ASSERT_TRUE(timer_.run(1));
      ASSERT_EQ(host_.dispatch(kzo::op::GetProgram), 1);
      EXPECT_NEAR(host_.getParameter(humanise), controllerFirst ? 0.75f : kController, 1e-4f) << "program 1";
      selectProgram(0);
      ASSERT_TRUE(settleRounds());
      EXPECT_NEAR(host_.getParameter(humanise), controllerFirst ? kController : 0.25f, 1e-4f) << "program 0";
      const std::string bank = firstProgram(chunk(false));
      if (!note) {
        hostBank = bank;
      } else {
        EXPECT_EQ(firstDifference(Bytes(hostBank.begin(), hostBank.end()), Bytes(bank.begin(), bank.end())), "equal")
            << "program 0 holds otherwise than after the host's program 1";
      }
    }
  }
}

// Program 0 and program 1 hold "Snare Level" 0.3 and 0.9. A memory note for program 1 at
// frame 256 of a call, snares from that frame on (the first at the note's own frame) in that
// call and the calls after, with no timer turn and with one after every call: from the note
// on the snares play at program 1's level, sample for sample as after the host's program 1
// (settled), and not as on program 0. The timer's turn after leaves program 1 and its level.
// The note sent after the snare of its frame: that snare plays at program 0's level. A note
// for program 1 and one back to program 0 before the snares: program 0's level as the host
// wrote it last (after its program was applied).
TEST_F(HostOrderDllTest, AMemoryNotesValuesPlayFromItsFrame) {
  constexpr int kNoteFrame = 256;
  constexpr int kCalls = 24;
  const int snaresAt[] = {kNoteFrame, kNoteFrame + 100, 3 * 512 + 40, 9 * 512 + 300, 17 * 512};
  enum How { StayOnZero, HostsProgram, MemoryNote, NoteAfterSnare, ThereAndBack };
  for (bool ticks : {false, true}) {
    std::vector<float> played[5];
    for (How how : {StayOnZero, HostsProgram, MemoryNote, NoteAfterSnare, ThereAndBack}) {
      SCOPED_TRACE(::testing::Message() << (how == StayOnZero     ? "program 0"
                                            : how == HostsProgram ? "the host's program 1"
                                            : how == MemoryNote   ? "a memory note"
                                            : how == NoteAfterSnare ? "a memory note after the snare"
                                                                    : "memory notes for 1 and back to 0")
                                        << (ticks ? ", a timer turn after every call" : ", no timer turn"));
      ASSERT_TRUE(open(512));
      const int level = holdInTwoPrograms("Snare Level", 0.3f, 0.9f);
      ASSERT_GE(level, 0);
      if (how == HostsProgram) {
        selectProgram(1);
        ASSERT_TRUE(settleRounds());
      }
      std::vector<float>& out = played[how];
      for (int call = 0; call < kCalls; ++call) {
        if (call == 0 && how == MemoryNote) memoryNote(host_, 1, kNoteFrame);
        if (call == 0 && how == ThereAndBack) {
          memoryNote(host_, 1, 0);
          memoryNote(host_, 0, kNoteFrame);
        }
        for (int at : snaresAt)
          if (at / 512 == call) host_.queueMidi(at % 512, 0x90, 38, 110);
        if (call == 0 && how == NoteAfterSnare) memoryNote(host_, 1, kNoteFrame);
        const std::vector<float> part = render(512, ticks);
        out.insert(out.end(), part.begin(), part.end());
      }
      // The note's program, applied at the timer's turn, holds the values it played with.
      ASSERT_TRUE(timer_.run(1));
      const bool zero = how == StayOnZero || how == ThereAndBack;
      EXPECT_EQ(host_.dispatch(kzo::op::GetProgram), zero ? 0 : 1);
      EXPECT_FLOAT_EQ(host_.getParameter(level), zero ? 0.3f : 0.9f);
    }
    ASSERT_GT(*std::max_element(played[HostsProgram].begin(), played[HostsProgram].end()), 0.05f)
        << "the snares do not sound";
    // The first frame at which two renders differ; their length when they do not.
    const auto firstDifference = [&](How a, How b) {
      size_t i = 0;
      while (i < played[a].size() && std::fabs(played[a][i] - played[b][i]) <= 1e-5f) ++i;
      return i;
    };
    const size_t length = played[StayOnZero].size();
    EXPECT_EQ(firstDifference(MemoryNote, HostsProgram), length) << "the memory note against the host's program 1";
    EXPECT_EQ(firstDifference(ThereAndBack, StayOnZero), length) << "there and back against program 0";
    float apart = 0.0f;
    for (size_t i = 0; i < played[StayOnZero].size(); ++i)
      apart = std::max(apart, std::fabs(played[StayOnZero][i] - played[HostsProgram][i]));
    EXPECT_GT(apart, 0.05f) << "program 1's level plays as program 0's";
    // The first snare alone sounds from its frame (past the engine's 128 frames) to the next's.
    const auto firstSnare = [&](How how) {
      const auto from = played[how].begin() + kNoteFrame + 128;
      return std::vector<float>(from, from + 100);
    };
    EXPECT_EQ(firstSnare(NoteAfterSnare), firstSnare(StayOnZero)) << "the snare before the note";
    EXPECT_NE(firstSnare(NoteAfterSnare), firstSnare(HostsProgram)) << "the snare before the note";
  }
}

// A memory note for program 1, a call, then with no timer turn the host's program 3 or a
// program chunk saved on program 3: what the host did last stands. The host reads program
// 3's "Style" (and the program it chose), and the first two bars with the host's start play
// eighth by eighth as a settled instance on program 3, with timer turns and with none.
TEST_F(HostOrderDllTest, AHostsCallAfterAMemoryNoteStands) {
  ASSERT_TRUE(open(512));
  selectProgram(3);
  ASSERT_TRUE(settleRounds());
  const Bytes program = chunk(true);
  const int style = find("Style");
  ASSERT_GE(style, 0);
  const float programStyle = host_.getParameter(style);
  host_.setPosition(0.0);
  host_.setPlaying(true);
  const std::vector<float> reference = eighths(render(kTwoBars, false));
  ASSERT_GT(*std::max_element(reference.begin(), reference.end()), 0.05f) << "program 3 plays no style";
  for (bool ticks : {false, true}) {
    for (bool chunkRead : {false, true}) {
      SCOPED_TRACE(::testing::Message() << (chunkRead ? "a program chunk read" : "the host's program 3") << ", "
                                        << (ticks ? "timer turns after" : "no timer turn"));
      ASSERT_TRUE(open(512));
      memoryNote(host_, 1);
      render(4096, false);
      if (chunkRead) {
        ASSERT_EQ(restore(true, program), 1);
      } else {
        selectProgram(3);
      }
      EXPECT_EQ(host_.dispatch(kzo::op::GetProgram), chunkRead ? 1 : 3);
      EXPECT_EQ(host_.getParameter(style), programStyle);
      host_.setPosition(0.0);
      host_.setPlaying(true);
      EXPECT_TRUE(sameEighths(reference, eighths(render(kTwoBars, ticks))));
      EXPECT_EQ(host_.dispatch(kzo::op::GetProgram), chunkRead ? 1 : 3);
      EXPECT_EQ(host_.getParameter(style), programStyle);
    }
  }
}

// Program 1 runs free, the host stopped on program 0 (armed to the host: silent). Memory
// notes for program 1 and then program 0 in one call: program 0 as it was, silent. A note
// for program 1, played or still in the engine's block delay, then the host's own program 1
// and its program 2 (stopped) before any timer turn: silent. The note for program 1 alone runs free (the compared renders sound).
TEST_F(HostOrderDllTest, TwoMemoryNotesOrANoteAndTheHostsProgramsLeaveTheLast) {
  enum Then { Nothing, NoteBack, HostPrograms, HostProgramsAtOnce };
  for (Then then : {Nothing, NoteBack, HostPrograms, HostProgramsAtOnce}) {
    SCOPED_TRACE(then == Nothing    ? "the note alone"
                 : then == NoteBack ? "a note back to 0"
                 : then == HostPrograms ? "the host's 1 and 2"
                                        : "the host's 1 and 2 with the note in the engine's delay");
    ASSERT_TRUE(open(128));
    const int pause = find("Pause Active"), run = find("Style Run");
    ASSERT_TRUE(pause >= 0 && run >= 0);
    selectProgram(1);
    host_.setParameter(pause, 0.0f);
    host_.setParameter(run, 1.0f);
    ASSERT_TRUE(settleRounds());
    selectProgram(0);
    ASSERT_TRUE(settleRounds());
    render(kRate, false);  // the tails
    ASSERT_LT(tailPeak(kRate / 2), kQuiet);
    memoryNote(host_, 1, 0);
    if (then == NoteBack) memoryNote(host_, 0, 20);
    render(then == HostProgramsAtOnce ? 128 : 4 * 128, false);  // 4 calls: past the engine's delay
    if (then == HostPrograms || then == HostProgramsAtOnce) {
      selectProgram(1);
      selectProgram(2);
    }
    render(kRate, true);  // the tails; whatever waits for the timer is done by now
    const float after = tailPeak(kRate);
    EXPECT_EQ(host_.dispatch(kzo::op::GetProgram), then == Nothing ? 1 : then == NoteBack ? 0 : 2);
    if (then == Nothing) {
      EXPECT_GT(after, 0.05f) << "program 1 does not run free";
    } else {
      EXPECT_LT(after, kQuiet) << "a style plays on";
    }
  }
}

// Program 0 runs one player free, the host stopped on program 1: the upper Classic player
// ("PAUSE" off) or one of the lower twin's (the upper SA and PA players play with the host's
// transport only). A memory note for program 0 and a panic on every channel in the next
// call, both played before the timer's turn: silent after, as after the host's program 0 and
// the panic. Without the panic the style runs.
TEST_F(HostOrderDllTest, APanicAfterAMemoryNoteStopsEveryPlayer) {
  struct Player {
    const char* run;
    const char* pause;  // written 0 first, or null
    bool phrase;        // a PA player: "Bossa & Congas"'s upper percussion phrase copied to it
  };
  const Player players[] = {{"Style Run", "Pause Active", false},
                            {"Style Run RX L", nullptr, false},
                            {"SA Run RX L", nullptr, false},
                            {"PA 1 Run RX L", nullptr, true}};
  for (const Player& player : players) {
    enum How { NoteAlone, NoteThenPanic, ProgramThenPanic };
    for (How how : {NoteAlone, NoteThenPanic, ProgramThenPanic}) {
      const bool withPanic = how != NoteAlone;
      SCOPED_TRACE(::testing::Message() << player.run
                                        << (how == NoteAlone       ? ", a memory note alone"
                                            : how == NoteThenPanic ? ", a memory note, then a panic"
                                                                   : ", the host's program, then a panic"));
      ASSERT_TRUE(open(128));
      const int run = find(player.run);
      ASSERT_GE(run, 0);
      if (player.pause) {
        const int pause = find(player.pause);
        ASSERT_GE(pause, 0);
        host_.setParameter(pause, 0.0f);
      }
      if (player.phrase) {
        const char* names[] = {"PA 1 Style", "PA 1 Inst", "PA 1 Variation"};
        float values[3] = {};
        selectProgram(14);  // the lite content's one percussion instrument
        ASSERT_TRUE(settleRounds());
        for (int k = 0; k < 3; ++k) values[k] = host_.getParameter(find(names[k]));
        selectProgram(0);
        for (int k = 0; k < 3; ++k) host_.setParameter(find(std::string(names[k]) + " RX L"), values[k]);
      }
      host_.setParameter(run, 1.0f);
      ASSERT_TRUE(settleRounds());
      ASSERT_GT(tailPeak(kRate), 0.02f) << "program 0 does not run the player free";
      selectProgram(1);
      ASSERT_TRUE(settleRounds());
      render(kRate, false);
      ASSERT_LT(tailPeak(kRate / 2), kQuiet) << "program 1 plays";
      if (how == ProgramThenPanic) {
        selectProgram(0);
      } else {
        memoryNote(host_, 0);
      }
      render(128, false);
      if (withPanic) panic(0);
      render(2 * 128, false);  // the note and the panic played, then the timer's first turn
      render(kRate, true);  // the tails; the note's program is applied by now
      const float after = tailPeak(kRate);
      if (withPanic) {
        EXPECT_LT(after, kQuiet) << "the style plays on after the panic";
      } else {
        EXPECT_GT(after, 0.02f) << "the style does not run";
      }
    }
  }
}

// An export (the host renders offline, answering the process level with 4) with no timer
// turn, the host playing: memory notes for programs 1 to 5 at the first frame of a call, two
// bars apart. Each program's two bars play eighth by eighth as the host's program change
// before that call plays them.
TEST_F(HostOrderDllTest, MemoryNotesInAnOfflineRenderPlayAsTheHostsProgramChanges) {
  std::vector<std::vector<float>> played[2];
  for (bool note : {false, true}) {
    SCOPED_TRACE(note ? "memory notes" : "the host's program changes");
    ASSERT_TRUE(open(512));
    host_.setProcessLevel(4);
    host_.setPosition(0.0);
    host_.setPlaying(true);
    render(kTwoBars, false);
    for (int program = 1; program <= 5; ++program) {
      if (note) {
        memoryNote(host_, program);
      } else {
        selectProgram(program);
      }
      played[note ? 1 : 0].push_back(eighths(render(kTwoBars, false)));
    }
    EXPECT_EQ(host_.dispatch(kzo::op::GetProgram), 5);
  }
  for (int program = 1; program <= 5; ++program) {
    SCOPED_TRACE(::testing::Message() << "program " << program);
    const std::vector<float>& reference = played[0][static_cast<size_t>(program - 1)];
    ASSERT_GT(*std::max_element(reference.begin(), reference.end()), 0.05f) << "the program plays no style";
    EXPECT_TRUE(sameEighths(reference, played[1][static_cast<size_t>(program - 1)]));
  }
}

// An export with the host stopped, drums on channel 1 around a change to program 8 (the
// Electro kits) at a frame inside an engine block: a memory note there plays sample for sample as the
// host's program change with its call split at that frame, in 512 and 300-frame calls (the
// engine's blocks fall differently against them). The renders sound, and the change is
// heard (it differs from no change at all).
TEST_F(HostOrderDllTest, AMemoryNoteInAnOfflineRenderActsAtItsFrameAsTheHostsProgramChange) {
  struct Case {
    int block;
    int frame;  // of the change, in the third call
  };
  for (const Case c : {Case{512, 200}, Case{512, 385}, Case{300, 70}, Case{300, 250}}) {
    enum How { NoChange, HostProgram, MemoryNote };
    std::vector<float> played[3];
    for (How how : {NoChange, HostProgram, MemoryNote}) {
      SCOPED_TRACE(::testing::Message() << c.block << "-frame calls, the change at " << c.frame << ", "
                                        << (how == NoChange ? "no change" : how == HostProgram ? "the host's program" : "a memory note"));
      ASSERT_TRUE(open(c.block));
      host_.setProcessLevel(4);
      std::vector<float>& mixed = played[how];
      // The drums a few frames apart before and after the change, over three calls.
      const unsigned char drums[] = {36, 38, 42, 38, 36, 42};
      const int start = 2 * c.block + c.frame - 220;
      for (int call = 0; call < 4; ++call) {
        for (int k = 0; k < 6; ++k) {
          const int at = start + 90 * k - call * c.block;
          if (at >= 0 && at < c.block) host_.queueMidi(at, 0x90, drums[k], 110);
        }
        auto play = [&mixed, this](int frames) {
          const std::vector<float> part = renderCall(frames);
          mixed.insert(mixed.end(), part.begin(), part.end());
        };
        if (call == 2 && how == HostProgram) {
          play(c.frame);
          selectProgram(kElectroProgram);
          play(c.block - c.frame);
        } else {
          if (call == 2 && how == MemoryNote) memoryNote(host_, kElectroProgram, c.frame);
          play(c.block);
        }
      }
      const std::vector<float> tail = render(kRate / 2, false);
      mixed.insert(mixed.end(), tail.begin(), tail.end());
      EXPECT_EQ(host_.dispatch(kzo::op::GetProgram), how == NoChange ? 0 : kElectroProgram);
    }
    SCOPED_TRACE(::testing::Message() << c.block << "-frame calls, the change at " << c.frame);
    ASSERT_GT(*std::max_element(played[HostProgram].begin(), played[HostProgram].end()), 0.05f) << "the drums are silent";
    ASSERT_EQ(played[HostProgram].size(), played[MemoryNote].size());
    float changed = 0.0f, worst = 0.0f;
    long first = -1;
    const long change = 2L * c.block + c.frame;
    for (size_t i = 0; i < played[HostProgram].size(); ++i) {
      changed = std::max(changed, std::fabs(played[HostProgram][i] - played[NoChange][i]));
      const float d = std::fabs(played[HostProgram][i] - played[MemoryNote][i]);
      if (d > 1e-6f && first < 0) first = static_cast<long>(i);
      worst = std::max(worst, d);
    }
    EXPECT_GT(changed, 0.05f) << "program 8 plays the drums as program 0";
    EXPECT_LT(worst, 1e-6f) << "the memory note's render differs from the host's " << first - change
                            << " frames after the change";
  }
}

// The frames of the attacks in a render: above 0.02 and above three times every frame of the
// 512 before; one an eighth note at most.
std::vector<size_t> attacks(const std::vector<float>& render) {
  std::vector<size_t> found;
  for (size_t i = 0; i < render.size(); ++i) {
    if (render[i] <= 0.02f) continue;
    const size_t back = i >= 512 ? i - 512 : 0;
    float before = 0.0f;
    for (size_t k = back; k < i; ++k) before = std::max(before, render[k]);
    if (render[i] <= 3.0f * before) continue;
    found.push_back(i);
    i += kEighth / 2;
  }
  return found;
}

// The host plays from quarter 0 or 2 and the upper player is not armed: the host's "Style
// Run" 1 written as it starts plays what the armed player plays when the host starts there,
// sample for sample, at 128 and 512-frame blocks; a run note at the host's first frame plays
// its beats on the armed start's frames (its MIDI is at the host's position). Each from a
// fresh instance: the kits' round robins go on from what played before.
TEST_F(HostOrderDllTest, ARunFollowingThePlayingHostPlaysOnTheHostsOwnFrames) {
  for (int block : {128, 512}) {
    for (int quarter : {0, 2}) {
      std::vector<float> reference;
      for (const char* how : {"the armed start", "\"Style Run\" 1", "a run note"}) {
        SCOPED_TRACE(::testing::Message() << block << "-frame blocks, quarter " << quarter << ", " << how);
        ASSERT_TRUE(open(block));
        const int pause = find("Pause Active"), runSwitch = find("Style Run"), humanise = find("Humanise");
        ASSERT_TRUE(pause >= 0 && runSwitch >= 0 && humanise >= 0);
        host_.setParameter(humanise, 0.0f);  // every note on its frame
        host_.setPlaying(false);
        host_.queueMidi(0, 0x90, 71, 100);  // stops what ran before
        host_.queueMidi(1, 0x80, 71, 0);
        render(3 * kRate, false);  // the tails
        const bool armed = how[0] == 't';
        host_.setParameter(pause, armed ? 1.0f : 0.0f);
        ASSERT_TRUE(settleRounds());
        host_.setPosition(2.0 * kEighth * quarter);
        host_.setPlaying(true);
        if (how[0] == '"') host_.setParameter(runSwitch, 1.0f);
        if (how[0] == 'a') {
          host_.queueMidi(0, 0x90, 72, 80);
          host_.queueMidi(1, 0x80, 72, 0);
        }
        const std::vector<float> played = render(8 * kEighth, false);
        if (armed) {
          reference = played;
          ASSERT_GE(attacks(reference).size(), 4u) << "the armed start plays no beats";
          continue;
        }
        if (how[0] == 'a') {  // the note itself sounds faintly on the kit
          EXPECT_EQ(attacks(played), attacks(reference));
          continue;
        }
        float worst = 0.0f;
        for (size_t i = 0; i < reference.size(); ++i) worst = std::max(worst, std::fabs(played[i] - reference[i]));
        EXPECT_LT(worst, 1e-4f) << "the run differs from the armed start";
      }
    }
  }
}

// Random MIDI on every channel (notes, the players' run, stop, fill and memory notes,
// controllers), the host's program changes and timer turns between calls, the host stopped;
// then All Notes Off and All Sound Off on every channel: whatever ran, nothing sounds once the
// tails are gone, with the timer turning meanwhile. The random part sounds.
TEST_F(HostOrderDllTest, APanicAfterRandomMidiSilencesEverything) {
  static const unsigned char kControllers[] = {1, 2, 3, 7, 64, 65, 66, 76, 77, 78, 91};
  static const unsigned char kMemory[] = {73, 75, 78, 80, 82, 85, 87, 90, 92, 94};
  for (unsigned seed = 1; seed <= 12; ++seed) {
    SCOPED_TRACE(::testing::Message() << "seed " << seed);
    std::mt19937 random(seed);
    auto pick = [&random](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    ASSERT_TRUE(open(512));
    float loudest = 0.0f;
    for (int call = 0; call < 160; ++call) {
      for (int k = pick(4); k > 0; --k) {
        const int frame = pick(block_ - 16);
        const auto channel = static_cast<unsigned char>(pick(16));
        switch (pick(5)) {
          case 0:  // a memory note
            host_.queueMidi(frame, 0x9F, kMemory[pick(10)], 100);
            break;
          case 1:
            host_.queueMidi(frame, static_cast<unsigned char>(0xB0 | channel), kControllers[pick(11)],
                            static_cast<unsigned char>(pick(128)));
            break;
          default: {  // a note, played or a player's, and its release
            const auto note = static_cast<unsigned char>(20 + pick(80));
            host_.queueMidi(frame, static_cast<unsigned char>(0x90 | channel), note,
                            static_cast<unsigned char>(1 + pick(127)));
            host_.queueMidi(frame + 8, static_cast<unsigned char>(0x80 | channel), note, 0);
          }
        }
      }
      const std::vector<float> played = render(block_, false);
      loudest = std::max(loudest, *std::max_element(played.begin(), played.end()));
      if (pick(20) == 0) selectProgram(pick(10));
      if (pick(3) == 0) {
        ASSERT_TRUE(timer_.run(1));
      }
    }
    ASSERT_GT(loudest, 0.05f) << "the random part plays nothing";
    // A memory note just before the panic, its program still to be applied.
    host_.queueMidi(0, 0x9F, kMemory[pick(10)], 100);
    render(128, false);
    panic(0);
    render(kRate, true);  // the panic, and the timer's turns after it
    render(4 * kRate, false);  // the tails
    EXPECT_LT(tailPeak(kRate), kQuiet) << "something plays on after the panic";
  }
}

// Runs `call` on a thread of its own while this thread dispatches its messages (the plug-in's
// timer makes what the call leaves to the plug-in's thread), until the call has returned.
template <class Call>
void onSecondThread(Call&& call) {
  std::atomic<bool> done{false};
  std::thread second([&] {
    call();
    done = true;
  });
  while (!done.load()) {
    MsgWaitForMultipleObjectsEx(0, nullptr, 10, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
  }
  second.join();
}

// Programs 0 to 3 hold "Humanise" 0.2, 0.4, 0.6 and 0.8. A memory note for program 1 at frame
// 0 of a call, or that and one for program 2 at frame 20; then, with no block between, the
// host's program 3, a write of "Humanise" or a bank saved, on the plug-in's thread or on a
// second thread. Read at once after the call (on the plug-in's thread, which makes a second
// thread's program change or save first) and after blocks and timer turns, the instance is as
// when the notes were played and taken (a timer turn) before the same call: on the program
// it reads, "Humanise" as it reads, the bank the call saved and the bank saved after (each
// program left holds its own); on a second thread (not rendering) as on the plug-in's. A
// write just before the call that holds the notes comes before them: their program stands
// over it.
TEST_F(HostOrderDllTest, AHostsCallAfterMemoryNotesInTheEnginesDelayComesAfterThem) {
  enum Call { Program, Write, Save, WriteBefore };
  struct Outcome {
    intptr_t programAtOnce = -1, program = -1;
    float humaniseAtOnce = -1.0f, humanise = -1.0f;
    Bytes saved, bank;
  };
  constexpr float kWritten = 0.1f;
  auto play = [&](Call call, int notes, bool taken, bool second) {
    Outcome out;
    if (!open(128)) {
      ADD_FAILURE() << "no instance";
      return out;
    }
    const int humanise = find("Humanise");
    for (int program : {3, 2, 1, 0}) {
      selectProgram(program);
      host_.setParameter(humanise, 0.2f * static_cast<float>(program + 1));
      EXPECT_TRUE(settleRounds());
    }
    auto make = [&] {
      if (call == Program) selectProgram(3);
      if (call == Write || call == WriteBefore) host_.setParameter(humanise, kWritten);
      if (call == Save) out.saved = chunk(false);
    };
    auto makeOn = [&] {
      if (second) {
        onSecondThread(make);
      } else {
        make();
      }
    };
    if (call == WriteBefore) makeOn();
    memoryNote(host_, 1, 0);
    if (notes == 2) memoryNote(host_, 2, 20);
    render(128, false);  // the notes wait in the engine's delay
    if (taken) {
      render(4 * 128, false);
      EXPECT_TRUE(timer_.run(1));
    }
    if (call != WriteBefore) makeOn();
    out.programAtOnce = host_.dispatch(kzo::op::GetProgram);
    out.humaniseAtOnce = host_.getParameter(humanise);
    render(4 * 128, false);
    EXPECT_TRUE(timer_.run(1));
    EXPECT_TRUE(settleRounds());
    out.program = host_.dispatch(kzo::op::GetProgram);
    out.humanise = host_.getParameter(humanise);
    out.bank = chunk(false);
    return out;
  };
  for (Call call : {Program, Write, Save, WriteBefore}) {
    for (int notes : {1, 2}) {
      const char* called = call == Program ? "the host's program 3"
                           : call == Write ? "a write"
                           : call == Save  ? "a bank saved"
                                           : "a write before the notes";
      SCOPED_TRACE(::testing::Message() << notes << " note(s), " << called);
      const Outcome reference = play(call, notes, true, false);
      ASSERT_EQ(reference.program, call == Program ? 3 : notes);
      ASSERT_NEAR(reference.humanise,
                  call == Program ? 0.8f
                  : call == Write ? kWritten
                                  : 0.2f * static_cast<float>(notes + 1),
                  1e-4f);
      for (bool second : {false, true}) {
        SCOPED_TRACE(second ? "on a second thread" : "on the plug-in's thread");
        const Outcome played = play(call, notes, false, second);
        // Read at once, where nothing has applied the notes' program yet: program 0, as written.
        const bool waits = call == WriteBefore;
        EXPECT_EQ(played.programAtOnce, waits ? 0 : reference.programAtOnce);
        EXPECT_NEAR(played.humaniseAtOnce, waits ? kWritten : reference.humaniseAtOnce, 1e-6f);
        EXPECT_EQ(played.program, reference.program);
        EXPECT_EQ(played.humanise, reference.humanise);
        if (call == Save) {
          EXPECT_EQ(firstDifference(played.saved, reference.saved), "equal") << "the bank saved by the call";
        }
        EXPECT_EQ(firstDifference(played.bank, reference.bank), "equal") << "the bank saved after";
      }
    }
  }
}


// More memory notes in one call than the call keeps for an offline render's cuts: the plug-in
// still counts them as the players do, so a later note waiting in the engine's block delay is
// applied ahead of the host's call and the host's program stands.
TEST_F(HostOrderDllTest, AfterACallOfManyMemoryNotesTheHostsCallStillComesAfterANote) {
  for (int many : {4, 40}) {
    SCOPED_TRACE(::testing::Message() << many << " notes in one call first");
    ASSERT_TRUE(open(128));
    const int humanise = find("Humanise");
    ASSERT_GE(humanise, 0);
    for (int program : {3, 2, 1, 0}) {
      selectProgram(program);
      host_.setParameter(humanise, 0.2f * static_cast<float>(program + 1));
      ASSERT_TRUE(settleRounds());
    }
    for (int k = 0; k < many; ++k) memoryNote(host_, k % 2, 2 * k);  // all in one call
    render(4096, false);
    ASSERT_TRUE(timer_.run(1));
    ASSERT_TRUE(settleRounds());
    ASSERT_EQ(host_.dispatch(kzo::op::GetProgram), 1);
    memoryNote(host_, 2, 0);
    render(128, false);  // the note waits in the engine's delay
    selectProgram(3);
    EXPECT_EQ(host_.dispatch(kzo::op::GetProgram), 3);
    render(4 * 128, false);
    EXPECT_TRUE(timer_.run(1));
    EXPECT_TRUE(settleRounds());
    EXPECT_EQ(host_.dispatch(kzo::op::GetProgram), 3);
    EXPECT_NEAR(host_.getParameter(humanise), 0.8f, 1e-4f);
    selectProgram(2);  // the program the note chose, left as the note's apply made it
    EXPECT_NEAR(host_.getParameter(humanise), 0.6f, 1e-4f);
  }
}

}  // namespace host_order_dll_test

namespace host_order_dll_test {

// The first host value two dumps differ at, by title; "equal" when they do not.
std::string firstValueApart(KzoInstanceRig& rig, const std::vector<float>& a, const std::vector<float>& b) {
  if (a.size() != b.size()) return "not as many values";
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i] != b[i])
      return rig.title(static_cast<int>(i)) + " reads " + std::to_string(b[i]) + " against " + std::to_string(a[i]);
  return "equal";
}

// Programs 0, 1 and 3 hold "Snare Level" 0.3, 0.9 and 0.6. From a second thread the host's
// program 3, still waiting for the plug-in's thread (which dispatches nothing meanwhile), then
// on that thread a memory note for program 1 in the next call, and blocks past the engine's
// delay or one block (the plug-in's thread's timer then turns while the note waits in the
// delay); blocks and timer turns after. The host's change came first: program 1 is current,
// at its level. Programs 3 and 0, chosen again by the host, read and play (a kick and a
// snare) as in an instance that only chose them.
TEST_F(HostOrderDllTest, AMemoryNoteAfterAnotherThreadsWaitingProgramChangeLeavesTheHostsProgram) {
  const float kLevels[] = {0.3f, 0.9f, 0.0f, 0.6f};
  int level = -1;
  auto setUpPrograms = [&] {
    if (!open(128)) return false;
    level = find("Snare Level");
    if (level < 0) return false;
    for (int program : {3, 1, 0}) {
      selectProgram(program);
      host_.setParameter(level, kLevels[program]);
      if (!settleRounds()) return false;
    }
    return true;
  };
  std::vector<float> values[4], sounds[4];
  for (int program : {0, 3}) {
    ASSERT_TRUE(setUpPrograms());
    selectProgram(program);
    ASSERT_TRUE(settleRounds());
    values[program] = dump();
    sounds[program] = kickAndSnare();
    ASSERT_GT(*std::max_element(sounds[program].begin(), sounds[program].end()), 0.05f) << "the drums do not sound";
  }
  ASSERT_LT(firstApart(sounds[0], sounds[3]), sounds[0].size()) << "programs 0 and 3 play alike";
  // Each program chosen after in an instance of its own: a drum's second hit may play another
  // sample than its first.
  struct Case {
    bool played;
    int program;
  };
  for (const Case c : {Case{true, 3}, Case{true, 0}, Case{false, 3}, Case{false, 0}}) {
    const int program = c.program;
    SCOPED_TRACE(::testing::Message() << "the host's program " << program << " after, the note "
                                      << (c.played ? "played" : "in the engine's delay") << " at the timer's turn");
    ASSERT_TRUE(setUpPrograms());
    std::thread second([&] {
      selectProgram(3);
      memoryNote(host_, 1);
      render(c.played ? 4 * 128 : 128, false);
    });
    second.join();
    ASSERT_TRUE(timer_.run(1));
    ASSERT_TRUE(settleRounds());
    EXPECT_EQ(host_.dispatch(kzo::op::GetProgram), 1);
    EXPECT_NEAR(host_.getParameter(level), kLevels[1], 1e-4f);
    selectProgram(program);
    ASSERT_TRUE(settleRounds());
    EXPECT_EQ(firstValueApart(*this, values[program], dump()), "equal");
    const std::vector<float> now = kickAndSnare();
    EXPECT_EQ(firstApart(now, sounds[program]), now.size());
  }
}

// A memory note for program 1 waits in the engine's delay when a second thread writes the icon
// "All Pitch" (it moves every drum's pitch); blocks past the delay and timer turns after. Program
// 1 keeps the write. Program 0, the one the note left, chosen again by the host, reads and plays
// (a kick and a snare) as a settled instance that never saw the write.
TEST_F(HostOrderDllTest, AnIconWrittenOnAnotherThreadBeforeAMemoryNotePlaysComesBackToTheProgramLeft) {
  constexpr float kWritten = 0.8f;
  ASSERT_TRUE(open(128));
  const std::vector<float> values = dump();
  const std::vector<float> played = kickAndSnare();
  ASSERT_GT(*std::max_element(played.begin(), played.end()), 0.05f) << "the drums do not sound";

  ASSERT_TRUE(open(128));
  const int all = find("All Pitch"), kick = find("Kick Pitch");
  ASSERT_TRUE(all >= 0 && kick >= 0);
  ASSERT_NE(host_.getParameter(kick), kWritten);
  memoryNote(host_, 1);
  render(128, false);  // the note waits in the engine's delay
  std::thread([&] { host_.setParameter(all, kWritten); }).join();
  ASSERT_NEAR(host_.getParameter(kick), kWritten, 1e-6f) << "the icon did not move the kick's pitch";
  render(4 * 128, false);
  ASSERT_TRUE(settleRounds());
  EXPECT_EQ(host_.dispatch(kzo::op::GetProgram), 1);
  EXPECT_NEAR(host_.getParameter(all), kWritten, 1e-6f) << "program 1";
  EXPECT_NEAR(host_.getParameter(kick), kWritten, 1e-6f) << "program 1";
  selectProgram(0);
  ASSERT_TRUE(settleRounds());
  EXPECT_EQ(firstValueApart(*this, values, dump()), "equal") << "program 0";
  const std::vector<float> now = kickAndSnare();
  EXPECT_EQ(firstApart(now, played), now.size()) << "program 0";
  selectProgram(1);
  ASSERT_TRUE(settleRounds());
  EXPECT_NEAR(host_.getParameter(all), kWritten, 1e-6f) << "program 1 chosen again";
  EXPECT_NEAR(host_.getParameter(kick), kWritten, 1e-6f) << "program 1 chosen again";
}

// The host plays; a memory note chooses program 1, then the host chooses program 0 before the
// plug-in's timer turns (as in an export): the host hears of the same edits as when it chose
// program 1 itself in the note's place (no switch a style player lit by itself comes as
// automation), and program 1 keeps the switches the engine showed for it, as after the
// host's own change.
TEST_F(HostOrderDllTest, AMemoryNoteThenTheHostsChangeTellsAndKeepsWhatTheHostsOwnChangeDoes) {
  auto edits = [](const std::string& log) {
    std::vector<std::string> lines;
    std::istringstream in(log);
    for (std::string line; std::getline(in, line);)
      if (line.rfind("automate ", 0) == 0) lines.push_back(line.substr(0, line.find(" value=")));
    return lines;
  };
  // The switches of program 1's block in a bank.
  auto switchesOfProgramOne = [this]() {
    const Bytes bank = chunk(false);
    std::vector<std::string> blocks(1);
    for (unsigned char c : bank) {
      if (c == '\0') blocks.emplace_back();
      else blocks.back().push_back(static_cast<char>(c));
    }
    std::map<std::string, std::string> found;
    if (blocks.size() < 2) return found;
    std::istringstream in(blocks[1]);
    std::string name, value;
    while (std::getline(in, name)) {
      if (name.find("Run") == std::string::npos || !std::getline(in, value)) continue;
      found[name] = value;
    }
    return found;
  };
  std::vector<std::string> told[2];
  std::map<std::string, std::string> kept[2];
  for (int byNote = 0; byNote < 2; ++byNote) {
    SCOPED_TRACE(byNote ? "a memory note" : "the host's change");
    ASSERT_TRUE(open(512));
    host_.setPosition(0);
    host_.setPlaying(true);
    render(8 * 512, false);
    if (byNote) {
      host_.queueMidi(0, 0x9F, 75, 100);  // program 1
      host_.queueMidi(32, 0x8F, 75, 0);
    } else {
      selectProgram(1);
    }
    render(8 * 512, false);
    takeLog();
    selectProgram(0);
    told[byNote] = edits(takeLog());
    EXPECT_EQ(host_.dispatch(kzo::op::GetProgram), 0);
    kept[byNote] = switchesOfProgramOne();
    EXPECT_FALSE(kept[byNote].empty());
  }
  EXPECT_EQ(told[1], told[0]);
  EXPECT_EQ(kept[1], kept[0]);
}

}  // namespace host_order_dll_test
