#include "tools/midi-test-ports/dmusic/DirectMusicStandInScript.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "tools/midi-test-ports/dmusic/DirectMusicStandIn.h"

namespace dmstand {

std::vector<ScriptEvent> parseScript(const std::string& text) {
  std::vector<ScriptEvent> events;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line) && events.size() < 100000;) {
    const size_t hash = line.find('#');
    if (hash != std::string::npos) line.erase(hash);
    std::istringstream words(line);
    long milliseconds = -1, port = -1;
    // The initial -1 values make a line with missing numbers fail; times go up to one hour.
    if (!(words >> milliseconds >> port) || milliseconds < 0 || milliseconds > 3600000 || port < 0 || port > 255)
      continue;
    ScriptEvent event;
    event.milliseconds = uint32_t(milliseconds);
    event.port = int(port);
    for (std::string word; words >> word && event.bytes.size() < 3;) {
      char* end = nullptr;
      const unsigned long value = std::strtoul(word.c_str(), &end, 16);
      // A word that is not a hex byte ends the line but keeps what came before: "0 0 90 3C zz"
      // gives two bytes.
      if (*end != 0 || value > 0xFF) break;
      event.bytes.push_back(uint8_t(value));
    }
    if (!event.bytes.empty()) events.push_back(std::move(event));
  }
  return events;
}

namespace {

std::vector<ScriptEvent>& standInScript() {
  static std::vector<ScriptEvent> events;
  return events;
}

// Sleeps to each event's time (a millisecond or two late is fine: the port thread logs when it
// hands the event over) and injects it.
DWORD WINAPI standInScriptThread(void*) {
  const std::vector<ScriptEvent>& events = standInScript();
  StandIn& standIn = StandIn::instance();
  while (!standIn.isListening(events.front().port)) Sleep(5);
  const DWORD start = GetTickCount();
  for (const ScriptEvent& event : events) {
    // Events run in file order; one whose time has already passed is injected at once.
    for (DWORD elapsed; (elapsed = GetTickCount() - start) < event.milliseconds;)
      Sleep(event.milliseconds - elapsed);
    standIn.injectInput(event.port, standIn.getClock(), event.bytes);
  }
  return 0;
}

}  // namespace

bool startScriptFromEnvironment() {
  // The static runs this once, and later calls get the same result.
  static const bool started = [] {
    const char* path = std::getenv("RX_DMUSIC_STANDIN_SCRIPT");
    if (!path || !*path) return false;
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    standInScript() = parseScript(text.str());
    // The thread reads events.front(), so an empty list must not start it.
    if (standInScript().empty()) return false;
    HANDLE thread = CreateThread(nullptr, 0, &standInScriptThread, nullptr, 0, nullptr);
    if (!thread) return false;
    // Closing the handle does not end the thread.
    CloseHandle(thread);
    return true;
  }();
  return started;
}

}  // namespace dmstand
