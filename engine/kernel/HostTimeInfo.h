// HostTimeInfo: the host's tempo, time signature and musical position as last reported,
// advanced block by block between reports. Owned by the root's EngineRoot.
#pragma once

#include <functional>
#include <string>

class ADspModule;

class HostTimeInfo {
 public:
  // root: the root module; its sample rate and global clock are used for positions.
  explicit HostTimeInfo(ADspModule* root);

  void setTempo(double bpm) { tempo_ = bpm; }
  double getTempo() const { return tempo_; }
  bool hasTempo() const { return tempo_ > 0.0; }

  void setPlaying(bool playing) { playing_ = playing; }
  // Whether the transport plays in the current engine block.
  bool isPlaying() const { return playing_ && !stopHeld_; }
  // The host stopped: the next engine block sees the transport stopped even if the host
  // plays again before it runs (a stop shorter than the frames the engine holds), so that
  // what follows the transport stops and starts again from the host's position, on the grid.
  // That block is the start's first, whose frames all lie before the host's start.
  void holdStopForNextBlock() { stopHeld_ = true; }
  // False for a host without a transport of its own (a standalone player): nothing there
  // starts or stops with a transport.
  void setHasTransport(bool has) { hasTransport_ = has; }
  bool hasTransport() const { return hasTransport_; }
  // True while the host's reported position is its own to the frame at any tempo (the
  // DirectX-instrument wrapper walks the host's tempo map): the style follows it wherever its
  // own clock parts from it by a frame. Else reports may jitter and are followed by their bound.
  void setPositionExact(bool exact) { positionExact_ = exact; }
  bool positionExact() const { return positionExact_; }

  // Values below 1 are ignored (a host without a signature).
  void setTimeSigNumerator(int n);
  void setTimeSigDenominator(int d);
  int getTimeSigNumerator() const { return meterNumerator_; }
  int getTimeSigDenominator() const { return meterDenominator_; }
  double getBeatsPerBar() const { return beatsPerBar_; }

  void setBarStart(double beats) { barStart_ = beats; }
  double getBarStart() const { return barStart_; }

  void setSampleRate(float rate) { sampleRate_ = rate; }
  float getSampleRate() const { return sampleRate_; }

  // Stores n, then runs the handler (the root re-sizes its block buffers and finds its
  // input and output modules).
  void setMaxBlockSize(int n);
  int getMaxBlockSize() const { return maxBlockSize_; }
  void setMaxBlockSizeHandler(std::function<void()> handler) { maxBlockSizeHandler_ = std::move(handler); }

  // Channels, twice the number of stereo output pairs.
  void setOutputCount(int n) { outputCount_ = n; }
  int getOutputCount() const { return outputCount_; }

  // Samples; above 0 it also moves the global clock there (which counts only while running).
  void setSamplePosition(double samples);
  double getSamplePosition() const { return hostSamplePosition_; }
  // Quarter-note beats; -1 or less: the host gave none. Placed so, the position is the
  // block's own frames', and its MIDI trails it by the engine's block delay.
  void setPpqPosition(double beats);
  // A playing host's report at the first frame of its call: beats as setPpqPosition, and
  // the start of that bar when hasBarStart. Every block plays the host's position of one
  // engine block (the reported latency) before its output, so that the style sits on the
  // host's grid whatever the host processed before it pressed play. A start, or a jump away
  // from where the engine's blocks have come, stays until an engine block has taken it: a
  // call shorter than a block may run none. That block's frames before the start's are
  // its cut (startCutFrames). Reports that follow on leave the blocks' own count, which is
  // the same however the host splits its calls.
  void reportPlayingPosition(double beats, bool hasBarStart, double barStart);
  // The root's frames of the host's next call that its blocks have rendered already (the
  // next block's output starts that far into the call).
  void setRenderedAheadSource(std::function<int()> source) { renderedAhead_ = std::move(source); }
  // Called at the host's start, before its position is placed: the root begins its blocks
  // anew at the call's first frame, so that they fall on the host's timeline the same way
  // whatever the host processed before play.
  void setStartHandler(std::function<void()> handler) { startHandler_ = std::move(handler); }
  // How many frames the MIDI a block receives trails the position it plays from: none while
  // the host reports its position (both are one block before the output); the engine's
  // block delay for a position placed by setPpqPosition; without a position `fifoLag`, the
  // frames the root's FIFO held before the part (the call's first frame is its position).
  int midiLagFrames(int fifoLag) const;
  // Frames at the current block's start that lie before the host's start or jump (1 to 128,
  // in the first block that plays it; else 0): the host played nothing there.
  int startCutFrames() const { return startCut_; }
  // The frame of the current block from which its frames go at getTempo() (0: all of them):
  // a host's tempo change between two calls falls there. The frames before it went at
  // getTempoBeforeChange().
  int tempoChangeFrame() const { return changeFrame_; }
  double getTempoBeforeChange() const { return tempoBefore_; }
  double getMusicalPosition() const { return musicalPosition_; }
  double getBeatsPerBlock() const { return beatsPerBlock_; }

  double getPositionInBeats() const;
  double getPositionSampleOffset() const;
  // "bar : beat", both from 1.
  std::string formatBarBeat() const;

  // Once per engine block, on the audio thread.
  void advance() noexcept;
  // Engine blocks run since the engine was made: the same for every push inside one block.
  unsigned long long blocksRun() const noexcept { return blocksRun_; }

 private:
  void placePosition(double beats);
  double rootRate() const;
  double samplesPerBeat() const;  // 0 without a tempo
  double samplesPerBeat(double bpm) const;

  ADspModule* owner_;
  int maxBlockSize_ = 1024;
  int outputCount_ = 0;
  int meterNumerator_ = 4;
  int meterDenominator_ = 4;
  double tempo_ = 120.0;
  double beatsPerBar_ = 4.0;
  double musicalPosition_ = -1.0;
  double hostSamplePosition_ = 0.0;
  double beatsPerBlock_ = 0.0;
  double barStart_ = -1.0;
  // The next block's frames before changeFrame_ go at tempoBefore_, the rest at blockTempo_.
  int changeFrame_ = 0;
  double tempoBefore_ = 120.0;
  double blockTempo_ = 120.0;
  bool jumpWaiting_ = false;  // the position is a start or jump no block has taken yet
  int startCut_ = 0;
  bool reported_ = false;  // the position came by reportPlayingPosition, one block back
  bool playing_ = false;
  unsigned long long blocksRun_ = 0;
  bool stopHeld_ = false;  // the host stopped since the last engine block
  bool hasTransport_ = true;
  bool positionExact_ = false;
  float sampleRate_ = 44100.0f;
  std::function<void()> maxBlockSizeHandler_;
  std::function<int()> renderedAhead_;
  std::function<void()> startHandler_;
};
