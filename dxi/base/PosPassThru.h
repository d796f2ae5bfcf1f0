// CreatePosPassThru: an IMediaSeeking object that passes every call to the pin
// connected upstream of the given input pin (E_NOTIMPL when that pin has none).
#pragma once

#include "dxi/base/ComBase.h"

#include <strmif.h>

HRESULT CreatePosPassThru(IUnknown* outer, BOOL renderer, IPin* pin, IUnknown** passThru);
