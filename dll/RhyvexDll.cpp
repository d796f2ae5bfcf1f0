// The Rhyvex 3 library: load/unload entry, the exported plug-in entry, the factory
// that creates the plug-in object, and the COM entries of the DirectX instrument.
#include "dxi/DxInstrumentFilter.h"
#include "editor/BitmapCache.h"
#include "editor/RhyvexEditor.h"
#include "editor/toolkit/KgToolkit.h"
#include "plugin/PluginEntry.h"
#include "plugin/Rhyvex.h"
#include "plugin/ThreadKeeper.h"

#include <windows.h>

#include <new>

// The C++ runtime's emergency room for exceptions (some 73 KB, taken at its start in every
// copy of it, this library's among them); gives it back. Nothing may throw into it after.
namespace __gnu_cxx {
void __freeres();
}

namespace {

// Null when memory runs out. The plug-in keeps its one editor for its whole life (the
// editor attaches itself).
KzoEffectBase* createRhyvex(KzoHostCallback host) {
  auto* plugin = new (std::nothrow) RhyvexEdit(host);
  if (plugin) new (std::nothrow) RhyvexEditor(plugin);
  return plugin;
}

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  setPluginModuleHandle(instance);
  if (reason == DLL_PROCESS_ATTACH) {
    setPluginFactory(createRhyvex);
    setLibraryHooks(kgLibraryLoaded, kgLibraryUnloaded);
    pluginLibraryLoaded(instance);
  } else if (reason == DLL_PROCESS_DETACH) {
    pluginLibraryUnloaded();
    // Freed by the host (not the process's end, where it goes with the process, and other
    // threads may be gone mid-call): no thread of the plug-in runs its code any more (each holds
    // a reference), so the process-wide objects go, their users before what they use, and what
    // the runtime took for this copy of it is given back; else every load would leave them.
    if (!reserved) {
      dxLibraryFreed();
      freeBitmapCaches();
      kgLibraryFreed();
      ThreadKeeper::freeAtUnload();
      __gnu_cxx::__freeres();
    }
  }
  return TRUE;
}

// Exported as "KzoPluginMain" and as "main" (Rhyvex3.def).
// No exception crosses into the host: a start that throws answers null.
extern "C" KzoEffectRecord* KZO_CALL KzoPluginMain(KzoHostCallback host) {
  try {
    return startPluginInstance(host);
  } catch (...) {
    return nullptr;
  }
}

// The DirectX-instrument filter's class factory, unload check and registration (Rhyvex3.def).
STDAPI DllGetClassObject(REFCLSID clsid, REFIID iid, LPVOID* out) { return dxGetClassObject(clsid, iid, out); }
STDAPI DllCanUnloadNow() { return dxCanUnloadNow(); }
STDAPI DllRegisterServer() { return dxRegisterServer(); }
STDAPI DllUnregisterServer() { return dxUnregisterServer(); }
