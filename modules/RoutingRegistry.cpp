// Factory creators of the routing, panning, crossfade, envelope, comb/allpass and delay
// modules.
#include "engine/graph/CompoundModule.h"
#include "engine/graph/DspModuleFactory.h"
#include "modules/CombAllpass.h"
#include "modules/Converters.h"
#include "modules/Crossfaders.h"
#include "modules/Delays.h"
#include "modules/EnvFollower.h"
#include "modules/ModuleRegistry.h"
#include "modules/Panners.h"

#include <string>

namespace {

using Creator = DspModuleFactory::Creator;

// Classes built from (type id, name, rate as double, owner).
template <class T>
ADspModule* plain(int typeId, const std::string& name, unsigned rate, CompoundModule* owner) {
  return new T(typeId, name, static_cast<double>(rate), owner);
}

// Classes built from (type id, name, rate as double, Flag, owner).
template <class T, int Flag>
ADspModule* flagBeforeOwner(int typeId, const std::string& name, unsigned rate,
                            CompoundModule* owner) {
  return new T(typeId, name, static_cast<double>(rate), Flag, owner);
}

// Classes built from (type id, name, rate as double, owner, stereo).
template <class T, bool Stereo>
ADspModule* stereoAfterOwner(int typeId, const std::string& name, unsigned rate,
                             CompoundModule* owner) {
  return new T(typeId, name, static_cast<double>(rate), owner, Stereo);
}

// The banks: (type id, name, rate as double, owner, stereo, 4 stages).
template <class T, bool Stereo>
ADspModule* bank(int typeId, const std::string& name, unsigned rate, CompoundModule* owner) {
  return new T(typeId, name, static_cast<double>(rate), owner, Stereo, 4);
}

struct Entry {
  int typeId;
  Creator create;
};

const Entry kEntries[] = {
    {47, &plain<StereoMono>},
    {48, &plain<MonoStereo>},
    {31, &plain<StereoSplitter>},
    {32, &plain<MonoCombiner>},
    {98, &plain<MSEncoder>},
    {99, &plain<MSDecoder>},
    {49, &flagBeforeOwner<InvertPhase, 0>},
    {50, &flagBeforeOwner<InvertPhase, 1>},
    {11, &plain<Panner>},
    {139, &plain<PannerS>},
    {6, &plain<CrossfaderM>},
    {21, &plain<CrossfaderS>},
    {10001, &plain<EnvFollower>},
    {18, &stereoAfterOwner<AllPass, false>},
    {116, &stereoAfterOwner<AllPass, true>},
    {140, &bank<AllPassBank, false>},
    {141, &bank<AllPassBank, true>},
    {19, &stereoAfterOwner<Comb, false>},
    {117, &stereoAfterOwner<Comb, true>},
    {142, &bank<CombBank, false>},
    {143, &bank<CombBank, true>},
    {55, &flagBeforeOwner<TempoDel, 0>},
    {56, &flagBeforeOwner<TempoDel, 1>},
    {5, &flagBeforeOwner<ModDelay, 0>},
    {20, &flagBeforeOwner<ModDelay, 0>},
    {84, &flagBeforeOwner<ModDelay, 1>},
    {22, &flagBeforeOwner<ModDelayS, 0>},
    {45, &flagBeforeOwner<ModDelayS, 0>},
    {85, &flagBeforeOwner<ModDelayS, 1>},
};

}  // namespace

void registerRoutingModules(DspModuleFactory& factory) {
  for (const Entry& entry : kEntries) factory.registerCreator(entry.typeId, entry.create);
}
