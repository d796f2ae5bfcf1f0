// Control exports of the ZEPO test driver (a COM in-process server DLL). The test process loads
// the DLL through COM and reaches these through GetProcAddress on the same module.
#pragma once

#include <cstdint>

// The environment variable naming a set-up file that every new driver object reads (a started
// program is steered without the exports). One "key value" a line: inputs, outputs, blockSize,
// sampleRate, initSucceeds, outputReady, directProcess, useTimeInfo, periodMs, startFails (the
// fields below),
// sampleTypes (up to eight codes), wav (a file that receives every block the host wrote as
// 16-bit PCM of all outputs, from the first such block on). Unknown keys are skipped; values
// are clamped to what the driver can do.
#define ZEPO_TEST_SETUP_VARIABLE "ZEPO_TEST_SETUP"

struct ZepoTestSetup {
  int32_t inputs;
  int32_t outputs;
  int32_t blockSize;
  double sampleRate;       // 0: reports no rate until the host sets one
  int32_t initSucceeds;    // 0: init fails with an error message
  int32_t outputReady;     // 0: output-ready is supported
  int32_t directProcess;   // the flag each buffer switch passes
  int32_t useTimeInfo;     // switches with the time record
  int32_t periodMs;        // > 0: the callback thread switches on its own at this period
  int32_t sampleTypes[8];  // per output channel (the rest use the last)
  int32_t startFails;      // nonzero: start answers an error
};

struct ZepoTestState {
  int32_t instances;       // driver objects alive
  int32_t started;
  int32_t buffersCreated;  // entries of the last createBuffers, -1 after dispose
  int32_t switches;        // buffer switches called
  int32_t outputReadyCalls;
  int32_t hostBlockSize;
  int32_t lastChannels[16];  // channel numbers of the last createBuffers entries
};

extern "C" {
typedef void(__cdecl* ZepoTestConfigureFn)(const ZepoTestSetup* setup);
typedef void(__cdecl* ZepoTestStateFn)(ZepoTestState* state);
// Runs count buffer switches on the callback thread and returns once they are done.
typedef void(__cdecl* ZepoTestSwitchFn)(int32_t count);
// Calls the host's message callback (reset request: selector 3) or its rate callback.
typedef int32_t(__cdecl* ZepoTestMessageFn)(int32_t selector, int32_t value);
typedef void(__cdecl* ZepoTestRateFn)(double rate);
// The driver buffer of an output channel (below 128) and half, as the host wrote it.
typedef const void*(__cdecl* ZepoTestBufferFn)(int32_t channel, int32_t half);
}
