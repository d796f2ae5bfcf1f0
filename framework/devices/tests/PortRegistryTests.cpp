/*
 * Checks the port registry: lookup by number, by ID and by filter, and the trip of port settings
 * and mappings through an attribute set. Stored settings belong to a port's ID, so a second port
 * with the same owner and name picks up what the first one left. The registry is a single shared
 * instance, which is why the fixture empties it after each test.
 */
#include <gtest/gtest.h>

#include "framework/devices/PortRegistry.h"
#include "framework/devices/tests/PortTestSupport.h"
#include "framework/io/Attributes.h"

namespace port_registry_test {

using port_test_support::Owner;

// A device socket: MIDI, subtype "system".
class Socket : public PMultiOutput {
 public:
  // The kind is a flag, not a matter of the class: with kInputKind set, this output class counts
  // as an input and its ID begins with "O".
  Socket(CmObject* owner, const char* name, bool input = false) : PMultiOutput(owner, name) {
    if (input) setFlags(getFlags() | kInputKind);
  }
  const char* getType() const override { return "midi"; }
  const char* getSubtype() const override { return subtype; }
  // Open to change, so that a test can make a port that isn't a system port before registering it.
  const char* subtype = "system";
};

// Leaves the registry as each test found it.
class PortRegistryTest : public ::testing::Test {
 protected:
  // Settings are cleared last, because unregistering a system port stores its settings; the other
  // order would hand them to the next test.
  void TearDown() override {
    PPortRegistry& r = PPortRegistry::instance();
    while (r.getCount() > 0) r.unregisterPort(r.getPort(0));
    r.clearSettings();
  }
  PPortRegistry& registry = PPortRegistry::instance();
};

TEST_F(PortRegistryTest, FindsQueriesAndUnregistersOnce) {
  Owner owner("Keys");
  // source and sink share owner and name, so the direction letter of the ID is all that tells them
  // apart.
  Socket source(&owner, "Port", false), sink(&owner, "Port", true), hidden(&owner, "Other");
  PMultiInput app(&owner, "App");
  for (PPort* p : {static_cast<PPort*>(&source), static_cast<PPort*>(&sink),
                   static_cast<PPort*>(&hidden), static_cast<PPort*>(&app)})
    ASSERT_TRUE(registry.registerPort(p));
  hidden.setHidden(true);
  EXPECT_GT(source.getNumber(), 0);
  EXPECT_EQ(registry.portByNumber(sink.getNumber()), &sink);
  EXPECT_EQ(registry.findPort("I|Keys|Port"), &source);
  EXPECT_EQ(registry.findPort("O|Keys|Port"), &sink);
  EXPECT_EQ(registry.findPort("I|Keys|port"), nullptr);

  // The type is matched without regard to case: "MIDI" finds "midi".
  PPortFilter sources(PPortFilter::kOutputKind, "MIDI");
  CmArray found;
  ASSERT_TRUE(registry.queryPorts(sources, found));
  ASSERT_EQ(found.getCount(), 1) << "visible MIDI sources only";
  EXPECT_EQ(found.at(0), &source);

  struct Case {
    int16_t direction, visibility, connection;
    const char* include;
    const char* exclude;
    int expected;
  };
  // The four ports are source, sink, hidden and app. Visibility 2 takes all four, 1 just the
  // hidden one, 0 the visible ones; direction 1 with visibility 0 leaves the two visible inputs,
  // sink and app. The include text lists alternatives parted by a bar, so "other | system" finds
  // the three sockets. Excluding "SYSTEM" leaves app, and connection 0 matches nothing.
  const Case cases[] = {
      {2, 2, 3, nullptr, nullptr, 4},  {2, 1, 3, nullptr, nullptr, 1},
      {2, 2, 3, "other | system", nullptr, 3}, {2, 2, 3, nullptr, "SYSTEM", 1},
      {1, 0, 3, nullptr, nullptr, 2},  {2, 2, 0, nullptr, nullptr, 0},
  };
  for (const Case& c : cases) {
    PPortFilter f(c.direction, nullptr);
    f.visibility = c.visibility, f.connection = c.connection;
    if (c.include) f.addIncludedSubtype(c.include);
    if (c.exclude) f.addExcludedSubtype(c.exclude);
    CmArray out;
    registry.queryPorts(f, out);
    EXPECT_EQ(out.getCount(), c.expected) << c.direction << c.visibility << c.connection;
  }
  PPortFilter excluding(PPortFilter::kBothKinds, nullptr);
  excluding.visibility = PPortFilter::kAnyVisibility;
  excluding.excludedPorts.add(&app);
  // The copy must carry the excluded ports along: four registered ports less app gives 3.
  PPortFilter copy(excluding);
  CmArray out;
  registry.queryPorts(copy, out);
  EXPECT_EQ(out.getCount(), 3);

  EXPECT_TRUE(registry.unregisterPort(&app));
  EXPECT_FALSE(registry.unregisterPort(&app));
  // The interface refuses what is no port.
  CmString notAPort("x");
  void* iface = nullptr;
  ASSERT_EQ(registry.queryInterface(kIPortRegistryId, &iface), kResultOk);
  auto* ir = static_cast<IPortRegistry*>(iface);
  EXPECT_EQ(ir->unregister(&notAPort), int32_t(0x80070057u));
  EXPECT_EQ(ir->count(), 3);
  // A port that isn't registered is no error: the second call answers kResultFalse, while an
  // object of another class gets an error code.
  EXPECT_EQ(ir->unregister(&sink), kResultOk);
  EXPECT_EQ(ir->unregister(&sink), kResultFalse);
}

TEST_F(PortRegistryTest, PortSetupRoundTripAndNothingToKeep) {
  FAttributes empty;
  EXPECT_FALSE(registry.writeSetup(empty)) << "an empty setup is deleted, not written";

  Owner owner("Keys");
  {
    Socket port(&owner, "In A");
    registry.registerPort(&port);
    port.setUserName("Left hand");
    port.setHidden(true);
    registry.unregisterPort(&port);  // stores its settings
  }
  FAttributes setup;
  ASSERT_TRUE(registry.writeSetup(setup));
  EXPECT_EQ(setup.getListCount("Settings"), 1);

  // A mapping entry and a broken one, read back with the settings.
  auto* good = new FAttributes;
  good->setString("SourceID", "I|a|b");
  good->setString("DestID", "O|c|d");
  setup.appendAttributes("Mappings", good);
  auto* broken = new FAttributes;
  broken->setString("SourceID", "I|a|b");
  setup.appendAttributes("Mappings", broken);
  // Emptied first, so that the counts below can come from the attribute set alone.
  registry.clearSettings();
  registry.readSetup(setup);
  EXPECT_EQ(registry.getSettingsCount(), 1);
  EXPECT_EQ(registry.getMappingCount(), 1) << "the entry without DestID is dropped";

  Socket again(&owner, "In A");
  registry.registerPort(&again);
  EXPECT_TRUE(again.isHidden());
  EXPECT_STREQ(again.getUserName().text(), "Left hand");
  registry.unregisterPort(&again);

  Socket other(&owner, "In A");
  // Set before registering, since that is when stored settings are applied. Owner and name match
  // the stored entry, so the subtype alone decides.
  other.subtype = "virtual";
  registry.registerPort(&other);
  EXPECT_FALSE(other.isHidden()) << "only system ports take stored settings";

  FAttributes written;
  ASSERT_TRUE(registry.writeSetup(written));
  EXPECT_EQ(written.getListCount("Settings"), 1) << "the gone port's entry is kept";
  EXPECT_EQ(written.getListCount("Mappings"), 1);
}

}  // namespace port_registry_test
