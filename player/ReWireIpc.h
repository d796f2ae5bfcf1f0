// ReWire device mode's outside interfaces: ReWireLibrary (the ReWire library's entry points,
// loaded by file name), ReWireComChannel (one com connection of that library) and
// ReWireSharedMemory (the device's named mappings and signals, every access bounded to what
// was mapped). Also the bit-set, device-registration and timer-period helpers.
#pragma once

#include <cstddef>
#include <cstdint>

#include "player/ReWireRecords.h"

// The header's bit sets (indexes outside 0-255 ignored).
using rwstandin::setBit;
using rwstandin::testBit;

// Searches the library search path for name + ".dll" into path (260 bytes); true when found
// and shorter than 260.
bool findDeviceDll(const char* name, char* path);
class ReWireLibrary;
// Finds the device library and registers it with the library; true when it answers 1 or 105.
bool isDeviceRegistered(ReWireLibrary& library, const char* name);
// The system timer resolution of 1 ms; endTimerPeriod releases it only when the request had
// succeeded.
void beginTimerPeriod();
void endTimerPeriod();
// The calls that request and release a period (0 = done, as timeBeginPeriod answers); tests
// put their own, nulls restore the system's.
using TimerPeriodCall = unsigned(__stdcall*)(unsigned period);
void setTimerPeriodCalls(TimerPeriodCall begin, TimerPeriodCall end);

// The ReWire library, loaded by one file name (the program folder first, then the search
// path). Every one of the 15 entry points must be present, else it counts as not loaded.
class ReWireLibrary {
 public:
  ReWireLibrary() = default;
  ~ReWireLibrary() { unload(); }
  ReWireLibrary(const ReWireLibrary&) = delete;
  ReWireLibrary& operator=(const ReWireLibrary&) = delete;

  // Tests load another file (a full path); null restores rwstandin::kLibraryFile.
  static void setFileName(const char* path);
  static const char* getFileName();

  bool load();
  void unload();
  bool isLoaded() const { return module_ != nullptr; }

  RWPOpenImpFn open = nullptr;
  RWPCloseImpFn close = nullptr;
  RWPIsCloseOKImpFn isCloseOK = nullptr;
  RWIsReWireMixerAppRunningImpFn isMixerRunning = nullptr;
  RWPComConnectImpFn comConnect = nullptr;
  RWPComCheckConnectionImpFn comCheckConnection = nullptr;
  RWPComDisconnectImpFn comDisconnect = nullptr;
  RWPComSendImpFn comSend = nullptr;
  RWPComReadImpFn comRead = nullptr;
  RWPComBytesAvailableImpFn comBytesAvailable = nullptr;
  RWPRegisterDeviceImpFn registerDevice = nullptr;
  RWPLoadDeviceImpFn loadDevice = nullptr;
  RWPUnloadDeviceImpFn unloadDevice = nullptr;
  RWPComDoesMessageFitImpFn comDoesMessageFit = nullptr;
  RWPUnregisterDeviceImpFn unregisterDevice = nullptr;

 private:
  void clearEntries();
  void* module_ = nullptr;  // HMODULE
};

// One com connection; channel 0 carries every message. The library is lent and outlives it.
class ReWireComChannel {
 public:
  static constexpr int32_t kNotConnected = rwstandin::kNotConnected;  // 110
  static constexpr int32_t kReadBufferSize = rwstandin::kMaxMessageBytes;

  explicit ReWireComChannel(ReWireLibrary& library) : library_(library) {}
  ~ReWireComChannel() { disconnect(); }
  ReWireComChannel(const ReWireComChannel&) = delete;
  ReWireComChannel& operator=(const ReWireComChannel&) = delete;

  bool connect(const char* signature);
  void disconnect();
  bool isConnected() const { return handle_ != 0; }
  // The library's check answer: 111 connected, 112 gone (the handle is then forgotten).
  int32_t check();
  // The library's answer, 110 when not connected.
  int32_t send(const void* record, int32_t size);
  // One record into buffer (capacity bytes): the library's answer, 110 when not connected;
  // received holds its byte count.
  int32_t read(void* buffer, int32_t capacity, int32_t& received);
  // Bytes of the next record waiting (0 when none or not connected).
  int32_t bytesAvailable();
  // Hands every waiting record to handler(context, record, bytes) while the channel is
  // connected and bytes are available.
  using Handler = void (*)(void* context, const void* record, int32_t bytes);
  void poll(Handler handler, void* context);

 private:
  ReWireLibrary& library_;
  int32_t handle_ = 0;
  alignas(4) unsigned char readBuffer_[kReadBufferSize] = {};
};

// The device's shared objects, opened (never created) by name: the header mapping, the start
// and stop signals, the audio and the event mappings. The sizes of the views are taken from
// the system (VirtualQuery), so no field of the mixer's can lead an access outside them.
class ReWireSharedMemory {
 public:
  static constexpr int32_t kMaxChannels = rwstandin::kMaxChannels;  // 256
  // Object names are built in 200 bytes: the name, the longest suffix and the NUL.
  static constexpr size_t kMaxIpcName = 188;
  static constexpr size_t kHeaderBytes = sizeof(rwstandin::BlockHeader);
  static constexpr size_t kEventRecordBytes = sizeof(rwstandin::EventRecord);

  ReWireSharedMemory() = default;
  ~ReWireSharedMemory() { close(); }
  ReWireSharedMemory(const ReWireSharedMemory&) = delete;
  ReWireSharedMemory& operator=(const ReWireSharedMemory&) = delete;

  // False for a null, empty or too long name, a header view smaller than the header, or when
  // an object is missing; what was opened is closed again then.
  bool open(const char* ipcName);
  void close();
  bool isOpen() const { return header_ != nullptr; }
  // Channel i (below the header's channel count, at most 256) points at float i x header
  // block size of the audio view when that channel's block fits the view, else null.
  void bindChannels();

  // Lent while open.
  volatile rwstandin::BlockHeader* header() const { return header_; }
  // The header's channel count within 0-256.
  int32_t channelCount() const;
  float* const* channels() { return channels_; }
  // Channel i when it is bound and frames floats from its start fit the view, else null.
  float* channelFor(int32_t i, int32_t frames) const;
  // Event records that fit the event view.
  int32_t eventCapacity() const { return static_cast<int32_t>(eventBytes_ / kEventRecordBytes); }
  const volatile rwstandin::EventRecord* events() const { return events_; }
  void* startSignal() const { return startSignal_; }
  void* stopSignal() const { return stopSignal_; }
  // The audio view (lent while open).
  const unsigned char* audioView() const { return audio_; }

 private:
  void* headerMap_ = nullptr;
  volatile rwstandin::BlockHeader* header_ = nullptr;
  void* startSignal_ = nullptr;
  void* stopSignal_ = nullptr;
  void* audioMap_ = nullptr;
  unsigned char* audio_ = nullptr;
  size_t audioBytes_ = 0;
  void* eventMap_ = nullptr;
  volatile rwstandin::EventRecord* events_ = nullptr;
  size_t eventBytes_ = 0;
  float* channels_[kMaxChannels] = {};
};
