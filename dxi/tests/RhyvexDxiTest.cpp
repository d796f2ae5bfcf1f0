// The real library with the default content as a DirectX instrument.
#include "dxi/DxInterfaces.h"
#include "engine/Platform.h"
#include "plugin/RegistrySettings.h"
#include "plugin/tests/DllTestSupport.h"
#include "tools/dxihost/DxiHost.h"

#include <gtest/gtest.h>

namespace rhyvex_dxi_test {

TEST(RhyvexDxi, TheFilterPausesRunsStopsAndLetsTheLibraryGo) {
  platform::deleteRegistryKey(kRhyvexSettingsKey);
  ASSERT_TRUE(RegistrySettings(kRhyvexSettingsKey, false).writeString("InstallDir", windowsPath(RX_CONTENT_DIR)));
  {
    DxiHost host;
    std::string error;
    ASSERT_TRUE(host.load(windowsPath(RX_RHYVEX_DLL), error)) << error;
    ASSERT_EQ(host.createFilter(CLSID_DxInstrumentFilter), S_OK);
    EXPECT_EQ(host.canUnloadNow(), S_FALSE);
    ASSERT_EQ(host.pause(), S_OK);
    ASSERT_EQ(host.run(), S_OK);
    EXPECT_EQ(host.state(), State_Running);
    DxiHost::pumpMessages(50);  // the wrapper's timer runs meanwhile
    ASSERT_EQ(host.stop(), S_OK);
    host.releaseFilter();
    EXPECT_EQ(host.canUnloadNow(), S_OK);
  }
  platform::deleteRegistryKey(kRhyvexSettingsKey);
}

// The command-line host against the real library: the same road as above.
TEST(RhyvexDxi, TheCommandLineHostRunsTheFilter) {
  platform::deleteRegistryKey(kRhyvexSettingsKey);
  ASSERT_TRUE(RegistrySettings(kRhyvexSettingsKey, false).writeString("InstallDir", windowsPath(RX_CONTENT_DIR)));
  ProgramRun run = runProgram(RX_DXIHOST_EXE, "\"" + windowsPath(RX_RHYVEX_DLL) + "\" pause run pump 30 info stop release",
                              "dxihost_out.txt");
  EXPECT_EQ(run.exitCode, 0u) << run.output;
  EXPECT_NE(run.output.find("state running"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("DllCanUnloadNow 0x00000000"), std::string::npos) << run.output;
  // Commands that need what the filter does not offer fail with code 4.
  run = runProgram(RX_DXIHOST_EXE, "\"" + windowsPath(RX_RHYVEX_DLL) + "\" source 2 44100", "dxihost_out.txt");
  EXPECT_EQ(run.exitCode, 4u) << run.output;
  platform::deleteRegistryKey(kRhyvexSettingsKey);
}

}  // namespace rhyvex_dxi_test
