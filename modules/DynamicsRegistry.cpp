// Factory creators of the filter, equaliser, crossover, dither and dynamics modules.
#include "engine/graph/CompoundModule.h"
#include "engine/graph/DspModuleFactory.h"
#include "modules/CompressorModules.h"
#include "modules/Crossover3.h"
#include "modules/Dither.h"
#include "modules/Equalisers.h"
#include "modules/Filters.h"
#include "modules/Limiter.h"
#include "modules/ModuleRegistry.h"
#include "modules/Saturation.h"

namespace {

using Creator = DspModuleFactory::Creator;

// The exact unsigned conversions of the sample rate that the constructors take.
float asFloat(unsigned rate) { return static_cast<float>(rate); }
// A double holds every 32-bit rate exactly; a float holds every whole number only up to 2^24 =
// 16777216, far above audio rates such as 192000.
double asDouble(unsigned rate) { return static_cast<double>(rate); }

// For classes whose constructor takes the rate as a float. With the class and the channel layout
// fixed as template arguments, what remains is a plain function of four parameters, which can
// stand in the table as a creator.
template <class M, bool Stereo>
ADspModule* floatFilter(int id, const std::string& name, unsigned rate, CompoundModule* owner) {
  return new M(id, name, asFloat(rate), Stereo, owner);
}

// One class serves all three kinds of band, so the kind is fixed as a template argument too; the
// constructor takes it after the stereo flag.
template <int Kind, bool Stereo>
ADspModule* equaliser(int id, const std::string& name, unsigned rate, CompoundModule* owner) {
  return new EqFilter(id, name, asFloat(rate), Stereo, Kind, owner);
}

// For constructors that take the rate as the unsigned it arrives as, so nothing is converted.
template <class M, bool Stereo>
ADspModule* dynamicsModule(int id, const std::string& name, unsigned rate,
                           CompoundModule* owner) {
  return new M(id, name, rate, Stereo, owner);
}

// For constructors that take the rate as a double; a class belongs to the template that matches
// its rate type.
template <class M, bool Stereo>
ADspModule* doubleRate(int id, const std::string& name, unsigned rate, CompoundModule* owner) {
  return new M(id, name, asDouble(rate), Stereo, owner);
}

// Not a template, because DitherModule takes no stereo flag: there is one layout and one type id.
ADspModule* dither(int id, const std::string& name, unsigned rate, CompoundModule* owner) {
  return new DitherModule(id, name, asFloat(rate), owner);
}

struct Entry {
  int typeId;
  Creator creator;
};

// Each type id stands here once. The layout cannot be told from the order of the ids: 28 is mono
// and 40 stereo, but 10 is the stereo limiter and 46 the mono one.
const Entry kEntries[] = {
    {7, floatFilter<LpModule, false>},
    {33, floatFilter<LpModule, true>},
    {8, floatFilter<HpModule, false>},
    {34, floatFilter<HpModule, true>},
    {23, floatFilter<BpModule, false>},
    {35, floatFilter<BpModule, true>},
    {24, floatFilter<BsModule, false>},
    {36, floatFilter<BsModule, true>},
    {118, floatFilter<MultimodeModule, false>},
    {119, floatFilter<MultimodeModule, true>},
    {100, floatFilter<DcFilter, false>},
    {101, floatFilter<DcFilter, true>},
    {9, floatFilter<Crossover3Module, false>},
    {39, floatFilter<Crossover3Module, true>},
    {57, equaliser<EqFilter::HighShelf, false>},
    {58, equaliser<EqFilter::HighShelf, true>},
    {59, equaliser<EqFilter::LowShelf, false>},
    {60, equaliser<EqFilter::LowShelf, true>},
    {61, equaliser<EqFilter::Peak, false>},
    {62, equaliser<EqFilter::Peak, true>},
    {13, dither},
    {27, dynamicsModule<CompressorModule, false>},
    {37, dynamicsModule<CompressorModule, true>},
    {92, dynamicsModule<CompressorScModule, false>},
    {93, dynamicsModule<CompressorScModule, true>},
    {51, dynamicsModule<GateModule, false>},
    {52, dynamicsModule<GateModule, true>},
    {156, dynamicsModule<GateScModule, false>},
    {157, dynamicsModule<GateScModule, true>},
    {10, doubleRate<LimiterModule, true>},
    {46, doubleRate<LimiterModule, false>},
    {28, doubleRate<Saturate, false>},
    {40, doubleRate<Saturate, true>},
};

}  // namespace

// The table has no effect until this runs, so it must come before the factory is asked for one of
// these ids.
void registerDynamicsModules(DspModuleFactory& factory) {
  for (const Entry& entry : kEntries) factory.registerCreator(entry.typeId, entry.creator);
}
