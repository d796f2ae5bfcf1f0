/*
 * Turns the integer type ids of effect files into engine modules. A fixed table says which ids
 * exist and which name each one shows, while the factory keeps one creator function pointer per
 * id. registerCreator consults the table before it stores a pointer, and createModule needs both
 * the table row and the pointer. The first call of instance() registers the creators for the
 * compound and the two terminators; module families have to register theirs before createModule
 * can build their types.
 */
#include "engine/graph/DspModuleFactory.h"

#include "engine/graph/CompoundModule.h"
#include "engine/kernel/Terminator.h"

#include <new>
#include <type_traits>

namespace {

// The id is the key, not the class name: ModDelay stands under 5, 20 and 84. Ids missing between
// the rows, such as 12 and 162, are unassigned, and typeInfo returns null for them. A new row
// alone is not enough for an id outside 0 to 192, 10000 to 10008 and 20002, because the factory
// has no slot for its creator.
const std::vector<DspModuleFactory::TypeInfo> kTypeTable = {
    {0, "MultiChannelIn2Stereo", "Audio In"},
    {1, "MultiChannelOut2Stereo", "Audio Out"},
    {2, "Volume", "Vol Mono"},
    {3, "VolumeSt", "Vol Stereo"},
    {4, "Mixer2", "Mixer 2x"},
    {5, "ModDelay", "Delay"},
    {6, "CrossfaderM", "Crossfader"},
    {7, "LpModule", "Low Pass"},
    {8, "HpModule", "High Pass"},
    {9, "Crossover3Module", "3-way Crossover"},
    {10, "LimiterModule", "Limiter"},
    {11, "Panner", "Panner"},
    {13, "DitherModule", "Dither"},
    {14, "Mixer3", "Mixer 3x"},
    {15, "Mixer4", "Mixer 4x"},
    {16, "Mixer6", "Mixer 6x"},
    {17, "Mixer8", "Mixer 8x"},
    {18, "AllPass", "Allpass"},
    {19, "Comb", "Comb"},
    {20, "ModDelay", "Delay"},
    {21, "CrossfaderS", "Crossfader"},
    {22, "ModDelayS", "Delay"},
    {23, "BpModule", "Band Pass"},
    {24, "BsModule", "Notch"},
    {25, "Terminator", "Audio In"},
    {26, "Terminator", "Audio Out"},
    {27, "CompressorModule", "Compressor"},
    {28, "Saturate", "Saturation"},
    {29, "LpFir", "Linear Phase LP"},
    {30, "Mixer3S", "Mixer 3x"},
    {31, "StereoSplitter", "Converter"},
    {32, "MonoCombiner", "Converter"},
    {33, "LpModule", "Low Pass"},
    {34, "HpModule", "High Pass"},
    {35, "BpModule", "Band Pass"},
    {36, "BsModule", "Notch"},
    {37, "CompressorModule", "Compressor"},
    {38, "LpFir", "Linear Phase LP"},
    {39, "Crossover3Module", "3-way Crossover"},
    {40, "Saturate", "Saturation"},
    {41, "Mixer2S", "Mixer 2x"},
    {42, "Mixer4S", "Mixer 4x"},
    {43, "Mixer6S", "Mixer 6x"},
    {44, "Mixer8S", "Mixer 8x"},
    {45, "ModDelayS", "Delay"},
    {46, "LimiterModule", "Limiter"},
    {47, "StereoMono", "Converter"},
    {48, "MonoStereo", "Converter"},
    {49, "InvertPhase", "Phase Invert"},
    {50, "InvertPhase", "Phase Invert"},
    {51, "GateModule", "Expander"},
    {52, "GateModule", "Expander"},
    {53, "FirCrossover", "2-way Crossover"},
    {54, "FirCrossover", "2-way Crossover"},
    {55, "TempoDel", "Tempo Delay"},
    {56, "TempoDel", "Tempo Delay"},
    {57, "EqFilter", "High shelf"},
    {58, "EqFilter", "High shelf"},
    {59, "EqFilter", "Low shelf"},
    {60, "EqFilter", "Low shelf"},
    {61, "EqFilter", "Peak filter"},
    {62, "EqFilter", "Peak filter"},
    {63, "SamplePlayer", "Sample player"},
    {64, "SamplePlayer", "Sample player"},
    {65, "SampleAndHold", "Sample & Hold"},
    {66, "InterpolateModule", "Interpolate"},
    {67, "InterpolateModule", "Interpolate"},
    {68, "DecimateModule", "Decimate"},
    {69, "DecimateModule", "Decimate"},
    {70, "MathModule1", "1-Op Math"},
    {71, "Mixer2V", "Mixer 2x"},
    {72, "Mixer3V", "Mixer 3x"},
    {73, "Mixer4V", "Mixer 4x"},
    {74, "Mixer6V", "Mixer 6x"},
    {75, "Mixer8V", "Mixer 8x"},
    {76, "Mixer2SV", "Mixer 2x"},
    {77, "Mixer3SV", "Mixer 3x"},
    {78, "Mixer4SV", "Mixer 4x"},
    {79, "Mixer6SV", "Mixer 6x"},
    {80, "Mixer8SV", "Mixer 8x"},
    {81, "MathModule2", "2-Op Math"},
    {82, "HpFir", "Linear Phase HP"},
    {83, "HpFir", "Linear Phase HP"},
    {84, "ModDelay", "Delay"},
    {85, "ModDelayS", "Delay"},
    {86, "Mixer5", "Mixer 5x"},
    {87, "Mixer5S", "Mixer 5x"},
    {88, "Mixer5V", "Mixer 5x"},
    {89, "Mixer5SV", "Mixer 5x"},
    {90, "Switch2", "2-Way Switch"},
    {91, "Switch2", "2-Way Switch"},
    {92, "CompressorScModule", "S/C Compressor"},
    {93, "CompressorScModule", "S/C Compressor"},
    {94, "TempoControl", "Tempo Control"},
    {95, "FreqControl", "Freq Control"},
    {96, "NoteControl", "Note Control"},
    {97, "VuMeter", "Meter"},
    {98, "MSEncoder", "M-S Encoder"},
    {99, "MSDecoder", "M-S Decoder"},
    {100, "DcFilter", "DC filter"},
    {101, "DcFilter", "DC filter"},
    {102, "Switch1N", "Switch"},
    {103, "Switch1N", "Switch"},
    {104, "Switch1N", "Switch"},
    {105, "Switch1N", "Switch"},
    {106, "Switch1N", "Switch"},
    {107, "Switch1N", "Switch"},
    {108, "Switch1N", "Switch"},
    {109, "Switch1N", "Switch"},
    {110, "Switch1N", "Switch"},
    {111, "Switch1N", "Switch"},
    {112, "Switch1N", "Switch"},
    {113, "Switch1N", "Switch"},
    {114, "Switch1N", "Switch"},
    {115, "Switch1N", "Switch"},
    {116, "AllPass", "Allpass"},
    {117, "Comb", "Comb"},
    {118, "MultimodeModule", "Multimode Filt"},
    {119, "MultimodeModule", "Multimode Filt"},
    {120, "SwitchN1", "Switch"},
    {121, "SwitchN1", "Switch"},
    {122, "SwitchN1", "Switch"},
    {123, "SwitchN1", "Switch"},
    {124, "SwitchN1", "Switch"},
    {125, "SwitchN1", "Switch"},
    {126, "SwitchN1", "Switch"},
    {127, "SwitchN1", "Switch"},
    {128, "SwitchN1", "Switch"},
    {129, "SwitchN1", "Switch"},
    {130, "SwitchN1", "Switch"},
    {131, "SwitchN1", "Switch"},
    {132, "SwitchN1", "Switch"},
    {133, "SwitchN1", "Switch"},
    {134, "BitCrusher", "Bit Crusher"},
    {135, "BitCrusher", "Bit Crusher"},
    {136, "StepSeq", "8 Step Sequencer"},
    {137, "StepSeq", "16 Step Sequencer"},
    {138, "StepSeq", "32 Step Sequencer"},
    {139, "PannerS", "Panner"},
    {140, "AllPassBank", "Allpass Bank"},
    {141, "AllPassBank", "Allpass Bank"},
    {142, "CombBank", "Comb Bank"},
    {143, "CombBank", "Comb Bank"},
    {144, "Chaos", "Chaos"},
    {145, "Rectify", "Rectify"},
    {146, "Rectify", "Rectify"},
    {147, "Sidechain", "Sidechain"},
    {148, "Sidechain", "Sidechain"},
    {151, "MidiController", "MIDI Controller"},
    {152, "MidiNote", "MIDI Notes"},
    {155, "Comparator", "Comparator"},
    {156, "GateScModule", "S/C Expander"},
    {157, "GateScModule", "S/C Expander"},
    {158, "FFTModule", "FFT module"},
    {159, "FFTModule", "FFT module"},
    {160, "OscilloscopeModule", "Scope module"},
    {161, "OscilloscopeModule", "Scope module"},
    {163, "MidiFilePlayer", "Classic Midi"},
    {164, "SamplerRx3", "RX3 Sampler"},
    {165, "SamplerSa", "REX Sampler"},
    {166, "MultiChannelOut2Stereo", "Audio Out"},
    {167, "MultiChannelOut4Stereo", "Audio Out"},
    {168, "MultiChannelOut6Stereo", "Audio Out"},
    {169, "MultiChannelOut8Stereo", "Audio Out"},
    {170, "MultiChannelOut10Stereo", "Audio Out"},
    {171, "MultiChannelOut12Stereo", "Audio Out"},
    {172, "MultiChannelOut14Stereo", "Audio Out"},
    {173, "MultiChannelOut16Stereo", "Audio Out"},
    {174, "MultiChannelIn2Stereo", "Audio In"},
    {175, "MultiChannelIn1Mono", "Audio In"},
    {176, "MidiFilePlayer", "SA Midi "},
    {177, "MultiChannelOut18Stereo", "Audio Out"},
    {178, "MultiChannelOut20Stereo", "Audio Out"},
    {179, "MultiChannelOut22Stereo", "Audio Out"},
    {180, "MultiChannelOut24Stereo", "Audio Out"},
    {181, "Rx3ClassicControl", "RX3 Control"},
    {182, "SamplerPa", "PA Sampler"},
    {183, "MidiFilePlayer", "PA Midi "},
    {184, "Recorder", "Recorder"},
    {185, "Transport", "Transport"},
    {186, "Solo", "Solo"},
    {187, "Solo", "Solo"},
    {188, "Mixer12SV", "Mixer 12x"},
    {189, "Volume12St", "Vol 12 Stereo"},
    {190, "LCDHostInfo", "Host Info"},
    {191, "Rx3Global", "RX3 Globals"},
    {192, "Rx3UserSamples", "RX3 User Samples"},
    {10000, "DspModulator", "Oscillator"},
    {10001, "EnvFollower", "Envelope Follower"},
    {10002, "UserControl", "Control"},
    {10003, "TempoModulator", "Oscillator"},
    {10004, "UserControlFloat", "Real Number"},
    {10005, "UserControlInt", "Integer Number"},
    {10006, "UserControlDb", "Decibel Number"},
    {10007, "DspModulator2", "Oscillator"},
    {10008, "NoiseGenerator", "Noise Generator"},
    {20002, "CompoundModule", "Compound module"},
};

// A Creator has no parameter for the direction, so it is fixed as a template argument. That gives
// two plain functions with the required signature, one passing true to the Terminator and one
// passing false.
template <bool Input>
ADspModule* makeTerminator(int typeId, const std::string& name, unsigned sampleRate,
                           CompoundModule* owner) {
  return new Terminator(typeId, name, static_cast<double>(sampleRate), Input, owner);
}

}  // namespace

DspModuleFactory& DspModuleFactory::instance() {
  // Fails the build if a member with a destructor of its own, such as a std::vector or
  // std::string, is added to the factory.
  static_assert(std::is_trivially_destructible_v<DspModuleFactory>, "nothing to end at an unload");
  static DspModuleFactory factory;
  // The initialiser of a function-local static runs once, even when several threads make the first
  // call together. The lambda uses factory directly; calling instance() here would re-enter the
  // initialisation that is still running.
  static const bool ownRegistered = [] {
    // The engine's own modules; the module families register the rest.
    factory.registerCreator(CompoundModule::kTypeId, &CompoundModule::create);
    // These go through registerCreator like any other, so an id without a table row would be
    // dropped without a sign.
    factory.registerCreator(Terminator::kInputTypeId, &makeTerminator<true>);
    factory.registerCreator(Terminator::kOutputTypeId, &makeTerminator<false>);
    return true;
  }();
  (void)ownRegistered;
  return factory;
}

const std::vector<DspModuleFactory::TypeInfo>& DspModuleFactory::typeTable() { return kTypeTable; }

// Scans the table from the start and returns a pointer into it. The table is constant, so the
// pointer stays good and callers must not free it.
const DspModuleFactory::TypeInfo* DspModuleFactory::typeInfo(int typeId) {
  for (const TypeInfo& info : kTypeTable) {
    if (info.typeId == typeId) return &info;
  }
  return nullptr;
}

// Maps the three id ranges to their storage: 7 reads table_[7], 10003 reads high_[3], and 20002
// reads the single compound slot. The bounds must agree with the array sizes, 193 and 9, and with
// the same tests in registerCreator. An unassigned id inside a range, such as 12, reads a slot
// that stays null.
DspModuleFactory::Creator DspModuleFactory::creatorFor(int typeId) const {
  if (typeId >= 0 && typeId <= 192) return table_[typeId];
  if (typeId >= 10000 && typeId <= 10008) return high_[typeId - 10000];
  if (typeId == 20002) return compound_;
  return nullptr;
}

// A later registration for the same id replaces the earlier one, and a null creator empties the
// slot. An id past 192 needs a table row, a larger array and wider bounds both here and in
// creatorFor; with only the row added, the call falls through all three branches and stores
// nothing.
void DspModuleFactory::registerCreator(int typeId, Creator creator) {
  if (!typeInfo(typeId)) return;  // only the ids of the table can be built
  if (typeId >= 0 && typeId <= 192) {
    table_[typeId] = creator;
  } else if (typeId >= 10000 && typeId <= 10008) {
    high_[typeId - 10000] = creator;
  } else if (typeId == 20002) {
    compound_ = creator;
  }
}

// False both for an unassigned id and for an assigned one whose creator is not registered yet.
bool DspModuleFactory::hasCreator(int typeId) const { return creatorFor(typeId) != nullptr; }

ADspModule* DspModuleFactory::createModule(CompoundModule* owner, int typeId, unsigned sampleRate) const {
  const TypeInfo* info = typeInfo(typeId);
  Creator create = creatorFor(typeId);
  // A table row alone does not make an id buildable, since its creator may still be unregistered.
  if (!info || !create) return nullptr;
  try {
    // The display name becomes a temporary string that ends with this call, so a creator must copy
    // it to keep it. The id is passed along so that one creator can serve several ids, as with 7
    // and 33, which both name LpModule.
    return create(typeId, info->displayName, sampleRate, owner);
  } catch (const std::bad_alloc&) {
    // Running out of memory looks the same to the caller as an unknown id; hasCreator tells the
    // two apart. Other exceptions from a creator pass through.
    return nullptr;
  }
}
