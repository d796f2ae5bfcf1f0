// The ZEPO test driver as the player's tests and timing programs use it: its registry entries
// in the Wine prefix (a working driver, one without a description, one whose server file is
// missing) and its control exports.
#pragma once

#include <windows.h>

#include <cstring>
#include <string>
#include <thread>

#include "tools/zepo-test-driver/ZepoTestDriver.h"

namespace zepo_test_support {

constexpr const char* kGoodId = "{5a1e0c01-7d2b-4c11-9e55-0123456789a1}";
constexpr const char* kBareId = "{5a1e0c01-7d2b-4c11-9e55-0123456789a2}";
constexpr const char* kMissingId = "{5a1e0c01-7d2b-4c11-9e55-0123456789a3}";
// The name the working driver is listed under.
constexpr const char* kDriverName = "Zepo Test Driver";

// The driver's library beside the test program.
inline std::string driverPath() {
  char path[MAX_PATH];
  GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string p(path);
  return p.substr(0, p.find_last_of("\\/") + 1) + "zepo-test-driver.dll";
}

inline bool setText(HKEY root, const std::string& key, const char* value, const std::string& text) {
  HKEY k;
  if (RegCreateKeyExA(root, key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &k, nullptr) != ERROR_SUCCESS)
    return false;
  const bool set = RegSetValueExA(k, value, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                                  DWORD(text.size() + 1)) == ERROR_SUCCESS;
  RegCloseKey(k);
  return set;
}

// Writes the three drivers' entries; false when one could not be written.
inline bool registerDrivers() {
  const std::string dll = driverPath();
  bool ok = setText(HKEY_LOCAL_MACHINE, "software\\zepo\\Zepo Test", "clsid", kGoodId) &&
            setText(HKEY_LOCAL_MACHINE, "software\\zepo\\Zepo Test", "description", kDriverName) &&
            setText(HKEY_LOCAL_MACHINE, "software\\zepo\\Zepo Bare", "clsid", kBareId) &&
            setText(HKEY_LOCAL_MACHINE, "software\\zepo\\Zepo Missing", "clsid", kMissingId) &&
            setText(HKEY_LOCAL_MACHINE, "software\\zepo\\Zepo Missing", "description", "Missing");
  for (const char* id : {kGoodId, kBareId}) {
    const std::string key = std::string("clsid\\") + id + "\\InprocServer32";
    ok = ok && setText(HKEY_CLASSES_ROOT, key, nullptr, dll) &&
         setText(HKEY_CLASSES_ROOT, key, "ThreadingModel", "Both");
  }
  return ok && setText(HKEY_CLASSES_ROOT, std::string("clsid\\") + kMissingId + "\\InprocServer32",
                       nullptr, "C:\\windows\\no-such-driver.dll");
}

inline void unregisterDrivers() {
  RegDeleteTreeA(HKEY_LOCAL_MACHINE, "software\\zepo");
  for (const char* id : {kGoodId, kBareId, kMissingId})
    RegDeleteTreeA(HKEY_CLASSES_ROOT, (std::string("clsid\\") + id).c_str());
}

// The drivers registered while it lives. Programs that register them (copies of one test
// program too) take turns through a named mutex, so none removes what another still uses.
class RegistryHold {
 public:
  RegistryHold() : turn_(CreateMutexA(nullptr, FALSE, "rx-zepo-test-driver-registry")) {
    if (turn_) {
      const DWORD answer = WaitForSingleObject(turn_, 120000);
      waited_ = answer == WAIT_OBJECT_0;
      // A turn left by a program that died is ours, but what it registered may be half done:
      // it is handed back and not taken.
      if (answer == WAIT_ABANDONED) ReleaseMutex(turn_);
    }
    registered_ = waited_ && registerDrivers();
  }
  ~RegistryHold() {
    if (waited_) {
      unregisterDrivers();
      ReleaseMutex(turn_);
    }
    if (turn_) CloseHandle(turn_);
  }
  RegistryHold(const RegistryHold&) = delete;
  RegistryHold& operator=(const RegistryHold&) = delete;
  bool registered() const { return registered_; }

 private:
  HANDLE turn_;
  bool waited_ = false;
  bool registered_ = false;
};

template <class F>
F procedure(HMODULE module, const char* name) {
  FARPROC p = GetProcAddress(module, name);
  F f;
  static_assert(sizeof f == sizeof p, "function pointers");
  std::memcpy(&f, &p, sizeof f);
  return f;
}

// The test driver's control exports, from the module COM loaded (null before it loaded).
struct Control {
  ZepoTestConfigureFn configure;
  ZepoTestStateFn state;
  ZepoTestSwitchFn runSwitches;
  ZepoTestMessageFn message;
  ZepoTestRateFn rate;
  ZepoTestBufferFn buffer;
  static Control get() {
    HMODULE m = GetModuleHandleA("zepo-test-driver.dll");
    Control c{};
    if (!m) return c;
    c.configure = procedure<ZepoTestConfigureFn>(m, "zepoTestConfigure");
    c.state = procedure<ZepoTestStateFn>(m, "zepoTestState");
    c.runSwitches = procedure<ZepoTestSwitchFn>(m, "zepoTestSwitch");
    c.message = procedure<ZepoTestMessageFn>(m, "zepoTestMessage");
    c.rate = procedure<ZepoTestRateFn>(m, "zepoTestRate");
    c.buffer = procedure<ZepoTestBufferFn>(m, "zepoTestBuffer");
    return c;
  }
  ZepoTestState now() const {
    ZepoTestState s;
    state(&s);
    return s;
  }
  // Spins until the driver has seen count output-ready calls (the device thread's last step).
  bool waitOutputReady(int32_t count) const {
    for (int i = 0; i < 20000000; ++i) {
      if (now().outputReadyCalls >= count) return true;
      std::this_thread::yield();
    }
    return false;
  }
};

// A driver of outputs channels of one sample type, 32 frames at 48 kHz.
inline ZepoTestSetup setup(int32_t outputs, int32_t direct, int32_t type = 18) {
  ZepoTestSetup s{};
  s.outputs = outputs;
  s.blockSize = 32;
  s.sampleRate = 48000.0;
  s.initSucceeds = 1;
  s.directProcess = direct;
  for (int32_t& t : s.sampleTypes) t = type;
  return s;
}

}  // namespace zepo_test_support
