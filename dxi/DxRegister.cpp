// The library's registration: the base classes' COM and filter entries, then the key
// under which hosts of DirectX instruments find soft synths.
#include "dxi/DxInstrumentFilter.h"
#include "dxi/base/Register.h"

#include <cstdio>
#include <cstring>

namespace {

bool softSynthKey(REFCLSID clsid, wchar_t (&path)[64]) {
  wchar_t id[39];
  clsidText(clsid, id);
  if (id[0] == L'\0') return false;
  std::swprintf(path, 64, L"MfxSoftSynths\\%ls", id);
  return true;
}

// Each class's own setup entry; failures do not matter.
void runSetup(const CFactoryTemplate& entry, bool doRegister) {
  if (!entry.m_lpfnNew) return;
  IAMovieSetup* setup = nullptr;
  if (FAILED(CoCreateInstance(*entry.m_ClsID, nullptr, CLSCTX_INPROC_SERVER, IID_IAMovieSetup,
                              reinterpret_cast<void**>(&setup))))
    return;
  if (doRegister)
    setup->Register();
  else
    setup->Unregister();
  setup->Release();
}

void writeSoftSynthKey(const CFactoryTemplate& entry) {
  wchar_t path[64];
  if (!softSynthKey(*entry.m_ClsID, path)) return;
  // The name as the system code page has it, stored without its terminator. The wide
  // form is written because the narrow one adds the terminator back.
  char name[256];
  wchar_t text[256];
  const int length = WideCharToMultiByte(CP_ACP, 0, entry.m_Name, -1, name, sizeof(name), nullptr, nullptr);
  if (length <= 0) return;
  const int chars = MultiByteToWideChar(CP_ACP, 0, name, length - 1, text, 256);
  if (chars <= 0) return;
  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_CLASSES_ROOT, path, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr) != ERROR_SUCCESS) return;
  const BYTE empty = 0;
  RegSetValueExW(key, L"Description", 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                 static_cast<DWORD>(chars * sizeof(wchar_t)));
  RegSetValueExA(key, "HelpFilePath", 0, REG_SZ, &empty, 1);
  RegSetValueExA(key, "HelpFileTopic", 0, REG_SZ, &empty, 1);
  RegCloseKey(key);
}

template <class F>
void withCom(F&& work) {
  const HRESULT init = CoInitialize(nullptr);
  work();
  if (SUCCEEDED(init)) CoUninitialize();
}

}  // namespace

HRESULT dxRegisterServer() {
  dxUseClassTable();
  const HRESULT result = AMovieDllRegisterServer2(TRUE);
  if (FAILED(result)) return result;
  int count = 0;
  const CFactoryTemplate* templates = factoryTemplates(count);
  withCom([&] {
    for (int i = 0; i < count; ++i) {
      if (!templates[i].m_pAMovieSetup_Filter) continue;
      runSetup(templates[i], true);
      writeSoftSynthKey(templates[i]);
    }
  });
  return S_OK;
}

HRESULT dxUnregisterServer() {
  dxUseClassTable();
  int count = 0;
  const CFactoryTemplate* templates = factoryTemplates(count);
  // The class keys must still be there to create the instances that unregister.
  withCom([&] {
    for (int i = 0; i < count; ++i) runSetup(templates[i], false);
  });
  const HRESULT result = AMovieDllRegisterServer2(FALSE);
  if (FAILED(result)) return result;
  for (int i = 0; i < count; ++i) {
    wchar_t path[64];
    if (!softSynthKey(*templates[i].m_ClsID, path)) break;
    RegDeleteTreeW(HKEY_CLASSES_ROOT, path);  // with every subkey; a missing key is no failure
    RegDeleteKeyW(HKEY_CLASSES_ROOT, path);
  }
  return S_OK;
}
