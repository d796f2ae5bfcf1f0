/*
 * Opens small WAV, AIFF and Ogg fixtures through AudioFileHandle and compares what it reads with
 * signals computed by formula. A handle goes through open or openWithFile, then checkFormat, then
 * readFrames for pieces or readAll for the whole file; refusals may come from either of the first
 * two steps. The tests cover exact sample values, header fields, refusal texts, broken and
 * truncated files, looping and archive entries. The last two drive the same kinds of files through
 * a SamplePlayer, where a refused file must leave the loaded sample in place.
 */
#include "samplers/AudioFileHandle.h"
#include "engine/kernel/ParamKinds.h"
#include "modules/SamplePlayer.h"
#include "modules/tests/ModuleTestKit.h"
#include "samplers/SamplerRegistry.h"
#include "samplers/tests/SampleTestKit.h"
#include "samplers/tests/SamplerTestKit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace audio_file_handle_test {

using sample_fixtures::path;
using namespace sample_signals;

struct Fixture {
  const char* name;
  int bits;      // resolution of the integer signal; 0 for the float signal
  int channels;
};

// Each entry must agree with its file in channels and bits, since expected() computes the
// reference from them; a wrong bit depth here shows up as wrong samples, not as a header mismatch.
const Fixture kReadable[] = {
    {"w8_st.wav", 8, 2},     {"w8_mo.wav", 8, 1},     {"w16_st.wav", 16, 2},   {"w16_mo.wav", 16, 1},
    {"w20_st.wav", 20, 2},   {"w20_mo.wav", 20, 1},   {"w24_st.wav", 24, 2},   {"w24_mo.wav", 24, 1},
    {"wp24_st.wav", 24, 2},  {"w32_st.wav", 32, 2},   {"w32_mo.wav", 32, 1},   {"wp32_st.wav", 32, 2},
    {"wf32_st.wav", 0, 2},   {"wf32_mo.wav", 0, 1},   {"a8_st.aif", 8, 2},     {"a8_mo.aif", 8, 1},
    {"a16_st.aif", 16, 2},   {"a16_mo.aif", 16, 1},   {"a20_st.aif", 20, 2},   {"a20_mo.aif", 20, 1},
    {"a24_st.aif", 24, 2},   {"a24_mo.aif", 24, 1},   {"a32_st.aif", 32, 2},   {"a32_mo.aif", 32, 1},
    {"af32_st.aifc", 0, 2},  {"an16_st.aifc", 16, 2}, {"odd_chunks.wav", 16, 2}, {"odd_chunks.aif", 16, 2},
};

// A mono file is expected on both sides: c is ignored and channel 0 is used for left and right
// alike.
float expected(const Fixture& f, int i, int c) {
  const int channel = f.channels == 2 ? c : 0;
  return f.bits ? pcmFloat(i, channel, f.bits) : floatSample(i, channel);
}

TEST(AudioFileHandle, EveryFormatReadsExactFloats) {
  for (const Fixture& f : kReadable) {
    SCOPED_TRACE(f.name);
    AudioFileHandle h;
    ASSERT_TRUE(h.open(path(f.name), true));
    ASSERT_TRUE(h.checkFormat()) << h.getErrorText();
    EXPECT_EQ(h.getChannels(), f.channels);
    std::unique_ptr<float[]> left, right;
    ASSERT_EQ(h.readAll(left, right), kFrames);
    // Mismatches are counted and checked once, so a bad file gives one failure instead of up to 2
    // x kFrames. The comparison is exact, with no tolerance, for integer and float files.
    int wrong = 0;
    for (int i = 0; i < kFrames; ++i)
      if (left[i] != expected(f, i, 0) || right[i] != expected(f, i, 1)) ++wrong;
    EXPECT_EQ(wrong, 0);
    // Frame 0 of the integer signal is positive full scale: 1 - 1/128 = 0.9921875 at 8 bits, 1 -
    // 1/32768 at 16. The shift is done in long long because 1 << 31, needed at 32 bits, does not
    // fit an int; there the result rounds to 1.0f.
    EXPECT_FLOAT_EQ(left[0], f.bits ? 1.0f - 1.0f / static_cast<float>(1ll << (f.bits - 1)) : expected(f, 0, 0));
  }
}

TEST(AudioFileHandle, InformationRecordsTheHeader) {
  AudioFileHandle h;
  // A handle that has opened nothing reports these placeholder values, so 1000 bits means no
  // header has been read.
  EXPECT_EQ(h.getInformation().fileName, "empty");
  EXPECT_EQ(h.getInformation().bitsPerSample, 1000);
  ASSERT_TRUE(h.open(path("w24_st.wav"), true));
  const AudioFileInformation& wav = h.getInformation();
  EXPECT_EQ(wav.format, 0);
  EXPECT_EQ(wav.bitsPerSample, 24);
  EXPECT_EQ(wav.sampleRate, 44100);
  EXPECT_EQ(wav.channels, 2);
  EXPECT_EQ(wav.frames, kFrames);
  // The length is in bytes: 2 channels of 3 bytes make 6 for each frame.
  EXPECT_EQ(wav.dataLength, kFrames * 6);
  // The same handle is opened a second time, and its information must then describe the new file.
  ASSERT_TRUE(h.open(path("a16_st.aif"), true));
  EXPECT_EQ(h.getInformation().format, 2);
  EXPECT_EQ(h.getInformation().frames, 2 * kFrames);  // channels x sample frames
}

// The files in the table open, and only checkFormat refuses them and sets the text. The .mp3 name
// at the end is refused by open itself, with the text already set at that point.
TEST(AudioFileHandle, RefusalTexts) {
  const struct {
    const char* name;
    const char* text;
  } cases[] = {
      {"w12_st.wav", "That wave file has a bit depth of 12. You can only load 16/24/32 bit files"},
      {"w16_6ch.wav", "Sorry, you can only load mono or stereo wave files."},
      {"w16_48k.wav", "That wave file has a sample rate of 48000 Hz. You can only load 44.1kHz files."},
      {"broken_tag.wav", "This file is not supported."},
      {"broken_compression.aif", "This file is not supported."},
      {"tone_3ch.ogg", "Sorry, you can only load mono or stereo wave files."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    AudioFileHandle h;
    ASSERT_TRUE(h.open(path(c.name), true));
    EXPECT_FALSE(h.checkFormat());
    EXPECT_EQ(h.getErrorText(), c.text);
  }
  AudioFileHandle h;
  EXPECT_FALSE(h.open("Samples/song.mp3", false));
  EXPECT_EQ(h.getErrorText(), "This file is not supported.");
  // After a failed open, the format check must fail too.
  EXPECT_FALSE(h.checkFormat());
}

TEST(AudioFileHandle, BrokenHeadersAreRefusedWithoutReading) {
  for (const char* name :
       {"broken_empty.wav", "broken_riff_only.wav", "broken_not_wave.wav", "broken_no_data.wav", "broken_no_fmt.wav",
        "broken_align0.wav", "broken_bits0.wav", "broken_channels0.wav", "broken_align_wrong.wav",
        "broken_short_fmt.wav", "broken_fmt_size.wav", "broken_not_aiff.aif", "broken_no_ssnd.aif",
        "broken_channels0.aif", "broken_bits0.aif", "broken_offset.aif", "missing_file.wav"}) {
    SCOPED_TRACE(name);
    AudioFileHandle h;
    // Either step may refuse the file; checkFormat is not called when open has already failed.
    const bool usable = h.open(path(name), true) && h.checkFormat();
    EXPECT_FALSE(usable);
    float left[64], right[64];
    // Both ways of reading must give 0 frames after a refusal, even when open succeeded and only
    // the format check failed.
    EXPECT_EQ(h.readFrames(left, right, 64), 0);
    std::unique_ptr<float[]> l, r;
    EXPECT_EQ(h.readAll(l, r), 0);
  }
}

TEST(AudioFileHandle, DataLengthIsClampedToTheFile) {
  AudioFileHandle h;
  ASSERT_TRUE(h.open(path("truncated.wav"), true));
  ASSERT_TRUE(h.checkFormat());
  std::unique_ptr<float[]> left, right;
  // With kFrames at 1000 this leaves 600 frames, so index 599 below is the last one and must still
  // be a full sample on both sides.
  ASSERT_EQ(h.readAll(left, right), kFrames - 400);
  EXPECT_EQ(left[599], pcmFloat(599, 0, 16));
  EXPECT_EQ(right[599], pcmFloat(599, 1, 16));
}

TEST(AudioFileHandle, LoopingCrossesTheEndAndStopsAtTheDataChunk) {
  for (const char* name : {"w16_st.wav", "w20_st.wav", "a8_st.aif", "a20_st.aif", "odd_chunks.wav", "odd_chunks.aif"}) {
    SCOPED_TRACE(name);
    // The bit depth comes from the second character of the name: "w20" and "a20" give 20, "a8"
    // gives 8, and "w16" or "odd_chunks" falls through to 16. A 24 bit fixture added to the list
    // would be taken for 20.
    const int bits = name[1] == '2' ? 20 : name[1] == '8' ? 8 : 16;
    std::vector<float> left(1300), right(1300);
    AudioFileHandle looping;
    ASSERT_TRUE(looping.open(path(name), true));
    ASSERT_EQ(looping.readFrames(left.data(), right.data(), 900), 900);
    // Of these 300 frames, 100 finish the file and 200 come from its start again, so frames 1000
    // to 1199 must equal frames 0 to 199 and the play position ends at 200.
    ASSERT_EQ(looping.readFrames(left.data() + 900, right.data() + 900, 300), 300);
    for (int i = 1000; i < 1200; ++i) {
      ASSERT_EQ(left[i], pcmFloat(i - 1000, 0, bits)) << i;
      ASSERT_EQ(right[i], pcmFloat(i - 1000, 1, bits)) << i;
    }
    EXPECT_EQ(looping.getInformation().playPosition, 200);

    AudioFileHandle once;
    // Looping is on unless switched off; here it is switched off before the file is opened.
    once.setLoop(false);
    ASSERT_TRUE(once.open(path(name), true));
    EXPECT_EQ(once.readFrames(left.data(), right.data(), 900), 900);
    // Only 1000 - 900 = 100 frames are left, and they go to the start of the buffer, so index 99
    // holds the file's frame 999. The read after that gives 0.
    EXPECT_EQ(once.readFrames(left.data(), right.data(), 300), 100);
    EXPECT_EQ(left[99], pcmFloat(999, 0, bits));
    EXPECT_EQ(once.readFrames(left.data(), right.data(), 300), 0);
  }
}

TEST(AudioFileHandle, ArchiveEntryReadsLikeTheDiskFile) {
  AudioFileHandle disk, entry;
  ASSERT_TRUE(disk.open(path("w24_st.wav"), true));
  // The same bytes are served from memory under an entry name, so any difference from the disk
  // file comes from the way they are read.
  ASSERT_TRUE(entry.openWithFile(
      sample_test_kit::memoryFile("Samples/x.wav", sample_test_kit::readBytes(path("w24_st.wav")))));
  ASSERT_TRUE(entry.checkFormat());
  std::unique_ptr<float[]> l1, r1, l2, r2;
  ASSERT_EQ(disk.readAll(l1, r1), kFrames);
  ASSERT_EQ(entry.readAll(l2, r2), kFrames);
  EXPECT_EQ(std::vector<float>(l1.get(), l1.get() + kFrames), std::vector<float>(l2.get(), l2.get() + kFrames));
  EXPECT_EQ(std::vector<float>(r1.get(), r1.get() + kFrames), std::vector<float>(r2.get(), r2.get() + kFrames));
  // An entry of another kind is not opened through a wrapper.
  EXPECT_FALSE(entry.openWithFile(sample_test_kit::memoryFile("Samples/x.flac", "fLaC")));
}

TEST(AudioFileHandle, OggFromDiskDecodesCloseToItsSourceAndLoops) {
  AudioFileHandle h;
  ASSERT_TRUE(h.open(path("tone_st.ogg"), true));
  ASSERT_TRUE(h.checkFormat());
  EXPECT_TRUE(h.isOgg());
  ASSERT_EQ(h.getFrameCount(), kOggFrames);
  std::vector<float> left(kOggFrames + 500), right(kOggFrames + 500);
  // One call asks for 500 frames more than the stream holds, so the wrap to the start happens
  // inside it.
  ASSERT_EQ(h.readFrames(left.data(), right.data(), kOggFrames + 500), kOggFrames + 500);
  double error = 0;
  for (int i = 0; i < kOggFrames; ++i)
    error = std::max({error, std::fabs(left[i] - tone(i, 0)), std::fabs(right[i] - tone(i, 1))});
  // Vorbis is lossy, so the largest error over both channels is bounded instead of compared
  // exactly.
  EXPECT_LT(error, 0.02);
  // The wrapped frames are compared exactly, since decoding the same start again must give the
  // same floats.
  for (int i = 0; i < 500; ++i) ASSERT_EQ(left[kOggFrames + i], left[i]) << i;
}

TEST(AudioFileHandle, SamplePlayerLoadsDiskFilesThroughTheRegisteredReader) {
  registerSamplerModules();
  mtk::Root root;
  SamplePlayer player{64, "Sample player", 44100.0, true, &root};
  // A load takes three steps in this order: the name is set, a block is processed, and the timer
  // call follows. Lengths are checked only after all three.
  auto load = [&](const std::string& name) {
    static_cast<FilenameParam*>(player.findParam("Load File"))->setFileName(name);
    player.processBlock(128);
    player.onTimer();
  };
  load(path("w16_mo.wav"));
  EXPECT_EQ(player.getLength(), static_cast<size_t>(kFrames));
  load(path("no_such_file.wav"));  // refused: the loaded sample stays
  EXPECT_EQ(player.getLength(), static_cast<size_t>(kFrames));
}

// Float frames of NaN or an infinity, on either side, are refused as the samplers refuse
// them: the loaded sample stays. The same file with finite frames loads.
TEST(AudioFileHandle, SamplePlayerRefusesFloatWavesThatAreNotFinite) {
  registerSamplerModules();
  mtk::Root root;
  SamplePlayer player{64, "Sample player", 44100.0, true, &root};
  auto load = [&](const std::string& name) {
    static_cast<FilenameParam*>(player.findParam("Load File"))->setFileName(name);
    player.processBlock(128);
    player.onTimer();
  };
  const std::string dir = stk::scratch("sample_player");
  struct Case {
    const char* what;
    float value;
    bool right;  // the value sits in the right channel
  };
  const float kInf = std::numeric_limits<float>::infinity();
  const Case kCases[] = {{"NaN left", std::nanf(""), false},
                         {"infinity right", kInf, true},
                         {"minus infinity left", -kInf, false},
                         {"NaN right", -std::nanf(""), true}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    // Each case starts from the 1000 frame file again, because the previous case left 441 frames
    // loaded. The two lengths differ, so the length alone tells a refusal from a load.
    load(path("w16_mo.wav"));
    ASSERT_EQ(player.getLength(), static_cast<size_t>(kFrames));
    std::vector<float> left(441, 0.25f), right(441, -0.25f);
    (c.right ? right : left)[300] = c.value;
    const std::string poisoned = dir + "/poisoned.wav";
    stk::writeWav(poisoned, left, right);
    load(poisoned);
    EXPECT_EQ(player.getLength(), static_cast<size_t>(kFrames));
    (c.right ? right : left)[300] = 0.5f;
    // Only the one bad frame has changed, and the path is the same, so a load now shows that the
    // value caused the refusal and that the refused name can be tried again.
    stk::writeWav(poisoned, left, right);
    load(poisoned);
    EXPECT_EQ(player.getLength(), 441u);
  }
}

}  // namespace audio_file_handle_test
