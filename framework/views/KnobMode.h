// The application-wide mouse mode of knob controls, set by skins, read by knobs. In memory only.
#pragma once

#include <cstdint>

enum UKnobModeValue : int32_t { kKnobCircular = 0, kKnobRelativeCircular = 1, kKnobLinear = 2 };

int32_t getKnobMode();
void setKnobMode(int32_t mode);

// "Slider Mode" ("GApplication"; 0 jump, 1 touch, 2 ramp, 3 relative) and the value boxes'
// "Mouse Mode" ("UValueBox"; 0..2): read from their defaults keys (0 when missing) until set.
enum USliderModeValue : int32_t { kSliderJump = 0, kSliderTouch = 1, kSliderRamp = 2, kSliderRelative = 3 };
int32_t getSliderMode();
void setSliderMode(int32_t mode);
int32_t getValueBoxMouseMode();
void setValueBoxMouseMode(int32_t mode);
// Both read their defaults keys again.
void resetControlModes();
