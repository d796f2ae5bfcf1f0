/*
 * Checks that the factory builds the right module for each listed type id and that a 0-frame call
 * carries delay through it. One table, kIds, drives two of the tests, while create() registers the
 * modules and builds one at 48000 Hz. The delay test attaches captures to the outputs of a fresh
 * module, pushes a 0-frame call into its input and reads the tag that comes out. Differences
 * between ids that share a class are checked by parameter name and by the delay's variant and
 * length.
 */
#include "engine/graph/DspModuleFactory.h"
#include "modules/CombAllpass.h"
#include "modules/Converters.h"
#include "modules/Crossfaders.h"
#include "modules/Delays.h"
#include "modules/EnvFollower.h"
#include "modules/ModuleRegistry.h"
#include "modules/Panners.h"
#include "modules/tests/RoutingTestKit.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace routing_registry_test {

using mtk::isA;

// isClass points to an instantiation of isA, so a row can test for a concrete class without the
// loop knowing the type. For ids sharing a class, such as 49 and 50, stereoIn is what tells the
// rows apart.
struct IdCase {
  int typeId;
  bool (*isClass)(const ADspModule*);
  const char* name;
  bool stereoIn;
  int32_t queryDelay;  // what a 0-frame call adds to its tag
};

const IdCase kIds[] = {
    {47, &isA<StereoMono>, "Converter", true, 0},
    {48, &isA<MonoStereo>, "Converter", false, 0},
    {31, &isA<StereoSplitter>, "Converter", true, 0},
    {32, &isA<MonoCombiner>, "Converter", false, 0},
    {98, &isA<MSEncoder>, "M-S Encoder", true, 0},
    {99, &isA<MSDecoder>, "M-S Decoder", false, 0},
    {49, &isA<InvertPhase>, "Phase Invert", false, 0},
    {50, &isA<InvertPhase>, "Phase Invert", true, 0},
    {11, &isA<Panner>, "Panner", false, 0},
    {139, &isA<PannerS>, "Panner", true, 0},
    {6, &isA<CrossfaderM>, "Crossfader", false, 0},
    {21, &isA<CrossfaderS>, "Crossfader", true, 0},
    {10001, &isA<EnvFollower>, "Envelope Follower", false, 0},
    {18, &isA<AllPass>, "Allpass", false, 0},
    {116, &isA<AllPass>, "Allpass", true, 0},
    {140, &isA<AllPassBank>, "Allpass Bank", false, 0},
    {141, &isA<AllPassBank>, "Allpass Bank", true, 0},
    {19, &isA<Comb>, "Comb", false, 0},
    {117, &isA<Comb>, "Comb", true, 0},
    {142, &isA<CombBank>, "Comb Bank", false, 0},
    {143, &isA<CombBank>, "Comb Bank", true, 0},
    {55, &isA<TempoDel>, "Tempo Delay", false, 0},
    {56, &isA<TempoDel>, "Tempo Delay", true, 0},
    {5, &isA<ModDelay>, "Delay", false, 0},
    {20, &isA<ModDelay>, "Delay", false, 0},
    {84, &isA<ModDelay>, "Delay", false, 100},
    {22, &isA<ModDelayS>, "Delay", true, 0},
    {45, &isA<ModDelayS>, "Delay", true, 0},
    {85, &isA<ModDelayS>, "Delay", true, 100},
};

// The caller owns the module, which is built with a null owner. Registration runs again on each
// call, so it must bear being repeated on the same factory.
std::unique_ptr<ADspModule> create(int typeId) {
  DspModuleFactory& factory = DspModuleFactory::instance();
  registerRoutingModules(factory);
  return std::unique_ptr<ADspModule>(factory.createModule(nullptr, typeId, 48000));
}

TEST(RoutingRegistryTest, EveryIdBuildsItsClassWithNameTypeIdAndRate) {
  for (const IdCase& c : kIds) {
    std::unique_ptr<ADspModule> m = create(c.typeId);
    ASSERT_NE(m, nullptr) << c.typeId;
    EXPECT_TRUE(c.isClass(m.get())) << c.typeId;
    EXPECT_EQ(m->getName(), c.name) << c.typeId;
    EXPECT_EQ(m->getTypeId(), c.typeId);
    EXPECT_EQ(m->getSampleRate(), 48000.0) << c.typeId;
    EXPECT_EQ(!m->getStereoInputs().empty(), c.stereoIn) << c.typeId;
  }
}

TEST(RoutingRegistryTest, VariantsFollowTheirIds) {
  EXPECT_EQ(create(140)->findParam("Length3")->getName(), "Length3");
  EXPECT_EQ(create(143)->findParam("Length4"), nullptr);
  // The unique_ptr returned by create() lives until the end of the full expression, so the raw
  // pointer is valid for this one call and must not be kept.
  EXPECT_TRUE(static_cast<AModDelay*>(create(84).get())->isSamplesVariant());
  EXPECT_FALSE(static_cast<AModDelay*>(create(45).get())->isSamplesVariant());
  EXPECT_EQ(static_cast<AModDelay*>(create(5).get())->getMaxLength(), 480000u);
  EXPECT_NE(create(56)->findParam("Delay R"), nullptr);
  EXPECT_EQ(create(49)->findParam("Invert"), nullptr);
  EXPECT_NE(create(50)->findParam("Invert"), nullptr);
}

// A 0-frame call carries the path's delay: each module passes it on with its own added.
TEST(RoutingRegistryTest, DelayQueriesAddEachModulesDelayToTheTag) {
  for (const IdCase& c : kIds) {
    std::unique_ptr<ADspModule> m = create(c.typeId);
    // Captures are held by pointer, so their pins keep their addresses when the vector grows after
    // a connect.
    std::vector<std::unique_ptr<rtk::Capture>> caps;
    for (OutputPinM* out : m->getMonoOutputs()) {
      caps.push_back(std::make_unique<rtk::Capture>(nullptr, 1));
      out->connect(caps.back()->in);
    }
    for (OutputPinS* out : m->getStereoOutputs()) {
      caps.push_back(std::make_unique<rtk::Capture>(nullptr, 1));
      out->connect(caps.back()->inS);
    }
    // With 0 frames the buffers may be null; just the tag of 1000 matters. Id 84 must hand on 1000
    // + 100 = 1100, id 5 an unchanged 1000.
    if (c.stereoIn) rtk::pushStereo(*m, 0, nullptr, nullptr, 0, 1000);
    else rtk::pushMono(*m, 0, nullptr, 0, 1000);
    for (const auto& cap : caps) {
      // Each output has to forward the query exactly once, even though it holds no audio.
      ASSERT_EQ(cap->blocks.size(), 1u) << c.typeId;
      EXPECT_EQ(cap->blocks[0].frames, 0) << c.typeId;
      EXPECT_EQ(cap->blocks[0].tag, 1000 + c.queryDelay) << c.typeId;
    }
  }
}

}  // namespace routing_registry_test
