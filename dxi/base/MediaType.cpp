/*
 * Manages media types whose format block comes from the COM task allocator and whose pUnk carries
 * a reference. CopyMediaType and FreeMediaType do the work for one structure; CMediaType wraps
 * them in its constructors, assignments and destructor. CreateMediaType and DeleteMediaType add
 * the allocation of the structure itself.
 */
#include "dxi/base/MediaType.h"

#include <cstring>

CMediaType::CMediaType() {
  std::memset(static_cast<AM_MEDIA_TYPE*>(this), 0, sizeof(AM_MEDIA_TYPE));
  lSampleSize = 1;
  bFixedSizeSamples = TRUE;
}

// Runs the default constructor first because Set frees the old contents and must find null
// pointers there.
CMediaType::CMediaType(const AM_MEDIA_TYPE& other) : CMediaType() { Set(other); }
CMediaType::CMediaType(const CMediaType& other) : CMediaType() { Set(other); }
CMediaType::~CMediaType() { FreeMediaType(*this); }

CMediaType& CMediaType::operator=(const AM_MEDIA_TYPE& other) {
  Set(other);
  return *this;
}

CMediaType& CMediaType::operator=(const CMediaType& other) {
  Set(other);
  return *this;
}

bool CMediaType::Set(const AM_MEDIA_TYPE& other) {
  // Without this test, self-assignment would free the format block before copying it.
  if (&other == this) return true;
  FreeMediaType(*this);
  if (SUCCEEDED(CopyMediaType(this, &other))) return true;
  // The failed copy has already taken the source's plain fields; zeroing them makes IsValid answer
  // false.
  std::memset(static_cast<AM_MEDIA_TYPE*>(this), 0, sizeof(AM_MEDIA_TYPE));
  return false;
}

bool CMediaType::SetFormat(const void* format, ULONG size) {
  // The old block is freed before format is read, so format must not point into it.
  ResetFormatBuffer();
  if (size == 0) return true;
  pbFormat = static_cast<BYTE*>(CoTaskMemAlloc(size));
  if (!pbFormat) return false;
  std::memcpy(pbFormat, format, size);
  cbFormat = size;
  return true;
}

void CMediaType::ResetFormatBuffer() {
  if (pbFormat) CoTaskMemFree(pbFormat);
  pbFormat = nullptr;
  cbFormat = 0;
}

bool CMediaType::MatchesPartial(const AM_MEDIA_TYPE& partial) const {
  if (!IsEqualGUID(partial.majortype, GUID_NULL) && !IsEqualGUID(partial.majortype, majortype)) return false;
  if (!IsEqualGUID(partial.subtype, GUID_NULL) && !IsEqualGUID(partial.subtype, subtype)) return false;
  // The format block counts only when partial names a format type; size and bytes must then match
  // exactly.
  if (IsEqualGUID(partial.formattype, GUID_NULL)) return true;
  if (!IsEqualGUID(partial.formattype, formattype) || partial.cbFormat != cbFormat) return false;
  return cbFormat == 0 || std::memcmp(partial.pbFormat, pbFormat, cbFormat) == 0;
}

// Compares the three GUIDs and the format bytes; sample size, the flags and pUnk play no part.
bool CMediaType::operator==(const AM_MEDIA_TYPE& other) const {
  return IsEqualGUID(majortype, other.majortype) && IsEqualGUID(subtype, other.subtype) &&
         IsEqualGUID(formattype, other.formattype) && cbFormat == other.cbFormat &&
         (cbFormat == 0 || std::memcmp(pbFormat, other.pbFormat, cbFormat) == 0);
}

HRESULT CopyMediaType(AM_MEDIA_TYPE* target, const AM_MEDIA_TYPE* source) {
  *target = *source;
  if (source->cbFormat != 0 && source->pbFormat) {
    target->pbFormat = static_cast<BYTE*>(CoTaskMemAlloc(source->cbFormat));
    if (!target->pbFormat) {
      target->cbFormat = 0;
      // The structure copy brought the source's pUnk without a reference, so a later FreeMediaType
      // must not find it here.
      target->pUnk = nullptr;
      return E_OUTOFMEMORY;
    }
    std::memcpy(target->pbFormat, source->pbFormat, source->cbFormat);
  } else {
    target->pbFormat = nullptr;
    target->cbFormat = 0;
  }
  if (target->pUnk) target->pUnk->AddRef();
  return S_OK;
}

void FreeMediaType(AM_MEDIA_TYPE& type) {
  if (type.pbFormat) CoTaskMemFree(type.pbFormat);
  type.pbFormat = nullptr;
  type.cbFormat = 0;
  if (type.pUnk) type.pUnk->Release();
  type.pUnk = nullptr;
}

void DeleteMediaType(AM_MEDIA_TYPE* type) {
  if (!type) return;
  FreeMediaType(*type);
  CoTaskMemFree(type);
}

AM_MEDIA_TYPE* CreateMediaType(const AM_MEDIA_TYPE* source) {
  auto* type = static_cast<AM_MEDIA_TYPE*>(CoTaskMemAlloc(sizeof(AM_MEDIA_TYPE)));
  if (!type) return nullptr;
  if (FAILED(CopyMediaType(type, source))) {
    CoTaskMemFree(type);
    return nullptr;
  }
  return type;
}
