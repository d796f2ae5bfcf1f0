// FUnknown: the IUnknown layout every framework object and component interface starts with.
// CmObject: the root class (reference count, ids, class identity, notification, persistence).
// CmDependencyRegistry: what CmObject asks of the change-notification registry.
// CM_CLASS / CM_CLASS_NAME / CM_REGISTER_*: per-class identity and meta-class records.
//
// Who releases a reference: getters lend (the caller neither keeps nor releases what they
// return); create…, new… and clone… hand out one reference, which the caller releases; a
// function that keeps what it is given takes a CmRef (framework/base/Ref.h), and a raw pointer
// parameter is only lent. A raw pointer is kept only where a holder cannot say what happens,
// and then its declaration says "takes over": component interfaces (FW_COMCALL, interfaces
// reached through queryInterface), virtual functions classes override (UView's raw
// addSubView, FNode::addChild), a hand-over only on success that leaves a refused object with
// the caller (GTree::insertChild, PDeviceTree::addNode), ownership a mode or flag decides at
// run time (CmContainer::add, setObject with owned), a parameter that may be a mark instead of
// an object (UController::setCursor), and a stream given back through its file system's
// closeStream (FFileArchiveSubStream).
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>

#if defined(_WIN32) && !defined(_WIN64)
#define FW_COMCALL __stdcall
#else
#define FW_COMCALL
#endif

class FUID;
class CmMetaClass;
class FObjectArchive;
class FAttributeStore;
class FMessage;

using FResult = int32_t;
constexpr FResult kResultOk = 0;
constexpr FResult kResultFalse = 1;
constexpr FResult kNoInterface = int32_t(0x80004002u);  // E_NOINTERFACE

// The IUnknown id {00000000-0000-0000-C000-000000000046}.
extern const FUID kIUnknownId;

// Slots 0-2 laid out and called as COM's IUnknown, so a framework object is a valid IUnknown.
class FUnknown {
 public:
  virtual FResult FW_COMCALL queryInterface(const FUID& id, void** object) = 0;
  virtual uint32_t FW_COMCALL addRefThunk() = 0;
  virtual uint32_t FW_COMCALL releaseThunk() = 0;

 protected:
  ~FUnknown() = default;
};

// True when both names are equal byte for byte (terminator included); null matches nothing.
bool cmNameEquals(const char* a, const char* b);

class CmObject : public FUnknown {
 public:
  CmObject() = default;
  // Count and identity stay with each object: copying copies nothing of CmObject.
  CmObject(const CmObject&) : refCount_(1) {}
  CmObject& operator=(const CmObject&) { return *this; }

  // Null id: this object, no reference added. IUnknown id: this object, one reference.
  FResult FW_COMCALL queryInterface(const FUID& id, void** object) override;
  uint32_t FW_COMCALL addRefThunk() override { return uint32_t(addRef()); }
  uint32_t FW_COMCALL releaseThunk() override { return uint32_t(release()); }

  // Class identity. Every class overrides these through CM_CLASS.
  virtual const CmMetaClass* getMetaClass() const;
  virtual bool isEqualClass(const char* name) const;
  virtual const char* getClassName() const;
  virtual bool isKindOf(const char* name) const;
  virtual CmObject* clone() const;
  virtual ~CmObject() = default;

  // Identity, address order and address hash unless a class compares by value.
  virtual bool isEqual(const CmObject* other) const;
  virtual int compare(const CmObject* other) const;
  virtual int hashCode(int buckets) const;

  // A new object holds one reference; the release that drops it from 1 deletes it and returns 0.
  virtual int addRef();
  virtual int release();

  // Change notification through the dependency registry (when one is installed).
  virtual bool addDependent(CmObject* dependent);
  virtual bool removeDependent(CmObject* dependent);
  virtual void changed(int32_t hint);
  virtual void deferChanged(int32_t hint);
  virtual void afterChanged() {}
  virtual void update(CmObject* /*changed*/, int32_t /*hint*/) {}

  // Persistence hooks: binary archives and attribute sets.
  virtual bool readBinary(FObjectArchive& /*archive*/) { return true; }
  virtual bool writeBinary(FObjectArchive& /*archive*/) { return true; }
  virtual bool storeState(FAttributeStore& /*attributes*/) { return false; }
  virtual bool restoreState(FAttributeStore& /*attributes*/) { return false; }

  // Synchronous message delivery; 0 = not handled.
  virtual int notify(FMessage& /*message*/) { return 0; }

  int32_t getRefCount() const { return refCount_; }
  // Objects made with new count as live until deleted; leak checks compare two counts. (The
  // constructors stay trivial, so static objects are still made before any code runs.)
  static void* operator new(size_t size);
  static void* operator new(size_t size, const std::nothrow_t&) noexcept;
  static void* operator new(size_t, void* where) noexcept { return where; }
  static void operator delete(void* object) noexcept;
  static void operator delete(void* object, const std::nothrow_t&) noexcept;
  static void operator delete(void*, void*) noexcept {}
  static int32_t getLiveCount();

  static CmMetaClass kMetaClass;
  static CmObject* newInstance();

 private:
  volatile int32_t refCount_ = 1;
};

// The change-notification registry implements this and installs itself; without one,
// CmObject's dependency slots do nothing and changes go straight to afterChanged.
class CmDependencyRegistry {
 public:
  virtual bool addDependent(CmObject* object, CmObject* dependent) = 0;
  virtual bool removeDependent(CmObject* object, CmObject* dependent) = 0;
  // Calls every dependent's update; true when at least one was called.
  virtual bool changed(CmObject* object, int32_t hint) = 0;
  // Queues the change, or runs the object's afterChanged at once when nothing depends on it.
  virtual void deferChanged(CmObject* object, int32_t hint) = 0;

  static CmDependencyRegistry* instance();
  static void install(CmDependencyRegistry* registry);  // null uninstalls

 protected:
  ~CmDependencyRegistry() = default;
};

// Identity of a class that has its own meta-class record.
#define CM_CLASS(Class, Parent)                                                         \
 public:                                                                                \
  static CmMetaClass kMetaClass;                                                        \
  static CmObject* newInstance();                                                       \
  const CmMetaClass* getMetaClass() const override { return &Class::kMetaClass; }       \
  CM_CLASS_NAME(Class, Parent)

// Identity of a class without a record of its own (getMetaClass answers the ancestor's).
#define CM_CLASS_NAME(Class, Parent)                                                    \
 public:                                                                                \
  const char* getClassName() const override { return #Class; }                          \
  bool isEqualClass(const char* name) const override { return cmNameEquals(name, #Class); } \
  bool isKindOf(const char* name) const override {                                      \
    return cmNameEquals(name, #Class) || Parent::isKindOf(name);                        \
  }                                                                                     \
                                                                                        \
 private:

// In the class's source file: its record, constant-initialised. The library's registration
// call (registerFrameworkBase() and the like) lists it; nothing registers it before that.
#define CM_REGISTER_CLASS(Class, Parent, classWord)                                     \
  CmObject* Class::newInstance() { return new Class; }                                  \
  CmMetaClass Class::kMetaClass(#Class, &Parent::kMetaClass, &Class::newInstance,       \
                                uint16_t(sizeof(Class)), classWord)

// An abstract class: a record without a create function (newInstance stays undefined).
#define CM_REGISTER_ABSTRACT(Class, Parent, classWord)                                  \
  CmMetaClass Class::kMetaClass(#Class, &Parent::kMetaClass, nullptr,                   \
                                uint16_t(sizeof(Class)), classWord)

// A second name under which Class's objects are created and stored; the class declares
// `static CmMetaClass kAliasMetaClass;` and the registration call lists both records.
#define CM_REGISTER_ALIAS(Class, alias) CmMetaClass Class::kAliasMetaClass(&Class::kMetaClass, alias)
