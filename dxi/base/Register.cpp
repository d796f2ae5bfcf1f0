/*
 * Writes and removes the registrations through which COM and the filter mapper find the module's
 * classes. AMovieDllRegisterServer2 walks the factory table, so setFactoryTemplates must have run
 * before it. Each entry gets its class keys and, when it has setup data, a filter mapper record;
 * the loop ends at the first entry that fails.
 */
#include "dxi/base/Register.h"

#include <uuids.h>

#include <cstdio>
#include <cwchar>

namespace {

HMODULE thisModule() {
  HMODULE module = nullptr;
  // Looking up by the address of a function in this module yields the DLL's own handle rather than
  // the host program's. The reference count is left alone, so nothing has to be freed.
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCWSTR>(&AMovieDllRegisterServer2), &module);
  return module;
}

LONG setValue(HKEY key, const wchar_t* name, const wchar_t* value) {
  return RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value),
                        static_cast<DWORD>((std::wcslen(value) + 1) * sizeof(wchar_t)));
}

HRESULT registerClass(const CFactoryTemplate& entry, const wchar_t* modulePath) {
  // A class id's text takes 38 characters plus the terminator; with "CLSID\" in front it makes 44,
  // which fits path.
  wchar_t id[39];
  clsidText(*entry.m_ClsID, id);
  wchar_t path[64];
  std::swprintf(path, 64, L"CLSID\\%ls", id);
  HKEY classKey = nullptr;
  if (RegCreateKeyExW(HKEY_CLASSES_ROOT, path, 0, nullptr, 0, KEY_WRITE, nullptr, &classKey, nullptr) != ERROR_SUCCESS)
    return E_FAIL;
  LONG result = setValue(classKey, nullptr, entry.m_Name ? entry.m_Name : L"");
  HKEY serverKey = nullptr;
  // Each step runs only if the previous one succeeded, and every key that was opened is closed
  // before returning.
  if (result == ERROR_SUCCESS)
    result = RegCreateKeyExW(classKey, L"InprocServer32", 0, nullptr, 0, KEY_WRITE, nullptr, &serverKey, nullptr);
  if (result == ERROR_SUCCESS) {
    result = setValue(serverKey, nullptr, modulePath);
    if (result == ERROR_SUCCESS) result = setValue(serverKey, L"ThreadingModel", L"Both");
    RegCloseKey(serverKey);
  }
  RegCloseKey(classKey);
  return result == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(static_cast<DWORD>(result));
}

HRESULT unregisterClass(const CFactoryTemplate& entry) {
  wchar_t id[39];
  clsidText(*entry.m_ClsID, id);
  wchar_t path[64];
  std::swprintf(path, 64, L"CLSID\\%ls", id);
  LONG result = RegDeleteTreeW(HKEY_CLASSES_ROOT, path);
  // A key that is already gone counts as removed, so unregistering twice succeeds.
  return result == ERROR_SUCCESS || result == ERROR_FILE_NOT_FOUND ? S_OK : HRESULT_FROM_WIN32(static_cast<DWORD>(result));
}

}  // namespace

void clsidText(REFCLSID clsid, wchar_t (&text)[39]) {
  if (StringFromGUID2(clsid, text, 39) == 0) text[0] = L'\0';
}

HRESULT AMovieSetupRegisterFilter(const AMOVIESETUP_FILTER* setup, BOOL doRegister) {
  // S_FALSE is a success code, so a missing setup record does not read as a failure.
  if (!setup) return S_FALSE;
  IFilterMapper2* mapper = nullptr;
  HRESULT result = CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER, IID_IFilterMapper2,
                                    reinterpret_cast<void**>(&mapper));
  if (FAILED(result)) return result;
  if (doRegister) {
    REGFILTER2 filter{};
    filter.dwVersion = 1;
    filter.dwMerit = setup->dwMerit;
    filter.cPins = setup->nPins;
    filter.rgPins = setup->lpPin;
    result = mapper->RegisterFilter(*setup->clsID, setup->strName, nullptr, &CLSID_LegacyAmFilterCategory, nullptr,
                                    &filter);
  } else {
    result = mapper->UnregisterFilter(&CLSID_LegacyAmFilterCategory, nullptr, *setup->clsID);
    // Nothing registered is nothing to remove.
    if (result == HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)) result = S_OK;
  }
  mapper->Release();
  return result;
}

HRESULT AMovieDllRegisterServer2(BOOL doRegister) {
  wchar_t modulePath[MAX_PATH] = {};
  if (GetModuleFileNameW(thisModule(), modulePath, MAX_PATH) == 0) return HRESULT_FROM_WIN32(GetLastError());
  int count = 0;
  const CFactoryTemplate* templates = factoryTemplates(count);
  const HRESULT init = CoInitialize(nullptr);
  HRESULT result = S_OK;
  for (int i = 0; i < count && SUCCEEDED(result); ++i) {
    const CFactoryTemplate& entry = templates[i];
    if (doRegister) {
      result = registerClass(entry, modulePath);
      if (SUCCEEDED(result) && entry.m_pAMovieSetup_Filter)
        result = AMovieSetupRegisterFilter(entry.m_pAMovieSetup_Filter, TRUE);
    } else {
      // The mapper's result is not kept, so the class keys are removed even when the mapper
      // reports an error.
      if (entry.m_pAMovieSetup_Filter) AMovieSetupRegisterFilter(entry.m_pAMovieSetup_Filter, FALSE);
      result = unregisterClass(entry);
    }
  }
  // S_FALSE, for a thread already initialized, also needs this matching call; a failed
  // CoInitialize must not get one.
  if (SUCCEEDED(init)) CoUninitialize();
  return result;
}
