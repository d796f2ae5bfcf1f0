/*
 * Looks up the install folder in the registry, checks that it exists on disk and remembers the
 * first one that passes; also turns content paths to forward slashes. The remembered folder is
 * shared by all threads behind one mutex, and an empty string there means nothing is cached.
 */
#include "engine/content/ContentFolder.h"

#include "engine/Platform.h"

#include <algorithm>
#include <mutex>

namespace {

// Read by every instance made, on any thread.
struct InstallDirectoryCache {
  std::mutex lock;
  std::string folder;
};
InstallDirectoryCache& installDirectoryCache() {
  static InstallDirectoryCache cache;
  return cache;
}

}  // namespace

bool getInstallDirectory(std::string& folder, std::string& error) {
  InstallDirectoryCache& cache = installDirectoryCache();
  {
    // Held only for the look at the cache, not during the registry and disk calls, so two threads
    // may both do the lookup and the later one stores last.
    const std::lock_guard<std::mutex> guard(cache.lock);
    if (!cache.folder.empty()) {
      folder = cache.folder;
      return true;
    }
  }
  if (!platform::readRegistryString(kRhyvexRegistryKey, "InstallDir", folder)) {
    error = std::string("Could not find installation directory\nPlease reinstall ") + kRhyvexProductName;
    return false;
  }
  // A path naming a plain file passes as well as a folder.
  if (!platform::isDirectory(folder) && !platform::fileExists(folder)) {
    error = "The Installation directory is not valid\n" + folder + "\nPlease reinstall " + kRhyvexProductName;
    return false;
  }
  const std::lock_guard<std::mutex> guard(cache.lock);
  cache.folder = folder;
  return true;
}

void forgetInstallDirectory() {
  InstallDirectoryCache& cache = installDirectoryCache();
  const std::lock_guard<std::mutex> guard(cache.lock);
  cache.folder.clear();
}

void normalizeContentPath(std::string& path) { std::replace(path.begin(), path.end(), '\\', '/'); }
