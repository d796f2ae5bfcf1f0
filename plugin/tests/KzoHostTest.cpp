// The test host against the tiny test plug-in, in process and as kzohost.exe.
#include "engine/Platform.h"
#include "plugin/RegistrySettings.h"
#include "plugin/tests/DllTestSupport.h"
#include "tools/kzohost/KzoHost.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace kzo_host_test {

// Drives a KzoHost object directly in the fixture tests, and in the others starts the host program
// and reads its exit code and printed text. Each fixture test begins with a newly loaded plug-in;
// it sets rate, block size or transport, queues events, calls process, then compares channel
// statistics, echoed events, parameters and the log. The program tests put the same steps on one
// command line, where order matters. The last one also depends on a registry setting that the real
// library reads in the other process.
class KzoHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    // A fatal failure in SetUp keeps the test body from running, so the tests can use
    // host_.record() without a null check.
    ASSERT_EQ(host_.load(windowsPath(RX_TEST_PLUGIN_DLL), error), KzoHost::LoadResult::Loaded) << error;
  }
  // Declared before host_, which is constructed with it: members are built in this order and
  // destroyed in reverse, so the log outlives the host.
  std::ostringstream log_;
  KzoHost host_{log_};
};

using HostRun = ProgramRun;

// Runs kzohost.exe with the arguments and collects its standard output.
HostRun runKzohost(const std::string& arguments) {
  return runProgram(RX_KZOHOST_EXE, arguments, "kzohost_out.txt");
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST_F(KzoHostTest, LoadsTheRecordAndAnswersTheRequestsOfSwitchingOn) {
  KzoEffectRecord* r = host_.record();
  EXPECT_EQ(r->signature, kzo::kMagic);
  EXPECT_EQ(r->pluginId, kzo::fourCC("TsTp"));
  EXPECT_TRUE(host_.wantsIdle());  // asked for in the plug-in's constructor
  EXPECT_FALSE(host_.wantsEvents());
  // Switching on is what makes the plug-in ask for events; the check just before shows it had not
  // asked yet.
  host_.dispatch(kzo::op::Switch, 0, 1);
  EXPECT_TRUE(host_.wantsEvents());
  EXPECT_TRUE(host_.close());
  EXPECT_EQ(host_.record(), nullptr);
}

TEST_F(KzoHostTest, EventsLandAtTheirFrameAcrossBlocksAndEchoesComeBack) {
  host_.setSampleRate(48000.0f);
  host_.setBlockSize(64);
  host_.dispatch(kzo::op::Switch, 0, 1);
  host_.queueMidi(100, 0x90, 60, 127);
  std::vector<ChannelStats> stats;
  EXPECT_EQ(host_.process(200, stats), 4);  // 64, 64, 64, 8
  // Fatal, because the lines below index both channels.
  ASSERT_EQ(stats.size(), 2u);
  EXPECT_DOUBLE_EQ(stats[0].sum, 100 * 0.5);  // gate open from frame 100, gains 0.5 and 0.25
  EXPECT_DOUBLE_EQ(stats[1].sum, 100 * 0.25);
  EXPECT_FLOAT_EQ(stats[0].peak, 0.5f);

  ASSERT_EQ(host_.eventsFromPlugin().size(), 1u);
  const KzoMidiEvent& echo = host_.eventsFromPlugin()[0];
  // Offsets count from the start of the block being processed: frame 100 lies in the second block,
  // 64 to 127, so the echo carries 36.
  EXPECT_EQ(echo.frameOffset, 100 - 64);
  EXPECT_EQ(echo.midiBytes[0], 0x91);
  EXPECT_EQ(echo.midiBytes[1], 72);

  // Frame 300 lies beyond the next 200-frame call, so the event stays queued with 100 frames to go
  // and closes the gate halfway through the call after it.
  host_.queueMidi(300, 0x80, 60, 0);  // frames count from the start of the next call
  host_.process(200, stats);
  EXPECT_DOUBLE_EQ(stats[0].sum, 200 * 0.5);  // still open
  host_.process(200, stats);
  EXPECT_DOUBLE_EQ(stats[0].sum, 100 * 0.5);  // closed 100 frames into this call
  // The log prints bytes in decimal, so status 0x91 appears as 145.
  EXPECT_NE(log_.str().find("event-from-plugin frame=36 status=145 data1=72 data2=127"), std::string::npos);
}

TEST_F(KzoHostTest, AutomationTransportAndChunksTravelBothWays) {
  host_.setTempo(150.0);
  host_.setPlaying(true);
  host_.setMeter(3, 4);
  host_.queueMidi(0, 0xB0, 1, 127);
  std::vector<ChannelStats> stats;
  host_.process(64, stats);
  // Controller value 127, the top of its range, arrives as parameter value 1.
  EXPECT_NE(log_.str().find("automate index=0 value=1"), std::string::npos) << log_.str();
  EXPECT_FLOAT_EQ(host_.getParameter(0), 1.0f);
  // A tempo of 150 reads back as 0.15, a thousandth of it.
  EXPECT_FLOAT_EQ(host_.getParameter(2), 0.15f);  // the plug-in saw the tempo
  const KzoTimeInfo& time = host_.timeInfo();
  EXPECT_EQ(time.meterNumerator, 3);
  EXPECT_TRUE(time.validFlags & kzo::time::Playing);
  host_.process(64, stats);
  EXPECT_DOUBLE_EQ(host_.timeInfo().framePosition, 64.0);  // the second block starts at frame 64

  host_.setParameter(1, 0.75f);
  std::vector<unsigned char> chunk;
  ASSERT_TRUE(host_.readChunk(false, chunk));
  // The first number is what the controller automated, the second what setParameter wrote. The
  // text is 32 characters long, the size the command-line test expects for its own bank chunk.
  EXPECT_EQ(std::string(chunk.begin(), chunk.end()), "TESTCHUNK bank 1.000000 0.750000");

  // A new instance takes the state back from the chunk.
  std::string error;
  ASSERT_EQ(host_.load(windowsPath(RX_TEST_PLUGIN_DLL), error), KzoHost::LoadResult::Loaded);
  // The fresh instance reads 0.25, so the 0.75 seen after the restore can only come from the
  // chunk.
  EXPECT_FLOAT_EQ(host_.getParameter(1), 0.25f);
  EXPECT_EQ(host_.restoreChunk(false, chunk), 1);
  EXPECT_FLOAT_EQ(host_.getParameter(0), 1.0f);
  EXPECT_FLOAT_EQ(host_.getParameter(1), 0.75f);
}

TEST(KzohostProgram, RunsACommandLineAgainstThePlugin) {
  // The path is quoted so that spaces in it do not split the argument. Parameter 0 is set to 0.1
  // between saving and loading, so the loaded chunk has something to undo.
  HostRun run = runKzohost("\"" + windowsPath(RX_TEST_PLUGIN_DLL) +
                       "\" info rate 48000 block 64 on note 10 0 60 127 process 200 get-param 0 "
                       "save-chunk kzohost_chunk.bin bank param 0 0.1 load-chunk kzohost_chunk.bin bank "
                       "get-param 0 close");
  EXPECT_EQ(run.exitCode, 0u) << run.output;
  // The newline after value=0.5 keeps a longer number such as 0.55 from matching.
  for (const char* line : {"record magic=KzoP id=TsTp programs=3 params=3 inputs=0 outputs=2",
                           "name=\"Kzo Test Plugin\"", "event-from-plugin frame=10 status=145 data1=72",
                           "processed frames=200 blocks=4", "out 0 peak=0.5", "out 1 peak=0.25",
                           "chunk-saved bytes=32", "chunk-loaded bytes=32 answer=1", "param 0 value=0.5\n",
                           "closed answer=1"})
    EXPECT_TRUE(contains(run.output, line)) << line << "\n" << run.output;
}

TEST(KzohostProgram, ExitCodesTellUsageLoadAndEntryFailuresApart) {
  EXPECT_EQ(runKzohost("").exitCode, 1u);
  EXPECT_EQ(runKzohost("\"" + windowsPath(RX_TEST_PLUGIN_DLL) + "\" frobnicate").exitCode, 1u);
  EXPECT_EQ(runKzohost("no_such_plugin.dll").exitCode, 2u);
  // The plug-in itself loads here; the chunk file is what is missing, and that gives 4 rather than
  // 2.
  HostRun missing = runKzohost("\"" + windowsPath(RX_TEST_PLUGIN_DLL) + "\" load-chunk no_such_chunk.bin bank");
  EXPECT_EQ(missing.exitCode, 4u) << missing.output;
}

TEST(KzohostProgram, LoadsTheRealLibraryAndGetsItsRecord) {
  RegistrySettings settings(kRhyvexSettingsKey, false);
  std::string saved;
  bool hadValue = settings.readString("InstallDir", saved);
  makeContentFolder("rx_host_content", true, RX_CONTENT_DIR);
  char full[MAX_PATH] = {};
  // Stored as a full path, so its meaning does not hang on the working directory of whoever reads
  // it.
  GetFullPathNameA("rx_host_content", MAX_PATH, full, nullptr);
  settings.writeString("InstallDir", full);

  HostRun run = runKzohost("\"" + windowsPath(RX_RHYVEX_DLL) + "\" info open rate 44100 block 128 on process 256 close");
  EXPECT_EQ(run.exitCode, 0u) << run.output;
  EXPECT_TRUE(contains(run.output, "record magic=KzoP id=QRX3 programs=20 ")) << run.output;
  EXPECT_TRUE(contains(run.output, " inputs=0 outputs=2")) << run.output;
  EXPECT_TRUE(contains(run.output, "name=\"Rhyvex 3\""));
  // Without notes the kit is silent (denormal guards leave far less than 1e-6).
  const size_t at = run.output.find("out 0 peak=");
  // Fatal, because the next line would otherwise compute a pointer from npos.
  ASSERT_NE(at, std::string::npos) << run.output;
  // 11 is the length of "out 0 peak=", so atof starts at the first digit and stops where the
  // number ends.
  EXPECT_LT(std::atof(run.output.c_str() + at + 11), 1e-6) << run.output;

  // The key goes first and the saved folder is written after it; the other way round, the delete
  // would take the restored value too.
  platform::deleteRegistryKey(kRhyvexSettingsKey);
  if (hadValue) settings.writeString("InstallDir", saved);
}

}  // namespace kzo_host_test
