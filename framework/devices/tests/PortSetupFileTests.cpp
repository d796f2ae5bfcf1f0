/*
 * Takes port settings through the real settings file: save, clear, load, then register a port with
 * the same ID and look for its name and hidden state. The fixture itself stands in for the
 * standard folders and for the alert box, so the file lands in a temporary folder and an
 * unexpected question is counted instead of blocking the run.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "framework/base/ModalSeam.h"
#include "framework/devices/PortRegistry.h"
#include "framework/devices/Registration.h"
#include "framework/io/FileSystem.h"
#include "framework/io/Path.h"
#include "framework/io/SettingsFile.h"

namespace port_setup_file_test {

// The fixed name gives both sockets of the test the same ID, which is what ties the second one to
// the saved entry.
class Owner : public CmObject, public PPortOwner {
 public:
  bool getOwnerName(CmString& name) const override {
    name.getText() = "Keys";
    return true;
  }
  int32_t countPorts(bool) const override { return 0; }
  PPort* getPort(bool, int32_t) const override { return nullptr; }
};

class Socket : public PMultiOutput {
 public:
  using PMultiOutput::PMultiOutput;
  const char* getType() const override { return "midi"; }
  const char* getSubtype() const override { return "system"; }
};

// The settings folders in a temporary tree; no question is expected.
class PortSetupFile : public ::testing::Test, public FStandardFolders, public FModalSeam {
 protected:
  // The process ID in the folder name keeps test runs at the same time apart. The fixture installs
  // itself twice, as folder provider and as alert handler.
  void SetUp() override {
    registerFrameworkDevices();
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    root_ = std::string(temp) + "rx_portsetup_" + std::to_string(GetCurrentProcessId()) + "\\";
    CreateDirectoryA(root_.c_str(), nullptr);
    FStandardFolders::install(this);
    FModalSeam::install(this);
  }
  // Both hooks are taken out before the fixture object goes away; the folder is then deleted with
  // its contents.
  void TearDown() override {
    PPortRegistry::instance().clearSettings();
    FStandardFolders::install(nullptr);
    FModalSeam::install(nullptr);
    FNPath root(root_.c_str(), FPath::kFolder);
    FNFileSystem::instance().deleteFolder(&root, true);
  }
  // The kind of folder is ignored: every request leads to the same root.
  bool getFolder(int, CmTextBase& out) override {
    out.assign(root_.c_str());
    return true;
  }
  int askAlert(const char*, const char*, const char*, const char*, bool*) override {
    ++alerts;
    return 1;
  }
  std::string root_;
  int alerts = 0;
};

TEST_F(PortSetupFile, RoundTripAndDeletedWhenEmpty) {
  PPortRegistry& registry = PPortRegistry::instance();
  Owner owner;
  {
    Socket port(&owner, "In A");
    registry.registerPort(&port);
    port.setUserName("Left hand");
    port.setHidden(true);
    // Saved while the port is still registered, so the settings of live ports must reach the file,
    // not just those stored by unregistering.
    ASSERT_TRUE(registry.save());
    registry.unregisterPort(&port);
  }
  ASSERT_TRUE(settingsFileExists(PPortRegistry::kSettingsFile));
  // With the memory cleared, the entry found after load() can come from the file alone.
  registry.clearSettings();
  registry.load();
  ASSERT_EQ(registry.getSettingsCount(), 1);
  Socket again(&owner, "In A");
  registry.registerPort(&again);
  EXPECT_TRUE(again.isHidden());
  EXPECT_STREQ(again.getUserName().text(), "Left hand");
  registry.unregisterPort(&again);

  registry.clearSettings();
  // Saving nothing counts as success here, unlike writeSetup(), which answers false for an empty
  // setup.
  ASSERT_TRUE(registry.save());
  EXPECT_FALSE(settingsFileExists(PPortRegistry::kSettingsFile)) << "nothing to keep: deleted";
  registry.load();  // a missing file changes nothing
  EXPECT_EQ(registry.getSettingsCount(), 0);
  EXPECT_EQ(alerts, 0);
}

}  // namespace port_setup_file_test
