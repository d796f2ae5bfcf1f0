/*
 * Registers the devices library's classes and start-up hooks in one call. The io library goes
 * first, then the class records passed as one list, then the functions of the areas that register
 * themselves. Two function-local statics finish the work: they hand over the port setup's load and
 * save, the deferred host class registrations, and the solo manager's start and stop functions.
 */
#include "framework/devices/Registration.h"

#include "framework/base/HostClassRegistry.h"
#include "framework/base/Hooks.h"
#include "framework/base/MetaClass.h"
#include "framework/devices/DeviceSnapshot.h"
#include "framework/devices/DeviceTree.h"
#include "framework/devices/DirectMusicDevice.h"
#include "framework/devices/Event.h"
#include "framework/devices/HostPresets.h"
#include "framework/devices/MidiEvent.h"
#include "framework/devices/MidiInterface.h"
#include "framework/devices/MidiPortSetup.h"
#include "framework/devices/MmeMidiDevice.h"
#include "framework/devices/PanelStrip.h"
#include "framework/devices/Port.h"
#include "framework/devices/PortRegistry.h"
#include "framework/devices/PresetChoice.h"
#include "framework/devices/SoloManager.h"
#include "framework/devices/Studio.h"
#include "framework/io/Defaults.h"
#include "framework/io/Registration.h"

namespace {
// Gives FInitializer a plain function to call. The result is true whatever load() does, so the
// outcome of the load is not passed on.
bool loadPortSetup() {
  PPortRegistry::instance().load();
  return true;
}
void savePortSetup() { PPortRegistry::instance().save(); }
}  // namespace

// The calls in the body run each time, while the comma expressions behind the two statics run on
// the first call only. That keeps a second call from adding another initializer, terminator or
// save callback, so further one-time hooks belong in such an expression.
void registerFrameworkDevices() {
  // Keep this ahead of the list below, since the header promises that order to callers.
  registerFrameworkIo();
  CmClassRegistry::registerClasses({
      &PEvent::kMetaClass,
      &PEventQueue::kMetaClass,
      &PEventQueueLocked::kMetaClass,
      &PMidiEvent::kMetaClass,
      &PMidiStringBase::kMetaClass,
      &PMidiString::kMetaClass,
      &PSysexChunk::kMetaClass,
      &PSysexEvent::kMetaClass,
      &PSmfEvent::kMetaClass,
      &PCrescendo::kMetaClass,
      &PPort::kMetaClass,
      &PInput::kMetaClass,
      &POutput::kMetaClass,
      &PMultiInput::kMetaClass,
      &PMultiOutput::kMetaClass,
      &PPortIDMapping::kMetaClass,
      &PPortRegistry::kMetaClass,
      &PDeviceTree::kMetaClass,
      &PDeviceNode::kMetaClass,
      &PDevice::kMetaClass,
      &PStudioSetupItem::kMetaClass,
      &PStudioSetup::kMetaClass,
      &ParameterTagState::kMetaClass,
      &FAttribPreset::kMetaClass,
      &PPresetBank::kMetaClass,
      &PHostPresets::kMetaClass,
      &PPresetChoiceValue::kMetaClass,
      &PBrowsePreset::kMetaClass,
      &PPresetInformerBase::kMetaClass,
      &PPresetChoiceInformer::kMetaClass,
      &PPresetChoice::kMetaClass,
  });
  registerMidiInterfaceClasses();
  registerMidiPortClasses();
  registerMmeMidiDevice();
  PDeviceNodePersistence::install();
  registerPresetChoice();
  registerPanelStrip();
  registerDirectMusicDevice();
  // The port registry reads "Port Setup" at start-up and writes it when the defaults are saved.
  static const bool hooks = (new FInitializer(&loadPortSetup, "PPortRegistry"),
                             FDefaultPool::addSaveCallback(&savePortSetup), true);
  (void)hooks;
  // IStudio and ISoloManager as host classes; the solo preference, commands and handler.
  static const bool studioHooks =
      (addDeferredRegistration(&PStudio::registerHostClasses),
       addDeferredRegistration(&PSoloManager::registerHostClasses),
       new FInitializer(&PSoloManager::startUp, "PSoloManager"),
       new FTerminator(&PSoloManager::shutDown, "PSoloManager"), true);
  (void)studioHooks;
}
