// The standard controls by kind (0 text button, 1 help button, 2 check box, 3 radio button,
// 4 scroll bar, 5 slider): the control layers register their creators; until then a kind
// answers null. The scheme metrics that views read for their layout.
#pragma once

#include <cstdint>

#include "framework/views/Geometry.h"

class CmObject;
class UView;

enum UStandardControlKind {
  kTextButtonControl = 0,
  kHelpButtonControl = 1,
  kCheckBoxControl = 2,
  kRadioButtonControl = 3,
  kScrollBarControl = 4,
  kSliderControl = 5,
  kStandardControlKinds = 6,
};

// A new control (one reference for the caller) or null.
using UStandardControlCreator = UView* (*)(int kind, const URect& rect, int style,
                                           CmObject* value, const char* title);
// Null removes; kinds outside 0..5 are ignored. Answers the previous creator.
UStandardControlCreator setStandardControlCreator(int kind, UStandardControlCreator creator);
UView* createStandardControl(int kind, const URect& rect, int style, CmObject* value,
                             const char* title);

// The application scheme's metric by index (6 scroll bar width, 15 header height); until a
// scheme installs its source the values of a new scheme (18 and 16; others 0).
using USchemeMetricSource = int32_t (*)(int index);
void setSchemeMetricSource(USchemeMetricSource source);
int32_t getSchemeMetric(int index);
