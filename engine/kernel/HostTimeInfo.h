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
  bool isPlaying() const { return playing_; }
  // False for a host without a transport of its own (a standalone player): nothing there
  // starts or stops with a transport.
  void setHasTransport(bool has) { hasTransport_ = has; }
  bool hasTransport() const { return hasTransport_; }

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
  // Quarter-note beats; -1 or less: the host gave none.
  void setPpqPosition(double beats);
  // A playing host's report at the first frame of its call: beats as setPpqPosition, and
  // the start of that bar when hasBarStart. A start, or a jump away from where the engine's
  // blocks have come, stays until an engine block has taken it: a call shorter than a block
  // may run none, and the next call's block would begin from that call's later report and
  // pass over what lies at the start. Reports that follow on from it are left meanwhile.
  // The start's first block plays from the reported position however far into the call its
  // output lies (the lag of the start); a report that follows on gives the next block the
  // position of its own output less that lag, so that every block's position is the same
  // however the host splits its calls.
  void reportPlayingPosition(double beats, bool hasBarStart, double barStart);
  // The root's frames of the host's next call that its blocks have rendered already (the
  // next block's output starts that far into the call).
  void setRenderedAheadSource(std::function<int()> source) { renderedAhead_ = std::move(source); }
  // How many frames the MIDI a block receives trails the position it plays from: the engine's
  // block delay less the start's lag while the host reports its position; otherwise `fifoLag`,
  // the frames the root's FIFO held before the part (the call's first frame is its position).
  int midiLagFrames(int fifoLag) const;
  double getMusicalPosition() const { return musicalPosition_; }
  double getBeatsPerBlock() const { return beatsPerBlock_; }

  double getPositionInBeats() const;
  double getPositionSampleOffset() const;
  // "bar : beat", both from 1.
  std::string formatBarBeat() const;

  // Once per engine block, on the audio thread.
  void advance() noexcept;

 private:
  double rootRate() const;
  double samplesPerBeat() const;  // 0 without a tempo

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
  bool jumpWaiting_ = false;  // the position is a start or jump no block has taken yet
  double startLag_ = 0.0;     // frames the blocks' output lies after their positions since then
  bool playing_ = false;
  bool hasTransport_ = true;
  float sampleRate_ = 44100.0f;
  std::function<void()> maxBlockSizeHandler_;
  std::function<int()> renderedAhead_;
};
