// The sampler voice: exact copies and interpolation, start delays, velocity sensitivity,
// the envelope, releases, and the voice pool's taking over of voices.
#include "samplers/PlayingNote.h"
#include "samplers/Sample.h"
#include "samplers/SampleLibrary.h"
#include "samplers/tests/SamplerTestKit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace playing_note_test {

constexpr int kFrames = 1000;

class Voice : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = stk::scratch("voice");
    ramp = dir + "/ramp.wav";
    stk::writeWav(ramp, stk::rampChannel(kFrames, 0), stk::rampChannel(kFrames, 1));
    ASSERT_TRUE(library.addSample(true, false, -1, 0, 0, 36, ramp, false, 0, 0, 0, 127, false, 0,
                                  true));
    weight = library.lookup(0, 36)->getSample(0)->velocityTable[127];
  }

  // Renders n frames in blocks of 128 into left/right; returns the last render's result.
  int renderInto(PlayingNote& v, int n, float rate, std::vector<float>& left,
                 std::vector<float>& right) {
    left.assign(static_cast<size_t>(n), 0.0f);
    right.assign(static_cast<size_t>(n), 0.0f);
    int result = 0;
    for (int at = 0; at < n; at += 128) {
      const int block = std::min(128, n - at);
      result = v.render(block, rate, &left[static_cast<size_t>(at)], &right[static_cast<size_t>(at)],
                        nullptr, nullptr);
    }
    return result;
  }

  std::string dir, ramp;
  SampleLibrary library{"test"};
  float weight = 0.0f;
};

TEST_F(Voice, CopiesFramesExactlyAtStepOne) {
  PlayingNote v(&library, 1, 36, 127, 0, 1.0f, 0, 0, 0.0f, 0.0f, 0);
  ASSERT_TRUE(v.hasSample());
  ASSERT_EQ(v.getLayerCount(), 1);
  EXPECT_FLOAT_EQ(v.getLayerWeight(0), weight);
  std::vector<float> l, r;
  renderInto(v, 384, 44100.0f, l, r);
  for (int i = 0; i < 384; ++i) {
    ASSERT_EQ(l[static_cast<size_t>(i)], stk::ramp(i, 0) * weight) << i;
    ASSERT_EQ(r[static_cast<size_t>(i)], stk::ramp(i, 1) * weight) << i;
  }
}

TEST_F(Voice, InterpolatesAt48000Hz) {
  PlayingNote v(&library, 1, 36, 127, 0, 1.0f, 0, 0, 0.0f, 0.0f, 0);
  std::vector<float> l, r;
  renderInto(v, 384, 48000.0f, l, r);
  const float step = 44100.0f / 48000.0f;
  EXPECT_FLOAT_EQ(step, 0.91875f);
  float pos = 0.0f;  // the voice steps in floats
  for (int i = 0; i < 384; ++i, pos += step) {
    const int k = static_cast<int>(pos);
    const double frac = pos - k;
    for (int c = 0; c < 2; ++c) {
      const double want = (stk::ramp(k, c) * (1 - frac) + stk::ramp(k + 1, c) * frac) * weight;
      ASSERT_NEAR((c ? r : l)[static_cast<size_t>(i)], want, 2e-4) << i;
    }
  }
}

TEST_F(Voice, EndsWhenTheSampleRunsOutWithoutReadingPastIt) {
  PlayingNote v(&library, 1, 36, 127, 0, 1.0f, 0, 0, 0.0f, 0.0f, 0);
  std::vector<float> l, r;
  renderInto(v, 1152, 48000.0f, l, r);
  EXPECT_EQ(v.getState(), PlayingNote::kFinished);
  // The last frame read is 998, interpolated with 999.
  int lastOut = 0;
  float pos = 0.0f;
  for (int i = 0; static_cast<int>(pos) <= kFrames - 2; ++i, pos += 44100.0f / 48000.0f) lastOut = i;
  EXPECT_NE(l[static_cast<size_t>(lastOut)], 0.0f);
  for (size_t i = static_cast<size_t>(lastOut) + 1; i < l.size(); ++i) ASSERT_EQ(l[i], 0.0f) << i;
}

TEST_F(Voice, StartDelayBeyondTheBlockWaitsForTheNext) {
  PlayingNote v(&library, 1, 36, 127, 200, 1.0f, 0, 0, 0.0f, 0.0f, 0);
  std::vector<float> l(128, 0.0f), r(128, 0.0f);
  EXPECT_EQ(v.render(128, 44100.0f, l.data(), r.data(), nullptr, nullptr), 128);
  EXPECT_FALSE(v.hasStarted());
  EXPECT_EQ(v.getStartDelay(), 72);
  for (float x : l) ASSERT_EQ(x, 0.0f);
  EXPECT_EQ(v.render(128, 44100.0f, l.data(), r.data(), nullptr, nullptr), 0);
  EXPECT_TRUE(v.hasStarted());
  EXPECT_EQ(l[71], 0.0f);
  EXPECT_EQ(l[72], stk::ramp(0, 0) * weight);
  EXPECT_EQ(r[73], stk::ramp(1, 1) * weight);
}

TEST_F(Voice, ReleaseFallsLinearlyAfterItsDelay) {
  PlayingNote v(&library, 1, 36, 127, 0, 1.0f, 0, 0, 0.0f, 0.0f, 0);
  ASSERT_EQ(v.getFramesPerMs(), 44);
  v.release(10);
  EXPECT_EQ(v.getState(), PlayingNote::kReleasing);
  EXPECT_EQ(v.getFadeFrames(), 440);
  std::vector<float> l(128), r(128);
  // The delay runs out on frame 10; from there 440 frames take the gain to 0.
  EXPECT_EQ(v.render(128, 44100.0f, l.data(), r.data(), nullptr, nullptr), 0);
  EXPECT_NEAR(v.getGain(), 1.0 - 119.0 / 440.0, 1e-4);
  EXPECT_EQ(v.render(128, 44100.0f, l.data(), r.data(), nullptr, nullptr), 0);
  EXPECT_EQ(v.render(128, 44100.0f, l.data(), r.data(), nullptr, nullptr), 0);
  EXPECT_EQ(v.render(128, 44100.0f, l.data(), r.data(), nullptr, nullptr), 128 - (449 - 384));
  EXPECT_EQ(v.getState(), PlayingNote::kFinished);
  EXPECT_NEAR(v.getGain(), 0.0f, 1e-4);
}

TEST_F(Voice, ReleaseOfZeroEndsAtOnce) {
  PlayingNote v(&library, 1, 36, 127, 0, 1.0f, 0, 0, 0.0f, 0.0f, 0);
  v.release(0);
  std::vector<float> l(128), r(128);
  EXPECT_EQ(v.render(128, 44100.0f, l.data(), r.data(), nullptr, nullptr), 127);
  EXPECT_EQ(v.getState(), PlayingNote::kFinished);
  EXPECT_TRUE(std::isfinite(v.getGain()));
}

TEST_F(Voice, SensitivityMovesVelocityAndGainWithMoreThanTwoLayers) {
  for (int lo : {0, 43, 86}) {
    ASSERT_TRUE(library.addSample(true, false, -1, 0, 0, 38, ramp, false, 0, 0, lo, lo + 41, false,
                                  0, true));
  }
  struct Case {
    int velocity;
    float sensitivity;
    int index;
    float gain;
  };
  const Case cases[] = {
      {0, 1.0f, 100, 0.354813f},
      {64, 0.5f, static_cast<int>(50.0f + 78.0f * 0.5f), 1.0f - 0.3225935f},
      {64, -1.0f, static_cast<int>(0.5f * 30.0f), 2.818383f},
      {64, 0.0f, 64, 1.0f},
  };
  for (const Case& c : cases) {
    PlayingNote v(&library, 1, 38, c.velocity, 0, 1.0f, 0, 0, c.sensitivity, 0.0f, 0);
    SCOPED_TRACE(c.sensitivity);
    EXPECT_EQ(v.getVelocity(), c.index);
    EXPECT_NEAR(v.getGain(), c.gain, 1e-6);
  }
  // Two layers or fewer: the velocity stays.
  PlayingNote plain(&library, 1, 36, 0, 0, 1.0f, 0, 0, 1.0f, 0.0f, 0);
  EXPECT_EQ(plain.getVelocity(), 0);
  EXPECT_EQ(plain.getGain(), 1.0f);
}

TEST_F(Voice, EnvelopeDecaysOrSwellsOncePerMillisecond) {
  library.setEnvelopeShape(0.0f);
  PlayingNote decaying(&library, 1, 36, 127, 0, 1.0f, 0, 0, 0.0f, 0.0f, 0);
  const float c = std::exp(0.5f / 35.0f) - 1.0f;
  EXPECT_NEAR(decaying.getEnvelopeCoefficient(), 0.0144, 1e-4);
  EXPECT_EQ(decaying.getEnvelopeTarget(), 0.0f);
  std::vector<float> l(88), r(88);
  decaying.render(88, 44100.0f, l.data(), r.data(), nullptr, nullptr);
  EXPECT_NEAR(decaying.getGain(), (1 - c) * (1 - c), 1e-6);

  library.setEnvelopeShape(1.0f);
  PlayingNote swelling(&library, 1, 36, 127, 0, 1.0f, 0, 0, 0.0f, 0.0f, 0);
  EXPECT_NEAR(swelling.getEnvelopeCoefficient(), c * 0.05f, 1e-7);
  EXPECT_EQ(swelling.getEnvelopeTarget(), 8.0f);

  library.setEnvelopeShape(0.5f);
  PlayingNote steady(&library, 1, 36, 127, 0, 1.0f, 0, 0, 0.0f, 0.0f, 0);
  steady.render(88, 44100.0f, l.data(), r.data(), nullptr, nullptr);
  EXPECT_EQ(steady.getGain(), 1.0f);
}

TEST_F(Voice, AmbienceLayersGoToTheirOwnPairOrIntoTheDryOne) {
  const std::string wet = stk::constantWav(dir, "wet.wav", 0.25f, 0.25f, kFrames);
  ASSERT_TRUE(library.addSample(true, true, -1, 0, 0, 36, wet, false, 0, 0, 0, 127, false, 0, true));
  std::vector<float> dl(128, 0), dr(128, 0), al(128, 0), ar(128, 0);
  PlayingNote split(&library, 1, 36, 127, 0, 1.0f, 0, 0, 0.0f, 0.0f, 0);
  ASSERT_EQ(split.getLayerCount(), 2);
  split.render(128, 44100.0f, dl.data(), dr.data(), al.data(), ar.data());
  EXPECT_EQ(dl[5], stk::ramp(5, 0) * weight);
  EXPECT_EQ(al[5], 0.25f * weight);
  PlayingNote joined(&library, 1, 36, 127, 0, 1.0f, 0, 0, 0.0f, 0.0f, 0);
  std::fill(dl.begin(), dl.end(), 0.0f);
  joined.render(128, 44100.0f, dl.data(), dr.data(), nullptr, nullptr);
  EXPECT_FLOAT_EQ(dl[5], (stk::ramp(5, 0) + 0.25f) * weight);
}

TEST_F(Voice, AVoiceKeepsAtMostSixteenLayers) {
  for (int i = 0; i < 20; ++i)
    ASSERT_TRUE(library.addSample(true, false, -1, 0, 0, 50, ramp, false, 0, 0, 0, 127, false, 0, true));
  PlayingNote v(&library, 1, 50, 100, 0, 1.0f, 0, 0, 0.0f, 0.0f, 0);
  EXPECT_EQ(v.getLayerCount(), PlayingNote::kMaxLayers);
  EXPECT_EQ(v.getLayer(15), library.lookup(0, 50)->getSample(15));
}

TEST_F(Voice, NoteWithoutSampleRendersNothing) {
  PlayingNote v(&library, 1, 99, 100, 0, 1.0f, 0, 0, 0.0f, 0.0f, 0);
  EXPECT_FALSE(v.hasSample());
  std::vector<float> l(128), r(128);
  EXPECT_EQ(v.render(128, 44100.0f, l.data(), r.data(), nullptr, nullptr), 128);
}

TEST(VoicePoolTest, FullPoolTakesOverTheOldestReleasingVoiceElseTheOldest) {
  VoicePool pool(3);
  auto startNew = [&pool]() {
    PlayingNote* v = pool.acquire();
    v->start(nullptr, 1, 36, 100, 0, 1.0f, 0.0f, 0.0f, 0);
    return v;
  };
  PlayingNote* a = startNew();
  PlayingNote* b = startNew();
  PlayingNote* c = startNew();
  EXPECT_EQ(pool.size(), 3);
  b->release(10);
  EXPECT_EQ(startNew(), b);  // the releasing one, moved to the end
  EXPECT_EQ(pool[0], a);
  EXPECT_EQ(pool[1], c);
  EXPECT_EQ(pool[2], b);
  EXPECT_EQ(startNew(), a);  // all playing: the oldest
  pool.remove(c);
  EXPECT_EQ(pool.size(), 2);
  EXPECT_EQ(pool.acquire(), c);  // free again
  pool.clear();
  EXPECT_TRUE(pool.empty());
}

}  // namespace playing_note_test
