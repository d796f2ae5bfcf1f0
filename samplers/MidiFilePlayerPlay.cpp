// The style player's playing: what a start and a stop clear, and a running player's blocks
// (host time, bar alignment, changes at bar lines, fills, variations, accents and the
// pattern events sent into the engine). It acts on the state the control decided
// (MidiFilePlayerControl.cpp) and never calls back into it.
#include "samplers/MidiFilePlayer.h"

#include "engine/graph/CompoundModule.h"
#include "engine/kernel/HostTimeInfo.h"
#include "engine/kernel/ParamKinds.h"
#include "engine/presets/MidiDispatch.h"
#include "samplers/PhraseSampler.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {
// A fill pressed less than this before a bar line (one engine block) is pressed on it.
constexpr double kFillOnLineFrames = 128.0;
}  // namespace

void MidiFilePlayer::refreshSet() { set_ = files_.take(); }

void MidiFilePlayer::setCurrentFile(MidiFile* file) {
  wakeBlocks();
  if (set_) set_->currentFile = file;
}

MidiTrack* MidiFilePlayer::currentTrack() const {
  MidiFile* file = getCurrentFile();
  return file ? file->getCurrentTrack() : nullptr;
}

MidiFile* MidiFilePlayer::fileAt(const std::vector<std::shared_ptr<MidiFile>>& list, int i) {
  if (i < 0 || i >= static_cast<int>(list.size())) return nullptr;
  MidiFile* file = list[static_cast<size_t>(i)].get();
  return file && file->isLoaded() ? file : nullptr;
}

const std::vector<ADspModule*>* MidiFilePlayer::childList() const {
  return ownerCompound_ ? &ownerCompound_->getChildren() : nullptr;
}

MidiTakers MidiFilePlayer::sendToEngine(int status, int data1, int data2, int offset) {
  if (!root_) return {};
  return root_->dispatchMidiEvent(status, data1, data2, offset, static_cast<int>(bank_->getValue()));
}

MidiTakers MidiFilePlayer::sendNoteOn(int channel, int note, int velocity, int offset) {
  playedChannels_ = static_cast<uint16_t>(playedChannels_ | 1u << (channel & 0x0F));
  return sendToEngine((channel & 0xFF) | 0x90, note, velocity, offset);
}

MidiTakers MidiFilePlayer::sendNoteOff(int channel, int note, int velocity, int offset) {
  return sendToEngine((channel & 0xFF) | 0x80, note, velocity, offset);
}

// What a start and a stop clear of the run before: the bar alignment, the track's place, a
// fill, and a variation queued for the next bar (a start plays the chosen one at once).
void MidiFilePlayer::beginRun() {
  files_.barAnchor = -1.0;
  files_.changeNow = true;
  if (GlobalClock* clock = getGlobalClock()) clock->setRunning(true);
  framesSinceWrite_ = 0;
}

void MidiFilePlayer::endRun(bool wasRunning) {
  if (MidiTrack* track = currentTrack()) track->restart(0.0);
  if (wasRunning)
    if (GlobalClock* clock = getGlobalClock()) clock->setRunning(false);
  files_.changeAtNextBar = false;
  cymbalNotesOff();
  endFill(0, false);
}

// For a bar of 2^e beats (e from -8 to 64) and a position from 0 below 2^53, the quotient
// is exact and below 2^61, so are its whole part and the whole bars' beats, and the
// difference is a multiple of the position's last place below the bar: exact too, and
// std::fmod's result. Anything else goes to std::fmod.
double MidiFilePlayer::beatsIntoBar(double beats, double barBeats) noexcept {
  std::uint64_t bits;
  std::memcpy(&bits, &barBeats, sizeof bits);
  const std::uint64_t exponent = bits >> 52;  // the sign bit is 0 for a positive bar
  const bool powerOfTwo = (bits & ((std::uint64_t{1} << 52) - 1)) == 0 && exponent >= 1023 - 8 &&
                          exponent <= 1023 + 64;
  if (powerOfTwo && beats >= 0.0 && beats < 9007199254740992.0) {
    if (beats < barBeats) return beats;
    const double bars = static_cast<double>(static_cast<std::int64_t>(beats / barBeats));
    return beats - bars * barBeats;
  }
  return std::fmod(beats, barBeats);
}

// A block's edge computed by two routes (this block's start, the last one's end) may fall a
// rounding either side of a bar line on it: within half a frame below a line it is on it, so
// that the block ending there crosses the line and the next does not.
double MidiFilePlayer::beatsIntoBarOnFrames(double beats, double barBeats, double framesPerBeat) noexcept {
  double inBar = beatsIntoBar(beats, barBeats);
  if (inBar < 0.0) inBar += barBeats;
  return (barBeats - inBar) * framesPerBeat < 0.5 ? 0.0 : inBar;
}

int MidiFilePlayer::humaniseDelay(int r) const {
  if (humanise_ <= 0.0f) return 0;
  const int modulus = static_cast<int>(humanise_ * 0.04 * getSampleRate());
  return modulus >= 1 ? r % modulus : 0;
}

int MidiFilePlayer::chooseRandomVariation(int current, int reference) {
  return chooseRandomVariation(variant_, current, reference, [this] { return nextRandom(); });
}

void MidiFilePlayer::align(double position, double framesPerBeat) {
  files_.barAnchor = position;
  followCarry_ = 0.0;
  // After a memory note's apply: as the export placed it at its beat, then played on.
  const double at = state_.placeNext ? state_.placeAt : position;
  state_.placeNext = false;
  double inBar = beatsIntoBarOnFrames(at, hostBarBeats_, framesPerBeat);
  // A rounding past the line would seek past its first events (a run a memory note starts on
  // a line on an engine block's edge).
  if (inBar * framesPerBeat < 0.5) inBar = 0.0;
  if (inBar <= hostBarBeats_ / 2.0) inBar += hostBarBeats_;
  MidiTrack* track = currentTrack();
  if (!track) return;
  const double length = track->getLengthQuarterNotes();
  track->restart(0.0);
  track->seek((length - hostBarBeats_ + inBar + (position - at)) * track->getPpq());
}

void MidiFilePlayer::applyQueuedVariation() {
  if (variant_ == Classic) {
    if (MidiTrack* track = currentTrack()) track->jumpToSegment(state_.queuedVariation);
  } else if (variant_ == Sa && set_) {
    forEachChild([](ADspModule* child) {
      if (auto* sa = dynamic_cast<SamplerSa*>(child)) sa->endFill();
    });
    MidiFile* file = fileAt(halfTempo_ ? set_->halfFiles : set_->loopFiles, state_.queuedVariation);
    if (!file || state_.fillActive || file == set_->currentFile) return;
    setCurrentFile(file);
    file->selectTrack(halfTempo_ ? 2 : 0);
    if (MidiTrack* track = file->getCurrentTrack()) {
      track->jumpToSegment(0);
      track->applySwing(shuffle_);
      track->seekBars(0.0, -0.1);
    }
  }
}

void MidiFilePlayer::playBlock(int frames) {
  const HostTimeInfo* host = root_->getHostTimeInfo();
  if (!host) return;

  const int numerator = host->getTimeSigNumerator();
  const int denominator = host->getTimeSigDenominator();
  if (numerator > 0 && denominator > 0 &&
      (static_cast<float>(numerator) != cachedNumerator_ || static_cast<float>(denominator) != cachedDenominator_)) {
    cachedNumerator_ = static_cast<float>(numerator);
    cachedDenominator_ = static_cast<float>(denominator);
    hostBarBeats_ = 4.0 * numerator / denominator;
  }
  double tempo = host->hasTempo() ? host->getTempo() : 120.0;
  // The host's tempo changed this far into the block: the frames before it went at the tempo
  // before.
  const int changeFrame = std::clamp(host->tempoChangeFrame(), 0, frames);
  double tempoBefore = changeFrame > 0 && host->getTempoBeforeChange() > 0.0 ? host->getTempoBeforeChange() : tempo;
  double position = host->getPositionInBeats() - offsetBeats_;
  if (speedIndex_ != 1) {
    const double factor = speedIndex_ == 0 ? 0.5 : 2.0;
    tempo *= factor;
    tempoBefore *= factor;
    position *= factor;
  }
  blockTempo_ = tempo;
  const double framesPerBeat = getSampleRate() / (tempo / 60.0);
  const double framesPerBeatBefore = getSampleRate() / (tempoBefore / 60.0);
  const double firstFramesPerBeat = changeFrame > 0 ? framesPerBeatBefore : framesPerBeat;
  // The block's frames are at the host's position. A run note came that many frames of the
  // host's time before its frame: the first block plays the events from its place on too.
  // The frames before the host's start or jump held nothing: the block plays from it (a
  // negative lead).
  int lead = (state_.startLagged ? std::max(host->midiLagFrames(root_->getBlockMidiLag()), 0) : 0) -
             std::min(host->startCutFrames(), frames);
  // With the host's tempo changed, its position moved off the events' clock by a frame or more
  // (the change came within a call): the events go on from where the last block left them, on
  // the host's frames (those the move passed over play at the block's start). At one tempo the
  // events keep their own clock, whatever the host's reports say between calls, unless the host
  // gives its position to the frame: then its moves are followed so at any tempo, the part of a
  // frame that a move's whole frames leave carried to the next, so that the moves' roundings do
  // not add up.
  const double moved = position - blockEndBeats_;
  const bool exact = host->positionExact();
  if ((changeFrame > 0 || exact) && lead == 0 && files_.barAnchor != -1.0 && std::fabs(moved) <= 0.25 &&
      std::fabs(moved) * firstFramesPerBeat >= 1.0) {
    const double frames = moved * firstFramesPerBeat + (exact ? followCarry_ : 0.0);
    lead = static_cast<int>(std::lround(frames));
    if (exact) followCarry_ = frames - lead;
  }
  const double from = position - lead / firstFramesPerBeat;
  PlayState::NotePlace& place = state_.notePlace;
  if (place.due) {
    place.due = false;
    place.known = true;
    place.note = from;
  }
  if (std::fabs(moved) > 0.25) {
    files_.barAnchor = -1.0;
    // The host's jump places the export's style again.
    if (place.known) place.note = from;
  }
  if (files_.barAnchor == -1.0) align(from, firstFramesPerBeat);

  const double changeBeats = changeFrame / framesPerBeatBefore;
  const double blockBeats = changeBeats + (frames - changeFrame) / framesPerBeat;
  const double spanBeats = blockBeats + lead / firstFramesPerBeat;
  const double blockEnd = position + blockBeats;
  // The frame in the block of a beat `beats` after its start.
  auto frameOf = [&](double beats) {
    return beats <= changeBeats ? beats * framesPerBeatBefore : changeFrame + (beats - changeBeats) * framesPerBeat;
  };
  blockEndBeats_ = blockEnd;
  if (state_.fillPressFrame >= 0) state_.fillPressBeat = position + state_.fillPressFrame / framesPerBeat;
  const double startInBar = beatsIntoBarOnFrames(from, hostBarBeats_, framesPerBeat);
  const double endInBar = beatsIntoBarOnFrames(blockEnd, hostBarBeats_, framesPerBeat);
  const bool barLine = endInBar < startInBar;
  const double line = blockEnd - endInBar;
  const int lineFrame = barLine ? static_cast<int>(std::floor(frameOf(line - position) + 0.5)) : frames;
  // A memory note's program to come: the old program's hits up to the next bar line hold
  // their round-robin steps.
  if (state_.turnsHeld) markKitHits(state_.noteProgramDue ? 0 : lineFrame);
  if (barLine) barLineFirstPart(lineFrame, endInBar, framesPerBeat);

  const double lookStart = beatsIntoBar(from + 0.1, hostBarBeats_);
  const double lookEnd = beatsIntoBar(blockEnd + 0.1, hostBarBeats_);
  const bool lookCrosses = lookEnd < lookStart;
  if (startInBar > endInBar) state_.waitForBarLine = false;
  state_.crossedBarLine = startInBar > endInBar || endInBar == 0.0;
  if (state_.crossedBarLine && state_.noteApplyDue) state_.noteProgramDue = true;
  if (startInBar > endInBar && place.known && !place.lineKnown) {
    place.lineKnown = true;
    place.line = from;
  }
  if (state_.waitForBarLine) {
    files_.barAnchor = -1.0;
    return;
  }
  if (files_.changeNow || (files_.changeAtNextBar && lookCrosses)) {
    applyQueuedVariation();
    files_.changeNow = false;
    files_.changeAtNextBar = false;
  }
  if (barLine) barLineSecondPart(line);
  // The span's cuts: the host's tempo change, and the host's bar line where the style's bar is
  // another (the style starts its next bar there, on the line's frame).
  SpanCut cuts[2];
  int cutCount = 0;
  const double leadBeats = lead / firstFramesPerBeat;
  if (changeFrame > 0) cuts[cutCount++] = {leadBeats + changeBeats, framesPerBeat, -1.0};
  if (barLine && files_.barSize != hostBarBeats_) {
    const SpanCut atLine{line - from, line - position < changeBeats ? framesPerBeatBefore : framesPerBeat,
                         std::round(line / hostBarBeats_)};
    if (cutCount > 0 && atLine.beats < cuts[0].beats) {
      cuts[1] = cuts[0];
      cuts[0] = atLine;
    } else {
      cuts[cutCount] = atLine;
    }
    ++cutCount;
  }
  playEvents(frames, firstFramesPerBeat, spanBeats, lead, cuts, cutCount);
}

void MidiFilePlayer::barLineFirstPart(int lineFrame, double endInBar, double framesPerBeat) {
  speedIndex_ = pendingSpeedIndex_;
  // A fill pressed on the line, or just before or after it, plays the bar from it.
  const double line = blockEndBeats_ - endInBar;
  const bool fillFromLine =
      state_.fillPressBeat >= 0.0 && state_.fillPressBeat >= line - kFillOnLineFrames / framesPerBeat;
  state_.fillPressBeat = -1.0;
  if (fillFromLine && state_.fillActive && state_.fillFromPress) return;
  returnToMainPattern();
  endFill(std::max(lineFrame, state_.startFrame), true);
  if (variant_ == Sa) switchPhraseLoop();
  if (fillFromLine) startFill();
}

void MidiFilePlayer::barLineSecondPart(double line) {
  static const int kFillPeriods[] = {2, 4, 8, 12, 16};
  const int bar = static_cast<int>(std::lround(line / hostBarBeats_));
  if (autoFillIndex_ >= 2 && autoFillIndex_ <= 6 && (bar + 1) % kFillPeriods[autoFillIndex_ - 2] == 0) startFill();
  if (!isOn(random_) || (bar + 2) % 4 != 0) return;
  const int current = currentVariation();
  if (variant_ != Classic || std::abs(current - randomBase_) > 2) randomBase_ = current;
  const int next = chooseRandomVariation(current, randomBase_);
  setVariationValue(variationEnum_, variation_, next);
  if (MidiTrack* track = currentTrack()) track->jumpToSegment(next);
  forEachChild([next](ADspModule* child) {
    if (auto* sa = dynamic_cast<SamplerSa*>(child)) sa->startFill(next);
  });
}

void MidiFilePlayer::playEvents(int frames, double framesPerBeat, double spanBeats, int lead, const SpanCut* cuts,
                                int cutCount) {
  MidiTrack* track = currentTrack();
  if (!track) return;
  framesSinceWrite_ += frames;
  const bool copies = variant_ == Classic && !outputOff();
  // `base` counts from `lead` frames before the block, where the note's frame lies at
  // startFrame: the events before it are cut, those of its lead play at it. A negative lead
  // (the host's start inside the block) counts from that far into it.
  double partStart = 0.0;  // beats into the span
  double base = 0.0;       // the part's first frame
  for (int part = 0; part <= cutCount; ++part) {
    double partEnd = part < cutCount ? std::min(cuts[part].beats, spanBeats) : spanBeats;
    // What lies on a bar line the style is moved to is the next bar's.
    const bool seeks = part < cutCount && cuts[part].bar >= 0.0;
    const double partBeats = std::max(partEnd - partStart - (seeks ? 0.5 / framesPerBeat : 0.0), 0.0);
    bool more = partBeats > 0.0 || (part == 0 && cutCount == 0);
    while (more) {
      float frame = 0.0f;
      // Frames at the engine's rate, not the pattern's.
      const MidiEvent* event =
          track->nextDueEvent(60.0 * getSampleRate() / framesPerBeat, partBeats, frame, more, heldFlag_, framesPerBeat);
      const float at = static_cast<float>(std::floor(base + frame + 0.5));
      const float cutBelow = static_cast<float>(state_.startFrame + std::min(lead, 0));
      if (event && !accentHeld_ && (event->kind == MidiEvent::NoteOn || event->kind == MidiEvent::NoteOff) &&
          !(event->kind == MidiEvent::NoteOn && at + 1.0f < cutBelow)) {
        const int whole = static_cast<int>(at);
        int offset = std::max(whole - lead, std::min(whole, state_.startFrame));
        MidiTakers takers;
        if (event->kind == MidiEvent::NoteOn) {
          if (humanise_ > 0.0f) offset += humaniseDelay(nextRandom());
          takers = sendNoteOn(event->channel, event->note, event->velocity, offset);
        } else {
          takers = sendNoteOff(event->channel, event->note, 1, offset);
        }
        if (copies) copyPatternEvent(*event, offset, takers);
      }
      if (heldFlag_) heldCount_ = 0;
    }
    if (part == cutCount) break;
    base += (partEnd - partStart) * framesPerBeat;
    partStart = partEnd;
    framesPerBeat = cuts[part].framesPerBeat;
    if (seeks) {
      if (MidiTrack* now = currentTrack()) now->seekBars(cuts[part].bar, 0.0);
    }
  }
  if (variant_ == Classic) advanceWriter();
}

void MidiFilePlayer::startFill() {
  MidiFile* file = getCurrentFile();
  if (!file || !file->getCurrentTrack() || state_.fillActive || !fill_) return;
  cymbalNotesOff();
  int v = fillVarEnum_ ? fillVarEnum_->getSelectedIndex() : static_cast<int>(fillVar_->getValue());
  if (isOn(randFill_)) {
    if (variant_ == Pa || std::abs(v - fillBase_) > 2) fillBase_ = v;
    v = chooseRandomVariation(v, fillBase_);
    setVariationValue(fillVarEnum_, fillVar_, v);
  }
  if (variant_ == Sa) {
    forEachChild([v](ADspModule* child) {
      if (auto* sa = dynamic_cast<SamplerSa*>(child)) sa->setFillVariation(v);
    });
    if (MidiFile* fill = set_ ? fileAt(set_->fillFiles, v) : nullptr) {
      setCurrentFile(fill);
      fill->selectTrack(1);
      if (MidiTrack* track = fill->getCurrentTrack()) {
        track->applySwing(shuffle_);
        track->jumpToSegment(0);
        const double p = hostPosition();
        const double bar = hostBarBeats_;
        track->seek((beatsIntoBar(p, bar) + std::trunc(p / bar) * track->getQuarterNotesPerBar()) *
                    track->getPpq());
      }
    }
  } else {
    allNotesOffOutput();
    file->selectTrack(2 * sectionCode_ + 1);
    if (MidiTrack* track = file->getCurrentTrack()) {
      track->applySwing(shuffle_);
      track->jumpToSegment(v);
    }
  }
  state_.fillActive = true;
}

void MidiFilePlayer::endFill(int offset, bool atBarLine) {
  if (!state_.fillActive) return;
  state_.fillActive = false;
  state_.fillFromPress = false;
  if (!currentTrack()) return;
  const bool crash = atBarLine && isOn(crash_);
  if (variant_ == Sa) {
    switchPhraseLoop();
    if (crash) playAccent(offset, true, true);
    return;
  }
  returnToMainPattern();
  MidiTrack* track = currentTrack();
  if (!crash || !track) return;
  // The notes of the main pattern on the bar line itself: the cursor stands before it
  // at the block start, so the bar line is found from the frame offset.
  const double ppq = track->getPpq();
  const double framesPerBeat = getSampleRate() / (blockTempo_ / 60.0);
  const double barTicks = track->getQuarterNotesPerBar() * ppq;
  double at = track->position() + offset / framesPerBeat * ppq;
  at = std::round(at / barTicks) * barTicks;
  const double length = track->getPlayLength();
  if (length > 0.0) at = std::fmod(at, length);
  bool kick = true;
  bool cymbal = true;
  barEvents_.clear();
  if (track->eventsAt(track->currentSegment(), at, barEvents_)) {
    for (const MidiEvent* e : barEvents_) {
      if ((e->note & 0x7F) == 36) kick = false;
      if ((e->note & 0x7F) == 1) cymbal = false;
    }
  }
  if (diskRecording_ || outputToHost()) {
    if (kick) holdNote(36);
    if (cymbal)
      for (int note = 64; note <= 69; ++note) holdNote(note);
  }
  playAccent(offset, kick, cymbal);
}

void MidiFilePlayer::returnToMainPattern() {
  MidiFile* file = getCurrentFile();
  if (!file || variant_ != Classic) return;
  file->selectTrack(2 * sectionCode_);
  if (MidiTrack* track = file->getCurrentTrack()) {
    track->applySwing(shuffle_);
    track->jumpToSegment(currentVariation());
  }
}

void MidiFilePlayer::switchPhraseLoop() {
  MidiFile* file = getCurrentFile();
  if (!file || !file->getCurrentTrack() || !set_) return;
  const int track = halfTempo_ ? 2 : 0;
  if (file->getCurrentIndex() == track) return;
  MidiFile* loop = fileAt(halfTempo_ ? set_->halfFiles : set_->loopFiles, currentVariation());
  if (!loop) return;
  setCurrentFile(loop);
  loop->selectTrack(track);
  if (MidiTrack* t = loop->getCurrentTrack()) {
    t->applySwing(shuffle_);
    t->jumpToSegment(0);
    t->seekBars(0.0, 0.0);
  }
}

void MidiFilePlayer::playAccent(int offset, bool kick, bool cymbal) {
  cymbalNotesOff();
  const int kickVelocity = std::max(accentVelocity_ - 10, 0);
  if (variant_ == Sa) {
    sendNoteOn(0, 33 + nextRandom() % 3, accentVelocity_, offset);
    sendNoteOn(0, 32, kickVelocity, offset);
  } else if (variant_ == Classic) {
    crashNote_ = 2 * (nextRandom() % 3);
    if (cymbal) sendNoteOn(0, 64 + crashNote_, accentVelocity_, offset);
    if (kick) sendNoteOn(0, 36, kickVelocity, offset);
    const bool host = outputToHost();
    if (diskRecording_ || host) allNotesOffOutput();
    if (diskRecording_) {
      if (cymbal) writeOutput(0x90, 64 + crashNote_, accentVelocity_, offset);
      if (kick) writeOutput(0x90, 36, kickVelocity, offset);
    }
    if (host) {
      if (cymbal) sendToHost(true, 0, 64 + crashNote_, accentVelocity_, offset);
      if (kick) sendToHost(true, 0, 36, kickVelocity, offset);
    }
  }
  accentVelocity_ = 85;
}

void MidiFilePlayer::releaseAccent(int offset, bool kick, bool cymbal) {
  if (variant_ == Sa) {
    for (int note = 33; note <= 35; ++note) sendNoteOff(0, note, 85, offset);
    sendNoteOff(0, 32, 75, offset);
  } else if (variant_ == Classic) {
    if (cymbal) sendNoteOff(0, 64 + crashNote_, 85, offset);
    if (kick) sendNoteOff(0, 36, 75, offset);
    if (diskRecording_) {
      if (cymbal) writeOutput(0x80, 64 + crashNote_, 64, offset);
      if (kick) writeOutput(0x80, 36, 64, offset);
    }
    if (outputToHost()) {
      if (cymbal) sendToHost(false, 0, 64 + crashNote_, 0, offset);
      if (kick) sendToHost(false, 0, 36, 0, offset);
    }
  }
}

void MidiFilePlayer::cymbalNotesOff() {
  if (variant_ != Classic) return;
  for (int note : {39, 53, 54, 55}) {
    sendNoteOff(0, note, 0, 0);
    if (diskRecording_) writeOutput(0x80, note, 64, 0);
  }
}
