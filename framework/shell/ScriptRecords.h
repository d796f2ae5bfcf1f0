// The script engine contract, shared by the framework and engine components: the engine
// factory, the engine, the error sink, the scriptable-object interface and the records passed
// between them. Layouts are fixed (i686 sizes asserted); on x86-64 pointers are 8 bytes wide.
#pragma once

#include <cstddef>
#include <cstdint>

#include "framework/base/Object.h"
#include "framework/base/Uid.h"
#include "framework/base/VariantValue.h"

class FScriptInterface;
class FScriptEngine;
class FMemoryInterface;

// Variant flags in script traffic beyond FVariantValue's own.
constexpr uint16_t kScriptMemoryText = FVariantValue::kMemoryText;
constexpr uint16_t kScriptFunction = FVariantValue::kFunction;

// The call's arguments: count values, argument 0 first, and the calling engine.
struct FScriptArgs {
  int32_t count;
  FVariantValue* items;
  FScriptEngine* engine;
};

// A new object of a script class (one reference for the engine), or null.
typedef FScriptInterface*(FW_COMCALL* FScriptFactory)(FScriptArgs* args);
// A global function: 0 on success; the result is written into result.
typedef FResult(FW_COMCALL* FScriptFunction)(FScriptArgs* args, FVariantValue* result);

struct FScriptPropertyInfo {
  int32_t index;  // passed to getProperty/setProperty
  const char* name;
  int32_t flags;  // 0
};

struct FScriptMethodInfo {
  int32_t index;  // passed to invoke
  const char* name;
  int32_t argumentCount;
  int32_t flags;  // 0
};

// A class without properties (or methods) carries one entry (128, "").
struct FScriptClassInfo {
  static constexpr int kNameSize = 100;
  char name[kNameSize];  // zero-terminated, zero-padded
  FScriptFactory factory;
  int32_t propertyCount;
  const FScriptPropertyInfo* properties;
  int32_t methodCount;
  const FScriptMethodInfo* methods;
};

// An engine result: a value and the memory interface its 0x100 texts came from. Starts zeroed.
// Packed to 4 so the pointer follows the 16-byte value directly on i686.
#pragma pack(push, 4)
struct FScriptResult {
  FVariantValue value;
  FMemoryInterface* memory = nullptr;

  FScriptResult() = default;
  FScriptResult(const FScriptResult&) = delete;
  FScriptResult& operator=(const FScriptResult&) = delete;
  ~FScriptResult() { clear(); }
  // Frees a 0x100 text through the memory interface, then clears the value.
  void clear();
};
#pragma pack(pop)

struct FScriptSourceInfo {
  int32_t size;  // 12 on i686: sizeof(FScriptSourceInfo)
  const char* sourceName;
  int32_t reserved;  // 0
};

// Written by the engine; texts may be null.
struct FScriptError {
  int32_t unused1;
  int32_t unused2;
  int32_t code;  // 0 = none
  const char* detail;
  const char* sourceName;
  int32_t line;
  int32_t unused3;
  const char* message;
};

#if defined(_WIN32) && !defined(_WIN64)
static_assert(sizeof(FScriptClassInfo) == 120, "class description layout");
static_assert(sizeof(FScriptPropertyInfo) == 12, "property entry layout");
static_assert(sizeof(FScriptMethodInfo) == 16, "method entry layout");
static_assert(sizeof(FScriptResult) == 20, "result layout");
static_assert(sizeof(FScriptSourceInfo) == 12, "source description layout");
static_assert(sizeof(FScriptArgs) == 12, "argument list layout");
#endif
static_assert(offsetof(FScriptClassInfo, factory) == 100 + (sizeof(void*) == 8 ? 4 : 0),
              "the factory follows the name");

// The error sink: one operation, no reference counting.
class FScriptErrorSink {
 public:
  virtual void FW_COMCALL report(void* ignored, const FScriptError* error) = 0;

 protected:
  ~FScriptErrorSink() = default;
};

// Every scriptable framework object. Indices: only the low byte counts (a signed 8-bit index).
// Each answers 0 when handled, non-zero when not.
class FScriptInterface : public FUnknown {
 public:
  static constexpr FUID kIid{0x2E7C3C7C, 0x5DFA4340, 0xBD91244A, 0x51679FE7};
  virtual const FScriptClassInfo* FW_COMCALL getClassInfo() = 0;
  virtual FResult FW_COMCALL setProperty(int32_t index, const FVariantValue* value) = 0;
  // The value written is the engine's to clear.
  virtual FResult FW_COMCALL getProperty(int32_t index, FVariantValue* result) = 0;
  virtual FResult FW_COMCALL invoke(int32_t index, FScriptArgs* args, FVariantValue* result) = 0;

 protected:
  ~FScriptInterface() = default;
};

// One engine instance, owned by one script context.
class FScriptEngine : public FUnknown {
 public:
  // The context is lent (the context owns the engine).
  virtual FResult FW_COMCALL setContext(FUnknown* context) = 0;
  virtual FUnknown* FW_COMCALL getContext() = 0;
  virtual FResult FW_COMCALL setErrorSink(FScriptErrorSink* sink) = 0;
  // Raises a script error with the message.
  virtual FResult FW_COMCALL reportError(const char* text, int32_t reserved) = 0;
  // The description stays the caller's and lives as long as the engine.
  virtual FResult FW_COMCALL registerClass(const FScriptClassInfo* info) = 0;
  // The engine takes over the caller's reference (released when the engine goes); null allowed.
  virtual FResult FW_COMCALL setGlobalObject(const char* name, FScriptInterface* object) = 0;
  virtual FResult FW_COMCALL registerFunction(const char* name, FScriptFunction function,
                                              int32_t argumentCount, int32_t reserved) = 0;
  virtual FResult FW_COMCALL reserved1() = 0;
  virtual FResult FW_COMCALL reserved2() = 0;
  // The handle is never 0 for a compiled script; source may be null.
  virtual FResult FW_COMCALL compile(int32_t* handle, const char* text, int32_t length,
                                     int32_t reserved, const FScriptSourceInfo* source) = 0;
  virtual FResult FW_COMCALL run(int32_t handle, FScriptResult* result) = 0;
  virtual FResult FW_COMCALL free(int32_t handle) = 0;
  virtual FResult FW_COMCALL callFunction(int32_t reserved, int32_t function, FScriptArgs* args,
                                          FScriptResult* result) = 0;

 protected:
  ~FScriptEngine() = default;
};

// Queried from a "ScriptEngine" component.
class FScriptEngineFactory : public FUnknown {
 public:
  static constexpr FUID kIid{0xFA57B748, 0x74B14BD8, 0x9E19D58E, 0x8F047380};
  // hostContext: the framework's default host context (lent).
  virtual FResult FW_COMCALL initialise(FUnknown* hostContext) = 0;
  virtual FResult FW_COMCALL reserved() = 0;
  // One reference for the caller.
  virtual FResult FW_COMCALL createEngine(FScriptEngine** engine, int32_t reserved) = 0;

 protected:
  ~FScriptEngineFactory() = default;
};
