// FLAC (libFLAC) and Ogg Vorbis (libvorbisenc) encoding into memory, for the content tools.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace sample_encoders {

using Bytes = std::vector<unsigned char>;

// pcm: interleaved integers of `bits` bits. Level 5, blocks of 4096; withTotal keeps the
// exact frame count in STREAMINFO (the encoder seeks back to write it).
Bytes encodeFlac(int rate, int bits, int channels, bool withTotal, const std::vector<std::int32_t>& pcm);

// planar[c][i]: float samples of channel c. Fixed stream serial, so the bytes repeat.
Bytes encodeOgg(int rate, const std::vector<std::vector<float>>& planar, float quality = 0.6f);

// Writes bytes to path; exits with a message naming tool on failure.
void saveFile(const char* tool, const std::string& path, const Bytes& bytes);

}  // namespace sample_encoders
