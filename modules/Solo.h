// Solo: eight channels passed straight through, with solo buttons that mute every
// channel not soloed while any one is.
#pragma once

#include "engine/kernel/Module.h"
#include "engine/kernel/Pins.h"

#include <string>
#include <utility>

class IntegerParam;

class Solo : public ADspModule {
 public:
  static constexpr int kChannels = 8;
  static constexpr int kMonoTypeId = 186;
  static constexpr int kStereoTypeId = 187;

  Solo(int typeId, std::string name, double sampleRate, ModuleOwner owner, bool stereo);
  ~Solo() override;

  void tick(int frames) override;
  // Keeps the idle flag of the input that got it and re-flags the matching output only.
  void propagateFlag(ADspConnectable* input, bool muted) override;

  bool passes(int channel) const { return !anySolo_ || soloOn_[channel]; }
  bool isAnySolo() const { return anySolo_; }

 private:
  template <size_t... K>
  void makeInputs(std::index_sequence<K...>);
  template <int K>
  int32_t inputMono(const float* b, int n, int32_t tag, bool silent) noexcept {
    return passes(K) ? outM_[K]->send(b, n, tag, silent) : tag;
  }
  template <int K>
  int32_t inputStereo(const float* l, const float* r, int n, int32_t tag, bool silent) noexcept {
    return passes(K) ? outS_[K]->send(l, r, n, tag, silent) : tag;
  }
  void flagOutput(int channel);

  bool stereo_;
  bool soloOn_[kChannels];
  bool anySolo_ = false;
  bool inputIdle_[kChannels] = {};
  InputPinM* inM_[kChannels] = {};
  InputPinS* inS_[kChannels] = {};
  OutputPinM* outM_[kChannels] = {};
  OutputPinS* outS_[kChannels] = {};
  IntegerParam* solo_[kChannels] = {};
};
