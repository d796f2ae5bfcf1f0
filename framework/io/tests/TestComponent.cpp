// A component library for the registry tests: two classes in the category "Test Category",
// and a load counter kept in the process environment (it outlives each unload).
#include <windows.h>

#include <cstdio>
#include <cstring>

#include "framework/io/ComponentRecords.h"

namespace {

const char kCounter[] = "FW_IO_TEST_COMPONENT_LOADS";
constexpr FUID kFirstClass{0x3D0C8A11, 0x51E2477B, 0x8C6D19E0, 0x7A4F2B01};
constexpr FUID kSecondClass{0x3D0C8A12, 0x51E2477B, 0x8C6D19E0, 0x7A4F2B01};
// What the instances answer besides IUnknown.
constexpr FUID kTestInterface{0x3D0C8A20, 0x51E2477B, 0x8C6D19E0, 0x7A4F2B01};

// The buffer starts zeroed, so an unset variable leaves an empty text and atoi gives 0; the first
// load then stores "1".
int loads() {
  char text[32] = {0};
  GetEnvironmentVariableA(kCounter, text, sizeof text);
  return atoi(text);
}

// The count starts at 1, so whoever calls createInstance owns that reference without adding one,
// and the last releaseThunk deletes the object.
class Instance final : public FUnknown {
 public:
  FResult FW_COMCALL queryInterface(const FUID& id, void** object) override {
    static constexpr FUID kUnknown{0, 0, 0xC0000000, 0x00000046};
    if (std::memcmp(id.bytes(), kUnknown.bytes(), 16) == 0 ||
        std::memcmp(id.bytes(), kTestInterface.bytes(), 16) == 0) {
      // The reference is added before the pointer is handed out, so the caller owes one release
      // for each successful query. A refused id adds none and sets the pointer to null.
      addRefThunk();
      *object = this;
      return kResultOk;
    }
    *object = nullptr;
    return kNoInterface;
  }
  uint32_t FW_COMCALL addRefThunk() override { return uint32_t(++count_); }
  uint32_t FW_COMCALL releaseThunk() override {
    // The count is copied first because count_ is gone once the object has deleted itself.
    long left = --count_;
    if (left == 0) delete this;
    return uint32_t(left);
  }

 private:
  long count_ = 1;
};

class Factory final : public FComponentFactory {
 public:
  FResult FW_COMCALL queryInterface(const FUID&, void** object) override {
    *object = nullptr;
    return kNoInterface;
  }
  // The factory is a static object, so its count is constant and releasing it never deletes
  // anything.
  uint32_t FW_COMCALL addRefThunk() override { return 1; }
  uint32_t FW_COMCALL releaseThunk() override { return 1; }
  FResult FW_COMCALL getFactoryInfo(FFactoryInfo* info) override {
    std::memset(info, 0, sizeof *info);
    std::strcpy(info->vendor, "Test Vendor");
    std::strcpy(info->url, "http://test.example");
    std::strcpy(info->email, "mailto:test@test.example");
    return kResultOk;
  }
  int32_t FW_COMCALL countClasses() override { return 2; }
  // Valid indexes are 0 and 1; any other leaves info untouched. Fields not written here keep what
  // the caller had in them, unlike in getFactoryInfo, which clears the whole record first.
  FResult FW_COMCALL getClassInfo(int32_t index, FClassInfo* info) override {
    if (index < 0 || index > 1) return kResultFalse;
    std::memcpy(info->classId, (index == 0 ? kFirstClass : kSecondClass).bytes(), 16);
    info->cardinality = index == 0 ? 1 : 0;
    std::strcpy(info->category, "Test Category");
    std::strcpy(info->name, index == 0 ? "First Class" : "Second Class");
    return kResultOk;
  }
  // Either class id makes the same Instance, and the unnamed second argument is ignored.
  FResult FW_COMCALL createInstance(const uint8_t* classId, const uint8_t*,
                                    void** object) override {
    if (std::memcmp(classId, kFirstClass.bytes(), 16) != 0 &&
        std::memcmp(classId, kSecondClass.bytes(), 16) != 0) {
      *object = nullptr;
      return kResultFalse;
    }
    *object = static_cast<FUnknown*>(new Instance);
    return kResultOk;
  }
};

Factory factory;

}  // namespace

extern "C" __declspec(dllexport) FComponentFactory* GetPluginFactory() { return &factory; }
extern "C" __declspec(dllexport) int testComponentLoads() { return loads(); }

BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
  // Only a process attach counts. Loading the library again while it is still loaded brings no new
  // attach; loading it after a full unload does.
  if (reason == DLL_PROCESS_ATTACH) {
    char text[32];
    std::snprintf(text, sizeof text, "%d", loads() + 1);
    SetEnvironmentVariableA(kCounter, text);
  }
  return TRUE;
}
