// A played part for the stand-in served to a started program: the file named by
// RX_DMUSIC_STANDIN_SCRIPT holds lines "<milliseconds> <port index> <hex bytes...>" ('#' starts a
// comment). Once the first listed port listens (active, with a read notification), a thread
// injects each event at its time after that moment; the port logs each as it hands it over
// ("note <microseconds> <hex bytes>" on the stand-ins' one clock, tools/test-clock, to the file
// named by RX_DMUSIC_STANDIN_LOG).
#pragma once

#ifdef _WIN32

#include <cstdint>
#include <string>
#include <vector>

namespace dmstand {

struct ScriptEvent {
  uint32_t milliseconds = 0;
  int port = 0;
  std::vector<uint8_t> bytes;
};

// Lines as above; unreadable lines are skipped, at most 100000 events of 1 to 3 bytes.
std::vector<ScriptEvent> parseScript(const std::string& text);
// Reads the script named by RX_DMUSIC_STANDIN_SCRIPT and starts its thread once a process;
// false when there is none or it is empty.
bool startScriptFromEnvironment();

}  // namespace dmstand

#endif  // _WIN32
