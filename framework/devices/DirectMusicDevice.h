// PDirectMusicDevice: the device "DirectMusic" with a PDirectMusicInSocket for every DirectMusic
// MIDI input port and a PDirectMusicOutSocket for every output port that passes the port
// filter. Input arrives on the device's input thread; output is packed on the sender's thread
// and a 2 ms worker sends what the timed queues hold when it is due.
#pragma once

#ifdef _WIN32

#include <cstdint>

#include "framework/devices/DirectMusicApi.h"
#include "framework/devices/DirectMusicIo.h"
#include "framework/devices/MidiInterface.h"

class PDirectMusicDevice : public PMidiInterface {
  CM_CLASS(PDirectMusicDevice, PMidiInterface)
 public:
  static constexpr const char* kName = "DirectMusic";
  static constexpr int kTimeCriticalPriority = 15;
  static constexpr int kHighestPriority = 2;

  // A device without ports (as made by class name).
  PDirectMusicDevice();
  // The process's device: sets up DirectMusic (the process's object, made when none is set)
  // and makes the sockets. One reference for the caller.
  static PDirectMusicDevice* make();
  PDirectMusicDevice(const PDirectMusicDevice&) = delete;
  ~PDirectMusicDevice() override;
  CmObject* clone() const override { return nullptr; }  // one device per process

  bool activate() override;
  bool deactivate() override;
  // "UpdatePriority" (attribute "level"); "ConnectMidiThru" answers 0; the rest as the base.
  int notify(FMessage& message) override;

  // The process-wide DirectMusic object. set: adds a reference and releases the old one (null
  // releases). get: lent. create: makes it from its class when none is set.
  static void setDirectMusic(pdm::IDirectMusic* music);
  static pdm::IDirectMusic* getDirectMusic();
  static HRESULT createDirectMusic();
  // What createDirectMusic calls: CoCreateInstance of the system's class unless a test sets
  // another (null: that again). It answers a referenced object the device keeps.
  using Creator = HRESULT (*)(void** object);
  static void setDirectMusicCreator(Creator creator);
  static PDirectMusicDevice* instance();  // lent; null without a device
  // Master clock in seconds (the system clock without one); the device's start offset, or 0.
  double masterClockSeconds() const;
  static double startOffset();
  // Time of an input event stamped `time` on the master clock.
  double inputTime(pdm::ReferenceTime time) const;

  bool isIgnoringPortFilter() const { return ignorePortFilter_; }
  bool isFilteringEmulated() const { return filterEmulated_; }
  int getPriority() const { return timeCritical_ ? kTimeCriticalPriority : kHighestPriority; }
  PDirectMusicInputThread& getInputThread() { return inputThread_; }
  FLock& getOutputLock() { return outputLock_; }
  // One pass of the output worker over every output socket; the smallest whole-second answer.
  double processOutputs(double now);
  void wakeOutput(double time) { worker_.wakeFor(time); }
  bool isWorkerRunning() const { return worker_.isRunning(); }

 private:
  explicit PDirectMusicDevice(bool setUp);
  void setUp();
  void enumeratePorts(PDirectMusicPortFilter::Pass pass);
  void addPort(const pdm::PortCaps& caps, PDirectMusicPortFilter::Pass pass);
  static bool hasPortNamed(void* self, bool output, const char* name);
  void lookForSwitchFiles();
  void readOption();
  void closeSockets();

  FLock outputLock_{"output"};
  PDirectMusicInputThread inputThread_;
  PDirectMusicOutputWorker worker_;
  pdm::IReferenceClock* masterClock_ = nullptr;  // counted
  double startOffset_ = 0.0;
  bool ignorePortFilter_ = false;
  bool filterEmulated_ = true;
  bool timeCritical_ = true;
  bool ready_ = false;  // DirectMusic could be activated
};

class PDirectMusicInSocket : public PMidiInSocket, public PDirectMusicReadable {
  CM_CLASS(PDirectMusicInSocket, PMidiInSocket)
 public:
  PDirectMusicInSocket();
  PDirectMusicInSocket(PDirectMusicDevice* device, const char* name, const GUID& id);
  PDirectMusicInSocket(const PDirectMusicInSocket& other);
  ~PDirectMusicInSocket() override;
  CmObject* clone() const override { return new PDirectMusicInSocket(*this); }

  bool openDevice() override;   // on the device's input thread
  bool closeDevice() override;
  bool connectThru(PMidiOutSocket* output, int32_t sourceChannel, int32_t destinationChannel) override;
  bool disconnectThru(PMidiOutSocket* output, int32_t sourceChannel, int32_t destinationChannel) override;
  bool getUID(FUID& id) const override;

  // PDirectMusicReadable: run on the input thread under the input lock.
  bool openOnThread() override;
  void readEvents() override;
  void* readEvent() const override { return readEvent_; }

  const GUID& getPortId() const { return portId_; }
  void* getPortThread() const { return portThread_; }

 private:
  bool thru(PMidiOutSocket* output, int32_t sourceChannel, int32_t destinationChannel, bool connect);
  void releasePort();
  static double timeOf(void* self, pdm::ReferenceTime time);

  PDirectMusicDevice* device_ = nullptr;  // not counted: the device owns the socket
  GUID portId_{};
  void* readEvent_ = nullptr;
  pdm::IDirectMusicPort* port_ = nullptr;      // counted
  pdm::IDirectMusicBuffer* buffer_ = nullptr;  // counted
  void* portThread_ = nullptr;
  PDirectMusicInputDecoder decoder_{*this};
  bool reading_ = false;       // readEvents is delivering (on the input thread)
  bool closedInRead_ = false;  // a receiver closed the socket then: release after the read
};

class PDirectMusicOutSocket : public PMidiOutSocket {
  CM_CLASS(PDirectMusicOutSocket, PMidiOutSocket)
 public:
  PDirectMusicOutSocket();
  PDirectMusicOutSocket(PDirectMusicDevice* device, const char* name, const GUID& id);
  PDirectMusicOutSocket(const PDirectMusicOutSocket& other);
  ~PDirectMusicOutSocket() override;
  CmObject* clone() const override { return new PDirectMusicOutSocket(*this); }

  bool receive(PEvent* event) override;  // then wakes the worker when the event is due sooner
  bool openDevice() override;
  bool closeDevice() override;
  void sendNow(PEvent* event) override;
  void flushOutput() override;
  double processDue(double now) override;
  void allNotesOff() override;
  bool isIdle() const override;
  bool getUID(FUID& id) const override;

  const GUID& getPortId() const { return portId_; }
  pdm::IDirectMusicPort* getDirectMusicPort() const { return output_.getPort(); }  // lent
  PDirectMusicOutput& getOutput() { return output_; }

 private:
  PDirectMusicDevice* device_ = nullptr;  // not counted
  GUID portId_{};
  mutable PDirectMusicOutput output_;
};

// Registers the classes and makes createMidiDevices create this device.
void registerDirectMusicDevice();

#endif  // _WIN32
