/*
 * Delays audio through circular lines, by musical steps in TempoDel and by modulated milliseconds
 * or samples in AModDelay. TempoDel moves one read index and writes ahead of it by the delay set
 * in tick; AModDelay moves one write index and reads behind it, with or without interpolation.
 * AModDelay can change its line's length while audio runs: sizeLine allocates a line and publishes
 * it in prepared_, adoptLine swaps it in at the start of a block and parks the old one in
 * retired_, and the next sizeLine frees that. The process methods thus neither allocate nor free a
 * line.
 */
#include "modules/Delays.h"

#include "engine/kernel/HostTimeInfo.h"
#include "engine/kernel/ParamKinds.h"
#include "engine/kernel/Pins.h"
#include "modules/RoutingCommon.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <new>
#include <utility>

using routing::blockFrames;
using routing::kBlockFrames;

namespace {

// Ten seconds at the construction rate; at least one sample so indices stay valid.
uint32_t tenSecondsAt(double sampleRate) {
  // A rate of 44100 gives 441000 samples. The upper clamp keeps the conversion to 32 bits in
  // range.
  const double samples = std::floor(sampleRate * 10000.0 / 1000.0);
  return static_cast<uint32_t>(std::clamp(samples, 1.0, 4294967295.0));
}

// The empty parentheses zero the array; without them its contents would be indeterminate.
std::unique_ptr<float[]> zeroedLine(uint32_t length) {
  return std::unique_ptr<float[]>(new float[length]());
}

const char* const kUnitEntries[] = {"1/16", "1/8", "1/6", "1/4", "1/3", "1/2"};
const char* const kInterpolateEntries[] = {"OFF", "ON"};

// Steps per beat of each "Unit" entry.
double unitDivisor(int index) {
  static const double kDivisors[] = {16.0, 8.0, 6.0, 4.0, 3.0, 2.0};
  // An index outside the table gives 1, which makes a step a whole beat.
  return index >= 0 && index < 6 ? kDivisors[index] : 1.0;
}

}  // namespace

// ---- TempoDel

TempoDel::TempoDel(int typeId, std::string name, double sampleRate, bool stereo, ModuleOwner owner)
    : ADspModule(typeId, std::move(name), static_cast<unsigned>(sampleRate), owner, true),
      maxLength_(tenSecondsAt(sampleRate)) {
  lineL_ = zeroedLine(maxLength_);  // zeroed as made: no reset needed here
  if (stereo) lineR_ = zeroedLine(maxLength_);
  if (stereo) {
    addInputPinS(new InputPinS(this, "In", StereoBinding::of<&TempoDel::processStereo>(this), false));
    stereoOut_ = new OutputPinS(this, "Out", false);
    addOutputPinS(stereoOut_);
  } else {
    addInputPinM(new InputPinM(this, "In", MonoBinding::of<&TempoDel::processMono>(this), false));
    monoOut_ = new OutputPinM(this, "Out", false);
    addOutputPinM(monoOut_);
  }
  tempo_ = new ADspParam(this, "Tempo", 30.0f, 250.0f, 120.0f, false, false);
  addParam(tempo_);
  unit_ = new EnumParam(this, "Unit", kUnitEntries, 6, false);
  addParam(unit_);
  delayLParam_ = new IntegerParam(this, stereo ? "Delay L" : "Delay", 1.0f, 32.0f, 1.0f, false, false);
  addParam(delayLParam_);
  delayLParam_->setScale(1.0f);
  if (stereo) {
    delayRParam_ = new IntegerParam(this, "Delay R", 1.0f, 32.0f, 1.0f, false, false);
    addParam(delayRParam_);
    delayRParam_->setScale(1.0f);
  }
  // With both delays at 0 the write and read indices coincide, so input passes straight through
  // until the first tick sets the real delays.
  delayL_ = delayR_ = 0;
  readIndex_ = writeIndexL_ = writeIndexR_ = 0;
  registerSlowTick();
}

// The indices can stay where they are, since every position in a zeroed line is equivalent.
void TempoDel::reset() {
  std::fill(lineL_.get(), lineL_.get() + maxLength_, 0.0f);
  if (lineR_) std::fill(lineR_.get(), lineR_.get() + maxLength_, 0.0f);
}

void TempoDel::silenced() { TempoDel::reset(); }

// Converts steps to whole samples. At 44100 and 120 beats per minute a beat is 22050 samples, so 3
// steps of "1/8" give 22050 * 3 / 8 = 8268.75, cut to 8268. The negated test below also turns a
// NaN into 0.
uint32_t TempoDel::delayOf(double samplesPerBeat, double steps, double divisor) const {
  const double samples = std::floor(samplesPerBeat * steps / divisor);
  // A delay of the whole line would read the sample just written; the longest delay
  // that still delays is one sample less.
  if (!(samples > 0.0)) return 0;
  return static_cast<uint32_t>(std::min(samples, static_cast<double>(maxLength_ - 1)));
}

void TempoDel::tick(int) {
  double tempo = tempo_->valueAt(0);
  HostTimeInfo* host = getHostTimeInfo();
  // A host tempo takes precedence and is written back, so the parameter shows the tempo in use.
  // Without one, the parameter's own value counts.
  if (host && host->hasTempo()) {
    tempo = host->getTempo();
    tempo_->setValue(static_cast<float>(tempo), NotifyCode::ValueChanged);
  }
  const double divisor = unitDivisor(unit_->getSelectedIndex());
  const double stepsL = std::floor(delayLParam_->valueAt(0));
  // The mono form has no second parameter; the right delay computed from this 1 is not used there.
  const double stepsR = delayRParam_ ? std::floor(delayRParam_->valueAt(0)) : 1.0;
  const double samplesPerBeat = std::floor(std::floor(getSampleRate()) * 60.0 / tempo);
  delayL_ = delayOf(samplesPerBeat, stepsL, divisor);
  delayR_ = delayOf(samplesPerBeat, stepsR, divisor);
}

int32_t TempoDel::processMono(const float* buffer, int frames, int32_t tag, bool silent) noexcept {
  // A silent call leaves the line and its indices alone, so what is stored resumes with the next
  // sounding block.
  if (silent) return monoOut_->send(nullptr, kBlockFrames, 0, true);
  const int n = blockFrames(frames);
  float out[kBlockFrames];
  for (int i = 0; i < n; ++i) {
    // The input is stored delayL_ entries ahead of the read index, which gets there that many
    // frames later. Both terms are below maxLength_, so one subtraction wraps the sum: 440000 +
    // 22050 in a line of 441000 lands at 21050. Writing comes before reading so that a delay of 0
    // returns the current sample.
    writeIndexL_ = readIndex_ + delayL_;
    if (writeIndexL_ >= maxLength_) writeIndexL_ -= maxLength_;
    lineL_[writeIndexL_] = buffer[i];
    out[i] = lineL_[readIndex_];
    if (++readIndex_ == maxLength_) readIndex_ = 0;
  }
  return monoOut_->send(out, n, tag, false);
}

int32_t TempoDel::processStereo(const float* left, const float* right, int frames, int32_t tag,
                                bool silent) noexcept {
  if (silent) return stereoOut_->send(nullptr, nullptr, kBlockFrames, 0, true);
  const int n = blockFrames(frames);
  float outL[kBlockFrames];
  float outR[kBlockFrames];
  for (int i = 0; i < n; ++i) {
    writeIndexL_ = readIndex_ + delayL_;
    if (writeIndexL_ >= maxLength_) writeIndexL_ -= maxLength_;
    lineL_[writeIndexL_] = left[i];
    // Both channels share the read index; only the distance written ahead differs.
    writeIndexR_ = readIndex_ + delayR_;
    if (writeIndexR_ >= maxLength_) writeIndexR_ -= maxLength_;
    lineR_[writeIndexR_] = right[i];
    outL[i] = lineL_[readIndex_];
    outR[i] = lineR_[readIndex_];
    if (++readIndex_ == maxLength_) readIndex_ = 0;
  }
  return stereoOut_->send(outL, outR, n, tag, false);
}

// ---- AModDelay

AModDelay::Line::Line(uint32_t samples, bool stereo) : length(std::max(samples, 1u)) {
  // calloc: a long line costs no page until the delay reaches it.
  left = static_cast<float*>(std::calloc(length, sizeof(float)));
  right = stereo ? static_cast<float*>(std::calloc(length, sizeof(float))) : nullptr;
  // The destructor does not run for an object whose constructor throws, so whichever allocation
  // succeeded is freed here. Freeing a null pointer does nothing.
  if (!left || (stereo && !right)) {
    std::free(left);
    std::free(right);
    throw std::bad_alloc();
  }
}

AModDelay::Line::~Line() {
  std::free(left);
  std::free(right);
}

AModDelay::AModDelay(int typeId, std::string name, double sampleRate, int variant,
                     ModuleOwner owner, bool stereo)
    : ADspModule(typeId, std::move(name), static_cast<unsigned>(sampleRate), owner, true),
      lengthLimit_(tenSecondsAt(sampleRate)),
      stereo_(stereo),
      samplesVariant_(variant != 0) {
  if (stereo) {
    addInputPinS(new InputPinS(this, "In", StereoBinding::of<&AModDelay::processStereo>(this), false));
    stereoOut_ = new OutputPinS(this, "Out", false);
    addOutputPinS(stereoOut_);
  } else {
    addInputPinM(new InputPinM(this, "In", MonoBinding::of<&AModDelay::processMono>(this), false));
    monoOut_ = new OutputPinM(this, "Out", false);
    addOutputPinM(monoOut_);
  }
  if (samplesVariant_) {
    delay_ = new IntegerParam(this, "Samples", 0.0f, static_cast<float>(lengthLimit_), 100.0f, false, true);
    addParam(delay_);
    delay_->setHelpText("ModDelayB");
    setHelpText("ModDelay");
  } else {
    delay_ = new TimeParam(this, "Delay", 0.0f, 10000.0f, 100.0f, false, true);
    addParam(delay_);
    delay_->setHelpText("ModDelayC");
    setHelpText("ModDelayA");
  }
  interpolate_ = new EnumParam(this, "Interpolate", kInterpolateEntries, 2, false);
  addParam(interpolate_);
  interpolate_->setHelpText("ModDelayD");
  // lengthFor reads the bounds of delay_, so the parameter must exist first.
  line_ = new Line(lengthFor(getSampleRate()), stereo_);
  preparedLength_ = line_->length;
}

// A line can be in use, waiting in prepared_ or parked in retired_; each place owns what it holds,
// and an empty one yields null, which delete accepts.
AModDelay::~AModDelay() {
  delete line_;
  delete prepared_.exchange(nullptr);
  delete retired_.exchange(nullptr);
}

// A range up to 500 ms at a rate of 48000 needs 24000 + 1 entries. The full 10000 ms would need
// 480001, but is held to lengthLimit_, which is 480000 if the module was built at that rate.
uint32_t AModDelay::lengthFor(double rate) const {
  // As delayAt reads it: the larger bound, in samples at the rate.
  const double bound = std::max(delay_->getMin(), delay_->getMax());
  const double samples = samplesVariant_ ? bound : bound * rate / 1000.0;
  if (!(samples > 0.0)) return 1;
  // An interpolated read reaches ceil(delay) back, beside the frame just written.
  return static_cast<uint32_t>(std::min(std::ceil(samples) + 1.0, static_cast<double>(lengthLimit_)));
}

// Allocates and frees, so it belongs off the audio thread. Freeing the retired line first also
// empties the slot that adoptLine needs before it can make another swap.
void AModDelay::sizeLine(double rate) {
  delete retired_.exchange(nullptr, std::memory_order_acq_rel);
  const uint32_t length = lengthFor(rate);
  // Compared with the last length prepared, not with the line in use, so a line still waiting to
  // be adopted is not built a second time.
  if (length == preparedLength_) return;
  Line* line;
  try {
    line = new Line(length, stereo_);
  } catch (const std::bad_alloc&) {
    return;  // the line in use stays; delays are held within it
  }
  // Recorded only once the allocation has succeeded, so after a failure the next call tries again.
  preparedLength_ = length;
  // A line the audio thread has not taken yet is replaced.
  delete prepared_.exchange(line, std::memory_order_acq_rel);
}

// Takes a waiting line only while retired_ is empty, because storing the old line over another
// would leak that one. Otherwise the new line waits for a later call. The plain load comes first
// so that the usual block, with nothing waiting, skips the exchange.
void AModDelay::adoptLine(bool keepHistory) noexcept {
  if (!prepared_.load(std::memory_order_acquire) || retired_.load(std::memory_order_acquire)) return;
  Line* fresh = prepared_.exchange(nullptr, std::memory_order_acq_rel);
  if (!fresh) return;
  Line* old = line_;
  uint32_t w = 0;
  if (keepHistory) {
    // The newest m samples, oldest first, at the new line's start; the sample k back
    // (k <= m) then sits at m - k, as it sat at writeIndex_ - k.
    const uint32_t m = std::min(old->length, fresh->length);
    // The oldest sample to keep may lie before the wrap, hence two copies. With an old length of
    // 10, writeIndex_ 3 and a new length of 6, m is 6 and from is 7: entries 7 to 9 are copied
    // first, then 0 to 2.
    const uint32_t from = writeIndex_ >= m ? writeIndex_ - m : writeIndex_ + old->length - m;
    const uint32_t first = std::min(m, old->length - from);
    for (int c = 0; c < (stereo_ ? 2 : 1); ++c) {
      const float* src = c ? old->right : old->left;
      float* dst = c ? fresh->right : fresh->left;
      std::copy_n(src + from, first, dst);
      std::copy_n(src, m - first, dst + first);
    }
    // A filled line continues at 0, over its oldest sample. In a longer one writing goes on after
    // the copied samples, and the entries beyond are still zero from calloc.
    w = m == fresh->length ? 0 : m;
  }
  line_ = fresh;
  writeIndex_ = w;
  // Stored last and with release order: once sizeLine sees the pointer, line_ no longer refers to
  // it and the copying is over.
  retired_.store(old, std::memory_order_release);
}

// Adopts without history, as the line is cleared right after. If no swap is possible, the line in
// use is cleared instead.
void AModDelay::reset() {
  adoptLine(false);
  std::fill(line_->left, line_->left + line_->length, 0.0f);
  if (line_->right) std::fill(line_->right, line_->right + line_->length, 0.0f);
  writeIndex_ = 0;
}

void AModDelay::silenced() { AModDelay::reset(); }

void AModDelay::setSampleRate(unsigned rate) {
  // The new rate is passed in because getSampleRate changes only with the base call below.
  sizeLine(rate);
  ADspModule::setSampleRate(rate);
}

void AModDelay::onEffectLoaded() { sizeLine(getSampleRate()); }

// Repeated calls pick up changed parameter bounds, retry a failed allocation and free the line the
// audio side gave back.
void AModDelay::onTimer() { sizeLine(getSampleRate()); }

double AModDelay::delayAt(int frame) const noexcept {
  const double value = delay_->valueAt(frame);
  // Milliseconds use the current rate; past ten seconds at the construction rate the
  // line holds them no longer.
  const double samples = samplesVariant_ ? value : value * getSampleRate() / 1000.0;
  // Zero, negative and NaN values all end as no delay. At a rate of 44100, 100 ms give 4410
  // samples.
  if (!(samples > 0.0)) return 0.0;
  return std::min(samples, static_cast<double>(line_->length - 1));
}

int32_t AModDelay::processMono(const float* buffer, int frames, int32_t tag, bool silent) noexcept {
  // Done before the silence test, so a waiting line is taken over on silent blocks too.
  adoptLine(true);
  if (silent) return monoOut_->send(nullptr, kBlockFrames, 0, true);
  const float* from = nullptr;
  // Passing one variable for both outputs works because runFromLine sets the right one only when
  // there is a right input.
  if (runFromLine(buffer, nullptr, frames, from, from))
    return monoOut_->send(from, frames, tag, false);
  float out[kBlockFrames];
  const int32_t sendTag = run(buffer, nullptr, out, nullptr, frames, tag);
  return monoOut_->send(out, blockFrames(frames), sendTag, false);
}

int32_t AModDelay::processStereo(const float* left, const float* right, int frames, int32_t tag,
                                 bool silent) noexcept {
  adoptLine(true);
  if (silent) return stereoOut_->send(nullptr, nullptr, kBlockFrames, 0, true);
  const float* fromL = nullptr;
  const float* fromR = nullptr;
  if (runFromLine(left, right, frames, fromL, fromR))
    return stereoOut_->send(fromL, fromR, frames, tag, false);
  float outL[kBlockFrames];
  float outR[kBlockFrames];
  const int32_t sendTag = run(left, right, outL, outR, frames, tag);
  return stereoOut_->send(outL, outR, blockFrames(frames), sendTag, false);
}

// Shortcut for a constant delay over the block: it stores the input and returns pointers into the
// line, sparing the copy to an output buffer. Each refusal comes before anything is changed, so
// run can take over from the same state. With length 4411, write index 1000, a delay of 500 and
// 128 frames, it writes 1000 to 1127 and hands out 500 to 627.
bool AModDelay::runFromLine(const float* inL, const float* inR, int frames, const float*& outL,
                            const float*& outR) noexcept {
  if (frames <= 0 || frames > kBlockFrames || interpolate_->getSelectedIndex() != 0) return false;
  const uint32_t n = static_cast<uint32_t>(frames);
  const uint32_t length = line_->length;
  const uint32_t d = static_cast<uint32_t>(delayAt(0));
  // The frames read lie d back, outside the n written (d >= n and d <= length - n), so
  // writing them first reads the same; the read must not wrap. d < length, so d >= n
  // also keeps length - n from wrapping.
  if (d < n || d > length - n) return false;
  const uint32_t w = writeIndex_;
  const uint32_t r = w >= d ? w - d : w + length - d;
  if (r > length - n) return false;
  // Unlike the read, the write may wrap, so it is split at the line's end; the second copy is
  // empty when it doesn't.
  const uint32_t first = std::min(n, length - w);
  for (int c = 0; c < (inR ? 2 : 1); ++c) {
    const float* in = c ? inR : inL;
    float* line = c ? line_->right : line_->left;
    std::copy_n(in, first, line + w);
    std::copy_n(in + first, n - first, line);
  }
  writeIndex_ = w + n >= length ? w + n - length : w + n;
  outL = line_->left + r;
  if (inR) outR = line_->right + r;
  return true;
}

// Handles what runFromLine refuses. For a query, a tag of 64 with a delay of 100 samples becomes
// 164; the sum is made in unsigned arithmetic, where overflow wraps and is defined.
int32_t AModDelay::run(const float* inL, const float* inR, float* outL, float* outR, int frames,
                       int32_t tag) noexcept {
  // A delay query through the samples variant carries its delay on.
  if (frames == 0 && samplesVariant_)
    tag = static_cast<int32_t>(static_cast<uint32_t>(tag) + static_cast<uint32_t>(delayAt(0)));
  const int n = blockFrames(frames);
  const bool stereo = inR != nullptr;
  float* lineL = line_->left;
  float* lineR = line_->right;
  const uint32_t length = line_->length;
  uint32_t w = writeIndex_;

  switch (interpolate_->getSelectedIndex()) {
    case 0: {
      // Each frame writes its input at w, then reads d entries back. In a stretch that
      // wraps neither index and is no longer than d nor than the line less d, no frame
      // reads what the stretch writes, so the reads and the writes run as copies; with no
      // delay a frame reads its own input.
      const uint32_t d = static_cast<uint32_t>(delayAt(0));
      // With length 10, w at 8, a delay of 3 and 6 frames, the stretches are 2 (w reaches the
      // end), 3 (limited by the delay and by r reaching the end) and 1. The delay stays below the
      // length, so m is at least 1 and the loop moves on.
      for (int i = 0; i < n;) {
        const uint32_t r = w >= d ? w - d : w + length - d;
        uint32_t m = std::min(static_cast<uint32_t>(n - i), std::min(length - w, length - r));
        if (d > 0) m = std::min(m, std::min(d, length - d));
        for (int c = 0; c < (stereo ? 2 : 1); ++c) {
          const float* in = (c ? inR : inL) + i;
          float* out = (c ? outR : outL) + i;
          float* line = c ? lineR : lineL;
          if (d > 0) std::copy_n(line + r, m, out);
          else std::copy_n(in, m, out);
          std::copy_n(in, m, line + w);
        }
        i += static_cast<int>(m);
        w += m;
        if (w >= length) w = 0;
      }
      break;
    }
    // Reads the delay anew for each frame, so modulation acts within the block. With w at 10 and a
    // delay of 2.25, p is 7.75, and the output is a quarter of entry 7 plus three quarters of
    // entry 8.
    case 1:
      for (int i = 0; i < n; ++i) {
        // Stored before reading: a delay below 1 blends in the sample just written, and a delay of
        // 0 returns it unchanged.
        lineL[w] = inL[i];
        if (stereo) lineR[w] = inR[i];
        double p = static_cast<double>(w) - delayAt(i);
        if (p < 0.0) p += length;
        const double whole = std::floor(p);
        const float frac = static_cast<float>(p - whole);
        uint32_t i1 = static_cast<uint32_t>(whole);
        if (i1 >= length) i1 -= length;  // p rounded up to the line's end
        // At a delay of 0 this is the entry after w, the oldest in the line, but frac is then 0
        // and it adds nothing.
        const uint32_t i2 = i1 + 1 >= length ? i1 + 1 - length : i1 + 1;
        outL[i] = lineL[i1] + frac * (lineL[i2] - lineL[i1]);
        if (stereo) outR[i] = lineR[i1] + frac * (lineR[i2] - lineR[i1]);
        if (++w >= length) w = 0;
      }
      break;
    // Any other selection outputs silence; the input is not stored and the write index stays put.
    default:
      std::fill(outL, outL + n, 0.0f);
      if (stereo) std::fill(outR, outR + n, 0.0f);
      break;
  }
  writeIndex_ = w;
  return tag;
}

// The last argument is the stereo flag, which chooses the pins and whether a right line is
// allocated.
ModDelay::ModDelay(int typeId, std::string name, double sampleRate, int variant, ModuleOwner owner)
    : AModDelay(typeId, std::move(name), sampleRate, variant, owner, false) {}

ModDelayS::ModDelayS(int typeId, std::string name, double sampleRate, int variant,
                     ModuleOwner owner)
    : AModDelay(typeId, std::move(name), sampleRate, variant, owner, true) {}
