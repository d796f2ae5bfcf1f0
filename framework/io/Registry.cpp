/*
 * Reads, writes, lists and deletes Windows registry entries addressed by a root number and a path,
 * and loads cursors and raw data from module resources. Value operations split the path into key
 * and value name, while counting, listing and key deletion take the whole path as the key. The
 * typed readers and writers go through one query and one write function, which open and close the
 * key within each call, so no handle is kept between calls.
 */
#include "framework/io/Registry.h"

#include <windows.h>

#include <cstring>
#include <vector>

#include "framework/io/MemoryStream.h"
#include "framework/io/Path.h"

namespace {

// Gives null for an unknown root number, which openKey and the write function turn into failure.
HKEY rootKey(int root) {
  switch (root) {
    case 0: return HKEY_LOCAL_MACHINE;
    case 1: return HKEY_CURRENT_USER;
    case 2: return HKEY_CLASSES_ROOT;
    default: return nullptr;
  }
}

// A location split into key path and value name (null: the default value).
struct Location {
  // A folder path names a key and therefore its default value. For another path the last part is
  // the value name: folder text "Software\Tool\" with name "Width" gives key "Software\Tool" and
  // value "Width".
  explicit Location(const FNPath& path) {
    if (path.isFolder()) {
      path.getFullPath(key);
    } else {
      key.assign(path.folderText());
      int n = key.length();
      if (n > 0 && key.text()[n - 1] == '\\') key.resize(n - 1);
      name.assign(path.getName());
      hasName = true;
    }
  }
  const char* valueName() const { return hasName ? name.text() : nullptr; }
  CmText key;
  CmText name;
  bool hasName = false;
};

HKEY openKey(int root, const char* key, REGSAM access) {
  HKEY base = rootKey(root);
  // An empty key is refused, so neither a value operation nor deleteKey can act on a root itself.
  if (!base || !key || !*key) return nullptr;
  HKEY opened = nullptr;
  if (RegOpenKeyExA(base, key, 0, access, &opened) != ERROR_SUCCESS) return nullptr;
  return opened;
}

}  // namespace

FRegistry& FRegistry::instance() {
  static FRegistry registry;
  return registry;
}

// Returns the number of bytes read. A buffer that is too small, a wrong type and a missing value
// all give 0, as does a value that holds no bytes. An expected type of -1 accepts every type.
int32_t FRegistry::registryQueryValue(int root, const FNPath& location, void* buffer,
                                      int32_t size, int32_t expectedType) {
  Location where(location);
  HKEY key = openKey(root, where.key.text(), KEY_QUERY_VALUE);
  if (!key || size < 0) {
    if (key) RegCloseKey(key);
    return 0;
  }
  DWORD type = 0;
  DWORD bytes = DWORD(size);
  LONG result = RegQueryValueExA(key, where.valueName(), nullptr, &type,
                                 static_cast<BYTE*>(buffer), &bytes);
  RegCloseKey(key);
  if (result != ERROR_SUCCESS) return 0;
  // The type is known only after the data has been copied, so the buffer may have changed although
  // the result is 0.
  if (expectedType != -1 && type != DWORD(expectedType)) return 0;
  return int32_t(bytes);
}

// Measures the largest value under the key, not the one the location names; callers may use it
// only as an upper bound.
int32_t FRegistry::registryMaxValueSize(int root, const FNPath& location) {
  Location where(location);
  HKEY key = openKey(root, where.key.text(), KEY_QUERY_VALUE);
  if (!key) return 0;
  DWORD largest = 0;
  LONG result = RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                 nullptr, nullptr, &largest, nullptr, nullptr);
  RegCloseKey(key);
  return result == ERROR_SUCCESS ? int32_t(largest) : 0;
}

int32_t FRegistry::registryWriteValue(int root, const FNPath& location, const void* data,
                                      int32_t size, uint32_t type) {
  Location where(location);
  HKEY base = rootKey(root);
  if (!base || where.key.isEmpty() || size < 0) return 0;
  HKEY key = openKey(root, where.key.text(), KEY_SET_VALUE);
  // Opening is tried first; a key that cannot be opened is created, along with missing keys above
  // it.
  if (!key && RegCreateKeyExA(base, where.key.text(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                              KEY_SET_VALUE, nullptr, &key, nullptr) != ERROR_SUCCESS)
    return 0;
  LONG result = RegSetValueExA(key, where.valueName(), 0, type, static_cast<const BYTE*>(data),
                               DWORD(size));
  RegCloseKey(key);
  // Success returns the size, so writing zero bytes gives 0 either way.
  return result == ERROR_SUCCESS ? size : 0;
}

bool FRegistry::readRegistryString(int root, const FNPath& location, CmTextBase& out) {
  int32_t size = registryMaxValueSize(root, location);
  if (size <= 0) return false;
  // One byte more than the registry reports: a value stored without its terminator still
  // ends inside the buffer.
  std::vector<char> buffer(size_t(size) + 1, '\0');
  // The size is that of the key's largest value. If that is 40 and this string takes 5, the buffer
  // has 41 bytes, read becomes 5 and the terminator goes to index 5.
  int32_t read = registryQueryValue(root, location, buffer.data(), size, REG_SZ);
  if (read <= 0) return false;
  buffer[size_t(read)] = '\0';
  out.assign(buffer.data());
  return true;
}

bool FRegistry::writeRegistryString(int root, const FNPath& location, const char* text) {
  if (!text) text = "";
  // The terminator is counted and stored, so an empty or null text writes one byte and can still
  // be told from a failure.
  int32_t size = int32_t(std::strlen(text)) + 1;
  return registryWriteValue(root, location, text, size, REG_SZ) == size;
}

int32_t FRegistry::readRegistryBinary(int root, const FNPath& location, void* buffer,
                                      int32_t size) {
  return registryQueryValue(root, location, buffer, size, REG_BINARY);
}

int32_t FRegistry::writeRegistryBinary(int root, const FNPath& location, const void* data,
                                       int32_t size) {
  return registryWriteValue(root, location, data, size, REG_BINARY);
}

bool FRegistry::readRegistryDword(int root, const FNPath& location, uint32_t& value) {
  // Reading into a local keeps the caller's value unchanged when the type or size does not match.
  uint32_t read = 0;
  if (registryQueryValue(root, location, &read, sizeof read, REG_DWORD) != sizeof read)
    return false;
  value = read;
  return true;
}

bool FRegistry::writeRegistryDword(int root, const FNPath& location, uint32_t value) {
  return registryWriteValue(root, location, &value, sizeof value, REG_DWORD) == sizeof value;
}

// The whole path is the key here, even when the path is not a folder. A key that cannot be opened
// counts as having no entries.
int32_t FRegistry::registryCountEntries(int root, const FNPath& location, bool values) {
  CmText full;
  location.getFullPath(full);
  HKEY key = openKey(root, full.text(), KEY_READ);
  if (!key) return 0;
  DWORD subkeys = 0, count = 0;
  LONG result = RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr,
                                 &count, nullptr, nullptr, nullptr, nullptr);
  RegCloseKey(key);
  if (result != ERROR_SUCCESS) return 0;
  return int32_t(values ? count : subkeys);
}

// Callers can step index up from 0 until the result is false. A name that does not fit the local
// buffer also gives false, and out is written only on success.
bool FRegistry::registryEnumEntry(FNPath& out, int root, const FNPath& keyLocation,
                                  int32_t index, bool values) {
  CmText full;
  keyLocation.getFullPath(full);
  HKEY key = openKey(root, full.text(), KEY_READ);
  if (!key || index < 0) {
    if (key) RegCloseKey(key);
    return false;
  }
  char name[1024];
  DWORD length = sizeof name;
  LONG result = values ? RegEnumValueA(key, DWORD(index), name, &length, nullptr, nullptr,
                                       nullptr, nullptr)
                       : RegEnumKeyExA(key, DWORD(index), name, &length, nullptr, nullptr,
                                       nullptr, nullptr);
  RegCloseKey(key);
  if (result != ERROR_SUCCESS) return false;
  name[sizeof name - 1] = '\0';
  out = keyLocation;
  out.setName(name);
  return true;
}

bool FRegistry::deleteValue(int root, const FNPath& location) {
  Location where(location);
  HKEY key = openKey(root, where.key.text(), KEY_SET_VALUE);
  if (!key) return false;
  // A folder location has no value name, and the null passed then removes the key's default value.
  LONG result = RegDeleteValueA(key, where.valueName());
  RegCloseKey(key);
  return result == ERROR_SUCCESS;
}

bool FRegistry::deleteKey(int root, const FNPath& location) {
  CmText full;
  location.getFullPath(full);
  HKEY key = openKey(root, full.text(), KEY_READ | KEY_WRITE);
  if (!key) return false;
  // Subkeys first (deepest first), then the key itself.
  char name[1024];
  // Index 0 is asked for each time because deleting a subkey moves the next one into its place; a
  // rising index would skip entries.
  for (;;) {
    DWORD length = sizeof name;
    if (RegEnumKeyExA(key, 0, name, &length, nullptr, nullptr, nullptr, nullptr) !=
        ERROR_SUCCESS)
      break;
    FNPath child(location);
    child.setKind(1);
    child.descend(name, 1);
    // Stopping here prevents an endless loop on a subkey that cannot be deleted. The final
    // RegDeleteKeyA then fails too, since it refuses a key that still has subkeys.
    if (!deleteKey(root, child)) break;
  }
  RegCloseKey(key);
  return RegDeleteKeyA(rootKey(root), full.text()) == ERROR_SUCCESS;
}

// ---- FResourceRef --------------------------------------------------------------------------

namespace {

// A null module stands for the program file itself.
HMODULE moduleOf(void* module) {
  return module ? static_cast<HMODULE>(module) : GetModuleHandleA(nullptr);
}

}  // namespace

void* FResourceRef::loadCursor() const {
  if (kind_ != kCursor) return nullptr;
  HMODULE module = moduleOf(module_);
  if (!module) return nullptr;
  // Without a name, the low 16 bits of the id are packed into the pointer form Windows takes for
  // numbered resources. The cursor is shared, so the caller must not destroy it.
  return LoadCursorA(module, name_ ? name_ : MAKEINTRESOURCEA(WORD(id_)));
}

void* FResourceRef::find() const {
  return FindResourceA(moduleOf(module_), name_ ? name_ : MAKEINTRESOURCEA(WORD(id_)),
                       MAKEINTRESOURCEA(10));  // RT_RCDATA
}

int32_t FResourceRef::getSize() {
  // A size found once is kept. Zero is not treated as known, so a data resource that was not found
  // is looked up again on the next call.
  if (size_ > 0 || kind_ != kData) return size_;
  auto* resource = static_cast<HRSRC>(find());
  if (!resource) return 0;
  size_ = int32_t(SizeofResource(moduleOf(module_), resource));
  return size_;
}

// Finds the resource, loads it and wraps its bytes in a new stream for the caller; null when a
// step fails. It also refreshes the size that getSize returns.
FMemoryStream* FResourceRef::openStream() {
  auto* resource = static_cast<HRSRC>(find());
  if (!resource) return nullptr;
  HMODULE module = moduleOf(module_);
  size_ = int32_t(SizeofResource(module, resource));
  HGLOBAL loaded = LoadResource(module, resource);
  // The locked bytes belong to the loaded module, so there is nothing to unlock or free here.
  void* bytes = loaded ? LockResource(loaded) : nullptr;
  if (!bytes) return nullptr;
  return new FMemoryStream(bytes, size_);
}
