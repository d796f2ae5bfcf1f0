/*
 * Records incoming blocks into a memory buffer and plays them back from a fractional position.
 * processIn writes while Play, Record and Arm are all on, and processBlock reads while Play is on
 * without both of the others; the two share one position, which is also shown in the "Position"
 * parameter. Requests from other threads arrive through atomics, and adoptRequests takes them up
 * before the audio code touches the buffer.
 */
#include "modules/Recorder.h"

#include "engine/kernel/ParamKinds.h"
#include "engine/kernel/Pins.h"
#include "modules/UtilityCommon.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <utility>

Recorder::Recorder(int typeId, std::string name, double sampleRate, ModuleOwner owner)
    : ADspModule(typeId, std::move(name), static_cast<unsigned>(sampleRate), owner, true) {
  addInputPinM(new InputPinM(this, "In", MonoBinding::of<&Recorder::processIn>(this), true));
  out_ = new OutputPinM(this, "Out", true);
  addOutputPinM(out_);
  secondsParam_ = new IntegerParam(this, "Seconds", 0.0f, 3600.0f, 1.0f, true, false);
  addParam(secondsParam_);
  secondsParam_->addObserver(this);
  play_ = new IntegerParam(this, "Play", 0.0f, 1.0f, 0.0f, true, false);
  addParam(play_);
  positionParam_ = new ADspParam(this, "Position", 0.0f, 600.0f, 0.0f, true, true);
  addParam(positionParam_);
  speedParam_ = new ADspParam(this, "Speed", 0.5f, 2.0f, 1.0f, true, true);
  addParam(speedParam_);
  directionParam_ = new IntegerParam(this, "Direction", 0.0f, 1.0f, 0.0f, true, false);
  addParam(directionParam_);
  arm_ = new IntegerParam(this, "Arm", 0.0f, 1.0f, 0.0f, true, false);
  addParam(arm_);
  record_ = new IntegerParam(this, "Record", 0.0f, 1.0f, 0.0f, true, false);
  addParam(record_);
  stop_ = new IntegerParam(this, "Stop", 0.0f, 1.0f, 0.0f, true, false);
  addParam(stop_);
  registerSlowTick();
  positionParam_->addObserver(this);
}

Recorder::~Recorder() {
  secondsParam_->removeObserver(this);
  positionParam_->removeObserver(this);
  if (ParamClock* clock = getParamClock()) clock->removeObserver(this);
  // A buffer is held by just one of these three pointers at a time, so each is freed once.
  delete active_;
  delete prepared_.exchange(nullptr);
  delete retired_.exchange(nullptr);
}

// Computed in double so that the caps apply before the conversion to an integer. At 48000 Hz, 600
// seconds give 28800000 samples; at 96000 Hz they would give 57600000 and are cut to 33554432.
// Negative seconds count as 0.
uint32_t Recorder::lengthForSeconds(int seconds) const {
  const double wanted = getSampleRate() * std::min(static_cast<double>(std::max(seconds, 0)), kMaxSeconds);
  return static_cast<uint32_t>(std::min(wanted, static_cast<double>(kMaxSamples)));
}

// Does not look at which parameter called. A buffer is asked for only when the whole seconds
// differ from the last request; that starts at -1, so the first call asks for one. The seconds are
// stored before the flag, so whoever sees the flag finds the new value.
void Recorder::update(Observable*, int) {
  const int s = utility::truncClamped(secondsParam_->valueAt(0), 0, 3600);
  if (requestedSeconds_.exchange(s) != s) bufferRequested_.store(true);
  positionRequested_.store(true);
}

void Recorder::onTimer() {
  delete retired_.exchange(nullptr);
  // The flag is cleared before the seconds are read: a change arriving in between raises it again,
  // and a later call makes another buffer.
  if (!bufferRequested_.exchange(false)) return;
  auto* buffer = new (std::nothrow) Buffer;
  if (!buffer) {
    bufferRequested_.store(true);
    return;
  }
  buffer->length = lengthForSeconds(requestedSeconds_.load());
  if (buffer->length > 0) {
    buffer->samples.reset(new (std::nothrow) float[buffer->length]());
    if (!buffer->samples) {
      // Out of memory: try again on a later idle call.
      delete buffer;
      bufferRequested_.store(true);
      return;
    }
  }
  // A buffer that the audio thread has not taken yet is replaced.
  delete prepared_.exchange(buffer);
}

void Recorder::adoptRequests() noexcept {
  // Waits until the previous old buffer has been freed, since storing over it in retired_ would
  // lose it. The new one simply stays in prepared_ until then.
  if (prepared_.load(std::memory_order_acquire) && !retired_.load(std::memory_order_acquire)) {
    if (Buffer* fresh = prepared_.exchange(nullptr)) {
      // The new buffer comes zeroed: only the position starts over.
      retired_.store(active_);
      active_ = fresh;
      position_ = 0.0;
    }
  }
  // Comes after the swap, which rewinds to 0 and may change the length the position is clamped to.
  if (positionRequested_.exchange(false)) applyPosition();
}

void Recorder::initBuffer() {
  if (active_ && active_->length > 0)
    std::fill(active_->samples.get(), active_->samples.get() + active_->length, 0.0f);
  position_ = 0.0;
}

// Acts only when the parameter differs from the value last shown or applied, so repeated calls do
// not disturb a running position. At 48000 Hz, 1.5 seconds means sample 72000, or the end if the
// buffer is shorter.
void Recorder::applyPosition() noexcept {
  const float v = positionParam_->valueAt(0);
  if (v == shownPosition_) return;
  shownPosition_ = v;
  // Any position lies inside the buffer: from its start to its end.
  const double wanted = std::trunc(getSampleRate() * static_cast<double>(v));
  position_ = std::clamp(wanted, 0.0, static_cast<double>(getLength()));
}

void Recorder::showPosition() noexcept {
  // Remembered before the parameter is written, so that applyPosition does not take the module's
  // own display for a seek and round the position.
  shownPosition_ = static_cast<float>(position_ / getSampleRate());
  positionParam_->setValue(shownPosition_, NotifyCode::ValueChanged);
}

void Recorder::reset() { position_ = 0.0; }

void Recorder::tick(int) {
  adoptRequests();
  // The audio methods read these copies, so a changed switch takes effect at the next tick.
  playState_ = utility::truncClamped(play_->valueAt(0), 0, 1);
  recordState_ = utility::truncClamped(record_->valueAt(0), 0, 1);
  applyPosition();
  speed_ = speedParam_->valueAt(0);
  direction_ = utility::truncClamped(directionParam_->valueAt(0), 0, 1);
  armState_ = utility::truncClamped(arm_->valueAt(0), 0, 1);
}

int32_t Recorder::processIn(const float* buffer, int frames, int32_t tag, bool silent) noexcept {
  adoptRequests();
  if (!active_ || playState_ == 0) return 0;
  if (silent) return out_->send(nullptr, utility::kBlockFrames, 0, true);
  if (recordState_ != 1 || armState_ != 1) return 0;
  const int n = buffer ? utility::blockFrames(frames) : 0;
  // A block that does not fit whole is not written or passed on, and recording does not wrap. A
  // buffer of 48000 samples takes exactly 375 blocks of 128.
  if (position_ + n > active_->length) return 0;
  const uint32_t start = static_cast<uint32_t>(position_);
  if (n > 0) std::copy(buffer, buffer + n, active_->samples.get() + start);
  position_ += n;
  showPosition();
  return out_->send(buffer, n, tag, false);
}

// Needs at least one sample: with length 0, the unsigned length - 1 would wrap around.
// processBlock returns before that case.
float Recorder::sampleAt(double index) const noexcept {
  // Reads clamp into the buffer, whatever the speed carried the position to.
  const uint32_t last = active_->length - 1;
  if (!(index > 0.0)) return active_->samples[0];
  if (index >= last) return active_->samples[last];
  return active_->samples[static_cast<uint32_t>(index)];
}

void Recorder::processBlock(int frames) {
  adoptRequests();
  if (!active_ || playState_ == 0) return;
  if (recordState_ == 1 && armState_ == 1) return;
  const int n = utility::blockFrames(frames);
  // The distance this block covers: at least its frame count, more above speed 1.
  const double distance = n * std::max(1.0, static_cast<double>(speed_));
  const double length = active_->length;
  // Only whole blocks are played. With 1000 samples, position 900 and 128 frames at speed 1
  // forwards, 1028 exceeds the length, so Play is switched off and the last 100 samples are not
  // sent.
  const bool atEnd = direction_ == 1 ? position_ + distance > length : position_ - distance < 0.0;
  if (atEnd || active_->length == 0) {
    play_->setValue(0.0f, NotifyCode::ValueChanged);
    return;
  }
  if (speed_ == 1.0f) {
    for (int i = 0; i < n; ++i) {
      block_[i] = sampleAt(position_);
      position_ += direction_ == 1 ? 1.0 : -1.0;
    }
  } else {
    for (int i = 0; i < n; ++i) {
      // Interpolates linearly between neighbours: position 10.25 gives 0.75 of sample 10 plus 0.25
      // of sample 11. At the last sample the neighbour is that sample itself.
      const double i0 = std::trunc(position_);
      const double i1 = i0 + 1.0 < length ? i0 + 1.0 : i0;
      const float f = static_cast<float>(position_ - std::floor(position_));
      block_[i] = (1.0f - f) * sampleAt(i0) + f * sampleAt(i1);
      position_ += direction_ == 1 ? speed_ : -speed_;
    }
  }
  position_ = std::clamp(position_, 0.0, length);
  showPosition();
  out_->send(block_, n, 0, false);
}
