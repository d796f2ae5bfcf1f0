// The records and COM-style interfaces exchanged with component libraries: factory and class
// information, the factory (and its extended form), the class-text provider, the registry
// interface handed to components, and the service interface.
#pragma once

#include <cstddef>
#include <cstdint>

#include "framework/base/Object.h"
#include "framework/base/Uid.h"

struct FFactoryInfo {
  enum : int32_t { kNoCache = 1, kNeedsApproval = 2, kKeepLoaded = 8 };
  char vendor[64];
  char url[256];
  char email[128];
  int32_t flags;
};
static_assert(sizeof(FFactoryInfo) == 452, "factory information record");

struct FClassInfo {
  uint8_t classId[16];
  int32_t cardinality;  // 1: a single instance
  char category[32];
  char name[64];
  // The basic form ends here (116 bytes).
  uint32_t classFlags;
  char subCategories[128];
  char vendor[64];
  char version[64];
  char sdkVersion[64];
};
static_assert(sizeof(FClassInfo) == 440, "class information record");
static_assert(offsetof(FClassInfo, classFlags) == 116, "basic class information");

class FComponentFactory : public FUnknown {
 public:
  virtual FResult FW_COMCALL getFactoryInfo(FFactoryInfo* info) = 0;
  virtual int32_t FW_COMCALL countClasses() = 0;
  // Fills the basic 116 bytes.
  virtual FResult FW_COMCALL getClassInfo(int32_t index, FClassInfo* info) = 0;
  virtual FResult FW_COMCALL createInstance(const uint8_t* classId, const uint8_t* interfaceId,
                                            void** object) = 0;

 protected:
  ~FComponentFactory() = default;
};

class FComponentFactory2 : public FComponentFactory {
 public:
  static constexpr FUID kInterfaceId{0xF00B2ABB, 0xA464EDB9, 0xF24B4C0B, 0x0007B650};
  // Fills all 440 bytes.
  virtual FResult FW_COMCALL getClassInfo2(int32_t index, FClassInfo* info) = 0;

 protected:
  ~FComponentFactory2() = default;
};

class FClassTextProvider : public FUnknown {
 public:
  static constexpr FUID kInterfaceId{0x7EFBD19A, 0xFA594BE2, 0xABB4325E, 0x694E2F63};
  virtual FResult FW_COMCALL getFilePath(const FClassInfo* info, char* buffer, int32_t size) = 0;
  virtual FResult FW_COMCALL getLocation(const FClassInfo* info, char* buffer, int32_t size) = 0;

 protected:
  ~FClassTextProvider() = default;
};

class FComponentRegistryInterface : public FUnknown {
 public:
  static constexpr FUID kInterfaceId{0x7EA3DDA1, 0x07904977, 0x97A48588, 0xC1B71185};
  virtual int32_t FW_COMCALL countClasses(const char* category) = 0;
  virtual const char* FW_COMCALL getComponentName(const char* category, int32_t index) = 0;
  virtual FUnknown* FW_COMCALL createInstance(const char* category, const char* name) = 0;
  virtual void FW_COMCALL releaseInstance(FUnknown* object) = 0;
  virtual FResult FW_COMCALL registerFactory(FComponentFactory* factory,
                                             FClassTextProvider* provider) = 0;

 protected:
  ~FComponentRegistryInterface() = default;
};

class FServiceInterface : public FUnknown {
 public:
  static constexpr FUID kInterfaceId{0x08190625, 0x8358B348, 0x156E45AE, 0x22888DDB};
  virtual FResult FW_COMCALL initialize(FUnknown* context) = 0;
  // 0 when the service agrees to stop.
  virtual FResult FW_COMCALL terminate() = 0;

 protected:
  ~FServiceInterface() = default;
};

// What a component library exports.
using FGetPluginFactory = FComponentFactory* (*)();
