/*
 * Reads the registry once, in the constructor, into a linked list of the driver classes whose
 * server file exists. loadByName creates one of them through COM and makes it current by setting
 * gDriver and current_; the free functions at the end pass their calls to gDriver. An entry owns
 * the reference to its object and gDriver only borrows the pointer, so the release paths clear
 * gDriver before they release. Loading creates the object but does not initialise it:
 * zepoDriverInit does that, and after a failed init the forwarding calls answer kZepoNotPresent
 * until another load.
 */
#include "player/ZepoDriverList.h"

#include <windows.h>
#include <objbase.h>

#include <cctype>
#include <cstring>
#include <new>

namespace {
ZepoDriverList* gList = nullptr;
ZepoDriver* gDriver = nullptr;  // the current driver

// A registry text value of at most size - 1 bytes, always terminated; false when missing.
bool readText(HKEY key, const char* value, char* out, DWORD size) {
  // Registry strings need not be stored with a terminator, so one byte of out is held back for it.
  // A value that does not fit makes the query fail and counts as missing.
  DWORD type = 0, length = size - 1;
  if (RegQueryValueExA(key, value, nullptr, &type, reinterpret_cast<BYTE*>(out), &length) !=
          ERROR_SUCCESS ||
      (type != REG_SZ && type != REG_EXPAND_SZ))
    return false;
  out[length < size ? length : size - 1] = 0;
  return true;
}

// The subkey name at index, terminated; false past the last one.
bool subkeyAt(HKEY key, DWORD index, char* name, DWORD size) {
  DWORD length = size - 1;
  if (RegEnumKeyExA(key, index, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
    return false;
  name[length] = 0;
  return true;
}

void lowerCase(char* text) {
  for (; *text; ++text) *text = char(std::tolower(static_cast<unsigned char>(*text)));
}

// The class's in-process server is registered and its file exists.
bool serverExists(const char* classId) {
  char wanted[260];
  std::strncpy(wanted, classId, sizeof wanted - 1);
  wanted[sizeof wanted - 1] = 0;
  // The comparison below is case-sensitive, so both spellings of the class id are lowered first.
  lowerCase(wanted);
  HKEY classes;
  if (RegOpenKeyExA(HKEY_CLASSES_ROOT, "clsid", 0, KEY_READ, &classes) != ERROR_SUCCESS)
    return false;
  bool found = false;
  char name[513];
  for (DWORD i = 0; subkeyAt(classes, i, name, sizeof name); ++i) {
    lowerCase(name);
    if (std::strcmp(name, wanted) != 0) continue;
    HKEY server;
    char path[513];
    char sub[600];
    std::strcpy(sub, name);
    // Fits: at most 512 characters of name, 15 added here and the terminator make 528 of the 600
    // bytes.
    std::strcat(sub, "\\InprocServer32");
    if (RegOpenKeyExA(classes, sub, 0, KEY_READ, &server) == ERROR_SUCCESS) {
      // The null value name reads the key's default value, which holds the server's path.
      if (readText(server, nullptr, path, sizeof path)) {
        OFSTRUCT of;
        // OF_EXIST closes the file again after the test, so no handle is left to close.
        found = OpenFile(path, &of, OF_EXIST) != HFILE_ERROR;
      }
      RegCloseKey(server);
    }
    // The ids match, so the walk ends here whether or not the server was found.
    break;
  }
  RegCloseKey(classes);
  return found;
}
}  // namespace

// One registered driver. The driver pointer is null until createDriver fills it, and while set it
// holds the reference that releaseDriver or the destructor gives back.
struct ZepoDriverList::Entry {
  int32_t index;
  CLSID classId;
  char name[128];
  ZepoDriver* driver;
  Entry* next;
};

ZepoDriverList* ZepoDriverList::instance() { return gList; }

ZepoDriverList::ZepoDriverList() {
  // Set before the registry is read, so instance() finds the list even when it stays empty because
  // the key is missing.
  gList = this;
  HKEY root;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "software\\zepo", 0, KEY_READ, &root) != ERROR_SUCCESS)
    return;
  // Points at the link to fill next, first_ or the last entry's next, so entries keep the
  // registry's enumeration order without a walk to the end.
  Entry** tail = &first_;
  char subkey[129];
  for (DWORD i = 0; subkeyAt(root, i, subkey, sizeof subkey); ++i) {
    HKEY key;
    if (RegOpenKeyExA(root, subkey, 0, KEY_READ, &key) != ERROR_SUCCESS) continue;
    char classText[257];
    char description[257];
    const bool usable = readText(key, "clsid", classText, sizeof classText) &&
                        serverExists(classText);
    const bool described = usable && readText(key, "description", description, sizeof description);
    RegCloseKey(key);
    if (!usable) continue;
    // The index is the count so far, so skipped subkeys leave no gaps: if the second of three is
    // unusable, the others get 0 and 1.
    auto* entry = new (std::nothrow) Entry{count_, CLSID{}, {}, nullptr, nullptr};
    // Out of memory keeps the entries made so far and still reaches the close of root below.
    if (!entry) break;
    wchar_t wide[101];
    const int n = MultiByteToWideChar(CP_ACP, 0, classText, -1, wide, 100);
    wide[n > 0 ? n : 0] = 0;
    if (CLSIDFromString(wide, &entry->classId) != S_OK) entry->classId = CLSID{};
    // A driver without a description is listed under its subkey name.
    const char* name = described ? description : subkey;
    const size_t kept = std::strlen(name) < 127 ? std::strlen(name) : 127;
    std::memcpy(entry->name, name, kept);
    entry->name[kept] = 0;
    *tail = entry;
    tail = &entry->next;
    ++count_;
  }
  RegCloseKey(root);
  // CoInitialize also succeeds when COM was already initialised on this thread, and each success
  // needs its own CoUninitialize. The flag remembers that for the destructor.
  if (count_ > 0) comInitialised_ = SUCCEEDED(CoInitialize(nullptr));
}

ZepoDriverList::~ZepoDriverList() {
  for (Entry* e = first_; e;) {
    Entry* next = e->next;
    if (e->driver) {
      if (e->driver == gDriver) gDriver = nullptr;
      e->driver->Release();
    }
    delete e;
    e = next;
  }
  // Must follow the loop, because the driver objects have to be released while COM is still
  // initialised.
  if (comInitialised_) CoUninitialize();
  // A list constructed later may have taken over gList; its pointer is left alone.
  if (gList == this) gList = nullptr;
}

ZepoDriverList::Entry* ZepoDriverList::entryAt(int32_t index) const {
  for (Entry* e = first_; e; e = e->next)
    if (e->index == index) return e;
  return nullptr;
}

ZepoResult ZepoDriverList::createDriver(int32_t index, ZepoDriver** driver) {
  if (!driver) return kZepoBadArgument;
  Entry* e = entryAt(index);
  if (!e) return kZepoNoEntry;
  // An entry holds one object at a time. A second create would overwrite the pointer and lose the
  // first reference.
  if (e->driver) return kZepoAlreadyCreated;
  void* object = nullptr;
  // The class id also serves as the interface id: a ZEPO driver answers to its own class id
  // instead of a separate interface id. The reference obtained stays with the entry, so callers
  // must not release the pointer they receive.
  const HRESULT result =
      CoCreateInstance(e->classId, nullptr, CLSCTX_INPROC_SERVER, e->classId, &object);
  if (result == S_OK) {
    e->driver = static_cast<ZepoDriver*>(object);
    *driver = e->driver;
  }
  return ZepoResult(result);
}

ZepoResult ZepoDriverList::releaseDriver(int32_t index) {
  Entry* e = entryAt(index);
  if (e && e->driver) {
    // Cleared before Release so that the global calls cannot reach an object that may be gone. An
    // entry without an object is left alone and still gives kZepoOk.
    if (e->driver == gDriver) gDriver = nullptr;
    e->driver->Release();
    e->driver = nullptr;
  }
  return kZepoOk;
}

ZepoResult ZepoDriverList::getName(int32_t index, char* buffer, int32_t size) const {
  // Below 5 bytes there is no room for one character, the dots and the terminator.
  if (!buffer || size < 5) return kZepoBadArgument;
  const Entry* e = entryAt(index);
  if (!e) return kZepoNoEntry;
  if (int32_t(std::strlen(e->name)) < size) {
    std::strcpy(buffer, e->name);
  } else {
    // With size 32, a 40-character name keeps its first 28 characters; the dots and terminator
    // fill bytes 28 to 31.
    std::memcpy(buffer, e->name, size_t(size - 4));
    std::memcpy(buffer + size - 4, "...", 4);
  }
  return kZepoOk;
}

int32_t ZepoDriverList::getNames(char (*names)[32], int32_t maximum) const {
  int32_t n = 0;
  for (const Entry* e = first_; e && n < maximum; e = e->next) getName(e->index, names[n++], 32);
  return n;
}

bool ZepoDriverList::getCurrentName(char* name) const {
  name[0] = 0;
  return current_ >= 0 && getName(current_, name, 32) == kZepoOk;
}

// current_ can outlive gDriver, since a failed init clears only gDriver. Releasing by index still
// frees that object.
void ZepoDriverList::releaseCurrent() {
  if (current_ >= 0) releaseDriver(current_);
  gDriver = nullptr;
  current_ = -1;
}

bool ZepoDriverList::loadEntry(const char* name) {
  for (Entry* e = first_; e; e = e->next) {
    char shown[32];
    // Compares the shortened 32-byte form, the same text getNames hands out. Of several entries
    // that shorten alike, the first is taken, and if it cannot be created the later ones are not
    // tried.
    getName(e->index, shown, 32);
    if (std::strcmp(shown, name) != 0) continue;
    ZepoDriver* driver = nullptr;
    if (createDriver(e->index, &driver) != kZepoOk) return false;
    gDriver = driver;
    current_ = e->index;
    return true;
  }
  return false;
}

bool ZepoDriverList::loadByName(const char* name) {
  if (!name) return false;
  // Looked up before anything is released, so an unknown name leaves the current driver running.
  bool listed = false;
  for (Entry* e = first_; e && !listed; e = e->next) {
    char shown[32];
    getName(e->index, shown, 32);
    listed = std::strcmp(shown, name) == 0;
  }
  if (!listed) return false;
  char previous[32];
  // Saved first because releaseCurrent resets current_. The release must also precede loadEntry:
  // reloading the same driver would otherwise end in kZepoAlreadyCreated.
  getCurrentName(previous);
  releaseCurrent();
  if (loadEntry(name)) return true;
  // Falls back to the previous driver but still returns false. That driver is a new object and
  // needs zepoDriverInit again.
  if (previous[0] && std::strcmp(previous, name) != 0) loadEntry(previous);
  return false;
}

// ---- global driver calls

ZepoResult zepoDriverInit(ZepoDriverInfo* info) {
  info->driverVersion = 0;
  std::strcpy(info->name, "No ZEPO Driver");
  if (!gDriver) return kZepoNotPresent;
  // Zero from init means failure, unlike the ZepoResult calls, where zero is success.
  if (gDriver->init(info->systemReference)) {
    std::strcpy(info->errorMessage, "No ZEPO Driver Error");
    gDriver->getDriverName(info->name);
    // The driver writes into a fixed 32-byte field, so the last byte is forced to zero.
    info->name[31] = 0;
    info->driverVersion = gDriver->getDriverVersion();
    return kZepoOk;
  }
  gDriver->getErrorMessage(info->errorMessage);
  info->errorMessage[123] = 0;
  gDriver = nullptr;  // the entry keeps the object until it is released
  return kZepoNotPresent;
}

ZepoResult zepoDriverExit() {
  // Goes through the list so that the entry's pointer and current_ are reset along with gDriver.
  if (gDriver && gList) gList->releaseCurrent();
  gDriver = nullptr;
  return kZepoOk;
}

ZepoResult zepoDriverStart() { return gDriver ? gDriver->start() : kZepoNotPresent; }
ZepoResult zepoDriverStop() { return gDriver ? gDriver->stop() : kZepoNotPresent; }

ZepoResult zepoGetChannels(int32_t* inputs, int32_t* outputs) {
  if (!gDriver) {
    *inputs = *outputs = 0;
    return kZepoNotPresent;
  }
  return gDriver->getChannels(inputs, outputs);
}

ZepoResult zepoGetBufferSize(int32_t* minimum, int32_t* maximum, int32_t* preferred,
                             int32_t* granularity) {
  if (!gDriver) {
    *minimum = *maximum = *preferred = *granularity = 0;
    return kZepoNotPresent;
  }
  return gDriver->getBufferSize(minimum, maximum, preferred, granularity);
}

ZepoResult zepoGetSampleRate(double* rate) {
  return gDriver ? gDriver->getSampleRate(rate) : kZepoNotPresent;
}
ZepoResult zepoSetSampleRate(double rate) {
  return gDriver ? gDriver->setSampleRate(rate) : kZepoNotPresent;
}
ZepoResult zepoGetSamplePosition(ZepoWide* position, ZepoWide* timeStamp) {
  return gDriver ? gDriver->getSamplePosition(position, timeStamp) : kZepoNotPresent;
}

ZepoResult zepoGetChannelInfo(ZepoChannelInfo* info) {
  if (!gDriver) {
    info->channelGroup = -1;
    info->sampleType = 0;
    std::strcpy(info->name, "None");
    return kZepoNotPresent;
  }
  return gDriver->getChannelInfo(info);
}

ZepoResult zepoCreateBuffers(ZepoBufferInfo* infos, int32_t count, int32_t blockSize,
                             ZepoCallbacks* callbacks) {
  if (!gDriver) {
    // Null pointers let a caller see that no channel received a buffer.
    for (int32_t i = 0; i < count; ++i) infos[i].buffers[0] = infos[i].buffers[1] = nullptr;
    return kZepoNotPresent;
  }
  return gDriver->createBuffers(infos, count, blockSize, callbacks);
}

ZepoResult zepoDisposeBuffers() { return gDriver ? gDriver->disposeBuffers() : kZepoNotPresent; }
ZepoResult zepoControlPanel() { return gDriver ? gDriver->controlPanel() : kZepoNotPresent; }
ZepoResult zepoOutputReady() { return gDriver ? gDriver->outputReady() : kZepoNotPresent; }
