// The DirectMusic MIDI device's working parts that need no device tree: the input decoder,
// the port filter, the output packer with its immediate queue, the input thread with its wait
// handles, and the 2 ms output worker.
#pragma once

#ifdef _WIN32

#include <atomic>
#include <cstdint>

#include "framework/base/Locks.h"
#include "framework/devices/DirectMusicApi.h"
#include "framework/devices/MidiEvent.h"

class PPort;

// The system millisecond clock of the DirectMusic device: the winmm table's timeGetTime, which
// the Windows MIDI device reads too, unless a test sets one.
using PMidiClockFunction = uint32_t (*)();
uint32_t directMusicSystemMilliseconds();
void setDirectMusicSystemClock(PMidiClockFunction clock);  // null: the system's again

// What every DirectMusic port of the device is created with: one channel group; an 8192-byte
// buffer.
pdm::PortParams directMusicPortParams();
pdm::BufferDesc directMusicBufferDescription();

// Bytes a short message takes by its status: 3, 2 or 1; 0 for statuses that are dropped
// (also 0xF0 and 0xF7, which the system-exclusive assembly handles).
int directMusicShortLength(uint8_t status);

// Turns the buffered events of one input port into MIDI events and sends them through a port.
class PDirectMusicInputDecoder {
 public:
  explicit PDirectMusicInputDecoder(PPort& port) : port_(port) {}
  ~PDirectMusicInputDecoder() { dropPending(); }
  PDirectMusicInputDecoder(const PDirectMusicInputDecoder&) = delete;
  PDirectMusicInputDecoder& operator=(const PDirectMusicInputDecoder&) = delete;

  // One buffered event; bytes past `count` are never read.
  void take(double time, const uint8_t* data, uint32_t count);
  // Reads the port until it has no more data; event times come from `timeOf`. The buffer's
  // reported lengths are bounded by its used bytes.
  void readPort(pdm::IDirectMusicPort* port, pdm::IDirectMusicBuffer* buffer,
                double (*timeOf)(void* context, pdm::ReferenceTime time), void* context);
  void dropPending();  // the system-exclusive message under assembly, unsent
  bool hasPending() const { return sysex_ != nullptr; }
  // Ends the read under way after the event being sent (a receiver closed the socket).
  void stopReading() { stopped_ = true; }

 private:
  PPort& port_;
  PSysexEvent* sysex_ = nullptr;  // counted
  bool stopped_ = false;
};

// Which DirectMusic ports become sockets.
struct PDirectMusicPortChoice {
  enum Kind { kSkip, kInput, kOutput };
  Kind kind = kSkip;
  bool registered = false;  // false for the time base ports
};

class PDirectMusicPortFilter {
 public:
  enum Pass { kKernelPass, kEmulatedPass };
  // `existing(context, output, name)`: true when a port of that direction whose name the
  // new name begins with is already on the device.
  using ExistingTest = bool (*)(void* context, bool output, const char* name);
  static PDirectMusicPortChoice choose(const pdm::PortCaps& caps, const char* name, Pass pass,
                                       bool ignorePortFilter, ExistingTest existing, void* context);
  // The description as ANSI text, at most 255 characters.
  static void nameOf(const pdm::PortCaps& caps, char (&name)[256]);
};

// Output side of one DirectMusic output port: reference-time stamps, the buffer, the pending
// system-exclusive message and the immediate queue that waits behind it.
class PDirectMusicOutput {
 public:
  static constexpr pdm::ReferenceTime kStartStamp = 10000000;  // 1 s
  static constexpr pdm::ReferenceTime kStampStep = 100;        // 10 us
  static constexpr uint32_t kBufferSize = 8192;
  static constexpr uint32_t kFlushAbove = 8172;
  static constexpr uint32_t kSysexPart = 256;

  PDirectMusicOutput() = default;
  ~PDirectMusicOutput() { close(); }
  PDirectMusicOutput(const PDirectMusicOutput&) = delete;
  PDirectMusicOutput& operator=(const PDirectMusicOutput&) = delete;

  // Creates and activates the port and its buffer; false (nothing kept) on failure.
  bool open(pdm::IDirectMusic* music, const GUID& portId);
  void close();  // drops the queue and the pending message, releases the port
  bool isOpen() const { return port_ != nullptr; }
  pdm::IDirectMusicPort* getPort() const { return port_; }  // lent

  void setStartOffset(double seconds) { startOffset_ = seconds; }
  // Stamp of an event: without time the immediate stamp + 10 us; timed: the later of its time
  // on the master clock and the last timed stamp + 10 us.
  pdm::ReferenceTime stampFor(const PMidiEvent& event);
  void packEvent(PMidiEvent* event);
  // Sends the event now (null: the next waiting one). A lent event that must wait is queued as
  // a copy; the caller keeps its reference.
  void sendNow(PMidiEvent* event);
  void flushOutput();
  // The worker's step for the immediate side: true when it did something (time in `time`).
  bool processImmediate(double& time);
  // Sends what waits until nothing is left (stops when the port closes).
  void drainImmediate();
  bool isIdle();
  int32_t countWaiting();

 private:
  void queueCopy(PMidiEvent* event);  // under the queue lock
  void packNext();                    // under both locks

  FLock sendLock_{"send"};
  FLock queueLock_{"queue"};
  PEventQueue immediate_;
  pdm::IDirectMusicPort* port_ = nullptr;      // counted
  pdm::IDirectMusicBuffer* buffer_ = nullptr;  // counted
  pdm::ReferenceTime immediateStamp_ = kStartStamp;
  pdm::ReferenceTime timedStamp_ = kStartStamp;
  PSysexEvent* pending_ = nullptr;  // counted
  uint32_t position_ = 0;
  double startOffset_ = 0.0;
};

// One input port opened on the input thread.
class PDirectMusicReadable {
 public:
  virtual bool openOnThread() = 0;  // creates the port; its read event is `readEvent()`
  virtual void readEvents() = 0;
  virtual void* readEvent() const = 0;

 protected:
  ~PDirectMusicReadable() = default;
};

// The thread that waits on the read notifications of every open input port. One wait takes
// at most 64 handles: the control event and 63 ports.
class PDirectMusicInputThread {
 public:
  static constexpr int kMaxHandles = 64;
  static constexpr uint32_t kExitCode = 3366;

  PDirectMusicInputThread() = default;
  ~PDirectMusicInputThread() { stop(); }
  PDirectMusicInputThread(const PDirectMusicInputThread&) = delete;
  PDirectMusicInputThread& operator=(const PDirectMusicInputThread&) = delete;

  bool start(int priority);
  void stop();
  bool isRunning() const { return thread_ != nullptr; }
  void setPriority(int priority);

  // Opens the port on the thread and adds its read event; false when refused or it failed.
  bool open(PDirectMusicReadable* readable);
  // Removes the port; the thread has left any wait that held its event when this returns.
  void remove(PDirectMusicReadable* readable);
  int32_t countOpen();
  FLock& getInputLock() { return inputLock_; }

 private:
  static unsigned long __stdcall threadMain(void* self);
  void run();
  bool request(PDirectMusicReadable* opening);  // hands a request over and waits for it

  FLock inputLock_{"input"};
  FLock requestLock_{"request"};
  void* thread_ = nullptr;
  void* control_ = nullptr;
  void* answer_ = nullptr;
  unsigned long threadId_ = 0;
  std::atomic<bool> running_{false};
  void* handles_[kMaxHandles] = {};
  PDirectMusicReadable* readables_[kMaxHandles] = {};
  int32_t count_ = 0;
  std::atomic<PDirectMusicReadable*> opening_{nullptr};
  std::atomic<bool> openResult_{false};
  std::atomic<long> requested_{0};
  std::atomic<long> answered_{0};
};

// Wakes every 2 ms (or when woken) and hands the clock to a step function.
class PDirectMusicOutputWorker {
 public:
  using Step = double (*)(void* context, double now);  // answers the wake threshold

  PDirectMusicOutputWorker() = default;
  ~PDirectMusicOutputWorker() { stop(); }
  PDirectMusicOutputWorker(const PDirectMusicOutputWorker&) = delete;
  PDirectMusicOutputWorker& operator=(const PDirectMusicOutputWorker&) = delete;

  bool start(Step step, void* context, int priority);
  void stop();  // waits at most 500 ms
  bool isRunning() const { return thread_ != nullptr; }
  void setPriority(int priority);
  // Wakes the worker when an event at `time` is due before its threshold.
  void wakeFor(double time);
  int64_t getPasses() const { return passes_; }

 private:
  static unsigned long __stdcall threadMain(void* self);

  Step step_ = nullptr;
  void* context_ = nullptr;
  void* thread_ = nullptr;
  void* wake_ = nullptr;
  std::atomic<bool> running_{false};
  std::atomic<double> threshold_{2592000.0};
  std::atomic<int64_t> passes_{0};
};

#endif  // _WIN32
