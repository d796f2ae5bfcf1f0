// PPort and its four concrete classes PInput, POutput, PMultiInput, PMultiOutput; IPort (the
// interface view of a port); PPortOwner (what a port asks of the device that holds it).
#pragma once

#include <atomic>
#include <cstdint>

#include "framework/base/Lists.h"
#include "framework/base/Locks.h"
#include "framework/base/String.h"
#include "framework/base/Uid.h"

class FAttributes;
class FMessage;
class PEvent;
class PPort;

extern const FUID kIPortId;

// Implemented by the objects that hold ports (devices, tree nodes).
class PPortOwner {
 public:
  virtual bool getOwnerName(CmString& name) const = 0;  // true when a name is known
  // Devices pass cancel requests across: false for owners that are no device.
  virtual bool isPortDevice() const { return false; }
  virtual int32_t countPorts(bool outputKind) const = 0;
  virtual PPort* getPort(bool outputKind, int32_t index) const = 0;

 protected:
  ~PPortOwner() = default;
};

// The interface table of a port: COM entries forwarding to the port, then the port queries.
class IPort : public FUnknown {
 public:
  FResult FW_COMCALL queryInterface(const FUID& id, void** object) override;
  uint32_t FW_COMCALL addRefThunk() override;
  uint32_t FW_COMCALL releaseThunk() override;
  // receiver: an object whose first own method takes the text (a CmStringHolder).
  virtual bool FW_COMCALL getID(FUnknown* receiver);
  virtual bool FW_COMCALL isType(const char* type);
  virtual bool FW_COMCALL isSubtype(const char* subtype);
  virtual bool FW_COMCALL isOutputKind();
  virtual const char* FW_COMCALL getName();
  virtual const char* FW_COMCALL getDeviceName();
  virtual const char* FW_COMCALL getDisplayName();
  virtual bool FW_COMCALL setUserName(const char* name);
  virtual bool FW_COMCALL isVisible();
  virtual void FW_COMCALL setVisible(bool visible);
  virtual bool FW_COMCALL isConnected();

 private:
  friend class PPort;
  explicit IPort(PPort& port) : port_(port) {}
  ~IPort() = default;

  PPort& port_;
  CmString deviceName_;  // holds the text getDeviceName hands out
};

class PPort : public CmObject {
  CM_CLASS(PPort, CmObject)
 public:
  static constexpr uint32_t kInputKind = 0x01;
  static constexpr uint32_t kMultiple = 0x02;
  static constexpr uint32_t kRegistered = 0x04;
  static constexpr uint32_t kHidden = 0x08;
  static constexpr uint32_t kDisabled = 0x20;
  static constexpr uint32_t kDeviceSocket = 0x40;

  // Change hints: 1 connections (to dependants); 101 user name, 102 visibility (to the
  // registry's hook).
  static constexpr int32_t kConnectionsChanged = 1;
  static constexpr int32_t kUserNameChanged = 101;
  static constexpr int32_t kVisibilityChanged = 102;
  using RegistryHook = void (*)(PPort* port, int32_t hint);
  static void setRegistryHook(RegistryHook hook);

  PPort(CmObject* owner, const char* name, uint32_t flags);
  PPort(const PPort& other);
  PPort& operator=(const PPort&) = delete;
  ~PPort() override;
  FResult FW_COMCALL queryInterface(const FUID& id, void** object) override;

  virtual const char* getType() const { return nullptr; }
  virtual const char* getSubtype() const { return nullptr; }
  virtual bool getID(CmString& id) const;
  virtual bool getUID(FUID& id) const;
  virtual bool getDeviceName(CmString& name) const;
  virtual void setName(const char* name);
  virtual const CmString& getName() const { return name_; }
  virtual const CmString& getSystemName() const { return name_; }
  virtual const CmString& getUserName() const { return userName_; }
  virtual void setUserName(const char* name);
  virtual void getDisplayName(CmString& name) const;
  virtual bool activate() { return true; }
  virtual bool deactivate() { return true; }
  virtual void setEnabled(bool enabled);
  virtual void peerEnabledChanged(PPort* /*peer*/) {}
  virtual bool connect(PPort* other);
  virtual bool disconnect(PPort* other);
  virtual bool disconnectAll();
  virtual int32_t countConnections() const;
  virtual PPort* getConnection(int32_t index) const;
  virtual void cancelDownstream(CmObject* source);
  virtual void cancel(CmObject* source);
  virtual int32_t forwardMessage(FMessage* message);
  // Runs on the sender's thread; the connection list is held for the one pass.
  virtual int32_t send(PEvent* event);
  virtual bool receive(PEvent* /*event*/) { return false; }
  virtual bool saveSettings(FAttributes& attributes);
  virtual bool loadSettings(FAttributes& attributes);
  virtual bool addConnection(PPort* port);
  virtual bool removeConnection(PPort* port);

  // Name, 0, the connection count, that many pairs of empty strings.
  bool writeBinary(FObjectArchive& archive) override;
  bool readBinary(FObjectArchive& archive) override;
  bool storeState(FAttributeStore&) override { return true; }
  bool restoreState(FAttributeStore&) override { return true; }

  CmObject* getOwner() const { return owner_; }
  uint32_t getFlags() const { return flags_; }
  void setFlags(uint32_t flags) { flags_ = flags; }
  bool isOutputKind() const { return (flags_ & kInputKind) == 0; }
  bool isHidden() const { return (flags_ & kHidden) != 0; }
  void setHidden(bool hidden);  // reports 102 when it changes
  int32_t getNumber() const { return number_; }
  void assignNumber();  // once: 1, 2, ... program-wide
  IPort* getInterface() { return &interface_; }

  // A valid ID starts with "I|" or "O|"; the device part lies between the first and the last
  // '|', the name part after the last one.
  static bool isValidID(const char* id);
  static bool splitID(const char* id, CmString& device, CmString& name);

 protected:
  PPort() : PPort(nullptr, nullptr, 0) {}

 private:
  bool listContains(PPort* port) const;

  IPort interface_;
  CmObject* owner_ = nullptr;
  CmLinkedList connections_;  // mode 0: plain pointers
  mutable FLock connectionsLock_;
  uint32_t flags_ = 0;
  CmString name_;
  CmString userName_;
  int32_t number_ = -1;
  std::atomic<bool> cancelling_{false};  // ends cancel cycles
};

#define P_PORT_CLASS(Class, Parent, portFlags)                                  \
  class Class : public Parent {                                                 \
    CM_CLASS(Class, Parent)                                                     \
   public:                                                                      \
    Class() : Parent(nullptr, nullptr, portFlags) {}                            \
    Class(CmObject* owner, const char* name) : Parent(owner, name, portFlags) {} \
    Class(const Class& other) = default;                                        \
    CmObject* clone() const override { return new Class(*this); }              \
                                                                                \
   protected:                                                                   \
    Class(CmObject* owner, const char* name, uint32_t flags)                    \
        : Parent(owner, name, flags) {}                                         \
  };

P_PORT_CLASS(PInput, PPort, PPort::kInputKind)
P_PORT_CLASS(POutput, PPort, 0)
P_PORT_CLASS(PMultiInput, PInput, PPort::kInputKind | PPort::kMultiple)
P_PORT_CLASS(PMultiOutput, POutput, PPort::kMultiple)
