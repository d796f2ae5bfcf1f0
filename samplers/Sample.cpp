#include "samplers/Sample.h"

#include <cmath>

Sample::Sample(const std::string& name, float gainDb, int lowVelocity, int highVelocity, bool)
    : name_(name), lowVelocity_(static_cast<short>(lowVelocity)), highVelocity_(static_cast<short>(highVelocity)),
      baseGain_(std::pow(10.0f, gainDb / 20.0f)), gain_(baseGain_) {
  for (int i = 0; i < 128; ++i) velocityTable[i] = i / 128.0f;
}
Sample::~Sample() = default;
int Sample::getFrames(int, const float*&, const float*&, int) noexcept { return 0; }
float Sample::shapeBalance(float b) { return 2 * b - b * std::fabs(b); }
void Sample::setBalance(float b) { balance_ = shapeBalance(b); }
void Sample::applyBalance(float*, float*, int) const noexcept {}
OnDemandSample::~OnDemandSample() = default;
void OnDemandSample::addUser() noexcept {}
void OnDemandSample::releaseUser() noexcept {}
int OnDemandSample::getFrames(int, const float*&, const float*&, int) noexcept { return 0; }
int OnDemandSample::onDemandFrames() const { return 0; }
OggSample::OggSample(bool fromDisk, const std::string& name, float gainDb, int lo, int hi, bool)
    : OnDemandSample(name, gainDb, lo, hi, fromDisk) {}
void OggSample::openDecoder() {}
void OggSample::closeDecoder() {}
int OggSample::decodeNext(float*, float*, int) noexcept { return 0; }
void OggSample::rewind() noexcept {}
FlacSample::FlacSample(bool fromDisk, const std::string& name, float gainDb, int lo, int hi, bool, float)
    : OnDemandSample(name, gainDb, lo, hi, fromDisk) {}
int FlacSample::decodeNext(float*, float*, int) noexcept { return 0; }
void FlacSample::rewind() noexcept {}
