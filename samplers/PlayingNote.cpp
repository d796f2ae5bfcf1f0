#include "samplers/PlayingNote.h"

#include "engine/kernel/WideKernels.h"
#include "modules/CrtRand.h"
#include "samplers/RepeatedSubtraction.h"
#include "samplers/Sample.h"
#include "samplers/SampleLibrary.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Below this, a double holds every whole number and adding whole numbers is exact.
constexpr double kWholeExact = 4503599627370496.0;  // 2^52

// Frames a layer reads in a block of `frames` from position `at` with `step`: from the
// frame under `at` through the one after the last position, which the interpolation also
// reads. Counted from the positions themselves, so a start between two frames is covered.
int framesWanted(double at, double step, int frames) {
  const double first = std::floor(at);
  // The last position is at + step (frames - 1); one step more covers rounding in the sums.
  return static_cast<int>(std::floor(at + step * frames) - first) + 2;
}

}  // namespace

// PlayingNote

PlayingNote::PlayingNote() = default;

PlayingNote::PlayingNote(SampleLibrary* library, int setKey, int note, int velocity,
                         int startDelay, float speedFactor, int, int, float sensitivity,
                         float ambienceMix, int wetDelay) {
  start(library, setKey, note, velocity, startDelay, speedFactor, sensitivity, ambienceMix,
        wetDelay);
}

PlayingNote::~PlayingNote() { stop(); }

void PlayingNote::stop() {
  for (int i = 0; i < layerCount_; ++i) layers_[i].sample->releaseUser();
  layerCount_ = 0;
  layeredSample_ = nullptr;
  state_ = kFinished;
}

void PlayingNote::start(SampleLibrary* library, int setKey, int note, int velocity,
                        int startDelay, float speedFactor, float sensitivity, float ambienceMix,
                        int wetDelay) {
  stop();
  library_ = library;
  state_ = kPlaying;
  note_ = note;
  setKey_ = setKey;
  startDelay_ = startDelay;
  wetDelay_ = wetDelay;
  releaseDelay_ = 0;
  started_ = false;
  rampFrames_ = 0;

  // The one lookup that moves an alternating set's round robin on.
  layeredSample_ = library ? library->takeForVoice(setKey, note) : nullptr;
  setSpeedFactor(speedFactor);

  framesPerMs_ = library ? static_cast<int>(library->getSampleRate() / 1000) : 44;
  if (framesPerMs_ < 1) framesPerMs_ = 1;
  gain_ = 1.0f;
  velocity_ = velocity < 0 ? 0 : (velocity > 127 ? 127 : velocity);
  fadeFrames_ = 5 * framesPerMs_;
  fadeStep_ = 1.0f / static_cast<float>(fadeFrames_);

  if (layeredSample_ && layeredSample_->size() > 2) {
    const float o = static_cast<float>(velocity_) / 128.0f;
    const float m = sensitivity;
    if (m > 0.0f) {
      const float t = 100.0f * m;
      velocity_ = static_cast<int>(t + (128.0f - t) * o);
      gain_ = 1.0f - 0.645187f * m;
    } else if (m < 0.0f) {
      velocity_ = static_cast<int>(o * ((m + 1.0f) * 98.0f + 30.0f));
      gain_ = 1.0f - 1.818383f * m;
    }
    velocity_ = velocity_ < 0 ? 0 : (velocity_ > 127 ? 127 : velocity_);
  }

  chooseLayers(ambienceMix);

  const float u = (library ? library->getEnvelopeShape() : 0.5f) - 0.5f;
  envelopeCoefficient_ = std::exp(std::fabs(u) / 35.0f) - 1.0f;
  envelopeTarget_ = gain_;
  if (u < -0.01f) {
    envelopeTarget_ = 0.0f;
  } else if (u > 0.01f) {
    envelopeTarget_ = 8.0f * gain_;
    envelopeCoefficient_ *= 0.05f;
  }
  envelopeCounter_ = 0;
  lastGain_ = gain_;

  for (int i = 0; i < layerCount_; ++i) {
    Layer& layer = layers_[i];
    layer.sample->addUser();
    layer.position = 0.0;
    layer.step = 1.0;
    SampleFrames fixed;
    layer.fixedCount = layer.sample->getFixedFrames(fixed);
    layer.fixedShort = fixed.left16 != nullptr;
    layer.fixedLeft = layer.fixedShort ? static_cast<const void*>(fixed.left16) : fixed.left;
    layer.fixedRight = layer.fixedShort ? static_cast<const void*>(fixed.right16) : fixed.right;
    layer.sampleFrames = layer.sample->getFrameCount();
    layer.sampleRate = layer.sample->getSampleRate();
  }
  stepsRate_ = 0.0f;
}

void PlayingNote::addLayer(Sample* s, float weight) {
  Layer& layer = layers_[layerCount_++];
  layer.sample = s;
  layer.weight = weight;
  layer.ambience = s->isAmbience();
}

void PlayingNote::chooseLayers(float f) {
  layerCount_ = 0;
  if (!layeredSample_) return;
  const int count = layeredSample_->size();
  if (count == 0) return;
  if (layeredSample_->isRandomChoice()) {
    Sample* s = layeredSample_->getSample(crtRand() % count);
    addLayer(s, s->velocityTable[velocity_] * s->getGain());
    return;
  }
  float max = 0.0f;
  for (int i = 0; i < count; ++i) {
    const Sample* s = layeredSample_->getSample(i);
    const float w = s->velocityTable[velocity_] * s->getGain();
    if (w > max) max = w;
  }
  for (int i = 0; i < count && layerCount_ < kMaxLayers; ++i) {
    Sample* s = layeredSample_->getSample(i);
    float w = s->velocityTable[velocity_] * s->getGain();
    if (!(w > 0.0f)) continue;
    if (!s->isAmbience()) w = f >= 0.0f ? w * (1.0f - f) : w + std::fabs(f) * (max - w);
    else w = f > 0.0f ? w + f * (max - w) : w * (1.0f + f);
    if (!(w > 0.0f) || !s->hasData()) continue;
    addLayer(s, w);
  }
}

void PlayingNote::setSpeedFactor(float factor) {
  const float tune = layeredSample_ ? layeredSample_->getTune() : 1.0f;
  const unsigned rate = library_ ? library_->getSampleRate() : SampleLibrary::kSampleRate;
  speed_ = 44100.0f / static_cast<float>(rate) * tune * factor;
  stepsRate_ = 0.0f;
}

void PlayingNote::fadeOut(int ms) {
  fadeFrames_ = ms * framesPerMs_;
  fadeStep_ = fadeFrames_ > 0 ? gain_ / static_cast<float>(fadeFrames_) : gain_;
}

void PlayingNote::release(int n) {
  fadeOut(n);
  setReleaseDelay(n);
  state_ = kReleasing;
}

void PlayingNote::endNow() {
  if (state_ == kFinished) return;
  fadeOut(1);
  setReleaseDelay(0);
  state_ = kReleasing;
}

int PlayingNote::render(int frames, float engineRate, float* dryLeft, float* dryRight,
                        float* ambienceLeft, float* ambienceRight) {
  if (!layeredSample_) return frames;
  if (startDelay_ > 0) {
    if (startDelay_ >= frames) {
      startDelay_ -= frames;
      return frames;
    }
    dryLeft += startDelay_;
    dryRight += startDelay_;
    if (ambienceLeft) {
      ambienceLeft += startDelay_;
      ambienceRight += startDelay_;
    }
    frames -= startDelay_;
    startDelay_ = 0;
  }

  // The steps change only with the engine rate or the speed: worked out again then. Equal
  // rates other than 0 are the same bits, so the steps come out the same.
  if (engineRate != stepsRate_ || engineRate == 0.0f) {
    for (int i = 0; i < layerCount_; ++i)
      layers_[i].step = static_cast<double>(layers_[i].sampleRate) / engineRate * speed_;
    stepsRate_ = engineRate;
  }
  int first[kMaxLayers];
  float blockGain[kMaxLayers];
  bool sounds[kMaxLayers];
  // Room for every layer, but only those of layers that sound (or are asked for frames) are
  // made, in the loop below, and read: clearing all of them cost more than a short voice's
  // whole setup.
  union HandedList {
    HandedList() {}
    Handed at[kMaxLayers];
  } handedList;
  Handed* const handed = handedList.at;
  for (int i = 0; i < layerCount_; ++i) {
    Layer& layer = layers_[i];
    first[i] = static_cast<int>(layer.position);
    blockGain[i] = layer.weight * gain_;
    // Moving forward past its sample's end, a layer has nothing more to play: frames that
    // stay put are not handed out for it (a sample asked each block still is), and what it
    // was handed is not read.
    sounds[i] = !(layer.step > 0.0 && layer.position >= static_cast<double>(layer.sampleFrames));
    if (!sounds[i] && layer.fixedCount >= 0) continue;
    new (handed + i) Handed();
    // From a whole position at step 1 that count is frames + 2, found without the roundings.
    const bool whole = layer.step == 1.0 && layer.position == static_cast<double>(first[i]);
    const int wanted = whole ? frames + 2 : framesWanted(layer.position, layer.step, frames);
    SampleFrames& f = handed[i].frames;
    int n = 0;
    if (layer.fixedCount < 0) {
      n = layer.sample->getFrames(first[i], f, wanted);
    } else if (first[i] >= 0) {
      // What getFrames hands out of frames that stay put, without asking the sample.
      n = std::min(wanted, layer.fixedCount - first[i]);
      if (n > 0) {
        if (layer.fixedShort) {
          f.left16 = static_cast<const std::int16_t*>(layer.fixedLeft) + first[i];
          f.right16 = static_cast<const std::int16_t*>(layer.fixedRight) + first[i];
        } else if (layer.fixedLeft) {
          f.left = static_cast<const float*>(layer.fixedLeft) + first[i];
          f.right = static_cast<const float*>(layer.fixedRight) + first[i];
        }
      }
    }
    const bool both = f.isShort() ? f.right16 != nullptr : f.left && f.right;
    handed[i].count = (n > 0 && both) ? n : 0;
  }

  started_ = true;
  if (state_ == kFinished) return 0;

  // The frames this block runs at most: a release fade that ends in it ends the voice at
  // its last frame (which still sounds). Frame j fades once the release delay, counted
  // down before the check, has run out.
  int run = frames;
  if (state_ == kReleasing) {
    const int firstFade = releaseDelay_ > 0 ? releaseDelay_ - 1 : 0;
    const int lastFade = firstFade + std::max(fadeFrames_, 1) - 1;
    if (lastFade < frames) run = lastFade + 1;
  }

  // Each layer on its own over the block, in layer order: every output frame sums the
  // layers in the same order as frame by frame. A layer sounds until its position leaves
  // the sample; an ambience layer waits (and holds the voice) while the wet delay runs.
  // Two neighbours into the same outputs may run in one pass (renderPairAtUnitStep), which
  // keeps that order in every frame.
  int lastSounding = -1;  // the last frame in which any layer held the voice
  int stoppedAt[kMaxLayers];
  const auto toAmbience = [&](int i) { return layers_[i].ambience && ambienceLeft; };
  const auto startOf = [&](int i) {
    const int j = layers_[i].ambience && wetDelay_ > 0 ? std::min(wetDelay_, run) : 0;
    lastSounding = std::max(lastSounding, j - 1);
    return j;
  };
  for (int i = 0; i < layerCount_; ++i) {
    float* outL = toAmbience(i) ? ambienceLeft : dryLeft;
    float* outR = toAmbience(i) ? ambienceRight : dryRight;
    int from[2] = {startOf(i), 0};
    if (i + 1 < layerCount_ && sounds[i] && sounds[i + 1] && toAmbience(i) == toAmbience(i + 1)) {
      from[1] = startOf(i + 1);
      if (renderPairAtUnitStep(layers_[i], layers_[i + 1], handed + i, from, run, first + i, blockGain + i, outL, outR,
                               stoppedAt + i)) {
        for (int m = 0; m < 2; ++m)
          if (stoppedAt[i + m] > from[m]) lastSounding = std::max(lastSounding, stoppedAt[i + m] - 1);
        ++i;
        continue;
      }
    }
    int j = from[0];
    if (sounds[i]) j = renderLayer(layers_[i], handed[i], j, run, first[i], blockGain[i], outL, outR);
    if (j > from[0]) lastSounding = std::max(lastSounding, j - 1);
    stoppedAt[i] = j;
  }

  // Frames the block ran: to the end of the fade, or to the first frame without a layer
  // (which ran too and ended the voice).
  const bool silentAfter = lastSounding + 1 < run;
  const int ran = silentAfter ? lastSounding + 2 : run;
  // Positions move on in every frame the voice ran, also those after a layer's end. A
  // whole position at step 1 moves by whole frames: one addition gives the same double.
  for (int i = 0; i < layerCount_; ++i) {
    const int rest = ran - stoppedAt[i];
    if (rest <= 0) continue;
    Layer& layer = layers_[i];
    const double pos = layer.position;
    // Below kWholeExact the truncation is a whole number and equals pos just when pos is one.
    if (layer.step == 1.0 && std::fabs(pos) < kWholeExact &&
        pos == static_cast<double>(static_cast<std::int64_t>(pos))) {
      layer.position = pos + static_cast<double>(rest);
    } else {
      for (int j = stoppedAt[i]; j < ran; ++j) layer.position += layer.step;
    }
  }

  if (state_ == kPlaying) {
    // No fade in this block: the counters move by the block, the gain by the envelope steps
    // whose millisecond ends in it (the counter stays below framesPerMs_). The fade step is
    // not kept up: every way into the release sets it from the gain (fadeOut).
    wetDelay_ = std::max(wetDelay_ - ran, std::min(wetDelay_, 0));
    releaseDelay_ = std::max(releaseDelay_ - ran, std::min(releaseDelay_, 0));
    if (ran > 0) {
      int counter = envelopeCounter_ + ran;
      float gain = gain_, before = gain_;
      for (; counter >= framesPerMs_; counter -= framesPerMs_) {
        before = gain;
        gain += (envelopeTarget_ - gain) * envelopeCoefficient_;
      }
      // The gain as the last stretch of the block began: before its step when one ended it.
      lastGain_ = counter == 0 ? before : gain;
      gain_ = gain;
      envelopeCounter_ = counter;
    }
    if (silentAfter) state_ = kFinished;
    return 0;
  }
  // Releasing (every other state has returned): the counters, the gain and the fade step
  // in locals, stored once after the block. The block goes in stretches that end with an
  // envelope step, each taking the same steps as frame after frame would.
  int wet = wetDelay_, delay = releaseDelay_, fades = fadeFrames_, counter = envelopeCounter_;
  float gain = gain_, last = lastGain_, fadeStep = fadeStep_;
  const int perMs = framesPerMs_;
  const float target = envelopeTarget_, coefficient = envelopeCoefficient_;
  bool finished = silentAfter;
  int unused = 0;
  int counted = ran;  // frames whose counters moved: to the end of the fade
  for (int j = 0; j < ran;) {
    // The envelope steps in the frame where the counter reaches perMs.
    const int toStep = std::max(1, perMs - counter);
    const int n = std::min(toStep, ran - j);
    // Frames whose release delay still runs after its count: the gain holds in them.
    const int hold = delay > 1 ? std::min(delay - 1, n) : 0;
    if (hold > 0) {
      delay -= hold;
      last = gain;
    }
    int k = hold;
    if (k < n) {
      if (delay > 0) delay = 0;  // its last count, in the first frame that fades
      // A step a frame until the fade has run out (one when none was left): then the fade
      // ends in the frame of its last step.
      const int steps = std::min(n - k, std::max(fades, 1));
      gain = subtractRepeatedly(gain, fadeStep, steps);
      fades -= steps;
      k = fades <= 0 ? k + steps - 1 : n;
    }
    if (k < n) {  // the fade ended in frame j + k, before its counter moved
      finished = true;
      unused = frames - (j + k + 1);
      counted = j + k + 1;
      counter += k;
      break;
    }
    j += n;
    if (n < toStep) {
      counter += n;
      continue;
    }
    counter = 0;
    gain += (target - gain) * coefficient;
    if (fades > 0) fadeStep = gain / static_cast<float>(fades);
  }
  if (wet > 0) wet = std::max(wet - counted, 0);  // counted per frame: a pre-delay ends mid-block
  wetDelay_ = wet;
  releaseDelay_ = delay;
  fadeFrames_ = fades;
  envelopeCounter_ = counter;
  gain_ = gain;
  lastGain_ = last;
  fadeStep_ = fadeStep;
  if (finished) state_ = kFinished;
  return unused;
}

namespace {

inline float frameAt(const float* frames, int i) noexcept { return frames[i]; }
inline float frameAt(const std::int16_t* frames, int i) noexcept {
  return static_cast<float>(frames[i]) * kShortScale;
}

#if defined(__SSE2__)
// The frames at at[0..3] and after them, as floats: a holds the first of each pair, b the
// second.
inline void pairsAt(const float* x, const int* at, __m128& a, __m128& b) noexcept {
  const __m128 zero = _mm_setzero_ps();
  const __m128 lo = _mm_loadh_pi(_mm_loadl_pi(zero, reinterpret_cast<const __m64*>(x + at[0])),
                                 reinterpret_cast<const __m64*>(x + at[1]));
  const __m128 hi = _mm_loadh_pi(_mm_loadl_pi(zero, reinterpret_cast<const __m64*>(x + at[2])),
                                 reinterpret_cast<const __m64*>(x + at[3]));
  a = _mm_shuffle_ps(lo, hi, _MM_SHUFFLE(2, 0, 2, 0));
  b = _mm_shuffle_ps(lo, hi, _MM_SHUFFLE(3, 1, 3, 1));
}
inline void pairsAt(const std::int16_t* x, const int* at, __m128& a, __m128& b) noexcept {
  std::int32_t w[4];
  for (int m = 0; m < 4; ++m) std::memcpy(&w[m], x + at[m], sizeof w[m]);
  const __m128i v = _mm_unpacklo_epi64(_mm_unpacklo_epi32(_mm_cvtsi32_si128(w[0]), _mm_cvtsi32_si128(w[1])),
                                       _mm_unpacklo_epi32(_mm_cvtsi32_si128(w[2]), _mm_cvtsi32_si128(w[3])));
  // Each value times kShortScale, as frameAt reads it.
  const __m128 scale = _mm_set1_ps(kShortScale);
  const __m128 lo = _mm_mul_ps(_mm_cvtepi32_ps(_mm_srai_epi32(_mm_unpacklo_epi16(v, v), 16)), scale);
  const __m128 hi = _mm_mul_ps(_mm_cvtepi32_ps(_mm_srai_epi32(_mm_unpackhi_epi16(v, v), 16)), scale);
  a = _mm_shuffle_ps(lo, hi, _MM_SHUFFLE(2, 0, 2, 0));
  b = _mm_shuffle_ps(lo, hi, _MM_SHUFFLE(3, 1, 3, 1));
}
#endif

// Adds frames at positions p[0..n) (each at least 0, its frames k and k + 1 handed out,
// k - first counted into the arrays) into the outputs: (a (1 - frac) + b frac) gain, frame
// by frame.
template <class T>
void addInterpolated(const double* p, int n, int first, float gain, const T* left, const T* right,
                     float* outL, float* outR) noexcept {
  int i = 0;
#if defined(__SSE2__)
  const __m128 one = _mm_set1_ps(1.0f);
  const __m128 g = _mm_set1_ps(gain);
  const __m128i base = _mm_set1_epi32(first);
  for (; i + 4 <= n; i += 4) {
    const __m128d p01 = _mm_loadu_pd(p + i);
    const __m128d p23 = _mm_loadu_pd(p + i + 2);
    const __m128i k01 = _mm_cvttpd_epi32(p01);
    const __m128i k23 = _mm_cvttpd_epi32(p23);
    // The fraction in double, rounded once to float: as static_cast<float>(p - k).
    const __m128 f = _mm_movelh_ps(_mm_cvtpd_ps(_mm_sub_pd(p01, _mm_cvtepi32_pd(k01))),
                                   _mm_cvtpd_ps(_mm_sub_pd(p23, _mm_cvtepi32_pd(k23))));
    const __m128 rest = _mm_sub_ps(one, f);
    alignas(16) int at[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(at), _mm_sub_epi32(_mm_unpacklo_epi64(k01, k23), base));
    __m128 a, b;  // the frames before and after each position
    pairsAt(left, at, a, b);
    _mm_storeu_ps(outL + i, _mm_add_ps(_mm_loadu_ps(outL + i),
                                       _mm_mul_ps(_mm_add_ps(_mm_mul_ps(a, rest), _mm_mul_ps(b, f)), g)));
    pairsAt(right, at, a, b);
    _mm_storeu_ps(outR + i, _mm_add_ps(_mm_loadu_ps(outR + i),
                                       _mm_mul_ps(_mm_add_ps(_mm_mul_ps(a, rest), _mm_mul_ps(b, f)), g)));
  }
#endif
  for (; i < n; ++i) {
    const int k = static_cast<int>(p[i]);
    const float frac = static_cast<float>(p[i] - static_cast<double>(k));
    const T* l = left + (k - first);
    const T* r = right + (k - first);
    outL[i] += (frameAt(l, 0) * (1.0f - frac) + frameAt(l, 1) * frac) * gain;
    outR[i] += (frameAt(r, 0) * (1.0f - frac) + frameAt(r, 1) * frac) * gain;
  }
}

}  // namespace

int PlayingNote::renderLayer(Layer& layer, const Handed& handed, int from, int run, int first, float gain,
                             float* outL, float* outR) noexcept {
  const SampleFrames& f = handed.frames;
  const int n = handed.count;
  if (layer.step == 1.0) {
    return f.isShort() ? renderLayerAtUnitStep(layer, n, from, run, first, gain, outL, outR, f.left16, f.right16)
                       : renderLayerAtUnitStep(layer, n, from, run, first, gain, outL, outR, f.left, f.right);
  }
  return f.isShort() ? renderLayerInterpolated(layer, n, from, run, first, gain, outL, outR, f.left16, f.right16)
                     : renderLayerInterpolated(layer, n, from, run, first, gain, outL, outR, f.left, f.right);
}

inline bool PlayingNote::planUnitRun(const Layer& layer, int handed, int from, int run, int first,
                                     UnitRun& plan) noexcept {
  const double pos = layer.position;
  constexpr double kExact = 2147483647.0 - 65536.0;  // whole frame indices, with room for a block
  if (!(pos >= 0.0 && pos < kExact && pos == static_cast<double>(static_cast<int>(pos)))) return false;
  const int k = static_cast<int>(pos);
  const int sampleFrames = layer.sampleFrames;
  plan.end = k < sampleFrames ? std::min(run, from + (sampleFrames - k)) : from;
  // Frames whose sample index lies in the handed-out block.
  plan.at = k - first - from;
  plan.lo = std::max(from, -plan.at);
  plan.hi = std::min(plan.end, handed - plan.at);
  return true;
}

namespace {

// gain * kShortScale into scaled; true when a 16-bit value times it rounds as (value *
// kShortScale) * gain does: the value times kShortScale is exact, and so is the scaled gain
// when it reads back.
inline bool scaleShortGain(float gain, float& scaled) noexcept {
  scaled = gain * kShortScale;
  return scaled * 32768.0f == gain;
}

// out[j] += frame j + at times scaled, for j in lo..hi: 16-bit values through a gain that
// carries kShortScale.
[[gnu::always_inline]] inline void addShortsLoop(const std::int16_t* frames, int at, int lo, int hi,
                                                 float scaled, float* out) noexcept {
  const std::int16_t* __restrict x = frames + (lo + at);
  float* __restrict d = out + lo;
  for (int m = 0; m < hi - lo; ++m) d[m] += static_cast<float>(x[m]) * scaled;
}

// The same for two layers' frames in one pass: each frame adds a's, then b's.
[[gnu::always_inline]] inline void addShortPairsLoop(const std::int16_t* a, int atA, float scaledA,
                                                     const std::int16_t* b, int atB, float scaledB, int lo,
                                                     int hi, float* out) noexcept {
  const std::int16_t* x = a + (lo + atA);
  const std::int16_t* y = b + (lo + atB);
  float* d = out + lo;
  for (int m = 0; m < hi - lo; ++m)
    d[m] = (d[m] + static_cast<float>(x[m]) * scaledA) + static_cast<float>(y[m]) * scaledB;
}

// out[m] += frame m times gain, for m below n.
template <class T>
[[gnu::always_inline]] inline void addFramesLoop(const T* __restrict x, int n, float gain,
                                                 float* out) noexcept {
  for (int m = 0; m < n; ++m) out[m] += frameAt(x, m) * gain;
}

#ifdef RX_WIDE_KERNELS
// The same loops in 256-bit vectors: the same operations in the same order a frame.
RX_WIDE_TARGET_EXACT void addShortsStereoWide(const std::int16_t* left, const std::int16_t* right, int at, int lo,
                                              int hi, float scaled, float* outL, float* outR) noexcept {
  addShortsLoop(left, at, lo, hi, scaled, outL);
  addShortsLoop(right, at, lo, hi, scaled, outR);
}
RX_WIDE_TARGET_EXACT void addShortPairsStereoWide(const std::int16_t* const* a, int atA, float scaledA,
                                                  const std::int16_t* const* b, int atB, float scaledB, int lo,
                                                  int hi, float* outL, float* outR) noexcept {
  addShortPairsLoop(a[0], atA, scaledA, b[0], atB, scaledB, lo, hi, outL);
  addShortPairsLoop(a[1], atA, scaledA, b[1], atB, scaledB, lo, hi, outR);
}
template <class T>
RX_WIDE_TARGET_EXACT void addFramesStereoWide(const T* left, const T* right, int n, float gain, float* outL,
                                              float* outR) noexcept {
  addFramesLoop(left, n, gain, outL);
  addFramesLoop(right, n, gain, outR);
}
#endif

#if defined(__SSE2__)
// The SSE2 loops of addShortsLoop and addShortPairsLoop, eight frames a pass. A value
// goes into the high half of a 32-bit lane, which reads as the value times 65536 (exact
// in a float), and meets the scale divided by 65536: where that quotient is exact, each
// product is the same real number as before and rounds to the same float. This spares
// the sign extension. False, having done nothing, where a quotient is not exact.
inline __m128 shortsLow(__m128i v, __m128 k) noexcept {
  return _mm_mul_ps(_mm_cvtepi32_ps(_mm_unpacklo_epi16(_mm_setzero_si128(), v)), k);
}
inline __m128 shortsHigh(__m128i v, __m128 k) noexcept {
  return _mm_mul_ps(_mm_cvtepi32_ps(_mm_unpackhi_epi16(_mm_setzero_si128(), v)), k);
}
inline bool scaleInHighHalves(float scaled, __m128& k) noexcept {
  const float quotient = scaled * (1.0f / 65536.0f);
  k = _mm_set1_ps(quotient);
  return quotient * 65536.0f == scaled;
}
inline __m128i loadShorts(const std::int16_t* p) noexcept {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// Both channels of a layer, eight frames of each a pass.
bool addShortsStereoSse2(const std::int16_t* left, const std::int16_t* right, int at, int lo, int hi, float scaled,
                         float* outL, float* outR) noexcept {
  __m128 k;
  if (!scaleInHighHalves(scaled, k)) return false;
  const std::int16_t* x = left + (lo + at);
  const std::int16_t* y = right + (lo + at);
  float* dl = outL + lo;
  float* dr = outR + lo;
  const int n = hi - lo;
  int m = 0;
  for (; m + 8 <= n; m += 8) {
    const __m128i v = loadShorts(x + m), w = loadShorts(y + m);
    _mm_storeu_ps(dl + m, _mm_add_ps(_mm_loadu_ps(dl + m), shortsLow(v, k)));
    _mm_storeu_ps(dl + m + 4, _mm_add_ps(_mm_loadu_ps(dl + m + 4), shortsHigh(v, k)));
    _mm_storeu_ps(dr + m, _mm_add_ps(_mm_loadu_ps(dr + m), shortsLow(w, k)));
    _mm_storeu_ps(dr + m + 4, _mm_add_ps(_mm_loadu_ps(dr + m + 4), shortsHigh(w, k)));
  }
  for (; m < n; ++m) {
    dl[m] += static_cast<float>(x[m]) * scaled;
    dr[m] += static_cast<float>(y[m]) * scaled;
  }
  return true;
}

// Two layers into both channels: a[0], b[0] into outL and a[1], b[1] into outR, each frame
// adding a's, then b's.
bool addShortPairsStereoSse2(const std::int16_t* const* a, int atA, float scaledA, const std::int16_t* const* b,
                             int atB, float scaledB, int lo, int hi, float* outL, float* outR) noexcept {
  __m128 ka, kb;
  if (!scaleInHighHalves(scaledA, ka) || !scaleInHighHalves(scaledB, kb)) return false;
  float* const out[2] = {outL + lo, outR + lo};
  const int n = hi - lo;
  for (int c = 0; c < 2; ++c) {
    const std::int16_t* x = a[c] + (lo + atA);
    const std::int16_t* y = b[c] + (lo + atB);
    float* d = out[c];
    int m = 0;
    for (; m + 8 <= n; m += 8) {
      const __m128i v = loadShorts(x + m), w = loadShorts(y + m);
      _mm_storeu_ps(d + m, _mm_add_ps(_mm_add_ps(_mm_loadu_ps(d + m), shortsLow(v, ka)), shortsLow(w, kb)));
      _mm_storeu_ps(d + m + 4,
                    _mm_add_ps(_mm_add_ps(_mm_loadu_ps(d + m + 4), shortsHigh(v, ka)), shortsHigh(w, kb)));
    }
    for (; m < n; ++m) d[m] = (d[m] + static_cast<float>(x[m]) * scaledA) + static_cast<float>(y[m]) * scaledB;
  }
  return true;
}

// out[m] += frame m times gain in both channels, eight frames of each a pass.
void addFramesStereoSse2(const float* left, const float* right, int n, float gain, float* outL,
                         float* outR) noexcept {
  const __m128 g = _mm_set1_ps(gain);
  int m = 0;
  for (; m + 8 <= n; m += 8) {
    _mm_storeu_ps(outL + m, _mm_add_ps(_mm_loadu_ps(outL + m), _mm_mul_ps(_mm_loadu_ps(left + m), g)));
    _mm_storeu_ps(outL + m + 4, _mm_add_ps(_mm_loadu_ps(outL + m + 4), _mm_mul_ps(_mm_loadu_ps(left + m + 4), g)));
    _mm_storeu_ps(outR + m, _mm_add_ps(_mm_loadu_ps(outR + m), _mm_mul_ps(_mm_loadu_ps(right + m), g)));
    _mm_storeu_ps(outR + m + 4, _mm_add_ps(_mm_loadu_ps(outR + m + 4), _mm_mul_ps(_mm_loadu_ps(right + m + 4), g)));
  }
  for (; m < n; ++m) {
    outL[m] += left[m] * gain;
    outR[m] += right[m] * gain;
  }
}
#endif

// Both channels of a layer: frame m of each channel times gain into its output, m below n.
template <class T>
void addFramesStereo(const T* left, const T* right, int n, float gain, float* outL, float* outR) noexcept {
#ifdef RX_WIDE_KERNELS
  if (wide_kernels::enabled()) return addFramesStereoWide(left, right, n, gain, outL, outR);
#endif
#if defined(__SSE2__)
  if constexpr (std::is_same<T, float>::value) return addFramesStereoSse2(left, right, n, gain, outL, outR);
#endif
  addFramesLoop(left, n, gain, outL);
  addFramesLoop(right, n, gain, outR);
}

// The frames after frame hi + at, as many as lo..hi: on their way into the cache for the next
// block while this one runs. A voice reads its sample in one long run, which the processor's
// own prefetch takes up late among many voices. A prefetch never faults.
inline void prefetchNext(const std::int16_t* frames, int at, int lo, int hi) noexcept {
  const std::uintptr_t from = reinterpret_cast<std::uintptr_t>(frames) + sizeof(std::int16_t) * static_cast<std::uintptr_t>(static_cast<std::intptr_t>(hi + at));
  const std::uintptr_t bytes = sizeof(std::int16_t) * static_cast<std::uintptr_t>(hi - lo);
  for (std::uintptr_t b = 0; b < bytes; b += 64) __builtin_prefetch(reinterpret_cast<const void*>(from + b));
}

// Both channels of a layer (see addShortsLoop): left into outL, right into outR.
inline void addShortsStereo(const std::int16_t* left, const std::int16_t* right, int at, int lo, int hi, float scaled,
                            float* outL, float* outR) noexcept {
  if (lo >= hi) return;
  prefetchNext(left, at, lo, hi);
  prefetchNext(right, at, lo, hi);
#ifdef RX_WIDE_KERNELS
  if (wide_kernels::enabled()) return addShortsStereoWide(left, right, at, lo, hi, scaled, outL, outR);
#endif
#if defined(__SSE2__)
  if (addShortsStereoSse2(left, right, at, lo, hi, scaled, outL, outR)) return;
#endif
  addShortsLoop(left, at, lo, hi, scaled, outL);
  addShortsLoop(right, at, lo, hi, scaled, outR);
}

// Two layers into both channels (see addShortPairsLoop): a[0] and b[0] into outL, a[1] and
// b[1] into outR.
inline void addShortPairsStereo(const std::int16_t* const* a, int atA, float scaledA, const std::int16_t* const* b,
                                int atB, float scaledB, int lo, int hi, float* outL, float* outR) noexcept {
  if (lo >= hi) return;
  for (int c = 0; c < 2; ++c) {
    prefetchNext(a[c], atA, lo, hi);
    prefetchNext(b[c], atB, lo, hi);
  }
#ifdef RX_WIDE_KERNELS
  if (wide_kernels::enabled()) return addShortPairsStereoWide(a, atA, scaledA, b, atB, scaledB, lo, hi, outL, outR);
#endif
#if defined(__SSE2__)
  if (addShortPairsStereoSse2(a, atA, scaledA, b, atB, scaledB, lo, hi, outL, outR)) return;
#endif
  addShortPairsLoop(a[0], atA, scaledA, b[0], atB, scaledB, lo, hi, outL);
  addShortPairsLoop(a[1], atA, scaledA, b[1], atB, scaledB, lo, hi, outR);
}

}  // namespace

bool PlayingNote::renderPairAtUnitStep(Layer& a, Layer& b, const Handed* handed, const int* from, int run,
                                       const int* first, const float* gain, float* outL, float* outR,
                                       int* stopped) noexcept {
  const SampleFrames& fa = handed[0].frames;
  const SampleFrames& fb = handed[1].frames;
  if (a.step != 1.0 || b.step != 1.0 || !fa.left16 || !fb.left16) return false;
  float scaledA, scaledB;
  if (!scaleShortGain(gain[0], scaledA) || !scaleShortGain(gain[1], scaledB)) return false;
  UnitRun pa, pb;
  if (!planUnitRun(a, handed[0].count, from[0], run, first[0], pa) ||
      !planUnitRun(b, handed[1].count, from[1], run, first[1], pb))
    return false;
  // Frames that both read go in one pass; those of one layer alone lie before or after them.
  const int lo = std::max(pa.lo, pb.lo);
  const int hi = std::min(pa.hi, pb.hi);
  const std::int16_t* const framesA[2] = {fa.left16, fa.right16};
  const std::int16_t* const framesB[2] = {fb.left16, fb.right16};
  if (lo < hi) {
    addShortsStereo(fa.left16, fa.right16, pa.at, pa.lo, lo, scaledA, outL, outR);
    addShortsStereo(fb.left16, fb.right16, pb.at, pb.lo, lo, scaledB, outL, outR);
    addShortPairsStereo(framesA, pa.at, scaledA, framesB, pb.at, scaledB, lo, hi, outL, outR);
    addShortsStereo(fa.left16, fa.right16, pa.at, hi, pa.hi, scaledA, outL, outR);
    addShortsStereo(fb.left16, fb.right16, pb.at, hi, pb.hi, scaledB, outL, outR);
  } else {
    addShortsStereo(fa.left16, fa.right16, pa.at, pa.lo, pa.hi, scaledA, outL, outR);
    addShortsStereo(fb.left16, fb.right16, pb.at, pb.lo, pb.hi, scaledB, outL, outR);
  }
  a.position += static_cast<double>(pa.end - from[0]);
  b.position += static_cast<double>(pb.end - from[1]);
  stopped[0] = pa.end;
  stopped[1] = pb.end;
  return true;
}

// Frames j from `from` up to `run` of a layer at step 1, while its position is in the
// sample; returns the frame at which it stopped (run, or the first frame past the
// sample). Positions that are whole numbers move by exactly one a frame, so the frames
// read are one run of the handed-out block.
template <class T>
int PlayingNote::renderLayerAtUnitStep(Layer& layer, int handed, int from, int run, int first, float gain,
                                       float* outL, float* outR, const T* left, const T* right) noexcept {
  const int sampleFrames = layer.sampleFrames;
  double pos = layer.position;
  UnitRun plan;
  if (planUnitRun(layer, handed, from, run, first, plan)) {
    const int end = plan.end, at0 = plan.at, lo = plan.lo, hi = plan.hi;
    bool added = false;
    if constexpr (std::is_same<T, std::int16_t>::value) {
      float scaled;
      if (scaleShortGain(gain, scaled)) {
        addShortsStereo(left, right, at0, lo, hi, scaled, outL, outR);
        added = true;
      }
    }
    if (!added && lo < hi) addFramesStereo(left + (lo + at0), right + (lo + at0), hi - lo, gain, outL + lo, outR + lo);
    layer.position = pos + static_cast<double>(end - from);
    return end;
  }
  int j = from;
  for (; j < run; ++j) {
    const int k = static_cast<int>(pos);
    if (k >= sampleFrames) break;
    const int at = k - first;
    if (at >= 0 && at < handed) {
      outL[j] += frameAt(left, at) * gain;
      outR[j] += frameAt(right, at) * gain;
    }
    pos = pos + 1.0;
  }
  layer.position = pos;
  return j;
}

// The same for a layer between frames: linear interpolation of the two frames around each
// position (the last frame of the sample is only ever the second of a pair).
template <class T>
int PlayingNote::renderLayerInterpolated(Layer& layer, int handed, int from, int run, int first, float gain,
                                         float* outL, float* outR, const T* left, const T* right) noexcept {
  const int sampleFrames = layer.sampleFrames;
  const double step = layer.step;
  double pos = layer.position;
  int j = from;
  // Moving forward from 0 or past it, a position's whole part is its truncation and the
  // positions only grow: a run of frames is worked out first (the same sequential sums),
  // and when all of it reads inside the handed-out frames the arithmetic runs without checks.
  if (step > 0.0 && pos >= 0.0) {
    constexpr int kChunk = 64;
    const double last = static_cast<double>(sampleFrames) - 1.0;  // a position there stops the layer
    double at[kChunk];
    while (j < run) {
      const int n = std::min(kChunk, run - j);
      int m = 0;
      for (; m < n && pos < last; ++m) {
        at[m] = pos;
        pos = pos + step;
      }
      if (m > 0) {
        // Positions grow: the first frame and the last bound what the run reads.
        if (static_cast<int>(at[0]) >= first && static_cast<int>(at[m - 1]) - first + 1 < handed) {
          addInterpolated(at, m, first, gain, left, right, outL + j, outR + j);
        } else if (handed > 0) {
          for (int i = 0; i < m; ++i) {
            const int k = static_cast<int>(at[i]);
            const int a = k - first;
            if (a >= 0 && a + 1 < handed) {
              const float f = static_cast<float>(at[i] - static_cast<double>(k));
              outL[j + i] += (frameAt(left + a, 0) * (1.0f - f) + frameAt(left + a, 1) * f) * gain;
              outR[j + i] += (frameAt(right + a, 0) * (1.0f - f) + frameAt(right + a, 1) * f) * gain;
            }
          }
        }
      }
      j += m;
      if (m < n) break;
    }
    layer.position = pos;
    return j;
  }
  for (; j < run; ++j) {
    const int k = static_cast<int>(pos);
    if (k >= sampleFrames - 1) break;
    const int at = k - first;
    if (at >= 0 && at + 1 < handed) {
      double whole = static_cast<double>(k);
      if (whole > pos) whole -= 1.0;  // floor below 0
      const float frac = static_cast<float>(pos - whole);
      const T* l = left + at;
      const T* r = right + at;
      outL[j] += (frameAt(l, 0) * (1.0f - frac) + frameAt(l, 1) * frac) * gain;
      outR[j] += (frameAt(r, 0) * (1.0f - frac) + frameAt(r, 1) * frac) * gain;
    }
    pos = pos + step;
  }
  layer.position = pos;
  return j;
}

// VoicePool

VoicePool::VoicePool(int voices) {
  if (voices < 1) voices = 1;
  // One block for every voice: a pool is made with each sampler, and many small blocks
  // made that slow.
  voices_ = std::make_unique<PlayingNote[]>(static_cast<size_t>(voices));
  capacity_ = voices;
  free_.resize(static_cast<size_t>(voices));
  active_.resize(static_cast<size_t>(voices));
  for (int i = 0; i < voices; ++i) free_[static_cast<size_t>(i)] = &voices_[static_cast<size_t>(i)];
  freeCount_ = voices;
}

PlayingNote* VoicePool::acquire() {
  PlayingNote* voice = nullptr;
  if (freeCount_ > 0) {
    voice = free_[static_cast<size_t>(--freeCount_)];
  } else {
    int victim = 0;
    for (int i = 0; i < count_; ++i) {
      if (active_[static_cast<size_t>(i)]->getState() != PlayingNote::kPlaying) {
        victim = i;
        break;
      }
    }
    voice = active_[static_cast<size_t>(victim)];
    for (int i = victim; i + 1 < count_; ++i) active_[static_cast<size_t>(i)] = active_[static_cast<size_t>(i) + 1];
    --count_;
  }
  voice->stop();
  active_[static_cast<size_t>(count_++)] = voice;
  return voice;
}

void VoicePool::removeAt(int index) {
  PlayingNote* voice = active_[static_cast<size_t>(index)];
  voice->stop();
  for (int i = index; i + 1 < count_; ++i) active_[static_cast<size_t>(i)] = active_[static_cast<size_t>(i) + 1];
  --count_;
  free_[static_cast<size_t>(freeCount_++)] = voice;
}

void VoicePool::remove(PlayingNote* voice) {
  for (int i = 0; i < count_; ++i) {
    if (active_[static_cast<size_t>(i)] == voice) {
      removeAt(i);
      return;
    }
  }
}

void VoicePool::clear() {
  while (count_ > 0) removeAt(count_ - 1);
}

void VoicePool::endAll(int channel) {
  for (int i = 0; i < count_; ++i) {
    PlayingNote* voice = active_[static_cast<size_t>(i)];
    if (channel < 0 || voice->getSetKey() == channel + 1) voice->endNow();
  }
}

void VoicePool::renderAll(int frames, float engineRate, float* dryLeft, float* dryRight,
                          float* ambienceLeft, float* ambienceRight) {
  for (int i = count_ - 1; i >= 0; --i)
    if (active_[static_cast<size_t>(i)]->getState() == PlayingNote::kFinished) removeAt(i);
  for (int i = 0; i < count_; ++i)
    active_[static_cast<size_t>(i)]->render(frames, engineRate, dryLeft, dryRight, ambienceLeft, ambienceRight);
}
