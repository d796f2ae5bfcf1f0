// StereoMono, MonoStereo, StereoSplitter, MonoCombiner, MSEncoder, MSDecoder, InvertPhase:
// modules that change a signal's channel layout or polarity.
#pragma once

#include "engine/kernel/Module.h"
#include "modules/PairingModule.h"

#include <cstdint>
#include <string>

class EnumParam;


// Folds a pair to mono: (left + right) / 2.
class StereoMono : public ADspModule {
 public:
  StereoMono(int typeId, std::string name, double sampleRate, ModuleOwner owner);

 private:
  int32_t process(const float* left, const float* right, int frames, int32_t tag,
                  bool silent) noexcept;

  OutputPinM* out_;
};

// Sends a mono signal as both sides of a pair, unscaled.
class MonoStereo : public ADspModule {
 public:
  MonoStereo(int typeId, std::string name, double sampleRate, ModuleOwner owner);

 private:
  int32_t process(const float* buffer, int frames, int32_t tag, bool silent) noexcept;

  OutputPinS* out_;
};

// Splits a pair into "Out L" and "Out R".
class StereoSplitter : public ADspModule {
 public:
  StereoSplitter(int typeId, std::string name, double sampleRate, ModuleOwner owner);

 private:
  int32_t process(const float* left, const float* right, int frames, int32_t tag,
                  bool silent) noexcept;

  InputPinS* in_;
  OutputPinM* outL_;
  OutputPinM* outR_;
};

// Joins "In L" and "In R" into one pair, in the engine block in which the last expected
// input pushes. A side without sound in it is sent as zeros; only a pair of them as silence.
class MonoCombiner : public APairingModule {
 public:
  MonoCombiner(int typeId, std::string name, double sampleRate, ModuleOwner owner);

 private:
  void sendRound(int frames, int32_t tag) noexcept override;
  void sendLate(int k, const float* part, int frames, int32_t tag) noexcept override;
  int32_t passQuery(int32_t tag, bool silent) noexcept override;

  OutputPinS* out_;
};

// Left/right to mid/side: mid = (l + r) / 2, side = (l - r) / 2.
class MSEncoder : public ADspModule {
 public:
  MSEncoder(int typeId, std::string name, double sampleRate, ModuleOwner owner);

 private:
  int32_t process(const float* left, const float* right, int frames, int32_t tag,
                  bool silent) noexcept;

  InputPinS* in_;
  OutputPinM* mid_;
  OutputPinM* side_;
  alignas(64) float midBuf_[128];
  alignas(64) float sideBuf_[128];
};

// Mid/side back to left/right (l = m + s, r = m - s), pairing the two inputs per engine
// block like MonoCombiner: a side without sound in the block decodes as zeros.
class MSDecoder : public APairingModule {
 public:
  MSDecoder(int typeId, std::string name, double sampleRate, ModuleOwner owner);

 private:
  void sendRound(int frames, int32_t tag) noexcept override;
  void sendLate(int k, const float* part, int frames, int32_t tag) noexcept override;
  int32_t passQuery(int32_t tag, bool silent) noexcept override;

  OutputPinS* out_;
  alignas(64) float leftBuf_[kBlockFrames];  // the decoded pair
  alignas(64) float rightBuf_[kBlockFrames];
};

// Inverts a mono signal, or the sides of a pair that "Invert" selects.
class InvertPhase : public ADspModule {
 public:
  InvertPhase(int typeId, std::string name, double sampleRate, bool stereo, ModuleOwner owner);

  // mode = the selected "Invert" entry: 0 left, 1 right, 2 both.
  void tick(int frames) override;
  int getMode() const { return mode_; }

 private:
  int32_t processMono(const float* buffer, int frames, int32_t tag, bool silent) noexcept;
  int32_t processStereo(const float* left, const float* right, int frames, int32_t tag,
                        bool silent) noexcept;

  OutputPinM* monoOut_ = nullptr;
  OutputPinS* stereoOut_ = nullptr;
  EnumParam* invert_ = nullptr;
  int32_t mode_ = 0;
};
