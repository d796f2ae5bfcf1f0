// The test component's Controller double.
#include "framework/shell/tests/TestComponent.h"

FUnknown* makeTestController() { return nullptr; }
