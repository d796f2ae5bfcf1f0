// MathModule1, MathModule2: sample-by-sample arithmetic on one signal and a constant, or
// on two signals.
#pragma once

#include "engine/kernel/Module.h"

#include <string>

class EnumParam;

class MathModule1 : public ADspModule {
 public:
  static constexpr int kTypeId = 70;
  enum Operation { kAPlusVal, kAMinusVal, kValMinusA, kATimesVal, kAOverVal, kValOverA };

  MathModule1(int typeId, std::string name, float sampleRate, ModuleOwner owner);
  ~MathModule1() override;

  void tick(int frames) override;
  int getOperation() const { return operation_; }
  float getConstant() const { return constant_; }

 private:
  int32_t processA(const float* buffer, int frames, int32_t tag, bool silent) noexcept;

  OutputPinM* out_;
  EnumParam* operationParam_;
  ADspParam* val_;
  int operation_ = 0;
  float constant_ = 1.0f;
  alignas(64) float block_[128];
};

class MathModule2 : public ADspModule {
 public:
  static constexpr int kTypeId = 81;
  enum Operation { kAPlusB, kAMinusB, kBMinusA, kATimesB, kAOverB, kBOverA };

  MathModule2(int typeId, std::string name, float sampleRate, ModuleOwner owner);
  ~MathModule2() override;

  void tick(int frames) override;
  // Forgets a block waiting for its partner.
  void reset() override;
  void silenced() override;  // clears the signal memory
  int getOperation() const { return operation_; }

 private:
  int32_t processA(const float* buffer, int frames, int32_t tag, bool silent) noexcept;
  int32_t processB(const float* buffer, int frames, int32_t tag, bool silent) noexcept;
  int32_t receive(bool isA, const float* buffer, int frames, int32_t tag, bool silent) noexcept;

  OutputPinM* out_;
  EnumParam* operationParam_;
  int operation_ = 0;
  alignas(64) float a_[128] = {};
  alignas(64) float b_[128] = {};
  alignas(64) float block_[128] = {};
  bool haveA_ = false;
  bool haveB_ = false;
};
