/*
 * Holds the winmm function table in use behind an atomic pointer, so callers reach the driver
 * through mmeApi() and setMmeApi can swap the table.
 */
#include "framework/devices/MmeApi.h"

#include <atomic>

namespace {

// Entries are matched by position, so their order must follow the members of PMmeApi.
const PMmeApi kWinmmApi = {
    &midiInGetNumDevs,      &midiInGetDevCapsA,      &midiInOpen,        &midiInPrepareHeader,
    &midiInUnprepareHeader, &midiInAddBuffer,        &midiInStart,       &midiInReset,
    &midiInClose,           &midiOutGetNumDevs,      &midiOutGetDevCapsA, &midiOutOpen,
    &midiOutPrepareHeader,  &midiOutUnprepareHeader, &midiOutShortMsg,   &midiOutLongMsg,
    &midiOutReset,          &midiOutClose,           &timeGetTime,
};

std::atomic<const PMmeApi*> mmeApiCurrent{&kWinmmApi};

}  // namespace

const PMmeApi& mmeApi() { return *mmeApiCurrent.load(std::memory_order_acquire); }

void setMmeApi(const PMmeApi* api) {
  mmeApiCurrent.store(api ? api : &kWinmmApi, std::memory_order_release);
}
