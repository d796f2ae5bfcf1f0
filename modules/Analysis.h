// FFTModule, OscilloscopeModule: analysis stages that pass their signal on.
#pragma once

#include "engine/kernel/Module.h"
#include "modules/Fft.h"

#include <memory>
#include <string>

class EnumParam;
class IntegerParam;

// Mono: gathers "In" into frames of "Samples" (a power of two, 32 to 8192), runs each
// through the Hann window, the forward and the inverse FFT, removes the window and sends
// the frame on in blocks of at most 128 frames. Stereo: passes blocks through unchanged.
class FFTModule : public ADspModule {
 public:
  static constexpr int kMonoTypeId = 158;
  static constexpr int kStereoTypeId = 159;
  static constexpr int kMinLength = 32;
  static constexpr int kMaxLength = 8192;

  FFTModule(int typeId, std::string name, double sampleRate, bool stereo, ModuleOwner owner);
  ~FFTModule() override;

  // Takes "Samples" as the new frame length (gathered samples are kept).
  void tick(int frames) override;
  void reset() override;

  int getLength() const { return length_; }
  int getFill() const { return fill_; }
  // The power of two from 32 to 8192 that a "Samples" value gives (rounded down).
  static int lengthFor(float samples);

 private:
  int32_t processMono(const float* buffer, int frames, int32_t tag, bool silent) noexcept;
  int32_t processStereo(const float* left, const float* right, int frames, int32_t tag,
                        bool silent) noexcept;
  // Transforms the first length_ gathered samples and sends them on.
  int32_t completeFrame(int32_t tag) noexcept;

  bool stereo_;
  OutputPinM* outM_ = nullptr;
  OutputPinS* outS_ = nullptr;
  IntegerParam* samples_;
  EnumParam* window_;
  std::unique_ptr<FftProcessor> fft_;
  WindowFunction windowFunction_;
  // Gathered input: a whole frame plus one block that arrives after it.
  std::unique_ptr<float[]> gather_;
  std::unique_ptr<double[]> re_;
  std::unique_ptr<double[]> im_;
  std::unique_ptr<double[]> windowBuffer_;  // n + 2 values
  std::unique_ptr<float[]> output_;
  int windowLength_ = 0;  // the n the window buffer was made for
  int fill_ = 0;
  int length_ = kMinLength;
};

// Passes "In" to "Out" as it comes; silence goes on as a silent 128-frame block.
class OscilloscopeModule : public ADspModule {
 public:
  static constexpr int kMonoTypeId = 160;
  static constexpr int kStereoTypeId = 161;

  // timeBase and points: display settings from the module table, kept for the editor.
  OscilloscopeModule(int typeId, std::string name, double sampleRate, bool stereo,
                     ModuleOwner owner, float timeBase, int points);
  ~OscilloscopeModule() override;

  float getTimeBase() const { return timeBase_; }
  int getPoints() const { return points_; }

 private:
  int32_t processMono(const float* buffer, int frames, int32_t tag, bool silent) noexcept;
  int32_t processStereo(const float* left, const float* right, int frames, int32_t tag,
                        bool silent) noexcept;

  bool stereo_;
  OutputPinM* outM_ = nullptr;
  OutputPinS* outS_ = nullptr;
  float timeBase_;
  int points_;
};
