// MidiTrack: the events of one MIDI channel of a pattern file, cut into equal segments,
// with swing and the play cursor that the style player reads once per block.
#pragma once

#include "engine/kernel/MidiReceiver.h"

#include <atomic>
#include <cstdint>
#include <vector>

class MidiTrack {
 public:
  using Segment = std::vector<MidiEvent*>;

  // ppq: ticks per quarter note (the file's division); bars: segment length in bars.
  MidiTrack(unsigned sampleRate, unsigned ppq, float bars, bool sixteenthGrid);
  virtual ~MidiTrack();
  MidiTrack(const MidiTrack&) = delete;
  MidiTrack& operator=(const MidiTrack&) = delete;

  // Reading: takes ownership of an event made by the reader.
  void appendFileEvent(MidiEvent* event);
  // A time signature read from the file: a new bar size for the segments still to cut.
  void setBarSize(double quarterNotesPerBar);
  // Called once each after the file is read, in this order.
  void buildPlaySegments(double quarterNotesPerBar);
  void trimTail();

  // Rewrites the play ticks from the beat positions. Only from the thread that plays
  // the track, or before the track is handed to it.
  void applySwing(float amount);
  // Any thread: the amount is applied by the playing thread at its next block start.
  void postSwing(float amount);

  int currentSegment() const { return currentSegment_; }
  bool jumpToSegment(int segment);
  double position() const;
  void seek(double ticks);
  void seekBars(double bars, double quarterNotes);
  void restart(double offsetQuarterNotes);
  // The event due in the current block, or null; frame: its offset in the block. While
  // moreDue comes back true the caller asks again within the same block. Each event of the
  // segment comes out at most once per block. heldFlag: the caller's flag, cleared.
  MidiEvent* nextDueEvent(double tempo, double blockQuarterNotes, float& frame, bool& moreDue,
                          bool& heldFlag, double framesPerBeat = 0.0);  // 0: at the pattern's rate
  bool eventsAt(int segment, double ticks, std::vector<MidiEvent*>& out) const;
  void updateTail();

  int getSegmentCount() const { return static_cast<int>(playSegments_.size()); }
  const std::vector<Segment>& getRawSegments() const { return rawSegments_; }
  const std::vector<Segment>& getPlaySegments() const { return playSegments_; }
  unsigned getPpq() const { return ppqInt_; }
  double getQuarterNotesPerBar() const { return quarterNotesPerBar_; }
  float getLengthQuarterNotes() const { return lengthQuarterNotes_; }
  int32_t getRawLength() const { return rawLength_; }
  int32_t getPlayLength() const { return playLength_; }
  int32_t getTail() { updateTail(); return tail_; }
  float getSwingAmount() const { return swingAmount_; }
  double getWait() const { return wait_; }
  double getElapsed() const { return elapsed_; }
  int getEventIndex() const { return eventIndex_; }

 private:
  int32_t ticksPerBar() const;
  const Segment* playing() const;  // the current play segment when it has events
  double sumTicks(const Segment& segment, int last) const;
  void applyPendingSwing();
  static void destroy(std::vector<Segment>& segments);

  std::vector<Segment> rawSegments_;
  std::vector<Segment> playSegments_;
  double sampleRate_;
  double ppq_;
  unsigned ppqInt_;
  double bars_;
  double quarterNotesPerBar_ = 4.0;
  float lengthQuarterNotes_;
  int32_t rawLength_;
  int32_t playLength_;
  int32_t buildSegment_ = 0;
  int32_t buildTicks_ = 0;
  int currentSegment_ = 0;
  int eventIndex_ = 0;
  double wait_ = 0.0;
  double elapsed_ = 0.0;
  int32_t tail_ = 0;
  bool tailValid_ = false;
  float swingAmount_ = 0.0f;
  bool sixteenthGrid_;
  double lastBarSize_ = 0.0;
  std::atomic<bool> swingBusy_{false};
  std::atomic<bool> rebuildBusy_{false};
  std::atomic<bool> swingPosted_{false};
  std::atomic<float> postedSwing_{0.0f};
  bool inBlock_ = false;      // a block's sequence of nextDueEvent calls is under way
  size_t dueInBlock_ = 0;     // events returned in the current block
};
