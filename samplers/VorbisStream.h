// VorbisStream: one Ogg Vorbis stream decoded by Tremor, read through the project's own
// callbacks (a memory block or a content file wrapper); no FILE* crosses the library.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

class DbFileWrapper;

class VorbisStream {
 public:
  VorbisStream();
  ~VorbisStream();
  VorbisStream(const VorbisStream&) = delete;
  VorbisStream& operator=(const VorbisStream&) = delete;

  // The block (or the open file) must outlive the stream. Any earlier stream is closed.
  bool openMemory(const unsigned char* data, std::size_t size);
  bool openFile(DbFileWrapper& file);
  void close();
  bool isOpen() const { return state_ != nullptr; }

  int getChannels() const;
  int getRate() const;
  std::int64_t getTotalFrames() const;  // -1 when the stream does not tell

  bool seekFrame(std::int64_t frame) noexcept;
  std::int64_t tellFrame() noexcept;
  // Interleaved signed 16-bit PCM in host order (little-endian on every target here):
  // bytes written, 0 at the end of the stream, negative for a damaged page (skipped).
  long read(char* buffer, int bytes) noexcept;

  // Interleaved 16-bit PCM as read above into a float pair (/ 32768; mono to both sides).
  static void toFloats(const char* pcm, int frames, int channels, float* left, float* right) noexcept;

  struct State;  // Tremor's decoder and the source it reads

 private:
  std::unique_ptr<State> state_;
};
