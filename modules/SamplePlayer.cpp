/*
 * Plays a sample held in memory, transposing by a fractional read step with linear interpolation.
 * Parameter changes reach update(), which leaves them in atomics, while load() puts a new sample
 * in prepared_. processBlock() first calls adopt() to collect the sample, a position request and a
 * trigger rewind, then renders. The replaced sample goes to retired_ and onTimer() deletes it, so
 * adopt() itself frees nothing. position_ counts sample frames, and wrap() brings it back into
 * range before the next read.
 */
#include "modules/SamplePlayer.h"

#include "engine/kernel/ParamClock.h"
#include "engine/kernel/ParamKinds.h"
#include "engine/kernel/Pins.h"
#include "modules/UtilityCommon.h"

#include <cmath>
#include <new>
#include <utility>

namespace {

std::atomic<SamplePlayer::FileReader> fileReader{nullptr};

// The index is the mode number processBlock() tests: 0 stops at the end, 2 steps backwards, and 1
// matches neither test and so loops.
const char* const kDirections[] = {"One Shot", "Forward", "Reverse"};

// Semitones to a playback ratio (close to 2^(semitones/12)).
constexpr float kPitchConstant = 0.057761885f;

}  // namespace

void SamplePlayer::setFileReader(FileReader reader) { fileReader.store(reader); }

SamplePlayer::SamplePlayer(int typeId, std::string name, double sampleRate, bool stereo,
                           ModuleOwner owner)
    : ADspModule(typeId, std::move(name), static_cast<unsigned>(sampleRate), owner, true) {
  addInputPinM(new InputPinM(this, "Trig", MonoBinding::of<&SamplePlayer::processTrig>(this), true));
  // One output is made and the other pointer stays null. processBlock() chooses by outS_, and a
  // mono player sends the left channel alone.
  if (stereo) {
    outS_ = new OutputPinS(this, "Out", true);
    addOutputPinS(outS_);
  } else {
    outM_ = new OutputPinM(this, "Out", true);
    addOutputPinM(outM_);
  }
  file_ = new FilenameParam(this, "Load File", true);
  addParam(file_);
  file_->addObserver(this);
  pitch_ = new ADspParam(this, "Pitch", -48.0f, 48.0f, 0.0f, true, true);
  pitch_->setRange(-24.0f, 24.0f);
  addParam(pitch_);
  trigLevel_ = new ADspParam(this, "TrigLvl", 0.0f, 1.0f, 0.5f, true, true);
  addParam(trigLevel_);
  direction_ = new EnumParam(this, "Direction", kDirections, 3, true);
  addParam(direction_);
  direction_->addObserver(this);
  play_ = new IntegerParam(this, "Play", 0.0f, 1.0f, 0.0f, true, false);
  addParam(play_);
  play_->addObserver(this);
  positionParam_ = new ADspParam(this, "Position", 0.0f, 600.0f, 0.0f, true, true);
  addParam(positionParam_);
  positionParam_->addObserver(this);
  registerSlowTick();
}

SamplePlayer::~SamplePlayer() {
  file_->removeObserver(this);
  direction_->removeObserver(this);
  play_->removeObserver(this);
  positionParam_->removeObserver(this);
  if (ParamClock* clock = getParamClock()) clock->removeObserver(this);
  delete active_;
  delete prepared_.exchange(nullptr);
  delete retired_.exchange(nullptr);
}

void SamplePlayer::update(Observable* source, int code) {
  if (code != 1) return;
  if (source == play_) {
    playing_.store(play_->valueAt(0) != 0.0f);
  } else if (source == direction_) {
    mode_.store(direction_->getSelectedIndex());
  } else if (source == positionParam_) {
    const double v = positionParam_->valueAt(0);
    // processBlock() stores the position here before it sets the parameter, so an equal value is
    // its own display update coming back. Without this test, such an update arriving once playing_
    // is false would be taken for a seek.
    if (v == shownPosition_.exchange(v)) return;
    // Seconds become whole frames: at 44100 Hz, 1.5 gives 66150. A change made during playback is
    // ignored.
    if (!playing_.load()) requestedPosition_.store(std::max(0.0, std::trunc(getSampleRate() * v)));
  } else if (source == file_) {
    load();
  }
}

void SamplePlayer::load() {
  const FileReader reader = fileReader.load();
  if (!reader) return;
  auto* sample = new (std::nothrow) Sample;
  if (!sample) return;
  if (!reader(file_->getFileName(), *sample)) {
    // Refused or unreadable: the loaded sample stays.
    delete sample;
    return;
  }
  // processBlock() indexes both channels by the size of the left one, so the right must have the
  // same length.
  sample->right.resize(sample->left.size());
  // A sample the audio thread has not taken yet is replaced.
  delete prepared_.exchange(sample);
}

// Emptying retired_ also makes room for the next swap: adopt() leaves a prepared sample waiting
// while this slot is occupied.
void SamplePlayer::onTimer() { delete retired_.exchange(nullptr); }

void SamplePlayer::adopt() noexcept {
  if (prepared_.load(std::memory_order_acquire) && !retired_.load(std::memory_order_acquire)) {
    if (Sample* fresh = prepared_.exchange(nullptr)) {
      // On the first load active_ is null, so retired_ stays empty and the next swap need not wait
      // for onTimer().
      retired_.store(active_);
      active_ = fresh;
      position_ = 0.0;
      // A position requested before the swap was meant for the old sample and is dropped.
      requestedPosition_.store(-1.0);
    }
  }
  const double wanted = requestedPosition_.exchange(-1.0);
  if (wanted >= 0.0) position_ = wanted;
  // Handled last, so a trigger wins over a position request collected in the same block.
  if (rewind_.exchange(false)) position_ = 0.0;
}

void SamplePlayer::wrap(double length) noexcept {
  if (length <= 0.0) {
    position_ = 0.0;
    return;
  }
  if (position_ >= length || position_ < 0.0) {
    // With length 100, 250 becomes 50 and -0.5 becomes 99.5. A tiny negative remainder can round
    // up to exactly 100 when the length is added, hence the last test.
    position_ = std::fmod(position_, length);
    if (position_ < 0.0) position_ += length;
    if (position_ >= length) position_ = 0.0;
  }
}

void SamplePlayer::reset() {
  triggerLatch_ = false;
  position_ = 0.0;
}

int32_t SamplePlayer::processTrig(const float* buffer, int frames, int32_t tag, bool silent) noexcept {
  if (silent) return 0;
  if (frames == 0) return tag;
  if (!buffer) return 0;
  const int n = utility::blockFrames(frames);
  for (int i = 0; i < n; ++i) {
    const bool above = buffer[i] > trigLevel_->valueAt(i);
    // Only a rise through the level rewinds: at level 0.5 the samples 0.2, 0.7, 0.9, 0.4, 0.6 fire
    // at 0.7 and 0.6. Both set the same flag, which adopt() consumes once at the next block.
    if (!triggerLatch_ && above) {
      triggerLatch_ = true;
      rewind_.store(true);
    } else if (triggerLatch_ && !above) {
      triggerLatch_ = false;
    }
  }
  return 0;
}

void SamplePlayer::processBlock(int frames) {
  adopt();
  const double length = active_ ? static_cast<double>(active_->left.size()) : 0.0;
  // Runs even when stopped, so a request past the end is folded in at once. It also guarantees
  // that the first index below lies inside the arrays.
  if (length > 0.0) wrap(length);
  if (!playing_.load() || length <= 0.0) return;
  const int n = utility::blockFrames(frames);
  const float ratio = std::exp(pitch_->valueAt(0) * kPitchConstant);
  const bool exact = ratio == 1.0f;
  const double step = exact ? 1.0 : static_cast<double>(ratio);
  const float* a = active_->left.data();
  const float* b = active_->right.data();
  const size_t size = active_->left.size();
  bool stop = false;
  const int mode = mode_.load();
  for (int i = 0; i < n; ++i) {
    const size_t i0 = static_cast<size_t>(position_);
    if (exact) {
      left_[i] = a[i0];
      right_[i] = b[i0];
    } else {
      // The last frame has no successor, so it is interpolated with itself instead of reading past
      // the end.
      const size_t i1 = i0 + 1 < size ? i0 + 1 : i0;
      const float f = static_cast<float>(position_ - std::floor(position_));
      left_[i] = (1.0f - f) * a[i0] + f * a[i1];
      right_[i] = (1.0f - f) * b[i0] + f * b[i1];
    }
    if (mode == 2) {
      position_ -= step;
    } else {
      position_ += step;
      if (mode == 0 && position_ >= length) {
        position_ = 0.0;
        stop = true;
      }
    }
    wrap(length);
  }
  if (outS_)
    outS_->send(left_, right_, n, 0, false);
  else
    outM_->send(left_, n, 0, false);
  if (stop) play_->setValue(0.0f, NotifyCode::ValueChanged);
  // Stored first as the parameter will hold it, so the observer sees no change.
  const float shown = static_cast<float>(position_ / getSampleRate());
  shownPosition_.store(shown);
  positionParam_->setValue(shown, NotifyCode::ValueChanged);
}
