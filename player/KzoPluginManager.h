// KzoPluginManager: finds the plug-in module beside the program, loads and unloads it,
// answers the plug-in's host callback and keeps the transport record (KzoTimeInfo).
#pragma once

#include <cstdint>

#include "plugin/KzoContract.h"

class CmTextBase;
class FPath;
class KzoPlugin;

class KzoPluginManager {
 public:
  static constexpr int32_t kMaxPlugins = 1024;
  static constexpr int32_t kFolderSize = 2048;
  static constexpr int32_t kFoundNameSize = 64;

  // name: the module name (unused by the search); search: look for "<program>.dll" beside
  // the program.
  KzoPluginManager(const char* name, bool search);
  ~KzoPluginManager();
  KzoPluginManager(const KzoPluginManager&) = delete;
  KzoPluginManager& operator=(const KzoPluginManager&) = delete;

  static KzoPluginManager* instance();

  // Why the last loadPlugin gave no plug-in.
  enum class LoadFailure {
    kNone,
    kMissing,      // no module file where the search looked
    kNotLoadable,  // the system did not load the file (damaged, truncated, not a module)
    kNoEntry,      // a module without the plug-in entry
    kNotStarted,   // the entry gave no plug-in (it refused, or it failed)
  };

  void findPlugins(const char* name, bool search);
  KzoPlugin* loadPlugin(int32_t foundIndex);
  LoadFailure getLastFailure() const { return lastFailure_; }
  bool unloadPlugin(KzoPlugin* plugin);
  // The module file the search looks for: the program's name with the extension "dll".
  void getWantedName(CmTextBase& text) const;
  // The same file with the program's folder in front.
  void getWantedPath(CmTextBase& text) const;
  // Copies found name index into buffer (64 bytes) when it exists.
  void getFoundName(char* buffer, int32_t index) const;

  int32_t getFoundCount() const { return foundCount_; }
  int32_t getLoadedCount() const { return loadedCount_; }
  KzoPlugin* getLoaded(int32_t position) const;
  const char* getModuleFolder() const { return moduleFolder_; }
  int32_t getInputCount(int32_t index) const { return inputCounts_[clampIndex(index)]; }
  int32_t getOutputCount(int32_t index) const { return outputCounts_[clampIndex(index)]; }
  int32_t getParameterCount(int32_t index) const { return parameterCounts_[clampIndex(index)]; }
  bool isIdleWanted() const { return idleWanted_; }

  // The file a program or bank operation works on (not owned), null outside one.
  void setCurrentFile(FPath* path) { currentFile_ = path; }
  FPath* getCurrentFile() const { return currentFile_; }

  intptr_t hostCallback(KzoEffectRecord* effect, int32_t opcode, int32_t index, intptr_t value,
                        void* ptr, float opt);

  // Transport.
  static void setTempoAndSignature(double sampleRate, double tempo, int32_t numerator,
                                   int32_t denominator);
  // hasTransport false: the record says the host has no transport of its own (never playing).
  static void updateTimeInfo(double samplePosition, double systemTime, double quarterPosition,
                             bool playing, bool hasTransport = true);
  static KzoTimeInfo& timeInfo();

  // Where the search looks; tests give a folder (ending with a backslash) and a program
  // file name. Null restores the controller's (else the running module's).
  static void setProgramLocation(const char* folder, const char* fileName);
  // ReWire device mode, decided at start-up.
  static void setRewireMode(bool on);
  static bool isRewireMode();

 private:
  static int32_t clampIndex(int32_t index) { return index < 0 || index >= kMaxPlugins ? 0 : index; }
  void destroyPlugin(KzoPlugin* plugin);

  int32_t foundCount_ = 0;
  int32_t loadedCount_ = 0;
  int32_t inputCounts_[kMaxPlugins] = {};
  int32_t outputCounts_[kMaxPlugins] = {};
  int32_t parameterCounts_[kMaxPlugins] = {};
  char moduleFolder_[kFolderSize] = {};
  FPath* currentFile_ = nullptr;
  char foundNames_[kMaxPlugins][kFoundNameSize] = {};
  KzoPlugin* loaded_[kMaxPlugins] = {};
  bool idleWanted_ = false;
  LoadFailure lastFailure_ = LoadFailure::kNone;
};

// The host callback handed to the plug-in's entry: the global manager's answer, 0 without one.
intptr_t KZO_CALL hostCallbackEntry(KzoEffectRecord* effect, int32_t opcode, int32_t index,
                                    intptr_t value, void* ptr, float opt);
