// The real library with audio on one thread and, on another, rounds of parameter sets,
// program changes (applied by the plug-in's timer) and chunk reads: every round finishes,
// the output stays finite, and the instance closes afterwards.
#include "plugin/KzoContract.h"
#include "plugin/tests/DllTestSupport.h"
#include "plugin/tests/KzoInstanceSupport.h"
#include "tools/kzohost/KzoHost.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <cmath>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace program_stress_dll_test {

TEST(ProgramStress, ParameterSetsProgramChangesAndChunkReadsBesideAudioAllFinish) {
  ASSERT_TRUE(useDefaultContent());
  std::ostringstream log;
  KzoHost host(log);
  std::string error;
  ASSERT_EQ(host.load(windowsPath(RX_RHYVEX_DLL), error), KzoHost::LoadResult::Loaded) << error;
  host.dispatch(kzo::op::Open);
  host.setSampleRate(44100.0f);
  host.setBlockSize(256);
  host.dispatch(kzo::op::Switch, 0, 1);
  KzoEffectRecord* r = host.record();
  ASSERT_GT(r->parameterCount, 0);
  ASSERT_GT(r->programCount, 1);

  std::atomic<bool> done{false};
  std::atomic<long> blocks{0};
  std::atomic<bool> finite{true};
  std::thread audio([&] {
    std::vector<float> left(256), right(256);
    float* outputs[2] = {left.data(), right.data()};
    while (!done.load()) {
      r->processEntry(r, nullptr, outputs, 256);
      for (int i = 0; i < 256; ++i)
        if (!std::isfinite(left[i]) || !std::isfinite(right[i])) finite = false;
      ++blocks;
      Sleep(1);
    }
  });
  constexpr int kRounds = 1500;
  int rounds = 0;
  size_t chunkBytes = 0;
  for (; rounds < kRounds; ++rounds) {
    for (int i = 0; i < 8; ++i)
      host.setParameter((rounds * 8 + i) % r->parameterCount, static_cast<float>((rounds * 13 + i * 7) % 101) / 100.0f);
    if (rounds % 3 == 0) host.dispatch(kzo::op::SetProgram, 0, (rounds / 3) % r->programCount);
    std::vector<unsigned char> chunk;
    if (host.readChunk(rounds % 2 == 0, chunk)) chunkBytes += chunk.size();
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
  }
  // The last program change, applied at the timer while the audio runs.
  EXPECT_TRUE(runTimerTicks(2)) << "the plug-in's timer did not tick twice within 30 s";
  done = true;
  audio.join();
  EXPECT_EQ(rounds, kRounds);
  EXPECT_GT(chunkBytes, 0u);
  EXPECT_GT(blocks.load(), 0);
  EXPECT_TRUE(finite.load());
  EXPECT_TRUE(host.close());
}

}  // namespace program_stress_dll_test
