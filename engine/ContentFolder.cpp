/*
 * Looks up the install folder in the registry, keeps the first valid answer for the rest of the
 * process, and rewrites content paths to forward slashes.
 */
#include "engine/ContentFolder.h"

#include "engine/Platform.h"

#include <algorithm>

namespace {

std::string& installDirectoryCache() {
  static std::string cache;
  return cache;
}

}  // namespace

bool getInstallDirectory(std::string& folder, std::string& error) {
  std::string& cache = installDirectoryCache();
  if (!cache.empty()) {
    folder = cache;
    return true;
  }
  if (!platform::readRegistryString(kRhyvexRegistryKey, "InstallDir", folder)) {
    error = "Could not find installation directory\nPlease reinstall Rhyvex 3";
    return false;
  }
  if (!platform::isDirectory(folder) && !platform::fileExists(folder)) {
    error = "The Installation directory is not valid\n" + folder + "\nPlease reinstall Rhyvex 3";
    return false;
  }
  // Stored only after both checks pass, so a failed call leaves the cache empty and the next one
  // asks the registry again.
  cache = folder;
  return true;
}

// Changes path in place, its length kept: a\b\c becomes a/b/c.
void normalizeContentPath(std::string& path) { std::replace(path.begin(), path.end(), '\\', '/'); }
