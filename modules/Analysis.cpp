/*
 * Runs audio through two stages that pass their signal on, one of which regroups mono input into
 * power-of-two frames and takes each through a window, an FFT and back. tick() turns "Samples"
 * into length_, processMono() appends pushes to gather_, and completeFrame() consumes length_
 * samples at a time and counts them off fill_. The stereo path and the oscilloscope hand each
 * block straight to their output pin.
 */
#include "modules/Analysis.h"

#include "engine/kernel/ParamKinds.h"
#include "engine/kernel/Pins.h"
#include "modules/UtilityCommon.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

namespace {

const char* const kWindows[] = {"None", "Hann"};
// After processMono() has drained, at most 8191 samples remain, so one more block of 128 still
// fits in these 8320.
constexpr int kGatherFrames = FFTModule::kMaxLength + utility::kBlockFrames;

}  // namespace

// ---- FFTModule

FFTModule::FFTModule(int typeId, std::string name, double sampleRate, bool stereo,
                     ModuleOwner owner)
    : ADspModule(typeId, std::move(name), static_cast<unsigned>(sampleRate), owner, true),
      stereo_(stereo),
      fft_(std::make_unique<FftProcessor>()),
      gather_(new float[kGatherFrames]()),
      re_(new double[kMaxLength]()),
      im_(new double[kMaxLength]()),
      windowBuffer_(new double[kMaxLength + 2]()),
      output_(new float[kMaxLength]()) {
  // Only the pins of the chosen form are made; the other output pointer stays null, and each
  // process method uses just its own.
  if (stereo_) {
    addInputPinS(new InputPinS(this, "In", StereoBinding::of<&FFTModule::processStereo>(this), true));
    outS_ = new OutputPinS(this, "Out", true);
    addOutputPinS(outS_);
  } else {
    addInputPinM(new InputPinM(this, "In", MonoBinding::of<&FFTModule::processMono>(this), true));
    outM_ = new OutputPinM(this, "Out", true);
    addOutputPinM(outM_);
  }
  samples_ = new IntegerParam(this, "Samples", 32.0f, 8192.0f, 1.0f, true, true);
  addParam(samples_);
  samples_->setMin(32.0f);
  samples_->setFromText("32");
  window_ = new EnumParam(this, "Window", kWindows, 2, true);
  addParam(window_);
  registerSlowTick();
  // Filled here for 32 samples (34 points), so completeFrame() need not build it until the length
  // changes.
  windowFunction_.hann(windowBuffer_.get(), length_ + 2);
  windowLength_ = length_;
}

FFTModule::~FFTModule() {
  if (ParamClock* clock = getParamClock()) clock->removeObserver(this);
}

int FFTModule::lengthFor(float samples) {
  const int wanted = utility::truncClamped(samples, kMinLength, kMaxLength);
  // 100 gives 64, since the next doubling to 128 would pass it; 8192 stays 8192.
  int n = kMinLength;
  while (n * 2 <= wanted) n *= 2;
  return n;
}

void FFTModule::tick(int) { length_ = lengthFor(samples_->valueAt(0)); }

// Nothing gathered; the frame length "Samples" sets.
void FFTModule::reset() {
  fill_ = 0;
  tick(0);
}

int32_t FFTModule::completeFrame(int32_t tag) noexcept {
  const int n = length_;
  // tick() changes only length_, so the window can still be the one for the previous length.
  if (windowLength_ != n) {
    windowFunction_.hann(windowBuffer_.get(), n + 2);
    windowLength_ = n;
  }
  const double* w = windowBuffer_.get();
  for (int j = 0; j < n; ++j) {
    // A Hann window is zero at its first point; with n + 2 points and an offset of one that point
    // is skipped, so the division after the inverse transform does not divide by zero.
    re_[j] = static_cast<double>(gather_[j]) * w[j + 1];
    im_[j] = 0.0;
  }
  fft_->forward(re_.get(), im_.get(), n);
  fft_->inverse(re_.get(), im_.get(), n);
  for (int j = 0; j < n; ++j) output_[j] = static_cast<float>(re_[j] / w[j + 1]);

  // What was gathered beyond the frame starts the next one.
  fill_ -= n;
  // With 200 gathered and a frame of 128, the last 72 move to the front. The two ranges can
  // overlap, hence memmove.
  if (fill_ > 0) std::memmove(gather_.get(), gather_.get() + n, sizeof(float) * fill_);

  // Downstream modules take at most one engine block per call.
  uint32_t smallest = 0xFFFFFFFFu;
  for (int done = 0; done < n; done += utility::kBlockFrames) {
    const int count = std::min(utility::kBlockFrames, n - done);
    const uint32_t result = static_cast<uint32_t>(outM_->send(output_.get() + done, count, tag, false));
    // Compared as unsigned, a negative result counts as very large: 5 and -1 give 5, and a
    // negative value survives only when every block returned one.
    smallest = std::min(smallest, result);
  }
  return static_cast<int32_t>(smallest);
}

int32_t FFTModule::processMono(const float* buffer, int frames, int32_t tag, bool silent) noexcept {
  // Silence bypasses the gathering: samples already in gather_ stay there and wait for the next
  // audible push.
  if (silent) return outM_->send(nullptr, utility::kBlockFrames, 0, true);
  uint32_t smallest = 0xFFFFFFFFu;
  bool sent = false;
  auto drain = [&] {
    while (fill_ >= length_) {
      smallest = std::min(smallest, static_cast<uint32_t>(completeFrame(tag)));
      sent = true;
    }
  };
  // A lowered length can leave a whole frame gathered: complete it before appending.
  drain();
  const int n = buffer ? utility::blockFrames(frames) : 0;
  if (n > 0) std::memcpy(gather_.get() + fill_, buffer, sizeof(float) * n);
  fill_ += n;
  drain();
  // Zero while the frame is still filling, for instance on the first three 128-frame pushes toward
  // 512.
  return sent ? static_cast<int32_t>(smallest) : 0;
}

int32_t FFTModule::processStereo(const float* left, const float* right, int frames, int32_t tag,
                                 bool silent) noexcept {
  return outS_->send(left, right, frames, tag, silent);
}

// ---- OscilloscopeModule

OscilloscopeModule::OscilloscopeModule(int typeId, std::string name, double sampleRate,
                                       bool stereo, ModuleOwner owner, float timeBase, int points)
    : ADspModule(typeId, std::move(name), static_cast<unsigned>(sampleRate), owner, true),
      stereo_(stereo),
      timeBase_(timeBase),
      points_(points) {
  if (stereo_) {
    addInputPinS(new InputPinS(this, "In", StereoBinding::of<&OscilloscopeModule::processStereo>(this), true));
    outS_ = new OutputPinS(this, "Out", true);
    addOutputPinS(outS_);
  } else {
    addInputPinM(new InputPinM(this, "In", MonoBinding::of<&OscilloscopeModule::processMono>(this), true));
    outM_ = new OutputPinM(this, "Out", true);
    addOutputPinM(outM_);
  }
  registerSlowTick();
}

OscilloscopeModule::~OscilloscopeModule() {
  if (ParamClock* clock = getParamClock()) clock->removeObserver(this);
}

int32_t OscilloscopeModule::processMono(const float* buffer, int frames, int32_t tag,
                                        bool silent) noexcept {
  // A silent push loses its buffer, frame count and tag: a full block with tag 0 goes on instead.
  if (silent) return outM_->send(nullptr, utility::kBlockFrames, 0, true);
  return outM_->send(buffer, frames, tag, false);
}

int32_t OscilloscopeModule::processStereo(const float* left, const float* right, int frames,
                                          int32_t tag, bool silent) noexcept {
  if (silent) return outS_->send(nullptr, nullptr, utility::kBlockFrames, 0, true);
  return outS_->send(left, right, frames, tag, false);
}
