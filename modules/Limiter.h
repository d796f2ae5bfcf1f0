// Limiter (the look-ahead peak limiter) and LimiterModule ("Limiter", stereo id 10,
// mono id 46). The signal is delayed, scanned in 16-sample blocks, and a gain already on
// its way down when a peak leaves the delay line scales it; what remains is clipped.
#pragma once

#include "engine/kernel/Module.h"

#include <cstdint>
#include <memory>
#include <string>

class ADspParam;
class EnumParam;

class Limiter {
 public:
  static constexpr int kBlock = 16;
  // The longest look-ahead the lines are sized for, in seconds.
  static constexpr double kMaxLookaheadSec = 0.010;

  explicit Limiter(double sampleRate);
  Limiter(const Limiter&) = delete;
  Limiter& operator=(const Limiter&) = delete;
  virtual ~Limiter() = default;

  // Derives everything from the fields; makes the lines on first use.
  void recompute();
  // Back to the state of a new limiter: lines cleared, unity gain, positions at the start;
  // the values derived from the fields stay.
  void reset() noexcept;

  void processMono(float* samples, int count, float* gains) noexcept;
  void processStereo(float* left, float* right, int count, float* gains) noexcept;

  // Fields written by the owner, which then calls recompute().
  double gain = 1.0;
  double makeUpGain = 1.0;
  double thresholdLin = 1.0;
  double thresholdDb = 0.0;
  double releaseCoef = 0.0;
  double releaseSec = 0.1;
  double ceiling = 1.0;
  double floor = -1.0;
  int releaseSamples = 0;
  int writeIndex = 0;
  int readIndex = 0;
  int gainIndex = 0;
  int lineSize = 0;
  int allocatedRate = 0;
  double sampleRate;
  double lookaheadSec = 0.003;
  int lookaheadSamples = 0;
  int lookaheadBlocks = 0;
  bool autoGain = false;
  int blockCountdown = 0;
  int monoWriteOffset = 0;
  int stereoWriteOffset = 0;

  const double* gainLine() const { return gainLine_.get(); }

 private:
  void analyse(float peak) noexcept;
  // The frame loop for 1 or 2 channels; a pair lies interleaved in the delay line.
  template <int kChannels>
  void process(float* const (&channels)[kChannels], int count, float* gains) noexcept;
  int wrap(int index) const noexcept { return index >= lineSize ? index - lineSize : index; }

  std::unique_ptr<float[]> delayLine_;
  std::unique_ptr<double[]> gainLine_;
};

class LimiterModule : public ADspModule {
 public:
  static constexpr int kStereoTypeId = 10;
  static constexpr int kMonoTypeId = 46;

  LimiterModule(int typeId, std::string name, double sampleRate, bool stereo, ModuleOwner owner);
  ~LimiterModule() override = default;

  void tick(int frames) override;
  void reset() override;
  void silenced() override;  // clears the signal memory

  bool isStereo() const { return stereo_; }
  Limiter& engine() { return *engine_; }
  // Delay through the module in frames.
  int getLatency() const { return engine_->lookaheadSamples + Limiter::kBlock; }

 private:
  int32_t processMono(const float* buffer, int frames, int32_t tag, bool silent) noexcept;
  int32_t processStereo(const float* left, const float* right, int frames, int32_t tag,
                        bool silent) noexcept;

  bool stereo_;
  OutputPinM* outM_ = nullptr;
  OutputPinS* outS_ = nullptr;
  OutputPinM* gainOut_ = nullptr;
  ADspParam* thresh_;
  ADspParam* release_;
  ADspParam* lookahead_;
  EnumParam* autoGain_;
  std::unique_ptr<Limiter> engine_;
  alignas(64) float left_[128] = {};
  alignas(64) float right_[128] = {};
  alignas(64) float gains_[128] = {};
};
