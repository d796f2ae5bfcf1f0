// PMmeApi: the winmm functions the Windows multimedia MIDI device and the DirectMusic device
// call (midiIn, midiOut, timeGetTime), as one table a test can replace.
#pragma once

#include <windows.h>
#include <mmsystem.h>

#include <cstdint>

struct PMmeApi {
  UINT(WINAPI* inGetNumDevs)();
  MMRESULT(WINAPI* inGetDevCaps)(UINT_PTR id, MIDIINCAPSA* caps, UINT size);
  MMRESULT(WINAPI* inOpen)(HMIDIIN* handle, UINT id, DWORD_PTR callback, DWORD_PTR instance,
                           DWORD flags);
  MMRESULT(WINAPI* inPrepareHeader)(HMIDIIN handle, MIDIHDR* header, UINT size);
  MMRESULT(WINAPI* inUnprepareHeader)(HMIDIIN handle, MIDIHDR* header, UINT size);
  MMRESULT(WINAPI* inAddBuffer)(HMIDIIN handle, MIDIHDR* header, UINT size);
  MMRESULT(WINAPI* inStart)(HMIDIIN handle);
  MMRESULT(WINAPI* inReset)(HMIDIIN handle);
  MMRESULT(WINAPI* inClose)(HMIDIIN handle);
  UINT(WINAPI* outGetNumDevs)();
  MMRESULT(WINAPI* outGetDevCaps)(UINT_PTR id, MIDIOUTCAPSA* caps, UINT size);
  MMRESULT(WINAPI* outOpen)(HMIDIOUT* handle, UINT id, DWORD_PTR callback, DWORD_PTR instance,
                            DWORD flags);
  MMRESULT(WINAPI* outPrepareHeader)(HMIDIOUT handle, MIDIHDR* header, UINT size);
  MMRESULT(WINAPI* outUnprepareHeader)(HMIDIOUT handle, MIDIHDR* header, UINT size);
  MMRESULT(WINAPI* outShortMsg)(HMIDIOUT handle, DWORD message);
  MMRESULT(WINAPI* outLongMsg)(HMIDIOUT handle, MIDIHDR* header, UINT size);
  MMRESULT(WINAPI* outReset)(HMIDIOUT handle);
  MMRESULT(WINAPI* outClose)(HMIDIOUT handle);
  DWORD(WINAPI* timeGetTime)();
};

// The table in use: winmm's unless a test installed another.
const PMmeApi& mmeApi();
// Not owned; the table must outlive its use. Null goes back to winmm. Only while no MIDI
// device is open.
void setMmeApi(const PMmeApi* api);

static_assert(sizeof(void*) == 8 || sizeof(MIDIHDR) == 64, "MIDIHDR is 64 bytes in i686");
static_assert(sizeof(MIDIINCAPSA) == 44 && sizeof(MIDIOUTCAPSA) == 52, "capability records");
