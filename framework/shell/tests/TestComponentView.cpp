// The test component's PlugView double.
#include "framework/shell/tests/TestComponent.h"

FUnknown* makeTestPlugView() { return nullptr; }
