#include "samplers/Sample.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// False when a whole read file holds NaN or an infinity: such a sample is refused, since
// one such value would poison every filter after the sampler.
bool framesAreFinite(const SampleData& data) {
  const float* channels[] = {data.getLeft(), data.getRight()};
  for (const float* frames : channels) {
    if (!frames) continue;
    for (int i = 0; i < data.getFrames(); ++i)
      if (!std::isfinite(frames[i])) return false;
  }
  return true;
}

}  // namespace

Sample::Sample(const std::string& name, float gainDb, int lowVelocity, int highVelocity, bool fromDisk)
    : data_(std::make_unique<SampleData>(name, fromDisk)),
      name_(name),
      lowVelocity_(static_cast<short>(lowVelocity)),
      highVelocity_(static_cast<short>(highVelocity)),
      baseGain_(std::pow(10.0f, gainDb / 20.0f)),
      gain_(baseGain_) {
  if (!data_->isLoaded() || !framesAreFinite(*data_)) data_.reset();
  for (int i = 0; i < 128; ++i) velocityTable[static_cast<std::size_t>(i)] = i / 128.0f;
  if (data_ && data_->getLeft()) {
    const auto frames = static_cast<std::size_t>(data_->getFrames()) + 1;
    leftCopy_ = std::make_unique<float[]>(frames);
    rightCopy_ = std::make_unique<float[]>(frames);
    rebalanceRaw();
  }
}

Sample::~Sample() = default;

float Sample::shapeBalance(float b) {
  b = std::max(-1.0f, std::min(1.0f, b));
  return 2.0f * b - b * std::fabs(b);
}

void Sample::setBalance(float b) {
  balance_ = shapeBalance(b);
  rebalanceRaw();
}

void Sample::rebalanceRaw() {
  if (!leftCopy_ || !data_) return;
  const auto frames = static_cast<std::size_t>(data_->getFrames());
  std::memcpy(leftCopy_.get(), data_->getLeft(), frames * sizeof(float));
  std::memcpy(rightCopy_.get(), data_->getRight(), frames * sizeof(float));
  applyBalance(leftCopy_.get(), rightCopy_.get(), static_cast<int>(frames));
}

void Sample::applyBalance(float* left, float* right, int frames) const noexcept {
  if (balance_ < 0.0f) {
    const float g = 1.0f + balance_;
    for (int i = 0; i < frames; ++i) right[i] *= g;
  } else if (balance_ > 0.0f) {
    const float g = 1.0f - balance_;
    for (int i = 0; i < frames; ++i) left[i] *= g;
  }
}

int Sample::getFrames(int position, const float*& left, const float*& right, int count) noexcept {
  if (!leftCopy_ || position < 0) return 0;
  const int n = std::min(count, getFrameCount() - position);
  if (n <= 0) return 0;
  left = leftCopy_.get() + position;
  right = rightCopy_.get() + position;
  return n;
}

OnDemandSample::~OnDemandSample() { dropBuffer(); }

void OnDemandSample::addUser() noexcept { ++users_; }

void OnDemandSample::releaseUser() noexcept {
  if (users_ > 0) --users_;
  if (users_ == 0 && !decodedWhole_) {
    dropBuffer();
    rewind();
  }
}

void OnDemandSample::dropBuffer() noexcept {
  if (buffer_ && pool_) pool_->release(buffer_);
  buffer_ = nullptr;
  left_ = right_ = nullptr;
  capacity_ = decoded_ = 0;
  ended_ = false;
}

int OnDemandSample::onDemandFrames() const {
  if (decodedWhole_ || !data_) return 0;
  return data_->getFrames() + spareFrames();
}

int OnDemandSample::getFrames(int position, const float*& left, const float*& right, int count) noexcept {
  if (!data_ || position < 0) return 0;
  if (!left_) {
    // Buffers are taken when a voice starts at the beginning.
    if (decodedWhole_ || position != 0 || !pool_ || data_->getFrames() <= 0) return 0;
    buffer_ = pool_->acquire(onDemandFrames());
    if (!buffer_) return 0;
    left_ = buffer_->left;
    right_ = buffer_->right;
    capacity_ = buffer_->capacity;
    decoded_ = 0;
    ended_ = false;
  }
  const long long wanted = static_cast<long long>(position) + count;
  while (!decodedWhole_ && !ended_ && decoded_ < wanted) {
    const int n = decodeNext(left_ + decoded_, right_ + decoded_, capacity_ - decoded_);
    if (n <= 0) {
      ended_ = true;
      break;
    }
    applyBalance(left_ + decoded_, right_ + decoded_, n);
    decoded_ += n;
  }
  const int n = static_cast<int>(std::min<long long>(count, static_cast<long long>(decoded_) - position));
  if (n <= 0) return 0;
  left = left_ + position;
  right = right_ + position;
  return n;
}

void OnDemandSample::decodeWhole() {
  dropBuffer();
  if (!data_) return;
  // A stream that does not tell its length grows its buffers as it decodes.
  int capacity = std::max(data_->getFrames() + spareFrames(), 4096);
  auto left = std::make_unique<float[]>(static_cast<std::size_t>(capacity));
  auto right = std::make_unique<float[]>(static_cast<std::size_t>(capacity));
  int decoded = 0;
  rewind();
  for (;;) {
    if (decoded == capacity) {
      if (data_->getFrames() > 0 || capacity > (1 << 29)) break;
      const int grown = capacity * 2;
      auto l = std::make_unique<float[]>(static_cast<std::size_t>(grown));
      auto r = std::make_unique<float[]>(static_cast<std::size_t>(grown));
      std::memcpy(l.get(), left.get(), sizeof(float) * static_cast<std::size_t>(decoded));
      std::memcpy(r.get(), right.get(), sizeof(float) * static_cast<std::size_t>(decoded));
      left = std::move(l);
      right = std::move(r);
      capacity = grown;
    }
    const int n = decodeNext(left.get() + decoded, right.get() + decoded, capacity - decoded);
    if (n <= 0) break;
    applyBalance(left.get() + decoded, right.get() + decoded, n);
    decoded += n;
  }
  if (data_->getFrames() <= 0 || decoded < data_->getFrames()) data_->setFrames(decoded);
  wholeLeft_ = std::move(left);
  wholeRight_ = std::move(right);
  left_ = wholeLeft_.get();
  right_ = wholeRight_.get();
  capacity_ = capacity;
  decoded_ = decoded;
  ended_ = true;
  decodedWhole_ = true;
  data_->dropCompressed();
}

OggSample::OggSample(bool fromDisk, const std::string& name, float gainDb, int lowVelocity, int highVelocity,
                     bool decodeNow)
    : OnDemandSample(name, gainDb, lowVelocity, highVelocity, fromDisk) {
  if (data_ && data_->getCompressedSize() > 0 && !data_->openOgg()) data_.reset();
  if (data_ && decodeNow) decodeWhole();
}

void OggSample::openDecoder() {
  if (data_ && !isDecodedWhole()) data_->openOgg();
}

void OggSample::closeDecoder() {
  if (!data_ || isDecodedWhole()) return;
  dropBuffer();
  data_->closeOgg();
}

int OggSample::decodeNext(float* left, float* right, int room) noexcept {
  return data_->decodeOggChunk(left, right, room);
}

void OggSample::rewind() noexcept {
  if (data_) data_->rewindOgg();
}

FlacSample::FlacSample(bool fromDisk, const std::string& name, float gainDb, int lowVelocity, int highVelocity,
                       bool decodeNow, float balance)
    : OnDemandSample(name, gainDb, lowVelocity, highVelocity, fromDisk) {
  balance_ = shapeBalance(balance);
  if (data_ && data_->getCompressedSize() > 0 && !data_->makeFlacReady()) data_.reset();
  // A stream that does not tell its length cannot be sized for on-demand buffers.
  if (data_ && data_->isFlacReady() && (decodeNow || data_->getFrames() == 0)) decodeWhole();
}

int FlacSample::decodeNext(float* left, float* right, int room) noexcept {
  return data_->decodeFlacFrame(left, right, room);
}

void FlacSample::rewind() noexcept {
  if (data_) data_->rewindFlac();
}
