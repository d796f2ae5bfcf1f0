// Terminator: the inner end of a compound module's own pin ("Audio In" / "Audio Out").
#pragma once

#include "engine/kernel/Module.h"

class Terminator : public ADspModule {
 public:
  static constexpr int kInputTypeId = 25;
  static constexpr int kOutputTypeId = 26;

  Terminator(int typeId, std::string name, double sampleRate, bool isInput, ModuleOwner owner);

  OutputPinM* getMonoOut() const { return monoOut_; }
  InputPinM* getMonoIn() const { return monoIn_; }
  ADspParam* getIsInputParam() const { return isInput_; }
  bool isInputTerminator() const;

 private:
  // Passes the block on unchanged.
  int32_t process(const float* buffer, int frames, int32_t tag, bool silent) noexcept;

  OutputPinM* monoOut_;
  InputPinM* monoIn_;
  ADspParam* isInput_;
};
