// The test component's MatrixSource double.
#include "framework/shell/tests/TestComponent.h"

FUnknown* makeTestMatrixSource() { return nullptr; }
