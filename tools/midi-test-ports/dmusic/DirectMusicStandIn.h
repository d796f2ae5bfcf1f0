// A DirectMusic stand-in for tests: our own objects behind the DirectMusic interfaces, with
// configurable ports, input delivered through the read notification from a port thread,
// output and thru connections recorded, and a settable master clock. In process a test hands
// `createDirectMusic()` to the device as its DirectMusic object; the DLL form serves it by class.
#pragma once

#ifdef _WIN32

#include <cstdint>
#include <string>
#include <vector>

#include "framework/devices/DirectMusicApi.h"

namespace dmstand {

struct PortSpec {
  std::wstring name;
  GUID guid{};
  DWORD portClass = pdm::kPortClassInput;
  DWORD type = pdm::kPortTypeKernel;
  DWORD flags = 0;
  DWORD maxAudioChannels = 0;
};

struct Played {  // one event of a played buffer
  pdm::ReferenceTime time = 0;
  DWORD group = 0;
  std::vector<uint8_t> bytes;
};

struct ThruCall {
  int sourcePort = -1;
  DWORD sourceGroup = 0, sourceChannel = 0, destinationGroup = 0, destinationChannel = 0;
  int destinationPort = -1;  // -1: no destination (disconnect)
};

struct Counters {
  int createPortCalls = 0;
  int activePorts = 0;    // ports activated and not yet deactivated
  int livePorts = 0;      // port objects alive
  int liveBuffers = 0;    // buffer objects alive
  int directMusicObjects = 0;
  int portThreads = 0;    // port threads running
};

// Process-wide state of the stand-in. Every call is thread-safe.
class StandIn {
 public:
  static StandIn& instance();

  void configure(const std::vector<PortSpec>& ports);  // before objects are made
  // Lines "in|out <type> <flags> <maxAudio> <guid or -> <name...>"; '#' starts a comment.
  bool loadSetupFile(const char* path);
  // Reads the file named by RX_DMUSIC_STANDIN_SETUP; false when unset or unreadable.
  bool loadFromEnvironment();
  void setClock(pdm::ReferenceTime time);
  pdm::ReferenceTime getClock() const;
  void setCreatePortFails(bool fails);

  // A new DirectMusic object; the caller releases it.
  pdm::IDirectMusic* createDirectMusic();

  // Queues one buffered input event for port `port` (an index of the configured ports); the
  // port's thread moves it into reads and signals the read notification. `claimedLength`
  // above the byte count makes the buffer report a length past its data.
  bool injectInput(int port, pdm::ReferenceTime time, const std::vector<uint8_t>& bytes,
                   uint32_t claimedLength = 0);
  // Queues several events at once, so that one read of the port takes them together.
  bool injectInputs(int port, pdm::ReferenceTime time, const std::vector<std::vector<uint8_t>>& events);
  // True once every queued input of the port has been read (waits up to `milliseconds`).
  bool waitInputRead(int port, DWORD milliseconds);
  std::vector<Played> takePlayed(int port);
  std::vector<ThruCall> takeThruCalls();
  Counters getCounters() const;
  int findPort(const GUID& guid) const;  // -1 when not configured
  // True while the port is active and has a read notification: injected input is read.
  bool isListening(int port) const;
};

}  // namespace dmstand

#endif  // _WIN32
