// SamplePlayer: plays one audio file from memory, once or looping forwards or backwards,
// transposed, rewound by a trigger input.
#pragma once

#include "engine/kernel/Module.h"
#include "engine/kernel/Observable.h"

#include <atomic>
#include <string>
#include <vector>

class ADspParam;
class EnumParam;
class FilenameParam;
class IntegerParam;
class OutputPinM;
class OutputPinS;

// A file is read on the thread that sets "Load File" into new arrays, published in one
// step and taken by the audio thread at its next block; the arrays it replaced are freed
// by the next idle call.
class SamplePlayer : public ADspModule, public Observer {
 public:
  struct Sample {
    std::vector<float> left;
    std::vector<float> right;
  };
  // Reads a whole file from disk into both channels (a mono file fills both alike);
  // false when the file cannot be opened or is refused.
  using FileReader = bool (*)(const std::string& path, Sample& out);
  // The reader the samplers' registration installs; without one every load is ignored.
  static void setFileReader(FileReader reader);

  SamplePlayer(int typeId, std::string name, double sampleRate, bool stereo, ModuleOwner owner);
  ~SamplePlayer() override;

  void update(Observable* source, int code) override;
  void processBlock(int frames) override;
  bool wantsBlockProcessing() const override { return true; }
  void reset() override;
  void onTimer() override;

  double getPosition() const { return position_; }
  size_t getLength() const { return active_ ? active_->left.size() : 0; }
  bool isPlaying() const { return playing_.load(); }

 private:
  int32_t processTrig(const float* buffer, int frames, int32_t tag, bool silent) noexcept;
  void adopt() noexcept;
  void load();
  void wrap(double length) noexcept;

  OutputPinM* outM_ = nullptr;
  OutputPinS* outS_ = nullptr;
  FilenameParam* file_;
  ADspParam* pitch_;
  ADspParam* trigLevel_;
  EnumParam* direction_;
  IntegerParam* play_;
  ADspParam* positionParam_;

  Sample* active_ = nullptr;                // audio thread
  std::atomic<Sample*> prepared_{nullptr};  // published by a load
  std::atomic<Sample*> retired_{nullptr};   // given back by the audio thread, freed at idle
  std::atomic<bool> playing_{false};
  std::atomic<int> mode_{0};
  std::atomic<bool> rewind_{false};
  std::atomic<double> requestedPosition_{-1.0};
  double position_ = 0.0;
  std::atomic<double> shownPosition_{-1.0};  // as the parameter holds it
  bool triggerLatch_ = false;
  alignas(64) float left_[128] = {};
  alignas(64) float right_[128] = {};
};
