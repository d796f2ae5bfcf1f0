// SaTimeParam, Transport: tape-machine buttons and a running position that the
// transport broadcasts to the parameters "tRun", "tStop", "tRecord", "tPos", "tSpeed"
// and "tDir" of every module of its compound.
#pragma once

#include "engine/kernel/Module.h"
#include "engine/kernel/Param.h"

#include <string>

class IntegerParam;

// Seconds, shown as "minutes : seconds . tenths".
class SaTimeParam : public ADspParam {
 public:
  SaTimeParam(ADspModule* owner, std::string name, float min, float max, float initial,
              bool published, bool smoothingRegistered);
  float parse(const std::string& text) const override;
  void format(std::string& out, float x, bool precise) const override;
};

class Transport : public ADspModule {
 public:
  static constexpr int kTypeId = 185;

  Transport(int typeId, std::string name, double sampleRate, ModuleOwner owner);
  ~Transport() override;

  // Reacts to the buttons.
  void tick(int frames) override;
  // Moves the position while playing or recording.
  void processBlock(int frames) override;
  bool wantsBlockProcessing() const override { return true; }
  void reset() override { position_ = 0.0; }

  // Sets every parameter of that exact name on the modules of the owning compound.
  void sendToNamedParams(const std::string& name, float value);

  double getPosition() const { return position_; }
  int getPlayState() const { return playState_; }
  int getRecordState() const { return recordState_; }

 private:
  void restartGlobalClock();

  SaTimeParam* positionParam_;
  IntegerParam* play_;
  IntegerParam* record_;
  IntegerParam* goStart_;
  IntegerParam* goEnd_;
  IntegerParam* ffwd_;
  IntegerParam* rew_;
  ADspParam* slowSpeedParam_;
  ADspParam* fastSpeedParam_;
  ADspParam* speedDelayParam_;
  IntegerParam* stop_;
  double position_ = 0.0;  // samples
  int playState_ = 0;
  int recordState_ = 0;
  int stopState_ = 0;
  int goStartState_ = 0;
  int goEndState_ = 0;
  int ffwdState_ = 0;
  int rewState_ = 0;
  // "FastSpd" and "SpdDelay" are cached for the editor; winding always uses "SlowSpd".
  float slowSpeed_ = -1.0f;
  float fastSpeed_ = -1.0f;
  float speedDelay_ = -1.0f;
};
