// The root compound's block processing: host blocks of any size in, 128-frame engine
// blocks inside, exactly the host's frames out, 128 frames later.
#include "engine/graph/CompoundModule.h"

#include "engine/kernel/EngineRoot.h"
#include "engine/graph/GraphIo.h"
#include "engine/kernel/Pins.h"

#include <algorithm>
#include <cstring>

namespace {

CompoundModule::OutputBusCreator gOutputBusCreator = nullptr;

// Host calls longer than the block size the buffers were made for are split; this many
// host channels are served in a split call.
constexpr int kMaxSplitChannels = 64;

void copyFrames(float* dst, const float* src, int frames) {
  if (frames > 0) std::memcpy(dst, src, sizeof(float) * static_cast<size_t>(frames));
}

// Into a host channel, which a host may leave null (a channel it does not want).
void copyOut(float* channel, int offset, const float* src, int frames) {
  if (channel) copyFrames(channel + offset, src, frames);
}

}  // namespace

void CompoundModule::setOutputBusCreator(OutputBusCreator creator) { gOutputBusCreator = creator; }

void CompoundModule::freeBlockBuffers() {
  workLeft_.clear();
  workRight_.clear();
  outputBlockStore_.clear();
  carryStore_.clear();
  outputBlockBuffers_.clear();
  carryBuffers_.clear();
  bufferFrames_ = 0;
  carryCount_ = 0;
  streamRunning_ = false;
}

void CompoundModule::allocateBlockBuffers() {
  freeBlockBuffers();
  // New buffers start as the first switch-on does: 128 zero frames, then the input.
  fifoResetPending_ = true;
  HostTimeInfo* info = getHostTimeInfo();
  const int maxBlock = info ? std::max(0, info->getMaxBlockSize()) : 0;
  bufferFrames_ = maxBlock + kBlockFrames;
  workLeft_.assign(static_cast<size_t>(bufferFrames_), 0.0f);
  workRight_.assign(static_cast<size_t>(bufferFrames_), 0.0f);
  findInOut();
  const int channels = router_ ? std::max(0, router_->getChannelCount()) : 0;
  if (midiQueue_.capacity() < kMidiQueueSize) midiQueue_.reserve(kMidiQueueSize);
  outputBlockStore_.assign(static_cast<size_t>(channels),
                           std::vector<float>(static_cast<size_t>(bufferFrames_), 0.0f));
  carryStore_.assign(static_cast<size_t>(channels),
                     std::vector<float>(static_cast<size_t>(bufferFrames_), 0.0f));
  for (int c = 0; c < channels; ++c) {
    outputBlockBuffers_.push_back(outputBlockStore_[static_cast<size_t>(c)].data());
    carryBuffers_.push_back(carryStore_[static_cast<size_t>(c)].data());
  }
  prepareOutputBus();
}

void CompoundModule::prepareOutputBus() {
  if (!inOutSearched_ && (!inputModule_ || !outputRouter_)) findInOut();
  if (router_) ensureOutputBus(router_->isStereo(), router_->getChannelCount());
}

void CompoundModule::ensureOutputBus(bool create, int channels) {
  if (outputBusModule_ || !create) return;
  if (!gOutputBusCreator) return;
  ADspModule* bus = gOutputBusCreator(channels);
  if (!bus) return;
  outputBusModule_.reset(bus);
  outputBus_ = dynamic_cast<GraphOutputBus*>(bus);
  if (!inOutSearched_ && (!inputModule_ || !outputRouter_)) findInOut();
  if (!outputRouter_) return;
  const auto& outs = outputRouter_->getStereoOutputs();
  const auto& ins = bus->getStereoInputs();
  for (int i = 0; i < channels / 2; ++i) {
    if (static_cast<size_t>(i) >= outs.size() || static_cast<size_t>(i) >= ins.size()) break;
    outs[static_cast<size_t>(i)]->connect(ins[static_cast<size_t>(i)]);
  }
}

bool CompoundModule::process(const float* inL, const float* inR, float** outputs, int frames,
                             bool noCopy) {
  if (frames <= 0) return true;
  const int outputCount = outputs ? getOutputCount() : 0;
  const int callStart = nextCallFrames_ > 0 ? nextPartStart_ : 0;
  callFrames_ = nextCallFrames_ > 0 ? nextCallFrames_ : frames;
  nextPartStart_ = nextCallFrames_ = 0;
  struct CallEnd {
    CompoundModule& root;
    ~CallEnd() { root.callFrames_ = root.blockFrameInCall_ = 0; }
  } callEnd{*this};
  if (callStart == 0) anchorQueuedMidi(streamFrames_ + restartFrames(), callFrames_);
  AudioCall call(*this);
  if (!call.entered()) {
    // The graph is being changed: nothing of it is touched.
    if (EngineRoot* root = ownEngineRoot()) root->getGlobalClock().advance(frames);
    resetPending_ = true;
    if (!noCopy && outputCount > 1) {
      copyOut(outputs[0], 0, inL, frames);
      copyOut(outputs[1], 0, inR, frames);
    }
    return true;
  }
  if (!inOutSearched_ && (!inputModule_ || !outputRouter_)) findInOut();

  // Without buffers (no block size set yet) there is nothing to run into.
  if (bufferFrames_ <= kBlockFrames) return true;
  const int maxFrames = bufferFrames_ - kBlockFrames;
  if (frames > maxFrames) {
    // A host that breaks its own block size promise gets its call in parts.
    float* shifted[kMaxSplitChannels] = {};
    const int channels = std::min(outputCount, kMaxSplitChannels);
    for (int done = 0; done < frames;) {
      const int part = std::min(maxFrames, frames - done);
      for (int c = 0; c < channels; ++c) shifted[c] = outputs[c] ? outputs[c] + done : nullptr;
      partStart_ = callStart + done;
      processBlocks(inL + done, inR + done, shifted, part, channels);
      done += part;
    }
    return true;
  }
  partStart_ = callStart;
  processBlocks(inL, inR, outputs, frames, outputCount);
  return true;
}

void CompoundModule::processBlocks(const float* inL, const float* inR, float** outputs,
                                   int frames, int outputCount) {
  EngineRoot* root = ownEngineRoot();
  if (resetPending_) {
    resetPending_ = false;
    reset();
  }
  if (fifoResetPending_ && streamRunning_) silenceHeldFrames();

  InputPinS* stereoIn = nullptr;
  InputPinM* monoIn = nullptr;
  if (input_) {
    if (input_->isStereo()) {
      if (!inputModule_->getStereoInputs().empty()) stereoIn = inputModule_->getStereoInputs()[0];
    } else if (!inputModule_->getMonoInputs().empty()) {
      monoIn = inputModule_->getMonoInputs()[0];
    }
  }
  // Without an input to feed, the blocks are not assembled; the FIFO still keeps the
  // frames that follow the last whole block, for an input the graph may gain.
  const bool feedsInput = stereoIn || monoIn;

  float* workL = workLeft_.data();
  float* workR = workRight_.data();
  // The frames before this part's: 128 silent ones after a restart, else the FIFO's.
  const int before = fifoResetPending_ ? kBlockFrames : fifoCount_;
  blockMidiLag_ = before;
  const int total = before + frames;
  // The stream frame at which the first block of this part starts.
  const int64_t firstBlock = streamFrames_ - (fifoResetPending_ ? 0 : fifoCount_);
  streamFrames_ += (fifoResetPending_ ? kBlockFrames : 0) + frames;
  if (fifoResetPending_) carryCount_ = 0;
  if (feedsInput) {
    if (fifoResetPending_) {
      std::fill(workL, workL + kBlockFrames, 0.0f);
      std::fill(workR, workR + kBlockFrames, 0.0f);
    } else {
      copyFrames(workL, fifoLeft_, fifoCount_);
      copyFrames(workR, fifoRight_, fifoCount_);
    }
    copyFrames(workL + before, inL, frames);
    copyFrames(workR + before, inR, frames);
  }

  // Host channels beyond the router's are left as the caller cleared them.
  const int channels = std::min(outputCount, static_cast<int>(outputBlockBuffers_.size()));

  int d = 0;
  if (!fifoResetPending_ && carryCount_ > 0) {
    d = std::min(carryCount_, frames);
    for (int c = 0; c < channels; ++c) {
      copyOut(outputs[c], 0, carryBuffers_[static_cast<size_t>(c)], d);
      std::memmove(carryBuffers_[static_cast<size_t>(c)], carryBuffers_[static_cast<size_t>(c)] + d,
                   sizeof(float) * static_cast<size_t>(carryCount_ - d));
    }
    carryCount_ -= d;
  }
  const int rest = carryCount_;

  int blocks = 0;
  int remainder = total;
  if (total > kBlockFrames) {
    blocks = ((total - (kBlockFrames + 1)) >> 7) + 1;
    remainder = total - kBlockFrames * blocks;
  }

  // The bus adds into the first `channels` buffers, one block after the other; only
  // those frames are read afterwards.
  const int cleared = std::min(bufferFrames_, kBlockFrames * blocks);
  for (int c = 0; c < channels; ++c)
    std::fill(outputBlockBuffers_[static_cast<size_t>(c)], outputBlockBuffers_[static_cast<size_t>(c)] + cleared, 0.0f);
  if (outputBus_) {
    outputBus_->setOutputBuffers(outputBlockBuffers_.data(), channels);
    outputBus_->setWriteOffset(0);
  }

  int offset = 0;
  for (int b = 0; b < blocks; ++b) {
    blockFrameInCall_ = partStart_ + d + offset;
    dispatchQueuedMidi(firstBlock + offset);
    if (root) root->getParamClock().tick(kBlockFrames);
    processBlock(kBlockFrames);
    if (stereoIn)
      stereoIn->receive(workL + offset, workR + offset, kBlockFrames);
    else if (monoIn)
      monoIn->receive(workL + offset, kBlockFrames);
    if (root) {
      root->getGlobalClock().advance(kBlockFrames);
      root->getHostTimeInfo().advance();
    }
    offset += kBlockFrames;
    if (outputBus_) outputBus_->setWriteOffset(offset);
  }

  if (feedsInput) {
    copyFrames(fifoLeft_, workL + offset, remainder);
    copyFrames(fifoRight_, workR + offset, remainder);
  } else {
    keepFifoTail(inL, inR, frames, before, remainder);
  }
  fifoCount_ = remainder;

  if (blocks > 0) {
    const int l = offset - frames + d + rest;
    for (int c = 0; c < channels; ++c)
      copyFrames(carryBuffers_[static_cast<size_t>(c)] + rest,
                 outputBlockBuffers_[static_cast<size_t>(c)] + (offset - l), l);
    carryCount_ = l;
  }
  if (offset > 0) {
    for (int c = 0; c < channels; ++c)
      copyOut(outputs[c], d, outputBlockBuffers_[static_cast<size_t>(c)], frames - d);
  }
  fifoResetPending_ = false;
  streamRunning_ = true;
}

// A restart of a running stream: the 128 frames of delay stay where they are, silent, so
// that the engine's blocks keep their place against the host's calls. Starting the FIFO
// over would move them by what it held, and a host whose calls end inside the engine's
// blocks would hear the next notes on another division of blocks than before.
void CompoundModule::silenceHeldFrames() noexcept {
  std::fill(fifoLeft_, fifoLeft_ + fifoCount_, 0.0f);
  std::fill(fifoRight_, fifoRight_ + fifoCount_, 0.0f);
  for (float* carry : carryBuffers_) std::fill(carry, carry + carryCount_, 0.0f);
  fifoResetPending_ = false;
}

void CompoundModule::restartBlockGrid() noexcept {
  fifoResetPending_ = true;
  streamRunning_ = false;
  if (EngineRoot* root = ownEngineRoot()) root->getParamClock().restart();
}

// The FIFO's next frames straight from the frames before this part and the part's own:
// the last `keep` of them, as the blocks would have left them.
void CompoundModule::keepFifoTail(const float* inL, const float* inR, int frames, int before,
                                  int keep) noexcept {
  const int fromBefore = std::max(0, keep - frames);
  const int fromPart = keep - fromBefore;
  if (fromBefore > 0) {
    if (fifoResetPending_) {
      std::fill(fifoLeft_, fifoLeft_ + fromBefore, 0.0f);
      std::fill(fifoRight_, fifoRight_ + fromBefore, 0.0f);
    } else {
      std::memmove(fifoLeft_, fifoLeft_ + (before - fromBefore), sizeof(float) * static_cast<size_t>(fromBefore));
      std::memmove(fifoRight_, fifoRight_ + (before - fromBefore), sizeof(float) * static_cast<size_t>(fromBefore));
    }
  }
  copyFrames(fifoLeft_ + fromBefore, inL + (frames - fromPart), fromPart);
  copyFrames(fifoRight_ + fromBefore, inR + (frames - fromPart), fromPart);
}

bool CompoundModule::queueMidiEvent(int status, int data1, int data2, int frameInCall, int channel) {
  if (midiQueueHead_ > 0 && midiQueue_.size() == midiQueue_.capacity()) {
    midiQueue_.erase(midiQueue_.begin(), midiQueue_.begin() + static_cast<std::ptrdiff_t>(midiQueueHead_));
    midiQueueHead_ = 0;
  }
  if (midiQueue_.size() >= midiQueue_.capacity()) return false;
  const QueuedMidi event{std::max(0, frameInCall), false, static_cast<uint8_t>(status), static_cast<uint8_t>(data1),
                         static_cast<uint8_t>(data2), static_cast<int8_t>(channel)};
  // Waiting events follow the anchored ones; among them, after those of the same frame.
  size_t at = midiQueue_.size();
  while (at > midiQueueHead_ && !midiQueue_[at - 1].anchored && midiQueue_[at - 1].frame > event.frame) --at;
  midiQueue_.insert(midiQueue_.begin() + static_cast<std::ptrdiff_t>(at), event);
  return true;
}

int CompoundModule::getQueuedMidiCount() const { return static_cast<int>(midiQueue_.size() - midiQueueHead_); }

void CompoundModule::anchorQueuedMidi(int64_t callStart, int callFrames) {
  const int64_t last = std::max(0, callFrames - 1);
  for (size_t i = midiQueueHead_; i < midiQueue_.size(); ++i) {
    QueuedMidi& event = midiQueue_[i];
    if (event.anchored) continue;
    event.frame = callStart + std::min(event.frame, last);
    event.anchored = true;
  }
}

void CompoundModule::dispatchQueuedMidi(int64_t blockStart) {
  const int64_t blockEnd = blockStart + kBlockFrames;
  while (midiQueueHead_ < midiQueue_.size()) {
    const QueuedMidi event = midiQueue_[midiQueueHead_];
    if (!event.anchored || event.frame >= blockEnd) break;
    ++midiQueueHead_;
    // An event from before a restart of the FIFO plays at the first block after it.
    const int offset = static_cast<int>(std::max<int64_t>(0, event.frame - blockStart));
    dispatchMidiEvent(event.status, event.data1, event.data2, offset, event.channel);
  }
  if (midiQueueHead_ == midiQueue_.size()) {
    midiQueue_.clear();
    midiQueueHead_ = 0;
  }
}
