// UHandlerBase: the controller interface skins, windows and controls talk to. UStateKeeper:
// extra window state of a controller. UForwardingHandler, UHandlerBroadcaster and
// UControllerCollection (with FControllerEntry): handlers built from other handlers.
// IValueOwner / UValueOwnerAccess: a controller's values for components.
#pragma once

#include <cstdint>
#include <vector>

#include "framework/base/Object.h"
#include "framework/base/Text.h"
#include "framework/base/Uid.h"

class FAttributes;
class FMessage;
class UIDescriptionElement;
class IValue;
class UValue;

class UStateKeeper {
 public:
  virtual void saveWindowState(FAttributes& attributes) = 0;
  virtual void loadWindowState(FAttributes& attributes) = 0;

 protected:
  ~UStateKeeper() = default;
};

// handleMessage answers 0 not handled, 1 handled (stop), 2 handled (others may look too).
// Descriptions and views are passed as the objects they are, skin elements as elements.
class UHandlerBase {
 public:
  static constexpr int kNotHandled = 0;
  static constexpr int kHandled = 1;
  static constexpr int kHandledShared = 2;

  virtual ~UHandlerBase() = default;
  virtual void retainHandler() {}
  virtual void releaseHandler() {}
  virtual CmObject* getObject() { return nullptr; }
  virtual int handleMessage(FMessage&) { return kNotHandled; }
  virtual UValue* findValue(const char* name) = 0;
  virtual bool testCondition(const char*) { return false; }
  virtual UHandlerBase* getSubController(const char*) { return nullptr; }
  virtual CmObject* createView(UIDescriptionElement* /*element*/, CmObject* /*description*/) {
    return nullptr;
  }
  virtual CmObject* viewCreated(CmObject* view, UIDescriptionElement* /*element*/) { return view; }
  virtual void templateViewCreated(CmObject* /*view*/, UIDescriptionElement* /*templateElement*/) {}
  virtual UStateKeeper* getStateKeeper() { return nullptr; }
};

// Passes every question to another handler (not counted); the defaults without one.
class UForwardingHandler : public UHandlerBase {
 public:
  explicit UForwardingHandler(UHandlerBase* target = nullptr) : target_(target) {}
  void setForwardTarget(UHandlerBase* target) { target_ = target; }
  UHandlerBase* getForwardTarget() const { return target_; }

  void retainHandler() override;
  void releaseHandler() override;
  CmObject* getObject() override;
  int handleMessage(FMessage& message) override;
  UValue* findValue(const char* name) override;
  bool testCondition(const char* condition) override;
  UHandlerBase* getSubController(const char* name) override;
  CmObject* createView(UIDescriptionElement* element, CmObject* description) override;
  CmObject* viewCreated(CmObject* view, UIDescriptionElement* element) override;
  void templateViewCreated(CmObject* view, UIDescriptionElement* templateElement) override;

 private:
  UHandlerBase* target_;
};

// Asks its handlers in insertion order; counts its own references.
class UHandlerBroadcaster : public UHandlerBase {
 public:
  explicit UHandlerBroadcaster(UHandlerBase* first = nullptr, bool retain = false);
  ~UHandlerBroadcaster() override;
  UHandlerBroadcaster(const UHandlerBroadcaster&) = delete;
  UHandlerBroadcaster& operator=(const UHandlerBroadcaster&) = delete;

  void addHandler(UHandlerBase* handler);
  void removeHandler(UHandlerBase* handler);
  int getCount() const { return int(handlers_.size()); }
  int32_t getRefCount() const { return refCount_; }

  void retainHandler() override { ++refCount_; }
  void releaseHandler() override;  // deletes itself at 0
  CmObject* getObject() override;
  int handleMessage(FMessage& message) override;
  UValue* findValue(const char* name) override;
  bool testCondition(const char* condition) override;
  UHandlerBase* getSubController(const char* name) override;
  CmObject* createView(UIDescriptionElement* element, CmObject* description) override;
  // The first answer that differs from the view, else the view.
  CmObject* viewCreated(CmObject* view, UIDescriptionElement* element) override;
  void templateViewCreated(CmObject* view, UIDescriptionElement* templateElement) override;

 private:
  int32_t refCount_ = 1;
  bool retain_;
  std::vector<UHandlerBase*> handlers_;
};

class FControllerEntry : public CmObject {
  CM_CLASS(FControllerEntry, CmObject)
 public:
  FControllerEntry(const char* name = nullptr, UHandlerBase* handler = nullptr);
  FControllerEntry(const FControllerEntry& other);
  ~FControllerEntry() override;
  CmObject* clone() const override { return new FControllerEntry(*this); }

  const CmText& getName() const { return name_; }
  UHandlerBase* getHandler() const { return handler_; }

 private:
  CmText name_;
  UHandlerBase* handler_;  // retained
};

// Named sub-controllers; message dispatch guarded against re-entry.
class UControllerCollection : public UHandlerBase {
 public:
  UControllerCollection() = default;
  ~UControllerCollection() override;
  UControllerCollection(const UControllerCollection&) = delete;
  UControllerCollection& operator=(const UControllerCollection&) = delete;

  UHandlerBase* addController(const char* name, UHandlerBase* handler);
  void removeController(UHandlerBase* handler);
  int getCount() const { return int(entries_.size()); }
  void setDottedNames(bool on) { dottedNames_ = on; }
  bool getDottedNames() const { return dottedNames_; }

  UHandlerBase* getSubController(const char* name) override;
  int handleMessage(FMessage& message) override;
  UValue* findValue(const char*) override { return nullptr; }

 private:
  std::vector<FControllerEntry*> entries_;
  bool dottedNames_ = false;
  bool busy_ = false;
};

class IValueOwner : public FUnknown {
 public:
  static const FUID kIid;
  // The named value's IValue with a reference for the caller; null when none.
  virtual IValue* FW_COMCALL getValueByName(const char* name) = 0;

 protected:
  ~IValueOwner() = default;
};

// The IValueOwner a controller hands out: counts and queries go to the controller's object.
class UValueOwnerAccess final : public IValueOwner {
 public:
  explicit UValueOwnerAccess(UHandlerBase* handler) : handler_(handler) {}
  UValueOwnerAccess(const UValueOwnerAccess&) = delete;
  UValueOwnerAccess& operator=(const UValueOwnerAccess&) = delete;
  FResult FW_COMCALL queryInterface(const FUID& id, void** object) override;
  uint32_t FW_COMCALL addRefThunk() override;
  uint32_t FW_COMCALL releaseThunk() override;
  IValue* FW_COMCALL getValueByName(const char* name) override;

 private:
  UHandlerBase* handler_;
};
