// The sampler voice: exact copies and interpolation, start delays, velocity sensitivity,
// the envelope, releases, and the voice pool's taking over of voices.
#include "samplers/PlayingNote.h"
#include "samplers/Sample.h"
#include "samplers/SampleLibrary.h"
#include "samplers/tests/SamplerTestKit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <set>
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
  const double step = 44100.0 / 48000.0;
  double pos = 0.0;  // the voice steps in doubles
  for (int i = 0; i < 384; ++i, pos += step) {
    const int k = static_cast<int>(pos);
    const double frac = pos - k;
    for (int c = 0; c < 2; ++c) {
      const double want = (stk::ramp(k, c) * (1 - frac) + stk::ramp(k + 1, c) * frac) * weight;
      ASSERT_NEAR((c ? r : l)[static_cast<size_t>(i)], want, 1e-5) << i;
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
  double pos = 0.0;
  for (int i = 0; static_cast<int>(pos) <= kFrames - 2; ++i, pos += 44100.0 / 48000.0) lastOut = i;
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

// Every voice of a full-size pool is its own, the pool takes over the oldest once all
// play, and the voices let go of their samples when the pool goes.
TEST(VoicePoolTest, FullSizePoolHoldsEveryVoiceAndItsVoicesLetGoOfTheirSamplesWithIt) {
  SampleLibrary library{"pool"};
  ASSERT_TRUE(library.addSample(true, false, -1, 0, 0, 36, "sample_fixtures/f16_st.flac", false, 0, 0, 0, 127,
                                false, 0, true));
  auto* sample = dynamic_cast<OnDemandSample*>(library.lookup(0, 36)->getSample(0));
  ASSERT_NE(sample, nullptr);
  {
    VoicePool pool;
    ASSERT_EQ(pool.capacity(), VoicePool::kDefaultVoices);
    std::set<PlayingNote*> voices;
    for (int i = 0; i < VoicePool::kDefaultVoices; ++i) {
      PlayingNote* v = pool.acquire();
      EXPECT_FALSE(v->hasSample());
      EXPECT_EQ(v->getState(), PlayingNote::kFinished);
      v->start(&library, 1, 36, 127, 0, 1.0f, 0.0f, 0.0f, 0);
      voices.insert(v);
    }
    EXPECT_EQ(voices.size(), static_cast<size_t>(VoicePool::kDefaultVoices));
    EXPECT_EQ(sample->getUsers(), VoicePool::kDefaultVoices);
    PlayingNote* oldest = pool[0];
    EXPECT_EQ(pool.acquire(), oldest);
    EXPECT_EQ(sample->getUsers(), VoicePool::kDefaultVoices - 1);
    std::vector<float> l(128), r(128);
    pool.renderAll(128, 44100.0f, l.data(), r.data(), nullptr, nullptr);
    EXPECT_EQ(pool.size(), VoicePool::kDefaultVoices - 1);
  }
  EXPECT_EQ(sample->getUsers(), 0);
}

// A pool hands out its voices in order and takes back first the one it let go last, so
// that few notes keep using the same first voices; a voice far down the pool, whose
// layers' pages nothing touched before, sounds as a voice of its own does.
TEST_F(Voice, PoolHandsOutItsFirstVoicesFirstAndItsLastVoiceSoundsAsAVoiceOfItsOwn) {
  VoicePool pool;
  std::vector<PlayingNote*> taken;
  for (int i = 0; i < VoicePool::kDefaultVoices; ++i) taken.push_back(pool.acquire());
  for (size_t i = 1; i < taken.size(); ++i) ASSERT_EQ(taken[i], taken[i - 1] + 1) << i;
  PlayingNote* last = taken.back();
  pool.clear();
  EXPECT_EQ(pool.acquire(), taken[0]);
  pool.clear();

  for (int i = 0; i < VoicePool::kDefaultVoices; ++i) pool.acquire();
  last->start(&library, 1, 36, 127, 0, 1.0f, 0.0f, 0.0f, 0);
  PlayingNote own(&library, 1, 36, 127, 0, 1.0f, 0, 0, 0.0f, 0.0f, 0);
  std::vector<float> poolLeft, poolRight, ownLeft, ownRight;
  renderInto(*last, 384, 44100.0f, poolLeft, poolRight);
  renderInto(own, 384, 44100.0f, ownLeft, ownRight);
  EXPECT_EQ(poolLeft, ownLeft);
  EXPECT_EQ(poolRight, ownRight);
  EXPECT_NE(poolLeft[100], 0.0f);
}

// The layers' pages are backed for the first voices when the pool is made, then by the
// idle call for a margin of voices past the deepest one taken, never past the pool.
TEST(VoicePoolTest, IdleCallsBackTheLayersOfVoicesPastTheDeepestTaken) {
  VoicePool pool;
  EXPECT_EQ(pool.backedVoices(), VoicePool::kBackedVoices);
  pool.backAhead();
  EXPECT_EQ(pool.backedVoices(), VoicePool::kBackedVoices);  // nothing taken deeper yet
  for (int i = 0; i < 50; ++i) pool.acquire();
  pool.clear();  // the deepest taken stays
  pool.backAhead();
  EXPECT_EQ(pool.backedVoices(), 50 + VoicePool::kBackedAhead);
  for (int i = 0; i < VoicePool::kDefaultVoices; ++i) pool.acquire();
  pool.backAhead();
  EXPECT_EQ(pool.backedVoices(), VoicePool::kDefaultVoices);
  VoicePool small(8);
  EXPECT_EQ(small.backedVoices(), 8);
}

// Long and resampled voices: a voice renders a sample at another rate or pitch without
// dropping frames, and its position stays exact over a long sample.
class LongVoice : public ::testing::Test {
 protected:
  // A mono-sounding stereo WAV of `frames` frames at 44.1 kHz.
  void addSample(const std::vector<float>& signal) {
    const std::string path = stk::scratch("long_voice") + "/signal.wav";
    stk::writeWav(path, signal, signal);
    ASSERT_TRUE(library.addSample(true, false, -1, 0, 0, 36, path, false, 0, 0, 0, 127, false, 0, true));
    weight = library.lookup(0, 36)->getSample(0)->velocityTable[127];
  }

  // The left channel of n frames rendered in blocks of 128.
  std::vector<float> render(PlayingNote& v, int n, float rate) {
    std::vector<float> left(static_cast<size_t>(n), 0.0f), right(static_cast<size_t>(n), 0.0f);
    for (int at = 0; at < n; at += 128)
      v.render(std::min(128, n - at), rate, &left[static_cast<size_t>(at)], &right[static_cast<size_t>(at)],
               nullptr, nullptr);
    return left;
  }

  SampleLibrary library{"long"};
  float weight = 0.0f;
};

constexpr double kPi = 3.14159265358979323846;

// Radix-2 FFT of x (size a power of two), in place.
void fft(std::vector<std::complex<double>>& x) {
  const size_t n = x.size();
  for (size_t i = 1, j = 0; i < n; ++i) {
    size_t bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) std::swap(x[i], x[j]);
  }
  for (size_t len = 2; len <= n; len <<= 1) {
    const std::complex<double> w = std::polar(1.0, -2.0 * kPi / static_cast<double>(len));
    for (size_t i = 0; i < n; i += len) {
      std::complex<double> wk = 1.0;
      for (size_t k = 0; k < len / 2; ++k, wk *= w) {
        const std::complex<double> a = x[i + k], b = x[i + k + len / 2] * wk;
        x[i + k] = a + b;
        x[i + k + len / 2] = a - b;
      }
    }
  }
}

// Energy above `cutoff` Hz relative to the whole, in dB, of a Hann-windowed stretch.
double energyAboveDb(const std::vector<float>& signal, size_t from, size_t n, double rate, double cutoff) {
  std::vector<std::complex<double>> x(n);
  for (size_t i = 0; i < n; ++i)
    x[i] = signal[from + i] * 0.5 * (1.0 - std::cos(2.0 * kPi * static_cast<double>(i) / static_cast<double>(n)));
  fft(x);
  double all = 0.0, above = 0.0;
  for (size_t k = 1; k < n / 2; ++k) {
    const double e = std::norm(x[k]);
    all += e;
    if (static_cast<double>(k) * rate / static_cast<double>(n) > cutoff) above += e;
  }
  return 10.0 * std::log10(above / all);
}

TEST_F(LongVoice, ASineResampledGainsNothingAboveAKilohertz) {
  std::vector<float> sine(44100);
  for (size_t i = 0; i < sine.size(); ++i) sine[i] = static_cast<float>(0.5 * std::sin(2.0 * kPi * 55.0 * static_cast<double>(i) / 44100.0));
  addSample(sine);
  struct Case {
    float engineRate;
    float pitch;  // semitones
  };
  const Case cases[] = {{96000.0f, 0.0f}, {192000.0f, 0.0f}, {44100.0f, -1.0f}, {44100.0f, -11.0f}, {48000.0f, 0.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.engineRate);
    SCOPED_TRACE(c.pitch);
    PlayingNote v(&library, 1, 36, 127, 0, static_cast<float>(std::exp(c.pitch * 0.057762267136)), 0, 0, 0.0f, 0.0f, 0);
    constexpr size_t kSkip = 8192, kLength = 32768;
    const std::vector<float> out = render(v, static_cast<int>(kSkip + kLength), c.engineRate);
    EXPECT_LT(energyAboveDb(out, kSkip, kLength, c.engineRate, 1000.0), -100.0);
  }
}

// A 20 s ramp whose value is its own frame index: the output tells the position read.
TEST_F(LongVoice, ATwentySecondRampStaysWithinACentAndInTime) {
  constexpr int kLength = 20 * 44100;
  constexpr double kScale = 1.0 / 1048576.0;  // frame index to sample value, exact in float
  std::vector<float> ramp(kLength);
  for (int i = 0; i < kLength; ++i) ramp[static_cast<size_t>(i)] = static_cast<float>(i * kScale);
  addSample(ramp);
  PlayingNote v(&library, 1, 36, 127, 0, 1.0f, 0, 0, 0.0f, 0.0f, 0);
  constexpr float kRate = 48000.0f;
  const std::vector<float> out = render(v, 19 * 48000, kRate);
  const double step = 44100.0 / 48000.0;
  auto position = [&](int n) { return out[static_cast<size_t>(n)] / weight / kScale; };
  for (int second : {1, 6, 12, 18}) {
    SCOPED_TRACE(second);
    const int n = second * 48000;
    // In time: within 0.01 ms of where the frame count puts it.
    EXPECT_NEAR(position(n), n * step, 0.01 * 44.1);
    // In tune: the distance covered in 0.1 s, in cents.
    const double covered = position(n + 4800) - position(n);
    EXPECT_NEAR(1200.0 * std::log2(covered / (4800 * step)), 0.0, 1.0);
  }
}

// At step 1 a long sample is copied exactly, far into it.
TEST_F(LongVoice, StepOneCopiesALongSampleExactly) {
  constexpr int kLength = 20 * 44100;
  std::vector<float> ramp(kLength);
  for (int i = 0; i < kLength; ++i) ramp[static_cast<size_t>(i)] = stk::ramp(i, 0);
  addSample(ramp);
  PlayingNote v(&library, 1, 36, 127, 0, 1.0f, 0, 0, 0.0f, 0.0f, 0);
  const std::vector<float> out = render(v, kLength - 100, 44100.0f);
  for (int i = kLength - 44100; i < kLength - 100; ++i)
    ASSERT_EQ(out[static_cast<size_t>(i)], stk::ramp(i, 0) * weight) << i;
}

}  // namespace playing_note_test
