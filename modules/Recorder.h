// Recorder: records one mono signal into a memory buffer and plays it back forwards or
// backwards at a variable speed.
#pragma once

#include "engine/kernel/Module.h"
#include "engine/kernel/Observable.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

class IntegerParam;

// The buffer is made off the audio thread: a "Seconds" change only asks for it, the next
// idle call (the plug-in's timer, GUI thread) allocates and zeroes it and hands it over,
// the audio thread swaps it in at the start of its next call and hands the old one back,
// and a later idle call frees that. No buffer is ever freed while the audio thread can
// still use it.
class Recorder : public ADspModule, public Observer {
 public:
  static constexpr int kTypeId = 184;
  // The longest buffer: 600 seconds (the reach of "Position") and at most 2^25 samples
  // (128 MiB), whatever "Seconds" asks for.
  static constexpr double kMaxSeconds = 600.0;
  static constexpr uint32_t kMaxSamples = 1u << 25;

  Recorder(int typeId, std::string name, double sampleRate, ModuleOwner owner);
  ~Recorder() override;

  // "Seconds" or "Position" changed (any thread): asks for a new buffer or a new position.
  void update(Observable* source, int code) override;
  void tick(int frames) override;
  void processBlock(int frames) override;
  bool wantsBlockProcessing() const override { return true; }
  void reset() override;
  // Makes a requested buffer and frees a retired one.
  void onTimer() override;

  // Zeroes the active buffer and rewinds (audio thread).
  void initBuffer();

  // Samples the buffer holds for "Seconds" s at this module's rate, after the cap.
  uint32_t lengthForSeconds(int seconds) const;
  bool hasBuffer() const { return active_ != nullptr; }
  uint32_t getLength() const { return active_ ? active_->length : 0; }
  double getPosition() const { return position_; }
  const float* data() const { return active_ ? active_->samples.get() : nullptr; }

 private:
  struct Buffer {
    std::unique_ptr<float[]> samples;
    uint32_t length = 0;
  };

  int32_t processIn(const float* buffer, int frames, int32_t tag, bool silent) noexcept;
  // Audio thread, at the start of each call: takes a prepared buffer and a position request.
  void adoptRequests() noexcept;
  void applyPosition() noexcept;
  void showPosition() noexcept;
  float sampleAt(double index) const noexcept;

  OutputPinM* out_;
  IntegerParam* secondsParam_;
  IntegerParam* play_;
  ADspParam* positionParam_;
  ADspParam* speedParam_;
  IntegerParam* directionParam_;
  IntegerParam* arm_;
  IntegerParam* record_;
  IntegerParam* stop_;

  Buffer* active_ = nullptr;                 // audio thread
  std::atomic<Buffer*> prepared_{nullptr};   // made by onTimer, taken by the audio thread
  std::atomic<Buffer*> retired_{nullptr};    // given back by the audio thread, freed by onTimer
  std::atomic<int> requestedSeconds_{-1};
  std::atomic<bool> bufferRequested_{false};
  std::atomic<bool> positionRequested_{false};

  double position_ = 0.0;
  int playState_ = 0;
  int recordState_ = 0;
  int direction_ = 0;
  int armState_ = 0;
  float shownPosition_ = -1.0f;
  float speed_ = -1.0f;
  alignas(64) float block_[128] = {};
};
