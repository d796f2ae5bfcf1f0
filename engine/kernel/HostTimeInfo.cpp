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

double HostTimeInfo::samplesPerBeat() const { return samplesPerBeat(tempo_); }

double HostTimeInfo::samplesPerBeat(double bpm) const { return bpm > 0.0 ? rootRate() / (bpm / 60.0) : 0.0; }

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
  placePosition(beats);
  reported_ = false;
}

void HostTimeInfo::placePosition(double beats) {
  jumpWaiting_ = false;
  startCut_ = 0;
  changeFrame_ = 0;
  tempoBefore_ = blockTempo_ = tempo_;
  const double rate = rootRate();
  beatsPerBlock_ = rate > 0.0 ? (tempo_ / 60.0 * kBlockFrames) / rate : 0.0;
  musicalPosition_ = beats;
  if (beats > -1.0 && tempo_ > 0.0) setSamplePosition(beats * samplesPerBeat());
}

void HostTimeInfo::reportPlayingPosition(double beats, bool hasBarStart, double barStart) {
  const double perBeat = samplesPerBeat();
  const bool known = musicalPosition_ > -1.0 && beats > -1.0 && perBeat > 0.0;
  if (musicalPosition_ <= -1.0 && beats > -1.0 && startHandler_) startHandler_();
  const int ahead = renderedAhead_ ? renderedAhead_() : 0;
  // The next block's output starts `ahead` frames into the call and plays the host's position
  // of one engine block before it (the latency the plug-in reports), whatever the host
  // processed before: its first frame's position.
  double next = beats > -1.0 && perBeat > 0.0 ? beats + (ahead - kBlockFrames) / perBeat : beats;
  // Following on, the block's frames before the call went at the tempo of the calls before:
  // the host's tempo changes at the call's first frame, `before` frames into the block.
  const int before = kBlockFrames - ahead;
  const double beforeBeats = known && blockTempo_ > 0.0 && tempoBefore_ > 0.0
                                 ? changeFrame_ / samplesPerBeat(tempoBefore_) +
                                       (before - changeFrame_) / samplesPerBeat(blockTempo_)
                                 : 0.0;
  const double across = known && blockTempo_ > 0.0 && tempoBefore_ > 0.0 ? beats - beforeBeats : next;
  // Between two reports the blocks run at most one block's frames more or less than the
  // call had, so a report that follows on lies within a block of the advanced position.
  const bool near = known && std::fabs(across - musicalPosition_) * perBeat < kBlockFrames;
  // No block took the start yet: it stays, with its cut.
  if (jumpWaiting_ && near) return;
  const bool followsOn = !jumpWaiting_ && near;
  if (hasBarStart) setBarStart(barStart);
  if (followsOn) next = across;
  // Following on, the blocks keep their own count (the same whatever the host's calls, where
  // the reports' rounding is not), unless the host's position moved off it by a frame (a
  // change of tempo within a call); the block's length in beats follows the tempo, from the
  // frame where it changed.
  if (!followsOn || std::fabs(next - musicalPosition_) * perBeat >= 1.0) {
    const int changeFrame = changeFrame_;
    const double tempoBefore = tempoBefore_, blockTempo = blockTempo_;
    placePosition(next);
    if (followsOn) {
      changeFrame_ = changeFrame;
      tempoBefore_ = tempoBefore;
      blockTempo_ = blockTempo;
    }
  }
  if (followsOn && tempo_ != blockTempo_ && before > 0) {
    // Two changes in one block: the frames before the second go at the tempo that brings
    // them to its position.
    tempoBefore_ = beforeBeats > 0.0 ? beforeBeats / before * rootRate() * 60.0 : blockTempo_;
    changeFrame_ = before;
  }
  if (followsOn) {
    blockTempo_ = tempo_;
    if (changeFrame_ == 0) tempoBefore_ = tempo_;
    beatsPerBlock_ = changeFrame_ / samplesPerBeat(tempoBefore_) + (kBlockFrames - changeFrame_) / perBeat;
  }
  if (!followsOn && beats > -1.0) startCut_ = kBlockFrames - ahead;
  if (barStart_ != -1.0 && musicalPosition_ - barStart_ >= beatsPerBar_) barStart_ += beatsPerBar_;
  jumpWaiting_ = beats > -1.0 && !followsOn;
  reported_ = true;
}

int HostTimeInfo::midiLagFrames(int fifoLag) const {
  if (musicalPosition_ <= -1.0) return fifoLag;
  return reported_ ? 0 : kBlockFrames;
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
  ++blocksRun_;
  stopHeld_ = false;
  jumpWaiting_ = false;
  startCut_ = 0;
  if (musicalPosition_ > -1.0) musicalPosition_ += beatsPerBlock_;
  if (changeFrame_ > 0) {
    changeFrame_ = 0;
    tempoBefore_ = blockTempo_;
    const double perBeat = samplesPerBeat(blockTempo_);
    if (perBeat > 0.0) beatsPerBlock_ = kBlockFrames / perBeat;
  }
  if (barStart_ != -1.0 && musicalPosition_ - barStart_ >= beatsPerBar_) barStart_ += beatsPerBar_;
}
