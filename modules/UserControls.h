// UserControl, UserControlFloat, UserControlInt, UserControlDb: one parameter sent as a
// constant mono signal at each control tick.
#pragma once

#include "engine/kernel/Module.h"

class CompoundModule;

// The common work: the parameter's value (converted by Convert) filled into a block.
class UserControlBase : public ADspModule {
 public:
  ~UserControlBase() override;
  bool wantsBlockProcessing() const override { return true; }
  void tick(int frames) override;

  ADspParam* getValueParam() const { return value_; }

 protected:
  enum class Convert { kNone, kTruncate };
  UserControlBase(int typeId, std::string name, double sampleRate, CompoundModule* owner);
  // Registers the parameter, then the "Out" pin, then the slow tick.
  void finish(ADspParam* value, Convert convert);

 private:
  ADspParam* value_ = nullptr;
  OutputPinM* out_ = nullptr;
  Convert convert_ = Convert::kNone;
};

class UserControl : public UserControlBase {
 public:
  UserControl(int typeId, std::string name, double sampleRate, CompoundModule* owner);
};

class UserControlFloat : public UserControlBase {
 public:
  UserControlFloat(int typeId, std::string name, double sampleRate, CompoundModule* owner);
};

// Sends the value truncated toward zero.
class UserControlInt : public UserControlBase {
 public:
  UserControlInt(int typeId, std::string name, double sampleRate, CompoundModule* owner);
};

// Sends the number of decibels, not a gain.
class UserControlDb : public UserControlBase {
 public:
  UserControlDb(int typeId, std::string name, double sampleRate, CompoundModule* owner);
};
