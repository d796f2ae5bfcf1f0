// A stand-in for winmm's MIDI functions: named input and output devices, input messages
// delivered from its own port thread into the added buffers, output recorded, MOM_DONE at once,
// late or never, a settable clock. Tests install its table with setMmeApi.
#pragma once

#include <windows.h>
#include <mmsystem.h>

#include <climits>
#include <cstdint>
#include <vector>

#include "framework/devices/MmeApi.h"

namespace mme_test {

// Environment variable naming a set-up file (lines "in NAME", "out NAME", "in-fails NAME",
// "out-fails NAME", "done now|late|never", "clock MS"; '#' starts a comment).
constexpr const char* kSetupVariable = "RX_MME_TEST_PORTS";
constexpr int kMaxDevices = 32;

enum class DoneMode { kAtOnce, kLate, kNever };

struct OutputRecord {
  bool isLong = false;
  DWORD message = 0;           // short messages
  std::vector<uint8_t> bytes;  // long messages: dwBufferLength bytes of the header
  const MIDIHDR* header = nullptr;
};

// Forgets every device, message and record; the clock goes to 0, MOM_DONE to at once. No
// device may be open.
void reset();
// The index of the new device, or -1 when kMaxDevices are there. Names are cut to 31 chars.
int addInput(const char* name, bool openFails = false);
int addOutput(const char* name, bool openFails = false);
// Reads a set-up file (after reset); false when it cannot be read or a line is not understood.
bool loadSetupFile(const char* path);
// When the environment variable names a file: reset, load it and install the table; false when
// the variable is missing or the file fails.
bool installFromEnvironment();

const PMmeApi* api();

void setClock(DWORD milliseconds);
void setDoneMode(DoneMode mode);
// Sends the MOM_DONE messages held back in the late mode (from the port thread); their count.
int sendLateDone();

// Queued to the port thread; the callbacks run there. Input that arrives while the device is
// closed or not started is dropped, as is long input without an added buffer.
void postShort(int input, DWORD message, DWORD stamp);
// recorded: the byte count reported to the callback (UINT_MAX: the bytes copied).
void postLong(int input, const void* data, DWORD count, DWORD stamp, DWORD recorded = UINT_MAX);
void postLongError(int input, const void* data, DWORD count, DWORD stamp);
// Waits until the port thread has delivered everything posted before.
void flush();

// Buffers added to the input and not yet given back.
int queuedBuffers(int input);
bool isOpen(bool input, int index);
// Output recorded since the last call; clears it.
std::vector<OutputRecord> takeOutput(int output);
// Long messages given to the output and not yet done.
int pendingLong(int output);
// Unprepare calls refused because the header was still in the driver (all outputs).
int stillPlayingErrors();
// Long input lost because no buffer was added.
int lostLongInput();

}  // namespace mme_test
