// CPersistStream: IPersistStream for a derived object that writes and reads its own
// data; the stream opens with the software version as 12 UTF-16 characters ("%011d ").
#pragma once

#include "dxi/base/ComBase.h"

#include <objidl.h>

class CPersistStream : public IPersistStream {
 public:
  CPersistStream(IUnknown* owner, HRESULT* result);
  virtual ~CPersistStream() = default;

  HRESULT STDMETHODCALLTYPE IsDirty() override { return dirty_ ? S_OK : S_FALSE; }
  HRESULT STDMETHODCALLTYPE Load(IStream* stream) override;
  HRESULT STDMETHODCALLTYPE Save(IStream* stream, BOOL clearDirty) override;
  HRESULT STDMETHODCALLTYPE GetSizeMax(ULARGE_INTEGER* size) override;

  virtual HRESULT WriteToStream(IStream* stream) = 0;
  virtual HRESULT ReadFromStream(IStream* stream) = 0;
  virtual int SizeMax() { return 0; }
  virtual DWORD GetSoftwareVersion() { return 0; }

  HRESULT SetDirty(BOOL dirty) {
    dirty_ = dirty != FALSE;
    return S_OK;
  }
  DWORD loadedVersion() const { return loadedVersion_; }

  static constexpr int kVersionBytes = 24;

 protected:
  bool dirty_ = false;
  DWORD loadedVersion_ = 0;
};
