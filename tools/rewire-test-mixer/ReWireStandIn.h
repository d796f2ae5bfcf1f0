// The stand-in ReWire library's test exports (not part of the real library). The record
// layouts and entry points it shares with the player are in player/ReWireRecords.h.
#pragma once

#include <cstdint>

#include "player/ReWireRecords.h"

extern "C" {
struct RwStandInState {
  int32_t openCount;        // RWPOpenImp calls that opened
  int32_t open;             // opened and not closed
  int32_t registeredCount;  // devices registered
  int32_t connections;      // connections open now
  int32_t sent;             // messages sent
  int32_t received;         // messages read
  char lastRegistered[260];
};
typedef void(__cdecl* RwStandInGetStateFn)(RwStandInState* state);
// Closes every connection and clears the counters; RWPIsCloseOKImp answers 1 again.
typedef void(__cdecl* RwStandInResetFn)(void);
// The answer RWPIsCloseOKImp gives from now on.
typedef void(__cdecl* RwStandInSetCloseAnswerFn)(int32_t answer);
}
