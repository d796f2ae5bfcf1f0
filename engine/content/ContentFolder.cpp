#include "engine/content/ContentFolder.h"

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
    error = std::string("Could not find installation directory\nPlease reinstall ") + kRhyvexProductName;
    return false;
  }
  if (!platform::isDirectory(folder) && !platform::fileExists(folder)) {
    error = "The Installation directory is not valid\n" + folder + "\nPlease reinstall " + kRhyvexProductName;
    return false;
  }
  cache = folder;
  return true;
}

void forgetInstallDirectory() { installDirectoryCache().clear(); }

void normalizeContentPath(std::string& path) { std::replace(path.begin(), path.end(), '\\', '/'); }
