// Media-type helpers: CMediaType (an AM_MEDIA_TYPE that owns its format block) and the
// free functions that copy, free and delete task-allocated media types.
#pragma once

#include <windows.h>
#include <strmif.h>
#include <uuids.h>

class CMediaType : public AM_MEDIA_TYPE {
 public:
  CMediaType();
  CMediaType(const AM_MEDIA_TYPE& other);
  CMediaType(const CMediaType& other);
  ~CMediaType();
  CMediaType& operator=(const AM_MEDIA_TYPE& other);
  CMediaType& operator=(const CMediaType& other);

  bool Set(const AM_MEDIA_TYPE& other);  // false when memory runs out (the type is then empty)
  bool IsValid() const { return !IsEqualGUID(majortype, GUID_NULL); }
  // Replaces the format block by a copy of size bytes; false when memory runs out.
  bool SetFormat(const void* format, ULONG size);
  void SetFormatType(const GUID& type) { formattype = type; }
  void ResetFormatBuffer();
  bool MatchesPartial(const AM_MEDIA_TYPE& partial) const;  // GUID_NULL fields match anything
  bool operator==(const AM_MEDIA_TYPE& other) const;
};

// Task-allocator forms, as pins hand them across interfaces.
HRESULT CopyMediaType(AM_MEDIA_TYPE* target, const AM_MEDIA_TYPE* source);
void FreeMediaType(AM_MEDIA_TYPE& type);
void DeleteMediaType(AM_MEDIA_TYPE* type);
AM_MEDIA_TYPE* CreateMediaType(const AM_MEDIA_TYPE* source);
