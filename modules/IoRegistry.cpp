// Creators of the input modules, output routers, volume, bit crusher and mixer families,
// and the output bus family for the root compound.
#include "engine/graph/CompoundModule.h"
#include "engine/graph/DspModuleFactory.h"
#include "modules/AudioInputs.h"
#include "modules/BitCrusher.h"
#include "modules/Mixers.h"
#include "modules/ModuleRegistry.h"
#include "modules/OutputBus.h"
#include "modules/OutputRouters.h"
#include "modules/Volume.h"

namespace {

// Modules whose constructor is (type id, name, sample rate as double, owner).
template <class M>
ADspModule* make(int typeId, const std::string& name, unsigned sampleRate, CompoundModule* owner) {
  // Each instantiation is a plain function with the same signature, so its address can be
  // registered whatever the class.
  return new M(typeId, name, static_cast<double>(sampleRate), owner);
}

// BitCrusher takes a channel flag between name and rate, so make does not fit. The flag is a
// template parameter because a plain function pointer cannot carry a value with it.
template <bool Stereo>
ADspModule* makeBitCrusher(int typeId, const std::string& name, unsigned sampleRate,
                           CompoundModule* owner) {
  return new BitCrusher(typeId, name, Stereo, static_cast<double>(sampleRate), owner);
}

}  // namespace

// Ties each numeric type id to the function that builds its module. The ids follow no formula, so
// a new class needs an explicit line of its own and an id not already used.
void registerIoModules(DspModuleFactory& factory) {
  // The output bus goes to CompoundModule through a static setter and gets no type id here.
  CompoundModule::setOutputBusCreator(&createOutputBus);

  // Ids 0 and 174 build the same class; the module still receives the id it was asked for by.
  factory.registerCreator(0, &make<MultiChannelIn2Stereo>);
  factory.registerCreator(174, &make<MultiChannelIn2Stereo>);
  factory.registerCreator(175, &make<MultiChannelIn1Mono>);

  // Ids 1 and 166 share a class in the same way.
  factory.registerCreator(1, &make<MultiChannelOut2Stereo>);
  factory.registerCreator(166, &make<MultiChannelOut2Stereo>);
  factory.registerCreator(167, &make<MultiChannelOut4Stereo>);
  factory.registerCreator(168, &make<MultiChannelOut6Stereo>);
  factory.registerCreator(169, &make<MultiChannelOut8Stereo>);
  factory.registerCreator(170, &make<MultiChannelOut10Stereo>);
  factory.registerCreator(171, &make<MultiChannelOut12Stereo>);
  factory.registerCreator(172, &make<MultiChannelOut14Stereo>);
  factory.registerCreator(173, &make<MultiChannelOut16Stereo>);
  // The router ids jump from 173 to 177, as 174 and 175 belong to the inputs above.
  factory.registerCreator(177, &make<MultiChannelOut18Stereo>);
  factory.registerCreator(178, &make<MultiChannelOut20Stereo>);
  factory.registerCreator(179, &make<MultiChannelOut22Stereo>);
  factory.registerCreator(180, &make<MultiChannelOut24Stereo>);

  factory.registerCreator(2, &make<Volume>);
  factory.registerCreator(3, &make<VolumeSt>);
  factory.registerCreator(189, &make<Volume12St>);

  // 134 passes false for the stereo flag, 135 passes true.
  factory.registerCreator(134, &makeBitCrusher<false>);
  factory.registerCreator(135, &makeBitCrusher<true>);

  factory.registerCreator(4, &make<Mixer2>);
  factory.registerCreator(14, &make<Mixer3>);
  factory.registerCreator(15, &make<Mixer4>);
  // The Mixer5 classes lie outside the runs of their neighbours: 86 for Mixer5, 87 for Mixer5S, 88
  // for Mixer5V and 89 for Mixer5SV.
  factory.registerCreator(86, &make<Mixer5>);
  factory.registerCreator(16, &make<Mixer6>);
  factory.registerCreator(17, &make<Mixer8>);
  factory.registerCreator(71, &make<Mixer2V>);
  factory.registerCreator(72, &make<Mixer3V>);
  factory.registerCreator(73, &make<Mixer4V>);
  factory.registerCreator(88, &make<Mixer5V>);
  factory.registerCreator(74, &make<Mixer6V>);
  factory.registerCreator(75, &make<Mixer8V>);
  factory.registerCreator(41, &make<Mixer2S>);
  // Out of sequence as well: Mixer3S is 30, between 41 and 42.
  factory.registerCreator(30, &make<Mixer3S>);
  factory.registerCreator(42, &make<Mixer4S>);
  factory.registerCreator(87, &make<Mixer5S>);
  factory.registerCreator(43, &make<Mixer6S>);
  factory.registerCreator(44, &make<Mixer8S>);
  factory.registerCreator(76, &make<Mixer2SV>);
  factory.registerCreator(77, &make<Mixer3SV>);
  factory.registerCreator(78, &make<Mixer4SV>);
  factory.registerCreator(89, &make<Mixer5SV>);
  factory.registerCreator(79, &make<Mixer6SV>);
  factory.registerCreator(80, &make<Mixer8SV>);
  factory.registerCreator(188, &make<Mixer12SV>);
}
