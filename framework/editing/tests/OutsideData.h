// Another program's data object as the drop tests see it: a file-list block and/or a text
// block, each handed out as a fresh copy of the bytes as given. It lives on the stack: its
// references are not counted.
#pragma once

#include <windows.h>
#include <ole2.h>

#include <cstring>
#include <string>
#include <vector>

#include "framework/editing/DropTarget.h"

namespace drop_test_support {

class OutsideData : public IDataObject {
 public:
  bool hasFiles = false;
  std::string files;  // DROPFILES bytes
  bool hasText = false;
  std::string text;  // sent as given, without a terminating zero of its own

  void setFiles(const std::vector<std::string>& paths) {
    hasFiles = true;
    files = makeDropFilesBlock(paths);
  }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** object) override {
    if (IsEqualIID(id, IID_IUnknown) || IsEqualIID(id, IID_IDataObject)) {
      *object = this;
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  HRESULT STDMETHODCALLTYPE GetData(FORMATETC* format, STGMEDIUM* medium) override {
    const std::string* bytes = format->cfFormat == CF_HDROP && hasFiles ? &files
                               : format->cfFormat == CF_TEXT && hasText ? &text
                                                                        : nullptr;
    if (!bytes) return DV_E_FORMATETC;
    medium->tymed = TYMED_HGLOBAL;
    medium->pUnkForRelease = nullptr;
    medium->hGlobal = GlobalAlloc(GMEM_MOVEABLE, bytes->size());
    if (!medium->hGlobal) return E_OUTOFMEMORY;
    if (!bytes->empty()) {
      std::memcpy(GlobalLock(medium->hGlobal), bytes->data(), bytes->size());
      GlobalUnlock(medium->hGlobal);
    }
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE QueryGetData(FORMATETC*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetCanonicalFormatEtc(FORMATETC*, FORMATETC*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE SetData(FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE EnumFormatEtc(DWORD, IEnumFORMATETC**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE DUnadvise(DWORD) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE EnumDAdvise(IEnumSTATDATA**) override { return E_NOTIMPL; }
};

}  // namespace drop_test_support
