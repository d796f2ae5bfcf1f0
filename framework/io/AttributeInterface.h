// FAttributeInterface: the component interface of every FAttributes set (values passed as
// FVariantValue, lists as queues). Results are 0 for success and 1 for failure unless a
// slot says it gives a count.
#pragma once

#include <cstdint>

#include "framework/base/Object.h"
#include "framework/base/Uid.h"
#include "framework/base/VariantValue.h"

class FAttributeInterface : public FUnknown {
 public:
  static const FUID kInterfaceId;

  virtual FResult FW_COMCALL set(const char* name, FVariantValue* value) = 0;
  virtual FResult FW_COMCALL queue(const char* name, FVariantValue* value) = 0;
  virtual FResult FW_COMCALL setBinary(const char* name, const void* data, int32_t size,
                                       bool copy) = 0;
  virtual FResult FW_COMCALL get(const char* name, FVariantValue* value) = 0;
  virtual FResult FW_COMCALL unqueue(const char* name, FVariantValue* value) = 0;
  virtual int32_t FW_COMCALL getQueueItemCount(const char* name) = 0;  // a count
  virtual FResult FW_COMCALL resetQueue(const char* name) = 0;
  virtual FResult FW_COMCALL resetAllQueues() = 0;
  virtual FResult FW_COMCALL getBinaryData(const char* name, void* buffer, int32_t size) = 0;
  virtual int32_t FW_COMCALL getBinarySize(const char* name) = 0;  // a count

 protected:
  ~FAttributeInterface() = default;
};

class FAttributes;

// The accessor inside a set: shares the set's reference count.
class FAttributesAccessor final : public FAttributeInterface {
 public:
  explicit FAttributesAccessor(FAttributes* set) : set_(set) {}
  FAttributesAccessor(const FAttributesAccessor&) = delete;
  FAttributesAccessor& operator=(const FAttributesAccessor&) = delete;

  // The interface id gives this accessor; every other id goes to the set.
  FResult FW_COMCALL queryInterface(const FUID& id, void** object) override;
  uint32_t FW_COMCALL addRefThunk() override;
  uint32_t FW_COMCALL releaseThunk() override;

  FResult FW_COMCALL set(const char* name, FVariantValue* value) override;
  FResult FW_COMCALL queue(const char* name, FVariantValue* value) override;
  FResult FW_COMCALL setBinary(const char* name, const void* data, int32_t size,
                               bool copy) override;
  FResult FW_COMCALL get(const char* name, FVariantValue* value) override;
  FResult FW_COMCALL unqueue(const char* name, FVariantValue* value) override;
  int32_t FW_COMCALL getQueueItemCount(const char* name) override;
  FResult FW_COMCALL resetQueue(const char* name) override;
  FResult FW_COMCALL resetAllQueues() override;
  FResult FW_COMCALL getBinaryData(const char* name, void* buffer, int32_t size) override;
  int32_t FW_COMCALL getBinarySize(const char* name) override;

 private:
  FAttributes* set_;
};
