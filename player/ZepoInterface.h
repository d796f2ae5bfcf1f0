// The ZEPO driver interface as host and driver see it: records, callbacks, the 24-slot
// driver object, result codes and sample type codes. Shared by the player and the test driver.
#pragma once

#include <cstddef>
#include <cstdint>

// Every driver operation and callback uses this one calling convention.
#if defined(_WIN32) && !defined(_WIN64)
#define ZEPO_CALL __stdcall
#else
#define ZEPO_CALL
#endif

using ZepoResult = int32_t;
constexpr ZepoResult kZepoOk = 0;
constexpr ZepoResult kZepoNotPresent = -1000;
constexpr ZepoResult kZepoBadArgument = -5001;
constexpr ZepoResult kZepoAlreadyCreated = -5002;
constexpr ZepoResult kZepoNoEntry = -5003;

// A 64-bit unsigned value stored high word first.
struct ZepoWide {
  uint32_t high;
  uint32_t low;
  uint64_t value() const { return uint64_t(high) << 32 | low; }
};

struct ZepoDriverInfo {
  int32_t standardVersion;  // 0
  int32_t driverVersion;
  char name[32];
  char errorMessage[124];
  void* systemReference;
};

struct ZepoChannelInfo {
  int32_t channel;
  int32_t isInput;
  int32_t isActive;
  int32_t channelGroup;
  int32_t sampleType;
  char name[32];
};

struct ZepoBufferInfo {
  int32_t isInput;
  int32_t channel;
  void* buffers[2];
};

// Bytes 24-31 hold the time stamp and 32-39 the sample position; the rest is the driver's.
struct ZepoTimeRecord {
  uint32_t reserved[6];
  ZepoWide timeStamp;
  ZepoWide samplePosition;
  uint8_t more[108];
};

struct ZepoCallbacks {
  void(ZEPO_CALL* bufferSwitch)(int32_t half, int32_t directProcess);
  void(ZEPO_CALL* sampleRateChanged)(double rate);
  int32_t(ZEPO_CALL* message)(int32_t selector, int32_t value, void* message, double* optional);
  ZepoTimeRecord*(ZEPO_CALL* bufferSwitchTimeInfo)(ZepoTimeRecord* record, int32_t half,
                                                   int32_t directProcess);
};

// Message selectors the host answers.
enum ZepoSelector : int32_t {
  kZepoSelectorSupported = 1,
  kZepoSelectorEngineVersion = 2,
  kZepoSelectorResetRequest = 3,
  kZepoSelectorLatenciesChanged = 7,
};

static_assert(offsetof(ZepoTimeRecord, timeStamp) == 24, "time stamp at byte 24");
static_assert(offsetof(ZepoTimeRecord, samplePosition) == 32, "sample position at byte 32");
static_assert(sizeof(ZepoTimeRecord) == 148, "time record");
#if defined(_WIN32) && !defined(_WIN64)
static_assert(sizeof(ZepoDriverInfo) == 168, "driver information");
static_assert(sizeof(ZepoChannelInfo) == 52, "channel information");
static_assert(sizeof(ZepoBufferInfo) == 16, "buffer information");
#endif

// The driver object: the three COM slots, then 21 driver slots; the unnamed ones hold their
// places and are never called by the player.
class ZepoDriver {
 public:
  virtual long ZEPO_CALL QueryInterface(const void* id, void** object) = 0;
  virtual unsigned long ZEPO_CALL AddRef() = 0;
  virtual unsigned long ZEPO_CALL Release() = 0;
  virtual int32_t ZEPO_CALL init(void* systemReference) = 0;
  virtual void ZEPO_CALL getDriverName(char* name) = 0;
  virtual int32_t ZEPO_CALL getDriverVersion() = 0;
  virtual void ZEPO_CALL getErrorMessage(char* message) = 0;
  virtual ZepoResult ZEPO_CALL start() = 0;
  virtual ZepoResult ZEPO_CALL stop() = 0;
  virtual ZepoResult ZEPO_CALL getChannels(int32_t* inputs, int32_t* outputs) = 0;
  virtual ZepoResult ZEPO_CALL unused7(int32_t*, int32_t*) = 0;
  virtual ZepoResult ZEPO_CALL getBufferSize(int32_t* minimum, int32_t* maximum,
                                             int32_t* preferred, int32_t* granularity) = 0;
  virtual ZepoResult ZEPO_CALL unused9(double) = 0;
  virtual ZepoResult ZEPO_CALL getSampleRate(double* rate) = 0;
  virtual ZepoResult ZEPO_CALL setSampleRate(double rate) = 0;
  virtual ZepoResult ZEPO_CALL unused12(void*, int32_t*) = 0;
  virtual ZepoResult ZEPO_CALL unused13(int32_t) = 0;
  virtual ZepoResult ZEPO_CALL getSamplePosition(ZepoWide* position, ZepoWide* timeStamp) = 0;
  virtual ZepoResult ZEPO_CALL getChannelInfo(ZepoChannelInfo* info) = 0;
  virtual ZepoResult ZEPO_CALL createBuffers(ZepoBufferInfo* infos, int32_t count,
                                             int32_t blockSize, ZepoCallbacks* callbacks) = 0;
  virtual ZepoResult ZEPO_CALL disposeBuffers() = 0;
  virtual ZepoResult ZEPO_CALL controlPanel() = 0;
  virtual ZepoResult ZEPO_CALL unused19(int32_t, void*) = 0;
  virtual ZepoResult ZEPO_CALL outputReady() = 0;

 protected:
  ~ZepoDriver() = default;
};

// Sample type codes (channel information).
enum ZepoSampleType : int32_t {
  kZepoInt16MSB = 0,
  kZepoInt24MSB = 1,
  kZepoInt32MSB = 2,
  kZepoFloat32MSB = 3,
  kZepoInt32MSB16 = 8,
  kZepoInt32MSB18 = 9,
  kZepoInt32MSB20 = 10,
  kZepoInt32MSB24 = 11,
  kZepoInt16LSB = 16,
  kZepoInt24LSB = 17,
  kZepoInt32LSB = 18,
  kZepoFloat32LSB = 19,
  kZepoInt32LSB16 = 24,
  kZepoInt32LSB18 = 25,
  kZepoInt32LSB20 = 26,
  kZepoInt32LSB24 = 27,
};
