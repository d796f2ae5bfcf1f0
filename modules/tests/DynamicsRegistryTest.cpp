/*
 * Registers the dynamics modules with the shared factory, then builds one module per table row and
 * compares it with what the row promises: class, name, id, sample rate, help text and mono or
 * stereo pins. Registration comes before the first createModule call. The factory returns raw
 * pointers that the caller must free, and the modules are built with a null owner, so each one
 * lives only inside the test.
 */
#include "engine/graph/DspModuleFactory.h"
#include "modules/CompressorModules.h"
#include "modules/Crossover3.h"
#include "modules/Dither.h"
#include "modules/Equalisers.h"
#include "modules/Filters.h"
#include "modules/Limiter.h"
#include "modules/ModuleRegistry.h"
#include "modules/Saturation.h"
#include "modules/tests/ModuleTestKit.h"

#include <gtest/gtest.h>

#include <memory>

namespace dynamics_registry_test {

using mtk::isA;

// One row: the id to ask the factory for and what must come back. isClass is a function pointer so
// that rows for different classes fit in one array.
struct IdCase {
  int typeId;
  bool (*isClass)(const ADspModule*);
  const char* name;
  bool stereo;
  const char* help;
};

// Mono and stereo variants have ids of their own, and the lower id is not always the mono one: the
// low-pass is mono at 7 and stereo at 33, the limiter stereo at 10 and mono at 46. The dither has
// a stereo row only.
const IdCase kIds[] = {
    {7, &isA<LpModule>, "Low Pass", false, "LpModule"},
    {33, &isA<LpModule>, "Low Pass", true, "LpModule"},
    {8, &isA<HpModule>, "High Pass", false, "HpModule"},
    {34, &isA<HpModule>, "High Pass", true, "HpModule"},
    {23, &isA<BpModule>, "Band Pass", false, "BpModule"},
    {35, &isA<BpModule>, "Band Pass", true, "BpModule"},
    {24, &isA<BsModule>, "Notch", false, "BsModule"},
    {36, &isA<BsModule>, "Notch", true, "BsModule"},
    {118, &isA<MultimodeModule>, "Multimode Filt", false, "MultimodeModule"},
    {119, &isA<MultimodeModule>, "Multimode Filt", true, "MultimodeModule"},
    {100, &isA<DcFilter>, "DC filter", false, "DcFilter"},
    {101, &isA<DcFilter>, "DC filter", true, "DcFilter"},
    {9, &isA<Crossover3Module>, "3-way Crossover", false, "Crossover3Module"},
    {39, &isA<Crossover3Module>, "3-way Crossover", true, "Crossover3Module"},
    {57, &isA<EqFilter>, "High shelf", false, "EqFilter2"},
    {58, &isA<EqFilter>, "High shelf", true, "EqFilter2"},
    {59, &isA<EqFilter>, "Low shelf", false, "EqFilter1"},
    {60, &isA<EqFilter>, "Low shelf", true, "EqFilter1"},
    {61, &isA<EqFilter>, "Peak filter", false, "EqFilter3"},
    {62, &isA<EqFilter>, "Peak filter", true, "EqFilter3"},
    {13, &isA<DitherModule>, "Dither", true, "DitherModule"},
    {27, &isA<CompressorModule>, "Compressor", false, "CompressorModule"},
    {37, &isA<CompressorModule>, "Compressor", true, "CompressorModule"},
    {92, &isA<CompressorScModule>, "S/C Compressor", false, "CompressorScModule"},
    {93, &isA<CompressorScModule>, "S/C Compressor", true, "CompressorScModule"},
    {51, &isA<GateModule>, "Expander", false, "GateModule"},
    {52, &isA<GateModule>, "Expander", true, "GateModule"},
    {156, &isA<GateScModule>, "S/C Expander", false, "GateScModule"},
    {157, &isA<GateScModule>, "S/C Expander", true, "GateScModule"},
    {10, &isA<LimiterModule>, "Limiter", true, "LimiterModule"},
    {46, &isA<LimiterModule>, "Limiter", false, "LimiterModule"},
    {28, &isA<Saturate>, "Saturation", false, "Saturate"},
    {40, &isA<Saturate>, "Saturation", true, "Saturate"},
};

TEST(DynamicsRegistry, EveryIdBuildsItsClassWithNameVariantAndRate) {
  DspModuleFactory& factory = DspModuleFactory::instance();
  registerDynamicsModules(factory);
  for (const IdCase& c : kIds) {
    std::unique_ptr<ADspModule> m(factory.createModule(nullptr, c.typeId, 48000));
    // A null ends the test, since the lines below dereference m; the other checks let the loop go
    // on to the next row.
    ASSERT_NE(m, nullptr) << c.typeId;
    EXPECT_TRUE(c.isClass(m.get())) << c.typeId;
    EXPECT_EQ(m->getName(), c.name);
    EXPECT_EQ(m->getTypeId(), c.typeId);
    EXPECT_EQ(m->getSampleRate(), 48000.0);
    EXPECT_EQ(m->getHelpText(), c.help) << c.typeId;
    EXPECT_EQ(m->getStereoInputs().empty(), !c.stereo) << c.typeId;
    EXPECT_EQ(m->getMonoInputs().empty(), c.stereo) << c.typeId;
  }
  // Ids 57 to 62 are all EqFilter, so the class check in the loop cannot tell a shelf from a peak.
  // The kind can, here for 61.
  auto* peak = dynamic_cast<EqFilter*>(factory.createModule(nullptr, 61, 44100));
  ASSERT_NE(peak, nullptr);
  EXPECT_EQ(peak->getKind(), EqFilter::Peak);
  delete peak;
}

}  // namespace dynamics_registry_test
