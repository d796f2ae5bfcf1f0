// FComponentDescription: one class the registry can create (a host class of the program, or a
// library class as FPluginComponent). FComponentRegistry: the descriptions by category, name
// and class id, the library scan with its cache, adapters, view components and class listeners.
// FServiceManager: starts and stops the components of the service categories.
#pragma once

#include <cstdint>
#include <vector>

#include "framework/base/Object.h"
#include "framework/base/Text.h"
#include "framework/base/Uid.h"
#include "framework/io/ComponentRecords.h"
#include "framework/io/Module.h"

class FComponentDescription;
class FNPath;

// A new object for the description, or null.
using FComponentCreateFunction = CmObject* (*)(int32_t context, FComponentDescription& description);

class FComponentDescription : public CmObject {
  CM_CLASS_NAME(FComponentDescription, CmObject)
 public:
  static constexpr int32_t kMany = 2147483647;

  FComponentDescription() = default;
  FComponentDescription(const char* category, const char* name, int32_t cardinality,
                        FComponentCreateFunction creator, const FUID& classId);
  CmObject* clone() const override;
  // Category, then name, in the default case mode.
  int compare(const CmObject* other) const override;

  virtual const char* getName() const { return name_.text(); }
  virtual void setName(const char* name) { name_.assign(name); }
  virtual const char* getCategory() const { return category_.text(); }
  virtual const FUID& getClassId() const { return classId_; }
  virtual int32_t getCardinality() const { return cardinality_; }
  virtual void getVendor(CmTextBase& out) const;
  virtual void getWebAddress(CmTextBase& out) const;
  virtual void getEmail(CmTextBase& out) const;
  virtual void getFileName(CmTextBase& out) const;
  virtual void getFolder(FNPath& out) const;
  // The creator's object; a description that gives one becomes active.
  virtual CmObject* createComponent(int32_t context);

  bool isActive() const { return active_; }
  void setActive(bool active) { active_ = active; }
  // Given when first asked, from a process-wide counter that starts at 1; the same after.
  int32_t getSerialNumber();
  uint32_t getClassFlags() const { return classFlags_; }
  const CmText& getSubCategories() const { return subCategories_; }
  const CmText& getVersion() const { return version_; }
  const CmText& getSdkVersion() const { return sdkVersion_; }
  const CmText& getLocation() const { return location_; }

 protected:
  uint32_t classFlags_ = 0;
  CmText subCategories_;
  CmText version_;
  CmText sdkVersion_;
  CmText location_;
  FComponentCreateFunction creator_ = nullptr;
  int32_t cardinality_ = 1;
  CmText name_;
  CmText category_;
  FUID classId_;
  int32_t serial_ = -1;
  bool active_ = true;
};

class FPluginComponent : public FComponentDescription {
  CM_CLASS_NAME(FPluginComponent, FComponentDescription)
 public:
  // One reference on the library is taken.
  FPluginComponent(FModule* library, const FClassInfo& info, const char* location);
  FPluginComponent(const FPluginComponent&) = delete;
  FPluginComponent& operator=(const FPluginComponent&) = delete;
  ~FPluginComponent() override;
  CmObject* clone() const override { return nullptr; }

  void getVendor(CmTextBase& out) const override;
  void getWebAddress(CmTextBase& out) const override;
  void getEmail(CmTextBase& out) const override;
  void getFileName(CmTextBase& out) const override;
  void getFolder(FNPath& out) const override;
  CmObject* createComponent(int32_t context) override;
  // The raw instance, or with wrap a wrapper that keeps the library in use.
  FUnknown* createInstance(bool wrap);

  FModule* getLibrary() const { return library_; }
  void setExplicitFolder(const char* fileName);

 private:
  FUnknown* createRaw();

  FModule* library_;
  FNPath* explicitFolder_ = nullptr;
  CmText classVendor_;
};

// An adapter turns a library instance into an object of the program's kind.
using FAdapterFunction = CmObject* (*)(CmObject* wrapped, FComponentDescription& description);
// A view for an object, or null.
using FViewCreateFunction = CmObject* (*)(CmObject* object, int32_t argument);

class FClassListener {
 public:
  virtual void classRestored(FModule* library, const FClassInfo& info, int32_t index,
                             FDefaults& group) = 0;
  virtual void classRegistered(FModule* library, const FClassInfo& info, int32_t index,
                               FDefaults& group) = 0;

 protected:
  ~FClassListener() = default;
};

class FClassFilter {
 public:
  virtual bool approve(FModule* library, const FClassInfo& info, int32_t index) = 0;

 protected:
  ~FClassFilter() = default;
};

class FComponentRegistry : public FModuleCollection {
 public:
  static constexpr const char* kCollectionName = "Components";
  static constexpr const char* kSharedKey = "Software\\Quorvanix\\Shared Components";

  FComponentRegistry();
  ~FComponentRegistry() override;

  // The program's registry.
  static FComponentRegistry& instance();

  FModuleBase* createModule(FPath* path) override;
  bool restoreModule(FDefaults& group, FModuleBase* module) override;
  bool registerModule(FDefaults& group, FModuleBase* module) override;

  // Takes over the caller's reference. Reads the saved availability.
  void addDescription(FComponentDescription* description);
  // A class of the program itself; false when the class id is described already.
  bool registerDescription(const char* category, const char* name, int32_t cardinality,
                           FComponentCreateFunction creator, const FUID& classId);

  // Scans the "Components" folder first when it has not been scanned.
  int32_t countClasses(const char* category);
  FComponentDescription* getDescription(const char* category, int32_t index);
  FComponentDescription* getDescription(const char* category, const char* name);
  FComponentDescription* getDescription(const FUID& classId);
  bool isActive(const FUID& classId);
  const char* getName(const char* category, int32_t index);
  const char* getName(const FUID& classId);
  int32_t getCardinality(const char* category, int32_t index);
  int32_t getDescriptionCount() const { return int32_t(descriptions_.size()); }

  CmObject* createComponent(int32_t context, const char* category, const char* name);
  CmObject* createComponent(int32_t context, const char* category, int32_t index);
  CmObject* createComponent(int32_t context, const FUID& classId);
  // The same, answering the object only when it is kind of className.
  CmObject* createComponentOfClass(const char* className, int32_t context, const FUID& classId);
  CmObject* createComponentOfClass(const char* className, int32_t context, const char* category,
                                   int32_t index);
  CmObject* createComponentOfClass(const char* className, int32_t context, const char* category,
                                   const char* name);
  // Library classes only.
  FUnknown* createInstance(const FUID& classId, bool wrap);
  std::vector<CmText> makeNameList(const char* category);
  // Appends the category's names, each with its index and its class id as text.
  void makeOptionList(const char* category, FOptionList& target);

  void registerViewComponent(const char* title, const char* className, const char* kind,
                             FViewCreateFunction creator);
  CmObject* createView(CmObject* object, int32_t argument, const char* kind, int32_t index);
  int32_t countViews(CmObject* object, const char* kind);
  const char* getViewTitle(CmObject* object, const char* kind, int32_t index);

  void registerAdapter(const char* category, FAdapterFunction creator);
  void registerAdapter(const FUID& interfaceId, FAdapterFunction creator);
  // The first adapter that applies to the wrapped object (no description), or null.
  CmObject* wrapInstance(CmObject* component);
  // Offers a new wrapper to the adapters; applied is set when any applied.
  CmObject* adapt(CmObject* wrapper, FComponentDescription& description, bool& applied);

  void addClassListener(FClassListener* listener);
  void removeClassListener(FClassListener* listener);
  void setClassFilter(FClassFilter* filter) { classFilter_ = filter; }

  // Each description's active flag under its name in "Components\Category %s\Available".
  void saveAvailability(const char* category);
  int32_t scanSharedComponents();

  FComponentRegistryInterface* getInterface();
  // The registry interface's registration of a loaded library's factory.
  FResult registerFactory(FComponentFactory* factory, FClassTextProvider* provider);

 private:
  struct Adapter;
  struct ViewComponent;
  void ensureScanned();
  bool isFailed(FPath* path) const;
  void addDescriptionFor(FModule* library, const FClassInfo& info, const char* location,
                         const char* explicitFile);
  template <class Visit>
  void forEachView(CmObject* object, const char* kind, Visit visit);

  std::vector<FComponentDescription*> descriptions_;  // owned, sorted
  std::vector<ViewComponent*> views_;
  std::vector<Adapter*> adapters_;
  std::vector<FClassListener*> listeners_;
  std::vector<CmText> failed_;
  FClassFilter* classFilter_ = nullptr;
};

// Registers the registry interface with the host classes (by its interface id).
void registerComponentRegistryHostClass();

// The application's notice of every description the registry adds; installed by the
// application layer.
using FComponentAddedFunction = void (*)(FComponentDescription& description);
void setComponentAddedFunction(FComponentAddedFunction function);

// The services list view (a grid); installed by the lists library. Without it the manager
// answers no list.
using FServiceListFactory = CmObject* (*)(CmObject* parent);
void setServiceListFactory(FServiceListFactory factory);

class FServiceManager : public CmObject {
  CM_CLASS_NAME(FServiceManager, CmObject)
 public:
  static constexpr const char* kServiceCategory = "Service";

  // context: the host-services object handed to the "Service" category's services.
  explicit FServiceManager(FUnknown* context = nullptr);
  FServiceManager(const FServiceManager&) = delete;
  FServiceManager& operator=(const FServiceManager&) = delete;
  ~FServiceManager() override;
  CmObject* clone() const override { return nullptr; }
  static FServiceManager& instance();
  // The context of categories added without one (lent; the host layer installs it).
  static void setDefaultContext(FUnknown* context);
  static FUnknown* getDefaultContext();

  void addCategory(const char* name, FUnknown* context);
  int32_t startAll();
  bool startService(const FUID& classId);
  bool stopService(const FUID& classId);
  FServiceInterface* getService(const FUID& classId) const;
  bool isRunning(const FUID& classId) const { return getService(classId) != nullptr; }
  void saveAvailability();
  CmObject* createServiceList(CmObject* parent);

 private:
  struct Category {
    CmText name;
    FUnknown* context;
  };
  struct Running {
    FServiceInterface* service;
    CmObject* object;
    FUID classId;
  };
  bool start(FComponentDescription& description, FUnknown* context);

  std::vector<Category> categories_;
  std::vector<Running> running_;
};
