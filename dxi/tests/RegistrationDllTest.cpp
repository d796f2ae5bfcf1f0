// The real library registered and unregistered by regsvr32 under Wine: the soft-synth
// key and its values, creation through COM, and removal with subkeys.
#include "dxi/tests/DefaultContent.h"
#include "dxi/DxInterfaces.h"
#include "engine/Platform.h"
#include "plugin/RegistrySettings.h"
#include "plugin/tests/DllTestSupport.h"
#include "tools/dxihost/DxiHost.h"

#include <gtest/gtest.h>

#include <string>

namespace registration_dll_test {

const char kSoftSynthKey[] = "MfxSoftSynths\\{3F2C9A51-6B7E-4D18-9C3A-517E2B904DA1}";

DWORD regsvr32(const std::string& switches) {
  char temp[MAX_PATH];
  GetTempPathA(MAX_PATH, temp);
  const std::string out = std::string(temp) + "rx_regsvr32.txt";
  const ProgramRun run =
      runProgram("regsvr32.exe", switches + " \"" + windowsPath(RX_RHYVEX_DLL) + "\"", out);
  DeleteFileA(out.c_str());
  return run.exitCode;
}

bool keyExists(const char* path) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_CLASSES_ROOT, path, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  RegCloseKey(key);
  return true;
}

// The stored characters of a value (the registry keeps them as UTF-16), or "<missing>".
std::wstring valueChars(const wchar_t* name) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_CLASSES_ROOT, kSoftSynthKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return L"<missing>";
  wchar_t data[256] = {};
  DWORD size = sizeof(data);
  DWORD type = 0;
  const LONG result = RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(data), &size);
  RegCloseKey(key);
  if (result != ERROR_SUCCESS || type != REG_SZ) return L"<missing>";
  return std::wstring(data, size / sizeof(wchar_t));
}

TEST(Registration, Regsvr32WritesTheSoftSynthKeyAndCoCreateInstanceMakesAWorkingFilter) {
  ASSERT_TRUE(dxi_test::useDefaultContent());
  regsvr32("/u /s");
  ASSERT_FALSE(keyExists(kSoftSynthKey));

  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round ? "registered twice" : "registered once");
    ASSERT_EQ(regsvr32("/s"), 0u);
    EXPECT_EQ(valueChars(L"Description"), L"Quorvanix Rhyvex 3");  // without its terminator
    EXPECT_EQ(valueChars(L"HelpFilePath"), std::wstring(1, L'\0'));
    EXPECT_EQ(valueChars(L"HelpFileTopic"), std::wstring(1, L'\0'));
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CLASSES_ROOT, "MfxSoftSynths", 0, KEY_READ, &key), ERROR_SUCCESS);
    DWORD subkeys = 0;
    DWORD values = 0;
    RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                     nullptr);
    RegCloseKey(key);
    EXPECT_EQ(subkeys, 1u);
    ASSERT_EQ(RegOpenKeyExA(HKEY_CLASSES_ROOT, kSoftSynthKey, 0, KEY_READ, &key), ERROR_SUCCESS);
    RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, nullptr, nullptr, nullptr,
                     nullptr);
    RegCloseKey(key);
    EXPECT_EQ(values, 3u);
    EXPECT_TRUE(keyExists("CLSID\\{3F2C9A52-6B7E-4D18-9C3A-517E2B904DA1}\\InprocServer32"));  // the page's class
  }

  {
    DxiHost host;  // no library loaded: COM finds it through the registry
    ASSERT_EQ(host.createRegistered(CLSID_DxInstrumentFilter), S_OK);
    ASSERT_EQ(host.pause(), S_OK);
    ASSERT_EQ(host.run(), S_OK);
    EXPECT_EQ(host.state(), State_Running);
    ASSERT_EQ(host.stop(), S_OK);
    host.releaseFilter();
    // The editor page is a registered class as well.
    IPropertyPage* page = nullptr;
    ASSERT_EQ(CoCreateInstance(CLSID_DxEditorPage, nullptr, CLSCTX_INPROC_SERVER, IID_IPropertyPage,
                               reinterpret_cast<void**>(&page)),
              S_OK);
    page->Release();
  }

  // A subkey that a host added goes with the key; a second removal finds nothing and succeeds.
  HKEY added = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_CLASSES_ROOT, (std::string(kSoftSynthKey) + "\\Host\\Deeper").c_str(), 0, nullptr, 0,
                            KEY_WRITE, nullptr, &added, nullptr),
            ERROR_SUCCESS);
  RegCloseKey(added);
  EXPECT_EQ(regsvr32("/u /s"), 0u);
  EXPECT_FALSE(keyExists(kSoftSynthKey));
  EXPECT_FALSE(keyExists("CLSID\\{3F2C9A52-6B7E-4D18-9C3A-517E2B904DA1}"));  // the page's class
  EXPECT_EQ(regsvr32("/u /s"), 0u);
  platform::deleteRegistryKey(kRhyvexSettingsKey);
}

}  // namespace registration_dll_test
