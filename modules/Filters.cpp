/*
 * Audio modules that wrap a Filt between an input and an output pin, in mono or stereo.
 * FilterModule turns its parameters into a filter design in tick, then filters each incoming block
 * in its own buffers and sends it on; the modules derived from it differ only in the layout they
 * pass. Two stereo FilterModules in a row are computed together by the first one, which leaves the
 * second's output in the second's buffers and flags it. DcFilter has the same block handling
 * around a fixed high-pass without parameters. A call with no frames carries no audio: each module
 * adds its pole count to the tag and passes it on.
 */
#include "modules/Filters.h"

#include "engine/graph/CompoundModule.h"
#include "engine/kernel/ParamKinds.h"
#include "engine/kernel/Pins.h"
#include "modules/BlockKernels.h"
#include "modules/DynamicsCommon.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace {

// tick uses the index plus one as the filter's order, so the entries must stay in ascending order.
const char* const kOrders[] = {"1-pole", "2-pole"};
// The selected index is passed to Filt as the response itself, so the order here has to match
// Filt's constants.
const char* const kResponses[] = {"LP", "HP", "BP", "BS"};

// Relies on the band responses being numbered after low-pass and high-pass.
bool isBandResponse(int response) { return response >= Filt::BandPass; }

// Copies a block of at most 128 frames into a filter's buffer.
inline void copyFilterFrames(float* to, const float* from, int n) noexcept { block_kernels::copyFrames(to, from, n); }

}  // namespace

// ---- FilterModule

FilterModule::FilterModule(int typeId, std::string name, float sampleRate, bool stereo,
                           ModuleOwner owner, const Layout& layout)
    : ADspModule(typeId, std::move(name), static_cast<unsigned>(sampleRate), owner, true),
      layout_(layout),
      stereo_(stereo),
      filt_(Filt::Chebyshev, layout.response < 0 ? Filt::LowPass : layout.response, 2,
            static_cast<float>(getSampleRate())) {
  // Only the output pin of the chosen kind is created, and only the process method that uses that
  // pin is bound to the input.
  if (stereo_) {
    addInputPinS(new InputPinS(this, "In", StereoBinding::of<&FilterModule::processStereo>(this),
                               false));
    outS_ = new OutputPinS(this, "Out", false);
    addOutputPinS(outS_);
  } else {
    addInputPinM(new InputPinM(this, "In", MonoBinding::of<&FilterModule::processMono>(this),
                               false));
    outM_ = new OutputPinM(this, "Out", false);
    addOutputPinM(outM_);
  }

  // A layout without a filter id has a fixed response, and filter_ is not created; width_ below
  // follows the same rule. Later uses test the pointer or the layout first.
  if (layout_.filterId) {
    filter_ = new EnumParam(this, "Filter", kResponses, 4, false);
    addParam(filter_);
  }
  freq_ = new FreqParam(this, "Freq", 20.0f, 20000.0f, 1000.0f, false, true);
  addParam(freq_);
  if (layout_.widthId) {
    width_ = new ADspParam(this, "Width", 20.0f, 10000.0f, 1000.0f, false, true);
    addParam(width_);
  }
  q_ = new ADspParam(this, "Q", 0.01f, 100.0f, 0.5f, false, true);
  addParam(q_);
  type_ = new EnumParam(this, "Type", kOrders, 2, false);
  addParam(type_);
  type_->setSelectedIndex(1);

  // Designs the filter from the parameters' initial values. It has to come after all of them are
  // created and the order is selected, since tick reads them.
  tick(0);
  registerSlowTick();
  setQuietTicks();

  setHelpText(layout_.helpText);
  if (filter_) filter_->setHelpText(layout_.filterId);
  freq_->setHelpText(layout_.freqId);
  if (width_) width_->setHelpText(layout_.widthId);
  q_->setHelpText(layout_.qId);
  type_->setHelpText(layout_.typeId);
}

// A layout response of 0 or more is fixed; a negative one hands the choice to the Filter
// parameter, which must then exist.
int FilterModule::currentResponse() const {
  if (layout_.response >= 0) return layout_.response;
  return std::clamp(filter_->getSelectedIndex(), 0, 3);
}

// Brings the filter in line with the parameters. A change of order or response rebuilds it, while
// the corners and the ripple are set on each call, after any rebuild, so that they apply to the
// new design.
void FilterModule::tick(int) {
  const int orderIndex = std::clamp(type_->getSelectedIndex(), 0, 1);
  const int response = currentResponse();
  if (orderIndex != orderIndex_ || response != response_) {
    orderIndex_ = orderIndex;
    response_ = response;
    const int order = orderIndex + 1;
    filt_.rebuild(Filt::Chebyshev, response, order, static_cast<float>(getSampleRate()));
    // A band response doubles the poles: "2-pole" with BP or BS counts 4, with LP or HP 2. The
    // process methods add this count to the tag of a call without frames.
    runnerPoles_ = isBandResponse(response) ? 2 * order : order;
  }

  const float freq = freq_->valueAt(0);
  const float width = width_ ? width_->valueAt(0) : 0.0f;
  switch (layout_.corners) {
    case Corners::Single: filt_.setFrequency(freq); break;
    case Corners::CentredBand: filt_.setBand(freq - width * 0.5f, freq + width); break;
    // Freq is the lower corner here: Freq 1000 with Width 500 gives the corners 1000 and 1500.
    case Corners::UpperBand: filt_.setBand(freq, freq + width); break;
  }

  // Q goes in with its sign turned, so the default 0.5 arrives as a ripple of -0.5.
  filt_.setRipple(-q_->valueAt(0));
}

// Besides clearing the filter, takes over the module's current sample rate, which silenced leaves
// alone.
void FilterModule::reset() {
  filt_.reset();
  filt_.setSampleRate(static_cast<float>(getSampleRate()));
}

void FilterModule::silenced() { filt_.reset(); }

int32_t FilterModule::processMono(const float* buffer, int frames, int32_t tag,
                                  bool silent) noexcept {
  if (silent) return outM_->send(nullptr, dynamics::kBlockFrames, 0, true);
  // tick runs first so that runnerPoles_ matches the current order and response before it is added
  // to the tag.
  if (frames <= 0) {
    tick(0);
    return outM_->send(nullptr, 0, tag + runnerPoles_, false);
  }
  const int n = dynamics::blockFrames(frames);
  // The input is const and the filter works in place, so it runs on a copy.
  copyFilterFrames(left_, buffer, n);
  filt_.process(left_, n);
  return outM_->send(left_, n, tag, false);
}

// Returns the FilterModule fed directly by this one's stereo output, or null if the pin's single
// callback is anything else.
FilterModule* FilterModule::seriesFilter() const noexcept {
  // A filter module's stereo input is bound to processStereo, so the binding names it.
  // The pin's own copy of it is read: the line its send reads next.
  const StereoBinding& next = outS_->getSingleCallback();
  // The null pointer only serves to form the binding; just its function is compared. A match
  // proves that target points to a FilterModule, which makes the cast below valid.
  if (next.fn != StereoBinding::of<&FilterModule::processStereo>(static_cast<FilterModule*>(nullptr)).fn)
    return nullptr;
  return static_cast<FilterModule*>(next.target);
}

// Filters a block alone or as the first of a pair. In a chain of four, the first computes itself
// and the second, the second only sends, the third finds its flag clear and pairs with the fourth.
int32_t FilterModule::processStereo(const float* left, const float* right, int frames,
                                    int32_t tag, bool silent) noexcept {
  // The flag is taken and cleared before any return, so that it holds for one call only and cannot
  // make a later block skip its filtering.
  const bool done = seriesDone_;
  seriesDone_ = false;
  if (silent) return outS_->send(nullptr, nullptr, dynamics::kBlockFrames, 0, true);
  if (frames <= 0) {
    tick(0);
    return outS_->send(nullptr, nullptr, 0, tag + runnerPoles_, false);
  }
  const int n = dynamics::blockFrames(frames);
  // The module before has already run this filter over the block and left the result in left_ and
  // right_; filtering again would apply it twice and advance its history twice.
  if (done) return outS_->send(left_, right_, n, tag, false);
  if (FilterModule* next = seriesFilter()) {
    // The pair reads the input where it is, a frame at a time.
    Filt::processStereoSeries(filt_, next->filt_, left, right, left_, right_, next->left_, next->right_, n);
    // Must be set before the send below, through which the next module receives this block.
    next->seriesDone_ = true;
  } else {
    copyFilterFrames(left_, left, n);
    copyFilterFrames(right_, right, n);
    filt_.processStereo(left_, right_, n);
  }
  return outS_->send(left_, right_, n, tag, false);
}

// ---- the members

LpModule::LpModule(int typeId, std::string name, float sampleRate, bool stereo,
                   ModuleOwner owner)
    : FilterModule(typeId, std::move(name), sampleRate, stereo, owner,
                   {Filt::LowPass, Corners::Single, nullptr, "LpModuleA", nullptr, "LpHpModuleB",
                    "LpHpModuleC", "LpModule"}) {}

// Without a filter id and a width id, the module has only Freq, Q and Type.
HpModule::HpModule(int typeId, std::string name, float sampleRate, bool stereo,
                   ModuleOwner owner)
    : FilterModule(typeId, std::move(name), sampleRate, stereo, owner,
                   {Filt::HighPass, Corners::Single, nullptr, "HpModuleA", nullptr,
                    "LpHpModuleB", "LpHpModuleC", "HpModule"}) {}

// The width id adds the Width parameter, and the band response doubles the poles of the chosen
// order.
BpModule::BpModule(int typeId, std::string name, float sampleRate, bool stereo,
                   ModuleOwner owner)
    : FilterModule(typeId, std::move(name), sampleRate, stereo, owner,
                   {Filt::BandPass, Corners::CentredBand, nullptr, "BpModuleA", "BpModuleB",
                    "BpModuleC", "LpHpModuleC", "BpModule"}) {}

BsModule::BsModule(int typeId, std::string name, float sampleRate, bool stereo,
                   ModuleOwner owner)
    : FilterModule(typeId, std::move(name), sampleRate, stereo, owner,
                   {Filt::BandStop, Corners::UpperBand, nullptr, "BsModuleA", "BsModuleB",
                    "BsModuleC", "BsModuleD", "BsModule"}) {}

// The response of -1 makes the constructor start from low-pass and tick follow the Filter
// parameter from then on.
MultimodeModule::MultimodeModule(int typeId, std::string name, float sampleRate, bool stereo,
                                 ModuleOwner owner)
    : FilterModule(typeId, std::move(name), sampleRate, stereo, owner,
                   {-1, Corners::UpperBand, "MultimodeModuleA", "MultimodeModuleB",
                    "MultimodeModuleC", "MultimodeModuleD", "MultimodeModuleE",
                    "MultimodeModule"}) {}

// ---- DcFilter

DcFilter::DcFilter(int typeId, std::string name, float sampleRate, bool stereo,
                   ModuleOwner owner)
    : ADspModule(typeId, std::move(name), static_cast<unsigned>(sampleRate), owner, true),
      stereo_(stereo),
      filt_(Filt::Chebyshev, Filt::HighPass, 2, static_cast<float>(getSampleRate())) {
  if (stereo_) {
    addInputPinS(
        new InputPinS(this, "In", StereoBinding::of<&DcFilter::processStereo>(this), false));
    outS_ = new OutputPinS(this, "Out", false);
    addOutputPinS(outS_);
  } else {
    addInputPinM(new InputPinM(this, "In", MonoBinding::of<&DcFilter::processMono>(this), false));
    outM_ = new OutputPinM(this, "Out", false);
    addOutputPinM(outM_);
  }
  // The design is set once: there are no parameters and no tick, so the corner stays at 20 and the
  // ripple at -0.01.
  filt_.setFrequency(20.0f);
  filt_.setRipple(-0.01f);
  setHelpText("DcFilter");
}

void DcFilter::reset() {
  filt_.reset();
  filt_.setSampleRate(static_cast<float>(getSampleRate()));
}

void DcFilter::silenced() { filt_.reset(); }

int32_t DcFilter::processMono(const float* buffer, int frames, int32_t tag,
                              bool silent) noexcept {
  if (silent) return outM_->send(nullptr, dynamics::kBlockFrames, 0, true);
  // The order is fixed at 2 and the response is a high-pass, so the pole count is the constant 2.
  if (frames <= 0) return outM_->send(nullptr, 0, tag + 2, false);
  const int n = dynamics::blockFrames(frames);
  copyFilterFrames(left_, buffer, n);
  filt_.process2(left_, n);
  return outM_->send(left_, n, tag, false);
}

// Takes no part in the pairing of FilterModules: a FilterModule in front sees another function in
// the binding and filters its block alone.
int32_t DcFilter::processStereo(const float* left, const float* right, int frames, int32_t tag,
                                bool silent) noexcept {
  if (silent) return outS_->send(nullptr, nullptr, dynamics::kBlockFrames, 0, true);
  if (frames <= 0) return outS_->send(nullptr, nullptr, 0, tag + 2, false);
  const int n = dynamics::blockFrames(frames);
  copyFilterFrames(left_, left, n);
  copyFilterFrames(right_, right, n);
  filt_.process2Stereo(left_, right_, n);
  return outS_->send(left_, right_, n, tag, false);
}
