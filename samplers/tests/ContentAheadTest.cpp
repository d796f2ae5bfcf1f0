// An instrument's pending loads made in one pass ahead of the idle call: the loads then
// make nothing again, and the instrument sounds as one that loaded without it.
#include "samplers/ContentAhead.h"
#include "samplers/DecodedSound.h"
#include "samplers/PhraseSampler.h"
#include "samplers/tests/KitContentEnvironment.h"
#include "samplers/tests/SamplerTestKit.h"

#include <gtest/gtest.h>

#include <cmath>

namespace content_ahead_test {

using SharedPacked = SharedByKey<PackedFlac>;

// A kit sampler and a style-phrase sampler in one instrument, a kit and a style chosen
// and not loaded yet.
struct Instrument {
  Instrument() {
    phrases = new SamplerSa(SamplerSa::kTypeId, "Phrases", 44100, &kit.root);
    kit.root.addModule(phrases);
    phrases->getOut()->connect(phraseOut.inS);
    kit.sampler->getInst()->selectText("Funk");
    phrases->getChoice()->selectText("Motown  Groove");
  }
  // A kit note and a phrase, two blocks of each; the sum of what both played.
  std::vector<float> play() {
    kit.tick();
    phrases->tick(128);
    kit.note(0x90, 38, 100);
    kit.root.dispatchMidiEvent(0x90, 37, 100, 0, 0);
    for (int b = 0; b < 2; ++b) {
      kit.block();
      phrases->processBlock(128);
    }
    std::vector<float> all;
    for (const mtk::Capture* c : {&kit.out, &phraseOut})
      for (const auto& block : c->blocks) all.insert(all.end(), block.left.begin(), block.left.end());
    return all;
  }
  stk::KitRig kit{1};
  mtk::Capture phraseOut;
  SamplerSa* phrases = nullptr;
};

TEST(ContentAhead, TheLoadsTakeWhatWasMadeAheadAndSoundAsLoadsWithout) {
  Instrument ahead;
  std::vector<float> played;
  {
    const ContentAhead made(ahead.kit.root);
    const int decodes = SharedDecodes::instance().getStores();
    const int packs = SharedPacked::instance().getStores();
    ahead.kit.idle();
    EXPECT_EQ(SharedDecodes::instance().getStores(), decodes);
    EXPECT_EQ(SharedPacked::instance().getStores(), packs);
  }
  ASSERT_NE(ahead.kit.sampler->getLibrary(), nullptr);
  ASSERT_NE(ahead.phrases->getLibrary(0, 0), nullptr);
  EXPECT_FALSE(ahead.kit.sampler->isLoadPending());
  EXPECT_FALSE(ahead.phrases->isLoadPending());
  played = ahead.play();

  Instrument without;
  without.kit.idle();
  const std::vector<float> reference = without.play();
  ASSERT_EQ(played.size(), reference.size());
  EXPECT_EQ(played, reference);
  float loudest = 0.0f;
  for (float v : reference) loudest = std::max(loudest, std::fabs(v));
  EXPECT_GT(loudest, 0.01f);
}

// Nothing pending: the pass makes nothing and the idle call changes nothing.
TEST(ContentAhead, AnInstrumentWithNothingPendingMakesNothing) {
  Instrument loaded;
  loaded.kit.idle();
  const int decodes = SharedDecodes::instance().getStores();
  const int packs = SharedPacked::instance().getStores();
  const int loads = loaded.kit.sampler->getLoadCount();
  {
    const ContentAhead made(loaded.kit.root);
    EXPECT_EQ(SharedDecodes::instance().getStores(), decodes);
    EXPECT_EQ(SharedPacked::instance().getStores(), packs);
  }
  loaded.kit.idle();
  EXPECT_EQ(loaded.kit.sampler->getLoadCount(), loads);
}

}  // namespace content_ahead_test
