// Starting notes, choking, retriggering, rendering and the clock tick of a kit sampler
// allocate nothing, also once every pooled voice is in use.
#include "engine/tests/CountingNew.h"
#include "samplers/tests/SamplerTestKit.h"

#include <gtest/gtest.h>

namespace sampler_alloc_check {

TEST(SamplerAllocation, NotesChokesAndBlocksAllocateNothing) {
  stk::useKitContent();
  for (const char* kit : {"Open", "Funk"}) {
    stk::KitRig rig(kit[0] == 'O' ? 3 : 1);
    rig.load(kit);
    rig.out.inS->disconnect();  // the captures keep copies
    rig.amb.inS->disconnect();
    rig.setEnum("Ambience Split", 1);
    counting_new::Scope scope;
    for (int round = 0; round < 120; ++round) {
      for (int note : {46, 42, 44, 35, 38, 39, 40}) rig.note(0x90 | (round % 3), note, 40 + round % 80, round % 128);
      rig.note(0x80, 39, 0);
      rig.note(0x80, 38, 0);
      rig.tick();
      rig.block();
    }
    const int held = kit[0] == 'O' ? 46 : 38;
    for (int i = 0; i < SamplerRx3::kVoices + 50; ++i) rig.note(0x91, held, 100, i % 128);
    rig.block();
    const int voices = rig.voiceCount();
    const int allocations = scope.stop();
    SCOPED_TRACE(kit);
    EXPECT_EQ(allocations, 0);
    EXPECT_EQ(voices, SamplerRx3::kVoices);  // every voice in use, the oldest taken over
  }
}

}  // namespace sampler_alloc_check
