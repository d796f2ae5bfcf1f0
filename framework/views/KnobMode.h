// The application-wide mouse modes of knobs, sliders and value boxes.
#pragma once

#include <cstdint>

enum UKnobModeValue : int32_t { kKnobCircular = 0, kKnobRelativeCircular = 1, kKnobLinear = 2 };

// "Knob Mode" ("GApplication"): read from its defaults key (0 when missing) until set, in
// memory, by a skin's knob element or the preference.
int32_t getKnobMode();
void setKnobMode(int32_t mode);

// "Slider Mode" ("GApplication"; 0 jump, 1 touch, 2 ramp, 3 relative) and the value boxes'
// "Mouse Mode" ("UValueBox"; 0..2): read from their defaults keys (0 when missing) until set.
enum USliderModeValue : int32_t { kSliderJump = 0, kSliderTouch = 1, kSliderRamp = 2, kSliderRelative = 3 };
int32_t getSliderMode();
void setSliderMode(int32_t mode);
int32_t getValueBoxMouseMode();
void setValueBoxMouseMode(int32_t mode);
// The three read their defaults keys again.
void resetControlModes();
