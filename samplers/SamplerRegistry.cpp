/*
 * Connects the sampler modules to the module factory, so that a type id is enough to build one,
 * and gives the sample player its way to read a file. One template makes the creators, and the ids
 * come from the module classes themselves. The file reader turns a disk file into two float
 * channels and returns false when it cannot be used.
 */
#include "samplers/SamplerRegistry.h"

#include "engine/graph/CompoundModule.h"
#include "engine/graph/DspModuleFactory.h"
#include "modules/SamplePlayer.h"
#include "samplers/AudioFileHandle.h"
#include "samplers/DecodedSound.h"
#include "samplers/MidiFilePlayer.h"
#include "samplers/PhraseSampler.h"
#include "samplers/Rx3ClassicControl.h"
#include "samplers/Rx3UserSamples.h"
#include "samplers/SamplerRx3.h"

namespace {

template <class M>
ADspModule* create(int typeId, const std::string& name, unsigned rate, CompoundModule* owner) {
  return new M(typeId, name, rate, owner);
}

// The sample player's file reader: a disk file, read whole, reads stopping at its end.
bool readUserSample(const std::string& path, SamplePlayer::Sample& out) {
  AudioFileHandle handle;
  handle.setLoop(false);
  if (!handle.open(path, true) || !handle.checkFormat()) return false;
  constexpr int kChunk = 1024;
  float left[kChunk];
  float right[kChunk];
  for (;;) {
    const int got = handle.readFrames(left, right, kChunk);
    if (got <= 0) break;
    // A read may be shorter than the chunk, so only the frames it returned are appended: 2500
    // frames could come as 1024, 1024 and 452.
    out.left.insert(out.left.end(), left, left + got);
    out.right.insert(out.right.end(), right, right + got);
  }
  handle.close();
  // Float frames of NaN or an infinity are refused, as the samplers refuse them.
  if (!sample_limits::allFinite(out.left.data(), out.left.size()) ||
      !sample_limits::allFinite(out.right.data(), out.right.size())) {
    // Empties both channels, so that a refused file leaves no frames with the caller.
    out = {};
    return false;
  }
  return true;
}

}  // namespace

void registerSamplerModules() {
  SamplePlayer::setFileReader(&readUserSample);
  DspModuleFactory& factory = DspModuleFactory::instance();
  factory.registerCreator(SamplerRx3::kTypeId, &create<SamplerRx3>);
  factory.registerCreator(Rx3UserSamples::kTypeId, &create<Rx3UserSamples>);
  factory.registerCreator(SamplerSa::kTypeId, &create<SamplerSa>);
  factory.registerCreator(SamplerPa::kTypeId, &create<SamplerPa>);
  for (int id : {MidiFilePlayer::kClassicTypeId, MidiFilePlayer::kSaTypeId, MidiFilePlayer::kPaTypeId})
    factory.registerCreator(id, &create<MidiFilePlayer>);
  factory.registerCreator(Rx3ClassicControl::kTypeId, &create<Rx3ClassicControl>);
}
