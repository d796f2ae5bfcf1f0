// Settings access to one registry key; every call opens the key, does one read or
// write and closes it again, so nothing is cached.
#pragma once

#include <string>

// The plug-in's key under HKEY_CURRENT_USER.
constexpr const char* kRhyvexSettingsKey = "SOFTWARE\\Quorvanix\\Rhyvex 3";

class RegistrySettings {
 public:
  // localMachine: HKEY_LOCAL_MACHINE, else HKEY_CURRENT_USER.
  RegistrySettings(std::string keyPath, bool localMachine);

  // Values longer than 259 characters count as missing. Out values stay unchanged on failure.
  bool readString(const std::string& name, std::string& text) const;
  bool writeString(const std::string& name, const std::string& text) const;
  bool readInt(const std::string& name, int& value) const;
  bool writeInt(const std::string& name, int value) const;
  // Any non-zero DWORD reads as true; writes store exactly 0 or 1.
  bool readBool(const std::string& name, bool& flag) const;
  bool writeBool(const std::string& name, bool flag) const;

  const std::string& getKeyPath() const { return keyPath_; }

 private:
  std::string keyPath_;
  bool localMachine_;
};
