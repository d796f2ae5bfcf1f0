/*
 * Converts between mono, left/right and mid/side signals and flips polarity. Modules with one
 * input work directly in their push handler: they compute a block and send it on before returning.
 * MonoCombiner and MSDecoder have two inputs, so they leave the matching of pushes to
 * APairingModule and only supply what to send for a complete round, a late input and a query.
 * Those with two mono outputs push both in turn, and for sound they report the smaller result.
 */
#include "modules/Converters.h"

#include "engine/kernel/ParamKinds.h"
#include "engine/kernel/Pins.h"
#include "modules/RoutingCommon.h"

#include <algorithm>
#include <iterator>
#include <utility>

using routing::blockFrames;
using routing::kBlockFrames;
using routing::smallerResult;

// ---- StereoMono

StereoMono::StereoMono(int typeId, std::string name, double sampleRate, ModuleOwner owner)
    : ADspModule(typeId, std::move(name), static_cast<unsigned>(sampleRate), owner, true) {
  addInputPinS(new InputPinS(this, "In", StereoBinding::of<&StereoMono::process>(this), false));
  out_ = new OutputPinM(this, "Out", false);
  addOutputPinM(out_);
  setHelpText("StereoMono");
  out_->setHelpText("StereoMonoA");
}

int32_t StereoMono::process(const float* left, const float* right, int frames, int32_t tag,
                            bool silent) noexcept {
  // Silence carries no samples, so it leaves before left and right are read, with a full block
  // length and tag 0.
  if (silent) return out_->send(nullptr, kBlockFrames, 0, true);
  const int n = blockFrames(frames);
  float buf[kBlockFrames];
  // For example, left 0.8 and right 0.2 give 0.5. Halving each side first keeps two full-scale
  // sides within full scale.
  for (int i = 0; i < n; ++i) buf[i] = 0.5f * left[i] + 0.5f * right[i];
  return out_->send(buf, n, tag, false);
}

// ---- MonoStereo

MonoStereo::MonoStereo(int typeId, std::string name, double sampleRate, ModuleOwner owner)
    : ADspModule(typeId, std::move(name), static_cast<unsigned>(sampleRate), owner, true) {
  addInputPinM(new InputPinM(this, "In", MonoBinding::of<&MonoStereo::process>(this), false));
  out_ = new OutputPinS(this, "Out", false);
  addOutputPinS(out_);
  setHelpText("MonoStereo");
  out_->setHelpText("MonoStereoA");
}

int32_t MonoStereo::process(const float* buffer, int frames, int32_t tag, bool silent) noexcept {
  // Both sides share the sender's buffer, so no copy is made. Silence and queries pass through the
  // same call unchanged.
  return out_->send(buffer, buffer, frames, tag, silent);
}

// ---- StereoSplitter

StereoSplitter::StereoSplitter(int typeId, std::string name, double sampleRate, ModuleOwner owner)
    : ADspModule(typeId, std::move(name), static_cast<unsigned>(sampleRate), owner, true) {
  in_ = new InputPinS(this, "In", StereoBinding::of<&StereoSplitter::process>(this), false);
  addInputPinS(in_);
  outL_ = new OutputPinM(this, "Out L", false);
  addOutputPinM(outL_);
  outR_ = new OutputPinM(this, "Out R", false);
  addOutputPinM(outR_);
  setHelpText("StereoSplitter");
}

int32_t StereoSplitter::process(const float* left, const float* right, int frames, int32_t tag,
                                bool silent) noexcept {
  // Both sends are finished before the results are compared, so a low result on the left does not
  // keep the right from being sent.
  const int32_t first = outL_->send(left, frames, tag, silent);
  const int32_t second = outR_->send(right, frames, tag, silent);
  return smallerResult(first, second);
}

// ---- MonoCombiner

MonoCombiner::MonoCombiner(int typeId, std::string name, double sampleRate, ModuleOwner owner)
    : APairingModule(typeId, std::move(name), sampleRate, owner) {
  addPairedInputs("In L", "In R", false);
  out_ = new OutputPinS(this, "Out", false);
  addOutputPinS(out_);
  setHelpText("MonoCombiner");
}

void MonoCombiner::sendRound(int frames, int32_t tag) noexcept {
  // Input 0 is the left side and input 1 the right. One sounding input is enough to send the pair
  // as sound.
  if (!sounds(0) && !sounds(1)) out_->send(nullptr, nullptr, frames, tag, true);
  else out_->send(block(0), block(1), frames, tag, false);
}

void MonoCombiner::sendLate(int k, const float* part, int frames, int32_t tag) noexcept {
  // The other side is zeros rather than a repeat of its block, so that adding this pair to the
  // round already sent does not double it.
  out_->send(k == 0 ? part : zeros(), k == 1 ? part : zeros(), frames, tag, false);
}

int32_t MonoCombiner::passQuery(int32_t tag, bool silent) noexcept {
  // A query has no samples, so null sides and zero frames go on to the output, and its answer goes
  // back to the asking input.
  return out_->send(nullptr, nullptr, 0, tag, silent);
}

// ---- MSEncoder

MSEncoder::MSEncoder(int typeId, std::string name, double sampleRate, ModuleOwner owner)
    : ADspModule(typeId, std::move(name), static_cast<unsigned>(sampleRate), owner, true) {
  in_ = new InputPinS(this, "In", StereoBinding::of<&MSEncoder::process>(this), false);
  addInputPinS(in_);
  mid_ = new OutputPinM(this, "Mid", false);
  addOutputPinM(mid_);
  side_ = new OutputPinM(this, "Side", false);
  addOutputPinM(side_);
  // The header gives these arrays no initial values, so they are cleared here.
  std::fill(std::begin(midBuf_), std::end(midBuf_), 0.0f);
  std::fill(std::begin(sideBuf_), std::end(sideBuf_), 0.0f);
  setHelpText("MSEncoder");
  in_->setHelpText("MSEncoderA");
  mid_->setHelpText("MSEncoderB");
  side_->setHelpText("MSEncoderC");
}

int32_t MSEncoder::process(const float* left, const float* right, int frames, int32_t tag,
                           bool silent) noexcept {
  if (silent) {
    mid_->send(nullptr, frames, 0, true);
    return side_->send(nullptr, frames, 0, true);
  }
  const int n = blockFrames(frames);
  for (int i = 0; i < n; ++i) {
    // With left 1.0 and right 0.5, mid is 0.75 and side 0.25. MSDecoder adds and subtracts them
    // without scaling and gets 1.0 and 0.5 back, so the factor 0.5 belongs on this side only.
    midBuf_[i] = 0.5f * (left[i] + right[i]);
    sideBuf_[i] = 0.5f * (left[i] - right[i]);
  }
  const int32_t first = mid_->send(midBuf_, n, tag, false);
  const int32_t second = side_->send(sideBuf_, n, tag, false);
  return smallerResult(first, second);
}

// ---- MSDecoder

MSDecoder::MSDecoder(int typeId, std::string name, double sampleRate, ModuleOwner owner)
    : APairingModule(typeId, std::move(name), sampleRate, owner) {
  addPairedInputs("Mid", "Side", false);
  out_ = new OutputPinS(this, "Out", false);
  addOutputPinS(out_);
  std::fill(std::begin(leftBuf_), std::end(leftBuf_), 0.0f);
  std::fill(std::begin(rightBuf_), std::end(rightBuf_), 0.0f);
  setHelpText("MSDecoder");
  out_->setHelpText("MSDecoderA");
  input(0)->setHelpText("MSDecoderB");
  input(1)->setHelpText("MSDecoderC");
}

void MSDecoder::sendRound(int frames, int32_t tag) noexcept {
  // Tested first so that a round without sound goes out as silence instead of a decoded block of
  // zeros.
  if (!sounds(0) && !sounds(1)) {
    out_->send(nullptr, nullptr, frames, tag, true);
    return;
  }
  const float* mid = block(0);
  const float* side = block(1);
  for (int i = 0; i < frames; ++i) {
    leftBuf_[i] = mid[i] + side[i];
    rightBuf_[i] = mid[i] - side[i];
  }
  out_->send(leftBuf_, rightBuf_, frames, tag, false);
}

// Decoding is linear: a late mid adds (m, m), a late side (s, -s).
void MSDecoder::sendLate(int k, const float* part, int frames, int32_t tag) noexcept {
  if (k == 0) {
    out_->send(part, part, frames, tag, false);
    return;
  }
  // Only the right side needs a buffer, as the left is the part itself. Subtracting from zero
  // turns a zero sample into +0, where a unary minus would give -0.
  for (int i = 0; i < frames; ++i) rightBuf_[i] = 0.0f - part[i];
  out_->send(part, rightBuf_, frames, tag, false);
}

int32_t MSDecoder::passQuery(int32_t tag, bool silent) noexcept {
  return out_->send(nullptr, nullptr, 0, tag, silent);
}

// ---- InvertPhase

namespace {
// The order is fixed by processStereo, which tests the entry's index.
const char* const kInvertEntries[] = {"Left", "Right", "Both"};
}

// Only the stereo form has an "Invert" choice and a slow tick; a mono signal is always inverted,
// and invert_ stays null.
InvertPhase::InvertPhase(int typeId, std::string name, double sampleRate, bool stereo,
                         ModuleOwner owner)
    : ADspModule(typeId, std::move(name), static_cast<unsigned>(sampleRate), owner, true) {
  if (stereo) {
    addInputPinS(
        new InputPinS(this, "In", StereoBinding::of<&InvertPhase::processStereo>(this), false));
    stereoOut_ = new OutputPinS(this, "Out", false);
    addOutputPinS(stereoOut_);
    invert_ = new EnumParam(this, "Invert", kInvertEntries, 3, false);
    addParam(invert_);
    invert_->setHelpText("InvertPhaseA");
    registerSlowTick();
    setHelpText("InvertPhase");
  } else {
    addInputPinM(new InputPinM(this, "In", MonoBinding::of<&InvertPhase::processMono>(this), false));
    monoOut_ = new OutputPinM(this, "Out", false);
    addOutputPinM(monoOut_);
    setHelpText("InvertPhaseB");
  }
}

void InvertPhase::tick(int) {
  // Pushes read mode_ and not the parameter, so a new choice takes effect from the first push
  // after a tick. Until the first tick mode_ is 0, which inverts the left side.
  if (invert_) mode_ = invert_->getSelectedIndex();
}

int32_t InvertPhase::processMono(const float* buffer, int frames, int32_t tag,
                                 bool silent) noexcept {
  if (silent) return monoOut_->send(nullptr, kBlockFrames, 0, true);
  const int n = blockFrames(frames);
  float out[kBlockFrames];
  for (int i = 0; i < n; ++i) out[i] = 0.0f - buffer[i];
  return monoOut_->send(out, n, tag, false);
}

int32_t InvertPhase::processStereo(const float* left, const float* right, int frames,
                                   int32_t tag, bool silent) noexcept {
  if (silent) return stereoOut_->send(nullptr, nullptr, kBlockFrames, 0, true);
  const int n = blockFrames(frames);
  // Each side is inverted unless the other one alone is selected: mode 0 gives left only, 1 right
  // only, and 2 passes both tests.
  const bool invertLeft = mode_ != 1;
  const bool invertRight = mode_ != 0;
  float outL[kBlockFrames];
  float outR[kBlockFrames];
  for (int i = 0; i < n; ++i) {
    outL[i] = invertLeft ? 0.0f - left[i] : left[i];
    outR[i] = invertRight ? 0.0f - right[i] : right[i];
  }
  return stereoOut_->send(outL, outR, n, tag, false);
}
