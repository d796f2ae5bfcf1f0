// The default content's contract through the real library in the test host: silence while
// the host's transport is stopped, one kit compound playing a program's style with it,
// the percussion phrases audible, state that round-trips byte for byte, and sound back
// after odd host values or malformed chunks.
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
#include <limits>
#include <sstream>
#include <string>
#include <vector>

namespace default_content_dll_test {

using Bytes = std::vector<unsigned char>;
constexpr int kBlock = 512;
constexpr int kRate = 44100;

class DefaultContentDllTest : public KzoDefaultContentTest {
 protected:
  DefaultContentDllTest() : KzoDefaultContentTest(kRate, kBlock, 4 * kBlock) {}

  // A fresh instance with its kits and styles loaded (the timer runs between blocks).
  bool start() {
    if (!KzoInstanceRig::start(RX_RHYVEX_DLL)) return false;
    settle();
    return true;
  }
  // Blocks and timer ticks: loads asked for in a block run at the next tick, and what a tick
  // applies (a program) may ask for more at the one after.
  void settle() { ASSERT_TRUE(settleRounds()); }
  void selectProgram(const std::string& name) {
    for (int p = 0; p < host_.record()->programCount; ++p) {
      char text[kzo::kProgramNameSize] = {};
      host_.dispatch(kzo::op::GetProgramNameAt, p, 0, text);
      if (name != text) continue;
      host_.dispatch(kzo::op::SetProgram, 0, p);
      settle();
      return;
    }
    ADD_FAILURE() << "no program " << name;
  }
  // Every output channel of `frames` frames, in one vector a channel.
  std::vector<std::vector<float>> render(int frames) { return capture(frames); }
  // A drum of each kind on MIDI channel 1, then their tails.
  std::vector<std::vector<float>> drums() {
    const unsigned char notes[] = {36, 38, 42, 49};
    for (int k = 0; k < 4; ++k) host_.queueMidi(k * 2000, 0x90, notes[k], 110);
    return render(kRate);
  }
  // The drums once the kits the values choose have loaded: a kit chosen loads at the next
  // tick and plays from the next block on, within settle's blocks and ticks. The sound cannot
  // tell when the loads are done: successive plays peak differently (the kits' round robins).
  std::vector<std::vector<float>> loadedDrums() {
    settle();
    return drums();
  }
};

const char* const kPrograms[] = {"Studio Rock", "Studio Funk 16ths", "SA Straight", "SA Triplet", "Rock & Shaker",
                                 "Ambient"};

// With the host's transport stopped nothing plays by itself: every program is silent
// without notes, and a note's tail has ended to exact silence within a second.
TEST_F(DefaultContentDllTest, WithTheTransportStoppedEveryProgramIsSilentUntilANoteAndAfterItsTail) {
  ASSERT_TRUE(start());
  for (const char* program : kPrograms) {
    SCOPED_TRACE(program);
    selectProgram(program);
    EXPECT_EQ(peak(render(2 * kRate)), 0.0f) << "sounds without notes";
    host_.queueMidi(0, 0x90, 36, 120);
    const auto note = render(3 * kRate);
    EXPECT_GT(peak(note), 0.05f);
    // The last frame the note's tail sounds above -100 dB, then a second: exact silence.
    size_t tail = 0;
    for (const auto& c : note)
      for (size_t i = 0; i < c.size(); ++i)
        if (std::fabs(c[i]) > 1e-5f) tail = std::max(tail, i);
    EXPECT_EQ(peak(note, std::min(note[0].size(), tail + kRate)), 0.0f);
    EXPECT_EQ(peak(render(kRate)), 0.0f);
  }
}

// The style plays with the transport, from the upper kit compound alone: disarmed ("Pause
// Active" "ON"), the transport playing gives silence, so the lower twin plays nothing.
TEST_F(DefaultContentDllTest, OnlyTheUpperKitCompoundPlaysTheStyleAndOnlyWithTheTransport) {
  ASSERT_TRUE(start());
  host_.setPlaying(true);
  const auto playing = render(4 * kRate);
  EXPECT_GT(peak(playing), 0.05f) << "the style does not play with the transport";
  host_.setPlaying(false);
  render(kRate);
  EXPECT_EQ(peak(render(kRate)), 0.0f) << "the style goes on after the transport stopped";

  // Disarmed by "Pause Active" "ON" alone (the "Run" it showed while armed goes off).
  ASSERT_TRUE(start());
  const int pause = find("Pause Active");
  ASSERT_GE(pause, 0);
  host_.setParameter(pause, 0.0f);
  EXPECT_EQ(peak(render(2 * kRate)), 0.0f) << "the disarmed player starts without the transport";
  host_.setPlaying(true);
  EXPECT_EQ(peak(render(4 * kRate)), 0.0f) << "a style plays with the upper player disarmed";

  // The SA programs play their phrases without the Classic groove under them.
  ASSERT_TRUE(start());
  selectProgram("SA Straight");
  host_.setPlaying(true);
  const auto phrases = render(4 * kRate);
  EXPECT_GT(peak(phrases), 0.05f) << "the phrases do not play";
  ASSERT_TRUE(start());
  selectProgram("SA Straight");
  host_.setParameter(find("SA Level"), 0.0f);  // the phrases silent, still taking their notes
  settle();
  host_.setPlaying(true);
  EXPECT_LT(peak(render(4 * kRate)), 1e-6f) << "something besides the phrases plays";
}

// The upper Classic player running with the transport stops when a host sets "Pause
// Active" "ON" or an SA program ("Style Run" 0, "Pause Active" "ON") is chosen, and both
// keep the values stored: nothing of the style sounds on (the phrases are turned down).
TEST_F(DefaultContentDllTest, AStyleRunningWithTheTransportStopsForAHostsPauseOrAnSaProgram) {
  for (bool program : {false, true}) {
    SCOPED_TRACE(program ? "SA program" : "Pause Active ON");
    ASSERT_TRUE(start());
    host_.setPlaying(true);
    ASSERT_GT(peak(render(2 * kRate)), 0.05f) << "the style does not play with the transport";
    const int pause = find("Pause Active"), run = find("Style Run");
    ASSERT_GE(pause, 0);
    ASSERT_GE(run, 0);
    if (program) {
      selectProgram("SA Straight");
      host_.setParameter(find("SA Level"), 0.0f);
    } else {
      host_.setParameter(pause, 0.0f);
    }
    settle();
    render(kRate);  // the tails of the last notes
    EXPECT_LT(peak(render(4 * kRate)), 1e-6f) << "the style plays on";
    EXPECT_EQ(host_.getParameter(pause), 0.0f);
    EXPECT_EQ(host_.getParameter(run), 0.0f);
  }
}

// A program with a percussion phrase sounds other than its style alone. (The lite content
// holds one percussion instrument, which "Bossa & Congas" chooses; the other two programs'
// entries fall on "--" there.)
TEST_F(DefaultContentDllTest, TheProgramsWithPercussionPlayIt) {
  struct Case {
    const char* withPercussion;
    const char* alone;
  };
  for (const Case& c : {Case{"Bossa & Congas", "Studio Bossa"}}) {
    SCOPED_TRACE(c.withPercussion);
    std::vector<std::vector<float>> renders[2];
    for (int k = 0; k < 2; ++k) {
      ASSERT_TRUE(start());
      selectProgram(k == 0 ? c.withPercussion : c.alone);
      host_.setPlaying(true);
      renders[k] = render(4 * kRate);
    }
    EXPECT_GT(peak(renders[1]), 0.05f);
    EXPECT_GT(difference(renders[0], renders[1]), 0.01f) << "no percussion in " << c.withPercussion;
  }
}

// get, set, get: the same bytes, for a program and for the bank, with the transport
// stopped and playing (the players drive some of their values), and a fresh instance
// given the chunk gives it back.
TEST_F(DefaultContentDllTest, ProgramAndBankChunksRoundTripByteForByteAlsoInAFreshInstance) {
  struct Case {
    const char* program;
    bool playing, programOnly;
  };
  for (const Case& c : {Case{"Studio Rock", false, true}, Case{"Studio Rock", true, false},
                        Case{"SA Triplet", true, true}, Case{"Bossa & Congas", false, false}}) {
    SCOPED_TRACE(std::string(c.program) + (c.playing ? " playing" : " stopped") + (c.programOnly ? " program" : " bank"));
    ASSERT_TRUE(start());
    // A bank read applies its first program: the bank is taken once that program was
    // applied, as it is after every read (its compounds' preset selections recorded).
    if (!c.programOnly) selectProgram(kPrograms[0]);
    selectProgram(c.program);
    host_.setPlaying(c.playing);
    settle();
    const Bytes first = chunk(c.programOnly);
    ASSERT_GT(first.size(), 1000u);
    Bytes copy = first;
    EXPECT_EQ(host_.restoreChunk(c.programOnly, copy), 1);
    settle();
    EXPECT_EQ(firstDifference(chunk(c.programOnly), first), "same");
    // Host values read, set back: the same chunk.
    std::vector<float> values;
    for (int i = 0; i < host_.record()->parameterCount; ++i) values.push_back(host_.getParameter(i));
    for (int i = 0; i < host_.record()->parameterCount; ++i) host_.setParameter(i, values[static_cast<size_t>(i)]);
    settle();
    EXPECT_EQ(firstDifference(chunk(c.programOnly), first), "same") << "after the host values were set back";

    ASSERT_TRUE(start());
    host_.setPlaying(c.playing);
    copy = first;
    EXPECT_EQ(host_.restoreChunk(c.programOnly, copy), 1);
    settle();
    EXPECT_EQ(firstDifference(chunk(c.programOnly), first), "same") << "fresh instance";
  }
}

// Odd host values (0, 1, out of range, NaN, infinity), then the values read before: the
// drums sound again. Malformed chunks, then a valid one: the drums sound as before.
TEST_F(DefaultContentDllTest, ValuesReadOrAValidChunkRestoreTheSoundAfterOddValuesAndMalformedChunks) {
  ASSERT_TRUE(start());
  const Bytes program = chunk(true);
  const Bytes bank = chunk(false);
  const auto reference = loadedDrums();
  ASSERT_GT(peak(reference), 0.05f);
  const int count = host_.record()->parameterCount;
  std::vector<float> values;
  for (int i = 0; i < count; ++i) values.push_back(host_.getParameter(i));

  // One odd value after another in the same instance, the drums played in between; the
  // last ones and the values read come before the timer has run.
  const float odd[] = {0.0f, 1.0f, -3.0f, 7.0f, std::numeric_limits<float>::quiet_NaN(),
                       std::numeric_limits<float>::infinity()};
  for (float v : odd) {
    for (int i = 0; i < count; ++i) host_.setParameter(i, v);
    if (v < 2.0f) settle();
    drums();
  }
  for (int i = 0; i < count; ++i) host_.setParameter(i, values[static_cast<size_t>(i)]);
  settle();
  {
    // The drums sound again (a kit choice set back also sets its row's levels again).
    const auto after = loadedDrums();
    EXPECT_GT(peak(after), 0.5f * peak(reference));
    EXPECT_LT(peak(after), 4.0f * peak(reference));
  }

  ASSERT_TRUE(start());
  std::vector<Bytes> malformed;
  for (const Bytes* good : {&program, &bank}) {
    Bytes cut(good->begin(), good->begin() + static_cast<long>(good->size() / 3));
    malformed.push_back(cut);
    Bytes garbled = *good;
    for (size_t i = 7; i < garbled.size(); i += 13) garbled[i] = static_cast<unsigned char>('0' + i % 10);
    malformed.push_back(garbled);
    Bytes huge = *good;
    for (size_t i = 0; i + 1 < huge.size(); ++i)
      if (huge[i] == '\n' && huge[i + 1] >= '0' && huge[i + 1] <= '9') huge[i + 1] = '9';
    malformed.push_back(huge);
  }
  malformed.push_back(Bytes(40000, 'x'));
  for (bool programOnly : {true, false}) {
    SCOPED_TRACE(programOnly ? "program" : "bank");
    // The valid chunk comes before the timer has run: what a malformed bank asked the timer
    // to apply must not come after it.
    for (Bytes& m : malformed) {
      host_.restoreChunk(true, m);
      host_.restoreChunk(false, m);
    }
    Bytes good = programOnly ? program : bank;
    EXPECT_EQ(host_.restoreChunk(programOnly, good), 1);
    settle();
    const auto after = loadedDrums();
    EXPECT_GT(peak(after), 0.5f * peak(reference));
    EXPECT_LT(peak(after), 2.0f * peak(reference));
  }
}

}  // namespace default_content_dll_test
