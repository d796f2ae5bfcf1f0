/*
 * Carries audio between modules through a process-wide table of ring buffers. Each Sidechain
 * claims a sender or receiver role in tick(), and its input handler moves data only while it holds
 * that role and the channel has both roles filled. The sender's handler appends to the slot and
 * the receiver's handler takes the oldest samples out, so the two need not run in the same graph.
 * Ring data and counters are touched only under the slot's busy_ flag, while the role pointers are
 * atomics that can be read without it.
 */
#include "modules/Sidechain.h"

#include "engine/kernel/ParamKinds.h"
#include "engine/kernel/Pins.h"

#include <algorithm>
#include <thread>

namespace {

// tick() treats index 1 as the receiver and anything else as the sender.
const char* const kModes[] = {"SEND", "RECEIVE"};
// The index goes straight to SidechainSlot::at(), so the list must have kSlotCount entries.
const char* const kChannels[] = {"A", "B", "C", "D", "E", "F"};

// Made once, on first use, and never freed: engines of any plug-in instance may still
// be running while static destructors run at process exit.
SidechainSlot* slotTable() {
  static SidechainSlot* const table = new SidechainSlot[SidechainSlot::kSlotCount];
  return table;
}

}  // namespace

// ---- SidechainSlot

SidechainSlot::SidechainSlot()
    : left_(new float[kCapacity]()), right_(new float[kCapacity]()) {}

SidechainSlot* SidechainSlot::at(int channel) noexcept {
  if (channel < 0 || channel >= kSlotCount) return nullptr;
  return &slotTable()[channel];
}

void SidechainSlot::createSlots() { slotTable(); }

void SidechainSlot::resetAllSlots() noexcept {
  SidechainSlot* table = slotTable();
  for (int i = 0; i < kSlotCount; ++i) {
    SidechainSlot& slot = table[i];
    // When the flag is taken, the clear is left as a request that the holder or a later user runs
    // through applyPendingClear(), so this loop never spins.
    if (slot.tryLock()) {
      slot.clearLocked();
      slot.unlock();
    } else {
      slot.clearRequested_.store(true, std::memory_order_release);
    }
  }
}

bool SidechainSlot::tryLock() const noexcept {
  // The old value tells who won: false means the flag was free and is now ours. Acquire here pairs
  // with release in unlock(), which makes the plain counters and ring data of the previous holder
  // visible.
  return !busy_.exchange(true, std::memory_order_acquire);
}

void SidechainSlot::lock() const noexcept {
  while (!tryLock()) std::this_thread::yield();
}

void SidechainSlot::unlock() const noexcept { busy_.store(false, std::memory_order_release); }

void SidechainSlot::applyPendingClear() noexcept {
  // Callers run this before their own work. Done afterwards, it would wipe the block just written
  // or clear the channel after stale samples had been read.
  if (clearRequested_.exchange(false, std::memory_order_acq_rel)) clearLocked();
}

void SidechainSlot::clearLocked() noexcept {
  std::fill(left_.get(), left_.get() + kCapacity, 0.0f);
  std::fill(right_.get(), right_.get() + kCapacity, 0.0f);
  writePos_ = 0;
  readPos_ = 0;
  fill_ = 0;
}

bool SidechainSlot::setSender(const ADspModule* module) noexcept {
  if (!tryLock()) return false;
  applyPendingClear();
  // A module offered while a sender is present changes nothing, yet the result is still true. The
  // caller must look at sender() to learn whether it got the role.
  if (!(sender() && module)) {
    sender_.store(module, std::memory_order_release);
    clearLocked();
  }
  unlock();
  return true;
}

bool SidechainSlot::takeReceiver(const ADspModule* module) noexcept {
  if (!tryLock()) return false;
  applyPendingClear();
  // Asking again while already holding the role succeeds. Unlike a change of sender, this does not
  // clear the rings, so samples left unread by a former receiver remain for the next one.
  const bool taken = receiver() == nullptr || receiver() == module;
  if (taken) receiver_.store(module, std::memory_order_release);
  unlock();
  return taken;
}

bool SidechainSlot::tryReleaseSender(const ADspModule* module) noexcept {
  if (!tryLock()) return false;
  applyPendingClear();
  // A module that does not hold the role leaves the channel untouched and still gets true, because
  // there is nothing left to retry.
  if (sender() == module) {
    sender_.store(nullptr, std::memory_order_release);
    clearLocked();
  }
  unlock();
  return true;
}

bool SidechainSlot::tryReleaseReceiver(const ADspModule* module) noexcept {
  if (!tryLock()) return false;
  applyPendingClear();
  if (receiver() == module) receiver_.store(nullptr, std::memory_order_release);
  unlock();
  return true;
}

void SidechainSlot::releaseSender(const ADspModule* module) noexcept {
  while (!tryReleaseSender(module)) std::this_thread::yield();
}

void SidechainSlot::releaseReceiver(const ADspModule* module) noexcept {
  while (!tryReleaseReceiver(module)) std::this_thread::yield();
}

void SidechainSlot::writeLocked(const float* left, const float* right, bool writeRight,
                                int frames) noexcept {
  for (int i = 0; i < frames; ++i) {
    left_[writePos_] = left ? left[i] : 0.0f;
    // Both rings share writePos_, so a mono write moves past these right-hand positions without
    // changing them.
    if (writeRight) right_[writePos_] = right ? right[i] : 0.0f;
    if (++writePos_ == kCapacity) writePos_ = 0;
  }
  // fill_ is needed beside the two positions, which are equal both when the ring is empty and when
  // it is full.
  fill_ += frames;
  if (fill_ > static_cast<int32_t>(kCapacity)) {
    // Keep the newest kCapacity samples: the read position moves past the dropped ones.
    const uint32_t excess = static_cast<uint32_t>(fill_) - kCapacity;
    // With 19900 samples held, writing 300 makes 20200, so the read position skips 200. The inner
    // remainder covers a single write longer than the ring: 45000 into an empty one leaves 25000
    // in excess, a move of 5000, which lands on the write position.
    readPos_ = (readPos_ + excess % kCapacity) % kCapacity;
    fill_ = static_cast<int32_t>(kCapacity);
  }
}

bool SidechainSlot::readLocked(float* left, float* right, int frames) noexcept {
  // All or nothing: a short ring keeps its samples for a later call. A request for zero frames
  // succeeds.
  if (fill_ < frames) return false;
  for (int i = 0; i < frames; ++i) {
    left[i] = left_[readPos_];
    if (right) right[i] = right_[readPos_];
    if (++readPos_ == kCapacity) readPos_ = 0;
  }
  fill_ -= frames;
  return true;
}

bool SidechainSlot::write(const float* block, int frames) noexcept {
  if (frames < 0 || !tryLock()) return false;
  applyPendingClear();
  writeLocked(block, nullptr, false, frames);
  unlock();
  return true;
}

bool SidechainSlot::writeStereo(const float* left, const float* right, int frames) noexcept {
  if (frames < 0 || !tryLock()) return false;
  applyPendingClear();
  writeLocked(left, right, true, frames);
  unlock();
  return true;
}

bool SidechainSlot::writeSilence(int frames) noexcept {
  if (frames < 0 || !tryLock()) return false;
  applyPendingClear();
  writeLocked(nullptr, nullptr, true, frames);
  unlock();
  return true;
}

bool SidechainSlot::read(float* block, int frames) noexcept {
  if (frames < 0 || !block || !tryLock()) return false;
  applyPendingClear();
  const bool ok = readLocked(block, nullptr, frames);
  unlock();
  return ok;
}

bool SidechainSlot::readStereo(float* left, float* right, int frames) noexcept {
  if (frames < 0 || !left || !right || !tryLock()) return false;
  applyPendingClear();
  const bool ok = readLocked(left, right, frames);
  unlock();
  return ok;
}

int32_t SidechainSlot::fill() const noexcept {
  if (!tryLock()) return 0;
  // A requested clear that has not run yet already counts as done, so stale samples are not
  // reported.
  const int32_t n = clearRequested_.load(std::memory_order_acquire) ? 0 : fill_;
  unlock();
  return n;
}

// ---- Sidechain

Sidechain::Sidechain(int typeId, std::string name, double sampleRate, bool stereo,
                     ModuleOwner owner)
    : ADspModule(typeId, std::move(name), static_cast<unsigned>(sampleRate), owner, true),
      stereo_(stereo) {
  // Builds the table, with its twelve rings, here, so the input handlers' later calls to at() only
  // look it up.
  createSlots();
  std::fill(std::begin(chainLeft_), std::end(chainLeft_), 0.0f);
  std::fill(std::begin(chainRight_), std::end(chainRight_), 0.0f);
  if (stereo_) {
    auto* in = new InputPinS(this, "In", StereoBinding::of<&Sidechain::processStereo>(this), true);
    addInputPinS(in);
    chainS_ = new OutputPinS(this, "Chain", true);
    addOutputPinS(chainS_);
    signalS_ = new OutputPinS(this, "Signal", true);
    addOutputPinS(signalS_);
    bypassS_ = new OutputPinS(this, "Bypass", true);
    addOutputPinS(bypassS_);
    in->setHelpText("SidechainC");
    chainS_->setHelpText("SidechainD");
    signalS_->setHelpText("SidechainE");
    bypassS_->setHelpText("SidechainF");
  } else {
    auto* in = new InputPinM(this, "In", MonoBinding::of<&Sidechain::processMono>(this), true);
    addInputPinM(in);
    chainM_ = new OutputPinM(this, "Chain", true);
    addOutputPinM(chainM_);
    signalM_ = new OutputPinM(this, "Signal", true);
    addOutputPinM(signalM_);
    bypassM_ = new OutputPinM(this, "Bypass", true);
    addOutputPinM(bypassM_);
    in->setHelpText("SidechainC");
    chainM_->setHelpText("SidechainD");
    signalM_->setHelpText("SidechainE");
    bypassM_->setHelpText("SidechainF");
  }
  mode_ = new EnumParam(this, "Mode", kModes, 2, true);
  addParam(mode_);
  channelParam_ = new EnumParam(this, "Channel", kChannels, SidechainSlot::kSlotCount, true);
  addParam(channelParam_);
  registerSlowTick();
  setHelpText("Sidechain");
  mode_->setHelpText("SidechainA");
  channelParam_->setHelpText("SidechainB");
}

Sidechain::~Sidechain() {
  if (ParamClock* clock = getParamClock()) clock->removeObserver(this);
  // Waits for the flag, because the slot would otherwise keep the address of a destroyed module
  // and the channel would stay occupied.
  giveUpRole(true);
}

bool Sidechain::holdsRole() const {
  const SidechainSlot* slot = SidechainSlot::at(channel_);
  if (!slot) return false;
  // A module still waiting in tick() for an occupied role gets false here, so its handler uses
  // "Bypass".
  return receiver_ ? slot->receiver() == this : slot->sender() == this;
}

bool Sidechain::giveUpRole(bool wait) noexcept {
  SidechainSlot* slot = SidechainSlot::at(channel_);
  if (!slot) return true;
  if (receiver_) {
    if (wait) slot->releaseReceiver(this);
    else return slot->tryReleaseReceiver(this);
  } else {
    if (wait) slot->releaseSender(this);
    else return slot->tryReleaseSender(this);
  }
  return true;
}

void Sidechain::tick(int) {
  const int c = channelParam_->getSelectedIndex();
  const bool r = mode_->getSelectedIndex() == 1;
  // channel_ starts at -1, so the first valid selection counts as a change. There is no slot to
  // leave then, and giveUpRole() returns true at once.
  if (c != channel_ || r != receiver_) {
    // A contended slot keeps the old role; the next tick tries again.
    if (!giveUpRole(false)) return;
    receiver_ = r;
    channel_ = c;
    pending_ = true;
  }
  if (!pending_) return;
  SidechainSlot* slot = SidechainSlot::at(channel_);
  if (!slot) return;
  if (receiver_) {
    if (slot->takeReceiver(this)) pending_ = false;
  } else if (slot->sender() == nullptr) {
    // Another module may become sender between the check above and this call, so the role counts
    // as taken only when sender() is this module. Otherwise pending_ stays set and the next tick
    // tries again.
    if (slot->setSender(this) && slot->sender() == this) pending_ = false;
  }
}

void Sidechain::reset() { resetAllSlots(); }

int32_t Sidechain::processMono(const float* buffer, int frames, int32_t, bool silent) noexcept {
  SidechainSlot* slot = SidechainSlot::at(channel_);
  if (!slot || !slot->isComplete() || !holdsRole()) return bypassM_->send(buffer, frames, 0, silent);
  if (receiver_) {
    // Chain data is real whatever the state of this module's own input.
    if (frames == 0 && slot->read(chainLeft_, 0)) chainM_->send(chainLeft_, 0, 0, false);
    // Pieces are limited to the 128 samples of chainLeft_: 300 frames go out as 128, 128 and 44.
    // If the slot holds only 200, one piece of 128 is sent and the other 72 stay for the next
    // call.
    for (int done = 0; done < frames;) {
      const int n = std::min(frames - done, 128);
      if (!slot->read(chainLeft_, n)) break;
      chainM_->send(chainLeft_, n, 0, false);
      done += n;
    }
    return signalM_->send(buffer, frames, 0, silent);
  }
  // Silence is written as zeros rather than skipped, so the receiver still gets as many samples as
  // the sender's blocks contain.
  if (silent || !buffer) slot->writeSilence(frames);
  else slot->write(buffer, frames);
  return bypassM_->send(buffer, frames, 0, silent);
}

int32_t Sidechain::processStereo(const float* left, const float* right, int frames, int32_t,
                                 bool silent) noexcept {
  SidechainSlot* slot = SidechainSlot::at(channel_);
  if (!slot || !slot->isComplete() || !holdsRole())
    return bypassS_->send(left, right, frames, 0, silent);
  if (receiver_) {
    if (frames == 0 && slot->readStereo(chainLeft_, chainRight_, 0))
      chainS_->send(chainLeft_, chainRight_, 0, 0, false);
    // Same 128-sample pieces as in processMono(), with both rings read under one lock so left and
    // right stay aligned.
    for (int done = 0; done < frames;) {
      const int n = std::min(frames - done, 128);
      if (!slot->readStereo(chainLeft_, chainRight_, n)) break;
      chainS_->send(chainLeft_, chainRight_, n, 0, false);
      done += n;
    }
    return signalS_->send(left, right, frames, 0, silent);
  }
  // A missing left channel silences both sides, whereas a missing right one is written as zeros
  // beside the real left.
  if (silent || !left) slot->writeSilence(frames);
  else slot->writeStereo(left, right, frames);
  return bypassS_->send(left, right, frames, 0, silent);
}
