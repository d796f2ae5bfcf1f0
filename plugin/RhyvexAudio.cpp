// Rhyvex: switching on and off, rate and block size, the two process calls, the host's
// transport into the engine, and the engine's MIDI out to the host.
#include "plugin/Rhyvex.h"

#include "engine/graph/CompoundModule.h"
#include "engine/kernel/Denormals.h"
#include "engine/kernel/HostTimeInfo.h"
#include "engine/kernel/MidiReceiver.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>

void Rhyvex::switchOn() {
  const WorkScope work(*this);
  if (engine_) {
    engine_->getHostTimeInfo()->setSampleRate(sampleRate_);
    engine_->setSampleRate(static_cast<unsigned>(sampleRate_));
    engine_->reset();
    engine_->setActive(true);
  }
  KzoEffectBaseX::switchOn();
}

void Rhyvex::switchOff() {
  const WorkScope work(*this);
  if (!engine_) return;
  engine_->endAllNotes();
  engine_->reset();
  engine_->setActive(false);
}

void Rhyvex::setSampleRate(float rate) {
  const WorkScope work(*this);
  sampleRate_ = rate;
  if (engine_) engine_->getHostTimeInfo()->setSampleRate(rate);
}

void Rhyvex::setBlockSize(int32_t frames) {
  const WorkScope work(*this);
  // The size in place again: new buffers would restart the engine's blocks at the next call
  // and drop the frames it holds, which moves every later note against its blocks.
  if (frames == blockSize_ && frames == bufferLength_ && holdsBlockSize(frames)) return;
  if (!resizeBlock(frames)) {
    char text[256];
    std::snprintf(text, sizeof(text),
                  "The host asked for blocks of %ld frames.\nRhyvex 3 keeps blocks of %ld frames.",
                  static_cast<long>(frames), static_cast<long>(blockSize_));
    addMessage("Rhyvex Info", text);
    return;
  }
  blockSize_ = frames;
}

bool Rhyvex::holdsBlockSize(int32_t frames) const {
  if (mixPointers_.size() != static_cast<size_t>(std::max(0, pluginOutputCount_))) return false;
  if (!engine_) return true;
  const HostTimeInfo* time = engine_->getHostTimeInfo();
  return time->getMaxBlockSize() == frames && time->getOutputCount() == pluginOutputCount_;
}

bool Rhyvex::resizeBlock(int32_t frames) {
  if (frames < 1 || frames > kMaxBlockFrames) return false;
  HostTimeInfo* time = engine_ ? engine_->getHostTimeInfo() : nullptr;
  try {
    if (time) {
      time->setMaxBlockSize(frames);
      time->setOutputCount(pluginOutputCount_);
    }
    setBufferFrames(frames);
    return true;
  } catch (const std::exception&) {
    // Back to the size that worked; the engine's buffers of it were just released.
    try {
      if (time) time->setMaxBlockSize(blockSize_);
      setBufferFrames(blockSize_);
    } catch (const std::exception&) {
      if (time) time->setMaxBlockSize(0);
      setBufferFrames(0);
    }
    return false;
  }
}

void Rhyvex::setBufferFrames(int32_t frames) {
  const size_t n = frames > 0 ? static_cast<size_t>(frames) : 0;
  const size_t channels = static_cast<size_t>(std::max(0, pluginOutputCount_));
  // Made before the old ones go, so that a failed allocation leaves them in place.
  std::vector<float> left(n, 0.0f), right(n, 0.0f);
  std::vector<float> mix(n * channels, 0.0f);
  std::vector<float*> mixPointers(channels, nullptr);
  for (size_t c = 0; c < channels && n > 0; ++c) mixPointers[c] = mix.data() + c * n;
  if (engine_) {
    HostTimeInfo* time = engine_->getHostTimeInfo();
    if (time->getMaxBlockSize() < frames) time->setMaxBlockSize(frames);
  }
  inputLeft_.swap(left);
  inputRight_.swap(right);
  mix_.swap(mix);
  mixPointers_.swap(mixPointers);
  bufferLength_ = static_cast<int32_t>(n);
}

void Rhyvex::renderBlock(float** inputs, float** outputs, int32_t frames) {
  if (outputs && frames > 0) {
    for (int32_t c = 0; c < pluginOutputCount_; ++c)
      if (outputs[c]) std::fill(outputs[c], outputs[c] + frames, 0.0f);
  }
  runEngine(inputs, outputs, frames);
}

// The engine renders into the plug-in's own buffers, which are then added into the
// host's: the accumulating call mixes, the replacing call (outputs cleared first)
// copies. A call longer than the block size runs in parts, so nothing is allocated here.
// The engine's inputs stay as setBufferFrames made them: silence (it only reads them).
void Rhyvex::runEngine(float** /*inputs*/, float** outputs, int32_t frames) {
  // The events' memory notes belong to this call only.
  struct NotesTaken {
    int& count;
    std::atomic<unsigned>& cutFrom;
    ~NotesTaken() {
      count = 0;
      cutFrom.store(0, std::memory_order_release);  // after memoryNotesAhead_
    }
  } notesTaken{memoryNoteCount_, offlineCutFrom_};
  if (frames <= 0 || !outputs) return;
  const ScopedFlushToZero flushToZero;  // the caller's mode comes back on return
  // Once a call: a host's callback may be slow.
  ProcessCall call(*this);
  const bool offline = call.offline;
  offline_.store(offline, std::memory_order_relaxed);
  // In real time the workers apply the notes ahead of their blocks, as before.
  if (!offline) offlineCutFrom_.store(0, std::memory_order_release);
  if (!offline && !call.realTimeWorker) audioThreadsSeen_.store(true, std::memory_order_release);
  // What the host asked before this call is loaded before the call's transport reaches the
  // engine, as a timer turn between two calls would: offline always, in real time on a worker
  // (see Threads) when no other worker holds the lock, before the call is marked real-time
  // (which would make the turn an audio thread's).
  if (call.realTimeWorker) {
    const WorkScope work(*this, WorkScope::TryAsWorker);
  }
  call.enter();
  catchUpOffline();
  readHostTime();
  if (!engine_ || bufferLength_ <= 0) return;
  // Offline, nothing waits for a timer turn: the call is cut at each memory note's frame and
  // the note's program applied there, switches included, as the host's program change between
  // two calls split there is.
  int32_t cuts[kMemoryNoteEvents] = {};
  const int notes = offline ? memoryNoteCount_ : 0;
  for (int i = 0; i < notes; ++i) cuts[i] = std::clamp(memoryNotes_[i].frame, 0, frames);
  int note = 0;
  auto ahead = [&](int k) {
    if (k > 0 && cuts[k] == cuts[k - 1]) return;
    const WorkScope work(*this);
    if (work.held()) applyBeforeMemoryNote(memoryNotes_[k].program, memoryNotes_[k].ordinal, true);
  };
  const size_t length = static_cast<size_t>(bufferLength_);
  for (int32_t done = 0; done < frames;) {
    if (done > 0) catchUpOffline();
    const int applied = note;
    for (; note < notes && cuts[note] <= done; ++note) ahead(note);
    // As at the start of the host's next call after its program change: what the apply left.
    if (note > applied) catchUpOffline();
    int32_t part = std::min({bufferLength_, frames - done, note < notes ? cuts[note] - done : frames});
    // Offline, one engine block a part: what a block asked of the idle work is done before
    // the next block, wherever the host's calls end.
    if (offline) part = std::min(part, engine_->framesRenderedAhead() + CompoundModule::kBlockFrames);
    const size_t n = static_cast<size_t>(part);
    for (float* channel : mixPointers_) std::fill(channel, channel + n, 0.0f);
    engine_->setHostCallPart(done, frames);  // MIDI output lands at its frame in this call
    engine_->process(inputLeft_.data(), inputRight_.data(), mixPointers_.data(), part, false);
    for (size_t c = 0; c < mixPointers_.size(); ++c) {
      float* out = outputs[c];
      if (!out) continue;
      const float* mixed = mix_.data() + c * length;
      for (size_t i = 0; i < n; ++i) out[done + static_cast<int32_t>(i)] += mixed[i];
    }
    done += part;
  }
  for (; note < notes; ++note) ahead(note);
  if (notes > 0 && memoryNotes_[notes - 1].ordinal > memoryNotesAhead_.load(std::memory_order_acquire))
    memoryNotesAhead_.store(memoryNotes_[notes - 1].ordinal, std::memory_order_release);
  sendEventsToHost();
  blocksRun_.fetch_add(1, std::memory_order_release);
}

void Rhyvex::readHostTime() {
  if (!engine_) return;
  const KzoTimeInfo* info = askHostTime(kzo::time::RequestMask);
  if (!info) return;
  namespace t = kzo::time;
  HostTimeInfo* time = engine_->getHostTimeInfo();
  const bool playing = (info->validFlags & t::Playing) != 0;
  if (info->validFlags & t::QuarterValid) hostPlaying_ = playing;
  if (info->validFlags & t::TempoValid) time->setTempo(info->tempoBpm);
  time->setHasTransport((info->validFlags & t::NoTransport) == 0);
  const int32_t exact = t::QuarterValid | t::PositionExact;
  time->setPositionExact((info->validFlags & exact) == exact);
  if (playing && hostPlaying_ && (info->validFlags & t::QuarterValid)) {
    time->reportPlayingPosition(info->quarterPosition, (info->validFlags & t::BarValid) != 0,
                                info->barStartQuarters);
  } else if (playing && hostPlaying_) {
    if (info->validFlags & t::BarValid) time->setBarStart(info->barStartQuarters);
    time->setSamplePosition(info->framePosition);
  } else {
    time->setPpqPosition(-1.0);
  }
  if (time->isPlaying() && !hostPlaying_) time->holdStopForNextBlock();
  time->setPlaying(hostPlaying_);
  if (info->validFlags & t::MeterValid) {
    time->setTimeSigNumerator(info->meterNumerator);
    time->setTimeSigDenominator(info->meterDenominator);
  }
}

void Rhyvex::sendEventsToHost() {
  if (!engine_ || !eventPool_) return;
  const std::vector<MidiEvent*>& events = engine_->getMidiOutEventList();
  if (events.empty()) return;
  // The pool holds 512 records: a longer list goes out in several lists, in order.
  int32_t count = 0;
  for (const MidiEvent* e : events) {
    if (!e) continue;
    KzoMidiEvent& record = eventPool_[count++];
    std::memset(&record, 0, sizeof(record));
    record.eventKind = kzo::kMidiEventKind;
    record.eventSize = kzo::kMidiEventSize;
    record.frameOffset = static_cast<int32_t>(e->frameOffset);
    const uint8_t kind = e->kind == MidiEvent::NoteOn ? 0x90 : 0x80;
    record.midiBytes[0] = static_cast<unsigned char>(kind | (e->channel & 0x0F));
    record.midiBytes[1] = e->note;
    record.midiBytes[2] = e->velocity;
    if (count == kEventPoolSize) {
      outEvents_.eventCount = count;
      sendEventsToHost(outEvents_.list());
      count = 0;
    }
  }
  if (count > 0) {
    outEvents_.eventCount = count;
    sendEventsToHost(outEvents_.list());
  }
  engine_->clearMidiOutEvents();
}
