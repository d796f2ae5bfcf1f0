// The real library as a DirectX instrument: the graph stopped and started again (the
// wrapper's stop and start of streaming, which switch the plug-in off and on) and the host's
// transport stopped and started leave the next notes as they were.
#include "dxi/tests/DefaultContent.h"
#include "dxi/DxInterfaces.h"
#include "plugin/tests/DllTestSupport.h"
#include "tools/dxihost/DxiHost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <string>
#include <vector>

namespace host_operations_dxi_test {

constexpr int kRate = 44100;
constexpr int kBlock = 128;
constexpr int kQuietBlocks = 690;  // 2 s
constexpr int kProbeBlocks = 690;

enum class Operation { None, Streaming, Transport };

const char* operationName(Operation op) {
  switch (op) {
    case Operation::None: return "nothing";
    case Operation::Streaming: return "graph stopped and started";
    case Operation::Transport: return "transport stopped and started";
  }
  return "?";
}

// What the first output pair's sink received, interleaved, deliveries in order.
std::vector<float> received(DxiHost& host) {
  std::vector<float> out;
  if (host.sinkCount() == 0) return out;
  for (const ReceivedSample& sample : host.sink(0)->samples())
    out.insert(out.end(), sample.data.begin(), sample.data.end());
  return out;
}

// A fresh filter on the default content in blocks of 128 at 44.1 kHz, the style disarmed, the
// transport started:
// 2 s of blocks, the operation `before` blocks before a kick (note 36, velocity 120, channel
// 10) at the first frame of a block, 2 s more. Answers all that the first sink received.
std::vector<float> play(Operation op, int before) {
  DxiHost host;
  std::string error;
  EXPECT_TRUE(host.load(windowsPath(RX_RHYVEX_DLL), error)) << error;
  EXPECT_EQ(host.createFilter(CLSID_DxInstrumentFilter), S_OK);
  EXPECT_EQ(host.connectSource(2, kRate, kBlock, false), S_OK);
  int connected = 0;
  EXPECT_EQ(host.connectSinks(&connected), S_OK);
  EXPECT_GE(connected, 1);
  EXPECT_EQ(host.connectHost(), S_OK);
  // Armed, the style would start again from the transport's new start.
  EXPECT_TRUE(dxi_test::disarmStyle(host));
  EXPECT_EQ(host.startTransport(0), S_OK);
  EXPECT_EQ(host.pause(), S_OK);
  EXPECT_EQ(host.run(), S_OK);
  for (int b = 0; b < kQuietBlocks - before; ++b) EXPECT_EQ(host.pushSilence(kBlock, false), S_OK);
  switch (op) {
    case Operation::None: break;
    case Operation::Streaming:
      EXPECT_EQ(host.stop(), S_OK);
      EXPECT_EQ(host.pause(), S_OK);
      EXPECT_EQ(host.run(), S_OK);
      break;
    case Operation::Transport:
      EXPECT_EQ(host.stopTransport(0), S_OK);
      EXPECT_EQ(host.startTransport(0), S_OK);
      break;
  }
  for (int b = 0; b < before; ++b) EXPECT_EQ(host.pushSilence(kBlock, false), S_OK);
  // A live event plays at the event clock: the next block's first frame.
  EXPECT_EQ(host.sendLive({hostLive(0, 0x99, 36, 120)}, nullptr), S_OK);
  for (int b = 0; b < kProbeBlocks; ++b) EXPECT_EQ(host.pushSilence(kBlock, false), S_OK);
  std::vector<float> audio = received(host);
  EXPECT_EQ(host.stop(), S_OK);
  host.releaseFilter();
  return audio;
}

float peak(const std::vector<float>& audio) {
  float p = 0.0f;
  for (float v : audio) p = std::max(p, std::fabs(v));
  return p;
}

// The kick after the operation, at the operation's block and up to seven blocks later (every
// place in the engine's 1,024-frame parameter cycle): the render equals the one without the
// operation bit for bit, from the operation on.
TEST(HostOperationsDxi, StoppingAndStartingTheGraphOrTheTransportLeavesTheNextKickAsItWas) {
  ASSERT_TRUE(dxi_test::useDefaultContent());
  // Loaded once for all the runs: each filter is fresh, the library's load is not.
  const HMODULE library = LoadLibraryA(windowsPath(RX_RHYVEX_DLL).c_str());
  ASSERT_NE(library, nullptr);
  const std::vector<float> whole = play(Operation::None, 0);
  ASSERT_EQ(whole.size(), static_cast<size_t>(2 * kBlock * (kQuietBlocks + kProbeBlocks)));
  EXPECT_GT(peak(whole), 0.1f);
  for (int before : {0, 1, 2, 3, 4, 5, 6, 7}) {
    // The kick comes at the same frame in every run; compared from the operation on.
    const size_t from = 2 * kBlock * (kQuietBlocks - before);
    const std::vector<float> reference(whole.begin() + static_cast<long>(from), whole.end());
    for (Operation op : {Operation::Streaming, Operation::Transport}) {
      std::vector<float> audio = play(op, before);
      ASSERT_EQ(audio.size(), whole.size());
      audio.erase(audio.begin(), audio.begin() + static_cast<long>(from));
      const auto at = std::mismatch(audio.begin(), audio.end(), reference.begin()).first - audio.begin();
      EXPECT_TRUE(audio == reference) << operationName(op) << ", " << before
                                      << " blocks before the kick: the render differs from frame "
                                      << at / 2 - kBlock * before << " of the kick on; peak "
                                      << std::setprecision(9) << peak(audio) << " where the reference has "
                                      << peak(reference);
    }
  }
  FreeLibrary(library);
  platform::deleteRegistryKey(kRhyvexSettingsKey);
}

}  // namespace host_operations_dxi_test
