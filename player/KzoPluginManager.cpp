/*
 * Finds the plug-in DLL that lies beside the program and shares its base name, loads and starts
 * it, and answers the requests it sends back to the host. Loaded plug-ins stand in loaded_, and
 * each one's position is its index there. The host callback is a plain function, so it reaches the
 * manager through globalManager. Tempo, meter and song position live in one time record shared by
 * the whole process; setTempoAndSignature should run before updateTimeInfo, which computes
 * positions from its values.
 */
#include "player/KzoPluginManager.h"

#include <windows.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "framework/base/Text.h"
#include "framework/io/Library.h"
#include "framework/io/Path.h"
#include "framework/views/Controller.h"
#include "player/KzoPlugEditorWind.h"
#include "player/KzoPlugin.h"
#include "player/RefusedValues.h"

namespace {

KzoPluginManager* globalManager = nullptr;
bool rewireMode = false;
bool locationGiven = false;
std::string givenFolder, givenFileName;

// Offsets 72 to 83 of the record: SMPTE offset, SMPTE frame rate, frames to the next clock.
KzoTimeInfo makeTimeInfo() {
  KzoTimeInfo info{};
  info.frameRate = 48000.0;
  info.tempoBpm = 120.0;
  info.meterNumerator = 4;
  info.meterDenominator = 4;
  const int32_t smpteRate = 30;
  // Four bytes in, past the SMPTE offset, lies the frame rate. It is copied bytewise because the
  // field is a plain reserved area.
  std::memcpy(info.reserved2 + 4, &smpteRate, sizeof(smpteRate));
  return info;
}
KzoTimeInfo globalTimeInfo = makeTimeInfo();

// The program's folder (with its trailing backslash) and file name.
void programLocation(std::string& folder, std::string& fileName) {
  // A location set through setProgramLocation wins, then the controller's, and last the path of
  // the running module.
  if (locationGiven) {
    folder = givenFolder;
    fileName = givenFileName;
    return;
  }
  if (UController* controller = UController::get()) {
    folder = controller->getProgramFolder();
    fileName = controller->getProgramFileName();
    return;
  }
  char path[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, path, MAX_PATH);
  const char* slash = std::strrchr(path, '\\');
  // The + 1 keeps the backslash: C:\Apps\Synth.exe splits into the 8 characters of the folder and
  // "Synth.exe".
  folder.assign(path, slash ? size_t(slash - path + 1) : 0);
  fileName = slash ? slash + 1 : path;
}

// The program file's name with the extension "dll" in place of its own.
std::string wantedModuleName(const std::string& programName) {
  // Only the last extension is replaced: "Synth.v2.exe" gives "Synth.v2.dll", and a name without a
  // dot just gets ".dll" added.
  const size_t dot = programName.rfind('.');
  return (dot == std::string::npos ? programName : programName.substr(0, dot)) + ".dll";
}

const char* const kCapabilities[] = {"sendKzoEvents", "sendKzoMidiEvent", "receiveKzoEvents",
                                     "receiveKzoMidiEvent", ""};
const char kRewireCapability[] = "QuorvanixRewireSlaveMode";

// Copies text with its NUL when it fits size bytes.
bool copyWhole(void* ptr, size_t size, const char* text) {
  // Text that does not fit is refused and not cut, leaving ptr untouched. With a size of 64, at
  // most 63 characters fit beside the NUL.
  const size_t length = std::strlen(text);
  if (!ptr || length >= size) return false;
  std::memcpy(ptr, text, length + 1);
  return true;
}

}  // namespace

KzoPluginManager::KzoPluginManager(const char* name, bool search) {
  // The newest manager takes over the host callbacks from any earlier one.
  globalManager = this;
  findPlugins(name, search);
}

KzoPluginManager::~KzoPluginManager() {
  while (loadedCount_ > 0) unloadPlugin(loaded_[0]);
  // Cleared after the unloads, so plug-ins can still call the host while they close. A newer
  // manager that has taken over stays in place.
  if (globalManager == this) globalManager = nullptr;
}

KzoPluginManager* KzoPluginManager::instance() { return globalManager; }

void KzoPluginManager::setProgramLocation(const char* folder, const char* fileName) {
  // Both parts are needed; passing null for either one goes back to the controller's or the
  // module's location.
  locationGiven = folder && fileName;
  givenFolder = folder ? folder : "";
  givenFileName = fileName ? fileName : "";
}

void KzoPluginManager::setRewireMode(bool on) { rewireMode = on; }
bool KzoPluginManager::isRewireMode() { return rewireMode; }

void KzoPluginManager::findPlugins(const char* /*name*/, bool search) {
  // The table is emptied first, so a call without search, or one that finds no file, leaves
  // nothing to load.
  foundCount_ = 0;
  moduleFolder_[0] = '\0';
  if (!search) return;
  std::string folder, fileName;
  programLocation(folder, fileName);
  const std::string wanted = wantedModuleName(fileName);
  // Names and folders without room in the tables find nothing.
  if (wanted.size() >= size_t(kFoundNameSize) || folder.size() >= size_t(kFolderSize)) return;
  const std::string path = folder + wanted;
  const DWORD attributes = GetFileAttributesA(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) return;
  std::memcpy(foundNames_[0], wanted.c_str(), wanted.size() + 1);
  std::memcpy(moduleFolder_, folder.c_str(), folder.size() + 1);
  foundCount_ = 1;
}

void KzoPluginManager::getWantedName(CmTextBase& text) const {
  std::string folder, fileName;
  programLocation(folder, fileName);
  text.assign(wantedModuleName(fileName).c_str());
}

void KzoPluginManager::getWantedPath(CmTextBase& text) const {
  std::string folder, fileName;
  programLocation(folder, fileName);
  text.assign((folder + wantedModuleName(fileName)).c_str());
}

void KzoPluginManager::getFoundName(char* buffer, int32_t index) const {
  // Copies the full table entry whatever the name's length, so buffer must hold kFoundNameSize
  // bytes. An index out of range leaves it as it was.
  if (buffer && index >= 0 && index < foundCount_) std::memcpy(buffer, foundNames_[index], kFoundNameSize);
}

KzoPlugin* KzoPluginManager::getLoaded(int32_t position) const {
  return position >= 0 && position < loadedCount_ ? loaded_[position] : nullptr;
}

void KzoPluginManager::destroyPlugin(KzoPlugin* plugin) { plugin->release(); }

KzoPlugin* KzoPluginManager::loadPlugin(int32_t foundIndex) {
  // Stands for the early return below, so a bad index and a full table are both reported as
  // kMissing.
  lastFailure_ = LoadFailure::kMissing;
  if (foundIndex < 0 || foundIndex >= foundCount_ || loadedCount_ >= kMaxPlugins) return nullptr;
  auto* plugin = new KzoPlugin();
  char name[kFoundNameSize];
  std::memcpy(name, foundNames_[foundIndex], sizeof(name));
  if (char* dot = std::strrchr(name, '.')) *dot = '\0';
  plugin->setName(name);

  const std::string path = std::string(moduleFolder_) + foundNames_[foundIndex];
  auto* library = new FLibrary(path.c_str(), false);
  if (!library->isLoaded()) {
    lastFailure_ = LoadFailure::kNotLoadable;
    // The plug-in does not own the library yet, so it is deleted here. After setLibrary the
    // plug-in's destructor unloads it, and the later failure paths only destroy the plug-in.
    delete library;
    destroyPlugin(plugin);
    return nullptr;
  }
  plugin->setLibrary(library);
  // The entry is looked up under three names in turn, and the first one exported is used.
  auto entry = reinterpret_cast<KzoPluginMainEntry>(library->getSymbol("KzoPluginMain"));
  if (!entry) entry = reinterpret_cast<KzoPluginMainEntry>(library->getSymbol("MAIN"));
  if (!entry) entry = reinterpret_cast<KzoPluginMainEntry>(library->getSymbol("main"));
  if (!entry) {
    lastFailure_ = LoadFailure::kNoEntry;
    destroyPlugin(plugin);
    return nullptr;
  }

  plugin->setFoundIndex(foundIndex);
  bool recordGiven = false;
  const bool ran = kzo_player::guardedCall([&] {
    plugin->setRecord(entry(hostCallbackEntry));
    // The plug-in is not in loaded_ while its entry runs, so hostCallback cannot match a NeedIdle
    // sent from there to it and notes it only in idleWanted_. The wish is handed on here.
    if (idleWanted_) plugin->setIdleWanted(true);
    KzoEffectRecord* record = plugin->getRecord();
    if (!record) return;
    recordGiven = true;
    plugin->dispatch(kzo::op::Open);
    plugin->setSampleRate(44100.0f);
    plugin->setBlockSize(1024);
    inputCounts_[foundIndex] = record->inputCount;
    outputCounts_[foundIndex] = record->outputCount;
    parameterCounts_[foundIndex] = record->parameterCount;
  });
  // A fault, an exception and a null record all count as not started. recordGiven is needed
  // because a null record leaves the guarded call normally.
  if (!ran || !recordGiven) {
    lastFailure_ = LoadFailure::kNotStarted;
    destroyPlugin(plugin);
    return nullptr;
  }
  lastFailure_ = LoadFailure::kNone;
  // Taken before the count goes up, so the position equals the index in loaded_.
  plugin->setPosition(loadedCount_);
  loaded_[loadedCount_++] = plugin;
  return plugin;
}

// The order matters: the editor closes first, then the plug-in gets Close, and only then is the
// object destroyed and its library unloaded. A plug-in that is not in the table is refused before
// anything is touched.
bool KzoPluginManager::unloadPlugin(KzoPlugin* plugin) {
  int32_t position = -1;
  for (int32_t i = 0; i < loadedCount_ && position < 0; ++i)
    if (loaded_[i] == plugin) position = i;
  if (position < 0) return false;
  closePluginEditor(plugin);
  KzoEffectRecord* record = plugin->getRecord();
  // Guarded, so a plug-in that fails while closing is still destroyed and taken out of the table.
  kzo_player::guardedCall([&] {
    if (record && record->dispatchEntry) record->dispatchEntry(record, kzo::op::Close, 0, 0, nullptr, 0.0f);
  });
  destroyPlugin(plugin);
  // Closes the gap and keeps position equal to index: with three loaded and position 0 removed,
  // the plug-ins at 1 and 2 become 0 and 1, and the last slot is cleared.
  for (int32_t i = position; i + 1 < loadedCount_; ++i) {
    loaded_[i] = loaded_[i + 1];
    loaded_[i]->setPosition(i);
  }
  loaded_[--loadedCount_] = nullptr;
  return true;
}

intptr_t KZO_CALL hostCallbackEntry(KzoEffectRecord* effect, int32_t opcode, int32_t index, intptr_t value,
                                    void* ptr, float opt) {
  KzoPluginManager* manager = KzoPluginManager::instance();
  return manager ? manager->hostCallback(effect, opcode, index, value, ptr, opt) : 0;
}

intptr_t KzoPluginManager::hostCallback(KzoEffectRecord* effect, int32_t opcode, int32_t /*index*/,
                                        intptr_t /*value*/, void* ptr, float /*opt*/) {
  // Stays null for a null effect or a plug-in that is still loading. Only NeedIdle uses it, so the
  // other requests are answered during loading too.
  KzoPlugin* caller = nullptr;
  for (int32_t i = 0; i < loadedCount_ && !caller && effect; ++i)
    if (loaded_[i]->getRecord() == effect) caller = loaded_[i];
  switch (opcode) {
    case kzo::host::Version:
      return kzo::kStandardVersion;
    case kzo::host::GetTime:
      // The plug-in gets the address of the shared record, so later updates change what it sees
      // through the same pointer.
      return reinterpret_cast<intptr_t>(&globalTimeInfo);
    case kzo::host::NeedIdle:
      idleWanted_ = true;
      if (caller) caller->setIdleWanted(true);
      return 0;
    case kzo::host::Request24:
    case kzo::host::Request38:
      return 1;
    case kzo::host::VendorText:
      return copyWhole(ptr, kzo::kNameTextSize, "Quorvanix") ? 1 : 0;
    case kzo::host::ProductText:
      return copyWhole(ptr, kzo::kNameTextSize, "KZO SL Slave") ? 1 : 0;
    case kzo::host::VendorVersion:
      return 1000;
    case kzo::host::CanDo: {
      if (!ptr) return 0;
      const char* text = static_cast<const char*>(ptr);
      for (const char* capability : kCapabilities)
        if (std::strcmp(text, capability) == 0) return 1;
      // This capability depends on the mode, so it is kept out of the fixed list above.
      return rewireMode && std::strcmp(text, kRewireCapability) == 0 ? 1 : 0;
    }
    case kzo::host::FilePath: {
      if (!ptr || !currentFile_) return 0;
      CmText path;
      currentFile_->getFullPath(path);
      // The path and its NUL only, within the contract's buffer.
      return copyWhole(ptr, kzo::kPathSize, path.text()) ? 1 : 0;
    }
    default:
      return 0;
  }
}

KzoTimeInfo& KzoPluginManager::timeInfo() { return globalTimeInfo; }

void KzoPluginManager::setTempoAndSignature(double sampleRate, double tempo, int32_t numerator,
                                            int32_t denominator) {
  // A rate below 16000 or one that isUsableSampleRate refuses leaves the previous rate in force,
  // which updateTimeInfo divides by.
  if (sampleRate >= 16000.0 && refused_values::isUsableSampleRate(sampleRate)) globalTimeInfo.frameRate = sampleRate;
  // Below 10 the tempo is left as it is unnoted (a mixer without a tempo sends 0).
  if (tempo >= 10.0) {
    if (refused_values::isUsableTempo(tempo)) {
      globalTimeInfo.tempoBpm = tempo;
      refused_values::accepted(refused_values::kTempo);
    } else {
      // Notes the refused tempo together with the one that stays in force.
      refused_values::note(refused_values::kTempo, tempo, globalTimeInfo.tempoBpm);
    }
  }
  // A signature below 1/1 would give a bar of no length (and a NaN bar start).
  if (numerator >= 1 && denominator >= 1) {
    globalTimeInfo.meterNumerator = numerator;
    globalTimeInfo.meterDenominator = denominator;
  }
}

void KzoPluginManager::updateTimeInfo(double samplePosition, double systemTime, double quarterPosition,
                                      bool playing, bool hasTransport) {
  KzoTimeInfo& info = globalTimeInfo;
  info.framePosition = samplePosition;
  int32_t flags = kzo::time::TempoValid | kzo::time::MeterValid;
  // -1.0 means no system time was given. The old value then stays in the record, but its valid
  // flag is not set.
  if (systemTime != -1.0) {
    info.systemTimeNs = systemTime;
    flags |= kzo::time::SystemTimeValid;
  }
  // -1.0 asks for the position to be worked out from the frames: 96000 frames at 48000 Hz are 2
  // seconds, which at 120 BPM makes 4 quarters.
  if (quarterPosition == -1.0) quarterPosition = samplePosition / info.frameRate * info.tempoBpm / 60.0;
  info.quarterPosition = quarterPosition;
  flags |= kzo::time::QuarterValid;
  // The bar length in quarters: 4/4 gives 4 and 6/8 gives 3. In 4/4 a position of 9.5 is 1.5
  // quarters into its bar, so the bar starts at 8.
  const double barLength = double(info.meterNumerator) / double(info.meterDenominator) * 4.0;
  info.barStartQuarters = quarterPosition - std::fmod(quarterPosition, barLength);
  flags |= kzo::time::BarValid;
  if (playing) flags |= kzo::time::Playing;
  // Without a transport the Playing flag is taken back, even when the caller passed playing as
  // true.
  if (!hasTransport) flags = (flags & ~kzo::time::Playing) | kzo::time::NoTransport;
  info.validFlags = flags;
}
