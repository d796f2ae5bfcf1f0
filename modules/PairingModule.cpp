#include "modules/PairingModule.h"

#include "engine/kernel/Blocks.h"
#include "engine/kernel/Pins.h"

#include <algorithm>
#include <utility>

APairingModule::APairingModule(int typeId, std::string name, double sampleRate, ModuleOwner owner)
    : ADspModule(typeId, std::move(name), blocks::toRate(sampleRate), owner, true) {}

void APairingModule::addPairedInputs(const std::string& first, const std::string& second,
                                     bool published) {
  const std::string names[2] = {first, second};
  for (int k = 0; k < 2; ++k) {
    const auto i = static_cast<size_t>(k);
    slots_[i] = {this, k};
    inputs_[i] = new InputPinM(this, names[i], monoSlotBinding<&APairingModule::onInput>(&slots_[i]),
                               published);
    addInputPinM(inputs_[i]);
  }
}

int APairingModule::inputOf(const ADspConnectable* pin) const noexcept {
  for (int k = 0; k < 2; ++k)
    if (pin && inputs_[static_cast<size_t>(k)] == pin) return k;
  return -1;
}

// Parameters leaving or joining a source are reported here too; they are never paired.
void APairingModule::inputConnected(InputPinM* pin) { arrivals_.setConnected(inputOf(pin), true); }
void APairingModule::inputDisconnected(InputPinM* pin) { arrivals_.setConnected(inputOf(pin), false); }

void APairingModule::propagateFlag(ADspConnectable* input, bool muted) {
  // An input muted in a block before it pushed can complete the other's round.
  const int k = inputOf(input);
  if (k >= 0 && arrivals_.setMuted(k, muted, getHostTimeInfo()))
    sendRound(arrivals_.roundFrames(), arrivals_.roundTag());
  ADspModule::propagateFlag(input, arrivals_.expectedCount() == 0);
}

void APairingModule::reset() {
  arrivals_.reset();
  for (auto& b : blocks_) std::fill(std::begin(b), std::end(b), 0.0f);
  sounds_.fill(false);
}

void APairingModule::silenced() { APairingModule::reset(); }

void APairingModule::clearRound() noexcept {
  for (int k = 0; k < 2; ++k) {
    if (!sounds_[static_cast<size_t>(k)]) continue;  // still all zeros
    std::fill(std::begin(blocks_[k]), std::end(blocks_[k]), 0.0f);
    sounds_[static_cast<size_t>(k)] = false;
  }
}

// A second push of an input in one round (its source passed a late push on) adds to it.
void APairingModule::addToBlock(int k, const float* buffer, int frames) noexcept {
  float* to = blocks_[k];
  bool& sounds = sounds_[static_cast<size_t>(k)];
  if (sounds) {
    for (int f = 0; f < frames; ++f) to[f] += buffer[f];
  } else {
    std::copy_n(buffer, frames, to);
    sounds = true;
  }
}

int32_t APairingModule::onInput(int k, const float* buffer, int frames, int32_t tag,
                                bool silent) noexcept {
  if (frames <= 0) return passQuery(tag, silent);
  const int n = blocks::blockFrames(frames);
  const bool sounding = !silent && buffer;
  // The round's blocks stay after it went out, for a late push; the next round's first
  // push clears them (a round left open is cleared when the next block starts).
  const bool opens = arrivals_.arrivalCount() == 0;
  const BlockArrivals::Arrival arrival =
      arrivals_.arrive(k, getHostTimeInfo(), n, tag, [this] { clearRound(); });
  if (arrival == BlockArrivals::Arrival::Late) {
    if (sounding) {
      sendLate(k, buffer, n, tag);
      addToBlock(k, buffer, n);
    }
    return answer(tag);
  }
  if (opens) clearRound();
  if (sounding) addToBlock(k, buffer, n);
  if (arrival == BlockArrivals::Arrival::Completes) sendRound(n, tag);
  return answer(tag);
}
