#include "modules/Crossfaders.h"

#include "engine/kernel/Param.h"
#include "engine/kernel/Pins.h"
#include "modules/RoutingCommon.h"

#include <algorithm>
#include <iterator>
#include <utility>

using routing::blockFrames;
using routing::kBlockFrames;

// ---- ACrossfader

ACrossfader::ACrossfader(int typeId, std::string name, double sampleRate, ModuleOwner owner)
    : ADspModule(typeId, std::move(name), static_cast<unsigned>(sampleRate), owner, true) {}

void ACrossfader::createBalance(const char* helpText) {
  balance_ = new ADspParam(this, "Balance", 0.0f, 1.0f, 0.5f, false, true);
  addParam(balance_);
  balance_->setHelpText(helpText);
  tick(1);
}

void ACrossfader::tick(int) {
  const float b = balance_->valueAt(0);
  gain1_ = b;
  gain2_ = 1.0f - b;
}

void ACrossfader::rearm() { passed1_ = passed2_ = false; }

void ACrossfader::clearCounters() {
  arrivalCount_ = 0;
  hasData_ = false;
  passed1_ = passed2_ = false;
}

int32_t ACrossfader::passDelayQuery(int input, int32_t tag, bool silent) noexcept {
  bool& passed = input == 1 ? passed1_ : passed2_;
  if (passed) return -1;
  passed = true;
  return sendQuery(tag, silent);
}

bool ACrossfader::arrived(int expected) noexcept {
  // "Below" rather than "not equal": a count that fell under the arrivals (an input
  // disconnected mid-block) completes the block instead of stalling it forever.
  if (++arrivalCount_ < expected) return false;
  arrivalCount_ = 0;
  return true;
}

// ---- CrossfaderM

CrossfaderM::CrossfaderM(int typeId, std::string name, double sampleRate, ModuleOwner owner)
    : ACrossfader(typeId, std::move(name), sampleRate, owner) {
  addInputPinM(new InputPinM(this, "In 1", MonoBinding::of<&CrossfaderM::onInput1>(this), false));
  addInputPinM(new InputPinM(this, "In 2", MonoBinding::of<&CrossfaderM::onInput2>(this), false));
  out_ = new OutputPinM(this, "Out", false);
  addOutputPinM(out_);
  createBalance("CrossfaderMA");
  std::fill(std::begin(sum_), std::end(sum_), 0.0f);
  clearCounters();
  registerSlowTick();
  setHelpText("CrossfaderM");
}

// The kernel reports parameters leaving their source here too; only audio inputs count.
void CrossfaderM::inputConnected(InputPinM* pin) {
  if (!pin->isParameter()) ++connectedCount_;
}

void CrossfaderM::inputDisconnected(InputPinM* pin) {
  if (!pin->isParameter() && connectedCount_ > 0) --connectedCount_;
}

void CrossfaderM::reset() {
  std::fill(std::begin(sum_), std::end(sum_), 0.0f);
  clearCounters();
}

void CrossfaderM::silenced() { CrossfaderM::reset(); }

int32_t CrossfaderM::onInput1(const float* buffer, int frames, int32_t tag, bool silent) noexcept {
  return onInput(1, buffer, frames, tag, silent);
}

int32_t CrossfaderM::onInput2(const float* buffer, int frames, int32_t tag, bool silent) noexcept {
  return onInput(2, buffer, frames, tag, silent);
}

int32_t CrossfaderM::sendQuery(int32_t tag, bool silent) noexcept {
  return out_->send(nullptr, 0, tag, silent);
}

int32_t CrossfaderM::onInput(int input, const float* buffer, int frames, int32_t tag,
                             bool silent) noexcept {
  if (frames == 0) return passDelayQuery(input, tag, silent);
  const int n = blockFrames(frames);
  if (!silent) {
    const float g = input == 1 ? gain1_ : gain2_;
    for (int i = 0; i < n; ++i) sum_[i] += buffer[i] * g;
    hasData_ = true;
  }
  if (!arrived(connectedCount_)) return tag;
  if (hasData_) {
    float block[kBlockFrames];
    std::copy(sum_, sum_ + n, block);
    std::fill(sum_, sum_ + n, 0.0f);
    out_->send(block, n, tag, false);
  } else {
    out_->send(nullptr, n, tag, true);
  }
  hasData_ = false;
  return tag;
}

// ---- CrossfaderS

CrossfaderS::CrossfaderS(int typeId, std::string name, double sampleRate, ModuleOwner owner)
    : ACrossfader(typeId, std::move(name), sampleRate, owner) {
  addInputPinS(new InputPinS(this, "In 1", StereoBinding::of<&CrossfaderS::onInput1>(this), false));
  addInputPinS(new InputPinS(this, "In 2", StereoBinding::of<&CrossfaderS::onInput2>(this), false));
  out_ = new OutputPinS(this, "Out", false);
  addOutputPinS(out_);
  createBalance("CrossfaderSA");
  CrossfaderS::reset();
  registerSlowTick();
  setHelpText("CrossfaderS");
}

void CrossfaderS::reset() {
  std::fill(std::begin(sumLeft_), std::end(sumLeft_), 0.0f);
  std::fill(std::begin(sumRight_), std::end(sumRight_), 0.0f);
  clearCounters();
}

void CrossfaderS::silenced() { CrossfaderS::reset(); }

int32_t CrossfaderS::onInput1(const float* left, const float* right, int frames, int32_t tag,
                              bool silent) noexcept {
  return onInput(1, left, right, frames, tag, silent);
}

int32_t CrossfaderS::onInput2(const float* left, const float* right, int frames, int32_t tag,
                              bool silent) noexcept {
  return onInput(2, left, right, frames, tag, silent);
}

int32_t CrossfaderS::sendQuery(int32_t tag, bool silent) noexcept {
  return out_->send(nullptr, nullptr, 0, tag, silent);
}

int32_t CrossfaderS::onInput(int input, const float* left, const float* right, int frames,
                             int32_t tag, bool silent) noexcept {
  if (frames == 0) return passDelayQuery(input, tag, silent);
  const int n = blockFrames(frames);
  if (!silent) {
    const float g = input == 1 ? gain1_ : gain2_;
    for (int i = 0; i < n; ++i) {
      sumLeft_[i] += left[i] * g;
      sumRight_[i] += right[i] * g;
    }
    hasData_ = true;
  }
  // Two arrivals make a block, whichever inputs they come from.
  if (!arrived(2)) return tag;
  if (hasData_) {
    float blockL[kBlockFrames];
    float blockR[kBlockFrames];
    std::copy(sumLeft_, sumLeft_ + n, blockL);
    std::copy(sumRight_, sumRight_ + n, blockR);
    std::fill(sumLeft_, sumLeft_ + n, 0.0f);
    std::fill(sumRight_, sumRight_ + n, 0.0f);
    out_->send(blockL, blockR, n, tag, false);
  } else {
    out_->send(nullptr, nullptr, n, tag, true);
  }
  hasData_ = false;
  return tag;
}
