// Switch2, SwitchN1, Switch1N: signal switches selected by their "State" parameter.
#pragma once

#include "engine/kernel/Module.h"
#include "engine/kernel/Observable.h"

#include <string>
#include <utility>
#include <vector>

class EnumParam;
class TimeParam;

// Passes "On" while "State" is ON, "Off" while it is OFF.
class Switch2 : public ADspModule {
 public:
  static constexpr int kMonoTypeId = 90;
  static constexpr int kStereoTypeId = 91;

  Switch2(int typeId, std::string name, double sampleRate, bool stereo, ModuleOwner owner);
  ~Switch2() override;

  void tick(int frames) override;
  bool isOn() const { return on_; }

 private:
  int32_t passMono(bool pass, const float* buffer, int frames, int32_t tag, bool silent) noexcept;
  int32_t passStereo(bool pass, const float* left, const float* right, int frames, int32_t tag,
                     bool silent) noexcept;
  int32_t onMono(const float* b, int n, int32_t tag, bool silent) noexcept {
    return passMono(on_, b, n, tag, silent);
  }
  int32_t offMono(const float* b, int n, int32_t tag, bool silent) noexcept {
    return passMono(!on_, b, n, tag, silent);
  }
  int32_t onStereo(const float* l, const float* r, int n, int32_t tag, bool silent) noexcept {
    return passStereo(on_, l, r, n, tag, silent);
  }
  int32_t offStereo(const float* l, const float* r, int n, int32_t tag, bool silent) noexcept {
    return passStereo(!on_, l, r, n, tag, silent);
  }

  bool stereo_;
  bool on_ = false;
  OutputPinM* outM_ = nullptr;
  OutputPinS* outS_ = nullptr;
  EnumParam* state_;
  alignas(64) float left_[128];
  alignas(64) float right_[128];
};

// Passes the one of its N inputs ("In 1".."In N") that "State" selects.
class SwitchN1 : public ADspModule, public Observer {
 public:
  static constexpr int kMaxWays = 8;

  SwitchN1(int typeId, std::string name, double sampleRate, bool stereo, ModuleOwner owner,
           int ways);
  ~SwitchN1() override;

  void tick(int frames) override;
  // An input was renamed: the entries of "State" follow the input names.
  void update(Observable* source, int code) override;

  int getSelectedIndex() const { return selected_; }
  int getWays() const { return ways_; }

 private:
  template <int K>
  int32_t inputMono(const float* b, int n, int32_t tag, bool silent) noexcept {
    return passMono(K, b, n, tag, silent);
  }
  template <int K>
  int32_t inputStereo(const float* l, const float* r, int n, int32_t tag, bool silent) noexcept {
    return passStereo(K, l, r, n, tag, silent);
  }
  template <size_t... K>
  void makeInputs(std::index_sequence<K...>);
  int32_t passMono(int k, const float* buffer, int frames, int32_t tag, bool silent) noexcept;
  int32_t passStereo(int k, const float* left, const float* right, int frames, int32_t tag,
                     bool silent) noexcept;

  int selected_ = 0;
  bool stereo_;
  int ways_;
  std::vector<InputPinM*> inputsM_;
  std::vector<InputPinS*> inputsS_;
  OutputPinM* outM_ = nullptr;
  OutputPinS* outS_ = nullptr;
  EnumParam* state_;
  alignas(64) float left_[128];
  alignas(64) float right_[128];
};

// Sends "In" to the one of its N outputs ("Out 0".."Out N-1") that "State" selects,
// crossfading from the old output to the new one over "Smooth" milliseconds.
class Switch1N : public ADspModule, public Observer {
 public:
  static constexpr int kMaxWays = 8;

  Switch1N(int typeId, std::string name, double sampleRate, bool stereo, ModuleOwner owner,
           int ways);
  ~Switch1N() override;

  void tick(int frames) override;
  void update(Observable* source, int code) override;
  // Holds the idle flag of "In" and re-flags the outputs.
  void propagateFlag(ADspConnectable* input, bool muted) override;
  void onEffectLoaded() override;
  // reset and rearm end a running fade at the next tick.
  void reset() override;
  void rearm() override;

  int getCurrentOutput() const { return current_; }
  int getFadingOutput() const { return fading_; }
  int getRemainingFadeFrames() const { return remaining_; }
  int getFadeLength() const { return fadeLength_; }
  float getGainStep() const { return step_; }
  int getWays() const { return ways_; }

 private:
  int32_t processMono(const float* buffer, int frames, int32_t tag, bool silent) noexcept;
  int32_t processStereo(const float* left, const float* right, int frames, int32_t tag,
                        bool silent) noexcept;
  int32_t sendTo(int output, const float* left, const float* right, int frames, int32_t tag,
                 bool silent) noexcept;
  void updateOutputFlags();

  int current_ = -1;
  int fading_ = -1;
  int ways_;
  int remaining_ = 0;
  bool stereo_;
  float fadeOut_ = 1.0f;
  float fadeIn_ = 1.0f;
  float step_ = 1.0f;
  int fadeLength_ = 0;
  bool resetPending_ = false;
  bool heldIdle_ = false;
  std::vector<OutputPinM*> outputsM_;
  std::vector<OutputPinS*> outputsS_;
  EnumParam* state_;
  TimeParam* smooth_;
  alignas(64) float newLeft_[128];
  alignas(64) float newRight_[128];
  alignas(64) float oldLeft_[128];
  alignas(64) float oldRight_[128];
};
