// LayeredSample, SampleSet, RandomSampleSet, AlternatingSampleSet, SampleLibrary: a
// sampler's sounds by set keys, note and velocity layer.
#pragma once

#include <array>
#include <map>
#include <memory>
#include <string>
#include <vector>

class DecodeBufferPool;
class FrameWindowPool;
class OnDemandSample;
class Sample;

// Everything that may sound for one note: samples with velocity ranges and 128-entry
// velocity tables, crossfaded where the ranges overlap.
class LayeredSample {
 public:
  explicit LayeredSample(bool randomChoice = false);
  ~LayeredSample();
  LayeredSample(const LayeredSample&) = delete;
  LayeredSample& operator=(const LayeredSample&) = delete;

  // The new sample, or null when its data did not load. An archive FLAC entry without
  // balance whose packed form is live (PackedSample::packAhead) is a packed sample; else
  // the class follows the name: ".ogg" anywhere, then ".flac", else a sample read whole.
  Sample* addSample(bool fromDisk, const std::string& name, float tuneSemitones, float gainDb,
                    int lowVelocity, int highVelocity, bool layerFlag, bool decodeNow,
                    float balance);

  int size() const { return static_cast<int>(samples_.size()); }
  Sample* getSample(int i) const { return samples_[static_cast<size_t>(i)].get(); }
  bool isRandomChoice() const { return randomChoice_; }
  float getTune() const { return tune_; }
  bool getLayerFlag() const { return layerFlag_; }

  // Fills table with the layer curve of lowVelocity..highVelocity (0 outside it).
  static void fillVelocityTable(float* table, int lowVelocity, int highVelocity);

 private:
  std::vector<std::unique_ptr<Sample>> samples_;
  bool randomChoice_;
  float tune_ = 1.0f;
  bool layerFlag_ = false;
};

// Notes 0..127 to layered samples; other notes have none.
class NoteMap {
 public:
  static constexpr int kNotes = 128;

  LayeredSample* find(int note) const;
  LayeredSample& obtain(int note, bool randomChoice);  // note must be inside 0..127
  void dropIfEmpty(int note);  // a note whose every sample was refused holds nothing
  template <class Fn>
  void forEachSample(Fn fn) const;
  int size() const;
  void clear();

 private:
  std::array<std::unique_ptr<LayeredSample>, kNotes> notes_;
};

// One note map under a pair of keys.
class SampleSet {
 public:
  SampleSet(int key1, int key2);
  virtual ~SampleSet();
  SampleSet(const SampleSet&) = delete;
  SampleSet& operator=(const SampleSet&) = delete;

  virtual int size() const;
  // Whether the sample's data loaded; a note outside 0..127 is refused.
  virtual bool addSample(bool fromDisk, bool ambience, int alternative, int note,
                         const std::string& name, bool randomChoice, float tuneSemitones,
                         float gainDb, int lowVelocity, int highVelocity, bool layerFlag,
                         float balance, bool decodeNow);
  virtual LayeredSample* lookup(int note);
  // A voice of the note started: an alternating set turns to the note's next alternative.
  virtual void advance(int) {}
  // The same, held (see holdTurns) when `held` is set.
  virtual void advance(int note, bool held) {
    (void)held;
    advance(note);
  }
  // Every note back to its first alternative, as the set was loaded (audio thread).
  virtual void restartTurns() noexcept {}
  // Audio thread. From holdTurns on (a hold held already starts again), the steps made by
  // advance(note, true) are held and the others stand; releaseTurns(true) takes the held
  // ones back, each note then where the standing steps alone take it from where it was, and
  // releaseTurns(false) keeps them.
  virtual void holdTurns() noexcept {}
  virtual void releaseTurns(bool takeBack) noexcept { (void)takeBack; }
  virtual void openDecoders();
  virtual void closeDecoders();
  virtual void setDryVolume(float v);
  virtual void setAmbienceVolume(float v);
  virtual void setBalance(float b);
  virtual void clear();

  int getKey1() const { return key1_; }
  int getKey2() const { return key2_; }

  // Every sample of the set, for the library's bookkeeping.
  virtual void collectSamples(std::vector<Sample*>& out) const;

 protected:
  static bool addTo(NoteMap& map, bool fromDisk, bool ambience, int note, const std::string& name,
                    bool randomChoice, float tuneSemitones, float gainDb, int lowVelocity,
                    int highVelocity, bool layerFlag, float balance, bool decodeNow);
  static void setVolume(const NoteMap& map, bool ambience, float v);
  static void setBalanceOf(const NoteMap& map, float b);

  NoteMap map_;

 private:
  int key1_;
  int key2_;
};

// A bag of alternatives of which a random one answers whatever the note.
class RandomSampleSet : public SampleSet {
 public:
  RandomSampleSet(int key1, int key2);
  ~RandomSampleSet() override;

  int size() const override { return static_cast<int>(alternatives_.size()); }
  LayeredSample* lookup(int note) override;
  void clear() override;
  void collectSamples(std::vector<Sample*>& out) const override;
  // The reserved arguments are not read.
  bool addAlternative(bool fromDisk, int reserved1, const std::string& name, int reserved2,
                      int reserved3, float gainDb, int lowVelocity, int highVelocity,
                      bool layerFlag, float balance, bool decodeNow);

 private:
  std::vector<std::unique_ptr<LayeredSample>> alternatives_;
};

// Several note maps taken in turn, each note on its own: a lookup answers the note's current
// map (the next one holding the note), and only advance moves the note on.
class AlternatingSampleSet : public SampleSet {
 public:
  AlternatingSampleSet(int key1, int key2);
  ~AlternatingSampleSet() override;

  int size() const override;
  // An alternative beyond the last map appends empty maps up to it.
  bool addSample(bool fromDisk, bool ambience, int alternative, int note, const std::string& name,
                 bool randomChoice, float tuneSemitones, float gainDb, int lowVelocity,
                 int highVelocity, bool layerFlag, float balance, bool decodeNow) override;
  LayeredSample* lookup(int note) override;
  void advance(int note) override;
  void advance(int note, bool held) override;
  void restartTurns() noexcept override {
    turns_.fill(0);
    holding_ = false;
  }
  void holdTurns() noexcept override;
  void releaseTurns(bool takeBack) noexcept override;
  void openDecoders() override;
  void closeDecoders() override;
  void setDryVolume(float v) override;
  void setAmbienceVolume(float v) override;
  void setBalance(float b) override;  // the first map only
  void clear() override;
  void collectSamples(std::vector<Sample*>& out) const override;

  int getMapCount() const { return static_cast<int>(maps_.size()); }
  // The map a lookup of the note answers from; -1 when no map holds the note.
  int currentMap(int note) const;

 private:
  // The note's next map from `turn` on (the turn itself when no map holds the note).
  int nextTurn(int note, int turn) const;

  std::vector<std::unique_ptr<NoteMap>> maps_;
  std::array<int, NoteMap::kNotes> turns_{};  // per note: the map to try first
  // While held: each note's turn when the hold began, and the steps since that stand.
  std::array<int, NoteMap::kNotes> heldFrom_{};
  std::array<int, NoteMap::kNotes> standing_{};
  bool holding_ = false;
};

// The sample sets of one sampler and the settings its voices read.
class SampleLibrary {
 public:
  static constexpr unsigned kSampleRate = 44100;

  explicit SampleLibrary(std::string name);
  ~SampleLibrary();
  SampleLibrary(const SampleLibrary&) = delete;
  SampleLibrary& operator=(const SampleLibrary&) = delete;

  // Into the set with both keys, made on first use: alternating for an alternative of 0
  // or more, random for a random choice on note -1, else plain.
  bool addSample(bool fromDisk, bool ambience, int alternative, int key1, int key2, int note,
                 const std::string& name, bool layerFlag, float tuneSemitones, float gainDb,
                 int lowVelocity, int highVelocity, bool randomChoice, float balance,
                 bool decodeNow);

  // The first set whose key1 is the selector (selector not 0) or whose key2 is key (key
  // not 0), else the last set with both keys 0, else null.
  SampleSet* findSet(int key) const;
  // Neither moves a round robin: only takeForVoice does.
  LayeredSample* lookup(int key, int note);
  bool hasSample(int key, int note) { return lookup(key, note) != nullptr; }
  // The lookup for a voice that starts: the set's round robin then moves on for the note.
  LayeredSample* takeForVoice(int key, int note);

  void setDryVolume(float v);
  void setAmbienceVolume(float v);  // doubled for the sets
  // Every alternating set's notes back to their first alternative, as the kit was loaded
  // (audio thread; a reset keeps them where they are).
  void restartTurns() noexcept;
  // Audio thread: every set's round robin held and released (SampleSet::holdTurns); while
  // held, the steps of the voices started with markHeldSteps(true) are the held ones.
  void holdTurns() noexcept;
  void releaseTurns(bool takeBack) noexcept;
  void markHeldSteps(bool held) noexcept { heldSteps_ = held; }
  void openDecoders();
  void closeDecoders();

  // Loading thread, while no voice plays from the library: opens the Ogg decoders and
  // reserves one decode buffer for each on-demand sample that may sound at once (at most
  // maxSounding voices, and no more than sample_limits::kPoolFrames frames in all), each
  // long enough for the longest of them.
  void prepareDecodeBuffers(int maxSounding);
  // The same for several libraries of one sampler, sharing one pool: only so many of
  // their samples sound at once, whichever library they are in.
  static void prepareDecodeBuffers(const std::vector<SampleLibrary*>& libraries, int maxSounding);
  const DecodeBufferPool* getBufferPool() const { return pool_.get(); }
  // The windows its packed samples' voices decode into (shared with the libraries prepared
  // together), or null.
  const FrameWindowPool* getWindowPool() const { return windows_.get(); }
  // Loading thread, also while voices play: buffers that Ogg samples left parked when
  // their last voice ended go back to the pool, their streams rewound.
  void reclaimParked() noexcept;

  const std::string& getName() const { return name_; }
  const std::string& getFolder() const { return folder_; }
  void setFolder(const std::string& text) { folder_ = text; }
  int getSelector() const { return selector_; }
  void setSelector(int selector) { selector_ = selector; }
  float getEnvelopeShape() const { return envelopeShape_; }
  void setEnvelopeShape(float shape) { envelopeShape_ = shape; }
  unsigned getSampleRate() const { return sampleRate_; }
  RandomSampleSet& getRandomSet() { return randomSet_; }
  const std::vector<std::unique_ptr<SampleSet>>& getSets() const { return sets_; }
  std::map<std::string, std::string>& getTexts() { return texts_; }

  // Humanise: nothing switches it on; the amount counts only while it is on.
  int humaniseRange() const { return humaniseOn_ ? humaniseAmount_ : 0; }
  int getHumaniseLow() const { return humaniseLow_; }
  int getHumaniseHigh() const { return humaniseHigh_; }

 private:
  SampleSet* findExact(int key1, int key2) const;

  std::string name_;
  std::string folder_;
  std::shared_ptr<DecodeBufferPool> pool_;  // outlives the samples that use it
  std::shared_ptr<FrameWindowPool> windows_;  // the same, for packed samples
  std::vector<OnDemandSample*> parkable_;    // on-demand samples of the sets (not owned)
  std::vector<std::unique_ptr<SampleSet>> sets_;
  RandomSampleSet randomSet_{0, 0};
  std::map<std::string, std::string> texts_;
  int selector_ = 0;
  bool heldSteps_ = false;
  float envelopeShape_ = 0.5f;
  unsigned sampleRate_ = kSampleRate;
  bool humaniseOn_ = false;
  int humaniseAmount_ = 0;
  int humaniseLow_ = 0;
  int humaniseHigh_ = 0;
};
