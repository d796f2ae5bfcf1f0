// What the stand-in library and the stand-in mixer agree on: the "mixer running" object, the
// com channel's pipe and its frames. The names carry the session from the environment variable
// RW_STANDIN_SESSION, so that test programs running side by side do not see each other.
#pragma once

#include <cstdint>
#include <string>

namespace rwstandin {

constexpr const char* kSessionVariable = "RW_STANDIN_SESSION";

// The session text (letters, digits, '-', '_' and '.' kept, others made '_'; at most 64).
std::string sessionName();
// The named mutex a running mixer holds.
std::string runningObjectName();
// The pipe of the com channel for a device signature (cut to 64 characters).
std::string pipeName(const char* signature);

// Each message on the pipe: this head, then size bytes (1 to kMaxMessageBytes).
struct PipeFrameHead {
  int32_t channel;
  int32_t size;
};

// Looks into the pipe (a HANDLE): false when it is broken or its next frame cannot be one;
// else *size is the payload size of the whole frame waiting, 0 for an empty frame, or -1
// when no whole frame waits yet.
bool peekFrame(void* pipe, int32_t* size);

}  // namespace rwstandin
