// The Kzo plug-in contract as both sides see it: records, entry points, dispatcher
// opcodes, host requests and flags. Shared by the plug-in, the DirectX-instrument
// wrapper, the standalone player and the test host; plain C++, no system headers.
//
// Records: KzoEffectRecord, KzoTimeInfo, KzoMidiEvent, KzoEventList (+ KzoEventListN),
// KzoPinInfo, KzoEditorRect, KzoKeyPress.
//
// The i686 build keeps the contract's 32-bit layout byte for byte; x86-64 keeps the
// same fields in the same order with pointers and pointer-sized integers widened.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(_WIN32) && !defined(_WIN64)
#define KZO_CALL __cdecl  // caller removes the arguments
#else
#define KZO_CALL
#endif

struct KzoEffectRecord;

using KzoDispatchEntry = intptr_t(KZO_CALL*)(KzoEffectRecord* record, int32_t opcode, int32_t index,
                                             intptr_t value, void* ptr, float opt);
using KzoProcessEntry = void(KZO_CALL*)(KzoEffectRecord* record, float** inputs, float** outputs,
                                        int32_t frames);
using KzoProcessDoubleEntry = void(KZO_CALL*)(KzoEffectRecord* record, double** inputs,
                                              double** outputs, int32_t frames);
using KzoSetParameterEntry = void(KZO_CALL*)(KzoEffectRecord* record, int32_t index, float value);
using KzoGetParameterEntry = float(KZO_CALL*)(KzoEffectRecord* record, int32_t index);

// The host's callback. The record is null only on the entry's very first call.
using KzoHostCallback = intptr_t(KZO_CALL*)(KzoEffectRecord* record, int32_t opcode, int32_t index,
                                            intptr_t value, void* ptr, float opt);

// The library's entry, exported as "KzoPluginMain" and as "main".
using KzoPluginMainEntry = KzoEffectRecord*(KZO_CALL*)(KzoHostCallback host);

namespace kzo {

// A four-character constant: the first character is the most significant byte.
constexpr int32_t fourCC(const char (&s)[5]) {
  return static_cast<int32_t>((static_cast<uint32_t>(static_cast<unsigned char>(s[0])) << 24) |
                              (static_cast<uint32_t>(static_cast<unsigned char>(s[1])) << 16) |
                              (static_cast<uint32_t>(static_cast<unsigned char>(s[2])) << 8) |
                              static_cast<uint32_t>(static_cast<unsigned char>(s[3])));
}

constexpr int32_t kMagic = fourCC("KzoP");
constexpr int32_t kNoEffectId = fourCC("NoEf");
constexpr int32_t kIdentifyAnswer = fourCC("NvEf");
constexpr int32_t kStandardVersion = 2400;
// Host request 23's answers: the level of the thread that asks.
constexpr intptr_t kProcessLevelUnknown = 0;    // the host does not say
constexpr intptr_t kProcessLevelUser = 1;       // its user-interface thread
constexpr intptr_t kProcessLevelRealTime = 2;   // its audio thread
constexpr intptr_t kProcessLevelPrefetch = 3;   // a thread that reads ahead
constexpr intptr_t kProcessLevelOffline = 4;    // rendering offline

// Every text buffer that crosses the contract holds at least this many bytes,
// terminating NUL included; no side writes more than that into the other's buffer.
constexpr size_t kProgramNameSize = 80;   // opcodes 4, 5, 29
constexpr size_t kParamTextSize = 64;     // opcodes 6, 7, 8
constexpr size_t kNameTextSize = 64;      // opcodes 45, 47, 48; host requests 32, 33
constexpr size_t kPinLabelSize = 64;      // KzoPinInfo::label
constexpr size_t kPathSize = 260;         // host request 48

// Capability bits of KzoEffectRecord::capabilityFlags.
namespace flag {
constexpr int32_t HasEditor = 0x1;
constexpr int32_t Display2 = 0x2;
constexpr int32_t Display4 = 0x4;
constexpr int32_t Reserved8 = 0x8;
constexpr int32_t Replacing = 0x10;
constexpr int32_t ProgramChunks = 0x20;
constexpr int32_t Instrument = 0x100;
constexpr int32_t Reserved200 = 0x200;
constexpr int32_t Reserved400 = 0x400;
constexpr int32_t Reserved800 = 0x800;
constexpr int32_t DoubleReplacing = 0x1000;
}  // namespace flag

// Dispatcher opcodes (host to plug-in).
namespace op {
enum : int32_t {
  Open = 0,
  Close = 1,
  SetProgram = 2,
  GetProgram = 3,
  SetProgramName = 4,
  GetProgramName = 5,
  GetParamUnit = 6,
  GetParamText = 7,
  GetParamTitle = 8,
  GetLevel = 9,
  SetSampleRate = 10,
  SetBlockSize = 11,
  Switch = 12,
  EditorGetRect = 13,
  EditorOpen = 14,
  EditorClose = 15,
  Reserved16 = 16,
  Reserved17 = 17,
  Reserved18 = 18,
  EditorIdle = 19,
  Reserved20 = 20,
  Reserved21 = 21,
  Identify = 22,
  GetChunk = 23,
  SetChunk = 24,
  ProcessEvents = 25,
  CanBeAutomated = 26,
  ParseParamText = 27,
  Reserved28 = 28,
  GetProgramNameAt = 29,
  CopyProgram = 30,
  Reserved31 = 31,
  Reserved32 = 32,
  GetInputPinInfo = 33,
  GetOutputPinInfo = 34,
  GetCategory = 35,
  Reserved36 = 36,
  Reserved37 = 37,
  Reserved38 = 38,
  Reserved39 = 39,
  Reserved40 = 40,
  Reserved41 = 41,
  Reserved42 = 42,
  SetBlockSizeAndRate = 43,
  Reserved44 = 44,
  GetPluginName = 45,
  Reserved46 = 46,
  GetMakerText = 47,
  GetProductText = 48,
  GetVersion = 49,
  VendorRequest = 50,
  CanDo = 51,
  Reserved52 = 52,
  Reserved53 = 53,  // the host's idle turn once the plug-in asked for it
  Reserved54 = 54,
  Reserved55 = 55,
  GetParamDetails = 56,
  Reserved57 = 57,
  GetStandardVersion = 58,
  EditorKeyDown = 59,
  EditorKeyUp = 60,
  SetKnobStyle = 61,
  Reserved62 = 62,
  Reserved63 = 63,
  Reserved64 = 64,
  Reserved65 = 65,
  Reserved66 = 66,
  Reserved67 = 67,
  Reserved68 = 68,
  ClearArrangements = 69,
  Reserved70 = 70,
  Reserved71 = 71,
  Reserved72 = 72,
  EchoValue = 73,
  Reserved74 = 74,
  Reserved75 = 75,
  Reserved76 = 76,
  Reserved77 = 77,
  Reserved78 = 78,
  Reserved79 = 79,
  Last = 79
};
}  // namespace op

// Host requests (plug-in to host, through KzoHostCallback).
namespace host {
enum : int32_t {
  Automate = 0,       // index; opt: value
  Version = 1,
  CurrentId = 2,
  Idle = 3,
  PinConnected = 4,   // index; value: 0 input, 1 output; 0 means connected
  WantEvents = 6,     // value: filter (1)
  GetTime = 7,        // value: request mask; answers a KzoTimeInfo pointer
  SendEvents = 8,     // ptr: KzoEventList
  Request10 = 10,
  Request11 = 11,
  Request12 = 12,
  Request13 = 13,
  NeedIdle = 14,
  SizeWindow = 15,    // index: width; value: height
  GetSampleRate = 16,
  GetBlockSize = 17,
  Request18 = 18,
  Request19 = 19,
  Request20 = 20,
  Request21 = 21,
  Request22 = 22,
  ProcessLevel = 23,  // answers kProcessLevelOffline while the host renders offline
  Request24 = 24,
  Request25 = 25,
  Request26 = 26,
  Request27 = 27,
  Request28 = 28,
  Request29 = 29,
  Request30 = 30,
  Request31 = 31,
  VendorText = 32,    // ptr: buffer of kNameTextSize
  ProductText = 33,   // ptr: buffer of kNameTextSize
  VendorVersion = 34,
  VendorRequest = 35,
  CanDo = 37,         // ptr: capability text
  Request38 = 38,
  OpenWindow = 39,
  CloseWindow = 40,
  Folder = 41,        // answers a text pointer
  UpdateDisplay = 42,
  BeginEdit = 43,     // index
  EndEdit = 44,       // index
  OpenFileDialog = 45,
  CloseFileDialog = 46,
  FilePath = 48,      // ptr: buffer of kPathSize
  Request49 = 49
};
}  // namespace host

// Validity bits of KzoTimeInfo::validFlags.
namespace time {
constexpr int32_t Playing = 0x2;
constexpr int32_t SystemTimeValid = 0x100;
constexpr int32_t QuarterValid = 0x200;
constexpr int32_t TempoValid = 0x400;
constexpr int32_t BarValid = 0x800;
constexpr int32_t MeterValid = 0x2000;
// Set by a host that has no transport (the standalone player): the playing bit never comes.
constexpr int32_t NoTransport = 0x10000;
// Set by the DirectX-instrument wrapper of this library: the quarter position is the host's
// own to the frame, at any tempo (its tempo map walked, not a report with jitter).
constexpr int32_t PositionExact = 0x20000;
constexpr int32_t RequestMask = 0x2E01;  // what the plug-in asks for
}  // namespace time

// KzoPinInfo::flags
namespace pin {
constexpr int32_t Active = 1;
constexpr int32_t Stereo = 2;
constexpr int32_t ArrangementGiven = 4;
}  // namespace pin

constexpr int32_t kMidiEventKind = 1;
constexpr int32_t kMidiEventSize = 24;

}  // namespace kzo

// One per plug-in instance; the host writes only hostData.
struct KzoEffectRecord {
  int32_t signature;  // 'KzoP'
  KzoDispatchEntry dispatchEntry;
  KzoProcessEntry processAddEntry;
  KzoSetParameterEntry setParameterEntry;
  KzoGetParameterEntry getParameterEntry;
  int32_t programCount;
  int32_t parameterCount;
  int32_t inputCount;
  int32_t outputCount;  // mono channels
  int32_t capabilityFlags;
  int32_t reserved1[2];
  int32_t latencyFrames;
  int32_t reservedValueA;
  int32_t reservedValueB;
  float speedRatio;
  void* pluginObject;  // the KzoEffectBase
  void* hostData;
  int32_t pluginId;
  int32_t pluginVersion;
  KzoProcessEntry processEntry;  // replacing
  KzoProcessDoubleEntry processDoubleEntry;
  char reserved2[56];
};

// The host's transport; the plug-in only reads it.
struct KzoTimeInfo {
  double framePosition;
  double frameRate;
  double systemTimeNs;
  double quarterPosition;
  double tempoBpm;
  double barStartQuarters;
  char reserved1[16];
  int32_t meterNumerator;
  int32_t meterDenominator;
  char reserved2[12];
  int32_t validFlags;
};

// MIDI program, category and key names of a channel, as the plug-in fills them.
struct KzoMidiProgramName {
  int32_t programIndex;
  char name[kzo::kNameTextSize];
  int8_t midiProgram;
  int8_t bankMsb;  // -1: none
  int8_t bankLsb;  // -1: none
  int8_t reserved;
  int32_t parentCategory;
  int32_t flags;
};
struct KzoMidiProgramCategory {
  int32_t categoryIndex;
  char name[kzo::kNameTextSize];
  int32_t parentCategory;
  int32_t flags;
};
struct KzoMidiKeyName {
  int32_t programIndex;
  int32_t keyNumber;
  char name[kzo::kNameTextSize];
};

struct KzoMidiEvent {
  int32_t eventKind;  // 1: MIDI; other kinds are skipped
  int32_t eventSize;  // 24
  int32_t frameOffset;
  int32_t eventFlags;
  int32_t noteFrames;
  int32_t noteStartFrames;
  unsigned char midiBytes[4];  // status, data 1, data 2, 0
  int32_t reserved;
};

// Owned by the sender, valid for the call that carries it. Declared with room for
// two events; senders allocate room for eventCount (see KzoEventListN).
struct KzoEventList {
  int32_t eventCount;
  intptr_t reserved;
  KzoMidiEvent* events[2];
};

// A list with room for N events, laid out like KzoEventList.
template <int N>
struct KzoEventListN {
  int32_t eventCount = 0;
  intptr_t reserved = 0;
  KzoMidiEvent* events[N] = {};
  KzoEventList* list() { return reinterpret_cast<KzoEventList*>(this); }
};

struct KzoPinInfo {
  char label[kzo::kPinLabelSize];
  int32_t flags;
  int32_t arrangementType;  // read only when flags has pin::ArrangementGiven
  char reserved[56];
};

struct KzoEditorRect {
  int16_t top;
  int16_t left;
  int16_t bottom;
  int16_t right;
};

struct KzoKeyPress {
  int32_t character;
  unsigned char virtualKey;
  unsigned char modifiers;
};

static_assert(sizeof(KzoTimeInfo) == 88 && offsetof(KzoTimeInfo, meterNumerator) == 64 &&
                  offsetof(KzoTimeInfo, validFlags) == 84,
              "KzoTimeInfo layout");
static_assert(sizeof(KzoMidiEvent) == 32 && offsetof(KzoMidiEvent, midiBytes) == 24,
              "KzoMidiEvent layout");
static_assert(sizeof(KzoPinInfo) == 128 && offsetof(KzoPinInfo, flags) == 64 &&
                  offsetof(KzoPinInfo, arrangementType) == 68,
              "KzoPinInfo layout");
static_assert(sizeof(KzoEditorRect) == 8 && offsetof(KzoEditorRect, right) == 6, "KzoEditorRect layout");
static_assert(offsetof(KzoKeyPress, virtualKey) == 4 && offsetof(KzoKeyPress, modifiers) == 5,
              "KzoKeyPress layout");
static_assert(offsetof(KzoEventList, events) == offsetof(KzoEventListN<8>, events),
              "event lists share one layout");

#if defined(_WIN32) && !defined(_WIN64)
static_assert(sizeof(void*) == 4, "i686 contract layout");
static_assert(sizeof(KzoEffectRecord) == 144, "KzoEffectRecord is 144 bytes");
static_assert(offsetof(KzoEffectRecord, dispatchEntry) == 4 &&
                  offsetof(KzoEffectRecord, processAddEntry) == 8 &&
                  offsetof(KzoEffectRecord, setParameterEntry) == 12 &&
                  offsetof(KzoEffectRecord, getParameterEntry) == 16 &&
                  offsetof(KzoEffectRecord, programCount) == 20 &&
                  offsetof(KzoEffectRecord, parameterCount) == 24 &&
                  offsetof(KzoEffectRecord, inputCount) == 28 &&
                  offsetof(KzoEffectRecord, outputCount) == 32 &&
                  offsetof(KzoEffectRecord, capabilityFlags) == 36 &&
                  offsetof(KzoEffectRecord, reserved1) == 40 &&
                  offsetof(KzoEffectRecord, latencyFrames) == 48 &&
                  offsetof(KzoEffectRecord, reservedValueA) == 52 &&
                  offsetof(KzoEffectRecord, reservedValueB) == 56 &&
                  offsetof(KzoEffectRecord, speedRatio) == 60 &&
                  offsetof(KzoEffectRecord, pluginObject) == 64 &&
                  offsetof(KzoEffectRecord, hostData) == 68 &&
                  offsetof(KzoEffectRecord, pluginId) == 72 &&
                  offsetof(KzoEffectRecord, pluginVersion) == 76 &&
                  offsetof(KzoEffectRecord, processEntry) == 80 &&
                  offsetof(KzoEffectRecord, processDoubleEntry) == 84 &&
                  offsetof(KzoEffectRecord, reserved2) == 88,
              "KzoEffectRecord offsets");
static_assert(sizeof(KzoEventList) == 16 && offsetof(KzoEventList, events) == 8, "KzoEventList layout");
#else
static_assert(sizeof(KzoEffectRecord) == 184 && offsetof(KzoEffectRecord, pluginObject) == 88 &&
                  offsetof(KzoEffectRecord, processEntry) == 112,
              "KzoEffectRecord x86-64 layout");
static_assert(offsetof(KzoEventList, events) == 16, "KzoEventList layout");
#endif
