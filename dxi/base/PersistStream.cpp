/*
 * Frames a derived object's data with a fixed-size version header, which Save writes before
 * WriteToStream and Load reads before ReadFromStream. Both touch the dirty flag only after the
 * derived part has succeeded.
 */
#include "dxi/base/PersistStream.h"

#include <cstdio>
#include <cwchar>

CPersistStream::CPersistStream(IUnknown* /*owner*/, HRESULT* /*result*/) {}

HRESULT STDMETHODCALLTYPE CPersistStream::Save(IStream* stream, BOOL clearDirty) {
  if (!stream) return E_POINTER;
  wchar_t version[kVersionBytes / 2 + 1];
  // Version 7 becomes "00000000007 ", 12 characters or 24 bytes; the array's extra element holds
  // the terminator, which is not written.
  std::swprintf(version, kVersionBytes / 2 + 1, L"%011d ", static_cast<int>(GetSoftwareVersion()));
  ULONG written = 0;
  HRESULT result = stream->Write(version, kVersionBytes, &written);
  if (FAILED(result)) return result;
  if (written != kVersionBytes) return STG_E_MEDIUMFULL;
  result = WriteToStream(stream);
  // Only a save told to keep the flag sets it.
  if (SUCCEEDED(result)) dirty_ = clearDirty == FALSE;
  return result;
}

HRESULT STDMETHODCALLTYPE CPersistStream::Load(IStream* stream) {
  if (!stream) return E_POINTER;
  wchar_t version[kVersionBytes / 2 + 1] = {};
  ULONG read = 0;
  HRESULT result = stream->Read(version, kVersionBytes, &read);
  if (FAILED(result)) return result;
  if (read != kVersionBytes) return STG_E_READFAULT;
  loadedVersion_ = 0;
  // Stops at the first character that is no digit, so "00000000007 " gives 7 and a header without
  // leading digits gives 0.
  for (int i = 0; i < 11 && version[i] >= L'0' && version[i] <= L'9'; ++i)
    loadedVersion_ = loadedVersion_ * 10 + static_cast<DWORD>(version[i] - L'0');
  result = ReadFromStream(stream);
  if (SUCCEEDED(result)) dirty_ = false;
  return result;
}

HRESULT STDMETHODCALLTYPE CPersistStream::GetSizeMax(ULARGE_INTEGER* size) {
  if (!size) return E_POINTER;
  size->QuadPart = static_cast<ULONGLONG>(SizeMax()) + kVersionBytes;
  return S_OK;
}
