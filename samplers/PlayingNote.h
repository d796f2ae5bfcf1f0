// APlayingNote, PlayingNote: the voice of one sounding sampler note. VoicePool: voices made
// ahead of time so that starting and ending notes never allocates.
#pragma once

#include "samplers/DecodedSound.h"

#include <atomic>
#include <memory>
#include <vector>

class LayeredSample;
class Sample;
class SampleLibrary;
struct FrameWindow;

class APlayingNote {
 public:
  virtual ~APlayingNote() = default;
  // Adds into the buffers (never overwrites). The ambience pair may be null: then every
  // layer goes to the dry pair. Returns frames when there was nothing to render, the
  // frames left in the block when the release ended in it, else 0.
  virtual int render(int frames, float engineRate, float* dryLeft, float* dryRight,
                     float* ambienceLeft, float* ambienceRight) = 0;
  virtual void setReserved(int) {}
  virtual void setSpeedFactor(float factor) = 0;
  virtual void setRampLength(int ms) = 0;
  virtual void fadeOut(int ms) = 0;
  virtual void setReleaseDelay(int frames) = 0;
  virtual bool hasSample() const = 0;
};

class PlayingNote : public APlayingNote {
 public:
  static constexpr int kMaxLayers = 16;
  enum State { kPlaying = 0, kReleasing = 1, kFinished = 3 };

  // A finished voice without sample, ready for start(), with room of its own for its layers.
  PlayingNote();
  // sensitivity -1..1; ambienceMix shifts the weights between dry and ambience layers (0
  // leaves the tables' weights); reserved1 and reserved2 are not read.
  PlayingNote(SampleLibrary* library, int setKey, int note, int velocity, int startDelay,
              float speedFactor, int reserved1, int reserved2, float sensitivity,
              float ambienceMix, int wetDelay);
  ~PlayingNote() override;
  PlayingNote(const PlayingNote&) = delete;
  PlayingNote& operator=(const PlayingNote&) = delete;

  // Starts the voice anew (letting go of what it played before); allocates nothing.
  void start(SampleLibrary* library, int setKey, int note, int velocity, int startDelay,
             float speedFactor, float sensitivity, float ambienceMix, int wetDelay);
  // Lets go of the samples: the voice is finished and has no sample.
  void stop();

  int render(int frames, float engineRate, float* dryLeft, float* dryRight, float* ambienceLeft,
             float* ambienceRight) override;
  void setSpeedFactor(float factor) override;
  void setRampLength(int ms) override { rampFrames_ = ms * framesPerMs_; }
  // The gain falls to 0 over ms milliseconds once the release delay has passed.
  void fadeOut(int ms) override;
  void setReleaseDelay(int frames) override { releaseDelay_ = frames; }
  bool hasSample() const override { return layeredSample_ != nullptr; }
  // The samplers' release: fadeOut(n), a delay of n frames, then releasing.
  void release(int n);
  // Releases at once with a fade of one millisecond: the voice ends within a block.
  void endNow();

  bool hasStarted() const { return started_; }
  int getState() const { return state_; }
  int getNote() const { return note_; }
  int getSetKey() const { return setKey_; }
  int getVelocity() const { return velocity_; }
  int getStartDelay() const { return startDelay_; }
  int getReleaseDelay() const { return releaseDelay_; }
  int getFadeFrames() const { return fadeFrames_; }
  float getGain() const { return gain_; }
  float getLastGain() const { return lastGain_; }
  float getSpeed() const { return speed_; }
  int getFramesPerMs() const { return framesPerMs_; }
  float getEnvelopeCoefficient() const { return envelopeCoefficient_; }
  float getEnvelopeTarget() const { return envelopeTarget_; }
  int getLayerCount() const { return layerCount_; }
  float getLayerWeight(int i) const { return layers_[i].weight; }
  bool isAmbienceLayer(int i) const { return layers_[i].ambience; }
  Sample* getLayer(int i) const { return layers_[i].sample; }
  double getPosition(int i) const { return layers_[i].position; }

 private:
  // What a block reads of one layer, side by side: what it needs of the sample is taken
  // when the voice starts. Kept small: every voice of a pool holds kMaxLayers of them.
  struct Layer {
    double position = 0.0;        // in frames of the layer's sample
    double step = 1.0;            // frames of the sample an engine frame
    union {
      const void* fixedLeft = nullptr;  // the sample's frames when they stay put (fixedCount >= 0):
      FrameWindow* window;              // else the voice's own window of the sample, or null
    };
    const void* fixedRight = nullptr;  // 16-bit values when fixedShort, else floats
    Sample* sample = nullptr;
    int fixedCount = -1;  // see Sample::getFixedFrames; -1: asked of the sample each block
    int sampleFrames = 0;
    int sampleRate = 44100;
    float weight = 0.0f;
    bool fixedShort = false;
    bool ambience = false;
  };
  // The frames of a layer handed out for the block being rendered.
  struct Handed {
    SampleFrames frames;
    int count = 0;
  };

  void chooseLayers(float ambienceMix);
  void addLayer(Sample* s, float weight);
  // A layer over frames from..run of the block, through the variant for the frames its
  // sample handed out (from frame `first`): T is float, or 16-bit values read through
  // kShortScale.
  [[gnu::always_inline]] inline static int renderLayer(Layer& layer, const Handed& handed, int from, int run,
                                                       int first, float gain, float* outL, float* outR) noexcept;
  // A layer at step 1 from a whole position: frames from..end sound, and those in lo..hi
  // read the handed-out frame j + at.
  struct UnitRun {
    int end, at, lo, hi;
  };
  // False when the layer's position is not a whole frame index.
  static bool planUnitRun(const Layer& layer, int handed, int from, int run, int first, UnitRun& plan) noexcept;
  // Layers a and b (from, first, gain and stopped for each, in that order) into the same
  // outputs in one pass, when both read 16-bit frames at step 1 from whole positions and
  // their gains carry kShortScale exactly; false, having done nothing, otherwise.
  static bool renderPairAtUnitStep(Layer& a, Layer& b, const Handed* handed, const int* from, int run,
                                   const int* first,
                                   const float* gain, float* outL, float* outR, int* stopped) noexcept;
  template <class T>
  [[gnu::always_inline]] inline static int renderLayerAtUnitStep(Layer& layer, int handed, int from, int run, int first, float gain,
                                   float* outL, float* outR, const T* left, const T* right) noexcept;
  template <class T>
  static int renderLayerInterpolated(Layer& layer, int handed, int from, int run, int first, float gain,
                                     float* outL, float* outR, const T* left, const T* right) noexcept;

  friend class VoicePool;
  // A finished voice whose layers live in room (kMaxLayers of them, lent by the pool; not
  // constructed until a layer is added there).
  explicit PlayingNote(Layer* room) noexcept;

  std::unique_ptr<Layer[]> ownRoom_;
  Layer* layers_ = nullptr;
  int state_ = kFinished;
  int note_ = 0;
  int setKey_ = 0;
  int velocity_ = 0;
  float gain_ = 1.0f;
  float lastGain_ = 1.0f;
  int startDelay_ = 0;
  int releaseDelay_ = 0;
  LayeredSample* layeredSample_ = nullptr;
  int layerCount_ = 0;
  int fadeFrames_ = 0;
  float fadeStep_ = 0.0f;
  float envelopeCoefficient_ = 0.0f;
  float envelopeTarget_ = 1.0f;
  int envelopeCounter_ = 0;
  int framesPerMs_ = 44;
  float speed_ = 1.0f;
  float stepsRate_ = 0.0f;  // the engine rate the layers' steps hold; 0: worked out anew
  int wetDelay_ = 0;
  int rampFrames_ = 0;
  SampleLibrary* library_ = nullptr;
  bool started_ = false;
};

// A fixed set of voices and the ordered list of those that sound. Taking a voice never
// allocates: with every voice in use the oldest releasing voice is taken over, else the
// oldest voice.
class VoicePool {
 public:
  static constexpr int kDefaultVoices = 256;

  // The voices' layers take pages of their own, backed ahead of use: those of the first
  // kBackedVoices voices (the ones taken first) when the pool is made, and then, by the
  // idle call (backAhead), those of kBackedAhead voices past the deepest one taken so far.
  // The audio thread meets a page the system has yet to back only when the voices sounding
  // at once grow by more than that between two idle calls (or before the first one).
  static constexpr int kBackedAhead = 32;
  static constexpr int kBackedVoices = kBackedAhead;

  explicit VoicePool(int voices = kDefaultVoices);
  ~VoicePool();
  VoicePool(const VoicePool&) = delete;
  VoicePool& operator=(const VoicePool&) = delete;

  // A voice at the end of the sounding list, stopped and ready for start().
  PlayingNote* acquire();
  // Stops the voice and takes it out of the sounding list.
  void remove(PlayingNote* voice);
  // Stops every sounding voice.
  void clear();
  // Ends (endNow) the voices of MIDI channel `channel` (0..15; the voices' set key is the
  // channel + 1), or every voice for -1.
  void endAll(int channel);
  // Drops the voices that finished, then renders the others into the buffers (see render).
  void renderAll(int frames, float engineRate, float* dryLeft, float* dryRight, float* ambienceLeft,
                 float* ambienceRight);

  // Idle thread: backs the layers' pages of kBackedAhead voices past the deepest one taken.
  void backAhead() noexcept;
  // Voices whose layers' pages are backed.
  int backedVoices() const { return backedVoices_; }

  int size() const { return count_; }
  bool empty() const { return count_ == 0; }
  PlayingNote* operator[](int i) const { return active_[static_cast<size_t>(i)]; }
  int capacity() const { return capacity_; }

 private:
  void removeAt(int index);
  // Backs the layers' pages of the first voices (idle thread, or the pool's making).
  void backTo(int voices) noexcept;

  void* room_ = nullptr;  // every voice's layers, pages of their own
  std::size_t roomBytes_ = 0;
  PlayingNote* voices_ = nullptr;  // capacity_ of them, made in place
  int capacity_ = 0;
  int backedVoices_ = 0;           // idle thread
  std::atomic<int> deepest_{-1};   // the deepest voice taken so far; set by whoever takes
  std::vector<PlayingNote*> free_;    // a stack, capacity for every voice
  std::vector<PlayingNote*> active_;  // oldest first, [0, count_)
  int freeCount_ = 0;
  int count_ = 0;
};
