// ACrossfader, CrossfaderM, CrossfaderS: linear blends of two inputs under "Balance"
// (1: only "In 1", 0: only "In 2"), sent in the block in which the last input arrives.
#pragma once

#include "engine/kernel/Module.h"

#include <cstdint>
#include <string>

class ACrossfader : public ADspModule {
 public:
  // gain1 = balance, gain2 = 1 - balance; no ramp.
  void tick(int frames) override;
  void rearm() override;

  float getGain1() const { return gain1_; }
  float getGain2() const { return gain2_; }
  int getArrivalCount() const { return arrivalCount_; }

 protected:
  ACrossfader(int typeId, std::string name, double sampleRate, ModuleOwner owner);
  // Registers "Balance" after the pins and reads the first gains.
  void createBalance(const char* helpText);
  // A 0-frame call: passes it on once per input and rearm, with the tag unchanged.
  int32_t passDelayQuery(int input, int32_t tag, bool silent) noexcept;
  // Counts an arrival; true when it completes the block.
  bool arrived(int expected) noexcept;
  void clearCounters();

  virtual int32_t sendQuery(int32_t tag, bool silent) noexcept = 0;

  float gain1_ = 0.5f;
  float gain2_ = 0.5f;
  bool hasData_ = false;

 private:
  ADspParam* balance_ = nullptr;
  int32_t arrivalCount_ = 0;
  bool passed1_ = false;
  bool passed2_ = false;
};

// Two mono inputs; a block is complete when every connected input has delivered.
class CrossfaderM : public ACrossfader {
 public:
  CrossfaderM(int typeId, std::string name, double sampleRate, ModuleOwner owner);

  void inputConnected(InputPinM* pin) override;
  void inputDisconnected(InputPinM* pin) override;
  void reset() override;
  void silenced() override;  // clears the signal memory

  int getConnectedCount() const { return connectedCount_; }

 private:
  int32_t onInput1(const float* buffer, int frames, int32_t tag, bool silent) noexcept;
  int32_t onInput2(const float* buffer, int frames, int32_t tag, bool silent) noexcept;
  int32_t onInput(int input, const float* buffer, int frames, int32_t tag, bool silent) noexcept;
  int32_t sendQuery(int32_t tag, bool silent) noexcept override;

  OutputPinM* out_;
  alignas(64) float sum_[128];
  int32_t connectedCount_ = 0;
};

// Two stereo inputs; a block is complete after two arrivals.
class CrossfaderS : public ACrossfader {
 public:
  CrossfaderS(int typeId, std::string name, double sampleRate, ModuleOwner owner);

  void reset() override;
  void silenced() override;  // clears the signal memory

 private:
  int32_t onInput1(const float* left, const float* right, int frames, int32_t tag,
                   bool silent) noexcept;
  int32_t onInput2(const float* left, const float* right, int frames, int32_t tag,
                   bool silent) noexcept;
  int32_t onInput(int input, const float* left, const float* right, int frames, int32_t tag,
                  bool silent) noexcept;
  int32_t sendQuery(int32_t tag, bool silent) noexcept override;

  OutputPinS* out_;
  alignas(64) float sumLeft_[128];
  alignas(64) float sumRight_[128];
};
