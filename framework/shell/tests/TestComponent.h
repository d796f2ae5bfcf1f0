// The shell's test component library: host-service probes and the component-side doubles
// (controller and values, plug view, matrix data source) that the hosting tests drive.
#pragma once

#include "framework/base/Object.h"

// Each makes a new object holding one reference, which the caller releases; null while the
// role is not built.
FUnknown* makeTestController();
FUnknown* makeTestPlugView();
FUnknown* makeTestMatrixSource();
