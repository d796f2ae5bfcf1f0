// A kit sampler played on one thread while another loads and clears kits: the hand-over
// must keep the audio side off a library that is being replaced (run under ASan).
#include "samplers/tests/SamplerTestKit.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace kit_sampler_thread_test {

TEST(KitSamplerThreads, LoadsAndClearsWhileAnotherThreadRenders) {
  stk::useKitContent();
  stk::KitRig rig(1);
  rig.out.inS->disconnect();
  rig.amb.inS->disconnect();
  std::atomic<bool> loading{true};
  std::atomic<int> blocks{0};
  std::thread audio([&] {
    int i = 0;
    while (loading.load(std::memory_order_acquire) || i < 64) {
      rig.note(0x90, 38 + (i % 2), 60 + i % 60, i % 128);
      if (i % 5 == 0) rig.note(0x80, 39, 0);
      if (i % 8 == 0) rig.sampler->tick(128);
      rig.sampler->processBlock(128);
      ++i;
      blocks.store(i, std::memory_order_relaxed);
    }
  });
  const char* const kits[] = {"Funk", "Brush", "OFF", "Funk", "USER"};
  const int before = rig.sampler->getLoadCount();
  for (int round = 0; round < 40; ++round) {
    rig.sampler->getInst()->selectText(kits[round % 5]);
    // Idle calls until the load has run (the audio thread may hold it off for a while).
    for (int tries = 0; tries < 100000 && rig.sampler->getRequestedKit() != kits[round % 5]; ++tries)
      rig.idle();
    for (int tries = 0; tries < 100000 && rig.sampler->isLoadPending(); ++tries) rig.idle();
    EXPECT_FALSE(rig.sampler->isLoadPending());
  }
  loading.store(false, std::memory_order_release);
  audio.join();
  EXPECT_GE(rig.sampler->getLoadCount() - before, 40);
  EXPECT_GT(blocks.load(), 0);
}

}  // namespace kit_sampler_thread_test
