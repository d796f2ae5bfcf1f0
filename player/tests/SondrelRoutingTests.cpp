// Output routing: defaults from the plug-in's stereo pairs, the clamp to a driver's outputs,
// stored routings per plug-in and driver, and stored ports that route nowhere.
#include <gtest/gtest.h>

#include <memory>

#include "framework/base/Object.h"
#include "framework/base/Text.h"
#include "framework/io/Defaults.h"
#include "player/KzoPlugin.h"
#include "player/KzoPluginManager.h"
#include "player/SondrelRouting.h"
#include "player/tests/PluginHostTestSupport.h"

namespace sondrel_routing_tests {

using plugin_host_support::TestPluginDll;

// Each test starts with nothing stored for its two drivers and picks the shape of the plug-in's
// outputs through load().
class Routing : public ::testing::Test {
 protected:
  void SetUp() override {
    dll_.reset(new TestPluginDll(RX_TEST_PLUGIN_DLL));
    ASSERT_TRUE(dll_->loaded());
    // Settings outlive a test through the global pool, and a routing left there would be loaded in
    // place of the defaults.
    for (const char* driver : {"Driver A", "Driver B"}) {
      CmText group;
      SondrelRouting::groupName("kzo_test_plugin", driver, group);
      FDefaultPool::global().removeGroup(group.text(), 0);
    }
  }
  void TearDown() override {
    manager_.reset();
    dll_.reset();
  }
  // A plug-in with outputs; stereoMask marks the first channels of pairs.
  KzoPlugin* load(int outputs, intptr_t stereoMask) {
    // The outputs are configured before the plug-in is loaded. Each call replaces the manager, so
    // a plug-in pointer from an earlier call must not be used afterwards.
    dll_->configure("outputs", outputs);
    dll_->configure("stereoMask", stereoMask);
    manager_.reset(new KzoPluginManager(nullptr, true));
    return manager_->loadPlugin(0);
  }
  std::unique_ptr<TestPluginDll> dll_;
  std::unique_ptr<KzoPluginManager> manager_;
};

TEST_F(Routing, EveryOutputStartsOnTheFirstDriverPair) {
  KzoPlugin* pairs = load(16, 0x5555);  // eight stereo pairs
  ASSERT_NE(pairs, nullptr);
  SondrelRouting stereo(pairs);
  ASSERT_EQ(stereo.getCount(), 16);
  EXPECT_STREQ(stereo.getPluginName(), "kzo_test_plugin");
  // Bits 0, 2, 4 to 14 of 0x5555 mark the left channels, so even outputs go to channel 0 and odd
  // ones to channel 1.
  for (int i = 0; i < 16; ++i) EXPECT_EQ(stereo.getPort(i), i % 2) << i;
  EXPECT_TRUE(stereo.usesChannel(1));
  EXPECT_FALSE(stereo.usesChannel(2));

  // Bit 2 marks output 2 as a left channel, but output 3 does not exist, so it is treated as mono
  // and starts on channel 0 like the others.
  KzoPlugin* mono = load(3, 0x4);  // the last output's pair has no right channel
  ASSERT_NE(mono, nullptr);
  SondrelRouting single(mono);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(single.getPort(i), 0) << i;
  EXPECT_EQ(single.getPort(3), -1) << "outside the table";

  KzoPlugin* none = load(0, 0);
  ASSERT_NE(none, nullptr);
  SondrelRouting empty(none);
  EXPECT_EQ(empty.getCount(), 0);
  // With no outputs there is nothing to write or read, which counts as success.
  EXPECT_TRUE(empty.save("Driver A"));
  EXPECT_TRUE(empty.load("Driver A"));
}

TEST_F(Routing, EachDriverKeepsItsOwnRoutingAndATwoOutputDriverClamps) {
  KzoPlugin* plugin = load(4, 0x5);
  ASSERT_NE(plugin, nullptr);
  SondrelRouting routing(plugin);
  routing.setPort(0, 6);
  routing.setPort(1, 7);
  // Channel 1 differs from this output's default of 0, so the two-output load below can tell a
  // kept port from a defaulted one.
  routing.setPort(2, 1);
  EXPECT_TRUE(routing.save("Driver A"));
  CmText group;
  SondrelRouting::groupName("kzo_test_plugin", "Driver A", group);
  EXPECT_STREQ(group.text(), "KzoPlugRouting\\kzo_test_plugin\\Driver A");
  int32_t stored = 0;
  EXPECT_TRUE(FDefaultPool::global().getInt(group.text(), "Port1", stored));
  EXPECT_EQ(stored, 7);

  routing.loadForDriver("Driver B", 8);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(routing.getPort(i), i % 2) << "B has nothing stored: defaults";
  routing.setPort(3, 5);
  routing.save("Driver B");

  routing.loadForDriver("Driver A", 8);
  EXPECT_EQ(routing.getPort(0), 6);
  EXPECT_EQ(routing.getPort(1), 7);
  EXPECT_EQ(routing.getPort(2), 1);
  EXPECT_EQ(routing.getPort(3), 1);
  // The limit is checked port by port: 6 and 7 do not fit two outputs and fall back to 0 and 1,
  // while the stored 1 of output 2 fits and stays.
  routing.loadForDriver("Driver A", 2);
  EXPECT_EQ(routing.getPort(0), 0) << "above the two outputs: the default";
  EXPECT_EQ(routing.getPort(1), 1);
  EXPECT_EQ(routing.getPort(2), 1) << "within the outputs: kept";
  routing.loadForDriver("Driver B", 8);
  EXPECT_EQ(routing.getPort(3), 5);
  EXPECT_EQ(routing.getPort(0), 0);
}

TEST_F(Routing, AStoredPortBelowZeroRoutesNowhere) {
  KzoPlugin* plugin = load(2, 0x1);
  ASSERT_NE(plugin, nullptr);
  SondrelRouting routing(plugin);
  CmText group;
  SondrelRouting::groupName("kzo_test_plugin", "Driver A", group);
  // Written straight into the settings, under the key that save() uses for output 0.
  FDefaultPool::global().getGroup(group.text(), 0, true)->setInt("Port0", -3);
  routing.loadForDriver("Driver A", 2);
  // A negative port is kept as it is, unlike one above the driver's outputs, which is replaced by
  // the default.
  EXPECT_LT(routing.getPort(0), 0);
  EXPECT_EQ(routing.getPort(1), 1);
  // Output 1 still plays on channel 1; with output 0 routed nowhere, nothing is left on channel 0.
  EXPECT_FALSE(routing.usesChannel(0)) << "the output reaches no channel";
}

}  // namespace sondrel_routing_tests
