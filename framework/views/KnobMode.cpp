#include "framework/views/KnobMode.h"

namespace {
int32_t gKnobMode = kKnobCircular;
}

int32_t getKnobMode() { return gKnobMode; }
void setKnobMode(int32_t mode) { gKnobMode = mode; }
