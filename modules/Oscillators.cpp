/*
 * Low-frequency oscillators: a core keeps one cycle of a waveform in a table, and a module wraps
 * it with parameters and pins. On each slow tick the module copies its parameters into the core,
 * whose setters mostly return early when nothing changed and rebuild the table when its form does.
 * Each engine block then steps the core once per frame and scales its value between Min and Max.
 * Two modules use the core with a variable table length; the third uses a fixed-length one that
 * can also follow the global clock or a trigger input. Each module owns its core and deletes it on
 * destruction.
 */
#include "modules/Oscillators.h"
#include "engine/kernel/Blocks.h"

#include "engine/graph/CompoundModule.h"
#include "engine/kernel/Param.h"
#include "engine/kernel/ParamKinds.h"
#include "engine/kernel/Pins.h"

#include <cmath>

namespace {

using blocks::kBlock;
using blocks::kPi;

// "Saw Up" and "Noise" are kept for stored files; the value-to-shape rule decides what plays.
const char* const kTypeEntries[] = {"Sine", "Square", "Triangle", "Saw Up", "Saw Dn", "Noise"};
const char* const kTypeEntries2[] = {"Sine", "Square", "Triangle", "Saw Up", "Saw Dn"};
// Matched by index to kDivisors in TempoModulator::tick; keep both in the same order.
const char* const kUnitEntries[] = {"1/16", "1/8", "1/6", "1/4", "1/3", "1/2"};
const char* const kSyncEntries[] = {"OFF", "ON"};

using blocks::toRate;

// One block of a modulator core scaled into [Min, Max]; both bounds are read at frame 0, so
// once per block.
template <class Core>
void sendScaled(Core& core, const ADspParam& min, const ADspParam& max, OutputPinM& out,
                int frames) {
  float block[kBlock];
  // The buffer holds one block, so larger requests are cut to it and negative ones become empty.
  const int n = frames < 0 ? 0 : (frames > kBlock ? kBlock : frames);
  const float lo = min.valueAt(0);
  const float hi = max.valueAt(0);
  for (int i = 0; i < n; ++i) {
    // The core moves before it is read, so the first frame after a restart is already one step on.
    core.advance();
    // A Min above Max simply turns the wave over, as hi - lo becomes negative.
    block[i] = static_cast<float>(lo + core.value() * (hi - lo));
  }
  out.send(block, n, 0, false);
}

// Leaves the parameter clock before the core it ticks goes.
template <class Core>
void releaseCore(ADspModule& module, Core* core) {
  if (ParamClock* clock = module.getParamClock()) clock->removeObserver(&module);
  delete core;
}

}  // namespace

// Maps a parameter value to a shape number by fifths: 0.5 gives 2.5, cut to shape 2. One and above
// is the falling saw. The negated test sends NaN to the sine along with zero and negative values,
// so the cast never sees it.
int osc::shapeFromValue(float value) {
  if (value >= 1.0f) return kSawDown;
  if (!(value > 0.0f)) return kSine;
  return static_cast<int>(value * 5.0f);
}

// ---- Modulator

Modulator::Modulator() {
  for (double& point : table_) point = 0.0;
  setFrequency(2.0);  // builds the first table
}

// Chooses between two ways to play a period. One shorter than the full table gets a table of just
// that many points, one frame each; the fraction is dropped, so 4.8 samples become 4 points. A
// longer one uses the full table and spends several frames on each point: a period of three table
// sizes gives 3 frames per point.
void Modulator::setFrequency(double hz) {
  if (static_cast<float>(hz) == frequency_) return;
  frequency_ = static_cast<float>(hz);
  const double c = rate_ / hz;
  if (c < osc::kTableSize) {
    tableLength_ = c >= 1.0 ? static_cast<int>(c) : 1;
    samplesPerPoint_ = 1.0;
  } else {
    tableLength_ = osc::kTableSize;
    samplesPerPoint_ = rate_ / (hz * osc::kTableSize);
  }
  buildTable();
}

// Compares with the current table length, not the full size, so here the table can shrink but not
// grow: after 100 samples, a period of 1000 keeps the 100 points and spends 10 frames on each. It
// leaves frequency_ alone, so a later setFrequency with the old value would do nothing. A module
// should therefore drive its core through one of the two setters, as the modules below do.
void Modulator::setPeriodSamples(double samples) {
  if (samples < tableLength_) {
    tableLength_ = samples >= 1.0 ? static_cast<int>(samples) : 1;
    buildTable();
    samplesPerPoint_ = 1.0;
  } else {
    samplesPerPoint_ = samples / tableLength_;
  }
}

void Modulator::setWidth(double width) {
  if (width == width_) return;
  width_ = width;
  buildTable();
}

void Modulator::setShape(int shape) {
  if (shape == shape_) return;
  shape_ = shape;
  buildTable();
}

void Modulator::setPhase(double phase) {
  // Called on every tick, so without this return the wave would jump back to its phase point each
  // time.
  if (phase == phase_) return;
  phase_ = phase;
  counter_ = 0.0;
  // Scaling by length minus one keeps phase 1 on the last point; with 201 points, phase 0.5 is
  // point 100.
  index_ = static_cast<int>(phase * (tableLength_ - 1));
}

void Modulator::restart() {
  counter_ = 0.0;
  index_ = static_cast<int>((tableLength_ - 1) * phase_);
}

void Modulator::buildTable() {
  const int n = tableLength_;
  const double w = width_;
  // The table depends on length, width and shape only: a change of speed that keeps
  // the length (every tick of a swept oscillator) keeps the table.
  if (n == builtLength_ && w == builtWidth_ && shape_ == builtShape_) return;
  builtLength_ = n;
  builtWidth_ = w;
  builtShape_ = shape_;
  // The wave hangs from the top: its values run from 1 - width to 1, so width 0.5 uses only the
  // upper half and width 0 gives a constant 1.
  const double base = 1.0 - w;
  double* t = table_;
  switch (shape_) {
    case osc::kSine: {
      // A raised cosine: the second half mirrors the first, sin(x + 3 pi / 2) being
      // -cos(x). The cosines come from a rotation, set exactly every kAnchor points.
      constexpr int kAnchor = 64;
      // An odd length gives the second half one point more, which is why the loop runs to n - s
      // and the first half is guarded. With n = 5, s is 2: points 0 and 1 fall, points 2 to 4
      // rise.
      const int s = static_cast<int>(n * 0.5);
      const double step = kPi / (n * 0.5);
      const double cs = std::cos(step), sn = std::sin(step);
      double c = 1.0, si = 0.0;
      for (int m = 0; m < n - s; ++m) {
        if (m % kAnchor == 0) {
          c = std::cos(m * step);
          si = std::sin(m * step);
        }
        if (m < s) t[m] = base + (c + 1.0) * 0.5 * w;
        t[s + m] = base + (1.0 - c) * 0.5 * w;
        // Held aside because the update of si still needs the old c.
        const double next = c * cs - si * sn;
        si = si * cs + c * sn;
        c = next;
      }
      break;
    }
    case osc::kSquare: {
      // The last high point. Length 8 gives 3, so four high and four low; length 5 gives 1, so two
      // high and three low. For length 1 the cast turns -0.5 into 0 and the single point is high.
      const int b = static_cast<int>(n * 0.5 - 1.0);
      for (int i = 0; i < n; ++i) t[i] = i <= b ? base + w : base;
      break;
    }
    case osc::kTriangle: {
      // The wave starts at the top, reaches its lowest value at h and climbs again: length 8 at
      // full width gives 1, 0.75, 0.5, 0.25, 0, 0.25, 0.5, 0.75. At length 1, h is 0 and neither
      // loop runs, so nothing divides by zero.
      const int h = n / 2;
      for (int d = 0; d < h; ++d) t[d] = base + w - w * d / h;
      for (int i = 0; i < h; ++i) t[h + i] = base + w * i / h;
      // An odd length leaves one point: the rising edge continued by one step.
      if (2 * h < n) t[n - 1] = base + w;
      break;
    }
    case osc::kSawUp:
      // Dividing by n - 1 makes the ramp reach both ends: five points at full width are 0, 0.25,
      // 0.5, 0.75, 1. A single point skips the loop, and with it a division by zero.
      for (int j = 0; j < n - 1; ++j) t[j] = base + w * j / (n - 1);
      t[n - 1] = base + w;
      break;
    default:  // saw down
      for (int j = 0; j < n - 1; ++j) t[j] = base + w - w * j / (n - 1);
      t[n - 1] = base;
      break;
  }
}

// ---- Modulator2

Modulator2::Modulator2(GlobalClock* clock) : clock_(clock) {
  // Table points per sample: a period equal to the table size gives 1, half that period gives 2.
  increment_ = osc::kTableSize / rate_ * frequency_;
  periodSamples_ = rate_ / frequency_;
  buildTable();
}

// Brings position_ back into 0 up to, but not including, the table size, after any change that may
// carry it out. One turn is tried first and fmod is left for larger overshoots.
void Modulator2::wrap() noexcept {
  constexpr float n = static_cast<float>(osc::kTableSize);
  if (position_ >= n) {
    position_ -= n;
    // An increment above a whole table (a period under one sample) needs more than one turn.
    if (position_ >= n) position_ = std::fmod(position_, n);
  }
  if (position_ < 0.0f) {
    position_ += n;
    // fmod keeps the sign, so the sum can land exactly on n; the last check turns that into 0.
    if (position_ < 0.0f) position_ = std::fmod(position_, n) + n;
  }
  if (!(position_ >= 0.0f && position_ < n)) position_ = 0.0f;  // NaN or rounding onto n
}

// Changes only the speed. The position and the table stay, so the wave continues from where it is
// at the new rate.
void Modulator2::setPeriodSamples(float samples) {
  const float f = rate_ / samples;
  if (f == frequency_) return;
  frequency_ = f;
  increment_ = osc::kTableSize / rate_ * f;
  periodSamples_ = rate_ / f;
}

// Keeps the frequency and refits what depends on the rate: 2 Hz at 96000 Hz becomes a period of
// 48000 samples.
void Modulator2::setRate(float rate) {
  if (rate == rate_) return;
  rate_ = rate;
  increment_ = osc::kTableSize / rate_ * frequency_;
  periodSamples_ = rate_ / frequency_;
}

void Modulator2::setWidth(float width) {
  if (width == width_) return;
  width_ = width;
  buildTable();
}

void Modulator2::setShape(int shape) {
  if (shape == shape_) return;
  shape_ = shape;
  buildTable();
}

void Modulator2::setPulseWidth(float pulseWidth) {
  if (pulseWidth == pulseWidth_) return;
  // buildTable sizes its parts from this value, and one above 1 would make it write past the
  // table's end.
  pulseWidth_ = pulseWidth < 0.0f ? 0.0f : (pulseWidth > 1.0f ? 1.0f : pulseWidth);
  buildTable();
}

void Modulator2::setPhase(float phase) {
  if (phase == phase_) return;
  // Shifts the running position by the difference instead of jumping to the new phase as Modulator
  // does: going from 0.25 to 0.5 moves a quarter of the table ahead. A lower phase moves it back,
  // possibly below zero, hence the wrap.
  position_ += (phase - phase_) * (osc::kTableSize - 1);
  wrap();
  phase_ = phase;
}

void Modulator2::trigger() noexcept {
  position_ = (osc::kTableSize - 1) * phase_;
  wrap();
}

// Computes the position from the global sample count alone, so cores with equal settings line up
// whenever they were started. With a period of 100 and a count of 250, 50 samples have passed,
// which is half the table; the phase is then added. Without a clock only the phase counts.
void Modulator2::syncToClock() noexcept {
  const float n = clock_ ? static_cast<float>(static_cast<uint32_t>(clock_->getSampleCount())) : 0.0f;
  const float t = periodSamples_ > 0.0f ? std::fmod(n, periodSamples_) : 0.0f;
  position_ = std::trunc(t) * increment_;
  wrap();
  position_ += (osc::kTableSize - 1) * phase_;
  wrap();
}

void Modulator2::buildTable() {
  constexpr int n = osc::kTableSize;
  const float w = width_;
  const float base = 1.0f - w;
  const float p = pulseWidth_;
  float* t = table_;
  switch (shape_) {
    case osc::kSine: {
      // The pulse width splits the cycle: at 0.25 the first quarter falls from the top and the
      // other three quarters rise back. At 0 or 1 one part is empty, and the checks on its size
      // also avoid the division by zero in its step.
      const int s = static_cast<int>(n * p);
      if (s > 0) {
        const double step = kPi / (n * static_cast<double>(p));
        for (int m = 0; m < s; ++m)
          t[m] = static_cast<float>(base + (std::sin(m * step + kPi / 2) + 1.0) * 0.5 * w);
      }
      if (n - s > 0) {
        const double step = kPi / (n * (1.0 - static_cast<double>(p)));
        for (int m = 0; m < n - s; ++m)
          t[s + m] = static_cast<float>(base + (std::sin(m * step + kPi + kPi / 2) + 1.0) * 0.5 * w);
      }
      break;
    }
    case osc::kSquare: {
      // Width 0 leaves the whole table low and width 1 makes it all high.
      const int b = static_cast<int>(n * p);
      for (int i = 0; i < n; ++i) t[i] = i < b ? base + w : base;
      break;
    }
    case osc::kTriangle: {
      // The pulse width plays no part here. The two halves cover the table only if its size is
      // even.
      constexpr int h = n / 2;
      for (int d = 0; d < h; ++d) t[d] = base + w - w * d / h;
      for (int i = 0; i < h; ++i) t[h + i] = base + w * i / h;
      break;
    }
    case osc::kSawUp:
      // Divided by n, not n - 1, so the last point stops one step short of the top and the jump
      // falls between it and point 0.
      for (int j = 0; j < n; ++j) t[j] = base + w * j / n;
      break;
    default:
      for (int j = 0; j < n; ++j) t[j] = base + w - w * j / n;
      break;
  }
}

// ---- DspModulator

DspModulator::DspModulator(int typeId, std::string name, double sampleRate, CompoundModule* owner)
    : ADspModule(typeId, std::move(name), toRate(sampleRate), owner, true) {
  min_ = new ADspParam(this, "Min", -1000000.0f, 1000000.0f, 0.0f, true, true);
  addParam(min_);
  max_ = new ADspParam(this, "Max", -1000000.0f, 1000000.0f, 1.0f, true, true);
  addParam(max_);
  speed_ = new FreqParam(this, "Speed", 0.01f, 20000.0f, 2.0f, true, true);
  addParam(speed_);
  width_ = new PercentParam(this, "Width", 0.0f, 1.0f, 0.5f, true, true);
  addParam(width_);
  phase_ = new PercentParam(this, "Phase", 0.0f, 1.0f, 0.0f, true, true);
  addParam(phase_);
  type_ = new EnumParam(this, "Type", kTypeEntries, 6, true);
  addParam(type_);
  out_ = new OutputPinM(this, "Out", true);
  addOutputPinM(out_);
  core_ = new Modulator();
  // tick() uses core_ unchecked, so the core has to exist before the module joins the clock.
  registerSlowTick();
}

DspModulator::~DspModulator() { releaseCore(*this, core_); }

void DspModulator::processBlock(int frames) { sendScaled(*core_, *min_, *max_, *out_, frames); }

void DspModulator::reset() { core_->restart(); }

void DspModulator::tick(int) {
  // Frequency goes before phase, since setPhase turns the phase into a point using the table
  // length set here.
  core_->setFrequency(speed_->valueAt(0));
  core_->setWidth(width_->valueAt(0));
  core_->setShape(osc::shapeFromValue(type_->valueAt(0)));
  core_->setPhase(phase_->valueAt(0));
}

// ---- TempoModulator

TempoModulator::TempoModulator(int typeId, std::string name, double sampleRate,
                               CompoundModule* owner)
    : ADspModule(typeId, std::move(name), toRate(sampleRate), owner, true) {
  min_ = new ADspParam(this, "Min", 0.0f, 1000000.0f, 0.0f, true, false);
  addParam(min_);
  max_ = new ADspParam(this, "Max", 0.0f, 1000000.0f, 1.0f, true, false);
  addParam(max_);
  width_ = new PercentParam(this, "Width", 0.0f, 1.0f, 0.5f, true, true);
  addParam(width_);
  tempo_ = new ADspParam(this, "Tempo", 30.0f, 250.0f, 120.0f, true, false);
  addParam(tempo_);
  unit_ = new EnumParam(this, "Unit", kUnitEntries, 6, true);
  addParam(unit_);
  period_ = new IntegerParam(this, "Period", 1.0f, 32.0f, 1.0f, true, false);
  addParam(period_);
  type_ = new EnumParam(this, "Type", kTypeEntries, 6, true);
  addParam(type_);
  out_ = new OutputPinM(this, "Out", true);
  addOutputPinM(out_);
  core_ = new Modulator();
  registerSlowTick();
}

TempoModulator::~TempoModulator() { releaseCore(*this, core_); }

void TempoModulator::processBlock(int frames) { sendScaled(*core_, *min_, *max_, *out_, frames); }

void TempoModulator::tick(int) {
  // Width and shape are applied before the early return below, so they take effect while the tempo
  // settings stand still.
  core_->setWidth(width_->valueAt(0));
  core_->setShape(osc::shapeFromValue(type_->valueAt(0)));
  const float tempo = tempo_->valueAt(0);
  const int unit = unit_->getSelectedIndex();
  const float period = period_->valueAt(0);
  if (tempo == cachedTempo_ && static_cast<float>(unit) == cachedUnit_ && period == cachedPeriod_)
    return;
  cachedTempo_ = tempo;
  cachedUnit_ = static_cast<float>(unit);
  cachedPeriod_ = period;
  static const int kDivisors[] = {16, 8, 6, 4, 3, 2};
  // An index outside the list plays whole beats.
  const int divisor = unit >= 0 && unit < 6 ? kDivisors[unit] : 1;
  const double rateTimes60 = std::trunc(getSampleRate()) * 60.0;
  // The beat is cut to whole samples before it is scaled: 44100 Hz at tempo 130 gives 20353, and
  // Unit 1/4 with Period 3 then makes 20353 * 3 / 4 = 15264.75 samples.
  const double samplesPerBeat = std::trunc(rateTimes60 / tempo);
  core_->setPeriodSamples(samplesPerBeat * period / divisor);
}

// ---- DspModulator2

DspModulator2::DspModulator2(int typeId, std::string name, double sampleRate,
                             CompoundModule* owner)
    : ADspModule(typeId, std::move(name), toRate(sampleRate), owner, true) {
  setHelpText("DspModulator2");
  min_ = new ADspParam(this, "Min", -1000000.0f, 1000000.0f, 0.0f, true, true);
  min_->setHelpText("DspModulator2A");
  addParam(min_);
  max_ = new ADspParam(this, "Max", -1000000.0f, 1000000.0f, 1.0f, true, true);
  max_->setHelpText("DspModulator2B");
  addParam(max_);
  period_ = new TimeParam(this, "Period", 0.1f, 60000.0f, 100.0f, true, true);
  period_->setHelpText("DspModulator2C");
  addParam(period_);
  width_ = new PercentParam(this, "Width", 0.0f, 1.0f, 1.0f, true, true);
  width_->setHelpText("DspModulator2D");
  addParam(width_);
  phase_ = new PercentParam(this, "Phase", 0.0f, 1.0f, 0.0f, true, true);
  phase_->setHelpText("DspModulator2E");
  addParam(phase_);
  type_ = new EnumParam(this, "Type", kTypeEntries2, 5, true);
  type_->setHelpText("DspModulator2F");
  addParam(type_);
  pulseWidth_ = new PercentParam(this, "Pulsewidth", 0.0f, 1.0f, 0.5f, true, true);
  pulseWidth_->setHelpText("DspModulator2G");
  addParam(pulseWidth_);
  sync_ = new EnumParam(this, "Sync", kSyncEntries, 2, true);
  sync_->setHelpText("DspModulator2H");
  addParam(sync_);
  trig_ = new InputPinM(this, "Trig", MonoBinding::of<&DspModulator2::onTrigger>(this), true);
  trig_->setHelpText("DspModulator2I");
  addInputPinM(trig_);
  out_ = new OutputPinM(this, "Out", true);
  addOutputPinM(out_);
  core_ = new Modulator2(getGlobalClock());
  registerSlowTick();
}

DspModulator2::~DspModulator2() { releaseCore(*this, core_); }

void DspModulator2::processBlock(int frames) { sendScaled(*core_, *min_, *max_, *out_, frames); }

void DspModulator2::reset() {
  // The rate comes first because syncToClock works from the period and increment it refreshes.
  core_->setRate(static_cast<float>(getSampleRate()));
  core_->syncToClock();
}

void DspModulator2::tick(int) {
  // With Sync on, every tick realigns the wave, using the period and phase set by the tick before;
  // setPhase below then adds any difference in phase.
  if (sync_->getSelectedIndex() == 1) core_->syncToClock();
  // Milliseconds to samples: 100 ms at 48000 Hz is 4800.
  core_->setPeriodSamples(static_cast<float>(period_->valueAt(0) * getSampleRate() * 0.001));
  core_->setWidth(width_->valueAt(0));
  core_->setShape(osc::shapeFromValue(type_->valueAt(0)));
  core_->setPhase(phase_->valueAt(0));
  core_->setPulseWidth(pulseWidth_->valueAt(0));
}

int32_t DspModulator2::onTrigger(const float* buffer, int frames, int32_t tag, bool silent) {
  if (silent) return 0;
  if (frames == 0) return tag;
  for (int i = 0; i < frames; ++i) {
    const float s = buffer[i];
    // Fires on a rise through 0.5 and not while the level stays high: 0, 0.2, 0.8, 0.9 triggers
    // once, at 0.8. lastTrig_ outlives the call, so a rise between two blocks counts too. The core
    // moves at once, whatever the sample's place in the block.
    if (s > 0.5f && lastTrig_ < 0.5f) core_->trigger();
    lastTrig_ = s;
  }
  return 0;
}
