#include "engine/kernel/HostTimeInfo.h"

#include "engine/kernel/Module.h"
#include "engine/kernel/ParamClock.h"

#include <cmath>
#include <cstdio>

namespace {
constexpr int kBlockFrames = 128;
}

HostTimeInfo::HostTimeInfo(ADspModule* root) : owner_(root) {}

void HostTimeInfo::setTimeSigNumerator(int n) {
  if (n < 1) return;
  meterNumerator_ = n;
  beatsPerBar_ = static_cast<double>(n) / meterDenominator_ * 4.0;
}

void HostTimeInfo::setTimeSigDenominator(int d) {
  if (d < 1) return;
  meterDenominator_ = d;
  beatsPerBar_ = static_cast<double>(meterNumerator_) / d * 4.0;
}

void HostTimeInfo::setMaxBlockSize(int n) {
  maxBlockSize_ = n;
  if (maxBlockSizeHandler_) maxBlockSizeHandler_();
}

double HostTimeInfo::rootRate() const { return owner_ ? owner_->getSampleRate() : 44100.0; }

double HostTimeInfo::samplesPerBeat() const {
  return tempo_ > 0.0 ? rootRate() / (tempo_ / 60.0) : 0.0;
}

void HostTimeInfo::setSamplePosition(double samples) {
  hostSamplePosition_ = samples;
  if (samples <= 0.0) return;
  GlobalClock* clock = owner_ ? owner_->getGlobalClock() : nullptr;
  if (!clock) return;
  clock->reset();
  // Positions beyond the clock's range are left uncounted rather than wrapped.
  if (samples < 2147483647.0) clock->advance(static_cast<int>(samples));
}

void HostTimeInfo::setPpqPosition(double beats) {
  jumpWaiting_ = false;
  const double rate = rootRate();
  beatsPerBlock_ = rate > 0.0 ? (tempo_ / 60.0 * kBlockFrames) / rate : 0.0;
  musicalPosition_ = beats;
  if (beats > -1.0 && tempo_ > 0.0) setSamplePosition(beats * samplesPerBeat());
}

void HostTimeInfo::reportPlayingPosition(double beats, bool hasBarStart, double barStart) {
  const double perBeat = samplesPerBeat();
  const bool known = musicalPosition_ > -1.0 && beats > -1.0 && perBeat > 0.0;
  const int ahead = renderedAhead_ ? renderedAhead_() : 0;
  // Between two reports the blocks run at most one block's frames more or less than the
  // call had, so a report that follows on lies within a block of the advanced position.
  if (jumpWaiting_ && known && std::fabs(beats - musicalPosition_) * perBeat < kBlockFrames) {
    // No block took the start yet: the first that does plays this far after it.
    startLag_ = (beats - musicalPosition_) * perBeat + ahead;
    return;
  }
  // The next block's output in the host's time, less the start's lag.
  const double next = known ? beats + (ahead - startLag_) / perBeat : beats;
  const bool followsOn = !jumpWaiting_ && known && std::fabs(next - musicalPosition_) * perBeat < kBlockFrames;
  if (hasBarStart) setBarStart(barStart);
  if (!followsOn) startLag_ = ahead;
  setPpqPosition(followsOn ? next : beats);
  if (barStart_ != -1.0 && musicalPosition_ - barStart_ >= beatsPerBar_) barStart_ += beatsPerBar_;
  jumpWaiting_ = beats > -1.0 && !followsOn;
}

int HostTimeInfo::midiLagFrames(int fifoLag) const {
  return musicalPosition_ > -1.0 ? kBlockFrames - static_cast<int>(std::lround(startLag_)) : fifoLag;
}

double HostTimeInfo::getPositionInBeats() const {
  if (musicalPosition_ > -1.0) {
    if (barStart_ == -1.0) return musicalPosition_;
    return std::fmod(musicalPosition_ - barStart_, beatsPerBar_) +
           beatsPerBar_ * std::trunc(barStart_ / beatsPerBar_);
  }
  const double perBeat = samplesPerBeat();
  if (perBeat <= 0.0) return 0.0;
  GlobalClock* clock = owner_ ? owner_->getGlobalClock() : nullptr;
  return clock ? clock->getSampleCount() / perBeat : 0.0;
}

double HostTimeInfo::getPositionSampleOffset() const {
  return getPositionInBeats() * samplesPerBeat() - hostSamplePosition_;
}

std::string HostTimeInfo::formatBarBeat() const {
  const double x = getPositionInBeats();
  const int bar = static_cast<int>(x / (meterNumerator_ * 4.0 / meterDenominator_) + 1.0);
  const int quarter = meterDenominator_ / 4;
  const int beat = static_cast<int>(quarter * x) % meterNumerator_ + 1;
  char text[32];
  std::snprintf(text, sizeof text, "%d : %d", bar, beat);
  return text;
}

void HostTimeInfo::advance() noexcept {
  jumpWaiting_ = false;
  if (musicalPosition_ > -1.0) musicalPosition_ += beatsPerBlock_;
  if (barStart_ != -1.0 && musicalPosition_ - barStart_ >= beatsPerBar_) barStart_ += beatsPerBar_;
}
