/*
 * Splits a mono or stereo signal into three bands with two filters in series: the first takes out
 * the low band, and the second divides what remains into high and middle. The constructor builds
 * the pins of one kind and binds the input to the matching process method. Slow ticks retune the
 * filters, while their histories run on from block to block. Each block is rendered whole into
 * band_ before the first output is sent.
 */
#include "modules/Crossover3.h"

#include "engine/graph/CompoundModule.h"
#include "engine/kernel/ParamKinds.h"
#include "engine/kernel/Pins.h"
#include "modules/DynamicsCommon.h"

#include <utility>

namespace {

// The order matches the first index of band_, so one loop index serves names, pins and buffers.
const char* const kOutputs[] = {"Out L", "Out M", "Out H"};

// Gives -1 when no result is an answer. Answers of 40 and 12 beside a result that is none give 12.
int32_t smallestAnswer(const int32_t (&results)[3]) {
  int32_t best = -1;
  for (int32_t r : results)
    if (dynamics::isAnswer(r) && (best == -1 || r < best)) best = r;
  return best;
}

}  // namespace

Crossover3Module::Crossover3Module(int typeId, std::string name, float sampleRate, bool stereo,
                                   ModuleOwner owner)
    : ADspModule(typeId, std::move(name), static_cast<unsigned>(sampleRate), owner, true),
      stereo_(stereo),
      low_(Filt::Butterworth, Filt::LowPass, 1, 44100.0f),
      high_(Filt::Butterworth, Filt::HighPass, 1, 44100.0f) {
  setHelpText("Crossover3Module");
  if (stereo_) {
    addInputPinS(new InputPinS(this, "In", StereoBinding::of<&Crossover3Module::processStereo>(this),
                               false));
    for (int b = 0; b < 3; ++b) {
      outS_[b] = new OutputPinS(this, kOutputs[b], false);
      addOutputPinS(outS_[b]);
    }
  } else {
    addInputPinM(
        new InputPinM(this, "In", MonoBinding::of<&Crossover3Module::processMono>(this), false));
    for (int b = 0; b < 3; ++b) {
      outM_[b] = new OutputPinM(this, kOutputs[b], false);
      addOutputPinM(outM_[b]);
    }
  }
  f1_ = new FreqParam(this, "F1", 20.0f, 20000.0f, 500.0f, false, true);
  addParam(f1_);
  f1_->setHelpText("Crossover3ModuleA");
  f2_ = new FreqParam(this, "F2", 20.0f, 20000.0f, 2000.0f, false, true);
  addParam(f2_);
  f2_->setHelpText("Crossover3ModuleB");

  // The filters are built with a fixed 44100 rate; this call gives them the module's own. It reads
  // "F1" and "F2", so both parameters must exist by now.
  reset();
  registerSlowTick();
}

void Crossover3Module::tick(int) {
  low_.setFrequency(f1_->valueAt(0));
  high_.setFrequency(f2_->valueAt(0));
}

void Crossover3Module::reset() {
  tick(0);
  const float rate = static_cast<float>(getSampleRate());
  low_.setSampleRate(rate);
  high_.setSampleRate(rate);
  low_.reset();
  high_.reset();
}

// Only the histories go; tuning and sample rate stay as they are.
void Crossover3Module::silenced() {
  low_.reset();
  high_.reset();
}

int32_t Crossover3Module::processMono(const float* buffer, int frames, int32_t tag,
                                      bool silent) noexcept {
  // Tested before the frame count, so a silent call with 0 frames is passed on as silence and not
  // as a query. The filters don't run, and their histories wait for the next sounding block.
  if (silent) {
    for (OutputPinM* out : outM_) out->send(nullptr, frames, 0, true);
    return 0;
  }
  // A call without frames asks all three outputs and returns the smallest answer.
  if (frames <= 0) {
    int32_t results[3];
    for (int b = 0; b < 3; ++b) results[b] = outM_[b]->send(nullptr, 0, tag, false);
    return smallestAnswer(results);
  }
  const int n = dynamics::blockFrames(frames);
  float* low = band_[0][0];
  float* mid = band_[1][0];
  float* high = band_[2][0];
  for (int i = 0; i < n; ++i) {
    float x = buffer[i];
    float rest;
    // The split works in place: x returns as the low part and rest receives the remainder. If 1.0
    // splits into 0.3 and 0.7, and the second split finds 0.5 high, the middle gets 0.2.
    low_.splitSample(x, rest);
    low[i] = x;
    float m;
    high_.splitSample(rest, m);
    high[i] = rest;
    mid[i] = m;
  }
  for (int b = 0; b < 3; ++b) outM_[b]->send(band_[b][0], n, tag, false);
  return 0;
}

int32_t Crossover3Module::processStereo(const float* left, const float* right, int frames,
                                        int32_t tag, bool silent) noexcept {
  if (silent) {
    for (OutputPinS* out : outS_) out->send(nullptr, nullptr, frames, 0, true);
    return 0;
  }
  if (frames <= 0) {
    int32_t results[3];
    for (int b = 0; b < 3; ++b) results[b] = outS_[b]->send(nullptr, nullptr, 0, tag, false);
    return smallestAnswer(results);
  }
  const int n = dynamics::blockFrames(frames);
  for (int i = 0; i < n; ++i) {
    float l = left[i];
    float r = right[i];
    float restL, restR;
    // Same cascade as in processMono, with both channels going through each filter in one call;
    // the second index of band_ is the channel.
    low_.splitSampleStereo(l, restL, r, restR);
    band_[0][0][i] = l;
    band_[0][1][i] = r;
    float midL, midR;
    high_.splitSampleStereo(restL, midL, restR, midR);
    band_[2][0][i] = restL;
    band_[2][1][i] = restR;
    band_[1][0][i] = midL;
    band_[1][1][i] = midR;
  }
  for (int b = 0; b < 3; ++b) outS_[b]->send(band_[b][0], band_[b][1], n, tag, false);
  return 0;
}
