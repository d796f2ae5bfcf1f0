#include "samplers/SamplerRegistry.h"

#include "engine/graph/CompoundModule.h"
#include "engine/graph/DspModuleFactory.h"
#include "samplers/PhraseSampler.h"
#include "samplers/Rx3UserSamples.h"
#include "samplers/SamplerRx3.h"

namespace {

template <class M>
ADspModule* create(int typeId, const std::string& name, unsigned rate, CompoundModule* owner) {
  return new M(typeId, name, rate, owner);
}

}  // namespace

void registerSamplerModules() {
  DspModuleFactory& factory = DspModuleFactory::instance();
  factory.registerCreator(SamplerRx3::kTypeId, &create<SamplerRx3>);
  factory.registerCreator(Rx3UserSamples::kTypeId, &create<Rx3UserSamples>);
  factory.registerCreator(SamplerSa::kTypeId, &create<SamplerSa>);
  factory.registerCreator(SamplerPa::kTypeId, &create<SamplerPa>);
}
