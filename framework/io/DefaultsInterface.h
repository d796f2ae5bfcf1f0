// The component views of a defaults pool: FDefaultsInterface (typed values by group and key,
// always the group of version 0) and FDefaultsFileInterface (a pool of a component's own,
// read from and written to a settings file of its choosing).
#pragma once

#include <cstdint>

#include "framework/base/Object.h"
#include "framework/base/Uid.h"

class FDefaultPool;

class FDefaultsInterface : public FUnknown {
 public:
  static const FUID kClassId;        // {14960B00-A154-11D5-BECC-00A0C9A636BC}
  static const FUID kSecondClassId;  // {6A534E7E-FB5C-424C-8FA8-60356CAA9C13}

  virtual bool FW_COMCALL setInt(const char* group, const char* key, int32_t value) = 0;
  virtual bool FW_COMCALL getInt(const char* group, const char* key, int32_t* value) = 0;
  virtual bool FW_COMCALL setFloat(const char* group, const char* key, double value) = 0;
  virtual bool FW_COMCALL getFloat(const char* group, const char* key, double* value) = 0;
  virtual bool FW_COMCALL setString(const char* group, const char* key, const char* text) = 0;
  virtual const char* FW_COMCALL getString(const char* group, const char* key) = 0;
  // A framework object is stored as an object (true), any other interface as an interface
  // (false); the group keeps a reference either way. Null removes the key.
  virtual bool FW_COMCALL setObject(const char* group, const char* key, FUnknown* object) = 0;
  // No reference added; null when missing or of another kind.
  virtual FUnknown* FW_COMCALL getObject(const char* group, const char* key) = 0;

 protected:
  ~FDefaultsInterface() = default;
};

class FDefaultsFileInterface : public FUnknown {
 public:
  static const FUID kClassId;  // {16F53ECD-F4CC-455A-B765-DA9F70E53E53}

  virtual bool FW_COMCALL loadFile(const char* fileName, const char* rootName) = 0;
  virtual bool FW_COMCALL saveFile(const char* fileName, const char* rootName) = 0;

 protected:
  ~FDefaultsFileInterface() = default;
};

// The accessors inside a pool share its reference count.
class FDefaultsAccessor final : public FDefaultsInterface {
 public:
  explicit FDefaultsAccessor(FDefaultPool* pool) : pool_(pool) {}
  FDefaultsAccessor(const FDefaultsAccessor&) = delete;
  FDefaultsAccessor& operator=(const FDefaultsAccessor&) = delete;

  FResult FW_COMCALL queryInterface(const FUID& id, void** object) override;
  uint32_t FW_COMCALL addRefThunk() override;
  uint32_t FW_COMCALL releaseThunk() override;
  bool FW_COMCALL setInt(const char* group, const char* key, int32_t value) override;
  bool FW_COMCALL getInt(const char* group, const char* key, int32_t* value) override;
  bool FW_COMCALL setFloat(const char* group, const char* key, double value) override;
  bool FW_COMCALL getFloat(const char* group, const char* key, double* value) override;
  bool FW_COMCALL setString(const char* group, const char* key, const char* text) override;
  const char* FW_COMCALL getString(const char* group, const char* key) override;
  bool FW_COMCALL setObject(const char* group, const char* key, FUnknown* object) override;
  FUnknown* FW_COMCALL getObject(const char* group, const char* key) override;

 private:
  FDefaultPool* pool_;
};

class FDefaultsFileAccessor final : public FDefaultsFileInterface {
 public:
  explicit FDefaultsFileAccessor(FDefaultPool* pool) : pool_(pool) {}
  FDefaultsFileAccessor(const FDefaultsFileAccessor&) = delete;
  FDefaultsFileAccessor& operator=(const FDefaultsFileAccessor&) = delete;

  FResult FW_COMCALL queryInterface(const FUID& id, void** object) override;
  uint32_t FW_COMCALL addRefThunk() override;
  uint32_t FW_COMCALL releaseThunk() override;
  bool FW_COMCALL loadFile(const char* fileName, const char* rootName) override;
  bool FW_COMCALL saveFile(const char* fileName, const char* rootName) override;

 private:
  FDefaultPool* pool_;
};

// Host class entries: the global pool's access interface (two ids), a new pool's file
// interface (one id).
void registerDefaultsHostClasses();
