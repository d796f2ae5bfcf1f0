// The style player's control: every run, stop, fill, pause, panic and program applied is a
// request, queued from whatever thread it came on and taken by the audio thread at the
// start of the next block, in the order it came, before the host's transport. What the
// player then is lives in `state_`; "Run", "Fill" and "PAUSE" show it. Each block starts
// here (processBlock): the control decides, then MidiFilePlayerPlay.cpp plays.
#include "samplers/MidiFilePlayer.h"

#include "engine/graph/CompoundModule.h"
#include "engine/kernel/HostTimeInfo.h"
#include "engine/kernel/ParamKinds.h"
#include "samplers/SamplerRx3.h"

#include <algorithm>

void MidiFilePlayer::request(const StyleRequest& r) {
  requests_.push(r);
  wakeBlocks();
}

void MidiFilePlayer::requestFromMidi(const StyleRequest& r) {
  // Past a full queue what came before is taken now, and `r` goes after it. Lost (only from
  // the player's own call), a memory note counts as taken: the notes after it still pass on.
  if (!requests_.pushOwn(r, [this] { return takeQueuedEarly(); }) && r.kind == StyleRequest::MemoryNote)
    notesTaken_.fetch_add(1, std::memory_order_acq_rel);
  wakeBlocks();
}

void MidiFilePlayer::SwitchEdits::update(Observable* source, int code) {
  if (code == NotifyCode::Destroyed) return;
  MidiFilePlayer& p = player_;
  auto* param = static_cast<EnumParam*>(static_cast<ADspParam*>(static_cast<ADspConnectable*>(source)));
  if (param == p.style_) {
    p.askStyleLoad();
    return;
  }
  const EnumParam* const switches[] = {p.run_, p.stop_, p.fill_, p.pause_};
  const int which = static_cast<int>(std::find(std::begin(switches), std::end(switches), param) - std::begin(switches));
  if (which == 4) return;
  const int index = param->getSelectedIndex();
  const bool unchanged = last[which].exchange(index) == index;
  // The values of a program or chunk: the request that carries those follows when the set
  // is applied, with the entries the set wrote (a block meanwhile may show others).
  if (const EngineRoot* engine = p.getEngineRoot(); code != kOwnWrite && engine && engine->isValueSetOpen()) {
    fromSet[which].store(index);
    return;
  }
  // The player's own writes.
  if (unchanged || code == kOwnWrite) return;
  const bool on = index == 1;
  using R = StyleRequest;
  if (param == p.run_) {
    p.request({on ? R::RunPress : R::RunRelease, 0, R::kOutside});
  } else if (param == p.stop_ && on) {
    p.request({R::StopPress, 0, R::kOutside});
    // What the host reads and a bank saves follow the press at once, so that a run right
    // after it, before the next block, is a press of its own. A stop disarms the player
    // ("PAUSE" shows "ON" whenever "Sync" is off); the block takes it with the press.
    p.showSwitches(false, false, false);
    p.setOwn(p.pause_, kPauseOn);
  }
  else if (param == p.fill_) p.request({on ? R::FillPress : R::FillRelease, 0, R::kOutside});
  else if (param == p.pause_) p.request({R::PauseWritten, static_cast<uint8_t>(index), R::kOutside});
}

bool MidiFilePlayer::hostTransportPlays() const {
  const HostTimeInfo* host = root_ ? root_->getHostTimeInfo() : nullptr;
  return host && host->hasTransport() && host->isPlaying();
}

bool MidiFilePlayer::armedByParamsNow(int pause) const {
  const HostTimeInfo* host = root_ ? root_->getHostTimeInfo() : nullptr;
  return isOn(syncToHost_) && pause == kPauseOff && (!host || host->hasTransport());
}

void MidiFilePlayer::setOwn(EnumParam* p, int index) {
  if (!p || p->getSelectedIndex() == index) return;
  // The switches hold 0 and 1, "PAUSE" its entries' values, as programs store them.
  p->setValue(p == pause_ ? p->normalisedValueOf(index) : static_cast<float>(index), kOwnWrite);
}

void MidiFilePlayer::showAgain(float run, float pause, float fill) {
  if (run_) setOwn(run_, run_->indexOf(run));
  if (pause_) setOwn(pause_, pause_->indexOf(pause));
  if (fill_) setOwn(fill_, fill_->indexOf(fill));
}

void MidiFilePlayer::setProgramSwitches(int program, int bits) {
  if (program < 0 || program >= kProgramSlots) return;
  programSwitches_[program].store(static_cast<int8_t>(bits >= 0 && bits <= 7 ? bits : -1), std::memory_order_release);
}

int MidiFilePlayer::switchBitsOf(float run, float pause, float fill, float sync) const {
  const bool pauseOff = pause_->indexOf(pause) == kPauseOff && syncToHost_->indexOf(sync) == 1;
  return (run_->indexOf(run) == 1 ? 1 : 0) | (pauseOff ? 2 : 0) | (fill_ && fill_->indexOf(fill) == 1 ? 4 : 0);
}

void MidiFilePlayer::valueSetApplied() {
  // What the program says the player does is decided now: the host reads it before any
  // block has run, and the first block plays it with its style loaded.
  // As the set wrote them: a block that ran during the apply may have shown the player's
  // own state on the switches since.
  auto written = [this](int which, const EnumParam* param) {
    const int set = edits_.fromSet[which].exchange(-1);
    return set >= 0 ? set : param ? param->getSelectedIndex() : 0;
  };
  const int pause = written(3, pause_);
  const bool run = written(0, run_) == 1;
  const bool fill = fill_ && written(2, fill_) == 1;
  written(1, stop_);  // a stop in a set is never a press: only cleared
  const int index = style_->getSelectedIndex();
  // The apply of a program a memory note chose: the note has already told the player what
  // the program says, at its frame, and whatever came after it stands. Any apply takes the
  // note's mark: another one (a host's program, a chunk) decides as it says.
  const int decided = decidedProgram_.exchange(-1, std::memory_order_acq_rel);
  const int noteApply = noteApply_.load(std::memory_order_acquire);
  const bool decidedByNote = decided >= 0 && decided == noteApply;
  // An apply after a note's program was applied ahead of the note: the note, played later,
  // changes nothing.
  if (noteApply < 0) {
    const unsigned added = expectedAdded_.load(std::memory_order_relaxed);  // this thread's
    for (unsigned k = expectedTaken_.load(std::memory_order_acquire); k != added; ++k)
      expectedNotes_[k % kExpectedNotes].bits.store(kNoteOvertaken, std::memory_order_release);
  }
  bool loadNow = false;
  {
    // The sets published since the last block and never taken go at once: programs applied
    // while no block runs keep only the newest.
    std::lock_guard<std::mutex> hold(loadLock_);
    files_.freeRetired();
    loadNow = index >= 0 && index != loadedIndex_;
  }
  if (loadNow) {
    try {
      loadStyle(index);
      loadedStyle_.store(index, std::memory_order_release);
    } catch (...) {
      // Left to the idle call, which asks again.
    }
  }
  if (decidedByNote) {
    request({StyleRequest::ShowState, 0, StyleRequest::kOutside});
    return;
  }
  const bool pauseOff = pause == kPauseOff && isOn(syncToHost_);
  if (stop_ && isOn(stop_)) setOwn(stop_, 0);
  // Shown as the block will, the player's own state left to the audio thread.
  const bool plays = hostTransportPlays();
  const bool armed = armedByParamsNow(pause);
  showSwitches(armed ? plays : run, armed, plays && isOn(syncToHost_));
  request({StyleRequest::ValuesApplied,
           static_cast<uint8_t>((run ? 1 : 0) | (pauseOff ? 2 : 0) | (fill ? 4 : 0)), StyleRequest::kOutside});
}

void MidiFilePlayer::processBlock(int frames) {
  // Idle (stopped, or nothing to play) with its pool free, the player's blocks do nothing
  // until a tick, MIDI input, a start, a stop, a new current file or a newly published set
  // of files wakes it; until then its compound skips it. The last block left
  // lastEventOffset_ at 0. A player that would start with the host's transport stays awake.
  if (isBlockIdle()) return;
  const OwnCall own(inOwnCall_);
  refreshSet();
  // The host's transport and what was asked since the last block act in this block, so that
  // a start plays from the host's position at its frame.
  takeRequests();
  reclaimOutPool();
  lastEventOffset_ = 0;
  if (getCurrentFile() && state_.running && root_) {
    playBlock(frames);
    if (state_.kitsMarked) markKitHits(-1);
    showFillChange();
  } else if (outPoolUsed_ == 0 && !(getCurrentFile() && root_ && armedAsTaken())) {
    setBlockIdle(true);
    // A request pushed since this block took them found the player awake and woke nothing,
    // and a set published since this block took one: either wakes the next block.
    std::atomic_thread_fence(std::memory_order_seq_cst);
    if (!requests_.empty() || files_.published() != set_) setBlockIdle(false);
  }
  // A run's cut and lag, and a fill's press frame, belong to this block, played or not; so
  // does a memory note's placement (unused, there was no new style to place).
  state_.startFrame = 0;
  state_.startLagged = false;
  state_.fillPressFrame = -1;
  state_.placeNext = false;
  state_.notePlace.due = false;
}

void MidiFilePlayer::takeRequests() {
  // What came before this block first (a wait for the bar line asked while stopped is gone
  // by the host's start), then the host's transport as it reports itself for this block.
  takeQueued();
  followHostTransport();
  if (!state_.synced) setPause(kPauseOn);
  const bool styleLoaded = variant_ == Classic ? styleIndex_ >= 0 : styleIndex_ > 0;
  if (styleLoaded && variant_ != Pa) takeVariationChoice();
  showFillChange();
}

void MidiFilePlayer::takeQueued() {
  // Whether the player can be armed, once for the block.
  const HostTimeInfo* host = root_ ? root_->getHostTimeInfo() : nullptr;
  state_.synced = isOn(syncToHost_);
  state_.hostHasTransport = !host || host->hasTransport();
  StyleRequest r;
  while (requests_.pop(r)) {
    take(r);
    showState();
  }
}

bool MidiFilePlayer::takeQueuedEarly() {
  if (inOwnCall_) return false;
  const OwnCall own(inOwnCall_);
  refreshSet();
  takeQueued();
  return true;
}

// A start and a stop decide the player's state; MidiFilePlayerPlay.cpp clears what the run
// before left.
void MidiFilePlayer::start(int frame, bool fromRequest) {
  wakeBlocks();
  PlayState& s = state_;
  if (s.running) return;
  s.running = true;
  s.waitForBarLine = false;
  s.crossedBarLine = false;
  // A memory note's apply still to come: the wait its kit asks for came before this run, where
  // there is none to wait for.
  if (s.noteApplyDue) s.noteProgramDue = true;
  s.hostHasPlayed = hostTransportPlays();
  // Following a playing host, the run plays from its frame; a note's frames lag the host's
  // position by the block's MIDI lag, an edit's do not.
  const bool follows = fromRequest && s.hostHasPlayed && isOn(syncToHost_);
  s.startFrame = follows ? std::max(frame, 0) : 0;
  s.startLagged = follows && frame != StyleRequest::kOutside;
  s.fillPressBeat = -1.0;
  s.queuedVariation = currentVariation();
  s.notePlace = {};  // the run places the style itself
  beginRun();
}

void MidiFilePlayer::stop() {
  wakeBlocks();
  releaseKitTurns(false);
  PlayState& s = state_;
  s.notePlace = {};
  const bool wasRunning = s.running;
  s.running = false;
  s.waitForBarLine = false;
  s.hostHasPlayed = false;
  s.fillPressFrame = -1;
  s.fillPressBeat = -1.0;
  endRun(wasRunning);
  showFillChange();
}

void MidiFilePlayer::followHostTransport() {
  const bool plays = hostTransportPlays();
  if (plays != state_.hostPlaying) {
    state_.hostPlaying = plays;
    if (plays) {
      if (!state_.running && armedAsTaken()) start();
    } else if (state_.running && state_.hostHasPlayed) {
      stop();
    }
    showState();
  }
  if (plays && state_.running) state_.hostHasPlayed = true;
}

// The queue folds requests past its ring by tables StyleRequestsTest builds by driving this
// from every state they model (samplers/StyleRequestFold.inc, StyleOwnFold.inc): a change
// here fails that test until they are written again.
void MidiFilePlayer::take(const StyleRequest& r) {
  PlayState& s = state_;
  switch (r.kind) {
    case StyleRequest::RunPress:
      // Armed and waiting for the host's transport, a press leaves it waiting.
      if (!s.running && !(armedAsTaken() && !s.hostPlaying)) start(r.frame, true);
      if (stop_) setOwn(stop_, 0);
      break;
    case StyleRequest::RunRelease:  // a lit RUN pressed again stays lit
      break;
    case StyleRequest::StopPress:
      if (s.running || s.synced) {
        stop();
        setPause(kPauseOn);
      }
      setOwn(stop_, 0);
      break;
    case StyleRequest::PaRunStop:
      if (isOn(run_)) {
        if (r.arg >= 1 && r.arg <= 63) take({StyleRequest::StopPress, 0, r.frame});
      } else if (r.arg > 64) {
        take({StyleRequest::RunPress, 0, r.frame});
      }
      break;
    case StyleRequest::FillPress:
      // A fill asked for while stopped is dropped.
      if (s.running) {
        const bool playing = s.fillActive;
        startFill();
        s.fillFromPress = !playing && s.fillActive;
        s.fillPressFrame = std::max<int>(r.frame, 0);
      }
      break;
    case StyleRequest::FillRelease:  // a fill plays on to its bar line
      break;
    case StyleRequest::PauseWritten:
      setPause(r.arg);  // as written, whatever was shown there since
      if (r.arg == kPauseOn) {
        if (s.running) stop();
      } else if (!s.running && armedAsTaken() && s.hostPlaying) {
        start(r.frame, true);
      } else if (armedAsTaken()) {
        setOwn(run_, 1);  // the arming shows
      }
      break;
    case StyleRequest::Panic:
      // A player that plays with the host's transport goes on with it.
      if (s.running && !(s.hostPlaying && armedAsTaken())) stop();
      break;
    case StyleRequest::WaitBarLine:
      // The kit of a program a memory note chose comes with the run the note started at its
      // frame, in time: no bar line to wait for.
      if (s.running && !s.noteProgramDue) s.waitForBarLine = true;
      // The kit of a note's program: the export's style has waited since the note's block.
      releaseKitTurns(true);
      if (s.noteApplyDue && s.notePlace.mayWait) {
        s.notePlace.waited = true;
        // A bar line passed since: the export's style began there.
        if (s.notePlace.lineKnown) {
          s.placeNext = true;
          s.placeAt = s.notePlace.line;
        }
      }
      break;
    case StyleRequest::ValuesApplied:
      applyValues(r.arg & 1, r.arg & 2, r.arg & 4, r.frame);
      break;
    case StyleRequest::MemoryNote:
      takeMemoryNote(r.arg & ~StyleRequest::kPassesOn, (r.arg & StyleRequest::kPassesOn) != 0, r.frame);
      break;
    case StyleRequest::ShowState:  // "PAUSE" here; takeRequests shows the rest after every request
      releaseKitTurns(false);      // the note's program came without a wait: its hits stand
      placeNoteStyle();
      setOwn(pause_, s.pauseOff ? kPauseOff : kPauseOn);
      s.noteProgramDue = false;
      s.noteApplyDue = false;
      break;
    case StyleRequest::None:
      break;
  }
}

void MidiFilePlayer::expectNote(int program, bool atItsFrame) {
  if (program < 0 || program >= kProgramSlots) return;
  // At its frame the apply is the host's change there: one request, one block, for both.
  const int bits = atItsFrame                                              ? kNoteOvertaken
                   : heldProgram_.load(std::memory_order_acquire) == program ? -1
                                                                           : programSwitches_[program].load(std::memory_order_acquire);
  const unsigned added = expectedAdded_.load(std::memory_order_relaxed);
  // Full (never within the engine's delay): the note passes its program on when taken.
  if (added - expectedTaken_.load(std::memory_order_acquire) >= kExpectedNotes) return;
  ExpectedNote& expected = expectedNotes_[added % kExpectedNotes];
  expected.program.store(program, std::memory_order_relaxed);
  expected.bits.store(bits, std::memory_order_relaxed);
  expectedAdded_.store(added + 1, std::memory_order_release);
  decidedProgram_.store(bits >= 0 ? program : -1, std::memory_order_release);
}

void MidiFilePlayer::takeMemoryNote(int program, bool passesOn, int frame) {
  // Applied before its block (an offline render, a host call after it): only the switches
  // are left to the note. An expectation of another program is dropped.
  const unsigned taken = expectedTaken_.load(std::memory_order_relaxed);
  int expected = -1, bits = -1;
  if (taken != expectedAdded_.load(std::memory_order_acquire)) {
    expected = expectedNotes_[taken % kExpectedNotes].program.load(std::memory_order_relaxed);
    bits = expectedNotes_[taken % kExpectedNotes].bits.load(std::memory_order_acquire);
    expectedTaken_.store(taken + 1, std::memory_order_release);
  }
  if (expected >= 0 && expected == program) {
    if (bits >= 0) applyValues(bits & 1, bits & 2, bits & 4, frame);
    state_.noteProgramDue = false;  // its kit came before it
    if (bits != kNoteOvertaken) heldProgram_.store(program, std::memory_order_release);
    notesTaken_.fetch_add(1, std::memory_order_acq_rel);
    return;
  }
  const bool wasRunning = state_.running;
  const int left = heldProgram_.load(std::memory_order_acquire);
  if (left != program) {
    // The program left keeps the switches as they show just before the note, and a later
    // note back to it acts on them.
    if (left >= 0 && left < kProgramSlots) {
      const float values[4] = {run_->getValue(), pause_->getValue(), fill_ ? fill_->getValue() : 0.0f,
                               memSlot_ ? memSlot_->getValue() : 0.0f};
      for (int k = 0; k < 4; ++k) leftValues_[left][k].store(values[k], std::memory_order_relaxed);
      leftFresh_[left].store(true, std::memory_order_release);
      setProgramSwitches(left, switchBitsOf(values[0], values[1], values[2], syncToHost_->getValue()));
    }
    const int bits = programSwitches_[program].load(std::memory_order_acquire);
    if (bits >= 0) applyValues(bits & 1, bits & 2, bits & 4, frame);
    decidedProgram_.store(bits >= 0 ? program : -1, std::memory_order_release);
    heldProgram_.store(program, std::memory_order_release);
  } else {
    // The program held again: its switches are what they show now (as the host's change to
    // it keeps them), and what comes after the note stands over its apply.
    decidedProgram_.store(program, std::memory_order_release);
  }
  if (passesOn) {
    if (memSlot_) memSlot_->setValue(static_cast<float>(program), NotifyCode::ValueChanged);
    pendingProgram_.store(program, std::memory_order_release);
  }
  // Its kit and style come with the apply, later: a wait they ask for counts from this block,
  // as at the host's change here; on an engine block's edge, from the block before.
  state_.noteApplyDue = true;
  if (frame == 0 && state_.running && state_.crossedBarLine) state_.noteProgramDue = true;
  // The old program's hits play on until the apply, in place of the new one's.
  const bool mayWait = wasRunning && state_.running && !state_.noteProgramDue;
  if (mayWait && !state_.turnsHeld) holdKitTurns();
  // The export loads the program's style at the start of this block (of the last note's).
  PlayState::NotePlace& place = state_.notePlace;
  place = {};
  place.due = true;
  place.mayWait = mayWait;
  notesTaken_.fetch_add(1, std::memory_order_acq_rel);
}

void MidiFilePlayer::placeNoteStyle() {
  PlayState::NotePlace& place = state_.notePlace;
  if (place.known && !place.waited) {
    state_.placeNext = true;
    state_.placeAt = place.note;
  }
  place = {};
}

void MidiFilePlayer::holdKitTurns() {
  state_.turnsHeld = true;
  forEachChild([](ADspModule* child) {
    if (auto* kit = dynamic_cast<SamplerRx3*>(child)) kit->holdTurns();
  });
}

void MidiFilePlayer::releaseKitTurns(bool takeBack) {
  if (!state_.turnsHeld) return;
  state_.turnsHeld = false;
  forEachChild([takeBack](ADspModule* child) {
    if (auto* kit = dynamic_cast<SamplerRx3*>(child)) kit->releaseTurns(takeBack);
  });
}

void MidiFilePlayer::markKitHits(int heldBelow) {
  state_.kitsMarked = heldBelow >= 0;
  forEachChild([heldBelow](ADspModule* child) {
    if (auto* kit = dynamic_cast<SamplerRx3*>(child)) kit->markStyleHits(std::max(heldBelow, 0));
  });
}

bool MidiFilePlayer::ownsSwitch(const ADspParam* param) const {
  if (!param) return false;
  const ADspParam* owned[] = {run_, stop_, fill_, pause_, style_, memSlot_, syncToHost_};
  return std::find(std::begin(owned), std::end(owned), param) != std::end(owned);
}

bool MidiFilePlayer::takeLeftValues(int program, float (&values)[4]) {
  if (program < 0 || program >= kProgramSlots || !leftFresh_[program].exchange(false, std::memory_order_acq_rel))
    return false;
  for (int k = 0; k < 4; ++k) values[k] = leftValues_[program][k].load(std::memory_order_relaxed);
  return true;
}

bool MidiFilePlayer::groupTookNotes() const {
  auto took = [](const MidiFilePlayer& p) {
    return p.notesTaken_.load(std::memory_order_acquire) == p.notesSent_.load(std::memory_order_acquire);
  };
  if (!took(*this)) return false;
  if (group_)
    for (const MidiFilePlayer* player : *group_)
      if (player && !took(*player)) return false;
  return true;
}

bool MidiFilePlayer::passOnNoteProgram() {
  // A note's program comes once every player has kept what it left and acted on the note.
  if (!ownerCompound_ || !groupTookNotes()) return false;
  const int program = pendingProgram_.exchange(-1, std::memory_order_acq_rel);
  if (program < 0) return false;
  if (!groupTookNotes()) {  // a newer note meanwhile: the next turn takes it
    int none = -1;
    pendingProgram_.compare_exchange_strong(none, program, std::memory_order_acq_rel);
    return false;
  }
  ownerCompound_->setCurrentProgram(program);
  return true;
}

// A program or chunk: whatever was asked before it, the player does what its values say.
void MidiFilePlayer::applyValues(bool run, bool pauseOff, bool fill, int frame) {
  setPause(pauseOff ? kPauseOff : kPauseOn);
  const bool play = armedAsTaken() ? state_.hostPlaying : run;
  // A run a memory note starts comes before its program's kit: that kit does not make it
  // wait for a bar line. A run that goes on waits, as at the host's program change.
  state_.noteProgramDue = frame != StyleRequest::kOutside && play && !state_.running;
  if (frame == StyleRequest::kOutside) {
    state_.noteApplyDue = false;
    releaseKitTurns(false);
    state_.notePlace = {};
  }
  if (play && !state_.running) start(frame, true);
  else if (!play && state_.running) stop();
  if (fill && state_.running) startFill();
}

bool MidiFilePlayer::showSwitches(bool running, bool armed, bool playsWithHost) {
  // A run that plays with the host's transport arms the player to it.
  const bool arms = running && playsWithHost;
  if (arms) setOwn(pause_, kPauseOff);
  // Armed and waiting for the host, "Run" keeps what was last shown or written there.
  if (running) setOwn(run_, 1);
  else if (!armed) setOwn(run_, 0);
  return arms;
}

void MidiFilePlayer::showState() {
  if (showSwitches(state_.running, armedAsTaken(), hostTransportPlays() && state_.synced)) state_.pauseOff = true;
  showFill();
}

void MidiFilePlayer::showFill() {
  state_.fillShown = state_.fillActive;
  if (fill_) setOwn(fill_, state_.fillActive ? 1 : 0);
}

void MidiFilePlayer::showFillChange() {
  if (state_.fillActive != state_.fillShown) showFill();
}
