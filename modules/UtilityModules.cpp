// Factory registration of the switches, math, tempo/frequency/note controls, scope and
// FFT, transport, recorder, step sequencer, solo, chaos, comparator and rectifier, rate
// conversion, MIDI controller and note modules and the side-chain module.
#include "engine/graph/CompoundModule.h"
#include "engine/graph/DspModuleFactory.h"
#include "modules/Analysis.h"
#include "modules/Chaos.h"
#include "modules/Comparator.h"
#include "modules/MathModules.h"
#include "modules/MidiModules.h"
#include "modules/ModuleRegistry.h"
#include "modules/MusicalControls.h"
#include "modules/RateConversion.h"
#include "modules/Recorder.h"
#include "modules/SamplePlayer.h"
#include "modules/Sidechain.h"
#include "modules/Solo.h"
#include "modules/StepSeq.h"
#include "modules/Switches.h"
#include "modules/Transport.h"

namespace {

using Creator = DspModuleFactory::Creator;

// Creators receive the sample rate as an unsigned number, while the module constructors called
// below take it as double or float; these two helpers keep that conversion explicit.
double rateD(unsigned rate) { return static_cast<double>(rate); }
float rateF(unsigned rate) { return static_cast<float>(rate); }

// (type id, name, double rate, owner)
template <class M>
ADspModule* plain(int id, const std::string& name, unsigned rate, CompoundModule* owner) {
  return new M(id, name, rateD(rate), owner);
}

// (type id, name, float rate, owner)
template <class M>
ADspModule* plainF(int id, const std::string& name, unsigned rate, CompoundModule* owner) {
  return new M(id, name, rateF(rate), owner);
}

// (type id, name, double rate, stereo, owner)
template <class M, bool Stereo>
ADspModule* flagged(int id, const std::string& name, unsigned rate, CompoundModule* owner) {
  return new M(id, name, rateD(rate), Stereo, owner);
}

// (type id, name, float rate, stereo, owner)
template <class M, bool Stereo>
ADspModule* flaggedF(int id, const std::string& name, unsigned rate, CompoundModule* owner) {
  return new M(id, name, rateF(rate), Stereo, owner);
}

// N-way switches: (type id, name, double rate, stereo, owner, ways = id - base).
template <class M, bool Stereo, int Base>
ADspModule* nWay(int id, const std::string& name, unsigned rate, CompoundModule* owner) {
  // The number of ways is never passed in: it follows from the id. With Base 100, id 102 gives 2
  // ways and id 108 gives 8, so an id registered with the wrong base builds a switch of the wrong
  // size.
  return new M(id, name, rateD(rate), Stereo, owner, id - Base);
}

// StepSeq wants the step count after the owner, an argument order none of the general templates
// above offers.
template <int Steps>
ADspModule* stepSeq(int id, const std::string& name, unsigned rate, CompoundModule* owner) {
  return new StepSeq(id, name, rateD(rate), owner, Steps);
}

// Solo takes its stereo flag after the owner, where flagged passes it before, hence a creator of
// its own.
template <bool Stereo>
ADspModule* solo(int id, const std::string& name, unsigned rate, CompoundModule* owner) {
  return new Solo(id, name, rateD(rate), owner, Stereo);
}

template <bool Stereo>
ADspModule* scope(int id, const std::string& name, unsigned rate, CompoundModule* owner) {
  return new OscilloscopeModule(id, name, rateD(rate), Stereo, owner, 0.005f, 200);
}

}  // namespace

// Binds type ids to creators. Stereo flag, base and step count are template arguments, so they are
// fixed in the function whose address is registered; only id, name, rate and owner arrive at
// creation. Where a module has a mono and a stereo variant, the lower ids are the mono ones.
void registerUtilityModules(DspModuleFactory& factory) {
  factory.registerCreator(90, &flagged<Switch2, false>);
  factory.registerCreator(91, &flagged<Switch2, true>);
  // Ids 102 to 108 minus 100 and ids 109 to 115 minus 107 both give 2 to 8 ways. Moving a range
  // means moving its base by the same amount.
  for (int id = 102; id <= 108; ++id) factory.registerCreator(id, &nWay<Switch1N, false, 100>);
  for (int id = 109; id <= 115; ++id) factory.registerCreator(id, &nWay<Switch1N, true, 107>);
  // The same scheme with bases 118 and 125: ids 120 and 127 give 2 ways, ids 126 and 133 give 8.
  for (int id = 120; id <= 126; ++id) factory.registerCreator(id, &nWay<SwitchN1, false, 118>);
  for (int id = 127; id <= 133; ++id) factory.registerCreator(id, &nWay<SwitchN1, true, 125>);

  factory.registerCreator(70, &plainF<MathModule1>);
  factory.registerCreator(81, &plainF<MathModule2>);
  factory.registerCreator(94, &plain<TempoControl>);
  factory.registerCreator(95, &plain<FreqControl>);
  factory.registerCreator(96, &plain<NoteControl>);

  factory.registerCreator(158, &flagged<FFTModule, false>);
  factory.registerCreator(159, &flagged<FFTModule, true>);
  factory.registerCreator(160, &scope<false>);
  factory.registerCreator(161, &scope<true>);

  factory.registerCreator(184, &plain<Recorder>);
  factory.registerCreator(63, &flagged<SamplePlayer, false>);
  factory.registerCreator(64, &flagged<SamplePlayer, true>);
  factory.registerCreator(185, &plain<Transport>);
  // Here the length is not computed from the id: 136, 137 and 138 stand for 8, 16 and 32 steps.
  factory.registerCreator(136, &stepSeq<8>);
  factory.registerCreator(137, &stepSeq<16>);
  factory.registerCreator(138, &stepSeq<32>);
  factory.registerCreator(186, &solo<false>);
  factory.registerCreator(187, &solo<true>);
  factory.registerCreator(144, &plain<Chaos>);

  factory.registerCreator(155, &plain<Comparator>);
  factory.registerCreator(145, &flagged<Rectify, false>);
  factory.registerCreator(146, &flagged<Rectify, true>);
  factory.registerCreator(66, &flaggedF<InterpolateModule, false>);
  factory.registerCreator(67, &flaggedF<InterpolateModule, true>);
  factory.registerCreator(68, &flaggedF<DecimateModule, false>);
  factory.registerCreator(69, &flaggedF<DecimateModule, true>);

  factory.registerCreator(151, &plain<MidiController>);
  factory.registerCreator(152, &plain<MidiNote>);
  factory.registerCreator(147, &flagged<Sidechain, false>);
  factory.registerCreator(148, &flagged<Sidechain, true>);
}
