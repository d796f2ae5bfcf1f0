// MyFlacDecoder: the libFLAC++ stream decoder over a FLAC file held in memory, writing
// frames as float pairs scaled for the stream's own bit depth.
#pragma once

#include <FLAC++/decoder.h>

#include <cstddef>
#include <cstdint>

class MyFlacDecoder : public FLAC::Decoder::Stream {
 public:
  MyFlacDecoder(const unsigned char* data, std::size_t size);

  // Loading thread: initialises the decoder and reads the metadata; for on-demand use
  // (warm) it also decodes one frame into nothing, so the decoder has all its buffers
  // before the audio thread uses it. A decode through on the loading thread needs no warm-up.
  bool prepare(bool warm = true);
  bool isPrepared() const { return prepared_; }
  // The next frame into left/right (room frames): frames written, 0 at the end. Frames
  // that do not decode are skipped.
  int decodeFrame(float* left, float* right, int room) noexcept;
  // The same as 16-bit values (a frame of fewer bits moved up to 16, of more cut to 16):
  // for a stream of at most 16 bits, the values whose floats decodeFrame gives.
  int decodeFrame16(std::int16_t* left, std::int16_t* right, int room) noexcept;
  // Back to the first frame; the decoder keeps its state and its buffers.
  void rewind() noexcept;
  // Loading thread, after prepare: whether the stream holds frame (a seek there; the
  // decoder is rewound after).
  bool reachesFrame(std::int64_t frame);

  std::int64_t getTotalFrames() const { return totalFrames_; }
  int getChannelCount() const { return channels_; }
  int getRate() const { return rate_; }
  int getBitsPerSample() const { return bits_; }
  std::int64_t getDecoded() const { return decoded_; }
  // Frames every decoder of the process has decoded so far, into buffers or into nothing:
  // what loads cost in decoding.
  static std::int64_t getFramesDecodedInProcess() noexcept;

 protected:
  ::FLAC__StreamDecoderReadStatus read_callback(FLAC__byte buffer[], std::size_t* bytes) override;
  ::FLAC__StreamDecoderSeekStatus seek_callback(FLAC__uint64 offset) override;
  ::FLAC__StreamDecoderTellStatus tell_callback(FLAC__uint64* offset) override;
  ::FLAC__StreamDecoderLengthStatus length_callback(FLAC__uint64* length) override;
  bool eof_callback() override;
  ::FLAC__StreamDecoderWriteStatus write_callback(const ::FLAC__Frame* frame,
                                                  const FLAC__int32* const buffer[]) override;
  void metadata_callback(const ::FLAC__StreamMetadata* metadata) override;
  void error_callback(::FLAC__StreamDecoderErrorStatus status) override;

 private:
  const unsigned char* data_;
  std::size_t size_;
  std::size_t position_ = 0;
  std::size_t firstFrame_ = 0;  // byte offset of the first audio frame
  std::int64_t totalFrames_ = 0;
  int channels_ = 0;
  int rate_ = 0;
  int bits_ = 0;
  float* left_ = nullptr;
  float* right_ = nullptr;
  std::int16_t* left16_ = nullptr;  // set instead of left_ and right_ by decodeFrame16
  std::int16_t* right16_ = nullptr;
  int decodeInto() noexcept;
  void writeShorts(const ::FLAC__Frame* frame, const FLAC__int32* const buffer[], int count) noexcept;
  int room_ = 0;
  int written_ = 0;
  std::int64_t decoded_ = 0;
  bool prepared_ = false;
  bool warm_ = false;
};
