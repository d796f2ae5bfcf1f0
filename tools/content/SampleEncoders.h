// FLAC (libFLAC) and Ogg Vorbis (libvorbisenc) encoding into memory, for the content tools.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace sample_encoders {

using Bytes = std::vector<unsigned char>;

// How libFLAC encodes: its compression level, its block size (past 4608 the stream leaves
// the streamable subset), and a highest LPC order (0: the level's; above 12 the stream
// leaves the subset and every order is tried).
struct FlacOptions {
  int level = 5;
  int blockSize = 4096;
  int maxLpcOrder = 0;
};

// pcm: interleaved integers of `bits` bits. withTotal keeps the exact frame count in
// STREAMINFO (the encoder seeks back to write it).
Bytes encodeFlac(int rate, int bits, int channels, bool withTotal, const std::vector<std::int32_t>& pcm,
                 const FlacOptions& options = FlacOptions());

// planar[c][i]: float samples of channel c. Fixed stream serial, so the bytes repeat.
Bytes encodeOgg(int rate, const std::vector<std::vector<float>>& planar, float quality = 0.6f);

// Writes bytes to path; exits with a message naming tool on failure.
void saveFile(const char* tool, const std::string& path, const Bytes& bytes);

}  // namespace sample_encoders
