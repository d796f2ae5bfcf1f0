// The rule of the modules that wait for their inputs' pushes in a block: a round goes out
// once every expected input has pushed, however often one of them pushes.
#include "engine/kernel/ParamKinds.h"
#include "modules/tests/GraphTestKit.h"
#include "modules/tests/RoutingTestKit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace block_arrivals_test {

// A pin pushing twice before the other pushed adds to the round, which goes out once, when
// the other pushes; a push after the round went out passes on alone. Every module kind that
// counts its inputs, a blend and a product too.
TEST(BlockArrivals, AnInputPushingTwiceBeforeTheOthersDoesNotCompleteTheRound) {
  using B = gt::BlockRounds;
  const B::Event a{0, B::Push}, b{1, B::Push}, wake{1, B::Unmute};
  const std::vector<std::vector<B::Event>> blocks{{a}, {wake, a, a, b}, {b, b, a}, {a, b, a}, {a, a, b, b}};
  // Sends with sound in each block: the round's, then one for each push after it went out.
  const std::vector<int> sends{1, 1, 1, 2, 2};
  struct Kind {
    int typeId;
    const char* name;
  };
  const Kind kinds[] = {{41, "Mixer2S"}, {167, "MultiChannelOut4Stereo"}, {6, "CrossfaderM"}, {21, "CrossfaderS"},
                        {32, "MonoCombiner"}, {99, "MSDecoder"}, {81, "2-Op Math, A x B"}};
  for (const Kind& kind : kinds) {
    SCOPED_TRACE(kind.name);
    B rig(kind.typeId);
    if (kind.typeId == 81) {
      static_cast<EnumParam*>(rig.module->findParam("Operation"))->setSelectedIndex(3);
      rig.module->tick(128);
    }
    rig.run(blocks);
    std::vector<int> want = sends;
    if (kind.typeId == 81) want[0] = 0;  // A x B is silent while B is
    EXPECT_EQ(rig.sends, want);
  }
}

// A chain through the engine's block loop: In 2 of a crossfader woken in block 2 after In 1
// pushed, so the crossfader passes its push on after its round; that second push into the
// module after it (a counting mixer, a router, a crossfader) adds to its round, which goes out
// once in that block, with the other input's block, rightly summed.
TEST(BlockArrivals, ALatePushPassedOnIntoACountingModuleComesOutOnceInItsBlock) {
  struct Kind {
    int typeId;
    const char* name;
  };
  const Kind kinds[] = {{41, "Mixer2S"}, {167, "MultiChannelOut4Stereo"}, {21, "CrossfaderS"}};
  for (const Kind& kind : kinds) {
    SCOPED_TRACE(kind.name);
    const bool router = kind.typeId == 167;
    gt::RootGraph g(router ? 167 : 1, 2, 128, -1);
    auto* one = new gt::ConstSource(g.root.get(), 0.5f, -0.25f);
    auto* two = new gt::WakingSource(g.root.get(), 0.25f, 1.0f, 2);
    auto* three = new gt::ConstSource(g.root.get(), 2.0f, 4.0f);
    g.root->addModule(one);
    g.root->addModule(two);
    g.root->addModule(three);
    ADspModule* fader = g.root->addModuleOfType(21);
    ADspModule* next = router ? g.router : g.root->addModuleOfType(kind.typeId);
    ASSERT_NE(next, nullptr);
    one->out->connect(fader->getStereoInputs()[0]);
    two->out->connect(fader->getStereoInputs()[1]);
    fader->getStereoOutputs()[0]->connect(next->getStereoInputs()[0]);
    three->out->connect(next->getStereoInputs()[1]);
    if (!router) next->getStereoOutputs()[0]->connect(g.router->getStereoInputs()[0]);
    gt::Recorder rec;
    next->getStereoOutputs()[0]->connect(rec.inS);
    rtk::setParam(*fader, "Balance", 0.75f);
    const float w = kind.typeId == 21 ? 0.5f : 1.0f;  // the second crossfader at 0.5
    if (kind.typeId == 21) rtk::setParam(*next, "Balance", 0.5f);
    g.start();
    two->out->propagateFlag(true);
    const std::vector<float> zero(128, 0.0f);
    for (int block = 0; block < 5; ++block) {
      SCOPED_TRACE(testing::Message() << "block " << block);
      const size_t first = rec.blocks.size();
      g.run(zero, zero, 2);
      std::vector<const gt::Block*> sounding;
      for (size_t i = first; i < rec.blocks.size(); ++i)
        if (!rec.blocks[i].silent) sounding.push_back(&rec.blocks[i]);
      EXPECT_EQ(sounding.size(), 1u);
      if (sounding.empty()) continue;
      // 0.75 x one (+ 0.25 x two from block 2), then three.
      const float left = w * (block < 2 ? 0.375f : 0.4375f) + w * 2.0f;
      const float right = w * (block < 2 ? -0.1875f : 0.0625f) + w * 4.0f;
      EXPECT_EQ(sounding[0]->left, std::vector<float>(128, left));
      EXPECT_EQ(sounding[0]->right, std::vector<float>(128, right));
    }
  }
}

}  // namespace block_arrivals_test
