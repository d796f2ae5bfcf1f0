// The stand-in as a COM in-process server: serves the DirectMusic class with the ports of the
// set-up file named by RX_DMUSIC_STANDIN_SETUP (none when unset), and plays the script named by
// RX_DMUSIC_STANDIN_SCRIPT into them (DirectMusicStandInScript.h).
#include <atomic>

#include "tools/midi-test-ports/dmusic/DirectMusicStandIn.h"
#include "tools/midi-test-ports/dmusic/DirectMusicStandInScript.h"

namespace {

std::atomic<long> dmStandInLocks{0};

// One static factory serves all requests, so its reference counts are constants and nothing
// deletes it.
class DmStandInFactory final : public IClassFactory {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** out) override {
    if (!out) return E_POINTER;
    if (IsEqualGUID(id, IID_IUnknown) || IsEqualGUID(id, IID_IClassFactory)) {
      *out = this;
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID id, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    // The static loads the set-up just once, before the first object exists; loading again would
    // clear the ports under live objects.
    static const bool loaded = dmstand::StandIn::instance().loadFromEnvironment();
    (void)loaded;
    // Comes after the set-up, because the script thread waits for a configured port to listen.
    dmstand::startScriptFromEnvironment();
    pdm::IDirectMusic* music = dmstand::StandIn::instance().createDirectMusic();
    // QueryInterface takes the caller's reference and the Release below drops the creator's. If
    // the interface is unknown, that Release deletes the object.
    HRESULT result = music->QueryInterface(id, out);
    music->Release();
    return result;
  }
  HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override {
    // Keeps a count only; DllCanUnloadNow does not consult it.
    dmStandInLocks += lock ? 1 : -1;
    return S_OK;
  }
};

DmStandInFactory dmStandInFactory;

}  // namespace

extern "C" __declspec(dllexport) HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID id, REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (!IsEqualGUID(id, pdm::kClsidDirectMusic)) return CLASS_E_CLASSNOTAVAILABLE;
  return dmStandInFactory.QueryInterface(iid, out);
}

// Always refuses unloading, so the code stays loaded for port and script threads.
extern "C" __declspec(dllexport) HRESULT STDAPICALLTYPE DllCanUnloadNow() { return S_FALSE; }
