// Memory notes: a program chosen inside the graph (a style player's note on channel 16) at
// the note's frame, as the host's change there. The audio thread writes the note's plain
// values from a table workers publish and keeps the engine's values at the note; a worker
// applies the note's program, its kits and its style, in the order the notes came, ahead of
// a host's call that comes after them. "Threads" in Rhyvex.h says who does what.
#include "engine/graph/CompoundModule.h"
#include "engine/kernel/Param.h"
#include "engine/kernel/ParamKinds.h"
#include "plugin/HostParam.h"
#include "plugin/Rhyvex.h"
#include "samplers/MidiFilePlayer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

// As the host's program change at the note's frame: the program current then (and any a
// note chose after it) keeps what it held just before the note that left it; the program
// the note chose is applied even when it is the current one again.
void Rhyvex::selectProgramFromEngine(int32_t index, unsigned ahead) {
  if (index < 0 || index >= kProgramSlots) return;
  // Played, the note left the engine's values as they stood just before it: what changed
  // since (MIDI after it, the editor) is the program's it chose, not the one it left.
  if (ahead > 0) {
    noteLeftHeld_ = noteLastHeld_ = false;
  } else {
    takeNoteValues();
  }
  // Another thread's writes after the note are not the program's it left.
  takeNoteWrites();
  float* left = noteLeftHeld_ ? noteLeftCopy_.data() : nullptr;
  const unsigned leftAt = ahead > 0 ? ahead : noteLeftAt_;
  const bool undo = leftAt > 0 && std::any_of(heldNoteWrites_.begin(), heldNoteWrites_.end(),
                                              [leftAt](const NoteWrite& w) { return w.ordinal >= leftAt; });
  if (undo && !left) {
    // Copied between two of the audio thread's note writes, unless notes come without a pause.
    constexpr int kCopyTries = 64;
    writes_.readWithin(
        kCopyTries,
        [this] {
          for (size_t i = 0; i < valueParams_.size(); ++i) noteLeftCopy_[i] = valueParams_[i]->valueAt(0);
        },
        [] { std::this_thread::yield(); });
    left = noteLeftCopy_.data();
  }
  if (undo) undoNoteWrites(leftAt, left);
  refreshCurrentPreset(left);
  keepNoteLeftValues();
  requestProgram(index, false);
  noteProgram_ = true;
  noteShown_ = ahead == 0;
  noteValuesDue_ = noteLastHeld_;
  noteWritesFrom_ = ahead > 0 ? ahead : noteLastAt_;
  askDisplayUpdate();
  applyRequestedPrograms();
}

void Rhyvex::memoryNoteArrives(int program) noexcept {
  if (!noteLast_) return;
  const unsigned watched = notesWatched_.load(std::memory_order_relaxed);
  const unsigned ordinal = watched + 1;
  // The first note since the last one taken keeps what the program it left holds.
  const bool left = noteLeftOrdinal_.load(std::memory_order_relaxed) <= noteValuesUsed_.load(std::memory_order_acquire);
  const unsigned seq = noteValuesSeq_.load(std::memory_order_relaxed);
  noteValuesSeq_.store(seq + 1, std::memory_order_relaxed);
  std::atomic_thread_fence(std::memory_order_release);
  if (left)
    for (size_t i = 0; i < valueParams_.size(); ++i)
      noteLeft_[i].store(valueParams_[i]->valueAt(0), std::memory_order_relaxed);
  writeNoteValues(program, watched);
  // What moves after this is set again over the program's values when it is applied.
  for (size_t i = 0; i < valueParams_.size(); ++i) noteLast_[i].store(valueParams_[i]->valueAt(0), std::memory_order_relaxed);
  noteLastOrdinal_.store(ordinal, std::memory_order_relaxed);
  if (left) noteLeftOrdinal_.store(ordinal, std::memory_order_relaxed);
  notesWatched_.store(ordinal, std::memory_order_relaxed);
  noteValuesSeq_.store(seq + 2, std::memory_order_release);
}

void Rhyvex::writeNoteValues(int program, unsigned watched) noexcept {
  const int previous = lastNoteProgram_;
  lastNoteProgram_ = program;
  // Applied ahead of its block (an offline render, a host call while it waited): done.
  if (watched + 1 <= noteValuesUsed_.load(std::memory_order_acquire) || program < 0 || program >= kProgramSlots)
    return;
  // The published table, marked as read until this returns.
  const PublishedTables<NoteValueTable>::Reading read(noteTables_);
  if (!read.table()) return;
  const NoteValueTable& t = *read.table();
  const size_t count = notePlain_.size();
  // The program the engine holds: the published one, or the last note's since.
  const int held = watched > t.takenThrough ? previous : t.current;
  if (program != held && t.values.size() == count * static_cast<size_t>(kProgramSlots)) {
    // The program current at the publish keeps what it held just before the notes that left
    // it (noteLeft_); any other program, its stored values.
    const float* row = program == t.current ? nullptr : t.values.data() + count * static_cast<size_t>(program);
    const AudioWriteMeeting::Touching write(writes_);
    noteOwners_.clear();  // keeps its room
    for (size_t k = 0; k < count; ++k) {
      const uint32_t i = notePlain_[k];
      const float value = row ? row[k] : noteLeft_[i].load(std::memory_order_relaxed);
      ADspParam* param = valueParams_[i];
      if (std::isnan(value)) continue;
      const float before = param->getValue();
      param->setValue(value, NotifyCode::ValueChanged);
      if (param->getValue() != before && noteOwners_.size() < noteOwners_.capacity())
        noteOwners_.push_back(param->getOwner());
    }
    // The modules whose values moved derive theirs now, for the block's events after the note
    // (a drum's gain is taken at its note-on); every module again at the block's tick.
    std::sort(noteOwners_.begin(), noteOwners_.end());
    for (auto it = noteOwners_.begin(); it != noteOwners_.end(); ++it)
      if (it == noteOwners_.begin() || *it != *(it - 1)) (*it)->tick(0);
    tickAllAtNextBlock();
  }
}

void Rhyvex::findNotePlainValues() {
  // No table for the audio thread while the values change: it reads none, then the next
  // publish gives it one. Waits only for the read open now (one that begins after finds none).
  noteTables_.withdraw();
  notePlain_.clear();
  notePlainByName_.clear();
  for (int which : {0, 1}) noteTables_.table(which).values.clear();
  const auto* self = static_cast<const Observer*>(this);
  for (size_t i = 0; i < valueParams_.size(); ++i) {
    ADspParam* param = valueParams_[i];
    const ADspModule* owner = param->getOwner();
    if (!owner || owner->setsOtherValues() || dynamic_cast<const ControlParam*>(param)) continue;
    if (std::any_of(stylePlayers_.begin(), stylePlayers_.end(),
                    [param](const MidiFilePlayer* player) { return player->ownsSwitch(param); }))
      continue;
    // A module that watches the value acts on a write at once (a load, a reload, a start).
    const std::vector<Observer*> observers = param->getObservers();
    if (std::any_of(observers.begin(), observers.end(), [self](const Observer* o) {
          return o != self && !dynamic_cast<const CompoundModule*>(o) && dynamic_cast<const ADspModule*>(o);
        }))
      continue;
    notePlainByName_[param->getName()].push_back(static_cast<uint32_t>(notePlain_.size()));
    notePlain_.push_back(static_cast<uint32_t>(i));
  }
  noteOwners_.reserve(notePlain_.size());
}

void Rhyvex::publishProgramValues() {
  if (notePlain_.empty() || programPresets_.size() != static_cast<size_t>(kProgramSlots)) return;
  // The table not published: waits only for a read that found it before the last publish
  // withdrew it (one that begins now finds the other).
  NoteValueTable& t = noteTables_.unpublished();
  const size_t count = notePlain_.size();
  t.values.assign(count * static_cast<size_t>(kProgramSlots), std::numeric_limits<float>::quiet_NaN());
  for (size_t p = 0; p < static_cast<size_t>(kProgramSlots); ++p) {
    float* row = t.values.data() + count * p;
    // As the apply sets them: each entry every value of its name, the last entry last.
    for (const CmPresetParam& entry : programPresets_[p]->getParamEntries()) {
      if (!entry.getApplies()) continue;
      const auto found = notePlainByName_.find(entry.getName());
      if (found == notePlainByName_.end()) continue;
      for (const uint32_t k : found->second) row[k] = entry.getValue();
    }
  }
  t.current = currentProgram_;
  t.takenThrough = noteValuesUsed_.load(std::memory_order_acquire);
  noteTables_.publish();
}

void Rhyvex::takeNoteValues() {
  noteLeftHeld_ = noteLastHeld_ = false;
  const unsigned used = noteValuesUsed_.load(std::memory_order_relaxed);
  if (!noteLast_ || noteLastOrdinal_.load(std::memory_order_acquire) <= used) return;
  unsigned left = 0, last = 0;
  for (;;) {  // the audio thread writes for a few microseconds at most
    const unsigned seq = noteValuesSeq_.load(std::memory_order_acquire);
    if (seq & 1u) {
      std::this_thread::yield();
      continue;
    }
    left = noteLeftOrdinal_.load(std::memory_order_relaxed);
    last = noteLastOrdinal_.load(std::memory_order_relaxed);
    for (size_t i = 0; i < noteLastCopy_.size(); ++i) {
      noteLeftCopy_[i] = noteLeft_[i].load(std::memory_order_relaxed);
      noteLastCopy_[i] = noteLast_[i].load(std::memory_order_relaxed);
    }
    std::atomic_thread_fence(std::memory_order_acquire);
    if (noteValuesSeq_.load(std::memory_order_relaxed) == seq) break;
  }
  noteLeftHeld_ = left > used;
  noteLastHeld_ = last > used;
  noteLeftAt_ = noteLeftHeld_ ? left : 0;
  noteLastAt_ = noteLastHeld_ ? last : 0;
  noteValuesUsed_.store(last, std::memory_order_release);
}

void Rhyvex::noteValuesMovedSince(std::vector<std::pair<ADspParam*, float>>& moved) const {
  moved.clear();
  // The players' switches: the note decided them at its frame, and what they show since is
  // the players' own doing.
  auto playerSwitch = [this](const ADspParam* param) {
    return std::any_of(stylePlayers_.begin(), stylePlayers_.end(), [param](const MidiFilePlayer* player) {
      return param == player->getRunParam() || param == player->getPauseParam() ||
             param == player->getFillParam() || param == player->getMemSlotParam() ||
             param == player->getSyncToHostParam();
    });
  };
  for (size_t i = 0; i < noteLastCopy_.size(); ++i) {
    ADspParam* param = valueParams_[i];
    const float now = param->valueAt(0);
    if (now != noteLastCopy_[i] && !playerSwitch(param)) moved.emplace_back(param, now);
  }
}

void Rhyvex::keepNoteLeftValues() {
  for (MidiFilePlayer* player : stylePlayers_) {
    const ADspParam* params[4] = {player->getRunParam(), player->getPauseParam(), player->getFillParam(),
                                  player->getMemSlotParam()};
    for (size_t p = 0; p < programPresets_.size(); ++p) {
      float values[4] = {};
      if (!player->takeLeftValues(static_cast<int>(p), values)) continue;
      for (int k = 0; k < 4; ++k)
        if (params[k]) programPresets_[p]->setParamValue(params[k]->getName(), values[k]);
    }
  }
}

void Rhyvex::settleMemoryNotes(unsigned through) {
  if (!holdsHostLock()) return;
  passOnMemoryNotes();
  // Notes the host sent that the engine has not played yet (they wait in the engine's block
  // delay): their programs are applied now, ahead of them, in order, each program left
  // keeping its values; each note, played later, acts on the switches at its frame unless an
  // apply came after.
  unsigned received = std::min(memoryNotesReceived_.load(std::memory_order_acquire), through);
  // An offline call's notes are its own, at their frames.
  if (const unsigned cut = offlineCutFrom_.load(std::memory_order_acquire); cut > 0)
    received = std::min(received, cut - 1);
  const unsigned played = stylePlayers_.empty() ? received : stylePlayers_.front()->memoryNotesPlayed();
  unsigned from = std::max(played, memoryNotesAhead_.load(std::memory_order_acquire));
  if (received <= from) return;
  // More than the ring holds (never within one delay): the older ones play as they come.
  if (received - from > kReceivedNotes) from = received - kReceivedNotes;
  memoryNotesAhead_.store(received, std::memory_order_release);
  for (unsigned ordinal = from + 1; ordinal <= received; ++ordinal)
    applyBeforeMemoryNote(receivedPrograms_[ordinal % kReceivedNotes].load(std::memory_order_relaxed),
                          ordinal);
}

void Rhyvex::passOnMemoryNotes() {
  if (!programTransferAllowed_ || inEngineIdle_ || !engine_) return;
  // Each player's pass-on applies the program at once (the observer's selectProgramFromEngine).
  for (MidiFilePlayer* player : stylePlayers_) player->passOnNoteProgram();
}

void Rhyvex::applyBeforeMemoryNote(int program, unsigned ordinal, bool atItsFrame) {
  if (!programTransferAllowed_ || inEngineIdle_ || !engine_ || program < 0 || program >= kProgramSlots) return;
  passOnMemoryNotes();  // an earlier note's first
  // The engine's values taken at this note, when it plays, are not this apply's.
  if (ordinal > noteValuesUsed_.load(std::memory_order_relaxed))
    noteValuesUsed_.store(ordinal, std::memory_order_release);
  for (MidiFilePlayer* player : stylePlayers_) player->expectNote(program, atItsFrame);
  selectProgramFromEngine(program, ordinal);
}

void Rhyvex::publishProgramSwitches() {
  if (stylePlayers_.empty() || programPresets_.size() != static_cast<size_t>(kProgramSlots)) return;
  // The players' switches, four a player ("Run", "PAUSE", "Fill", "SyncToHost"), by name:
  // each program's entries are read once, for these few.
  std::vector<const ADspParam*> switches;
  for (const MidiFilePlayer* player : stylePlayers_)
    for (const ADspParam* param : {static_cast<const ADspParam*>(player->getRunParam()),
                                   static_cast<const ADspParam*>(player->getPauseParam()),
                                   static_cast<const ADspParam*>(player->getFillParam()),
                                   static_cast<const ADspParam*>(player->getSyncToHostParam())})
      switches.push_back(param);
  std::unordered_map<std::string, std::vector<size_t>> byName;
  for (size_t k = 0; k < switches.size(); ++k)
    if (switches[k]) byName[switches[k]->getName()].push_back(k);
  std::vector<float> stored(switches.size());
  for (int32_t p = 0; p < kProgramSlots; ++p) {
    // What the program holds, or, where it lacks the entry, what its apply sets (the switch as
    // the graph loaded it; "SyncToHost" as the engine keeps it).
    for (size_t k = 0; k < switches.size(); ++k) {
      const size_t player = k / 4, which = k % 4;
      stored[k] = which < 3 && player < loadedSwitches_.size() ? loadedSwitches_[player][which]
                  : switches[k]                                 ? switches[k]->getValue()
                                                                : 0.0f;
    }
    for (const CmPresetParam& entry : programPresets_[static_cast<size_t>(p)]->getParamEntries())
      if (const auto found = byName.find(entry.getName()); found != byName.end())
        for (const size_t k : found->second) stored[k] = entry.getValue();
    // The current program's memory note changes nothing.
    for (size_t i = 0; i < stylePlayers_.size(); ++i) {
      const float* v = &stored[4 * i];
      stylePlayers_[i]->setProgramSwitches(
          p, p == currentProgram_ ? -1 : stylePlayers_[i]->switchBitsOf(v[0], v[1], v[2], v[3]));
    }
  }
  for (MidiFilePlayer* player : stylePlayers_) player->setHeldProgram(currentProgram_);
  publishProgramValues();
}
