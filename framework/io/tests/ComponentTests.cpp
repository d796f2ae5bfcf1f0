/*
 * Tests how component libraries are found, cached, described and instantiated, and how services
 * built on the same descriptions start and stop. A fixture copies a test library into a temporary
 * program folder, then each test body builds registries on the stack to stand for program starts.
 * The library reports how often it was loaded through an environment variable, which tells a
 * restore from the cache apart from a real load. Settings, hooks and the shared registry instance
 * outlive a single registry object, so tests remove settings or reset hooks after use. The service
 * tests register a factory of their own and steer its objects through static flags.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "framework/base/DelegatingUnknown.h"
#include "framework/base/ModalSeam.h"
#include "framework/io/ComponentRegistry.h"
#include "framework/io/Defaults.h"
#include "framework/io/FileSystem.h"
#include "framework/io/OptionList.h"
#include "framework/io/ProgramLocation.h"
#include "framework/io/Registration.h"
#include "framework/io/Registry.h"
#include "framework/io/tests/TempSettingsFolders.h"

namespace component_test {

// The two class ids differ only in their first word, so a comparison that looked at the tail alone
// would confuse them.
const FUID kFirstClass(0x3D0C8A11, 0x51E2477B, 0x8C6D19E0, 0x7A4F2B01);
const FUID kSecondClass(0x3D0C8A12, 0x51E2477B, 0x8C6D19E0, 0x7A4F2B01);
const FUID kTestInterface(0x3D0C8A20, 0x51E2477B, 0x8C6D19E0, 0x7A4F2B01);
const char kCategory[] = "Test Category";

// The count sits in the process environment, so it survives the library being unloaded. It also
// carries over between tests, which is why callers compare it with an earlier reading. The zeroed
// buffer makes an unset variable read as 0.
int loads() {
  char text[32] = {0};
  GetEnvironmentVariableA("FW_IO_TEST_COMPONENT_LOADS", text, sizeof text);
  return atoi(text);
}

// The library the build puts beside the test program, copied to where a scan finds it.
bool installLibrary(const std::string& folder, const char* name) {
  // The result is ignored because the folder may exist already, as when a second library is added
  // to it. The folder must end in a backslash, since the name is appended directly.
  CreateDirectoryA(folder.c_str(), nullptr);
  // The source name is relative, so the tests depend on the current directory holding the library.
  // FALSE lets the copy replace an existing file.
  return CopyFileA("fw_io_testcomponent.dll", (folder + name).c_str(), FALSE) != 0;
}

// Moves the last write time forward and leaves the content alone, so only the time can tell the
// registry that the library changed.
void touch(const std::string& file, int secondsLater) {
  HANDLE handle = CreateFileA(file.c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, 0,
                              nullptr);
  FILETIME time;
  GetFileTime(handle, nullptr, nullptr, &time);
  // FILETIME counts 100-nanosecond units in two halves. Joining them into 64 bits lets the
  // addition carry: 10 seconds add 100,000,000 units, which may overflow the low half.
  ULARGE_INTEGER value{{time.dwLowDateTime, time.dwHighDateTime}};
  value.QuadPart += uint64_t(secondsLater) * 10000000ull;
  time.dwLowDateTime = value.LowPart;
  time.dwHighDateTime = value.HighPart;
  SetFileTime(handle, nullptr, nullptr, &time);
  CloseHandle(handle);
}

// GoogleTest builds a new fixture for each test, so the library is in place before a test body
// creates its first registry.
class Components : public ::testing::Test {
 protected:
  Components() : folders("fwio_components") {
    registerFrameworkIo();
    components = folders.program + "Components\\";
    // EXPECT rather than ASSERT, because the ASSERT macros return from the function and cannot be
    // used in a constructor.
    EXPECT_TRUE(installLibrary(components, "TestComponent.dll"));
  }
  test_files::TempSettingsFolders folders;
  std::string components;
};

// Three registries play three program starts. The inner scopes destroy one before the next is
// built, so what the second knows without loading must come from the stored settings.
TEST_F(Components, FirstStartLoadsAndCachesSecondRestoresTouchedLibraryLoadsAgain) {
  int before = loads();
  {
    FComponentRegistry first;
    EXPECT_EQ(first.countClasses(kCategory), 2);
    EXPECT_EQ(loads() - before, 1) << "the library was loaded to register its classes";
    FDefaults* group = FDefaultPool::global().getGroup("Components\\TestComponent", 1, false);
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->getIntValue("NumClasses"), 2);
    // The number in the key counts from zero, so 01 is the second of the two classes.
    EXPECT_STREQ(group->getString("Class 01 - Name"), "Second Class");
    EXPECT_STREQ(group->getString("Vendor"), "Test Vendor");
    EXPECT_NE(group->getInt64Value("LastModified"), 0);
    // The module object stays in the collection although its library has been unloaded. Its
    // presence says nothing about the library being in memory.
    FModuleBase* module = first.getAt(0);
    ASSERT_NE(module, nullptr);
    EXPECT_FALSE(module->isLoaded()) << "released right after registering";
  }
  int afterFirst = loads();
  {
    FComponentRegistry second;
    EXPECT_EQ(second.countClasses(kCategory), 2);
    EXPECT_EQ(loads(), afterFirst) << "restored from the cache without loading";
    // The odd capitals are deliberate: names are matched without regard to case.
    FComponentDescription* description = second.getDescription(kCategory, "second CLASS");
    ASSERT_NE(description, nullptr);
    EXPECT_EQ(description->getClassId(), kSecondClass);
    EXPECT_EQ(description->getCardinality(), FComponentDescription::kMany);
    CmText vendor, file;
    description->getVendor(vendor);
    description->getFileName(file);
    EXPECT_STREQ(vendor.text(), "Test Vendor");
    EXPECT_STREQ(file.text(), "TestComponent.dll");
    const int32_t serial = description->getSerialNumber();
    EXPECT_GT(serial, 0) << "counted from 1 when first asked";
    EXPECT_EQ(description->getSerialNumber(), serial) << "the same when asked again";
  }
  // The new time no longer agrees with the one cached by the first start. The second start added
  // no load, so exactly one more than afterFirst is expected.
  touch(components + "TestComponent.dll", 10);
  FComponentRegistry third;
  EXPECT_EQ(third.countClasses(kCategory), 2);
  EXPECT_EQ(loads(), afterFirst + 1) << "a touched library is loaded again";
}

// Follows the library's use count through two instances: 0 before, 2 with both alive, 1 after the
// first release and 0 after the second, when the library is unloaded.
TEST_F(Components, CreatesByCategoryAndByIdKeepingTheLibraryLoadedWhileUsed) {
  FComponentRegistry registry;
  ASSERT_EQ(registry.countClasses(kCategory), 2);
  EXPECT_EQ(registry.countClasses("No Such Category"), 0);
  FModuleBase* library = registry.getAt(0);
  ASSERT_NE(library, nullptr);

  // Index 1 counts from zero within the category, so this is the second class.
  CmObject* byCategory = registry.createComponent(0, kCategory, 1);
  ASSERT_NE(byCategory, nullptr);
  EXPECT_TRUE(byCategory->isKindOf("CmDelegatingUnknown"));
  EXPECT_TRUE(library->isLoaded());
  CmObject* byId = registry.createComponent(0, kFirstClass);
  ASSERT_NE(byId, nullptr);
  void* answered = nullptr;
  ASSERT_EQ(byId->queryInterface(kTestInterface, &answered), kResultOk);
  // queryInterface handed out a reference of its own. Unless it is given back here,
  // byId->release() below would not destroy the object and the library would stay loaded.
  static_cast<FUnknown*>(answered)->releaseThunk();
  EXPECT_EQ(library->getUseCount(), 2);

  byCategory->release();
  EXPECT_TRUE(library->isLoaded()) << "one instance still uses it";
  byId->release();
  EXPECT_FALSE(library->isLoaded());
  EXPECT_EQ(registry.createComponent(0, FUID(1, 2, 3, 4)), nullptr);
  // The class id is known, but the object it makes is not of the requested class, so the caller
  // gets null instead of an object of the wrong type.
  EXPECT_EQ(registry.createComponentOfClass("FCompressionEngine", 0, kFirstClass), nullptr);
}

// The hooks are plain function pointers and cannot capture anything, so what they record has to
// live outside the test.
std::vector<std::string> statusTexts;
std::vector<std::string> added;
void recordStatus(const char* text) { statusTexts.push_back(text); }
void recordAdded(FComponentDescription& description) { added.push_back(description.getName()); }
// Compares the text, not the pointer. Both possible results outlive the call: a literal, or the
// caller's own pointer.
const char* german(const char* text) {
  return std::string(text) == kCategory ? "Testkategorie" : text;
}

TEST_F(Components, ScansShowTranslatedStatusTellTheApplicationAndFillOptionLists) {
  statusTexts.clear();
  added.clear();
  setComponentStatusFunction(&recordStatus);
  setComponentAddedFunction(&recordAdded);
  setTranslator(&german);
  for (int start = 0; start < 2; ++start) {  // loading, then restoring from the cache
    SCOPED_TRACE(start);
    // Cleared for each pass, while added keeps growing. That is why the status list is compared
    // inside the loop and added is expected to hold both passes, four names, afterwards.
    statusTexts.clear();
    FComponentRegistry registry;
    ASSERT_EQ(registry.countClasses(kCategory), 2);
    // The folder is announced first, then one line per class with only the category translated,
    // then an empty text that clears the status.
    EXPECT_EQ(statusTexts, (std::vector<std::string>{"Components", "Testkategorie -> First Class",
                                                     "Testkategorie -> Second Class", ""}));
  }
  // The hooks are process-wide, so they are taken out before the next registry is built and before
  // later tests run.
  setTranslator(nullptr);
  setComponentAddedFunction(nullptr);
  setComponentStatusFunction(nullptr);
  EXPECT_EQ(added, (std::vector<std::string>{"First Class", "Second Class", "First Class",
                                             "Second Class"}));

  FComponentRegistry registry;
  FOptionList classes;
  registry.makeOptionList(kCategory, classes);
  ASSERT_EQ(classes.getCount(), 2);
  char id[33];
  kSecondClass.toString(id);
  EXPECT_STREQ(classes.getAt(1)->title.text(), "Second Class");
  EXPECT_EQ(classes.getAt(1)->index, 1);
  EXPECT_STREQ(classes.getAt(1)->tag.text(), id);
  EXPECT_EQ(classes.getAt(2), nullptr);
  FOptionList libraries;
  // Filling a list appends to it: this entry stays first, the unknown category adds nothing, and
  // the library becomes entry 1.
  libraries.add("None", -1);
  registry.makeOptionList("No Such Category", libraries);
  // The qualified name selects the base class version, which lists libraries instead of classes.
  // Their titles drop the file extension and their tags are empty.
  registry.FModuleCollection::makeOptionList(libraries);
  ASSERT_EQ(libraries.getCount(), 2);
  EXPECT_STREQ(libraries.getAt(1)->title.text(), "TestComponent");
  EXPECT_EQ(libraries.getAt(1)->index, 0);
  EXPECT_STREQ(libraries.getAt(1)->tag.text(), "");

  CmObject* named = registry.createComponentOfClass("CmDelegatingUnknown", 0, kCategory, "first class");
  ASSERT_NE(named, nullptr);
  named->release();
  EXPECT_EQ(registry.createComponentOfClass("FCompressionEngine", 0, kCategory, "First Class"), nullptr);
}

TEST_F(Components, ALibraryIsTakenInOnceAndClassesAreDescribedOnce) {
  // The copy offers the same class ids under another file name, so the count stays at 2 instead of
  // rising to 4.
  ASSERT_TRUE(installLibrary(components, "Copy.dll"));
  FComponentRegistry registry;
  EXPECT_EQ(registry.countClasses(kCategory), 2);
  EXPECT_EQ(registry.getDescriptionCount(), 2) << "the second one's classes are skipped";
  // Each path is taken in at most once.
  for (const char* name : {"TestComponent.dll", "Copy.dll"}) {
    // The path object is built anew, so the refusal must rest on the path it holds and not on the
    // object's identity.
    FNPath again((components + name).c_str(), FPath::kFile);
    EXPECT_FALSE(registry.addModule(&again)) << name;
  }
  EXPECT_EQ(registry.getDescriptionCount(), 2);
}

TEST_F(Components, SharedComponentsFolderComesFromTheMachineSetting) {
  std::string shared = folders.root + "shared\\";
  ASSERT_TRUE(installLibrary(shared, "Shared.dll"));
  FNPath value(FPath::kFile);
  value.setFolder(FComponentRegistry::kSharedKey);
  value.setName("Path");
  FRegistry& machine = FRegistry::instance();
  // The setting has to be written before the scan, which reads the folder from it.
  ASSERT_TRUE(machine.writeRegistryString(0, value, shared.c_str()));
  FComponentRegistry registry;
  // The result counts libraries: one file was found, although it holds two classes.
  EXPECT_EQ(registry.scanSharedComponents(), 1);
  EXPECT_NE(registry.getDescription(kFirstClass), nullptr);
  // Removing the value puts the second registry on the path for a missing setting. The read after
  // its scan then proves that the scan itself wrote the value.
  machine.deleteValue(0, value);

  FComponentRegistry unset;
  unset.scanSharedComponents();
  CmText written;
  EXPECT_TRUE(machine.readRegistryString(0, value, written));
  EXPECT_NE(std::string(written.text()).find("\\Quorvanix\\Shared Components"), std::string::npos)
      << "without a setting the common files folder is used and written back";
  // The scan has left a value behind, so the whole key is removed at the end.
  FNPath key(FComponentRegistry::kSharedKey, FPath::kFolder);
  machine.deleteKey(0, key);
}

// The new object starts with one reference, which passes to whoever asked for the component and
// ends with release().
CmObject* makeString(int32_t, FComponentDescription&) { return new CmObject; }

TEST(ComponentRegistry, HostClassesSortByCategoryThenNameAndKeepAvailability) {
  registerFrameworkIo();
  FComponentRegistry registry;
  EXPECT_TRUE(registry.registerDescription("B", "two", 1, &makeString, FUID(9, 0, 0, 2)));
  EXPECT_TRUE(registry.registerDescription("A", "zeta", 1, &makeString, FUID(9, 0, 0, 3)));
  EXPECT_TRUE(registry.registerDescription("B", "one", 1, &makeString, FUID(9, 0, 0, 1)));
  // The class id alone decides what a duplicate is: a new category and a new name do not help.
  EXPECT_FALSE(registry.registerDescription("C", "dup", 1, &makeString, FUID(9, 0, 0, 1)));
  EXPECT_STREQ(registry.getName("B", 0), "one");
  EXPECT_STREQ(registry.getName("B", 1), "two");
  EXPECT_EQ(registry.getName("B", 2), nullptr);
  EXPECT_EQ(registry.countClasses("A"), 1);
  // An unknown category answers 1 instead of signalling an error.
  EXPECT_EQ(registry.getCardinality("Z", 0), 1);

  registry.getDescription(FUID(9, 0, 0, 2))->setActive(false);
  // Saving must follow the change and precede the second registry's registration, because a
  // description picks up its stored availability when it is registered.
  registry.saveAvailability("B");
  FComponentRegistry later;
  later.registerDescription("B", "two", 1, &makeString, FUID(9, 0, 0, 2));
  EXPECT_FALSE(later.isActive(FUID(9, 0, 0, 2)));
  CmObject* made = later.createComponent(0, "B", "TWO");
  ASSERT_NE(made, nullptr);
  EXPECT_TRUE(later.isActive(FUID(9, 0, 0, 2))) << "creating it activates it";
  made->release();
  // The saved state would otherwise switch the same class off in a later registry.
  FDefaultPool::global().removeGroup("Components\\Category B\\Available", 0);
}

// The frame's folders, as a test gives them.
class Frame : public FProgramLocation {
 public:
  // Installed for exactly the object's lifetime. The destructor installs null and does not restore
  // an earlier location, so these objects must not be nested.
  Frame() { FProgramLocation::install(this); }
  ~Frame() { FProgramLocation::install(nullptr); }
  bool getProgramFileName(CmTextBase& out) override { return out.assign("Sondrel.exe"), true; }
  bool getProgramFolder(CmTextBase& out) override { return out.assign("C:\\Player\\"), true; }
};

TEST(ComponentRegistry, HostClassesNameTheProgramFileAndFolderTheFrameReports) {
  FComponentDescription description("A", "x", 1, nullptr, FUID(9, 9, 9, 9));
  CmText file;
  FNPath folder;
  {
    Frame frame;
    description.getFileName(file);
    description.getFolder(folder);
    EXPECT_STREQ(file.text(), "Sondrel.exe");
    CmText full;
    folder.getFullPath(full);
    // rfind with position 0 can match only at the start, which makes this a prefix test.
    EXPECT_EQ(std::string(full.text()).rfind("C:\\Player", 0), 0u) << full.text();
  }
  description.getFileName(file);
  EXPECT_STREQ(file.text(), "fw_io_tests.exe") << "without a frame: the running program";
  // The description was built with a null factory, so creation yields null instead of calling
  // through it.
  EXPECT_EQ(description.createComponent(0), nullptr);
}

// Adding, resizing or reordering a field shifts these numbers. The flags offset of 448 leaves 4
// bytes up to the record's end at 452.
TEST(ComponentRecords, KeepTheirLayouts) {
  EXPECT_EQ(sizeof(FFactoryInfo), 452u);
  EXPECT_EQ(sizeof(FClassInfo), 440u);
  EXPECT_EQ(offsetof(FClassInfo, name), 52u);
  EXPECT_EQ(offsetof(FClassInfo, sdkVersion), 376u);
  EXPECT_EQ(offsetof(FFactoryInfo, flags), 448u);
}

}  // namespace component_test

namespace service_test {

// A service object: refuses to stop while `refuse` is set.
class Service : public CmObject, public FServiceInterface {
 public:
  FResult FW_COMCALL queryInterface(const FUID& id, void** object) override {
    if (id == FServiceInterface::kInterfaceId) {
      // The receiver of the interface owns a reference and will release it, so one is added before
      // the pointer is handed out.
      addRef();
      *object = static_cast<FServiceInterface*>(this);
      return kResultOk;
    }
    return CmObject::queryInterface(id, object);
  }
  // Both thunks forward to the object's own count, so references taken through the interface and
  // through CmObject keep the same object alive.
  uint32_t FW_COMCALL addRefThunk() override { return uint32_t(addRef()); }
  uint32_t FW_COMCALL releaseThunk() override { return uint32_t(release()); }
  FResult FW_COMCALL initialize(FUnknown*) override { return failInit ? kResultFalse : kResultOk; }
  FResult FW_COMCALL terminate() override { return refuse ? kResultFalse : kResultOk; }
  // Static because the objects are made by the factory on the manager's behalf, and the test holds
  // no pointer to set a member on. One flag therefore steers both services.
  static bool refuse, failInit;
};
bool Service::refuse = false;
bool Service::failInit = false;

CmObject* makeService(int32_t, FComponentDescription&) { return new Service; }
const FUID kServiceId(0x51C0FFEE, 1, 2, 3);
const FUID kBrokenId(0x51C0FFEE, 1, 2, 4);

TEST(FServiceManager, StartsActiveServicesAndARefusingServiceKeepsRunning) {
  registerFrameworkIo();
  // The manager is built without being given a registry, so the descriptions go into the shared
  // instance.
  FComponentRegistry& registry = FComponentRegistry::instance();
  registry.registerDescription(FServiceManager::kServiceCategory, "Good", 1, &makeService, kServiceId);
  registry.registerDescription(FServiceManager::kServiceCategory, "Broken", 1, &makeService,
                               kBrokenId);
  FServiceManager manager;
  Service::failInit = false;
  EXPECT_TRUE(manager.startService(kServiceId));
  EXPECT_FALSE(manager.startService(kServiceId)) << "runs already";
  // terminate() now reports failure, so the stop fails and the service remains listed as running
  // until the flag is cleared.
  Service::refuse = true;
  EXPECT_FALSE(manager.stopService(kServiceId));
  EXPECT_TRUE(manager.isRunning(kServiceId));
  Service::refuse = false;
  EXPECT_TRUE(manager.stopService(kServiceId));
  EXPECT_FALSE(manager.isRunning(kServiceId));
  EXPECT_FALSE(manager.stopService(kServiceId));

  Service::failInit = true;
  // Both services share the failing flag, so none starts, the one registered as Good included.
  EXPECT_EQ(manager.startAll(), 0);
  EXPECT_FALSE(registry.isActive(kBrokenId)) << "a service that fails to start is switched off";
  Service::failInit = false;
  // The failed starts switched the services off and startAll() passes over inactive ones. Both
  // must be active again for the count of 2.
  registry.getDescription(kBrokenId)->setActive(true);
  registry.getDescription(kServiceId)->setActive(true);
  EXPECT_EQ(manager.startAll(), 2);
  EXPECT_EQ(manager.createServiceList(nullptr), nullptr) << "no list until the grids install one";
}

}  // namespace service_test
