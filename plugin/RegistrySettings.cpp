/*
 * Binds a key path and a registry root once and passes both with each read or write to the
 * platform layer. Booleans have no storage of their own: they go through the integer calls.
 */
#include "plugin/RegistrySettings.h"

#include "engine/Platform.h"

#include <utility>

RegistrySettings::RegistrySettings(std::string keyPath, bool localMachine)
    : keyPath_(std::move(keyPath)), localMachine_(localMachine) {}

bool RegistrySettings::readString(const std::string& name, std::string& text) const {
  return platform::readRegistryString(keyPath_, name, text, localMachine_);
}

bool RegistrySettings::writeString(const std::string& name, const std::string& text) const {
  return platform::writeRegistryString(keyPath_, name, text, localMachine_);
}

bool RegistrySettings::readInt(const std::string& name, int& value) const {
  return platform::readRegistryInt(keyPath_, name, value, localMachine_);
}

bool RegistrySettings::writeInt(const std::string& name, int value) const {
  return platform::writeRegistryInt(keyPath_, name, value, localMachine_);
}

bool RegistrySettings::readBool(const std::string& name, bool& flag) const {
  // Read into a local, so that flag keeps the caller's default when the value is missing: a stored
  // 2 gives true, a failed read changes nothing.
  int value = 0;
  if (!readInt(name, value)) return false;
  flag = value != 0;
  return true;
}

bool RegistrySettings::writeBool(const std::string& name, bool flag) const { return writeInt(name, flag ? 1 : 0); }
