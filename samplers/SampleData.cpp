#include "samplers/SampleData.h"

#include "engine/Platform.h"
#include "engine/content/DbFileWrapper.h"
#include "engine/content/DiskImage.h"
#include "samplers/AudioFileHandle.h"
#include "samplers/DecodedSound.h"
#include "samplers/FlacDecoder.h"

#include <algorithm>
#include <cstdint>
#include <new>

namespace {

// Sample values a FLAC stream's told length may stand for per byte of the stream before
// it is checked (drum hits with long silent tails come to a few).
constexpr std::int64_t kTrustedValuesPerByte = 32;

std::unique_ptr<DbFileWrapper> openSampleFile(const std::string& name, bool fromDisk) {
  if (fromDisk) return std::make_unique<DbFileWrapper>(false, name, 0);
  std::string ignored;
  return DiskImageStore::instance(ignored).openEntry(name);
}

}  // namespace

SampleData::SampleData(const std::string& name, bool fromDisk) : SampleData(name, openSampleFile(name, fromDisk)) {}

SampleData::SampleData(const std::string& name, std::unique_ptr<DbFileWrapper> file)
    : name_(name),
      isOgg_(name.find(".ogg") != std::string::npos),
      isFlac_(name.find(".flac") != std::string::npos) {
  load(std::move(file));
}

SampleData::~SampleData() = default;

void SampleData::load(std::unique_ptr<DbFileWrapper> file) {
  if (!file) return;
  if (!file->isOpen()) {
    const std::string text = "Data Error - could not load sample file\n" + name_;
    platform::messageBox(text.c_str(), "Sample Error");
    loaded_ = false;
    return;
  }
  if (!isOgg_ && !isFlac_) {
    readRaw(std::move(file));
    return;
  }
  if (!file->open("rb")) {
    loaded_ = false;
    return;
  }
  const std::int32_t size = file->getSize();
  if (size > 0 && file->isInMemory()) {
    // An archive entry's bytes are taken over, not copied.
    compressed_ = file->releaseData();
    compressedSize_ = compressed_ ? static_cast<std::size_t>(size) : 0;
  } else if (size > 0) {
    compressed_ = content_block::allocate(static_cast<std::size_t>(size));
    if (!compressed_) {
      file->close();
      loaded_ = false;
      return;
    }
    const std::int64_t got = file->read(compressed_.get(), 1, static_cast<std::size_t>(size));
    compressedSize_ = got > 0 ? static_cast<std::size_t>(got) : 0;
  }
  file->close();
  if (isFlac_ && !isOgg_ && compressedSize_ > 0)
    decoder_ = std::make_unique<MyFlacDecoder>(compressed_.get(), compressedSize_);
}

void SampleData::readRaw(std::unique_ptr<DbFileWrapper> file) {
  AudioFileHandle reader;
  reader.setLoop(false);
  if (!reader.openWithFile(std::move(file)) || !reader.checkFormat()) {
    loaded_ = false;
    return;
  }
  frames_ = reader.readAll(left_, right_);
  channels_ = reader.getChannels();
  sampleRate_ = 44100;
}

bool SampleData::makeFlacReady(bool forWholeDecode) {
  if (!decoder_) return false;
  if (flacReady_) return decoder_->prepare(!forWholeDecode);
  if (!decoder_->prepare(!forWholeDecode)) {
    loaded_ = false;
    return false;
  }
  const std::int64_t total = decoder_->getTotalFrames();
  if (total > sample_limits::kMaxFrames) {
    loaded_ = false;
    return false;
  }
  channels_ = decoder_->getChannelCount();
  // A length the stream does not reach is not known: the sample then decodes whole.
  // Checking costs a seek. A decode through finds the end itself and keeps what it
  // decoded, so it takes the told length unchecked while what that reserves stays
  // within a few dozen times the stream's bytes.
  const bool boundedByBytes =
      forWholeDecode &&
      total * channels_ <= kTrustedValuesPerByte * static_cast<std::int64_t>(compressedSize_);
  frames_ = total > 0 && (boundedByBytes || decoder_->reachesFrame(total - 1)) ? static_cast<int>(total) : 0;
  sampleRate_ = decoder_->getRate();
  flacReady_ = true;
  return true;
}

int SampleData::decodeFlacFrame(float* left, float* right, int room) noexcept {
  if (!flacReady_ || !decoder_ || room <= 0) return 0;
  return decoder_->decodeFrame(left, right, room);
}

int SampleData::decodeFlacFrame16(std::int16_t* left, std::int16_t* right, int room) noexcept {
  if (!flacReady_ || !decoder_ || room <= 0) return 0;
  return decoder_->decodeFrame16(left, right, room);
}

int SampleData::getFlacBits() const noexcept { return flacReady_ && decoder_ ? decoder_->getBitsPerSample() : 0; }

void SampleData::rewindFlac() noexcept {
  if (decoder_) decoder_->rewind();
}

bool SampleData::openOgg() {
  if (ogg_.isOpen()) return true;
  if (compressedSize_ == 0) return false;
  if (!ogg_.openMemory(compressed_.get(), compressedSize_)) {
    loaded_ = false;
    return false;
  }
  const int channels = ogg_.getChannels();
  if (channels < 1 || channels > 2) {
    ogg_.close();
    loaded_ = false;
    return false;
  }
  // Every open decodes through once and rewinds, so the length is what decodes.
  const std::int64_t counted = ogg_.countFrames(sample_limits::kMaxFrames);
  if (counted < 0) {
    ogg_.close();
    loaded_ = false;
    return false;
  }
  frames_ = static_cast<int>(counted);
  channels_ = channels;
  sampleRate_ = ogg_.getRate();
  return true;
}

bool SampleData::openOggAs(const SampleData& opened) {
  if (ogg_.isOpen()) return true;
  if (!opened.ogg_.isOpen() || compressedSize_ == 0 ||
      !ogg_.openMemoryAs(compressed_.get(), compressedSize_, opened.ogg_))
    return openOgg();
  frames_ = opened.frames_;
  channels_ = opened.channels_;
  sampleRate_ = opened.sampleRate_;
  return true;
}

void SampleData::closeOgg() { ogg_.close(); }

int SampleData::decodeOggChunk(float* left, float* right, int room) noexcept {
  if (!ogg_.isOpen() || room <= 0) return 0;
  // A damaged page reads as a hole; go on to the next one.
  for (int attempts = 0; attempts < 64; ++attempts) {
    const int got = ogg_.read(left, right, std::min(room, kOggChunkFrames));
    if (got == 0) return 0;
    if (got > 0) return got;
  }
  return 0;
}

bool SampleData::rewindOgg() noexcept { return ogg_.rewind(); }

void SampleData::dropCompressed() {
  decoder_.reset();
  ogg_.close();
  compressed_.reset();
  compressedSize_ = 0;
}
