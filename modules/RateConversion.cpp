/*
 * Changes the number of samples per block stream by a whole factor, without any filtering.
 * Interpolation spreads one block over a scratch buffer and sends it on in slices, so it keeps no
 * signal between calls. Decimation gathers blocks over several calls, and its two counters say how
 * far it has got; they must be cleared together whenever a collection ends or is given up. In both
 * modules tick refreshes the factor that the process methods use.
 */
#include "modules/RateConversion.h"

#include "engine/kernel/ParamKinds.h"
#include "engine/kernel/Pins.h"
#include "modules/UtilityCommon.h"

#include <algorithm>
#include <cstring>
#include <utility>

using utility::blockFrames;

namespace {

// The upper limit of 8 matches kMaxFactor, which sizes the scratch and collection buffers; raising
// one without the other would let writes run past their ends.
int factorOf(const ADspParam* p) { return utility::truncClamped(p->valueAt(0), 2, 8); }

}  // namespace

// ---- InterpolateModule

InterpolateModule::InterpolateModule(int typeId, std::string name, float sampleRate,
                                     bool stereo, ModuleOwner owner)
    : ADspModule(typeId, std::move(name), static_cast<unsigned>(sampleRate), owner, true) {
  if (stereo) {
    addInputPinS(new InputPinS(this, "In", StereoBinding::of<&InterpolateModule::processStereo>(this), true));
    outS_ = new OutputPinS(this, "Out", true);
    addOutputPinS(outS_);
  } else {
    addInputPinM(new InputPinM(this, "In", MonoBinding::of<&InterpolateModule::processMono>(this), true));
    outM_ = new OutputPinM(this, "Out", true);
    addOutputPinM(outM_);
  }
  factorParam_ = new IntegerParam(this, "Factor", 2.0f, 8.0f, 2.0f, true, false);
  addParam(factorParam_);
  factor_ = factorOf(factorParam_);
  registerSlowTick();
}

InterpolateModule::~InterpolateModule() {
  // The clock must not keep a pointer to a destroyed module; there may be no clock, hence the
  // test.
  if (ParamClock* clock = getParamClock()) clock->removeObserver(this);
}

void InterpolateModule::tick(int) { factor_ = factorOf(factorParam_); }

// Clears the whole output range first, then places the input samples factor_ apart. With factor 3
// and 128 frames, 384 values are cleared and in[1] lands at out[3].
void InterpolateModule::stuff(const float* in, float* out, int n) const noexcept {
  std::fill(out, out + factor_ * n, 0.0f);
  for (int j = 0; j < n; ++j) out[j * factor_] = in[j];
}

int32_t InterpolateModule::processMono(const float* buffer, int frames, int32_t tag,
                                       bool silent) noexcept {
  if (silent) return outM_->send(nullptr, utility::kBlockFrames, 0, true);
  if (frames == 0 || !buffer) return outM_->send(nullptr, 0, tag, false);  // delay query
  const int n = blockFrames(frames);
  stuff(buffer, left_, n);
  int32_t result = -1;
  // Sends the stuffed signal as factor_ consecutive blocks of the input's length, all with the
  // same tag. With factor 4 and 128 frames they start at 0, 128, 256 and 384. The caller gets the
  // answer to the last one.
  for (int k = 0; k < factor_; ++k) result = outM_->send(left_ + k * n, n, tag, false);
  return result;
}

int32_t InterpolateModule::processStereo(const float* left, const float* right, int frames,
                                         int32_t tag, bool silent) noexcept {
  if (silent) return outS_->send(nullptr, nullptr, utility::kBlockFrames, 0, true);
  if (frames == 0 || !left || !right) return outS_->send(nullptr, nullptr, 0, tag, false);
  const int n = blockFrames(frames);
  stuff(left, left_, n);
  stuff(right, right_, n);
  int32_t result = -1;
  for (int k = 0; k < factor_; ++k) result = outS_->send(left_ + k * n, right_ + k * n, n, tag, false);
  return result;
}

// ---- DecimateModule

DecimateModule::DecimateModule(int typeId, std::string name, float sampleRate, bool stereo,
                               ModuleOwner owner)
    : ADspModule(typeId, std::move(name), static_cast<unsigned>(sampleRate), owner, true) {
  if (stereo) {
    addInputPinS(new InputPinS(this, "In", StereoBinding::of<&DecimateModule::processStereo>(this), true));
    outS_ = new OutputPinS(this, "Out", true);
    addOutputPinS(outS_);
  } else {
    addInputPinM(new InputPinM(this, "In", MonoBinding::of<&DecimateModule::processMono>(this), true));
    outM_ = new OutputPinM(this, "Out", true);
    addOutputPinM(outM_);
  }
  factorParam_ = new IntegerParam(this, "Factor", 2.0f, 8.0f, 2.0f, true, false);
  addParam(factorParam_);
  // factor_ starts at -1, which no clamped parameter value equals, so this call takes the factor.
  tick(0);
  registerSlowTick();
}

DecimateModule::~DecimateModule() {
  if (ParamClock* clock = getParamClock()) clock->removeObserver(this);
}

// A collection cannot go on under another factor. With 5 blocks gathered for factor 8 and a change
// to 3, the count would go on to 6, never equal 3, and collect would append beyond its buffer.
void DecimateModule::tick(int) {
  const int f = factorOf(factorParam_);
  if (f == factor_) return;
  factor_ = f;
  blocksCollected_ = 0;
  framesCollected_ = 0;
}

// Nothing collected, and the factor "Factor" sets.
void DecimateModule::reset() {
  factor_ = factorOf(factorParam_);
  blocksCollected_ = 0;
  framesCollected_ = 0;
}

// Clearing the counters is enough: pick reads no further than framesCollected_, so old samples
// left in the buffers are not heard.
void DecimateModule::silenced() {
  blocksCollected_ = 0;
  framesCollected_ = 0;
}

// Blocks may differ in length, so samples are appended by frame count while completion goes by
// block count. The caller must clear both counters after a true result, or the next block would go
// past the last one allowed for. The right pointer is null for mono.
bool DecimateModule::collect(const float* left, const float* right, int frames) noexcept {
  const int n = left ? blockFrames(frames) : 0;
  if (n > 0) {
    std::memcpy(collectedLeft_ + framesCollected_, left, sizeof(float) * n);
    if (right) std::memcpy(collectedRight_ + framesCollected_, right, sizeof(float) * n);
  }
  ++blocksCollected_;
  framesCollected_ += n;
  return blocksCollected_ == factor_;
}

// Keeps the first sample of each group of factor_ and drops the others. Four full blocks at factor
// 4 give 512 samples, of which 0, 4 and so on up to 508 are kept, 128 in all. A total that is not
// a multiple rounds up.
int DecimateModule::pick(const float* collected, float* out) const noexcept {
  int count = 0;
  for (int i = 0; i < framesCollected_; i += factor_) out[count++] = collected[i];
  return count;
}

int32_t DecimateModule::processMono(const float* buffer, int frames, int32_t tag,
                                    bool silent) noexcept {
  if (silent) return outM_->send(nullptr, utility::kBlockFrames, 0, true);
  // A delay query carries no samples and does not count towards the factor.
  if (frames == 0 || !buffer) return outM_->send(nullptr, 0, tag, false);
  // While the collection is incomplete nothing is sent and the answer is 0. The block that
  // completes it gives the output its tag.
  if (!collect(buffer, nullptr, frames)) return 0;
  const int count = pick(collectedLeft_, outLeft_);
  // Cleared only after pick, which needs the frame count, and before the send, so the next block
  // starts a new collection.
  blocksCollected_ = 0;
  framesCollected_ = 0;
  return outM_->send(outLeft_, count, tag, false);
}

int32_t DecimateModule::processStereo(const float* left, const float* right, int frames,
                                      int32_t tag, bool silent) noexcept {
  if (silent) return outS_->send(nullptr, nullptr, utility::kBlockFrames, 0, true);
  if (frames == 0 || !left || !right) return outS_->send(nullptr, nullptr, 0, tag, false);
  if (!collect(left, right, frames)) return 0;
  const int count = pick(collectedLeft_, outLeft_);
  // Both channels share framesCollected_, so this gives the same count as the left side.
  pick(collectedRight_, outRight_);
  blocksCollected_ = 0;
  framesCollected_ = 0;
  return outS_->send(outLeft_, outRight_, count, tag, false);
}
