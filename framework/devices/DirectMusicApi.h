// Our own declarations of the DirectMusic interfaces, records and identifiers the DirectMusic
// device calls (ABI of the system's DirectMusic, version 8 interface of the main object).
#pragma once

#ifdef _WIN32

#include <windows.h>
#include <unknwn.h>

#include <cstdint>

namespace pdm {

using ReferenceTime = LONGLONG;  // 100 ns units

// {636B9F10-0C7D-11D1-95B2-0020AFDC7421}
constexpr GUID kClsidDirectMusic = {0x636B9F10, 0x0C7D, 0x11D1, {0x95, 0xB2, 0x00, 0x20, 0xAF, 0xDC, 0x74, 0x21}};
// {6536115A-7B2D-11D2-BA18-0000F875AC12}
constexpr GUID kIidDirectMusic = {0x6536115A, 0x7B2D, 0x11D2, {0xBA, 0x18, 0x00, 0x00, 0xF8, 0x75, 0xAC, 0x12}};
// {08F2D8C9-37C2-11D2-B9F9-0000F875AC12}
constexpr GUID kIidDirectMusicPort = {0x08F2D8C9, 0x37C2, 0x11D2, {0xB9, 0xF9, 0x00, 0x00, 0xF8, 0x75, 0xAC, 0x12}};
// {D2AC2878-B39B-11D1-8704-00600893B1BD}
constexpr GUID kIidDirectMusicBuffer = {0xD2AC2878, 0xB39B, 0x11D1, {0x87, 0x04, 0x00, 0x60, 0x08, 0x93, 0xB1, 0xBD}};
// {CED153E7-3606-11D2-B9F9-0000F875AC12}
constexpr GUID kIidDirectMusicThru = {0xCED153E7, 0x3606, 0x11D2, {0xB9, 0xF9, 0x00, 0x00, 0xF8, 0x75, 0xAC, 0x12}};
// {56A86897-0AD4-11CE-B03A-0020AF0BA770}
constexpr GUID kIidReferenceClock = {0x56A86897, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
// Time base ports: {1D6BDE90-A1DF-4570-9407-BA2F6DC61586} input, {52698C80-...} output.
constexpr GUID kTimeBaseInputPort = {0x1D6BDE90, 0xA1DF, 0x4570, {0x94, 0x07, 0xBA, 0x2F, 0x6D, 0xC6, 0x15, 0x86}};
constexpr GUID kTimeBaseOutputPort = {0x52698C80, 0x131A, 0x4E7D, {0x9E, 0x54, 0x4A, 0xA2, 0x1A, 0xF9, 0xDE, 0x54}};

// Class and type are plain numbers, each held by a single field of PortCaps, so compare them with
// ==. Class 0 and type 0 are real values, which means a zero-filled record already reads as a
// WinMM input port.
constexpr DWORD kPortClassInput = 0;
constexpr DWORD kPortClassOutput = 1;
constexpr DWORD kPortTypeWinmm = 0;
constexpr DWORD kPortTypeUserSynth = 1;
constexpr DWORD kPortTypeKernel = 2;
// Separate bits of PortCaps::dwFlags that can be set together, so test each with &. A port with
// both the DirectSound and the audio path bit carries 0x80 | 0x400 = 0x480.
constexpr DWORD kPortFlagDirectSound = 0x80;
constexpr DWORD kPortFlagAudioPath = 0x400;
constexpr DWORD kPortFlagWave = 0x800;
// A bit for PortParams::dwValidParams, not a count of groups: it marks dwChannelGroups as filled
// in.
constexpr DWORD kPortParamChannelGroups = 2;

// DirectMusic fills this record, so field order and widths are fixed. The caller must set dwSize
// before the call, as that is how the callee knows which layout it was given.
struct PortCaps {
  DWORD dwSize;
  DWORD dwFlags;
  GUID guidPort;
  DWORD dwClass;
  DWORD dwType;
  DWORD dwMemorySize;
  DWORD dwMaxChannelGroups;
  DWORD dwMaxVoices;
  DWORD dwMaxAudioChannels;
  DWORD dwEffectFlags;
  WCHAR wszDescription[128];
};
// 4 + 4 + 16 for the GUID, seven DWORDs (28) and 128 two-byte characters (256) make 308. A changed
// packing or character width stops the build here instead of corrupting memory at run time.
static_assert(sizeof(PortCaps) == 308, "port capabilities record");

// Request passed to CreatePort. Only the fields whose bits are set in dwValidParams count, so
// filling in a field without its bit has no effect.
struct PortParams {
  DWORD dwSize;
  DWORD dwValidParams;
  DWORD dwVoices;
  DWORD dwChannelGroups;
  DWORD dwAudioChannels;
  DWORD dwSampleRate;
  DWORD dwEffectFlags;
  BOOL fShare;
  DWORD dwFeatures;
};
static_assert(sizeof(PortParams) == 36, "port parameters record");

// Describes the event buffer to create; cbBuffer is its capacity in bytes. The fixed layout adds
// up to 4 + 4 + 16 + 4 = 28.
struct BufferDesc {
  DWORD dwSize;
  DWORD dwFlags;
  GUID guidBufferFormat;
  DWORD cbBuffer;
};
static_assert(sizeof(BufferDesc) == 28, "buffer description record");

// Calls go through the virtual table by position, so the order of declarations is the contract
// here and in the interfaces below. IUnknown takes slots 0 to 2 and GetTime slot 3; inserting,
// removing or reordering a method would send later calls to the wrong function.
struct IReferenceClock : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE GetTime(ReferenceTime* time) = 0;
  virtual HRESULT STDMETHODCALLTYPE AdviseTime(ReferenceTime base, ReferenceTime offset, HANDLE event, DWORD_PTR* cookie) = 0;
  virtual HRESULT STDMETHODCALLTYPE AdvisePeriodic(ReferenceTime start, ReferenceTime period, HANDLE semaphore, DWORD_PTR* cookie) = 0;
  virtual HRESULT STDMETHODCALLTYPE Unadvise(DWORD_PTR cookie) = 0;
};

// Holds time-stamped events packed one after another. Reading walks them with GetNextEvent from an
// internal read position, which ResetReadPtr sets back to the start.
struct IDirectMusicBuffer : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Flush() = 0;
  virtual HRESULT STDMETHODCALLTYPE TotalTime(ReferenceTime* time) = 0;
  virtual HRESULT STDMETHODCALLTYPE PackStructured(ReferenceTime time, DWORD channelGroup, DWORD message) = 0;
  virtual HRESULT STDMETHODCALLTYPE PackUnstructured(ReferenceTime time, DWORD channelGroup, DWORD count, BYTE* bytes) = 0;
  virtual HRESULT STDMETHODCALLTYPE ResetReadPtr() = 0;
  // Hands out a pointer into the buffer's own memory rather than a copy, so the bytes must be used
  // before the buffer is refilled or released.
  virtual HRESULT STDMETHODCALLTYPE GetNextEvent(ReferenceTime* time, DWORD* channelGroup, DWORD* length, BYTE** data) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetRawBufferPtr(BYTE** data) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetStartTime(ReferenceTime* time) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetUsedBytes(DWORD* count) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetMaxBytes(DWORD* count) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetBufferFormat(GUID* format) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetStartTime(ReferenceTime time) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetUsedBytes(DWORD count) = 0;
};

// Methods that the device never calls still have to be declared, because they keep the later ones,
// such as Activate, in their slots. Types not declared here appear as IUnknown* or void*, which
// leaves the binary signature unchanged, since pointers to them have the same size.
struct IDirectMusicPort : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE PlayBuffer(IDirectMusicBuffer* buffer) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetReadNotificationHandle(HANDLE event) = 0;
  virtual HRESULT STDMETHODCALLTYPE Read(IDirectMusicBuffer* buffer) = 0;
  virtual HRESULT STDMETHODCALLTYPE DownloadInstrument(IUnknown* instrument, IUnknown** downloaded, void* ranges, DWORD count) = 0;
  virtual HRESULT STDMETHODCALLTYPE UnloadInstrument(IUnknown* downloaded) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetLatencyClock(IReferenceClock** clock) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetRunningStats(void* stats) = 0;
  virtual HRESULT STDMETHODCALLTYPE Compact() = 0;
  virtual HRESULT STDMETHODCALLTYPE GetCaps(PortCaps* caps) = 0;
  virtual HRESULT STDMETHODCALLTYPE DeviceIoControl(DWORD code, void* in, DWORD inSize, void* out, DWORD outSize, DWORD* returned, OVERLAPPED* overlapped) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetNumChannelGroups(DWORD groups) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetNumChannelGroups(DWORD* groups) = 0;
  virtual HRESULT STDMETHODCALLTYPE Activate(BOOL enable) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetChannelPriority(DWORD group, DWORD channel, DWORD priority) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetChannelPriority(DWORD group, DWORD channel, DWORD* priority) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetDirectSound(IUnknown* sound, IUnknown* soundBuffer) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetFormat(void* format, DWORD* formatSize, DWORD* bufferSize) = 0;
};

// Obtained from an open port through QueryInterface. Groups count from 1 and channels from 0; a
// null destination removes the connection.
struct IDirectMusicThru : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE ThruChannel(DWORD sourceGroup, DWORD sourceChannel, DWORD destinationGroup, DWORD destinationChannel, IDirectMusicPort* destination) = 0;
};

struct IDirectMusic : public IUnknown {
  // Returns S_OK for each port and S_FALSE once the index is past the last one. S_FALSE is a
  // success code, so a SUCCEEDED test would miss the end.
  virtual HRESULT STDMETHODCALLTYPE EnumPort(DWORD index, PortCaps* caps) = 0;
  virtual HRESULT STDMETHODCALLTYPE CreateMusicBuffer(BufferDesc* description, IDirectMusicBuffer** buffer, IUnknown* outer) = 0;
  virtual HRESULT STDMETHODCALLTYPE CreatePort(REFCLSID port, PortParams* params, IDirectMusicPort** result, IUnknown* outer) = 0;
  virtual HRESULT STDMETHODCALLTYPE EnumMasterClock(DWORD index, void* clockInfo) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetMasterClock(GUID* clockId, IReferenceClock** clock) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetMasterClock(REFGUID clockId) = 0;
  virtual HRESULT STDMETHODCALLTYPE Activate(BOOL enable) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetDefaultPort(GUID* port) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetDirectSound(IUnknown* sound, HWND window) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetExternalMasterClock(IReferenceClock* clock) = 0;
};

}  // namespace pdm

#endif  // _WIN32
