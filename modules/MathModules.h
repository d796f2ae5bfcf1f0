// MathModule1, MathModule2: sample-by-sample arithmetic on one signal and a constant, or
// on two signals.
#pragma once

#include "engine/kernel/Module.h"
#include "modules/PairingModule.h"

#include <cstdint>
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

// Pairs "A" and "B" per engine block; an input without sound in the block is zeros in a sum
// or a difference, and makes a product or a quotient silent.
class MathModule2 : public APairingModule {
 public:
  static constexpr int kTypeId = 81;
  enum Operation { kAPlusB, kAMinusB, kBMinusA, kATimesB, kAOverB, kBOverA };

  MathModule2(int typeId, std::string name, float sampleRate, ModuleOwner owner);
  ~MathModule2() override;

  void tick(int frames) override;
  int getOperation() const { return operation_; }

 private:
  void sendRound(int frames, int32_t tag) noexcept override;
  void sendLate(int k, const float* part, int frames, int32_t tag) noexcept override;
  int32_t passQuery(int32_t tag, bool silent) noexcept override;
  int32_t answer(int32_t) const noexcept override { return 0; }
  bool additive() const noexcept { return operation_ <= kBMinusA; }

  OutputPinM* out_;
  EnumParam* operationParam_;
  int operation_ = 0;
  alignas(64) float block_[128] = {};
  // A late push into a product or quotient whose round sounded: the input's block with the
  // push added, and what went out for the round.
  alignas(64) float sum_[128] = {};
  alignas(64) float sent_[128] = {};
};
