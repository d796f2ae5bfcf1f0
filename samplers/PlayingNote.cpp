#include "samplers/PlayingNote.h"

#include "engine/Platform.h"
#include "modules/CrtRand.h"
#include "samplers/PlayingNoteKernels.h"
#include "samplers/RepeatedSubtraction.h"
#include "samplers/Sample.h"
#include "samplers/SampleLibrary.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>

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

PlayingNote::PlayingNote() : ownRoom_(std::make_unique<Layer[]>(kMaxLayers)), layers_(ownRoom_.get()) {}

PlayingNote::PlayingNote(Layer* room) noexcept : layers_(room) {}

PlayingNote::PlayingNote(SampleLibrary* library, int setKey, int note, int velocity,
                         int startDelay, float speedFactor, int, int, float sensitivity,
                         float ambienceMix, int wetDelay)
    : PlayingNote() {
  start(library, setKey, note, velocity, startDelay, speedFactor, sensitivity, ambienceMix,
        wetDelay);
}

PlayingNote::~PlayingNote() { stop(); }

void PlayingNote::stop() {
  for (int i = 0; i < layerCount_; ++i) {
    Layer& layer = layers_[i];
    if (layer.fixedCount < 0 && layer.window) layer.sample->giveWindow(layer.window);
    layer.sample->releaseUser();
  }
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
    layer.fixedRight = layer.fixedShort ? static_cast<const void*>(fixed.right16) : fixed.right;
    if (layer.fixedCount >= 0)
      layer.fixedLeft = layer.fixedShort ? static_cast<const void*>(fixed.left16) : fixed.left;
    else
      layer.window = layer.sample->takeWindow();
    layer.sampleFrames = layer.sample->getFrameCount();
    layer.sampleRate = layer.sample->getSampleRate();
  }
  stepsRate_ = 0.0f;
}

void PlayingNote::addLayer(Sample* s, float weight) {
  Layer& layer = *new (&layers_[layerCount_++]) Layer;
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
      n = layer.window ? layer.sample->windowFrames(layer.window, first[i], f, wanted)
                       : layer.sample->getFrames(first[i], f, wanted);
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

using note_kernels::addFramesStereo;
using note_kernels::addInterpolated;
using note_kernels::frameAt;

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

// The frames after frame hi + at, as many as lo..hi: on their way into the cache for the next
// block while this one runs. A voice reads its sample in one long run, which the processor's
// own prefetch takes up late among many voices. A prefetch never faults.
inline void prefetchNext(const std::int16_t* frames, int at, int lo, int hi) noexcept {
  const std::uintptr_t from = reinterpret_cast<std::uintptr_t>(frames) + sizeof(std::int16_t) * static_cast<std::uintptr_t>(static_cast<std::intptr_t>(hi + at));
  const std::uintptr_t bytes = sizeof(std::int16_t) * static_cast<std::uintptr_t>(hi - lo);
  for (std::uintptr_t b = 0; b < bytes; b += 64) __builtin_prefetch(reinterpret_cast<const void*>(from + b));
}

// Both channels of a layer (see note_kernels::addShortsLoop): left into outL, right into outR.
inline void addShortsStereo(const std::int16_t* left, const std::int16_t* right, int at, int lo, int hi, float scaled,
                            float* outL, float* outR) noexcept {
  if (lo >= hi) return;
  prefetchNext(left, at, lo, hi);
  prefetchNext(right, at, lo, hi);
  note_kernels::addShortsStereo(left, right, at, lo, hi, scaled, outL, outR);
}

// Two layers into both channels (see note_kernels::addShortPairsLoop): a[0] and b[0] into
// outL, a[1] and b[1] into outR.
inline void addShortPairsStereo(const std::int16_t* const* a, int atA, float scaledA, const std::int16_t* const* b,
                                int atB, float scaledB, int lo, int hi, float* outL, float* outR) noexcept {
  if (lo >= hi) return;
  for (int c = 0; c < 2; ++c) {
    prefetchNext(a[c], atA, lo, hi);
    prefetchNext(b[c], atB, lo, hi);
  }
  note_kernels::addShortPairsStereo(a, atA, scaledA, b, atB, scaledB, lo, hi, outL, outR);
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
  free_.resize(static_cast<size_t>(voices));
  active_.resize(static_cast<size_t>(voices));
  using Layer = PlayingNote::Layer;
  roomBytes_ = sizeof(Layer) * PlayingNote::kMaxLayers * static_cast<std::size_t>(voices);
  room_ = platform::allocateUntouchedPages(roomBytes_);
  if (!room_) throw std::bad_alloc();
  auto* layers = static_cast<Layer*>(room_);
  // One block for every voice: a pool is made with each sampler, and many small blocks
  // made that slow.
  try {
    voices_ = static_cast<PlayingNote*>(::operator new(sizeof(PlayingNote) * static_cast<std::size_t>(voices)));
  } catch (...) {
    platform::releasePages(room_, roomBytes_);
    throw;
  }
  for (int i = 0; i < voices; ++i) new (&voices_[i]) PlayingNote(layers + std::size_t{PlayingNote::kMaxLayers} * static_cast<std::size_t>(i));
  capacity_ = voices;
  // A stack: voice 0 on top, so that the voices in use are the first ones.
  for (int i = 0; i < voices; ++i) free_[static_cast<size_t>(i)] = &voices_[voices - 1 - i];
  freeCount_ = voices;
  backTo(std::min(voices, kBackedVoices));
}

void VoicePool::backTo(int voices) noexcept {
  if (voices <= backedVoices_) return;
  const std::size_t voiceBytes = sizeof(PlayingNote::Layer) * PlayingNote::kMaxLayers;
  // Backing pages touches nothing in them: voices of them may sound meanwhile.
  platform::backPages(room_, voiceBytes * static_cast<std::size_t>(voices),
                      voiceBytes * static_cast<std::size_t>(backedVoices_));
  backedVoices_ = voices;
}

void VoicePool::backAhead() noexcept {
  backTo(std::min(capacity_, deepest_.load(std::memory_order_relaxed) + 1 + kBackedAhead));
}

VoicePool::~VoicePool() {
  for (int i = capacity_ - 1; i >= 0; --i) voices_[i].~PlayingNote();
  ::operator delete(voices_);
  platform::releasePages(room_, roomBytes_);
}

PlayingNote* VoicePool::acquire() {
  PlayingNote* voice = nullptr;
  if (freeCount_ > 0) {
    voice = free_[static_cast<size_t>(--freeCount_)];
    const auto index = static_cast<int>(voice - voices_);
    if (index > deepest_.load(std::memory_order_relaxed)) deepest_.store(index, std::memory_order_relaxed);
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
