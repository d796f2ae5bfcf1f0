// Sensor and Compressor: the dynamics engine behind the compressor and expander modules.
// A running-mean level detector, a static gain curve tabulated on 1000 input-level steps
// and a smoothed gain with separate rise and fall speeds and an optional hold.
#pragma once

#include "modules/CompressorKernels.h"

#include <vector>

// Running mean of the last `length` detector inputs (at most one second at 44.1 kHz, or
// the longest length its owner asks for).
class Sensor {
 public:
  static constexpr int kCapacity = 44100;

  // Room for `longest` inputs (held to 1..kCapacity).
  explicit Sensor(int longest = kCapacity);
  virtual ~Sensor() = default;

  // A new length (held to 1..getCapacity()) clears the history; the same length keeps it.
  void setLength(int samples) noexcept;
  void reset() noexcept;
  // One magnitude in, the detector level out: sqrt(mean(|x| + 0.0001)).
  float process(float value) noexcept;
  // process() over a block in place: each value becomes what process(value) gives, in order.
  void processBlock(float* values, int count) noexcept;

  int getLength() const { return length_; }
  int getCapacity() const { return static_cast<int>(ring_.size()); }

 private:
  // Runs the detector inside its own gain loop.
  friend class Compressor;

  // The first half of processBlock(): each value becomes the running sum whose level
  // levelOf() gives.
  void sumBlock(float* values, int count) noexcept;
  float levelOf(float sum) const noexcept;

  // The running sum's state in locals for a block's loop; store() writes it back.
  using Run = compressor_kernels::RunningSum;
  Run run() noexcept { return {ring_.data(), length_, sum_, position_}; }
  void store(const Run& r) noexcept {
    sum_ = r.sum;
    position_ = r.position;
  }

  int length_ = 10;
  float inverseLength_ = 0.1f;
  float sum_ = 0.0f;
  std::vector<float> ring_;
  int position_ = 0;
};

class Compressor {
 public:
  static constexpr int kSteps = 1000;

  // longestDetectorMs: the longest detectorMs the owner will set; the detector's room for
  // it is taken once here (a longer one is held to it).
  Compressor(float sampleRate, float thresholdLin, float slope, float attackMs, float releaseMs,
             float kneeDb, bool autoGain, bool expander, float longestDetectorMs = 1000.0f);
  Compressor(const Compressor&) = delete;
  Compressor& operator=(const Compressor&) = delete;
  virtual ~Compressor() = default;

  // Brings the derived values up to date with the fields. The gain table is rebuilt only
  // when the curve's inputs (threshold, slope, knee, kind) changed since the last build.
  void recompute() noexcept;

  // Each returns the new gain.
  float processMono(float& x) noexcept;
  float processStereo(float& left, float& right) noexcept;
  float processSidechainMono(float& x, float key) noexcept;
  float processSidechainStereo(float& left, float& right, float keyLeft, float keyRight) noexcept;
  // A block through the calls above, frame by frame with the same arithmetic: the right
  // channel may be null (mono), the key null (the plain variants); outputs may be the inputs.
  // At most kBlockMax frames.
  static constexpr int kBlockMax = 128;
  void processBlock(const float* left, const float* right, const float* keyLeft,
                    const float* keyRight, float* outLeft, float* outRight, float* gains,
                    int frames) noexcept;

  Sensor& sensor() { return sensor_; }
  const float* gainTable() const { return gainTable_.data(); }
  const float* levelDbTable() const { return levelDbTable_.data(); }
  // The table step a detector level selects (levels of 2.0 and above use the last).
  static int stepFor(float level) noexcept {
    const float s = level * 500.0f;
    if (s >= float(kSteps - 1)) return kSteps - 1;
    return s > 0.0f ? static_cast<int>(s) : 0;  // NaN reads as step 0
  }
  int getTableBuilds() const { return tableBuilds_; }

  // Fields written by the owner, which then calls recompute().
  float sampleRate;
  float kneeDb;        // 0 is used as 0.1
  float thresholdLin;  // kept equal to 10^(thresholdDb / 20) by the owner
  float thresholdDb;
  float slope;         // output dB per input dB beyond the threshold (1 / ratio)
  float makeUpGain = 1.0f;
  float attackMs;
  float releaseMs;
  float holdMs = 0.0f;
  int holdSamples = 0;
  int holdCounter = 0;
  float gain = 1.0f;
  bool autoGain;
  bool expander;
  int fallSamples = 0;
  float fallCoef = 1.0f;
  int riseSamples = 0;
  float riseCoef = 1.0f;
  static constexpr float kFirstDetectorMs = 1.0f;
  float detectorMs = kFirstDetectorMs;

 private:
  void buildTable() noexcept;
  inline float target(float detectorInput) noexcept;
  inline void heldUpdate(float target) noexcept;
  int samplesFor(float ms) const noexcept;
  // The block's gains from its detector inputs, two ways with the same results: the detector
  // over the whole block first, which lets a still gain skip its steps, or the detector and
  // the gain steps in one loop, where both chains run at once. Each returns whether the last
  // step left the gain as it was.
  bool stepAfterDetector(float* levels, float* gains, int frames) noexcept;
  bool stepWithDetector(const float* levels, float* gains, int frames) noexcept;

  Sensor sensor_;
  std::vector<float> gainTable_;
  std::vector<float> levelDbTable_;
  // The curve inputs of the current table.
  struct Curve {
    float thresholdDb, thresholdLin, slope, kneeDb;
    bool expander;
    bool operator==(const Curve& o) const {
      return thresholdDb == o.thresholdDb && thresholdLin == o.thresholdLin && slope == o.slope &&
             kneeDb == o.kneeDb && expander == o.expander;
    }
  };
  Curve builtFor_{};
  bool built_ = false;
  int tableBuilds_ = 0;
  // How many steps from the first hold the first step's gain, bit for bit.
  int flatSteps_ = 1;
  // Picks the next block's way: a gain that stood still at the end of the last block
  // likely stands still through the next.
  bool stillLast_ = true;
};
