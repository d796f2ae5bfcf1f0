// VorbisStream: one Ogg Vorbis stream decoded by libvorbisfile, read through the project's own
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
  // Over data holding the same bytes as opened's block (compared here): takes what opened
  // learned from its checks and its count instead of doing them again. False, and nothing
  // open, when opened is not a block of the same bytes.
  bool openMemoryAs(const unsigned char* data, std::size_t size, const VorbisStream& opened);
  void close();
  bool isOpen() const { return state_ != nullptr; }

  int getChannels() const;
  int getRate() const;

  // Back to the first frame by opening the decoder again over the same source: the
  // library's own seek is never used on outside data. The first frames are decoded here,
  // so the reads after a rewind find the decoder made. False (and closed) when the
  // source no longer opens.
  bool rewind() noexcept;
  // Decodes from here to the end and rewinds: the frames that decoded (damaged pages
  // skipped), or -1 past limit frames or when the rewind fails.
  std::int64_t countFrames(std::int64_t limit) noexcept;
  // Up to room frames into left/right, clipped to -1..32767/32768 (a mono link fills both
  // sides; a link of more channels gives its first two): frames written, 0 at the end of
  // the stream (or where the decoder failed past a damaged page), negative for a hole
  // the caller skips.
  int read(float* left, float* right, int room) noexcept;
  // Frames every stream of the process has decoded so far: what opens and reads cost.
  static std::int64_t getFramesDecodedInProcess() noexcept;

  struct State;  // the decoder and the source it reads

 private:
  bool start() noexcept;

  std::unique_ptr<State> state_;
};
