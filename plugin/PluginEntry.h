// The library's door: the entry that every host calls first, the content folder
// check, the plug-in factory and the process-wide state that lives with the library.
#pragma once

#include "engine/content/ContentFolder.h"
#include "plugin/KzoContract.h"

#include <string>

class KzoEffectBase;

// The entry behind the exported "KzoPluginMain" and "main": asks the host's version,
// checks the content folder once per load, creates the plug-in object and answers
// its record, or null. A failed check makes every later call answer null.
KzoEffectRecord* startPluginInstance(KzoHostCallback host);

// True when the content folder holds the four archives; asks the user for the
// folder when the registry does not name one.
bool checkContentFolder();

// The default effect file inside the content archives, or false and an error text.
bool getDefaultAlgorithmPath(std::string& path, std::string& error);

// The plug-in object comes from the factory that the product installs (the
// instrument); null without a factory or when memory runs out.
using PluginFactory = KzoEffectBase* (*)(KzoHostCallback host);
PluginFactory setPluginFactory(PluginFactory factory);
KzoEffectBase* createPluginInstance(KzoHostCallback host);

bool hasFailedStart();

// Library lifetime: the DLL's load/unload entry calls these. Loading clears the
// process-wide state; unloading empties the install-folder cache and the failed-start
// flag. Objects of other parts (the editor's font descriptions and timer list) are
// made and destroyed through the hooks, in that order after and before the state.
using LibraryHook = void (*)();
void setLibraryHooks(LibraryHook onLoad, LibraryHook onUnload);
void pluginLibraryLoaded(void* moduleHandle);
void pluginLibraryUnloaded();
// The module handle is stored on every notification of the load/unload entry.
void setPluginModuleHandle(void* moduleHandle);
void* getPluginModuleHandle();
