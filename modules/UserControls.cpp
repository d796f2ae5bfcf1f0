/*
 * Provides modules that put the value of a single parameter on an output pin as a constant signal.
 * Each derived constructor creates its own kind of parameter and hands it to finish, which
 * completes the setup; from then on the shared tick reads the value, converts it if asked and
 * sends the block. The output is driven from tick, not from block processing.
 */
#include "modules/UserControls.h"
#include "engine/kernel/Blocks.h"

#include "engine/graph/CompoundModule.h"
#include "engine/kernel/Param.h"
#include "engine/kernel/ParamKinds.h"
#include "engine/kernel/Pins.h"

#include <cfloat>
#include <cmath>

namespace {
using blocks::kBlock;
using blocks::toRate;
}  // namespace

UserControlBase::UserControlBase(int typeId, std::string name, double sampleRate,
                                 CompoundModule* owner)
    : ADspModule(typeId, std::move(name), toRate(sampleRate), owner, true) {}

UserControlBase::~UserControlBase() {
  if (ParamClock* clock = getParamClock()) clock->removeObserver(this);
}

// Must be called once by each derived constructor, because tick uses value_ and out_ without a
// check. The tick is registered last, when both are set.
void UserControlBase::finish(ADspParam* value, Convert convert) {
  value_ = value;
  convert_ = convert;
  addParam(value_);
  out_ = new OutputPinM(this, "Out", true);
  addOutputPinM(out_);
  registerSlowTick();
}

void UserControlBase::tick(int frames) {
  float v = value_->valueAt(0);
  // Drops the fraction: 2.7 becomes 2 and -2.7 becomes -2.
  if (convert_ == Convert::kTruncate) v = std::trunc(v);  // toward zero, exact in float
  // A stack buffer, valid only while send runs.
  float block[kBlock];
  // Keeps the fill loop inside the buffer; a negative count sends zero frames.
  const int n = frames < 0 ? 0 : (frames > kBlock ? kBlock : frames);
  for (int i = 0; i < n; ++i) block[i] = v;
  out_->send(block, n, 0, false);
}

UserControl::UserControl(int typeId, std::string name, double sampleRate, CompoundModule* owner)
    : UserControlBase(typeId, std::move(name), sampleRate, owner) {
  auto* value = new ADspParam(this, "Val", -FLT_MAX, FLT_MAX, 2.0f, true, true);
  value->setRange(-1000.0f, 1000.0f);
  finish(value, Convert::kNone);
}

UserControlFloat::UserControlFloat(int typeId, std::string name, double sampleRate,
                                   CompoundModule* owner)
    : UserControlBase(typeId, std::move(name), sampleRate, owner) {
  setHelpText("UserControlFloat");
  auto* value = new ADspParam(this, "Value", -FLT_MAX, FLT_MAX, 0.0f, true, true);
  value->setRange(0.0f, 20000.0f);
  value->setHelpText("UserControlFloatA");
  finish(value, Convert::kNone);
}

UserControlInt::UserControlInt(int typeId, std::string name, double sampleRate,
                               CompoundModule* owner)
    : UserControlBase(typeId, std::move(name), sampleRate, owner) {
  setHelpText("UserControlInt");
  // The limits are floats, and 2147483647 has no exact float form, so the upper one is 2^31.
  auto* value = new IntegerParam(this, "Value", -2147483648.0f, 2147483648.0f, 0.0f, true, true);
  value->setHelpText("UserControlIntA");
  finish(value, Convert::kTruncate);
}

UserControlDb::UserControlDb(int typeId, std::string name, double sampleRate,
                             CompoundModule* owner)
    : UserControlBase(typeId, std::move(name), sampleRate, owner) {
  auto* value = new DbParam(this, "Value", -FLT_MAX, FLT_MAX, 1.0f, true, true);
  value->setRange(-30.0f, 30.0f);
  // No decibel conversion takes place in this class or in tick: whatever valueAt returns is sent.
  finish(value, Convert::kNone);
}
