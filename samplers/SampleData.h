// SampleData: one sample file held in memory: the compressed bytes of an Ogg or FLAC
// file with their decoder, or the whole frames of a WAV or AIFF file.
#pragma once

#include "engine/content/DbFileWrapper.h"
#include "samplers/VorbisStream.h"

#include <cstdint>
#include <memory>
#include <string>

class MyFlacDecoder;

class SampleData {
 public:
  // Ogg decodes in pieces of at most this many frames.
  static constexpr int kOggChunkFrames = 1024;

  // From the archives (or the disk file with fromDisk). A disk file that cannot be opened
  // shows "Sample Error"; a name the archives lack leaves the data empty but loaded.
  SampleData(const std::string& name, bool fromDisk);
  // From a wrapper made by the caller (null: an empty, loaded sample).
  SampleData(const std::string& name, std::unique_ptr<DbFileWrapper> file);
  ~SampleData();
  SampleData(const SampleData&) = delete;
  SampleData& operator=(const SampleData&) = delete;

  const std::string& getName() const { return name_; }
  bool isLoaded() const { return loaded_; }
  bool isOgg() const { return isOgg_; }
  bool isFlac() const { return isFlac_; }
  int getSampleRate() const { return sampleRate_; }
  int getChannels() const { return channels_; }
  int getFrames() const { return frames_; }
  // Whole frames of a WAV or AIFF file; null for the other kinds.
  const float* getLeft() const { return left_.get(); }
  const float* getRight() const { return right_.get(); }
  std::size_t getCompressedSize() const { return compressedSize_; }
  // The compressed bytes (getCompressedSize of them) while the data holds them.
  const unsigned char* getCompressed() const { return compressed_.get(); }

  // FLAC. Loading thread: initialise the decoder and read the stream's metadata; ready
  // for decoding on the audio thread unless forWholeDecode (the loading thread then
  // decodes it through at once).
  bool makeFlacReady(bool forWholeDecode = false);
  bool isFlacReady() const { return flacReady_; }
  // Decodes the next FLAC frame into left/right (room frames); frames written, 0 at the
  // end of the stream or on a damaged frame.
  int decodeFlacFrame(float* left, float* right, int room) noexcept;
  // The same as 16-bit values (MyFlacDecoder::decodeFrame16).
  int decodeFlacFrame16(std::int16_t* left, std::int16_t* right, int room) noexcept;
  // Bits of the stream's samples as its header tells them; 0 before makeFlacReady.
  int getFlacBits() const noexcept;
  // Back to the first audio frame, keeping the decoder's state (no allocation).
  void rewindFlac() noexcept;

  // Ogg. Loading thread: open the stream over the bytes and read its information
  // (loaded clears when the stream has none or has not 1 or 2 channels). An open decodes
  // the stream through once: its length is what decodes (a stream longer than a sample
  // may hold is refused).
  bool openOgg();
  // The same for data of the same bytes as opened, whose stream is open: its length and
  // checks are taken over, not found again. Falls back to openOgg otherwise.
  bool openOggAs(const SampleData& opened);
  void closeOgg();
  bool isOggOpen() const { return ogg_.isOpen(); }
  // Decodes up to one chunk (kOggChunkFrames) into left/right (room frames): frames
  // written, 0 at the end of the stream.
  int decodeOggChunk(float* left, float* right, int room) noexcept;
  // Loading thread: back to the first frame (VorbisStream::rewind); false when the
  // stream no longer opens, which then yields no frames.
  bool rewindOgg() noexcept;

  // After a whole decode: the decoder and the compressed bytes go.
  void dropCompressed();
  // A whole decode of a stream that did not tell its length sets it here.
  void setFrames(int frames) { frames_ = frames; }
  // Data that holds no file of its own: what a shared decode tells of it.
  void describe(int sampleRate, int channels, int frames) {
    sampleRate_ = sampleRate;
    channels_ = channels;
    frames_ = frames;
  }

 private:
  void load(std::unique_ptr<DbFileWrapper> file);
  void readRaw(std::unique_ptr<DbFileWrapper> file);

  std::string name_;
  std::unique_ptr<float[]> left_;
  std::unique_ptr<float[]> right_;
  ContentBlock compressed_;
  std::size_t compressedSize_ = 0;
  std::unique_ptr<MyFlacDecoder> decoder_;
  VorbisStream ogg_;
  bool loaded_ = true;
  bool isOgg_ = false;
  bool isFlac_ = false;
  bool flacReady_ = false;
  int sampleRate_ = 44100;
  int channels_ = 0;
  int frames_ = 0;
};
