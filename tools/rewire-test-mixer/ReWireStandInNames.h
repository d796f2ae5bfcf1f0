// Names the stand-in library and the stand-in mixer agree on: the "mixer running" object and
// the com channel's pipe. Both carry the session from the environment variable
// RW_STANDIN_SESSION, so that test programs running side by side do not see each other.
#pragma once

#include <string>

namespace rwstandin {

constexpr const char* kSessionVariable = "RW_STANDIN_SESSION";

// The session text (letters, digits, '-', '_' and '.' kept, others made '_'; at most 64).
std::string sessionName();
// The named mutex a running mixer holds.
std::string runningObjectName();
// The pipe of the com channel for a device signature (cut to 64 characters).
std::string pipeName(const char* signature);

}  // namespace rwstandin
