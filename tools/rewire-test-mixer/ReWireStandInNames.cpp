// Names shared by the stand-in library and the stand-in mixer.
#include "tools/rewire-test-mixer/ReWireStandInNames.h"

#include <windows.h>

#include "player/ReWireRecords.h"

namespace rwstandin {

namespace {

// Keeps letters, digits, '-', '_' and '.', makes the rest '_', cuts at limit characters.
std::string rwNamesClean(const char* text, size_t limit) {
  std::string out;
  for (const char* p = text; p && *p && out.size() < limit; ++p) {
    const char c = *p;
    const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                      c == '_' || c == '.';
    out += keep ? c : '_';
  }
  return out;
}

}  // namespace

// Reads the variable anew on each call, so a changed session applies to the next name built.
std::string sessionName() {
  char value[128] = {};
  const DWORD n = GetEnvironmentVariableA(kSessionVariable, value, sizeof value);
  // An unset or empty variable gives 0, and a text too long for the buffer gives the size needed;
  // both fall back to the default.
  if (n == 0 || n >= sizeof value) return "default";
  return rwNamesClean(value, 64);
}

std::string runningObjectName() { return "RwTestMixerRunning." + sessionName(); }

std::string pipeName(const char* signature) {
  return "\\\\.\\pipe\\RwTestCom." + sessionName() + "." + rwNamesClean(signature, 64);
}

// Peeks without consuming. With head.size 12, a total of 20 bytes gives 12, while 19 bytes leave
// *size at -1.
bool peekFrame(void* pipe, int32_t* size) {
  PipeFrameHead head{};
  DWORD got = 0, total = 0;
  *size = -1;
  if (!PeekNamedPipe(pipe, &head, sizeof head, &got, &total, nullptr)) return false;
  if (got < sizeof head) return true;
  // Such a size cannot be skipped over to reach the next head, so it counts as broken.
  if (head.size < 0 || head.size > kMaxMessageBytes) return false;
  if (total >= sizeof head + DWORD(head.size)) *size = head.size;
  return true;
}

}  // namespace rwstandin
