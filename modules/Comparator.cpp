/*
 * Shapes audio sample by sample against a threshold, either into a two-level signal or by folding.
 * Both modules work alike: the constructor builds pins and parameters, tick copies the parameter
 * values into plain members, and the input pin's callback reads those members, fills the module's
 * own block and sends it on. A parameter change is therefore heard only after the next tick.
 */
#include "modules/Comparator.h"

#include "engine/kernel/ParamKinds.h"
#include "engine/kernel/Pins.h"
#include "modules/UtilityCommon.h"

#include <utility>

using utility::blockFrames;

// ---- Comparator

Comparator::Comparator(int typeId, std::string name, double sampleRate, ModuleOwner owner)
    : ADspModule(typeId, std::move(name), static_cast<unsigned>(sampleRate), owner, true) {
  addInputPinM(new InputPinM(this, "In", MonoBinding::of<&Comparator::processIn>(this), true));
  out_ = new OutputPinM(this, "Out", true);
  addOutputPinM(out_);
  thresholdParam_ = new ADspParam(this, "Threshold", -1e20f, 1e20f, 0.0f, true, true);
  addParam(thresholdParam_);
  thresholdParam_->setRange(-1.0f, 1.0f);
  divideParam_ = new IntegerParam(this, "Divide by", 1.0f, 32.0f, 1.0f, true, true);
  addParam(divideParam_);
  registerSlowTick();
  setHelpText("Comparator");
  thresholdParam_->setHelpText("ComparatorA");
  divideParam_->setHelpText("ComparatorB");
}

Comparator::~Comparator() {
  if (ParamClock* clock = getParamClock()) clock->removeObserver(this);
}

void Comparator::tick(int) {
  threshold_ = thresholdParam_->valueAt(0);
  divideBy_ = utility::truncClamped(divideParam_->valueAt(0), 1, 32);
}

// Threshold and divisor fall back to placeholders here, not to the parameters' values, which
// return with the next tick.
void Comparator::reset() {
  threshold_ = 0.0f;
  divideBy_ = 0;
  edgeCount_ = 0;
  outputValue_ = 1.0f;
  above_ = false;
}

int32_t Comparator::processIn(const float* buffer, int frames, int32_t tag, bool silent) noexcept {
  // A silent block leaves the crossing state and count untouched, so counting resumes where it
  // stopped.
  if (silent) return out_->send(nullptr, utility::kBlockFrames, 0, true);
  const int n = buffer ? blockFrames(frames) : 0;
  for (int i = 0; i < n; ++i) {
    const float x = buffer[i];
    // Undivided output depends on the current sample alone; above_ and edgeCount_ keep their old
    // values meanwhile.
    if (divideBy_ == 1) {
      block_[i] = x < threshold_ ? -1.0f : 1.0f;
      continue;
    }
    // Both tests are strict, so a sample equal to the threshold is no crossing. With threshold 0
    // and a divisor of 2, -0.5, 0.5, -0.5, 0.5, -0.5 gives 1, 1, -1, -1, 1 from the reset state.
    if ((!above_ && x > threshold_) || (above_ && x < threshold_)) {
      above_ = !above_;
      // Using >= lets a divisor lowered below the running count flip at the next crossing.
      if (++edgeCount_ >= divideBy_) {
        edgeCount_ = 0;
        outputValue_ = -outputValue_;
      }
    }
    block_[i] = outputValue_;
  }
  return out_->send(block_, n, tag, false);
}

// ---- Rectify

Rectify::Rectify(int typeId, std::string name, double sampleRate, bool stereo, ModuleOwner owner)
    : ADspModule(typeId, std::move(name), static_cast<unsigned>(sampleRate), owner, true) {
  // Just one output pointer is set; the other stays null, so each callback may use only its own.
  if (stereo) {
    addInputPinS(new InputPinS(this, "In", StereoBinding::of<&Rectify::processStereo>(this), true));
    outS_ = new OutputPinS(this, "Out", true);
    addOutputPinS(outS_);
  } else {
    addInputPinM(new InputPinM(this, "In", MonoBinding::of<&Rectify::processMono>(this), true));
    outM_ = new OutputPinM(this, "Out", true);
    addOutputPinM(outM_);
  }
  thresholdParam_ = new ADspParam(this, "Threshold", -1.0f, 0.0f, 0.0f, true, true);
  addParam(thresholdParam_);
  registerSlowTick();
  setHelpText("Rectify");
  thresholdParam_->setHelpText("RectifyA");
}

Rectify::~Rectify() {
  if (ParamClock* clock = getParamClock()) clock->removeObserver(this);
}

void Rectify::tick(int) { threshold_ = thresholdParam_->valueAt(0); }

int32_t Rectify::processMono(const float* buffer, int frames, int32_t tag, bool silent) noexcept {
  if (silent) return outM_->send(nullptr, utility::kBlockFrames, 0, true);
  const int n = buffer ? blockFrames(frames) : 0;
  // With threshold -0.25, a sample of -0.75 becomes -0.5 + 0.75 = 0.25.
  for (int i = 0; i < n; ++i) left_[i] = fold(buffer[i]);
  return outM_->send(left_, n, tag, false);
}

int32_t Rectify::processStereo(const float* left, const float* right, int frames, int32_t tag,
                               bool silent) noexcept {
  if (silent) return outS_->send(nullptr, nullptr, utility::kBlockFrames, 0, true);
  // If either channel is missing, no frames are processed and an empty block goes out.
  const int n = left && right ? blockFrames(frames) : 0;
  for (int i = 0; i < n; ++i) {
    left_[i] = fold(left[i]);
    right_[i] = fold(right[i]);
  }
  return outS_->send(left_, right_, n, tag, false);
}
