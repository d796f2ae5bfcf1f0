/*
 * Loads a DLL in the constructor, looks up its symbols and frees it on unload. The library stays
 * loaded until unload is called, and symbols obtained from it must not be used after that.
 */
#include "framework/io/Library.h"

#include <windows.h>

#include <cstring>
#include <strings.h>

namespace {

constexpr char kExtension[] = ".dll";
constexpr size_t kExtensionLength = sizeof kExtension - 1;
constexpr size_t kMaxSymbolName = 256;

}  // namespace

FLibrary::FLibrary(const char* name, bool appendExtension) {
  if (!name) return;
  char buffer[kNameBufferSize];
  size_t length = strlen(name);
  bool append = appendExtension && (length < kExtensionLength ||
                                    strcasecmp(name + length - kExtensionLength, kExtension) != 0);
  // The comparison leaves room for the terminator: 2043 characters plus ".dll" make 2047 and fit
  // into 2048, one more does not.
  if (length + (append ? kExtensionLength : 0) >= sizeof buffer) return;
  memcpy(buffer, name, length + 1);
  if (append) memcpy(buffer + length, kExtension, kExtensionLength + 1);
  handle_ = LoadLibraryA(buffer);
  loaded_ = handle_ != nullptr;
}

void* FLibrary::getSymbol(const char* name) const {
  if (!loaded_ || !name) return nullptr;
  char symbol[kMaxSymbolName];
  size_t length = strnlen(name, sizeof symbol);
  // strnlen stops at the buffer size, so names of up to 255 characters are looked up and longer
  // ones give null.
  if (length >= sizeof symbol) return nullptr;
  memcpy(symbol, name, length + 1);
  return reinterpret_cast<void*>(GetProcAddress(handle_, symbol));
}

void FLibrary::unload() {
  if (!loaded_) return;
  FreeLibrary(handle_);
  loaded_ = false;
  handle_ = nullptr;
}
