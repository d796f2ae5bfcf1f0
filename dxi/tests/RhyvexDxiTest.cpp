// The real library with the default content as a DirectX instrument.
#include "dxi/tests/DefaultContent.h"
#include "dxi/DxInterfaces.h"
#include "engine/Platform.h"
#include "plugin/RegistrySettings.h"
#include "plugin/tests/DllTestSupport.h"
#include "tools/dxihost/DxiHost.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>

namespace rhyvex_dxi_test {

TEST(RhyvexDxi, TheFilterPausesRunsStopsAndLetsTheLibraryGo) {
  ASSERT_TRUE(dxi_test::useDefaultContent());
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

// Host notes on channel 10 through the filter: drums on the output pins.
TEST(RhyvexDxi, HostNotesPlayDrumsOnTheOutputPins) {
  ASSERT_TRUE(dxi_test::useDefaultContent());
  {
    DxiHost host;
    std::string error;
    ASSERT_TRUE(host.load(windowsPath(RX_RHYVEX_DLL), error)) << error;
    ASSERT_EQ(host.createFilter(CLSID_DxInstrumentFilter), S_OK);
    ASSERT_EQ(host.connectSource(2, 44100, 512, false), S_OK);
    int connected = 0;
    ASSERT_EQ(host.connectSinks(&connected), S_OK);
    ASSERT_GE(connected, 1);
    ASSERT_EQ(host.connectHost(), S_OK);
    ASSERT_EQ(host.startTransport(0), S_OK);
    // Tick 960 is frame 22050 at 120 beats per minute.
    ASSERT_EQ(host.sendSequenced({hostNote(960, 9, 36, 127, 240), hostNote(960, 9, 38, 127, 240)}, 0), S_OK);
    ASSERT_EQ(host.pause(), S_OK);
    ASSERT_EQ(host.run(), S_OK);
    for (int frames = 0; frames < 44100; frames += 512) ASSERT_EQ(host.pushSilence(512, true), S_OK);
    float peak = 0.0f;
    size_t firstSound = SIZE_MAX;
    for (size_t sink = 0; sink < host.sinkCount(); ++sink) {
      size_t at = 0;
      for (const ReceivedSample& sample : host.sink(sink)->samples())
        for (size_t i = 0; i < sample.data.size(); ++i, ++at) {
          const float v = sample.data[i] < 0 ? -sample.data[i] : sample.data[i];
          if (v > 1e-4f && at / 2 < firstSound) firstSound = at / 2;
          if (v > peak) peak = v;
        }
    }
    EXPECT_GT(peak, 0.01f);
    EXPECT_GE(firstSound, 22050u);
    std::printf("first sound at frame %zu (note at 22050), peak %g\n", firstSound, static_cast<double>(peak));
    ASSERT_EQ(host.stop(), S_OK);
    host.releaseFilter();
  }
  platform::deleteRegistryKey(kRhyvexSettingsKey);
}

// The command-line host against the real library: the same road as above.
TEST(RhyvexDxi, TheCommandLineHostRunsTheFilter) {
  ASSERT_TRUE(dxi_test::useDefaultContent());
  ProgramRun run = runProgram(RX_DXIHOST_EXE, "\"" + windowsPath(RX_RHYVEX_DLL) + "\" pause run pump 30 info stop release",
                              "dxihost_out.txt");
  EXPECT_EQ(run.exitCode, 0u) << run.output;
  EXPECT_NE(run.output.find("state running"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("DllCanUnloadNow 0x00000000"), std::string::npos) << run.output;
  // Commands that the filter refuses fail with code 4: its input takes two channels.
  run = runProgram(RX_DXIHOST_EXE, "\"" + windowsPath(RX_RHYVEX_DLL) + "\" source 3 44100", "dxihost_out.txt");
  EXPECT_EQ(run.exitCode, 4u) << run.output;
  platform::deleteRegistryKey(kRhyvexSettingsKey);
}

}  // namespace rhyvex_dxi_test
