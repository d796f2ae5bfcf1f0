#include "samplers/PlayingNote.h"

#include "modules/CrtRand.h"
#include "samplers/Sample.h"
#include "samplers/SampleLibrary.h"

#include <cmath>

namespace {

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
  for (int i = 0; i < layerCount_; ++i) layers_[i]->releaseUser();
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
    layers_[i]->addUser();
    positions_[i] = 0.0;
    layerSteps_[i] = 1.0;
    leftFrames_[i] = rightFrames_[i] = nullptr;
    handedOut_[i] = 0;
  }
}

void PlayingNote::chooseLayers(float f) {
  layerCount_ = 0;
  if (!layeredSample_) return;
  const int count = layeredSample_->size();
  if (count == 0) return;
  if (layeredSample_->isRandomChoice()) {
    Sample* s = layeredSample_->getSample(crtRand() % count);
    layers_[0] = s;
    layerWeights_[0] = s->velocityTable[velocity_] * s->getGain();
    layerIsAmbience_[0] = s->isAmbience();
    layerCount_ = 1;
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
    layers_[layerCount_] = s;
    layerWeights_[layerCount_] = w;
    layerIsAmbience_[layerCount_] = s->isAmbience();
    ++layerCount_;
  }
}

void PlayingNote::setSpeedFactor(float factor) {
  const float tune = layeredSample_ ? layeredSample_->getTune() : 1.0f;
  const unsigned rate = library_ ? library_->getSampleRate() : SampleLibrary::kSampleRate;
  speed_ = 44100.0f / static_cast<float>(rate) * tune * factor;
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

  int first[kMaxLayers];
  float blockGain[kMaxLayers];
  int sampleFrames[kMaxLayers];
  for (int i = 0; i < layerCount_; ++i) {
    Sample* s = layers_[i];
    layerSteps_[i] = static_cast<double>(s->getSampleRate()) / engineRate * speed_;
    first[i] = static_cast<int>(positions_[i]);
    const int wanted = framesWanted(positions_[i], layerSteps_[i], frames);
    const float* left = nullptr;
    const float* right = nullptr;
    const int n = s->getFrames(first[i], left, right, wanted);
    leftFrames_[i] = left;
    rightFrames_[i] = right;
    handedOut_[i] = (n > 0 && left && right) ? n : 0;
    blockGain[i] = layerWeights_[i] * gain_;
    sampleFrames[i] = s->getFrameCount();
  }

  started_ = true;
  if (state_ == kFinished) return 0;

  int left = frames;
  while (left > 0 && state_ != kFinished) {
    --left;
    bool finished = true;
    for (int i = 0; i < layerCount_; ++i) {
      const bool ambience = layerIsAmbience_[i];
      if (wetDelay_ > 0 && ambience) {
        finished = false;
        continue;
      }
      float* outL = ambience && ambienceLeft ? ambienceLeft : dryLeft;
      float* outR = ambience && ambienceLeft ? ambienceRight : dryRight;
      const double pos = positions_[i];
      const int k = static_cast<int>(pos);
      const int at = k - first[i];
      if (layerSteps_[i] == 1.0) {
        if (k < sampleFrames[i]) {
          finished = false;
          if (at >= 0 && at < handedOut_[i]) {
            *outL += leftFrames_[i][at] * blockGain[i];
            *outR += rightFrames_[i][at] * blockGain[i];
          }
        }
        positions_[i] = pos + 1.0;
      } else {
        if (k < sampleFrames[i] - 1) {
          finished = false;
          if (at >= 0 && at + 1 < handedOut_[i]) {
            const float frac = static_cast<float>(pos - std::floor(pos));
            const float* l = leftFrames_[i] + at;
            const float* r = rightFrames_[i] + at;
            *outL += (l[0] * (1.0f - frac) + l[1] * frac) * blockGain[i];
            *outR += (r[0] * (1.0f - frac) + r[1] * frac) * blockGain[i];
          }
        }
        positions_[i] = pos + layerSteps_[i];
      }
    }
    ++dryLeft;
    ++dryRight;
    if (ambienceLeft) {
      ++ambienceLeft;
      ++ambienceRight;
    }
    if (wetDelay_ > 0) --wetDelay_;  // counted per frame: a pre-delay ends mid-block
    if (releaseDelay_ > 0) --releaseDelay_;
    if (state_ == kReleasing && releaseDelay_ <= 0) {
      gain_ -= fadeStep_;
      if (--fadeFrames_ <= 0) {
        state_ = kFinished;
        return left;
      }
    } else {
      lastGain_ = gain_;
    }
    if (++envelopeCounter_ >= framesPerMs_) {
      envelopeCounter_ = 0;
      gain_ += (envelopeTarget_ - gain_) * envelopeCoefficient_;
      if (fadeFrames_ > 0) fadeStep_ = gain_ / static_cast<float>(fadeFrames_);
    }
    if (finished) state_ = kFinished;
  }
  return 0;
}

// VoicePool

VoicePool::VoicePool(int voices) {
  if (voices < 1) voices = 1;
  voices_.reserve(static_cast<size_t>(voices));
  free_.resize(static_cast<size_t>(voices));
  active_.resize(static_cast<size_t>(voices));
  for (int i = 0; i < voices; ++i) {
    voices_.push_back(std::make_unique<PlayingNote>());
    free_[static_cast<size_t>(i)] = voices_.back().get();
  }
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
