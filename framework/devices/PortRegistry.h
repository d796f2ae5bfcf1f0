// PPortRegistry (the program-wide list of ports and their stored user settings), PPortFilter
// (which ports a query selects), PPortIDMapping (a stored source/destination ID pair) and
// IPortRegistry (the registry's interface view).
#pragma once

#include <cstdint>

#include "framework/base/Arrays.h"
#include "framework/base/String.h"
#include "framework/devices/Port.h"

class FAttributes;

extern const FUID kIPortRegistryId;

class PPortIDMapping : public CmObject {
  CM_CLASS(PPortIDMapping, CmObject)
 public:
  PPortIDMapping() = default;
  PPortIDMapping(const PPortIDMapping& other)
      : CmObject(), sourceID(other.sourceID), destinationID(other.destinationID) {}
  CmObject* clone() const override { return new PPortIDMapping(*this); }
  // "SourceID" and "DestID"; loading needs both.
  bool storeState(FAttributeStore& attributes) override;
  bool restoreState(FAttributeStore& attributes) override;

  CmString sourceID;
  CmString destinationID;
};

struct PPortFilter {
  enum Direction : int16_t { kOutputKind = 0, kInputKind = 1, kBothKinds = 2 };
  enum Visibility : int16_t { kVisible = 0, kHidden = 1, kAnyVisibility = 2 };
  enum Connection : int16_t { kConnected = 0, kUnconnected = 1, kAnyConnection = 3 };

  PPortFilter(int16_t direction, const char* type);
  PPortFilter(const PPortFilter& other);
  PPortFilter& operator=(const PPortFilter&) = delete;

  void addIncludedSubtype(const char* subtype);
  void addExcludedSubtype(const char* subtype);
  bool matches(PPort* port) const;

  int16_t direction;
  int16_t visibility = kVisible;
  int16_t connection = kAnyConnection;
  CmString type;
  CmString includedSubtypes;  // "|"-separated
  CmString excludedSubtypes;
  CmObject* owner = nullptr;
  CmArray excludedPorts;  // identity; not owned
};

class IPortRegistry : public FUnknown {
 public:
  FResult FW_COMCALL queryInterface(const FUID& id, void** object) override;
  uint32_t FW_COMCALL addRefThunk() override { return 1; }
  uint32_t FW_COMCALL releaseThunk() override { return 1; }
  virtual int32_t FW_COMCALL count();
  virtual IPort* FW_COMCALL port(int32_t index);
  virtual IPort* FW_COMCALL find(const char* id);
  virtual FResult FW_COMCALL unregister(FUnknown* object);
  virtual FResult FW_COMCALL makeID(FUnknown* receiver, const char* device, const char* name,
                                    bool outputKind);

 private:
  friend class PPortRegistry;
  IPortRegistry() = default;
  ~IPortRegistry() = default;
};

class PPortRegistry : public CmObject {
  CM_CLASS(PPortRegistry, CmObject)
 public:
  static constexpr int32_t kPortsChanged = 100;
  static constexpr const char* kSettingsFile = "Port Setup";
  static constexpr const char* kSettingsRoot = "PortSetup";

  PPortRegistry();
  ~PPortRegistry() override;
  static PPortRegistry& instance();
  int addRef() override { return 1; }
  int release() override { return 1; }
  FResult FW_COMCALL queryInterface(const FUID& id, void** object) override;

  bool registerPort(PPort* port);
  bool unregisterPort(PPort* port);
  PPort* findPort(const char* id) const;
  PPort* portByNumber(int32_t number) const;
  bool queryPorts(const PPortFilter& filter, CmArray& out) const;
  int32_t getCount() const { return ports_.getCount(); }
  PPort* getPort(int32_t index) const { return static_cast<PPort*>(ports_.at(index)); }
  void reportChange(PPort* port, int32_t code);
  void storeSettings(PPort* port);

  // The "Port Setup" layout: "Settings" and "Mappings" lists. Reading replaces both arrays;
  // writing answers false when there is nothing to keep (the file is then deleted).
  void readSetup(FAttributes& setup);
  bool writeSetup(FAttributes& setup);
  int32_t getSettingsCount() const { return settings_.getCount(); }
  int32_t getMappingCount() const { return mappings_.getCount(); }
  void clearSettings();  // settings and mappings
  // The settings file "Port Setup": an unreadable file changes nothing; a save with nothing to
  // keep deletes the file.
  void load();
  bool save();

 private:
  FAttributes* settingsFor(const CmString& id) const;

  CmArray ports_;     // mode 0
  CmArray mappings_;  // owning
  CmArray settings_;  // owning FAttributes, keyed by "ID"
  IPortRegistry interface_;
};
