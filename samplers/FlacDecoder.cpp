/*
 * Decodes a FLAC file held in memory by driving libFLAC one frame at a time. A decode call sets
 * the destination pointers and room_, then decodeInto runs process_single, during which libFLAC
 * fetches bytes through read_callback and hands samples to write_callback; written_ carries the
 * count back. prepare has to succeed first, as it reads the stream's format and the byte offset
 * that rewind returns to. This state belongs to one decoder and has no lock; only the process-wide
 * frame count is atomic.
 */
#include "samplers/FlacDecoder.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace {

std::atomic<std::int64_t> framesDecoded{0};

}  // namespace

std::int64_t MyFlacDecoder::getFramesDecodedInProcess() noexcept {
  return framesDecoded.load(std::memory_order_relaxed);
}

MyFlacDecoder::MyFlacDecoder(const unsigned char* data, std::size_t size) : data_(data), size_(size) {}

bool MyFlacDecoder::prepare(bool warm) {
  if (!prepared_) {
    if (!data_ || size_ == 0 || init() != FLAC__STREAM_DECODER_INIT_STATUS_OK) return false;
    if (!process_until_end_of_metadata() || rate_ <= 0 || channels_ < 1 || channels_ > 2) return false;
    FLAC__uint64 offset = 0;
    if (!get_decode_position(&offset)) return false;
    // With the metadata read and no audio decoded yet, the decode position is where the first
    // audio frame begins. libFLAC works it out from tell_callback less the bytes it has buffered
    // but not used, so position_ itself would be too far on.
    firstFrame_ = static_cast<std::size_t>(offset);
    prepared_ = true;
  }
  // Runs once per decoder, also when an earlier prepare(false) left it out. The rewind puts back
  // the frame the warm-up used up.
  if (warm && !warm_) {
    warm_ = true;
    decodeFrame(nullptr, nullptr, 0);
    rewind();
  }
  return true;
}

int MyFlacDecoder::decodeFrame(float* left, float* right, int room) noexcept {
  left_ = left;
  right_ = right;
  left16_ = right16_ = nullptr;
  room_ = left && right ? room : 0;
  return decodeInto();
}

int MyFlacDecoder::decodeFrame16(std::int16_t* left, std::int16_t* right, int room) noexcept {
  left_ = right_ = nullptr;
  left16_ = left;
  right16_ = right;
  room_ = left && right ? room : 0;
  return decodeInto();
}

int MyFlacDecoder::decodeInto() noexcept {
  // A frame that fails to decode writes nothing; go on to the next until one does.
  for (int attempts = 0; attempts < 64; ++attempts) {
    // -1 means write_callback did not run, while 0 is a frame delivered with no room, as in the
    // warm-up. Meeting the end also leaves -1; the next pass then sees END_OF_STREAM and returns
    // 0.
    written_ = -1;
    const auto state = get_state();
    if (state == FLAC__STREAM_DECODER_END_OF_STREAM || state == FLAC__STREAM_DECODER_ABORTED ||
        state == FLAC__STREAM_DECODER_MEMORY_ALLOCATION_ERROR || state == FLAC__STREAM_DECODER_UNINITIALIZED)
      return 0;
    if (!process_single()) return 0;
    if (written_ >= 0) return written_;
  }
  return 0;
}

void MyFlacDecoder::rewind() noexcept {
  if (!prepared_) return;
  // Drops the input libFLAC has buffered and clears an end-of-stream or failed-seek state, so that
  // the next read starts at firstFrame_.
  flush();
  position_ = firstFrame_;
  decoded_ = 0;
}

bool MyFlacDecoder::reachesFrame(std::int64_t frame) {
  if (!prepared_ || frame < 0) return false;
  // A seek delivers the target frame to write_callback, which must not write into the buffers of
  // an earlier decode.
  left_ = right_ = nullptr;
  left16_ = right16_ = nullptr;
  room_ = 0;
  const bool reached = seek_absolute(static_cast<FLAC__uint64>(frame));
  rewind();
  return reached;
}

::FLAC__StreamDecoderReadStatus MyFlacDecoder::read_callback(FLAC__byte buffer[], std::size_t* bytes) {
  if (position_ >= size_) {
    *bytes = 0;
    return FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM;
  }
  const std::size_t n = std::min(*bytes, size_ - position_);
  std::memcpy(buffer, data_ + position_, n);
  position_ += n;
  *bytes = n;
  return FLAC__STREAM_DECODER_READ_STATUS_CONTINUE;
}

::FLAC__StreamDecoderSeekStatus MyFlacDecoder::seek_callback(FLAC__uint64 offset) {
  // An offset equal to size_ is allowed and the next read reports the end. Keeping position_
  // within size_ stops the subtraction in read_callback from wrapping.
  if (offset > size_) return FLAC__STREAM_DECODER_SEEK_STATUS_ERROR;
  position_ = static_cast<std::size_t>(offset);
  return FLAC__STREAM_DECODER_SEEK_STATUS_OK;
}

::FLAC__StreamDecoderTellStatus MyFlacDecoder::tell_callback(FLAC__uint64* offset) {
  *offset = position_;
  return FLAC__STREAM_DECODER_TELL_STATUS_OK;
}

::FLAC__StreamDecoderLengthStatus MyFlacDecoder::length_callback(FLAC__uint64* length) {
  *length = size_;
  return FLAC__STREAM_DECODER_LENGTH_STATUS_OK;
}

bool MyFlacDecoder::eof_callback() { return position_ >= size_; }

::FLAC__StreamDecoderWriteStatus MyFlacDecoder::write_callback(const ::FLAC__Frame* frame,
                                                               const FLAC__int32* const buffer[]) {
  framesDecoded.fetch_add(frame->header.blocksize, std::memory_order_relaxed);
  const int bits = static_cast<int>(frame->header.bits_per_sample);
  const int channels = static_cast<int>(frame->header.channels);
  // Frames past room_ are dropped, not kept for the next call: a block of 4096 with room for 1000
  // loses 3096.
  const int count = std::min(static_cast<int>(frame->header.blocksize), room_);
  if (left16_) {
    writeShorts(frame, buffer, count);
    written_ = std::max(count, 0);
    decoded_ += written_;
    return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
  }
  // Full scale maps to -1: for 16 bits the factor is 1/32768, so -32768 gives -1.0. The 64-bit one
  // keeps the shift by 31 positive for 32-bit streams.
  const float scale = bits > 0 && bits <= 32 ? 1.0f / static_cast<float>(1ull << (bits - 1)) : 0.0f;
  const FLAC__int32* first = buffer[0];
  for (int i = 0; i < count; ++i) left_[i] = static_cast<float>(first[i]) * scale;
  // One array for both sides (a one-channel decode) takes the first channel.
  if (right_ != left_) {
    if (channels > 1) {
      const FLAC__int32* second = buffer[1];
      for (int i = 0; i < count; ++i) right_[i] = static_cast<float>(second[i]) * scale;
    } else if (count > 0) {
      std::memcpy(right_, left_, sizeof(float) * static_cast<std::size_t>(count));
    }
  }
  written_ = std::max(count, 0);
  decoded_ += written_;
  return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
}

void MyFlacDecoder::metadata_callback(const ::FLAC__StreamMetadata* metadata) {
  if (metadata->type != FLAC__METADATA_TYPE_STREAMINFO) return;
  const auto& info = metadata->data.stream_info;
  // A total of 0 in STREAMINFO means the length is unknown, not that the stream is empty.
  totalFrames_ = static_cast<std::int64_t>(info.total_samples);
  channels_ = static_cast<int>(info.channels);
  rate_ = static_cast<int>(info.sample_rate);
  bits_ = static_cast<int>(info.bits_per_sample);
}

void MyFlacDecoder::writeShorts(const ::FLAC__Frame* frame, const FLAC__int32* const buffer[], int count) noexcept {
  const int bits = static_cast<int>(frame->header.bits_per_sample);
  const int channels = static_cast<int>(frame->header.channels);
  const int up = bits > 0 && bits < 16 ? 16 - bits : 0;
  const int down = bits > 16 && bits <= 32 ? bits - 16 : 0;
  // An 8-bit 100 becomes 25600, and both read back as 0.78125; a 24-bit 0x123456 becomes 0x1234.
  // The left shift goes through unsigned because shifting a negative value may be undefined.
  auto shortOf = [up, down](FLAC__int32 v) {
    return static_cast<std::int16_t>(static_cast<FLAC__int32>(static_cast<FLAC__uint32>(v) << up) >> down);
  };
  const FLAC__int32* first = buffer[0];
  for (int i = 0; i < count; ++i) left16_[i] = shortOf(first[i]);
  // One array for both sides (a one-channel decode) takes the first channel.
  if (right16_ != left16_) {
    if (channels > 1) {
      const FLAC__int32* second = buffer[1];
      for (int i = 0; i < count; ++i) right16_[i] = shortOf(second[i]);
    } else if (count > 0) {
      std::memcpy(right16_, left16_, sizeof(std::int16_t) * static_cast<std::size_t>(count));
    }
  }
}

// Nothing to record: decodeInto notices a lost frame by written_ staying -1.
void MyFlacDecoder::error_callback(::FLAC__StreamDecoderErrorStatus) {}
