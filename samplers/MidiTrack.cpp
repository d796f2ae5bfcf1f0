/*
 * Turns a stream of delta-timed events into loopable segments and plays one of them block by
 * block. Reading fills the raw segments, a build step clones the playable kinds into the play
 * segments, and the cursor runs over these alone. The cursor is a pair, the index of the next
 * event and the ticks still to wait for it; swing and segment changes turn it into a position and
 * back to keep their place.
 */
#include "samplers/MidiTrack.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

int32_t clampTicks(double ticks) {
  // Written as a negated test so that NaN lands here too. A length of at least 1 keeps divisions
  // and the modulo by it valid.
  if (!(ticks >= 1.0)) return 1;
  if (ticks >= static_cast<double>(std::numeric_limits<int32_t>::max()))
    return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(ticks);
}

}  // namespace

MidiTrack::MidiTrack(unsigned sampleRate, unsigned ppq, float bars, bool sixteenthGrid)
    : sampleRate_(sampleRate),
      ppq_(std::max(1u, ppq)),
      ppqInt_(std::max(1u, ppq)),
      bars_(bars),
      lengthQuarterNotes_(bars * 4.0f),
      sixteenthGrid_(sixteenthGrid) {
  rawLength_ = playLength_ = clampTicks(static_cast<double>(lengthQuarterNotes_) * ppq_);
  // appendFileEvent indexes segment 0 without checking that it exists.
  rawSegments_.emplace_back();
}

MidiTrack::~MidiTrack() {
  destroy(rawSegments_);
  destroy(playSegments_);
}

void MidiTrack::destroy(std::vector<Segment>& segments) {
  for (Segment& segment : segments)
    for (MidiEvent* event : segment) delete event;
  segments.clear();
}

int32_t MidiTrack::ticksPerBar() const { return clampTicks(quarterNotesPerBar_ * ppq_); }

void MidiTrack::appendFileEvent(MidiEvent* event) {
  const int32_t perBar = ticksPerBar();
  // Leading silence of a bar or more shrinks to less than a bar.
  if (event->ticks >= static_cast<uint32_t>(perBar) && buildSegment_ == 0 && rawSegments_[0].empty()) {
    event->ticks %= static_cast<uint32_t>(perBar);
    event->fileTicks = static_cast<int32_t>(event->ticks);
  }
  // One new segment per event, however long its delta.
  const int64_t room = static_cast<int64_t>(rawLength_) - buildTicks_;
  // Reaching the end exactly also opens a new segment, at tick 0. With 40 ticks of room, a delta
  // of 100 leaves the event at tick 60 of the new one.
  if (room >= 0 && event->ticks >= static_cast<uint64_t>(room)) {
    rawSegments_.emplace_back();
    ++buildSegment_;
    buildTicks_ = 0;
    event->ticks -= static_cast<uint32_t>(room);
    event->fileTicks = static_cast<int32_t>(event->ticks);
  }
  rawSegments_[static_cast<size_t>(buildSegment_)].push_back(event);
  buildTicks_ += event->ticks;
  // Counted from the segment's start and without swing; applySwing works from it each time.
  event->beatPosition = static_cast<float>(buildTicks_) / static_cast<float>(ppqInt_);
}

void MidiTrack::setBarSize(double quarterNotesPerBar) {
  quarterNotesPerBar_ = quarterNotesPerBar;
  lengthQuarterNotes_ = static_cast<float>(quarterNotesPerBar * bars_);
  // Segments already cut keep their events. 2 bars of 3/4 at 480 ticks per quarter note give 2880.
  rawLength_ = playLength_ = clampTicks(static_cast<double>(lengthQuarterNotes_) * ppq_);
}

void MidiTrack::buildPlaySegments(double quarterNotesPerBar) {
  if (rawSegments_.empty() || quarterNotesPerBar == lastBarSize_) return;
  lastBarSize_ = quarterNotesPerBar;
  if (rebuildBusy_.exchange(true)) return;
  // Deletes the old clones, so pointers from nextDueEvent or eventsAt must not be kept across a
  // rebuild.
  destroy(playSegments_);
  playLength_ = clampTicks(quarterNotesPerBar / quarterNotesPerBar_ * playLength_);
  playSegments_.reserve(rawSegments_.size());
  for (const Segment& raw : rawSegments_) {
    Segment copy;
    copy.reserve(raw.size());
    for (const MidiEvent* event : raw)
      if (event->kind == MidiEvent::NoteOn || event->kind == MidiEvent::NoteOff ||
          event->kind == MidiEvent::PitchBend)
        copy.push_back(event->clone());
    playSegments_.push_back(std::move(copy));
  }
  tailValid_ = false;
  rebuildBusy_ = false;
}

double MidiTrack::sumTicks(const Segment& segment, int last) const {
  double sum = 0.0;
  const int end = std::min(last, static_cast<int>(segment.size()) - 1);
  for (int i = 0; i <= end; ++i) sum += static_cast<double>(segment[static_cast<size_t>(i)]->ticks);
  return sum;
}

const MidiTrack::Segment* MidiTrack::playing() const {
  if (currentSegment_ < 0 || currentSegment_ >= static_cast<int>(playSegments_.size())) return nullptr;
  const Segment& segment = playSegments_[static_cast<size_t>(currentSegment_)];
  return segment.empty() ? nullptr : &segment;
}

void MidiTrack::updateTail() {
  if (playSegments_.empty() || currentSegment_ < 0 || tailValid_) return;
  if (currentSegment_ >= static_cast<int>(playSegments_.size())) return;
  const Segment& segment = playSegments_[static_cast<size_t>(currentSegment_)];
  // Negative when the last event lies past the segment's end; the cursor methods count that as 0.
  const double tail = playLength_ - sumTicks(segment, static_cast<int>(segment.size()) - 1);
  tail_ = static_cast<int32_t>(std::max(tail, static_cast<double>(std::numeric_limits<int32_t>::min())));
  tailValid_ = true;
}

void MidiTrack::trimTail() {
  const int32_t perBar = ticksPerBar();
  updateTail();
  // In 4/4 at 480 ticks per quarter note, a tail of 2400 gives 1.25 and takes 5 quarter notes,
  // again 2400 ticks, off the length. A tail of one bar or less stays.
  const double cut = tail_ > perBar ? static_cast<double>(tail_) / perBar : 0.0;
  lengthQuarterNotes_ -= static_cast<float>(cut * 4.0);
  int32_t length = clampTicks(static_cast<double>(lengthQuarterNotes_) * ppq_);
  // Never shorter than segment 0's events, never 0 ticks.
  const double events = playSegments_.empty() ? 0.0 : sumTicks(playSegments_[0], static_cast<int>(playSegments_[0].size()) - 1);
  if (length < events) {
    length = clampTicks(events);
    lengthQuarterNotes_ = static_cast<float>(length / ppq_);
  }
  rawLength_ = playLength_ = length;
  tailValid_ = false;
  updateTail();
}

void MidiTrack::applySwing(float amount) {
  if (swingBusy_.exchange(true)) return;
  // Taken before the ticks change and sought again afterwards, so playback stays at the same tick.
  const double before = position();
  for (Segment& segment : playSegments_) {
    uint32_t previous = 0;
    for (MidiEvent* event : segment) {
      float p = event->beatPosition;
      if (sixteenthGrid_) p *= 2.0f;
      const float whole = std::floor(p);
      const float d = p - whole;
      const float n = d < 0.5f ? d : 1.0f - d;
      // n is the distance to the nearest whole p, so whole positions stay and the middle moves
      // most. At amount 0.5 an event at beat 0.5 goes to 0.75; on the sixteenth grid one at 0.25
      // goes to 0.375.
      float swung = whole + d + amount * n;
      if (sixteenthGrid_) swung *= 0.5f;
      const float t = static_cast<float>(ppqInt_) * swung;
      // Converting a float outside the range of uint32_t is undefined; 4294967040 is the largest
      // float below 2^32.
      uint32_t at = t <= 0.0f ? 0u : t >= 4294967040.0f ? 4294967040u : static_cast<uint32_t>(t);
      at = std::max(at, previous);  // an amount beyond +-1 must not turn the order round
      // Set from absolute positions, not scaled from the old ticks, so repeated calls do not
      // accumulate and amount 0 gives straight timing again.
      event->ticks = at - previous;
      previous = at;
    }
  }
  tailValid_ = false;
  seek(before);
  swingAmount_ = amount;
  swingBusy_ = false;
}

void MidiTrack::postSwing(float amount) {
  postedSwing_.store(amount, std::memory_order_relaxed);
  // The release pairs with the acquire in applyPendingSwing, so whoever sees the flag also sees
  // the amount.
  swingPosted_.store(true, std::memory_order_release);
}

void MidiTrack::applyPendingSwing() {
  if (!swingPosted_.load(std::memory_order_acquire)) return;
  swingPosted_.store(false, std::memory_order_relaxed);
  applySwing(postedSwing_.load(std::memory_order_relaxed));
}

double MidiTrack::position() const {
  const Segment* segment = playing();
  if (!segment) return 0.0;
  // With deltas 0 and 240, index 1 and a wait of 100, the position is 140. After the last event
  // the index is 0 again and the result can be negative.
  return sumTicks(*segment, eventIndex_) - wait_;
}

void MidiTrack::seek(double ticks) {
  const Segment* segment = playing();
  if (!segment) return;
  updateTail();
  double t = std::fmod(ticks, static_cast<double>(playLength_));
  // Folds such a negative position back into the loop: -500 in a length of 1920 becomes 1420.
  if (t < 0.0) t += playLength_;
  double c = 0.0;
  for (size_t i = 0; i < segment->size(); ++i) {
    c += (*segment)[i]->ticks;
    if (t <= c) {
      eventIndex_ = static_cast<int>(i);
      wait_ = c - t;
      return;
    }
  }
  // Past the last event: the next one is the first of the next pass.
  const double d = (*segment)[0]->ticks + std::max<int32_t>(tail_, 0);
  eventIndex_ = 0;
  // With the last event at 1440, a tail of 480 and a first delta of 0, seeking 1700 waits 220
  // ticks.
  wait_ = std::max(c + d - t, 0.0);
}

void MidiTrack::seekBars(double bars, double quarterNotes) {
  seek(ppq_ * (quarterNotes + quarterNotesPerBar_ * bars));
}

void MidiTrack::restart(double offsetQuarterNotes) {
  const Segment* segment = playing();
  if (!segment) return;
  elapsed_ = 0.0;
  eventIndex_ = 0;
  wait_ = (*segment)[0]->ticks + ppq_ * offsetQuarterNotes;
}

MidiEvent* MidiTrack::nextDueEvent(double tempo, double blockQuarterNotes, float& frame,
                                   bool& moreDue, bool& heldFlag, double framesPerBeat) {
  // The first call of a block. A posted swing is taken only here, not between the events of one
  // block.
  if (!inBlock_) {
    applyPendingSwing();
    dueInBlock_ = 0;
  }
  moreDue = false;
  inBlock_ = false;
  const Segment* segment = playing();
  if (!segment) return nullptr;
  heldFlag = false;
  updateTail();
  const double x = blockQuarterNotes * ppq_;
  MidiEvent* due = nullptr;
  if (x >= wait_ && dueInBlock_ < segment->size()) {
    due = (*segment)[static_cast<size_t>(eventIndex_)];
    const double perBeat = framesPerBeat > 0.0 ? framesPerBeat : sampleRate_ / (tempo / 60.0);
    const double at = perBeat * (wait_ / ppq_);
    frame = static_cast<float>(std::max(0.0, std::floor(at + 0.5)));
    ++dueInBlock_;
    if (++eventIndex_ >= static_cast<int>(segment->size())) {
      eventIndex_ = 0;
      wait_ += std::max<int32_t>(tail_, 0);
    }
    // wait_ keeps counting from the block's start until the last call of the block, which takes x
    // off.
    wait_ += (*segment)[static_cast<size_t>(eventIndex_)]->ticks;
  }
  if (x >= wait_ && dueInBlock_ < segment->size()) {
    moreDue = true;
    inBlock_ = true;
  } else {
    // Only a block that cut a sequence short can leave the next event behind its start.
    wait_ = std::max(wait_ - x, 0.0);
    elapsed_ += x;
  }
  return due;
}

bool MidiTrack::jumpToSegment(int segment) {
  if (segment == currentSegment_) return true;
  if (playSegments_.empty()) return true;
  // Must be read while currentSegment_ still names the old segment.
  const double p = position();
  if (segment < 0 || segment >= static_cast<int>(playSegments_.size())) segment = 0;
  currentSegment_ = segment;
  tailValid_ = false;
  bool found = false;
  double c = 0.0;
  const Segment& events = playSegments_[static_cast<size_t>(segment)];
  for (size_t i = 0; i < events.size(); ++i) {
    c += events[i]->ticks;
    if (p < c) {
      eventIndex_ = static_cast<int>(i);
      wait_ = c - p;
      found = true;
      break;
    }
  }
  if (!found) {
    // Beyond the segment's last event: wait for the next pass, never past the events.
    eventIndex_ = 0;
    seek(p);
  }
  applySwing(swingAmount_);
  return found;
}

bool MidiTrack::eventsAt(int segment, double ticks, std::vector<MidiEvent*>& out) const {
  if (segment < 0 || segment >= static_cast<int>(playSegments_.size())) return false;
  bool found = false;
  double c = 0.0;
  for (MidiEvent* event : playSegments_[static_cast<size_t>(segment)]) {
    c += event->ticks;
    if (c > ticks) break;
    if (c == ticks) {
      // Appended to what out already holds; the track still owns the event.
      out.push_back(event);
      found = true;
    }
  }
  return found;
}
