// Points the real library at the generated default content: a fresh settings key whose
// "InstallDir" is the content folder of the build.
#pragma once

#include "engine/Platform.h"
#include "plugin/RegistrySettings.h"
#include "plugin/tests/DllTestSupport.h"
#include "tools/dxihost/DxiHost.h"

#include <string>

namespace dxi_test {

inline bool useDefaultContent() {
  platform::deleteRegistryKey(kRhyvexSettingsKey);
  return RegistrySettings(kRhyvexSettingsKey, false).writeString("InstallDir", windowsPath(RX_CONTENT_DIR));
}

// The index of the parameter with this name (its label is "(NNN)" and the name), or -1.
inline int paramIndex(DxiHost& host, const wchar_t* name) {
  IMediaParamInfo* info = nullptr;
  if (host.query(IID_IMediaParamInfo, &info) != S_OK) return -1;
  DWORD count = 0;
  info->GetParamCount(&count);
  int found = -1;
  for (DWORD i = 0; i < count && found < 0; ++i) {
    MP_PARAMINFO p{};
    if (info->GetParamInfo(i, &p) == S_OK && std::wstring(p.szLabel).substr(5) == name) found = static_cast<int>(i);
  }
  info->Release();
  return found;
}

// The upper style player disarmed ("Pause Active" 0): the delivered programs arm it, and it
// would play with a transport the host starts. True when the host took the value.
inline bool disarmStyle(DxiHost& host) {
  const int pause = paramIndex(host, L"Pause Active");
  return pause >= 0 && host.setParam(static_cast<DWORD>(pause), 0.0f) == S_OK;
}

}  // namespace dxi_test
