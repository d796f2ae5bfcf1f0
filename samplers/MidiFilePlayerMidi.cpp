// The style player's MIDI: notes and controllers that set its parameters, and the Classic
// player's copies of what it plays, to the host and to the disk writer.
#include "samplers/MidiFilePlayer.h"

#include "engine/Platform.h"
#include "engine/graph/CompoundModule.h"
#include "engine/kernel/HostTimeInfo.h"
#include "engine/kernel/ParamKinds.h"
#include "engine/presets/MidiDispatch.h"
#include "samplers/MidiFileWriter.h"
#include "samplers/PhraseSampler.h"
#include "samplers/SamplerRx3.h"

#include <algorithm>
#include <cstdio>
#include <mutex>

namespace {

constexpr int kSet = NotifyCode::ValueChanged;

// A null parameter is skipped, so callers can pass a switch that this player does not have.
void setSwitch(ADspParam* p, bool on) {
  if (p) p->setValue(on ? 1.0f : 0.0f, kSet);
}


// A local static is built on the first call, and only once even when threads race, so the lock is
// ready however early a folder is set.
std::mutex& folderLock() {
  static std::mutex lock;
  return lock;
}
// One folder shared by all players. The reference gives no protection of its own: read or write it
// only while holding folderLock().
std::string& outputFolder() {
  static std::string folder;
  return folder;
}

}  // namespace

void MidiFilePlayer::setOutputFolder(const std::string& folder) {
  std::lock_guard<std::mutex> hold(folderLock());
  outputFolder() = folder;
}

// The folder is copied under the lock, and the desktop is looked up after the lock is released, so
// that a slow system call cannot hold up setOutputFolder. An empty folder means the desktop.
std::string MidiFilePlayer::outputPath() {
  std::string folder;
  {
    std::lock_guard<std::mutex> hold(folderLock());
    folder = outputFolder();
  }
  if (folder.empty()) folder = platform::desktopFolder();
  return folder + "/" + kOutputFileName;
}

// Input

bool MidiFilePlayer::receiveMidi(uint8_t status, uint8_t data1, uint8_t data2, int32_t frameOffset, bool) {
  // cutVoices sends All Sound Off into the engine while this flag is set. If the dispatch brings
  // it back to this player it is dropped here, otherwise the cut would start itself again.
  if (cuttingVoices_) return false;
  wakeBlocks();
  const int kind = status & 0xF0;
  // Channels count from 1 here, as the Classic notes expect: status 0x9E gives channel 15.
  const int channel = (status & 0x0F) + 1;
  const int d1 = data1 & 0x7F;
  // A note off loses its release velocity, so 0x80 with 64 and 0x90 with 0 look the same to the
  // note receivers, which take velocity 0 as the release.
  const int value = kind == 0x80 ? 0 : data2 & 0x7F;
  // Requests from MIDI act at their frame of the block they came in.
  noteFrame_ = static_cast<int16_t>(std::clamp(frameOffset, 0, 32767));
  if (kind == 0xB0 && d1 == kAllSoundOffController) cutVoices();
  if (kind == 0xB0) return receiveController(d1, value);
  if (kind != 0x90 && kind != 0x80) return false;
  if (variant_ == Classic) return receiveClassicNote(channel, d1, value);
  if (variant_ == Sa) return receiveSaNote(d1, value);
  return receivePaNote(d1, value);
}

// The frame is the one receiveMidi stored for the message being handled, so this is only
// meaningful from within that call. The argument must fit in 8 bits, as a 7-bit velocity does.
void MidiFilePlayer::requestAtNote(StyleRequest::Kind kind, int arg) {
  requestFromMidi({kind, static_cast<uint8_t>(arg), noteFrame_});
}

// What the program tells each player acts at the note's frame, before what follows in the
// block, and so do the plain values the watch writes; its other values, kits and style are
// applied when the idle call passes it on.
void MidiFilePlayer::sendMemoryNote(int program) {
  if (noteWatch_) noteWatch_->memoryNoteArrives(program);
  auto send = [this, program](MidiFilePlayer& player, bool passesOn) {
    // Counted before the request is posted, so the count never lags behind a request that can
    // already be taken.
    player.notesSent_.fetch_add(1, std::memory_order_acq_rel);
    player.requestFromMidi({StyleRequest::MemoryNote,
                            static_cast<uint8_t>(program | (passesOn ? StyleRequest::kPassesOn : 0)), noteFrame_});
  };
  // Only this player's own request carries kPassesOn. The rest of the group get the same program
  // and frame without it, and the loop leaves out this player so that it is not asked twice.
  send(*this, true);
  if (group_)
    for (MidiFilePlayer* player : *group_)
      if (player && player != this) send(*player, false);
}

// The samplers cut the voices of a channel on its All Sound Off; the player's notes went out
// on the channels of its patterns, so it sends that to each of them.
void MidiFilePlayer::cutVoices() {
  // Bit c stands for channel c counted from 0, set by sendNoteOn: a mask of 0x0201 sends 0xB0 and
  // 0xB9.
  const uint16_t channels = playedChannels_;
  cuttingVoices_ = true;
  for (int c = 0; c < 16; ++c)
    if (channels & 1u << c) sendToEngine(0xB0 | c, kAllSoundOffController, 0, 0);
  cuttingVoices_ = false;
  // A running player keeps its mask, so that a later cut still reaches channels it has played on.
  if (!state_.running) playedChannels_ = 0;
}

// Any channel from 0 up stops the whole player. Calls during cutVoices are ignored, so that
// cutting the voices does not also end the run.
void MidiFilePlayer::endAllNotes(int channel) {
  if (channel < 0 || cuttingVoices_) return;
  // A player that plays with the host's transport goes on with it; everything else a note,
  // a "Run" or a program started stops, a start asked for before it included.
  requestFromMidi({StyleRequest::Panic, 0, 0});
}

bool MidiFilePlayer::receiveController(int controller, int value) {
  // A value of 30 or less, such as a released pedal, matches nothing further down and is returned
  // as not handled.
  if ((controller == 1 || controller == 66) && fill_ && value > 30) {
    requestAtNote(StyleRequest::FillPress);
    return true;
  }
  if ((controller == 2 || controller == 65) && sidestick_) {
    setSwitch(sidestick_, value > 64);
    return true;
  }
  if ((controller == 3 || controller == 64) && halfTempoParam_) {
    setSwitch(halfTempoParam_, value > 64);
    return true;
  }
  switch (controller) {
    case 76:
      // The controller covers 64 to 191 beats per minute: 56 gives 120. It counts as handled even
      // when there is no host time to set.
      if (HostTimeInfo* host = root_ ? root_->getHostTimeInfo() : nullptr) host->setTempo(value + 64);
      return true;
    case 77:
      humaniseParam_->setNormalized(value / 127.0f);
      return true;
    case 78:
      shuffleParam_->setNormalized(value / 127.0f);
      return true;
    default:
      return false;
  }
}

bool MidiFilePlayer::receiveClassicNote(int channel, int note, int velocity) {
  using N = ClassicNotes;
  if (note == N::kAccent) {
    // Only a press changes the strength. It waits for playAccent, which uses it and puts it back
    // to 85.
    if (velocity > 0) accentVelocity_ = velocity;
    setSwitch(accent_, velocity > 0);
    return true;
  }
  if (note == N::kStop) {
    if (velocity > 0) requestAtNote(StyleRequest::StopPress);
    return true;
  }
  // Accent and stop are tested above because they also consume their releases. From here on only
  // presses count, and a release is reported as not handled.
  if (velocity == 0) return false;
  if (note == N::kHalfTempo) {
    setSwitch(halfTempoParam_, velocity > 64);
    return true;
  }
  if (note >= N::kFirstRun && note <= N::kLastRun && (channel == 1 || channel == 2 || channel == 15)) {
    const int k = note - N::kFirstRun;
    // Linked, both variations take k. Otherwise the velocity picks one: from kFillVelocity up the
    // fill's, below it the main pattern's.
    if (isOn(linked_)) {
      setVariationValue(variationEnum_, variation_, k);
      setVariationValue(fillVarEnum_, fillVar_, k);
    } else if (velocity >= kFillVelocity) {
      setVariationValue(fillVarEnum_, fillVar_, k);
    } else {
      setVariationValue(variationEnum_, variation_, k);
    }
    requestAtNote(StyleRequest::RunPress);
    // The test is strict, unlike the one above: a note at exactly kFillVelocity chooses the fill's
    // variation without pressing the fill. The run is requested first, at the same frame.
    if (velocity > kFillVelocity) requestAtNote(StyleRequest::FillPress);
    return true;
  }
  if (channel == N::kMemoryChannel) {
    // The program is the note's place in the table, so its third entry gives 2. The order of
    // kMemory therefore matters.
    const int* slot = std::find(std::begin(N::kMemory), std::end(N::kMemory), note);
    if (slot == std::end(N::kMemory)) return false;
    sendMemoryNote(static_cast<int>(slot - std::begin(N::kMemory)));
    return true;
  }
  return false;
}

bool MidiFilePlayer::receiveSaNote(int note, int velocity) {
  using N = SaNotes;
  if (note == N::kStop) {
    if (velocity > 0) requestAtNote(StyleRequest::StopPress);
    return true;
  }
  if (note == N::kAccent) {
    if (velocity > 0) accentVelocity_ = velocity;
    setSwitch(accent_, velocity > 0);
    return true;
  }
  if (note == N::kHalfTempo) {
    if (velocity == 0) return false;
    // Each press toggles here, whatever its velocity, where the Classic player lets the velocity
    // choose on or off.
    setSwitch(halfTempoParam_, halfTempoParam_->getSelectedIndex() == 0);
    return true;
  }
  if (note < N::kFirstRun || note > N::kLastRun) return false;
  const int k = note - N::kFirstRun;
  // Main pattern and fill both take k. There is no link switch or velocity choice as in the
  // Classic notes.
  variation_->setValue(static_cast<float>(k), kOwnWrite);
  fillVar_->setValue(static_cast<float>(k), kOwnWrite);
  requestAtNote(StyleRequest::RunPress);
  if (velocity > kFillVelocity) requestAtNote(StyleRequest::FillPress);
  forEachChild([k](ADspModule* child) {
    if (auto* sa = dynamic_cast<SamplerSa*>(child)) sa->startFill(k);
  });
  return true;
}

bool MidiFilePlayer::receivePaNote(int note, int velocity) {
  using N = PaNotes;
  if (note == N::kRunStop) {
    // Decided when taken, against what the player is by then.
    requestAtNote(StyleRequest::PaRunStop, velocity);
    return true;
  }
  if (velocity == 0) return false;
  if (note == N::kRandom) {
    setSwitch(random_, !isOn(random_));
    return true;
  }
  if (note < N::kFirstVariation || note > N::kLastVariation) return false;
  // The value stored is the note number itself, not its distance from kFirstVariation.
  variation_->setValue(static_cast<float>(note), kOwnWrite);
  passVariationToSampler(note);
  return true;
}

void MidiFilePlayer::passVariationToSampler(int v) {
  passedVariation_ = v;
  // The step through int matters: converting an out-of-range float straight to int8_t is
  // undefined, while int to int8_t is not.
  const auto routing = static_cast<int8_t>(static_cast<int>(bank_->getValue()));
  bool done = false;
  forEachChild([&done, v, routing](ADspModule* child) {
    auto* pa = dynamic_cast<SamplerPa*>(child);
    // forEachChild goes on after a match, so `done` keeps the variation to the first sampler
    // listening on the channel.
    if (done || !pa || !pa->listensOnChannel(routing)) return;
    pa->setVariation(v);
    done = true;
  });
}

// Output

bool MidiFilePlayer::outputToHost() const { return midiOutput_ && midiOutput_->getSelectedIndex() == 1; }

// Index 0 or a missing parameter is off. Any other index makes playEvents copy the pattern, though
// the disk copy also needs diskRecording_.
bool MidiFilePlayer::outputOff() const { return !midiOutput_ || midiOutput_->getSelectedIndex() == 0; }

// The root's list points into this pool, so slots are reused all at once, and only when none of
// them is still listed. Rewinding earlier would overwrite events waiting to go out.
void MidiFilePlayer::reclaimOutPool() {
  if (!root_ || outPoolUsed_ == 0) return;
  const MidiEvent* first = outPool_.get();
  const MidiEvent* last = first + kOutPoolSize;
  for (const MidiEvent* e : root_->getMidiOutEventList())
    if (e >= first && e < last) return;  // not sent yet
  outPoolUsed_ = 0;
}

void MidiFilePlayer::sendToHost(bool noteOn, int channel, int note, int velocity, int offset) {
  // With the pool used up the event is dropped, until reclaimOutPool can rewind it.
  if (!root_ || outPoolUsed_ >= kOutPoolSize) return;
  MidiEvent& e = outPool_[static_cast<size_t>(outPoolUsed_++)];
  e.kind = noteOn ? MidiEvent::NoteOn : MidiEvent::NoteOff;
  e.channel = static_cast<uint8_t>(channel & 0x0F);
  e.note = static_cast<uint8_t>(note & 0x7F);
  e.velocity = static_cast<uint8_t>(velocity & 0x7F);
  const int callFrames = root_->getCallFrames();
  // Offsets count from the engine block, the host's frames from its call: offset 10 in a block
  // starting at 128 becomes 138. Anything past the call's end moves to its last frame.
  int frame = root_->getBlockFrameInCall() + offset;
  if (callFrames > 0) frame = std::min(frame, callFrames - 1);
  e.frameOffset = static_cast<float>(std::max(frame, 0));
  root_->addMidiEvent(&e);
}

void MidiFilePlayer::writeOutput(uint8_t status, int note, int data2, int offset) {
  if (!midiWriter_) return;
  // Delays count from the last recorded event of the block (the block start first).
  const int delay = std::max(offset - lastEventOffset_, 0);
  // The mark never moves back, so offsets 10, 50, 30 are written with delays 10, 40 and 0.
  lastEventOffset_ = std::max(offset, lastEventOffset_);
  // The delays come out of the frames playEvents added for the block, leaving advanceWriter the
  // rest: 128 frames with delays 10 and 40 leave 78.
  framesSinceWrite_ -= delay;
  midiWriter_->writeEvent(status, static_cast<uint8_t>(note), static_cast<uint8_t>(data2), delay,
                          getSampleRate(), blockTempo_);
}

// Held notes get their note offs with the next pattern note off that copyPatternEvent copies. Once
// the array is full, further notes are ignored.
void MidiFilePlayer::holdNote(int note) {
  if (heldCount_ < kMaxHeldNotes) heldNotes_[heldCount_++] = note;
}

// The note offs go out at offset 0, which adds no delay to the recording. Each one for the host
// takes a pool slot.
void MidiFilePlayer::allNotesOffOutput() {
  if (variant_ != Classic) return;
  const bool host = outputToHost();
  const bool disk = diskRecording_;
  for (int note = 0; note < 127; ++note) {
    if (host) sendToHost(false, 0, note, 0, 0);
    if (disk) writeOutput(0x80, note, 64, 0);
  }
}

void MidiFilePlayer::copyPatternEvent(const MidiEvent& event, int offset, const MidiTakers& takers) {
  // One muted kit among the takers suppresses both copies, and the held notes stay held.
  for (MidiReceiver* taker : takers)
    if (auto* kit = dynamic_cast<SamplerRx3*>(taker); kit && kit->isMuted()) return;
  const bool noteOn = event.kind == MidiEvent::NoteOn;
  if (outputToHost()) {
    sendToHost(noteOn, event.channel, event.note, event.velocity, offset);
    // The count is left alone here because the disk branch below needs the same notes. heldFlag_
    // tells playEvents to clear it afterwards.
    if (!noteOn && heldCount_ > 0) {
      for (int i = 0; i < heldCount_; ++i) sendToHost(false, 0, heldNotes_[i], 0, offset);
      heldFlag_ = true;
    }
  }
  if (diskRecording_) {
    if (noteOn) writeOutput(0x90, event.note, event.velocity, offset);
    else writeOutput(0x80, event.note, 64, offset);
    if (!noteOn && heldCount_ > 0) {
      for (int i = 0; i < heldCount_; ++i) writeOutput(0x80, heldNotes_[i], 64, offset);
      heldFlag_ = true;
    }
  }
}

void MidiFilePlayer::advanceWriter() {
  if (framesSinceWrite_ > 0 && diskRecording_ && midiWriter_ && midiWriter_->isStarted())
    midiWriter_->addTime(framesSinceWrite_, getSampleRate(), blockTempo_);
  // Cleared even when nothing is recorded, so that time before a recording does not pile up and
  // land in it.
  framesSinceWrite_ = 0;
}

void MidiFilePlayer::runDiskRequests() {
  if (!midiWriter_) return;
  // Each exchange takes its request and clears it in one step, so a request made meanwhile is not
  // lost. Deleting comes first, so that a write asked for together with it finds the path free.
  const bool remove = deleteRequest_.exchange(false, std::memory_order_acq_rel);
  const bool write = writeRequest_.exchange(false, std::memory_order_acq_rel);
  if (!remove && !write) return;  // asking the system for the folder costs
  const std::string path = outputPath();
  if (remove && platform::fileExists(path)) std::remove(path.c_str());
  if (!write) return;
  // A file made by someone else since: nothing is written, recording stays on and the
  // next tick asks again.
  if (platform::fileExists(path) || !diskRecording_) return;
  const double tempo = writeTempo_.load(std::memory_order_relaxed);
  midiWriter_->updateTempoAndTimeSignature(tempo, writeNumerator_.load(std::memory_order_relaxed),
                                           writeDenominator_.load(std::memory_order_relaxed));
  // Note offs with no delay close whatever is still sounding at the end of the recording, so they
  // must go in before writeFile.
  for (int note = 0; note < 127; ++note)
    midiWriter_->writeEventWaiting(0x80, static_cast<uint8_t>(note), 64, 0, getSampleRate(), tempo);
  midiWriter_->writeFile(path);
  diskRecording_ = false;
}
