// Where the instrument's content lives: the install folder from the registry and
// the spelling of content paths.
#pragma once

#include <string>

// Registry key of the plug-in under HKEY_CURRENT_USER.
inline constexpr const char* kRhyvexRegistryKey = "SOFTWARE\\Quorvanix\\Rhyvex 3";
// The product name in every message the user sees.
inline constexpr const char* kRhyvexProductName = "Rhyvex 3";

// The content folder named by the registry value "InstallDir". The first folder
// found is cached for the life of the process. On failure the error text says why
// and folder holds the registry value when there was one.
bool getInstallDirectory(std::string& folder, std::string& error);

// Empties the cache (the plug-in library calls it when it loads and unloads).
void forgetInstallDirectory();

// Every backslash becomes "/".
void normalizeContentPath(std::string& path);
