// ReWire record layouts, shared by the player and the stand-in library and mixer (tools/):
// four-character codes, the block header, event and message records, the library's answers
// and its 15 entry points. The layouts are little-endian 32-bit fields, alike in 32 and 64 bits.
#pragma once

#include <cstddef>
#include <cstdint>

namespace rwstandin {

// A four-character code: the first character in the most significant byte.
constexpr int32_t fourCC(char a, char b, char c, char d) {
  return static_cast<int32_t>((static_cast<uint32_t>(static_cast<uint8_t>(a)) << 24) |
                              (static_cast<uint32_t>(static_cast<uint8_t>(b)) << 16) |
                              (static_cast<uint32_t>(static_cast<uint8_t>(c)) << 8) |
                              static_cast<uint32_t>(static_cast<uint8_t>(d)));
}

constexpr int32_t kMagic = fourCC('R', 'M', 's', 'g');
constexpr int32_t kRequestInfo = fourCC('r', 'I', 'n', 'f');  // player to device, 12 bytes
constexpr int32_t kAudioInfo = fourCC('A', 'I', 'n', 'f');    // device to player, 20 bytes
constexpr int32_t kPlayerReady = fourCC('p', 'R', 'd', 'y');  // player to device, 12 bytes
constexpr int32_t kQuit = fourCC('q', 'u', 'i', 't');         // device to player, any size
constexpr int32_t kPlayerKill = fourCC('p', 'K', 'i', 'l');   // player to device, 12 bytes

// Suffixes of the named objects after the IPC name (the header mapping is the name itself).
constexpr const char* kStartSignalSuffix = "StartSignal";
constexpr const char* kStopSignalSuffix = "StopSignal";
constexpr const char* kAudioBufferSuffix = "AudioBuffer";
constexpr const char* kEventBufferSuffix = "EventBuffer";

// The file the player loads (program folder, then the search path).
constexpr const char* kLibraryFile = "ReWire.dll";
// Version the player passes to RWPOpenImp.
constexpr int32_t kOpenVersion = 1000000;
constexpr int32_t kMaxChannels = 256;

// Answers of the library.
constexpr int32_t kOk = 1;
constexpr int32_t kNothing = 0;                 // read: no whole message waiting
constexpr int32_t kAlreadyRegistered = 105;
constexpr int32_t kNotConnected = 110;
constexpr int32_t kConnected = 111;
constexpr int32_t kConnectionGone = 112;
constexpr int32_t kMessageDropped = 113;        // read: next message larger than the buffer, dropped
constexpr int32_t kFailed = 114;                // any other failure

// Largest message the com channel carries; a larger frame breaks the connection.
constexpr int32_t kMaxMessageBytes = 4096;

// Block header in the header mapping.
struct BlockHeader {
  int32_t magic;         // 0: kMagic, set by the mixer
  int32_t sequence;      // 4: block number, set by the mixer
  int32_t reserved8;     // 8
  int32_t channelCount;  // 12: channels in the audio buffer
  int32_t blockSize;     // 16: frames between channels in the audio buffer
  int32_t reserved20;    // 20
  uint32_t taken[8];     // 24: channels the mixer takes (bit n: word n / 32, bit n % 32)
  uint32_t written[8];   // 56: channels the player wrote
  int32_t eventCount;    // 88: records in the event buffer
  int32_t songPosition;  // 92: ticks, 15360 a quarter note
  int32_t frames;        // 96: frames to process in this block
  int32_t playing;       // 100: nonzero while the transport plays
  uint32_t tempo;        // 104: thousandths of a beat per minute
  int32_t numerator;     // 108
  int32_t denominator;   // 112
};
static_assert(offsetof(BlockHeader, magic) == 0, "header layout");
static_assert(offsetof(BlockHeader, sequence) == 4, "header layout");
static_assert(offsetof(BlockHeader, channelCount) == 12, "header layout");
static_assert(offsetof(BlockHeader, blockSize) == 16, "header layout");
static_assert(offsetof(BlockHeader, taken) == 24, "header layout");
static_assert(offsetof(BlockHeader, written) == 56, "header layout");
static_assert(offsetof(BlockHeader, eventCount) == 88, "header layout");
static_assert(offsetof(BlockHeader, songPosition) == 92, "header layout");
static_assert(offsetof(BlockHeader, frames) == 96, "header layout");
static_assert(offsetof(BlockHeader, playing) == 100, "header layout");
static_assert(offsetof(BlockHeader, tempo) == 104, "header layout");
static_assert(offsetof(BlockHeader, numerator) == 108, "header layout");
static_assert(offsetof(BlockHeader, denominator) == 112, "header layout");
static_assert(sizeof(BlockHeader) == 116, "header layout");

constexpr int32_t kTicksPerQuarter = 15360;

// Event record in the event buffer.
struct EventRecord {
  int32_t frameOffset;  // 0
  uint8_t reserved4[2];
  uint8_t channel;      // 6: low 4 bits used
  uint8_t reserved7;
  uint8_t status;       // 8
  uint8_t reserved9;
  uint8_t data1;        // 10
  uint8_t reserved11;
  uint8_t data2;        // 12
  uint8_t reserved13[3];
};
static_assert(offsetof(EventRecord, channel) == 6, "event layout");
static_assert(offsetof(EventRecord, status) == 8, "event layout");
static_assert(offsetof(EventRecord, data1) == 10, "event layout");
static_assert(offsetof(EventRecord, data2) == 12, "event layout");
static_assert(offsetof(EventRecord, frameOffset) == 0, "event layout");
static_assert(sizeof(EventRecord) == 16, "event layout");

// Message record on the com channel; the body follows the 12 bytes.
struct MessageHeader {
  int32_t magic;  // kMagic
  int32_t code;
  int32_t size;   // whole record, header included
};
static_assert(offsetof(MessageHeader, code) == 4, "message layout");
static_assert(offsetof(MessageHeader, size) == 8, "message layout");
static_assert(sizeof(MessageHeader) == 12, "message layout");

struct AudioInfoMessage {
  MessageHeader header;  // code kAudioInfo, size 20
  int32_t blockSize;
  float sampleRate;
};
static_assert(offsetof(AudioInfoMessage, blockSize) == 12, "message layout");
static_assert(offsetof(AudioInfoMessage, sampleRate) == 16, "message layout");
static_assert(sizeof(AudioInfoMessage) == 20, "message layout");

// Bit n of a set of 32-bit words (bit n mod 32 of word n / 32). The header's sets hold 256
// bits: indexes below 0 or from 256 on are ignored (false).
constexpr int32_t kBitSetBits = 256;
inline void setBit(volatile uint32_t* words, int32_t n) {
  if (!words || n < 0 || n >= kBitSetBits) return;
  words[n / 32] = words[n / 32] | (1u << (n % 32));
}
inline bool testBit(const volatile uint32_t* words, int32_t n) {
  if (!words || n < 0 || n >= kBitSetBits) return false;
  return ((words[n / 32] >> (n % 32)) & 1u) != 0;
}

}  // namespace rwstandin

// The library's entry points, found by name with GetProcAddress. Handles are the library's
// numbers of com connections; channel 0 carries every message.
extern "C" {
// 1 when opened (version kOpenVersion).
typedef int32_t(__cdecl* RWPOpenImpFn)(int32_t version);
typedef void(__cdecl* RWPCloseImpFn)(void);
// 1 when the library may be closed.
typedef int32_t(__cdecl* RWPIsCloseOKImpFn)(void);
// 1 = answered, with *running nonzero while a mixer program runs.
typedef int32_t(__cdecl* RWIsReWireMixerAppRunningImpFn)(int32_t* running);
// 1 = connected to the device of that signature, with its handle.
typedef int32_t(__cdecl* RWPComConnectImpFn)(const char* signature, int32_t* handle);
// kConnected, kConnectionGone, or kNotConnected for an unknown handle.
typedef int32_t(__cdecl* RWPComCheckConnectionImpFn)(int32_t handle);
typedef int32_t(__cdecl* RWPComDisconnectImpFn)(int32_t handle);
// kOk when sent; size at most kMaxMessageBytes.
typedef int32_t(__cdecl* RWPComSendImpFn)(int32_t handle, int32_t channel, int32_t size, const void* data);
// kOk with one whole message in buffer and its size in *received; kNothing when none waits;
// kMessageDropped when it did not fit; kNotConnected.
typedef int32_t(__cdecl* RWPComReadImpFn)(int32_t handle, int32_t channel, int32_t capacity, void* buffer,
                                          int32_t* received);
// kOk with the size of the next whole message in *bytes (0: none).
typedef int32_t(__cdecl* RWPComBytesAvailableImpFn)(int32_t handle, int32_t channel, int32_t* bytes);
// kOk when registered now, kAlreadyRegistered, kFailed when the file is missing.
typedef int32_t(__cdecl* RWPRegisterDeviceImpFn)(const char* dllPath);
typedef int32_t(__cdecl* RWPLoadDeviceImpFn)(const char* name);
typedef int32_t(__cdecl* RWPUnloadDeviceImpFn)(const char* name);
typedef int32_t(__cdecl* RWPComDoesMessageFitImpFn)(int32_t handle, int32_t channel, int32_t size, int32_t* fits);
typedef int32_t(__cdecl* RWPUnregisterDeviceImpFn)(const char* dllPath);

}
