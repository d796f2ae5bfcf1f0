/*
 * Answers the plug-in's requests to its host: those about the process are answered here, the
 * others go to the DxPluginHost found in the record's hostData. The answers about the host program
 * come from process-wide values that start with defaults and are filled from a Windows version
 * block, or from the program's file name. The reading functions take the lock and then call
 * helpers that count on it being held; the getters copy the values out under the same lock.
 */
#include "dxi/DxHostCallback.h"

#include "dxi/DxPluginHost.h"
#include "plugin/KzoEffectBase.h"
#include "plugin/LibraryObject.h"

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <cwchar>
#include <mutex>
#include <new>
#include <string>

namespace {

constexpr size_t kHostTextSize = 200;  // 199 characters and the terminator

// The texts about the host program: written as filters are made (on any thread), read by the
// plug-ins' callbacks on any thread; under textsLock.
SlimLock textsLock;
// The defaults also carry state: an empty product text means that no name was read yet, which
// readHostVersionInfoOnce tests.
char vendorText[kHostTextSize] = "Unknown";
char productText[kHostTextSize] = "";
int32_t vendorVersion = 1;
// The library's path, found once (a static's guard: std::call_once leaves thread-local records).
char libraryPath[MAX_PATH] = "";

// Converts in two passes, because the ANSI text can need more bytes than the wide one has
// characters: the first call gets the byte count, the second fills a string of that size. The
// explicit length leaves the terminator out of the count. An empty text or a failed conversion
// stores an empty text.
void storeWide(char (&target)[kHostTextSize], const wchar_t* text, size_t length) {
  const int n = WideCharToMultiByte(CP_ACP, 0, text, static_cast<int>(length), nullptr, 0, nullptr, nullptr);
  std::string whole(n > 0 ? static_cast<size_t>(n) : 0, '\0');
  if (n > 0) WideCharToMultiByte(CP_ACP, 0, text, static_cast<int>(length), &whole[0], n, nullptr, nullptr);
  copyText(target, kHostTextSize, whole.c_str());
}

// The value of one version-block string, or null.
const wchar_t* versionString(const void* block, const wchar_t* key, const wchar_t* name, UINT& length) {
  wchar_t path[96];
  std::swprintf(path, 96, L"\\StringFileInfo\\%ls\\%ls", key, name);
  void* value = nullptr;
  // The text found lies inside the block, so it must be copied before the block is deleted.
  if (!VerQueryValueW(block, path, &value, &length) || !value || length == 0) return nullptr;
  return static_cast<const wchar_t*>(value);
}

const char* libraryPathText() {
  static const bool found = [] {
    HMODULE module = nullptr;
    // An address inside this library selects its module, so the path is the library's and not the
    // host program's. The reference count stays unchanged, so no FreeLibrary is owed.
    GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCSTR>(&dxHostCallback), &module);
    DWORD n = GetModuleFileNameA(module, libraryPath, MAX_PATH);
    libraryPath[n < MAX_PATH ? n : MAX_PATH - 1] = '\0';
    return true;
  }();
  (void)found;
  return libraryPath;
}

void dispatchOne(UINT message) {
  MSG msg;
  // Takes at most one message of this one kind and does not wait for one; key and mouse messages
  // stay in the host's queue.
  if (PeekMessageW(&msg, nullptr, message, message, PM_REMOVE)) DispatchMessageW(&msg);
}

// Under textsLock: the texts from the version block of the program (or its file name).
void readVersionBlock(const std::wstring& programPath) {
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(programPath.c_str(), &ignored);
  char* block = size ? new (std::nothrow) char[size] : nullptr;
  // Null when there is no version block and also when memory failed; both use the file name.
  if (!block) {
    // No version block: the file name stands for both texts.
    const size_t slash = programPath.rfind(L'\\');
    const size_t dot = programPath.rfind(L'.');
    // C:\Apps\Host.exe gives "Host". With no dot after the last backslash the texts stay as they
    // were.
    if (slash == std::wstring::npos || dot == std::wstring::npos || dot < slash) return;
    const std::wstring name = programPath.substr(slash + 1, dot - slash - 1);
    storeWide(productText, name.c_str(), name.size());
    storeWide(vendorText, name.c_str(), name.size());
    return;
  }
  if (!GetFileVersionInfoW(programPath.c_str(), 0, size, block)) {
    delete[] block;
    return;
  }
  void* value = nullptr;
  UINT length = 0;
  if (VerQueryValueW(block, L"\\", &value, &length) && value && length >= sizeof(VS_FIXEDFILEINFO)) {
    const auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(value);
    // The high word is the major version: 0x000B0002 gives 11.
    vendorVersion = static_cast<int16_t>(HIWORD(fixed->dwFileVersionMS));
  }
  wchar_t key[16] = L"040004e4";
  if (VerQueryValueW(block, L"\\VarFileInfo\\Translation", &value, &length) && value && length >= 4) {
    const auto* words = static_cast<const uint16_t*>(value);
    // The first language and code page pair names the string table: 0x0409 and 0x04b0 give
    // 040904b0. The leading zeros are part of the name.
    std::swprintf(key, 16, L"%04x%04x", static_cast<unsigned>(words[0]), static_cast<unsigned>(words[1]));
  }
  // The length counts the terminator.
  if (const wchar_t* text = versionString(block, key, L"ProductName", length))
    storeWide(productText, text, std::wcslen(text));
  // A missing string leaves its text alone, so the vendor can stay "Unknown" beside a known
  // product.
  if (const wchar_t* text = versionString(block, key, L"CompanyName", length))
    storeWide(vendorText, text, std::wcslen(text));
  delete[] block;
}

// Under textsLock: the version block of the process's main module.
void readHostVersionInfoLocked() {
  wchar_t path[MAX_PATH + 1] = {};
  DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
  path[n <= MAX_PATH ? n : MAX_PATH] = L'\0';
  readVersionBlock(path);
}

}  // namespace

void readHostVersionInfoOnce() {
  // The test and the reading share one hold of the lock, so two threads making filters at once do
  // not both read.
  const std::lock_guard<SlimLock> guard(textsLock);
  if (productText[0] == '\0') readHostVersionInfoLocked();
}

void readHostVersionInfo() {
  const std::lock_guard<SlimLock> guard(textsLock);
  readHostVersionInfoLocked();
}

void readHostVersionInfoFrom(const std::wstring& programPath) {
  const std::lock_guard<SlimLock> guard(textsLock);
  readVersionBlock(programPath);
}

std::string hostVendorText() {
  const std::lock_guard<SlimLock> guard(textsLock);
  return vendorText;
}
std::string hostProductText() {
  const std::lock_guard<SlimLock> guard(textsLock);
  return productText;
}
int32_t hostVendorVersion() {
  const std::lock_guard<SlimLock> guard(textsLock);
  return vendorVersion;
}

void resetHostTexts() {
  const std::lock_guard<SlimLock> guard(textsLock);
  std::strcpy(vendorText, "Unknown");
  productText[0] = '\0';
  vendorVersion = 1;
}

intptr_t KZO_CALL dxHostCallback(KzoEffectRecord* record, int32_t opcode, int32_t index, intptr_t value, void* ptr,
                                 float opt) {
  namespace host = kzo::host;
  switch (opcode) {
    case host::Version: return 7;
    case host::CurrentId: return record ? record->pluginId : 0;
    case host::Idle:
      dispatchOne(WM_PAINT);
      dispatchOne(WM_TIMER);
      return 0;
    // The plug-in's buffer holds kNameTextSize bytes; the texts may be longer.
    case host::VendorText:
      if (ptr) copyText(static_cast<char*>(ptr), kzo::kNameTextSize, hostVendorText().c_str());
      return 1;
    case host::ProductText:
      if (ptr) copyText(static_cast<char*>(ptr), kzo::kNameTextSize, hostProductText().c_str());
      return 1;
    case host::VendorVersion: return hostVendorVersion();
    case host::Request38: return 1;  // language
    case host::Folder: return reinterpret_cast<intptr_t>(libraryPathText());
    default: break;
  }
  // Requests not answered above need an owner; a null record or one without hostData gets 0.
  auto* owner = record ? static_cast<DxPluginHost*>(record->hostData) : nullptr;
  return owner ? owner->hostCallback(opcode, index, value, ptr, opt) : 0;
}
