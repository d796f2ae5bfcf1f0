/*
 * Keeps a sorted list of component descriptions, built-in ones and those found in plug-in
 * libraries, and creates components from them by category and index, by name or by class id.
 * Libraries add descriptions either from saved settings, without asking their factory, or from the
 * factory itself, whose answers are then saved for next time. Raw plug-in objects are wrapped and
 * offered to registered adapters before a caller gets them. Lookups by category first make sure
 * the folders were scanned, while a bare class id lookup does not. The service manager builds on
 * this list: it creates, initializes and stops components that offer the service interface.
 */
#include "framework/io/ComponentRegistry.h"

#include <windows.h>
#include <shlobj.h>

#include <algorithm>
#include <cstring>

#include "framework/base/DelegatingUnknown.h"
#include "framework/base/HostClassRegistry.h"
#include "framework/base/ModalSeam.h"
#include "framework/io/Defaults.h"
#include "framework/io/FileSystem.h"
#include "framework/io/OptionList.h"
#include "framework/io/Path.h"
#include "framework/io/ProgramLocation.h"
#include "framework/io/Registry.h"
#include "framework/io/Stream.h"

namespace {

// The program's own vendor record.
const char kVendor[] = "Quorvanix";
const char kWebAddress[] = "http://www.quorvanix.example";
const char kEmail[] = "mailto:support@quorvanix.example";

// Last serial number handed out by getSerialNumber; the first one given is 1.
int32_t serialCounter = 0;
FServiceListFactory serviceListFactory = nullptr;
// Optional hook called from addDescription. It stays null until setComponentAddedFunction is
// called, and descriptions added before that are not reported to it later.
FComponentAddedFunction componentAdded = nullptr;

// A NUL-terminated copy of a fixed record field.
CmText fieldText(const char* field, size_t size) {
  // strnlen stops at the end of the field, so a field filled to its last byte, with no terminator,
  // still gives a proper text: a full 64-byte name yields 64 characters.
  return CmText(field, int(strnlen(field, size)));
}
// The size comes from sizeof, so the member has to be a real array. A pointer member would give
// the pointer's size instead.
#define FIELD(record, member) fieldText((record).member, sizeof((record).member))

void copyField(char* field, size_t size, const char* text) {
  // Zeroing first and copying at most size - 1 bytes guarantees a terminator: a 64-byte field
  // keeps up to 63 characters. A null text leaves the field all zero, which restoreModule uses for
  // keys that are absent.
  std::memset(field, 0, size);
  if (text) std::strncpy(field, text, size - 1);
}
#define SET_FIELD(record, member, text) copyField((record).member, sizeof((record).member), text)

void classKey(CmTextBase& out, int32_t index, const char* value) {
  // Builds the setting name shared by registerModule, which writes it, and restoreModule, which
  // reads it. Index 3 with "CID" gives "Class 03 - CID"; changing the format orphans the saved
  // entries.
  out.format("Class %02i - %s", int(index), value);
}

void availabilityGroup(CmTextBase& out, const char* category) {
  // Used for both reading and saving the active marks, so addDescription finds what
  // saveAvailability wrote.
  out.format("Components\\Category %s\\Available", category);
}

}  // namespace

FComponentDescription::FComponentDescription(const char* category, const char* name,
                                             int32_t cardinality,
                                             FComponentCreateFunction creator,
                                             const FUID& classId)
    : creator_(creator), cardinality_(cardinality), name_(name), category_(category),
      classId_(classId) {}

CmObject* FComponentDescription::clone() const {
  // The constructor takes the identifying values and the rest is copied by hand, so a new field
  // has to be added here too. The serial number is left out on purpose of identity: it is not
  // carried over to the copy.
  auto* copy = new FComponentDescription(category_.text(), name_.text(), cardinality_, creator_,
                                         classId_);
  copy->classFlags_ = classFlags_;
  copy->subCategories_.assign(subCategories_);
  copy->version_.assign(version_);
  copy->sdkVersion_.assign(sdkVersion_);
  copy->location_.assign(location_);
  copy->active_ = active_;
  return copy;
}

// Orders by category and then by name. The registry's list is sorted with this, which keeps the
// descriptions of one category next to each other; the category lookups depend on that. The result
// is reduced to -1, 0 or 1.
int FComponentDescription::compare(const CmObject* other) const {
  if (!other || !other->isKindOf("FComponentDescription")) return CmObject::compare(other);
  auto* description = static_cast<const FComponentDescription*>(other);
  int result = category_.compare(description->category_);
  if (result == 0) result = name_.compare(description->name_);
  return result < 0 ? -1 : result > 0 ? 1 : 0;
}

void FComponentDescription::getVendor(CmTextBase& out) const { out.assign(kVendor); }
void FComponentDescription::getWebAddress(CmTextBase& out) const { out.assign(kWebAddress); }
void FComponentDescription::getEmail(CmTextBase& out) const { out.assign(kEmail); }

void FComponentDescription::getFileName(CmTextBase& out) const {
  // A failed lookup gives an empty name, whatever out held before.
  if (!FProgramLocation::instance()->getProgramFileName(out)) out.assign("");
}

void FComponentDescription::getFolder(FNPath& out) const {
  CmText folder;
  FProgramLocation::instance()->getProgramFolder(folder);
  out = FNPath(folder.text(), FPath::kFolder);
}

CmObject* FComponentDescription::createComponent(int32_t context) {
  CmObject* object = creator_ ? creator_(context, *this) : nullptr;
  // Marked active only when an object was really made; a missing creator or a null result leaves
  // the mark unchanged.
  if (object) active_ = true;
  return object;
}

int32_t FComponentDescription::getSerialNumber() {
  // A number is assigned on the first request, so numbers follow the order of asking and not the
  // order of registration.
  if (serial_ < 0) serial_ = ++serialCounter;
  return serial_;
}

FPluginComponent::FPluginComponent(FModule* library, const FClassInfo& info, const char* location)
    : library_(library) {
  // The description keeps its library object alive, and the destructor gives this reference back.
  library_->addRef();
  // Exactly 1 means a single instance. Every other value, 0 and negatives included, is stored as
  // kMany.
  cardinality_ = info.cardinality == 1 ? 1 : kMany;
  name_ = FIELD(info, name);
  category_ = FIELD(info, category);
  // The record stores the id as 16 bytes; createRaw turns it back into bytes with toBytes when it
  // asks the factory for an object.
  classId_.assignBytes(info.classId);
  classFlags_ = info.classFlags;
  subCategories_ = FIELD(info, subCategories);
  version_ = FIELD(info, version);
  sdkVersion_ = FIELD(info, sdkVersion);
  classVendor_ = FIELD(info, vendor);
  location_.assign(location ? location : "");
}

FPluginComponent::~FPluginComponent() {
  if (explicitFolder_) explicitFolder_->release();
  library_->release();
}

void FPluginComponent::setExplicitFolder(const char* fileName) {
  if (explicitFolder_) explicitFolder_->release();
  // A null or empty name removes the explicit path, and getFolder then falls back to the library's
  // own. registerFactory relies on this when it passes an empty buffer.
  explicitFolder_ = fileName && *fileName ? new FNPath(fileName, FPath::kFile) : nullptr;
}

void FPluginComponent::getVendor(CmTextBase& out) const {
  // The class's own vendor takes precedence, and the factory's record fills in when the class
  // names none.
  if (!classVendor_.isEmpty()) {
    out.assign(classVendor_);
    return;
  }
  out = FIELD(library_->getFactoryInfo(), vendor);
}

void FPluginComponent::getWebAddress(CmTextBase& out) const {
  out.assign("");
  // The factory's address is given only when the class has no vendor of its own. Otherwise it
  // would pair one vendor's name with another's address, so the result is empty. getEmail follows
  // the same rule.
  if (classVendor_.isEmpty()) out = FIELD(library_->getFactoryInfo(), url);
}

void FPluginComponent::getEmail(CmTextBase& out) const {
  out.assign("");
  if (classVendor_.isEmpty()) out = FIELD(library_->getFactoryInfo(), email);
}

void FPluginComponent::getFileName(CmTextBase& out) const {
  out.assign(library_->getPath() ? library_->getPath()->getName() : "");
}

void FPluginComponent::getFolder(FNPath& out) const {
  // The explicit path comes first, then the library's. With neither, out is left unchanged.
  if (explicitFolder_) {
    out = *explicitFolder_;
  } else if (library_->getPath()) {
    out.assign(*library_->getPath());
  }
}

// Gets the factory, loading the library if need be, and asks it for the class by its plain unknown
// interface. The caller receives the object with one reference; null covers both a missing factory
// and a refused class.
FUnknown* FPluginComponent::createRaw() {
  FComponentFactory* factory = library_->getFactory(true);
  if (!factory) return nullptr;
  uint8_t id[16];
  classId_.toBytes(id);
  uint8_t unknown[16];
  kIUnknownId.toBytes(unknown);
  void* object = nullptr;
  if (factory->createInstance(id, unknown, &object) != kResultOk || !object) {
    // Loaded only for this: let it go again.
    if (library_->getUseCount() <= 0) library_->releaseUse();
    return nullptr;
  }
  return static_cast<FUnknown*>(object);
}

FUnknown* FPluginComponent::createInstance(bool wrap) {
  FUnknown* raw = createRaw();
  if (!raw || !wrap) return raw;
  // The wrapper is given the library along with the raw object. Without wrapping, the caller holds
  // the bare interface pointer and has to release it through releaseThunk.
  return new CmDelegatingUnknown(raw, library_);
}

// The context number is not used for plug-in classes. The raw object is wrapped first because
// adapters work on a CmObject, and the wrapper itself is the result when no adapter applies.
CmObject* FPluginComponent::createComponent(int32_t) {
  FUnknown* raw = createRaw();
  if (!raw) return nullptr;
  auto* wrapper = new CmDelegatingUnknown(raw, library_);
  bool applied = false;
  // Three outcomes: an adapted object is returned; adapters applied but made nothing, so creation
  // fails; or none applied. On success the wrapper is not released here, so its reference passes
  // on with the adapted object.
  CmObject* adapted = FComponentRegistry::instance().adapt(wrapper, *this, applied);
  if (adapted) {
    active_ = true;
    return adapted;
  }
  if (applied) {
    // A matching adapter that makes nothing rejects the component. Handing out the plain wrapper
    // instead would give the caller an object of a kind it does not expect.
    wrapper->release();
    return nullptr;
  }
  active_ = true;
  return wrapper;
}

// An adapter is registered either for a category or for an interface id, and the other field keeps
// its default. adapt tries the category first.
struct FComponentRegistry::Adapter {
  CmText category;
  FUID interfaceId;
  FAdapterFunction creator;
};

// A view offered for objects of className. The kind separates independent groups of views for the
// same class.
struct FComponentRegistry::ViewComponent {
  CmText title, className, kind;
  FViewCreateFunction creator;
};

namespace {

// The static registry interface handed to components.
class RegistryInterface final : public FComponentRegistryInterface {
 public:
  FResult FW_COMCALL queryInterface(const FUID& id, void** object) override {
    if (id == kInterfaceId || id == kIUnknownId) {
      *object = this;
      return kResultOk;
    }
    *object = nullptr;
    return kNoInterface;
  }
  // The object is static, so the counts are constant and no release destroys it. This is also why
  // queryInterface hands out this without counting.
  uint32_t FW_COMCALL addRefThunk() override { return 1; }
  uint32_t FW_COMCALL releaseThunk() override { return 1; }
  int32_t FW_COMCALL countClasses(const char* category) override {
    return FComponentRegistry::instance().countClasses(category);
  }
  const char* FW_COMCALL getComponentName(const char* category, int32_t index) override {
    // The returned text belongs to the description, so the component must not free it.
    return FComponentRegistry::instance().getName(category, index);
  }
  FUnknown* FW_COMCALL createInstance(const char* category, const char* name) override {
    FComponentRegistry& registry = FComponentRegistry::instance();
    FComponentDescription* description = registry.getDescription(category, name);
    // Goes from name to class id and on to the registry's createInstance without a wrapper.
    // Built-in components have no raw interface and give null here.
    return description ? registry.createInstance(description->getClassId(), false) : nullptr;
  }
  void FW_COMCALL releaseInstance(FUnknown* object) override {
    if (object) object->releaseThunk();
  }
  FResult FW_COMCALL registerFactory(FComponentFactory* factory,
                                     FClassTextProvider* provider) override {
    return FComponentRegistry::instance().registerFactory(factory, provider);
  }
};

RegistryInterface registryInterface;

// Installed by FComponentRegistry::instance as the general creator by class id. It returns the
// raw, unwrapped object.
FUnknown* componentById(const FUID& classId) {
  return FComponentRegistry::instance().createInstance(classId, false);
}

}  // namespace

FComponentRegistry::FComponentRegistry() : FModuleCollection(kCollectionName, 1) {}

FComponentRegistry::~FComponentRegistry() {
  // Descriptions are released because others may hold them too, while views and adapters belong to
  // the registry alone. Listeners and the class filter are not owned and are left untouched.
  for (FComponentDescription* description : descriptions_) description->release();
  for (ViewComponent* view : views_) delete view;
  for (Adapter* adapter : adapters_) delete adapter;
}

FComponentRegistry& FComponentRegistry::instance() {
  static FComponentRegistry* registry = [] {
    // The hook is set once, on the first call of instance. Until then, creation by class id
    // through that hook does not reach this registry.
    setComponentCreator(&componentById);
    return new FComponentRegistry;  // lives to the end of the run
  }();
  return *registry;
}

FComponentRegistryInterface* FComponentRegistry::getInterface() { return &registryInterface; }

void registerComponentRegistryHostClass() {
  // Makes the static interface obtainable by its id. The function returns the same object on each
  // call.
  registerClass(FComponentRegistryInterface::kInterfaceId,
                [] { return static_cast<FUnknown*>(&registryInterface); });
}

FModuleBase* FComponentRegistry::createModule(FPath* path) { return path ? new FModule(path) : nullptr; }

void FComponentRegistry::ensureScanned() {
  // Lookups that depend on the whole set of descriptions call this first, so the folders are
  // scanned at the first need and not at startup.
  if (!isScanned()) scanAll();
}

bool FComponentRegistry::isFailed(FPath* path) const {
  CmText full;
  // Paths are compared in full and without regard to case, as Windows file names are. The list
  // lives as long as the registry, so a library that failed is not tried again in the same run.
  path->getFullPath(full);
  for (const CmText& failed : failed_)
    if (failed.compare(full, kCaseIgnore) == 0) return true;
  return false;
}

// Every description enters the list here. The order matters: the saved active mark is applied
// first so that the hook sees it, and the place is searched last so that it fits the final
// category and name.
void FComponentRegistry::addDescription(CmRef<FComponentDescription> held) {
  if (!held) return;
  // The reference moves from the holder to descriptions_, and the destructor releases it.
  FComponentDescription* description = held.detach();
  CmText group;
  availabilityGroup(group, description->getCategory());
  if (FDefaults* saved = FDefaultPool::global().getGroup(group.text(), 0, false)) {
    // Without a saved entry setActive is not called and the description keeps the state it came
    // with.
    int32_t active = 1;
    if (saved->getInt(description->getName(), active)) description->setActive(active != 0);
  }
  if (componentAdded) componentAdded(*description);
  // upper_bound puts a new description behind those that compare equal, so among equal category
  // and name the earlier registration is found first by the lookups.
  auto at = std::upper_bound(descriptions_.begin(), descriptions_.end(), description,
                             [](const FComponentDescription* a, const FComponentDescription* b) {
                               return a->compare(b) < 0;
                             });
  descriptions_.insert(at, description);
}

bool FComponentRegistry::registerDescription(const char* category, const char* name,
                                             int32_t cardinality,
                                             FComponentCreateFunction creator,
                                             const FUID& classId) {
  // A class id can be registered once; a second attempt returns false and changes nothing. No scan
  // is started here, so built-in components can be registered before the libraries are looked at.
  if (getDescription(classId)) return false;
  addDescription(CmRef<FComponentDescription>::adopt(
      new FComponentDescription(category, name, cardinality, creator, classId)));
  return true;
}

int32_t FComponentRegistry::countClasses(const char* category) {
  ensureScanned();
  int32_t count = 0;
  for (FComponentDescription* description : descriptions_) {
    // The list is sorted, so a category is one unbroken run. With categories A, A, B, B, B, C,
    // counting B skips two, counts three and stops at C.
    if (CmText(description->getCategory()).compare(category) == 0) {
      ++count;
    } else if (count > 0) {
      break;
    }
  }
  return count;
}

FComponentDescription* FComponentRegistry::getDescription(const char* category, int32_t index) {
  ensureScanned();
  int32_t seen = 0;
  for (FComponentDescription* description : descriptions_) {
    if (CmText(description->getCategory()).compare(category) == 0) {
      // Indexes count within the category, from 0, and a negative or too large one gives null.
      // They shift when a description is inserted earlier in the run, so a class id is the better
      // thing to keep.
      if (seen++ == index) return description;
    } else if (seen > 0) {
      break;
    }
  }
  return nullptr;
}

FComponentDescription* FComponentRegistry::getDescription(const char* category,
                                                          const char* name) {
  ensureScanned();
  bool inRun = false;
  for (FComponentDescription* description : descriptions_) {
    if (CmText(description->getCategory()).compare(category) == 0) {
      inRun = true;
      // Names match without regard to case, unlike categories, and the first match in the run is
      // returned.
      if (CmText(description->getName()).compare(name, kCaseIgnore) == 0) return description;
    } else if (inRun) {
      break;
    }
  }
  return nullptr;
}

// Does not scan, so it sees just what has been added so far. The registering methods use it as
// their duplicate test; callers that need the full set, such as createInstance, call ensureScanned
// first.
FComponentDescription* FComponentRegistry::getDescription(const FUID& classId) {
  for (FComponentDescription* description : descriptions_)
    if (description->getClassId() == classId) return description;
  return nullptr;
}

bool FComponentRegistry::isActive(const FUID& classId) {
  FComponentDescription* description = getDescription(classId);
  return description && description->isActive();
}

const char* FComponentRegistry::getName(const char* category, int32_t index) {
  FComponentDescription* description = getDescription(category, index);
  return description ? description->getName() : nullptr;
}

const char* FComponentRegistry::getName(const FUID& classId) {
  FComponentDescription* description = getDescription(classId);
  return description ? description->getName() : nullptr;
}

int32_t FComponentRegistry::getCardinality(const char* category, int32_t index) {
  FComponentDescription* description = getDescription(category, index);
  // An unknown component reports 1, the value for a single instance.
  return description ? description->getCardinality() : 1;
}

CmObject* FComponentRegistry::createComponent(int32_t context, const char* category,
                                              const char* name) {
  FComponentDescription* description = getDescription(category, name);
  return description ? description->createComponent(context) : nullptr;
}

CmObject* FComponentRegistry::createComponent(int32_t context, const char* category,
                                              int32_t index) {
  FComponentDescription* description = getDescription(category, index);
  return description ? description->createComponent(context) : nullptr;
}

CmObject* FComponentRegistry::createComponent(int32_t context, const FUID& classId) {
  // Needed here because the lookup by class id does not scan, whereas the two overloads above scan
  // inside getDescription.
  ensureScanned();
  FComponentDescription* description = getDescription(classId);
  return description ? description->createComponent(context) : nullptr;
}

static CmObject* onlyOfClass(CmObject* object, const char* className) {
  // An object of another class is released and replaced by null, so the caller has nothing to
  // clean up. Null goes straight through.
  if (object && !object->isKindOf(className)) {
    object->release();
    return nullptr;
  }
  return object;
}

CmObject* FComponentRegistry::createComponentOfClass(const char* className, int32_t context,
                                                     const FUID& classId) {
  return onlyOfClass(createComponent(context, classId), className);
}

CmObject* FComponentRegistry::createComponentOfClass(const char* className, int32_t context,
                                                     const char* category, int32_t index) {
  return onlyOfClass(createComponent(context, category, index), className);
}

CmObject* FComponentRegistry::createComponentOfClass(const char* className, int32_t context,
                                                     const char* category, const char* name) {
  return onlyOfClass(createComponent(context, category, name), className);
}

FUnknown* FComponentRegistry::createInstance(const FUID& classId, bool wrap) {
  ensureScanned();
  FComponentDescription* description = getDescription(classId);
  // Built-in descriptions make CmObjects through their creator and have no raw interface, so they
  // give null. The class test also has to come before the cast below.
  if (!description || !description->isKindOf("FPluginComponent")) return nullptr;
  return static_cast<FPluginComponent*>(description)->createInstance(wrap);
}

std::vector<CmText> FComponentRegistry::makeNameList(const char* category) {
  std::vector<CmText> names;
  int32_t n = countClasses(category);
  // The names come out in list order, so position i in the result is the index that
  // getDescription(category, i) accepts.
  for (int32_t i = 0; i < n; ++i) names.emplace_back(getName(category, i));
  return names;
}

void FComponentRegistry::makeOptionList(const char* category, FOptionList& target) {
  int32_t n = countClasses(category);
  for (int32_t i = 0; i < n; ++i) {
    FComponentDescription* description = getDescription(category, i);
    if (!description) continue;
    char id[33];
    description->getClassId().toString(id);
    // Each option carries its index in the category as value and the class id as text. The id
    // still identifies the component when later registrations shift the index.
    target.add(description->getName(), i, id);
  }
}

void FComponentRegistry::registerViewComponent(const char* title, const char* className,
                                               const char* kind, FViewCreateFunction creator) {
  // Order counts: within each pass of forEachView, views are offered in the order they were
  // registered.
  views_.push_back(new ViewComponent{CmText(title), CmText(className), CmText(kind), creator});
}

template <class Visit>
void FComponentRegistry::forEachView(CmObject* object, const char* kind, Visit visit) {
  // Visits the matching views in two passes, first those registered for exactly the object's
  // class, then those for its base classes, so specific views get the lower indexes. visit returns
  // false to stop. createView, countViews and getViewTitle all use it, which keeps their indexes
  // in agreement.
  if (!object) return;
  for (int pass = 0; pass < 2; ++pass) {
    for (ViewComponent* view : views_) {
      if (view->kind.compare(kind) != 0) continue;
      bool exact = object->isEqualClass(view->className.text());
      // The second pass skips exact matches because the first has already offered them; otherwise
      // they would be counted twice.
      if (pass == 0 ? !exact : (exact || !object->isKindOf(view->className.text()))) continue;
      if (!visit(*view)) return;
    }
  }
}

CmObject* FComponentRegistry::createView(CmObject* object, int32_t argument, const char* kind,
                                         int32_t index) {
  CmObject* result = nullptr;
  int32_t seen = 0;
  forEachView(object, kind, [&](ViewComponent& view) {
    if (seen++ != index) return true;
    result = view.creator ? view.creator(object, argument) : nullptr;
    // With index 1, the second view sets seen to 2. If its creator returns null, seen goes back to
    // 1 and the third view matches in turn, and so on until one makes a view or none is left.
    if (!result) seen = index;  // the next one in line is tried
    return result == nullptr;
  });
  return result;
}

int32_t FComponentRegistry::countViews(CmObject* object, const char* kind) {
  int32_t count = 0;
  forEachView(object, kind, [&](ViewComponent&) { return ++count, true; });
  return count;
}

const char* FComponentRegistry::getViewTitle(CmObject* object, const char* kind, int32_t index) {
  const char* title = nullptr;
  int32_t seen = 0;
  forEachView(object, kind, [&](ViewComponent& view) {
    if (seen++ == index) title = view.title.text();
    // Stops as soon as a title is found. The text belongs to the registered view.
    return title == nullptr;
  });
  return title;
}

void FComponentRegistry::registerAdapter(const char* category, FAdapterFunction creator) {
  // The interface id stays at its default, so this adapter applies by category. The overload below
  // leaves the category empty and applies by interface.
  adapters_.push_back(new Adapter{CmText(category), FUID(), creator});
}

void FComponentRegistry::registerAdapter(const FUID& interfaceId, FAdapterFunction creator) {
  adapters_.push_back(new Adapter{CmText(), interfaceId, creator});
}

// Tries the adapters in registration order and returns the first object one of them makes. applied
// tells the caller whether any matched at all, which separates "nothing fits" from "something
// fitted but refused". The wrapper is not released here in either case.
CmObject* FComponentRegistry::adapt(CmObject* wrapper, FComponentDescription& description,
                                    bool& applied) {
  applied = false;
  for (Adapter* adapter : adapters_) {
    bool applies = false;
    if (!adapter->category.isEmpty() &&
        adapter->category.compare(description.getCategory()) == 0) {
      applies = true;
    } else if (adapter->interfaceId.isValid()) {
      void* probe = nullptr;
      if (wrapper->queryInterface(adapter->interfaceId, &probe) == kResultOk && probe) {
        // The query serves just to see whether the interface is there, so the reference it
        // returned is given back at once.
        static_cast<FUnknown*>(probe)->releaseThunk();
        applies = true;
      }
    }
    if (!applies) continue;
    applied = true;
    // An adapter that returns null does not end the search; later ones that apply still get a
    // chance.
    if (CmObject* object = adapter->creator(wrapper, description)) return object;
  }
  return nullptr;
}

CmObject* FComponentRegistry::wrapInstance(CmObject* component) {
  if (!component) return nullptr;
  // There is no registered description for this object, so the adapters receive a default one. A
  // null result leaves the component with the caller, whether no adapter applied or none made an
  // object.
  FComponentDescription none;
  bool applied = false;
  return adapt(component, none, applied);
}

void FComponentRegistry::addClassListener(FClassListener* listener) {
  // The pointer is stored without ownership, so a listener has to be removed before it is
  // destroyed.
  listeners_.push_back(listener);
}

void FComponentRegistry::removeClassListener(FClassListener* listener) {
  listeners_.erase(std::remove(listeners_.begin(), listeners_.end(), listener), listeners_.end());
}

void FComponentRegistry::saveAvailability(const char* category) {
  CmText name;
  availabilityGroup(name, category);
  FDefaults* group = FDefaultPool::global().getGroup(name.text(), 0, true);
  if (!group) return;
  // Stores 1 or 0 under each component's name; addDescription reads it when the component is
  // registered in a later run. No scan is started, so components not yet known keep their saved
  // entry.
  for (FComponentDescription* description : descriptions_)
    if (CmText(description->getCategory()).compare(category) == 0)
      group->setInt(description->getName(), description->isActive() ? 1 : 0);
}

void FComponentRegistry::addDescriptionFor(FModule* library, const FClassInfo& info,
                                           const char* location, const char* explicitFile) {
  auto* description = new FPluginComponent(library, info, location);
  // A null or empty explicitFile leaves the library's own path in force.
  description->setExplicitFolder(explicitFile);
  addDescription(CmRef<FComponentDescription>::adopt(description));
  CmText status;
  status.format("%s -> %s", translateText(description->getCategory()), description->getName());
  showComponentStatus(status.text());
}

// Rebuilds a library's descriptions from the saved settings without calling its factory. False
// means the settings are not enough for that. The classes are first read completely and then
// registered, so an incomplete entry is noticed before a single description has been added.
bool FComponentRegistry::restoreModule(FDefaults& group, FModuleBase* base) {
  if (!base->isKindOf("FModule")) return false;
  auto* library = static_cast<FModule*>(base);
  FFactoryInfo factory{};
  if (const char* text = group.getString("Vendor")) SET_FIELD(factory, vendor, text);
  if (const char* text = group.getString("Url")) SET_FIELD(factory, url, text);
  if (const char* text = group.getString("Email")) SET_FIELD(factory, email, text);
  library->setFactoryInfo(factory);
  int32_t flags = 0;
  group.getInt("Flags", flags);
  // Libraries that forbid caching or need approval have to be asked through their factory, so
  // their saved data is not used.
  if (flags & (FFactoryInfo::kNoCache | FFactoryInfo::kNeedsApproval)) return false;
  int32_t count = 0;
  // registerModule saves -1 for libraries that must not be cached, which is refused here along
  // with 0 and a missing entry.
  if (!group.getInt("NumClasses", count) || count < 1) return false;
  std::vector<FClassInfo> classes(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i) {
    FClassInfo& info = classes[size_t(i)];
    std::memset(&info, 0, sizeof info);
    CmText key;
    FUID id;
    classKey(key, i, "CID");
    const char* cid = group.getString(key.text());
    if (!cid || !id.fromString(cid)) return false;
    id.toBytes(info.classId);
    classKey(key, i, "Cardinality");
    // Class id, cardinality, category and name are required, and one missing makes the whole entry
    // unusable. The fields after them are optional: flags stay 0 and texts stay empty.
    if (!group.getInt(key.text(), info.cardinality)) return false;
    classKey(key, i, "Category");
    const char* category = group.getString(key.text());
    classKey(key, i, "Name");
    const char* name = group.getString(key.text());
    if (!category || !name) return false;
    SET_FIELD(info, category, category);
    SET_FIELD(info, name, name);
    int32_t classFlags = 0;
    classKey(key, i, "ClassFlags");
    if (group.getInt(key.text(), classFlags)) info.classFlags = uint32_t(classFlags);
    classKey(key, i, "SubCategories");
    SET_FIELD(info, subCategories, group.getString(key.text()));
    classKey(key, i, "Vendor");
    SET_FIELD(info, vendor, group.getString(key.text()));
    classKey(key, i, "Version");
    SET_FIELD(info, version, group.getString(key.text()));
    classKey(key, i, "SdkVersion");
    SET_FIELD(info, sdkVersion, group.getString(key.text()));
  }
  CmText location;
  getLocation(library->getPath(), location);
  for (int32_t i = 0; i < count; ++i) {
    const FClassInfo& info = classes[size_t(i)];
    // A class already known, for instance from another library, is passed over. Listeners receive
    // the index i used in the setting names, so their own data can sit beside it.
    if (getDescription(FUID(reinterpret_cast<const uint32_t*>(info.classId)))) continue;
    addDescriptionFor(library, info, location.text(), nullptr);
    for (FClassListener* listener : listeners_) listener->classRestored(library, info, i, group);
  }
  return true;
}

// Asks the library's factory for its classes, registers the new ones and saves what restoreModule
// needs. False covers another module class, a missing path, an earlier failure, a library without
// classes, one that added nothing new and one the filter stopped.
bool FComponentRegistry::registerModule(FDefaults& group, FModuleBase* base) {
  if (!base->isKindOf("FModule") || !base->getPath() || isFailed(base->getPath())) return false;
  auto* library = static_cast<FModule*>(base);
  FComponentFactory* factory = library->getFactory(true);
  int32_t count = factory ? factory->countClasses() : 0;
  if (count <= 0) {
    // A library that gave a factory but has no classes is unloaded. Its path is remembered, as it
    // is when there was no factory at all, so that later scans do not load it again.
    if (factory) library->unload();
    CmText full;
    base->getPath()->getFullPath(full);
    failed_.push_back(full);
    return false;
  }
  FFactoryInfo factoryInfo{};
  factory->getFactoryInfo(&factoryInfo);
  library->setFactoryInfo(factoryInfo);
  int32_t flags = factoryInfo.flags;
  group.setString("Vendor", FIELD(factoryInfo, vendor).text());
  group.setString("Url", FIELD(factoryInfo, url).text());
  group.setString("Email", FIELD(factoryInfo, email).text());
  group.setInt("Flags", flags);
  // A library with three classes is saved with 3, or with -1 if it must not be cached.
  group.setInt("NumClasses", (flags & FFactoryInfo::kNoCache) ? -1 : count);
  void* extendedPointer = nullptr;
  // The extended factory is optional. The pointer starts out null, and where it stays null the
  // basic calls are used.
  factory->queryInterface(FComponentFactory2::kInterfaceId, &extendedPointer);
  auto* extended = static_cast<FComponentFactory2*>(extendedPointer);
  CmText location;
  getLocation(library->getPath(), location);
  int32_t registered = 0;
  bool stopped = false;
  library->addUse();  // held while the classes are read
  for (int32_t i = 0; i < count; ++i) {
    FClassInfo info;
    // The basic call fills just the first 116 bytes of the record. Clearing it makes the remaining
    // texts empty and the flags 0, and removes what the previous class left there.
    std::memset(&info, 0, sizeof info);
    FResult got = extended ? extended->getClassInfo2(i, &info) : factory->getClassInfo(i, &info);
    // A class that cannot be read or is already registered is passed over without stopping the
    // rest.
    if (got != kResultOk) continue;
    if (getDescription(FUID(reinterpret_cast<const uint32_t*>(info.classId)))) continue;
    // Without a class filter approval cannot be given, so such a library is refused. One refusal
    // ends the loop, and the library's path joins the failed ones below.
    if ((flags & FFactoryInfo::kNeedsApproval) &&
        !(classFilter_ && classFilter_->approve(library, info, i))) {
      stopped = true;
      break;
    }
    // Flags 8, which just keeps the library loaded, passes this test and the class is saved; flags
    // 1 or 2 do not pass, matching what restoreModule refuses to read.
    if (!(flags & (FFactoryInfo::kNoCache | FFactoryInfo::kNeedsApproval))) {
      CmText key;
      char digits[FUID::kStringSize];
      FUID(reinterpret_cast<const uint32_t*>(info.classId)).toString(digits);
      classKey(key, i, "CID");
      group.setString(key.text(), digits);
      classKey(key, i, "Cardinality");
      group.setInt(key.text(), info.cardinality);
      classKey(key, i, "Category");
      group.setString(key.text(), FIELD(info, category).text());
      classKey(key, i, "Name");
      group.setString(key.text(), FIELD(info, name).text());
      classKey(key, i, "ClassFlags");
      group.setInt(key.text(), int32_t(info.classFlags));
      classKey(key, i, "SubCategories");
      group.setString(key.text(), FIELD(info, subCategories).text());
      classKey(key, i, "Vendor");
      group.setString(key.text(), FIELD(info, vendor).text());
      classKey(key, i, "Version");
      group.setString(key.text(), FIELD(info, version).text());
      classKey(key, i, "SdkVersion");
      group.setString(key.text(), FIELD(info, sdkVersion).text());
    }
    addDescriptionFor(library, info, location.text(), nullptr);
    ++registered;
    // Called after the description is in the list, so a listener can already look the class up.
    for (FClassListener* listener : listeners_) listener->classRegistered(library, info, i, group);
  }
  // The extended interface is code inside the library, so it is released while the use taken above
  // still holds the library.
  if (extended) extended->releaseThunk();
  library->releaseUse();
  if (registered == 0 || stopped) {
    CmText full;
    base->getPath()->getFullPath(full);
    failed_.push_back(full);
    return false;
  }
  return true;
}

// Lets a component add classes while it runs, for a factory that belongs to a module of this
// collection. Known class ids are passed over. Nothing is written to the saved settings and the
// class listeners are not called, so these classes have to be registered again in each run.
FResult FComponentRegistry::registerFactory(FComponentFactory* factory,
                                            FClassTextProvider* provider) {
  FModule* library = nullptr;
  for (int32_t i = 0; i < getCount() && !library; ++i) {
    FModuleBase* module = getAt(i);
    // Passing false compares with the factory a module already has, so the search does not load
    // libraries.
    if (module->isKindOf("FModule") && static_cast<FModule*>(module)->getFactory(false) == factory)
      library = static_cast<FModule*>(module);
  }
  // A null factory would compare equal to a module whose getFactory(false) gives null, so a match
  // alone is not enough and the factory is tested as well.
  if (!library || !factory) return kInvalidArgument;
  void* extendedPointer = nullptr;
  factory->queryInterface(FComponentFactory2::kInterfaceId, &extendedPointer);
  auto* extended = static_cast<FComponentFactory2*>(extendedPointer);
  int32_t count = factory->countClasses();
  for (int32_t i = 0; i < count; ++i) {
    FClassInfo info;
    std::memset(&info, 0, sizeof info);
    FResult got = extended ? extended->getClassInfo2(i, &info) : factory->getClassInfo(i, &info);
    if (got != kResultOk || getDescription(FUID(reinterpret_cast<const uint32_t*>(info.classId))))
      continue;
    char file[1024] = {0};
    char location[1024] = {0};
    if (provider) {
      provider->getFilePath(&info, file, sizeof file);
      provider->getLocation(&info, location, sizeof location);
      // The buffers are filled by the component's own code; ending both here keeps the reads below
      // inside them. Without a provider both stay empty, and the library's path is used as the
      // folder.
      file[sizeof file - 1] = location[sizeof location - 1] = 0;
    }
    addDescriptionFor(library, info, location, file);
  }
  if (extended) extended->releaseThunk();
  return kResultOk;
}

int32_t FComponentRegistry::scanSharedComponents() {
  CmText folder;
  char buffer[MAX_PATH];
  FNPath fallback(FPath::kFile);
  // For the registry, the folder part of the path is the key and the name part is the value.
  fallback.setFolder("Software\\Microsoft\\Windows\\CurrentVersion");
  fallback.setName("ProgramFilesDir");
  // The system's folder for common program files is preferred, and the registry value is read when
  // the call fails. The buffer has MAX_PATH characters, the size this Windows function requires.
  if (SHGetSpecialFolderPathA(nullptr, buffer, CSIDL_PROGRAM_FILES_COMMON, FALSE)) {
    folder.assign(buffer);
  } else {
    FRegistry::instance().readRegistryString(0, fallback, folder);
  }
  if (!folder.isEmpty()) folder.append("\\Quorvanix\\Shared Components");
  FNPath value(FPath::kFile);
  value.setFolder(kSharedKey);
  value.setName("Path");
  CmText stored;
  // A stored path overrides the folder worked out above. If there is none, the default is written
  // back, so the value exists for later runs and for other programs that read it.
  if (FRegistry::instance().readRegistryString(0, value, stored) && !stored.isEmpty()) {
    folder.assign(stored);
  } else if (!folder.isEmpty()) {
    FRegistry::instance().writeRegistryString(0, value, folder.text());
  }
  // With neither a system folder nor a stored path there is nothing to scan.
  if (folder.isEmpty()) return 0;
  FNPath path(folder.text(), FPath::kFolder);
  return scanFolder(&path, nullptr);
}

void setServiceListFactory(FServiceListFactory factory) { serviceListFactory = factory; }
void setComponentAddedFunction(FComponentAddedFunction function) { componentAdded = function; }

namespace component_registry_services {
// Context passed to services whose category brings none. It is stored without a reference, so
// whoever sets it keeps it alive.
FUnknown* gDefaultContext = nullptr;
}  // namespace component_registry_services

void FServiceManager::setDefaultContext(FUnknown* context) {
  component_registry_services::gDefaultContext = context;
}

FUnknown* FServiceManager::getDefaultContext() { return component_registry_services::gDefaultContext; }

// The standard service category is entered first, so startAll handles its services before those of
// categories added later.
FServiceManager::FServiceManager(FUnknown* context) { addCategory(kServiceCategory, context); }

FServiceManager::~FServiceManager() {
  for (Running& entry : running_) {
    // The answer is ignored here, unlike in stopService, because the manager is going away and the
    // service cannot stay. The manager from instance() is not destroyed, so its services end
    // through stopService.
    entry.service->terminate();
    entry.service->releaseThunk();
    entry.object->release();
  }
}

FServiceManager& FServiceManager::instance() {
  static FServiceManager* manager = new FServiceManager;  // lives to the end of the run
  return *manager;
}

void FServiceManager::addCategory(const char* name, FUnknown* context) {
  categories_.push_back(Category{CmText(name), context});
}

// Creates the component, asks it for the service interface and initializes it. A running entry
// holds two references, one on the interface and one on the object, and both are given back when
// the service ends.
bool FServiceManager::start(FComponentDescription& description, FUnknown* context) {
  CmObject* object = description.createComponent(0);
  if (!object) return false;
  void* pointer = nullptr;
  if (object->queryInterface(FServiceInterface::kInterfaceId, &pointer) != kResultOk || !pointer) {
    object->release();
    return false;
  }
  auto* service = static_cast<FServiceInterface*>(pointer);
  showComponentStatus(description.getName());
  // The category's own context is used if there is one, otherwise the default.
  if (service->initialize(context ? context : getDefaultContext()) == kResultOk) {
    running_.push_back(Running{service, object, description.getClassId()});
    return true;
  }
  // A service that failed to initialize is still told to terminate, so it can undo what it had
  // begun. Then the interface is released before the object that provides it.
  service->terminate();
  service->releaseThunk();
  object->release();
  return false;
}

int32_t FServiceManager::startAll() {
  FComponentRegistry& registry = FComponentRegistry::instance();
  int32_t started = 0;
  for (Category& category : categories_) {
    int32_t n = registry.countClasses(category.name.text());
    for (int32_t i = 0; i < n; ++i) {
      FComponentDescription* description = registry.getDescription(category.name.text(), i);
      // Inactive services are left alone and running ones are not started twice, so startAll can
      // be called again after new categories or components were added.
      if (!description || !description->isActive() || isRunning(description->getClassId()))
        continue;
      if (start(*description, category.context)) {
        ++started;
      } else {
        // A service that would not start is switched off, so the next startAll passes it over.
        // saveAvailability then carries that over to later runs.
        description->setActive(false);
      }
    }
  }
  return started;
}

bool FServiceManager::startService(const FUID& classId) {
  // This lookup does not scan, so the service has to be known already. The active mark is not
  // consulted: an explicit request starts a service that startAll would pass over.
  FComponentDescription* description = FComponentRegistry::instance().getDescription(classId);
  if (isRunning(classId) || !description) return false;
  // The first category of that name supplies the context. A component whose category was not added
  // here is no service of this manager and gives false.
  for (Category& category : categories_)
    if (category.name.compare(description->getCategory()) == 0)
      return start(*description, category.context);
  return false;
}

bool FServiceManager::stopService(const FUID& classId) {
  for (size_t i = 0; i < running_.size(); ++i) {
    Running& entry = running_[i];
    if (entry.classId != classId) continue;
    // A service may refuse to stop. It then stays in the list with both references intact and
    // keeps running.
    if (entry.service->terminate() != kResultOk) return false;
    entry.service->releaseThunk();
    entry.object->release();
    running_.erase(running_.begin() + long(i));
    return true;
  }
  return false;
}

FServiceInterface* FServiceManager::getService(const FUID& classId) const {
  for (const Running& entry : running_)
    if (entry.classId == classId) return entry.service;
  return nullptr;
}

void FServiceManager::saveAvailability() {
  for (Category& category : categories_)
    FComponentRegistry::instance().saveAvailability(category.name.text());
}

CmObject* FServiceManager::createServiceList(CmObject* parent) {
  FComponentRegistry& registry = FComponentRegistry::instance();
  bool any = false;
  // Once one category has a component, the remaining ones are no longer counted. The result is
  // null when there are no services or no factory was set.
  for (Category& category : categories_) any = any || registry.countClasses(category.name.text()) > 0;
  return any && serviceListFactory ? serviceListFactory(parent) : nullptr;
}
