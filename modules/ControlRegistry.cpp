// Factory registration of the oscillators, user controls, noise, sample-and-hold,
// globals, host info, level meter and linear-phase FIR filters.
#include "engine/graph/CompoundModule.h"
#include "engine/graph/DspModuleFactory.h"
#include "modules/FirFilters.h"
#include "modules/Globals.h"
#include "modules/LevelMeter.h"
#include "modules/ModuleRegistry.h"
#include "modules/Noise.h"
#include "modules/Oscillators.h"
#include "modules/UserControls.h"

namespace {

// Sample rate as a double (most classes).
template <class M>
ADspModule* createD(int typeId, const std::string& name, unsigned rate, CompoundModule* owner) {
  return new M(typeId, name, static_cast<double>(rate), owner);
}

// Sample rate as a float, then the stereo flag.
template <class M, int Stereo>
ADspModule* createFir(int typeId, const std::string& name, unsigned rate, CompoundModule* owner) {
  // Stereo is a template argument rather than a function one, so the mono and stereo creators keep
  // the same signature and both fit registerCreator.
  return new M(typeId, name, static_cast<float>(rate), Stereo, owner);
}

// VuMeter takes a float rate and no stereo flag, so neither template above fits it.
ADspModule* createMeter(int typeId, const std::string& name, unsigned rate, CompoundModule* owner) {
  return new VuMeter(typeId, name, static_cast<float>(rate), owner);
}

}  // namespace

// Ties each numeric type id to the function that builds its module. The ids are literals shared
// with whoever asks the factory for a module, so changing one changes what that id creates; they
// need not be in order.
void registerControlModules(DspModuleFactory& factory) {
  factory.registerCreator(10000, &createD<DspModulator>);
  factory.registerCreator(10003, &createD<TempoModulator>);
  factory.registerCreator(10007, &createD<DspModulator2>);
  factory.registerCreator(10002, &createD<UserControl>);
  factory.registerCreator(10004, &createD<UserControlFloat>);
  factory.registerCreator(10005, &createD<UserControlInt>);
  factory.registerCreator(10006, &createD<UserControlDb>);
  factory.registerCreator(10008, &createD<NoiseGenerator>);
  factory.registerCreator(65, &createD<SampleAndHold>);
  factory.registerCreator(190, &createD<LCDHostInfo>);
  factory.registerCreator(191, &createD<Rx3Global>);
  factory.registerCreator(97, &createMeter);
  // Each FIR class is registered twice, first as mono (0) and then as stereo (1). Id 29 thus
  // builds a mono LpFir and id 38 a stereo one.
  factory.registerCreator(29, &createFir<LpFir, 0>);
  factory.registerCreator(38, &createFir<LpFir, 1>);
  factory.registerCreator(82, &createFir<HpFir, 0>);
  factory.registerCreator(83, &createFir<HpFir, 1>);
  factory.registerCreator(53, &createFir<FirCrossover, 0>);
  factory.registerCreator(54, &createFir<FirCrossover, 1>);
}
