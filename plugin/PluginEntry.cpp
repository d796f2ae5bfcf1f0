/*
 * Starts plug-in instances for a host and keeps the state they share in the process. A start asks
 * the host's version, has the content folder checked and only then calls the installed factory. A
 * failed check sets a flag that turns later starts away until the load or unload entry clears it.
 * The factory has to be installed before the first start, which otherwise answers null.
 */
#include "plugin/PluginEntry.h"

#include "plugin/FolderChooser.h"
#include "plugin/KzoEffectBase.h"
#include "plugin/PluginUtils.h"
#include "plugin/RegistrySettings.h"

#include <atomic>
#include <cstdio>
#include <new>

namespace {

constexpr const char* kErrorCaption = "Rhyvex 3 Error";
constexpr const char* kArchives[] = {"RX3Base.bin", "RX3System1.bin", "RX3System2.bin", "RX3System3.bin"};

// Process-wide, alive from load to unload; instances are made on any number of threads at once.
struct LibraryState {
  std::atomic<bool> failedStart{false};
  std::atomic<void*> moduleHandle{nullptr};
  PluginFactory factory = nullptr;
  LibraryHook onLoad = nullptr;
  LibraryHook onUnload = nullptr;
};

LibraryState& state() {
  // Made at the first call, so a setter may run before any other static exists.
  static LibraryState s;
  return s;
}

RegistrySettings pluginSettings() { return RegistrySettings(kRhyvexSettingsKey, false); }

}  // namespace

KzoEffectRecord* startPluginInstance(KzoHostCallback host) {
  if (!host) return nullptr;
  if (host(nullptr, kzo::host::Version, 0, 0, nullptr, 0.0f) == 0) return nullptr;
  // Tested before the folder check, so a start after a failed one brings up no message box again.
  // A factory that fails leaves the flag alone, and the next start tries anew.
  if (state().failedStart) return nullptr;
  if (!checkContentFolder()) {
    state().failedStart = true;
    return nullptr;
  }
  KzoEffectBase* effect = createPluginInstance(host);
  return effect ? effect->getEffectRecord() : nullptr;
}

bool checkContentFolder() {
  std::string folder;
  std::string error;  // not shown: the user gets the fixed texts below
  bool chosen = false;
  if (!getInstallDirectory(folder, error)) {
    // The folder the settings name, when they name one that is not there.
    const std::string named = folder.empty() ? std::string() : folder + "\n";
    showMessageBox(kErrorCaption,
                   ("Rhyvex 3 can't find its content folder.\n" + named + "Please locate it to load the plug-in.").c_str());
    std::string picked;
    // A cancelled dialog does not end the check: the archives are still looked for and the missing
    // ones listed.
    if (chooseFolder("Select Rhyvex 3 content path", "", picked)) {
      folder = picked;
      chosen = true;
    }
  }

  // Each missing archive with the folder it was looked for in, in the folder's own separators.
  const std::string prefix = folder.empty() ? std::string()
                                            : folder + (folder.find('\\') != std::string::npos ? "\\" : "/");
  std::string missing;
  // Goes on past the first missing archive, so that one message names them all.
  for (const char* archive : kArchives)
    if (!fileExists(folder + "/" + archive)) missing += prefix + archive + "\n";
  if (!missing.empty()) {
    std::string message = "The following files are missing :\n\n" + missing + "\nPlease reinstall Rhyvex 3";
    showMessageBox(kErrorCaption, message.c_str());
    return false;
  }
  // Stored only once every archive was found, so a wrong pick never replaces the setting.
  if (chosen) pluginSettings().writeString("InstallDir", folder);
  return true;
}

bool getDefaultAlgorithmPath(std::string& path, std::string& error) {
  std::string folder;
  if (!getInstallDirectory(folder, error)) return false;
  folder += "/default.pub";
  if (contentEntryExists(folder)) {
    path = folder;
    return true;
  }
  char text[1024];
  std::snprintf(text, sizeof(text), "Could not find default algorithm\n[%s]\nPlease reinstall %s.",
                folder.c_str(), kRhyvexProductName);
  error = text;
  return false;
}

PluginFactory setPluginFactory(PluginFactory factory) {
  PluginFactory previous = state().factory;
  state().factory = factory;
  return previous;
}

KzoEffectBase* createPluginInstance(KzoHostCallback host) {
  PluginFactory factory = state().factory;
  if (!factory) return nullptr;
  // No exception may pass into the host's call; it becomes null, as a missing factory does.
  try {
    return factory(host);
  } catch (...) {
    return nullptr;
  }
}

bool hasFailedStart() { return state().failedStart; }

void setLibraryHooks(LibraryHook onLoad, LibraryHook onUnload) {
  state().onLoad = onLoad;
  state().onUnload = onUnload;
}

void pluginLibraryLoaded(void* moduleHandle) {
  LibraryState& s = state();
  s.moduleHandle = moduleHandle;
  s.failedStart = false;
  forgetInstallDirectory();
  // Last, so that the hook finds the new module handle and a cleared flag. The factory and hooks
  // set earlier are kept.
  if (s.onLoad) s.onLoad();
}

void pluginLibraryUnloaded() {
  LibraryState& s = state();
  // First, while the flag and the folder cache still stand.
  if (s.onUnload) s.onUnload();
  s.failedStart = false;
  forgetInstallDirectory();
}

void setPluginModuleHandle(void* moduleHandle) { state().moduleHandle = moduleHandle; }

void* getPluginModuleHandle() { return state().moduleHandle; }
