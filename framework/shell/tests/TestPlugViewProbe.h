// What the test component's plug view records of the host's calls, and the answers it gives;
// the tests reach it through the probe interface of the component's object.
#pragma once

#include <cstdint>

#include "framework/base/Object.h"
#include "framework/base/Uid.h"
#include "framework/shell/PlugView.h"

struct TestPlugViewRecord {
  int32_t attached = 0;
  int32_t removed = 0;
  int32_t idles = 0;
  int32_t wheels = 0;
  int32_t keyDowns = 0;
  int32_t keyUps = 0;
  int32_t focusGained = 0;
  int32_t focusLost = 0;
  int32_t sizes = 0;
  int32_t frames = 0;      // set frame with a frame
  int32_t nullFrames = 0;  // set frame with null
  void* parent = nullptr;  // the last native parent given
  FPlugRect lastSize{0, 0, 0, 0};
  float lastWheel = 0;
  char lastCharacter = 0;
  uint8_t lastKeyCode = 0;
  uint8_t lastModifiers = 0;
  FPlugFrame* frame = nullptr;  // the frame it holds (one reference), or null
};

class FTestPlugViewProbe : public FUnknown {
 public:
  static constexpr FUID kInterfaceId{0x5E0C1A77, 0x42D94B10, 0x9A3C6E21, 0x7B44D0F3};
  // The component's record (borrowed, lives as long as the component).
  virtual TestPlugViewRecord* FW_COMCALL record() = 0;
  // extended: whether it answers the extended plug-view id; wheel / key: its answers.
  virtual void FW_COMCALL setAnswers(bool extended, FResult wheel, FResult key) = 0;
  // The plug view interface of the component (no reference added).
  virtual FPlugView* FW_COMCALL plugView() = 0;

 protected:
  ~FTestPlugViewProbe() = default;
};
