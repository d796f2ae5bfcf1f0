// What the test component's hosted view records of the host's calls, the answers it gives and
// the steps it draws; the tests reach it through the probe interface of the component's object.
#pragma once

#include <cstdint>

#include "framework/base/Object.h"
#include "framework/base/Uid.h"
#include "framework/skin/HostViews.h"

// One drawing step of the component's draw call.
struct HostViewStep {
  enum Op : int32_t { kPen = 1, kBrush, kRect, kEllipse, kPolygon, kLine, kClip, kTextWidth, kBitmap };
  int32_t op = 0;
  FPlugRect rect{0, 0, 0, 0};  // kLine: from (left, top) to (right, bottom)
  int32_t mode = 0;            // kRect, kEllipse, kPolygon
  // kClip: sets rect, then reads the clip back into the record; kTextWidth: of "Wide text";
  // kBitmap: the lent object drawn at (left, top).
  uint32_t colour = 0;         // kPen, kBrush
};

struct HostViewRecord {
  static constexpr int kMaxSteps = 8;
  int32_t attached = 0;
  void* parent = reinterpret_cast<void*>(uintptr_t(1));  // the last native parent given
  int32_t removed = 0;
  int32_t idles = 0;
  int32_t wheels = 0;
  float lastWheel = 0;
  int32_t keyDowns = 0;
  int32_t keyUps = 0;
  char lastCharacter = 0;
  uint8_t lastKeyCode = 0;
  uint8_t lastModifiers = 0;
  int32_t focusGained = 0;
  int32_t focusLost = 0;
  int32_t sizeChanges = 0;
  FPlugRect lastFrame{0, 0, 0, 0};
  int32_t draws = 0;
  FPlugRect lastUpdate{0, 0, 0, 0};
  int32_t mouseDowns = 0;
  int32_t lastX = 0, lastY = 0, lastButtons = 0;
  FResult results[kMaxSteps] = {};  // of the last draw's steps
  FPlugRect clip{0, 0, 0, 0};        // read back by the last kClip step
  int32_t textWidth = -1;            // written by the last kTextWidth step
};

class FHostViewProbe : public FUnknown {
 public:
  static constexpr FUID kIid{0x3B7E21C4, 0x5F0A4D96, 0x8C2E71B3, 0xA4D90E58};
  // The component's record (borrowed, lives as long as the component).
  virtual HostViewRecord* FW_COMCALL record() = 0;
  // extended: whether it answers the size and focus id; the others: its answers.
  virtual void FW_COMCALL setAnswers(bool extended, FResult events, FResult mouse) = 0;
  // What getSize reports.
  virtual void FW_COMCALL setSize(const FPlugRect* size) = 0;
  // The steps of every later draw (at most kMaxSteps); object: lent for kPolygon and kBitmap.
  virtual void FW_COMCALL setSteps(const HostViewStep* steps, int32_t count, FUnknown* polygon) = 0;
  // The reference count of the component.
  virtual int32_t FW_COMCALL references() = 0;

 protected:
  ~FHostViewProbe() = default;
};
