/*
 * Opens WAV, AIFF and Ogg sounds, from disk or from the content store, and decodes them to
 * separate left and right float arrays. The name's extension picks the header reader; the reader
 * fills shared fields for channels, bits, rate and encoding, and settleData fixes which bytes
 * count as samples. Opening accepts files that checkFormat then refuses with a message, so callers
 * ask it after a successful open. readFrames streams from the current position through the PCM or
 * Ogg reader, and readAll rewinds and decodes the whole sound through that same path. close puts
 * the parsing state back to empty and runs before each new open.
 */
#include "samplers/AudioFileHandle.h"

#include "engine/content/DbFileWrapper.h"
#include "engine/content/DiskImage.h"
#include "samplers/DecodedSound.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

constexpr int kChunkFrames = 4096;  // frames converted per file read

// Matches anywhere in the text and minds case, which is why callers test both ".wav" and ".WAV";
// ".Wav" matches neither.
bool contains(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

std::uint32_t le16(const unsigned char* p) { return p[0] | (p[1] << 8); }
// The top byte is widened to unsigned before its shift, since shifting a byte of 128 or more by 24
// would run into int's sign bit.
std::uint32_t le32(const unsigned char* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
std::uint32_t be16(const unsigned char* p) { return (p[0] << 8) | p[1]; }
std::uint32_t be32(const unsigned char* p) {
  return (static_cast<std::uint32_t>(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3];
}

// The 80-bit extended sample rate of an AIFF COMM chunk as an integer.
int aiffRate(const unsigned char* e) {
  // The sign bit is set: a negative rate becomes 0.
  if (e[0] & 0x80) return 0;
  // An exponent below 0x4000 means a value under 2, so the answer is 1.
  if (e[0] < 0x40) return 1;
  if (e[0] > 0x40) return 67108864;
  // Larger exponents are capped, which also keeps the shift below between 1 and 29.
  if (e[1] > 28) return 800000000;
  // Takes the top 31 bits of the mantissa and shifts them down by what the exponent leaves. For
  // 44100 the bytes are 40 0E AC 44 00 00: the mantissa becomes 0x56220000, and shifted right by
  // 29 - 14 = 15 it gives 0xAC44, which is 44100.
  const std::uint32_t mantissa = (static_cast<std::uint32_t>(e[2]) << 23) | (e[3] << 15) | (e[4] << 7) | (e[5] >> 1);
  return static_cast<int>(mantissa >> (29 - e[1]));
}

// Full scale is 2^31: 0x80000000 gives -1 and 0x40000000 gives 0.5.
float int32ToFloat(std::uint32_t bits) { return static_cast<float>(static_cast<std::int32_t>(bits)) / 2147483648.0f; }

float bitsToFloat(std::uint32_t bits) {
  float f;
  // Copying the bytes reinterprets them as a float without breaking the aliasing rules, as a
  // pointer cast would.
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

std::string decimal(int value) { return std::to_string(value); }

// Walks the chunk list after the 12-byte RIFF or FORM header: ids at even offsets, odd
// sizes padded, so bytes inside a chunk never pass for an id. visit(id, offset, size)
// answers whether to go on.
template <class Visit>
void walkChunks(DbFileWrapper& file, bool bigEndian, Visit visit) {
  const std::int64_t fileSize = file.getSize();
  for (std::int64_t at = 12; at + 8 <= fileSize;) {
    unsigned char chunk[8];
    // Each turn seeks to an absolute offset, so visit may read as much of the chunk as it likes.
    // When visit is called, the file stands at the first byte of the chunk's body.
    if (file.seek(at, 0) != 0 || file.read(chunk, 1, 8) != 8) return;
    // Held in 64 bits, so a size of 2 GB or more stays positive and the walk only moves forward.
    const std::int64_t size = bigEndian ? be32(chunk + 4) : le32(chunk + 4);
    if (!visit(chunk, at, size)) return;
    // A chunk of 5 bytes at offset 12 puts the next one at 12 + 8 + 5 + 1 = 26.
    at += 8 + size + (size & 1);
  }
}

}  // namespace

AudioFileHandle::AudioFileHandle() : information_(std::make_unique<AudioFileInformation>()) {}

AudioFileHandle::~AudioFileHandle() { close(); }

// Also serves as the reset after a half-read header. The loop setting, the error text, the name
// and the read buffer are left as they are.
void AudioFileHandle::close() {
  // The Ogg reader was opened on *file_, so it is closed before that object goes away.
  ogg_.close();
  if (file_) file_->close();
  file_.reset();
  isWave_ = isAiff_ = isOgg_ = false;
  headerValid_ = knownCoding_ = false;
  formatTag_ = bits_ = channels_ = rate_ = blockAlign_ = 0;
  bigEndian_ = false;
  encoding_ = Encoding::None;
  bytesPerSample_ = 0;
  dataStart_ = dataBytes_ = dataRead_ = 0;
  position_ = 0;
  oggFrames_ = 0;
  information_->playPosition = 0;
}

// Anything found goes through openWithFile. Ogg takes its own path below: directly when fromDisk
// is set, otherwise when the store has no entry of that name.
bool AudioFileHandle::open(const std::string& name, bool fromDisk) {
  close();
  errorText_.clear();
  name_ = name;
  const bool ogg = contains(name, ".ogg") || contains(name, ".OGG");
  std::unique_ptr<DbFileWrapper> file;
  if (fromDisk) {
    if (!ogg) file = std::make_unique<DbFileWrapper>(false, name, 0);
  } else {
    std::string ignored;
    file = DiskImageStore::instance(ignored).openEntry(name);
  }
  if (file) return openWithFile(std::move(file));
  // Reached only on a miss in the store, because a disk request for another type always makes a
  // wrapper above.
  if (!ogg) {
    errorText_ = "This file is not supported.";
    return false;
  }
  // Kept in the member, not in a local, because the Ogg reader goes on using it after open
  // returns.
  file_ = std::make_unique<DbFileWrapper>(false, name, 0);
  if (!file_->isOpen() || !file_->open("rb") || !ogg_.openFile(*file_)) {
    file_.reset();
    return false;
  }
  // The length is what decodes; a stream longer than a sample may hold tells none.
  const std::int64_t counted = ogg_.countFrames(sample_limits::kMaxFrames);
  // Asked again because counting runs through the stream and the reader may no longer be open
  // afterwards.
  if (!ogg_.isOpen()) {
    file_.reset();
    return false;
  }
  oggFrames_ = counted > 0 ? static_cast<int>(counted) : 0;
  isOgg_ = true;
  channels_ = ogg_.getChannels();
  rate_ = ogg_.getRate();
  information_->fileName = name;
  return true;
}

// Takes ownership of the file. A path of the wrong type is refused before close(), so whatever was
// open until then stays open; later failures leave the handle closed.
bool AudioFileHandle::openWithFile(std::unique_ptr<DbFileWrapper> file) {
  if (!file) return false;
  // A copy, still needed after the file has been moved into the member.
  const std::string name = file->getPath();
  const bool wave = contains(name, ".wav") || contains(name, ".WAV");
  const bool aiff = !wave && (contains(name, ".aif") || contains(name, ".AIF"));
  if (!wave && !aiff) return false;
  close();
  if (!file->isOpen() || !file->open("rb")) return false;
  name_ = name;
  file_ = std::move(file);
  isWave_ = wave;
  isAiff_ = aiff;
  const bool found = wave ? readWaveChunks() : readAiffChunks();
  if (!found) {
    // Clears the fields a reader may have set before it gave up.
    close();
    return false;
  }
  fillInformation(wave ? 0 : 2);
  seekToData();
  return true;
}

// Takes the first "fmt " and the first "data" chunk, in either order, and stops walking once it
// has both. Returns false when one is absent or the format chunk is cut short; an unsupported
// coding still returns true and is left to checkFormat.
bool AudioFileHandle::readWaveChunks() {
  unsigned char header[12];
  if (file_->read(header, 1, 12) != 12) return false;
  if (std::memcmp(header, "RIFF", 4) != 0 || std::memcmp(header + 8, "WAVE", 4) != 0) return false;
  const std::int64_t fileSize = file_->getSize();
  bool formatFound = false, dataFound = false, damaged = false;
  std::int64_t chunkBytes = 0;
  walkChunks(*file_, false, [&](const unsigned char* id, std::int64_t at, std::int64_t size) {
    if (!formatFound && std::memcmp(id, "fmt ", 4) == 0) {
      unsigned char fmt[40] = {};
      // 16 bytes are the least a format chunk holds; 40 reach through the extensible form, and
      // anything beyond is ignored.
      const std::int64_t want = std::min<std::int64_t>(size, 40);
      if (want < 16 || file_->read(fmt, 1, static_cast<std::size_t>(want)) != want) {
        damaged = true;
        return false;
      }
      formatTag_ = static_cast<int>(le16(fmt));
      channels_ = static_cast<int>(le16(fmt + 2));
      rate_ = static_cast<int>(le32(fmt + 4));
      blockAlign_ = static_cast<int>(le16(fmt + 12));
      bits_ = static_cast<int>(le16(fmt + 14));
      int tag = formatTag_;
      // The extensible tag keeps the real coding at byte 24. A chunk too short to hold it gives 0,
      // which counts as unknown.
      if (tag == 0xFFFE) tag = want >= 40 ? static_cast<int>(le16(fmt + 24)) : 0;
      knownCoding_ = tag == 1 || tag == 3;
      // WAV stores 8-bit samples unsigned and wider ones signed. Float of another width than 32 is
      // a known coding with no encoding, so a 64-bit float file is refused for its bit depth
      // rather than as an unknown type.
      encoding_ = tag == 1 ? (bits_ == 8 ? Encoding::UnsignedInt : Encoding::SignedInt)
                  : tag == 3 && bits_ == 32 ? Encoding::Float
                                            : Encoding::None;
      formatFound = true;
    } else if (!dataFound && std::memcmp(id, "data", 4) == 0) {
      dataStart_ = at + 8;
      chunkBytes = size;
      dataFound = true;
    }
    return !(formatFound && dataFound);
  });
  if (damaged || !formatFound || !dataFound) return false;
  settleData(fileSize, chunkBytes, -1);
  return true;
}

// The AIFF counterpart of readWaveChunks, with big-endian numbers and the frame count from COMM as
// a further limit on the data.
bool AudioFileHandle::readAiffChunks() {
  unsigned char header[12];
  if (file_->read(header, 1, 12) != 12) return false;
  const bool aifc = std::memcmp(header + 8, "AIFC", 4) == 0;
  if (std::memcmp(header, "FORM", 4) != 0 || (!aifc && std::memcmp(header + 8, "AIFF", 4) != 0)) return false;
  bigEndian_ = true;
  const std::int64_t fileSize = file_->getSize();
  bool commFound = false, soundFound = false, damaged = false;
  std::int64_t chunkBytes = 0;
  std::uint32_t sampleFrames = 0;
  walkChunks(*file_, true, [&](const unsigned char* id, std::int64_t at, std::int64_t size) {
    if (!commFound && std::memcmp(id, "COMM", 4) == 0) {
      unsigned char comm[22] = {};
      // Plain AIFF needs 18 bytes; AIFC adds the four-letter compression type at byte 18.
      const std::int64_t want = std::min<std::int64_t>(size, aifc ? 22 : 18);
      if (want < 18 || file_->read(comm, 1, static_cast<std::size_t>(want)) != want) {
        damaged = true;
        return false;
      }
      channels_ = static_cast<int>(be16(comm));
      sampleFrames = be32(comm + 2);
      bits_ = static_cast<int>(be16(comm + 6));
      rate_ = aiffRate(comm + 8);
      encoding_ = Encoding::SignedInt;
      knownCoding_ = true;
      if (aifc) {
        const bool isFloat = want >= 22 && (std::memcmp(comm + 18, "fl32", 4) == 0 || std::memcmp(comm + 18, "FL32", 4) == 0);
        // Of the AIFC types only 32-bit float and uncompressed "NONE" are known; a COMM chunk too
        // short to name its type is unknown as well.
        knownCoding_ = isFloat || (want >= 22 && std::memcmp(comm + 18, "NONE", 4) == 0);
        if (isFloat) encoding_ = bits_ == 32 ? Encoding::Float : Encoding::None;
        else if (!knownCoding_) encoding_ = Encoding::None;
      }
      commFound = true;
    } else if (!soundFound && std::memcmp(id, "SSND", 4) == 0) {
      unsigned char ssnd[8];
      if (size < 8 || file_->read(ssnd, 1, 8) != 8) {
        damaged = true;
        return false;
      }
      const std::int64_t offset = be32(ssnd);
      // The samples follow the 8-byte chunk header, the 8 bytes just read and the offset. With the
      // chunk at 54, size 1008 and offset 0, they start at 70 and take 1000 bytes. An offset
      // larger than the chunk makes the length negative, which settleData turns into 0.
      dataStart_ = at + 16 + offset;
      chunkBytes = size - 8 - offset;
      soundFound = true;
    }
    return !(commFound && soundFound);
  });
  if (damaged || !commFound || !soundFound) return false;
  // AIFF stores no block size, so it is derived the way settleData derives its own; 20-bit samples
  // take (20 + 7) / 8 = 3 bytes.
  blockAlign_ = channels_ * ((bits_ + 7) / 8);
  settleData(fileSize, chunkBytes, sampleFrames);
  information_->frames = static_cast<int>(static_cast<std::int64_t>(channels_) * sampleFrames);
  return true;
}

// The header is trusted only when it adds up; the data then end at the chunk's end, the
// file's end or the frame count, on a whole frame. maxFrames < 0: no frame count.
void AudioFileHandle::settleData(std::int64_t fileSize, std::int64_t chunkBytes, std::int64_t maxFrames) {
  bytesPerSample_ = (bits_ + 7) / 8;
  const int frameBytes = channels_ * bytesPerSample_;
  headerValid_ = encoding_ != Encoding::None && bits_ > 0 && channels_ > 0 && blockAlign_ == frameBytes &&
                 dataStart_ <= fileSize;
  dataBytes_ = std::max<std::int64_t>(0, std::min(chunkBytes, fileSize - dataStart_));
  // Must come before the remainder below: with no channels or no bits, frameBytes is 0 and would
  // divide by zero.
  if (!headerValid_) return;
  if (maxFrames >= 0) dataBytes_ = std::min(dataBytes_, maxFrames * frameBytes);
  // With 16-bit stereo, 1003 bytes become 1000, or 250 frames.
  dataBytes_ -= dataBytes_ % frameBytes;
}

void AudioFileHandle::fillInformation(int format) {
  AudioFileInformation& info = *information_;
  info.fileName = name_;
  info.bitsPerSample = bits_;
  info.sampleRate = rate_;
  info.format = format;
  info.channels = channels_;
  info.dataLength = dataBytes_;
  // For AIFF the count was already set by readAiffChunks and is left alone.
  if (format == 0) info.frames = blockAlign_ > 0 ? static_cast<int>(dataBytes_ / blockAlign_) : 0;
}

// Both the byte count and the frame position go back to zero, which is what lets readPcm start a
// new pass of a loop.
bool AudioFileHandle::seekToData() {
  dataRead_ = 0;
  position_ = 0;
  information_->playPosition = 0;
  return file_ && file_->seek(dataStart_, 0) == 0;
}

// Stops at the first thing that fails and appends its reason to the error text, which open has
// cleared. The order decides which message the user sees.
bool AudioFileHandle::checkFormat() {
  if (isOgg_) {
    if (channels_ == 1 || channels_ == 2) return true;
    errorText_ += "Sorry, you can only load mono or stereo wave files.";
    return false;
  }
  if (!isWave_ && !isAiff_) return false;
  const char* kind = isWave_ ? "wave" : "AIFF";
  if (!knownCoding_) {
    errorText_ += "This file is not supported.";
    return false;
  }
  if (bits_ != 8 && bits_ != 16 && bits_ != 20 && bits_ != 24 && bits_ != 32) {
    errorText_ += std::string("That ") + kind + " file has a bit depth of " + decimal(bits_) +
                  ". You can only load 16/24/32 bit files";
    return false;
  }
  if (channels_ != 1 && channels_ != 2) {
    errorText_ += std::string("Sorry, you can only load mono or stereo ") + kind + " files.";
    return false;
  }
  if (rate_ != 44100) {
    errorText_ += std::string(isWave_ ? "That wave file" : "That AIFF audio file") + " has a sample rate of " +
                  decimal(rate_) + " Hz. You can only load 44.1kHz files.";
    return false;
  }
  // Catches what the specific tests let through, such as a block size that disagrees with channels
  // and bits, or data said to start past the file's end.
  if (!headerValid_) {
    errorText_ += "This file is not supported.";
    return false;
  }
  return true;
}

// For PCM the answer can shrink after a read, since readPcm lowers dataBytes_ when the file gives
// less than promised.
int AudioFileHandle::getFrameCount() const {
  if (isOgg_) return oggFrames_;
  const int frameBytes = channels_ * bytesPerSample_;
  if (!headerValid_ || frameBytes <= 0) return 0;
  return static_cast<int>(std::min<std::int64_t>(dataBytes_ / frameBytes, 0x7fffffff));
}

// Returns the frames actually written, which may be fewer than asked for; the rest of the arrays
// is left untouched. Mono PCM fills both sides.
int AudioFileHandle::readFrames(float* left, float* right, int frames) {
  if (!left || !right || frames <= 0) return 0;
  int n = 0;
  if (isOgg_) n = readOgg(left, right, frames);
  else if ((isWave_ || isAiff_) && headerValid_) n = readPcm(left, right, frames);
  information_->playPosition = position_;
  return n;
}

// Reads in chunks until the request is met or the data end. When looping, it goes back to the
// start as often as one call needs.
int AudioFileHandle::readPcm(float* left, float* right, int frames) {
  const int frameBytes = channels_ * bytesPerSample_;
  if (dataBytes_ < frameBytes) return 0;
  int done = 0;
  bool wrapped = false;
  while (done < frames) {
    std::int64_t left_bytes = dataBytes_ - dataRead_;
    if (left_bytes < frameBytes) {
      if (!loop_ || wrapped) break;
      if (!seekToData()) break;
      wrapped = done == 0;  // a wrap that yields nothing ends the call
      left_bytes = dataBytes_;
    }
    const int chunk = static_cast<int>(std::min<std::int64_t>(
        {static_cast<std::int64_t>(frames - done), left_bytes / frameBytes, kChunkFrames}));
    const std::size_t bytes = static_cast<std::size_t>(chunk) * frameBytes;
    if (readBuffer_.size() < bytes) readBuffer_.resize(bytes);
    const std::int64_t got = file_->read(readBuffer_.data(), 1, bytes);
    // Only whole frames count; bytes of a split frame at the end are dropped.
    const int whole = got > 0 ? static_cast<int>(got / frameBytes) : 0;
    convert(readBuffer_.data(), left + done, right + done, whole);
    done += whole;
    position_ += whole;
    dataRead_ += static_cast<std::int64_t>(whole) * frameBytes;
    if (whole > 0) wrapped = false;
    if (whole < chunk) {
      // The file ends before its header said: that is the end of the data.
      dataBytes_ = dataRead_;
      if (whole == 0 && dataBytes_ < frameBytes) break;
      // A partial frame has moved the file past a frame boundary, so it is set back to one.
      if (file_->seek(dataStart_ + dataRead_, 0) != 0) break;
    }
  }
  return done;
}

void AudioFileHandle::convert(const unsigned char* p, float* left, float* right, int frames) const {
  const int step = bytesPerSample_;
  auto sample = [&](const unsigned char* s) -> float {
    switch (step) {
      case 1:
        // Unsigned 8-bit has its middle at 128: 0 gives -1, 128 gives 0 and 255 gives about 0.992.
        return encoding_ == Encoding::UnsignedInt ? (s[0] - 128) / 128.0f
                                                  : static_cast<signed char>(s[0]) / 128.0f;
      case 2: {
        const std::uint32_t v = bigEndian_ ? be16(s) : le16(s);
        return static_cast<std::int16_t>(v) / 32768.0f;
      }
      case 3: {
        // The three bytes go into the top of a 32-bit word so that their sign bit lands in bit 31:
        // 0x800000 becomes 0x80000000, which is -1. 20-bit samples come this way too.
        const std::uint32_t v = bigEndian_ ? (static_cast<std::uint32_t>(s[0]) << 24) | (s[1] << 16) | (s[2] << 8)
                                           : (static_cast<std::uint32_t>(s[2]) << 24) | (s[1] << 16) | (s[0] << 8);
        return int32ToFloat(v);
      }
      default: {
        const std::uint32_t v = bigEndian_ ? be32(s) : le32(s);
        return encoding_ == Encoding::Float ? bitsToFloat(v) : int32ToFloat(v);
      }
    }
  };
  for (int i = 0; i < frames; ++i) {
    left[i] = sample(p);
    right[i] = channels_ == 2 ? sample(p + step) : left[i];
    p += channels_ * step;
  }
}

int AudioFileHandle::readOgg(float* left, float* right, int frames) {
  if (channels_ != 1 && channels_ != 2) return 0;
  int done = 0, failures = 0;
  bool wrapped = false;
  // Failed reads are skipped and tried again, but 16 of them in one call, in a row or not, end it,
  // so a broken stream cannot hold the caller forever.
  while (done < frames && failures < 16) {
    const int got = ogg_.read(left + done, right + done, frames - done);
    if (got < 0) {
      ++failures;
      continue;
    }
    if (got == 0) {
      // A second end with no frames since the last rewind stops the loop; otherwise an empty
      // stream would rewind without end.
      if (!loop_ || wrapped || !ogg_.rewind()) break;
      wrapped = true;
      position_ = 0;
      continue;
    }
    wrapped = false;
    done += got;
    position_ += got;
  }
  return done;
}

// Decodes the sound from its start into new arrays owned by the caller and returns the frame
// count, or 0 on failure. It does not seek back afterwards.
int AudioFileHandle::readAll(std::unique_ptr<float[]>& left, std::unique_ptr<float[]>& right) {
  const int frames = getFrameCount();
  if (isOgg_) ogg_.rewind();
  else seekToData();
  const bool loop = loop_;
  // A looping read would never report the end of the data, so looping is off while decoding and
  // restored right after.
  loop_ = false;
  // The told length bounds what is read; a longer one than a sample may hold is refused.
  std::shared_ptr<DecodedSound> sound =
      decodeBounded(frames, 1, 4096, [this](float* l, float* r, int room) { return readFrames(l, r, std::min(room, 4096)); });
  loop_ = loop;
  if (!sound) {
    // On failure the caller still gets one silent sample a side, as far as memory allows, rather
    // than null arrays.
    left.reset(new (std::nothrow) float[1]());
    right.reset(new (std::nothrow) float[1]());
    return 0;
  }
  // The caller's arrays are plain ones: paged frames are copied over.
  auto hand = [&sound](FrameArray<float>& from, std::unique_ptr<float[]>& to) {
    if (!from || !from.get_deleter().paged) {
      to = releasePlainFrames(from);
      return true;
    }
    const auto n = static_cast<std::size_t>(sound->capacity);
    to.reset(new (std::nothrow) float[n]);
    if (to) std::memcpy(to.get(), from.get(), n * sizeof(float));
    return to != nullptr;
  };
  // If the second side fails after the first was handed over, both are replaced, so the two arrays
  // always match in length.
  if (!hand(sound->left, left) || !hand(sound->right, right)) {
    left.reset(new (std::nothrow) float[1]());
    right.reset(new (std::nothrow) float[1]());
    return 0;
  }
  return sound->frames;
}
