/*
 * Loads samples from fixture files and checks the frames they hand out, either against signals
 * computed from the frame number or against a whole decode of the same file. Most reads go through
 * readAll, which steps through a sample as a voice does and collects floats whatever the storage
 * format. Samples decoded on demand first need a pool with buffers of at least onDemandFrames()
 * frames, then a user added before reading and released afterwards. The remaining tests cover
 * balance, frames that stay put, files that do not load and damaged data.
 */
#include "samplers/Sample.h"
#include "engine/Platform.h"
#include "samplers/FlacDecoder.h"
#include "samplers/tests/SampleTestKit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace sample_test {

using sample_fixtures::path;
using namespace sample_signals;

// Holds floats even where the sample keeps 16-bit values, so that sounds stored in different
// formats can be compared directly.
struct Frames {
  std::vector<float> left, right;
};

// Everything a sample hands out, read as a voice reads: count frames a call, moving on
// by advance frames.
Frames readAll(Sample& s, int count, int advance) {
  Frames out;
  SampleFrames f;
  // Copies out of f before the next getFrames call fills it again.
  auto append = [&out, &f](int from, int to) {
    for (int i = from; i < to; ++i) {
      out.left.push_back(f.leftAt(i));
      out.right.push_back(f.rightAt(i));
    }
  };
  // The position moves by advance, not by what was returned, so reads overlap when count is
  // larger. With 129 and 128, frame 128 is read at the end of the first call and again at the
  // start of the second, but kept once.
  for (int position = 0;; position += advance) {
    const int n = s.getFrames(position, f, count);
    if (n <= 0) break;
    const int take = std::min(n, advance);
    // Holds while count is at least advance: each full read then adds exactly advance frames, and
    // the collected size stays equal to the position.
    if (static_cast<int>(out.left.size()) != position) ADD_FAILURE() << "gap at " << position;
    append(0, take);
    // A short read is the end of the sound, so the frames beyond advance are kept too. With steps
    // of 300 and 297, a last read of 299 adds 297 and then 2. Going on after that would read those
    // two again.
    if (n < count) {
      append(take, n);
      break;
    }
  }
  return out;
}

TEST(FlacSample, SixteenAndTwentyFourBitTwinsDecodeToTheSameFloats) {
  FlacSample s16(true, path("f16_st.flac"), 0, 0, 127, true, 0);
  FlacSample s24(true, path("f24_st.flac"), 0, 0, 127, true, 0);
  FlacSample s8(true, path("f8_st.flac"), 0, 0, 127, true, 0);
  for (FlacSample* s : {&s16, &s24, &s8}) {
    ASSERT_TRUE(s->hasData());
    EXPECT_TRUE(s->isDecodedWhole());
    EXPECT_EQ(s->getFrameCount(), kFlacFrames);
    EXPECT_EQ(s->getSampleRate(), kRate);
    EXPECT_EQ(s->getData()->getChannels(), 2);
    // Once decoded whole, the sample no longer holds the compressed bytes.
    EXPECT_EQ(s->getData()->getCompressedSize(), 0u);
  }
  // 16-bit (and 8-bit) frames are held as 16-bit values, 24-bit ones as floats.
  EXPECT_NE(s16.getWhole()->left16, nullptr);
  EXPECT_NE(s16.getWhole()->right16, nullptr);
  EXPECT_NE(s8.getWhole()->left16, nullptr);
  EXPECT_EQ(s24.getWhole()->left16, nullptr);
  EXPECT_NE(s24.getWhole()->left, nullptr);
  const Frames a = readAll(s16, 4096, 4096), b = readAll(s24, 4096, 4096), c = readAll(s8, 4096, 4096);
  ASSERT_EQ(a.left.size(), static_cast<std::size_t>(kFlacFrames));
  ASSERT_EQ(b.left.size(), a.left.size());
  ASSERT_EQ(c.left.size(), a.left.size());
  for (int i = 0; i < kFlacFrames; ++i) {
    // Exact comparison works because dividing by a power of two loses nothing in a float: 2^15 for
    // 16 bits, 2^23 for 24 and 2^7 for 8. The 8-bit file holds the top 8 bits of the 24-bit
    // signal, hence the shift by 16.
    ASSERT_EQ(a.left[i], flac16(i, 0) / 32768.0f) << i;
    ASSERT_EQ(b.right[i], flac24(i, 1) / 8388608.0f) << i;
    ASSERT_EQ(c.left[i], (flac24(i, 0) >> 16) / 128.0f) << i;
    // The 16-bit twin lacks the low 8 bits of the 24-bit one, so the two may differ by up to one
    // 16-bit step.
    ASSERT_LE(std::fabs(a.left[i] - b.left[i]), 1.0f / 32768.0f) << i;
    ASSERT_LE(std::fabs(a.right[i] - b.right[i]), 1.0f / 32768.0f) << i;
  }
}

TEST(FlacSample, MonoGivesEqualChannelsAndAStreamWithoutTotalDecodesAtLoad) {
  FlacSample mono(true, path("f16_mo.flac"), 0, 0, 127, true, 0);
  const Frames m = readAll(mono, 1000, 1000);
  ASSERT_EQ(m.left.size(), static_cast<std::size_t>(kFlacFrames));
  EXPECT_EQ(m.left, m.right);
  EXPECT_EQ(m.left[5], flac16(5, 0) / 32768.0f);
  // Held once, as 16-bit values: both sides hand out the same frames.
  ASSERT_NE(mono.getWhole(), nullptr);
  EXPECT_NE(mono.getWhole()->left16, nullptr);
  EXPECT_EQ(mono.getWhole()->right16, nullptr);
  EXPECT_EQ(mono.getWhole()->left, nullptr);
  SampleFrames f;
  ASSERT_EQ(mono.getFrames(0, f, 4), 4);
  EXPECT_TRUE(f.isShort());
  // Equal pointers, not just equal values: a mono sound has one array, and both channels point
  // into it.
  EXPECT_EQ(f.left16, f.right16);
  // A balance makes the sides differ: two arrays, the left one turned down.
  FlacSample balanced(true, path("f16_mo.flac"), 0, 0, 127, true, 0.5f);
  ASSERT_NE(balanced.getWhole(), nullptr);
  EXPECT_NE(balanced.getWhole()->right, nullptr);
  const Frames b = readAll(balanced, 1000, 1000);
  ASSERT_EQ(b.right, m.right);
  // A balance of 0.5 is shaped to 0.75, which leaves the left side 1 - 0.75 = 0.25 of its level
  // and the right side as it was.
  for (int i = 0; i < kFlacFrames; i += 41) ASSERT_EQ(b.left[i], m.left[i] * 0.25f) << i;

  // Decoding on demand is asked for here, but a stream that does not tell its length is decoded
  // whole anyway, and its frame count comes out right.
  FlacSample noTotal(true, path("f16_nototal.flac"), 0, 0, 127, false, 0);
  EXPECT_TRUE(noTotal.isDecodedWhole());
  EXPECT_EQ(noTotal.getFrameCount(), kFlacFrames);
  EXPECT_EQ(readAll(noTotal, 4096, 4096).left[kFlacFrames - 1], flac16(kFlacFrames - 1, 0) / 32768.0f);
}

// A whole decode at load reads each frame of the stream once: no frame decoded into
// nothing to size the decoder, no seek to check the told length.
TEST(FlacSample, AWholeDecodeDecodesEachFrameOnce) {
  const struct {
    const char* name;
    float balance;
  } cases[] = {{"f16_st.flac", 0.0f}, {"f24_st.flac", 0.0f}, {"f8_st.flac", 0.0f},
               {"f16_mo.flac", 0.0f}, {"f16_mo.flac", 0.5f}, {"f16_st.flac", -0.25f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " balance " + std::to_string(c.balance));
    // The counter belongs to the whole process, so the test takes the difference around one
    // construction. Exactly kFlacFrames means that neither an extra probe nor a second pass
    // decoded anything, with or without a balance.
    const std::int64_t before = MyFlacDecoder::getFramesDecodedInProcess();
    FlacSample s(true, path(c.name), 0, 0, 127, true, c.balance);
    EXPECT_EQ(MyFlacDecoder::getFramesDecodedInProcess() - before, kFlacFrames);
    ASSERT_TRUE(s.isDecodedWhole());
    EXPECT_EQ(s.getFrameCount(), kFlacFrames);
  }
}

// A voice pitched up asks for more than it moves on; a slow one for little.
const int kVoiceSteps[][2] = {{129, 128}, {300, 297}, {9000, 8990}, {2, 1}};

// Voice after voice through one pool buffer: every read matches the whole decode. A
// parked buffer is taken back (as the idle call does) after every other voice, so the
// next voice either goes on from the parked frames or decodes from the rewound start.
void expectOnDemandMatches(OnDemandSample& lazy, const Frames& expected) {
  ASSERT_FALSE(lazy.isDecodedWhole());
  DecodeBufferPool pool;
  // With a single buffer, a voice that failed to give it back or leave it parked would make the
  // next voice miss, which the count of misses at the end would show.
  pool.reserve(1, lazy.onDemandFrames());
  lazy.setBufferPool(&pool);
  int round = 0;
  for (const auto& step : kVoiceSteps) {
    SCOPED_TRACE(step[0]);
    lazy.addUser();
    const Frames got = readAll(lazy, step[0], step[1]);
    EXPECT_EQ(got.left, expected.left);
    EXPECT_EQ(got.right, expected.right);
    lazy.releaseUser();
    if (++round % 2 == 0) lazy.reclaimParked();
    // After each voice the only buffer is either still parked with the sample or back in the pool.
    // After rounds 2 and 4 reclaimParked has run, so it must be back.
    EXPECT_EQ(pool.getAvailable(), lazy.isParked() ? 0 : 1);
  }
  lazy.reclaimParked();
  EXPECT_EQ(pool.getAvailable(), 1);
  EXPECT_EQ(pool.getMisses(), 0u);
  // The pool is local while the sample belongs to the caller, so the sample must let go of it
  // before this function returns.
  lazy.setBufferPool(nullptr);
}

TEST(FlacSample, OnDemandGivesTheFramesOfTheWholeDecode) {
  // Both samples open the same file and differ only in the flag for decoding now, so the whole
  // decode serves as the reference.
  FlacSample whole(true, path("f16_st.flac"), 0, 0, 127, true, 0);
  const Frames expected = readAll(whole, 4096, 4096);
  FlacSample lazy(true, path("f16_st.flac"), 0, 0, 127, false, 0);
  expectOnDemandMatches(lazy, expected);
}

TEST(OggSample, WholeAndOnDemandAgreeAndStayCloseToTheSource) {
  for (const char* name : {"tone_st.ogg", "tone_mo.ogg"}) {
    SCOPED_TRACE(name);
    OggSample whole(true, path(name), 0, 0, 127, true);
    ASSERT_TRUE(whole.hasData());
    EXPECT_EQ(whole.getFrameCount(), kOggFrames);
    const Frames expected = readAll(whole, 4096, 4096);
    ASSERT_EQ(expected.left.size(), static_cast<std::size_t>(kOggFrames));
    const bool mono = std::string(name) == "tone_mo.ogg";
    double error = 0;
    // Vorbis is lossy, so the source tone is matched within 0.02 and not exactly. For the mono
    // file the right side is compared with channel 0, since both sides carry the same signal.
    for (int i = 0; i < kOggFrames; ++i)
      error = std::max({error, std::fabs(expected.left[i] - tone(i, 0)),
                        std::fabs(expected.right[i] - tone(i, mono ? 0 : 1))});
    EXPECT_LT(error, 0.02);
    if (mono) {
      EXPECT_EQ(expected.left, expected.right);
    }

    OggSample lazy(true, path(name), 0, 0, 127);
    ASSERT_TRUE(lazy.hasData());
    EXPECT_EQ(lazy.getFrameCount(), kOggFrames);  // stream information read at creation
    // Here the match must be exact: the reference is the whole decode and not the source, and the
    // sizes of the reads must not change the decoded frames.
    expectOnDemandMatches(lazy, expected);
  }
}

// Two users read one sample with a pool of two buffers, so the number still available shows how
// many the sample took.
TEST(OnDemandSample, VoicesShareBuffersAndTheLastOneGivesThemBack) {
  FlacSample s(true, path("f16_st.flac"), 0, 0, 127, false, 0);
  DecodeBufferPool pool;
  pool.reserve(2, s.onDemandFrames());
  s.setBufferPool(&pool);
  SampleFrames f1, f2;
  EXPECT_EQ(s.getFrames(100, f1, 10), 0);  // nothing decoded and not at the start
  s.addUser();
  s.addUser();
  ASSERT_EQ(s.getFrames(0, f1, 200), 200);
  ASSERT_EQ(s.getFrames(0, f2, 200), 200);
  // Both voices see the same memory: the second read is served from the frames the first one
  // decoded, and one buffer stays free.
  EXPECT_EQ(f1.left, f2.left);
  EXPECT_EQ(pool.getAvailable(), 1);
  // Never more than what was decoded: one FLAC frame (4096) covers the first call.
  EXPECT_EQ(s.getDecoded(), 4096);
  // Jumping close to the end makes the sample decode everything in between. Just 10 of the 50
  // frames asked for remain, and a read at the end itself gives 0.
  EXPECT_EQ(s.getFrames(kFlacFrames - 10, f1, 50), 10);
  EXPECT_EQ(s.getFrames(kFlacFrames, f1, 50), 0);
  // One user is left, so the buffer must stay with the sample. It goes back with the second
  // release, which also resets the decoded count.
  s.releaseUser();
  EXPECT_EQ(pool.getAvailable(), 1);
  s.releaseUser();
  EXPECT_EQ(pool.getAvailable(), 2);
  EXPECT_EQ(s.getDecoded(), 0);
  // A new voice after the buffer was given back must start from frame 0 again, so the stream has
  // to be rewound as well.
  s.addUser();
  ASSERT_EQ(s.getFrames(0, f1, 3), 3);
  EXPECT_EQ(f1.leftAt(2), flac16(2, 0) / 32768.0f);
  s.releaseUser();
}

TEST(OnDemandSample, AnEmptyPoolGivesSilenceAndCountsIt) {
  OggSample s(true, path("tone_st.ogg"), 0, 0, 127);
  DecodeBufferPool pool;
  // A buffer that is too small counts as none: the read returns 0 frames and the pool records a
  // miss, rather than the sample decoding into too little room.
  pool.reserve(1, s.onDemandFrames() - 1);  // one frame short
  s.setBufferPool(&pool);
  SampleFrames f;
  s.addUser();
  EXPECT_EQ(s.getFrames(0, f, 128), 0);
  EXPECT_EQ(pool.getMisses(), 1u);
  s.releaseUser();
  // With no pool set at all, the read also returns 0 frames.
  OggSample noPool(true, path("tone_st.ogg"), 0, 0, 127);
  EXPECT_EQ(noPool.getFrames(0, f, 128), 0);
}

TEST(Sample, BalanceIsShapedAndAppliedFromTheUnbalancedFrames) {
  Sample s(path("w16_st.wav"), 0, 0, 127, true);
  ASSERT_TRUE(s.hasData());
  const struct {
    float balance, stored, leftGain, rightGain;
  } cases[] = {{-1.0f, -1.0f, 1.0f, 0.0f}, {1.0f, 1.0f, 0.0f, 1.0f}, {0.5f, 0.75f, 0.25f, 1.0f},
               {-0.5f, -0.75f, 1.0f, 0.25f}, {0.0f, 0.0f, 1.0f, 1.0f}};
  // All the balances go through one sample in turn. The first, -1, silences the right side; if the
  // next were applied to those frames instead of the unbalanced ones, the right side would stay
  // silent at +1.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.balance);
    s.setBalance(c.balance);
    EXPECT_FLOAT_EQ(s.getBalance(), c.stored);
    const Frames f = readAll(s, 256, 256);
    ASSERT_EQ(f.left.size(), static_cast<std::size_t>(kFrames));
    for (int i = 0; i < kFrames; i += 37) {
      ASSERT_FLOAT_EQ(f.left[i], pcmFloat(i, 0, 16) * c.leftGain) << i;
      ASSERT_FLOAT_EQ(f.right[i], pcmFloat(i, 1, 16) * c.rightGain) << i;
    }
  }
  // A FLAC sample takes its balance in the constructor and shapes it the same way: 0.5 gives the
  // left side 0.25 of its level.
  FlacSample flac(true, path("f16_st.flac"), 0, 0, 127, true, 0.5f);
  SampleFrames f;
  ASSERT_EQ(flac.getFrames(0, f, 4), 4);
  EXPECT_FLOAT_EQ(f.leftAt(3), flac16(3, 0) / 32768.0f * 0.25f);
  EXPECT_FLOAT_EQ(f.rightAt(3), flac16(3, 1) / 32768.0f);
}

TEST(Sample, RawSampleHandsOutWhatRemainsAtItsEnd) {
  Sample s(path("a24_mo.aif"), -6.0f, 10, 90, true);
  // -6 dB is 10^(-6/20) = 0.501187. With no volume set yet, the gain equals this base gain.
  EXPECT_NEAR(s.getBaseGain(), 0.501187f, 1e-5f);
  EXPECT_EQ(s.getGain(), s.getBaseGain());
  EXPECT_EQ(s.velocityTable[64], 0.5f);
  EXPECT_EQ(s.getLowVelocity(), 10);
  EXPECT_EQ(s.getHighVelocity(), 90);
  SampleFrames f;
  // 128 frames are asked for with 5 left, so 5 come back, and index 4 is the last frame of the
  // file. The file is mono, so both sides are equal there.
  ASSERT_EQ(s.getFrames(kFrames - 5, f, 128), 5);
  EXPECT_EQ(f.leftAt(4), pcmFloat(kFrames - 1, 0, 24));
  EXPECT_EQ(f.leftAt(4), f.rightAt(4));
  EXPECT_EQ(s.getFrames(kFrames, f, 128), 0);
}

// Frames that stay put, as a voice takes them without asking: the same pointers and counts
// getFrames hands out, at the start, inside, at the end and past it; none for frames
// decoded on demand.
TEST(Sample, FixedFramesAreWhatGetFramesHandsOut) {
  // The list covers a raw file, 16-bit frames in one and in two arrays, and float frames, so both
  // branches of the pointer checks below are used.
  std::vector<std::unique_ptr<Sample>> samples;
  samples.push_back(std::make_unique<Sample>(path("a24_mo.aif"), 0.0f, 0, 127, true));
  samples.push_back(std::make_unique<FlacSample>(true, path("f16_st.flac"), 0.0f, 0, 127, true, 0.0f));
  samples.push_back(std::make_unique<FlacSample>(true, path("f16_mo.flac"), 0.0f, 0, 127, true, 0.0f));
  samples.push_back(std::make_unique<FlacSample>(true, path("f16_mo.flac"), 0.0f, 0, 127, true, 0.5f));
  samples.push_back(std::make_unique<FlacSample>(true, path("f24_st.flac"), 0.0f, 0, 127, true, 0.0f));
  for (const auto& s : samples) {
    SCOPED_TRACE(s->getName());
    SampleFrames fixed;
    const int count = s->getFixedFrames(fixed);
    ASSERT_GT(count, 0);
    // With 130 frames asked for, position count - 129 is the first to come up one short. At count
    // nothing remains, and at count + 7 the remainder is negative and the expected number is
    // clamped to 0.
    for (const int position : {0, 1, count - 129, count - 1, count, count + 7}) {
      SCOPED_TRACE(position);
      SampleFrames got;
      const int n = s->getFrames(position, got, 130);
      ASSERT_EQ(n, std::max(0, std::min(130, count - position)));
      if (n == 0) continue;
      // A sample hands out either 16-bit or float pointers, and the other kind must be null, as a
      // reader picks its format by that.
      if (fixed.isShort()) {
        EXPECT_EQ(got.left16, fixed.left16 + position);
        EXPECT_EQ(got.right16, fixed.right16 + position);
        EXPECT_EQ(got.left, nullptr);
      } else {
        EXPECT_EQ(got.left, fixed.left + position);
        EXPECT_EQ(got.right, fixed.right + position);
        EXPECT_EQ(got.left16, nullptr);
      }
    }
  }
  FlacSample lazy(true, path("f16_st.flac"), 0.0f, 0, 127, false, 0.0f);
  SampleFrames none;
  EXPECT_EQ(lazy.getFixedFrames(none), -1);
}

// The hook is a plain function without state of its own, so the texts are collected in a variable
// outside it, which the test must clear first.
std::vector<std::string> boxes;
int recordBox(const char* text, const char* caption, unsigned) {
  boxes.push_back(std::string(caption) + "|" + text);
  return 1;
}

TEST(Sample, FilesThatDoNotLoadLeaveNoData) {
  boxes.clear();
  const auto previous = platform::setMessageBoxHook(recordBox);
  Sample missing("no_such_sample.wav", 0, 0, 127, true);
  FlacSample missingFlac(true, "no_such_sample.flac", 0, 0, 127, true, 0);
  Sample refused(path("w12_st.wav"), 0, 0, 127, true);
  OggSample threeChannels(true, path("tone_3ch.ogg"), 0, 0, 127);
  // The hook is put back before the first check, so a failed ASSERT cannot leave it installed for
  // later tests.
  platform::setMessageBoxHook(previous);
  EXPECT_FALSE(missing.hasData());
  EXPECT_FALSE(missingFlac.hasData());
  EXPECT_FALSE(refused.hasData());
  EXPECT_FALSE(threeChannels.hasData());
  // Four samples fail to load but just two boxes appear, and the first names the missing WAV file.
  // All four simply end up without data, which callers must test with hasData().
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0], "Sample Error|Data Error - could not load sample file\nno_such_sample.wav");
  SampleFrames f;
  EXPECT_EQ(missing.getFrames(0, f, 10), 0);
  EXPECT_EQ(threeChannels.getFrames(0, f, 10), 0);
}

TEST(SampleData, DamagedCompressedBytesDecodeToNothingWithoutFault) {
  std::string flac = sample_test_kit::readBytes(path("f16_st.flac"));
  // Flips bits in every 97th byte from 200 on. The start of the file stays intact, so damage is
  // met while decoding and not merely at the first header bytes. Being refused outright is an
  // accepted result too.
  for (std::size_t i = 200; i < flac.size(); i += 97) flac[i] = static_cast<char>(flac[i] ^ 0x5a);
  SampleData data("x.flac", sample_test_kit::memoryFile("x.flac", flac));
  if (data.makeFlacReady()) {
    std::vector<float> l(data.getFrames() + 1), r(data.getFrames() + 1);
    int total = 0;
    // Each call gets the room that is left, so the decoder must not write past the stream's told
    // length however the damaged frames come out.
    for (int n; (n = data.decodeFlacFrame(l.data() + total, r.data() + total, data.getFrames() - total)) > 0;)
      total += n;
    EXPECT_LE(total, data.getFrames());
  }
  std::string ogg = sample_test_kit::readBytes(path("tone_st.ogg"));
  for (std::size_t i = 4000; i < ogg.size(); i += 301) ogg[i] = static_cast<char>(ogg[i] ^ 0x5a);
  SampleData oggData("x.ogg", sample_test_kit::memoryFile("x.ogg", ogg));
  if (oggData.openOgg()) {
    // The room here is the told length plus 1100 frames, and the loop passes the size of the
    // vectors, so damaged packets may decode to more than the stream tells but never beyond the
    // arrays.
    std::vector<float> l(oggData.getFrames() + 1100), r(oggData.getFrames() + 1100);
    int total = 0;
    for (int n; (n = oggData.decodeOggChunk(l.data() + total, r.data() + total,
                                            static_cast<int>(l.size()) - total)) > 0;)
      total += n;
    EXPECT_LE(total, static_cast<int>(l.size()));
  }
}

}  // namespace sample_test
