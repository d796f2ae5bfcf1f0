// The application-wide mouse mode of knob controls, set by skins, read by knobs. In memory only.
#pragma once

#include <cstdint>

enum UKnobModeValue : int32_t { kKnobCircular = 0, kKnobRelativeCircular = 1, kKnobLinear = 2 };

int32_t getKnobMode();
void setKnobMode(int32_t mode);
