// The plug-view interfaces a component's view and its host share (FPlugView, FPlugView2,
// FPlugFrame) and the rectangle record they pass. Framework plug views and host views use the
// same ids.
#pragma once

#include <cstdint>

#include "framework/base/Object.h"
#include "framework/base/Uid.h"

// A rectangle as it crosses the interfaces: four 32-bit integers.
struct FPlugRect {
  int32_t left;
  int32_t top;
  int32_t right;
  int32_t bottom;
};
static_assert(sizeof(FPlugRect) == 16, "four 32-bit edges");

// The basic plug-view interface. Answers are 0 (done / handled) or non-zero.
class FPlugView : public FUnknown {
 public:
  static constexpr FUID kInterfaceId{0xAA3E50FF, 0xB78840EE, 0xADCD48E8, 0x094CEDB7};
  // parent: the native parent window (HWND).
  virtual FResult FW_COMCALL attached(void* parent) = 0;
  virtual FResult FW_COMCALL removed() = 0;
  virtual void FW_COMCALL idle() = 0;
  virtual FResult FW_COMCALL onWheel(float distance) = 0;
  virtual FResult FW_COMCALL onKeyDown(char character, uint8_t keyCode, uint8_t modifiers) = 0;
  // newSize: borrowed for the call.
  virtual FResult FW_COMCALL onSize(FPlugRect* newSize) = 0;

 protected:
  ~FPlugView() = default;
};

class FPlugFrame;

// The extended plug-view interface: the same object, four operations more.
class FPlugView2 : public FPlugView {
 public:
  static constexpr FUID kInterfaceId{0x69BB5DEC, 0xACA84AE3, 0xAC557263, 0x9397C636};
  virtual FResult FW_COMCALL onFocus(int32_t gained) = 0;
  // size: filled as (0, 0, width, height).
  virtual FResult FW_COMCALL getSize(FPlugRect* size) = 0;
  // frame: kept with one reference until replaced (null releases it).
  virtual FResult FW_COMCALL setFrame(FPlugFrame* frame) = 0;
  virtual FResult FW_COMCALL onKeyUp(char character, uint8_t keyCode, uint8_t modifiers) = 0;

 protected:
  ~FPlugView2() = default;
};

// What a plug view asks of the host that shows it.
class FPlugFrame : public FUnknown {
 public:
  static constexpr FUID kInterfaceId{0x5D47C04F, 0xFEBF47D8, 0xB98DA156, 0x9CA40721};
  // 0, or 1 when view is not the one this frame serves or newSize is null.
  virtual FResult FW_COMCALL resizeView(FPlugView* view, FPlugRect* newSize) = 0;

 protected:
  ~FPlugFrame() = default;
};
