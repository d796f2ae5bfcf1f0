// A module that takes what a benchmarked module sends, mono or stereo, so the work cannot
// be dropped, and keeps what a benchmark checks: the frames of blocks that ended in sound,
// and the peak of those ends (one frame a block, so the check costs next to nothing).
#pragma once

#include "engine/kernel/Binding.h"
#include "engine/kernel/Module.h"
#include "engine/kernel/Pins.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace bench {

class Sink : public ADspModule {
 public:
  Sink() : ADspModule(3, "sink", 44100, nullptr, false) {
    mono_ = new InputPinM(this, "In", MonoBinding::of<&Sink::onMono>(this), false);
    addInputPinM(mono_);
    stereo_ = new InputPinS(this, "In", StereoBinding::of<&Sink::onStereo>(this), false);
    addInputPinS(stereo_);
  }
  InputPinM* monoInput() const { return mono_; }
  InputPinS* stereoInput() const { return stereo_; }

  int32_t onMono(const float* x, int frames, int32_t, bool silent) {
    if (!silent && x) take(x, frames);
    return 0;
  }
  int32_t onStereo(const float* left, const float* right, int frames, int32_t, bool silent) {
    if (!silent && left && right) {
      take(left, frames);
      take(right, frames);
    }
    return 0;
  }

  long soundingFrames = 0;
  float peak = 0.0f;

 private:
  void take(const float* x, int frames) {
    if (frames <= 0) return;
    const float a = std::fabs(x[frames - 1]);
    peak = std::max(peak, a);
    if (a > 0.0f) soundingFrames += frames;
  }

  InputPinM* mono_;
  InputPinS* stereo_;
};

}  // namespace bench
