// A host's helper library (a wrapper, a bridge): it opens a Rhyvex instance through the raw
// contract and closes the instance it still holds in its own detach, at the process's exit or
// as its host unloads it with the process running on (then it gives the library back too).
#include "plugin/KzoContract.h"

#include <windows.h>

namespace {

HMODULE rhyvex = nullptr;
KzoEffectRecord* record = nullptr;

intptr_t KZO_CALL answer(KzoEffectRecord*, int32_t opcode, int32_t, intptr_t, void*, float) {
  return opcode == kzo::host::Version ? kzo::kStandardVersion : 0;
}

intptr_t dispatch(int32_t opcode, intptr_t value = 0, float opt = 0.0f) {
  return record->dispatchEntry(record, opcode, 0, value, nullptr, opt);
}

}  // namespace

// Opens an instance of the library at path, switched on, 4 blocks played; false when it does
// not open.
extern "C" __declspec(dllexport) bool openRhyvex(const char* path) {
  rhyvex = LoadLibraryA(path);
  if (!rhyvex) return false;
  auto entry = reinterpret_cast<KzoPluginMainEntry>(reinterpret_cast<void*>(GetProcAddress(rhyvex, "KzoPluginMain")));
  record = entry ? entry(answer) : nullptr;
  if (!record) return false;
  dispatch(kzo::op::Open);
  dispatch(kzo::op::SetSampleRate, 0, 44100.0f);
  dispatch(kzo::op::SetBlockSize, 256);
  dispatch(kzo::op::Switch, 1);
  float left[256], right[256];
  float* outputs[] = {left, right};
  for (int b = 0; b < 4; ++b) record->processEntry(record, nullptr, outputs, 256);
  return true;
}

// reserved: null for an unload, the process's exit else.
extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID reserved) {
  if (reason == DLL_PROCESS_DETACH && record) {
    dispatch(kzo::op::Switch, 0);
    dispatch(kzo::op::Close);
    record = nullptr;
    if (!reserved && rhyvex) FreeLibrary(rhyvex);
    rhyvex = nullptr;
  }
  return TRUE;
}
