// IStringListWindow: the interface of the string list window component. UStringListComponent:
// the component, a document window filled by one string list, created by class id.
#pragma once

#include <cstdint>

#include "framework/base/Object.h"
#include "framework/base/Uid.h"

class UStringList;
class UWindow;

class IStringListWindow : public FUnknown {
 public:
  static const FUID kIid;
  // Results: 0 success; kNotOpen before open.
  static constexpr FResult kNotOpen = int32_t(0x8000FFFFu);

  // 1 (nothing done) when already open.
  virtual FResult FW_COMCALL open(const char* title) = 0;
  virtual FResult FW_COMCALL show(int32_t on) = 0;
  virtual FResult FW_COMCALL addString(const char* text) = 0;
  virtual FResult FW_COMCALL clear() = 0;
  // 0 before open.
  virtual int32_t FW_COMCALL getCount() = 0;

 protected:
  ~IStringListWindow() = default;
};

class UStringListComponent final : public IStringListWindow {
 public:
  // The class id the host class list creates it by.
  static const FUID kClassId;

  UStringListComponent() = default;
  UStringListComponent(const UStringListComponent&) = delete;
  UStringListComponent& operator=(const UStringListComponent&) = delete;

  FResult FW_COMCALL queryInterface(const FUID& id, void** object) override;
  uint32_t FW_COMCALL addRefThunk() override;
  uint32_t FW_COMCALL releaseThunk() override;
  FResult FW_COMCALL open(const char* title) override;
  FResult FW_COMCALL show(int32_t on) override;
  FResult FW_COMCALL addString(const char* text) override;
  FResult FW_COMCALL clear() override;
  int32_t FW_COMCALL getCount() override;

  // Lent; null before open.
  UStringList* getList() const { return list_; }
  UWindow* getWindow() const { return window_; }

  // Registers the class id with the host class list.
  static void registerHostClass();

 private:
  // Closes the window when it is still open.
  ~UStringListComponent();

  int32_t refCount_ = 1;
  UWindow* window_ = nullptr;  // one reference
  UStringList* list_ = nullptr;  // a sub-view of the window
};
