// What the system headers lack for the DirectX-instrument wrapper: GUID_TIME_REFERENCE,
// the wrapper's interfaces (IDxSynth, IDxChannelSettings, IDxOutputQueueHolder,
// IDxFilterAccess, IDxInstrument, IDxNameList), the host's interfaces (time base,
// meter, sample-time converter, output event queue, pin-change sink, offline
// indicator, the further interface, event collections, the sample extension) and the
// packed host records. Methods are declared in the order of their slots.
#pragma once

#include <windows.h>
#include <unknwn.h>
#include <strmif.h>

#include <cstddef>
#include <cstdint>

// Sets the binary contract between a sequencer host and the instrument filter: ids to query by,
// call tables, and event records read straight from host memory. The host drives IDxSynth and
// hands it event collections, whose records are stamped in ticks; the time base and the
// sample-time converter relate those ticks to milliseconds and sample frames. Events going the
// other way are packed as DxHostOutputEvent and added to the queue that was set through
// IDxOutputQueueHolder. There is no logic here, so a changed slot order, field size or id still
// compiles but breaks against a host built to the old layout.
class DxPluginFilter;
class DxPluginHost;

inline const GUID GUID_TIME_REFERENCE = {0x93ad712b, 0xdaa0, 0x4ffe, {0xbc, 0x81, 0xb0, 0xce, 0x50, 0x0f, 0xcd, 0xd9}};

// The wrapper's own ids.
inline const CLSID CLSID_DxInstrumentFilter = {0x3f2c9a51, 0x6b7e, 0x4d18, {0x9c, 0x3a, 0x51, 0x7e, 0x2b, 0x90, 0x4d, 0xa1}};
inline const CLSID CLSID_DxEditorPage = {0x3f2c9a52, 0x6b7e, 0x4d18, {0x9c, 0x3a, 0x51, 0x7e, 0x2b, 0x90, 0x4d, 0xa1}};
// The wrapper's own ids differ only in the last digit of their first group: 51, 52 and 53 here, 54
// for the event collection below. A further one must not reuse any of these.
inline const IID IID_IDxFilterAccess = {0x3f2c9a53, 0x6b7e, 0x4d18, {0x9c, 0x3a, 0x51, 0x7e, 0x2b, 0x90, 0x4d, 0xa1}};

// The interfaces carry no uuid attribute, so __uuidof cannot find these ids; each query has to
// name its constant and pair it with the right pointer type by hand.
inline const IID IID_IDxSynth = {0x5bbdf239, 0x3046, 0x4daa, {0x8a, 0xdd, 0x3b, 0x93, 0x73, 0x54, 0x5b, 0x74}};
inline const IID IID_IDxSynth2 = {0x6e88453f, 0x4a85, 0x4159, {0xb6, 0x58, 0x88, 0xc4, 0x3d, 0x28, 0x82, 0x87}};
inline const IID IID_IDxChannelSettings = {0x753b2366, 0x6cd2, 0x4e61, {0x99, 0x9b, 0x91, 0x28, 0xfc, 0xdb, 0x7b, 0xcd}};
inline const IID IID_IDxOutputQueueHolder = {0x49c2ee08, 0x7dca, 0x4df3, {0x9a, 0x41, 0x35, 0xcf, 0xdb, 0x44, 0xf1, 0x2e}};
inline const IID IID_IDxInstrument = {0x2ac171df, 0x81e3, 0x496c, {0xba, 0x7a, 0x92, 0xef, 0x10, 0xb4, 0x17, 0xd9}};
inline const IID IID_IDxNameList = {0x857f3281, 0x02a9, 0x11d2, {0xa8, 0xe0, 0x00, 0x00, 0xa0, 0x09, 0x0b, 0x97}};
inline const IID IID_IDxNameList2 = {0xbada6cf9, 0x77a5, 0x4f48, {0xb6, 0xfa, 0x66, 0x15, 0x4e, 0x4b, 0x16, 0x3b}};

// The host's ids.
inline const IID IID_IDxTimeBase = {0xff76f7c3, 0xf166, 0x11d1, {0xa8, 0xe0, 0x00, 0x00, 0xa0, 0x09, 0x0d, 0xaf}};
inline const IID IID_IDxMeter = {0xff76f7c4, 0xf166, 0x11d1, {0xa8, 0xe0, 0x00, 0x00, 0xa0, 0x09, 0x0d, 0xaf}};
inline const IID IID_IDxSampleTimeConverter = {0xff94aba0, 0x4df9, 0x4120, {0x94, 0x7d, 0x5e, 0x30, 0x3e, 0x49, 0xb8, 0x1f}};
inline const IID IID_IDxOutputEventQueue = {0xfa1b1a27, 0x8b1e, 0x4c4c, {0x9e, 0xae, 0xf8, 0xc6, 0x0e, 0x05, 0x38, 0x1d}};
inline const IID IID_IDxPinChangeSink = {0x439e1ef6, 0x2cba, 0x48f8, {0xa8, 0x57, 0x51, 0xc5, 0x72, 0x4a, 0x4f, 0x6c}};
inline const IID IID_IDxOfflineIndicator = {0x838c6961, 0x0c50, 0x11d2, {0xa8, 0xe0, 0x00, 0x00, 0xa0, 0x09, 0x0d, 0xaf}};
inline const IID IID_IDxHostFurther = {0xb1b5dbd1, 0x6e24, 0x4522, {0xbe, 0xb3, 0xae, 0x01, 0x6d, 0x1d, 0x31, 0xdf}};
inline const IID IID_IDxSampleExtension = {0x447da113, 0x4ac8, 0x4833, {0x84, 0x9a, 0x2b, 0xa2, 0x85, 0xe1, 0xe5, 0x2b}};
// Event collections are the host's; their id is ours to choose.
inline const IID IID_IDxEventCollection = {0x3f2c9a54, 0x6b7e, 0x4d18, {0x9c, 0x3a, 0x51, 0x7e, 0x2b, 0x90, 0x4d, 0xa1}};

#pragma pack(push, 1)
// A sequenced event; the bytes after the kind depend on it (see DxHostEventKind).
struct DxHostSequencedEvent {
  // Packed offsets: ticks 0, unused 4, channel 5, kind 6, data 10, duration 13, 17 bytes in all.
  // Natural alignment would move kind to 8 and grow the record to 20.
  int32_t ticks;
  uint8_t unused;
  uint8_t channel;
  int32_t kind;
  // Channel pressure has its value in the second byte, not the first. A bend spans the first two
  // bytes, low byte first: 0x00, 0xE0 reads as 0xE000, which is -8192 as an int16.
  uint8_t data[3];   // note: key, velocity, -; pressure: key, value; controller: number, value;
                     // program: program; channel pressure: -, value; bend: int16; short: message
  int32_t duration;  // notes only, in ticks
};
// There is no kind field, so a record cannot tell by itself that it is live; the message starts
// right after the ticks, at offset 4.
struct DxHostLiveEvent {
  int32_t ticks;
  uint8_t message[3];
};
struct DxHostOutputEvent {
  int32_t ticks;
  uint8_t zero1;
  uint8_t zero2;
  // The value equals dxhost::Short, the kind whose payload is a raw message; kind and message sit
  // at the same offsets, 6 and 10, as kind and data in the sequenced record.
  int32_t kind;  // 16
  uint8_t message[3];
};
// Packing matters at the end of this one: 4 + 4 + 1 + 1 gives 10 bytes, where default alignment
// would pad it to 12.
struct DxChannelSettingChange {
  int32_t field;  // 0 .. 5
  int32_t source;
  uint8_t value;
  uint8_t mask;
};
#pragma pack(pop)

// Outside the packed block on purpose of layout: reserved fills bytes 4 to 7, so value lands on
// its natural 8-byte boundary.
struct DxSampleTime {
  int32_t format;  // 2 sample frames, 3 ticks
  int32_t reserved;
  int64_t value;
};

static_assert(sizeof(DxHostSequencedEvent) == 17 && offsetof(DxHostSequencedEvent, kind) == 6 &&
                  offsetof(DxHostSequencedEvent, duration) == 13,
              "sequenced event layout");
static_assert(sizeof(DxHostLiveEvent) == 7, "live event layout");
static_assert(sizeof(DxHostOutputEvent) == 13 && offsetof(DxHostOutputEvent, message) == 10, "output event layout");
static_assert(sizeof(DxChannelSettingChange) == 10, "channel setting layout");
static_assert(sizeof(DxSampleTime) == 16 && offsetof(DxSampleTime, value) == 8, "sample time layout");

namespace dxhost {
// The values are not contiguous: 6 to 15 are unassigned here, so a table indexed by kind needs a
// bounds check.
enum EventKind : int32_t { Note = 0, KeyPressure = 1, Controller = 2, Program = 3, ChannelPressure = 4, PitchBend = 5, Short = 16 };
enum TimeFormat : int32_t { Frames = 2, Ticks = 3 };
enum PinChangePhase : int32_t { Before = 1, After = 2 };
}  // namespace dxhost

// Cast a record only to the type that fits the call: taking a 7-byte live record for a 17-byte
// sequenced one reads past its end.
struct IDxEventCollection : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE getCount(LONG* count) = 0;
  // The record stays the host's; sequenced or live by the call it came with.
  virtual HRESULT STDMETHODCALLTYPE getEvent(LONG index, const void** record) = 0;
};

struct IDxNameList : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE getTitle(char* text, LONG size) = 0;
  virtual HRESULT STDMETHODCALLTYPE getLimit(LONG* limit) = 0;
  virtual HRESULT STDMETHODCALLTYPE getName(LONG number, char* text, LONG size) = 0;
  virtual HRESULT STDMETHODCALLTYPE getCount(LONG* count) = 0;
  // The iteration state is the caller's own pointer variable, passed by address to both getFirst
  // and getNext.
  virtual HRESULT STDMETHODCALLTYPE getFirst(void** position) = 0;
  virtual HRESULT STDMETHODCALLTYPE getNext(void** position, LONG* number, char* text, LONG size) = 0;
  virtual HRESULT STDMETHODCALLTYPE getNameIfAny(LONG number, char* text, LONG size) = 0;
};

struct IDxInstrument : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE getName(char* text, LONG size) = 0;
  // By the COM convention for task memory, the caller frees the array with CoTaskMemFree.
  virtual HRESULT STDMETHODCALLTYPE getBankNumbers(LONG** banks, LONG* count) = 0;  // task-allocated array
  virtual HRESULT STDMETHODCALLTYPE isDrum(LONG bank, LONG patch) = 0;
  virtual HRESULT STDMETHODCALLTYPE hasNoteNames(LONG bank, LONG patch) = 0;
  virtual HRESULT STDMETHODCALLTYPE getPatchNames(LONG bank, IDxNameList** list) = 0;
  virtual HRESULT STDMETHODCALLTYPE getNoteNames(LONG bank, LONG patch, IDxNameList** list) = 0;
  virtual HRESULT STDMETHODCALLTYPE getControllerNames(IDxNameList** list) = 0;
  virtual HRESULT STDMETHODCALLTYPE getRpnNames(IDxNameList** list) = 0;
  virtual HRESULT STDMETHODCALLTYPE getNrpnNames(IDxNameList** list) = 0;
};

// The eight name methods repeat those of IDxInstrument but sit in other slots: counting IUnknown's
// three from 0, getBankNumbers is slot 10 here and slot 4 there. A pointer to one interface can't
// stand in for the other.
struct IDxSynth : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE connect(IUnknown* hostContext) = 0;
  virtual HRESULT STDMETHODCALLTYPE disconnect() = 0;
  virtual HRESULT STDMETHODCALLTYPE start(LONG ticks) = 0;
  virtual HRESULT STDMETHODCALLTYPE loop(LONG restartTicks, LONG endTicks) = 0;
  virtual HRESULT STDMETHODCALLTYPE stop(LONG ticks) = 0;
  virtual HRESULT STDMETHODCALLTYPE receiveMidi(LONG first, LONG second, LONG source, IDxEventCollection* events) = 0;
  virtual HRESULT STDMETHODCALLTYPE receiveInput(void* sender, IDxEventCollection* events) = 0;
  virtual HRESULT STDMETHODCALLTYPE getBankNumbers(LONG** banks, LONG* count) = 0;
  virtual HRESULT STDMETHODCALLTYPE isDrum(LONG bank, LONG patch) = 0;
  virtual HRESULT STDMETHODCALLTYPE hasNoteNames(LONG bank, LONG patch) = 0;
  virtual HRESULT STDMETHODCALLTYPE getPatchNames(LONG bank, IDxNameList** list) = 0;
  virtual HRESULT STDMETHODCALLTYPE getNoteNames(LONG bank, LONG patch, IDxNameList** list) = 0;
  virtual HRESULT STDMETHODCALLTYPE getControllerNames(IDxNameList** list) = 0;
  virtual HRESULT STDMETHODCALLTYPE getRpnNames(IDxNameList** list) = 0;
  virtual HRESULT STDMETHODCALLTYPE getNrpnNames(IDxNameList** list) = 0;
  virtual HRESULT STDMETHODCALLTYPE getChannel(LONG index, IDxInstrument** channel) = 0;
};

struct IDxChannelSettings : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE set(const DxChannelSettingChange* change) = 0;
};

// Declared ahead because the holder and the queue name each other in their methods.
struct IDxOutputEventQueue;

struct IDxOutputQueueHolder : public IUnknown {
  // A class that also implements IDxChannelSettings gets two methods called set, told apart only
  // by parameter type; a bare null argument would be ambiguous.
  virtual HRESULT STDMETHODCALLTYPE set(IDxOutputEventQueue* queue) = 0;
  virtual HRESULT STDMETHODCALLTYPE get(IDxOutputEventQueue** queue) = 0;
};

// Hands out plain C++ class pointers, not COM interfaces, so the caller must share the process and
// the same class definitions.
struct IDxFilterAccess : public IUnknown {
  virtual DxPluginFilter* STDMETHODCALLTYPE getFilter() = 0;
  virtual DxPluginHost* STDMETHODCALLTYPE getHost() = 0;
};

struct IDxTimeBase : public IUnknown {
  // Whole milliseconds are coarse: at 48000 frames a second, one spans 48 frames.
  virtual HRESULT STDMETHODCALLTYPE ticksToMs(LONG ticks, LONG* ms) = 0;
  virtual HRESULT STDMETHODCALLTYPE msToTicks(LONG ms, LONG* ticks) = 0;
  virtual HRESULT STDMETHODCALLTYPE ticksPerQuarter(LONG* ticks) = 0;
  virtual HRESULT STDMETHODCALLTYPE tempoIndexAt(LONG ticks, LONG* index) = 0;
  virtual HRESULT STDMETHODCALLTYPE tempoCount(LONG* count) = 0;
  // 0 on success; tempo in hundredths of beats per minute.
  virtual HRESULT STDMETHODCALLTYPE tempoEntry(LONG index, LONG* startTicks, LONG* tempo) = 0;
};

struct IDxMeter : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE meterCount(LONG* count) = 0;
  virtual HRESULT STDMETHODCALLTYPE barAt(LONG ticks, LONG* bar) = 0;
  virtual HRESULT STDMETHODCALLTYPE meterIndexAt(LONG ticks, LONG* index) = 0;
  virtual HRESULT STDMETHODCALLTYPE ticksPerBar(LONG index, LONG* ticks) = 0;
  // 0 on success; the denominator as a power of two.
  virtual HRESULT STDMETHODCALLTYPE meterEntry(LONG index, LONG* startTicks, LONG* numerator, LONG* denominatorPower) = 0;
};

struct IDxSampleTimeConverter : public IUnknown {
  // The time is both input and output: format says what value holds on entry, and the answer
  // replaces it, so keep a copy if the source value is still needed.
  virtual HRESULT STDMETHODCALLTYPE convert(DxSampleTime* time, LONG targetFormat) = 0;
};

struct IDxOutputEventQueue : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE addEvent(IDxOutputQueueHolder* sender, const DxHostOutputEvent* event) = 0;
};

struct IDxPinChangeSink : public IUnknown {
  // The phase takes a dxhost::PinChangePhase value, so one change of pins is framed by two calls,
  // Before (1) and After (2).
  virtual HRESULT STDMETHODCALLTYPE notify(LONG phase, IBaseFilter* filter, LONG outputPins) = 0;
};

// A host's media sample may carry this: the first method tells whether the sample is
// in its first use, the second marks it.
struct IDxSampleExtension : public IUnknown {
  // The LONG is an answer, not a result code: SUCCEEDED would accept 0 and 1 alike.
  virtual LONG STDMETHODCALLTYPE isFirstUse() = 0;
  virtual HRESULT STDMETHODCALLTYPE setUsed(LONG used) = 0;
};
