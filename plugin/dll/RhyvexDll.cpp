// The Rhyvex 3 library: load/unload entry, the exported plug-in entry and the
// factory that creates the plug-in object.
#include "plugin/KzoEffectBase.h"
#include "plugin/PluginEntry.h"

#include <windows.h>

#include <cstring>

namespace {

// Stands in for the instrument until it exists: the record the instrument will
// show (20 programs, no parameters, one stereo output pair, 'QRX3') and silence.
class PlaceholderInstrument : public KzoEffectBaseX {
 public:
  explicit PlaceholderInstrument(KzoHostCallback host) : KzoEffectBaseX(host, 20, 0) {
    setChunkFlag(true);
    setInputCount(0);
    setOutputCount(2);
    setReplacingFlag(true);
    setInstrumentFlag(true);
    setPluginId(kzo::fourCC("QRX3"));
  }

  void renderBlock(float** /*inputs*/, float** outputs, int32_t frames) override {
    for (int32_t c = 0; c < record_.outputCount; ++c)
      if (outputs && outputs[c] && frames > 0) std::memset(outputs[c], 0, sizeof(float) * frames);
  }

  bool getPluginName(char* name) override {
    copyText(name, kzo::kNameTextSize, "Rhyvex 3");
    return true;
  }
  bool getProductText(char* text) override { return getPluginName(text); }
  bool getMakerText(char* text) override {
    copyText(text, kzo::kNameTextSize, "Quorvanix");
    return true;
  }
};

KzoEffectBase* createRhyvex(KzoHostCallback host) { return new PlaceholderInstrument(host); }

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID /*reserved*/) {
  setPluginModuleHandle(instance);
  if (reason == DLL_PROCESS_ATTACH) {
    setPluginFactory(createRhyvex);
    pluginLibraryLoaded(instance);
  } else if (reason == DLL_PROCESS_DETACH) {
    pluginLibraryUnloaded();
  }
  return TRUE;
}

// Exported as "KzoPluginMain" and as "main" (Rhyvex3.def).
extern "C" KzoEffectRecord* KZO_CALL KzoPluginMain(KzoHostCallback host) { return startPluginInstance(host); }
