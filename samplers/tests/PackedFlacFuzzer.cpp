// PackedFlac from arbitrary bytes: a stream it reads decodes, block for block, as libFLAC
// decodes the same bytes (MyFlacDecoder::decodeFrame16); a difference aborts. Inputs of odd
// size have their checksums made good first, so that damage inside frames reaches both
// decoders instead of ending at a CRC.
#include "samplers/FlacDecoder.h"
#include "samplers/PackedFlac.h"
#include "samplers/tests/FlacChecksums.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

using flac_checksums::crc;

// Bytes of a frame header at p with its CRC-8, from its codes; 0 when it is none.
std::size_t headerBytes(const std::uint8_t* p, std::size_t avail) {
  if (avail < 6 || p[0] != 0xFF || (p[1] & 0xFE) != 0xF8 || (p[3] & 1) != 0 || (p[2] >> 4) == 0) return 0;
  int ones = 0;
  while (ones < 8 && (p[4] & (0x80 >> ones)) != 0) ++ones;
  if (ones == 1 || ones == 8) return 0;
  const int sizeCode = p[2] >> 4, rateCode = p[2] & 15;
  const std::size_t n = 4 + static_cast<std::size_t>(ones ? ones : 1) +
                        (sizeCode == 6   ? 1
                         : sizeCode == 7 ? 2
                                         : 0) +
                        (rateCode == 12                     ? 1
                         : rateCode == 13 || rateCode == 14 ? 2
                                                            : 0) +
                        1;
  return n <= avail ? n : 0;
}

// Each frame header after the metadata that goes on from the first one (its blocking, rate
// and depth codes; the next frame number, in a stream numbered by frame) gets its CRC-8,
// and the bytes from it to the next such header (or the end) the CRC-16 that ends them.
void makeChecksumsGood(std::vector<std::uint8_t>& b) {
  if (b.size() < 8 || std::memcmp(b.data(), "fLaC", 4) != 0) return;
  std::size_t at = 4;
  for (bool last = false; !last;) {
    if (b.size() - at < 4) return;
    last = (b[at] & 0x80) != 0;
    at += 4 +
          (static_cast<std::size_t>(b[at + 1]) << 16 | static_cast<std::size_t>(b[at + 2]) << 8 | b[at + 3]);
    if (at >= b.size()) return;
  }
  const std::size_t first = at;
  if (headerBytes(b.data() + first, b.size() - first) == 0) return;
  std::vector<std::size_t> starts;
  for (std::size_t i = first; i < b.size(); ++i) {
    const std::uint8_t* p = b.data() + i;
    const unsigned number = static_cast<unsigned>(starts.size());
    if (headerBytes(p, b.size() - i) > 0 && p[1] == b[first + 1] && (p[2] & 15) == (b[first + 2] & 15) &&
        (p[3] & 15) == (b[first + 3] & 15) && (p[1] != 0xF8 || number >= 128 || p[4] == number))
      starts.push_back(i);
  }
  for (std::size_t k = 0; k < starts.size(); ++k) {
    const std::size_t start = starts[k], end = k + 1 < starts.size() ? starts[k + 1] : b.size();
    const std::size_t header = headerBytes(b.data() + start, b.size() - start);
    if (end - start < header + 2) continue;
    b[start + header - 1] = static_cast<std::uint8_t>(crc(b.data() + start, header - 1, 8, 0x07));
    const unsigned c16 = crc(b.data() + start, end - 2 - start, 16, 0x8005);
    b[end - 2] = static_cast<std::uint8_t>(c16 >> 8);
    b[end - 1] = static_cast<std::uint8_t>(c16);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::uint8_t> bytes(data, data + size);
  if (size % 2 == 1) makeChecksumsGood(bytes);
  const auto flac = PackedFlac::make(bytes.data(), bytes.size());
  if (!flac) return 0;
  MyFlacDecoder reference(bytes.data(), bytes.size());
  if (!reference.prepare(false) || reference.getChannelCount() != flac->channels() ||
      reference.getRate() != flac->rate() || reference.getBitsPerSample() != flac->bits())
    std::abort();
  PackedFlac::Scratch scratch = flac->makeScratch();
  const int room = 65536;
  std::vector<std::int16_t> left(room), right(room), expectLeft(room), expectRight(room);
  for (int block = 0; block < flac->blockCount(); ++block) {
    const int n = flac->decode(block, left.data(), right.data(), room, scratch);
    if (n != flac->blockFrames(block) ||
        reference.decodeFrame16(expectLeft.data(), expectRight.data(), room) != n ||
        !std::equal(left.begin(), left.begin() + n, expectLeft.begin()) ||
        !std::equal(right.begin(), right.begin() + n, expectRight.begin()))
      std::abort();
  }
  if (reference.decodeFrame16(expectLeft.data(), expectRight.data(), room) != 0) std::abort();
  return 0;
}
