// StereoMono, MonoStereo, StereoSplitter, MonoCombiner, MSEncoder, MSDecoder, InvertPhase:
// modules that change a signal's channel layout or polarity. routing::BlockPair pairs
// the blocks of two mono inputs for MonoCombiner and MSDecoder.
#pragma once

#include "engine/kernel/Module.h"

#include <cstdint>
#include <string>

class EnumParam;

namespace routing {

// The blocks of two mono inputs, which arrive in separate calls, paired per block.
class BlockPair {
 public:
  // Keeps the first or second side's block. Once both are in, sends them on `out`: as
  // silence if both were silent, otherwise through sendSounding(first, second, frames,
  // tag) with a silent side as zeros. A 0-frame query goes straight on.
  template <class SendSounding>
  int32_t arrive(bool isFirst, const float* buffer, int frames, int32_t tag, bool silent,
                 OutputPinS& out, SendSounding sendSounding) noexcept;
  void clearSamples() noexcept;
  void clearArrivals() noexcept;

 private:
  alignas(64) float first_[128] = {};
  alignas(64) float second_[128] = {};
  bool firstArrived_ = false;
  bool secondArrived_ = false;
  bool firstSilent_ = false;
  bool secondSilent_ = false;
};

}  // namespace routing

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

// Joins "In L" and "In R", whose blocks arrive in separate calls, into one pair. A silent
// side is sent as zeros; only a pair of silent sides is sent as silence.
class MonoCombiner : public ADspModule {
 public:
  MonoCombiner(int typeId, std::string name, double sampleRate, ModuleOwner owner);

  void reset() override;
  void silenced() override;  // clears the signal memory

 private:
  int32_t onLeft(const float* buffer, int frames, int32_t tag, bool silent) noexcept;
  int32_t onRight(const float* buffer, int frames, int32_t tag, bool silent) noexcept;
  int32_t arrive(bool left, const float* buffer, int frames, int32_t tag, bool silent) noexcept;

  InputPinM* inL_;
  InputPinM* inR_;
  OutputPinS* out_;
  routing::BlockPair pair_;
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

// Mid/side back to left/right (l = m + s, r = m - s), pairing the two inputs per block
// like MonoCombiner: a silent side decodes as zeros.
class MSDecoder : public ADspModule {
 public:
  MSDecoder(int typeId, std::string name, double sampleRate, ModuleOwner owner);

  void reset() override;
  void silenced() override;  // clears the signal memory

 private:
  int32_t onMid(const float* buffer, int frames, int32_t tag, bool silent) noexcept;
  int32_t onSide(const float* buffer, int frames, int32_t tag, bool silent) noexcept;
  int32_t arrive(bool mid, const float* buffer, int frames, int32_t tag, bool silent) noexcept;

  InputPinM* midIn_;
  InputPinM* sideIn_;
  OutputPinS* out_;
  routing::BlockPair pair_;
  alignas(64) float leftBuf_[128];
  alignas(64) float rightBuf_[128];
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
