// MIDI ports and interfaces: PMidiReceiver (where a MIDI input hands its events), PMidiOutput
// and PMidiInput (program MIDI ports), PMidiInSocket and PMidiOutSocket (a device's sockets for
// one MIDI input or output of the computer), PMidiParameterNode, PMidiPortNode and
// PMidiChannelNode (a port and its sixteen channels in the device tree), PMidiInterface (the
// base of the MIDI interface devices) and the start-up creation of those devices.
#pragma once

#include <cstdint>

#include "framework/base/Locks.h"
#include "framework/devices/DeviceTree.h"
#include "framework/devices/Event.h"
#include "framework/devices/Port.h"

class FMessage;
class PSysexEvent;
class UValue;

// What a PMidiInput hands its events to. Runs on the sender's thread (a driver callback or a
// device thread); the event is lent for the call.
class PMidiReceiver {
 public:
  virtual void receive(void* context, PEvent* event) = 0;

 protected:
  ~PMidiReceiver() = default;
};

// An output-kind MIDI port that may feed several inputs.
class PMidiOutput : public PMultiOutput {
  CM_CLASS(PMidiOutput, PMultiOutput)
 public:
  static constexpr const char* kSystemSubtype = "system";
  static constexpr const char* kMergedSubtype = "merged";

  PMidiOutput();
  // subtype: a static text, not copied.
  PMidiOutput(CmObject* owner, const char* name, const char* subtype);
  PMidiOutput(const PMidiOutput& other);
  CmObject* clone() const override { return new PMidiOutput(*this); }

  const char* getType() const override { return "midi"; }
  const char* getSubtype() const override { return subtype_; }
  // Every message goes to the owner's notify; 0 without owner.
  int notify(FMessage& message) override;

 protected:
  PMidiOutput(CmObject* owner, const char* name, const char* subtype, uint32_t flags);

 private:
  const char* subtype_ = nullptr;
};

// An input-kind MIDI port that may be fed by several outputs.
class PMidiInput : public PMultiInput {
  CM_CLASS(PMidiInput, PMultiInput)
 public:
  PMidiInput();
  // receiver is not counted; null accepts and drops events.
  PMidiInput(CmObject* owner, const char* name, const char* subtype, PMidiReceiver* receiver,
             void* context);
  PMidiInput(const PMidiInput& other);
  CmObject* clone() const override { return new PMidiInput(*this); }

  const char* getType() const override { return "midi"; }
  const char* getSubtype() const override { return subtype_; }
  // Hands the event to the receiver; always true.
  bool receive(PEvent* event) override;
  // "Reset MIDI" (attributes "Channel" 1-16, 0 for all, and "Reduced"); other messages go to
  // the owner's notify.
  int notify(FMessage& message) override;

  PMidiReceiver* getReceiver() const { return receiver_; }
  void* getContext() const { return context_; }

 protected:
  PMidiInput(CmObject* owner, const char* name, const char* subtype, uint32_t flags);
  // Feeds the "Reset MIDI" events of the message into this port's own receive; 1.
  int resetMidi(FMessage& message);

 private:
  const char* subtype_ = nullptr;
  PMidiReceiver* receiver_ = nullptr;
  void* context_ = nullptr;
};

class PMidiOutSocket;

// One MIDI input of the computer: brings the device's MIDI into the program. Open exactly while
// activated and connected (unless the driver refused to open).
class PMidiInSocket : public PMidiOutput {
  CM_CLASS(PMidiInSocket, PMidiOutput)
 public:
  PMidiInSocket();
  PMidiInSocket(CmObject* owner, const char* name);
  PMidiInSocket(const PMidiInSocket& other);
  ~PMidiInSocket() override;
  CmObject* clone() const override { return new PMidiInSocket(*this); }

  bool activate() override;
  bool deactivate() override;
  bool addConnection(PPort* port) override;
  bool removeConnection(PPort* port) override;

  virtual bool openDevice();
  // Drops a system-exclusive message under assembly.
  virtual bool closeDevice();
  virtual bool connectThru(PMidiOutSocket* output, int32_t sourceChannel,
                           int32_t destinationChannel);
  virtual bool disconnectThru(PMidiOutSocket* output, int32_t sourceChannel,
                              int32_t destinationChannel);
  virtual void* hook() { return nullptr; }

  // Byte blocks of system-exclusive data: F0 starts a message, F7 sends it, data bytes are
  // appended, other status bytes are ignored. Runs on the driver's thread.
  void assembleSysex(double time, const uint8_t* bytes, uint32_t count);

  bool isOpen() const { return open_; }
  bool isActive() const { return active_; }

 protected:
  void setOpen(bool open) { open_ = open; }

 private:
  void dropSysex();

  bool open_ = false;
  bool active_ = false;
  PSysexEvent* sysex_ = nullptr;  // counted
};

// One MIDI output of the computer: receives what the program sends, keeps timed events in a
// queue and gives them to the driver when they are due.
class PMidiOutSocket : public PMidiInput {
  CM_CLASS(PMidiOutSocket, PMidiInput)
 public:
  // processDue's answer when nothing waits: 30 days, in seconds.
  static constexpr double kNothingDue = 2592000.0;

  PMidiOutSocket();
  PMidiOutSocket(CmObject* owner, const char* name);
  PMidiOutSocket(const PMidiOutSocket& other);
  ~PMidiOutSocket() override;
  CmObject* clone() const override { return new PMidiOutSocket(*this); }

  bool activate() override;
  bool deactivate() override;
  bool addConnection(PPort* port) override;
  bool removeConnection(PPort* port) override;
  // MIDI events only; timed events are queued as copies, with their note-offs.
  bool receive(PEvent* event) override;
  void cancel(CmObject* source) override;

  virtual bool openDevice() { return true; }
  virtual bool closeDevice() { return true; }
  // Untimed events go out at once, timed ones are queued as a copy. Called under the lock.
  virtual void schedule(PEvent* event);
  // The event is lent for the call.
  virtual void sendNow(PEvent* /*event*/) {}
  virtual void flushOutput() {}
  // Sends what is due strictly before now (seconds); answers the time of the last event sent
  // when something still waits, else kNothingDue.
  virtual double processDue(double now);
  virtual void allNotesOff();
  virtual bool isIdle() const { return true; }

  bool isOpen() const { return open_; }
  bool isActive() const { return active_; }
  double getLastSentTime() const { return lastSentTime_; }
  // For tests and the devices: the timed queue (guard it with getLock()).
  PEventQueue& getTimedQueue() { return timedQueue_; }
  FLock& getLock() { return lock_; }

 protected:
  void setOpen(bool open) { open_ = open; }

 private:
  void takeQueuedLocked(CmObject* source, bool everySource, bool onlyNoteOffs);

  bool open_ = false;
  bool active_ = false;
  FLock lock_;
  PEventQueue timedQueue_;
  double lastSentTime_ = 0.0;
};

class PMidiInterface;

// A port or channel node of a MIDI interface; its name is also its title.
class PMidiParameterNode : public PDeviceNode {
  CM_CLASS(PMidiParameterNode, PDeviceNode)
 public:
  PMidiParameterNode(const char* name, PDeviceNode* parent);
  PMidiParameterNode(const PMidiParameterNode& other) = default;
  virtual bool isInputPort() const = 0;

 protected:
  PMidiParameterNode() = default;
};

// A port of a MIDI interface with its sixteen channel nodes (Channel 1 to Channel 16).
class PMidiPortNode : public PMidiParameterNode {
  CM_CLASS(PMidiPortNode, PMidiParameterNode)
 public:
  PMidiPortNode() = default;
  // port is not counted: the interface removes the node before the port.
  PMidiPortNode(PDevice* device, PPort* port);
  PMidiPortNode(const PMidiPortNode& other) = default;
  CmObject* clone() const override { return new PMidiPortNode(*this); }

  bool isInputPort() const override;
  // Same name, same owner, same direction.
  bool matchesPort(const PPort* other) const;
  PPort* getPort() const { return port_; }
  void afterChanged() override;

 private:
  PPort* port_ = nullptr;
};

class PMidiChannelNode : public PMidiParameterNode {
  CM_CLASS(PMidiChannelNode, PMidiParameterNode)
 public:
  PMidiChannelNode() = default;
  PMidiChannelNode(PMidiPortNode* portNode, int32_t channel);
  PMidiChannelNode(const PMidiChannelNode& other) = default;
  CmObject* clone() const override { return new PMidiChannelNode(*this); }

  bool isInputPort() const override;
  int32_t getChannelIndex() const { return channel_; }

 private:
  int32_t channel_ = -1;
};

// The base of the devices that own MIDI sockets (Windows multimedia, DirectMusic).
class PMidiInterface : public PDevice {
  CM_CLASS(PMidiInterface, PDevice)
 public:
  PMidiInterface();
  PMidiInterface(const char* name, const char* title);
  PMidiInterface(const PMidiInterface& other);
  ~PMidiInterface() override;
  CmObject* clone() const override { return new PMidiInterface(*this); }

  bool activate() override;
  bool deactivate() override;
  // The device operation, then a port node for the port.
  bool addInput(PPort* port, bool registerPort) override;
  bool addOutput(PPort* port, bool registerPort) override;
  // Removes the port's node first; false for null or when it has none.
  bool removeInput(PPort* port) override;
  bool removeOutput(PPort* port) override;
  // "ConnectMidiThru" and "DisconnectMidiThru"; other messages as the node.
  int notify(FMessage& message) override;
  const char* getDeviceType() const override { return "MIDI"; }
  // Code 6 with "useSystemTimestamp" answers the option value.
  CmObject* queryParameter(int32_t code, int32_t indexOrTag, const char* name) override;

  // The option "useSystemTimestamp": stamp input with the system time at arrival.
  UValue* getUseSystemTimestamp() const { return useSystemTimestamp_; }
  bool usesSystemTimestamp() const;
  // The port node of port; for a channel 0-15 its channel node; null when none matches. Lent.
  PDeviceNode* findPortNode(const PPort* port, int32_t channel) const;

 private:
  void moveLegacyPortSettings();

  UValue* useSystemTimestamp_ = nullptr;  // owned
};

// Creates the MIDI interface devices and adds them to the studio; false without a studio.
bool createMidiDevices();
// The makers createMidiDevices calls; a maker answers a new device (the caller releases it) or
// null. The DirectMusic maker answers null when the DirectMusic object cannot be made.
using PMidiDeviceMaker = PDevice* (*)();
void setDirectMusicDeviceMaker(PMidiDeviceMaker maker);
void setMmeDeviceMaker(PMidiDeviceMaker maker);
// The start-up hook "PDirectMusic" creates the devices unless this was switched off (the player
// does, and creates them itself).
void setAutomaticMidiDeviceCreation(bool on);
bool isAutomaticMidiDeviceCreation();
// Registers the classes and the hooks of this file; called by registerFrameworkDevices.
void registerMidiInterfaceClasses();
