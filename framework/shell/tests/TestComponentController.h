// What the controller tests ask of the test component's controller beyond the component
// interfaces: which optional interfaces it answers, its answers and what reached it.
#pragma once

#include <cstdint>

#include "framework/base/Object.h"
#include "framework/base/Uid.h"

class ITestControllerProbe : public FUnknown {
 public:
  static constexpr FUID kIid{0x3C1F0A51, 0x77E24B0D, 0x9A3E5C11, 0x0B7D4E21};
  // The class id the state interface answers.
  static constexpr FUID kStateClassId{0x01234567, 0x89ABCDEF, 0xFEDCBA98, 0x76543210};

  enum Feature : int32_t {
    kCommands = 1,
    kApply = 2,
    kSelection = 4,
    kCondition = 8,
    kViewFactory = 16,
    kDescribedFactory = 32,
    kState = 64,
    kSubControllers = 128,
    kAll = 255,
  };
  // Text forms of the values: 0 "Level %d" / "Gain %d"; 1 no terminator (the plain text fills
  // its 512 bytes, the extended one reports 600 and fills the whole buffer); 2 the extended
  // length is negative.
  enum TextMode : int32_t { kTextNormal = 0, kTextUnterminated = 1, kTextNegative = 2 };

  // Which optional interfaces the controller (and the sub-controllers it makes) answers.
  virtual void FW_COMCALL setFeatures(int32_t mask) = 0;
  // What the command and apply interfaces answer (0 at first).
  virtual void FW_COMCALL setAnswer(FResult answer) = 0;
  // Counters: "command", "apply", "selection", "store", "restore", "sub", "write" (value
  // writes of every value), "listeners" (listeners registered now), "switch" (notification
  // switch calls), "outside" (extended sets from outside); "notifying": the extended value's
  // last notification flag.
  virtual int32_t FW_COMCALL getCount(const char* what) = 0;
  // "category|name|checkOnly" of the last command; "" before the first.
  virtual const char* FW_COMCALL getLastCommand() = 0;
  // The object answered for the value "own" (one reference kept; null clears).
  virtual void FW_COMCALL setOwnValue(FUnknown* value) = 0;
  // The object both view factories hand out (one reference kept; null clears).
  virtual void FW_COMCALL setMadeView(FUnknown* view) = 0;
  virtual void FW_COMCALL setTextMode(int32_t mode) = 0;
  // The named value ("level", "gain") tells its listeners it changed.
  virtual void FW_COMCALL fireChanged(const char* valueName) = 0;
  // The "tag" attribute (default -1) and the view name the described factory read last.
  virtual int32_t FW_COMCALL getLastTag() = 0;
  virtual const char* FW_COMCALL getLastViewName() = 0;
  // The level as the value object holds it (the state stores and restores it).
  virtual int32_t FW_COMCALL getLevel() = 0;
  virtual void FW_COMCALL setLevel(int32_t level) = 0;

 protected:
  ~ITestControllerProbe() = default;
};
