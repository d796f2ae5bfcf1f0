// The Windows multimedia MIDI device: PMmeMidiDevice ("Windows MIDI"), PMmeMidiInSocket (one
// midiIn device), PMmeMidiOutSocket (one midiOut device). Driver calls go through mmeApi().
#pragma once

#include <windows.h>
#include <mmsystem.h>

#include <cstdint>

#include "framework/base/Locks.h"
#include "framework/base/Uid.h"
#include "framework/devices/Event.h"
#include "framework/devices/MidiInterface.h"

class PMmeMidiDevice;
class PSysexEvent;

class PMmeMidiInSocket : public PMidiInSocket {
  CM_CLASS(PMmeMidiInSocket, PMidiInSocket)
 public:
  static constexpr int kBufferCount = 4;
  static constexpr DWORD kBufferSize = 8192;

  PMmeMidiInSocket() : PMmeMidiInSocket(nullptr, nullptr, 0) {}
  PMmeMidiInSocket(PMmeMidiDevice* device, const char* name, uint32_t deviceIndex);
  PMmeMidiInSocket(const PMmeMidiInSocket& other);
  ~PMmeMidiInSocket() override;
  CmObject* clone() const override { return new PMmeMidiInSocket(*this); }

  bool openDevice() override;
  bool closeDevice() override;
  bool getUID(FUID& id) const override;

  // Called by the driver callback on its thread.
  void onShortMessage(DWORD stamp, DWORD message);
  // False: the buffer is not given back (the socket is closing).
  bool onLongMessage(DWORD stamp, const uint8_t* data, DWORD length);

  uint32_t getDeviceIndex() const { return deviceIndex_; }
  HMIDIIN getHandle() const { return handle_; }
  HANDLE getDriverThread() const { return driverThread_; }

 private:
  double driverTime(DWORD stamp) const;

  uint32_t deviceIndex_ = 0;
  HMIDIIN handle_ = nullptr;
  MIDIHDR* buffers_[kBufferCount] = {};
  DWORD openTime_ = 0;
  FUID portUID_;
  HANDLE driverThread_ = nullptr;
  PMmeMidiDevice* device_ = nullptr;
};

class PMmeMidiOutSocket : public PMidiOutSocket {
  CM_CLASS(PMmeMidiOutSocket, PMidiOutSocket)
 public:
  static constexpr int kHeaderCount = 10;
  static constexpr DWORD kChunkSize = 128;
  static constexpr DWORD kChunkWaitMs = 3000;

  PMmeMidiOutSocket() : PMmeMidiOutSocket(nullptr, nullptr, 0) {}
  PMmeMidiOutSocket(PMmeMidiDevice* device, const char* name, uint32_t deviceIndex);
  PMmeMidiOutSocket(const PMmeMidiOutSocket& other);
  ~PMmeMidiOutSocket() override;
  CmObject* clone() const override { return new PMmeMidiOutSocket(*this); }

  bool openDevice() override;
  bool closeDevice() override;
  bool getUID(FUID& id) const override;
  bool receive(PEvent* event) override;
  void cancel(CmObject* source) override;
  void sendNow(PEvent* event) override;
  double processDue(double now) override;
  void allNotesOff() override;

  // Sends a waiting event (short) or the next chunk of the pending system-exclusive message.
  // The immediate queue's reference of a short event is released here.
  void sendQueued(PEvent* event);
  MMRESULT sendLongMessage(MIDIHDR* header);
  MMRESULT sendShortMessage(DWORD message);

  uint32_t getDeviceIndex() const { return deviceIndex_; }
  // Events waiting behind a system-exclusive message (for tests).
  int32_t countImmediate();
  bool isSysexPending();

 private:
  void releaseHeaders();
  void clearImmediate();
  void takePendingLocked(PSysexEvent* sysex);

  uint32_t deviceIndex_ = 0;
  HMIDIOUT handle_ = nullptr;
  MIDIHDR* headers_[kHeaderCount] = {};
  HANDLE done_[kHeaderCount] = {};  // manual reset, signalled while the slot is free
  int32_t ring_ = 0;
  FUID portUID_;
  PEventQueue immediate_;  // clones of the waiting events
  FLock sysexLock_;
  PSysexEvent* pending_ = nullptr;  // counted
  uint32_t position_ = 0;
  PMmeMidiDevice* device_ = nullptr;
};

class PMmeMidiDevice : public PMidiInterface {
  CM_CLASS(PMmeMidiDevice, PMidiInterface)
 public:
  static constexpr const char* kDeviceName = "Windows MIDI";
  static constexpr const char* kTimestampKey = "Use System Timestamp";
  static constexpr double kIdleThreshold = PMidiOutSocket::kNothingDue;

  // Looks for the DirectMusic device in the studio, then as below.
  PMmeMidiDevice();
  // Enumerates the drivers' devices; ports DirectMusic already offers are left out unless
  // ignorePortFilter (directMusic may be null: nothing is filtered).
  PMmeMidiDevice(PDevice* directMusic, bool ignorePortFilter);
  ~PMmeMidiDevice() override;
  CmObject* clone() const override { return new PMmeMidiDevice(nullptr, false); }

  bool activate() override;
  bool deactivate() override;
  // "UpdatePriority" (attribute "level"); other messages as the MIDI interface.
  int notify(FMessage& message) override;
  void storeDeviceSettings() override;

  // Every output socket's processDue; the smallest answer in whole seconds.
  double processOutputs(double now);
  // Wakes the worker when its threshold lies after time.
  void wakeWorker(double time);
  bool isWorkerRunning() const;
  int threadPriority() const;

  // True when a DirectMusic port name begins with name (DirectMusic offers that port).
  static bool isOfferedByDirectMusic(const char* name, PDevice* directMusic, bool outputs);

 private:
  void enumerate(PDevice* directMusic, bool ignorePortFilter);
  void startWorker();
  void stopWorker();
};

// The persistent id of a socket: key "PortUID " + direction + " " + name in the device's group;
// made and stored on first use.
bool mmeLoadPortUID(const char* deviceName, bool input, const char* portName, FUID& id);

// Registers the classes and the start-up hook "PMmeMidiDevice"; installs the device maker.
void registerMmeMidiDevice();
