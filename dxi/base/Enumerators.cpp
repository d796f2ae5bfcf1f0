/*
 * Supplies the per-list steps the enumerator template calls, asking the filter or pin again on
 * each call instead of caching its list.
 */
#include "dxi/base/Enumerators.h"

#include "dxi/base/BaseFilter.h"
#include "dxi/base/BasePin.h"

// version() is pure virtual in the template, so the starting version can only be taken from the
// derived constructor.
CEnumPins::CEnumPins(CBaseFilter* filter) : CEnumerator(L"CEnumPins", IID_IEnumPins, filter) { startInStep(); }

bool CEnumPins::fetch(int position, IPin*& pin) {
  CBasePin* own = position < owner_->GetPinCount() ? owner_->GetPin(position) : nullptr;
  if (!own) return false;
  own->AddRef();
  pin = own;
  return true;
}

bool CEnumPins::exists(int position) { return position < owner_->GetPinCount(); }
LONG CEnumPins::version() { return owner_->GetPinVersion(); }

CEnumMediaTypes::CEnumMediaTypes(CBasePin* pin) : CEnumerator(L"CEnumMediaTypes", IID_IEnumMediaTypes, pin) {
  startInStep();
}

bool CEnumMediaTypes::fetch(int position, AM_MEDIA_TYPE*& type) {
  CMediaType preferred;
  if (owner_->GetMediaType(position, &preferred) != S_OK) return false;
  // The local type frees its format block on return, so the caller gets a task-allocated copy of
  // its own.
  type = CreateMediaType(&preferred);
  return type != nullptr;
}

bool CEnumMediaTypes::exists(int position) {
  CMediaType preferred;
  return owner_->GetMediaType(position, &preferred) == S_OK;
}

LONG CEnumMediaTypes::version() { return owner_->GetMediaTypeVersion(); }
