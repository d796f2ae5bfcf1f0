/*
 * Reaches a ReWire device in two ways: through a library loaded at run time, whose entry points
 * become function pointers, and through named shared memory that is opened directly. load() must
 * succeed before a com channel can connect, since the channel calls go through those pointers;
 * send, read and poll then work on the handle that connect() stored. The shared memory needs no
 * library: open() maps header, audio and events, and bindChannels() splits the audio block into
 * one pointer per channel. The library path and the timer period state are shared by the whole
 * process.
 */
#include "player/ReWireIpc.h"

#include <windows.h>
#include <mmsystem.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <type_traits>

namespace rewire_ipc {

// Empty means that no path was set, and getFileName() then answers the default library file.
char libraryPath[MAX_PATH] = {};
bool timerPeriodHeld = false;

unsigned __stdcall systemBeginPeriod(unsigned period) { return timeBeginPeriod(period); }
unsigned __stdcall systemEndPeriod(unsigned period) { return timeEndPeriod(period); }
TimerPeriodCall beginPeriod = systemBeginPeriod;
TimerPeriodCall endPeriod = systemEndPeriod;

// The view's size from its base to the end of its region.
size_t viewBytes(const void* view) {
  MEMORY_BASIC_INFORMATION info{};
  if (!view || VirtualQuery(view, &info, sizeof(info)) != sizeof(info)) return 0;
  if (info.State != MEM_COMMIT) return 0;
  // Regions are counted in whole pages, so with 4096-byte pages a section created with 100 bytes
  // yields 4096: the result bounds what is mapped, not what the creator asked for.
  return static_cast<size_t>(info.RegionSize) - (static_cast<const char*>(view) - static_cast<const char*>(info.BaseAddress));
}

// The handle stays in map even when the view fails, so the caller has to release it in both cases.
// bytes is left untouched when the section does not exist.
void* mapView(const char* name, HANDLE& map, size_t& bytes) {
  map = OpenFileMappingA(FILE_MAP_ALL_ACCESS, FALSE, name);
  if (!map) return nullptr;
  void* view = MapViewOfFile(map, FILE_MAP_ALL_ACCESS, 0, 0, 0);
  bytes = viewBytes(view);
  return view;
}

void unmapView(void*& map, void* view) {
  if (view) UnmapViewOfFile(view);
  if (map) CloseHandle(map);
  map = nullptr;
}

void closeHandle(void*& handle) {
  if (handle) CloseHandle(handle);
  handle = nullptr;
}

}  // namespace rewire_ipc

bool findDeviceDll(const char* name, char* path) {
  if (!name || !*name || !path) return false;
  path[0] = '\0';
  // The name comes from the device description: a file name in the search folders, no path.
  if (std::strpbrk(name, "\\/:") || std::strstr(name, "..")) return false;
  char* filePart = nullptr;
  // The extension is added only to a name that has none. When the buffer is too small the call
  // returns the size it needs instead of 0, hence the second test below; path must hold MAX_PATH
  // characters.
  const DWORD length = SearchPathA(nullptr, name, ".dll", MAX_PATH, path, &filePart);
  if (length == 0 || length >= MAX_PATH) {
    path[0] = '\0';
    return false;
  }
  return true;
}

// This is not a pure query: it finds out by registering the device, so a device that was unknown
// before is registered afterwards and also answers true.
bool isDeviceRegistered(ReWireLibrary& library, const char* name) {
  char path[MAX_PATH];
  if (!library.isLoaded() || !findDeviceDll(name, path)) return false;
  const int32_t answer = library.registerDevice(path);
  return answer == rwstandin::kOk || answer == rwstandin::kAlreadyRegistered;
}

// The flag keeps begin and end paired, as the system requires. Calls do not nest: two begins raise
// the period once and the first end releases it. After a refused begin the flag stays false, so
// the next call tries again.
void beginTimerPeriod() {
  if (!rewire_ipc::timerPeriodHeld)
    rewire_ipc::timerPeriodHeld = rewire_ipc::beginPeriod(1) == TIMERR_NOERROR;
}

void endTimerPeriod() {
  if (rewire_ipc::timerPeriodHeld) rewire_ipc::endPeriod(1);
  rewire_ipc::timerPeriodHeld = false;
}

// Null restores the system call. Swap only while no period is held, or the end goes to a different
// function than the begin did.
void setTimerPeriodCalls(TimerPeriodCall begin, TimerPeriodCall end) {
  rewire_ipc::beginPeriod = begin ? begin : rewire_ipc::systemBeginPeriod;
  rewire_ipc::endPeriod = end ? end : rewire_ipc::systemEndPeriod;
}

// ReWireLibrary ---------------------------------------------------------------------------

void ReWireLibrary::setFileName(const char* path) {
  // A path that does not fit with its NUL (260 characters or more) is dropped whole rather than
  // cut, which leaves the default file in use.
  rewire_ipc::libraryPath[0] = '\0';
  if (path && std::strlen(path) < sizeof(rewire_ipc::libraryPath))
    std::snprintf(rewire_ipc::libraryPath, sizeof(rewire_ipc::libraryPath), "%s", path);
}

const char* ReWireLibrary::getFileName() {
  return rewire_ipc::libraryPath[0] ? rewire_ipc::libraryPath : rwstandin::kLibraryFile;
}

bool ReWireLibrary::load() {
  // A new file name takes effect only after unload(), because a loaded module is kept.
  if (module_) return true;
  HMODULE module = nullptr;
  const char* name = getFileName();
  // A plain file name is looked for beside the program first.
  if (!std::strchr(name, '\\') && !std::strchr(name, '/')) {
    char path[MAX_PATH];
    const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
    if (length > 0 && length < MAX_PATH) {
      char* slash = std::strrchr(path, '\\');
      // Length of the folder with its backslash: for "C:\App\player.exe" the slash is at 6, so
      // folder is 7 and the library's name overwrites "player.exe".
      const size_t folder = slash ? static_cast<size_t>(slash - path + 1) : 0;
      if (folder + std::strlen(name) < MAX_PATH) {
        std::strcpy(path + folder, name);
        if (GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES) module = LoadLibraryA(path);
      }
    }
  }
  if (!module) module = LoadLibraryA(name);
  if (!module) return false;
  // The cast takes its type from the slot itself, so the member's declaration alone decides how
  // the symbol is called.
  auto entry = [module](auto& slot, const char* symbol) {
    slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(
        reinterpret_cast<void*>(GetProcAddress(module, symbol)));
    return slot != nullptr;
  };
  bool all = true;
  all &= entry(open, "RWPOpenImp");
  all &= entry(close, "RWPCloseImp");
  all &= entry(isCloseOK, "RWPIsCloseOKImp");
  all &= entry(isMixerRunning, "RWIsReWireMixerAppRunningImp");
  all &= entry(comConnect, "RWPComConnectImp");
  all &= entry(comCheckConnection, "RWPComCheckConnectionImp");
  all &= entry(comDisconnect, "RWPComDisconnectImp");
  all &= entry(comSend, "RWPComSendImp");
  all &= entry(comRead, "RWPComReadImp");
  all &= entry(comBytesAvailable, "RWPComBytesAvailableImp");
  all &= entry(registerDevice, "RWPRegisterDeviceImp");
  all &= entry(loadDevice, "RWPLoadDeviceImp");
  all &= entry(unloadDevice, "RWPUnloadDeviceImp");
  all &= entry(comDoesMessageFit, "RWPComDoesMessageFitImp");
  all &= entry(unregisterDevice, "RWPUnregisterDeviceImp");
  // All or nothing: one missing symbol refuses the library. The slots already filled are cleared
  // because they would point into the freed module.
  if (!all) {
    clearEntries();
    FreeLibrary(module);
    return false;
  }
  module_ = module;
  return true;
}

// Disconnect the channels first; once the library is unloaded, disconnect() merely forgets its
// handle without telling the library.
void ReWireLibrary::unload() {
  if (module_) FreeLibrary(static_cast<HMODULE>(module_));
  module_ = nullptr;
  clearEntries();
}

void ReWireLibrary::clearEntries() {
  open = nullptr;
  close = nullptr;
  isCloseOK = nullptr;
  isMixerRunning = nullptr;
  comConnect = nullptr;
  comCheckConnection = nullptr;
  comDisconnect = nullptr;
  comSend = nullptr;
  comRead = nullptr;
  comBytesAvailable = nullptr;
  registerDevice = nullptr;
  loadDevice = nullptr;
  unloadDevice = nullptr;
  comDoesMessageFit = nullptr;
  unregisterDevice = nullptr;
}

// ReWireComChannel ------------------------------------------------------------------------

bool ReWireComChannel::connect(const char* signature) {
  if (handle_) return true;
  if (!library_.isLoaded() || !signature) return false;
  int32_t handle = 0;
  // Handle 0 stands for "not connected" throughout the class, so a success that delivers 0 counts
  // as a failure.
  if (library_.comConnect(signature, &handle) != rwstandin::kOk || handle == 0) return false;
  handle_ = handle;
  return true;
}

void ReWireComChannel::disconnect() {
  if (handle_ && library_.isLoaded()) library_.comDisconnect(handle_);
  handle_ = 0;
}

int32_t ReWireComChannel::check() {
  if (!handle_ || !library_.isLoaded()) return kNotConnected;
  const int32_t answer = library_.comCheckConnection(handle_);
  // Dropping the handle makes later sends and reads answer kNotConnected and lets connect() start
  // afresh.
  if (answer == rwstandin::kConnectionGone) handle_ = 0;
  return answer;
}

int32_t ReWireComChannel::send(const void* record, int32_t size) {
  if (!handle_ || !library_.isLoaded()) return kNotConnected;
  return library_.comSend(handle_, 0, size, record);
}

int32_t ReWireComChannel::read(void* buffer, int32_t capacity, int32_t& received) {
  received = 0;
  if (!handle_ || !library_.isLoaded()) return kNotConnected;
  const int32_t answer = library_.comRead(handle_, 0, capacity, buffer, &received);
  // The library's count is outside data: never more than the buffer.
  if (received < 0 || received > capacity) received = 0;
  return answer;
}

int32_t ReWireComChannel::bytesAvailable() {
  if (!handle_ || !library_.isLoaded()) return 0;
  int32_t bytes = 0;
  if (library_.comBytesAvailable(handle_, 0, &bytes) != rwstandin::kOk) return 0;
  return bytes > 0 ? bytes : 0;
}

void ReWireComChannel::poll(Handler handler, void* context) {
  if (check() != rwstandin::kConnected) return;
  // Bounded: a library that keeps answering with bytes cannot hold the GUI thread.
  for (int turn = 0; turn < 256 && handle_ && bytesAvailable() > 0; ++turn) {
    // The handler gets the channel's own buffer, which the next turn overwrites, so it must use or
    // copy the bytes before returning. It may disconnect the channel: the loop tests the handle
    // before each turn.
    int32_t received = 0;
    const int32_t answer = read(readBuffer_, kReadBufferSize, received);
    // A dropped message uses up a turn but does not end the loop, so messages behind it are still
    // delivered.
    if (answer == rwstandin::kMessageDropped) continue;
    if (answer != rwstandin::kOk) break;
    if (handler) handler(context, readBuffer_, received);
  }
}

// ReWireSharedMemory ----------------------------------------------------------------------

bool ReWireSharedMemory::open(const char* ipcName) {
  // Objects of an earlier open are released first. Everything below opens existing objects and
  // creates none, so the other side must have made them all beforehand.
  close();
  if (!ipcName || !*ipcName || std::strlen(ipcName) > kMaxIpcName) return false;
  const std::string base(ipcName);
  size_t headerBytes = 0;
  void* header = rewire_ipc::mapView(base.c_str(), headerMap_, headerBytes);
  header_ = static_cast<volatile rwstandin::BlockHeader*>(header);
  if (!header_ || headerBytes < kHeaderBytes) {
    if (header) UnmapViewOfFile(header);
    header_ = nullptr;
    rewire_ipc::closeHandle(headerMap_);
    return false;
  }
  startSignal_ = OpenEventA(SYNCHRONIZE | EVENT_MODIFY_STATE, FALSE, (base + rwstandin::kStartSignalSuffix).c_str());
  stopSignal_ = OpenEventA(SYNCHRONIZE | EVENT_MODIFY_STATE, FALSE, (base + rwstandin::kStopSignalSuffix).c_str());
  audio_ = static_cast<unsigned char*>(
      rewire_ipc::mapView((base + rwstandin::kAudioBufferSuffix).c_str(), audioMap_, audioBytes_));
  void* events = rewire_ipc::mapView((base + rwstandin::kEventBufferSuffix).c_str(), eventMap_, eventBytes_);
  events_ = static_cast<volatile rwstandin::EventRecord*>(events);
  // One missing object fails the whole open; close() accepts a partly opened set.
  if (!startSignal_ || !stopSignal_ || !audio_ || !events_) {
    close();
    return false;
  }
  bindChannels();
  return true;
}

void ReWireSharedMemory::close() {
  rewire_ipc::unmapView(headerMap_, const_cast<rwstandin::BlockHeader*>(header_));
  header_ = nullptr;
  rewire_ipc::closeHandle(startSignal_);
  rewire_ipc::closeHandle(stopSignal_);
  rewire_ipc::unmapView(audioMap_, audio_);
  audio_ = nullptr;
  audioBytes_ = 0;
  rewire_ipc::unmapView(eventMap_, const_cast<rwstandin::EventRecord*>(events_));
  events_ = nullptr;
  eventBytes_ = 0;
  for (float*& channel : channels_) channel = nullptr;
}

int32_t ReWireSharedMemory::channelCount() const {
  if (!header_) return 0;
  // Read once into a local, since the other process can change the shared value between the test
  // and its use.
  const int32_t count = header_->channelCount;
  return count < 0 ? 0 : (count > kMaxChannels ? kMaxChannels : count);
}

void ReWireSharedMemory::bindChannels() {
  const int32_t count = channelCount();
  const int64_t stride = header_ ? header_->blockSize : 0;
  const uint64_t floats = audioBytes_ / sizeof(float);
  for (int32_t i = 0; i < kMaxChannels; ++i) {
    channels_[i] = nullptr;
    if (i >= count || stride <= 0) continue;
    // A channel is bound only if its whole block fits. With 4096 audio bytes (1024 floats) and a
    // block size of 256, channels 0 to 3 are bound; channel 4 would end at 1280 and stays null.
    const uint64_t first = static_cast<uint64_t>(i) * static_cast<uint64_t>(stride);
    if (first + static_cast<uint64_t>(stride) <= floats) channels_[i] = reinterpret_cast<float*>(audio_) + first;
  }
}

float* ReWireSharedMemory::channelFor(int32_t i, int32_t frames) const {
  if (i < 0 || i >= kMaxChannels || !channels_[i] || frames < 0) return nullptr;
  // The offset is in bytes. Channel 3 of that example starts at 3072: 256 frames end exactly at
  // 4096 and pass, 257 end at 4100 and give null.
  const size_t start = static_cast<size_t>(reinterpret_cast<unsigned char*>(channels_[i]) - audio_);
  return start + static_cast<size_t>(frames) * sizeof(float) <= audioBytes_ ? channels_[i] : nullptr;
}
