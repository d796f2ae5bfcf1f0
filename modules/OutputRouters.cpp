/*
 * Sums each input pair into the output pair its route selects and sends each sum once per round.
 * onInput() adds a push to the destination's DataGuard and marks it in filledPairs_; when
 * BlockArrivals reports the round complete, sendRound() sends the marked guards and clears them.
 * syncRoutes() copies the route parameters into the table that the pushes read, at construction
 * and on each tick. A router with a single pair skips the summing: passThrough() forwards its
 * pushes directly.
 */
#include "modules/OutputRouters.h"

#include "engine/graph/CompoundModule.h"
#include "engine/kernel/Param.h"
#include "engine/kernel/ParamKinds.h"
#include "engine/kernel/Pins.h"
#include "modules/BlockKernels.h"

#include <algorithm>
#include <cstdint>
#include <utility>

using block_kernels::accumulateInto;

// ---- DataGuard, ChannelRouteTable

DataGuard::DataGuard(int size)
    : left_(static_cast<size_t>(std::max(0, size)), 0.0f),
      right_(static_cast<size_t>(std::max(0, size)), 0.0f) {}

void DataGuard::accumulate(const float* left, const float* right, int frames) noexcept {
  const int n = std::min(frames, size());
  // filled_ must still be the old value here: frames below it hold this round's sums, while those
  // from it on are stale and must not be added to.
  accumulateInto(left_.data(), right_.data(), left, right, filled_, n);
  // The maximum keeps a short push from hiding a longer one: 128 frames and then 64 leave 128
  // filled.
  filled_ = std::max(filled_, n);
  hasData_ = true;
}

// Zeroes only the gap between what was written and what will be read: with 64 frames filled and
// 128 wanted, frames 64 to 127.
void DataGuard::prepare(int frames) noexcept {
  const int n = std::min(frames, size());
  if (n <= filled_) return;
  std::fill(left_.begin() + filled_, left_.begin() + n, 0.0f);
  std::fill(right_.begin() + filled_, right_.begin() + n, 0.0f);
  filled_ = n;
}

void DataGuard::clear() noexcept {
  filled_ = 0;
  hasData_ = false;
}

ChannelRouteTable::ChannelRouteTable(int channels)
    : destinations_(static_cast<size_t>(std::max(0, channels)), 0) {}

bool ChannelRouteTable::setDestination(int channel, int destination) {
  if (channel < 0 || channel >= static_cast<int>(destinations_.size())) return false;
  int& slot = destinations_[static_cast<size_t>(channel)];
  if (slot == destination) return false;
  // The destination is stored without a range check; onInput() and propagateFlag() test the pair
  // they derive from it.
  slot = destination;
  return true;
}

// ---- MultiChannelOut

MultiChannelOut::MultiChannelOut(int typeId, std::string name, double sampleRate,
                                 CompoundModule* owner, int channels)
    : ADspModule(typeId, std::move(name), static_cast<unsigned>(sampleRate), owner, false),
      channels_(std::clamp(channels & ~1, 2, 2 * kMaxPairs)),
      routeTable_(channels_) {
  isInput_ = new ADspParam(this, "IsInput", 0.0f, 1.0f, 0.0f, true, false);
  addParam(isInput_);
  const int n = pairs();
  if (n == 1) {
    inputs_[0] = new InputPinS(this, "St In", StereoBinding::of<&MultiChannelOut::passThrough>(this), false);
    addInputPinS(inputs_[0]);
    pairBuffers_.emplace_back(kBlockFrames);
    outputs_[0] = new OutputPinS(this, "St Out", false);
    addOutputPinS(outputs_[0]);
    // syncRoutes() returns at once when there are no route parameters, so the single pair gets its
    // straight mapping here.
    routeTable_.setDestination(0, 0);
    routeTable_.setDestination(1, 1);
  } else {
    for (int k = 0; k < n; ++k) {
      slots_[static_cast<size_t>(k)] = {this, k};
      inputs_[static_cast<size_t>(k)] =
          new InputPinS(this, "In " + std::to_string(k + 1),
                        stereoSlotBinding<&MultiChannelOut::onInput>(&slots_[static_cast<size_t>(k)]), false);
      addInputPinS(inputs_[static_cast<size_t>(k)]);
    }
    pairBuffers_.assign(static_cast<size_t>(n), DataGuard(kBlockFrames));
    for (int p = 0; p < n; ++p) {
      outputs_[static_cast<size_t>(p)] = new OutputPinS(this, "Out " + std::to_string(p + 1), false);
      addOutputPinS(outputs_[static_cast<size_t>(p)]);
    }
    std::vector<std::string> counts;
    std::vector<std::string> targets;
    for (int p = 1; p <= n; ++p) {
      counts.push_back(std::to_string(p));
      targets.push_back("Output " + std::to_string(p));
    }
    numOuts_ = new EnumParam(this, "Num Outs", counts, true);
    addParam(numOuts_);
    for (int k = 0; k < n; ++k) {
      auto* route = new EnumParam(this, "Route " + std::to_string(k + 1), targets, true);
      routes_.push_back(route);
      addParam(route);
    }
  }
  // The parameters exist by now, so the table matches their selections before a first push can
  // arrive.
  syncRoutes();
  reset();
  registerSlowTick();
  setQuietTicks();
}

int MultiChannelOut::getOutputChannelCount() const {
  if (!numOuts_) return 2;
  // Entries count from one pair: index 2 means three pairs, or 6 channels in stereo.
  return (numOuts_->getSelectedIndex() + 1) * (stereo_ ? 2 : 1);
}

bool MultiChannelOut::setOutputCount(int pairCount) {
  if (!numOuts_) return false;
  // As unsigned, a negative count becomes huge, so this one comparison refuses it along with
  // counts above the entries.
  if (static_cast<unsigned>(pairCount) > static_cast<unsigned>(numOuts_->getEntryCount())) return false;
  numOuts_->limitToText(std::to_string(pairCount));
  // Only the parameters are bounded here; the route table follows at the next syncRoutes().
  for (EnumParam* route : routes_) route->limitToText("Output " + std::to_string(pairCount));
  return true;
}

void MultiChannelOut::syncRoutes() {
  if (routes_.empty()) return;
  const std::string limit = "Output " + numOuts_->getSelectedText();
  // Runs on each tick, so the routes are limited again only when the "Num Outs" text has changed.
  if (limit != lastRouteLimit_) {
    lastRouteLimit_ = limit;
    for (EnumParam* route : routes_) route->limitToText(limit);
  }
  for (int k = 0; k < static_cast<int>(routes_.size()); ++k) {
    // An index below zero falls back to the first output.
    const int b = std::max(0, routes_[static_cast<size_t>(k)]->getSelectedIndex());
    // Both channels of a pair move together: the third route (k = 2) set to "Output 2" (b = 1)
    // sends channels 4 and 5 to 2 and 3.
    routeTable_.setDestination(2 * k, 2 * b);
    routeTable_.setDestination(2 * k + 1, 2 * b + 1);
  }
}

void MultiChannelOut::tick(int) { syncRoutes(); }

void MultiChannelOut::onEffectLoaded() {
  for (int k = 0; k < pairs(); ++k)
    if (inputs_[static_cast<size_t>(k)]->isConnected()) arrivals_.setConnected(k, true);
}

void MultiChannelOut::propagateFlag(ADspConnectable* input, bool muted) {
  // An input muted in a block before it pushed can complete the others' round.
  for (int k = 0; k < pairs(); ++k)
    if (inputs_[static_cast<size_t>(k)] == input && arrivals_.setMuted(k, muted, getHostTimeInfo()))
      sendRound(arrivals_.roundFrames(), arrivals_.roundTag());
  // An output is flagged muted only when no expected input leads to it. If two inputs share an
  // output, muting one leaves it active. The scan follows the loop above because that loop updates
  // the mute state.
  std::array<bool, kMaxPairs> active{};
  for (int k = 0; k < pairs(); ++k) {
    if (!arrivals_.expects(k)) continue;
    const int p = routeTable_.getDestination(2 * k) / 2;
    if (p >= 0 && p < pairs()) active[static_cast<size_t>(p)] = true;
  }
  for (int p = 0; p < pairs(); ++p)
    outputs_[static_cast<size_t>(p)]->propagateFlag(!active[static_cast<size_t>(p)]);
}

void MultiChannelOut::reset() {
  for (DataGuard& guard : pairBuffers_) guard.clear();
  filledPairs_ = 0;
  arrivals_.reset();
}

// The qualified name bypasses virtual dispatch, so exactly this class's reset() runs.
void MultiChannelOut::silenced() { MultiChannelOut::reset(); }

int32_t MultiChannelOut::passThrough(const float* left, const float* right, int frames, int32_t tag,
                                     bool silent) noexcept {
  return outputs_[0]->send(left, right, frames, tag, silent);
}

void MultiChannelOut::dropRound() noexcept {
  // Clearing the lowest set bit each time visits only the marked pairs: binary 101 gives pair 0,
  // then pair 2. The loop test also keeps zero away from __builtin_ctz, whose result is undefined
  // for it.
  for (uint32_t pending = filledPairs_; pending != 0; pending &= pending - 1)
    pairBuffers_[static_cast<size_t>(__builtin_ctz(pending))].clear();
  filledPairs_ = 0;
}

void MultiChannelOut::sendRound(int frames, int32_t tag) noexcept {
  // The pairs with data, in order; the others' guards are not read.
  for (uint32_t pending = filledPairs_; pending != 0; pending &= pending - 1) {
    const int q = __builtin_ctz(pending);
    DataGuard& guard = pairBuffers_[static_cast<size_t>(q)];
    // Needed before the read: the pushes may have been shorter than frames, leaving stale values
    // at the end of the guard.
    guard.prepare(frames);
    outputs_[static_cast<size_t>(q)]->send(guard.left(), guard.right(), frames, tag, false);
    guard.clear();
  }
  filledPairs_ = 0;
}

int32_t MultiChannelOut::onInput(int k, const float* left, const float* right, int frames,
                                 int32_t tag, bool silent) noexcept {
  // A zero-frame call carries no audio (it measures the path's delay); it neither adds
  // nor counts.
  if (frames <= 0) return tag;
  // The left channel's entry is enough, since both channels of a pair are routed together.
  const int p = routeTable_.getDestination(2 * k) / 2;
  // Kept apart from the arrival itself: a silent push adds nothing but must still count, or the
  // round would go on waiting for it.
  const bool adds = !silent && left && right && p >= 0 && p < pairs();
  // Must come before accumulate(): the callback discards sums left by an unfinished earlier round
  // and would otherwise wipe this push too.
  const BlockArrivals::Arrival arrival =
      arrivals_.arrive(k, getHostTimeInfo(), frames, tag, [this] { dropRound(); });
  if (arrival == BlockArrivals::Arrival::Late) {
    // The round's sum has already gone out, so a late push is sent on its own; storing it would
    // leak it into the next round.
    if (adds) outputs_[static_cast<size_t>(p)]->send(left, right, frames, tag, false);
    return tag;
  }
  if (adds) {
    pairBuffers_[static_cast<size_t>(p)].accumulate(left, right, frames);
    filledPairs_ |= 1u << p;
  }
  // With two inputs routed to one output, the first push only waits in the guard; the second
  // completes the round and one summed block is sent.
  if (arrival == BlockArrivals::Arrival::Completes) sendRound(frames, tag);
  return tag;
}
