#include "modules/MathModules.h"

#include "engine/kernel/ParamKinds.h"
#include "engine/kernel/Pins.h"
#include "modules/UtilityCommon.h"

#include <limits>
#include <utility>

using utility::blockFrames;

namespace {

const char* const kOps1[] = {"A+Val", "A-Val", "Val-A", "A*Val", "A/Val", "Val/A"};
const char* const kOps2[] = {"A+B", "A-B", "B-A", "A*B", "A/B", "B/A"};

// One table serves both modules: out[t] = x[t] (op) y(t), x being A and y Val (a constant)
// or B (a block); division follows IEEE rules. The operation is chosen once per block, so
// that each loop is a plain vector loop.
template <class Y>
void applyBlock(int op, const float* x, Y y, float* out, int n) noexcept {
  switch (op) {
    case 1: for (int t = 0; t < n; ++t) out[t] = x[t] - y(t); break;
    case 2: for (int t = 0; t < n; ++t) out[t] = y(t) - x[t]; break;
    case 3: for (int t = 0; t < n; ++t) out[t] = x[t] * y(t); break;
    case 4: for (int t = 0; t < n; ++t) out[t] = x[t] / y(t); break;
    case 5: for (int t = 0; t < n; ++t) out[t] = y(t) / x[t]; break;
    default: for (int t = 0; t < n; ++t) out[t] = x[t] + y(t); break;
  }
}

void applyPair(int op, const float* a, const float* b, float* out, int n) noexcept {
  applyBlock(op, a, [b](int t) { return b[t]; }, out, n);
}

}  // namespace

// ---- MathModule1

MathModule1::MathModule1(int typeId, std::string name, float sampleRate, ModuleOwner owner)
    : ADspModule(typeId, std::move(name), static_cast<unsigned>(sampleRate), owner, true) {
  addInputPinM(new InputPinM(this, "A", MonoBinding::of<&MathModule1::processA>(this), true));
  out_ = new OutputPinM(this, "Out", true);
  addOutputPinM(out_);
  operationParam_ = new EnumParam(this, "Operation", kOps1, 6, true);
  addParam(operationParam_);
  const float big = std::numeric_limits<float>::max();
  val_ = new ADspParam(this, "Val", -big, big, 1.0f, true, true);
  addParam(val_);
  val_->setRange(-10000.0f, 10000.0f);
  registerSlowTick();
  setHelpText("MathModule1");
  operationParam_->setHelpText("MathModule1A");
  val_->setHelpText("MathModule1B");
  tick(0);
}

MathModule1::~MathModule1() {
  if (ParamClock* clock = getParamClock()) clock->removeObserver(this);
}

void MathModule1::tick(int) {
  operation_ = operationParam_->getSelectedIndex();
  constant_ = val_->valueAt(0);
}

int32_t MathModule1::processA(const float* buffer, int frames, int32_t tag, bool silent) noexcept {
  if (silent) return out_->send(nullptr, utility::kBlockFrames, 0, true);
  const int n = buffer ? blockFrames(frames) : 0;
  const float constant = constant_;
  applyBlock(operation_, buffer, [constant](int) { return constant; }, block_, n);
  return out_->send(block_, n, tag, false);
}

// ---- MathModule2

MathModule2::MathModule2(int typeId, std::string name, float sampleRate, ModuleOwner owner)
    : APairingModule(typeId, std::move(name), sampleRate, owner) {
  addPairedInputs("A", "B", true);
  out_ = new OutputPinM(this, "Out", true);
  addOutputPinM(out_);
  operationParam_ = new EnumParam(this, "Operation", kOps2, 6, true);
  addParam(operationParam_);
  registerSlowTick();
  setHelpText("MathModule2");
  operationParam_->setHelpText("MathModule2A");
  tick(0);
}

MathModule2::~MathModule2() {
  if (ParamClock* clock = getParamClock()) clock->removeObserver(this);
}

void MathModule2::tick(int) { operation_ = operationParam_->getSelectedIndex(); }

void MathModule2::sendRound(int frames, int32_t tag) noexcept {
  const bool any = sounds(0) || sounds(1);
  if (additive() ? !any : !(sounds(0) && sounds(1))) {
    out_->send(nullptr, frames, tag, true);
    return;
  }
  applyPair(operation_, block(0), block(1), block_, frames);
  out_->send(block_, frames, tag, false);
}

void MathModule2::sendLate(int k, const float* part, int frames, int32_t tag) noexcept {
  const int other = 1 - k;
  const float* x[2];
  x[k] = part;
  if (additive()) {
    // What went out holds the other input already: the part adds +part or -part.
    x[other] = zeros();
    applyPair(operation_, x[0], x[1], block_, frames);
    out_->send(block_, frames, tag, false);
    return;
  }
  if (!sounds(other)) return;  // stays silent
  // A product or a quotient: the result with the part added, less what went out for the round
  // (silence unless this input had sounded in it already).
  x[other] = block(other);
  if (sounds(k)) {
    for (int t = 0; t < frames; ++t) sum_[t] = block(k)[t] + part[t];
    x[k] = sum_;
  }
  applyPair(operation_, x[0], x[1], block_, frames);
  if (sounds(k)) {
    applyPair(operation_, block(0), block(1), sent_, frames);
    for (int t = 0; t < frames; ++t) block_[t] -= sent_[t];
  }
  out_->send(block_, frames, tag, false);
}

int32_t MathModule2::passQuery(int32_t tag, bool) noexcept { return out_->send(nullptr, 0, tag, false); }
