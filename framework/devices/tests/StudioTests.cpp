/*
 * Checks how a studio keeps its devices: naming, adding, activating, removing, finding and
 * creating them, and its panels, settings and stored setup. Fake devices count the calls that
 * reach them, and a recorder stands in for the alert box. Detection is driven by messages:
 * activation or a port change posts one, and it runs only when the messenger dispatches, so tests
 * check for a pending message and then drain the queue. The messenger, registries and panel strip
 * maker are shared by the whole process, so the tests drain, restore or register only once.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/base/Dependencies.h"
#include "framework/base/HostClassRegistry.h"
#include "framework/base/ModalSeam.h"
#include "framework/base/OwnInterface.h"
#include "framework/devices/DeviceTree.h"
#include "framework/devices/PortRegistry.h"
#include "framework/devices/Registration.h"
#include "framework/devices/Studio.h"
#include "framework/devices/tests/CommandAnswers.h"
#include "framework/io/Attributes.h"
#include "framework/io/BinaryArchive.h"
#include "framework/io/ComponentRecords.h"
#include "framework/io/ComponentRegistry.h"
#include "framework/io/Message.h"
#include "framework/io/Messenger.h"
#include "framework/io/MemoryStream.h"
#include "framework/views/Window.h"

namespace studio_test {

// A device that counts the studio's calls. Activation and deactivation are answered here without
// the base class, while updates and messages are counted and then passed on to it.
class FakeDevice : public PDevice {
 public:
  FakeDevice(const char* name, const char* title) : PDevice(name, title) {}
  bool activate() override {
    ++activations;
    // Set failActivation before the studio activates the device; the attempt is counted even when
    // it fails.
    return !failActivation;
  }
  bool deactivate() override {
    ++deactivations;
    return true;
  }
  void afterActivation() override { ++afterActivations; }
  void update(CmObject* changed, int32_t hint) override {
    // Counts only the port registry's hint, so other updates do not disturb the numbers.
    if (hint == PPortRegistry::kPortsChanged) ++registryUpdates;
    PDevice::update(changed, hint);
  }
  int notify(FMessage& message) override {
    if (message.isName("Quitting")) ++quittings;
    return PDevice::notify(message);
  }
  // The text still belongs to the display name; compare it at once instead of keeping the pointer.
  const char* title() { return getDisplayName()->getString().text(); }

  bool failActivation = false;
  int activations = 0, deactivations = 0, afterActivations = 0, registryUpdates = 0,
      quittings = 0;
};

// Records the alerts instead of showing them.
class AlertRecorder : public FModalSeam {
 public:
  // Answers 1 at once so that no test waits for a user. A null message is stored as an empty
  // string, since building a std::string from null is undefined.
  int askAlert(const char* message, const char*, const char*, const char*, bool*) override {
    alerts.push_back(message ? message : "");
    return 1;
  }
  std::vector<std::string> alerts;
};

// Class records for archives and the change registry for dependents.
void prepare() {
  registerFrameworkDevices();
  FDependencies::instance();
}

// Installs the alert recorder for the length of a test and empties the message queue on both
// sides, so a detection posted in one test cannot look pending in the next.
class StudioTest : public ::testing::Test {
 protected:
  void SetUp() override {
    prepare();
    FModalSeam::install(&seam);
    drainMessages();
  }
  void TearDown() override {
    FModalSeam::install(nullptr);
    drainMessages();
  }
  static void drainMessages() {
    // Does nothing if no messenger exists yet. Besides emptying the queue, this is how tests let a
    // posted detection run.
    if (FMessenger* messenger = FMessenger::instance()) messenger->dispatch();
  }
  bool detectionPending(PStudio& studio) {
    // The cast selects the studio's CmObject part, the pointer by which the messenger is asked
    // about pending messages.
    return FMessenger::instance()->hasPendingMessages(static_cast<CmObject*>(&studio));
  }
  // Added to the studio, which keeps the reference; the pointer is lent.
  FakeDevice* add(PStudio& studio, const char* name, const char* title, uint32_t flags = 0) {
    auto* device = new FakeDevice(name, title);
    if (!studio.addDevice(device, flags)) {
      // A refused add takes no reference, so the one from new is still ours and has to be given
      // back here.
      device->release();
      return nullptr;
    }
    return device;
  }

  AlertRecorder seam;
};

// Numbering looks at titles, not names: "Pads" is a new name, yet its title "Keys" is taken twice
// and becomes "Keys 3". The first device keeps its plain title.
TEST_F(StudioTest, ASecondAndThirdDeviceOfOneTitleGetTheNextNumbers) {
  PStudio studio;
  FakeDevice* first = add(studio, "Keys", "Keys");
  FakeDevice* second = add(studio, "Keys", "Keys");
  FakeDevice* third = add(studio, "Pads", "Keys");
  ASSERT_TRUE(first && second && third);
  EXPECT_STREQ(first->title(), "Keys");
  EXPECT_STREQ(second->title(), "Keys 2");
  EXPECT_STREQ(third->title(), "Keys 3");
  EXPECT_EQ(studio.countDevices(), 3);
  EXPECT_EQ(studio.getDevice(1), second) << "devices stay in the order they were added";
  EXPECT_EQ(studio.findDeviceByTitle("Keys 3"), third);
  EXPECT_EQ(studio.findDeviceByName("Pads"), third);
  // The fake has no class name of its own and is found as "PDevice"; with several matches the
  // first one added is returned.
  EXPECT_EQ(studio.findDeviceOfClass("PDevice"), first);
  EXPECT_EQ(studio.findDeviceOfClass("PStudio"), nullptr);
}

TEST_F(StudioTest, TheSameDeviceIsAddedOnlyOnce) {
  PStudio studio;
  FakeDevice* device = add(studio, "Keys", "Keys");
  ASSERT_NE(device, nullptr);
  // Taken after the first add, so it already includes the studio's reference. The refused second
  // add must leave both the count and the title as they are.
  const int32_t references = device->getRefCount();
  EXPECT_FALSE(studio.addDevice(device, 0));
  EXPECT_EQ(studio.countDevices(), 1);
  EXPECT_EQ(device->getRefCount(), references) << "a refused add takes no reference";
  EXPECT_STREQ(device->title(), "Keys");
  EXPECT_FALSE(studio.addDevice(nullptr, 0));
}

// A number above zero is raised by one and put after name and title: 1 gives "Midi 2" and "Port
// 2", 4 gives "Midi 5". Zero and -3 add nothing. The flag chooses the flag word, 0x200 for true
// and 0x202 for false, whatever the number.
TEST_F(StudioTest, NumberedDevicesTakeTheNumberPlusOneAndTheirFlagWord) {
  struct Case {
    int32_t number;
    bool flag;
    const char* name;
    const char* title;
    uint32_t flags;
  };
  const Case cases[] = {
      {1, true, "Midi 2", "Port 2", 0x200},
      {0, false, "Midi", "Port", 0x202},
      {-3, true, "Midi", "Port", 0x200},
      {4, false, "Midi 5", "Port 5", 0x202},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.number);
    // A new studio for each row, so that no earlier "Port" forces a different title.
    PStudio studio;
    auto* device = new FakeDevice("Midi", "Port");
    ASSERT_TRUE(studio.addNumberedDevice(device, c.number, c.flag));
    EXPECT_STREQ(device->getID().text(), c.name);
    EXPECT_STREQ(device->title(), c.title);
    EXPECT_EQ(device->getNodeFlags(), c.flags);
  }
}

// Repeated calls to activate() and deactivate() both succeed but reach the devices only once.
// Detection is posted by the first activation alone, so the queue is drained in between to show
// that the second adds nothing.
TEST_F(StudioTest, ActivatingTwiceActivatesTheDevicesOnceAndPostsDetectionOnce) {
  PStudio studio;
  FakeDevice* a = add(studio, "A", "A");
  FakeDevice* b = add(studio, "B", "B");
  EXPECT_FALSE(detectionPending(studio));
  ASSERT_TRUE(studio.activate());
  EXPECT_TRUE(studio.isActive());
  EXPECT_TRUE(detectionPending(studio)) << "detection is posted, not run at once";
  drainMessages();
  EXPECT_FALSE(detectionPending(studio));
  ASSERT_TRUE(studio.activate());
  EXPECT_FALSE(detectionPending(studio)) << "a second activation posts nothing";
  for (FakeDevice* device : {a, b}) {
    EXPECT_EQ(device->activations, 1);
    EXPECT_EQ(device->afterActivations, 1);
  }
  // A device added while active is activated at once.
  FakeDevice* late = add(studio, "C", "C");
  // The late device gets both calls during the add itself, the hook after activation included. It
  // then counts as active and is deactivated along with the others.
  EXPECT_EQ(late->activations, 1);
  EXPECT_EQ(late->afterActivations, 1);
  ASSERT_TRUE(studio.deactivate());
  ASSERT_TRUE(studio.deactivate());
  EXPECT_FALSE(studio.isActive());
  for (FakeDevice* device : {a, b, late}) EXPECT_EQ(device->deactivations, 1);
}

// A failed activation marks the device with a flag and leaves the rest running. Flagged devices
// are skipped by deactivate(), since they were never active, but activate() still tries them.
TEST_F(StudioTest, ADeviceThatFailsToActivateIsSkippedWhenDeactivatingAndTriedAgain) {
  PStudio studio;
  FakeDevice* good = add(studio, "Good", "Good");
  FakeDevice* bad = add(studio, "Bad", "Bad");
  bad->failActivation = true;
  studio.activate();
  EXPECT_TRUE(bad->getNodeFlags() & PStudio::kActivationFailed);
  EXPECT_FALSE(good->getNodeFlags() & PStudio::kActivationFailed);
  EXPECT_EQ(good->activations, 1) << "the others are activated all the same";
  studio.deactivate();
  EXPECT_EQ(bad->deactivations, 0);
  EXPECT_EQ(good->deactivations, 1);
  bad->failActivation = false;
  studio.activate();
  // One failed attempt and one good one make 2. The flag stays set after the good one, so the next
  // deactivate() passes this device over as well.
  EXPECT_EQ(bad->activations, 2) << "a later activation tries it again";
  studio.deactivate();
  EXPECT_EQ(bad->deactivations, 0) << "nothing clears the flag";
  // Failing while added to an active studio sets the flag too, without the hook.
  studio.activate();
  // Built by hand instead of with add(), because the failure must be set before the add, which
  // activates the device right away.
  auto* late = new FakeDevice("Late", "Late");
  late->failActivation = true;
  // The add still succeeds: the device joins the studio, carrying the flag, although its
  // activation failed.
  ASSERT_TRUE(studio.addDevice(late, 0));
  EXPECT_TRUE(late->getNodeFlags() & PStudio::kActivationFailed);
  EXPECT_EQ(late->afterActivations, 0);
  studio.deactivate();
}

// A port owner for the registry path.
class PortOwner : public CmObject, public PPortOwner {
 public:
  // Supplies only a name and no ports; the test registers its port by itself.
  bool getOwnerName(CmString& name) const override {
    name.getText().assign("Studio Test");
    return true;
  }
  int32_t countPorts(bool) const override { return 0; }
  PPort* getPort(bool, int32_t) const override { return nullptr; }
};

// The update is first called directly, to separate the active check from the delivery of changes.
// Then a real port registration goes through the deferred updates. Each accepted change posts a
// detection and is passed on to the device, so its counter goes from 0 to 1 and then 2.
TEST_F(StudioTest, AnInactiveStudioIgnoresTheRegistryAndAnActiveOneDetectsAgain) {
  PStudio studio;
  FakeDevice* device = add(studio, "Keys", "Keys");
  PPortRegistry& registry = PPortRegistry::instance();
  studio.update(&registry, PPortRegistry::kPortsChanged);
  EXPECT_FALSE(detectionPending(studio));
  EXPECT_EQ(device->registryUpdates, 0);

  studio.activate();
  drainMessages();
  studio.update(&registry, PPortRegistry::kPortsChanged);
  EXPECT_TRUE(detectionPending(studio));
  EXPECT_EQ(device->registryUpdates, 1);
  drainMessages();

  // The registry's own change reaches the studio once delivered.
  PortOwner owner;
  PMultiInput port(&owner, "Studio Test In");
  ASSERT_TRUE(registry.registerPort(&port));
  // Registry changes are deferred; without the flush the studio would not have heard of the new
  // port yet.
  FDependencies::instance()->flushDeferred(nullptr);
  EXPECT_TRUE(detectionPending(studio));
  EXPECT_EQ(device->registryUpdates, 2);
  drainMessages();

  studio.deactivate();
  // The port lives on the stack, so it has to leave the registry before the test returns. The
  // change this causes also serves as the proof that the studio has stopped listening.
  registry.unregisterPort(&port);
  FDependencies::instance()->flushDeferred(nullptr);
  EXPECT_FALSE(detectionPending(studio)) << "a deactivated studio no longer listens";
  EXPECT_EQ(device->registryUpdates, 2);
}

// A "Device Detection" component: the service interface and the detection interface.
struct DetectionRow {
  // The first five fields steer the component: the name it is registered under, what it reports
  // about itself, what its initialize answers, and whether it offers the detection interface.
  const char* registeredName;
  const char* name;
  const char* kind;
  FResult initResult;
  bool hasDetection;
  // Written by the component while it runs and read by the test afterwards. They live in the table
  // because the component itself is gone by then.
  int initialized, described, detected, terminated;
};

// The first row meets every condition and each other row breaks exactly one. The expected numbers
// in the test follow this order, so a new row needs one there too.
DetectionRow gDetections[] = {
    {"match", "Remote Devices", "Plug and Play", 0, true, 0, 0, 0, 0},
    {"other name", "Local Devices", "Plug and Play", 0, true, 0, 0, 0, 0},
    {"other kind", "Remote Devices", "USB", 0, true, 0, 0, 0, 0},
    {"init fails", "Remote Devices", "Plug and Play", 1, true, 0, 0, 0, 0},
    {"no detection", "Remote Devices", "Plug and Play", 0, false, 0, 0, 0, 0},
};
// Goes up in the constructor and down in the destructor; anything but 0 after a run means that a
// reference was kept.
int gLiveDetections = 0;

// One object with two inner interfaces, both of which forward their reference counting to it. The
// component therefore lives until the last reference through any of them is released.
class Detection : public CmObject {
 public:
  explicit Detection(DetectionRow& row) : row_(row), service_(*this), detection_(*this) {
    ++gLiveDetections;
  }
  ~Detection() override { --gLiveDetections; }
  FResult FW_COMCALL queryInterface(const FUID& id, void** object) override {
    if (object && id == FServiceInterface::kInterfaceId) {
      // Adds the reference on the component, as COM asks for an interface that is handed out; the
      // caller gives it back through the inner interface.
      addRef();
      *object = &service_;
      return kResultOk;
    }
    // Without hasDetection the request falls through to the base class, so the component looks
    // like one that offers no detection.
    if (object && id == IDeviceDetection::kIid && row_.hasDetection) {
      addRef();
      *object = &detection_;
      return kResultOk;
    }
    return CmObject::queryInterface(id, object);
  }

 private:
  // The service side: counts start and stop, and lets the row decide whether starting succeeds. A
  // context must be passed in.
  struct Service : FForwardingInterface<FServiceInterface> {
    explicit Service(Detection& owner) : FForwardingInterface(&owner), owner(owner) {}
    FResult FW_COMCALL initialize(FUnknown* context) override {
      EXPECT_NE(context, nullptr);
      ++owner.row_.initialized;
      return owner.row_.initResult;
    }
    FResult FW_COMCALL terminate() override {
      ++owner.row_.terminated;
      return 0;
    }
    Detection& owner;
  };
  struct Detect : FForwardingInterface<IDeviceDetection> {
    explicit Detect(Detection& owner) : FForwardingInterface(&owner), owner(owner) {}
    FResult FW_COMCALL detect() override {
      ++owner.row_.detected;
      return 0;
    }
    // Fills the record the studio compares with the wanted name and kind. The strings are lent
    // from the static table, so they stay valid after the component is released.
    FResult FW_COMCALL getDescription(PDetectionDescription* description) override {
      ++owner.row_.described;
      EXPECT_EQ(description->name, nullptr) << "the record starts zeroed";
      description->name = owner.row_.name;
      description->value = 7;
      description->kind = owner.row_.kind;
      return 0;
    }
    Detection& owner;
  };
  DetectionRow& row_;
  Service service_;
  Detect detection_;
};

// One factory serves all rows and tells them apart by the registered name in the description. It
// returns null for a name that is not in the table.
CmObject* makeDetection(int32_t, FComponentDescription& description) {
  for (DetectionRow& row : gDetections)
    if (std::string(description.getName()) == row.registeredName) return new Detection(row);
  return nullptr;
}

void registerDetections() {
  // The registry outlives a single test, so the static makes sure the rows are registered once.
  // Each row gets its own id by counting up the first word: 0x5D7A0001 for the first row,
  // 0x5D7A0002 for the second.
  static const bool registered = [] {
    uint32_t word = 1;
    for (DetectionRow& row : gDetections)
      FComponentRegistry::instance().registerDescription(
          PStudio::kDetectionCategory, row.registeredName, 1, &makeDetection,
          FUID(0x5D7A0000u + word++, 0x11112222, 0x33334444, 0x55556666));
    return true;
  }();
  (void)registered;
  // Unlike the registration, the counters are cleared on each call, so a test starts from zero.
  for (DetectionRow& row : gDetections) row.initialized = row.described = row.detected = row.terminated = 0;
}

// Follows a component through its stages: ask for the detection interface, initialize, describe,
// compare name and kind, detect, terminate. A component drops out at the first stage that does not
// fit, but once initialize was called terminate follows, even after a failure.
TEST_F(StudioTest, DetectionRunsOnlyComponentsDescribedAsRemoteDevicesPlugAndPlay) {
  registerDetections();
  PStudio studio;
  FMessage message(PStudio::kDetectDevices);
  // Sending the message straight to the studio runs detection at once; no messenger is involved in
  // this part.
  EXPECT_EQ(studio.notify(message), 1);
  struct Expected {
    int initialized, described, detected, terminated;
  };
  const Expected expected[] = {
      {1, 1, 1, 1},  // match
      {1, 1, 0, 1},  // other name
      {1, 1, 0, 1},  // other kind
      {1, 0, 0, 1},  // init fails: never described
      {0, 0, 0, 0},  // no detection interface: released unused
  };
  for (size_t i = 0; i < sizeof expected / sizeof expected[0]; ++i) {
    SCOPED_TRACE(gDetections[i].registeredName);
    EXPECT_EQ(gDetections[i].initialized, expected[i].initialized);
    EXPECT_EQ(gDetections[i].described, expected[i].described);
    EXPECT_EQ(gDetections[i].detected, expected[i].detected);
    EXPECT_EQ(gDetections[i].terminated, expected[i].terminated);
  }
  EXPECT_EQ(gLiveDetections, 0) << "every component is released";

  // Without a category the kind is not tested.
  studio.detectDevices("Remote Devices", nullptr);
  EXPECT_EQ(gDetections[0].detected, 2);
  EXPECT_EQ(gDetections[2].detected, 1);
  EXPECT_EQ(gDetections[1].detected, 0);

  // Activation posts it; the message loop runs it.
  studio.activate();
  // Still 2 right after activate(), since the detection is only posted; draining the queue brings
  // it to 3.
  EXPECT_EQ(gDetections[0].detected, 2);
  drainMessages();
  EXPECT_EQ(gDetections[0].detected, 3);
  studio.deactivate();
  EXPECT_EQ(gLiveDetections, 0);
}

// Removal has two ways in. The studio's own call refuses a protected device and shows an alert.
// The interface refuses silently and answers with codes instead, one for protected, foreign or
// null objects and another for a real device that is not in this studio.
TEST_F(StudioTest, AProtectedDeviceIsNotRemovedAndTheInterfaceRefusesIt) {
  PStudio studio;
  // The flag word 0x82 makes this device protected; the loose one is added with 0 and can go.
  FakeDevice* fixed = add(studio, "Fixed", "Fixed Port", 0x82);
  FakeDevice* loose = add(studio, "Loose", "Loose");
  ASSERT_TRUE(fixed && loose);
  EXPECT_FALSE(studio.removeDevice(fixed));
  ASSERT_EQ(seam.alerts.size(), 1u);
  EXPECT_EQ(seam.alerts[0], "This device \"Fixed Port\" can not be removed.");
  EXPECT_EQ(studio.countDevices(), 2);

  IStudio* face = studio.getInterface();
  EXPECT_EQ(face->removeDevice(fixed->getNodeAccess()), int32_t(0x80070057u));
  EXPECT_EQ(seam.alerts.size(), 1u) << "the interface refuses without an alert";
  CmString notADevice("x");
  EXPECT_EQ(face->removeDevice(&notADevice), int32_t(0x80070057u));
  EXPECT_EQ(face->removeDevice(nullptr), int32_t(0x80070057u));

  auto* outsider = new FakeDevice("Out", "Out");
  EXPECT_EQ(face->removeDevice(outsider), kResultFalse);
  // The studio never took this device, so the test still holds the only reference from new.
  outsider->release();

  studio.activate();
  // Removing works while the studio is active too.
  EXPECT_EQ(face->removeDevice(loose->getNodeAccess()), kResultOk);
  EXPECT_EQ(studio.countDevices(), 1);
  EXPECT_EQ(studio.findDeviceByName("Loose"), nullptr);
  studio.deactivate();
}

CmObject* makeFakeDevice(int32_t, FComponentDescription&) { return new FakeDevice("Made", "Made"); }
// Creates an object that is not a device, for the check that the studio refuses it.
CmObject* makeString(int32_t, FComponentDescription&) { return new CmString("not a device"); }

// Walks through the interface: both ids give the same pointer, reference calls answer a fixed 1,
// and an index outside the range gives null instead of an error. Devices can then be created by
// category and name or by id.
TEST_F(StudioTest, TheInterfaceCountsFindsAndCreatesDevices) {
  // The comma expression performs both registrations while the static is initialized, so they
  // happen once per process.
  static const bool registered =
      (FComponentRegistry::instance().registerDescription("Studio Test", "Device", 1, &makeFakeDevice,
                                                          FUID(0x5D7B0001, 1, 2, 3)),
       FComponentRegistry::instance().registerDescription("Studio Test", "String", 1, &makeString,
                                                          FUID(0x5D7B0002, 1, 2, 3)),
       true);
  (void)registered;
  PStudio studio;
  void* asked = nullptr;
  ASSERT_EQ(studio.queryInterface(IStudio::kIid, &asked), kResultOk);
  IStudio* face = static_cast<IStudio*>(asked);
  ASSERT_EQ(studio.queryInterface(IStudio::kIid2, &asked), kResultOk);
  EXPECT_EQ(asked, face);
  EXPECT_EQ(face->addRefThunk(), 1u);
  EXPECT_EQ(face->releaseThunk(), 1u);

  add(studio, "Keys", "Keys");
  add(studio, "Pads", "Pads");
  add(studio, "Keys", "More Keys");
  EXPECT_EQ(face->countDevices(), 3);
  ASSERT_NE(face->getDevice(1), nullptr);
  EXPECT_STREQ(face->getDevice(1)->getDisplayName(), "Pads");
  EXPECT_EQ(face->getDevice(3), nullptr);
  EXPECT_EQ(face->getDevice(-1), nullptr);
  // Counts by name, not by title: "More Keys" carries the name "Keys", so there are two. The index
  // is zero-based among the matches, which makes 1 the second one and 2 out of range.
  EXPECT_EQ(face->countDevicesOfClass("Keys"), 2);
  EXPECT_EQ(face->countDevicesOfClass(nullptr), 0);
  ASSERT_NE(face->getDeviceOfClass("Keys", 1), nullptr);
  EXPECT_STREQ(face->getDeviceOfClass("Keys", 1)->getDisplayName(), "More Keys");
  EXPECT_EQ(face->getDeviceOfClass("Keys", 2), nullptr);

  // These three create nothing: an unknown id, a null category, and a component whose object is no
  // device. The final count shows that none of them left a device behind.
  EXPECT_EQ(face->createDevice(FUID(), 0, 0), nullptr);
  EXPECT_EQ(face->createDeviceByName(nullptr, "Device", 0, 0), nullptr);
  EXPECT_EQ(face->createDeviceByName("Studio Test", "String", 0, 0), nullptr);
  // Number and flag work as in addNumberedDevice(): number 1 turns "Made" into "Made 2", and flag
  // 0 gives the flag word 0x202.
  IDeviceNode* made = face->createDeviceByName("Studio Test", "Device", 1, 0);
  ASSERT_NE(made, nullptr);
  EXPECT_STREQ(made->getDisplayName(), "Made 2");
  PDevice* device = studio.findDeviceByName("Made 2");
  ASSERT_NE(device, nullptr);
  EXPECT_EQ(device->getNodeFlags(), 0x202u);
  IDeviceNode* byId = face->createDevice(FUID(0x5D7B0001, 1, 2, 3), 0, 1);
  ASSERT_NE(byId, nullptr);
  EXPECT_STREQ(byId->getDisplayName(), "Made");
  // Three devices added by hand and two created through the interface.
  EXPECT_EQ(face->countDevices(), 5);
}

TEST_F(StudioTest, TheHostClassesAnswerTheStudioOnlyWhileOneExists) {
  PStudio::registerHostClasses();
  // No studio exists at this point, so the registered class has nothing to return. The answer is
  // looked up on each request, which is why it changes inside the block and again after it.
  EXPECT_EQ(createHostObject(IStudio::kIid), nullptr);
  {
    PStudio studio;
    EXPECT_EQ(PStudio::instance(), &studio);
    EXPECT_EQ(createHostObject(IStudio::kIid), studio.getInterface());
    EXPECT_EQ(createHostObject(IStudio::kIid2), studio.getInterface());
  }
  EXPECT_EQ(PStudio::instance(), nullptr);
  EXPECT_EQ(createHostObject(IStudio::kIid2), nullptr);
}

// A device counts towards the studio's modified state only when added with the flag 0x800. The
// check reaches down to the channels of such a device, and so does clearing. The unflagged device
// keeps its mark through both.
TEST_F(StudioTest, OnlyFlaggedDevicesMakeTheStudioModified) {
  PStudio studio;
  FakeDevice* plain = add(studio, "Plain", "Plain");
  FakeDevice* tracked = add(studio, "Tracked", "Tracked", 0x800);
  plain->setModified(true);
  EXPECT_FALSE(studio.isModified());
  auto* channel = new PDeviceNode("Channel", nullptr, nullptr);
  ASSERT_TRUE(tracked->addChannel(channel));
  channel->setModified(true);
  EXPECT_TRUE(studio.isModified()) << "a modified node below a flagged device counts";
  studio.clearModified();
  EXPECT_FALSE(studio.isModified());
  EXPECT_FALSE(channel->isModified());
  EXPECT_TRUE(plain->isModified()) << "unflagged devices are left alone";
}

TEST_F(StudioTest, SettingsGoThroughTheDefaultsStore) {
  PStudio studio;
  int32_t value = 0;
  // A missing key is reported by the return value, so a caller can tell it from a stored zero.
  EXPECT_FALSE(studio.getSettingsInt("Studio Test", "Missing", value));
  studio.setSettingsInt("Studio Test", "Count", 42);
  EXPECT_TRUE(studio.getSettingsInt("Studio Test", "Count", value));
  EXPECT_EQ(value, 42);
  // adopt() takes over the reference from new, so the test has nothing to release.
  studio.setSettingsObject("Studio Test", "Name", CmRef<CmObject>::adopt(new CmString("Port A")));
  CmObject* stored = studio.getSettingsObject("Studio Test", "Name");
  ASSERT_NE(stored, nullptr);
  ASSERT_TRUE(stored->isKindOf("CmString"));
  EXPECT_STREQ(static_cast<CmString*>(stored)->text(), "Port A");
  EXPECT_EQ(studio.getSettingsObject("Studio Test", "Missing"), nullptr);
}

int gPanelStrips = 0;
// Counts the request but makes no window, so this test can see that a strip was asked for without
// having to manage one.
UWindow* countPanelStrip() {
  ++gPanelStrips;
  return nullptr;
}
int gOpenedPanel = -1;
// Notes which panel was opened; -1 stands for none, because 0 is a valid index.
void openSetupPanel(PStudio&, int32_t index) { gOpenedPanel = index; }

// Sends commands of the "Devices" category to the studio, first without panels and then with two.
// "Setup" answers 1 in both cases, but only opens something once a panel of that name has been
// added. "Quitting" is passed on to each device.
TEST_F(StudioTest, DevicesCommandsPanelsAndQuittingAreHandled) {
  PStudio studio;
  FakeDevice* a = add(studio, "A", "A");
  FakeDevice* b = add(studio, "B", "B");
  // The maker is static and shared by later tests, so the old one is kept and put back at the end.
  PStudio::PanelStripMaker old = PStudio::setPanelStripMaker(&countPanelStrip);
  gPanelStrips = 0;
  gOpenedPanel = -1;

  const command_answers::CommandCase cases[] = {
      {"Interpret", "Devices", "Show Panels", 1},
      {"Interpret", "Devices", "Setup", 1},
      {"Interpret", "Devices", "Other", 0},
      {"Interpret", "Edit", "Show Panels", 0},
      {"CanInterpret", "Devices", "Show Panels", 0},
  };
  for (const command_answers::CommandCase& c : cases) {
    SCOPED_TRACE(std::string(c.message) + " " + c.name);
    EXPECT_EQ(command_answers::answerOf(studio, c.message, c.category, c.name), c.answer);
  }
  EXPECT_EQ(gPanelStrips, 1) << "\"Show Panels\" opens the panel strip";
  EXPECT_EQ(gOpenedPanel, -1) << "no panel named \"Setup\": nothing opens";

  // The answer is the index of the new panel. "Setup" gets 1, and that is the index its opener
  // receives later.
  EXPECT_EQ(studio.addPanel("Mixer", &openSetupPanel), 0);
  EXPECT_EQ(studio.addPanel("Setup", &openSetupPanel), 1);
  EXPECT_EQ(studio.countPanels(), 2);
  EXPECT_STREQ(studio.getPanelName(1), "Setup");
  EXPECT_EQ(studio.getPanelName(2), nullptr);
  EXPECT_EQ(command_answers::answerOf(studio, "Interpret", "Devices", "Setup"), 1);
  EXPECT_EQ(gOpenedPanel, 1);
  // Only two panels exist, so index 5 is refused and no opener is called.
  EXPECT_FALSE(studio.openPanel(5));

  FMessage quitting("Quitting");
  EXPECT_EQ(studio.notify(quitting), 1);
  EXPECT_EQ(a->quittings, 1);
  EXPECT_EQ(b->quittings, 1);
  FMessage other("Something");
  EXPECT_EQ(studio.notify(other), 0);
  PStudio::setPanelStripMaker(old);
}

int gStripsMade = 0;
UWindow* gStrip = nullptr;
UWindow* makeStrip() {
  ++gStripsMade;
  // Also kept in a global, so the test can compare and release the window itself.
  gStrip = new UWindow(URect(0, 0, 100, 400), "PPanelStrip");
  return gStrip;
}

// Follows the strip through both ways of ending. If the window is destroyed, the studio learns of
// it and drops its pointer. If the studio is deactivated, it lets go of the strip itself. In
// either case the next opening makes a new window.
TEST_F(StudioTest, ThePanelStripIsMadeOnceObservedAndForgottenWhenItGoes) {
  PStudio studio;
  PStudio::PanelStripMaker old = PStudio::setPanelStripMaker(&makeStrip);
  gStripsMade = 0;
  studio.openPanelStrip();
  studio.openPanelStrip();
  EXPECT_EQ(gStripsMade, 1) << "an existing strip is only shown";
  EXPECT_EQ(studio.getPanelStrip(), gStrip);
  gStrip->release();  // the window goes: the studio hears hint 2
  EXPECT_EQ(studio.getPanelStrip(), nullptr);

  studio.activate();
  studio.openPanelStrip();
  // An assert, because the lines below use the window; had no second strip been made, gStrip would
  // still point at the released first one.
  ASSERT_EQ(gStripsMade, 2);
  UWindow* second = gStrip;
  studio.deactivate();
  EXPECT_EQ(studio.getPanelStrip(), nullptr) << "deactivation closes the strip";
  // The window outlives the deactivation, and the studio no longer knows it, so the pointer saved
  // above is needed to release it.
  second->release();
  PStudio::setPanelStripMaker(old);
}

// Stores two items, reads them into another setup and compares. Then it checks two finer rules:
// restoring overwrites only the fields whose keys are present, and a clone owns separate items.
TEST(StudioSetup, ItemsRoundTripThroughAttributesAndAMissingKeyKeepsTheField) {
  prepare();
  PStudioSetup setup;
  setup.addItem(new PStudioSetupItem("Device Class", "PMidiInterface"));
  setup.addItem(new PStudioSetupItem("MIDI", "Merged"));
  FAttributes attributes;
  ASSERT_TRUE(setup.storeState(attributes));

  PStudioSetup restored;
  ASSERT_TRUE(restored.restoreState(attributes));
  ASSERT_EQ(restored.countItems(), 2);
  EXPECT_STREQ(restored.getItem(0)->category.text(), "Device Class");
  EXPECT_STREQ(restored.getItem(0)->name.text(), "PMidiInterface");
  EXPECT_STREQ(restored.getItem(1)->category.text(), "MIDI");
  EXPECT_STREQ(restored.getItem(1)->name.text(), "Merged");

  // Holds "Name" but no category, so "Old" is replaced by "New" while "Kept" stays.
  FAttributes onlyName;
  onlyName.setStringRef("Name", "New");
  PStudioSetupItem item("Kept", "Old");
  ASSERT_TRUE(item.restoreState(onlyName));
  EXPECT_STREQ(item.category.text(), "Kept");
  EXPECT_STREQ(item.name.text(), "New");

  auto* copy = static_cast<PStudioSetup*>(restored.clone());
  ASSERT_EQ(copy->countItems(), 2);
  EXPECT_NE(copy->getItem(0), restored.getItem(0)) << "a copy holds copies";
  EXPECT_STREQ(copy->getItem(1)->name.text(), "Merged");
  // The clone comes with its own reference and has to be released; the setups on the stack end by
  // themselves.
  copy->release();
}

// Writes a plain list of objects and reads it as a setup. Each string becomes the name of an item
// whose category is "Device Class", and objects of another kind are passed over, so three entries
// give two items.
TEST(StudioSetup, TheBinaryFormTurnsEveryStringIntoADeviceClass) {
  prepare();
  FMemoryStream stream;
  {
    CmArray strings(0, 10);
    // With ownership on, the array releases the three new objects when the block ends.
    strings.setOwnership(CmContainer::kOwning);
    strings.add(new CmString("PMidiInterface"));
    strings.add(new CmUID(1, 2, 3, 4));  // not a string: skipped
    strings.add(new CmString("PMergedMidiInput"));
    FBinaryArchive out(&stream, true);
    // The qualified name calls the container's own writer, so the stream holds the list in the
    // form readBinary() reads.
    ASSERT_TRUE(strings.CmContainer::writeBinary(out));
  }
  const int64_t size = stream.getSize();
  {
    stream.rewind();
    FBinaryArchive in(&stream, false);
    PStudioSetup setup;
    ASSERT_TRUE(setup.readBinary(in));
    ASSERT_EQ(setup.countItems(), 2);
    EXPECT_STREQ(setup.getItem(0)->category.text(), "Device Class");
    EXPECT_STREQ(setup.getItem(0)->name.text(), "PMidiInterface");
    EXPECT_STREQ(setup.getItem(1)->name.text(), "PMergedMidiInput");
  }
  // A count the data cannot hold, and a cut record, fail the read.
  for (int64_t cut : {int64_t(6), size - 3}) {
    // The first length ends near the beginning of the data, the second takes three bytes off its
    // end. Both must answer false instead of a partly read success.
    SCOPED_TRACE(cut);
    FMemoryStream shorter;
    // The earlier read left the position further on, so the source goes back to the start for each
    // cut.
    stream.rewind();
    std::vector<char> bytes(static_cast<size_t>(cut));
    ASSERT_EQ(stream.read(bytes.data(), cut), cut);
    shorter.write(bytes.data(), cut);
    shorter.rewind();
    FBinaryArchive in(&shorter, false);
    PStudioSetup setup;
    EXPECT_FALSE(setup.readBinary(in));
  }
}

}  // namespace studio_test
